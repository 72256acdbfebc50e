// The altitude tape, baro setting and vertical speed: the scale's table and readout, the
// tape's labels, the baro text per side and the filters, then frames drawn with the
// stand-in pack and with the real one and read back pixel by pixel.
#include "pfd/altitude.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "pfd/tests/box_reader.h"
#include "pfd/tests/test_pack.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

namespace gfx = platform::gfx;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PfdAltitudeVsi, SegmentOfEveryRangeWithItsLowerBoundIncluded) {
  const std::pair<double, int> cases[] = {
      {1000, 0}, {600, 0},  {400, 0},  {399.9, 1}, {200, 1},   {199.9, 2}, {150, 2},   {149, 3},   {100, 3},
      {99, 4},   {50, 4},   {49, 5},   {0, 5},     {-0.1, 6},  {-50, 6},   {-50.1, 7}, {-100, 7},  {-101, 8},
      {-150, 8}, {-151, 9}, {-200, 9}, {-201, 10}, {-400, 10}, {-401, 11}, {-599, 11}, {-600, 11}, {-5000, 11},
  };
  for (const auto& [value, segment] : cases) EXPECT_EQ(VsiSegment(value), segment) << value;
}

TEST(PfdAltitudeVsi, NeedleAndMarkerInterpolateBetweenRows) {
  struct Case {
    double value, x, y, degrees, markerY;
  };
  const Case cases[] = {
      {600, 0.92, 0.66, -67, 0.277},  // the top row itself: 6000 ft/min
      {500, 0.9225, 0.6485, -65, 0.2885},
      {400, 0.925, 0.637, -63, 0.3},
      {300, 0.9275, 0.6275, -60.5, 0.312},
      {175, 0.935, 0.6025, -51.5, 0.343},
      {125, 0.9425, 0.572, -39, 0.381},
      {75, 0.95, 0.546, -24.5, 0.42},
      {25, 0.9575, 0.523, -8, 0.459},
      {0, 0.96, 0.511, 0, 0.478},  // level
      {-25, 0.9575, 0.499, 8, 0.497},
      {-75, 0.95, 0.476, 24.5, 0.536},
      {-125, 0.9425, 0.45, 39, 0.575},
      {-175, 0.935, 0.4195, 51.5, 0.613},
      {-300, 0.9275, 0.3945, 60.5, 0.644},
      {-500, 0.9225, 0.3735, 65, 0.6675},
      {-599, 0.920025, 0.362115, 66.98, 0.678885},  // where the needle stops
      {-600, 0.92, 0.362, 67, 0.679},
  };
  for (const Case& c : cases) {
    const VsiRow r = InterpolateVsi(c.value);
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(r.x, c.x, 1e-9);
    EXPECT_NEAR(r.y, c.y, 1e-9);
    EXPECT_NEAR(r.degrees, c.degrees, 1e-9);
    EXPECT_NEAR(r.markerY, c.markerY, 1e-9);
  }
}

TEST(PfdAltitudeVsi, ReadoutFrom400FeetAMinuteAboveOrBelowTheScale) {
  struct Case {
    double needle;  // tens of ft/min
    const char* text;
    double y;
  };
  const Case cases[] = {
      {39, "", 0},           {39.9, "", 0}, {40, "400", 0.74}, {41.7, "410", 0.74}, {123.45, "1230", 0.74},
      {600, "6000", 0.74},   {0, "", 0},    {-39.9, "", 0},    {-40, "400", 0.277}, {-152.9, "1520", 0.277},
      {-599, "5990", 0.277},
  };
  for (const Case& c : cases) {
    const VsReadout r = VerticalSpeedReadout(c.needle);
    EXPECT_EQ(r.text, c.text) << c.needle;
    if (*c.text) {
      EXPECT_DOUBLE_EQ(r.y, c.y) << c.needle;
    }
  }
}

