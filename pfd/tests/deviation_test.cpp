// The ILS deviation scales and the angle-of-attack dial as computed: which receiver a
// scale follows and the flags it publishes, the localizer's expanded or normal scale, the
// pointers' filters and places, the dial's needle, readout and flap mark, and the guards
// against what the network may send.
#include "pfd/deviation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/text.h"
#include "pfd/aoa.h"
#include "pfd/speed.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

// NaN and infinity stand for what the network may send in the input-guard cases further down.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDegree = std::numbers::pi / 180;
// The window is a 600 by 600 square. Every place below is a fraction of the width or height times
// these.
constexpr float kW = 600, kH = 600;

PfdTextures Textures() {
  PfdTextures t;
  t.parts = 13;
  return t;
}

// When both receivers have the beam, NAV1 is followed. NAV2 is followed only when NAV1 has none.
TEST(DeviationScale, FollowsTheFirstReceiverWithTheBeamAndPublishesIt) {
  struct Case {
    int nav1, nav2;  // localizer (and glideslope) received
    int receiver;    // the one followed, 0 none
  };
  const Case cases[] = {{1, 1, 1}, {1, 0, 1}, {0, 1, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "NAV1 " << c.nav1 << " NAV2 " << c.nav2);
    EXPECT_EQ(ScaleReceiver(c.nav1, c.nav2), c.receiver);
    DeviationInputs in;
    in.nav1LocalizerValid = in.nav1GlideslopeValid = c.nav1;
    in.nav2LocalizerValid = in.nav2GlideslopeValid = c.nav2;
    // At 0 frames a second the localizer takes the new value at once, at 50 units a dot with the
    // sign turned: 25 / -50 = -0.5 and -100 / -50 = 2.
    in.nav1Localizer = 25, in.nav2Localizer = -100;  // 0.5 dot and 2 dots
    // The glideslope counts 55 units a dot: 55 is one dot and -110 is minus two.
    in.nav1Glideslope = 55, in.nav2Glideslope = -110;
    // At 1000 ft, only the dots decide whether the localizer scale is expanded.
    in.radioAltitude = 1000;
    DeviationState s;
    // The flags start opposite to what is expected, so the checks show that StepDeviation writes
    // both of them.
    IlsFlags flags{!c.receiver, !c.receiver};  // whatever they were before
    StepDeviation(s, in, 0, flags);
    EXPECT_EQ(flags.localizerValid, c.receiver != 0);
    EXPECT_EQ(flags.glideslopeValid, c.receiver != 0);
    // L = deviation / -50 at 0 frames a second; G moves 20 percent of the way to deviation / 55.
    const double L = c.receiver == 1 ? -0.5 : c.receiver == 2 ? 2.0 : 0.0;
    const double G = c.receiver == 1 ? 0.2 : c.receiver == 2 ? -0.4 : 0.0;
    EXPECT_NEAR(s.localizer, L, 1e-9);
    EXPECT_NEAR(s.glideslope, G, 1e-9);
    const DeviationPicture p = ComposeDeviation(s, in, flags, Textures(), kW, kH);
    EXPECT_EQ(p.localizer, c.receiver != 0);
    EXPECT_EQ(p.glideslope, c.receiver != 0);
    // With no receiver followed, nothing at all is drawn.
    if (c.receiver == 0) {
      EXPECT_TRUE(p.sprites.empty());
    }
  }
  // A localizer alone: the localizer scale without the glideslope's.
  DeviationInputs in;
  // Only a localizer is valid, on NAV2. That is enough for NAV2 to be followed, while the
  // glideslope flag stays off.
  in.nav2LocalizerValid = 1;
  DeviationState s;
  IlsFlags flags;
  StepDeviation(s, in, 0, flags);
  EXPECT_TRUE(flags.localizerValid);
  EXPECT_FALSE(flags.glideslopeValid);
  const DeviationPicture p = ComposeDeviation(s, in, flags, Textures(), kW, kH);
  EXPECT_TRUE(p.localizer);
  EXPECT_FALSE(p.glideslope);
}

