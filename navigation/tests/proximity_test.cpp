/*
 * Tests the proximity lists that hold the navaid, waypoint and airport records lying within
 * kProximityNm of the aircraft. Every test drives one or all of the three lanes in kLanes (0
 * navaids, 1 waypoints, 2 airports, as the log lines show) the same way: fill records at chosen
 * positions, link or unlink some by hand, run passes at an aircraft position, then read the list's
 * linked count, high-water mark and cursor, check membership through CheckedMembers and count
 * lines in the log. A pass examines kRecordsPerPass records from the cursor, wrapping at the
 * record count. The fixture's fakeNow drives the clock for rate-limited log lines, and restarts
 * counts requested restarts.
 */
#include "navigation/proximity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "navigation/tests/proximity_testing.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace navigation;
using namespace proximity_testing;
using namespace std::chrono_literals;

namespace {

// ---- the pass as a table ----------------------------------------------------------------

struct PassCase {
  // The name is joined to the lane name in SCOPED_TRACE, so a failure shows both the case and the
  // lane.
  std::string name{};
  std::vector<Position> records{};
  std::vector<size_t> linkedBefore{};  // linked by hand before the passes
  Position aircraft{};
  int passes = 0;
  // Expected list state after all passes: records linked, the most ever linked, and where the next
  // pass will start.
  int linked = 0, highWater = 0, cursor = 0;
  std::vector<size_t> in{}, out{};    // linked / not linked afterwards
  std::vector<size_t> notExamined{};  // distance never written
  size_t maxLines = 0;                // "Max Linked" lines in the log
};

// Each case is run on all three lanes by PassTable, so positions are lane-neutral.
std::vector<PassCase> PassCases() {
  const Position at{39.0, -104.7};
  const std::optional<Position> edge = ExactlyAt100(at);
  EXPECT_TRUE(edge.has_value()) << "no point exactly 100 NM away found";
  const Position onEdge = edge.value_or(Offset(at, 100, 0));
  const Position catalogueStart{38.8339, -104.8214};
  const Position defaultPosition{kDefaultLatitude, kDefaultLongitude};

  std::vector<PassCase> cases;
  // At exactly the limit a record neither joins, which needs a distance below kProximityNm, nor
  // leaves, which needs one above it; this case and the next pin both sides.
  cases.push_back(
      {.name = "exactly 100 NM, unlinked, stays out", .records = {onEdge}, .aircraft = at, .passes = 1, .out = {0}});
  cases.push_back({.name = "exactly 100 NM, linked, stays in",
                   .records = {onEdge},
                   .linkedBefore = {0},
                   .aircraft = at,
                   .passes = 1,
                   .linked = 1,
                   .highWater = 1,
                   .in = {0}});
  // 3000 examined records over a 3-record table go round exactly 1000 times, so the cursor ends
  // back at 0.
  cases.push_back({.name = "just inside links, just outside unlinks",
                   .records = {Offset(at, 99.9, 0), Offset(at, -100.1, 0), Offset(at, 0, 100.2)},
                   .linkedBefore = {1},
                   .aircraft = at,
                   .passes = 1,
                   .linked = 1,
                   .highWater = 2,  // record 0 is linked before record 1 leaves
                   .cursor = 3000 % 3,
                   .in = {0},
                   .out = {1, 2}});
  // 3000 = 7 x 428 + 4: the table is walked round 428 times and more; nothing is linked twice.
  std::vector<Position> seven;
  // Offsets (0,80), (10,60), (20,40), (30,20), (40,0) and (50,-20) all lie within 100 NM; the
  // seventh record, 150 NM off, stays out.
  for (int i = 0; i < 6; ++i) seven.push_back(Offset(at, 10.0 * i, 80.0 - 20.0 * i));
  seven.push_back(Offset(at, 150, 0));
  cases.push_back({.name = "a small table is walked round",
                   .records = seven,
                   .aircraft = at,
                   .passes = 1,
                   .linked = 6,
                   .highWater = 6,
                   .cursor = 4,
                   .in = {0, 1, 2, 3, 4, 5},
                   .out = {6}});
  // 6000 = 7 x 857 + 1, so after two passes the cursor rests at 1.
  cases.push_back({.name = "twice round the small table",
                   .records = seven,
                   .aircraft = at,
                   .passes = 2,
                   .linked = 6,
                   .highWater = 6,
                   .cursor = 6000 % 7,
                   .in = {0, 1, 2, 3, 4, 5},
                   .out = {6}});
  // 5000 records: the first pass examines 0..2999 only; the second wraps to 1000.
  std::vector<Position> five(5000, Offset(at, 300, 0));
  // Only records 10 and 4500 sit under the aircraft; the first pass reaches 10 but stops before
  // 4500, which keeps Distance -1.
  five[10] = five[4500] = at;
  cases.push_back({.name = "a large table is examined 3000 records a pass",
                   .records = five,
                   .aircraft = at,
                   .passes = 1,
                   .linked = 1,
                   .highWater = 1,
                   .cursor = 3000,
                   .in = {10},
                   .out = {4500},
                   .notExamined = {3000, 4500, 4999}});
  // The second pass examines 3000..4999, then wraps and examines 0..999, so 4500 is linked and the
  // cursor ends at 1000.
  cases.push_back({.name = "the cursor wraps at the count",
                   .records = five,
                   .aircraft = at,
                   .passes = 2,
                   .linked = 2,
                   .highWater = 2,
                   .cursor = 1000,
                   .in = {10, 4500}});
  // With no records nothing moves: cursor, linked count and high-water mark all stay 0.
  cases.push_back({.name = "an empty table is not walked", .aircraft = at, .passes = 3});
  // 1200 records within 50 NM and 300 far away: the first 1000 found are kept.
  std::vector<Position> dense;
  // Records 0..1199 spiral out to 0.04 x 1199 = 47.96 NM, all in range; the rest sit at 200 NM.
  // One pass covers the 1500 records twice, records are linked in index order until the cap
  // refuses more, and the cursor ends at 9000 % 1500 = 0.
  for (int i = 0; i < 1500; ++i) {
    const double r = i < 1200 ? 0.04 * i : 200.0;
    dense.push_back(Offset(at, r * std::cos(i), r * std::sin(i)));
  }
  std::vector<size_t> firstThousand, refused;
  for (size_t i = 0; i < 1200; ++i) (i < 1000 ? firstThousand : refused).push_back(i);
  cases.push_back({.name = "the cap of 1000",
                   .records = dense,
                   .aircraft = at,
                   .passes = 3,
                   .linked = 1000,
                   .highWater = 1000,
                   .cursor = (3 * 3000) % 1500,
                   .in = firstThousand,
                   .out = refused,
                   .maxLines = 1});
  // With no simulator connected AircraftPosition gives the default position, so records are judged
  // against it; record 2 at 100.5 NM stays out.
  cases.push_back({.name = "no simulator: the lists are built around the default position",
                   .records = {Offset(defaultPosition, 99.5, 0), catalogueStart, Offset(defaultPosition, 0, -100.5)},
                   .aircraft = AircraftPosition(),
                   .passes = 1,
                   .linked = 2,
                   .highWater = 2,
                   .in = {0, 1},
                   .out = {2}});
  return cases;
}

// Each case starts from empty NavData, reset lists and a freshly opened log, so the counted Max
// Linked lines belong to that case alone.
TEST_F(ProximityTest, PassTable) {
  for (const PassCase& c : PassCases()) {
    for (const Lane& lane : kLanes) {
      SCOPED_TRACE(c.name + " / " + lane.name);
      common::NavData = {};
      ResetProximityLists();
      ASSERT_TRUE(common::OpenLog("Proximity.log"));
      lane.fill(c.records);
      for (size_t i : c.linkedBefore) lane.link(i);
      for (int p = 0; p < c.passes; ++p) lane.pass(c.aircraft);
      const ProximityList& list = lane.list();
      EXPECT_EQ(list.linked, c.linked);
      EXPECT_EQ(list.highWater, c.highWater);
      EXPECT_EQ(list.cursor, c.cursor);
      const std::set<size_t> members = CheckedMembers(lane);
      for (size_t i : c.in) EXPECT_EQ(members.count(i), 1u) << "record " << i << " should be linked";
      for (size_t i : c.out) EXPECT_EQ(members.count(i), 0u) << "record " << i << " should not be linked";
      // A distance of -1 marks a record that no pass reached.
      for (size_t i : c.notExamined) EXPECT_EQ(lane.head(i).Distance, -1.0) << "record " << i;
      for (int i = 0; i < lane.count(); ++i) {
        const auto& h = lane.head(static_cast<size_t>(i));
        if (h.Distance != -1.0) {
          // Exact equality: the stored distance must come from the same computation as Distance,
          // not a nearby one.
          EXPECT_EQ(h.Distance, Distance(c.aircraft, {h.Latitude, h.Longitude}));
        }
      }
      EXPECT_EQ(Occurrences(Log(), lane.maxLine), c.maxLines);
    }
  }
}

// 1100 records lie within 0.05 x 1099 = 54.95 NM, so every lane passes the cap of 1000 on the
// first pass.
TEST_F(ProximityTest, MaxLinkedLinesOncePerRunButTheAirportLineRateLimited) {
  const Position at{39.0, -104.7};
  std::vector<Position> dense;
  for (int i = 0; i < 1100; ++i) dense.push_back(Offset(at, 0.05 * i * std::cos(i), 0.05 * i * std::sin(i)));
  for (const Lane& lane : kLanes) lane.fill(dense);
  auto passAll = [&] {
    for (const Lane& lane : kLanes) lane.pass(at);
  };
  passAll();
  // At 59 s the airport line is not yet due and the other two lines appear once per run, so each
  // lane has one line.
  fakeNow += 59s;
  passAll();
  std::string log = Log();
  for (const Lane& lane : kLanes) EXPECT_EQ(Occurrences(log, lane.maxLine), 1u) << lane.name;
  fakeNow += 2s;  // a minute and more since the airport line
  passAll();
  fakeNow += 3600s;
  passAll();
  log = Log();
  // Airport lines fall at 0, 61 and 3661 s; 59 s after the first was too soon.
  EXPECT_EQ(Occurrences(log, kLanes[0].maxLine), 1u);
  EXPECT_EQ(Occurrences(log, kLanes[1].maxLine), 1u);
  EXPECT_EQ(Occurrences(log, kLanes[2].maxLine), 3u);
  for (const Lane& lane : kLanes) {
    EXPECT_EQ(lane.list().linked, kMaxLinked);
    EXPECT_EQ(lane.list().highWater, kMaxLinked);
  }
  // Far away the lists empty as the sweep comes round; the high-water mark stays.
  for (const Lane& lane : kLanes) {
    // 500 NM away one pass examines all 1100 records and unlinks every one, as the cursor walks
    // round the whole table.
    lane.pass(Offset(at, 500, 0));
    EXPECT_EQ(lane.list().linked, 0) << lane.name;
    EXPECT_EQ(lane.list().highWater, kMaxLinked) << lane.name;
    CheckedMembers(lane);
  }
}

TEST_F(ProximityTest, StatisticsOnTheFirstPassThenAfterMoreThan300Seconds) {
  const Position at{39.0, -104.7};
  for (const Lane& lane : kLanes) lane.fill({at, Offset(at, 10, 0)});
  // Cumulative times are 0, 150, 300, 301, 600 and 602 s; 300 is not more than 300 s after 0, and
  // 600 is only 299 s after 301.
  for (std::chrono::seconds step : {0s, 150s, 150s, 1s, 299s, 2s}) {
    fakeNow += step;
    for (const Lane& lane : kLanes) lane.pass(at);
  }
  // Lines at 0 (first pass, nothing linked yet), 301 and 602 s.
  const std::string log = Log();
  // The first line shows 0 linked, so the statistics are logged before that pass examines any
  // record.
  EXPECT_EQ(Occurrences(log, "NavAidMgr() - NavAidsLinked: 0  NavAidHWM: 0\n"), 1u);
  EXPECT_EQ(Occurrences(log, "NavAidMgr() - NavAidsLinked: 2  NavAidHWM: 2\n"), 2u);
  EXPECT_EQ(Occurrences(log, "WayPointMgr() - WayPointsLinked: 0  WayPointHWM: 0\n"), 1u);
  EXPECT_EQ(Occurrences(log, "WayPointMgr() - WayPointsLinked: 2  WayPointHWM: 2\n"), 2u);
  EXPECT_EQ(Occurrences(log, "AirportMgr() - AirportsLinked: 0  AirportHWM: 0\n"), 1u);
  EXPECT_EQ(Occurrences(log, "AirportMgr() - AirportsLinked: 2  AirportHWM: 2\n"), 2u);
}

// ---- invariants over random flights -------------------------------------------------------

class ProximityInvariantTest : public ProximityTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProximityInvariantTest, ListsHoldExactlyThePointsInRange) {
  const Lane& lane = kLanes[GetParam()];
  // Seeded per lane, so each instance sees a fixed but different layout and flight.
  std::mt19937 rng(20261212u + static_cast<unsigned>(GetParam()));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // 7000 records over 10 x 10 degrees, and a dense spot where more than 1000 lie in range.
  const Position dense{39.5, -104.5};
  std::vector<Position> points;
  for (int i = 0; i < 5500; ++i) points.push_back({34.0 + 10.0 * unit(rng), -110.0 + 10.0 * unit(rng)});
  for (int i = 0; i < 1500; ++i) points.push_back(Offset(dense, 60.0 * unit(rng) - 30.0, 60.0 * unit(rng) - 30.0));
  std::shuffle(points.begin(), points.end(), rng);
  lane.fill(points);
  const int n = lane.count();
  // Passes needed to reach every record once, rounding up: 7000 records at 3000 a pass give 3.
  const int sweep = (n + kRecordsPerPass - 1) / kRecordsPerPass;

