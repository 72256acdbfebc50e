// The simulator's flight-plan files (XML, ".pln"): the record the simulator interface
// imports one into, and the small reader both the simulator interface and the control
// display unit read them with. The reader keeps no state and works on any open text file;
// what a waypoint is stored into is each caller's own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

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

// The waypoint element's name; its tag carries the id attribute behind it.
inline constexpr std::string_view WaypointTag = "ATCWaypoint";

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

// A tag's element name: its text up to the first blank ("ATCWaypoint" of
// 'ATCWaypoint id="KSEA"'). Elements are told apart by the whole name, so that
// "ATCWaypointType" is never taken for a waypoint.
std::string_view ElementName(std::string_view tag);

// Degrees, minutes and seconds, each a run of digits (minutes and seconds may carry a
// decimal point) separated by anything else: the offset behind the seconds, or none when
// the text lacks a part or does not start with a degree digit.
std::optional<std::size_t> ParseDms(std::string_view text, double& degrees);

// 'N47° 26' 56.00",W122° 18' 33.00",+000433.00' into a latitude and a longitude. Both are
// left alone unless the whole position reads.
bool ParseWorldPosition(std::string_view text, double& latitude, double& longitude);
bool ParseWorldPosition(SimFlightPlanWaypoint& slot, std::string_view text);

// Every blank up to the terminator (or the end of the span) becomes "-".
void SpacesToDashes(std::span<char> text);

// The waypoint kind of an ATCWaypointType value, in any case.
uint16_t WaypointKind(std::string_view type);

// The identifier of a waypoint tag whose text behind "ATCWaypoint" is `text`
// (' id="MY POINT"' gives "MY-POINT"), whole. None, with its log line, when the id is
// missing, unterminated or longer than 199 characters.
std::optional<std::string> ParseWaypointId(std::string_view text);

// Reads on from a waypoint's tag to its WorldPosition and reads that position. `type` gets
// the value of an ATCWaypointType met on the way (empty when none). False at end of file,
// when the element ends (or the next begins) without a position, or for a bad position:
// reading on would take the next waypoint's position for this one.
bool ReadWaypointPosition(std::FILE* file, std::string& type, double& latitude, double& longitude);

// One waypoint whose tag text behind "ATCWaypoint" is `text`, into slots[lastIndex + 1]:
// its ident, its kind when an ATCWaypointType comes before the position, and the position.
// False when the id, the slot or the position is missing or bad (a bad id or a full plan
// is logged here); the slot may then be half filled.
bool ParseWaypoint(std::FILE* file, int lastIndex, std::string_view text, std::span<SimFlightPlanWaypoint> slots);

}  // namespace common
