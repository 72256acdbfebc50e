// The flight mode annunciator: its decision rules as one table, the change counter and the
// highlight boxes on an injected clock, the strip's layout, and what it reads made safe.
#include "pfd/fma.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

constexpr int kKeep = -1;  // the column keeps its mode and shows nothing

// One column as it should be drawn: the mode, the engaged word and where it ends
// (before the strip's 0.01 w shift), the armed word and where it ends.
struct Want {
  int mode;
  const char* engaged = nullptr;
  float x = 0;
  const char* armed = nullptr;
  float armedX = 0;
};

std::string Describe(const FmaColumnChoice& c) {
  std::string s = "mode " + (c.mode ? std::to_string(*c.mode) : std::string("keep"));
  if (c.engaged) s += " engaged \"" + std::string(c.engaged->text) + "\" at " + std::to_string(c.engaged->anchor);
  if (c.armed) s += " armed \"" + std::string(c.armed->text) + "\" at " + std::to_string(c.armed->anchor);
  return s;
}

void ExpectColumn(const FmaColumnChoice& got, const Want& want, const char* column) {
  SCOPED_TRACE(std::string(column) + ": " + Describe(got));
  EXPECT_EQ(got.mode.value_or(kKeep), want.mode);
  ASSERT_EQ(got.engaged.has_value(), want.engaged != nullptr);
  if (want.engaged) {
    EXPECT_EQ(got.engaged->text, want.engaged);
    EXPECT_FLOAT_EQ(got.engaged->anchor, want.x);
  }
  ASSERT_EQ(got.armed.has_value(), want.armed != nullptr);
  if (want.armed) {
    EXPECT_EQ(got.armed->text, want.armed);
    EXPECT_FLOAT_EQ(got.armed->anchor, want.armedX);
  }
}

// Cruising under the autopilot with the flight director on, far above the ground, no
// radio beam, nothing engaged: each row changes what it is about.
FmaInputs Cruise() {
  FmaInputs in;
  in.autopilot = 1;
  in.flightDirector = 1;
  in.groundSpeed = 300;
  in.thrustPercent = 50;
  in.radioAltitude = 5000;
  return in;
}

// The approach of the edge cases: approach hold, autopilot on, localizer and glideslope
// received, heading and altitude hold off: the autoland flag is on below 1500 ft.
FmaInputs Approach(double radioAltitude) {
  FmaInputs in = Cruise();
  in.approachHold = 1;
  in.speedHold = 1;
  in.localizerValid = in.glideslopeValid = true;
  in.autoland = true;
  in.radioAltitude = radioAltitude;
  return in;
}

