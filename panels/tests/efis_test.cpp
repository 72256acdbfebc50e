// EFIS panels: which side a unit drives, what its knobs, switches and buttons write, and
// how received values are held in step with the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "panels/tests/efis_fixture.h"
#include "panels/windows.h"
#include "platform/gfdev/simulated.h"

using namespace panels;
using namespace panels::testing;
using namespace common;

namespace {

constexpr uint16_t P1Adf = 0x0100, P1Vor = 0x0200, P2Adf = 0x0400, P2Vor = 0x0800;
constexpr uint16_t Airports = 0x0008, Waypoints = 0x0010, Stations = 0x0020;
constexpr uint16_t Centre = 0x4000, BaroUnits = 0x8000;
constexpr int App = 0, Vor = 1, Map = 2, Pln = 3;

// One input event of a unit.
void Input(int unit, uint16_t switches, int range, int mode, int16_t dh = 0, int16_t baro = 0) {
  NextStep();
  platform::gfdev::EFISControls controls;
  controls.dhKnob = dh;
  controls.baroKnob = baro;
  controls.switches = switches;
  controls.selector = static_cast<uint8_t>((range << 4) | mode);
  EfisInput(unit, controls);
}

const std::vector<int> kCaptVars{VarCaptNdRange,       VarCaptNdMode,      VarCaptNdCentered,  VarCaptPointer1Vor,
                                 VarCaptPointer1Adf,   VarCaptPointer2Vor, VarCaptPointer2Adf, VarCaptShowAirports,
                                 VarCaptShowWaypoints, VarCaptShowStations};
const std::vector<int> kFoVars{VarFoNdRange,       VarFoNdMode,      VarFoNdCentered,  VarFoPointer1Vor,
                               VarFoPointer1Adf,   VarFoPointer2Vor, VarFoPointer2Adf, VarFoShowAirports,
                               VarFoShowWaypoints, VarFoShowStations};

std::vector<int> AllSideVars() {
  std::vector<int> all = kCaptVars;
  all.insert(all.end(), kFoVars.begin(), kFoVars.end());
  all.push_back(VarBaroHpaBits);
  return all;
}

using Values = std::vector<std::pair<int, int32_t>>;

// The variables written in this step are exactly `want`, with those values.
void ExpectWrites(const Values& want, const std::string& where) {
  std::vector<int> wantIndexes;
  for (const auto& [index, value] : want) {
    wantIndexes.push_back(index);
    EXPECT_EQ(GetCRi(index), value) << where << ": variable " << index;
  }
  std::vector<int> others = AllSideVars();
  for (int index : {VarMinimums, VarMinimumsAdjust, VarBaroAdjust}) others.push_back(index);
  std::vector<int> written = WrittenOf(others);
  std::sort(written.begin(), written.end());
  std::sort(wantIndexes.begin(), wantIndexes.end());
  EXPECT_EQ(written, wantIndexes) << where;
}

void SetAircraftType(const char* type) {
  for (VarTable* table : {&LiveTable, &ReaderCopy}) {
    std::strncpy((*table)[VarAircraftType].StringValue, type, sizeof(VarRecord::StringValue) - 1);
  }
}

}  // namespace