  Position aircraft{39.0, -105.0};
  std::vector<uint8_t> before(static_cast<size_t>(n));
  for (int pass = 0; pass < 1500; ++pass) {
    // Mostly short legs, sometimes a jump to the dense spot or across the region.
    const double pick = unit(rng);
    if (pick < 0.05) {
      aircraft = Offset(dense, 20.0 * unit(rng) - 10.0, 20.0 * unit(rng) - 10.0);
    } else if (pick < 0.1) {
      aircraft = {34.0 + 10.0 * unit(rng), -110.0 + 10.0 * unit(rng)};
    } else {
      aircraft = Offset(aircraft, 16.0 * unit(rng) - 8.0, 16.0 * unit(rng) - 8.0);
    }
    for (int i = 0; i < n; ++i) before[static_cast<size_t>(i)] = lane.head(static_cast<size_t>(i)).InList;
    const int start = lane.list().cursor;
    lane.pass(aircraft);
    // A pass always advances the cursor by kRecordsPerPass modulo the count, even when it wraps.
    ASSERT_EQ(lane.list().cursor, (start + kRecordsPerPass) % n);
    // Records the sweep did not reach keep their state; those it did follow the rule.
    for (int k = 0; k < n; ++k) {
      const size_t i = static_cast<size_t>(k);
      // A record was examined if it lies fewer than kRecordsPerPass places after the start, going
      // round the ring.
      const bool examined = ((k - start + n) % n) < kRecordsPerPass;
      const auto& h = lane.head(i);
      if (!examined) {
        ASSERT_EQ(h.InList, before[i]) << "record " << k << " changed outside the sweep, pass " << pass;
      } else if (h.Distance > kProximityNm) {
        ASSERT_FALSE(h.InList) << "record " << k << " far but linked, pass " << pass;
      }
    }
    const std::set<size_t> members = CheckedMembers(lane);
    // Stops at the first broken invariant, since later passes would only repeat the failure.
    if (::testing::Test::HasFailure()) return;

    // Now and then hold still for two whole sweeps: the list is then exactly what lies
    // within 100 NM, up to the cap.
    if (pass % 50 == 49) {
      // The first sweep unlinks every far record; only the second can link near records refused
      // earlier while the list was full of records not yet reached.
      for (int s = 0; s < 2 * sweep; ++s) lane.pass(aircraft);
      std::set<size_t> inRange;
      for (int k = 0; k < n; ++k) {
        if (Distance(aircraft, points[static_cast<size_t>(k)]) < kProximityNm) inRange.insert(static_cast<size_t>(k));
      }
      const std::set<size_t> held = CheckedMembers(lane);
      for (size_t i : held) ASSERT_EQ(inRange.count(i), 1u) << "record " << i << " out of range but linked";
      // Beyond the cap only the size can be checked, since which records got in depends on sweep
      // order.
      if (inRange.size() <= static_cast<size_t>(kMaxLinked)) {
        ASSERT_EQ(held, inRange) << "pass " << pass;
      } else {
        ASSERT_EQ(held.size(), static_cast<size_t>(kMaxLinked)) << "pass " << pass;
      }
    }
  }
  // Around the dense spot 1500 records lie within 30 NM on each axis, more than the cap, so every
  // lane must reach kMaxLinked.
  EXPECT_EQ(lane.list().highWater, kMaxLinked);  // the dense spot was visited
}

