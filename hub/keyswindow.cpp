// The keyboard window is a table of buttons: each names its screen, key, text and box, and
// the same table draws the window, hit-tests clicks and decides which keys do anything on
// the screen shown. Keys and clicks run on the window thread and work on the store under the
// hub's state lock, as the receive thread does.
#include "hub/keyswindow.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "hub/server.h"
#include "hub/store.h"

namespace hub {

using namespace common;
using platform::dialog::Dialog;
using platform::dialog::DialogSpec;
using platform::dialog::ItemKind;
using platform::dialog::ItemSpec;

namespace {

// Selection screen: three rows of up to three columns.
constexpr int C0L = 24, C0R = 155, C1L = 162, C1R = 290, C2L = 297, C2R = 427;
// The three selection rows' top and bottom pixels; a click in a gap, such as y = 92 between R0B 89
// and R1T 96, hits no button and KeyAtPoint gives 0.
constexpr int R0T = 49, R0B = 89, R1T = 96, R1B = 134, R2T = 143, R2B = 180;
// Option screens: two columns.
constexpr int O0L = 24, O0R = 224, O1L = 232, O1R = 430;

// Button i is dialog item ItemKeysButton + i. One letter can sit in several groups ('E' is EICAS
// on the selection screen and 80 NM labels on Nav), and groups reuse the same boxes (Nav 'A' and
// Clock 'L' both at 24..224 x 307..347). Shows() decides which one counts for the current screen.
constexpr std::array<KeysButton, 28> Buttons{{
    {KeysGroup::Selection, 'C', "C - Clock", C0L, C0R, R0T, R0B},
    {KeysGroup::Selection, 'N', "N - Nav Left", C1L, C1R, R0T, R0B},
    {KeysGroup::Selection, 'P', "P - PFD Left", C2L, C2R, R0T, R0B},
    {KeysGroup::Selection, 'E', "E - EICAS", C0L, C0R, R1T, R1B},
    {KeysGroup::Selection, 'O', "O - Nav Right", C1L, C1R, R1T, R1B},
    {KeysGroup::Selection, 'R', "R - PFD Right", C2L, C2R, R1T, R1B},
    {KeysGroup::Selection, 'M', "M - Maps", C0L, C0R, R2T, R2B},
    {KeysGroup::Selection, 'Q', "Q - Quit", C1L, C1R, R2T, R2B},
    {KeysGroup::Selected, KeyTab, "TAB - Done", 24, 155, 202, 241},
    {KeysGroup::Nav, 'A', "A - Show Airports", O0L, O0R, 307, 347},
    {KeysGroup::Nav, 'D', "D - Declutter Normal", O1L, O1R, 307, 347},
    {KeysGroup::Nav, 'E', "E - 80 NM Labels", O0L, O0R, 353, 393},
    {KeysGroup::Nav, 'F', "F - Display Nav Aid Freq", O1L, O1R, 353, 393},
    {KeysGroup::Nav, 'S', "S - Show Nav Aids", O0L, O0R, 400, 439},
    {KeysGroup::Nav, 'W', "W - Show Waypts", O1L, O1R, 400, 439},
    {KeysGroup::Nav, 'Z', "Z - Declutter Advanced", O0L, O0R, 444, 484},
    {KeysGroup::Nav, KeyUp, "UP - Increase Range", O0L, O0R, 536, 576},
    {KeysGroup::Nav, KeyDown, "DN - Decrease Range", O1L, O1R, 536, 576},
    {KeysGroup::Nav, KeyLeft, "Left - Next Mode", O0L, O0R, 582, 622},
    {KeysGroup::Nav, KeyRight, "Right - Previous Mode", O1L, O1R, 582, 622},
    {KeysGroup::Clock, 'L', "L - Local Time", O0L, O0R, 307, 347},
    {KeysGroup::Clock, 'U', "U - UTC Time", O1L, O1R, 307, 347},
    {KeysGroup::Pfd, 'M', "M - Barometer \"In Hg\"", O0L, O0R, 307, 347},
    {KeysGroup::Pfd, 'F', "F", O1L, O1R, 307, 347},
    {KeysGroup::Maps, '1', "1 - Select Map Level 1", O0L, O0R, 307, 347},
    {KeysGroup::Maps, '2', "2 - Select Map Level 2", O1L, O1R, 307, 347},
    {KeysGroup::Maps, '3', "3 - Select Map Level 3", O0L, O0R, 353, 393},
    {KeysGroup::Maps, '4', "4 - Select Map Level 4", O1L, O1R, 353, 393},
}};

// Selection keys and the instrument each picks.
struct Selection {
  int key;
  int instrument;
};
// Only seven of the selection screen's eight buttons pick an instrument: 'Q' is handled in
// KeysKeyDown and hides the window instead.
constexpr std::array<Selection, 7> Selections{{
    {'C', InstrumentClock},
    {'N', InstrumentNavLeft},
    {'P', InstrumentPfdLeft},
    {'E', InstrumentEicas},
    {'O', InstrumentNavRight},
    {'R', InstrumentPfdRight},
    {'M', InstrumentMaps},
}};

// Indexed by instrument number 0..7. The empty entry at InstrumentNone is never shown, because
// Refresh writes the prompt for that screen.
constexpr std::array<const char*, 8> InstrumentNames{
    "", "Nav Left", "Nav Right", "Clock", "PFD Left", "PFD Right", "EICAS", "Maps",
};

// Lets KeyAtPoint return 0 for a caller's instrument outside 0..7.
bool ValidInstrument(int instrument) { return instrument >= InstrumentNone && instrument <= InstrumentMaps; }

// Whether a screen shows a group's buttons (and takes their keys).
bool Shows(int instrument, KeysGroup group) {
  // Selection and Selected are complementary: the selection screen shows no Tab button, and every
  // instrument screen shows one. EICAS shows only Tab.
  switch (group) {
    case KeysGroup::Selection:
      return instrument == InstrumentNone;
    case KeysGroup::Selected:
      return instrument != InstrumentNone;
    case KeysGroup::Nav:
      return instrument == InstrumentNavLeft || instrument == InstrumentNavRight;
    case KeysGroup::Clock:
      return instrument == InstrumentClock;
    case KeysGroup::Pfd:
      return instrument == InstrumentPfdLeft || instrument == InstrumentPfdRight;
    case KeysGroup::Maps:
      return instrument == InstrumentMaps;
  }
  // Reached only for a group value outside the enumerators.
  return false;
}

// The window's colours, given as the brushes' 0x00BBGGRR values.
constexpr uint32_t Rgb(uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }
constexpr uint32_t ButtonColour = Rgb(65280);   // green
// 65535 is 0x00FFFF as BGR; Rgb swaps the outer bytes, giving 0xFFFF00. Green, 0x00FF00, is
// unchanged.
constexpr uint32_t LastKeyColour = Rgb(65535);  // yellow
// 5592575 is 0x5555FF, which becomes 0xFF5555.
constexpr uint32_t DoneColour = Rgb(5592575);   // light red

// instrument is InstrumentNone while the selection screen is up. captain is fixed when an
// instrument is picked. lastKey holds the last key that changed something, or the selecting
// letter.
struct KeysState {
  int instrument = InstrumentNone;
  bool captain = true;  // which variable of a pilot pair the Nav and PFD keys change
  int lastKey = 0;
};
// Refresh, OptionKey and NavKey read and write it without locking, so their callers must hold
// HubStateMutex.
KeysState State;  // under HubStateMutex

// Example: button 8, Tab, is item 3108.
int Item(size_t button) { return ItemKeysButton + static_cast<int>(button); }

// Only ASCII 'a'..'z' are mapped; arrows, Tab and digits pass through unchanged.
int Upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// A stored value another node wrote may be anything: the mode wraps and the range is held
// within 0..7 whatever it was.
// Stepped in 64 bits, so that a stored extreme cannot overflow.
int WrapMode(int64_t mode) { return static_cast<int>(((mode % 8) + 8) % 8); }
// Example: a stored range of 9 stepped up gives 10, which is held at 7. Mode 0 stepped down gives
// -1, which WrapMode turns into 7.
int ClampRange(int64_t range) { return static_cast<int>(range < 0 ? 0 : range > 7 ? 7 : range); }

// Any non-zero value counts as on, so a stored 5 becomes 0 and 0 becomes 1.
void Toggle(int var) { SetHubIntDirect(var, GetHubInt(var) != 0 ? 0 : 1); }

// The option bits of the navigation displays are a 16-bit set.
void ToggleOptionBit(int bit) {
  // The bit is tested first so that ClearBit or SetBit is chosen to flip it.
  if ((GetHubInt(VarNdOptionBits) >> bit) & 1) {
    ClearBit(VarNdOptionBits, bit);
  } else {
    SetBit(VarNdOptionBits, bit);
  }
}

// Read-modify-write of the whole value, masked as unsigned so that bit 31 is well defined; the
// other bits are kept.
void SetFullBit(int var, int bit, bool on) {
  const uint32_t value = static_cast<uint32_t>(GetHubInt(var));
  const uint32_t mask = 1u << bit;
  SetHubIntDirect(var, static_cast<int32_t>(on ? value | mask : value & ~mask));
}

// Sets the bit when it reads 0 and clears it otherwise.
void ToggleFullBit(int var, int bit) {
  SetFullBit(var, bit, ((static_cast<uint32_t>(GetHubInt(var)) >> bit) & 1) == 0);
}

// One option key on a Nav screen; false when the key is none of them.
bool NavKey(int key, bool captain) {
  // The captain's options use even bits and the first officer's odd ones. Example: 'Z' for the
  // first officer flips bit 7.
  const int side = captain ? 0 : 1;
  const int mode = captain ? VarCaptNdMode : VarFoNdMode;
  const int range = captain ? VarCaptNdRange : VarFoNdRange;
  switch (key) {
    case KeyLeft:
      // Left steps the mode up and Right steps it down, as the button labels say.
      SetHubIntDirect(mode, WrapMode(int64_t{GetHubInt(mode)} + 1));
      return true;
    case KeyRight:
      SetHubIntDirect(mode, WrapMode(int64_t{GetHubInt(mode)} - 1));
      return true;
    case KeyUp:
      SetHubIntDirect(range, ClampRange(int64_t{GetHubInt(range)} + 1));
      return true;
    case KeyDown:
      SetHubIntDirect(range, ClampRange(int64_t{GetHubInt(range)} - 1));
      return true;
    case 'A':
      Toggle(captain ? VarCaptShowAirports : VarFoShowAirports);
      return true;
    case 'S':
      Toggle(captain ? VarCaptShowStations : VarFoShowStations);
      return true;
    case 'W':
      Toggle(captain ? VarCaptShowWaypoints : VarFoShowWaypoints);
      return true;
    case 'F':
      ToggleOptionBit(0 + side);
      return true;
    case 'E':
      ToggleOptionBit(2 + side);
      return true;
    case 'D':
      ToggleOptionBit(4 + side);
      return true;
    case 'Z':
      ToggleOptionBit(6 + side);
      return true;
    default:
      return false;
  }
}

// A false return leaves lastKey and the display unchanged. The captain flag chosen at selection
// picks which pilot's variables change.
bool OptionKey(int key) {
  switch (State.instrument) {
    case InstrumentNavLeft:
    case InstrumentNavRight:
      return NavKey(key, State.captain);
    case InstrumentClock:
      if (key != 'L' && key != 'U') return false;
      // 'L' clears bit 0 and 'U' sets it; other bits of the value stay.
      SetFullBit(VarClockModeBits, 0, key == 'U');
      return true;
    case InstrumentPfdLeft:
    case InstrumentPfdRight:
      if (key != 'M' && key != 'F') return false;
      // 'M' uses bits 0/1 and 'F' bits 2/3, captain then first officer. Example: 'F' on PFD Right
      // toggles bit 3.
      ToggleFullBit(VarBaroHpaBits, (key == 'M' ? 0 : 2) + (State.captain ? 0 : 1));
      return true;
    case InstrumentMaps:
      if (key < '1' || key > '4') return false;
      // Keys '1'..'4' store scales 0..3.
      SetHubIntDirect(VarMapScale, key - '1');
      return true;
    default:  // EICAS has nothing to set
      return false;
  }
}

std::string ButtonText(const KeysButton& b) {
  // The label follows the stored unit bit of this pilot's side, so a change made elsewhere shows
  // at the next repaint.
  if (b.group == KeysGroup::Pfd && b.key == 'M') {
    const int bit = State.captain ? 0 : 1;
    return (GetHubInt(VarBaroHpaBits) >> bit) & 1 ? "M - Barometer \"Millibars\"" : "M - Barometer \"In Hg\"";
  }
  return b.text;
}

// Brings the model in line with the state: the screen's labels and buttons, the last key
// highlighted.
void Refresh(Dialog& d) {
  // The caller holds HubStateMutex, because ButtonText reads the store.
  const int instrument = State.instrument;
  d.SetText(ItemKeysHeading, instrument == InstrumentNone ? std::string("Enter Key Or Use Mouse To Select Instrument")
                                                          : std::string("Selected Instrument - ") +
                                                                InstrumentNames[static_cast<size_t>(instrument)]);
  d.SetHidden(ItemKeysArrowLabel, !Shows(instrument, KeysGroup::Nav));
  d.SetHidden(ItemKeysNoOptions, instrument != InstrumentEicas);
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const KeysButton& b = Buttons[i];
    const bool shown = Shows(instrument, b.group);
    d.SetHidden(Item(i), !shown);
    if (!shown) continue;
    d.SetText(Item(i), ButtonText(b));
    // Tab is always light red. lastKey survives Tab, so after 'E' on a Nav screen the selection
    // screen's "E - EICAS" is highlighted yellow.
    d.SetColour(Item(i), b.key == KeyTab ? DoneColour : b.key == State.lastKey ? LastKeyColour : ButtonColour);
  }
}

DialogSpec KeysSpec() {
  DialogSpec spec{0, "Orvane", 460, 700, {}, "QelKeys", true};
  auto& items = spec.items;
  items.push_back({ItemKeysHeading, ItemKind::Label, "", 24, 12, 412, 30});
  items.push_back({ItemKeysArrowLabel, ItemKind::Label, "Arrow Keys", O0L, 500, 200, 30});
  items.push_back({ItemKeysNoOptions, ItemKind::Label, "No Parameters to Set", O0L, 307, 300, 40});
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const KeysButton& b = Buttons[i];
    // Bounds are inclusive, hence the +1: columns 24..155 give a width of 132.
    items.push_back({Item(i), ItemKind::Button, b.text, b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1});
  }
  return spec;
}