// "efisleft" and "efisright" decide which side each unit drives; only units 0 and 1 can
// drive one, and an unknown unit writes nothing and is logged by every handler it reaches.
TEST(EfisSideTest, EachUnitDrivesTheSidesItIsGiven) {
  struct Case {
    int left, right, unit;
    bool captain, fo;
  };
  const std::vector<Case> cases{
      {0, 0, 0, true, true},     {0, 5, 0, true, false},  {5, 0, 0, false, true},  {0, 1, 0, true, false},
      {0, 1, 1, false, true},    {1, 0, 0, false, true},  {1, 0, 1, true, false},  {1, 1, 1, true, true},
      {1, 7, 1, true, false},    {7, 1, 1, false, true},  {1, 1, 0, false, false}, {-1, -1, 0, false, false},
      {-1, -1, 1, false, false}, {2, 2, 2, false, false}, {0, 1, 2, false, false},
  };
  for (const Case& c : cases) {
    const std::string where = "efisleft " + std::to_string(c.left) + " efisright " + std::to_string(c.right) +
                              " unit " + std::to_string(c.unit);
    WithBridge(BridgeSetup{.efisLeft = c.left, .efisRight = c.right, .efis = 3}, [&](testkit::ScratchDir& dir) {
      Input(c.unit, P1Adf | Airports, 3, Map);
      Values want;
      if (c.captain) {
        want.insert(want.end(),
                    {{VarCaptNdRange, 4}, {VarCaptNdMode, 0}, {VarCaptPointer1Adf, 1}, {VarCaptShowAirports, 1}});
      }
      if (c.fo) {
        want.insert(want.end(), {{VarFoNdRange, 4}, {VarFoNdMode, 0}, {VarFoPointer1Adf, 1}, {VarFoShowAirports, 1}});
      }
      // Pointer 2 goes from unknown to OFF: both its variables are cleared.
      if (c.captain) want.insert(want.end(), {{VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 0}});
      if (c.fo) want.insert(want.end(), {{VarFoPointer2Vor, 0}, {VarFoPointer2Adf, 0}});
      // Pointer 1 on ADF clears its VOR variable (which starts at 1).
      if (c.captain) want.push_back({VarCaptPointer1Vor, 0});
      if (c.fo) want.push_back({VarFoPointer1Vor, 0});
      ExpectWrites(want, where);

      Input(c.unit, Centre, 3, Map);
      Input(c.unit, BaroUnits, 3, Map);
      const std::string log = LogText(dir);
      const int unknown = c.captain || c.fo ? 0 : 1;
      const std::string id = " - Unknown ID: " + std::to_string(c.unit) + "\n";
      EXPECT_EQ(Occurrences(log, "ProcessEFISRange()" + id), 3u * unknown) << where;
      EXPECT_EQ(Occurrences(log, "ProcessEFISDisplayType()" + id), 3u * unknown) << where;
      EXPECT_EQ(Occurrences(log, "ProcessEFISAdfVor()" + id), 3u * unknown) << where;
      EXPECT_EQ(Occurrences(log, "ProcessEFISSelectors()" + id), 1u * unknown) << where;
      EXPECT_EQ(Occurrences(log, "ProcessEFISCentered()" + id), 1u * unknown) << where;
      EXPECT_EQ(Occurrences(log, "ProcessEFISBaroUnits()" + id), 1u * unknown) << where;
    });
  }
}

// Range knob positions 1..6 give ranges 2..7, anything else 1; a value is written (and held
// 5 ticks) only when it differs from the last one written, and only while connected.
TEST(EfisKnobTest, RangeKnobPositions) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    struct Step {
      int position;
      int32_t range;
      bool written;
    };
    const std::vector<Step> steps{{3, 4, true}, {0, 1, true}, {1, 2, true},   {2, 3, true}, {4, 5, true}, {5, 6, true},
                                  {6, 7, true}, {7, 1, true}, {15, 1, false}, {6, 7, true}, {6, 7, false}};
    for (const Step& step : steps) {
      const std::string where = "position " + std::to_string(step.position);
      EndHoldOff(HoldCaptRange);
      Input(0, 0, step.position, Map);
      EXPECT_EQ(Written(VarCaptNdRange), step.written) << where;
      EXPECT_EQ(GetCRi(VarCaptNdRange), step.range) << where;
      EXPECT_EQ(State().holdOffs[HoldCaptRange], step.written ? 5 : 0) << where;
      EXPECT_FALSE(Written(VarFoNdRange)) << where;
    }

    // Not connected: the knob is not even written locally, so it is written once the hub
    // can hear it.
    ConnectedFlag = false;
    Input(0, 0, 2, Map);
    EXPECT_EQ(GetCRi(VarCaptNdRange), 7);
    ConnectedFlag = true;
    Input(0, 0, 2, Map);
    EXPECT_TRUE(Written(VarCaptNdRange));
    EXPECT_EQ(GetCRi(VarCaptNdRange), 3);
  });
}

