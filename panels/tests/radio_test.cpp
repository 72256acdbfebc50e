// Radio units: tuning the standby frequency within the band, swapping, the test pattern,
// and the frequencies the simulator reports, with the hold-off after tuning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "panels/tests/efis_fixture.h"
#include "platform/gfdev/simulated.h"

using namespace panels;
using namespace panels::testing;
using namespace common;
namespace sim = platform::gfdev::sim;

namespace {

constexpr int EventSwap = 1, EventTest = 2, EventIgnored = 4;

void Event(int unit, int event, int16_t outer = 0, int16_t inner = 0) {
  NextStep();
  platform::gfdev::GF166Controls controls;
  controls.event = static_cast<uint8_t>(event);
  controls.outer = outer;
  controls.inner = inner;
  Gf166Input(unit, controls);
}

void Assign(int unit, int kind, int radio) {
  State().radios[static_cast<size_t>(unit)].kind = kind;
  State().radios[static_cast<size_t>(unit)].radio = radio;
}

const std::vector<int> kRadioVars{VarNav1StandbySet, VarNav2StandbySet, VarCom1StandbySet, VarCom2StandbySet,
                                  VarNav1Swap,       VarNav2Swap,       VarCom1Swap,       VarCom2Swap};

const char* RadioName(int radio) {
  switch (radio) {
    case RadioNav1:
      return "NAV1";
    case RadioNav2:
      return "NAV2";
    case RadioCom1:
      return "COM1";
    case RadioCom2:
      return "COM2";
  }
  return "?";
}

}  // namespace

// The knobs move the standby frequency by 1 MHz (outer) and 50 kHz (NAV) or 25 kHz (COM)
// (inner), kept within the band; it is shown on the right and written as BCD of 10 kHz
// units without the leading 1, and the unit holds off received values for 8 ticks.
TEST(RadioTuneTest, KnobsTuneTheStandbyFrequency) {
  struct Case {
    int kind, radio;
    int32_t standbyKhz;
    int16_t outer, inner;
    const char* shown;
    int variable;
    int32_t bcd;
  };
  const std::vector<Case> cases{
      {RadioKindNav, RadioNav1, 110000, 0, 10, "110.500", VarNav1StandbySet, 0x1050},
      {RadioKindNav, RadioNav1, 117950, 0, 1, "117.950", VarNav1StandbySet, 0x1795},
      {RadioKindNav, RadioNav1, 117000, 5, 0, "117.950", VarNav1StandbySet, 0x1795},
      {RadioKindNav, RadioNav1, 108000, 0, -1, "108.000", VarNav1StandbySet, 0x0800},
      {RadioKindNav, RadioNav1, 0, 0, 1, "108.000", VarNav1StandbySet, 0x0800},  // nothing received yet
      {RadioKindNav, RadioNav2, 112300, 2, -1, "114.250", VarNav2StandbySet, 0x1425},
      {RadioKindCom, RadioCom1, 118000, 0, -1, "118.000", VarCom1StandbySet, 0x1800},
      {RadioKindCom, RadioCom1, 136975, 0, 1, "136.975", VarCom1StandbySet, 0x3697},
      {RadioKindCom, RadioCom1, 130000, -20, 0, "118.000", VarCom1StandbySet, 0x1800},
      {RadioKindCom, RadioCom2, 121500, 0, 1, "121.525", VarCom2StandbySet, 0x2152},
      {RadioKindCom, RadioCom2, 121500, 1, 3, "122.575", VarCom2StandbySet, 0x2257},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(RadioName(c.radio)) + " " + std::to_string(c.standbyKhz) + " outer " +
                              std::to_string(c.outer) + " inner " + std::to_string(c.inner);
    WithBridge(BridgeSetup{.gf166 = 2}, [&](testkit::ScratchDir&) {
      Assign(1, c.kind, c.radio);
      State().radios[1].standbyKhz = c.standbyKhz;
      Event(1, 0, c.outer, c.inner);
      EXPECT_EQ(sim::Gf166(1).right, c.shown) << where;
      EXPECT_EQ(sim::Gf166(1).left, "") << where;
      EXPECT_EQ(WrittenOf(kRadioVars), std::vector<int>{c.variable}) << where;
      EXPECT_EQ(GetCRi(c.variable), c.bcd) << where;
      EXPECT_EQ(State().holdOffs[HoldRadio0 + 1], 8) << where;
      EXPECT_EQ(State().holdOffs[HoldRadio0], 0) << where;
    });
  }
}