TEST(PfdAltitudeTape, LabelsEvery200FeetNegativeRowsAndTheThousands) {
  struct Case {
    long row;
    const char *hundreds, *thousands;
  };
  const Case cases[] = {
      {-500, " -500", ""},    {-400, " -400", ""},    {-100, " -100", ""},  // below zero every row
      {0, "    0", ""},       {100, "", ""},          {200, "  200", ""},     {800, "  800", ""},    {900, "", ""},
      {1000, "  000", " 1"},  {1200, "  200", " 1"},  {8400, "  400", " 8"},  {9800, "  800", " 9"}, {9900, "", ""},
      {10000, "  000", "10"}, {10200, "  200", "10"}, {99800, "  800", "99"}, {99900, "", ""},       {100000, "", ""},
  };
  for (const Case& c : cases) {
    const AltitudeLabel l = LabelOfRow(c.row);
    EXPECT_EQ(l.hundreds, c.hundreds) << c.row;
    EXPECT_EQ(l.thousands, c.thousands) << c.row;
  }
}

TEST(PfdAltitudeBaro, HectopascalsOrInchesAndWhereTheyEnd) {
  struct Case {
    double inHg;
    bool hpa;
    const char* text;
    double x;
  };
  const Case cases[] = {
      {29.92, false, "29.92", 0.82}, {29.92, true, "1013 MB", 0.9},  // 1013.2
      {30.12, true, "1020 MB", 0.9}, {28.5, false, "28.50", 0.82},   // 1019.98 rounds up
      {27.76, true, " 940 MB", 0.9}, {kNaN, false, " 0.00", 0.82},   // 940.06
      {kInf, true, "   0 MB", 0.9},
  };
  for (const Case& c : cases) {
    const BaroText b = BaroSetting(c.inHg, c.hpa);
    EXPECT_EQ(b.text, c.text) << c.inHg << " " << c.hpa;
    EXPECT_DOUBLE_EQ(b.x, c.x) << c.inHg;
  }
}

TEST(PfdAltitudeBaro, EachSideReadsOnlyItsOwnBit) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    struct Case {
      int bits;
      bool captain, firstOfficer;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
      common::ReaderCopy[common::VarBaroHpaBits].IntValue = common::LiveTable[common::VarBaroHpaBits].IntValue = c.bits;
      EXPECT_EQ(ReadAltitudeInputs(kCaptain).hectopascals, c.captain) << c.bits;
      EXPECT_EQ(ReadAltitudeInputs(kFirstOfficer).hectopascals, c.firstOfficer) << c.bits;
    }
  });
}

TEST(PfdAltitudeSanitising, NetworkNumbersAreFiniteAndBounded) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    const std::pair<int, double> network[] = {
        {common::VarAltitude, kNaN},          {common::VarMcpAltitude, kInf},    {common::VarVerticalSpeed, -1e300},
        {common::VarAltimeterSetting, -kInf}, {common::VarRadioAltitude, 1e308}, {common::VarHeightAboveGround, kNaN},
    };
    for (const auto& [index, value] : network)
      common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
    const AltitudeInputs in = ReadAltitudeInputs(kCaptain);
    for (double v : {in.altitude, in.mcpAltitude, in.verticalSpeed, in.mcpVerticalSpeed, in.altimeterInHg,
                     in.radioAltitude, in.heightAboveGround})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(in.altitude, 0);
    EXPECT_EQ(in.altimeterInHg, 0);
    EXPECT_LT(in.verticalSpeed, 0);

    // Whatever comes in, every figure drawn is finite and the needle stays on its scale.
    AltitudeState s;
    const AltitudeFrame f = ComputeAltitude(s, in, 20);
    for (double v : {f.tapeFeet, f.bugY, f.minimumsY, f.needle.x, f.needle.y, f.needle.degrees, f.markerY})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(f.needle.y, 0.362 - 1e-9);
  });
}

// Texts of a frame by position: the first whose anchor is (x, y).
const TextItem* TextAt(const AltitudeFrame& f, float x, float y) {
  for (const TextItem& t : f.texts)
    if (std::abs(t.x - x) < 1e-6f && std::abs(t.y - y) < 1e-6f) return &t;
  return nullptr;
}

