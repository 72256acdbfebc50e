// Both navigation displays in flight: simhost, hubkeeper and orvane in a network namespace
// of the test's own, mapscope and mapscopefo headless beside them with the painted pack and
// the demo database, photographed through their control channels. The navaids around the
// model's position show on the map, and when the autopilot turns the aircraft the compass
// card turns with it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/navmath.h"
#include "navigation/tests/nd_in_flight.h"
#include "testkit/simcontrol.h"

namespace {

using namespace ndtest;
using testkit::WaitUntil;

constexpr std::uint32_t kMcpHeading = 0x07CC, kModelHeading = 0x2B00;
// The first pass of the navaid manager, five seconds after start: the list is filled.
constexpr const char* kNavAidsLinked = "NavAidMgr() - NavAidsLinked:";

bool Contains(const std::string& path, const std::string& text) {
  return testkit::ReadFile(path).find(text) != std::string::npos;
}

// The centred pages' card turns about (0.515 w, 0.45 h).
constexpr double kCentreX = 0.515 * kSize, kCentreRow = kSize - 0.45 * kSize;

// White pixels of the card (ticks and numbers) by angle, 1 degree a bin, clockwise from
// the top, in the ring between 0.22 h and 0.34 h from the centre: clear of the aircraft,
// the range marks and the texts at the edges.
std::array<double, 360> CardProfile(const gfx::Image& frame) {
  std::array<double, 360> bins{};
  for (int row = 0; row < frame.height; ++row)
    for (int x = 0; x < frame.width; ++x) {
      const double dx = x + 0.5 - kCentreX, dy = kCentreRow - (row + 0.5);
      const double r = std::hypot(dx, dy) / kSize;
      if (r < 0.22 || r > 0.34 || !IsWhite(At(frame, x, row))) continue;
      const double degrees = std::atan2(dx, dy) * 180.0 / std::numbers::pi;
      bins[std::size_t(int(std::floor(degrees + 360.0)) % 360)] += 1;
    }
  return bins;
}

// The turn, clockwise in degrees 0..359, that best lays profile `a` onto profile `b`.
int CardTurn(const std::array<double, 360>& a, const std::array<double, 360>& b) {
  int best = 0;
  double bestSum = -1;
  for (int k = 0; k < 360; ++k) {
    double sum = 0;
    for (int i = 0; i < 360; ++i) sum += a[std::size_t(i)] * b[std::size_t((i + k) % 360)];
    if (sum > bestSum) bestSum = sum, best = k;
  }
  return best;
}

// Separate cyan symbols on the page (4-connected blobs of at least 6 pixels).
int CyanSymbols(const gfx::Image& frame) {
  std::vector<std::uint8_t> seen(std::size_t(frame.width) * std::size_t(frame.height));
  int count = 0;
  for (int row = 0; row < frame.height; ++row)
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t at = std::size_t(row) * std::size_t(frame.width) + std::size_t(x);
      if (seen[at] || !IsCyan(At(frame, x, row))) continue;
      int size = 0;
      std::vector<std::pair<int, int>> stack{{x, row}};
      seen[at] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++size;
        for (const auto& [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
          if (nx < 0 || ny < 0 || nx >= frame.width || ny >= frame.height) continue;
          const std::size_t n = std::size_t(ny) * std::size_t(frame.width) + std::size_t(nx);
          if (!seen[n] && IsCyan(At(frame, nx, ny))) {
            seen[n] = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      count += size >= 6;
    }
  return count;
}

class NdFlightE2E : public NdInFlight {};

TEST_F(NdFlightE2E, BothSidesRegisterTheNavaidsAroundShowAndTheCardTurnsWithTheAircraft) {
  captain = StartDisplay(MAPSCOPE_PATH, navigation::kCaptain);
  firstOfficer = StartDisplay(MAPSCOPEFO_PATH, navigation::kFirstOfficer);
  const std::string captainLog = LogPath(navigation::kCaptain), firstOfficerLog = LogPath(navigation::kFirstOfficer);
  for (const std::string& log : {captainLog, firstOfficerLog})
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, kWait)) << testkit::ReadFile(log);
  EXPECT_TRUE(Contains(captainLog, "QELNav (Captain) Ver. 1."));
  EXPECT_TRUE(Contains(firstOfficerLog, "QELNav (First Officer) Ver. 1."));
  ASSERT_TRUE(WaitUntil([&] { return Contains(captainLog, kNavAidsLinked); }, kWait)) << Log();

  // Centred MAP ("6"), at the 40 NM the display starts with: the stations and airports of
  // the demo database around Colorado Springs, cyan, all round the aircraft.
  Control("press 54");
  std::optional<gfx::Image> map;
  ASSERT_TRUE(WaitUntil(
      [&] {
        map = Dump("map");
        return map && CyanSymbols(*map) >= 6;
      },
      kWait))
      << "symbols on the map: " << (map ? CyanSymbols(*map) : -1);

  // Centred VOR ("5"): the card alone. The autopilot turns 90 degrees right; the card
  // turns by what the heading turned, the other way (north moves left).
  Control("press 53");
  testkit::SimControl control(9190);
  const auto heading = [&] { return control.Get<double>(kModelHeading); };
  const auto settledCard = [&](const std::string& name) {
    std::optional<gfx::Image> frame;
    // Two frames in a row that do not turn against each other: the card's filter has
    // caught up with the heading.
    std::array<double, 360> last{};
    EXPECT_TRUE(WaitUntil(
        [&] {
          frame = Dump(name);
          if (!frame) return false;
          const auto profile = CardProfile(*frame);
          const bool same = CardTurn(last, profile) == 0;
          last = profile;
          return same;
        },
        kWait));
    return last;
  };
  const double before = heading();
  const auto cardBefore = settledCard("before");
  const double target = std::fmod(before + 90.0, 360.0);
  const long encoded = std::lround(target * 65536.0 / 360.0) & 0xFFFF;
  ASSERT_EQ(control.Ask("seti " + std::to_string(kMcpHeading) + " 2 " + std::to_string(encoded)), "ok");
  const auto turned = [&] { return std::abs(std::remainder(heading() - target, 360.0)) < 0.5; };
  ASSERT_TRUE(WaitUntil(turned, 90s)) << "heading " << heading() << " target " << target;
  const double after = heading();
  const auto cardAfter = settledCard("after");
  const int turn = CardTurn(cardBefore, cardAfter);
  const double expected = std::fmod(360.0 - std::remainder(after - before, 360.0), 360.0);
  EXPECT_LE(std::abs(std::remainder(turn - expected, 360.0)), 3.0)
      << "card turned " << turn << " for a heading change of " << after - before;
}

// ---------------------------------------------------------------- the route

// Climbing out of Colorado Springs to the north: the unit's plan starts behind the
// aircraft, so the hub's flight manager passes KCOS and makes ADANE active.
class NdRouteE2E : public NdInFlight {
  std::vector<std::string> SimArguments() const override { return {"--scenario", DEMO_DIR "/charts-departure.txt"}; }
};

TEST_F(NdRouteE2E, AFiveLegPlanShowsMagentaOnBothDisplays) {
  captain = StartDisplay(MAPSCOPE_PATH, navigation::kCaptain);
  firstOfficer = StartDisplay(MAPSCOPEFO_PATH, navigation::kFirstOfficer);
  for (const navigation::Side* side : {&navigation::kCaptain, &navigation::kFirstOfficer})
    ASSERT_TRUE(WaitUntil([&] { return Contains(LogPath(*side), kConnected); }, kWait)) << Log(*side);

  const std::string unitDir = dir / "unit";
  testkit::MakeDirectory(unitDir);
  EXPECT_TRUE(tools::navdb::WriteNavDatabase(unitDir + "/QelData.dat", tools::navdb::DemoDatabase()));
  std::vector<std::string> args{"-ip", "127.0.0.1", "-mask", "255.0.0.0"};
  for (const LegPoint& p : kPlan) args.emplace_back(p.ident);
  unit = std::make_unique<testkit::Process>(PLANDRIVER_PATH, args, unitDir);
  ASSERT_TRUE(WaitUntil([&] { return cast->HubLog().find("Leg 1 ADANE active") != std::string::npos; }, 120s))
      << cast->HubLog() << testkit::ReadFile(unitDir + "/stderr.txt");

  // The plan page ("8") of each side, centred on the active waypoint, north up.
  std::array<std::pair<double, double>, 5> at{};
  for (std::size_t i = 0; i < kPlan.size(); ++i) at[i] = PlanSpot(kPlan[1], kPlan[i]);
  for (const navigation::Side* side : {&navigation::kCaptain, &navigation::kFirstOfficer}) {
    SCOPED_TRACE(side->sideWord);
    Control("press 56", *side);
    std::optional<gfx::Image> plan;
    ASSERT_TRUE(WaitUntil(
        [&] {
          plan = Dump("plan", *side);
          return plan && LegDrawn(*plan, at[0], at[1], IsMagenta);
        },
        kWait))
        << "the leg into ADANE is not magenta on the plan page";
    // The active route is magenta end to end.
    for (std::size_t k = 1; k + 1 < kPlan.size(); ++k) {
      EXPECT_TRUE(LegDrawn(*plan, at[k], at[k + 1], IsMagenta)) << kPlan[k].ident << " on";
      EXPECT_FALSE(LegDrawn(*plan, at[k], at[k + 1], IsWhite)) << kPlan[k].ident << " on";
    }
  }
}

// ---------------------------------------------------------------- the aircraft on its course

// Flying inbound to COS on its 190 radial with the course 010 set: the course line, drawn
// through the station along the course, runs through the aircraft, and so through the
// nose of the aircraft symbol on every map page.
class NdOnCourseE2E : public NdInFlight {
 protected:
  static constexpr double kCosLatitude = 38.9437, kCosLongitude = -104.6339;  // the demo database's COS
  static constexpr double kVariation = 8;                                     // simhost's, degrees east
  std::vector<std::string> SimArguments() const override {
    // 12 NM out on the 190 radial (198 true), heading 010 on the autopilot, level.
    const auto [lat, lon] = Destination(kCosLatitude, kCosLongitude, 190 + kVariation, 12);
    const std::string path = dir / "on-course.txt";
    testkit::WriteFile(path, "latitude " + std::to_string(lat) + "\nlongitude " + std::to_string(lon) +
                                 "\nheading 10\naltitude 9000\nspeed 250\nautopilot true\nholds true\n"
                                 "mcp_heading 10\nmcp_altitude 9000\nmcp_speed 250\n");
    return {"--scenario", path};
  }
  static std::pair<double, double> Destination(double lat, double lon, double bearing, double nm) {
    const double k = std::numbers::pi / 180, d = nm / 3440.0, b = bearing * k, p1 = lat * k;
    const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
    const double l2 =
        lon * k + std::atan2(std::sin(b) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    return {p2 / k, l2 / k};
  }
};

bool IsGreen(gfx::Rgba8 p) { return p.g > 150 && p.r < 120 && p.b < 120; }

struct Nose {
  double x, row;  // the symbol's apex: column and row of the picture
};

// The aircraft symbol's apex: the topmost white near where the page puts the aircraft (no
// text is laid there), the middle of its top rows.
std::optional<Nose> FindNose(const gfx::Image& frame, double x, double y) {
  const int x0 = int(x - 0.025 * kSize), x1 = int(x + 0.025 * kSize);
  const int top = int(kSize - y - 0.01 * kSize), bottom = int(kSize - y + 0.05 * kSize);
  for (int row = top; row < bottom; ++row) {
    double sum = 0;
    int n = 0;
    for (int r = row; r < row + 3; ++r)
      for (int px = x0; px <= x1; ++px)
        if (IsWhite(At(frame, px, r))) sum += px + 0.5, ++n;
    if (n > 0) return Nose{sum / n, row + 0.5};
  }
  return std::nullopt;
}

// The course line near the aircraft: the straight line through the green pixels between
// `from` and `to` pixels above the nose that gathers most of them; its column at the nose.
std::optional<double> CourseLineAtNose(const gfx::Image& frame, const Nose& nose, int from, int to) {
  std::vector<std::pair<double, double>> green;  // (column, rows above the nose)
  for (int up = from; up <= to; ++up) {
    const int row = int(nose.row) - up;
    for (int px = int(nose.x) - 40; px <= int(nose.x) + 40; ++px)
      if (IsGreen(At(frame, px, row))) green.push_back({px + 0.5, double(up)});
  }
  int best = 0;
  double bestAt = 0;
  for (double slope = -0.2; slope <= 0.2; slope += 0.005)
    for (double at = nose.x - 30; at <= nose.x + 30; at += 0.5) {
      int n = 0;
      for (const auto& [px, up] : green) n += std::fabs(px - (at + slope * up)) <= 1.5;
      if (n > best) best = n, bestAt = at;
    }
  if (best < (to - from) / 2) return std::nullopt;
  return bestAt;
}

TEST_F(NdOnCourseE2E, TheCourseLineRunsThroughTheAircraftSymbolsNose) {
  StartCaptain();
  StartPanel();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask("seti 0x07C4 4 1"), "ok");  // NAV hold: the autopilot keeps to the radial
  Set(common::VarCaptPointer1Adf, 0);
  Set(common::VarCaptPointer1Vor, 1);
  Set(navigation::kCaptain.rangeVar, 2);  // 20 NM
  struct Case {
    const char* key;  // the page
    double x, y;      // its aircraft point, fractions of the window
    int from, to;     // rows above the nose to look for the line: the station lies 12 NM ahead
  };
  const Case cases[] = {{"press 49", 0.515, 0.243, 15, 150}, {"press 54", 0.515, 0.45, 15, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Control(c.key);
    std::optional<Nose> nose;
    std::optional<double> line;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::optional<gfx::Image> frame = Dump("on-course");
          if (!frame) return false;
          nose = FindNose(*frame, c.x * kSize, c.y * kSize);
          line = nose ? CourseLineAtNose(*frame, *nose, c.from, c.to) : std::nullopt;
          return line && std::fabs(*line - nose->x) <= 2.5;
        },
        kWait))
        << "nose at " << (nose ? nose->x : -1.0) << ", line at " << (line ? *line : -1.0);
    EXPECT_NEAR(nose->x, c.x * kSize, 3.0) << "the symbol where the page puts the aircraft";
  }
}

}  // namespace