// The scale is expanded within 0.625 dots either way, or below 200 ft at any deviation. For
// example, 0.63 dots at 1000 ft is normal, 1 dot at 199.9 ft is expanded, and 1 dot at 200 ft is
// normal.
TEST(DeviationScale, LocalizerExpandedNearTheBeamOrLow) {
  struct Case {
    double radioAltitude, dots;
    bool expanded;
  };
  const Case cases[] = {{1000, 0.5, true},   {1000, -0.5, true},  {1000, 1, false}, {1000, -1, false},
                        {1000, 0.625, true}, {1000, 0.63, false}, {199, 2.5, true}, {199.9, -1, true},
                        {200, 1, false},     {0, 2, true},        {2500, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radioAltitude << " ft, " << c.dots << " dots");
    EXPECT_EQ(ExpandedLocalizerScale(c.radioAltitude, c.dots), c.expanded);
    DeviationInputs in;
    in.nav1LocalizerValid = 1;
    // Dots become needle units at -50 a dot: 0.5 dots is -25.
    in.nav1Localizer = c.dots * -50;
    in.radioAltitude = c.radioAltitude;
    DeviationState s;
    IlsFlags flags;
    StepDeviation(s, in, 0, flags);
    const DeviationPicture p = ComposeDeviation(s, in, flags, Textures(), kW, kH);
    EXPECT_EQ(p.expanded, c.expanded);
    // Normal: four dots (none at the centre), the centre line, the pointer. Expanded: two marks.
    ASSERT_EQ(p.sprites.size(), c.expanded ? 4u : 6u);
    // The localizer scale's left edge is at 153 px, and the scale is 0.42 w (252 px) wide.
    const float x0 = 0.255f * kW;
    if (c.expanded) {
      // The two expanded marks sit a quarter and three quarters across the scale, at 153 + 63 and
      // 153 + 189 px.
      EXPECT_NEAR(p.sprites[0].x, x0 + 0.105 * kW, 1e-3);
      EXPECT_NEAR(p.sprites[1].x, x0 + 0.315 * kW, 1e-3);
      EXPECT_FLOAT_EQ(p.sprites[0].v, 0.473f);
    } else {
      for (int k = 0; k < 4; ++k) {
        // i skips 2, the centre. The dots fall at i = 0, 1, 3, 4, that is 25.2 + 50.4 i px right
        // of the edge. i = 2 would land on the centre line at 0.21 w.
        const int i = k < 2 ? k : k + 1;
        EXPECT_NEAR(p.sprites[std::size_t(k)].x, x0 + 0.042 * kW + i * 0.084 * kW, 1e-3) << i;
        EXPECT_FLOAT_EQ(p.sprites[std::size_t(k)].v, 0.77f);
      }
    }
    for (const Sprite& sprite : p.sprites) EXPECT_NEAR(sprite.y, 0.265 * kH, 1e-3);
    // Sprites come in a fixed order: the marks or dots, then the centre line, then the pointer
    // last.
    const Sprite& centre = p.sprites[p.sprites.size() - 2];
    EXPECT_NEAR(centre.x, x0 + 0.21 * kW, 1e-3);
    EXPECT_NEAR(centre.sizeX, 0.01 * kW, 1e-3);
  }
}

