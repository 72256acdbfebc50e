// Stand-ins for the panel library and the bridge's windows, small enough that the autopilot
// panel's tests run without them: the calls the panel code makes and the simulated-panel
// calls the tests make, with the same meaning. Each unit records what it was given.
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "panels/windows.h"
#include "platform/dialog/dialog.h"
#include "platform/gfdev/gfdev.h"
#include "platform/gfdev/simulated.h"

namespace platform::gfdev {

namespace {

// One simulated autopilot panel: what its displays and indicators were last given, and the switch
// bits held down, which GetControlVals reports and every simulated event carries.
struct McpUnit {
  sim::McpShown shown;
  uint32_t held = 0;
};

// All simulated state, guarded by one mutex: units sized by sim::Reset, one log line per accepted
// output call, and the input callback the bridge registered.
struct Panels {
  std::mutex mutex;
  std::vector<McpUnit> mcps;
  std::vector<sim::WcpShown> wcps;
  std::vector<std::string> log;
  InputCallback callback = nullptr;
  bool initialised = false;
};

// A function-local static, so the state exists on first use from any caller and needs no setup
// call first.
Panels& P() {
  static Panels panels;
  return panels;
}

// Shared by the six display setters, which pass 0 to 5 for A to F. An unknown unit or null text
// returns 1 and is not logged. For example, unit 1, display 2 and text "  3" log as mcp 1 C "  3".
int SetDisplay(int unit, int display, const char* text) {
  std::lock_guard lock(P().mutex);
  if (unit < 0 || unit >= static_cast<int>(P().mcps.size()) || !text) return 1;
  P().mcps[static_cast<size_t>(unit)].shown.displays[static_cast<size_t>(display)] = text;
  P().log.push_back("mcp " + std::to_string(unit) + " " + static_cast<char>('A' + display) + " \"" + text + "\"");
  return 0;
}

// The callback is copied under the lock and called after it is released, so the bridge's handler
// can call back into SetDisplay and the other locked functions without deadlock. With an unknown
// unit or no callback it returns false and delivers nothing.
bool DeliverMcp(int unit, const MCPProControls& controls) {
  InputCallback callback;
  {
    std::lock_guard lock(P().mutex);
    if (unit < 0 || unit >= static_cast<int>(P().mcps.size()) || !P().callback) return false;
    callback = P().callback;
  }
  callback(DeviceMCPPro, unit, &controls);
  return true;
}

}  // namespace

int GFDev_Init(void*) {
  std::lock_guard lock(P().mutex);
  P().initialised = true;
  return 0;
}

void GFDev_RegisterInputCallback(InputCallback callback) {
  std::lock_guard lock(P().mutex);
  P().callback = callback;
}

// Every encoder reads as zero, because turns arrive only as events; only the held switch bits are
// real. For an unknown unit it returns 1 and leaves the outputs unwritten.
int GFMCPPro_GetControlVals(int unit, int16_t* courseLeft, int16_t* speed, int16_t* heading, int16_t* altitude,
                            int16_t* verticalSpeed, int16_t* courseRight, uint32_t* switches) {
  std::lock_guard lock(P().mutex);
  if (unit < 0 || unit >= static_cast<int>(P().mcps.size())) return 1;
  *courseLeft = *speed = *heading = *altitude = *verticalSpeed = *courseRight = 0;
  *switches = P().mcps[static_cast<size_t>(unit)].held;
  return 0;
}

int GFMCPPro_SetADisplayText(int unit, const char* text) { return SetDisplay(unit, 0, text); }
int GFMCPPro_SetBDisplayText(int unit, const char* text) { return SetDisplay(unit, 1, text); }
int GFMCPPro_SetCDisplayText(int unit, const char* text) { return SetDisplay(unit, 2, text); }
int GFMCPPro_SetDDisplayText(int unit, const char* text) { return SetDisplay(unit, 3, text); }
int GFMCPPro_SetEDisplayText(int unit, const char* text) { return SetDisplay(unit, 4, text); }
int GFMCPPro_SetFDisplayText(int unit, const char* text) { return SetDisplay(unit, 5, text); }

// The mask is logged as eight hex digits; 0x28000 on unit 0 gives "mcp 0 indicators 0x00028000".
int GFMCPPro_SetIndicators(int unit, uint32_t mask) {
  std::lock_guard lock(P().mutex);
  if (unit < 0 || unit >= static_cast<int>(P().mcps.size())) return 1;
  P().mcps[static_cast<size_t>(unit)].shown.indicators = mask;
  char line[64];
  std::snprintf(line, sizeof line, "mcp %d indicators 0x%08x", unit, mask);
  P().log.push_back(line);
  return 0;
}

// Indicators are numbered 1 to 6 and stored at that same index, so this function never writes
// colours[0].
int GFWCP_SetIndColorValue(int unit, int indicator, int colour) {
  std::lock_guard lock(P().mutex);
  if (unit < 0 || unit >= static_cast<int>(P().wcps.size()) || indicator < 1 || indicator > 6) return 1;
  P().wcps[static_cast<size_t>(unit)].colours[static_cast<size_t>(indicator)] = colour;
  P().log.push_back("wcp " + std::to_string(unit) + " colour " + std::to_string(indicator) + " " +
                    std::to_string(colour));
  return 0;
}

namespace sim {

// Every unit is replaced by a default one, so held switches and shown text are lost. The callback
// and the init flag are dropped too, so callers must register the callback again after a reset.
void Reset(const Counts& counts) {
  std::lock_guard lock(P().mutex);
  P().mcps.assign(counts.mcp, McpUnit{});
  P().wcps.assign(counts.wcp, WcpShown{});
  P().log.clear();
  P().callback = nullptr;
  P().initialised = false;
}

// Returns a copy, or a default value for an unknown unit, so a test can inspect it without holding
// the lock.
McpShown Mcp(int unit) {
  std::lock_guard lock(P().mutex);
  if (unit < 0 || unit >= static_cast<int>(P().mcps.size())) return {};
  return P().mcps[static_cast<size_t>(unit)].shown;
}

WcpShown Wcp(int unit) {
  std::lock_guard lock(P().mutex);
  if (unit < 0 || unit >= static_cast<int>(P().wcps.size())) return {};
  return P().wcps[static_cast<size_t>(unit)];
}

std::vector<std::string> OutputLog() {
  std::lock_guard lock(P().mutex);
  return P().log;
}

// One event sets a single encoder's steps, cut to int16_t, and carries the held switches, so a
// turn does not look like a release.
bool TurnMcp(int unit, int encoder, int steps) {
  if (encoder < 0 || encoder > 5) return false;
  MCPProControls controls;
  {
    std::lock_guard lock(P().mutex);
    if (unit < 0 || unit >= static_cast<int>(P().mcps.size())) return false;
    controls.switches = P().mcps[static_cast<size_t>(unit)].held;
  }
  controls.encoders[static_cast<size_t>(encoder)] = static_cast<int16_t>(steps);
  return DeliverMcp(unit, controls);
}

// The held word changes for all later events; for example, held 0x4010 with bits 0x10 turned off
// becomes 0x4000 and is delivered.
bool SetMcpSwitch(int unit, uint32_t bits, bool on) {
  MCPProControls controls;
  {
    std::lock_guard lock(P().mutex);
    if (unit < 0 || unit >= static_cast<int>(P().mcps.size())) return false;
    uint32_t& held = P().mcps[static_cast<size_t>(unit)].held;
    held = on ? (held | bits) : (held & ~bits);
    controls.switches = held;
  }
  return DeliverMcp(unit, controls);
}

// The bits go into this one event only and held is left as it was, so the next event reads them as
// released. For example, held 0x10 with 0x4 pressed delivers 0x14.
bool PressMcp(int unit, uint32_t bits) {
  MCPProControls controls;
  {
    std::lock_guard lock(P().mutex);
    if (unit < 0 || unit >= static_cast<int>(P().mcps.size())) return false;
    controls.switches = P().mcps[static_cast<size_t>(unit)].held | bits;
  }
  return DeliverMcp(unit, controls);
}

// The annunciator keeps no held state; each call delivers just the buttons given.
bool PressWcp(int unit, uint32_t buttons) {
  InputCallback callback;
  {
    std::lock_guard lock(P().mutex);
    if (unit < 0 || unit >= static_cast<int>(P().wcps.size()) || !P().callback) return false;
    callback = P().callback;
  }
  WCPControls controls;
  controls.buttons = buttons;
  callback(DeviceWCP, unit, &controls);
  return true;
}

}  // namespace sim

}  // namespace platform::gfdev