// The mode knob: APP 3, VOR 2, MAP 0, PLN 7; centred APP 6, VOR 4, MAP 5, PLN 7.
TEST(EfisKnobTest, ModeKnobPositionsPlainAndCentred) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir& dir) {
    struct Step {
      int position;
      int32_t mode;
    };
    const std::vector<Step> plain{{App, 3}, {Vor, 2}, {Map, 0}, {Pln, 7}};
    const std::vector<Step> centred{{App, 6}, {Vor, 4}, {Map, 5}, {Pln, 7}, {Map, 5}};
    for (const Step& step : plain) {
      Input(0, 0, 1, step.position);
      EXPECT_TRUE(Written(VarCaptNdMode)) << "plain " << step.position;
      EXPECT_EQ(GetCRi(VarCaptNdMode), step.mode) << "plain " << step.position;
      EXPECT_EQ(State().holdOffs[HoldCaptMode], 5);
    }
    Input(0, Centre, 1, Pln);
    EXPECT_EQ(GetCRi(VarCaptNdCentered), 1);
    EXPECT_EQ(GetCRi(VarCaptNdMode), 7);
    for (const Step& step : centred) {
      Input(0, 0, 1, step.position);
      EXPECT_TRUE(Written(VarCaptNdMode)) << "centred " << step.position;
      EXPECT_EQ(GetCRi(VarCaptNdMode), step.mode) << "centred " << step.position;
    }

    // A position the knob does not have.
    Input(0, 0, 1, 5);
    EXPECT_FALSE(Written(VarCaptNdMode));
    EXPECT_EQ(Occurrences(LogText(dir), "ProcessEFISDisplayType() - Unknown type: 5\n"), 1u);
  });
}

// A unit of both sides writes both, except PLN.
TEST(EfisKnobTest, BothSidesUnitHasNoPlan) {
  WithBridge(BridgeSetup{.efisLeft = 1, .efisRight = 1}, [](testkit::ScratchDir&) {
    Input(1, 0, 6, Vor);
    ExpectWrites({{VarCaptNdRange, 7},
                  {VarFoNdRange, 7},
                  {VarCaptNdMode, 2},
                  {VarFoNdMode, 2},
                  {VarCaptPointer1Vor, 0},
                  {VarCaptPointer2Vor, 0},
                  {VarCaptPointer1Adf, 0},
                  {VarCaptPointer2Adf, 0},
                  {VarFoPointer1Vor, 0},
                  {VarFoPointer2Vor, 0},
                  {VarFoPointer1Adf, 0},
                  {VarFoPointer2Adf, 0}},
                 "VOR");
    EXPECT_EQ(State().holdOffs[HoldCaptRange], 5);
    EXPECT_EQ(State().holdOffs[HoldFoRange], 5);
    Input(1, 0, 6, Pln);
    ExpectWrites({}, "PLN");
  });
}