TEST(DeviationScale, PointersWhereTheDeviationPutsThem) {
  struct Case {
    double radioAltitude, localizer;  // needle units, 50 a dot
    double x;                         // fraction of the width
  };
  // Normal: x0 + (2.5 - L) / 5 x 0.42 w; expanded, L within -1..1: x0 + (1 - L) x 0.5 x 0.42 w.
  // A course to the right (positive) puts the pointer right of the centre.
  const Case loc[] = {{1000, 50, 0.255 + 3.5 / 5 * 0.42}, {1000, -50, 0.255 + 1.5 / 5 * 0.42},  {1000, -125, 0.255},
                      {1000, 125, 0.255 + 0.42},          {1000, 25, 0.255 + 1.5 * 0.5 * 0.42}, {1000, 0, 0.255 + 0.21},
                      {100, 100, 0.255 + 0.42},           {100, -40, 0.255 + 0.2 * 0.5 * 0.42}};
  // Each expected x follows the formulas above, with L = localizer / -50. For example, 50 gives L
  // = -1, so x = 0.255 + 3.5/5 x 0.42. At 100 ft, 100 gives L = -2, which the expanded scale holds
  // at -1, so x = 0.255 + 0.42.
  for (const Case& c : loc) {
    DeviationInputs in;
    in.nav1LocalizerValid = 1;
    in.nav1Localizer = c.localizer;
    in.radioAltitude = c.radioAltitude;
    DeviationState s;
    IlsFlags flags;
    StepDeviation(s, in, 0, flags);
    const Sprite pointer = ComposeDeviation(s, in, flags, Textures(), kW, kH).sprites.back();
    EXPECT_NEAR(pointer.x, c.x * kW, 1e-3) << c.radioAltitude << " ft, " << c.localizer;
    EXPECT_NEAR(pointer.sizeX, 0.035 * kW, 1e-3);
    EXPECT_NEAR(pointer.sizeY, 0.025 * kH, 1e-3);
  }
  // Glideslope, after the filter has settled: y0 + (2.5 - G) / 5 x 0.43 h, G = deviation / 55.
  struct GsCase {
    double deviation, y;
  };
  // G = deviation / 55. For example, 55 gives G = 1, so y = 0.305 + 1.5/5 x 0.43. The value -110
  // gives G = -2, so y = 0.305 + 4.5/5 x 0.43.
  const GsCase gs[] = {{0, 0.305 + 0.215}, {55, 0.305 + 1.5 / 5 * 0.43}, {-110, 0.305 + 4.5 / 5 * 0.43}};
  for (const GsCase& c : gs) {
    DeviationInputs in;
    in.nav2GlideslopeValid = 1;
    in.nav2Glideslope = c.deviation;
    DeviationState s;
    IlsFlags flags;
    // At 20 frames a second, 200 steps leave 0.8^200 of the start, so the glideslope has settled
    // on the target for the exact checks.
    for (int frame = 0; frame < 200; ++frame) StepDeviation(s, in, 20, flags);
    const DeviationPicture p = ComposeDeviation(s, in, flags, Textures(), kW, kH);
    ASSERT_EQ(p.sprites.size(), 6u);
    for (int k = 0; k < 4; ++k) {
      const int i = k < 2 ? k : k + 1;
      // The glideslope dots stand in a column at 0.695 w. They rise 0.086 h apart from 0.043 h
      // above the scale's bottom, again skipping the centre.
      EXPECT_NEAR(p.sprites[std::size_t(k)].y, (0.305 + 0.043 + i * 0.086) * kH, 1e-3);
      EXPECT_NEAR(p.sprites[std::size_t(k)].x, 0.695 * kW, 1e-3);
    }
    // The centre line sits halfway up the scale, at 0.305 + 0.215 of the height.
    EXPECT_NEAR(p.sprites[4].y, (0.305 + 0.043 + 2 * 0.086) * kH, 1e-3);
    EXPECT_NEAR(p.sprites[5].x, 0.697 * kW, 1e-3);
    EXPECT_NEAR(p.sprites[5].y, c.y * kH, 1e-3) << c.deviation;
    EXPECT_NEAR(p.sprites[5].sizeY, 0.035 * kH, 1e-3);
  }
}

// At F frames a second the localizer moves 1/(F + 1) of the way, and the glideslope always moves
// 0.2. At 19, the first step gives 2/20 = 0.1 and 0.2 x 2 = 0.4. The second gives 0.1 + 1.9/20 =
// 0.195 and 0.4 + 0.2 x 1.6 = 0.72.
TEST(DeviationScale, LocalizerFollowsTheFrameRateTheGlideslopeTwentyPercentAFrame) {
  DeviationInputs in;
  in.nav1LocalizerValid = in.nav1GlideslopeValid = 1;
  in.nav1Localizer = -100;  // 2 dots
  in.nav1Glideslope = 110;  // 2 dots
  DeviationState s;
  IlsFlags flags;
  StepDeviation(s, in, 19, flags);
  EXPECT_NEAR(s.localizer, 2.0 / 20, 1e-9);
  EXPECT_NEAR(s.glideslope, 0.4, 1e-9);
  StepDeviation(s, in, 19, flags);
  EXPECT_NEAR(s.localizer, 0.1 + 1.9 / 20, 1e-9);
  EXPECT_NEAR(s.glideslope, 0.4 + 0.2 * 1.6, 1e-9);
}

