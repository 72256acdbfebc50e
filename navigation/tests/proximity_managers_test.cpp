// The manager threads started and stopped, and the demo database as the lists see it.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "navigation/proximity.h"
#include "navigation/tests/proximity_testing.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace navigation;
using namespace proximity_testing;
using namespace std::chrono_literals;

namespace {

// ---- the demo database ----------------------------------------------------------------------

// Around either start the lists give every map range (5 to 640 NM) navaids, waypoints and
// airports to draw, all around the aircraft, with every symbol kind and varied declutter.
TEST_F(ProximityTest, TheDemoDatabaseFillsEveryRangeAroundTheStart) {
  const Position starts[] = {{38.8339, -104.8214}, {kDefaultLatitude, kDefaultLongitude}};
  for (const Position& start : starts) {
    SCOPED_TRACE(std::to_string(start.latitude) + " " + std::to_string(start.longitude));
    common::NavData = tools::navdb::DemoDatabase();
    ResetProximityLists();
    for (int p = 0; p < 3; ++p) {
      for (const Lane& lane : kLanes) lane.pass(start);
    }
    std::set<uint32_t> kinds;
    ForEachLinked(NavAidList(), common::NavData.NavAids, [&](const common::NavAidRecord& r) { kinds.insert(r.Kind); });
    // VOR, NDB, TACAN, VORTAC and localizer, as the database writes them.
    for (uint32_t kind : {3u, 4u, 6u, 7u, 9u}) EXPECT_EQ(kinds.count(kind), 1u) << "kind " << kind;
    int runways = 0;
    ForEachLinked(AirportList(), common::NavData.Airports,
                  [&](const common::AirportRecord& r) { runways += RunwayCountOf(r); });
    EXPECT_GT(runways, 10);
    for (const Lane& lane : kLanes) {
      const std::set<size_t> members = CheckedMembers(lane);
      EXPECT_LT(lane.list().linked, kMaxLinked) << lane.name;
      for (double range : {5.0, 10.0, 20.0, 40.0, 80.0, 160.0, 320.0, 640.0}) {
        // Which quarters around the aircraft hold something within the range.
        std::set<int> quarters;
        for (size_t i : members) {
          const auto& h = lane.head(i);
          if (h.Distance > range) continue;
          quarters.insert((h.Latitude >= start.latitude ? 0 : 2) + (h.Longitude >= start.longitude ? 0 : 1));
        }
        EXPECT_GE(quarters.size(), range < 10 ? 1u : range < 40 ? 2u : 4u) << lane.name << " within " << range;
      }
    }
  }
  // Declutter periods 1..4 with phases inside them, all of them in use.
  std::set<int> periods;
  for (const Lane& lane : kLanes) {
    std::set<std::string> idents;
    for (int i = 0; i < lane.count(); ++i) {
      const auto& h = lane.head(static_cast<size_t>(i));
      EXPECT_TRUE(idents.insert(h.Ident).second) << lane.name << " " << h.Ident << " twice";
      EXPECT_GE(h.DeclutterPeriod, 1);
      EXPECT_LE(h.DeclutterPeriod, 4);
      EXPECT_GE(h.DeclutterPhase, 0);
      EXPECT_LT(h.DeclutterPhase, h.DeclutterPeriod);
      periods.insert(h.DeclutterPeriod);
    }
  }
  EXPECT_EQ(periods.size(), 4u);
}

// ---- the threads -------------------------------------------------------------------------------

TEST_F(ProximityTest, ManagersBuildTheListsAndStopCleanly) {
  common::NavData = tools::navdb::DemoDatabase();
  // Every wait a millisecond, still cut short by a stop.
  ListManagerTiming().wait = [](std::stop_token stop, std::chrono::milliseconds) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, 1ms, [] { return false; });
    return !stop.stop_requested();
  };
  // What a pass at the default position gives, worked out apart.
  int expected[3] = {};
  const Position home = AircraftPosition();
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < kLanes[k].count(); ++i) {
      expected[k] += DistanceFrom(home, kLanes[k].head(static_cast<size_t>(i))) < kProximityNm;
    }
    ASSERT_GT(expected[k], 0) << kLanes[k].name;
  }

  StartListManagers();
  auto linked = [&](int k) {
    const Lane& lane = kLanes[k];
    common::ResourceLock lock(lane.lock(), "Test");
    return lock.held() ? lane.list().linked : -1;
  };
  EXPECT_TRUE(testkit::WaitUntil(
      [&] { return linked(0) == expected[0] && linked(1) == expected[1] && linked(2) == expected[2]; }, 60s));
  StopListManagers();
  const std::string log = Log();
  EXPECT_NE(log.find("Airport Manager started\n"), std::string::npos);
  EXPECT_NE(log.find("WayPoint Manager started\n"), std::string::npos);
  EXPECT_NE(log.find("NavAid Manager started\n"), std::string::npos);
  for (const Lane& lane : kLanes) CheckedMembers(lane);
}

TEST_F(ProximityTest, AStopCutsTheFirstWaitShort) {
  ListManagerTiming() = savedTiming;  // the real five-second first waits
  StartListManagers();
  EXPECT_TRUE(testkit::WaitUntil([&] { return Log().find("Airport Manager started\n") != std::string::npos; }, 30s));
  StopListManagers();
  // Had the stop waited out the first wait, the other two would have started.
  EXPECT_EQ(Log().find("NavAid Manager started\n"), std::string::npos);
  EXPECT_EQ(Log().find("WayPoint Manager started\n"), std::string::npos);
}

}  // namespace
