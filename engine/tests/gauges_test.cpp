// The gauges' numbers before anything is drawn: the flaps scale, the smoothing, the needle,
// the integer and temperature texts; then the kept state over frames: the flaps gauge and
// its caption hiding and coming back on the injected clock, the gear frame's timer, and
// the guards against what the network may send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "engine/eicas.h"
#include "engine/tests/gauge_scene.h"

namespace engine {
namespace {

using testscene::Detent;
using testscene::Profile;
using testscene::Scene;
// NaN and infinity stand in for bad values received over the network.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------
// The flaps scale.

TEST(GaugeScaleLookup, PlacesThePositionBetweenTheProfilesDetents) {
  // Five detents with unequal gaps. The scale puts detent i at i / 4.
  const auto five = Profile(1, "TEST", {{"0", 0}, {"1", 0.1}, {"2", 0.25}, {"3", 0.5}, {"4", 1}});
  const auto equalFirst = Profile(1, "TEST", {{"0", 0.2}, {"1", 0.2}, {"2", 1}});
  const auto equalMiddle = Profile(1, "TEST", {{"0", 0}, {"1", 0.5}, {"2", 0.5}, {"3", 1}});
  const auto falling = Profile(1, "TEST", {{"0", 0.5}, {"1", 0.2}, {"2", 1}});
  struct Case {
    const char* name;
    const common::AircraftProfile& profile;
    double position, scale;
  };
  // 0.3 lies 0.2 of the way from 0.25 (detent 2) to 0.5 (detent 3), so the scale is (2 + 0.2) / 4
  // = 0.55.
  const Case cases[] = {
      {"between the third and fourth detent", five, 0.3, (0.2 + 2) / 4},
      {"on the first detent", five, 0, 0},
      {"on the second detent", five, 0.1, 0.25},
      {"on the fourth detent", five, 0.5, 0.75},
      {"on the last detent", five, 1, 1},
      {"below the first detent: held at 0", five, -0.5, 0},
      {"past the last detent: held at 1", five, 1.5, 1},
      {"NaN: as flaps up", five, kNaN, 0},
      {"infinite: as NaN", five, kInf, 0},
      {"two detents at one position, below them: no division by zero", equalFirst, 0.1, 0},
      {"two detents at one position, on them", equalFirst, 0.2, 0.5},
      {"an equal pair in the middle is stepped over", equalMiddle, 0.5, 2.0 / 3},
      {"a detent below its predecessor does not run the scale backwards", falling, 0.1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double s = GaugeScaleLookup(c.profile, c.position);
    EXPECT_NEAR(s, c.scale, 1e-12);
    // Every result must stay within 0..1, including NaN, infinite and disordered input.
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 1);
  }
}

TEST(GaugeScaleLookup, FlapCountIsHeldToTheTable) {
  std::vector<Detent> fifteen;
  // Detent i sits at i / 14, so a position of 0.5 is detent 7 of 14 and the scale is 0.5.
  for (int i = 0; i < common::MAX_FLAPS; ++i) fifteen.push_back({"X", i / 14.0});
  auto p = Profile(1, "TEST", fifteen);
  struct Case {
    int count;
    double position, scale;
  };
  // With one detent or none the scale has no travel: shown as up (read literally, one
  // detent showed full flaps whatever the flaps did).
  const Case cases[] = {{0, 0.5, 0},    {1, 0.5, 0},         {-1, 0.5, 0},      {15, 0.5, 0.5},
                        {16, 0.5, 0.5}, {1 << 30, 0.5, 0.5}, {2, 1 / 28.0, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    p.FlapCount = c.count;
    EXPECT_NEAR(GaugeScaleLookup(p, c.position), c.scale, 1e-12);
  }
}

// ---------------------------------------------------------------------------------------
// Smoothing and the needle.

TEST(GaugeSmoothing, GainIsKOverFramesPlusOneAndNeverAboveOne) {
  struct Case {
    double k;
    float fps;
    double gain;
  };
  // The gain is k / (fps + 1), held at 1 at most. A rate of zero or below, or NaN, counts as 0, so
  // the gain is k alone held at 1: 5 at 4 frames gives 5/5 and 5 at 1 frame gives 2.5, both held
  // to 1.
  const Case cases[] = {{0.6, 20, 0.6 / 21}, {5, 20, 5.0 / 21}, {0.3, 20, 0.3 / 21}, {0.6, 0, 0.6},          {5, 0, 1},
                        {5, 4, 1},           {5, 1, 1},         {5, -3, 1},          {0.6, float(kNaN), 0.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " at " + std::to_string(c.fps));
    EXPECT_NEAR(SmoothingGain(c.k, c.fps), c.gain, 1e-12);
  }
}

TEST(GaugeSmoothing, AtTwentyFramesAStepMovesTheNeedleSixTenthsOverTwentyOne) {
  DialRecord d;
  d.needleTarget = 50;
  d.readoutTarget = 500;
  // Starting from 0, one step at 20 frames moves each value 0.6/21 of its gap: the needle to about
  // 1.43.
  StepDial(d, 20);
  EXPECT_NEAR(d.needle, 50 * 0.6 / 21, 1e-12);
  EXPECT_NEAR(d.readout, 500 * 0.6 / 21, 1e-12);
  StepDial(d, 20);
  // The second step closes the same share of what remains, so the remaining gap is (1 - 0.6/21)^2
  // of the first.
  EXPECT_NEAR(d.needle, 50 * (1 - (1 - 0.6 / 21) * (1 - 0.6 / 21)), 1e-12);
}

TEST(GaugeNeedle, StopsAt110AndTurns223DegreesPerFullScale) {
  DialRecord d;
  d.needleTarget = d.readoutTarget = 112;  // N1 112
  // At 0 frames the gain is 0.6, and 100 steps leave no visible gap.
  for (int i = 0; i < 100; ++i) StepDial(d, 0);
  // The needle is held at 110 while the readout goes on to 112.
  EXPECT_DOUBLE_EQ(d.needle, 110);
  EXPECT_NEAR(d.readout, 112, 1e-9);
  // At -2.23 degrees per unit, 110 gives -245.3 and 100 gives -223.
  EXPECT_NEAR(NeedleAngle(d.needle), -245.3, 1e-9);
  EXPECT_NEAR(NeedleAngle(100), -223, 1e-12);
  EXPECT_EQ(NeedleAngle(0), 0);
  // Below zero the needle rests at zero.
  d.needleTarget = -40;
  for (int i = 0; i < 100; ++i) StepDial(d, 0);
  // A negative target leaves the needle at 0, not below it.
  EXPECT_EQ(d.needle, 0);
}

TEST(GaugeNeedle, WhatTheNetworkSendsNeverMakesItNaN) {
  // For each bad value the needle must stay finite and within 0..110, and the readout finite.
  for (double bad : {kNaN, kInf, -kInf, 1e300}) {
    SCOPED_TRACE(bad);
    DialRecord d;
    d.needleTarget = d.readoutTarget = bad;
    StepDial(d, 20);
    EXPECT_TRUE(std::isfinite(d.needle));
    EXPECT_TRUE(std::isfinite(d.readout));
    EXPECT_GE(d.needle, 0);
    EXPECT_LE(d.needle, 110);
  }
}

// ---------------------------------------------------------------------------------------
// Texts.

TEST(GaugeTexts, TemperatureFormats) {
  struct Case {
    double celsius;
    const char* text;
  };
  // The value is cut toward zero (9.9 gives +9) and always shows a sign. It is held to ±999. NaN
  // and infinity show as +0C.
  const Case cases[] = {{5, "+5C"},   {-12, "-12C"}, {-3, "-3C"},   {15, "+15C"},  {0, "+0C"},       {-10, "-10C"},
                        {9.9, "+9C"}, {10, "+10C"},  {kNaN, "+0C"}, {kInf, "+0C"}, {-1e12, "-999C"}, {1e12, "+999C"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.celsius);
    EXPECT_EQ(TemperatureText(c.celsius), c.text);
  }
}

TEST(GaugeTexts, IntegerFormatsOfDoublesAreAlwaysDefined) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // The value is cut toward zero and NaN or infinity give 0. Magnitudes are held to 999999, which
  // widens the text past a narrow width such as %4d.
  const Case cases[] = {{"%4d", 12.7, "  12"},  {"%4d", -3.9, "  -3"},      {"%4d", kNaN, "   0"},
                        {"%4d", kInf, "   0"},  {"%4d", 1e12, "999999"},    {"%4d", -1e12, "-999999"},
                        {"%5d", 7490, " 7490"}, {"%3d", -1e300, "-999999"}, {"%6d", 6039.9, "  6039"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
    EXPECT_EQ(IntText(c.format, c.value), c.text);
  }
}

// ---------------------------------------------------------------------------------------
// State over frames, on the injected clock.

// Frames of the flaps gauge and caption at `fps`, the clock stepping `dt` seconds.
void Frames(Scene& scene, int n, double dt = 0.05) {
  // Each frame moves the clock forward, so the hiding timers run on the injected time and not on
  // the wall clock.
  for (int i = 0; i < n; ++i) {
    scene.s.now += dt;
    DrawFlapsGauge(scene.s, 2);
    DrawFlapsCaption(scene.s, 2);
  }
}

void SetFlaps(int detent, double position, double lever) {
  Scene::Put(common::VarFlapsDetent, detent);
  Scene::Put(common::VarFlapsPosition, position);
  Scene::Put(common::VarFlapsLever, lever);
}

TEST(FlapsGauge, HidesTenSecondsAfterFlapsUpAndReturnsWhenTheFlapsMove) {
  testkit::RunIsolated([] {
    Scene scene;
    // At 20 frames a second the smoothing moves gradually, as in flight.
    scene.s.framesPerSecond = 20;
    const auto at = [&](double t) {
      scene.s.now = t;
      scene.Clear();
      DrawFlapsGauge(scene.s, 2);
      DrawFlapsCaption(scene.s, 2);
    };
    const auto shown = [&] {
      return !scene.Pixels(testpack::kFlapsCover).empty() && !scene.Pixels(testscene::kWhiteText).empty();
    };
    const auto nothing = [&] {
      return scene.Pixels(testpack::kFlapsCover).empty() && scene.Pixels(testscene::kWhiteText).empty();
    };
    SetFlaps(0, 0, 0);
    // The flaps are first seen up at 100. Counting from there they are still shown at 109.9 and
    // hidden from 110.
    at(100);
    EXPECT_TRUE(shown());
    at(109.9);
    EXPECT_TRUE(shown());
    at(110);
    EXPECT_TRUE(scene.s.flaps.hidden);
    EXPECT_TRUE(scene.s.flaps.captionHidden);
    EXPECT_TRUE(nothing());
    at(111);
    EXPECT_TRUE(nothing());

    // The lever goes to the first detent and the flaps follow: the gauge is back with the
    // first frame that sees them move, the caption as its slower smoothing of the lever
    // leaves the up position (35 frames at 20 a second).
    SetFlaps(1, 0.025, 0.025);
    // The first frame after the lever moves brings the gauge back.
    at(111.05);
    EXPECT_FALSE(scene.s.flaps.hidden);
    EXPECT_FALSE(scene.Pixels(testpack::kFlapsCover).empty());
    // 40 frames is more than the 35 the caption's smoothing needs.
    Frames(scene, 40);
    EXPECT_FALSE(scene.s.flaps.captionHidden);
    at(scene.s.now + 0.05);
    EXPECT_TRUE(shown());

    // Up again: another ten seconds before it goes.
    SetFlaps(0, 0, 0);
    // 100 frames of 0.05 seconds is 5 seconds, still shown. The 200 after that bring the total to
    // 15 seconds, past the ten.
    Frames(scene, 100);
    EXPECT_FALSE(scene.s.flaps.hidden);
    Frames(scene, 200);
    EXPECT_TRUE(scene.s.flaps.hidden);
  });
}

TEST(FlapsGauge, NothingForADetentOutsideTheTableNoProfileOrNoDetents) {
  testkit::RunIsolated([] {
    Scene scene;
    struct Case {
      const char* name;
      int detent, profileId, flapCount;
    };
    // A detent outside 0..count-1, profile id -1, or a flap count of 0 or -1 must each draw
    // neither the cover nor the caption.
    const Case cases[] = {
        {"detent 15", 15, 101, 9},    {"detent -1", -1, 101, 9}, {"detent 1000", 1000, 101, 9},
        {"no profile yet", 1, -1, 9}, {"no detents", 1, 101, 0}, {"the reset state", 1, 101, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The profile is reset for each case, so one case's id or count does not carry into the
      // next.
      scene.s.profile = testscene::B738();
      scene.s.profile.ProfileId = c.profileId;
      scene.s.profile.FlapCount = c.flapCount;
      SetFlaps(c.detent, 0.5, 0.5);
      scene.Clear();
      DrawFlapsGauge(scene.s, 2);
      DrawFlapsCaption(scene.s, 2);
      EXPECT_EQ(scene.Pixels(testpack::kFlapsCover).size(), 0u);
      EXPECT_EQ(scene.Pixels(testscene::kWhiteText).size(), 0u);
    }
    // And the same frame with detent 8 draws it.
    scene.s.profile = testscene::B738();
    SetFlaps(8, 1, 1);
    scene.Clear();
    DrawFlapsGauge(scene.s, 2);
    DrawFlapsCaption(scene.s, 2);
    // Control case: the same frame with detent 8 draws over 100 pixels of each, so the empty
    // results above come from the bad input.
    EXPECT_GT(scene.Pixels(testpack::kFlapsCover).size(), 100u);
    EXPECT_GT(scene.Pixels(testscene::kWhiteText).size(), 100u);
  });
}

TEST(FlapsGauge, SmoothingDoesNotOvershootAtLowFrameRates) {
  testkit::RunIsolated([] {
    Scene scene;
    // Detent 4 at 0.25 is 4 of 8 on the B738's scale, so the target is 0.5.
    SetFlaps(4, 0.25, 0.25);
    // At 0 frames a second the gain of 5 would throw the bar five times past its target.
    DrawFlapsGauge(scene.s, 2);
    // At 0 frames the gain of 5 is held to 1, so z lands on 0.5 and stays there on the next frame.
    EXPECT_DOUBLE_EQ(scene.s.flaps.z, 0.5);
    DrawFlapsGauge(scene.s, 2);
    EXPECT_DOUBLE_EQ(scene.s.flaps.z, 0.5);
    // At 20 frames it moves 5/21 of the way.
    scene.s.framesPerSecond = 20;
    SetFlaps(8, 1, 1);
    DrawFlapsGauge(scene.s, 2);
    // The target moves to 1. At 20 frames z closes 5/21 of the 0.5 gap.
    EXPECT_NEAR(scene.s.flaps.z, 0.5 + 0.5 * 5 / 21, 1e-12);
  });
}

TEST(FlapsGauge, LabelFollowsTheDetentAndTheProfile) {
  testkit::RunIsolated([] {
    Scene scene;
    SetFlaps(3, 0.125, 0.125);
    DrawFlapsGauge(scene.s, 2);
    // The label is taken from the profile's table at the detent index: detent 3 is "5" and detent
    // 4 is "10".
    EXPECT_EQ(scene.s.flaps.label, "5");
    SetFlaps(4, 0.25, 0.25);
    DrawFlapsGauge(scene.s, 2);
    EXPECT_EQ(scene.s.flaps.label, "10");
    // A label that fills its field without an end is read to its field's end only.
    std::memcpy(scene.s.profile.Flaps[4].Label, "ABCD", 4);
    DrawFlapsGauge(scene.s, 2);
    // "ABC" and not "ABCD": the field's last byte is not taken into the label.
    EXPECT_EQ(scene.s.flaps.label, "ABC");
  });
}

TEST(FlapsGauge, TheCrjShowsItsFirstDetentAtItsProfilePosition) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.s.model = "CRJ700";
    scene.s.profile =
        Profile(105, "CRJ700", {{"0", 0}, {"1", 0.05}, {"8", 0.177}, {"20", 0.444}, {"30", 0.666}, {"45", 1}});
    // For the CRJ700 the target is the detent's place on the scale, 1 of 5, which is 0.2, and not
    // the position 0.02. At 0 frames z reaches it at once.
    SetFlaps(1, 0.02, 0.2);
    DrawFlapsGauge(scene.s, 2);
    EXPECT_NEAR(scene.s.flaps.z, 0.2, 1e-12);
    scene.s.model = "B738";  // anyone else: where the simulator says
    DrawFlapsGauge(scene.s, 2);
    // For other models the position is used. 0.02 is 0.4 of the way to detent 1 at 0.05, giving
    // 0.4 / 5 = 0.08.
    EXPECT_NEAR(scene.s.flaps.z, 0.02 / 0.05 / 5, 1e-12);
  });
}

TEST(GearPanel, FrameStaysWhileMovingAndGoesNineSecondsAfterGearUp) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.s.now = 50;
    // Each frame moves the clock 0.5 seconds by default, sets the gear position, and draws the
    // panel and its text.
    const auto frame = [&](double g, double dt = 0.5) {
      scene.s.now += dt;
      Scene::Put(common::VarGearPosition, g);
      scene.Clear();
      DrawGearPanel(scene.s, 2);
      DrawGearText(scene.s, 2);
    };
    const float w = scene.width, h = scene.height;
    const float x = 0.665f * w, y = 0.58f * h;  // the B738's place
    // Down from the start: no frame, "DN".
    frame(100);
    EXPECT_TRUE(scene.Pixels(testpack::kGearFrame).empty());
    EXPECT_TRUE(scene.Around(x + 0.015f * w, y, testscene::kGreenText));
    // Moving: frame and lamp, no word.
    frame(50);
    EXPECT_FALSE(scene.Pixels(testpack::kGearFrame).empty());
    EXPECT_FALSE(scene.Pixels(testpack::kGearLamp).empty());
    EXPECT_FALSE(scene.Around(x + 0.015f * w, y, testscene::kGreenText));
    // Up: the frame and "UP" for nine seconds, then nothing at all.
    frame(0);
    EXPECT_FALSE(scene.Pixels(testpack::kGearFrame).empty());
    EXPECT_TRUE(scene.Pixels(testpack::kGearLamp).empty());
    EXPECT_TRUE(scene.Around(x + 0.015f * w, y, testscene::kGreenText));
    frame(0, 8.9);
    EXPECT_TRUE(scene.s.gear.seenMoving);
    frame(0, 0.2);
    EXPECT_FALSE(scene.s.gear.seenMoving);
    EXPECT_TRUE(scene.Pixels(testpack::kGearFrame).empty());
    EXPECT_TRUE(scene.Pixels(testscene::kGreenText).empty());
    EXPECT_TRUE(scene.Pixels(testscene::kWhiteText).empty());
    // Four engines: words only.
    Scene::Put(common::VarGearPosition, 50.0);
    scene.Clear();
    DrawGearPanel(scene.s, 4);
    DrawGearText(scene.s, 4);
    EXPECT_TRUE(scene.Pixels(testpack::kGearFrame).empty());
    EXPECT_TRUE(scene.Around(0.9f * w - 3, 0.48f * h, testscene::kYellowText));
  });
}

