// The piston pages: the dials' values held to their full scales, each model's layout drawn
// where it belongs on a window that is not square, and engine counts outside 1..4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/catalogue.h"
#include "engine/eicas.h"
#include "engine/tests/gauge_scene.h"

namespace engine {
namespace {

using testscene::Scene;
// The "CHT NaN" case puts this value and expects both the needle and the readout to come out as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows of the piston dials.
constexpr std::size_t kCht = 0, kRpm = 1, kEgt = 2;
// Piston dials are stored four engines to a row, row after row. For example, the EGT row (2) for
// engine 3 is index 2 * 4 + 3 = 11.
DialRecord& Dial(Scene& scene, std::size_t row, std::size_t engine) { return scene.s.piston[row * 4 + engine]; }

// Draws 80 frames, so that whatever the dials carry from frame to frame reaches the values the
// tests compare to within 1e-6. It then clears and draws once more, so the target holds the pixels
// of a single frame.
void Settle(Scene& scene) {
  for (int i = 0; i < 80; ++i) DrawPistonPage(scene.s);
  scene.Clear();
  DrawPistonPage(scene.s);
}

// The vertical middle of the pixels of a colour (half way between the lowest and highest).
float MiddleY(const Scene& scene, testscene::gfx::Rgba8 colour) {
  // Returns -1 when the colour is absent. Otherwise it averages the extreme rows: pixels on rows
  // 300 to 340 give 320.
  const auto pixels = scene.Pixels(colour);
  if (pixels.empty()) return -1;
  const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
  return (lo->second + hi->second) / 2;
}

// The needle is a percentage of the dial's full scale, and the readout is the value held at that
// scale. For example, CHT 200 of 250 gives 80, RPM 2700 of 3000 gives 90, EGT 225 of 450 gives 50,
// and 300 on the 250 CHT dial gives 100 and 250.
TEST(PistonPage, DialsShowTheirValuesHeldToTheFullScale) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.s.model = "P4";
    Scene::Put(common::VarEngineCount, 4);
    Scene::Put(common::VarRpmScale, 3000);
    struct Case {
      const char* name;
      std::size_t row, engine;
      int var;
      double value;
      double needle, readout;
    };
    const Case cases[] = {
        {"CHT above its 250", kCht, 0, common::VarEngine1Cht, 300.0, 100, 250},
        {"CHT in range", kCht, 1, common::VarEngine2Cht, 200.0, 80, 200},
        {"CHT NaN", kCht, 2, common::VarEngine3Cht, kNaN, 0, 0},
        {"RPM of the catalogue's scale", kRpm, 0, common::VarEngine1PropRpm, 2700, 90, 2700},
        {"RPM past the scale", kRpm, 3, common::VarEngine4PropRpm, 3300, 100, 3000},
        {"EGT of 450", kEgt, 1, common::VarEngine2Egt, 225.0, 50, 225},
        {"EGT past 450, needle at its stop", kEgt, 3, common::VarEngine4Egt, 600.0, 100, 450},
    };
    // Every case is put before a single settle, so all seven are checked on the same frame. The
    // RPM cases go in as integers and the rest as doubles.
    for (const Case& c : cases) {
      if (c.row == kRpm)
        Scene::Put(c.var, int(c.value));
      else
        Scene::Put(c.var, c.value);
    }
    Settle(scene);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_NEAR(Dial(scene, c.row, c.engine).needle, c.needle, 1e-6);
      EXPECT_NEAR(Dial(scene, c.row, c.engine).readout, c.readout, 1e-6);
    }
    // No scale known yet: the needle stays at zero, the readout shows the value.
    Scene::Put(common::VarRpmScale, 0);
    // Engine 1's RPM is still 2700 from the cases above; only the scale has changed.
    Settle(scene);
    EXPECT_NEAR(Dial(scene, kRpm, 0).needle, 0, 1e-6);
    EXPECT_NEAR(Dial(scene, kRpm, 0).readout, 2700, 1e-6);
  });
}

