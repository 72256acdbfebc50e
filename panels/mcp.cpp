// The autopilot panels (knobs, mode buttons, switches, six displays, indicators) and the
// annunciator panels (two buttons, six coloured indicators). Every autopilot unit shows the
// same values. A value just set on the panel is not overwritten by the older value still on
// its way back from the hub while its hold-off runs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "panels/bridge.h"
#include "panels/windows.h"
#include "platform/gfdev/gfdev.h"

namespace panels {

namespace gf = platform::gfdev;
using namespace common;

namespace {

// Switch-word bits; a mode button's indicator is the bit of its button.
constexpr uint32_t kVnav = 0x1;
constexpr uint32_t kLnav = 0x2;
constexpr uint32_t kCommandA = 0x4;
constexpr uint32_t kCommandB = 0x8;
constexpr uint32_t kCommandLights = 0xC;
constexpr uint32_t kAutothrottleArm = 0x10;
constexpr uint32_t kVorLoc = 0x80;
constexpr uint32_t kSecondByteButtons = 0x200 | 0x400;
constexpr uint32_t kBarClears = 0x60C;
constexpr uint32_t kHeadingSelect = 0x1000;
constexpr uint32_t kFlightDirectors = 0x4000 | 0x800000;
constexpr uint32_t kPlainToggles = 0x8000 | 0x20000;
constexpr uint32_t kSpeedHold = 0x10000;
constexpr uint32_t kHeadingHold = 0x40000;
constexpr uint32_t kApproach = 0x80000;
constexpr uint32_t kAltitudeHold = 0x100000;
constexpr uint32_t kVerticalSpeed = 0x200000;
constexpr uint32_t kDisengageBar = 0x400000;

constexpr int32_t kModeHoldTicks = 5;

// What the panel remembers: the values it shows and the states its buttons toggle.
// Guarded by the bridge's lock.
struct Panel {
  int course1 = 0, course2 = 0, speed = 0, heading = 0, altitude = 0, verticalSpeed = 0;
  bool navHold = false, altitudeHold = false, speedHold = false, approach = false, headingHold = false;
  bool vnavArmed = false, lnavArmed = false;
  bool flightDirector = false, autothrottleArm = false;
  bool command = false;    // the command buttons' state, lit on 0xC
  bool autopilot = false;  // the autopilot state last written or received
  bool disengaged = false;
};
Panel g_Panel;

// The six displays, A to F, and their widths.
enum Display { DisplayA, DisplayB, DisplayC, DisplayD, DisplayE, DisplayF };
using SetDisplayText = int (*)(int unit, const char* text);
constexpr std::array<SetDisplayText, 6> kSetDisplay = {gf::GFMCPPro_SetADisplayText, gf::GFMCPPro_SetBDisplayText,
                                                       gf::GFMCPPro_SetCDisplayText, gf::GFMCPPro_SetDDisplayText,
                                                       gf::GFMCPPro_SetEDisplayText, gf::GFMCPPro_SetFDisplayText};
constexpr std::array<bool, 6> kWideDisplay = {false, true, false, true, true, false};

// What fits a display: three digits for directions, five for the rest.
constexpr int kSpeedMax = 99999;
constexpr int kAltitudeMax = 80000;
constexpr int kWideMin = -9999, kWideMax = 99999;

// The details window's row of a display holds the value it shows, as the panel's 16-bit
// display word; kept up while hidden, so it is right when opened.
void ShowInDetails(Display display, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value < 0 ? value & 0xFFFF : value));
  Dialogs().mcp.SetText(ItemMcpRaw0 + static_cast<int>(display), text);
}

void ShowOn(Display display, int value) {
  char text[16];
  if (kWideDisplay[display]) {
    std::snprintf(text, sizeof text, "%5d", value);
  } else {
    std::snprintf(text, sizeof text, "%3d", value);
  }
  for (int unit = 0; unit < State().mcpCount; ++unit) kSetDisplay[display](unit, text);
  ShowInDetails(display, value);
}

int Wrap360(int64_t value) { return static_cast<int>(((value % 360) + 360) % 360); }

int Clamp(int64_t value, int low, int high) { return static_cast<int>(std::clamp<int64_t>(value, low, high)); }

// A received number as a whole one, truncated; a value no display could show is held at
// the edge instead of overflowing the conversion.
int WholeNumber(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -1.0e9, 1.0e9));
}

// A received direction as the whole degree nearest it: the simulator keeps the heading in
// 65536ths of a circle, so 10 comes back as 9.9976 and truncated would read 9.
int NearestWholeNumber(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, -1.0e9, 1.0e9)));
}