INSTANTIATE_TEST_SUITE_P(EachList, ProximityInvariantTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Instances are named after their lane so failures read as the list
                           // concerned.
                           return std::string(kLanes[info.param].name);
                         });

// ---- links and their failures ------------------------------------------------------------

TEST_F(ProximityTest, LinkingTwiceIsLoggedAndChangesNothing) {
  const Position at{39.0, -104.7};
  for (const Lane& lane : kLanes) {
    lane.fill({at, at, at});
    lane.link(0);
    lane.link(1);
    lane.link(1);
    EXPECT_EQ(lane.list().linked, 2);
    // Records are linked at the front: after linking 0 then 1, record 1 is the head.
    EXPECT_EQ(lane.list().head, 1u);
    CheckedMembers(lane);
    // Out of the middle, the head, then the last.
    lane.link(2);
    // The list runs 2, 1, 0 here; removals take the middle, then the head, then the last.
    lane.unlink(1);
    CheckedMembers(lane);
    lane.unlink(2);
    EXPECT_EQ(lane.list().head, 0u);
    CheckedMembers(lane);
    lane.unlink(0);
    EXPECT_EQ(lane.list().head, kNoLink);
    // Removals leave the high-water mark at its peak of three.
    EXPECT_EQ(lane.list().highWater, 3);
    CheckedMembers(lane);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("LinkNavAid() - Error: P00001 already linked\n"), std::string::npos);
  EXPECT_NE(log.find("LinkWayPoint() - Error: WayPoint P00001 already linked\n"), std::string::npos);
  EXPECT_NE(log.find("LinkAirport() - Error: P00001 already linked\n"), std::string::npos);
}