TEST(DeviationInputsFromTheNetwork, NonFiniteOrHugeDeviationsAreMadeSafe) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    const std::pair<int, double> network[] = {{common::VarNav1LocalizerDeviation, kNaN},
                                              {common::VarNav2LocalizerDeviation, 1e300},
                                              {common::VarNav1GlideslopeDeviation, -kInf},
                                              {common::VarNav2GlideslopeDeviation, -1e9},
                                              {common::VarRadioAltitude, kNaN}};
    // Each value is written to both tables, so ReadDeviationInputs meets it whichever of them it
    // reads.
    for (const auto& [index, value] : network)
      common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
    for (const int index : {common::VarNav1LocalizerValid, common::VarNav2LocalizerValid,
                            common::VarNav1GlideslopeValid, common::VarNav2GlideslopeValid})
      common::ReaderCopy[std::size_t(index)].IntValue = common::LiveTable[std::size_t(index)].IntValue = 1;
    DeviationInputs in = ReadDeviationInputs();
    // NaN and -infinity become 0, while 1e300 and -1e9 are held to ±127. Values that are not
    // finite are zeroed rather than held at the limit.
    EXPECT_EQ(in.nav1Localizer, 0);
    EXPECT_EQ(in.nav2Localizer, 127);
    EXPECT_EQ(in.nav1Glideslope, 0);
    EXPECT_EQ(in.nav2Glideslope, -127);
    EXPECT_EQ(in.radioAltitude, 0);
    EXPECT_EQ(in.nav1LocalizerValid, 1);
    // Whatever came in, the pointers stay on their scales (within the needles' full throw).
    in.nav1LocalizerValid = in.nav1GlideslopeValid = 0;
    in.radioAltitude = 1000;
    DeviationState s;
    IlsFlags flags;
    for (int frame = 0; frame < 200; ++frame) StepDeviation(s, in, 20, flags);
    const DeviationPicture p = ComposeDeviation(s, in, flags, Textures(), kW, kH);
    // Both scales are drawn, six sprites each, with the pointers at 5 and 11.
    ASSERT_EQ(p.sprites.size(), 12u);
    // 127 units is 2.54 dots, so L = -2.54 and x = 0.255 + 5.04/5 x 0.42 ≈ 0.678 w. That is just
    // past the scale's right end.
    EXPECT_NEAR(p.sprites[5].x, (0.255 + (2.5 + 127.0 / 50) / 5 * 0.42) * kW, 0.01);
    // G = -127/55 ≈ -2.31, so y ≈ 0.305 + 4.81/5 x 0.43 ≈ 0.719 h.
    EXPECT_NEAR(p.sprites[11].y, (0.305 + (2.5 + 127.0 / 55) / 5 * 0.43) * kH, 0.01);
  });
}

// ---------------------------------------------------------------------------------------
// The angle-of-attack dial.

