/*
 * Checks trackplot's reading of track and plan files, its command-line program, its closest-pass
 * search and its text layout. A realistic track comes from flying the sample plan in simhost's
 * model, written in simhost's track format and read back with trackplot's parser, so the two
 * formats are checked against each other. The file tests check which inputs are accepted and that
 * refusals name the file and line. The program test runs the built binary and counts plan and
 * track colours in the PNG it writes. The plot tests check the order of passes and that arranged
 * texts stay on the page and apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/navmath.h"
#include "platform/gfx/renderer.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/art/canvas.h"
#include "tools/simhost/model.h"
#include "tools/simhost/offsets_used.h"
#include "tools/simhost/track.h"
#include "tools/trackplot/plot.h"
#include "tools/trackplot/trackfiles.h"

using namespace std::chrono_literals;
using namespace trackplot;
namespace of = simhost::offset;

namespace {

// Cleared after every test, before the leak checker looks.
const art::FontCaches caches;

// A plan like the closed-loop flight's: a climb out of Colorado Springs, two turns of more
// than 60 degrees, a descent towards Pueblo.
constexpr const char* SamplePlan =
    "# ident latitude longitude altitudeConstraint\n"
    "COS 38.9437 -104.6339 9000\n"
    "EAST1 38.95 -104.20 11000\n"
    "SOUTH 38.55 -104.05 0   # no constraint\n"
    "PUB 38.2943 -104.4296 7500\n"
    "FINAL 38.22 -104.62 7000\n";

// simhost's model takes off from runway 35R on the levers and flies the plan as a flight
// manager would: straight for each point until within its reach, the holds engaged at
// 400 ft; the track as simhost writes it, read back as trackplot reads it.
std::vector<TrackPoint> FlySamplePlan(const std::vector<PlanPoint>& plan) {
  simhost::Scenario scenario;
  std::string error;
  // EXPECT rather than ASSERT: a scenario that fails to load marks the test failed, but the flight
  // still runs from whatever state InitModel gives.
  EXPECT_TRUE(simhost::LoadScenario(SIMHOST_SCENARIOS "/cos-runway.txt", scenario, error)) << error;
  platform::fsuipc::OffsetStore store;
  simhost::ModelState state;
  simhost::InitModel(state, scenario, store);
  // The starting state is the first point, so the track begins at second 0 before any step.
  std::vector<simhost::TrackPoint> flown{simhost::TrackPointOf(state)};
  // Every engine's throttle gets the same raw lever value before the first step; these and the
  // speed and vertical speed settings are never changed afterwards.
  for (const of::EngineOffsets& e : of::Engine) store.Set<int16_t>(e.throttle, 14744);
  store.Set<int16_t>(of::McpSpeed, 250);
  store.Set<int16_t>(of::McpVerticalSpeed, 1800);
  size_t active = 0;
  bool engaged = false;
  // At most three hours of one-second steps. A reached point takes a loop turn without a model
  // step, so the next point is tested at the same position.
  for (int second = 0; second < 3 * 3600 && active < plan.size(); ++second) {
    const PlanPoint& p = plan[active];
    // The first point is judged with the wider FirstReachNm and every later one with ReachNm, the
    // radii the header gives the flight manager.
    if (common::CalcDistance(state.latitude, state.longitude, p.latitude, p.longitude) <
        (active == 0 ? FirstReachNm : ReachNm)) {
      ++active;
      continue;
    }
    // The holds are engaged once, when the aircraft first climbs more than 400 ft above the
    // ground.
    if (!engaged && state.altitude - state.groundElevation > 400) {
      for (uint32_t hold : {of::HeadingHold, of::AltitudeHold, of::SpeedHold}) store.Set<int32_t>(hold, 1);
      engaged = true;
    }
    // True bearing minus magnetic variation gives the magnetic heading. Adding 360 before fmod
    // brings a negative value into 0..360, which is then scaled to 16 bits: 90 degrees gives
    // 16384.
    const double heading =
        common::CalcBearing(state.latitude, state.longitude, p.latitude, p.longitude) - state.magneticVariation;
    store.Set<uint16_t>(of::McpHeading, static_cast<uint16_t>(std::fmod(heading + 360, 360) * 65536 / 360));
    // An altitude of 0 means no constraint, so the MCP altitude keeps the last one set. Feet
    // become metres times 65536: 9000 ft is 2743.2 m, about 179778355.
    if (p.altitude > 0) store.Set<int32_t>(of::McpAltitude, static_cast<int32_t>(p.altitude * 0.3048 * 65536));
    simhost::StepModel(state, 1, store,
                       [&](const simhost::ModelState& s) { flown.push_back(simhost::TrackPointOf(s)); });
  }
  // The track is still returned when a point was missed, so the caller's own checks also report.
  EXPECT_EQ(active, plan.size()) << "every point reached";
  std::vector<TrackPoint> track;
  // The simhost track is formatted and re-parsed so that the test sees exactly what trackplot
  // would read from a file.
  EXPECT_TRUE(ParseTrack(simhost::FormatTrack(flown), "flown", track, error)) << error;
  return track;
}

// Parses under the name "plan"; on failure the test is marked failed and the points parsed so far
// are returned.
std::vector<PlanPoint> Plan(const char* text) {
  std::vector<PlanPoint> plan;
  std::string error;
  EXPECT_TRUE(ParsePlan(text, "plan", plan, error)) << error;
  return plan;
}

TEST(TrackplotFilesTest, ReadsWhatSimhostWritesAndPlansWithComments) {
  const std::vector<PlanPoint> plan = Plan(SamplePlan);
  ASSERT_EQ(plan.size(), 5u);
  EXPECT_EQ(plan[2].ident, "SOUTH");
  EXPECT_EQ(plan[2].altitude, 0);
  // Exact equality holds because the parser reads the same decimal literal the compiler does.
  EXPECT_EQ(plan[4].latitude, 38.22);
  EXPECT_EQ(plan[4].longitude, -104.62);

  const std::vector<TrackPoint> track = FlySamplePlan(plan);
  ASSERT_GT(track.size(), 600u);
  EXPECT_TRUE(track.front().onGround);
  EXPECT_FALSE(track.back().onGround);
  // One point per simulated second: each point's seconds equals its index.
  for (size_t i = 0; i < track.size(); ++i) ASSERT_EQ(track[i].seconds, static_cast<long>(i));

  // Windows line ends and blank lines are taken as well.
  std::vector<TrackPoint> two;
  std::string error;
  // A CRLF header, a blank CRLF line and two data lines must give exactly two points.
  ASSERT_TRUE(ParseTrack(
      "# header\r\n\r\n0 38.5 -104.5 7000 90 250 260 0 0\r\n1 38.5 -104.49 7000 90 250 260 -10 0\r\n", "t", two, error))
      << error;
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].verticalSpeed, -10);
}

TEST(TrackplotFilesTest, RefusesBadLinesNamingTheFileAndLine) {
  struct Case {
    bool track;
    const char* text;
    const char* expected;
  };
  // Each case must fail, its message must contain the expected text, and nothing may be left in
  // either output.
  const Case cases[] = {
      {true, "# h\n0 38 -104 7000 90 250 260 0\n", "track.txt line 2: expected 9 values"},
      {true, "0 38 -104 7000 90 250 260 0 0 7\n", "track.txt line 1: expected 9 values"},
      {true, "0 38 -104 7000 90 250 260 0 0\n0 38 -104 7000 90 250 260 0 0\n", "track.txt line 2: seconds"},
      {true, "0 98 -104 7000 90 250 260 0 0\n", "track.txt line 1: bad latitude \"98\""},
      {true, "0 38 -104 7000 90 250 260 0 2\n", "track.txt line 1: bad onGround \"2\" (0 or 1)"},
      {true, "0.5 38 -104 7000 90 250 260 0 0\n", "track.txt line 1: bad seconds \"0.5\" (a whole number"},
      {true, "0 38 -104 nan 90 250 260 0 0\n", "track.txt line 1: bad altitude \"nan\""},
      {true, "0 38 -104 7000ft 90 250 260 0 0\n", "track.txt line 1: bad altitude \"7000ft\""},
      {true, "# only a header\n", "track.txt: no track points"},
      {false, "COS 38.9 -104.6\n", "plan.txt line 1: expected 4 values"},
      {false, "# p\n\nCOS 38.9 -104.6 9000\nPUB 38.3 -204.4 7000\n", "plan.txt line 4: bad longitude \"-204.4\""},
      {false, "ABCDEFGHIJKLM 38.9 -104.6 9000\n", "plan.txt line 1: bad ident"},
      {false, "COS 38.9 -104.6 -100\n", "plan.txt line 1: bad altitude \"-100\""},
      {false, "COS 38.9 -104.6 9000 5\n", "plan.txt line 1: expected 4 values"},
      {false, "   # nothing\n", "plan.txt: no plan points"},
  };
  testkit::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::vector<TrackPoint> track;
    std::vector<PlanPoint> plan;
    const std::string path = dir / (c.track ? "track.txt" : "plan.txt");
    testkit::WriteFile(path, c.text);
    EXPECT_FALSE(c.track ? ReadTrackFile(path, track, error) : ReadPlanFile(path, plan, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Only one of the two vectors is passed to a reader in each case, so both must end up empty.
    EXPECT_TRUE(track.empty() && plan.empty()) << "nothing read";
  }
}

// The program: exit 2 and the file and line on stderr for a bad file or bad arguments, 0 and
// the picture for good ones.
TEST(TrackplotProgramTest, ExitsWithTwoOnABadLineAndDrawsGoodFiles) {
  testkit::ScratchDir dir;
  testkit::WriteFile(dir / "plan.txt", SamplePlan);
  testkit::WriteFile(dir / "bad.txt", "# h\n0 38 -104 7000 90 250 260 0 0\n1 38 -104 7000 90\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* stderrText;
  };
  const Case cases[] = {
      {{dir / "bad.txt", dir / "plan.txt", dir / "out.png"}, 2, "bad.txt line 3: expected 9 values"},
      {{dir / "missing.txt", dir / "plan.txt", dir / "out.png"}, 2, "cannot open"},
      {{dir / "plan.txt"}, 2, "usage: trackplot TRACK PLAN OUT.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stderrText);
    // The process runs inside the scratch directory, and its stderr is read back from stderr.txt
    // there.
    testkit::Process plot(TRACKPLOT_PATH, c.args, dir.path());
    EXPECT_EQ(plot.Wait(60s), c.code);
    EXPECT_NE(testkit::ReadFile(dir / "stderr.txt").find(c.stderrText), std::string::npos)
        << testkit::ReadFile(dir / "stderr.txt");
    // A failed run must not leave a picture behind.
    EXPECT_FALSE(testkit::FileExists(dir / "out.png"));
  }

  std::string track =
      "# seconds latitude longitude altitude heading indicatedAirspeed groundSpeed verticalSpeed "
      "onGround\n";
  // 901 seconds flying due east at 0.0015 degrees a second while climbing 1 ft a second: 15
  // minutes and about 1.35 degrees of longitude.
  for (int s = 0; s <= 900; ++s) {
    char line[128];
    std::snprintf(line, sizeof line, "%d %.6f %.6f %d 90.0 250.0 260.0 0 0\n", s, 38.9437, -104.6339 + s * 0.0015,
                  9000 + s);
    track += line;
  }
  testkit::WriteFile(dir / "track.txt", track);
  testkit::Process plot(TRACKPLOT_PATH, {dir / "track.txt", dir / "plan.txt", dir / "out.png"}, dir.path());
  ASSERT_EQ(plot.Wait(60s), 0) << testkit::ReadFile(dir / "stderr.txt");
  const std::optional<platform::gfx::Image> image = platform::gfx::ReadPng(dir / "out.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, PictureWidth);
  EXPECT_EQ(image->height, PictureHeight);
  int magenta = 0, green = 0;
  // Counts strongly magenta pixels as the plan and green pixels as the track, four bytes per RGBA
  // pixel; i + 3 keeps the last read in range.
  for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    const uint8_t r = image->rgba[i], g = image->rgba[i + 1], b = image->rgba[i + 2];
    if (r > 150 && g < 60 && b > 150) ++magenta;
    if (r < 60 && g > 110 && b < 100) ++green;
  }
  EXPECT_GT(magenta, 2000) << "the plan";
  EXPECT_GT(green, 2000) << "the track";
}

TEST(TrackplotPlotTest, ClosestPassesFollowThePlanOrder) {
  // Out to a point and back to the start: the last point is passed at the end, not at the
  // start where the track also began.
  std::vector<TrackPoint> track;
  for (int s = 0; s <= 600; ++s) {
    // Out for 300 s at 0.001 degrees a second, then back the same way, ending where it started.
    const double out = s <= 300 ? s : 600 - s;
    track.push_back({s, 38.5, -104.5 + out * 0.001, 8000, 90, 250, 250, 0, false});
  }
  // B lies 0.3 degrees east, reached at s = 300 (minute 5). C is 0.01 degrees of latitude north of
  // the start, about 0.6 NM away at both s = 0 and s = 600.
  const std::vector<PlanPoint> plan = Plan("A 38.5 -104.5 0\nB 38.5 -104.2 0\nC 38.51 -104.5 0\n");
  const std::vector<Pass> passes = ClosestPasses(track, plan);
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].trackIndex, 0u);
  EXPECT_EQ(passes[1].trackIndex, 300u);
  EXPECT_EQ(passes[1].minutes, 5);
  // C's search starts at B's pass (index 300), so it finds the end of the track, not the start.
  EXPECT_EQ(passes[2].trackIndex, 600u);
  EXPECT_NEAR(passes[2].distanceNm, 0.6, 0.01);
}

// Every text inside the picture and clear of every other, for a real flight, a flight with
// its points crowded together and a track of one point.
TEST(TrackplotPlotTest, TextsStayInsideThePictureAndClearOfEachOther) {
  const std::vector<PlanPoint> sample = Plan(SamplePlan);
  struct Case {
    const char* what;
    std::vector<TrackPoint> track;
    std::vector<PlanPoint> plan;
  };
  std::vector<TrackPoint> crowdedTrack;
  // 301 seconds due north at 0.0002 degrees a second cover 0.06 degrees, so the six plan points
  // 0.01 degrees apart all crowd along the track.
  for (int s = 0; s <= 300; ++s)
    crowdedTrack.push_back({s, 38.8 + s * 0.0002, -104.7, 8000.0 + s, 0, 200, 200, 0, false});
  const Case cases[] = {
      {"the sample flight", FlySamplePlan(sample), sample},
      {"points crowded", crowdedTrack,
       Plan("AAAA 38.80 -104.70 8000\nBBBB 38.81 -104.70 8100\nCCCC 38.82 -104.69 8200\nDDDD 38.83 -104.70 "
            "8200\nEEEE 38.84 -104.71 8300\nFFFF 38.85 -104.70 8300\n")},
      {"one point", {{0, 38.8, -104.7, 6187, 350, 0, 0, 0, true}}, Plan("COS 38.8 -104.7 0\n")},
  };
  const Fonts fonts;
  // The surface only gives Arrange a context to measure texts with; nothing is painted.
  art::Surface image = art::NewImage(PictureWidth, PictureHeight);
  art::Context cr = art::NewContext(image.get());
  const Box page{0, 0, PictureWidth, PictureHeight};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture picture = Arrange(cr.get(), fonts, c.track, c.plan, "Flown track against the plan", "sub title");
    size_t idents = 0;
    for (size_t i = 0; i < picture.texts.size(); ++i) {
      const Text& a = picture.texts[i];
      EXPECT_TRUE(a.box.Inside(page)) << a.text;
      EXPECT_GT(a.box.width, 0) << a.text;
      for (size_t j = i + 1; j < picture.texts.size(); ++j)
        EXPECT_FALSE(a.box.Overlaps(picture.texts[j].box)) << a.text << " and " << picture.texts[j].text;
      // Each text equal to a plan ident counts once; the bool adds as 0 or 1.
      for (const PlanPoint& p : c.plan) idents += a.text == p.ident;
    }
    // Each ident on the map and in the profile.
    EXPECT_EQ(idents, 2 * c.plan.size());
    // There is one constraint mark per plan point, even when a point has no altitude.
    EXPECT_EQ(picture.constraints.size(), c.plan.size());
  }
}

}  // namespace
