// The proximity lists: for each table of the navigation database, the records that lie
// within 100 NM of the aircraft, kept by a manager thread that examines 3000 records a
// pass and continues where the last pass stopped. The page drawing and the radio tuning
// walk only these lists, each under its list's lock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "common/navdata.h"
#include "common/resource.h"

namespace navigation {

inline constexpr int kMaxLinked = 1000;
inline constexpr int kRecordsPerPass = 3000;
inline constexpr double kProximityNm = 100.0;
// The position the lists are built around while no simulator is connected.
inline constexpr double kDefaultLatitude = 38.78025, kDefaultLongitude = -104.685731;
// Unlinks of records that were not linked, from this many on, are taken as a broken list.
inline constexpr int kNotLinkedLimit = 5;
// The airport manager's "Max Linked" line at most this often: at the cap it would
// otherwise come for every refused record of every pass.
inline constexpr std::chrono::seconds kAirportMaxLinkedInterval{60};
inline constexpr std::chrono::seconds kStatisticsInterval{300};

// The links live in the first 8 bytes of each record: next, then previous, as 32-bit
// record indexes (none = kNoLink), so the record layout stays the file's.
inline constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;
std::uint32_t NextOf(const common::NavRecordHead& h);
std::uint32_t PreviousOf(const common::NavRecordHead& h);
void SetNext(common::NavRecordHead& h, std::uint32_t next);
void SetPrevious(common::NavRecordHead& h, std::uint32_t previous);

struct ProximityList {
  std::uint32_t head = kNoLink;
  int linked = 0;
  int highWater = 0;
  int cursor = 0;           // the next record a pass examines
  bool maxLogged = false;   // the "Max Linked" line, once per run (navaids, waypoints)
  int notLinkedErrors = 0;  // unlinks of records not linked
  // The statistics line: whether it has been written, and when last.
  bool statisticsLogged = false;
  std::chrono::steady_clock::time_point lastStatistics{};
  // The airport "Max Linked" line: when last written (rate-limited).
  bool maxLoggedAtAll = false;
  std::chrono::steady_clock::time_point lastMaxLogged{};
};

// The process's three lists over common::NavData, and their locks ("NAVMutex",
// "WAYMutex", "AIRMutex"; RegisterListLocks makes them).
ProximityList& NavAidList();
ProximityList& WaypointList();
ProximityList& AirportList();
void RegisterListLocks();
common::ResourceHandle NavAidLock();
common::ResourceHandle WaypointLock();
common::ResourceHandle AirportLock();

// Empties the three lists' state (after a database is put in place; the loader clears the
// records' marks). Not while the managers run.
void ResetProximityLists();

struct Position {
  double latitude, longitude;
};
// VarLatitude / VarLongitude while the simulator is connected, else the default.
Position AircraftPosition();

// Great-circle distance in NM from the aircraft to a record, as a pass stores it.
double DistanceFrom(Position aircraft, const common::NavRecordHead& h);

// Walks the linked records, head first. The caller holds the list's lock.
template <class Record, class Fn>
void ForEachLinked(const ProximityList& list, std::vector<Record>& records, Fn&& fn) {
  for (std::uint32_t i = list.head; i != kNoLink && i < records.size(); i = NextOf(records[i].Head)) fn(records[i]);
}

// An airport's runway count as far as its record holds runways: 0..5.
inline int RunwayCountOf(const common::AirportRecord& a) { return std::clamp(a.RunwayCount, 0, common::MAX_RUNWAYS); }

// Put a record of common::NavData at the head of its list, or take it out. The caller
// holds the list's lock; the failures are logged, raised as alarms and end or restart
// the program as each list's table says.
void LinkNavAid(common::NavAidRecord& r);
void LinkWayPoint(common::WaypointRecord& r);
void LinkAirport(common::AirportRecord& r);
void UnlinkNavAid(common::NavAidRecord& r);
void UnlinkWayPoint(common::WaypointRecord& r);
void UnlinkAirport(common::AirportRecord& r);

// What the lists call when the program must restart (the program sets its Restart here;
// it never returns there). Until set: a log line and ExitCode(100).
std::function<void()>& ListRestartHook();

// One pass of a manager over its table of common::NavData: the statistics line when due,
// then under the list's lock 3000 records from the cursor. No waiting.
void NavAidPass(Position aircraft);
void WayPointPass(Position aircraft);
void AirportPass(Position aircraft);

// The managers' clock and waits; tests put fakes here before starting them.
struct ListTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits the time or until a stop is requested; false when stopped.
  std::function<bool(std::stop_token, std::chrono::milliseconds)> wait;
};
ListTiming& ListManagerTiming();

// The thread bodies: their first wait and log line, then a pass after each period, until
// stopped (the program never stops them).
void NavAidMgr(std::stop_token stop);
void WayPointMgr(std::stop_token stop);
void AirportMgr(std::stop_token stop);

// Starts AirportMgr, WayPointMgr and NavAidMgr, in that order (once; later calls do
// nothing while they run). StopListManagers stops and joins them.
void StartListManagers();
void StopListManagers();

}  // namespace navigation
