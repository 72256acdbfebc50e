// The speed tape: the flight phase, which reference speeds show, the bands, the tape's
// labels, bug, trend arrow and readouts as computed, the guards against what the network
// may send, then frames drawn with the real pack and read back pixel by pixel.
#include "pfd/speed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "pfd/tests/test_pack.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

namespace gfx = platform::gfx;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------
// Flight phase: one evaluation per wall-clock second.

TEST(SpeedFlightPhase, TakesEachPhaseAfterItsSecondsOnly) {
  struct Second {
    double groundSpeed, height, altitude;
    int phase;  // after this second
  };
  struct Case {
    const char* name;
    std::vector<Second> seconds;
  };
  // Level at 8000 ft, 250 kt, for the eight seconds that make it level.
  const std::vector<Second> level = {{250, 8000, 8000, 1}, {250, 8000, 8000, 1}, {250, 8000, 8000, 1},
                                     {250, 8000, 8000, 1}, {250, 8000, 8000, 1}, {250, 8000, 8000, 1},
                                     {250, 8000, 8000, 1}, {250, 8000, 8000, 3}};
  const auto after = [&](std::vector<Second> tail) {
    std::vector<Second> all = level;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Case cases[] = {
      {"standing on the ground",
       {{0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1},
        {0, 0, 6000, 1}}},
      {"level after the eighth second", level},
      {"climbing at 6 ft/s: five seconds are not enough, the sixth is", after({{250, 8006, 8006, 3},
                                                                               {250, 8012, 8012, 3},
                                                                               {250, 8018, 8018, 3},
                                                                               {250, 8024, 8024, 3},
                                                                               {250, 8030, 8030, 3},
                                                                               {250, 8036, 8036, 1}})},
      {"descending at 10 ft/s from the sixth second", after({{250, 7990, 7990, 3},
                                                             {250, 7980, 7980, 3},
                                                             {250, 7970, 7970, 3},
                                                             {250, 7960, 7960, 3},
                                                             {250, 7950, 7950, 3},
                                                             {250, 7940, 7940, 2},
                                                             {250, 7930, 7930, 2}})},
      {"5 ft a second either way is level", after({{250, 8005, 8005, 3},
                                                   {250, 8000, 8000, 3},
                                                   {250, 8005, 8005, 3},
                                                   {250, 8010, 8010, 3},
                                                   {250, 8015, 8015, 3},
                                                   {250, 8020, 8020, 3},
                                                   {250, 8025, 8025, 3}})},
      {"a level second clears the climb's count: six climbing seconds after it", after({{250, 8006, 8006, 3},
                                                                                        {250, 8012, 8012, 3},
                                                                                        {250, 8012, 8012, 3},
                                                                                        {250, 8018, 8018, 3},
                                                                                        {250, 8024, 8024, 3},
                                                                                        {250, 8030, 8030, 3},
                                                                                        {250, 8036, 8036, 3},
                                                                                        {250, 8042, 8042, 3},
                                                                                        {250, 8048, 8048, 1}})},
      // Once level, every level second clears the other counts: single climbing seconds
      // over a long cruise never add up to a climb.
      {"stray climbing seconds in a cruise", after({{250, 8006, 8006, 3},
                                                    {250, 8006, 8006, 3},
                                                    {250, 8012, 8012, 3},
                                                    {250, 8012, 8012, 3},
                                                    {250, 8018, 8018, 3},
                                                    {250, 8018, 8018, 3},
                                                    {250, 8024, 8024, 3},
                                                    {250, 8024, 8024, 3},
                                                    {250, 8030, 8030, 3},
                                                    {250, 8030, 8030, 3},
                                                    {250, 8036, 8036, 3},
                                                    {250, 8036, 8036, 3}})},
      // Descending sets the ground reference to -1000 ft: the landing roll is level (eight
      // seconds) until below 20 kt the height becomes the ground again, phase 1 six later.
      {"landing",
       after({{150, 300, 6300, 3}, {150, 290, 6290, 3}, {150, 280, 6280, 3}, {150, 270, 6270, 3}, {150, 260, 6260, 3},
              {150, 250, 6250, 2}, {120, 0, 6000, 2},   {100, 0, 6000, 2},   {90, 0, 6000, 2},    {80, 0, 6000, 2},
              {70, 0, 6000, 2},    {60, 0, 6000, 2},    {50, 0, 6000, 2},    {40, 0, 6000, 2},    {30, 0, 6000, 3},
              {19, 0, 6000, 3},    {10, 0, 6000, 3},    {5, 0, 6000, 3},     {0, 0, 6000, 3},     {0, 0, 6000, 3},
              {0, 0, 6000, 1}})},
      // Taking off from a runway 6000 ft up: the ground reference is the height when the
      // roll began (3 ft, the gear), 10 ft above it is off the ground.
      {"take-off and climb",
       {{0, 3, 6003, 1},
        {0, 3, 6003, 1},
        {60, 3, 6003, 1},
        {140, 3, 6003, 1},
        {160, 40, 6040, 1},
        {165, 80, 6080, 1},
        {170, 120, 6120, 1},
        {175, 160, 6160, 1},
        {180, 200, 6200, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlightPhaseState p;
    std::time_t second = 1000;
    int n = 0;
    for (const Second& s : c.seconds) {
      EXPECT_TRUE(UpdateFlightPhase(p, ++second, s.groundSpeed, s.height, s.altitude));
      EXPECT_EQ(p.phase, s.phase) << "after second " << ++n;
    }
  }
}

TEST(SpeedFlightPhase, EvaluatesOnceAWallClockSecond) {
  FlightPhaseState p;
  // Twenty frames a second for eight seconds of level flight: eight evaluations, not 160.
  int evaluations = 0;
  for (std::time_t second = 500; second < 508; ++second)
    for (int frame = 0; frame < 20; ++frame) evaluations += UpdateFlightPhase(p, second, 250, 8000, 8000);
  EXPECT_EQ(evaluations, 8);
  EXPECT_EQ(p.phase, kLevel);
  EXPECT_EQ(p.levelCount, 8);
  // A descent is taken from its sixth second; the ground then lies 1000 ft below sea level.
  for (std::time_t second = 508; second < 514; ++second) {
    const double altitude = 8000 - 10.0 * double(second - 507);
    UpdateFlightPhase(p, second, 250, altitude, altitude);
  }
  EXPECT_EQ(p.phase, kDescending);
  EXPECT_EQ(p.groundReference, -1000);

  const std::pair<int, const char*> words[] = {
      {1, "ASCENDING"}, {2, "DESCENDING"}, {3, "LEVEL"}, {0, "UNKNOWN"}, {4, "UNKNOWN"}};
  for (const auto& [phase, word] : words) EXPECT_STREQ(FlightPhaseWord(phase), word);
}

// ---------------------------------------------------------------------------------------
// What a frame shows, computed on a window wider than high: a mix-up of w and h shows.

constexpr float kW = 800, kH = 600;
constexpr SpeedLayout kLayout{kW, kH, 1.0f, false, false};

using testpack::B738;

SpeedState Settled(double speed, double minBand = 0, double maxBand = 400, int phase = kAscending) {
  SpeedState s;
  s.speed = speed;
  s.selected = speed;
  s.minBand = minBand;
  s.maxBand = maxBand;
  s.phase.phase = phase;
  return s;
}

SpeedInputs Flying(double speed, double height = 5000, int detent = 0) {
  SpeedInputs in;
  in.airspeed = in.selectedSpeed = speed;
  in.groundSpeed = speed;
  in.heightAboveGround = height;
  in.altitude = height;
  in.flapsDetent = detent;
  in.engineType = 1;
  return in;
}

// Where a marker for speed v stands on the tape centred on s: one knot low on the
// 128 kt between 0.18 h and 0.861 h.
double MarkerY(double v, double s) { return 0.18 + (v - 1 - (s - 63.5)) / 128 * 0.681; }

std::set<std::string> LabelsOf(const SpeedPicture& p) {
  std::set<std::string> out;
  for (const SpeedText& t : p.markLabels) out.insert(t.text);
  return out;
}

const SpeedText* FindText(const std::vector<SpeedText>& texts, const std::string& text) {
  for (const SpeedText& t : texts)
    if (t.text == text) return &t;
  return nullptr;
}

TEST(SpeedTape, LabelsEveryTwentyKnotsMovingWithTheTape) {
  struct Case {
    double speed;
    float tapeSizeY;
    std::vector<std::pair<const char*, int>> labels;  // text and row (0 the first of 14)
    double down;                                      // fraction of h the tape moves down
  };
  const Case cases[] = {
      {250.0,
       1.0f,
       {{"  200", 1}, {"  220", 3}, {"  240", 5}, {"  260", 7}, {"  280", 9}, {"  300", 11}, {"  320", 13}},
       0.0},
      {243.6,
       1.0f,
       {{"  180", 0}, {"  200", 2}, {"  220", 4}, {"  240", 6}, {"  260", 8}, {"  280", 10}, {"  300", 12}},
       0.36 * 0.054},
      // The down shift is 0.054 h over the tape's pack size y per 10 kt.
      {243.6,
       1.5f,
       {{"  180", 0}, {"  200", 2}, {"  220", 4}, {"  240", 6}, {"  260", 8}, {"  280", 10}, {"  300", 12}},
       0.36 * 0.054 / 1.5},
      // Nothing below zero.
      {35.0, 1.0f, {{"    0", 3}, {"   20", 5}, {"   40", 7}, {"   60", 9}, {"   80", 11}, {"  100", 13}}, 0.5 * 0.054},
      {0.0, 1.0f, {{"    0", 6}, {"   20", 8}, {"   40", 10}, {"   60", 12}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " kt, tape size " << c.tapeSizeY);
    SpeedLayout layout = kLayout;
    layout.tapeSizeY = c.tapeSizeY;
    const SpeedPicture p = ComposeSpeedColumn(Settled(c.speed), Flying(c.speed), B738(), layout);
    EXPECT_NEAR(p.tapeDown, c.down * kH, 1e-3);
    ASSERT_EQ(p.tapeLabels.size(), c.labels.size());
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      const SpeedText& t = p.tapeLabels[i];
      EXPECT_EQ(t.text, c.labels[i].first);
      EXPECT_NEAR(t.y, (0.245 - 0.05354 + c.labels[i].second * 0.05354 - c.down) * kH, 1e-3) << t.text;
      EXPECT_FLOAT_EQ(t.x, 0.16f * kW);
      EXPECT_FLOAT_EQ(t.scale, 0.025f);
      EXPECT_EQ(t.code, -1);
      EXPECT_FALSE(t.left);
    }
    // The ones digit rolls 0.036 h per knot.
    EXPECT_NEAR(p.rollerDown, (c.speed - 10 * std::floor(c.speed / 10)) * kH * 0.036, 1e-3);
  }
}

TEST(SpeedTape, BugTensAndSelectedSpeed) {
  struct Case {
    double speed, selected;
    double bugY;       // fraction of h
    const char* tens;  // nullptr: none
  };
  const Case cases[] = {
      {250, 250, 0.18 + 62.0 / 125 * 0.67, " 25"},
      {250, 270, 0.18 + 82.0 / 125 * 0.67, " 25"},
      {250, 313, 0.85, " 25"},
      {250, 313.5, 0.85, " 25"},  // more than 63 above: at the top
      {250, 188, 0.18, " 25"},
      {250, 187.5, 0.18, " 25"},
      {249.5, 249.5, 0.18 + 62.0 / 125 * 0.67, " 25"},  // the tens of the rounded speed
      {249.4, 249.4, 0.18 + 62.0 / 125 * 0.67, " 24"},
      {9.4, 9.4, 0.18 + 62.0 / 125 * 0.67, nullptr},
      {9.5, 9.5, 0.18 + 62.0 / 125 * 0.67, "  1"},
      {1234, 1234, 0.18 + 62.0 / 125 * 0.67, "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " kt, selected " << c.selected);
    SpeedState s = Settled(c.speed);
    s.selected = c.selected;
    SpeedInputs in = Flying(c.speed);
    in.selectedSpeed = c.selected;
    const SpeedPicture p = ComposeSpeedColumn(s, in, B738(), kLayout);
    EXPECT_NEAR(p.bug.y, c.bugY * kH, 1e-3);
    EXPECT_FLOAT_EQ(p.bug.x, 0.215f * kW);
    EXPECT_FLOAT_EQ(p.bug.sizeX, 0.11f * kW);
    EXPECT_FLOAT_EQ(p.bug.sizeY, 0.11f * kH);
    EXPECT_EQ(std::vector<float>({p.bug.u, p.bug.w, p.bug.v, p.bug.h}),
              std::vector<float>({0.85f, 0.12f, 0.59f, 0.18f}));
    ASSERT_EQ(p.tens.has_value(), c.tens != nullptr);
    if (p.tens) {
      EXPECT_EQ(p.tens->text, c.tens);
      EXPECT_FLOAT_EQ(p.tens->x, 0.13f * kW);
      EXPECT_FLOAT_EQ(p.tens->y, 0.51f * kH);
      EXPECT_FLOAT_EQ(p.tens->scale, 0.03f);
      EXPECT_EQ(p.tens->code, 1);
    }
    // The selected speed above the tape in magenta.
    const SpeedText* selected = FindText(p.readouts, std::to_string(std::lround(c.selected)));
    ASSERT_NE(selected, nullptr);
    EXPECT_FLOAT_EQ(selected->x, 0.19f * kW);
    EXPECT_FLOAT_EQ(selected->y, 0.87f * kH);
    EXPECT_FLOAT_EQ(selected->scale, 0.029f);
    EXPECT_EQ(selected->code, -3);
  }
}

TEST(SpeedTape, TrendArrowFromTheChangeOverEachSecond) {
  struct Case {
    double from, to;  // speed at the first second, then at the next
    int fps;
    double trend;  // T after the second frame
    int arrow;     // +1 up, -1 down, 0 none
  };
  // The change over the second times 50, at most 11, over 11; T moves 0.5 / (F + 1) of the
  // way each frame (here from 0).
  const Case cases[] = {
      {200, 200.1, 0, 0.1 * 50 / 11 * 0.5, 1},
      {200, 199.9, 0, 0.1 * 50 / 11 * 0.5, -1},
      {200, 201, 0, 0.5, 1},
      {200, 190, 0, 0.5, -1},                     // full size: 11 / 11
      {200, 200.05, 0, 0.05 * 50 / 11 * 0.5, 0},  // T under 0.18: no arrow
      {200, 210, 20, 0.5 / 21, 0},                // S moved 10/21 kt: a full target, 0.5/21 of it

      {200, 200, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at " << c.fps << " fps");
    SpeedState s;
    const common::AircraftProfile p = B738();
    StepSpeedState(s, Flying(c.from), p, 0, 100);  // settles S at once, remembers it
    EXPECT_EQ(s.trend, 0);
    StepSpeedState(s, Flying(c.to), p, c.fps, 101);  // the next second: its change is taken
    EXPECT_NEAR(s.trend, c.trend, 1e-9);
    const SpeedPicture pic = ComposeSpeedColumn(s, Flying(c.to), p, kLayout);
    ASSERT_EQ(pic.trend.has_value(), c.arrow != 0);
    if (!pic.trend) continue;
    const CutSprite& a = *pic.trend;
    const double T = c.trend;
    EXPECT_FLOAT_EQ(a.x, 0.19f * kW);
    EXPECT_NEAR(a.sizeX, 0.03 * kW, 1e-3);
    if (c.arrow > 0) {
      EXPECT_EQ(std::vector<float>({a.u, a.w, a.v}), std::vector<float>({0.33f, 0.035f, 0.19f}));
      EXPECT_NEAR(a.h, 0.37 * T, 1e-6);
      EXPECT_NEAR(a.sizeY, 0.24 * kH * T, 1e-3);
      EXPECT_NEAR(a.y, (0.55 + (T - 0.18) * 0.09) * kH, 1e-3);
    } else {
      EXPECT_EQ(std::vector<float>({a.u, a.w}), std::vector<float>({0.296f, 0.035f}));
      EXPECT_NEAR(a.v, 0.61 - 0.41 * T, 1e-6);
      EXPECT_NEAR(a.h, 0.41 * T, 1e-6);
      EXPECT_NEAR(a.sizeY, 0.22 * kH * T, 1e-3);
      EXPECT_NEAR(a.y, (0.483 - (T - 0.17) * 0.1) * kH, 1e-3);
    }
  }
}

// Every gain is capped at 1: at 0 or 1 frame a second no needle overshoots its target (the
// selected speed's 1.7 / (F + 1) would at 0), and the speed never goes below 0.
TEST(SpeedTape, FiltersSettleWithoutOvershootAtAnyFrameRate) {
  const common::AircraftProfile p = B738();
  for (int fps : {0, 1, 2, 20}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    SpeedState s;
    SpeedInputs in = Flying(250, 5000);
    in.selectedSpeed = 280;
    in.flapsPosition = 0.5;
    double lastSelected = 0;
    for (int frame = 0; frame < 800; ++frame) {
      StepSpeedState(s, in, p, fps, 100 + frame / 20);
      EXPECT_LE(s.selected, 280.0 + 1e-9);
      EXPECT_GE(s.selected, lastSelected);
      lastSelected = s.selected;
      EXPECT_LE(s.speed, 250.0 + 1e-9);
    }
    EXPECT_NEAR(s.speed, 250, 1e-6);
    EXPECT_NEAR(s.selected, 280, 1e-6);
    EXPECT_NEAR(s.maxBand, 400 - (400 - 200) * 0.5, 1e-6);  // FlapsUpHigh - (UpHigh - DownHigh) x flaps
    EXPECT_NEAR(s.minBand, 140 - (140 - 125) * 0.5, 1e-6);  // FlapsUpLow - (UpLow - DownLow) x flaps
  }
  // At 20 frames a second each frame closes 1/21 of the gap, the bug 1.7/21.
  SpeedState s;
  SpeedInputs in = Flying(210);
  in.selectedSpeed = 210;
  StepSpeedState(s, in, p, 20, 100);
  EXPECT_NEAR(s.speed, 10.0, 1e-9);
  EXPECT_NEAR(s.selected, 17.0, 1e-9);
  // Below 40 ft the minimum band is 0 at once; a negative airspeed stops the tape at 0.
  in.heightAboveGround = 39;
  in.airspeed = -50;
  StepSpeedState(s, in, p, 0, 101);
  EXPECT_EQ(s.minBand, 0);
  EXPECT_EQ(s.speed, 0);
}

// ---------------------------------------------------------------------------------------
// Bands and reference speeds.

struct Mark {
  float u, w, v, h, sizeX, sizeY, x, y;  // as fractions: sizes and places over w or h
};
std::vector<Mark> MarksWithV(const SpeedPicture& p, float v) {
  std::vector<Mark> out;
  for (const CutSprite& m : p.marks)
    if (m.u == 0.23f && m.v == v) out.push_back({m.u, m.w, m.v, m.h, m.sizeX / kW, m.sizeY / kH, m.x / kW, m.y / kH});
  return out;
}

TEST(SpeedBands, RedAndBlackMarksEvery5KnotsFillTheTapeWithTheirEnds) {
  // Marks every 5 kt from the band speed (or, when the band starts off the tape, from the
  // first of its marks in the marker range, S - 68.5 .. S + 69.5) to the range's far end,
  // under the tape's covers: however far the speed is past the band, the band fills the tape.
  // Each band's end is drawn where the band starts, while that lies in the marker range.
  struct Band {
    double first, last;  // band speeds of the first and last marks; none when first is 0
    bool end;
  };
  struct Case {
    const char* name;
    double speed, minBand, maxBand, height;
    int profileId, engineType;
    Band max, min;
  };
  const Band kNone{0, 0, false};
  const Case cases[] = {
      {"maximum from 260 up to the top", 250, 0, 260, 5000, 101, 1, {260, 315, true}, kNone},
      {"maximum from 190: more than 15 marks", 250, 0, 190, 5000, 101, 1, {190, 315, true}, kNone},
      {"overspeed at 240 with a 200 kt band", 240, 0, 200, 5000, 101, 1, {200, 305, true}, kNone},
      {"overspeed at 270: the band starts below the tape", 270, 0, 200, 5000, 101, 1, {205, 335, false}, kNone},
      {"maximum above the window", 250, 0, 320, 5000, 101, 1, kNone, kNone},
      {"maximum at the window's top edge", 250, 0, 316, 5000, 101, 1, {316, 316, true}, kNone},
      {"minimum from 200 down to the bottom", 250, 200, 400, 5000, 101, 1, kNone, {200, 185, true}},
      {"minimum above the tape: it fills it", 100, 200, 400, 5000, 101, 1, kNone, {165, 35, false}},
      {"no minimum below 40 ft", 250, 200, 400, 39, 101, 1, kNone, kNone},
      {"minimum from 40 ft", 250, 200, 400, 40, 101, 1, kNone, {200, 185, true}},
      {"no bands without a profile", 250, 200, 260, 5000, -1, 1, kNone, kNone},
      {"none for a helicopter", 250, 200, 260, 5000, 101, 3, kNone, kNone},
      {"engine type 5", 250, 200, 260, 5000, 101, 5, {260, 315, true}, {200, 185, true}},
      {"engine type 0 above 20000 ft", 250, 200, 260, 25000, 101, 0, {260, 315, true}, {200, 185, true}},
  };
  const auto speeds = [](const Band& b, double step) {
    std::vector<double> v;
    if (b.first != 0)
      for (double x = b.first; step > 0 ? x <= b.last : x >= b.last; x += step) v.push_back(x);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::AircraftProfile p = B738();
    p.ProfileId = c.profileId;
    SpeedInputs in = Flying(c.speed, c.height);
    in.engineType = c.engineType;
    const SpeedPicture pic = ComposeSpeedColumn(Settled(c.speed, c.minBand, c.maxBand), in, p, kLayout);
    const std::vector<Mark> marks = MarksWithV(pic, 0.2f), ends = MarksWithV(pic, 0.3f);
    const std::vector<double> maxMarks = speeds(c.max, 5), minMarks = speeds(c.min, -5);
    ASSERT_EQ(marks.size(), maxMarks.size() + minMarks.size());
    ASSERT_EQ(ends.size(), std::size_t(c.max.end) + std::size_t(c.min.end));
    std::size_t at = 0, end = 0;
    for (const double v : maxMarks) {
      const Mark& m = marks[at++];
      EXPECT_NEAR(m.y, MarkerY(v, c.speed), 1e-5) << v;
      EXPECT_NEAR(m.x, 0.218, 1e-6);
      EXPECT_NEAR(m.sizeX, 0.02, 1e-6);
      EXPECT_NEAR(m.sizeY, 0.02, 1e-6);
      EXPECT_FLOAT_EQ(m.w, 0.06f);
      EXPECT_FLOAT_EQ(m.h, 0.07f);
    }
    if (c.max.end) {
      const Mark& e = ends[end++];  // 0.045 h below the band speed's mark
      EXPECT_NEAR(e.y, MarkerY(c.maxBand, c.speed) - 0.045, 1e-5);
      EXPECT_NEAR(e.x, 0.218, 1e-6);
      EXPECT_NEAR(e.sizeX, 0.02, 1e-6);
      EXPECT_NEAR(e.sizeY, 0.06, 1e-6);
      EXPECT_FLOAT_EQ(e.h, 0.12f);
    }
    for (const double v : minMarks) {
      const Mark& m = marks[at++];
      EXPECT_NEAR(m.y, MarkerY(v, c.speed) - 0.02, 1e-5) << v;
      EXPECT_NEAR(m.x, 0.218, 1e-6);
      EXPECT_NEAR(m.sizeX, 0.025, 1e-6);
      EXPECT_NEAR(m.sizeY, 0.025, 1e-6);
    }
    if (c.min.end) {
      const Mark& e = ends[end++];  // 0.05 h above the band speed's mark
      EXPECT_NEAR(e.y, MarkerY(c.minBand, c.speed) - 0.02 + 0.05, 1e-5);
    }
  }
}

TEST(SpeedReferences, WhichShowByPhaseHeightFlapsAndLimits) {
  struct Case {
    const char* name;
    int phase;
    double speed, height;
    int detent;
    double minBand, maxBand;
    std::set<std::string> labels;  // reference and flap labels drawn
  };
  // B738: V1 140, VR 148, V2 155, RF 165, UP 245; flap limits 235 "1", 215 "5", 195 "15".
  const Case cases[] = {
      {"on the runway with flaps: V1, VR, V2", kAscending, 120, 0, 1, 0, 400, {"V1", "VR", "V2"}},
      {"VR only below 30 ft", kAscending, 125, 35, 1, 0, 400, {"V1", "V2"}},
      {"V1 only below 40 ft", kAscending, 125, 40, 1, 0, 400, {"V2"}},
      {"flaps up: no V2", kAscending, 120, 0, 0, 0, 400, {"V1", "VR"}},
      {"no V1 or VR above their limits", kAscending, 120, 0, 1, 0, 160, {"V1"}},
      {"V1 under the minimum band's margin", kAscending, 120, 0, 1, 130, 400, {"VR", "V2"}},
      {"climbing out: V2 and UP and the flap bugs", kAscending, 200, 1500, 1, 0, 400, {"V2", "UP", "1", "5", "15"}},
      {"level: UP and the flap bugs, no V2", kLevel, 200, 1500, 1, 0, 400, {"UP", "1", "5", "15"}},
      {"flaps up: flap bugs only", kLevel, 200, 1500, 0, 0, 400, {"1", "5", "15"}},
      // At 150 kt the flap 5 bug (215 kt) stands at the tape's top edge: its label, half
      // under the cover and by the selected speed, is left out; its mark shows.
      {"descending with flaps: RF", kDescending, 150, 1000, 1, 0, 400, {"RF", "15"}},
      {"descending, flaps up: no RF", kDescending, 150, 1000, 0, 0, 400, {"15"}},
      {"RF not in phase 1", kAscending, 150, 1000, 1, 0, 400, {"V2", "15"}},
      {"flap bugs inside the bands' margins only", kLevel, 200, 1500, 0, 200, 245, {"5"}},
      {"V1 above the window: its value at the top", kAscending, 77, 0, 0, 0, 400, {"140"}},
      {"... in every phase", kLevel, 77, 1000, 0, 0, 400, {"140"}},
      {"V1 62.5 kt above is inside", kAscending, 77.5, 0, 0, 0, 400, {"V1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpeedPicture p = ComposeSpeedColumn(Settled(c.speed, c.minBand, c.maxBand, c.phase),
                                              Flying(c.speed, c.height, c.detent), B738(), kLayout);
    EXPECT_EQ(LabelsOf(p), c.labels);
  }
}

TEST(SpeedReferences, MarksAndLabelsInPlace) {
  const double S = 120;
  const SpeedPicture p = ComposeSpeedColumn(Settled(S), Flying(S, 0, 1), B738(), kLayout);
  struct Expected {
    const char* label;
    double speed;
  };
  for (const Expected& e : {Expected{"V1", 140}, Expected{"VR", 148}, Expected{"V2", 155}}) {
    SCOPED_TRACE(e.label);
    const SpeedText* t = FindText(p.markLabels, e.label);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->x, 0.2 * kW + 0.033 * kH, 1e-3);  // 0.033 of the height across
    EXPECT_NEAR(t->y, MarkerY(e.speed, S) * kH, 1e-3);
    EXPECT_FLOAT_EQ(t->scale, 0.018f);
    EXPECT_EQ(t->code, 2);
    EXPECT_TRUE(t->left);
  }
  // Marks: rectangle (0.623, 0.057, 0.57, 0.028), 0.025 w by 0.01 h, at 0.2 w.
  int marks = 0;
  for (const CutSprite& m : p.marks) {
    if (m.u != 0.623f) continue;
    ++marks;
    EXPECT_EQ(std::vector<float>({m.w, m.v, m.h}), std::vector<float>({0.057f, 0.57f, 0.028f}));
    EXPECT_NEAR(m.x, 0.2 * kW, 1e-3);
    EXPECT_NEAR(m.sizeX, 0.025 * kW, 1e-3);
    EXPECT_NEAR(m.sizeY, 0.01 * kH, 1e-3);
  }
  EXPECT_EQ(marks, 3);

  // UP 0.004 w further right; flap labels left-aligned at 0.218 w, scale 0.02.
  const SpeedPicture climb = ComposeSpeedColumn(Settled(200), Flying(200, 1500, 1), B738(), kLayout);
  const SpeedText* up = FindText(climb.markLabels, "UP");
  ASSERT_NE(up, nullptr);
  EXPECT_NEAR(up->x, 0.204 * kW + 0.033 * kH, 1e-3);
  EXPECT_NEAR(up->y, MarkerY(245, 200) * kH, 1e-3);
  const SpeedText* five = FindText(climb.markLabels, "5");
  ASSERT_NE(five, nullptr);
  EXPECT_NEAR(five->x, 0.218 * kW, 1e-3);
  EXPECT_NEAR(five->y, MarkerY(215, 200) * kH, 1e-3);
  EXPECT_FLOAT_EQ(five->scale, 0.02f);
  EXPECT_TRUE(five->left);

  // V1 above the window: the mark at the top, "%3d" of V1 0.02 h lower.
  const SpeedPicture slow = ComposeSpeedColumn(Settled(60), Flying(60, 0), B738(), kLayout);
  const SpeedText* v1 = FindText(slow.markLabels, "140");
  ASSERT_NE(v1, nullptr);
  EXPECT_NEAR(v1->y, (0.85 - 0.02) * kH, 1e-3);
  EXPECT_NEAR(v1->x, 0.2 * kW + 0.033 * kH, 1e-3);
  ASSERT_EQ(slow.marks.size(), 1u);
  EXPECT_NEAR(slow.marks[0].y, 0.85 * kH, 1e-3);
}

TEST(SpeedReferences, NoneForAHelicopterOrAbove20000Feet) {
  struct Case {
    int engineType;
    double altitude;
    bool references, bugs;
  };
  const Case cases[] = {{0, 0, true, true},   {1, 20000, true, true}, {5, 0, true, true},  {1, 20000.5, false, true},
                        {3, 0, false, false}, {2, 0, false, false},   {4, 0, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReferenceSpeedsShown(c.engineType, c.altitude), c.references) << c.engineType << " " << c.altitude;
    EXPECT_EQ(SpeedBugsShown(c.engineType), c.bugs) << c.engineType;
  }
  // A helicopter on the runway at 150 kt with flaps: the tape alone, no bands, bugs or references.
  SpeedInputs in = Flying(150, 0, 1);
  in.engineType = 3;
  const SpeedPicture p = ComposeSpeedColumn(Settled(150, 140, 160), in, B738(), kLayout);
  EXPECT_TRUE(p.marks.empty());
  EXPECT_TRUE(p.markLabels.empty());
  EXPECT_FALSE(p.tapeLabels.empty());
  // Above 20000 ft no V speeds, and the phase is not followed.
  SpeedState s = Settled(150);
  in.engineType = 1;
  in.altitude = 25000;
  for (std::time_t second = 10; second < 30; ++second) StepSpeedState(s, in, B738(), 0, second);
  EXPECT_FALSE(s.phase.haveAltitude);
  EXPECT_EQ(LabelsOf(ComposeSpeedColumn(s, in, B738(), kLayout)), std::set<std::string>({"15"}));
}

TEST(SpeedReferences, PhaseWordWithTheAttitudeDebugSwitch) {
  SpeedLayout layout = kLayout;
  for (const auto& [phase, word] :
       {std::pair{kAscending, "ASCENDING"}, std::pair{kDescending, "DESCENDING"}, std::pair{kLevel, "LEVEL"}}) {
    const SpeedState s = Settled(200, 0, 400, phase);
    layout.showPhase = false;
    EXPECT_EQ(FindText(ComposeSpeedColumn(s, Flying(200), B738(), layout).readouts, word), nullptr);
    layout.showPhase = true;
    const SpeedPicture p = ComposeSpeedColumn(s, Flying(200), B738(), layout);
    const SpeedText* t = FindText(p.readouts, word);
    ASSERT_NE(t, nullptr) << word;
    EXPECT_NEAR(t->x, 0.46 * kW, 1e-3);
    EXPECT_NEAR(t->y, 0.25 * kH, 1e-3);
    EXPECT_FLOAT_EQ(t->scale, 0.021f);
    EXPECT_EQ(t->code, 2);
  }
}

// ---------------------------------------------------------------------------------------
// Readouts and the guards against what the network sends.

TEST(SpeedReferences, LabelsStayOnTheTapeClearOfTheSelectedSpeedAndTheIlsLines) {
  // A label that would reach past the tape's ends (under the covers), over the selected
  // speed or over the ILS lines is left out, its mark still drawn; V1's value over the top
  // moves down clear of them.
  const auto selected = [](const SpeedPicture& p) {
    const SpeedText& t = p.readouts.front();
    return TextExtent(t.text, t.scale, t.x, t.y, t.left, kW, kH);
  };
  for (const bool ils : {false, true}) {
    for (const int phase : {int(kAscending), int(kDescending), int(kLevel)}) {
      for (double S = 40; S <= 320; S += 0.5) {
        SCOPED_TRACE(testing::Message() << "ILS " << ils << " phase " << phase << " at " << S << " kt");
        SpeedInputs in = Flying(S, S < 160 ? 0 : 1000, 1);
        in.ilsShown = ils;
        const SpeedPicture p = ComposeSpeedColumn(Settled(S, 0, 400, phase), in, B738(), kLayout);
        ASSERT_EQ(p.readouts.front().code, -3);  // the selected speed
        for (const SpeedText& t : p.markLabels) {
          const TextArea a = TextExtent(t.text, t.scale, t.x, t.y, t.left, kW, kH);
          EXPECT_GE(a.y0, 0.18f * kH) << t.text;
          EXPECT_LE(a.y1, 0.861f * kH) << t.text;
          EXPECT_FALSE(a.Overlaps(selected(p))) << t.text;
          EXPECT_FALSE(ils && a.Overlaps(IlsTextArea(kW, kH))) << t.text;
        }
      }
    }
  }
  struct Case {
    const char* name;
    double speed;
    int phase;
    bool ils;
    const char* label;
    bool shown;
  };
  const Case cases[] = {
      {"roll-out: RF (165) under the ILS lines", 110, kDescending, true, "RF", false},
      {"roll-out without an ILS: RF shows", 110, kDescending, false, "RF", true},
      {"flap 5 (215) at the tape's top, by the selected speed", 150, kLevel, false, "5", false},
      {"flap 5 lower down", 165, kLevel, false, "5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpeedInputs in = Flying(c.speed, 1000, 1);
    in.ilsShown = c.ils;
    const SpeedPicture p = ComposeSpeedColumn(Settled(c.speed, 0, 400, c.phase), in, B738(), kLayout);
    EXPECT_EQ(FindText(p.markLabels, c.label) != nullptr, c.shown);
  }
  // RF's mark stays when its label goes (the flap bugs and UP are above the tape).
  SpeedInputs rollout = Flying(110, 0, 1);
  rollout.ilsShown = true;
  const SpeedPicture p = ComposeSpeedColumn(Settled(110, 0, 400, kDescending), rollout, B738(), kLayout);
  EXPECT_EQ(std::count_if(p.marks.begin(), p.marks.end(), [](const CutSprite& m) { return m.u == 0.623f; }), 1)
      << "RF's mark";
  // V1 above the tape with an ILS tuned on the runway: its value below the ILS lines.
  SpeedInputs takeOff = Flying(60, 0, 1);
  takeOff.ilsShown = true;
  const SpeedPicture slow = ComposeSpeedColumn(Settled(60), takeOff, B738(), kLayout);
  const SpeedText* v1 = FindText(slow.markLabels, "140");
  ASSERT_NE(v1, nullptr);
  EXPECT_LT(TextExtent(v1->text, v1->scale, v1->x, v1->y, true, kW, kH).y1, IlsTextArea(kW, kH).y0);
}

TEST(SpeedReadouts, GroundSpeedBelow150MachFrom150) {
  struct Case {
    double groundSpeed, trueAirspeed, temperature;
    bool focused;
    std::vector<std::pair<std::string, int>> texts;  // text and colour code, in order
  };
  const Case cases[] = {
      {149.9, 160, 15, false, {{"GS", 1}, {"149", 1}}},
      {149.9, 160, 15, true, {{"GS", 2}, {"149", 1}}},  // green while the window has the keyboard
      {20, 160, 15, false, {{"GS", 1}, {" 20", 1}}},
      {150, 450, -40, false, {{" .756", 1}}},    // 450 / (38.967854 x sqrt(233.15)) = 0.75629
      {480, 700, -56.5, false, {{"1.220", 1}}},  // 1.22043: the "1" stays
      {150, 0, 15, false, {{" .000", 1}}},
      {150, 450, -273.15, false, {}},  // no Mach number at absolute zero
      {150, 450, -300, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ground speed " << c.groundSpeed << ", " << c.temperature << " C");
    SpeedInputs in = Flying(250);
    in.groundSpeed = c.groundSpeed;
    in.trueAirspeed = c.trueAirspeed;
    in.outsideAirTemp = c.temperature;
    SpeedLayout layout = kLayout;
    layout.focused = c.focused;
    const SpeedPicture p = ComposeSpeedColumn(Settled(250), in, B738(), layout);
    ASSERT_EQ(p.readouts.size(), c.texts.size() + 1);  // after the selected speed
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      const SpeedText& t = p.readouts[i + 1];
      EXPECT_EQ(t.text, c.texts[i].first);
      EXPECT_EQ(t.code, c.texts[i].second);
      EXPECT_NEAR(t.y, 0.155 * kH, 1e-3);
    }
    if (c.texts.size() == 2) {
      EXPECT_NEAR(p.readouts[1].x, 0.128 * kW, 1e-3);
      EXPECT_FLOAT_EQ(p.readouts[1].scale, 0.02f);
      EXPECT_NEAR(p.readouts[2].x, 0.198 * kW, 1e-3);
      EXPECT_FLOAT_EQ(p.readouts[2].scale, 0.026f);
    } else if (c.texts.size() == 1) {
      EXPECT_NEAR(p.readouts[1].x, 0.18 * kW, 1e-3);
      EXPECT_FLOAT_EQ(p.readouts[1].scale, 0.029f);
    }
  }
}

TEST(SpeedReadouts, MachGuardedAndOnlyALeadingZeroDropped) {
  const std::pair<double, const char*> texts[] = {{0.785, " .785"}, {0.0, " .000"}, {0.9996, "1.000"},
                                                  {1.234, "1.234"}, {2.5, "2.500"}, {12.3456, "12.346"}};
  for (const auto& [mach, text] : texts) EXPECT_EQ(MachText(mach), text) << mach;
  EXPECT_FALSE(MachNumber(450, -273.15).has_value());
  EXPECT_FALSE(MachNumber(450, -273.16).has_value());
  EXPECT_FALSE(MachNumber(450, -1e300).has_value());
  ASSERT_TRUE(MachNumber(450, -273.1).has_value());
  EXPECT_TRUE(std::isfinite(*MachNumber(450, -273.1)));
  EXPECT_NEAR(*MachNumber(661.47, 15), 661.47 / (38.967854 * std::sqrt(288.15)), 1e-12);
}

TEST(SpeedProfile, FlapRowsAndLabelsAsTheTableHoldsThem) {
  common::AircraftProfile p = B738();
  const std::pair<int, int> counts[] = {{9, 9}, {15, 15}, {16, 15}, {1000000, 15}, {0, 0}, {-1, 0}, {-2147483647, 0}};
  for (const auto& [count, rows] : counts) {
    p.FlapCount = count;
    EXPECT_EQ(FlapRowsInUse(p), rows) << count;
  }
  // A label is four bytes from the network: at most three characters are printed.
  common::FlapEntry e{};
  const std::pair<const char*, const char*> labels[] = {{"ABCD", "ABC"}, {"5", "5"}, {"", ""}, {"10", "10"}};
  for (const auto& [bytes, shown] : labels) {
    std::memcpy(e.Label, bytes, std::min(std::strlen(bytes) + 1, sizeof e.Label));
    EXPECT_EQ(FlapLabel(e), shown) << bytes;
  }

  // Every row in use, none ended, a count far past the table: 15 bugs, three characters each.
  for (int i = 0; i < common::MAX_FLAPS; ++i) {
    p.Flaps[i].SpeedLimit = 160 + 5 * i;
    std::memcpy(p.Flaps[i].Label, "WXYZ", 4);
  }
  p.FlapCount = 1 << 30;
  std::memcpy(p.ModelName, "NOTAFLAP", 9);
  const SpeedPicture pic = ComposeSpeedColumn(Settled(200, 0, 400, kLevel), Flying(200, 5000), p, kLayout);
  EXPECT_EQ(pic.markLabels.size(), 15u);
  for (const SpeedText& t : pic.markLabels) EXPECT_EQ(t.text, "WXY");
}

TEST(SpeedInputsFromTheNetwork, NonFiniteOrHugeValuesAreMadeSafe) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    const std::pair<int, double> network[] = {{common::VarIndicatedAirspeed, kNaN}, {common::VarMcpSpeed, 1e300},
                                              {common::VarGroundSpeed, -kInf},      {common::VarTrueAirspeed, 1e300},
                                              {common::VarOutsideAirTemp, kNaN},    {common::VarFlapsPosition, 1e9},
                                              {common::VarHeightAboveGround, kNaN}, {common::VarAltitude, -1e300}};
    for (const auto& [index, value] : network)
      common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
    const SpeedInputs in = ReadSpeedInputs();
    EXPECT_EQ(in.airspeed, 0);
    EXPECT_EQ(in.selectedSpeed, 2000);
    EXPECT_EQ(in.groundSpeed, 0);
    EXPECT_EQ(in.trueAirspeed, 2000);
    EXPECT_EQ(in.outsideAirTemp, 0);
    EXPECT_EQ(in.flapsPosition, 1);
    EXPECT_EQ(in.heightAboveGround, 0);
    EXPECT_EQ(in.altitude, -100000);
    // Whatever came in, a frame's numbers are finite.
    SpeedState s;
    for (std::time_t second = 1; second < 5; ++second) StepSpeedState(s, in, B738(), 0, second);
    const SpeedPicture p = ComposeSpeedColumn(s, in, B738(), kLayout);
    for (const CutSprite& m : p.marks) EXPECT_TRUE(std::isfinite(m.y));
    EXPECT_TRUE(std::isfinite(p.bug.y));
    EXPECT_TRUE(std::isfinite(p.tapeDown));
  });
}

// ---------------------------------------------------------------------------------------
// Frames drawn with the real pack, 600 x 600, at 0 frames a second (every filter reaches
// its target in one frame).

constexpr int kSize = 600;

int RowOf(double yFraction) { return kSize - int(std::lround(yFraction * kSize)); }
int ColumnOf(double xFraction) { return int(std::lround(xFraction * kSize)); }

bool IsWhite(gfx::Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool IsMagenta(gfx::Rgba8 p) { return p.r > 200 && p.b > 200 && p.g < 140; }
bool IsTapeGrey(gfx::Rgba8 p) {
  return p.r > 50 && p.r < 110 && std::abs(int(p.r) - int(p.g)) < 12 && std::abs(int(p.b) - int(p.g)) < 12;
}

// The pixels of a region that pass `is`, as a mask.
std::vector<bool> Mask(const gfx::Target& t, int x0, int x1, int row0, int row1, bool (*is)(gfx::Rgba8)) {
  std::vector<bool> m;
  for (int row = row0; row <= row1; ++row)
    for (int x = x0; x <= x1; ++x) m.push_back(is(gfx::PixelAt(t, x, row)));
  return m;
}

int Count(const gfx::Target& t, int x0, int x1, int row0, int row1, bool (*is)(gfx::Rgba8)) {
  const std::vector<bool> m = Mask(t, x0, x1, row0, row1, is);
  return int(std::count(m.begin(), m.end(), true));
}

// How well two masks agree: shared set pixels over pixels set in either.
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0.0 : double(both) / either;
}

// Midway between the first and last rows with a pixel passing `is` in a column range, -1
// when there is none.
double MiddleRow(const gfx::Target& t, int x0, int x1, int row0, int row1, bool (*is)(gfx::Rgba8)) {
  int first = -1, last = -1;
  for (int row = row0; row <= row1; ++row)
    for (int x = x0; x <= x1; ++x)
      if (is(gfx::PixelAt(t, x, row))) {
        if (first < 0) first = row;
        last = row;
      }
  return first < 0 ? -1 : (first + last) / 2.0;
}

struct RealPackScene {
  testkit::ScratchDir dir;
  PfdWindow window;
  PfdTextures textures;
  RealPackScene() {
    common::OpenLog("Attiscope.log");
    display::InitWindowRecord(window.rec, kSize, kSize);
    EXPECT_EQ(display::InitDirect3D(window.rec), 0);
    EXPECT_TRUE(display::ReadResFile(0, window.rec, PFD_PACK, display::kMaxTextures)) << PFD_PACK;
    EXPECT_EQ(InitTextureIndexes(textures), 0);
    display::InitFonts();
    WriteStencilMasks(window, textures);
  }
  const gfx::Target& Target() { return display::GetDisplayContext(0).device.target; }
  const gfx::Target& Draw(double speed, double selected, double flaps = 0) {
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    SpeedState s;
    SpeedInputs in = Flying(speed, 8000);
    in.selectedSpeed = selected;
    in.flapsPosition = flaps;
    DrawSpeedGroup(window.rec, s, textures, in, B738(), SpeedFrame{0, 100, false, false});
    return Target();
  }
  // The attitude with or without the ILS lines, then (unless not wanted) the speed column
  // at `speed` in flight phase `phase` with the flaps out, `height` above the ground.
  const gfx::Target& DrawBeside(double speed, int phase, double height, bool ils, bool column = true) {
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    AttitudeState a;
    AttitudeInputs ai;
    ai.linkConnected = true;
    ai.interfaceConnected = ai.simConnected = ai.autopilot = 1;
    ai.nav1LocalizerValid = ils;
    ai.nav1Frequency = 110.7;
    ai.nav1IlsHeading = 167;
    ai.magneticVariation = 180;
    ai.nav1Dme = 0.5;
    DrawAttitude(window.rec, a, textures, ai, IlsFlags{}, FrameFigures{0, 0}, 0);
    if (!column) return Target();
    SpeedState s;
    s.phase.phase = phase;
    SpeedInputs in = Flying(speed, height, 1);
    in.ilsShown = ils;
    DrawSpeedGroup(window.rec, s, textures, in, B738(), SpeedFrame{0, 100, false, false});
    return Target();
  }
  // The same text alone on a cleared frame, as the text code draws it.
  gfx::Target Alone(const char* text, double x, double y, float scale = 0.025f, int code = -1) {
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    display::DrawString(window.rec, text, scale, float(x * kSize), float(y * kSize), code);
    return Target();
  }
};

TEST(SpeedFrame, TapeCentredOnTheSpeedWithItsLabelsInPlace) {
  testkit::RunIsolated([] {
    RealPackScene scene;
    const display::TextureRecord* tape = display::GetTextureRecord(0, scene.textures.speedTape);
    ASSERT_NE(tape, nullptr);
    struct Label {
      const char* text;
      int row;  // of the 14, from the bottom
    };
    // Labels right-aligned at 0.16 w, row i at 0.245 h - 0.05354 h + i x 0.05354 h, all moved
    // down by (S mod 10) / 10 x 0.054 h / the tape's size y.
    struct Case {
      double speed;
      std::vector<Label> labels;
      const char* tens;  // in the box
    };
    const Case cases[] = {{250, {{"  240", 5}, {"  260", 7}, {"  220", 3}, {"  280", 9}}, " 25"},
                          {243.6, {{"  220", 4}, {"  260", 8}, {"  200", 2}}, " 24"},
                          {249.6, {{"  220", 4}, {"  260", 8}}, " 25"}};
    for (const Case& c : cases) {
      const double down = (c.speed - 10 * std::floor(c.speed / 10)) / 10 * 0.054 / tape->sizeY;
      const gfx::Target frame = scene.Draw(c.speed, c.speed);
      // The grey tape fills its column left of the labels, 0.06 w right of where its pack puts it.
      EXPECT_TRUE(IsTapeGrey(gfx::PixelAt(frame, ColumnOf(0.085), RowOf(0.7))));
      EXPECT_TRUE(IsTapeGrey(gfx::PixelAt(frame, ColumnOf(0.085), RowOf(0.3))));
      EXPECT_FALSE(IsTapeGrey(gfx::PixelAt(frame, ColumnOf(0.06), RowOf(0.7))));
      {
        // The tens of the rounded speed in the box, right-aligned at (0.13 w, 0.51 h).
        const int x0 = ColumnOf(0.08), x1 = ColumnOf(0.135), row0 = RowOf(0.51) - 10, row1 = RowOf(0.51) + 10;
        const std::vector<bool> drawn = Mask(frame, x0, x1, row0, row1, IsWhite);
        const std::vector<bool> alone = Mask(scene.Alone(c.tens, 0.13, 0.51, 0.03f, 1), x0, x1, row0, row1, IsWhite);
        EXPECT_GT(std::count(alone.begin(), alone.end(), true), 40);
        EXPECT_GT(Overlap(drawn, alone), 0.85) << c.speed << " kt: " << c.tens;
      }
      for (const Label& l : c.labels) {
        SCOPED_TRACE(testing::Message() << c.speed << " kt: " << l.text);
        const double y = 0.245 - 0.05354 + l.row * 0.05354 - down;
        const int x0 = ColumnOf(0.09), x1 = ColumnOf(0.17), row0 = RowOf(y) - 7, row1 = RowOf(y) + 7;
        const std::vector<bool> drawn = Mask(frame, x0, x1, row0, row1, IsWhite);
        const std::vector<bool> alone = Mask(scene.Alone(l.text, 0.16, y), x0, x1, row0, row1, IsWhite);
        EXPECT_GT(std::count(alone.begin(), alone.end(), true), 40);
        EXPECT_GT(Overlap(drawn, alone), 0.85);
        // One row off (10 kt) or the column's shift applied to the texts would not match.
        const std::vector<bool> below = Mask(scene.Alone(l.text, 0.16, y - 0.05354), x0, x1, row0, row1, IsWhite);
        const std::vector<bool> shifted = Mask(scene.Alone(l.text, 0.22, y), x0, x1, row0, row1, IsWhite);
        EXPECT_LT(Overlap(drawn, below), 0.3);
        EXPECT_LT(Overlap(drawn, shifted), 0.3);
      }
    }
  });
}

TEST(SpeedFrame, SelectedSpeedBugInMagentaAtItsSpeed) {
  testkit::RunIsolated([] {
    RealPackScene scene;
    struct Case {
      double speed, selected, y;  // 0.18 h + (Q - (S - 62)) / 125 x 0.67 h
    };
    const Case cases[] = {{250, 270, 0.18 + 82.0 / 125 * 0.67},
                          {250, 230, 0.18 + 42.0 / 125 * 0.67},
                          {250, 250, 0.18 + 62.0 / 125 * 0.67}};
    // The bug stands at 0.215 w, its notch on the tape's edge: look right of the tape's
    // labels and ticks, left of the attitude.
    const int x0 = ColumnOf(0.198), x1 = ColumnOf(0.235);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "selected " << c.selected);
      const gfx::Target& frame = scene.Draw(c.speed, c.selected);
      const double row = MiddleRow(frame, x0, x1, RowOf(0.9), RowOf(0.15), IsMagenta);
      ASSERT_GE(row, 0) << "no magenta bug";
      EXPECT_NEAR(row, kSize - c.y * kSize, 2.0);
    }
  });
}

TEST(SpeedFrame, LabelsLeaveTheIlsLinesAndTheSelectedSpeedReadable) {
  testkit::RunIsolated([] {
    RealPackScene scene;
    struct Case {
      const char* name;
      double speed;
      int phase;
      double height;
      bool ils;
    };
    // Each once overprinted: RF (165) on the ILS lines on roll-out, flap 5 (215) under the
    // selected speed, V1's value over the top of the tape on the ILS lines.
    const Case cases[] = {{"roll-out", 110, kDescending, 0, true},
                          {"roll-out, RF higher", 120, kDescending, 0, true},
                          {"flap 5 at the top", 150, kLevel, 1000, false},
                          {"V1 above the tape", 60, kAscending, 0, true}};
    bool (*isGreen)(gfx::Rgba8) = [](gfx::Rgba8 p) { return p.g > 150 && p.r < 100 && p.b < 100; };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const char* selected = c.speed == 110 ? "110" : c.speed == 120 ? "120" : c.speed == 150 ? "150" : "60";
      // What the ILS lines can cover, and the selected speed's glyphs.
      const TextArea ils = IlsTextArea(kSize, kSize);
      const int ilsX0 = int(ils.x0), ilsX1 = int(ils.x1), ilsRow0 = kSize - int(ils.y1), ilsRow1 = kSize - int(ils.y0);
      const int speedX0 = ColumnOf(0.12), speedX1 = ColumnOf(0.2), speedRow0 = RowOf(0.885), speedRow1 = RowOf(0.855);
      const std::vector<bool> ilsAlone =
          Mask(scene.DrawBeside(c.speed, c.phase, c.height, c.ils, false), ilsX0, ilsX1, ilsRow0, ilsRow1, isGreen);
      const gfx::Target& frame = scene.DrawBeside(c.speed, c.phase, c.height, c.ils);
      // Nothing green added over the ILS lines (or where they would be) ...
      EXPECT_EQ(Mask(frame, ilsX0, ilsX1, ilsRow0, ilsRow1, isGreen), ilsAlone);
      // ... nor beside the selected speed, where the flap 5 label stood, and the selected
      // speed reads as it does alone.
      EXPECT_EQ(Count(frame, ColumnOf(0.214), ColumnOf(0.24), speedRow0, speedRow1, isGreen), 0);
      const std::vector<bool> drawn = Mask(frame, speedX0, speedX1, speedRow0, speedRow1, IsMagenta);
      const std::vector<bool> alone =
          Mask(scene.Alone(selected, 0.19, 0.87, 0.029f, -3), speedX0, speedX1, speedRow0, speedRow1, IsMagenta);
      EXPECT_GT(Overlap(drawn, alone), 0.95);
    }
  });
}

TEST(SpeedFrame, OverspeedBandFillsTheTapeHoweverFarPastIt) {
  testkit::RunIsolated([] {
    RealPackScene scene;
    // Flaps fully down: the band starts at 200 kt. At 240 kt it runs from its mark, one knot
    // low, to the top of the tape; at 270 kt it starts below the tape and fills all of it.
    // The marks, red, are 5 kt (0.027 h) apart: every 0.04 h slice of the band holds one.
    const auto isRed = [](gfx::Rgba8 p) { return p.r > 150 && p.g < 80 && p.b < 80; };
    const int x0 = ColumnOf(0.205), x1 = ColumnOf(0.232);
    const auto red = [&](const gfx::Target& t, double y0, double y1) {
      int n = 0;
      for (int row = RowOf(y1); row <= RowOf(y0); ++row)
        for (int x = x0; x <= x1; ++x) n += isRed(gfx::PixelAt(t, x, row));
      return n;
    };
    for (const double speed : {240.0, 270.0}) {
      SCOPED_TRACE(testing::Message() << speed << " kt");
      const gfx::Target& frame = scene.Draw(speed, speed, 1.0);
      const double start = std::max(0.18, MarkerY(200, speed) - 0.01);
      for (double y = start; y + 0.04 <= 0.861; y += 0.02) EXPECT_GT(red(frame, y, y + 0.04), 10) << "at " << y;
      if (start > 0.2) {
        EXPECT_EQ(red(frame, 0.18, start - 0.02), 0) << "nothing red below the band";
      }
    }
  });
}

}  // namespace
}  // namespace pfd