// The centred button (with the held pointer switches ignored) toggles the side's flag and
// turns its mode into the centred or plain form, held 10 ticks when the captain centres and
// 5 otherwise.
TEST(EfisCentredTest, CentredButtonConvertsTheMode) {
  struct Case {
    const char* name;
    int left, right, unit, knob;
    int32_t plain, centred;
    int captHold;  // after centring; 0: the captain's side is not driven
    int foHold;
  };
  const std::vector<Case> cases{
      {"captain MAP", 0, 1, 0, Map, 0, 5, 10, 0}, {"captain VOR", 0, 1, 0, Vor, 2, 4, 10, 0},
      {"captain APP", 0, 1, 0, App, 3, 6, 10, 0}, {"captain PLN", 0, 1, 0, Pln, 7, 7, 10, 0},
      {"fo MAP", 0, 1, 1, Map, 0, 5, 0, 5},       {"fo VOR", 0, 1, 1, Vor, 2, 4, 0, 5},
      {"fo APP", 0, 1, 1, App, 3, 6, 0, 5},       {"both MAP", 0, 0, 0, Map, 0, 5, 10, 5},
  };
  for (const Case& c : cases) {
    WithBridge(BridgeSetup{.efisLeft = c.left, .efisRight = c.right}, [&](testkit::ScratchDir&) {
      Input(c.unit, P1Vor | P2Adf, 2, c.knob);
      for (bool centring : {true, false}) {
        const std::string where = std::string(c.name) + (centring ? " centring" : " un-centring");
        Input(c.unit, Centre | P1Vor | P2Adf, 2, c.knob);
        Values want;
        if (c.captHold) {
          want.insert(want.end(),
                      {{VarCaptNdCentered, centring ? 1 : 0}, {VarCaptNdMode, centring ? c.centred : c.plain}});
          EXPECT_EQ(State().holdOffs[HoldCaptMode], centring ? c.captHold : 5) << where;
        }
        if (c.foHold) {
          want.insert(want.end(), {{VarFoNdCentered, centring ? 1 : 0}, {VarFoNdMode, centring ? c.centred : c.plain}});
          EXPECT_EQ(State().holdOffs[HoldFoMode], 5) << where;
        }
        ExpectWrites(want, where);
      }
    });
  }
}

// Another button pressed with it: not a centre press.
TEST(EfisCentredTest, CentreWithAnotherButtonIsNoCentrePress) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    Input(1, 0, 2, Map);
    Input(1, Centre | Airports, 2, Map);
    ExpectWrites({{VarFoShowAirports, 1}}, "centre with ARPT");
  });
}

// Each selector bit toggles its map option; a unit of both sides gives the captain's new
// state to both.
TEST(EfisSelectorTest, SelectorsToggleTheSidesOptions) {
  struct Press {
    int unit;
    uint16_t bits;
    Values want;
  };
  struct Case {
    const char* name;
    BridgeSetup setup;
    std::vector<std::pair<int, int32_t>> received;  // before the presses
    std::vector<Press> presses;
  };
  const std::vector<Case> cases{
      {"captain and first officer",
       BridgeSetup{},
       {},
       {{0, Airports, {{VarCaptShowAirports, 1}}},
        {0, Airports, {{VarCaptShowAirports, 0}}},
        {0, Waypoints | Stations, {{VarCaptShowWaypoints, 1}, {VarCaptShowStations, 1}}},
        {0,
         Airports | Waypoints | Stations,
         {{VarCaptShowAirports, 1}, {VarCaptShowWaypoints, 0}, {VarCaptShowStations, 0}}},
        {1, Stations, {{VarFoShowStations, 1}}},
        {1, Waypoints, {{VarFoShowWaypoints, 1}}}}},
      {"both sides",
       BridgeSetup{.efisLeft = 0, .efisRight = 0},
       {{VarFoShowAirports, 1}},  // the first officer's option already on
       {{0, Airports, {{VarCaptShowAirports, 1}, {VarFoShowAirports, 1}}},
        {0, Airports, {{VarCaptShowAirports, 0}, {VarFoShowAirports, 0}}}}},
  };
  for (const Case& c : cases) {
    WithBridge(c.setup, [&](testkit::ScratchDir&) {
      for (const auto& [index, value] : c.received) HubSendsInt(index, value);
      // The pointer switches first, so that the presses write nothing else.
      Input(0, 0, 0, Map);
      Input(1, 0, 0, Map);
      for (const Press& press : c.presses) {
        const std::string where = std::string(c.name) + " bits " + std::to_string(press.bits);
        Input(press.unit, press.bits, 0, Map);
        ExpectWrites(press.want, where);
        for (const auto& [index, value] : press.want) {
          const HoldOff hold = index == VarCaptShowAirports    ? HoldCaptAirports
                               : index == VarCaptShowWaypoints ? HoldCaptWaypoints
                               : index == VarCaptShowStations  ? HoldCaptStations
                               : index == VarFoShowAirports    ? HoldFoAirports
                               : index == VarFoShowWaypoints   ? HoldFoWaypoints
                                                               : HoldFoStations;
          EXPECT_EQ(State().holdOffs[hold], 5) << where;
        }
      }
    });
  }
}

