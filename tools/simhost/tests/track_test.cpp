#include "tools/simhost/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/navmath.h"
#include "testkit/testkit.h"
#include "tools/simhost/offsets_used.h"

using namespace simhost;
namespace of = simhost::offset;

namespace {

// A turn and a climb flown in steps of `step` seconds, the track taken as simhost takes it.
std::vector<TrackPoint> FlyAndRecord(double step, double seconds) {
  platform::fsuipc::OffsetStore store;
  ModelState state;
  InitModel(state, DefaultScenario(), store);
  std::vector<TrackPoint> points{TrackPointOf(state)};
  store.Set<uint16_t>(of::McpHeading, static_cast<uint16_t>(120 * 65536 / 360));
  store.Set<int32_t>(of::McpAltitude, static_cast<int32_t>(11000 * 0.3048 * 65536));
  for (int i = 0; i < static_cast<int>(std::lround(seconds / step)); ++i) {
    StepModel(state, step, store, [&](const ModelState& s) { points.push_back(TrackPointOf(s)); });
    if (i == static_cast<int>(std::lround(60 / step))) store.Set<uint16_t>(of::Pause, 1);  // a minute's pause
    if (i == static_cast<int>(std::lround(90 / step))) store.Set<uint16_t>(of::Pause, 0);
  }
  return points;
}

// What a time factor does to the steps (20 Hz at 1, 5 and 100 times real time) changes
// neither the flight nor its track: every second of flight time once, paused time left out.
TEST(SimhostTrackTest, EverySecondOnceWhateverTheStepAndTheSameFlight) {
  const std::vector<TrackPoint> reference = FlyAndRecord(0.05, 400);
  ASSERT_GE(reference.size(), 300u);
  for (const double step : {0.25, 0.7, 5.0}) {
    SCOPED_TRACE(step);
    const std::vector<TrackPoint> points = FlyAndRecord(step, 400);
    ASSERT_GE(points.size(), 300u);
    for (size_t i = 0; i < points.size(); ++i) ASSERT_EQ(points[i].seconds, static_cast<long>(i));
    for (size_t i = 0; i < std::min(points.size(), reference.size()); ++i) {
      const TrackPoint &a = points[i], &b = reference[i];
      // Pieces of 0.2 s against 0.05 s differ by some 40 m in a roll-in; one second of this
      // flight is 130 m.
      ASSERT_LT(common::CalcDistance(a.latitude, a.longitude, b.latitude, b.longitude), 0.025) << i << " s";
      ASSERT_NEAR(a.altitude, b.altitude, 5) << i << " s";
      ASSERT_NEAR(std::remainder(a.heading - b.heading, 360.0), 0, 0.5) << i << " s";
    }
  }
  // 400 s stepped, 30 of them paused.
  EXPECT_NEAR(static_cast<double>(reference.size()), 371, 1);
}

TEST(SimhostTrackTest, FileHasAHeaderAndOneLineASecondAndIsReplacedWhole) {
  testkit::ScratchDir dir;
  const std::string path = dir / "track.txt";
  const std::vector<TrackPoint> points = FlyAndRecord(0.1, 20);
  std::string error;
  ASSERT_TRUE(WriteTrackFile(path, points, error)) << error;
  std::vector<std::string> lines = testkit::ReadLines(path);
  ASSERT_EQ(lines.size(), points.size() + 2);
  EXPECT_EQ(lines[0],
            "# seconds latitude longitude altitude heading indicatedAirspeed groundSpeed verticalSpeed onGround");
  EXPECT_EQ(lines[1].substr(0, 1), "#");
  for (size_t i = 0; i < points.size(); ++i) {
    std::istringstream in(lines[i + 2]);
    long seconds = -1;
    double latitude, longitude, altitude, heading, indicated, ground, vertical;
    int onGround = -1;
    in >> seconds >> latitude >> longitude >> altitude >> heading >> indicated >> ground >> vertical >> onGround;
    ASSERT_TRUE(in && in.eof()) << lines[i + 2];
    EXPECT_EQ(seconds, points[i].seconds);
    EXPECT_NEAR(latitude, points[i].latitude, 1e-6);
    EXPECT_NEAR(longitude, points[i].longitude, 1e-6);
    EXPECT_NEAR(altitude, points[i].altitude, 0.5);
    EXPECT_NEAR(indicated, points[i].indicatedAirspeed, 0.05);
    EXPECT_EQ(onGround, 0);
  }

  // A shorter track replaces the file, and no temporary file stays behind.
  ASSERT_TRUE(WriteTrackFile(path, {points[0]}, error)) << error;
  EXPECT_EQ(testkit::ReadLines(path).size(), 3u);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u) << "track.txt and the scratch root";

  EXPECT_FALSE(WriteTrackFile(dir / "missing/track.txt", points, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(SimhostTrackTest, RecorderKeepsTwelveHours) {
  TrackRecorder recorder;
  for (size_t i = 0; i < TrackRecorder::MaxPoints; ++i) {
    TrackPoint p;
    p.seconds = static_cast<long>(i);
    ASSERT_TRUE(recorder.Add(p));
  }
  EXPECT_FALSE(recorder.Add(TrackPoint{}));
  const std::vector<TrackPoint> points = recorder.Points();
  ASSERT_EQ(points.size(), TrackRecorder::MaxPoints);
  EXPECT_EQ(points.back().seconds, 12 * 3600);
}

}  // namespace