// The window is 500 wide and 800 tall. A row placed from the width would land far from one placed
// from the height, so the two can be told apart.
TEST(PistonPage, C172HeightsAreFractionsOfTheHeightOnATallWindow) {
  testkit::RunIsolated([] {
    Scene scene(500, 800);
    const float w = scene.width, h = scene.height;
    scene.s.model = "C172";
    scene.s.profile = testscene::Profile(104, "C172", {{"0", 0}, {"10", 0.333}, {"20", 0.666}, {"30", 1}});
    Scene::Put(common::VarEngineCount, 1);
    Scene::Put(common::VarFlapsDetent, 1);
    Scene::Put(common::VarFlapsPosition, 0.333);
    Scene::Put(common::VarFlapsLever, 0.333);
    Scene::Put(common::VarGearPosition, 50.0);
    Settle(scene);
    scene.Save("c172");
    // The flaps gauge about (0.626 w, 0.635 h).
    EXPECT_NEAR(MiddleY(scene, testpack::kFlapsCover), 0.635f * h, 2);
    EXPECT_TRUE(scene.Around(0.626f * w, 0.635f * h - 0.1f * h, testpack::kFlapsCover));
    // "RPM" and "CHT" under their dials, nowhere near where the width would put them.
    EXPECT_TRUE(scene.Around(0.22f * w, 0.49f * h, testscene::kGreenText));
    EXPECT_TRUE(scene.Around(0.22f * w, 0.675f * h, testscene::kGreenText));
    // 0.675 w is 337.5 px and 0.675 h is 540 px. Green text within 6 px of the first would mean
    // the row was placed by the width.
    EXPECT_FALSE(scene.Around(0.22f * w, 0.675f * w, testscene::kGreenText, 6));
    // One engine's dials; no gear on this model.
    EXPECT_TRUE(scene.Around(0.2f * w, 0.77f * h - 0.0055f * h, testpack::kFace));
    EXPECT_FALSE(scene.Around(0.4f * w, 0.77f * h - 0.0055f * h, testpack::kFace));
    EXPECT_TRUE(scene.Pixels(testpack::kGearFrame).empty());
    EXPECT_TRUE(scene.Pixels(testpack::kGearLamp).empty());
    // The oil rows and the fuel line in white.
    for (float y : {0.18f, 0.212f, 0.244f}) EXPECT_TRUE(scene.Around(0.35f * w, y * h, testscene::kWhiteText));
    EXPECT_TRUE(scene.Around(0.55f * w, 0.243f * h, testscene::kWhiteText));
  });
}

// This window is wider than it is tall. Two engines give three rows of faces, at 0.77, 0.59 and
// 0.41 h, in the columns at 0.2 and 0.4 w, and no third column at 0.6 w.
TEST(PistonPage, BE58TwoEnginesWithItsGearAndFlaps) {
  testkit::RunIsolated([] {
    Scene scene(800, 500);
    const float w = scene.width, h = scene.height;
    scene.s.model = "BE58";
    scene.s.profile = testscene::Profile(107, "BE58", {{"0", 0}, {"15", 0.5}, {"30", 1}});
    Scene::Put(common::VarEngineCount, 2);
    Scene::Put(common::VarFlapsDetent, 1);
    Scene::Put(common::VarFlapsPosition, 0.5);
    Scene::Put(common::VarFlapsLever, 0.5);
    Scene::Put(common::VarGearPosition, 50.0);
    Settle(scene);
    scene.Save("be58");
    EXPECT_NEAR(MiddleY(scene, testpack::kFlapsCover), 0.5f * h, 2);
    for (float x : {0.2f, 0.4f})
      for (float y : {0.77f, 0.59f, 0.41f}) EXPECT_TRUE(scene.Around(x * w, (y - 0.0055f) * h, testpack::kFace));
    EXPECT_FALSE(scene.Around(0.6f * w, 0.77f * h - 0.0055f * h, testpack::kFace));
    EXPECT_TRUE(scene.Around(0.753f * w, 0.75f * h, testpack::kGearLamp));
    EXPECT_TRUE(scene.Around(0.325f * w, 0.51f * h, testscene::kGreenText));
    EXPECT_TRUE(scene.Around(0.325f * w, 0.7f * h, testscene::kGreenText));
    EXPECT_TRUE(scene.Around(0.24f * w, 0.135f * h, testscene::kWhiteText));
  });
}

