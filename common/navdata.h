// The navigation database "QelData.dat": navaids, waypoints and airports, loaded once at
// start into arrays that live for the whole run.
//
// File layout (little-endian): i32 navaid count, the navaid records, i32 waypoint count,
// the waypoint records, i32 airport count, the airport records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace common {

inline constexpr int MAX_NAVAIDS = 20199;
inline constexpr int MAX_WAYPOINTS = 180000;
inline constexpr int MAX_AIRPORTS = 27000;
inline constexpr const char* NavDataFileName = "QelData.dat";

// Every record starts with this head. The first 8 bytes are free for the proximity lists,
// Distance and InList are written at run time by them.
struct NavRecordHead {
  uint8_t Links[8];
  double Distance;  // from the aircraft, NM
  double Latitude;
  double Longitude;
  double RelativeBearing;   // from the aircraft, written by the symbol drawers
  uint32_t Index;           // navaids: the record's own index in the array
  int16_t StationClass;     // navaids
  int16_t DeclutterPeriod;  // seconds
  int16_t DeclutterPhase;
  uint8_t InList;  // cleared by the loader
  char Ident[13];  // NUL-terminated; the loader makes sure of the NUL
};
static_assert(sizeof(NavRecordHead) == 64);
static_assert(offsetof(NavRecordHead, Distance) == 8 && offsetof(NavRecordHead, Latitude) == 16 &&
              offsetof(NavRecordHead, Longitude) == 24 && offsetof(NavRecordHead, RelativeBearing) == 32 &&
              offsetof(NavRecordHead, Index) == 40 && offsetof(NavRecordHead, StationClass) == 44 &&
              offsetof(NavRecordHead, DeclutterPeriod) == 46 && offsetof(NavRecordHead, DeclutterPhase) == 48 &&
              offsetof(NavRecordHead, InList) == 50 && offsetof(NavRecordHead, Ident) == 51);

struct NavAidRecord {
  NavRecordHead Head;
  uint32_t Frequency;  // MHz x 100 for VOR/ILS, kHz for kind 4
  uint32_t Kind;       // 4 NDB (kHz); 9, 10, 11 localizers; 13 never drawn
  int32_t Range;       // NM
  int32_t Course;      // degrees
  uint8_t Spare[16];
};
static_assert(sizeof(NavAidRecord) == 96 && offsetof(NavAidRecord, Frequency) == 64 &&
              offsetof(NavAidRecord, Kind) == 68 && offsetof(NavAidRecord, Range) == 72 &&
              offsetof(NavAidRecord, Course) == 76);

struct WaypointRecord {
  NavRecordHead Head;
};
static_assert(sizeof(WaypointRecord) == 64);

struct RunwayEntry {
  double Longitude;
  double Latitude;
  double Heading;  // degrees
  double Length;
};
static_assert(sizeof(RunwayEntry) == 32);

inline constexpr int MAX_RUNWAYS = 5;

struct AirportRecord {
  NavRecordHead Head;
  double RefLatitude;
  double RefLongitude;
  uint8_t Spare1[8];
  int32_t RunwayCount;
  uint8_t Spare2[4];
  RunwayEntry Runways[MAX_RUNWAYS];
};
static_assert(sizeof(AirportRecord) == 256 && offsetof(AirportRecord, RefLatitude) == 64 &&
              offsetof(AirportRecord, RefLongitude) == 72 && offsetof(AirportRecord, RunwayCount) == 88 &&
              offsetof(AirportRecord, Runways) == 96);

struct NavDatabase {
  // Each array holds one record more than its count, as readers have always had.
  std::vector<NavAidRecord> NavAids;
  std::vector<WaypointRecord> Waypoints;
  std::vector<AirportRecord> Airports;
  int NavAidCount = 0;
  int WaypointCount = 0;
  int AirportCount = 0;
};

// The process's database, filled by LoadNavData.
extern NavDatabase NavData;

// What went wrong in a read: exitCode 0 on success, else the program's exit code for it
// and the line that is logged.
struct NavLoadResult {
  int exitCode = 0;
  std::string message;
};

// Reads a whole database from an open stream into `db`. Counts out of range and a file
// without its navaid count are errors. A file shorter than its counts say keeps the whole
// records it holds (the counts become those), and sections after its end are empty; the
// shortfall is logged.
NavLoadResult ReadNavData(std::FILE* file, NavDatabase& db);

// Loads "QelData.dat" from the working directory into NavData; ends the program with a
// message on any failure.
bool LoadNavData();

}  // namespace common