TEST_F(ProximityTest, UnlinkingWhatIsNotLinked) {
  const Position at{39.0, -104.7};
  for (const Lane& lane : kLanes) lane.fill({at, at});
  // Navaids: the fifth such error restarts the program; waypoints only log.
  kLanes[0].link(0);
  for (int i = 0; i < 4; ++i) kLanes[0].unlink(1);
  EXPECT_EQ(restarts.load(), 0);
  kLanes[0].unlink(1);
  EXPECT_EQ(restarts.load(), 1);
  kLanes[1].link(0);
  for (int i = 0; i < 6; ++i) kLanes[1].unlink(1);
  EXPECT_EQ(restarts.load(), 1);
  kLanes[2].link(0);
  for (int i = 0; i < 4; ++i) kLanes[2].unlink(1);
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, "UnlinkNavAid() - Error: NavAid not linked: P00001\n"), 5u);
  EXPECT_EQ(Occurrences(log, "UnlinkWayPoint() - Error: WayPoint not linked: P00001\n"), 6u);
  EXPECT_EQ(Occurrences(log, "UnlinkAirport() - Error: Airport not linked: P00001\n"), 4u);
  for (const Lane& lane : kLanes) {
    // Failed unlinks leave the one hand-linked record in place.
    EXPECT_EQ(lane.list().linked, 1);
    CheckedMembers(lane);
  }
}