TEST(GaugeGuards, EngineCountsOutsideOneToFourIndexNothingOutsideTheDials) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.s.model = "OTHER";
    // NaN in the inputs that the panels below read.
    for (int var : {common::VarEngine1OilPressure, common::VarEngine4OilTemp, common::VarCabinAltitude,
                    common::VarCabinRate, common::VarFuelTotal, common::VarTotalAirTemp, common::VarEngine2N2,
                    common::VarEngine3N1, common::VarEngine1Egt})
      Scene::Put(var, kNaN);
    // Engine counts outside 1..4, including negative and very large ones.
    for (int engines : {-5, 0, 1, 4, 5, 1 << 30}) {
      SCOPED_TRACE(engines);
      scene.Clear();
      // The dials are placed again on each pass, so each count starts from the same layout.
      PlaceJetDials(scene.s);
      UpdateJetDialTargets(scene.s, engines);
      for (DialRecord& d : scene.s.n1) DrawEngineDial(scene.s, d);
      DrawJetDialReadouts(scene.s, engines);
      DrawEngineColumns(scene.s, engines);
      DrawFlapsGauge(scene.s, engines);
      DrawFlapsCaption(scene.s, engines);
      DrawGearPanel(scene.s, engines);
      DrawGearText(scene.s, engines);
      DrawFuelTotal(scene.s);
      // After every draw each N1 needle must stay finite.
      for (const DialRecord& d : scene.s.n1) EXPECT_TRUE(std::isfinite(d.needle));
    }
  });
}

}  // namespace
}  // namespace engine