constexpr std::chrono::milliseconds FirstRepaint{3000};
constexpr std::chrono::milliseconds RepaintEvery{505};

// stopping makes every Wait return false until Stop has joined the thread. When injected is set,
// it replaces the timed wait.
struct Repainter {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  KeysRepaintWait injected;
  bool running = false;
  std::thread thread;
  ~Repainter() { Stop(); }

  bool Wait(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex);
    if (stopping) return false;
    // The injected wait is copied and then called with the mutex released, so it may itself call
    // SetKeysRepaintWait without deadlocking.
    if (injected) {
      KeysRepaintWait wait = injected;
      lock.unlock();
      return wait(ms);
    }
    // wait_for returns true when stopping became true, and Wait then reports false. A timeout with
    // no stop returns true.
    return !wake.wait_for(lock, ms, [this] { return stopping; });
  }
  void Stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex);
    // Cleared after the join, so a later ShowKeysWindow can start a new thread.
    stopping = false;
  }
  // Under the mutex: starts the thread unless it runs; one that ended is joined first.
  void Start(void (*loop)()) {
    if (running) return;
    // Assigning to a joinable std::thread would call std::terminate, so a loop that has finished
    // is joined first.
    if (thread.joinable()) thread.join();
    running = true;
    thread = std::thread(loop);
  }
};
// Built after the window, so that at exit the thread ends before the window goes.
Repainter& Repaints() {
  // Function-local statics are destroyed in reverse order of construction, so the window, created
  // here first, outlives the Repainter.
  CreateKeysWindow();
  static Repainter repainter;
  return repainter;
}