TEST(PfdFma, DecisionRules) {
  struct Row {
    const char* what;
    std::function<void(FmaInputs&)> set;
    Want thrust, roll, pitch;
  };
  const Want blank{1};
  const Row rows[] = {
      // Autopilot and flight director both off: nothing in any column, armed rows
      // included, whatever else is engaged or armed.
      {"all off",
       [](FmaInputs& i) {
         i.autopilot = i.flightDirector = 0;
         i.toga = i.headingHold = i.speedHold = i.altitudeHold = 1;
         i.altHoldArmed = i.lnavArmed = i.vnavArmed = 1;
       },
       blank, blank, blank},
      // Either one on is enough for every column; the roll column too with the director off.
      {"autopilot alone",
       [](FmaInputs& i) {
         i.flightDirector = 0;
         i.headingHold = i.altitudeHold = i.speedHold = 1;
       },
       {5, "SPD", 0.33f},
       {8, "HDG SEL", 0.54f},
       {17, "ALT", 0.66f}},
      {"director alone",
       [](FmaInputs& i) {
         i.autopilot = 0;
         i.headingHold = i.altitudeHold = i.speedHold = 1;
       },
       {5, "SPD", 0.33f},
       {8, "HDG SEL", 0.54f},
       {17, "ALT", 0.66f}},
      // TO/GA: by ground speed in the thrust column; heading hold still goes first in roll.
      {"TO/GA at 79 kt",
       [](FmaInputs& i) {
         i.toga = 1;
         i.groundSpeed = 79;
       },
       {2, "THR REF", 0.37f},
       {9, "TO/GA", 0.51f},
       {9, "TO/GA", 0.675f}},
      {"TO/GA at 80 kt",
       [](FmaInputs& i) {
         i.toga = 1;
         i.groundSpeed = 80;
       },
       {3, "HOLD", 0.33f},
       {9, "TO/GA", 0.51f},
       {9, "TO/GA", 0.675f}},
      {"TO/GA in heading hold",
       [](FmaInputs& i) {
         i.toga = i.headingHold = 1;
         i.groundSpeed = 150;
       },
       {3, "HOLD", 0.33f},
       {8, "HDG SEL", 0.54f},
       {9, "TO/GA", 0.675f}},
      // VNAV SPD: the thrust by percent, 19 and 60 the lower ends of their bands.
      {"VNAV SPD, thrust 18.9",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.mcpVerticalSpeed = 6;
         i.thrustPercent = 18.9;
       },
       {4, "IDLE", 0.33f},
       {9, "TO/GA", 0.51f},
       {18, "VNAV SPD", 0.706f}},
      {"VNAV SPD, thrust 19",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.mcpVerticalSpeed = 6;
         i.thrustPercent = 19;
       },
       {6, "THR", 0.33f},
       {9, "TO/GA", 0.51f},
       {18, "VNAV SPD", 0.706f}},
      {"VNAV SPD, thrust 59.9",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.mcpVerticalSpeed = -6;
         i.thrustPercent = 59.9;
       },
       {6, "THR", 0.33f},
       {9, "TO/GA", 0.51f},
       {18, "VNAV SPD", 0.706f}},
      {"VNAV SPD, thrust 60",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.mcpVerticalSpeed = 1500;
         i.thrustPercent = 60;
       },
       {2, "THR REF", 0.37f},
       {9, "TO/GA", 0.51f},
       {18, "VNAV SPD", 0.706f}},
      // VNAV PTH: idle, speed, or from 60 percent on the speed hold and level change.
      {"VNAV PTH, thrust 18",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.mcpVerticalSpeed = 4;
         i.thrustPercent = 18;
       },
       {4, "IDLE", 0.33f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      {"VNAV PTH, thrust 19",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.mcpVerticalSpeed = -4;
         i.thrustPercent = 19;
       },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      {"VNAV PTH, thrust 60, speed hold",
       [](FmaInputs& i) {
         i.vnavEngaged = i.speedHold = 1;
         i.thrustPercent = 60;
       },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      {"VNAV PTH, thrust 60, level change",
       [](FmaInputs& i) {
         i.vnavEngaged = i.levelChange = 1;
         i.thrustPercent = 60;
       },
       {6, "THR", 0.34f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      {"VNAV PTH, thrust 60, neither",
       [](FmaInputs& i) {
         i.vnavEngaged = 1;
         i.thrustPercent = 60;
       },
       {kKeep},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      // A selected vertical speed of exactly 5 or -5 is no VNAV choice.
      {"VNAV, 5 ft/min, V/S hold",
       [](FmaInputs& i) {
         i.vnavEngaged = i.verticalSpeedHold = i.speedHold = 1;
         i.mcpVerticalSpeed = 5;
       },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {16, "V/S", 0.66f}},
      {"VNAV, -5 ft/min, altitude hold",
       [](FmaInputs& i) {
         i.vnavEngaged = i.altitudeHold = i.speedHold = 1;
         i.mcpVerticalSpeed = -5;
       },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {17, "ALT", 0.66f}},
      // VNAV with the approach armed: G/S armed until the glideslope is received.
      {"VNAV, approach, no glideslope",
       [](FmaInputs& i) {
         i.vnavEngaged = i.approachHold = i.speedHold = 1;
         i.mcpVerticalSpeed = 1000;
       },
       {6, "THR", 0.33f},
       {9, "TO/GA", 0.51f},
       {18, "VNAV SPD", 0.706f, "G/S", 0.658f}},
      {"VNAV, approach, glideslope",
       [](FmaInputs& i) {
         i.vnavEngaged = i.approachHold = i.speedHold = 1;
         i.glideslopeValid = true;
       },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      // The approach of the edge cases, coming down.
      {"approach at 1400 ft",
       [](FmaInputs& i) { i = Approach(1400); },
       {5, "SPD", 0.33f},
       {11, "LOC", 0.49f, "ROLLOUT", 0.528f},
       {14, "G/S", 0.66f, "FLARE", 0.675f}},
      {"approach at 55 ft",
       [](FmaInputs& i) { i = Approach(55); },
       {5, "SPD", 0.33f},
       {11, "LOC", 0.49f, "ROLLOUT", 0.528f},
       {14, "G/S", 0.66f, "FLARE", 0.675f}},
      {"approach at 50 ft",
       [](FmaInputs& i) { i = Approach(50); },
       {5, "SPD", 0.33f},
       {11, "LOC", 0.49f, "ROLLOUT", 0.528f},
       {13, "FLARE", 0.68f}},
      {"approach at 12 ft",
       [](FmaInputs& i) { i = Approach(12); },
       {5, "SPD", 0.33f},
       {11, "LOC", 0.49f, "ROLLOUT", 0.528f},
       {13, "FLARE", 0.68f}},
      {"approach at 11 ft",
       [](FmaInputs& i) { i = Approach(11); },
       {4, "IDLE", 0.33f},
       {10, "ROLLOUT", 0.529f},
       {13, "FLARE", 0.68f}},
      // Without the autoland flag: near the ground on the localizer the pitch column is
      // blank and the thrust idle; otherwise the beams are shown as they are received.
      {"approach without autoland at 11 ft",
       [](FmaInputs& i) {
         i = Approach(11);
         i.autoland = false;
       },
       {4, "IDLE", 0.33f},
       {11, "LOC", 0.49f},
       {1}},
      {"approach without autoland at 50 ft",
       [](FmaInputs& i) {
         i = Approach(50);
         i.autoland = false;
       },
       {5, "SPD", 0.33f},
       {11, "LOC", 0.49f},
       {14, "G/S", 0.66f}},
      {"localizer only",
       [](FmaInputs& i) {
         i.localizerValid = true;
         i.altitudeHold = 1;
       },
       {kKeep},
       {11, "LOC", 0.49f},
       {17, "ALT", 0.66f}},
      // Heading select: LOC armed while the approach waits for the localizer.
      {"heading hold, approach, no localizer",
       [](FmaInputs& i) { i.headingHold = i.approachHold = i.altitudeHold = 1; },
       {kKeep},
       {8, "HDG SEL", 0.54f, "LOC", 0.5f},
       {17, "ALT", 0.66f}},
      {"heading hold, approach, localizer",
       [](FmaInputs& i) {
         i.headingHold = i.approachHold = i.altitudeHold = 1;
         i.localizerValid = true;
       },
       {kKeep},
       {8, "HDG SEL", 0.54f},
       {17, "ALT", 0.66f}},
      // LNAV armed and not engaged; the armed row holds one word, LOC before LNAV.
      {"heading hold, LNAV armed",
       [](FmaInputs& i) { i.headingHold = i.lnavArmed = 1; },
       {kKeep},
       {8, "HDG SEL", 0.54f, "LNAV", 0.505f},
       {9, "TO/GA", 0.675f}},
      {"LNAV armed and engaged",
       [](FmaInputs& i) { i.headingHold = i.lnavArmed = i.lnavEngaged = 1; },
       {kKeep},
       {8, "HDG SEL", 0.54f},
       {9, "TO/GA", 0.675f}},
      {"LOC and LNAV armed",
       [](FmaInputs& i) { i.headingHold = i.approachHold = i.lnavArmed = 1; },
       {kKeep},
       {8, "HDG SEL", 0.54f, "LOC", 0.5f},
       {9, "TO/GA", 0.675f}},
      {"rollout with LNAV armed",
       [](FmaInputs& i) {
         i = Approach(8);
         i.lnavArmed = 1;
       },
       {4, "IDLE", 0.33f},
       {10, "ROLLOUT", 0.529f, "LNAV", 0.505f},
       {13, "FLARE", 0.68f}},
      // The pitch column's order: level change, vertical speed, altitude, else TO/GA; the
      // thrust column's speed hold over level change.
      {"level change",
       [](FmaInputs& i) { i.levelChange = i.verticalSpeedHold = i.altitudeHold = 1; },
       {6, "THR", 0.34f},
       {9, "TO/GA", 0.51f},
       {15, "FLCH SPD", 0.7f}},
      {"level change, speed hold",
       [](FmaInputs& i) { i.levelChange = i.speedHold = 1; },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {15, "FLCH SPD", 0.7f}},
      {"speed hold at idle",
       [](FmaInputs& i) {
         i.speedHold = i.verticalSpeedHold = 1;
         i.thrustPercent = 18;
       },
       {4, "IDLE", 0.33f},
       {9, "TO/GA", 0.51f},
       {16, "V/S", 0.66f}},
      {"nothing engaged", [](FmaInputs&) {}, {kKeep}, {9, "TO/GA", 0.51f}, {9, "TO/GA", 0.675f}},
      // The pitch column's armed row: ALT HLD before VNAV; VNAV only while not engaged.
      {"altitude hold armed",
       [](FmaInputs& i) { i.altHoldArmed = i.vnavArmed = i.verticalSpeedHold = 1; },
       {kKeep},
       {9, "TO/GA", 0.51f},
       {16, "V/S", 0.66f, "ALT HLD", 0.665f}},
      {"VNAV armed",
       [](FmaInputs& i) { i.vnavArmed = i.verticalSpeedHold = 1; },
       {kKeep},
       {9, "TO/GA", 0.51f},
       {16, "V/S", 0.66f, "VNAV", 0.665f}},
      {"VNAV armed and engaged",
       [](FmaInputs& i) { i.vnavArmed = i.vnavEngaged = 1; },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f}},
      {"G/S armed before ALT HLD",
       [](FmaInputs& i) { i.vnavEngaged = i.approachHold = i.altHoldArmed = 1; },
       {5, "SPD", 0.33f},
       {9, "TO/GA", 0.51f},
       {12, "VNAV PTH", 0.705f, "G/S", 0.658f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FmaInputs in = Cruise();
    row.set(in);
    const FmaChoice got = DecideFmaModes(in);
    ExpectColumn(got[kThrustColumn], row.thrust, "thrust");
    ExpectColumn(got[kRollColumn], row.roll, "roll");
    ExpectColumn(got[kPitchColumn], row.pitch, "pitch");
  }
}

int Counter() { return common::GetCRi(common::VarFmaChangeCounter); }

std::array<bool, kFmaColumns> Boxes(const FmaState& s) {
  return {s.columns[0].highlight, s.columns[1].highlight, s.columns[2].highlight};
}

TEST(PfdFma, EachChangeRaisesTheCounterOnceAndShowsItsBoxForTenSeconds) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    FmaState s = InitFmaState();
    const int start = Counter();
    const auto frame = [&](const FmaInputs& in, double now) { StepFma(s, DecideFmaModes(in), now); };
    using Boxes3 = std::array<bool, kFmaColumns>;

    // The first frame with modes: a change in every column, once, whatever frames follow.
    FmaInputs in = Cruise();
    in.speedHold = in.headingHold = in.altitudeHold = 1;
    for (double t = 100.0; t < 101.0; t += 0.05) frame(in, t);
    EXPECT_EQ(Counter(), start + 3);
    EXPECT_EQ(Boxes(s), (Boxes3{true, true, true}));
    EXPECT_EQ(s.columns[kThrustColumn].mode, kSpeedMode);
    EXPECT_EQ(s.columns[kRollColumn].mode, kHeadingSelect);
    EXPECT_EQ(s.columns[kPitchColumn].mode, kAltitudeMode);

    // The pitch mode changes at 105 and then every second up to 112: its box stays. The
    // first boxes are 10 s old at 110, still shown; half a second later they are gone.
    int expected = start + 3;
    for (int k = 0; k <= 7; ++k) {
      in.altitudeHold = k % 2;
      in.verticalSpeedHold = 1 - k % 2;
      const double t = 105.0 + k;
      frame(in, t);
      EXPECT_EQ(Counter(), ++expected) << "at " << t;
      const bool first = t <= 110.0;
      EXPECT_EQ(Boxes(s), (Boxes3{first, first, true})) << "at " << t;
      frame(in, t + 0.5);
      EXPECT_EQ(Boxes(s), (Boxes3{t + 0.5 <= 110.0, t + 0.5 <= 110.0, true})) << "at " << t + 0.5;
    }
    EXPECT_EQ(Counter(), expected);
    EXPECT_EQ(s.columns[kPitchColumn].mode, kAltitudeMode);
    // The pitch box goes 10 s after the last change.
    frame(in, 122.0);
    EXPECT_EQ(Boxes(s), (Boxes3{false, false, true}));
    frame(in, 122.01);
    EXPECT_EQ(Boxes(s), (Boxes3{false, false, false}));
    EXPECT_EQ(Counter(), expected);

    // Speed hold off with nothing else for the thrust: it keeps its mode, shows nothing,
    // and nothing is raised.
    in.speedHold = 0;
    frame(in, 130.0);
    EXPECT_EQ(Counter(), expected);
    EXPECT_EQ(s.columns[kThrustColumn].mode, kSpeedMode);
    EXPECT_FALSE(s.columns[kThrustColumn].highlight);
    EXPECT_TRUE(ComposeFma(DecideFmaModes(in), s).texts.size() == 2);  // roll and pitch only

    // Both off: a change in each column, boxes over empty columns.
    in.autopilot = in.flightDirector = 0;
    frame(in, 140.0);
    frame(in, 140.5);
    EXPECT_EQ(Counter(), expected + 3);
    EXPECT_EQ(Boxes(s), (Boxes3{true, true, true}));
    const FmaPicture off = ComposeFma(DecideFmaModes(in), s);
    EXPECT_TRUE(off.texts.empty());
    EXPECT_EQ(off.boxes.size(), 3u);
  });
}

TEST(PfdFma, NoteModeChangeCountsOnThroughTheTopOfTheCounter) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    FmaState s;
    common::SetCRi(common::VarFmaChangeCounter, 41);
    NoteModeChange(s, kRollColumn, 7.0);
    EXPECT_EQ(Counter(), 42);
    EXPECT_TRUE(s.columns[kRollColumn].highlight);
    EXPECT_EQ(s.columns[kRollColumn].changedAt, 7.0);
    EXPECT_FALSE(s.columns[kThrustColumn].highlight);
    // The sound node chimes on any new value: past the top it goes on from the bottom.
    common::SetCRi(common::VarFmaChangeCounter, INT_MAX);
    NoteModeChange(s, kPitchColumn, 8.0);
    EXPECT_EQ(Counter(), INT_MIN);
    // No such column: nothing.
    NoteModeChange(s, 3, 9.0);
    NoteModeChange(s, -1, 9.0);
    EXPECT_EQ(Counter(), INT_MIN);
  });
}