double Number(const VarRecord& record) {
  return record.Type == VarTypeDouble ? record.DoubleValue : static_cast<double>(record.IntValue);
}

void SetIndicator(uint32_t bits, bool on) {
  uint32_t& mask = State().mcpIndicators;
  mask = on ? (mask | bits) : (mask & ~bits);
}

// Knobs, in the order they are handled.
enum class Turn { Direction, Speed, Altitude, VerticalSpeed };
struct Encoder {
  size_t slot;  // in the control record
  Turn turn;
  int Panel::*value;
  Display display;
  int written;
  HoldOff hold;
  int32_t ticks;
};
constexpr std::array<Encoder, 6> kEncoders{{
    {0, Turn::Direction, &Panel::course1, DisplayA, VarCourse1Set, HoldCourse1, 8},
    {5, Turn::Direction, &Panel::course2, DisplayF, VarCourse2Set, HoldCourse2, 8},
    {1, Turn::Speed, &Panel::speed, DisplayB, VarMcpSpeedSet, HoldSpeed, 8},
    {2, Turn::Direction, &Panel::heading, DisplayC, VarMcpHeadingSet, HoldHeading, 5},
    {3, Turn::Altitude, &Panel::altitude, DisplayD, VarMcpAltitudeSet, HoldAltitude, 5},
    {4, Turn::VerticalSpeed, &Panel::verticalSpeed, DisplayE, VarMcpVerticalSpeed, HoldVerticalSpeed, 10},
}};

// Speed and vertical speed are held to what their five-digit displays can show; a course or
// heading wraps whatever the step.
int Turned(Turn turn, int value, int steps) {
  switch (turn) {
    case Turn::Direction:
      return Wrap360(int64_t{value} + steps);
    case Turn::Speed:
      return Clamp(int64_t{value} + int64_t{steps} * State().settings.speedRate, 0, kSpeedMax);
    case Turn::Altitude:
      return Clamp(int64_t{value} + int64_t{steps} * 100, 0, kAltitudeMax);
    case Turn::VerticalSpeed:
      return Clamp(int64_t{value} + int64_t{steps} * 100, kWideMin, kWideMax);
  }
  return value;
}

void TurnEncoders(const gf::MCPProControls& controls) {
  for (const Encoder& e : kEncoders) {
    const int steps = controls.encoders[e.slot];
    if (steps == 0) continue;
    if (e.turn == Turn::VerticalSpeed && State().mcpIndicators == 0) continue;
    int& value = g_Panel.*e.value;
    value = Turned(e.turn, value, steps);
    ShowOn(e.display, value);
    SetCRi(e.written, value);
    SetHoldOff(e.hold, e.ticks);
  }
}

// The mode buttons that toggle a state and its light and tell the hub.
struct ModeButton {
  uint32_t bit;
  bool Panel::*state;
  int written;
  const char* log;  // with the new state; nullptr: none
  bool logFirst;
  HoldOff hold;
  int offWritten;  // set to 0 when the state goes off; -1 none
  const char* offLog;
};
constexpr std::array<ModeButton, 7> kModeButtons{{
    {kVorLoc, &Panel::navHold, VarNavHoldCommand, nullptr, false, HoldNavHold, -1, nullptr},
    {kAltitudeHold, &Panel::altitudeHold, VarAltitudeHold, "GfMcp: ALTHOLD set to %d\n", false, HoldAltitudeHold, -1,
     nullptr},
    {kSpeedHold, &Panel::speedHold, VarSpeedHold, nullptr, false, HoldSpeedHold, -1, nullptr},
    {kApproach, &Panel::approach, VarApproachCommand, nullptr, false, HoldApproachHold, -1, nullptr},
    {kHeadingHold, &Panel::headingHold, VarHeadingHold, "GfMcp: HEADINGHOLD set to %d\n", true, HoldHeadingHold, -1,
     nullptr},
    {kVnav, &Panel::vnavArmed, VarVnavArmed, "GfMcp: VNAV_ARMED set to %d\n", false, HoldVnavArmed, VarVnavEngaged,
     "GfMcp: VNAV_ON set to FALSE\n"},
    {kLnav, &Panel::lnavArmed, VarLnavArmed, "GfMcp: LNAV_ARMED set to %d\n", false, HoldLnavArmed, VarLnavEngaged,
     "GfMcp: LNAV_ON set to FALSE\n"},
}};

void LogValue(const char* format, int value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  PanelSysLog(text);
}

