// Writes "QelData.dat" files: the small demo database around the default position for
// the demo and the tests, and synthetic ones of any size for the benchmark.
#pragma once

#include <string>

#include "common/navdata.h"

namespace tools::navdb {

// Writes db's counts and records (the first Count of each array). False on any I/O error.
bool WriteNavDatabase(const std::string& path, const common::NavDatabase& db);

// Navaids, waypoints and airports around Colorado Springs, the catalogue's default position.
common::NavDatabase DemoDatabase();

// `navaids`, `waypoints` and `airports` records spread over a region, with unique idents.
common::NavDatabase SyntheticDatabase(int navaids, int waypoints, int airports);

}  // namespace tools::navdb