TEST(PfdFma, StripLayout) {
  FmaInputs in = Cruise();
  in.headingHold = in.approachHold = in.vnavEngaged = in.speedHold = 1;
  FmaState s;
  s.columns[kThrustColumn].highlight = s.columns[kPitchColumn].highlight = true;
  const FmaPicture p = ComposeFma(DecideFmaModes(in), s);
  // Boxes centred 0.01 w left of 0.308 w and 0.639 w; texts 0.01 w left of their anchors,
  // engaged at 0.915 h in green (-2), armed at 0.885 h in white (-1).
  ASSERT_EQ(p.boxes.size(), 2u);
  EXPECT_FLOAT_EQ(p.boxes[0], 0.298f);
  EXPECT_FLOAT_EQ(p.boxes[1], 0.629f);
  struct Text {
    const char* text;
    float scale, x, y;
    int code;
  };
  const Text want[] = {{"SPD", 0.021f, 0.32f, 0.915f, -2},
                       {"HDG SEL", 0.021f, 0.53f, 0.915f, -2},
                       {"LOC", 0.019f, 0.49f, 0.885f, -1},
                       {"VNAV PTH", 0.01995f, 0.695f, 0.915f, -2},
                       {"G/S", 0.019f, 0.648f, 0.885f, -1}};
  ASSERT_EQ(p.texts.size(), std::size(want));
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE(want[k].text);
    EXPECT_EQ(p.texts[k].text, want[k].text);
    EXPECT_FLOAT_EQ(p.texts[k].scale, want[k].scale);
    EXPECT_FLOAT_EQ(p.texts[k].x, want[k].x);
    EXPECT_FLOAT_EQ(p.texts[k].y, want[k].y);
    EXPECT_EQ(p.texts[k].code, want[k].code);
  }
  // The smaller words.
  in = Cruise();
  in.levelChange = 1;
  EXPECT_FLOAT_EQ(DecideFmaModes(in)[kPitchColumn].engaged->scale, 0.018f);
  in.vnavEngaged = 1;
  in.mcpVerticalSpeed = 800;
  EXPECT_FLOAT_EQ(DecideFmaModes(in)[kPitchColumn].engaged->scale, 0.01995f);
}