TEST(AoaDial, AngleShownFrom80KnotsWithinTheDial) {
  // The angle is shown only from 80 kt. Below that, or when the angle or speed is NaN, it reads 0.
  struct Case {
    double radians, groundSpeed;
    double degrees;  // x 57.324840764331206, limited to -6..21; 0 below 80 kt
    const char* readout;
  };
  // Worked values: 0.1 rad x 57.32 = 5.73, shown " 5.7". 1.0 rad is 57.3, held to 21. -0.2 rad is
  // -11.5, held to -6. The readout is four characters wide, with a space before a single digit.
  const Case cases[] = {{0.1, 79.9, 0, " 0.0"},
                        {0.1, 80, 5.7324840764331206, " 5.7"},
                        {0.05, 250, 2.8662420382165603, " 2.9"},
                        {1.0, 250, 21, "21.0"},
                        {-0.2, 250, -6, "-6.0"},
                        {-0.0, 250, 0, " 0.0"},
                        {kNaN, 250, 0, " 0.0"},
                        {0.1, kNaN, 0, " 0.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radians << " rad at " << c.groundSpeed << " kt");
    EXPECT_NEAR(ShownAngleOfAttack(c.radians, c.groundSpeed), c.degrees, 1e-9);
    AoaInputs in;
    in.angleOfAttack = c.radians;
    in.groundSpeed = c.groundSpeed;
    AoaState s;
    StepAoa(s, in, 0);
    // At 0 frames a second the needle jumps straight to 9 x degrees - 45. For example, 0° gives
    // -45, 21° gives 144, and -6° gives -99.
    EXPECT_NEAR(s.needle, 9 * c.degrees - 45, 1e-9);
    const AoaPicture p = ComposeAoa(s, in, kLevel, Textures(), kW, kH);
    ASSERT_TRUE(p.shown);
    EXPECT_EQ(p.readout.text, c.readout);
    EXPECT_NEAR(p.readout.x, 0.606 * kW, 1e-3);
    EXPECT_NEAR(p.readout.y, 0.805 * kH, 1e-3);
    EXPECT_FLOAT_EQ(p.readout.scale, 0.02f);
    EXPECT_EQ(p.readout.code, -display::kWhite);
    // The needle 0.021 w out from (0.621 w, 0.805 h), turned by its angle.
    const Sprite& needle = p.sprites.back();
    const double a = (9 * c.degrees - 45) * kDegree;
    EXPECT_NEAR(needle.degrees, 9 * c.degrees - 45, 1e-4);
    EXPECT_NEAR(needle.x, 0.621 * kW + 0.021 * kW * std::cos(a), 1e-3);
    EXPECT_NEAR(needle.y, 0.805 * kH + 0.021 * kW * std::sin(a), 1e-3);
  }
  // The needle moves with gain 1 / (F + 1); at rest it points at -45.
  EXPECT_EQ(AoaState{}.needle, -45);
  // The angle is exactly 10 shown degrees, so the target is 9 x 10 - 45 = 45.
  AoaInputs in;
  in.angleOfAttack = 10 / 57.324840764331206;
  in.groundSpeed = 150;
  AoaState s;
  // At F = 9 the gain is 1/10: from -45 the needle moves 90 / 10 = 9, to -36.
  StepAoa(s, in, 9);
  EXPECT_NEAR(s.needle, -45 + (45 - -45) / 10.0, 1e-9);  // towards 9 x 10 - 45
}

TEST(AoaDial, FlapMarkOnTheApproachWithFlapsOutAndMoving) {
  struct Case {
    int phase;
    double flaps, groundSpeed;
    bool shown;
  };
  // The mark shows only when level or descending, with flaps at 0.499 or more and ground speed at
  // 50 kt or more. Each case sits just either side of one of these limits.
  const Case cases[] = {{kAscending, 1, 140, false}, {kDescending, 0.498, 140, false}, {kDescending, 0.499, 140, true},
                        {kLevel, 1, 140, true},      {kDescending, 1, 49, false},      {kDescending, 1, 50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " flaps " << c.flaps << " at " << c.groundSpeed);
    AoaInputs in;
    in.flapsPosition = c.flaps;
    in.groundSpeed = c.groundSpeed;
    const AoaPicture p = ComposeAoa(AoaState{}, in, c.phase, Textures(), kW, kH);
    ASSERT_EQ(p.flapMark.has_value(), c.shown);
    // The sprites are the dial and the needle, with the flap mark as a third when it shows.
    EXPECT_EQ(p.sprites.size(), c.shown ? 3u : 2u);
    if (!c.shown) continue;
    // 0.045 w out from (0.62 w, 0.804 h), turned by 70 x flaps - 30.
    const double degrees = 70 * c.flaps - 30, a = degrees * kDegree;
    EXPECT_NEAR(p.flapMark->degrees, degrees, 1e-4);
    EXPECT_NEAR(p.flapMark->x, 0.62 * kW + 0.045 * kW * std::cos(a), 1e-3);
    EXPECT_NEAR(p.flapMark->y, 0.804 * kH + 0.045 * kW * std::sin(a), 1e-3);
  }
  // The dial itself.
  const AoaPicture p = ComposeAoa(AoaState{}, AoaInputs{}, kLevel, Textures(), kW, kH);
  // The dial is centred at (0.62 w, 0.81 h) and is 0.09 w wide.
  EXPECT_NEAR(p.sprites[0].x, 0.62 * kW, 1e-3);
  EXPECT_NEAR(p.sprites[0].y, 0.81 * kH, 1e-3);
  EXPECT_NEAR(p.sprites[0].sizeX, 0.09 * kW, 1e-3);
}

TEST(AoaDial, HiddenWhileTheCountersStandThere) {
  // The dial is hidden when either counter, or both, is shown.
  for (const auto& [frame, net] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    AoaInputs in;
    in.showFrameStats = frame;
    in.showNetStats = net;
    const AoaPicture p = ComposeAoa(AoaState{}, in, kLevel, Textures(), kW, kH);
    EXPECT_FALSE(p.shown);
    EXPECT_TRUE(p.sprites.empty());
  }
}

TEST(AoaInputsFromTheNetwork, NonFiniteOrHugeValuesAreMadeSafe) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    const std::pair<int, double> network[] = {
        {common::VarAngleOfAttack, kInf}, {common::VarGroundSpeed, kNaN}, {common::VarFlapsPosition, 1e300}};
    for (const auto& [index, value] : network)
      common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
    // An infinite angle and a NaN speed become 0, and flaps of 1e300 are held at 1.
    const AoaInputs in = ReadAoaInputs();
    EXPECT_EQ(in.angleOfAttack, 0);
    EXPECT_EQ(in.groundSpeed, 0);
    EXPECT_EQ(in.flapsPosition, 1);
  });
}

}  // namespace
}  // namespace pfd