TEST(PfdAltitudeLayout, ReadoutFillerBugMinimumsAndSelectedAltitude) {
  struct Case {
    double altitude;
    const char *hundreds, *thousands;
    bool filler;
  };
  // The hundreds turn where the drum (20 ft a value) is halfway from 80 to 00; the filler
  // stands beside single-digit thousands.
  const Case readouts[] = {{8480, "4", " 8", true},   {8500, "5", " 8", true},   {8489, "4", " 8", true},
                           {8490, "5", " 8", true},   {9989, "9", " 9", true},   {9990, "0", "10", false},
                           {9994, "0", "10", false},  {9995, "0", "10", false},  {10000, "0", "10", false},
                           {10089, "0", "10", false}, {10090, "1", "10", false}, {0, "0", " 0", true}};
  for (const Case& c : readouts) {
    AltitudeState s;
    AltitudeInputs in;
    in.altitude = c.altitude;
    const AltitudeFrame f = ComputeAltitude(s, in, 0);
    SCOPED_TRACE(c.altitude);
    ASSERT_NE(TextAt(f, 0.817f, 0.507f), nullptr);
    EXPECT_EQ(TextAt(f, 0.817f, 0.507f)->text, c.hundreds);
    ASSERT_NE(TextAt(f, 0.797f, 0.51f), nullptr);
    EXPECT_EQ(TextAt(f, 0.797f, 0.51f)->text, c.thousands);
    EXPECT_EQ(f.filler, c.filler);
    EXPECT_DOUBLE_EQ(f.tapeFeet, c.altitude - 100 * std::floor(c.altitude / 100));
  }

  // The bug parks at the top more than 420 ft above, at the bottom more than 410 below,
  // and in between moves a tenth of the way each frame.
  struct Bug {
    double selected, y;
  };
  const Bug bugs[] = {{8500, 0.861},
                      {8421, 0.861},
                      {7589, 0.18},
                      {8420, 0.18 + (0.18 + 830.0 / 850 * 0.681 - 0.18) / 10},
                      {8000, 0.18 + (0.18 + 410.0 / 850 * 0.681 - 0.18) / 10}};
  for (const Bug& b : bugs) {
    AltitudeState s;
    AltitudeInputs in;
    in.altitude = 8000;
    in.mcpAltitude = b.selected;
    EXPECT_NEAR(ComputeAltitude(s, in, 0).bugY, b.y, 1e-9) << b.selected;
  }

  // Minimums: hidden beyond 460 ft either way of the height above ground.
  const std::array<std::array<double, 3>, 5> minimums = {
      {{700, 200, 0}, {660, 200, 1}, {200, 200, 1}, {0, 461, 0}, {400, 200, 1}}};
  for (const auto& [height, minimum, shown] : minimums) {
    AltitudeState s;
    AltitudeInputs in;
    in.heightAboveGround = height;
    in.minimums = int(minimum);
    const AltitudeFrame f = ComputeAltitude(s, in, 0);
    EXPECT_EQ(f.minimums, shown == 1) << height << " above, minimums " << minimum;
    if (shown == 1) {
      EXPECT_NEAR(f.minimumsY, 0.514 - (height - minimum) * 0.0008, 1e-9);
    }
  }

  // The selected altitude over the tape.
  struct Selected {
    double feet;
    const char *low, *high;
    float highX;
  };
  const Selected selected[] = {{999.4, "999", "", 0},
                               {1000, "000", "1", 0.835f - 0.063f},
                               {7300, "300", "7", 0.835f - 0.066f},
                               {12340, "340", "12", 0.835f - 0.07f},
                               {-50, "0", "", 0}};
  for (const Selected& c : selected) {
    AltitudeState s;
    AltitudeInputs in;
    in.mcpAltitude = c.feet;
    const AltitudeFrame f = ComputeAltitude(s, in, 0);
    SCOPED_TRACE(c.feet);
    if (*c.high == 0) {
      ASSERT_NE(TextAt(f, 0.825f, 0.87f), nullptr);
      EXPECT_EQ(TextAt(f, 0.825f, 0.87f)->text, c.low);
      EXPECT_EQ(TextAt(f, 0.825f, 0.87f)->code, display::kMagenta);
    } else {
      ASSERT_NE(TextAt(f, 0.835f, 0.87f), nullptr);
      EXPECT_EQ(TextAt(f, 0.835f, 0.87f)->text, c.low);
      ASSERT_NE(TextAt(f, c.highX, 0.874f), nullptr);
      EXPECT_EQ(TextAt(f, c.highX, 0.874f)->text, c.high);
      EXPECT_EQ(TextAt(f, c.highX, 0.874f)->scale, 0.035f);
    }
  }
}