// A radio number that does not fit the unit's kind is logged and nothing is tuned.
TEST(RadioTuneTest, RadioNumberMustFitTheKind) {
  struct Case {
    int kind, radio;
    int event;
    const char* log;
  };
  const std::vector<Case> cases{
      {RadioKindNav, RadioCom1, 0, "TuneNavRadio() - Invalid RadioID\n"},
      {RadioKindCom, RadioNav2, 0, "TuneCommRadio() - Invalid RadioID\n"},
      {RadioKindNav, 9, EventSwap, "SwapFreqs() - NAV Invalid RadioID\n"},
      {RadioKindCom, RadioNav1, EventSwap, "SwapFreqs() - COM  ZInvalid RadioID\n"},
  };
  for (const Case& c : cases) {
    WithBridge(BridgeSetup{.gf166 = 1}, [&](testkit::ScratchDir& dir) {
      Assign(0, c.kind, c.radio);
      Event(0, c.event, 1, 1);
      EXPECT_EQ(Occurrences(LogText(dir), c.log), 1u) << c.log;
      EXPECT_TRUE(sim::OutputLog().empty()) << c.log;
      EXPECT_TRUE(WrittenOf(kRadioVars).empty()) << c.log;
      EXPECT_FALSE(HoldOffRunning(HoldRadio0)) << c.log;
    });
  }
}

// Swap exchanges active and standby on the displays and tells the simulator with a 0
// written to the radio's swap variable; the console shows the NAV swaps.
TEST(RadioSwapTest, SwapExchangesTheFrequencies) {
  struct Case {
    int kind, radio;
    bool console;
    int variable;
    const char* consoleLine;
  };
  const std::vector<Case> cases{
      {RadioKindNav, RadioNav1, true, VarNav1Swap, "Swap 1\n"},
      {RadioKindNav, RadioNav2, true, VarNav2Swap, "Swap 2\n"},
      {RadioKindNav, RadioNav1, false, VarNav1Swap, ""},
      {RadioKindCom, RadioCom1, true, VarCom1Swap, ""},
      {RadioKindCom, RadioCom2, true, VarCom2Swap, ""},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(RadioName(c.radio)) + (c.console ? " console" : "");
    WithBridge(BridgeSetup{.gf166 = 1}, [&](testkit::ScratchDir&) {
      Assign(0, c.kind, c.radio);
      State().settings.console = c.console;
      const bool nav = c.kind == RadioKindNav;
      State().radios[0].activeKhz = nav ? 110500 : 121500;
      State().radios[0].standbyKhz = nav ? 113100 : 118025;
      Preset(c.variable, 7);
      ::testing::internal::CaptureStdout();
      Event(0, EventSwap);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.consoleLine) << where;
      EXPECT_EQ(sim::Gf166(0).left, nav ? "113.100" : "118.025") << where;
      EXPECT_EQ(sim::Gf166(0).right, nav ? "110.500" : "121.500") << where;
      EXPECT_EQ(WrittenOf(kRadioVars), std::vector<int>{c.variable}) << where;
      EXPECT_EQ(GetCRi(c.variable), 0) << where;
      Event(0, EventSwap);
      EXPECT_EQ(sim::Gf166(0).left, nav ? "110.500" : "121.500") << where;
      EXPECT_EQ(sim::Gf166(0).right, nav ? "113.100" : "118.025") << where;
    });
  }
}

