// EFIS panels: their knobs, switches and buttons become the navigation display variables of
// each pilot's side, and received values are held in step with where the physical
// switches and knobs are.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "panels/bridge.h"
#include "panels/windows.h"

namespace panels {
namespace {

using platform::gfdev::EFISControls;

// A unit drives the captain's side, the first officer's, or both; 0 when it drives none.
constexpr int CaptainSide = 0, FoSide = 1;
constexpr unsigned CaptainBit = 1u << CaptainSide, FoBit = 1u << FoSide;
constexpr unsigned BothSides = CaptainBit | FoBit;

// Switch word.
constexpr uint16_t SelectorBits = 0x0038;  // airports, waypoints, stations
constexpr uint16_t Pointer1Adf = 0x0100, Pointer1Vor = 0x0200, Pointer2Adf = 0x0400, Pointer2Vor = 0x0800;
// The pointer switches are held, so they are masked out before a button is recognised.
constexpr uint16_t ButtonMask = 0xF0FF;
constexpr uint16_t CentredButton = 0x4000, BaroUnitsButton = 0x8000;

constexpr int PointerUnknown = 0, PointerVor = 1, PointerAdf = 2, PointerOff = 3;
constexpr int NotKnown = -1;  // a knob not read yet

constexpr int32_t KnobHoldTicks = 5;

// The options in switch-word bit order: airports, waypoints, stations.
constexpr int OptionCount = 3;

constexpr std::array<uint16_t, OptionCount> kOptionBits{0x0008, 0x0010, 0x0020};

// The catalogue variables and hold-offs of one side.
struct SideVars {
  int range, mode, centred;
  HoldOff rangeHold, modeHold;
  std::array<int, OptionCount> options;  // airports, waypoints, stations
  std::array<HoldOff, OptionCount> optionHolds;
  std::array<int, 2> pointerVor, pointerAdf;  // pointer 1, pointer 2
  int32_t centringHoldTicks;                  // un-centring always holds KnobHoldTicks
  int hpaBit;                                 // in VarBaroHpaBits
};

constexpr std::array<SideVars, 2> kSides{{
    {common::VarCaptNdRange,
     common::VarCaptNdMode,
     common::VarCaptNdCentered,
     HoldCaptRange,
     HoldCaptMode,
     {common::VarCaptShowAirports, common::VarCaptShowWaypoints, common::VarCaptShowStations},
     {HoldCaptAirports, HoldCaptWaypoints, HoldCaptStations},
     {common::VarCaptPointer1Vor, common::VarCaptPointer2Vor},
     {common::VarCaptPointer1Adf, common::VarCaptPointer2Adf},
     10,
     0x1},
    {common::VarFoNdRange,
     common::VarFoNdMode,
     common::VarFoNdCentered,
     HoldFoRange,
     HoldFoMode,
     {common::VarFoShowAirports, common::VarFoShowWaypoints, common::VarFoShowStations},
     {HoldFoAirports, HoldFoWaypoints, HoldFoStations},
     {common::VarFoPointer1Vor, common::VarFoPointer2Vor},
     {common::VarFoPointer1Adf, common::VarFoPointer2Adf},
     KnobHoldTicks,
     0x2},
}};

// What the panel of a side last set. Guarded by State().lock.
struct SideState {
  int range = NotKnown;
  int mode = NotKnown;
  std::array<int, 2> pointer{PointerUnknown, PointerUnknown};
  std::array<bool, OptionCount> options{};
  bool centred = false;
};
std::array<SideState, 2> g_Side;

// Navigation display mode by mode-knob position (APP, VOR, MAP, PLN), not centred / centred.
constexpr std::array<std::array<int, 2>, 4> kModes{{{3, 6}, {2, 4}, {0, 5}, {7, 7}}};
constexpr int PlanPosition = 3;

struct Handler {
  const char* name;
  const char* alarm;
};
constexpr Handler kRange{"ProcessEFISRange", "EFIS Range Unknown ID"};
constexpr Handler kDisplay{"ProcessEFISDisplayType", "EFIS Display Unknown ID"};
constexpr Handler kAdfVor{"ProcessEFISAdfVor", "EFIS AdfVOR Unknown ID"};
constexpr Handler kBaro{"ProcessEFISBaroUnits", "EFIS Baro Unknown ID"};
constexpr Handler kCentred{"ProcessEFISCentered", "EFIS Centered Unknown ID"};
constexpr Handler kSelect{"ProcessEFISSelectors", "EFIS Select Unknown ID"};

// The sides a unit drives, from "efisleft" and "efisright"; only units 0 and 1 take part.
unsigned SidesOf(int unit, const Handler& handler) {
  const Settings& settings = State().settings;
  unsigned sides = 0;
  if (unit == 0 || unit == 1) {
    if (settings.efisLeft == unit) sides |= CaptainBit;
    if (settings.efisRight == unit) sides |= FoBit;
  }
  if (sides == 0) {
    common::WriteLogF("%s() - Unknown ID: %d\n", handler.name, unit);
    common::SendAlarmText(common::AlarmFault, handler.alarm);
  }
  return sides;
}

bool Has(unsigned sides, int side) { return (sides & (1u << side)) != 0; }

void DhKnob(int16_t steps) {
  if (steps == 0) return;
  const int direction = steps > 0 ? 1 : 2;
  if (std::string_view(common::GetCRc(common::VarAircraftType)) == "B77L") {
    common::SetCRi(common::VarMinimums, common::GetCRi(common::VarMinimums) + (steps > 0 ? 1 : -1));
  } else {
    common::SetCRi(common::VarMinimumsAdjust, direction);
  }
}

void BaroKnob(int16_t steps) {
  if (steps != 0) common::SetCRi(common::VarBaroAdjust, steps > 0 ? 1 : 2);
}

// A knob value is written only when the side's differs and the hub can hear it.
void WriteKnob(int variable, HoldOff hold, int& remembered, int value) {
  if (value == remembered || !common::ConnectedFlag) return;
  common::SetCRi(variable, value);
  SetHoldOff(hold, KnobHoldTicks);
  remembered = value;
}

void Range(int unit, uint8_t selector) {
  const int position = selector >> 4;
  const int range = position >= 1 && position <= 6 ? position + 1 : 1;
  const unsigned sides = SidesOf(unit, kRange);
  for (int side : {CaptainSide, FoSide}) {
    if (Has(sides, side)) WriteKnob(kSides[side].range, kSides[side].rangeHold, g_Side[side].range, range);
  }
}

void DisplayType(int unit, uint8_t selector) {
  const unsigned sides = SidesOf(unit, kDisplay);
  if (sides == 0) return;
  const int position = selector & 0x0F;
  if (position >= static_cast<int>(kModes.size())) {
    common::WriteLogF("ProcessEFISDisplayType() - Unknown type: %x\n", position);
    return;
  }
  if (position == PlanPosition && sides == BothSides) return;
  for (int side : {CaptainSide, FoSide}) {
    if (!Has(sides, side)) continue;
    const int mode = kModes[position][g_Side[side].centred ? 1 : 0];
    WriteKnob(kSides[side].mode, kSides[side].modeHold, g_Side[side].mode, mode);
  }
}

// A unit of both sides toggles the captain's state and gives it to both.
void Selectors(int unit, uint16_t switches) {
  if ((switches & SelectorBits) == 0) return;
  const unsigned sides = SidesOf(unit, kSelect);
  if (sides == 0) return;
  const int lead = Has(sides, CaptainSide) ? CaptainSide : FoSide;
  for (int option = 0; option < OptionCount; ++option) {
    if ((switches & kOptionBits[option]) == 0) continue;
    const bool on = !g_Side[lead].options[option];
    for (int side : {CaptainSide, FoSide}) {
      if (!Has(sides, side)) continue;
      g_Side[side].options[option] = on;
      common::SetCRi(kSides[side].options[option], on ? 1 : 0);
      SetHoldOff(kSides[side].optionHolds[option], KnobHoldTicks);
    }
  }
}

int PointerPosition(uint16_t switches, uint16_t adf, uint16_t vor) {
  if (switches & adf) return PointerAdf;
  if (switches & vor) return PointerVor;
  return PointerOff;
}

void SetPointer(int vorVariable, int adfVariable, int position) {
  if (position == PointerVor) {
    if (common::GetCRi(vorVariable) == 0) {
      common::SetCRi(vorVariable, 1);
      common::SetCRi(adfVariable, 0);
    }
  } else if (position == PointerAdf) {
    if (common::GetCRi(adfVariable) == 0) {
      common::SetCRi(adfVariable, 1);
      common::SetCRi(vorVariable, 0);
    }
  } else {
    common::SetCRi(vorVariable, 0);
    common::SetCRi(adfVariable, 0);
  }
}

void AdfVor(int unit, uint16_t switches) {
  const std::array<int, 2> positions{PointerPosition(switches, Pointer1Adf, Pointer1Vor),
                                     PointerPosition(switches, Pointer2Adf, Pointer2Vor)};
  const unsigned sides = SidesOf(unit, kAdfVor);
  for (int side : {CaptainSide, FoSide}) {
    if (!Has(sides, side)) continue;
    for (size_t pointer = 0; pointer < positions.size(); ++pointer) {
      if (g_Side[side].pointer[pointer] == positions[pointer]) continue;
      g_Side[side].pointer[pointer] = positions[pointer];
      SetPointer(kSides[side].pointerVor[pointer], kSides[side].pointerAdf[pointer], positions[pointer]);
    }
  }
}

// Centring turns the side's current mode into its centred form; un-centring turns it back.
int ConvertMode(int mode, bool centred) {
  if (centred) return mode == 0 ? 5 : mode == 2 ? 4 : mode == 3 ? 6 : mode;
  return mode == 4 ? 2 : mode == 5 ? 0 : mode == 6 ? 3 : mode;
}

void Centred(int unit, uint16_t switches) {
  if ((switches & ButtonMask) != CentredButton) return;
  const unsigned sides = SidesOf(unit, kCentred);
  for (int side : {CaptainSide, FoSide}) {
    if (!Has(sides, side)) continue;
    SideState& state = g_Side[side];
    state.centred = !state.centred;
    common::SetCRi(kSides[side].centred, state.centred ? 1 : 0);
    if (state.mode == NotKnown) continue;
    state.mode = ConvertMode(state.mode, state.centred);
    common::SetCRi(kSides[side].mode, state.mode);
    SetHoldOff(kSides[side].modeHold, state.centred ? kSides[side].centringHoldTicks : KnobHoldTicks);
  }
}

void BaroUnits(int unit, uint16_t switches) {
  if ((switches & ButtonMask) != BaroUnitsButton) return;
  const unsigned sides = SidesOf(unit, kBaro);
  if (sides == 0) return;
  int32_t bits = common::GetCRi(common::VarBaroHpaBits);
  for (int side : {CaptainSide, FoSide}) {
    if (Has(sides, side)) bits ^= kSides[side].hpaBit;
  }
  common::SetCRi(common::VarBaroHpaBits, bits & 0xFFFF);
}

// The details window names the lowest button pressed; these bits beyond the selectors and
// the two handled buttons are the panel's own layout.
struct ButtonName {
  uint16_t bit;
  const char* name;
};
constexpr std::array<ButtonName, 11> kButtonNames{{
    {0x0001, "TERR"},
    {0x0002, "POS"},
    {0x0004, "DATA"},
    {0x0008, "ARPT"},
    {0x0010, "WPT"},
    {0x0020, "STA"},
    {0x0040, "WXR"},
    {0x0080, "MTRS"},
    {0x1000, "FPV"},
    {CentredButton, "CTR"},
    {BaroUnitsButton, "BARO"},
}};
constexpr const char* NoButton = "      ";
constexpr std::array<const char*, 4> kModeNames{"APP", "VOR", "MAP", "PLN"};
constexpr std::array<const char*, 7> kRangeNames{"10", "20", "40", "80", "160", "320", "640"};

const char* PointerName(int position) {
  return position == PointerAdf ? "ADF" : position == PointerVor ? "VOR" : "OFF";
}

void ShowDetails(int unit, const EFISControls& controls) {
  platform::dialog::Dialog& dialog = Dialogs().efis;
  if (!dialog.Visible()) return;
  const uint16_t switches = controls.switches;
  const char* button = NoButton;
  for (const ButtonName& entry : kButtonNames) {
    if ((switches & ButtonMask) & entry.bit) {
      button = entry.name;
      break;
    }
  }
  const size_t mode = controls.selector & 0x0F;
  const size_t range = controls.selector >> 4;
  char raw[16];
  std::snprintf(raw, sizeof raw, "%08x", (static_cast<unsigned>(controls.selector) << 16) | switches);
  dialog.SetText(ItemEfisUnit, std::to_string(unit));
  dialog.SetText(ItemEfisPointer1, PointerName(PointerPosition(switches, Pointer1Adf, Pointer1Vor)));
  dialog.SetText(ItemEfisPointer2, PointerName(PointerPosition(switches, Pointer2Adf, Pointer2Vor)));
  dialog.SetText(ItemEfisButton, button);
  dialog.SetText(ItemEfisMode, mode < kModeNames.size() ? kModeNames[mode] : "");
  dialog.SetText(ItemEfisRange, range < kRangeNames.size() ? kRangeNames[range] : "");
  dialog.SetText(ItemEfisRaw, raw);
}

// A received knob value: the first echo of the panel's own write ends its hold-off; after
// that the panel's knob position wins.
void KeepKnob(int variable, HoldOff hold, int knob, int32_t value) {
  if (knob == NotKnown) return;
  if (HoldOffRunning(hold)) {
    if (value == knob) EndHoldOff(hold);
    return;
  }
  if (value != knob) common::SetCRi(variable, knob);
}

// A received map option: it becomes the panel's state unless the panel's own write is
// still on its way.
void KeepOption(HoldOff hold, bool& state, int32_t value) {
  if (HoldOffRunning(hold)) {
    if ((value != 0) == state) EndHoldOff(hold);
    return;
  }
  state = value != 0;
}

// A received pointer variable is forced back to the physical switch.
void KeepPointer(int side, size_t pointer, bool isVor, int32_t value) {
  const int position = g_Side[side].pointer[pointer];
  if (position == PointerUnknown) return;
  const int own = isVor ? PointerVor : PointerAdf;
  const int variable = isVor ? kSides[side].pointerVor[pointer] : kSides[side].pointerAdf[pointer];
  const int sister = isVor ? kSides[side].pointerAdf[pointer] : kSides[side].pointerVor[pointer];
  if (value == 0 && position == own) {
    common::SetCRi(variable, 1);
    common::SetCRi(sister, 0);
  } else if (value != 0 && position != own) {
    common::SetCRi(variable, 0);
  }
}

// Applies a received value when it is one of the EFIS variables; false when it is not.
bool Keep(int index, int32_t value, bool apply) {
  for (int side : {CaptainSide, FoSide}) {
    const SideVars& vars = kSides[side];
    SideState& state = g_Side[side];
    if (index == vars.range) {
      if (apply) KeepKnob(index, vars.rangeHold, state.range, value);
      return true;
    }
    if (index == vars.mode) {
      if (apply) KeepKnob(index, vars.modeHold, state.mode, value);
      return true;
    }
    for (size_t pointer = 0; pointer < 2; ++pointer) {
      if (index == vars.pointerVor[pointer] || index == vars.pointerAdf[pointer]) {
        if (apply) KeepPointer(side, pointer, index == vars.pointerVor[pointer], value);
        return true;
      }
    }
    for (size_t option = 0; option < OptionCount; ++option) {
      if (index == vars.options[option]) {
        if (apply) KeepOption(vars.optionHolds[option], state.options[option], value);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void EfisInput(int unit, const EFISControls& controls) {
  // The catalogue and the sides are not set up before then.
  if (!State().ready) return;
  std::lock_guard lock(State().lock);
  DhKnob(controls.dhKnob);
  BaroKnob(controls.baroKnob);
  Range(unit, controls.selector);
  DisplayType(unit, controls.selector);
  Selectors(unit, controls.switches);
  AdfVor(unit, controls.switches);
  Centred(unit, controls.switches);
  BaroUnits(unit, controls.switches);
  ShowDetails(unit, controls);
}

void StartEfis() {
  for (int unit = 0; unit < State().efisCount; ++unit) {
    EFISControls controls;
    if (platform::gfdev::GFEFIS_GetControlVals(unit, &controls.dhKnob, &controls.baroKnob, &controls.switches,
                                               &controls.selector) != 0) {
      continue;
    }
    std::lock_guard lock(State().lock);
    Range(unit, controls.selector);
    DisplayType(unit, controls.selector);
    AdfVor(unit, controls.switches);
  }
}

bool EfisDelivery(const common::VarRecord& record) {
  if (!Keep(record.Index, record.IntValue, false)) return false;
  if (!State().ready) return true;
  std::lock_guard lock(State().lock);
  Keep(record.Index, record.IntValue, true);
  return true;
}

}  // namespace panels