void PressModeButton(const ModeButton& b) {
  bool& state = g_Panel.*b.state;
  state = !state;
  SetIndicator(b.bit, state);
  if (b.log && b.logFirst) LogValue(b.log, state);
  SetCRi(b.written, state);
  if (b.log && !b.logFirst) LogValue(b.log, state);
  if (!state && b.offWritten >= 0) {
    SetCRi(b.offWritten, 0);
    PanelSysLog(b.offLog);
  }
  SetHoldOff(b.hold, kModeHoldTicks);
}

void Count(int index) { SetCRi(index, GetCRi(index) + 1); }

void ToggleCommand() {
  g_Panel.command = !g_Panel.command;
  SetIndicator(kCommandLights, g_Panel.command);
}

// A held switch: its lights follow it; the hub hears of it when it moves, or always on the
// forced pass.
void HeldSwitch(uint32_t switches, uint32_t bits, bool Panel::*state, int written, HoldOff hold, bool forced) {
  const bool on = (switches & bits) != 0;
  State().mcpIndicators = (State().mcpIndicators & ~bits) | (switches & bits);
  if (on == g_Panel.*state && !forced) return;
  g_Panel.*state = on;
  SetCRi(written, on);
  SetHoldOff(hold, kModeHoldTicks);
}

void WriteIndicatorsLocked(uint32_t mask) {
  for (int unit = 0; unit < State().mcpCount; ++unit) {
    const int result = gf::GFMCPPro_SetIndicators(unit, mask);
    if (result != 0) WriteLogF("%s() - MCP # %d  Returned: %d\n", "WriteToMCP", unit, result);
  }
}

// Received values the displays show.
struct ShownValue {
  int index;
  int Panel::*value;
  Display display;
  HoldOff hold;
  bool equalEndsHold;  // a received value equal to the panel's ends the hold-off at once
  Turn kind;
};
constexpr std::array<ShownValue, 6> kShownValues{{
    {VarMcpAltitude, &Panel::altitude, DisplayD, HoldAltitude, false, Turn::Altitude},
    {VarMcpHeading, &Panel::heading, DisplayC, HoldHeading, true, Turn::Direction},
    {VarMcpSpeed, &Panel::speed, DisplayB, HoldSpeed, true, Turn::Speed},
    {VarMcpVerticalSpeed, &Panel::verticalSpeed, DisplayE, HoldVerticalSpeed, false, Turn::VerticalSpeed},
    {VarCourse1, &Panel::course1, DisplayA, HoldCourse1, false, Turn::Direction},
    {VarCourse2, &Panel::course2, DisplayF, HoldCourse2, false, Turn::Direction},
}};

// A received value as the panel keeps it: directions in 0..359, the rest within what their
// displays can show.
int Received(const ShownValue& v, const VarRecord& record) {
  const double number = Number(record);
  switch (v.kind) {
    case Turn::Direction:
      return Wrap360(NearestWholeNumber(number));
    case Turn::Speed:
      return Clamp(WholeNumber(number), 0, kSpeedMax);
    case Turn::Altitude:
    case Turn::VerticalSpeed:
      return Clamp(WholeNumber(number), kWideMin, kWideMax);
  }
  return 0;
}

void ReceiveShown(const ShownValue& v, const VarRecord& record) {
  const int value = Received(v, record);
  int& kept = g_Panel.*v.value;
  if (HoldOffRunning(v.hold)) {
    if (v.equalEndsHold && value == kept) EndHoldOff(v.hold);
    return;
  }
  kept = value;
  if (v.index == VarMcpVerticalSpeed && (State().mcpIndicators & kVerticalSpeed) == 0) return;
  ShowOn(v.display, value);
}

// Received mode states the indicators follow.
struct ShownMode {
  int index;
  bool Panel::*state;
  uint32_t light;
  HoldOff hold;
  bool equalEndsHold;
};
constexpr std::array<ShownMode, 7> kShownModes{{
    {VarSpeedHold, &Panel::speedHold, kSpeedHold, HoldSpeedHold, false},
    {VarAltitudeHold, &Panel::altitudeHold, kAltitudeHold, HoldAltitudeHold, false},
    {VarHeadingHold, &Panel::headingHold, kHeadingHold, HoldHeadingHold, false},
    {VarApproachHold, &Panel::approach, kApproach, HoldApproachHold, false},
    {VarNavHold, &Panel::navHold, kVorLoc, HoldNavHold, false},
    {VarLnavArmed, &Panel::lnavArmed, kLnav, HoldLnavArmed, true},
    {VarVnavArmed, &Panel::vnavArmed, kVnav, HoldVnavArmed, true},
}};