TEST(PistonPage, OtherModelsDrawNEnginesAndTheirTextLines) {
  testkit::RunIsolated([] {
    Scene scene(800, 500);
    const float w = scene.width, h = scene.height;
    scene.s.model = "PA44";
    Scene::Put(common::VarGearPosition, 100.0);
    struct Case {
      int count;
      float rpmX, rpmY;
      float flapsY, fuelY;
      bool gearLine;
    };
    // The RPM label's x follows the engine count. With four engines the flaps and fuel lines drop
    // to 0.205 and 0.14 h, and a gear line appears.
    const Case cases[] = {{1, 0.22f, 0.49f, 0.245f, 0.18f, false},
                          {2, 0.325f, 0.51f, 0.245f, 0.18f, false},
                          {3, 0.42f, 0.49f, 0.245f, 0.18f, false},
                          {4, 0.52f, 0.51f, 0.205f, 0.14f, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      Scene::Put(common::VarEngineCount, c.count);
      scene.Clear();
      DrawPistonPage(scene.s);
      for (int e = 0; e < 4; ++e)
        EXPECT_EQ(scene.Around((0.2f + 0.2f * float(e)) * w, (0.59f - 0.0055f) * h, testpack::kFace), e < c.count);
      EXPECT_TRUE(scene.Around(c.rpmX * w, c.rpmY * h, testscene::kGreenText));
      EXPECT_TRUE(scene.Around(c.rpmX * w, 0.675f * h, testscene::kGreenText));
      EXPECT_TRUE(scene.Around(0.72f * w, c.flapsY * h, testscene::kWhiteText));
      EXPECT_EQ(scene.Around(0.72f * w, 0.245f * h, testscene::kWhiteText), true);
      EXPECT_TRUE(scene.Around(0.78f * w, c.fuelY * h, testscene::kWhiteText));
      EXPECT_TRUE(scene.Around(0.89f * w, 0.245f * h, testscene::kWhiteText));  // detent or gear word
      // The oil rows step down from 0.18 h, under the "GEAR" and "FLAPS" lines.
      for (float y : {0.18f, 0.148f, 0.116f}) EXPECT_TRUE(scene.Around(0.35f * w, y * h, testscene::kWhiteText));
      // The rows at 0.212 and 0.244 h, used on the C172 page, stay empty for this model.
      for (float y : {0.212f, 0.244f}) EXPECT_FALSE(scene.Around(0.35f * w, y * h, testscene::kWhiteText));
    }
  });
}

TEST(PistonPage, EngineCountsOutsideOneToFour) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.s.model = "PA44";
    // A count of zero or below draws no dial face and no white text.
    for (int count : {0, -3}) {
      SCOPED_TRACE(count);
      Scene::Put(common::VarEngineCount, count);
      scene.Clear();
      DrawPistonPage(scene.s);
      EXPECT_TRUE(scene.Pixels(testpack::kFace).empty());
      EXPECT_TRUE(scene.Pixels(testscene::kWhiteText).empty());
    }
    // Counts above four draw as four, so the fourth column at 0.8 w shows even for 2^30.
    for (int count : {5, 1 << 30}) {
      SCOPED_TRACE(count);
      Scene::Put(common::VarEngineCount, count);
      scene.Clear();
      DrawPistonPage(scene.s);
      EXPECT_TRUE(scene.Around(0.8f * scene.width, (0.59f - 0.0055f) * scene.height, testpack::kFace));
    }
    // Whatever the oil and fuel values, their integer fields are defined.
    for (int var : {common::VarEngine1OilQuantity, common::VarEngine2OilTemp, common::VarFuelTotal})
      Scene::Put(var, 1e300);
    Scene::Put(common::VarEngineCount, 4);
    DrawPistonPage(scene.s);
  });
}

}  // namespace
}  // namespace engine
