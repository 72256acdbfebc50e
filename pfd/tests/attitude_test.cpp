// The attitude: its status word, autoland flag, minimums blink, ILS course and the
// smoothing, then frames drawn with a stand-in pack and read back pixel by pixel.
#include "pfd/attitude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "pfd/tests/ladder_ink.h"
#include "pfd/tests/test_pack.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

namespace gfx = platform::gfx;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PfdStatusWord, FollowsTheLinkThenTheAutopilot) {
  struct Case {
    bool link;
    int interface, sim;
    bool autoland;
    int autopilot, flightDirector;
    const char* word;
    float x;
    int code;
  };
  const Case cases[] = {
      {false, 1, 1, true, 1, 1, "NO COM", 0.525f, -5},  // the link goes first, whatever else
      {false, 0, 0, false, 0, 0, "NO COM", 0.525f, -5}, {true, 0, 1, false, 1, 1, "NO INT", 0.515f, -5},
      {true, 0, 0, false, 0, 0, "NO INT", 0.515f, -5},  {true, 1, 0, true, 1, 1, "NO SIM", 0.515f, -5},
      {true, 1, 1, true, 1, 1, "LAND 3", 0.535f, -2},  // autoland over everything engaged
      {true, 1, 1, true, 0, 0, "LAND 3", 0.535f, -2},   {true, 1, 1, false, 0, 0, "OFF", 0.485f, -2},
      {true, 1, 1, false, 1, 0, "A/P", 0.485f, -2},     {true, 1, 1, false, 1, 1, "A/P", 0.485f, -2},
      {true, 1, 1, false, 0, 1, "FLT DIR", 0.525f, -2},
  };
  for (const Case& c : cases) {
    const AfdsWord w = SelectAfdsWord(c.link, c.interface, c.sim, c.autoland, c.autopilot, c.flightDirector);
    SCOPED_TRACE(c.word);
    EXPECT_STREQ(w.text, c.word);
    EXPECT_FLOAT_EQ(w.x, c.x);
    EXPECT_EQ(w.code, c.code);
  }
}

