// The gauges drawn headless and read back: the dial's needle turned to its value, the flaps
// bar at each detent of the B738, the N1 readout's colour, and what the diagnostic overlay
// leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "engine/eicas.h"
#include "engine/parts.h"
#include "engine/tests/gauge_scene.h"

namespace engine {
namespace {

using testscene::Scene;
namespace pack = testkit::pack;
// Used to turn the fitted angle from radians into degrees, and to flip it by half a turn.
constexpr double kPi = 3.14159265358979;

// A pack whose only part is the needle: a bar from the centre of its rectangle to near its
// right edge, as the art draws it pointing at the scale's zero. Nothing covers it.
bool WriteNeedlePack(const std::string& path) {
  // The lambda maps each texel (u, v) into coordinates local to the DialNeedle rectangle r, with
  // 0..1 across its width and height. Only texels inside the bar get the needle colour.
  std::vector<pack::Entry> e = {{"EICASParts", pack::kWhole, 512, 512, [r = parts::DialNeedle](float u, float v) {
                                   const float lu = (u - r.u) / r.w, lv = (v - r.v) / r.h;
                                   // The bar runs from the rectangle's centre (lu 0.5) to 0.95 of
                                   // its width and is 0.1 of its height thick. It therefore lies
                                   // wholly on one side of the pivot, which NeedleDegrees needs in
                                   // order to tell the bar's direction.
                                   const bool bar = lu >= 0.5f && lu < 0.95f && std::abs(lv - 0.5f) < 0.05f;
                                   return bar ? testpack::kNeedle : pack::kClear;
                                 }}};
  pack::AddFonts(e, 64, {0.5f, 0.5f, 0.1f, 0.1f});
  return pack::Write(path, e);
}

// The direction of the needle's pixels about (cx, cy), degrees: their principal axis,
// pointing the way their mass lies.
double NeedleDegrees(const Scene& scene, float cx, float cy) {
  // Every pixel near the needle colour, in y-up coordinates, so the angles come out
  // counter-clockwise positive.
  const auto pixels = scene.Pixels(testpack::kNeedle);
  // More than 50 pixels, so the fit is not made from a few stray pixels.
  EXPECT_GT(pixels.size(), 50u);
  // The mean position of the pixels: the centroid, which lies along the bar away from the pivot.
  double mx = 0, my = 0;
  for (const auto& [x, y] : pixels) mx += x, my += y;
  mx /= double(pixels.size());
  my /= double(pixels.size());
  // The second moments about the centroid. They give the bar's long axis whatever the bar's
  // length.
  double sxx = 0, syy = 0, sxy = 0;
  for (const auto& [x, y] : pixels) {
    sxx += (x - mx) * (x - mx);
    syy += (y - my) * (y - my);
    sxy += (x - mx) * (y - my);
  }
  // This is the principal-axis angle of the pixel cloud. It lies in (-90, 90] degrees, so it fixes
  // the axis but not which way along the axis the needle points.
  double theta = 0.5 * std::atan2(2 * sxy, sxx - syy);
  // Flip by 180 degrees when the centroid lies behind the pivot along theta. For example, a needle
  // pointing left has its centroid at cx - 50 and theta 0. The dot product is -50, so theta
  // becomes 180.
  if ((mx - cx) * std::cos(theta) + (my - cy) * std::sin(theta) < 0) theta += kPi;
  return theta * 180 / kPi;
}

// The difference is folded into [-180, 180], so -190 against 170 compares as 0 and not as 360.
double AngleBetween(double a, double b) { return std::remainder(a - b, 360.0); }

TEST(GaugePixels, DialNeedleTurnsClockwiseFromZero223DegreesPerFullScale) {
  testkit::RunIsolated([] {
    // A 640x480 scene drawn with the needle-only pack, so the only needle-coloured pixels are the
    // needle's.
    Scene scene(640, 480, WriteNeedlePack);
    PlaceJetDials(scene.s);
    const DialRecord& d = scene.s.n1[0];
    // PlaceJetDials puts the first N1 dial at 0.2 of the width and 0.8 of the height.
    EXPECT_FLOAT_EQ(d.cx, 0.2f * 640);
    EXPECT_FLOAT_EQ(d.cy, 0.8f * 480);
    struct Case {
      double n1, degrees;
    };
    // 112 stops at 110: -245.3 degrees.
    const Case cases[] = {{25, -55.75}, {60, -133.8}, {112, -245.3}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.n1);
      Scene::Put(common::VarEngine1N1, c.n1);
      UpdateJetDialTargets(scene.s, 1);
      // The scene runs at 0 frames a second, where the needle's gain is 0.6. After 60 steps the
      // remaining gap is 0.4^60 of the start, far below the 1-degree tolerance.
      for (int i = 0; i < 60; ++i) DrawEngineDial(scene.s, scene.s.n1[0]);
      // Clearing and drawing once more leaves one needle in the image. Otherwise the 60 earlier
      // needles would overlay it and skew the fit.
      scene.Clear();
      DrawEngineDial(scene.s, scene.s.n1[0]);
      scene.Save("needle" + std::to_string(int(c.n1)));
      // The fitted direction must be within one degree of the expected one.
      EXPECT_NEAR(AngleBetween(NeedleDegrees(scene, d.cx, d.cy), c.degrees), 0, 1.0);
    }
  });
}

TEST(GaugePixels, FlapsBarTopFollowsEachDetentOfTheB738) {
  testkit::RunIsolated([] {
    // An 800x600 scene with the default pack, whose bar, cover and lever marks each have their own
    // colour.
    Scene scene(800, 600);
    const float w = scene.width, h = scene.height;
    // The gauge's anchor point, from which the bar's bottom, the probe column and the lever mark
    // are placed.
    const float gx = 0.826f * w, gy = 0.535f * h;
    const float bottom = gy - 0.23f * h;
    const float probe = gx - 0.06f * w;  // beside the cover and the lever mark
    // The stand-in's bar is 44 texels stretched over 174 pixels: its top texel fades in
    // over the first 4 pixels, so the solid colour starts up to that much lower.
    const auto expectTop = [&](float top) {
      // The measured top may lie 1 pixel above the expected top or up to 4.5 below it. The fade of
      // the stretched top texel accounts for the lower side.
      const float measured = scene.TopIn(probe, testpack::kArc);
      EXPECT_LE(measured, top + 1);
      EXPECT_GE(measured, top - 4.5f);
    };
    // Nine detents, so last is 8 and each detent is an eighth of the bar's travel.
    const int last = int(std::size(testscene::kB738Detents)) - 1;
    float previous = -1;
    for (int i = 0; i <= last; ++i) {
      const double p = testscene::kB738Detents[i].position;
      SCOPED_TRACE(testscene::kB738Detents[i].label);
      // The detent index, position and lever all agree, so the gauge takes each frame as standing
      // on a detent.
      Scene::Put(common::VarFlapsDetent, i);
      Scene::Put(common::VarFlapsPosition, p);
      Scene::Put(common::VarFlapsLever, p);
      scene.Clear();
      DrawFlapsGauge(scene.s, 2);
      scene.Save("flaps" + std::to_string(i));
      // The bar is placed by the detent's index, not by its position. At 600 pixels high, bottom
      // is 183 and the travel is 127.2. Detent 0 gives a top of 397.2 and detent 8 gives 270, with
      // equal steps between them even though the positions are unequal.
      const float fill = 1.0f - float(i) / float(last);
      const float top = bottom + fill * (gy - 0.018f * h - bottom) + 0.145f * h;
      expectTop(top);
      if (previous >= 0) {
        // Each detent must lower the top by more than 10 pixels. At this size the step is about
        // 15.9.
        EXPECT_LT(scene.TopIn(probe, testpack::kArc), previous - 10);
      }
      previous = scene.TopIn(probe, testpack::kArc);
      // On the detent: the lever mark of that kind, where the lever stands.
      EXPECT_FALSE(scene.Pixels(testpack::kLeverOnDetent).empty());
      EXPECT_TRUE(scene.Pixels(testpack::kLeverBetween).empty());
      // The lever mark moves with the position. At 600 pixels high, p = 0 puts it at 384 and p = 1
      // at 255.
      const float leverY = gy - 0.11f * h + float(1 - p) * 0.215f * h;
      EXPECT_TRUE(scene.Around(gx + 0.008f * w, leverY, testpack::kLeverOnDetent, 2));
    }
    // Between two detents the other mark, and the bar in between.
    Scene::Put(common::VarFlapsDetent, 4);
    // 0.3125 is halfway between detent 4 (0.25) and detent 5 (0.375). The bar should stop halfway
    // between their two heights.
    Scene::Put(common::VarFlapsPosition, 0.3125);
    scene.Clear();
    DrawFlapsGauge(scene.s, 2);
    EXPECT_TRUE(scene.Pixels(testpack::kLeverOnDetent).empty());
    EXPECT_FALSE(scene.Pixels(testpack::kLeverBetween).empty());
    // 4.5 of 8 steps, so the fill is 0.4375.
    const float fill = 1.0f - 4.5f / 8;
    expectTop(bottom + fill * (gy - 0.018f * h - bottom) + 0.145f * h);
  });
}

TEST(GaugePixels, N1ReadoutRedAbove100AndTheReferenceAboveIt) {
  testkit::RunIsolated([] {
    Scene scene;
    const float w = scene.width, h = scene.height;
    PlaceJetDials(scene.s);
    // Engine 1 is past 100 and engine 2 is below it, so one frame shows both colours.
    Scene::Put(common::VarEngine1N1, 112.0);
    Scene::Put(common::VarEngine2N1, 90.0);
    Scene::Put(common::VarEngine1Egt, 800.0);
    UpdateJetDialTargets(scene.s, 2);
    // At 0 frames a second these draws bring each needle and readout to its target.
    for (int i = 0; i < 60; ++i)
      for (std::size_t e = 0; e < 2; ++e) {
        DrawEngineDial(scene.s, scene.s.n1[e]);
        DrawEngineDial(scene.s, scene.s.egt[e]);
      }
    // The needle stops at 110 even though the N1 sent is 112.
    EXPECT_DOUBLE_EQ(scene.s.n1[0].needle, 110);
    // The EGT needle is on a 0..100 scale where 999 degrees is full scale: 800 reads about 80.08.
    EXPECT_NEAR(scene.s.egt[0].needle, 800.0 / 999 * 100, 1e-6);
    scene.Clear();
    DrawJetDialReadouts(scene.s, 2);
    scene.Save("readouts");
    // The readout sits right of and above its dial's centre. Each check looks within 3 pixels of
    // that point.
    const auto readout = [&](const DialRecord& d, testscene::gfx::Rgba8 colour) {
      return scene.Around(d.cx + 0.066f * w, d.cy + 0.024f * h, colour);
    };
    EXPECT_TRUE(readout(scene.s.n1[0], testscene::kRedText));
    EXPECT_FALSE(readout(scene.s.n1[0], testscene::kGreenText));
    EXPECT_TRUE(readout(scene.s.n1[1], testscene::kGreenText));
    EXPECT_FALSE(readout(scene.s.n1[1], testscene::kRedText));
    EXPECT_TRUE(readout(scene.s.egt[0], testscene::kWhiteText));
    // The reference number above each N1 readout is green for both engines.
    for (const DialRecord& d : {scene.s.n1[0], scene.s.n1[1]})
      EXPECT_TRUE(scene.Around(d.cx + 0.066f * w, d.cy + 0.057f * h, testscene::kGreenText));

    // The edge: 100.0 is still green, just above it red.
    scene.s.n1[0].readout = 100.05;
    scene.s.n1[1].readout = 100.0;
    scene.Clear();
    DrawJetDialReadouts(scene.s, 2);
    EXPECT_TRUE(readout(scene.s.n1[0], testscene::kRedText));
    EXPECT_TRUE(readout(scene.s.n1[1], testscene::kGreenText));
    EXPECT_FALSE(readout(scene.s.n1[1], testscene::kRedText));
  });
}

TEST(GaugePixels, OverlayLeavesOutEngines3And4ReadoutsAndTheCaptions) {
  testkit::RunIsolated([] {
    Scene scene;
    const float w = scene.width, h = scene.height;
    PlaceJetDials(scene.s);
    // True when any text colour lies near the point. This catches a readout whatever colour its
    // value gives it.
    const auto anyText = [&](float x, float y) {
      for (const auto& c : {testscene::kGreenText, testscene::kWhiteText, testscene::kRedText, testscene::kCyanText})
        if (scene.Around(x, y, c)) return true;
      return false;
    };
    // (3 * 0.1 + 0.2) gives 0.5 of the width: 325 pixels at the default 650.
    const float captionX = (3 * 0.1f + 0.2f) * w;
    for (bool overlay : {false, true}) {
      SCOPED_TRACE(overlay);
      scene.s.overlayShown = overlay;
      scene.Clear();
      DrawJetDialReadouts(scene.s, 4);
      for (std::size_t e = 0; e < 4; ++e) {
        // Engines 3 and 4 (e = 2 and 3) have their readouts only while the overlay is hidden.
        // Engines 1 and 2 always have theirs.
        const bool drawn = e < 2 || !overlay;
        EXPECT_EQ(anyText(scene.s.n1[e].cx + 0.066f * w, scene.s.n1[e].cy + 0.024f * h), drawn) << e;
        EXPECT_EQ(anyText(scene.s.egt[e].cx + 0.066f * w, scene.s.egt[e].cy + 0.024f * h), drawn) << e;
      }
      // The captions, cyan for the default B738 model, are drawn only without the overlay.
      EXPECT_EQ(scene.Around(captionX, 0.7f * h, testscene::kCyanText), !overlay);
      EXPECT_EQ(scene.Around(captionX + 0.01f * w, 0.5f * h, testscene::kCyanText), !overlay);
    }
  });
}

TEST(GaugePixels, DialCaptionsCyanForTheB738GreenOtherwiseAndCHTForTheC172) {
  testkit::RunIsolated([] {
    Scene scene;
    const float w = scene.width, h = scene.height;
    PlaceJetDials(scene.s);
    const float x = 0.3f * w, y = 0.7f * h;  // two engines
    struct Case {
      const char* model;
      testscene::gfx::Rgba8 colour;
      bool threeLetters;
    };
    // Only the B738 has cyan captions. The C172's caption must reach a glyph further left than the
    // others'.
    const Case cases[] = {{"B738", testscene::kCyanText, false},
                          {"A321", testscene::kGreenText, false},
                          {"C172", testscene::kGreenText, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.model);
      scene.s.model = c.model;
      scene.Clear();
      DrawJetDialReadouts(scene.s, 2);
      EXPECT_TRUE(scene.Around(x, y, c.colour));
      EXPECT_TRUE(scene.Around(x + 0.01f * w, 0.5f * h, c.colour));
      // "CHT" reaches a glyph further left than "N1".
      EXPECT_EQ(scene.Around(x - 0.05f * w, y, c.colour, 1), c.threeLetters);
    }
  });
}

TEST(GaugePixels, ValueRowsByEngineCountWithTheirColours) {
  testkit::RunIsolated([] {
    Scene scene;
    const float w = scene.width, h = scene.height;
    // Engine 1's N2 is above 100, so its value is red. The other engines are at 90 and white.
    Scene::Put(common::VarEngine1N2, 105.0);
    for (int var : {common::VarEngine2N2, common::VarEngine3N2, common::VarEngine4N2}) Scene::Put(var, 90.0);
    // At 650 pixels high the N2 row is at about 279.5 and the pressure row, two rows of 0.032
    // lower, at about 237.9.
    const float n2 = 0.43f * h, press = (0.43f - 2 * 0.032f) * h;
    struct Case {
      const char* model;
      int engines;
      std::vector<float> columns;
      float caption;
      testscene::gfx::Rgba8 captionColour;
    };
    // The B738 has two columns of its own. The three- and four-engine layouts start at 0.35 of the
    // width and step 0.1 per engine.
    const Case cases[] = {{"B738", 2, {0.21f, 0.45f}, 0.32f, testscene::kCyanText},
                          {"B744", 4, {0.35f, 0.45f, 0.55f, 0.65f}, 0.2f, testscene::kWhiteText},
                          {"LJ45", 3, {0.35f, 0.45f, 0.55f}, 0.2f, testscene::kWhiteText}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.model);
      scene.s.model = c.model;
      // Focus is off first, so the TAT takes the captions' colour before the focused check below.
      scene.s.focused = false;
      scene.Clear();
      DrawEngineColumns(scene.s, c.engines);
      DrawFuelTotal(scene.s);
      scene.Save(std::string("rows_") + c.model);
      EXPECT_TRUE(scene.Around(c.columns[0] * w, n2, testscene::kRedText));  // N2 above 100
      for (std::size_t e = 1; e < c.columns.size(); ++e) {
        EXPECT_TRUE(scene.Around(c.columns[e] * w, n2, testscene::kWhiteText)) << e;
        EXPECT_FALSE(scene.Around(c.columns[e] * w, n2, testscene::kRedText)) << e;
      }
      if (c.engines < 4) {
        // With fewer than four engines, nothing white may sit where a fourth column would be.
        EXPECT_FALSE(scene.Around(0.65f * w, n2, testscene::kWhiteText));
      }
      EXPECT_TRUE(scene.Around((c.caption + 0.02f) * w, press, c.captionColour));
      // TAT in the captions' colour, green while the window has the keyboard.
      EXPECT_TRUE(scene.Around(0.17f * w, 0.9f * h, c.captionColour));
      scene.s.focused = true;
      scene.Clear();
      DrawEngineColumns(scene.s, c.engines);
      EXPECT_TRUE(scene.Around(0.17f * w, 0.9f * h, testscene::kGreenText));
      // The cabin lines stay clear of the vibration row.
      scene.Clear();
      DrawPressurisation(scene.s);
      float top = 0;
      // The highest white pixel of the cabin lines, y up.
      for (const auto& [x, y] : scene.Pixels(testscene::kWhiteText)) top = std::max(top, y);
      // It must stay below 0.255 of the height, the vibration row's top less a margin.
      EXPECT_LT(top, (0.27f - 0.015f) * h);
      EXPECT_TRUE(scene.Around(0.448f * w, 0.136f * h, testscene::kWhiteText));
      // The fuel total's background.
      scene.Clear();
      DrawFuelTotal(scene.s);
      // The pack gives the fuel total's background a colour of its own, so it is found by colour
      // here.
      EXPECT_TRUE(scene.Around(0.77f * w, 0.12f * h, testpack::kFuelTotal));
    }
  });
}

}  // namespace
}  // namespace engine