// The test event shows "888.888" on both displays until the next event, which brings the
// frequencies back, those received meanwhile included; event 4 does nothing else.
TEST(RadioTestPatternTest, PatternUntilTheNextEvent) {
  WithBridge(BridgeSetup{.gf166 = 1}, [](testkit::ScratchDir&) {
    Assign(0, RadioKindNav, RadioNav1);
    HubSendsDouble(VarNav1Frequency, 110.5);
    HubSendsDouble(VarNav1StandbyFrequency, 113.1);
    Event(0, EventTest);
    EXPECT_EQ(sim::Gf166(0).left, "888.888");
    EXPECT_EQ(sim::Gf166(0).right, "888.888");
    HubSendsDouble(VarNav1StandbyFrequency, 115.2);
    EXPECT_EQ(sim::Gf166(0).right, "888.888");
    Event(0, EventTest);
    EXPECT_EQ(sim::Gf166(0).left, "888.888");
    Event(0, EventIgnored);
    EXPECT_EQ(sim::Gf166(0).left, "110.500");
    EXPECT_EQ(sim::Gf166(0).right, "115.200");
    EXPECT_TRUE(WrittenOf(kRadioVars).empty());
    EXPECT_FALSE(HoldOffRunning(HoldRadio0));

    // A tune after the pattern: the frequencies come back, then the new standby.
    Event(0, EventTest);
    Event(0, 0, 0, 1);
    EXPECT_EQ(sim::Gf166(0).left, "110.500");
    EXPECT_EQ(sim::Gf166(0).right, "115.250");
  });
}

// Received frequencies: shown on the unit tuning that radio, active left and standby right;
// while a tuning's hold-off runs they are not shown, and the echo of the tuned value ends it.
TEST(RadioReceiveTest, ReceivedFrequenciesAndTheHoldOff) {
  WithBridge(BridgeSetup{.gf166 = 2}, [](testkit::ScratchDir&) {
    Assign(0, RadioKindNav, RadioNav1);
    Assign(1, RadioKindCom, RadioCom2);
    struct Step {
      int index;
      double mhz;
      const char* left0;
      const char* right0;
      const char* left1;
      const char* right1;
    };
    const std::vector<Step> steps{
        {VarNav1Frequency, 110.5, "110.500", "", "", ""},
        {VarNav1StandbyFrequency, 113.1, "110.500", "113.100", "", ""},
        {VarCom2Frequency, 118.025, "110.500", "113.100", "118.025", ""},
        {VarCom2StandbyFrequency, 136.975, "110.500", "113.100", "118.025", "136.975"},
        {VarNav2Frequency, 111.1, "110.500", "113.100", "118.025", "136.975"},  // no unit tunes NAV2
        {VarCom1StandbyFrequency, 120.0, "110.500", "113.100", "118.025", "136.975"},
    };
    for (const Step& step : steps) {
      HubSendsDouble(step.index, step.mhz);
      const std::string where = std::to_string(step.index) + " " + std::to_string(step.mhz);
      EXPECT_EQ(sim::Gf166(0).left, step.left0) << where;
      EXPECT_EQ(sim::Gf166(0).right, step.right0) << where;
      EXPECT_EQ(sim::Gf166(1).left, step.left1) << where;
      EXPECT_EQ(sim::Gf166(1).right, step.right1) << where;
    }

    Event(0, 0, 0, 1);  // 113.150, held
    ASSERT_EQ(sim::Gf166(0).right, "113.150");
    struct HoldStep {
      int index;
      double mhz;
      const char* left;
      const char* right;
      bool held;
    };
    const std::vector<HoldStep> holds{
        {VarNav1StandbyFrequency, 113.1, "110.500", "113.150", true},    // from before the tuning
        {VarNav1Frequency, 109.0, "110.500", "113.150", true},           // nothing is shown while held
        {VarNav1StandbyFrequency, 113.15, "110.500", "113.150", false},  // the echo ends the hold
        {VarNav1Frequency, 109.0, "109.000", "113.150", false},
        {VarNav1StandbyFrequency, 113.2, "109.000", "113.200", false},
    };
    for (const HoldStep& step : holds) {
      const std::string where = std::to_string(step.index) + " " + std::to_string(step.mhz);
      HubSendsDouble(step.index, step.mhz);
      EXPECT_EQ(sim::Gf166(0).left, step.left) << where;
      EXPECT_EQ(sim::Gf166(0).right, step.right) << where;
      EXPECT_EQ(HoldOffRunning(HoldRadio0), step.held) << where;
    }

    // The hold-off also runs out by itself: 8 ticks.
    Event(0, 0, 0, 1);
    for (int tick = 0; tick < 7; ++tick) CountHoldOffsDown();
    HubSendsDouble(VarNav1Frequency, 110.0);
    EXPECT_EQ(sim::Gf166(0).left, "109.000");
    CountHoldOffsDown();
    HubSendsDouble(VarNav1Frequency, 110.0);
    EXPECT_EQ(sim::Gf166(0).left, "110.000");
  });
}

