// The control display unit's flight plan and its editing.
//
// Every change to the legs or the header is made while "CDU Mutex" is held, so the sending
// thread never sends a half-moved plan. When the wait for the lock runs out (the sender is
// stuck), the edit is not made: the plan is left as it was rather than torn.
#include "cdu/plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/catalogue.h"
#include "common/navdata.h"
#include "common/navmath.h"
#include "common/registry.h"

namespace cdu {

namespace {

common::ResourceHandle cduLock = nullptr;

// The lock for one edit; the acquire and release calls log different caller names.
class PlanLock {
 public:
  PlanLock(std::string_view takeName, std::string_view releaseName)
      : releaseName_(releaseName), held_(common::GetResource(cduLock, takeName)) {}
  ~PlanLock() {
    if (held_) common::ReleaseResource(cduLock, releaseName_);
  }
  bool held() const { return held_; }
  PlanLock(const PlanLock&) = delete;
  PlanLock& operator=(const PlanLock&) = delete;

 private:
  std::string_view releaseName_;
  bool held_;
};

std::string_view IdentOf(const common::NavRecordHead& head) {
  return {head.Ident, strnlen(head.Ident, sizeof head.Ident)};
}
std::string_view IdentOf(const common::FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

NavPoint PointOf(const common::NavRecordHead& head, std::int32_t kind, int index) {
  NavPoint p;
  p.kind = kind;
  p.index = index;
  p.latitude = head.Latitude;
  p.longitude = head.Longitude;
  CopyBounded(p.ident, IdentOf(head));
  return p;
}

template <typename Record>
std::optional<NavPoint> FindIn(const std::vector<Record>& table, int count, std::string_view ident, std::int32_t kind) {
  const int n = std::min<int>(count, static_cast<int>(table.size()));
  for (int i = 0; i < n; ++i) {
    if (IdentOf(table[static_cast<size_t>(i)].Head) == ident) {
      return PointOf(table[static_cast<size_t>(i)].Head, kind, i);
    }
  }
  return std::nullopt;
}

int LegCountOf(const common::FlightPlanRecord& plan) { return std::clamp(plan.Header.LegCount, 0, common::MAX_LEGS); }

// The constraints go too: a new origin or destination landing in a used slot would
// otherwise carry the old plan's altitude, speed and vertical speed into the new one, and
// the hub would fly them.
void ResetSlot(common::FlightPlanLeg& leg) {
  leg.LegNumber = 0;
  leg.Adf1 = leg.Adf2 = leg.Nav1 = leg.Nav2 = leg.Obs1 = leg.Obs2 = -1;
  leg.Latitude = leg.Longitude = 0;
  leg.SpeedConstraint = leg.AltitudeConstraint = 0;
  leg.VerticalSpeed = 0;
  leg.Ident[0] = '\0';
}

}  // namespace

const char* MatchKindWord(std::int32_t kind, const char* other) {
  switch (kind) {
    case kMatchAirport:
      return "AIRPT";
    case kMatchNavAid:
      return "NAVAID";
    case kMatchWaypoint:
      return "WAYPT";
    case kMatchPrivate:
      return "PRIVATE";
    default:
      return other;
  }
}

std::int16_t PointKindOf(std::int32_t matchKind) {
  switch (matchKind) {
    case kMatchAirport:
      return kPointAirport;
    case kMatchNavAid:
      return kPointStation;
    case kMatchWaypoint:
      return kPointIntersection;
    case kMatchPrivate:
      return kPointGiven;
    default:
      return kPointUnknown;
  }
}

Unit& TheUnit() {
  static Unit unit;
  return unit;
}

PrivateWayPoints& ThePrivateWayPoints() {
  static PrivateWayPoints table;
  return table;
}

void RegisterCduLock() {
  // Once a process: a second lock would leave whoever holds the first guarding nothing.
  static const common::ResourceHandle made = common::RegisterResource("CDU Mutex");
  cduLock = made;
}
common::ResourceHandle CduLock() { return cduLock; }

// ---- the plan

void ResetFlightPlan(bool fromScratch) {
  Unit& u = TheUnit();
  int first = 0;
  if (fromScratch) {
    u.PlanFileName[0] = '\0';
    u.plan.Header.LegCount = 0;
    u.plan.Header.PlanVersion = -1;
  } else {
    first = LegCountOf(u.plan);
  }
  for (int i = first; i < common::MAX_LEGS; ++i) ResetSlot(u.plan.Legs[i]);
}

void ProcessOrigin() {
  Unit& u = TheUnit();
  if (u.Scratchpad.empty()) return;
  const std::optional<NavPoint> airport = FindAirport(u.Scratchpad);
  if (!airport) {
    u.MessageLine = "UNKNOWN AIRPORT";
    return;
  }
  PlanLock lock("ProcessOrigin()", "ProcessOrigin()");
  if (!lock.held()) return;
  ResetFlightPlan(true);
  u.plan.Header.HasRoute = 0;
  u.plan.Header.Activated = 0;
  u.plan.Header.LegCount = 1;
  common::FlightPlanLeg& leg = u.plan.Legs[0];
  CopyBounded(leg.Ident, u.Scratchpad);
  leg.Latitude = airport->latitude;
  leg.Longitude = airport->longitude;
  leg.PointKind = kPointAirport;
  u.CoRoute[0] = '\0';
  u.Scratchpad.clear();
}

void ProcessDestination() {
  Unit& u = TheUnit();
  if (u.Scratchpad.empty()) return;
  if (u.plan.Header.LegCount != 1) {
    u.MessageLine = "INIT ORIGIN";
    return;
  }
  const std::optional<NavPoint> airport = FindAirport(u.Scratchpad);
  if (!airport) {
    u.MessageLine = "UNKNOWN AIRPORT";
    return;
  }
  PlanLock lock("ProcessRTEDestination()", "ProcessDestination()");
  if (!lock.held()) return;
  u.plan.Header.LegCount = 2;
  common::FlightPlanLeg& leg = u.plan.Legs[1];
  CopyBounded(leg.Ident, u.Scratchpad);
  leg.Latitude = airport->latitude;
  leg.Longitude = airport->longitude;
  leg.PointKind = kPointAirport;
  leg.LegNumber = 1;
  u.Scratchpad.clear();
  ComputeLegs(u.plan);
  // Set while the lock is held: the sender reads the header under it.
  u.plan.Header.HasRoute = 1;
}

bool AddWayPoint(int position, const NavPoint& point) {
  Unit& u = TheUnit();
  const int count = u.plan.Header.LegCount;
  if (count < 2) return false;
  if (position == 0) {
    u.MessageLine = "AT ORIGIN";
    return false;
  }
  if (position > count - 1) {
    u.MessageLine = "AFTER DEST";
    return false;
  }
  if (position < 0) return false;
  // A plan already holding every slot (a loaded one) has no room to shift into.
  if (count >= common::MAX_LEGS) {
    u.MessageLine = "FLIGHT PLAN FULL";
    return false;
  }
  PlanLock lock("AddWayPoint()", "AddWayPoint");
  if (!lock.held()) return false;
  for (int i = count; i > position; --i) {
    u.plan.Legs[i] = u.plan.Legs[i - 1];
    u.plan.Legs[i].LegNumber = static_cast<std::int16_t>(i);
  }
  common::FlightPlanLeg& leg = u.plan.Legs[position];
  // The slot still holds the point it went before: a new point takes none of its radios,
  // courses, vertical speed or names, which the hub would otherwise tune at this point.
  ResetSlot(leg);
  leg.LegNumber = static_cast<std::int16_t>(position);
  leg.Com1 = leg.Com2 = 0;
  leg.VerticalSpeed = 0;
  leg.Name1[0] = leg.Name2[0] = '\0';
  CopyBounded(leg.Ident, std::string_view(point.ident, strnlen(point.ident, sizeof point.ident)));
  leg.SpeedConstraint = 0;
  leg.AltitudeConstraint = 0;
  leg.Latitude = point.latitude;
  leg.Longitude = point.longitude;
  leg.PointKind = PointKindOf(point.kind);
  u.plan.Header.LegCount = count + 1;
  ComputeLegs(u.plan);
  u.plan.Header.Activated = 0;
  return true;
}

bool DeleteWayPoint(int index) {
  Unit& u = TheUnit();
  const int count = LegCountOf(u.plan);
  if (count < 3) return false;
  if (index == 0) {
    u.MessageLine = "AT ORIGIN";
    return false;
  }
  if (index == count - 1) {
    u.MessageLine = "AT DEST";
    return false;
  }
  if (index < 0 || index >= count) return false;
  PlanLock lock("DeleteWaypoint()", "DeleteWayPoint()");
  if (!lock.held()) return false;
  for (int i = index; i < count - 1; ++i) {
    u.plan.Legs[i] = u.plan.Legs[i + 1];
    u.plan.Legs[i].LegNumber = static_cast<std::int16_t>(i);
  }
  // Counted down before the legs are computed, so the new last leg is not given a course
  // to the stale copy behind it.
  u.plan.Header.LegCount = count - 1;
  ComputeLegs(u.plan);
  u.plan.Header.Activated = 0;
  return true;
}

void ActivateFlightPlan() {
  Unit& u = TheUnit();
  if (u.plan.Header.LegCount < 1) return;
  {
    PlanLock lock("ActivateFlightPlan()", "ActivateFlightPlan()");
    if (!lock.held()) return;
    ++u.VersionCounter;
    u.ExecPending = false;
    u.plan.Header.PlanVersion = u.VersionCounter;
    const int count = LegCountOf(u.plan);
    for (int i = 0; i < count; ++i) u.plan.Legs[i].VersionStamp = u.plan.Header.PlanVersion;
    u.plan.Header.Activated = 1;
    u.executedPlan = u.plan;
  }
  // Read before the set: a link that comes up between the two sends it twice, never not at all.
  u.ActivationUnsent = !common::ConnectedFlag;
  common::SetCRi(common::VarFlightPlanActivated, 1);
}

void SendPendingActivation() {
  Unit& u = TheUnit();
  if (!u.ActivationUnsent || !common::ConnectedFlag) return;
  u.ActivationUnsent = false;
  common::SetCRi(common::VarFlightPlanActivated, 1);
}

void ClearFlightPlan() {
  Unit& u = TheUnit();
  {
    // Taken as well: the sender reads LegCount and the flags under it.
    PlanLock lock("ClearFlightPlan()", "ClearFlightPlan()");
    if (!lock.held()) return;
    ++u.VersionCounter;
    u.plan.Header.PlanVersion = u.VersionCounter;
    u.plan.Header.LegCount = 0;
    u.plan.Header.HasRoute = 0;
    u.plan.Header.Activated = 0;
    // The sender passes the empty plan on: the hub stops flying the old one.
    u.executedPlan.Header = u.plan.Header;
  }
  common::SetCRi(common::VarCduSelectedLeg, -1);
  u.ExecPending = false;
  u.SelectedReviewLeg = -1;
  u.PlanFileName[0] = '\0';
  u.FlightNumber[0] = '\0';
  u.CoRoute[0] = '\0';
  u.Scratchpad.clear();
  u.MessageLine = "FP CLEARED";
}

int WorkingLegOfActive(int hubLeg) {
  const Unit& u = TheUnit();
  const int count = LegCountOf(u.plan);
  if (u.plan.Header.Activated) return hubLeg >= 0 && hubLeg < count ? hubLeg : -1;
  const common::FlightPlanRecord& flown = u.executedPlan;
  const int flownCount = LegCountOf(flown);
  if (hubLeg < 0 || hubLeg >= flownCount) return -1;
  // The two routes lined up by the longest sequence of idents they share in order, so that a
  // point that occurs twice, or an edit before the active point, still finds the right one:
  // run[i][j] is the length of that sequence from flown leg i and working leg j on.
  std::array<std::array<std::uint8_t, common::MAX_LEGS + 1>, common::MAX_LEGS + 1> run{};
  for (int i = flownCount - 1; i >= 0; --i)
    for (int j = count - 1; j >= 0; --j)
      run[i][j] = IdentOf(flown.Legs[i]) == IdentOf(u.plan.Legs[j]) ? static_cast<std::uint8_t>(run[i + 1][j + 1] + 1)
                                                                    : std::max(run[i + 1][j], run[i][j + 1]);
  for (int i = 0, j = 0; i < flownCount && j < count;) {
    if (IdentOf(flown.Legs[i]) == IdentOf(u.plan.Legs[j]) && run[i][j] == run[i + 1][j + 1] + 1) {
      if (i == hubLeg) return j;
      ++i, ++j;
    } else if (run[i + 1][j] >= run[i][j + 1]) {
      if (i == hubLeg) return -1;  // the point is no longer in the route
      ++i;
    } else {
      ++j;
    }
  }
  return -1;
}

void EnterCoRoute() {
  Unit& u = TheUnit();
  if (u.Scratchpad.empty()) return;
  if (u.Scratchpad == "DELETE") {
    u.CoRoute[0] = '\0';
    return;
  }
  CopyBounded(u.CoRoute, u.Scratchpad, kCoRouteChars);
  u.Scratchpad.clear();
}

void EnterFlightNumber() {
  Unit& u = TheUnit();
  CopyBounded(u.FlightNumber, u.Scratchpad);
  u.Scratchpad.clear();
}

void ComputeLegs(common::FlightPlanRecord& plan) {
  const int count = LegCountOf(plan);
  if (count < 1) return;
  // The last leg leads nowhere. A slot that was an inner leg of an earlier route (a new
  // destination landing where a point was) would otherwise keep its old course and
  // distance, and the destination's arrival time would add that distance.
  plan.Legs[count - 1].CourseToNext = 0;
  plan.Legs[count - 1].DistanceToNext = 0;
  if (count < 2) return;
  for (int i = 0; i < count - 1; ++i) {
    const common::FlightPlanLeg& to = plan.Legs[i + 1];
    common::FlightPlanLeg& from = plan.Legs[i];
    from.CourseToNext =
        static_cast<float>(common::CalcBearing(from.Latitude, from.Longitude, to.Latitude, to.Longitude));
  }
  for (int i = 0; i < count - 1; ++i) {
    const common::FlightPlanLeg& to = plan.Legs[i + 1];
    common::FlightPlanLeg& from = plan.Legs[i];
    from.DistanceToNext =
        static_cast<float>(common::CalcDistance(from.Latitude, from.Longitude, to.Latitude, to.Longitude));
  }
  for (int i = 0; i < count - 1; ++i) plan.Legs[i].LegTime = LegTimeOf(plan.Legs[i]);
}

std::int32_t LegTimeOf(const common::FlightPlanLeg& leg) {
  // Also catches a NaN speed.
  if (!(leg.SpeedConstraint >= 10.0f)) return -1;
  const double minutes = static_cast<double>(leg.DistanceToNext) / leg.SpeedConstraint * 60.0;
  if (!std::isfinite(minutes)) return -1;
  return static_cast<std::int32_t>(
      std::lround(std::clamp(minutes, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()))));
}

// ---- finding points

std::optional<NavPoint> FindAirport(std::string_view ident) {
  return FindIn(common::NavData.Airports, common::NavData.AirportCount, ident, kMatchAirport);
}

std::optional<NavPoint> FindNavAid(std::string_view ident) {
  return FindIn(common::NavData.NavAids, common::NavData.NavAidCount, ident, kMatchNavAid);
}

std::optional<NavPoint> FindWaypoint(std::string_view ident) {
  return FindIn(common::NavData.Waypoints, common::NavData.WaypointCount, ident, kMatchWaypoint);
}

std::optional<NavPoint> FindNavPoint(std::string_view ident) {
  if (auto p = FindAirport(ident)) return p;
  if (auto p = FindNavAid(ident)) return p;
  return FindWaypoint(ident);
}

int FindPrivateWayPointIndex(std::string_view ident) {
  const PrivateWayPoints& table = ThePrivateWayPoints();
  const int n = std::clamp(table.count, 0, kMaxPrivateWayPoints);
  for (int i = 0; i < n; ++i) {
    const PrivateWayPoint& p = table.points[static_cast<size_t>(i)];
    if (std::string_view(p.Ident, strnlen(p.Ident, sizeof p.Ident)) == ident) return i;
  }
  return -1;
}

std::optional<NavPoint> FindPrivateWayPoint(std::string_view ident) {
  const int i = FindPrivateWayPointIndex(ident);
  if (i < 0) return std::nullopt;
  const PrivateWayPoint& p = ThePrivateWayPoints().points[static_cast<size_t>(i)];
  NavPoint point;
  point.kind = kMatchPrivate;
  point.index = i;
  point.latitude = p.Latitude;
  point.longitude = p.Longitude;
  CopyBounded(point.ident, std::string_view(p.Ident, strnlen(p.Ident, sizeof p.Ident)));
  return point;
}

namespace {

// Appends one match; false once the list is full.
bool Append(Unit& u, double latitude, double longitude, int index, std::int32_t kind, std::string_view ident) {
  MatchEntry& e = u.MatchList[static_cast<size_t>(u.matchCount)];
  e = MatchEntry{};
  e.Latitude = latitude;
  e.Longitude = longitude;
  e.RecordIndex = index;
  e.MatchKind = kind;
  CopyBounded(e.Ident, ident);
  ++u.matchCount;
  return u.matchCount < kMaxMatches;
}

template <typename Record>
bool Collect(Unit& u, const std::vector<Record>& table, int count, std::string_view ident, std::int32_t kind) {
  const int n = std::min<int>(count, static_cast<int>(table.size()));
  for (int i = 0; i < n; ++i) {
    const common::NavRecordHead& head = table[static_cast<size_t>(i)].Head;
    if (IdentOf(head) == ident && !Append(u, head.Latitude, head.Longitude, i, kind, IdentOf(head))) return false;
  }
  return true;
}

}  // namespace

// A full list reports kMaxMatches: a count of 0 would have made the caller insert the
// first database point without offering the choice.
int FindAllNavPoints(std::string_view ident) {
  Unit& u = TheUnit();
  u.matchCount = 0;
  const common::NavDatabase& db = common::NavData;
  if (!Collect(u, db.Airports, db.AirportCount, ident, kMatchAirport) ||
      !Collect(u, db.NavAids, db.NavAidCount, ident, kMatchNavAid) ||
      !Collect(u, db.Waypoints, db.WaypointCount, ident, kMatchWaypoint)) {
    return u.matchCount;
  }
  const PrivateWayPoints& table = ThePrivateWayPoints();
  const int n = std::clamp(table.count, 0, kMaxPrivateWayPoints);
  for (int i = 0; i < n; ++i) {
    const PrivateWayPoint& p = table.points[static_cast<size_t>(i)];
    const std::string_view pid(p.Ident, strnlen(p.Ident, sizeof p.Ident));
    if (pid == ident && !Append(u, p.Latitude, p.Longitude, i, kMatchPrivate, pid)) break;
  }
  return u.matchCount;
}

std::optional<NavPoint> PointOfMatch(const MatchEntry& entry) {
  const common::NavDatabase& db = common::NavData;
  const std::string_view ident(entry.Ident, strnlen(entry.Ident, sizeof entry.Ident));
  const int i = entry.RecordIndex;
  switch (entry.MatchKind) {
    case kMatchAirport:
      if (i < 0 || i >= std::min<int>(db.AirportCount, static_cast<int>(db.Airports.size()))) return std::nullopt;
      return PointOf(db.Airports[static_cast<size_t>(i)].Head, kMatchAirport, i);
    case kMatchNavAid:
      if (i < 0 || i >= std::min<int>(db.NavAidCount, static_cast<int>(db.NavAids.size()))) return std::nullopt;
      return PointOf(db.NavAids[static_cast<size_t>(i)].Head, kMatchNavAid, i);
    case kMatchWaypoint:
      if (i < 0 || i >= std::min<int>(db.WaypointCount, static_cast<int>(db.Waypoints.size()))) return std::nullopt;
      return PointOf(db.Waypoints[static_cast<size_t>(i)].Head, kMatchWaypoint, i);
    case kMatchPrivate:
      return FindPrivateWayPoint(ident);
    default:
      return std::nullopt;
  }
}

}  // namespace cdu