void ReceiveMode(const ShownMode& m, const VarRecord& record) {
  const bool on = WholeNumber(Number(record)) != 0;
  bool& kept = g_Panel.*m.state;
  if (HoldOffRunning(m.hold)) {
    if (m.equalEndsHold && on == kept) EndHoldOff(m.hold);
    return;
  }
  kept = on;
  SetIndicator(m.light, on);
  WriteIndicatorsLocked(State().mcpIndicators);
}

// The hub's state of a held switch: while the hold-off runs, agreement ends it; after it, a
// disagreeing state is written again from the switch.
void ReceiveSwitchState(const VarRecord& record, bool switchState, HoldOff hold, int written) {
  const bool on = WholeNumber(Number(record)) != 0;
  if (HoldOffRunning(hold)) {
    if (on == switchState) EndHoldOff(hold);
    return;
  }
  if (on != switchState) SetCRi(written, switchState);
}

void ReceiveAutopilotEngaged(const VarRecord& record) {
  const bool on = WholeNumber(Number(record)) != 0;
  if (HoldOffRunning(HoldAutopilotEngaged) || g_Panel.disengaged) {
    g_Panel.autopilot = on;
    if (on) EndHoldOff(HoldAutopilotEngaged);
    return;
  }
  g_Panel.autopilot = on;
  g_Panel.command = on;
  SetIndicator(kCommandLights, on);
  WriteIndicatorsLocked(State().mcpIndicators);
}

// Annunciator colours for a received alarm level: 0 dark, 1 and 2 their own, others 1.
int AlarmColour(int32_t value) {
  switch (value) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 1;
  }
}

void SetWcpColour(int unit, int indicator, int colour) {
  if (unit < 0 || unit >= State().wcpCount) return;
  gf::GFWCP_SetIndColorValue(unit, indicator, colour);
}

// The variables received and taken without showing anything.
constexpr std::array<int, 8> kAccepted = {
    VarMinimums,           VarBaroHpaBits, VarTogaEngaged, VarSimConnected,
    VarInterfaceConnected, Var279,         Var280,         VarAircraftType,
};

bool IsOurs(int index) {
  for (const ShownValue& v : kShownValues) {
    if (v.index == index) return true;
  }
  for (const ShownMode& m : kShownModes) {
    if (m.index == index) return true;
  }
  switch (index) {
    case VarAutothrottleArmed:
    case VarFlightDirectorOn:
    case VarAutopilotEngaged:
    case Var281:
    case Var282:
    case VarNodeAlarmSummary:
    case VarPanelTogaCopy:
      return true;
    default:
      return std::find(kAccepted.begin(), kAccepted.end(), index) != kAccepted.end();
  }
}

void ShowSwitches(const gf::MCPProControls& controls) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", controls.switches);
  Dialogs().mcp.SetText(ItemMcpSwitches, text);
}

}  // namespace

void McpInput(int unit, const gf::MCPProControls& controls) {
  // The callback can run before start-up has made the catalogue.
  if (!State().ready || unit < 0 || unit >= State().mcpCount) return;
  {
    std::lock_guard lock(State().lock);
    GfMcp(controls.switches, false);
    TurnEncoders(controls);
  }
  ShowSwitches(controls);
}

void GfMcp(uint32_t switches, bool forced) {
  std::lock_guard lock(State().lock);
  Panel& p = g_Panel;

  const bool bar = (switches & kDisengageBar) != 0;
  if (bar) {
    p.command = false;
    SetIndicator(kBarClears, false);
  }
  // Raising the bar only lets the command buttons engage again: a 1 here would engage the
  // autopilot in the simulator.
  if (bar != p.disengaged) {
    p.disengaged = bar;
    if (bar) SetCRi(VarAutopilotEngageCommand, 0);
  }

  if (switches & kHeadingSelect) {
    State().mcpIndicators ^= kHeadingSelect;
    Count(VarHeadingSelectPushCount);
    PanelSysLog("GfMcp: HDG_SEL_PUSH has been set\n");
  }

  State().mcpIndicators ^= switches & kPlainToggles;

  for (const ModeButton& b : kModeButtons) {
    if (switches & b.bit) PressModeButton(b);
  }

  HeldSwitch(switches, kFlightDirectors, &Panel::flightDirector, VarFlightDirectorSet, HoldFlightDirector, forced);
  HeldSwitch(switches, kAutothrottleArm, &Panel::autothrottleArm, VarAutothrottleArmSet, HoldAutothrottleArm, forced);

  // That aircraft's vertical-speed mode is worked from its own panel.
  if ((switches & kVerticalSpeed) && std::strcmp(GetCRc(VarAircraftType), "B77L") != 0) {
    State().mcpIndicators ^= kVerticalSpeed;
    Count(VarVerticalSpeedButtonCount);
    PanelSysLog("MCP NON-PMDG VertSpeed Button set.\n");
  }

  if ((switches & kCommandA) && !p.disengaged) ToggleCommand();
  if ((switches & kCommandB) && !p.disengaged) ToggleCommand();
  if (p.autopilot != p.command) {
    p.autopilot = p.command;
    SetCRi(VarAutopilotMasterSet, p.command);
    SetHoldOff(HoldAutopilotEngaged, kModeHoldTicks);
  }

  if (!p.disengaged) State().mcpIndicators ^= switches & kSecondByteButtons;

  WriteIndicatorsLocked(State().mcpIndicators);
}

