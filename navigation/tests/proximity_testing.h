// What the proximity list tests share: the three lists behind one face, a check of a
// list's links both ways, positions at given distances, and the fixture with a fake clock
// and a restart that is only counted.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"
#include "navigation/proximity.h"
#include "testkit/testkit.h"

namespace proximity_testing {

using namespace navigation;

// ---- the three lists behind one face ---------------------------------------------------

template <class Record>
std::vector<Record>& Table();
// Each specialization ties one record type to its table in the shared common::NavData, so Fill and
// HeadAt are written once; the primary template has no body, so any other record type fails to
// link.
template <>
inline std::vector<common::NavAidRecord>& Table() {
  return common::NavData.NavAids;
}
template <>
inline std::vector<common::WaypointRecord>& Table() {
  return common::NavData.Waypoints;
}
template <>
inline std::vector<common::AirportRecord>& Table() {
  return common::NavData.Airports;
}
// The counts are kept apart from the tables: Fill sets each count one below its table's size, and
// CountOf and CheckedMembers read only the counted records.
template <class Record>
int& Count();
template <>
inline int& Count<common::NavAidRecord>() {
  return common::NavData.NavAidCount;
}
template <>
inline int& Count<common::WaypointRecord>() {
  return common::NavData.WaypointCount;
}
template <>
inline int& Count<common::AirportRecord>() {
  return common::NavData.AirportCount;
}

// Distance -1 marks a record no pass has examined yet.
template <class Record>
void Fill(const std::vector<Position>& at) {
  auto& t = Table<Record>();
  // assign throws away any earlier records and adds one spare default record past the counted
  // ones: 3 positions give 4 records and a count of 3.
  t.assign(at.size() + 1, Record{});
  for (size_t i = 0; i < at.size(); ++i) {
    auto& h = t[i].Head;
    // snprintf truncates to the field's size; the index wraps at 100000, so record 100000 is named
    // P00000 again.
    std::snprintf(h.Ident, sizeof h.Ident, "P%05u", static_cast<unsigned>(i % 100000));
    h.Latitude = at[i].latitude;
    h.Longitude = at[i].longitude;
    h.Distance = -1;
  }
  Count<Record>() = static_cast<int>(at.size());
}

// One row per list, all function pointers, so a test body can run unchanged over every entry of
// kLanes.
struct Lane {
  const char* name;
  ProximityList& (*list)();
  common::ResourceHandle (*lock)();
  void (*pass)(Position);
  void (*fill)(const std::vector<Position>&);
  // head indexes the table without a bounds check; CheckedMembers tests the index against count
  // first.
  common::NavRecordHead& (*head)(size_t);
  int (*count)();
  void (*link)(size_t);
  void (*unlink)(size_t);
  // The exact log texts a test looks for when linking past the limit and when the lock cannot be
  // had.
  const char* maxLine;
  const char* lockFailedLine;
};

template <class Record>
common::NavRecordHead& HeadAt(size_t i) {
  return Table<Record>()[i].Head;
}
// Wraps Count because a Lane field needs a function returning int, not int&.
template <class Record>
int CountOf() {
  return Count<Record>();
}

// Captureless lambdas convert to plain function pointers, which is what lets link and unlink sit
// in Lane's fields.
inline const Lane kLanes[] = {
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
inline std::set<size_t> CheckedMembers(const Lane& lane) {
  const ProximityList& list = lane.list();
  std::set<size_t> walked;
  // The head's back link must be kNoLink, so the walk starts with that as the previous index.
  std::uint32_t previous = kNoLink;
  for (std::uint32_t i = list.head; i != kNoLink; i = NextOf(lane.head(i))) {
    EXPECT_LT(i, static_cast<std::uint32_t>(lane.count())) << lane.name;
    // An index past the count stops the walk before head() reads outside the counted records.
    if (i >= static_cast<std::uint32_t>(lane.count())) break;
    EXPECT_TRUE(walked.insert(i).second) << lane.name << ": record " << i << " twice in the list";
    // Past kMaxLinked + 1 distinct records the walk stops; the count checks below then fail.
    if (walked.size() > static_cast<size_t>(kMaxLinked) + 1) break;
    // Checking each back link against the record walked just before is what checks the links both
    // ways.
    EXPECT_EQ(PreviousOf(lane.head(i)), previous) << lane.name << ": record " << i;
    EXPECT_TRUE(lane.head(i).InList) << lane.name << ": record " << i;
    previous = i;
  }
  EXPECT_EQ(static_cast<int>(walked.size()), list.linked) << lane.name;
  // Only counted records are checked, so the spare record Fill adds is skipped; each mark must be
  // set exactly when its record was walked.
  for (int i = 0; i < lane.count(); ++i) {
    EXPECT_EQ(lane.head(static_cast<size_t>(i)).InList != 0, walked.count(static_cast<size_t>(i)) == 1)
        << lane.name << ": mark of record " << i;
  }
  EXPECT_LE(list.linked, kMaxLinked);
  // highWater may not fall below the current linked count.
  EXPECT_GE(list.highWater, list.linked);
  return walked;
}

// ---- positions ---------------------------------------------------------------------------

inline Position Offset(Position from, double northNm, double eastNm) {
  // A flat approximation: a degree of latitude is 60 NM and a degree of longitude 60 NM times the
  // cosine of the latitude; at 60N, 30 NM east is one degree of longitude. Near a pole the cosine
  // nears 0 and the longitude step grows without bound.
  return {from.latitude + northNm / 60.0, from.longitude + eastNm / (60.0 * std::cos(from.latitude * M_PI / 180.0))};
}

inline double Distance(Position from, Position to) {
  // A throwaway head lets the helper reuse DistanceFrom rather than a distance formula of its own.
  common::NavRecordHead h{};
  h.Latitude = to.latitude;
  h.Longitude = to.longitude;
  return DistanceFrom(from, h);
}

// A point about north of `from` whose distance, as a pass computes it, is exactly 100 NM.
inline std::optional<Position> ExactlyAt100(Position from) {
  // Each attempt moves the longitude 0.003 degrees east, since at one longitude no double may land
  // exactly on kProximityNm.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const double lon = from.longitude + attempt * 0.003;
    // Three degrees of latitude, about 180 NM, bracket the limit; 200 halvings leave lo and hi on
    // adjacent doubles, lo being the last point found closer than kProximityNm.
    double lo = from.latitude, hi = from.latitude + 3.0;
    for (int i = 0; i < 200; ++i) {
      const double mid = lo + (hi - lo) / 2;
      (Distance(from, {mid, lon}) < kProximityNm ? lo : hi) = mid;
    }
    double lat = lo;
    // Eight steps back, then sixteen forward, test the doubles around the bracket for an exact
    // hit.
    for (int i = 0; i < 8; ++i) lat = std::nextafter(lat, -1e9);
    for (int i = 0; i < 16; ++i, lat = std::nextafter(lat, 1e9)) {
      if (Distance(from, {lat, lon}) == kProximityNm) return Position{lat, lon};
    }
  }
  // No exact point in 100 attempts: callers must handle the empty result.
  return std::nullopt;
}

inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Searching again from at + 1 counts overlapping matches, so "aa" in "aaa" counts 2; an empty
  // needle matches at every position, size + 1 times.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- fixture -------------------------------------------------------------------------------

inline std::chrono::steady_clock::time_point fakeNow{};

class ProximityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("Proximity.log"));
    // A function-local static is initialized once, so RegisterListLocks runs only in the first
    // SetUp of the process.
    static const bool registered = (RegisterListLocks(), true);
    (void)registered;
    // The timing and restart hook are shared; they are saved here and put back in TearDown so
    // later tests see them unchanged.
    savedTiming = ListManagerTiming();
    savedRestart = ListRestartHook();
    // The managers' clock now reads fakeNow, so a test moves time by assigning to it.
    ListManagerTiming().now = [] { return fakeNow; };
    // A restart is only counted; the hook captures this, so it must be replaced before the fixture
    // goes away, which TearDown does.
    ListRestartHook() = [this] { ++restarts; };
    // Both the tables and the list state start empty in every test.
    common::NavData = {};
    ResetProximityLists();
  }
  void TearDown() override {
    // Managers are stopped before the saved timing and hook go back.
    StopListManagers();
    ListManagerTiming() = savedTiming;
    ListRestartHook() = savedRestart;
  }
  // Reads back the log SetUp opened, from the scratch directory.
  std::string Log() const { return testkit::ReadFile(dir / "Proximity.log"); }

  testkit::ScratchDir dir;
  ListTiming savedTiming;
  std::function<void()> savedRestart;
  // std::atomic, so the count can be bumped and read from different threads without a data race.
  std::atomic<int> restarts{0};
};

}  // namespace proximity_testing