TEST(PfdAltitudeLayout, NeedleAndReadoutFollowTheVerticalSpeed) {
  struct Case {
    double feetPerSecond;
    double x, y, degrees;
    const char* readout;
    float readoutY;
  };
  const Case cases[] = {
      {100, 0.92, 0.66, -67, "6000", 0.74f},    // 6000 ft/min: row 0
      {1000, 0.92, 0.66, -67, "60000", 0.74f},  // beyond: the needle held at row 0, the readout not
      {0, 0.96, 0.511, 0, "", 0},
      {6.5, 0.9561, 0.52972, -12.48, "", 0},  // 390 ft/min: no readout
      {400.0 / 60, 0.956, 0.5302, -12.8, "400", 0.74f},
      {-400.0 / 60, 0.956, 0.4918, 12.8, "400", 0.277f},
      {-1000, 0.920025, 0.362115, 66.98, "60000", 0.277f},  // the needle held at -599
      {-100, 0.920025, 0.362115, 66.98, "6000", 0.277f},    // not the needle's -5990
  };
  for (const Case& c : cases) {
    AltitudeState s;
    AltitudeInputs in;
    in.verticalSpeed = c.feetPerSecond;
    const AltitudeFrame f = ComputeAltitude(s, in, 0);
    SCOPED_TRACE(c.feetPerSecond);
    EXPECT_NEAR(f.needle.x, c.x, 1e-6);
    EXPECT_NEAR(f.needle.y, c.y, 1e-6);
    EXPECT_NEAR(f.needle.degrees, c.degrees, 1e-6);
    const TextItem* above = TextAt(f, 0.9f, 0.74f);
    const TextItem* below = TextAt(f, 0.9f, 0.277f);
    const TextItem* shown = above ? above : below;
    if (*c.readout == 0) {
      EXPECT_EQ(shown, nullptr);
    } else {
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->text, c.readout);
      EXPECT_EQ(shown->y, c.readoutY);
    }
  }
}

TEST(PfdAltitudeSmoothing, SelectedVerticalSpeedSettlesEvenAtZeroOrOneFramePerSecond) {
  AltitudeInputs in;
  in.mcpVerticalSpeed = 1500;
  in.verticalSpeed = 25;
  in.altitude = 5000;
  // Gain 2 uncapped would swing the marker past its target and back, growing at 0 fps.
  for (int fps : {0, 1, 2}) {
    AltitudeState s;
    for (int frame = 0; frame < 100; ++frame) {
      ComputeAltitude(s, in, fps);
      EXPECT_LE(s.selectedVs, 1500 + 1e-9) << fps << " fps, frame " << frame;
    }
    EXPECT_NEAR(s.selectedVs, 1500, 1e-6) << fps;
    EXPECT_NEAR(s.needle, 150, 1e-6) << fps;
    EXPECT_NEAR(s.tape, 5000, 1e-6) << fps;
  }
  // At 20 frames a second: 2/21 of the gap for the marker, 1/21 for the others.
  AltitudeState s;
  ComputeAltitude(s, in, 20);
  EXPECT_NEAR(s.selectedVs, 1500 * 2.0 / 21, 1e-9);
  EXPECT_NEAR(s.needle, 150.0 / 21, 1e-9);
  EXPECT_NEAR(s.tape, 5000.0 / 21, 1e-9);
  // The marker for +1500 ft/min sits at the value 5 - 150 = -145, a tenth of the way from
  // the -150 row to the -100 row.
  for (int frame = 0; frame < 400; ++frame) ComputeAltitude(s, in, 20);
  EXPECT_NEAR(ComputeAltitude(s, in, 20).markerY, 0.556 + 45.0 / 50 * (0.594 - 0.556), 1e-6);
}

