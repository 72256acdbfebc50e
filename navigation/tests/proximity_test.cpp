#include "navigation/proximity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace navigation;
using namespace std::chrono_literals;

namespace {

// ---- the three lists behind one face ---------------------------------------------------

template <class Record>
std::vector<Record>& Table();
template <>
std::vector<common::NavAidRecord>& Table() {
  return common::NavData.NavAids;
}
template <>
std::vector<common::WaypointRecord>& Table() {
  return common::NavData.Waypoints;
}
template <>
std::vector<common::AirportRecord>& Table() {
  return common::NavData.Airports;
}
template <class Record>
int& Count();
template <>
int& Count<common::NavAidRecord>() {
  return common::NavData.NavAidCount;
}
template <>
int& Count<common::WaypointRecord>() {
  return common::NavData.WaypointCount;
}
template <>
int& Count<common::AirportRecord>() {
  return common::NavData.AirportCount;
}

// Distance -1 marks a record no pass has examined yet.
template <class Record>
void Fill(const std::vector<Position>& at) {
  auto& t = Table<Record>();
  t.assign(at.size() + 1, Record{});
  for (size_t i = 0; i < at.size(); ++i) {
    auto& h = t[i].Head;
    std::snprintf(h.Ident, sizeof h.Ident, "P%05u", static_cast<unsigned>(i % 100000));
    h.Latitude = at[i].latitude;
    h.Longitude = at[i].longitude;
    h.Distance = -1;
  }
  Count<Record>() = static_cast<int>(at.size());
}

struct Lane {
  const char* name;
  ProximityList& (*list)();
  common::ResourceHandle (*lock)();
  void (*pass)(Position);
  void (*fill)(const std::vector<Position>&);
  common::NavRecordHead& (*head)(size_t);
  int (*count)();
  void (*link)(size_t);
  void (*unlink)(size_t);
  const char* maxLine;
  const char* lockFailedLine;
};

template <class Record>
common::NavRecordHead& HeadAt(size_t i) {
  return Table<Record>()[i].Head;
}
template <class Record>
int CountOf() {
  return Count<Record>();
}

const Lane kLanes[] = {
    {"NavAids", NavAidList, NavAidLock, NavAidPass, Fill<common::NavAidRecord>, HeadAt<common::NavAidRecord>,
     CountOf<common::NavAidRecord>, [](size_t i) { LinkNavAid(common::NavData.NavAids[i]); },
     [](size_t i) { UnlinkNavAid(common::NavData.NavAids[i]); }, "LinkNavAid() - Error: Max Linked Navaids exceeded\n",
     "NavAidMgr() - GetResource() failed\n"},
    {"Waypoints", WaypointList, WaypointLock, WayPointPass, Fill<common::WaypointRecord>,
     HeadAt<common::WaypointRecord>, CountOf<common::WaypointRecord>,
     [](size_t i) { LinkWayPoint(common::NavData.Waypoints[i]); },
     [](size_t i) { UnlinkWayPoint(common::NavData.Waypoints[i]); },
     "LinkWayPoint() - Error: Max Linked Waypoints exceeded\n", "WayPointMgr() - GetResource() - failed. Restarting\n"},
    {"Airports", AirportList, AirportLock, AirportPass, Fill<common::AirportRecord>, HeadAt<common::AirportRecord>,
     CountOf<common::AirportRecord>, [](size_t i) { LinkAirport(common::NavData.Airports[i]); },
     [](size_t i) { UnlinkAirport(common::NavData.Airports[i]); },
     "LinkAirport() - Error: Max Linked Airports exceeded\n", "AirportMgr() - GetResource() - failed. Restarting\n"},
};

// Walks the list both ways and checks it against the records' marks; the linked indexes.
std::set<size_t> CheckedMembers(const Lane& lane) {
  const ProximityList& list = lane.list();
  std::set<size_t> walked;
  std::uint32_t previous = kNoLink;
  for (std::uint32_t i = list.head; i != kNoLink; i = NextOf(lane.head(i))) {
    EXPECT_LT(i, static_cast<std::uint32_t>(lane.count())) << lane.name;
    if (i >= static_cast<std::uint32_t>(lane.count())) break;
    EXPECT_TRUE(walked.insert(i).second) << lane.name << ": record " << i << " twice in the list";
    if (walked.size() > static_cast<size_t>(kMaxLinked) + 1) break;
    EXPECT_EQ(PreviousOf(lane.head(i)), previous) << lane.name << ": record " << i;
    EXPECT_TRUE(lane.head(i).InList) << lane.name << ": record " << i;
    previous = i;
  }
  EXPECT_EQ(static_cast<int>(walked.size()), list.linked) << lane.name;
  for (int i = 0; i < lane.count(); ++i) {
    EXPECT_EQ(lane.head(static_cast<size_t>(i)).InList != 0, walked.count(static_cast<size_t>(i)) == 1)
        << lane.name << ": mark of record " << i;
  }
  EXPECT_LE(list.linked, kMaxLinked);
  EXPECT_GE(list.highWater, list.linked);
  return walked;
}

// ---- positions ---------------------------------------------------------------------------

Position Offset(Position from, double northNm, double eastNm) {
  return {from.latitude + northNm / 60.0, from.longitude + eastNm / (60.0 * std::cos(from.latitude * M_PI / 180.0))};
}

double Distance(Position from, Position to) {
  common::NavRecordHead h{};
  h.Latitude = to.latitude;
  h.Longitude = to.longitude;
  return DistanceFrom(from, h);
}

// A point about north of `from` whose distance, as a pass computes it, is exactly 100 NM.
std::optional<Position> ExactlyAt100(Position from) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const double lon = from.longitude + attempt * 0.003;
    double lo = from.latitude, hi = from.latitude + 3.0;
    for (int i = 0; i < 200; ++i) {
      const double mid = lo + (hi - lo) / 2;
      (Distance(from, {mid, lon}) < kProximityNm ? lo : hi) = mid;
    }
    double lat = lo;
    for (int i = 0; i < 8; ++i) lat = std::nextafter(lat, -1e9);
    for (int i = 0; i < 16; ++i, lat = std::nextafter(lat, 1e9)) {
      if (Distance(from, {lat, lon}) == kProximityNm) return Position{lat, lon};
    }
  }
  return std::nullopt;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- fixture -------------------------------------------------------------------------------