// Pointer switches: ADF wins over VOR, neither is OFF; a change sets VOR (or ADF) and
// clears its sister, OFF clears both.
TEST(EfisPointerTest, AdfVorSwitches) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    Input(0, 0, 0, Map);
    for (int index : kCaptVars) Preset(index, 0);
    struct Step {
      uint16_t switches;
      Values want;                   // written in this step
      std::array<int32_t, 4> after;  // pointer 1 VOR, ADF, pointer 2 VOR, ADF
    };
    const std::vector<Step> steps{
        {P1Vor | P2Vor,
         {{VarCaptPointer1Vor, 1}, {VarCaptPointer1Adf, 0}, {VarCaptPointer2Vor, 1}, {VarCaptPointer2Adf, 0}},
         {1, 0, 1, 0}},
        {P1Adf | P2Adf,
         {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 1}, {VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 1}},
         {0, 1, 0, 1}},
        {P1Adf | P1Vor, {{VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 0}}, {0, 1, 0, 0}},  // ADF wins; pointer 2 OFF
        {P1Adf | P1Vor, {}, {0, 1, 0, 0}},                                                  // no change
        {0, {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 0}}, {0, 0, 0, 0}},
        {P1Vor, {{VarCaptPointer1Vor, 1}, {VarCaptPointer1Adf, 0}}, {1, 0, 0, 0}},
        {P2Vor,
         {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 0}, {VarCaptPointer2Vor, 1}, {VarCaptPointer2Adf, 0}},
         {0, 0, 1, 0}},
    };
    for (const Step& step : steps) {
      const std::string where = "switches " + std::to_string(step.switches);
      Input(0, step.switches, 0, Map);
      ExpectWrites(step.want, where);
      EXPECT_EQ(GetCRi(VarCaptPointer1Vor), step.after[0]) << where;
      EXPECT_EQ(GetCRi(VarCaptPointer1Adf), step.after[1]) << where;
      EXPECT_EQ(GetCRi(VarCaptPointer2Vor), step.after[2]) << where;
      EXPECT_EQ(GetCRi(VarCaptPointer2Adf), step.after[3]) << where;
    }
  });
}

// A received pointer variable that disagrees with the physical switch is set back.
TEST(EfisDeliveryTest, PointerVariablesFollowTheSwitch) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    Input(0, P1Vor | P2Adf, 0, Map);  // captain: pointer 1 VOR, pointer 2 ADF
    struct Case {
      int index;
      int32_t value;
      Values want;
    };
    const std::vector<Case> captain{
        {VarCaptPointer1Vor, 0, {{VarCaptPointer1Vor, 1}, {VarCaptPointer1Adf, 0}}},
        {VarCaptPointer1Vor, 1, {}},
        {VarCaptPointer1Adf, 1, {{VarCaptPointer1Adf, 0}}},
        {VarCaptPointer1Adf, 0, {}},
        {VarCaptPointer2Adf, 0, {{VarCaptPointer2Adf, 1}, {VarCaptPointer2Vor, 0}}},
        {VarCaptPointer2Vor, 1, {{VarCaptPointer2Vor, 0}}},
        {VarCaptPointer2Vor, 0, {}},
        // The first officer's panel has not been read: nothing to hold to.
        {VarFoPointer1Vor, 0, {}},
        {VarFoPointer2Adf, 1, {}},
    };
    for (const Case& c : captain) {
      HubSendsInt(c.index, c.value);
      ExpectWrites(c.want, "received " + std::to_string(c.index) + "=" + std::to_string(c.value));
    }

    Input(1, 0, 0, Map);  // first officer: both OFF
    const std::vector<Case> fo{
        {VarFoPointer1Vor, 1, {{VarFoPointer1Vor, 0}}},
        {VarFoPointer1Adf, 1, {{VarFoPointer1Adf, 0}}},
        {VarFoPointer2Adf, 1, {{VarFoPointer2Adf, 0}}},
        {VarFoPointer1Vor, 0, {}},
    };
    for (const Case& c : fo) {
      HubSendsInt(c.index, c.value);
      ExpectWrites(c.want, "received " + std::to_string(c.index) + "=" + std::to_string(c.value));
    }
  });
}