// ---------------------------------------------------------------------------------------
// Frames, 600 x 600, at 0 frames a second (every filter reaches its target in one frame).

constexpr int kSize = 600;

int RowOf(double yFraction) { return kSize - int(yFraction * kSize); }
int ColumnOf(double xFraction) { return int(xFraction * kSize); }

using boxread::IsWhite;
bool IsGreen(gfx::Rgba8 p) { return p.g > 120 && p.r < 100 && p.b < 100; }

struct Frame {
  testkit::ScratchDir dir;
  PfdWindow window;
  PfdTextures textures;
  explicit Frame(const std::string& pack) {
    common::OpenLog("Attiscope.log");
    display::InitWindowRecord(window.rec, kSize, kSize);
    EXPECT_EQ(display::InitDirect3D(window.rec), 0);
    std::string path = pack;
    if (path.empty()) {
      path = dir / "attiscope.dat";
      EXPECT_TRUE(testpack::WritePack(path));
    }
    EXPECT_TRUE(display::ReadResFile(0, window.rec, path, display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(textures), 0);
    display::InitFonts();
    WriteStencilMasks(window, textures);
  }
  const gfx::Target& Draw(const AltitudeInputs& in) {
    AltitudeState s;
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    display::BindTargetNoDepth(0);
    DrawAltitude(window.rec, s, textures, in, 0);
    return display::GetDisplayContext(0).device.target;
  }
  // Only the given texts, on black: what the frame should show where they stand.
  const gfx::Target& Texts(const std::vector<TextItem>& texts) {
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    display::BindTargetNoDepth(0);
    for (const TextItem& t : texts)
      display::DrawString(window.rec, t.text, t.scale, t.x * float(kSize), t.y * float(kSize), t.code);
    return display::GetDisplayContext(0).device.target;
  }
};

// Pixels of a window rectangle (fractions: left, right, bottom, top) as a mask of `is`.
std::vector<bool> Mask(const gfx::Target& t, double x0, double x1, double y0, double y1, bool (*is)(gfx::Rgba8)) {
  return boxread::Mask({kSize}, t, x0, x1, y0, y1, is);
}

int Count(const std::vector<bool>& m) { return int(std::count(m.begin(), m.end(), true)); }

using boxread::Mismatch;

TEST(PfdAltitudeFrame, DrumRollsTwoDigitsPer20FeetInTheBox) {
  testkit::RunIsolated([] {
    Frame frame("");
    // The stand-in drum's red is 256 x its v. At a whole hundred the box's centre shows
    // the drum's middle (v 0.5); at 8480 the drum has moved down 80 x 0.00123 of the height,
    // so the centre shows a point 0.0984 higher: v = 0.5 - 0.0984 / 0.5.
    struct Case {
      double altitude, red;
    };
    const Case cases[] = {{8500, 128},
                          {8480, 256 * (0.5 - 0.0984 / 0.5)},
                          {8420, 256 * (0.5 - 0.0246 / 0.5)},
                          {8400, 128},
                          {380, 256 * (0.5 - 0.0984 / 0.5)}};
    const int x = ColumnOf(0.83), row = RowOf(testpack::kDrumY);
    for (const Case& c : cases) {
      AltitudeInputs in;
      in.altitude = c.altitude;
      const gfx::Rgba8 p = gfx::PixelAt(frame.Draw(in), x, row);
      EXPECT_NEAR(p.r, c.red, 3.0) << c.altitude;
      EXPECT_EQ(p.g, 0) << c.altitude;
    }
  });
}

#ifdef PFD_PACK
TEST(PfdAltitudeFrame, RealPackBoxReads8480And8500) {
  testkit::RunIsolated([] {
    Frame frame(PFD_PACK);
    // The thousands and hundreds in the box are the texts at their places, white on black
    // (looked at inside the box's rim, left of the drum's window).
    struct Case {
      double altitude;
      const char *thousands, *hundreds;
    };
    const Case cases[] = {{8480, " 8", "4"}, {8500, " 8", "5"}};
    constexpr double kLeft = 0.745, kRight = 0.822, kBottom = 0.488, kTop = 0.532;
    for (const Case& c : cases) {
      AltitudeInputs in;
      in.altitude = c.altitude;
      const auto shown = Mask(frame.Draw(in), kLeft, kRight, kBottom, kTop, IsWhite);
      const auto wanted = Mask(frame.Texts({{c.thousands, 0.035f, 0.797f, 0.51f, display::kWhite},
                                            {c.hundreds, 0.024f, 0.817f, 0.507f, display::kWhite}}),
                               kLeft, kRight, kBottom, kTop, IsWhite);
      SCOPED_TRACE(c.altitude);
      EXPECT_GT(Count(wanted), 40);
      EXPECT_LT(Mismatch(shown, wanted), 0.1);
    }
    // The drum's window shows the same at the same last two digits, another at others
    // (looked at inside its side rims).
    constexpr double kDrumL = 0.831, kDrumR = 0.853, kDrumB = 0.475, kDrumT = 0.545;
    const auto drum = [&](double altitude) {
      AltitudeInputs in;
      in.altitude = altitude;
      return Mask(frame.Draw(in), kDrumL, kDrumR, kDrumB, kDrumT, IsWhite);
    };
    const auto d8480 = drum(8480), d8500 = drum(8500);
    EXPECT_GT(Count(d8480), 40);
    EXPECT_GT(Count(d8500), 40);
    EXPECT_LT(Mismatch(d8480, drum(380)), 0.02);
    EXPECT_LT(Mismatch(d8500, drum(1200)), 0.02);
    EXPECT_GT(Mismatch(d8480, d8500), 0.1);  // 20/00/80 against 00/80/60: much ink in common
  });
}

using boxread::InkJoinedTo;
using boxread::IsInk;

TEST(PfdAltitudeFrame, RealPackTapeLabelsStandClearOfTheTicks) {
  testkit::RunIsolated([] {
    Frame frame(PFD_PACK);
    // Negative rows and those below 1000 ft, the first two-digit thousands, the widest
    // ones, FL350 with its thousands bars, and the tape between rows.
    const double altitudes[] = {0, 500, 1000, 9994, 10000, 22200, 35000, 35140, 35400, 48850, 99800};
    // The tape's window, off the box and off the covers at its ends.
    const int left = ColumnOf(0.70), right = ColumnOf(0.86), top = RowOf(0.85), bottom = RowOf(0.19);
    const int tickColumn = ColumnOf(0.725);
    for (double altitude : altitudes) {
      SCOPED_TRACE(altitude);
      AltitudeInputs in;
      in.altitude = altitude;
      in.mcpAltitude = altitude + 1000;                // the bug parked above the tape
      in.radioAltitude = in.heightAboveGround = 5000;  // no ground or minimums marker
      AltitudeState s;
      const std::vector<TextItem> labels = ComputeAltitude(s, in, 0).labels;
      const gfx::Target drawn = frame.Draw(in);
      const gfx::Target& alone = frame.Texts(labels);

      std::vector<std::pair<int, int>> ticks;
      for (int row = top; row <= bottom; ++row)
        if (std::abs(row - RowOf(0.51)) > 0.06 * kSize && IsInk(gfx::PixelAt(drawn, tickColumn, row)))
          ticks.push_back({tickColumn, row});
      EXPECT_GE(ticks.size(), 7u) << "the tape's ticks";
      int labelInk = 0;
      for (int row = top; row <= bottom; ++row)
        for (int x = left; x <= right; ++x)
          labelInk += IsInk(gfx::PixelAt(alone, x, row)) && IsInk(gfx::PixelAt(drawn, x, row));
      EXPECT_GT(labelInk, 300) << "the labels on the tape";

      for (const auto& [x, row] : InkJoinedTo(drawn, ticks, left, right, top, bottom))
        ASSERT_FALSE(IsInk(gfx::PixelAt(alone, x, row))) << "a label touches a tick at (" << x << ", " << row << ")";
    }
  });
}

// The main box: the thousands and hundreds read inside its rims left of the drum, the drum
// in its window.
boxread::BoxReader MainBoxReader(Frame& frame) {
  const boxread::BoxPlaces places{{kSize},
                                  {"", 0.035f, 0.797f, 0.51f, display::kWhite},
                                  {"", 0.024f, 0.817f, 0.507f, display::kWhite},
                                  {0.745, 0.803, 0.488, 0.532},
                                  {0.805, 0.823, 0.488, 0.532},
                                  {0.831, 0.853, 0.473, 0.547},
                                  0.8415,
                                  0.51};
  return boxread::BoxReader(
      places, [&](const std::vector<TextItem>& texts) -> const gfx::Target& { return frame.Texts(texts); },
      [&](double altitude) -> const gfx::Target& {
        AltitudeInputs in;
        in.altitude = altitude;
        return frame.Draw(in);
      });
}

TEST(PfdAltitudeFrame, RealPackBoxReadsTheAltitudeAsItsDrumRoundsIt) {
  testkit::RunIsolated([] {
    Frame frame(PFD_PACK);
    const boxread::BoxReader reader = MainBoxReader(frame);
    // The drum shows every 20 ft; the box reads the altitude rounded to that, halfway up.
    const auto rounded = boxread::DrumRounded;
    const double altitudes[] = {9985,  9989, 9990, 9991, 9994, 9995,  9999,  10000, 10005, 10009,
                                10011, 8489, 8490, 8494, 8495, 35140, 35150, 35390, 35400, 0,
                                5,     11,   95,   -30,  480,  500,   505,   99880};
    for (double altitude : altitudes) {
      AltitudeInputs in;
      in.altitude = altitude;
      EXPECT_EQ(reader.Read(frame.Draw(in)), rounded(altitude)) << altitude;
    }
  });
}

TEST(PfdAltitudeFrame, RealPackBaroInHectopascalsOrInchesPerSide) {
  testkit::RunIsolated([] {
    Frame frame(PFD_PACK);
    common::InitDB();
    common::ReaderCopy[common::VarAltimeterSetting].DoubleValue =
        common::LiveTable[common::VarAltimeterSetting].DoubleValue = 29.92;
    // Bit 0 set: the captain's reads "1013 MB" ending at 0.9 w, the first officer's "29.92"
    // ending at 0.82 w.
    common::ReaderCopy[common::VarBaroHpaBits].IntValue = common::LiveTable[common::VarBaroHpaBits].IntValue = 1;
    constexpr double kLeft = 0.7, kRight = 0.95, kBottom = 0.125, kTop = 0.175;
    const std::pair<const Side*, TextItem> sides[] = {
        {&kCaptain, {"1013 MB", 0.029f, 0.9f, 0.15f, display::kGreen}},
        {&kFirstOfficer, {"29.92", 0.029f, 0.82f, 0.15f, display::kGreen}},
    };
    for (const auto& [side, text] : sides) {
      SCOPED_TRACE(side->tag);
      const auto shown = Mask(frame.Draw(ReadAltitudeInputs(*side)), kLeft, kRight, kBottom, kTop, IsGreen);
      const auto wanted = Mask(frame.Texts({text}), kLeft, kRight, kBottom, kTop, IsGreen);
      EXPECT_GT(Count(wanted), 60);
      EXPECT_LT(Mismatch(shown, wanted), 0.1);
      // Nothing green right of where the text ends.
      const auto beyond = Mask(frame.Draw(ReadAltitudeInputs(*side)), text.x + 0.012, kRight, kBottom, kTop, IsGreen);
      EXPECT_EQ(Count(beyond), 0);
    }
  });
}
#endif

}  // namespace
}  // namespace pfd