TEST_F(ProximityTest, IdentifiersWithoutTheirEndAreReadBounded) {
  // Two records but a count of one, so the record after the used one is valid memory.
  common::NavData.NavAids.assign(2, {});
  common::NavData.NavAidCount = 1;
  auto& head = common::NavData.NavAids[0].Head;
  std::memset(head.Ident, 'X', sizeof head.Ident);
  // Setting InList by hand sends LinkNavAid down its already-linked path without a real link.
  head.InList = 1;  // a fault elsewhere
  LinkNavAid(common::NavData.NavAids[0]);
  // The identifier fills its whole array with no terminator, and the log must show exactly that
  // many characters.
  const std::string line = "LinkNavAid() - Error: " + std::string(sizeof head.Ident, 'X') + " already linked\n";
  EXPECT_NE(Log().find(line), std::string::npos);
}

struct FatalCase {
  const char* name;
  int lane;
  bool breakPrevious;  // else: unlink from an empty list, or the fifth airport error
  // Times record 2, never linked, is unlinked after record 0 is linked; 0 means a single unlink of
  // record 0 instead.
  int notLinked;
  // The code written to the log; the process exit status carries only its low byte.
  int exitCode;
  const char* line;
};

TEST_F(ProximityTest, BrokenListsEndTheProgram) {
  // Death tests fork in place rather than re-running the binary, so the fixture state set up in
  // the loop is seen by the child.
  GTEST_FLAG_SET(death_test_style, "fast");
  const FatalCase cases[] = {
      {"navaid, empty list", 0, false, 0, 100, "UnlinkNavAid() - NavAidAnchor is NULL\n"},
      {"waypoint, empty list", 1, false, 0, 100, "UnlinkWayPoint() - Error: WayPointAnchor is NULL\n"},
      {"airport, empty list", 2, false, 0, 100, "UnlinkAirport() - Error: AirportAnchor is NULL\n"},
      {"navaid, no previous", 0, true, 0, 567, "UnlinkNavAid() - Error: Previous is NULL: P00000\n"},
      {"waypoint, no previous", 1, true, 0, 100, "UnlinkWayPoint() - Error: Previous is NULL: P00000\n"},
      {"airport, no previous", 2, true, 0, 100, "UnlinkAirport() - Error: Previous is NULL: P00000\n"},
      {"airport, fifth unlink of a record not linked", 2, false, 5, 100, "ExitCode: 100\n"},
  };
  const Position at{39.0, -104.7};
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(common::OpenLog("Proximity.log"));
    common::NavData = {};
    ResetProximityLists();
    const Lane& lane = kLanes[c.lane];
    lane.fill({at, at, at});
    if (c.breakPrevious) {
      lane.link(0);
      lane.link(1);
      // Linked 0 then 1, record 0 sits behind the head; cutting its previous link makes unlinking
      // it hit the missing-previous check.
      SetPrevious(lane.head(0), kNoLink);
    }
    EXPECT_EXIT(
        {
          if (c.notLinked > 0) {
            lane.link(0);
            for (int i = 0; i < c.notLinked; ++i) lane.unlink(2);
          } else {
            lane.unlink(0);
          }
        },
        ::testing::ExitedWithCode(c.exitCode & 0xff), "");
    const std::string log = Log();
    // The log is read in the parent, so the child's lines must reach the file before it exits.
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find("ExitCode: " + std::to_string(c.exitCode) + "\n"), std::string::npos) << log;
  }
}