namespace platform::dialog {

// Each item's text is seeded from the spec; a later item with the same id overwrites an earlier
// one.
Dialog::Dialog(DialogSpec spec) : spec_(std::move(spec)) {
  for (const ItemSpec& item : spec_.items) items_[item.id].text = item.text;
}

// version_ rises on every text or visibility call, even when nothing changes.
void Dialog::SetText(int item, std::string text) {
  std::lock_guard lock(mutex_);
  items_[item].text = std::move(text);
  ++version_;
}

// An unknown item gives an empty string without inserting an entry, unlike SetText's operator[].
std::string Dialog::Text(int item) const {
  std::lock_guard lock(mutex_);
  auto at = items_.find(item);
  return at == items_.end() ? std::string() : at->second.text;
}

void Dialog::Show(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
  ++version_;
}

bool Dialog::Visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

}  // namespace platform::dialog

namespace panels {

// The three windows are built once on first use from specs with no items and are shared by every
// later caller.
Windows& Dialogs() {
  using platform::dialog::Dialog;
  using platform::dialog::DialogSpec;
  static Windows windows{Dialog(DialogSpec{101, "", 0, 0, {}}), Dialog(DialogSpec{102, "", 0, 0, {}}),
                         Dialog(DialogSpec{103, "", 0, 0, {}})};
  return windows;
}

}  // namespace panels