std::chrono::steady_clock::time_point fakeNow{};

class ProximityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("Proximity.log"));
    static const bool registered = (RegisterListLocks(), true);
    (void)registered;
    savedTiming = ListManagerTiming();
    savedRestart = ListRestartHook();
    ListManagerTiming().now = [] { return fakeNow; };
    ListRestartHook() = [this] { ++restarts; };
    common::NavData = {};
    ResetProximityLists();
  }
  void TearDown() override {
    StopListManagers();
    ListManagerTiming() = savedTiming;
    ListRestartHook() = savedRestart;
  }
  std::string Log() const { return testkit::ReadFile(dir / "Proximity.log"); }

  testkit::ScratchDir dir;
  ListTiming savedTiming;
  std::function<void()> savedRestart;
  std::atomic<int> restarts{0};
};

// ---- the pass as a table ----------------------------------------------------------------

struct PassCase {
  std::string name{};
  std::vector<Position> records{};
  std::vector<size_t> linkedBefore{};  // linked by hand before the passes
  Position aircraft{};
  int passes = 0;
  int linked = 0, highWater = 0, cursor = 0;
  std::vector<size_t> in{}, out{};    // linked / not linked afterwards
  std::vector<size_t> notExamined{};  // distance never written
  size_t maxLines = 0;                // "Max Linked" lines in the log
};