TEST(PfdFma, NetworkValuesAreMadeSafe) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const auto setDouble = [](int index, double value) {
      common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
    };
    setDouble(common::VarRadioAltitude, kNaN);
    setDouble(common::VarGroundSpeed, kInf);
    setDouble(common::VarThrustPercent, kNaN);
    common::SetCRi(common::VarMcpVerticalSpeed, INT_MIN);
    FmaInputs in = ReadFmaInputs({true, true}, true);
    // No radio altitude is no height near the ground: no flare, rollout or idle.
    EXPECT_EQ(in.radioAltitude, 100000);
    EXPECT_EQ(in.groundSpeed, 0);
    EXPECT_EQ(in.thrustPercent, 0);
    EXPECT_EQ(in.mcpVerticalSpeed, -100000);
    EXPECT_TRUE(in.localizerValid && in.glideslopeValid && in.autoland);
    setDouble(common::VarRadioAltitude, -kInf);
    EXPECT_EQ(ReadFmaInputs({}, false).radioAltitude, 100000);
    setDouble(common::VarRadioAltitude, -1e300);
    EXPECT_EQ(ReadFmaInputs({}, false).radioAltitude, -100000);
    setDouble(common::VarRadioAltitude, 11.5);
    EXPECT_EQ(ReadFmaInputs({}, false).radioAltitude, 11.5);
  });
}

}  // namespace
}  // namespace pfd