// Range and mode: while the panel's write is held, only its echo counts (and ends the
// hold); after that the knob wins. Map options: the echo ends the hold, after that the
// received value becomes the panel's state.
TEST(EfisDeliveryTest, KnobsAndOptionsAfterTheHold) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    Input(0, 0, 3, Vor);  // range 4, mode 2, both held
    struct Case {
      int index;
      int32_t value;
      Values want;
      bool holdAfter;
    };
    const std::vector<Case> cases{
        {VarCaptNdRange, 3, {}, true},                      // not the echo: ignored while held
        {VarCaptNdRange, 4, {}, false},                     // the echo ends the hold
        {VarCaptNdRange, 3, {{VarCaptNdRange, 4}}, false},  // the knob wins
        {VarCaptNdRange, 4, {}, false},
        {VarCaptNdMode, 0, {}, true},
        {VarCaptNdMode, 2, {}, false},
        {VarCaptNdMode, 5, {{VarCaptNdMode, 2}}, false},
        {VarFoNdRange, 6, {}, false},  // the first officer's knob has not been read
    };
    for (const Case& c : cases) {
      const std::string where = "received " + std::to_string(c.index) + "=" + std::to_string(c.value);
      HubSendsInt(c.index, c.value);
      ExpectWrites(c.want, where);
      const HoldOff hold = c.index == VarCaptNdRange  ? HoldCaptRange
                           : c.index == VarCaptNdMode ? HoldCaptMode
                                                      : HoldFoRange;
      EXPECT_EQ(HoldOffRunning(hold), c.holdAfter) << where;
    }

    Input(0, Airports, 3, Vor);
    ASSERT_EQ(GetCRi(VarCaptShowAirports), 1);
    HubSendsInt(VarCaptShowAirports, 0);  // from before the press: ignored while held
    EXPECT_TRUE(HoldOffRunning(HoldCaptAirports));
    HubSendsInt(VarCaptShowAirports, 1);  // the echo
    EXPECT_FALSE(HoldOffRunning(HoldCaptAirports));
    HubSendsInt(VarCaptShowAirports, 0);  // switched off elsewhere: the panel follows
    ExpectWrites({}, "option received");
    Input(0, Airports, 3, Vor);
    ExpectWrites({{VarCaptShowAirports, 1}}, "option pressed again");
  });
}

// DH/MDA knob: the minimums themselves for the B77L, else a direction; baro knob: a
// direction.
TEST(EfisKnobTest, MinimumsAndBaroKnobs) {
  struct Case {
    const char* aircraft;
    int16_t dh, baro;
    Values want;
  };
  const std::vector<Case> cases{
      {"B77L", 1, 0, {{VarMinimums, 201}}},
      {"B77L", -3, 0, {{VarMinimums, 199}}},
      {"B738", 2, 0, {{VarMinimumsAdjust, 1}}},
      {"B738", -1, 0, {{VarMinimumsAdjust, 2}}},
      {"B738", 0, 1, {{VarBaroAdjust, 1}}},
      {"B77L", 0, -2, {{VarBaroAdjust, 2}}},
      {"B738", 1, -1, {{VarMinimumsAdjust, 1}, {VarBaroAdjust, 2}}},
      {"B77L", 0, 0, {}},
  };
  for (const Case& c : cases) {
    WithBridge(BridgeSetup{}, [&](testkit::ScratchDir&) {
      Input(0, 0, 0, Map);
      SetAircraftType(c.aircraft);
      Preset(VarMinimums, 200);
      Input(0, 0, 0, Map, c.dh, c.baro);
      ExpectWrites(c.want, std::string(c.aircraft) + " dh " + std::to_string(c.dh) + " baro " + std::to_string(c.baro));
      if (c.want.empty() || c.want[0].first != VarMinimums) {
        EXPECT_EQ(GetCRi(VarMinimums), 200);
      }
    });
  }
}