std::vector<PassCase> PassCases() {
  const Position at{39.0, -104.7};
  const std::optional<Position> edge = ExactlyAt100(at);
  EXPECT_TRUE(edge.has_value()) << "no point exactly 100 NM away found";
  const Position onEdge = edge.value_or(Offset(at, 100, 0));
  const Position catalogueStart{38.8339, -104.8214};
  const Position defaultPosition{kDefaultLatitude, kDefaultLongitude};

  std::vector<PassCase> cases;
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
  cases.push_back({.name = "the cursor wraps at the count",
                   .records = five,
                   .aircraft = at,
                   .passes = 2,
                   .linked = 2,
                   .highWater = 2,
                   .cursor = 1000,
                   .in = {10, 4500}});
  cases.push_back({.name = "an empty table is not walked", .aircraft = at, .passes = 3});
  // 1200 records within 50 NM and 300 far away: the first 1000 found are kept.
  std::vector<Position> dense;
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
      for (size_t i : c.notExamined) EXPECT_EQ(lane.head(i).Distance, -1.0) << "record " << i;
      for (int i = 0; i < lane.count(); ++i) {
        const auto& h = lane.head(static_cast<size_t>(i));
        if (h.Distance != -1.0) {
          EXPECT_EQ(h.Distance, Distance(c.aircraft, {h.Latitude, h.Longitude}));
        }
      }
      EXPECT_EQ(Occurrences(Log(), lane.maxLine), c.maxLines);
    }
  }
}

TEST_F(ProximityTest, MaxLinkedLinesOncePerRunButTheAirportLineRateLimited) {
  const Position at{39.0, -104.7};
  std::vector<Position> dense;
  for (int i = 0; i < 1100; ++i) dense.push_back(Offset(at, 0.05 * i * std::cos(i), 0.05 * i * std::sin(i)));
  for (const Lane& lane : kLanes) lane.fill(dense);
  auto passAll = [&] {
    for (const Lane& lane : kLanes) lane.pass(at);
  };
  passAll();
  fakeNow += 59s;
  passAll();
  std::string log = Log();
  for (const Lane& lane : kLanes) EXPECT_EQ(Occurrences(log, lane.maxLine), 1u) << lane.name;
  fakeNow += 2s;  // a minute and more since the airport line
  passAll();
  fakeNow += 3600s;
  passAll();
  log = Log();
  EXPECT_EQ(Occurrences(log, kLanes[0].maxLine), 1u);
  EXPECT_EQ(Occurrences(log, kLanes[1].maxLine), 1u);
  EXPECT_EQ(Occurrences(log, kLanes[2].maxLine), 3u);
  for (const Lane& lane : kLanes) {
    EXPECT_EQ(lane.list().linked, kMaxLinked);
    EXPECT_EQ(lane.list().highWater, kMaxLinked);
  }
  // Far away the lists empty as the sweep comes round; the high-water mark stays.
  for (const Lane& lane : kLanes) {
    lane.pass(Offset(at, 500, 0));
    EXPECT_EQ(lane.list().linked, 0) << lane.name;
    EXPECT_EQ(lane.list().highWater, kMaxLinked) << lane.name;
    CheckedMembers(lane);
  }
}

TEST_F(ProximityTest, StatisticsOnTheFirstPassThenAfterMoreThan300Seconds) {
  const Position at{39.0, -104.7};
  for (const Lane& lane : kLanes) lane.fill({at, Offset(at, 10, 0)});
  for (std::chrono::seconds step : {0s, 150s, 150s, 1s, 299s, 2s}) {
    fakeNow += step;
    for (const Lane& lane : kLanes) lane.pass(at);
  }
  // Lines at 0 (first pass, nothing linked yet), 301 and 602 s.
  const std::string log = Log();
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
    ASSERT_EQ(lane.list().cursor, (start + kRecordsPerPass) % n);
    // Records the sweep did not reach keep their state; those it did follow the rule.
    for (int k = 0; k < n; ++k) {
      const size_t i = static_cast<size_t>(k);
      const bool examined = ((k - start + n) % n) < kRecordsPerPass;
      const auto& h = lane.head(i);
      if (!examined) {
        ASSERT_EQ(h.InList, before[i]) << "record " << k << " changed outside the sweep, pass " << pass;
      } else if (h.Distance > kProximityNm) {
        ASSERT_FALSE(h.InList) << "record " << k << " far but linked, pass " << pass;
      }
    }
    const std::set<size_t> members = CheckedMembers(lane);
    if (::testing::Test::HasFailure()) return;

    // Now and then hold still for two whole sweeps: the list is then exactly what lies
    // within 100 NM, up to the cap.
    if (pass % 50 == 49) {
      for (int s = 0; s < 2 * sweep; ++s) lane.pass(aircraft);
      std::set<size_t> inRange;
      for (int k = 0; k < n; ++k) {
        if (Distance(aircraft, points[static_cast<size_t>(k)]) < kProximityNm) inRange.insert(static_cast<size_t>(k));
      }
      const std::set<size_t> held = CheckedMembers(lane);
      for (size_t i : held) ASSERT_EQ(inRange.count(i), 1u) << "record " << i << " out of range but linked";
      if (inRange.size() <= static_cast<size_t>(kMaxLinked)) {
        ASSERT_EQ(held, inRange) << "pass " << pass;
      } else {
        ASSERT_EQ(held.size(), static_cast<size_t>(kMaxLinked)) << "pass " << pass;
      }
    }
  }
  EXPECT_EQ(lane.list().highWater, kMaxLinked);  // the dense spot was visited
}

