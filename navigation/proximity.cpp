// The proximity lists and their manager threads.
#include "navigation/proximity.h"

#include <cstring>

#include "common/catalogue.h"
#include "common/registry.h"

namespace navigation {

std::uint32_t NextOf(const common::NavRecordHead& h) {
  std::uint32_t v;
  std::memcpy(&v, h.Links, sizeof v);
  return v;
}

std::uint32_t PreviousOf(const common::NavRecordHead& h) {
  std::uint32_t v;
  std::memcpy(&v, h.Links + 4, sizeof v);
  return v;
}

ProximityList& NavAidList() {
  static ProximityList list;
  return list;
}
ProximityList& WaypointList() {
  static ProximityList list;
  return list;
}
ProximityList& AirportList() {
  static ProximityList list;
  return list;
}

namespace {
common::ResourceHandle navAidLock = nullptr, waypointLock = nullptr, airportLock = nullptr;
}  // namespace

void RegisterListLocks() {
  waypointLock = common::RegisterResource("WAYMutex");
  airportLock = common::RegisterResource("AIRMutex");
  navAidLock = common::RegisterResource("NAVMutex");
}
common::ResourceHandle NavAidLock() { return navAidLock; }
common::ResourceHandle WaypointLock() { return waypointLock; }
common::ResourceHandle AirportLock() { return airportLock; }

Position AircraftPosition() {
  if (common::GetCRi(common::VarSimConnected) == 0) return {kDefaultLatitude, kDefaultLongitude};
  return {common::GetCRd(common::VarLatitude), common::GetCRd(common::VarLongitude)};
}

}  // namespace navigation