void WcpInput(int unit, const gf::WCPControls& controls) {
  if (!State().ready || unit < 0 || unit >= State().wcpCount) return;
  std::lock_guard lock(State().lock);
  switch (controls.buttons & 0xFF) {
    case 2: {
      const bool on = GetCRi(VarTogaEngaged) == 0;
      SetCRi(VarTogaEngaged, on);
      SetWcpColour(unit, 2, on ? 0 : 3);
      break;
    }
    case 1: {
      const bool on = GetCRi(VarLandingLights) == 0;
      SetCRi(VarLandingLights, on);
      SetWcpColour(unit, 1, on ? 3 : 0);
      break;
    }
    default:
      break;
  }
}

void WriteMcpIndicators() {
  std::lock_guard lock(State().lock);
  WriteIndicatorsLocked(State().mcpIndicators);
}

void BlankMcps(const char* blank) {
  std::lock_guard lock(State().lock);
  State().mcpIndicators = 0;
  WriteIndicatorsLocked(0);
  for (int unit = 0; unit < State().mcpCount; ++unit) {
    for (SetDisplayText set : kSetDisplay) set(unit, blank);
  }
}

void StartMcps(void (*pause)(int ms)) {
  if (State().mcpCount == 0) return;
  uint32_t switches = 0;
  {
    std::lock_guard lock(State().lock);
    State().mcpIndicators = 0;
    WriteIndicatorsLocked(0);
    for (int d = DisplayA; d <= DisplayF; ++d) ShowOn(static_cast<Display>(d), 0);
    std::array<int16_t, 6> encoders{};
    const int result = gf::GFMCPPro_GetControlVals(0, &encoders[0], &encoders[1], &encoders[2], &encoders[3],
                                                   &encoders[4], &encoders[5], &switches);
    if (result != 0) {
      WriteLogF("%s() - MCP # %d  Returned: %d\n", "StartMcps", 0, result);
      // Nothing was read: applying a word of zeros would switch the flight directors and
      // the auto-throttle off.
      return;
    }
    GfMcp(switches, true);
  }
  // The lock is not held over the pause: received values and the countdown go on.
  if (pause) pause(500);
  GfMcp(switches, true);
}

bool McpDelivery(const VarRecord& record) {
  const int index = record.Index;
  if (!IsOurs(index)) return false;
  if (!State().ready) return true;
  std::lock_guard lock(State().lock);
  for (const ShownValue& v : kShownValues) {
    if (v.index == index) {
      ReceiveShown(v, record);
      return true;
    }
  }
  for (const ShownMode& m : kShownModes) {
    if (m.index == index) {
      ReceiveMode(m, record);
      return true;
    }
  }
  const int32_t value = WholeNumber(Number(record));
  switch (index) {
    case VarAutothrottleArmed:
      ReceiveSwitchState(record, g_Panel.autothrottleArm, HoldAutothrottleArm, VarAutothrottleArmSet);
      break;
    case VarFlightDirectorOn:
      ReceiveSwitchState(record, g_Panel.flightDirector, HoldFlightDirector, VarFlightDirectorSet);
      break;
    case VarAutopilotEngaged:
      ReceiveAutopilotEngaged(record);
      break;
    case Var281:
      SetWcpColour(0, 3, AlarmColour(value));
      break;
    case Var282:
      SetWcpColour(0, 4, AlarmColour(value));
      break;
    case VarNodeAlarmSummary:
      SetWcpColour(0, 6, AlarmColour(value));
      break;
    case VarPanelTogaCopy:
      SetWcpColour(0, 5, value != 0 ? 3 : 0);
      break;
    default:
      break;  // accepted, nothing shown
  }
  return true;
}

}  // namespace panels
