// The control display unit's flight plan: the one plan of the system, held in memory as a
// FlightPlanRecord, and every operation that changes it (origin and destination, inserting
// and deleting points, constraints, the choice among points that share an identifier,
// activation, clearing, and the course, distance and time of each leg). The unit's window
// and the sending thread share it under the lock "CDU Mutex".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/records.h"
#include "common/resource.h"

namespace cdu {

inline constexpr int kMaxMatches = 20;
inline constexpr int kPlanFull = 29;                 // the LEGS and DIRECT pages insert no point from here on
inline constexpr std::size_t kCoRouteChars = 6;      // a company route name is cut to this
inline constexpr std::size_t kScratchpadChars = 29;  // the entry line's width

// Copies at most maxChars characters of src and always ends dst with a NUL; a text that
// does not fit is cut, never written past the field.
template <std::size_t N>
void CopyBounded(char (&dst)[N], std::string_view src, std::size_t maxChars = N - 1) {
  const std::size_t n = std::min({src.size(), maxChars, N - 1});
  if (n > 0) std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Where a point comes from.
enum MatchKind : std::int32_t { kMatchAirport = 1, kMatchNavAid = 2, kMatchWaypoint = 3, kMatchPrivate = 4 };
// The word a list shows for a kind ("AIRPT", "NAVAID", "WAYPT", "PRIVATE"), `other` for any else.
const char* MatchKindWord(std::int32_t kind, const char* other);

// A leg's PointKind, as the simulator's plans and the navigation display read it: the
// display names a waypoint or a station on the route only where its own layer of them does
// not, and always names a point whose position was given.
enum PointKind : std::int16_t {
  kPointUnknown = 0,
  kPointIntersection = 1,  // a waypoint of the database
  kPointAirport = 2,
  kPointStation = 30,  // a navaid
  kPointGiven = 31,    // a position given with the point (a private waypoint, a file's lat/long)
};
// The PointKind of a point found as `matchKind`.
std::int16_t PointKindOf(std::int32_t matchKind);

// One of the points that share the identifier being entered. The identifier is kept whole.
struct MatchEntry {
  double Latitude = 0, Longitude = 0;
  std::int32_t RecordIndex = 0;  // in its table
  std::int32_t MatchKind = 0;
  char Ident[13] = {};
};

// A point found in the navigation database or the private waypoints: what an insert needs.
struct NavPoint {
  std::int32_t kind = 0;  // MatchKind
  std::int32_t index = 0;
  double latitude = 0, longitude = 0;
  char ident[13] = {};
};

// Which page opened the SELECT WAYPOINT choice.
enum ChoiceOrigin : std::int32_t { kChoiceNone = 0, kChoiceLegs = 6, kChoiceDirect = 16 };

// Everything the unit keeps about its plan for its whole run.
struct Unit {
  common::FlightPlanRecord plan{};  // the working plan
  // The plan as last executed (or cleared): the one the hub flies, whose legs the hub's
  // VarActiveLeg counts while the working plan is being changed.
  common::FlightPlanRecord executedPlan{};
  std::int32_t VersionCounter = -1;
  bool ExecPending = false;  // ACTIVATE pressed: EXEC acts only while it is set
  // EXEC came while the hub was not linked, so its VarFlightPlanActivated never left.
  bool ActivationUnsent = false;
  char CoRoute[10] = {};
  char FlightNumber[20] = {};
  char PlanFileName[300] = {};
  std::int32_t SelectedReviewLeg = -1;
  std::array<MatchEntry, kMaxMatches> MatchList{};
  int matchCount = 0;
  std::int32_t savedSelector = -1;
  std::int32_t choiceOrigin = kChoiceNone;
  // The entry line and the message line of the unit's window.
  std::string Scratchpad;
  std::string MessageLine;
};

// The private waypoints ("PrivateWayPoints.txt", at most 100), loaded at start-up.
inline constexpr int kMaxPrivateWayPoints = 100;
struct PrivateWayPoint {
  double Latitude = 0, Longitude = 0;
  char Ident[8] = {};
};
struct PrivateWayPoints {
  std::array<PrivateWayPoint, kMaxPrivateWayPoints> points{};
  int count = 0;
};
PrivateWayPoints& ThePrivateWayPoints();

// The process's unit, and its lock ("CDU Mutex", made by the first RegisterCduLock; later
// calls keep it).
Unit& TheUnit();
void RegisterCduLock();
common::ResourceHandle CduLock();

// ---- the plan (all run on the unit's window thread, or a test's)
void ResetFlightPlan(bool fromScratch);
void ProcessOrigin();
void ProcessDestination();
bool AddWayPoint(int position, const NavPoint& point);
bool DeleteWayPoint(int index);
void ActivateFlightPlan();  // EXEC
// Once the hub is linked, sends the VarFlightPlanActivated that an EXEC without the hub
// could not; the plan itself follows with the sender's timed resend.
void SendPendingActivation();
// FP CLEAR: the plan emptied under a new version, which the sender passes to the hub, so the
// hub and the displays drop the plan that was flown.
void ClearFlightPlan();
// The leg of the working plan that the hub's active leg `hubLeg` stands for: the same index
// while the working plan is the one executed; while it waits for EXEC, the point of that
// same point in the working plan, the two routes lined up by their idents; -1 when the
// point is no longer in it.
int WorkingLegOfActive(int hubLeg);
void EnterCoRoute();
void EnterFlightNumber();
// The course, distance and time of legs 0 .. LegCount - 2, after every change of the route;
// the last leg's course and distance are 0.
void ComputeLegs(common::FlightPlanRecord& plan);
// A leg's LegTime: -1 below 10 kt, else the whole minutes (rounded) the leg takes at its
// speed constraint, DistanceToNext / SpeedConstraint x 60.
std::int32_t LegTimeOf(const common::FlightPlanLeg& leg);

// ---- finding points (the navigation database, common::NavData, and the private waypoints)
std::optional<NavPoint> FindAirport(std::string_view ident);
std::optional<NavPoint> FindNavAid(std::string_view ident);
std::optional<NavPoint> FindWaypoint(std::string_view ident);
std::optional<NavPoint> FindNavPoint(std::string_view ident);  // airport, navaid, waypoint
int FindPrivateWayPointIndex(std::string_view ident);
std::optional<NavPoint> FindPrivateWayPoint(std::string_view ident);
// Fills the unit's MatchList; the number of matches (kMaxMatches when the list is full).
int FindAllNavPoints(std::string_view ident);
// The point a MatchList entry stands for: the database record by its index (checked
// against the table), a private waypoint by its identifier; none when it is gone.
std::optional<NavPoint> PointOfMatch(const MatchEntry& entry);

}  // namespace cdu
