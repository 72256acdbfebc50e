// Writes "QelData.dat" files: the small demo database around the default position for
// the demo and the tests, and synthetic ones of any size for the benchmark.
#pragma once

#include <string>

#include "common/navdata.h"

namespace tools::navdb {

// The navaid kind codes the database carries (NavAidRecord::Kind), as the control display
// unit's NAV DATA page and the navigation display read them. A station that only gives
// distance is written as a TACAN, the one such kind the readers know.
enum NavAidKind : uint32_t {
  kVor = 3,
  kNdb = 4,
  kTacan = 6,
  kVortac = 7,
  kIls = 9,
  kLocalizer = 10,
  kDirectional = 11,  // LDA or SDF
};

// Writes db's counts and records (the first Count of each array). False on any I/O error.
bool WriteNavDatabase(const std::string& path, const common::NavDatabase& db);

// Navaids, waypoints and airports around Colorado Springs, the catalogue's default position.
common::NavDatabase DemoDatabase();

// `navaids`, `waypoints` and `airports` records spread over a region, with unique idents.
common::NavDatabase SyntheticDatabase(int navaids, int waypoints, int airports);

}  // namespace tools::navdb