// ---- the lock ------------------------------------------------------------------------------

class ProximityLockTest : public ProximityTest, public ::testing::WithParamInterface<int> {};

// Another thread holds the lane's lock for the whole pass, so the pass cannot take it.
TEST_P(ProximityLockTest, ALockNotHadRestartsTheProgram) {
  const Lane& lane = kLanes[GetParam()];
  lane.fill({{39.0, -104.7}});
  std::atomic<bool> held{false}, letGo{false};
  std::thread holder([&] {
    common::ResourceLock lock(lane.lock(), "Holder");
    held = true;
    while (!letGo) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  lane.pass({39.0, -104.7});
  letGo = true;
  holder.join();
  EXPECT_EQ(restarts.load(), 1);
  // With the lock refused the pass examines nothing, leaving the cursor at 0.
  EXPECT_EQ(lane.list().cursor, 0);  // nothing examined
  EXPECT_NE(Log().find(lane.lockFailedLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachList, ProximityLockTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kLanes[info.param].name);
                         });

// ---- position and runways -------------------------------------------------------------------

TEST(ProximityPositionTest, TheSimulatorsPositionOnceConnected) {
  // Runs in its own isolated context and scratch directory, so database and library locks do not
  // leak into other tests.
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(common::OpenLog("Proximity.log"));
    ASSERT_EQ(common::InitDB(), 293);
    ASSERT_TRUE(common::CreateLibraryLocks());
    // Before any update arrives the default position is reported.
    Position p = AircraftPosition();
    EXPECT_EQ(p.latitude, kDefaultLatitude);
    EXPECT_EQ(p.longitude, kDefaultLongitude);
    const auto update = testkit::UpdateBuilder()
                            .Int(common::VarSimConnected, 1)
                            .Double(common::VarLatitude, 47.5)
                            .Double(common::VarLongitude, -122.3)
                            .Build();
    // Once an update marks the simulator connected, its latitude and longitude are returned as
    // given.
    common::ParseStdUpdate(update.data(), update.size());
    p = AircraftPosition();
    EXPECT_EQ(p.latitude, 47.5);
    EXPECT_EQ(p.longitude, -122.3);
  });
}

TEST(ProximityRunwayTest, RunwayCountIsClampedToTheRecordsRoom) {
  common::AirportRecord a{};
  // Stored counts read as 0 below zero and are capped at 5: -3 reads 0, 6 and 1 << 30 read 5.
  for (auto [stored, read] : {std::pair{-3, 0}, {0, 0}, {3, 3}, {5, 5}, {6, 5}, {1 << 30, 5}}) {
    a.RunwayCount = stored;
    EXPECT_EQ(RunwayCountOf(a), read) << stored;
  }
}

}  // namespace
