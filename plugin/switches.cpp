#include "plugin/switches.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "platform/gauge/gauge.h"
#include "plugin/callouts.h"
#include "plugin/simtap.h"

namespace plugin {

std::array<SwitchRecord, SwitchRecordCount> SwitchRecords{};

namespace {

using common::VarCaptNdMode;
using common::VarCaptNdRange;

enum Record : int { RecMode = 0, RecScale, RecPointer1, RecPointer2, RecMapItem, RecCentered };

// One row per bridge: the record it shares, the aircraft's variable name and the line
// logged when the aircraft has no such variable.
struct Bridge {
  Record record;
  const char* name;
  const char* notActive;
};

enum BridgeId : int {
  B738Mode,
  B738Scale,
  B738Pointer1,
  B738Pointer2,
  B738MapItem,
  B738Centered,
  A321Mode,
  A321Scale,
  A321Pointer1,
  A321Pointer2,
  A321MapItem,
  GenericMode,
  GenericScale,
  GenericPointer1,
  GenericPointer2,
  GenericMapItem,
  GenericCentered,
  BridgeCount
};

constexpr std::array<Bridge, BridgeCount> kBridges{{
    {RecMode, "EFIS Mode", "738 EFIS Mode VarID not active\n"},
    {RecScale, "Display Scale", "738 Display Scale VarID not active\n"},
    {RecPointer1, "EFIS VORADF1", "738 VORADF1 not active\n"},
    {RecPointer2, "EFIS VORADF2", "738 VORADF2 not active\n"},
    {RecMapItem, "MapItem Shown", "738 MapItem not active\n"},
    {RecCentered, "MFD Centered", "738 MFDCentered not active\n"},
    {RecMode, "Display Mode", "321 Display Mode VarID not active\n"},
    {RecScale, "Display Scale", "321 Display Scale VarID not active\n"},
    {RecPointer1, "VOR 1 Switch", "321 VOR 1 Switch not active\n"},
    {RecPointer2, "VOR 2 Switch", "321 VOR 2 Switch not active\n"},
    {RecMapItem, "MapItem Shown", "321 MapItem not active\n"},
    {RecMode, "EFIS Mode", "Generic EFIS Mode VarID not active\n"},
    {RecScale, "Display Scale", "Generic Display Scale VarID not active\n"},
    {RecPointer1, "EFIS VORADF1", "Generic VORADF1 not active\n"},
    {RecPointer2, "EFIS VORADF2", "Generic VORADF2 not active\n"},
    {RecMapItem, "MapItem Shown", "Generic MapItem not active\n"},
    {RecCentered, "MFD Centered", "Generic MFDCentered not active\n"},
}};

std::array<bool, BridgeCount> g_NotActiveLogged{};

// Catalogue mode for the B738 and Generic mode switch (0..3), off centre and centred.
// PLAN is one page whichever way the centring switch stands: with it on, PLAN selected
// nothing, and the catalogue's centred map then turned the switch back from PLAN.
constexpr std::array<int32_t, 4> kPlainMode{3, 2, 0, 7};
constexpr std::array<int32_t, 4> kCentredMode{6, 4, 5, 7};

// A catalogue mode moved into the B738 and Generic switches: the mode switch position
// (-1 none) and the centred switch it needs.
struct ModeTarget {
  int32_t position;
  bool centred;
};
constexpr std::array<ModeTarget, 8> kModeToSwitches{
    {{2, false}, {-1, false}, {1, false}, {0, false}, {1, true}, {2, true}, {0, true}, {-1, false}}};

// The A321 display mode switch (0..3) and back from the catalogue mode (0..7).
constexpr std::array<int32_t, 4> kA321Mode{6, 4, 5, 5};
constexpr std::array<int32_t, 8> kA321ModeToSwitch{2, -1, 1, 0, 1, 2, 0, -1};

// The A321 scale switch shows ranges 1..6 as 0..5; ranges 0 and 7 have no position of
// their own.
constexpr std::array<int32_t, 8> kA321RangeToScale{0, 0, 1, 2, 3, 4, 5, 5};
constexpr int32_t kA321ScaleTop = 5;
constexpr int32_t kScaleTop = 7;

// The VOR/ADF pointer switch (0..2): {VOR, ADF} of the pointer.
struct PointerValues {
  int32_t vor;
  int32_t adf;
};
constexpr std::array<PointerValues, 3> kPointer{{{1, 0}, {0, 0}, {0, 1}}};

struct PointerVars {
  int vor;
  int adf;
};
constexpr PointerVars kPointer1{common::VarCaptPointer1Vor, common::VarCaptPointer1Adf};
constexpr PointerVars kPointer2{common::VarCaptPointer2Vor, common::VarCaptPointer2Adf};

// The map item switch (0..3): which one of airports, stations and waypoints is shown.
struct MapItems {
  int32_t airports;
  int32_t stations;
  int32_t waypoints;
};
constexpr std::array<MapItems, 4> kMapItem738{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}};
constexpr std::array<MapItems, 4> kMapItemA321{{{0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}}};

template <typename Table>
bool InTable(const Table& table, int32_t at) {
  return at >= 0 && static_cast<size_t>(at) < table.size();
}

// A cockpit value as an integer, truncated; values no int32 holds (NaN included) become
// the lowest int32, which no switch position matches, instead of an undefined cast.
int32_t Truncate(double value) {
  if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0) ||
      !(value < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

// The bridge's cockpit value, looking its name up while the record has no id; none when
// the aircraft lacks the variable.
std::optional<int32_t> ReadSwitch(BridgeId bridge) {
  const Bridge& row = kBridges[static_cast<size_t>(bridge)];
  SwitchRecord& record = SwitchRecords[static_cast<size_t>(row.record)];
  const platform::gauge::GaugeFn* host = Module().host;
  if (record.id < 0) {
    record.id = platform::gauge::LookupVar(host, row.name);
    if (record.id < 0) {
      bool& logged = g_NotActiveLogged[static_cast<size_t>(bridge)];
      if (!logged) {
        logged = true;
        common::WriteLog(row.notActive);
      }
      return std::nullopt;
    }
  }
  return Truncate(platform::gauge::GetVar(host, record.id));
}

// Moves a switch; the write is remembered as the last value, so it is not taken for a
// cockpit change on the next pass and starts no hold-off.
void WriteSwitch(Record at, int32_t value) {
  SwitchRecord& record = SwitchRecords[static_cast<size_t>(at)];
  record.lastValue = value;
  if (record.id >= 0) platform::gauge::SetVar(Module().host, record.id, value);
}

// Members of a group are written only when they differ: each SetCRi goes to the hub.
void SetIfDifferent(int index, int32_t value) {
  if (common::GetCRi(index) != value) common::SetCRi(index, value);
}

void SetMapItems(const MapItems& items) {
  SetIfDifferent(common::VarCaptShowAirports, items.airports);
  SetIfDifferent(common::VarCaptShowStations, items.stations);
  SetIfDifferent(common::VarCaptShowWaypoints, items.waypoints);
}

// The common rule: a value other than the last one is a cockpit change (remembered, and
// the catalogue's value held off while it travels through the hub and back); otherwise the
// catalogue may move the switch once the hold-off has run out.
enum class Path { CockpitChange, Reverse, Wait };

Path Classify(Record at, int32_t value) {
  SwitchRecord& record = SwitchRecords[static_cast<size_t>(at)];
  if (value != record.lastValue) {
    record.lastValue = value;
    record.holdOff = SwitchHoldOffMs;
    return Path::CockpitChange;
  }
  return record.holdOff <= 0 ? Path::Reverse : Path::Wait;
}

bool Centred() { return SwitchRecords[RecCentered].lastValue == 1; }

// The catalogue mode the B738 and Generic switches select where they stand; -1 none.
int32_t ModeSelected(int32_t position, bool centred) {
  const auto& table = centred ? kCentredMode : kPlainMode;
  return InTable(table, position) ? table[static_cast<size_t>(position)] : -1;
}

// B738 and Generic: the mode switch and, for the catalogue's modes, the centred switch.
bool ModeBridge(BridgeId bridge) {
  const std::optional<int32_t> value = ReadSwitch(bridge);
  if (!value) return false;
  const Path path = Classify(RecMode, *value);
  if (path == Path::CockpitChange) {
    const int32_t mode = ModeSelected(*value, Centred());
    if (mode >= 0) common::SetCRi(VarCaptNdMode, mode);
  } else if (path == Path::Reverse) {
    const int32_t mode = common::GetCRi(VarCaptNdMode);
    if (mode >= static_cast<int32_t>(kModeToSwitches.size())) {
      common::WriteLogF("Unknown ND mode (%d)from Hubkeeper.\n", mode);
    } else if (mode == ModeSelected(SwitchRecords[RecMode].lastValue, Centred())) {
      // The switches select this mode already, in a position of the pilot's choosing.
    } else if (mode >= 0 && kModeToSwitches[static_cast<size_t>(mode)].position >= 0) {
      const ModeTarget target = kModeToSwitches[static_cast<size_t>(mode)];
      // An aircraft without the centred switch keeps no centred state.
      if (SwitchRecords[RecCentered].id >= 0 && Centred() != target.centred) {
        WriteSwitch(RecCentered, target.centred ? 1 : 0);
      }
      if (SwitchRecords[RecMode].lastValue != target.position) WriteSwitch(RecMode, target.position);
    }
  }
  return true;
}

// B738 and Generic "MFD Centered": it shares the mode variable and the mode switch's
// hold-off.
bool CenteredBridge(BridgeId bridge, bool generic) {
  const std::optional<int32_t> value = ReadSwitch(bridge);
  if (!value) return false;
  SwitchRecord& centred = SwitchRecords[RecCentered];
  SwitchRecord& mode = SwitchRecords[RecMode];
  if (*value != centred.lastValue) {
    centred.lastValue = *value;
    const int32_t e = mode.lastValue;
    int32_t wanted = -1;
    if (*value == 0) {
      if (InTable(kPlainMode, e)) {
        wanted = kPlainMode[static_cast<size_t>(e)];
      } else if (e != -1) {
        if (generic) {
          common::WriteLogF("Unknown GENERIC EFIS Mode(1): %d\n", e);
        } else {
          common::WriteLogF("Unknown 738 EFIS Mode(1): %d\n", e);
        }
      }
    } else if (*value == 1) {
      if (InTable(kCentredMode, e)) {
        wanted = kCentredMode[static_cast<size_t>(e)];
      } else if (generic) {
        common::WriteLogF("Unknown Generic EFIS Mode(2): %d\n", e);
      } else {
        common::WriteLogF("Unknown 738 EFIS Mode(2): %d\n", e);
      }
    } else if (generic) {
      common::WriteLogF("Process738() - Unknown Generic MFDCentered value: %d\n", *value);
    } else {
      common::WriteLogF("Process738() - Unknown 738 MFDCentered value: %d\n", *value);
    }
    if (wanted >= 0) {
      common::SetCRi(VarCaptNdMode, wanted);
      mode.holdOff = SwitchHoldOffMs;
    }
  } else if (mode.holdOff <= 0) {
    const int32_t m = common::GetCRi(VarCaptNdMode);
    if (Centred() && (m == 2 || m == 0)) {
      WriteSwitch(RecCentered, 0);
    } else if (!Centred() && (m == 4 || m == 5)) {
      WriteSwitch(RecCentered, 1);
    }
  }
  return true;
}

bool ScaleBridge(BridgeId bridge) {
  const std::optional<int32_t> value = ReadSwitch(bridge);
  if (!value) return false;
  const Path path = Classify(RecScale, *value);
  if (path == Path::CockpitChange) {
    if (*value >= 0 && *value <= kScaleTop) {
      common::SetCRi(VarCaptNdRange, *value);
    } else {
      common::WriteLogF("Process738() - Unknown Range: %d\n", *value);
    }
  } else if (path == Path::Reverse) {
    const int32_t range = common::GetCRi(VarCaptNdRange);
    if (range >= 0 && range <= kScaleTop && range != SwitchRecords[RecScale].lastValue) WriteSwitch(RecScale, range);
  }
  return true;
}

bool PointerBridge(BridgeId bridge, Record at, const PointerVars& vars) {
  const std::optional<int32_t> value = ReadSwitch(bridge);
  if (!value) return false;
  const Path path = Classify(at, *value);
  if (path == Path::CockpitChange) {
    if (InTable(kPointer, *value)) {
      const PointerValues& wanted = kPointer[static_cast<size_t>(*value)];
      SetIfDifferent(vars.vor, wanted.vor);
      SetIfDifferent(vars.adf, wanted.adf);
    }
  } else if (path == Path::Reverse) {
    const int32_t target = common::GetCRi(vars.adf) ? 2 : common::GetCRi(vars.vor) ? 0 : 1;
    if (SwitchRecords[static_cast<size_t>(at)].lastValue != target) WriteSwitch(at, target);
  }
  return true;
}

// B738 and Generic: the cockpit leads; the catalogue never moves this switch.
bool MapItemBridge(BridgeId bridge) {
  const std::optional<int32_t> value = ReadSwitch(bridge);
  if (!value) return false;
  if (Classify(RecMapItem, *value) == Path::CockpitChange && InTable(kMapItem738, *value)) {
    SetMapItems(kMapItem738[static_cast<size_t>(*value)]);
  }
  return true;
}

using Step = bool (*)();

bool CalloutsStep() {
  RunCallouts();
  return true;
}

bool RunPass(std::initializer_list<Step> steps) {
  for (Step step : steps) {
    if (!HubConnected()) return false;
    step();
  }
  return true;
}

}  // namespace

void ResetSwitchState() {
  for (SwitchRecord& record : SwitchRecords) record = SwitchRecord{-1, -1, 0};
}

void LowerHoldOffs(int32_t ms) {
  for (SwitchRecord& record : SwitchRecords) record.holdOff = std::max(0, record.holdOff - ms);
}

void ForgetNotActiveLines() { g_NotActiveLogged.fill(false); }

bool Efis738Mode() { return ModeBridge(B738Mode); }
bool Efis738Centered() { return CenteredBridge(B738Centered, false); }
bool Efis738Scale() { return ScaleBridge(B738Scale); }
bool Efis738VorAdf1() { return PointerBridge(B738Pointer1, RecPointer1, kPointer1); }
bool Efis738VorAdf2() { return PointerBridge(B738Pointer2, RecPointer2, kPointer2); }
bool Efis738MapItem() { return MapItemBridge(B738MapItem); }

bool EfisGenericMode() { return ModeBridge(GenericMode); }
bool EfisGenericCentered() { return CenteredBridge(GenericCentered, true); }
bool EfisGenericScale() { return ScaleBridge(GenericScale); }
bool EfisGenericVorAdf1() { return PointerBridge(GenericPointer1, RecPointer1, kPointer1); }
bool EfisGenericVorAdf2() { return PointerBridge(GenericPointer2, RecPointer2, kPointer2); }
bool EfisGenericMapItem() { return MapItemBridge(GenericMapItem); }

bool EfisA321DisplayMode() {
  const std::optional<int32_t> value = ReadSwitch(A321Mode);
  if (!value) return false;
  const Path path = Classify(RecMode, *value);
  if (path == Path::CockpitChange) {
    if (InTable(kA321Mode, *value)) common::SetCRi(VarCaptNdMode, kA321Mode[static_cast<size_t>(*value)]);
  } else if (path == Path::Reverse) {
    // Compared as the modes the positions select, as the scale's are: positions 2 and 3
    // both select the centred map, and the catalogue's mode must not turn 3 back to 2.
    const int32_t mode = common::GetCRi(VarCaptNdMode);
    const int32_t at = SwitchRecords[RecMode].lastValue;
    if (InTable(kA321Mode, at) && kA321Mode[static_cast<size_t>(at)] == mode) return true;
    if (InTable(kA321ModeToSwitch, mode)) {
      const int32_t target = kA321ModeToSwitch[static_cast<size_t>(mode)];
      if (target >= 0 && SwitchRecords[RecMode].lastValue != target) WriteSwitch(RecMode, target);
    }
  }
  return true;
}

bool EfisA321Scale() {
  const std::optional<int32_t> value = ReadSwitch(A321Scale);
  if (!value) return false;
  const Path path = Classify(RecScale, *value);
  if (path == Path::CockpitChange) {
    if (*value >= 0 && *value <= kA321ScaleTop) {
      common::SetCRi(VarCaptNdRange, *value + 1);
    } else {
      common::WriteLogF("Process321() - Unknown Range: %d\n", *value);
    }
  } else if (path == Path::Reverse) {
    // Compared as switch positions: the range itself is one above the position it shows,
    // so comparing it with the switch would skip the one range that must move it down.
    const int32_t range = common::GetCRi(VarCaptNdRange);
    if (InTable(kA321RangeToScale, range)) {
      const int32_t target = kA321RangeToScale[static_cast<size_t>(range)];
      if (SwitchRecords[RecScale].lastValue != target) WriteSwitch(RecScale, target);
    }
  }
  return true;
}

bool EfisA321Vor1() { return PointerBridge(A321Pointer1, RecPointer1, kPointer1); }
bool EfisA321Vor2() { return PointerBridge(A321Pointer2, RecPointer2, kPointer2); }

bool EfisA321MapItem() {
  const std::optional<int32_t> value = ReadSwitch(A321MapItem);
  if (!value) return false;
  const Path path = Classify(RecMapItem, *value);
  if (path == Path::CockpitChange) {
    if (InTable(kMapItemA321, *value)) SetMapItems(kMapItemA321[static_cast<size_t>(*value)]);
  } else if (path == Path::Reverse) {
    const int32_t at = *value;
    if (common::GetCRi(common::VarCaptShowAirports) && at != 3) {
      SetMapItems({1, 0, 0});
      WriteSwitch(RecMapItem, 3);
    } else if (common::GetCRi(common::VarCaptShowStations) && at != 1 && at != 2) {
      SetMapItems({0, 1, 0});
      WriteSwitch(RecMapItem, 1);
    } else if (common::GetCRi(common::VarCaptShowWaypoints) && at != 0) {
      SetMapItems({0, 0, 1});
      WriteSwitch(RecMapItem, 0);
    }
  }
  return true;
}

bool Process738() {
  if (Module().b738Limit) return RunPass({CalloutsStep, Efis738VorAdf1, Efis738VorAdf2});
  return RunPass(
      {CalloutsStep, Efis738MapItem, Efis738Centered, Efis738VorAdf1, Efis738VorAdf2, Efis738Scale, Efis738Mode});
}

bool ProcessA321() {
  return RunPass({EfisA321MapItem, CalloutsStep, EfisA321Vor1, EfisA321Vor2, EfisA321Scale, EfisA321DisplayMode});
}

bool ProcessGeneric() {
  return RunPass({CalloutsStep, EfisGenericMapItem, EfisGenericCentered, EfisGenericVorAdf1, EfisGenericVorAdf2,
                  EfisGenericScale, EfisGenericMode});
}

}  // namespace plugin
