// Filling the process's navigation database with a few records and linking them into the
// proximity lists as the list managers would, for the page tests and the benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/navdata.h"
#include "navigation/proximity.h"

namespace navigation::testfill {

// The point `distanceNm` from (lat, lon) on the initial course `bearing` (degrees true).
struct LatLon {
  double latitude, longitude;
};
inline LatLon Destination(double lat, double lon, double bearing, double distanceNm) {
  constexpr double kPi = 3.14159, kRadius = 3440.0;
  const double p1 = lat * kPi / 180, l1 = lon * kPi / 180, b = bearing * kPi / 180, d = distanceNm / kRadius;
  const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
  const double l2 =
      l1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
  return {p2 * 180 / kPi, l2 * 180 / kPi};
}

inline void SetHead(common::NavRecordHead& h, const char* ident, LatLon at, std::uint32_t index) {
  h = common::NavRecordHead{};
  std::snprintf(h.Ident, sizeof h.Ident, "%s", ident);
  h.Latitude = at.latitude;
  h.Longitude = at.longitude;
  h.Index = index;
}

// Links records 0..count-1, record 0 at the head, as 32-bit indexes in the first 8 bytes.
template <class Record>
void LinkAll(ProximityList& list, std::vector<Record>& records, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t next = i + 1 < count ? std::uint32_t(i + 1) : kNoLink;
    const std::uint32_t previous = i > 0 ? std::uint32_t(i - 1) : kNoLink;
    std::memcpy(records[std::size_t(i)].Head.Links, &next, 4);
    std::memcpy(records[std::size_t(i)].Head.Links + 4, &previous, 4);
    records[std::size_t(i)].Head.InList = 1;
  }
  list.head = count > 0 ? 0 : kNoLink;
  list.linked = count;
}

// Empties the database and the lists.
inline void Clear() {
  common::NavData = common::NavDatabase{};
  common::NavData.NavAids.resize(1);
  common::NavData.Waypoints.resize(1);
  common::NavData.Airports.resize(1);
  NavAidList() = ProximityList{};
  WaypointList() = ProximityList{};
  AirportList() = ProximityList{};
}

// Navaids of the given kind at the given places, linked; one spare record at the end.
inline void SetNavAids(const std::vector<LatLon>& at, std::uint32_t kind, const char* ident = "VOR") {
  auto& v = common::NavData.NavAids;
  v.assign(at.size() + 1, common::NavAidRecord{});
  for (std::size_t i = 0; i < at.size(); ++i) {
    SetHead(v[i].Head, ident, at[i], std::uint32_t(i));
    v[i].Kind = kind;
    v[i].Frequency = 11290;
  }
  common::NavData.NavAidCount = int(at.size());
  LinkAll(NavAidList(), v, int(at.size()));
}

inline void SetWaypoints(const std::vector<LatLon>& at, const char* ident = "WPT") {
  auto& v = common::NavData.Waypoints;
  v.assign(at.size() + 1, common::WaypointRecord{});
  for (std::size_t i = 0; i < at.size(); ++i) SetHead(v[i].Head, ident, at[i], std::uint32_t(i));
  common::NavData.WaypointCount = int(at.size());
  LinkAll(WaypointList(), v, int(at.size()));
}

// Airports with `runways` runways each, every one 8000 ft from the airport's point.
inline void SetAirports(const std::vector<LatLon>& at, int runways, const char* ident = "KAPT") {
  auto& v = common::NavData.Airports;
  v.assign(at.size() + 1, common::AirportRecord{});
  for (std::size_t i = 0; i < at.size(); ++i) {
    SetHead(v[i].Head, ident, at[i], std::uint32_t(i));
    v[i].RefLatitude = at[i].latitude;
    v[i].RefLongitude = at[i].longitude;
    v[i].RunwayCount = runways;
    for (int k = 0; k < runways && k < common::MAX_RUNWAYS; ++k)
      v[i].Runways[k] = {at[i].longitude, at[i].latitude, 40.0 * k, 8000};
  }
  common::NavData.AirportCount = int(at.size());
  LinkAll(AirportList(), v, int(at.size()));
}

}  // namespace navigation::testfill
