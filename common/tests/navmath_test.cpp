/*
 * Checks the navigation helpers against tables of cases. CalcAngle gives the signed turn from one
 * heading to another, and NormalizeAngle folds any angle into 0 to 360. CalcBearing and
 * CalcDistance take latitude and longitude in degrees and give distances in nautical miles, from a
 * radius of 3440 with pi taken as 3.14159. The last test reads back the single warning that
 * non-finite input leaves in the log.
 */
#include "common/navmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/log.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

// Non-finite inputs for the last test, which expects each of them to be read as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The turn lies in -180 to 180 and takes the short way round: 350 to 10 is 10 - 350 = -340, plus
// 360 gives 20. At exactly half a circle the sign follows the plain difference, so 90 to 270 is
// -180 while 270 to 90 is 180.
TEST(NavMathTest, CalcAngleIsTheSignedShortestTurn) {
  struct Case {
    double from, to, expected;
  };
  const Case cases[] = {
      {350, 10, 20}, {10, 350, -20},  {90, 270, -180}, {270, 90, 180}, {0, 180, 180},   {180, 0, -180},
      {0, 0, 0},     {360, 0, 0},     {0, 360, 0},     {720, 10, 10},  {-10, 10, 20},   {10, -10, -20},
      {45, 90, 45},  {200, 190, -10}, {179, 181, 2},   {181, 179, -2}, {359.5, 0.5, 1}, {1e12, 1e12, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CalcAngle(c.from, c.to), c.expected, 1e-9) << c.from << " -> " << c.to;
  }
}

// Multiples of 360 split by sign: 360 and 720 give 360, while 0 and -360 give 0. As a worked case,
// -370 gives -370 + 720 = 350.
TEST(NavMathTest, NormalizeAngleWrapsIntoZeroTo360) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {{0, 0},      {360, 360},   {720, 360},
                        {370, 10},   {-10, 350},   {-360, 0},
                        {-370, 350}, {725.5, 5.5}, {1e18, std::fmod(1e18, 360.0)}};
  for (const Case& c : cases) EXPECT_NEAR(NormalizeAngle(c.in), c.out, 1e-9) << c.in;
}

TEST(NavMathTest, BearingsAndDistances) {
  struct Case {
    const char* what;
    double lat1, lon1, lat2, lon2;
    double bearing, distance, tolerance;
  };
  const Case cases[] = {
      {"due north", 10, 20, 11, 20, 0, 60.04, 0.01},
      {"due east on the equator", 0, 0, 0, 1, 90, 60.04, 0.01},
      {"due south", 10, 20, 9, 20, 180, 60.04, 0.01},
      // With pi taken as 3.14159, 359 degrees of longitude are not quite 361.
      {"due west across the date line", 0, -179.5, 0, 179.5, 270, 60.06, 0.01},
      {"KJFK to EGLL", 40.6398, -73.7789, 51.4700, -0.4543, 51.3, 2991, 2},
      {"EGLL to KJFK", 51.4700, -0.4543, 40.6398, -73.7789, 288.1, 2991, 2},
      {"KCOS to KDEN", 38.8058, -104.7008, 39.8617, -104.6731, 1.1, 63.4, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double b = CalcBearing(c.lat1, c.lon1, c.lat2, c.lon2);
    EXPECT_GE(b, 0.0);
    EXPECT_LE(b, 360.0);
    // Compares the two bearings round the circle, so a bearing of 359.9 against an expected 0
    // counts as 0.1 apart.
    EXPECT_NEAR(std::min(std::fabs(b - c.bearing), 360 - std::fabs(b - c.bearing)), 0, 0.2);
    EXPECT_NEAR(CalcDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.distance, c.tolerance);
  }
  // One degree of arc is 3440 x 3.14159 / 180 nautical miles.
  EXPECT_NEAR(CalcDistance(0, 0, 1, 0), 3440 * 3.14159 / 180, 1e-9);
}

TEST(NavMathTest, AntipodesAndSamePointGiveFiniteDistances) {
  const double half = 3.14159 * 3440.0;  // half the circumference, with the program's pi
  const double pairs[][4] = {{0, 0, 0, 180},
                             {0, 0, 0, -180},
                             {45, 10, -45, -170},
                             {89.9, 0, -89.9, 180},
                             {38.8339, -104.8214, -38.8339, 75.1786}};
  for (const auto& p : pairs) {
    const double d = CalcDistance(p[0], p[1], p[2], p[3]);
    ASSERT_TRUE(std::isfinite(d)) << p[0] << "," << p[1];
    EXPECT_NEAR(d, half, 15.0);
  }
  // The same point must give exactly zero, not a small rounding remainder.
  EXPECT_EQ(CalcDistance(38.8339, -104.8214, 38.8339, -104.8214), 0.0);
}

TEST(NavMathTest, NonFiniteAnglesAreReadAsZeroAndLoggedOnce) {
  testkit::ScratchDir dir;
  OpenLog("Nav.log");
  // Each of these looped for ever or ended the program before.
  EXPECT_EQ(CalcAngle(kNaN, 90), 90);
  // Infinity is read as 0, so this is the turn from 10 to 0.
  EXPECT_EQ(CalcAngle(10, kInf), -10);
  EXPECT_EQ(NormalizeAngle(-kInf), 0);
  EXPECT_EQ(NormalizeAngle(kNaN), 0);
  EXPECT_NEAR(CalcBearing(kNaN, 0, 1, 0), 0, 1e-9);
  // With the infinite longitude read as 0, this is one degree north along the meridian, 60.04
  // miles.
  EXPECT_NEAR(CalcDistance(0, kInf, 1, 0), 60.04, 0.01);
  const std::string log = testkit::ReadFile(dir / "Nav.log");
  size_t first = log.find("Non-finite angle treated as 0");
  EXPECT_NE(first, std::string::npos);
  // Searching again from just past the first hit proves that the six calls logged only one line
  // between them.
  EXPECT_EQ(log.find("Non-finite angle", first + 1), std::string::npos);
}

}  // namespace