void KeysRepaintThread() {
  Repainter& r = Repaints();
  if (r.Wait(FirstRepaint)) {
    do {
      if (CreateKeysWindow().Visible()) RepaintKeysWindow();
    } while (r.Wait(RepaintEvery));
  }
  // Cleared under the mutex so that Start, which checks running under the same mutex, restarts the
  // loop once it has ended.
  std::lock_guard lock(r.mutex);
  r.running = false;
}

}  // namespace

const KeysButton* KeysButtons(int& count) {
  count = static_cast<int>(Buttons.size());
  return Buttons.data();
}

Dialog& CreateKeysWindow() {
  // Built once; initialising a function-local static is thread-safe. The handlers are registered
  // before the first Refresh.
  static Dialog& window = []() -> Dialog& {
    static Dialog d(KeysSpec());
    d.Move(354, 100);
    d.OnKey(KeysKeyDown);
    for (size_t i = 0; i < Buttons.size(); ++i) {
      const int key = Buttons[i].key;
      d.OnButton(Item(i), [key] { KeysKeyDown(key); });
    }
    std::lock_guard lock(HubStateMutex);
    Refresh(d);
    return d;
  }();
  return window;
}

void ShowKeysWindow() {
  {
    Repainter& r = Repaints();
    std::lock_guard lock(r.mutex);
    // No thread is started while Stop is in progress.
    if (!r.stopping) r.Start(KeysRepaintThread);
  }
  // Repaint before showing, so the window does not appear with stale labels.
  RepaintKeysWindow();
  CreateKeysWindow().Show(true);
}