// The baro-units button flips the side's bit of VarBaroHpaBits, keeping the low 16 bits.
TEST(EfisBaroUnitsTest, ButtonFlipsTheSidesBit) {
  struct Case {
    const char* name;
    BridgeSetup setup;
    int unit;
    uint16_t switches;
    int32_t before, after;
  };
  const std::vector<Case> cases{
      {"captain on", BridgeSetup{}, 0, BaroUnits, 0x0, 0x1},
      {"captain off", BridgeSetup{}, 0, BaroUnits, 0x3, 0x2},
      {"captain high bits", BridgeSetup{}, 0, BaroUnits, 0x12345, 0x2344},
      {"first officer", BridgeSetup{}, 1, BaroUnits, 0x1, 0x3},
      {"pointer switches held", BridgeSetup{}, 1, BaroUnits | P1Vor | P2Adf, 0x0, 0x2},
      {"both sides", BridgeSetup{.efisLeft = 1, .efisRight = 1}, 1, BaroUnits, 0x1, 0x2},
      {"with another button", BridgeSetup{}, 0, BaroUnits | 0x0001, 0x0, 0x0},
  };
  for (const Case& c : cases) {
    WithBridge(c.setup, [&](testkit::ScratchDir&) {
      Input(c.unit, c.switches & 0x0F00, 0, Map);
      Preset(VarBaroHpaBits, c.before);
      Input(c.unit, c.switches, 0, Map);
      EXPECT_EQ(Written(VarBaroHpaBits), c.before != c.after) << c.name;
      EXPECT_EQ(GetCRi(VarBaroHpaBits), c.after) << c.name;
    });
  }
}

// Before start-up is done nothing is taken from the panels or the hub.
TEST(EfisStartTest, NothingBeforeReady) {
  WithBridge(BridgeSetup{.ready = false}, [](testkit::ScratchDir&) {
    Input(0, P1Adf | Airports | Centre, 3, Map, 1, 1);
    ExpectWrites({}, "input");
    EXPECT_FALSE(HoldOffRunning(HoldCaptRange));
    Input(0, 0, 0, Map);
    HubSendsInt(VarCaptPointer1Vor, 0);
    ExpectWrites({}, "received");
  });
}

// The delivery handler claims exactly the EFIS variables.
TEST(EfisDeliveryTest, ClaimsItsVariables) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    for (int index : AllSideVars()) {
      VarRecord record{};
      record.Index = index;
      record.Type = VarTypeInt;
      const bool centredOrBaro = index == VarCaptNdCentered || index == VarFoNdCentered || index == VarBaroHpaBits;
      EXPECT_EQ(EfisDelivery(record), !centredOrBaro) << index;
    }
    for (int index : {VarHeading, VarNav1Frequency, VarMinimums, VarAircraftType, 296}) {
      VarRecord record{};
      record.Index = index;
      EXPECT_FALSE(EfisDelivery(record)) << index;
    }
  });
}

// At the end of start-up each unit's range, mode and pointer switches are read and applied;
// held buttons are not pressed.
TEST(EfisStartTest, StartReadsEachUnit) {
  WithBridge(BridgeSetup{.ready = false}, [](testkit::ScratchDir&) {
    namespace sim = platform::gfdev::sim;
    platform::gfdev::GFDev_RegisterInputCallback([](int, int, const void*) {});
    ASSERT_TRUE(sim::SetEfisSelector(0, 2, Map));
    ASSERT_TRUE(sim::SetEfisSwitches(0, P1Vor | P2Adf | Airports));
    ASSERT_TRUE(sim::SetEfisSelector(1, 6, Pln));
    ASSERT_TRUE(sim::SetEfisSwitches(1, P1Adf | Centre));
    for (int index : AllSideVars()) Preset(index, 0);
    NextStep();
    StartEfis();
    State().ready = true;
    ExpectWrites({{VarCaptNdRange, 3},
                  {VarCaptNdMode, 0},
                  {VarCaptPointer1Vor, 1},
                  {VarCaptPointer1Adf, 0},
                  {VarCaptPointer2Adf, 1},
                  {VarCaptPointer2Vor, 0},
                  {VarFoNdRange, 7},
                  {VarFoNdMode, 7},
                  {VarFoPointer1Adf, 1},
                  {VarFoPointer1Vor, 0},
                  {VarFoPointer2Vor, 0},
                  {VarFoPointer2Adf, 0}},
                 "start");
  });
}

