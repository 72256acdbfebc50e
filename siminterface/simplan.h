// The simulator's flight-plan file: the record it is imported into, the small XML reader
// that reads it, and the watcher that re-imports the file whenever it changes.
//
// The reader (GetXMLId .. SpacesToDashes, ImportFlightPlan) keeps no state of its own and
// works on any open text file, so the control display unit reuses it for its own import.
// The watcher (CheckFlightPlanFile and its accessors) holds the simulator interface's
// current plan.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace siminterface {

static_assert(std::endian::native == std::endian::little,
              "the plan record is sent as it lies in memory, little-endian");

inline constexpr int MaxSimWaypoints = 30;
inline constexpr std::size_t SimIdentSize = 10;  // 9 characters and the terminator
inline constexpr std::size_t SimTitleSize = 40;  // 39 characters and the terminator

// Waypoint kinds, from the file's ATCWaypointType.
inline constexpr uint16_t SimKindOther = 0;
inline constexpr uint16_t SimKindFix = 1;  // intersection or user point
inline constexpr uint16_t SimKindAirport = 2;
inline constexpr uint16_t SimKindNavaid = 30;  // VOR or NDB

struct SimFlightPlanWaypoint {
  double Latitude;   // degrees, north positive
  double Longitude;  // degrees, east positive
  uint16_t Kind;
  char Ident[SimIdentSize];  // always terminated
  uint8_t Unused[4];
};
static_assert(sizeof(SimFlightPlanWaypoint) == 32);
static_assert(offsetof(SimFlightPlanWaypoint, Longitude) == 8 && offsetof(SimFlightPlanWaypoint, Kind) == 16 &&
              offsetof(SimFlightPlanWaypoint, Ident) == 18 && offsetof(SimFlightPlanWaypoint, Unused) == 28);

struct SimFlightPlan {
  double CruisingAltitude;  // feet, the integer value of CruisingAlt
  int32_t WaypointCount;    // 0..30
  int32_t PlanVersion;      // the watcher's import counter
  SimFlightPlanWaypoint Waypoints[MaxSimWaypoints];
  char Title[SimTitleSize];  // always terminated
};
static_assert(sizeof(SimFlightPlan) == 1016);
static_assert(offsetof(SimFlightPlan, WaypointCount) == 8 && offsetof(SimFlightPlan, PlanVersion) == 12 &&
              offsetof(SimFlightPlan, Waypoints) == 16 && offsetof(SimFlightPlan, Title) == 976);

// ---- The XML reader ---------------------------------------------------------------------

// How a read of the next tag ended: a plan that ends between tags is complete, one that
// ends inside a tag or overflows the buffer is damaged.
enum class XmlRead { Ok, EndOfFile, Failed };

// The text of the next tag, attributes included ("ATCWaypoint id=\"KSEA\""; a closing tag
// keeps its slash). `limit` is the buffer's size: at most limit - 1 characters and the
// terminator. NUL characters in the file are skipped.
XmlRead ReadXMLId(std::FILE* file, char* buffer, std::size_t limit);
bool GetXMLId(std::FILE* file, char* buffer, std::size_t limit);

// The text up to the next "<", which is consumed. A longer text than the buffer takes is
// cut to limit - 1 characters (the rest up to "<" is skipped). False at end of file.
bool GetXMLValue(std::FILE* file, char* buffer, std::size_t limit);

// One waypoint whose tag text behind "ATCWaypoint" is `text` (' id="KSEA"'), into
// slots[lastIndex + 1]: its ident, its kind when an ATCWaypointType comes before the
// position, and the position. Reads the file up to the WorldPosition value. False when
// the id, the slot or the position is missing or bad (a bad id or a full plan is logged
// here); the slot may then be half filled.
bool ParseWaypoint(std::FILE* file, int lastIndex, std::string_view text, std::span<SimFlightPlanWaypoint> slots);

// 'N47° 26' 56.00",W122° 18' 33.00",+000433.00' into the slot's latitude and longitude.
// The slot is left alone unless the whole position reads.
bool ParseWorldPosition(SimFlightPlanWaypoint& slot, std::string_view text);

// Degrees, minutes and seconds, each a run of digits (minutes and seconds may carry a
// decimal point) separated by anything else: the offset behind the seconds, or none when
// the text lacks a part or does not start with a degree digit.
std::optional<std::size_t> ParseDms(std::string_view text, double& degrees);

// Every blank up to the terminator (or the end of the span) becomes "-".
void SpacesToDashes(std::span<char> text);

// The waypoint kind of an ATCWaypointType value, in any case.
uint16_t WaypointKind(std::string_view type);

// Reads a whole plan file into `plan` (title, cruising altitude, waypoints; count and
// version are the caller's). The number of waypoints read: 0 for a damaged file, 30 for a
// file with more than 30 (the rest is dropped).
int ImportFlightPlan(std::FILE* file, SimFlightPlan& plan);

// ---- The watcher ------------------------------------------------------------------------

// Once per polling pass with the path the simulator names (empty: no plan loaded).
void CheckFlightPlanFile(const std::string& path);

SimFlightPlan CurrentSimFlightPlan();
bool SimPlanPresent();

// What the watcher keeps besides the plan.
struct FlightPlanWatchInfo {
  int32_t ImportCount = 0;
  int64_t LastStamp = 0;  // seconds on the watcher's clock
  std::string ImportedPath;
};
FlightPlanWatchInfo CurrentFlightPlanWatch();

// The watcher's clock in seconds; null restores the steady clock.
using SecondsClock = int64_t (*)();
void SetFlightPlanClock(SecondsClock clock);

// Forgets the plan, the watch state and any clock set: the state at program start.
void ResetFlightPlanWatch();

}  // namespace siminterface