void RepaintKeysWindow() {
  Dialog& d = CreateKeysWindow();
  std::lock_guard lock(HubStateMutex);
  Refresh(d);
}

void SetKeysRepaintWait(KeysRepaintWait wait) {
  std::lock_guard lock(Repaints().mutex);
  Repaints().injected = std::move(wait);
}

void StopKeysWindow() { Repaints().Stop(); }

void KeysKeyDown(int key) {
  // Called before locking, because building the window takes HubStateMutex itself.
  Dialog& d = CreateKeysWindow();
  key = Upper(key);
  std::lock_guard lock(HubStateMutex);
  if (State.instrument == InstrumentNone) {
    // 'Q' only hides the window; the state and the highlight stay as they were.
    if (key == 'Q') {
      d.Show(false);
      return;
    }
    for (const Selection& s : Selections) {
      if (s.key != key) continue;
      State.instrument = s.instrument;
      // Only the right Nav and right PFD work on the first officer's variables.
      State.captain = s.instrument != InstrumentNavRight && s.instrument != InstrumentPfdRight;
      State.lastKey = key;
      Refresh(d);
      return;
    }
    // A key that selects nothing is ignored without a refresh.
    return;
  }
  if (key == KeyTab) {
    // Tab returns to the selection screen and leaves lastKey as it was.
    State.instrument = InstrumentNone;
  } else if (OptionKey(key)) {
    State.lastKey = key;
  } else {
    return;
  }
  Refresh(d);
}

int KeyAtPoint(int instrument, int x, int y) {
  if (!ValidInstrument(instrument)) return 0;
  for (const KeysButton& b : Buttons) {
    // The first shown button containing the point wins; within one screen the boxes do not
    // overlap.
    if (Shows(instrument, b.group) && x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return b.key;
  }
  return 0;
}

void KeysClick(int x, int y) {
  int key = 0;
  {
    // The lock is released before KeysKeyDown, which takes HubStateMutex itself.
    std::lock_guard lock(HubStateMutex);
    key = KeyAtPoint(State.instrument, x, y);
  }
  if (key != 0) KeysKeyDown(key);
}

int SelectedInstrument() {
  std::lock_guard lock(HubStateMutex);
  return State.instrument;
}

int LastKey() {
  std::lock_guard lock(HubStateMutex);
  return State.lastKey;
}

}  // namespace hub
