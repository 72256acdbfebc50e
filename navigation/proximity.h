// The proximity lists: for each table of the navigation database, the records that lie
// within 100 NM of the aircraft, kept by a manager thread that examines 3000 records a
// pass and continues where the last pass stopped. The page drawing and the radio tuning
// walk only these lists, each under its list's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "common/navdata.h"
#include "common/resource.h"

namespace navigation {

inline constexpr int kMaxLinked = 1000;
inline constexpr int kRecordsPerPass = 3000;
inline constexpr double kProximityNm = 100.0;
// The position the lists are built around while no simulator is connected.
inline constexpr double kDefaultLatitude = 38.78025, kDefaultLongitude = -104.685731;

// The links live in the first 8 bytes of each record: next, then previous, as 32-bit
// record indexes (none = kNoLink), so the record layout stays the file's.
inline constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;
std::uint32_t NextOf(const common::NavRecordHead& h);
std::uint32_t PreviousOf(const common::NavRecordHead& h);

struct ProximityList {
  std::uint32_t head = kNoLink;
  int linked = 0;
  int highWater = 0;
  int cursor = 0;           // the next record a pass examines
  bool maxLogged = false;   // the "Max Linked" line, once per run (navaids, waypoints)
  int notLinkedErrors = 0;  // unlinks of records not linked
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

struct Position {
  double latitude, longitude;
};
// VarLatitude / VarLongitude while the simulator is connected, else the default.
Position AircraftPosition();

// Walks the linked records, head first. The caller holds the list's lock.
template <class Record, class Fn>
void ForEachLinked(const ProximityList& list, std::vector<Record>& records, Fn&& fn) {
  for (std::uint32_t i = list.head; i != kNoLink && i < records.size(); i = NextOf(records[i].Head)) fn(records[i]);
}

}  // namespace navigation