// The simulator keeps COM frequencies in 10 kHz, so its 25 kHz channels come back short by
// 5 kHz (122.075 as 122.07): the unit shows and steps from the channel, click by click, each
// click's echo (the written 10 kHz digits, as the simulator reports them) ending its hold-off.
TEST(RadioReceiveTest, ComChannelsKeepTheir25kHz) {
  WithBridge(BridgeSetup{.gf166 = 1}, [](testkit::ScratchDir&) {
    Assign(0, RadioKindCom, RadioCom1);
    const std::vector<std::pair<double, const char*>> received{
        {122.07, "122.075"}, {122.02, "122.025"}, {122.05, "122.050"}, {122.0, "122.000"},
        {136.97, "136.975"}, {118.1, "118.100"},  {121.5, "121.500"},  {122.0699999, "122.075"},
    };
    for (const auto& [mhz, shown] : received) {
      HubSendsDouble(VarCom1StandbyFrequency, mhz);
      EXPECT_EQ(sim::Gf166(0).right, shown) << mhz;
      HubSendsDouble(VarCom1Frequency, mhz);
      EXPECT_EQ(sim::Gf166(0).left, shown) << mhz;
    }
    HubSendsDouble(VarCom1StandbyFrequency, 122.0);
    const std::vector<const char*> clicks{"122.025", "122.050", "122.075", "122.100", "122.125"};
    for (const char* shown : clicks) {
      Event(0, 0, 0, 1);
      EXPECT_EQ(sim::Gf166(0).right, shown);
      const int32_t bcd = GetCRi(VarCom1StandbySet);
      const double echo =
          100.0 + ((bcd >> 12 & 15) * 1000 + (bcd >> 8 & 15) * 100 + (bcd >> 4 & 15) * 10 + (bcd & 15)) / 100.0;
      HubSendsDouble(VarCom1StandbyFrequency, echo);
      EXPECT_FALSE(HoldOffRunning(HoldRadio0)) << shown << " echoed as " << echo;
      EXPECT_EQ(sim::Gf166(0).right, shown);
    }
    // NAV frequencies keep their 50 kHz as they come.
    Assign(0, RadioKindNav, RadioNav1);
    HubSendsDouble(VarNav1StandbyFrequency, 110.2);
    EXPECT_EQ(sim::Gf166(0).right, "110.200");
  });
}

