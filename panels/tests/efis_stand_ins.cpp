// Weak stand-ins for the few calls of the simulated panel library and of the windows that
// the EFIS and radio tests reach: they record what the units were given and keep the
// window models. Being weak, the library's and the windows' own definitions take their
// place wherever those are linked in.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "panels/windows.h"
#include "platform/dialog/dialog.h"
#include "platform/gfdev/gfdev.h"
#include "platform/gfdev/simulated.h"

#define QEL_WEAK __attribute__((weak))

namespace platform::gfdev {
namespace {

struct Panels {
  std::mutex mutex;
  sim::Counts counts;
  InputCallback callback = nullptr;
  std::vector<EFISControls> efis;
  std::vector<sim::Gf166Shown> gf166;
  std::vector<std::string> log;
};

Panels& Sim() {
  static Panels panels;
  return panels;
}

// Returns 1 and logs nothing for a unit outside the sizes set by Reset or for null text; otherwise
// it stores the text on that side and appends a line such as `gf166 2 L "ABC"` for unit 2's left
// display.
int SetText(int unit, const char* text, bool left) {
  Panels& sim = Sim();
  std::lock_guard lock(sim.mutex);
  if (unit < 0 || unit >= static_cast<int>(sim.gf166.size()) || !text) return 1;
  (left ? sim.gf166[static_cast<size_t>(unit)].left : sim.gf166[static_cast<size_t>(unit)].right) = text;
  sim.log.push_back("gf166 " + std::to_string(unit) + (left ? " L \"" : " R \"") + text + "\"");
  return 0;
}

// Stores a held EFIS state and hands it to the callback as an input event.
bool EfisEvent(int unit, const std::function<void(EFISControls&)>& change) {
  // The change is applied and the state copied under the lock, but the callback runs after the
  // lock is released, so a callback that calls GFEFIS_GetControlVals (which locks the same
  // non-recursive mutex) does not deadlock.
  Panels& sim = Sim();
  EFISControls controls;
  InputCallback callback;
  {
    std::lock_guard lock(sim.mutex);
    // An out-of-range unit returns false before the change is applied.
    if (unit < 0 || unit >= static_cast<int>(sim.efis.size())) return false;
    change(sim.efis[static_cast<size_t>(unit)]);
    controls = sim.efis[static_cast<size_t>(unit)];
    callback = sim.callback;
  }
  // With no callback registered the changed state is still kept, so a later read sees it, but
  // false is returned.
  if (!callback) return false;
  callback(DeviceEFIS, unit, &controls);
  return true;
}

}  // namespace

QEL_WEAK void GFDev_RegisterInputCallback(InputCallback callback) {
  std::lock_guard lock(Sim().mutex);
  Sim().callback = callback;
}

QEL_WEAK uint16_t GFEFIS_GetNumDevices() { return Sim().counts.efis; }
QEL_WEAK uint16_t GF166_GetNumDevices() { return Sim().counts.gf166; }

// Only the held switches and selector are reported; both knobs always read 0, so a read never
// turns them. An out-of-range unit returns 1 and leaves every output untouched.
QEL_WEAK int GFEFIS_GetControlVals(int unit, int16_t* dhKnob, int16_t* baroKnob, uint16_t* switches,
                                   uint8_t* selector) {
  Panels& sim = Sim();
  std::lock_guard lock(sim.mutex);
  if (unit < 0 || unit >= static_cast<int>(sim.efis.size())) return 1;
  const EFISControls& held = sim.efis[static_cast<size_t>(unit)];
  *dhKnob = 0;
  *baroKnob = 0;
  *switches = held.switches;
  *selector = held.selector;
  return 0;
}

QEL_WEAK int GF166_SetLDisplayText(int unit, const char* text) { return SetText(unit, text, true); }
QEL_WEAK int GF166_SetRDisplayText(int unit, const char* text) { return SetText(unit, text, false); }

namespace sim {

// Sizes the held EFIS states and GF166 texts from the counts with default values, and drops the
// callback and the log, so every call on a unit at or beyond these counts fails until Reset is
// called again.
QEL_WEAK void Reset(const Counts& counts) {
  Panels& sim = Sim();
  std::lock_guard lock(sim.mutex);
  sim.counts = counts;
  sim.callback = nullptr;
  sim.efis.assign(counts.efis, EFISControls{});
  sim.gf166.assign(counts.gf166, Gf166Shown{});
  sim.log.clear();
}

// A unit outside the range gives a default-constructed value rather than failing.
QEL_WEAK Gf166Shown Gf166(int unit) {
  Panels& sim = Sim();
  std::lock_guard lock(sim.mutex);
  if (unit < 0 || unit >= static_cast<int>(sim.gf166.size())) return {};
  return sim.gf166[static_cast<size_t>(unit)];
}

// Returns a copy taken under the lock, so later writes do not change what the caller holds.
QEL_WEAK std::vector<std::string> OutputLog() {
  std::lock_guard lock(Sim().mutex);
  return Sim().log;
}

QEL_WEAK bool SetEfisSwitches(int unit, uint16_t held) {
  return EfisEvent(unit, [&](EFISControls& controls) { controls.switches = held; });
}

QEL_WEAK bool SetEfisSelector(int unit, int range, int mode) {
  return EfisEvent(unit, [&](EFISControls& controls) {
    // Range goes in the high nibble and mode in the low one, each cut to 4 bits: range 6 with mode
    // 3 gives 0x63.
    controls.selector = static_cast<uint8_t>(((range & 0x0F) << 4) | (mode & 0x0F));
  });
}

}  // namespace sim
}  // namespace platform::gfdev

namespace platform::dialog {

QEL_WEAK Dialog::Dialog(DialogSpec spec) : spec_(std::move(spec)) {
  // Only items named in the spec start with text; SetText on any other id creates its entry.
  for (const ItemSpec& item : spec_.items) items_[item.id].text = item.text;
}

QEL_WEAK void Dialog::SetText(int item, std::string text) {
  std::lock_guard lock(mutex_);
  items_[item].text = std::move(text);
  // version_ rises on every text or visibility change.
  ++version_;
}

QEL_WEAK std::string Dialog::Text(int item) const {
  std::lock_guard lock(mutex_);
  auto at = items_.find(item);
  // find keeps an unknown item from being inserted; it reads as an empty string.
  return at == items_.end() ? std::string() : at->second.text;
}

QEL_WEAK void Dialog::Show(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
  ++version_;
}

QEL_WEAK bool Dialog::Visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

}  // namespace platform::dialog

namespace panels {

QEL_WEAK Windows& Dialogs() {
  using platform::dialog::Dialog;
  using platform::dialog::DialogSpec;
  // One set of windows is kept for the whole run, so text and visibility set by one test remain
  // for the next.
  static Windows windows{Dialog(DialogSpec{101, "Status", 0, 0, {}}), Dialog(DialogSpec{102, "EFIS Details", 0, 0, {}}),
                         Dialog(DialogSpec{103, "MCP Details", 0, 0, {}})};
  return windows;
}

}  // namespace panels
