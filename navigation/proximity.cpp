// The proximity lists: links, locks, the aircraft's position and the failure paths of
// linking and unlinking.
#include "navigation/proximity.h"

#include <cstring>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "navigation/proximity_detail.h"

namespace navigation {

// memcpy reads and writes the 32-bit links without needing Links to be aligned, next at byte 0 and
// previous at byte 4, in the machine's byte order.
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

void SetNext(common::NavRecordHead& h, std::uint32_t next) { std::memcpy(h.Links, &next, sizeof next); }

void SetPrevious(common::NavRecordHead& h, std::uint32_t previous) {
  std::memcpy(h.Links + 4, &previous, sizeof previous);
}

// Each list is a function-local static made on first use, so every call returns the same object.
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

void ResetProximityLists() {
  // A default list has head kNoLink and zero counts, cursor and log state.
  NavAidList() = {};
  WaypointList() = {};
  AirportList() = {};
}

namespace {
common::ResourceHandle navAidLock = nullptr, waypointLock = nullptr, airportLock = nullptr;
}  // namespace

// Called once during start-up, before the managers start; until then the lock getters return null.
void RegisterListLocks() {
  waypointLock = common::RegisterResource("WAYMutex");
  airportLock = common::RegisterResource("AIRMutex");
  navAidLock = common::RegisterResource("NAVMutex");
}
common::ResourceHandle NavAidLock() { return navAidLock; }
common::ResourceHandle WaypointLock() { return waypointLock; }
common::ResourceHandle AirportLock() { return airportLock; }

Position AircraftPosition() {
  // Any nonzero sim-connected value reads the live position; 0 gives the fixed default.
  if (common::GetCRi(common::VarSimConnected) == 0) return {kDefaultLatitude, kDefaultLongitude};
  return {common::GetCRd(common::VarLatitude), common::GetCRd(common::VarLongitude)};
}

double DistanceFrom(Position aircraft, const common::NavRecordHead& h) {
  return common::CalcDistance(aircraft.latitude, aircraft.longitude, h.Latitude, h.Longitude);
}

std::function<void()>& ListRestartHook() {
  static std::function<void()> hook = [] {
    common::WriteLog("ListRestartHook() - No restart set. Exiting\n");
    common::ExitCode(100);
  };
  return hook;
}

namespace detail {

// Ident need not end in a null; strnlen stops at the field's size, which is why the log lines
// print it with a length.
int IdentLength(const common::NavRecordHead& h) { return static_cast<int>(strnlen(h.Ident, sizeof h.Ident)); }

void Restart() {
  // An empty hook is skipped; otherwise the hook runs.
  if (auto& hook = ListRestartHook()) hook();
}

namespace {

// Alarm class 3 and the same text as a log line.
void AlarmAndLog(const std::string& text) {
  common::SendAlarmText(common::AlarmFault, text);
  common::WriteLog(text + "\n");
}

std::string WithIdent(const char* text, const common::NavRecordHead& h) {
  return std::string(text) + std::string(h.Ident, static_cast<size_t>(IdentLength(h)));
}

}  // namespace

void LogAlreadyLinked(ListKind kind, const common::NavRecordHead& h) {
  const int n = IdentLength(h);
  switch (kind) {
    case ListKind::NavAid:
      common::WriteLogF("LinkNavAid() - Error: %.*s already linked\n", n, h.Ident);
      break;
    case ListKind::WayPoint:
      common::WriteLogF("LinkWayPoint() - Error: WayPoint %.*s already linked\n", n, h.Ident);
      break;
    case ListKind::Airport:
      common::WriteLogF("LinkAirport() - Error: %.*s already linked\n", n, h.Ident);
      break;
  }
}

// Navaids and waypoints log the cap once, until ResetProximityLists clears maxLogged. Airports log
// again only after 60 s on the managers' clock since the last line.
void LogMaxLinked(ListKind kind, ProximityList& list) {
  switch (kind) {
    case ListKind::NavAid:
      if (!list.maxLogged) common::WriteLog("LinkNavAid() - Error: Max Linked Navaids exceeded\n");
      list.maxLogged = true;
      break;
    case ListKind::WayPoint:
      if (!list.maxLogged) common::WriteLog("LinkWayPoint() - Error: Max Linked Waypoints exceeded\n");
      list.maxLogged = true;
      break;
    case ListKind::Airport: {
      const auto now = ListManagerTiming().now();
      if (list.maxLoggedAtAll && now - list.lastMaxLogged < kAirportMaxLinkedInterval) break;
      common::WriteLog("LinkAirport() - Error: Max Linked Airports exceeded\n");
      list.maxLoggedAtAll = true;
      list.lastMaxLogged = now;
      break;
    }
  }
}

// Unlinking from an empty list logs which list it was and ends through ExitCode(100).
void EmptyListUnlink(ListKind kind) {
  switch (kind) {
    case ListKind::NavAid:
      common::WriteLog("UnlinkNavAid() - NavAidAnchor is NULL\n");
      break;
    case ListKind::WayPoint:
      common::WriteLog("UnlinkWayPoint() - Error: WayPointAnchor is NULL\n");
      break;
    case ListKind::Airport:
      common::WriteLog("UnlinkAirport() - Error: AirportAnchor is NULL\n");
      break;
  }
  common::ExitCode(100);
}

void PreviousMissing(ListKind kind, const common::NavRecordHead& h) {
  switch (kind) {
    case ListKind::NavAid:
      // The navaid case asks for exit code 567; the waypoint and airport cases ask for 100.
      AlarmAndLog(WithIdent("UnlinkNavAid() - Error: Previous is NULL: ", h));
      common::ExitCode(567);
    case ListKind::WayPoint:
      AlarmAndLog(WithIdent("UnlinkWayPoint() - Error: Previous is NULL: ", h));
      break;
    case ListKind::Airport:
      AlarmAndLog(WithIdent("UnlinkAirport() - Error: Previous is NULL: ", h));
      break;
  }
  common::ExitCode(100);
}

// The lists differ here. Navaids raise a fail alarm on each of the first four errors and restart
// from the fifth on. Waypoints only log. Airports alarm and log each time and exit with 100 from
// the fifth error.
void NotLinkedUnlink(ListKind kind, ProximityList& list, const common::NavRecordHead& h) {
  const int n = IdentLength(h);
  switch (kind) {
    case ListKind::NavAid:
      common::WriteLogF("UnlinkNavAid() - Error: NavAid not linked: %.*s\n", n, h.Ident);
      if (++list.notLinkedErrors < kNotLinkedLimit) {
        common::SendAlarmText(common::AlarmFault, "NavAnchors(P1) - fail");
      } else {
        common::SendAlarmText(common::AlarmFault, "NavAnchors(P1) - fatal");
        Restart();
      }
      break;
    case ListKind::WayPoint:
      common::WriteLogF("UnlinkWayPoint() - Error: WayPoint not linked: %.*s\n", n, h.Ident);
      break;
    case ListKind::Airport:
      AlarmAndLog(WithIdent("UnlinkAirport() - Error: Airport not linked: ", h));
      if (++list.notLinkedErrors >= kNotLinkedLimit) {
        common::SendAlarmText(common::AlarmFault, "Airport link fatal error");
        common::ExitCode(100);
      }
      break;
  }
}

// Each list logs, raises its alarm and then restarts through the hook.
void LockFailed(ListKind kind) {
  switch (kind) {
    case ListKind::NavAid:
      common::WriteLog("NavAidMgr() - GetResource() failed\n");
      common::SendAlarmText(common::AlarmFault, "GetResource(NavAidMutex) - failed");
      break;
    case ListKind::WayPoint:
      common::WriteLog("WayPointMgr() - GetResource() - failed. Restarting\n");
      common::SendAlarmText(common::AlarmFault, "GetResource(WayPointMutex) - fatal");
      break;
    case ListKind::Airport:
      // Restarts as the other two managers do: a list nobody can lock is of no use.
      common::WriteLog("AirportMgr() - GetResource() - failed. Restarting\n");
      common::SendAlarmText(common::AlarmFault, "GetResource(AirportMutex) - fatal");
      break;
  }
  Restart();
}

}  // namespace detail

// Each wrapper pairs its kind with its list and its table of common::NavData and passes them to
// the shared Link or Unlink.
void LinkNavAid(common::NavAidRecord& r) {
  detail::Link(detail::ListKind::NavAid, NavAidList(), common::NavData.NavAids, r);
}
void LinkWayPoint(common::WaypointRecord& r) {
  detail::Link(detail::ListKind::WayPoint, WaypointList(), common::NavData.Waypoints, r);
}
void LinkAirport(common::AirportRecord& r) {
  detail::Link(detail::ListKind::Airport, AirportList(), common::NavData.Airports, r);
}
void UnlinkNavAid(common::NavAidRecord& r) {
  detail::Unlink(detail::ListKind::NavAid, NavAidList(), common::NavData.NavAids, r);
}
void UnlinkWayPoint(common::WaypointRecord& r) {
  detail::Unlink(detail::ListKind::WayPoint, WaypointList(), common::NavData.Waypoints, r);
}
void UnlinkAirport(common::AirportRecord& r) {
  detail::Unlink(detail::ListKind::Airport, AirportList(), common::NavData.Airports, r);
}

}  // namespace navigation