// A frequency from the network is shown only when it is a number within the radio's band.
TEST(RadioReceiveTest, DamagedFrequenciesAreNotShown) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  WithBridge(BridgeSetup{.gf166 = 2}, [&](testkit::ScratchDir&) {
    Assign(0, RadioKindNav, RadioNav1);
    Assign(1, RadioKindCom, RadioCom1);
    HubSendsDouble(VarNav1Frequency, 110.5);
    HubSendsDouble(VarCom1Frequency, 121.5);
    struct Case {
      int index;
      double mhz;
    };
    const std::vector<Case> cases{
        {VarNav1Frequency, nan},    {VarNav1Frequency, inf},    {VarNav1Frequency, -inf},  {VarNav1Frequency, 0.0},
        {VarNav1Frequency, -110.5}, {VarNav1Frequency, 1e12},   {VarNav1Frequency, 107.9}, {VarNav1Frequency, 118.0},
        {VarNav1Frequency, 121.5},  {VarCom1Frequency, 117.95}, {VarCom1Frequency, 137.0}, {VarCom1Frequency, 5e9},
        {VarCom1Frequency, nan},
    };
    for (const Case& c : cases) {
      HubSendsDouble(c.index, c.mhz);
      EXPECT_EQ(sim::Gf166(0).left, "110.500") << c.index << " " << c.mhz;
      EXPECT_EQ(sim::Gf166(1).left, "121.500") << c.index << " " << c.mhz;
      EXPECT_EQ(State().radios[0].activeKhz, 110500);
      EXPECT_EQ(State().radios[1].activeKhz, 121500);
    }
    // The band's edges are in.
    HubSendsDouble(VarNav1Frequency, 108.0);
    HubSendsDouble(VarCom1Frequency, 136.975);
    EXPECT_EQ(sim::Gf166(0).left, "108.000");
    EXPECT_EQ(sim::Gf166(1).left, "136.975");
  });
}

// The radio table holds MaxRadioUnits rows: a unit beyond it (or beyond the count) is
// ignored, and received frequencies look at the rows that exist only.
TEST(RadioBoundsTest, UnitsBeyondTheTableAreIgnored) {
  WithBridge(BridgeSetup{.gf166 = MaxRadioUnits + 4}, [](testkit::ScratchDir&) {
    Assign(MaxRadioUnits - 1, RadioKindNav, RadioNav2);
    for (int unit : {-1, MaxRadioUnits, MaxRadioUnits + 3, MaxRadioUnits + 4, 1000}) {
      Event(unit, EventTest);
      Event(unit, EventSwap);
      Event(unit, 0, 1, 1);
    }
    EXPECT_TRUE(sim::OutputLog().empty());
    EXPECT_TRUE(WrittenOf(kRadioVars).empty());
    HubSendsDouble(VarNav2Frequency, 112.0);
    EXPECT_EQ(sim::Gf166(MaxRadioUnits - 1).left, "112.000");
    EXPECT_EQ(sim::OutputLog().size(), 1u);
  });
  WithBridge(BridgeSetup{.gf166 = 2}, [](testkit::ScratchDir&) {
    Assign(2, RadioKindNav, RadioNav1);  // a row past the count of units
    Event(2, EventTest);
    HubSendsDouble(VarNav1Frequency, 110.0);
    EXPECT_TRUE(sim::OutputLog().empty());
  });
}

// Before start-up is done the units and received frequencies are left alone; the delivery
// handler claims exactly the eight frequencies.
TEST(RadioStartTest, NothingBeforeReadyAndItsVariables) {
  WithBridge(BridgeSetup{.gf166 = 1, .ready = false}, [](testkit::ScratchDir&) {
    Assign(0, RadioKindNav, RadioNav1);
    Event(0, EventTest);
    Event(0, 0, 1, 1);
    HubSendsDouble(VarNav1Frequency, 110.0);
    EXPECT_TRUE(sim::OutputLog().empty());
    EXPECT_TRUE(WrittenOf(kRadioVars).empty());
    EXPECT_EQ(State().radios[0].activeKhz, 0);

    for (int index : {VarNav1Frequency, VarNav2Frequency, VarCom1Frequency, VarCom2Frequency, VarNav1StandbyFrequency,
                      VarNav2StandbyFrequency, VarCom1StandbyFrequency, VarCom2StandbyFrequency}) {
      VarRecord record{};
      record.Index = index;
      record.DoubleValue = 110.0;
      EXPECT_TRUE(RadioDelivery(record)) << index;
    }
    for (int index : {VarNav1StandbySet, VarNav1Swap, VarHeading, VarCaptNdRange}) {
      VarRecord record{};
      record.Index = index;
      EXPECT_FALSE(RadioDelivery(record)) << index;
    }
  });
}