INSTANTIATE_TEST_SUITE_P(EachList, ProximityInvariantTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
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
    EXPECT_EQ(lane.list().head, 1u);
    CheckedMembers(lane);
    // Out of the middle, the head, then the last.
    lane.link(2);
    lane.unlink(1);
    CheckedMembers(lane);
    lane.unlink(2);
    EXPECT_EQ(lane.list().head, 0u);
    CheckedMembers(lane);
    lane.unlink(0);
    EXPECT_EQ(lane.list().head, kNoLink);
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
    EXPECT_EQ(lane.list().linked, 1);
    CheckedMembers(lane);
  }
}

TEST_F(ProximityTest, IdentifiersWithoutTheirEndAreReadBounded) {
  common::NavData.NavAids.assign(2, {});
  common::NavData.NavAidCount = 1;
  auto& head = common::NavData.NavAids[0].Head;
  std::memset(head.Ident, 'X', sizeof head.Ident);
  head.InList = 1;  // a fault elsewhere
  LinkNavAid(common::NavData.NavAids[0]);
  const std::string line = "LinkNavAid() - Error: " + std::string(sizeof head.Ident, 'X') + " already linked\n";
  EXPECT_NE(Log().find(line), std::string::npos);
}

struct FatalCase {
  const char* name;
  int lane;
  bool breakPrevious;  // else: unlink from an empty list, or the fifth airport error
  int notLinked;
  int exitCode;
  const char* line;
};

TEST_F(ProximityTest, BrokenListsEndTheProgram) {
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
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find("ExitCode: " + std::to_string(c.exitCode) + "\n"), std::string::npos) << log;
  }
}

// ---- the lock ------------------------------------------------------------------------------

class ProximityLockTest : public ProximityTest, public ::testing::WithParamInterface<int> {};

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
  EXPECT_EQ(lane.list().cursor, 0);  // nothing examined
  EXPECT_NE(Log().find(lane.lockFailedLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachList, ProximityLockTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kLanes[info.param].name);
                         });

// ---- position and runways -------------------------------------------------------------------

TEST(ProximityPositionTest, TheSimulatorsPositionOnceConnected) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(common::OpenLog("Proximity.log"));
    ASSERT_EQ(common::InitDB(), 293);
    ASSERT_TRUE(common::CreateLibraryLocks());
    Position p = AircraftPosition();
    EXPECT_EQ(p.latitude, kDefaultLatitude);
    EXPECT_EQ(p.longitude, kDefaultLongitude);
    const auto update = testkit::UpdateBuilder()
                            .Int(common::VarSimConnected, 1)
                            .Double(common::VarLatitude, 47.5)
                            .Double(common::VarLongitude, -122.3)
                            .Build();
    common::ParseStdUpdate(update.data(), update.size());
    p = AircraftPosition();
    EXPECT_EQ(p.latitude, 47.5);
    EXPECT_EQ(p.longitude, -122.3);
  });
}

TEST(ProximityRunwayTest, RunwayCountIsClampedToTheRecordsRoom) {
  common::AirportRecord a{};
  for (auto [stored, read] : {std::pair{-3, 0}, {0, 0}, {3, 3}, {5, 5}, {6, 5}, {1 << 30, 5}}) {
    a.RunwayCount = stored;
    EXPECT_EQ(RunwayCountOf(a), read) << stored;
  }
}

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
    for (uint32_t kind : {1u, 3u, 4u, 7u, 9u}) EXPECT_EQ(kinds.count(kind), 1u) << "kind " << kind;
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