TEST(PfdStatusWord, AutolandNeedsTheWholeApproachBelow1500Feet) {
  struct Case {
    bool loc, gs;
    int approach, autopilot, heading, altitude;
    double height;
    bool autoland;
  };
  const Case cases[] = {
      {true, true, 1, 1, 0, 0, 1400, true},   {true, true, 1, 1, 0, 0, 1500, false},
      {false, true, 1, 1, 0, 0, 1400, false}, {true, false, 1, 1, 0, 0, 1400, false},
      {true, true, 0, 1, 0, 0, 1400, false},  {true, true, 1, 0, 0, 0, 1400, false},
      {true, true, 1, 1, 1, 0, 1400, false},  {true, true, 1, 1, 0, 1, 1400, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutolandFlag(c.loc, c.gs, c.approach, c.autopilot, c.heading, c.altitude, c.height), c.autoland)
        << c.loc << c.gs << c.approach << c.autopilot << c.heading << c.altitude << " " << c.height;
}

TEST(PfdMinimums, BlinkNineTimesThenStayOnAndReArmAbove) {
  MinimumsBlink b;
  std::vector<bool> shown;
  for (int frame = 0; frame < 200; ++frame) shown.push_back(StepMinimumsBlink(b, true));
  EXPECT_FALSE(shown[0]);  // starts off
  int toggles = 0;
  for (std::size_t i = 1; i < shown.size(); ++i) toggles += shown[i] != shown[i - 1];
  EXPECT_EQ(toggles, 9);
  for (int i = 1; i <= 9; ++i) {  // one toggle every 15 frames
    EXPECT_EQ(shown[std::size_t(i * 15 - 1)], i % 2 == 0) << i;
    EXPECT_EQ(shown[std::size_t(i * 15)], i % 2 == 1) << i;
  }
  EXPECT_TRUE(shown.back());  // steady after the last toggle

  EXPECT_TRUE(StepMinimumsBlink(b, false));  // above again: shown, and re-armed
  EXPECT_FALSE(StepMinimumsBlink(b, true));  // the next descent blinks anew
}

TEST(PfdMinimums, AlertOnlyWhenDescendingThroughThemNotParked) {
  struct Step {
    const char* name;
    double radio;
    bool alert;
  };
  // Minimums 200 ft. Parked the radio altitude is 0: below the minimums, but the aircraft
  // has not been above them, so there is nothing to alert. After take-off and back down
  // through them it alerts until touch-down.
  const Step steps[] = {{"parked", 0, false},        {"rolling", 1, false},
                        {"lifting off", 150, false}, {"at the minimums", 200, false},
                        {"climbing", 2000, false},   {"on approach", 300, false},
                        {"through them", 199, true}, {"flaring", 20, true},
                        {"touch-down", 0, false},    {"taxiing in", 0.5, false},
                        {"go-around", 250, false},   {"back below", 100, true}};
  AttitudeState s;
  for (const Step& step : steps) EXPECT_EQ(MinimumsAlert(s, step.radio, 200), step.alert) << step.name;
}

TEST(PfdIls, CourseAndWhereItsTextEnds) {
  struct Case {
    double ilsHeading, magneticVariation;
    int course;
    float x;
  };
  const Case cases[] = {
      {185.0, 0.0, 5, 0.36f},       // 185 - (0 - 180) = 365: 5
      {300.0, 180.0, 300, 0.388f},  // no variation
      {120.9, 180.0, 120, 0.388f},  // whole degrees
      {10.0, 180.0, 10, 0.374f},    {9.0, 180.0, 9, 0.36f},
      {100.0, 180.0, 100, 0.388f},  {0.0, 190.0, 350, 0.388f},  // below zero wraps
      {kNaN, kInf, 180, 0.388f},                                // nonsense from the network: a course, not a crash
      {1e300, -1e300, 180, 0.388f},                             // held at +-720 first
  };
  for (const Case& c : cases) {
    const int course = IlsCourse(c.ilsHeading, c.magneticVariation);
    EXPECT_EQ(course, c.course) << c.ilsHeading << " " << c.magneticVariation;
    EXPECT_GE(course, 0);
    EXPECT_LT(course, 360);
    EXPECT_FLOAT_EQ(IlsTextX(c.course), c.x) << c.course;
  }
}

TEST(PfdSmoothing, GainIsKOverFramesPlusOneButNeverAboveOne) {
  struct Case {
    double k;
    int fps;
    double gain;
  };
  const Case cases[] = {{1.0, 20, 0.0476190}, {2.7, 20, 0.1285714}, {1.3, 9, 0.13}, {2.7, 0, 1.0},
                        {2.7, 1, 1.0},        {1.3, 0, 1.0},        {1.0, 0, 1.0},  {1.0, -5, 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(SmoothingGain(c.k, c.fps), c.gain, 1e-7) << c.k << " at " << c.fps;
}

TEST(PfdSanitising, NetworkNumbersAreFiniteAndBounded) {
  const double limit = 360;
  const std::pair<double, double> cases[] = {{kNaN, 0},      {kInf, 0},    {-kInf, 0},      {1e300, 360},
                                             {-1e300, -360}, {12.5, 12.5}, {-359.0, -359.0}};
  for (const auto& [in, out] : cases) EXPECT_EQ(Sane(in, limit), out) << in;

  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    const std::pair<int, double> network[] = {{common::VarBank, kNaN},           {common::VarPitch, kInf},
                                              {common::VarRadioAltitude, 1e300}, {common::VarNav1DmeDistance, -kInf},
                                              {common::VarNav1Frequency, 1e30},  {common::VarSideslip, -1e308}};
    for (const auto& [index, value] : network)
      common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
    const AttitudeInputs in = ReadAttitudeInputs();
    EXPECT_EQ(in.bank, 0);
    EXPECT_EQ(in.pitch, 0);
    EXPECT_EQ(in.radioAltitude, 100000);
    EXPECT_EQ(in.nav1Dme, 0);
    EXPECT_EQ(in.nav1Frequency, 1000);
    EXPECT_EQ(in.sideslip, -360);
  });
}

// ---------------------------------------------------------------------------------------
// Frames drawn with the stand-in pack, 600 x 600, at 0 frames a second (every filter
// reaches its target in one frame).

constexpr int kSize = 600;

bool IsSky(gfx::Rgba8 p) { return p.b > p.r + 40 && p.b > p.g; }
bool IsGround(gfx::Rgba8 p) { return p.r > p.b + 40 && p.g + 30 < p.r; }
bool IsParts(gfx::Rgba8 p) { return p.r > 200 && p.b > 200 && p.g < 60; }
bool IsYellow(gfx::Rgba8 p) { return p.r > 200 && p.g > 180 && p.b < 80; }
bool IsGreen(gfx::Rgba8 p) { return p.g > 180 && p.r < 80 && p.b < 80; }
bool IsWhite(gfx::Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Image rows (0 at the top) of a y given from the bottom as a fraction of the height.
int RowOf(float yFraction) { return kSize - int(yFraction * kSize); }
int ColumnOf(float xFraction) { return int(xFraction * kSize); }

int Count(const gfx::Target& t, int x0, int x1, int row0, int row1, bool (*is)(gfx::Rgba8)) {
  int n = 0;
  for (int row = row0; row <= row1; ++row)
    for (int x = x0; x <= x1; ++x) n += is(gfx::PixelAt(t, x, row));
  return n;
}

// The row that best splits sky above from ground below in column x, -1 when the column
// does not show both.
int BoundaryRow(const gfx::Target& t, int x, int top, int bottom) {
  int sky = 0, ground = 0;
  for (int row = top; row <= bottom; ++row) {
    sky += IsSky(gfx::PixelAt(t, x, row));
    ground += IsGround(gfx::PixelAt(t, x, row));
  }
  if (sky < 5 || ground < 5) return -1;
  int best = top, bestCost = bottom - top + 1, groundAbove = 0, skyBelow = sky;
  for (int row = top; row <= bottom; ++row) {
    if (groundAbove + skyBelow < bestCost) {
      bestCost = groundAbove + skyBelow;
      best = row;
    }
    groundAbove += IsGround(gfx::PixelAt(t, x, row));
    skyBelow -= IsSky(gfx::PixelAt(t, x, row));
  }
  return best;
}

struct Scene {
  testkit::ScratchDir dir;
  PfdWindow window;
  PfdTextures textures;
  Scene() {
    common::OpenLog("Attiscope.log");
    display::InitWindowRecord(window.rec, kSize, kSize);
    EXPECT_EQ(display::InitDirect3D(window.rec), 0);
    EXPECT_TRUE(testpack::WritePack(dir / "attiscope.dat"));
    EXPECT_TRUE(display::ReadResFile(0, window.rec, dir / "attiscope.dat", display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(textures), 0);
    display::InitFonts();
    WriteStencilMasks(window, textures);
  }
  const gfx::Target& Draw(AttitudeState& s, const AttitudeInputs& in, double now = 0, int fps = 0) {
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    DrawAttitude(window.rec, s, textures, in, IlsFlags{}, FrameFigures{fps, 0}, now);
    return display::GetDisplayContext(0).device.target;
  }
};

AttitudeInputs Flying() {
  AttitudeInputs in;
  in.linkConnected = true;
  in.interfaceConnected = in.simConnected = 1;
  in.autopilot = 1;
  return in;
}

TEST(PfdAttitudeFrame, HorizonTurnsAgainstTheBankAndRisesWithThePitch) {
  testkit::RunIsolated([] {
    Scene scene;
    // The simulator gives bank positive to the left: bank -30 is a right turn, and the
    // horizon turns the other way, its right side rising. Pitch (positive nose down) pushes
    // the horizon by pitch x 6.2 x h / 750 (4.96 px a degree here) across itself, along its
    // turned vertical (-sin(turn), cos(turn)): straight above the centre the line stands
    // push / cos(turn) higher. Measured 90 px either side of the horizon centre (279, row
    // 294): how much higher the right side stands, and the line's row midway.
    struct Case {
      double bank, pitch;
      double tilt, midRow;
    };
    const Case cases[] = {
        {0, 0, 0.0, 294.0},    {-30, 0, 103.9, 294.0},  {30, 0, -103.9, 294.0},
        {-10, 0, 31.7, 294.0}, {0, 10, 0.0, 244.4},     {0, -10, 0.0, 343.6},
        {-20, 6, 65.5, 262.3}, {-35, 10, 126.0, 233.4}, {35, -10, -126.0, 354.6},
    };
    const int left = ColumnOf(testpack::kHorizonX - 0.15f), right = ColumnOf(testpack::kHorizonX + 0.15f);
    ASSERT_EQ(left, 189);
    ASSERT_EQ(right, 369);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "bank " << c.bank << " pitch " << c.pitch);
      AttitudeState s;
      AttitudeInputs in = Flying();
      in.bank = c.bank;
      in.pitch = c.pitch;
      const gfx::Target& frame = scene.Draw(s, in);
      EXPECT_DOUBLE_EQ(s.bank, -c.bank);
      const int rowLeft = BoundaryRow(frame, left, 150, 440), rowRight = BoundaryRow(frame, right, 150, 440);
      ASSERT_GE(rowLeft, 0);
      ASSERT_GE(rowRight, 0);
      // Within 3 px: a tenth of the 10-degree push, a thirtieth of the 30-degree tilt.
      EXPECT_NEAR(rowLeft - rowRight, c.tilt, 3.0);
      EXPECT_NEAR((rowLeft + rowRight) / 2.0, c.midRow, 3.0);
    }
  });
}

TEST(PfdAttitudeFrame, HorizonStandsAtThePitchFromTheSymbolAtAnyBank) {
  testkit::RunIsolated([] {
    Scene scene;
    // The horizon line read from the frame, 25 px either side of the aircraft symbol: its
    // distance from the symbol's centre, taken across the line, is the pitch on the scale
    // (4.96 px a degree), whatever the bank. Pitch is positive nose down: nose up, the
    // horizon stands below the symbol.
    const double cx = ColumnOf(testpack::kHorizonX), cy = RowOf(testpack::kHorizonY);
    const double pxPerDegree = 6.2 * kSize / 750.0;
    for (const double bank : {0.0, 30.0, -30.0, 60.0, -60.0}) {
      for (const double pitch : {10.0, -10.0, 5.0}) {
        SCOPED_TRACE(testing::Message() << "bank " << bank << " pitch " << pitch);
        AttitudeState s;
        AttitudeInputs in = Flying();
        in.bank = bank;
        in.pitch = pitch;
        const gfx::Target& frame = scene.Draw(s, in);
        const int x0 = int(cx) - 25, x1 = int(cx) + 25;
        const int r0 = BoundaryRow(frame, x0, 60, 540), r1 = BoundaryRow(frame, x1, 60, 540);
        ASSERT_GE(r0, 0);
        ASSERT_GE(r1, 0);
        // The line through the two boundary points (rows grow downwards), and the symbol's
        // distance from it: positive when the line stands above the symbol.
        const double dx = x1 - x0, dy = r1 - r0, length = std::hypot(dx, dy);
        const double across = ((cy - r0) * dx - (cx - x0) * dy) / length;
        EXPECT_NEAR(across / pxPerDegree, pitch, 0.4);
        EXPECT_NEAR(std::atan2(-dy, dx) * 180 / std::numbers::pi, -bank, 2.5);
      }
    }
  });
}

TEST(PfdAttitudeFrame, BankPointerRidesTheScaleInAWideWindow) {
  testkit::RunIsolated([] {
    // The bank scale is drawn at its pack size, a fraction of the width across and of the
    // height up: at 1024 x 768 its ring is an ellipse with half-axes 0.2 w and 0.2 h about
    // (0.465 w, 0.51 h). The pointer (magenta in the stand-in pack) stands on that ring at
    // 1.03 x the shown bank, not on a circle of 0.2 h.
    constexpr int kW = 1024, kH = 768;
    testkit::ScratchDir dir;
    PfdWindow window;
    PfdTextures textures;
    common::OpenLog("Attiscope.log");
    display::InitWindowRecord(window.rec, kW, kH);
    ASSERT_EQ(display::InitDirect3D(window.rec), 0);
    ASSERT_TRUE(testpack::WritePack(dir / "attiscope.dat"));
    ASSERT_TRUE(display::ReadResFile(0, window.rec, dir / "attiscope.dat", display::kMaxTextures));
    ASSERT_EQ(InitTextureIndexes(textures), 0);
    display::InitFonts();
    WriteStencilMasks(window, textures);
    for (const double bank : {0.0, -30.0, 30.0, -45.0}) {
      SCOPED_TRACE(testing::Message() << "bank " << bank);
      AttitudeState s;
      AttitudeInputs in = Flying();
      in.bank = bank;
      display::SelectFontSizeByHeight(kH);
      display::ClearTarget(0);
      display::SelectBlendState(0, 1);
      DrawAttitude(window.rec, s, textures, in, IlsFlags{}, FrameFigures{0, 0}, 0);
      const gfx::Target& frame = display::GetDisplayContext(0).device.target;
      const double a = 1.03 * -bank * std::numbers::pi / 180;
      const double x = 0.465 * kW - std::sin(a) * 0.2 * kW, y = 0.51 * kH + std::cos(a) * 0.2 * kH;
      // The pointer's upper half, above the slip indicator: the middle of its magenta.
      const int row0 = kH - int(y + 0.012 * kH), row1 = kH - int(y);
      double sum = 0;
      int n = 0;
      for (int row = row0; row <= row1; ++row)
        for (int px = int(x) - 120; px <= int(x) + 120; ++px)
          if (IsParts(gfx::PixelAt(frame, px, row))) {
            sum += px;
            ++n;
          }
      ASSERT_GT(n, 50);
      // Within 6 px (the turned pointer's upper half leans a little); on the 0.2 h circle it
      // stood 26 px nearer the middle at 30 degrees, 37 px at 45.
      EXPECT_NEAR(sum / n, x, 6.0);
    }
  });
}

TEST(PfdAttitudeFrame, MinimumsGreenWhileParkedYellowOnceDescendingThroughThem) {
  testkit::RunIsolated([] {
    Scene scene;
    // "RADIO" and the minimums right-aligned at 0.67 w, 0.225 h and 0.022 h below.
    const int x0 = ColumnOf(0.58f), x1 = ColumnOf(0.68f), row0 = RowOf(0.245f), row1 = RowOf(0.19f);
    AttitudeState s;
    AttitudeInputs in = Flying();
    in.minimums = 200;
    const auto colours = [&](double radio) {
      in.radioAltitude = radio;
      const gfx::Target& frame = scene.Draw(s, in);
      return std::pair{Count(frame, x0, x1, row0, row1, IsGreen), Count(frame, x0, x1, row0, row1, IsYellow)};
    };
    // Parked before take-off, frame after frame (past the blink's 9 x 15): green, steady.
    for (int frame = 0; frame < 160; ++frame) {
      const auto [green, yellow] = colours(0);
      ASSERT_GT(green, 40) << "frame " << frame;
      ASSERT_EQ(yellow, 0) << "frame " << frame;
    }
    EXPECT_GT(colours(1500).first, 40);
    // Down through them: the blink starts off, then the readout stays yellow.
    EXPECT_EQ(colours(150), std::pair(0, 0));
    for (int frame = 0; frame < 150; ++frame) colours(150);
    const auto [green, yellow] = colours(150);
    EXPECT_EQ(green, 0);
    EXPECT_GT(yellow, 40);
    // Touch-down: green again.
    EXPECT_GT(colours(0).first, 40);
    EXPECT_EQ(colours(0).second, 0);
  });
}

TEST(PfdAttitudeFrame, FlightDirectorBarsRadioAltitudeAndStatusWord) {
  testkit::RunIsolated([] {
    Scene scene;
    const int cx = ColumnOf(testpack::kHorizonX), cy = RowOf(testpack::kHorizonY);
    const int barX0 = cx - int(0.14 * kSize), barX1 = cx - int(0.08 * kSize);

    struct Director {
      int on;
      double pitch, fdPitch;
      int barRow;  // -1: no bar
    };
    // Nose lower than commanded (pitch is positive nose down): the bar sits above.
    const Director directors[] = {{1, 0, 0, cy},
                                  {1, 10, 0, cy - int(kSize * 0.007 * 10)},
                                  {1, 0, 40, cy + int(kSize * 0.007 * 30)},
                                  {0, 0, 0, -1}};
    for (const Director& d : directors) {
      SCOPED_TRACE(testing::Message() << "director " << d.on << " pitch " << d.pitch << " fd " << d.fdPitch);
      AttitudeState s;
      AttitudeInputs in = Flying();
      in.flightDirectorOn = d.on;
      in.pitch = d.pitch;
      in.fdPitch = d.fdPitch;
      const gfx::Target& frame = scene.Draw(s, in);
      if (d.barRow < 0) {
        EXPECT_EQ(Count(frame, barX0, barX1, 150, 440, IsParts), 0);
      } else {
        EXPECT_GT(Count(frame, barX0, barX1, d.barRow - 3, d.barRow + 3, IsParts), 20);
        EXPECT_EQ(Count(frame, barX0, barX1, d.barRow + 8, d.barRow + 30, IsParts), 0);
      }
    }

    const double radio[][2] = {{2499, 1}, {1.5, 1}, {2500, 0}, {1, 0}, {0, 0}};
    const int boxX = ColumnOf(0.469f), boxRow = RowOf(0.32f);
    for (const auto& r : radio) {
      AttitudeState s;
      AttitudeInputs in = Flying();
      in.radioAltitude = r[0];
      const gfx::Target& frame = scene.Draw(s, in);
      EXPECT_EQ(Count(frame, boxX - 22, boxX + 22, boxRow - 10, boxRow + 10, IsParts) > 100, r[1] == 1)
          << "radio altitude " << r[0];
    }

    // The status word in its colour, with the highlight box for ten seconds after a change.
    const int wordRow = RowOf(0.76f), wordX0 = ColumnOf(0.38f), wordX1 = ColumnOf(0.56f);
    AttitudeState s;
    AttitudeInputs in = Flying();
    const gfx::Target& connected = scene.Draw(s, in, 100.0);
    EXPECT_GT(Count(connected, wordX0, wordX1, wordRow - 8, wordRow + 8, IsGreen), 100);
    EXPECT_EQ(Count(connected, wordX0, wordX1, wordRow - 8, wordRow + 8, IsYellow), 0);
    EXPECT_GT(Count(connected, wordX0, wordX1, wordRow - 16, wordRow + 16, IsWhite), 50);  // the box
    EXPECT_EQ(Count(scene.Draw(s, in, 109.5), wordX0, wordX1, wordRow - 16, wordRow + 16, IsWhite) > 50, true);
    EXPECT_EQ(Count(scene.Draw(s, in, 110.5), wordX0, wordX1, wordRow - 16, wordRow + 16, IsWhite), 0);
    in.linkConnected = false;
    const gfx::Target& lost = scene.Draw(s, in, 200.0);
    EXPECT_GT(Count(lost, wordX0, wordX1, wordRow - 8, wordRow + 8, IsYellow), 100);
    EXPECT_EQ(Count(lost, wordX0, wordX1, wordRow - 8, wordRow + 8, IsGreen), 0);
    EXPECT_STREQ(s.shownWord.data(), "NO COM");
    EXPECT_EQ(s.wordChangedAt, 200.0);
  });
}

TEST(PfdAttitudeFrame, SlipAndBarsSettleEvenAtZeroOrOneFramePerSecond) {
  testkit::RunIsolated([] {
    Scene scene;
    AttitudeInputs in = Flying();
    in.sideslip = 1.5;  // the indicator's target is -3
    in.flightDirectorOn = 1;
    in.bank = 12;
    in.fdBank = 2;  // the roll bar's target is 10
    // At 0, 1 or 2 frames a second k / (F + 1) would overshoot (slip 2.7, bars 1.3).
    for (int fps : {0, 1, 2}) {
      AttitudeState s;
      for (int frame = 0; frame < 40; ++frame) scene.Draw(s, in, 0, fps);
      EXPECT_NEAR(s.slip, -3.0, 1e-5) << fps << " fps";
      EXPECT_NEAR(s.fdBank, 10.0, 1e-5) << fps << " fps";
      EXPECT_NEAR(s.bank, -12.0, 1e-5) << fps << " fps";
    }
    // At 20 frames a second each frame closes its share of the gap: 1/21 of the bank, 2.7/21
    // of the slip, 1.3/21 of the roll bar's offset.
    AttitudeState s;
    scene.Draw(s, in, 0, 20);
    EXPECT_NEAR(s.bank, -0.5714286, 1e-6);
    EXPECT_NEAR(s.slip, -0.3857143, 1e-6);
    EXPECT_NEAR(s.fdBank, 0.6190476, 1e-6);
    scene.Draw(s, in, 0, 20);
    scene.Draw(s, in, 0, 20);
    EXPECT_NEAR(s.bank, -1.6339488, 1e-6);
    EXPECT_NEAR(s.slip, -1.0147434, 1e-6);
    EXPECT_NEAR(s.fdBank, 1.7445492, 1e-6);
  });
}

// The pitch ladder of the real pack in a bank: the window it shows through cuts its lines,
// but each number is drawn whole or not at all, never cut to another ("20" to "0").
TEST(PfdLadder, NumbersAreWholeOrAbsentInABank) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{600, 600}, Size{1024, 768}}) {
    testkit::RunIsolated([size] {
      common::OpenLog("Attiscope.log");
      PfdWindow window;
      PfdTextures t;
      display::InitWindowRecord(window.rec, size.width, size.height);
      ASSERT_EQ(display::InitDirect3D(window.rec), 0);
      ASSERT_TRUE(display::ReadResFile(0, window.rec, PFD_PACK, display::kMaxTextures)) << PFD_PACK;
      ASSERT_EQ(InitTextureIndexes(t), 0);
      display::InitFonts();
      WriteStencilMasks(window, t);
      const float fw = float(size.width), fh = float(size.height);
      struct Case {
        double bank, pitch;
      };
      for (const Case c : {Case{30, 0}, Case{-30, 2}, Case{25, -3}, Case{60, 0}, Case{-60, 4}, Case{30, 6}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " bank " << c.bank << " pitch "
                                        << c.pitch);
        AttitudeInputs in = Flying();
        in.bank = c.bank;
        in.pitch = c.pitch;
        AttitudeState s;
        const auto draw = [&](const PfdTextures& textures) {
          display::SelectFontSizeByHeight(size.height);
          display::ClearTarget(0);
          display::SelectBlendState(0, 1);
          DrawAttitude(window.rec, s, textures, in, IlsFlags{}, FrameFigures{}, 0);
          return display::GetDisplayContext(0).device.target;
        };
        const gfx::Target frame = draw(t);
        PfdTextures noLadder = t;
        noLadder.horizonText = display::kMaxTextures;  // no such texture: nothing drawn
        const gfx::Target without = draw(noLadder);

        // The horizon alone, then with the ladder, unmasked: every number whole.
        const display::TextureRecord* text = display::GetTextureRecord(0, t.horizonText);
        const display::TextureRecord* ball = display::GetTextureRecord(0, t.horizon);
        ASSERT_TRUE(text && ball);
        const HorizonPlace at{fw * (text->translateX + 0.015f), fh * text->translateY, 1, 1, 750};
        const Sprite ladder = HorizonSprite(t.horizonText, fw * text->sizeX, fh * text->sizeY, s, at, fh);
        display::ClearTarget(0);
        display::BindTargetNoDepth(0);
        display::SelectBlendState(0, 4);
        DrawSprite(window.rec, HorizonSprite(t.horizon, fw * ball->sizeX, fh * ball->sizeY, s, at, fh));
        const gfx::Target horizon = display::GetDisplayContext(0).device.target;
        display::SelectBlendState(0, 3);
        DrawSprite(window.rec, ladder);
        display::SelectBlendState(0, 1);
        const gfx::Target& alone = display::GetDisplayContext(0).device.target;

        const int shown = ladderink::ExpectWholeOrNone({frame, without, horizon, alone}, LadderNumbers(ladder));
        // Near level pitch the 10 degree numbers of at least one side stay.
        if (std::abs(c.pitch) < 5) {
          EXPECT_GE(shown, 2);
        }
      }
    });
  }
}

}  // namespace
}  // namespace pfd