// While the details window is shown each event fills it; hidden, it is left alone.
TEST(EfisDetailsTest, WindowShowsTheLastEvent) {
  WithBridge(BridgeSetup{}, [](testkit::ScratchDir&) {
    platform::dialog::Dialog& details = Dialogs().efis;
    details.Show(true);
    Input(1, P1Vor | P2Adf | Airports, 4, Map);
    EXPECT_EQ(details.Text(ItemEfisUnit), "1");
    EXPECT_EQ(details.Text(ItemEfisPointer1), "VOR");
    EXPECT_EQ(details.Text(ItemEfisPointer2), "ADF");
    EXPECT_EQ(details.Text(ItemEfisButton), "ARPT");
    EXPECT_EQ(details.Text(ItemEfisMode), "MAP");
    EXPECT_EQ(details.Text(ItemEfisRange), "160");
    EXPECT_EQ(details.Text(ItemEfisRaw), "00420608");

    struct Case {
      uint16_t switches;
      int range, mode;
      const char* button;
      const char* p1;
      const char* p2;
      const char* modeName;
      const char* rangeName;
    };
    const std::vector<Case> cases{
        {0x0001, 0, App, "TERR", "OFF", "OFF", "APP", "10"},   {0x0002, 1, Vor, "POS", "OFF", "OFF", "VOR", "20"},
        {0x0004, 2, Map, "DATA", "OFF", "OFF", "MAP", "40"},   {0x0010, 3, Pln, "WPT", "OFF", "OFF", "PLN", "80"},
        {0x0020, 5, Map, "STA", "OFF", "OFF", "MAP", "320"},   {0x0040, 6, Map, "WXR", "OFF", "OFF", "MAP", "640"},
        {0x0080, 0, Map, "MTRS", "OFF", "OFF", "MAP", "10"},   {0x1000, 0, Map, "FPV", "OFF", "OFF", "MAP", "10"},
        {0x4000, 0, Map, "CTR", "OFF", "OFF", "MAP", "10"},    {0x8000, 0, Map, "BARO", "OFF", "OFF", "MAP", "10"},
        {0x0F00, 0, Map, "      ", "ADF", "ADF", "MAP", "10"}, {0x0A00, 0, Map, "      ", "VOR", "VOR", "MAP", "10"},
        {0x0000, 7, 9, "      ", "OFF", "OFF", "", ""},
    };
    for (const Case& c : cases) {
      Input(0, c.switches, c.range, c.mode);
      EXPECT_EQ(details.Text(ItemEfisUnit), "0");
      EXPECT_EQ(details.Text(ItemEfisButton), c.button) << c.switches;
      EXPECT_EQ(details.Text(ItemEfisPointer1), c.p1) << c.switches;
      EXPECT_EQ(details.Text(ItemEfisPointer2), c.p2) << c.switches;
      EXPECT_EQ(details.Text(ItemEfisMode), c.modeName) << c.switches;
      EXPECT_EQ(details.Text(ItemEfisRange), c.rangeName) << c.switches;
    }

    details.Show(false);
    Input(1, P1Adf, 2, App);
    EXPECT_EQ(details.Text(ItemEfisUnit), "0");
    EXPECT_EQ(details.Text(ItemEfisRaw), "00790000");
  });
}
