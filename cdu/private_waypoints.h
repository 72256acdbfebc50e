// The private waypoints' file "PrivateWayPoints.txt" in the working directory: one
// "<ident> <latitude> <longitude>" line per waypoint, at most 100, into ThePrivateWayPoints().
#pragma once

#include <string_view>

namespace cdu {

inline constexpr const char* kPrivateWayPointsFile = "PrivateWayPoints.txt";

// Start-up: a missing file loads nothing and is not an error. False only when the file is
// there but cannot be read.
bool LoadPrivateWayPoints();
// After a change on the FIX page: rewrites the file whole. False when it cannot be written.
bool SavePrivateWayPoints();

// Stores a waypoint in the table, its identifier cut to 6 characters. An identifier already
// held takes the new position in its place rather than a second entry, which the lookups
// would never find. False when the identifier is new and the table holds 100 already.
bool AddPrivateWayPoint(std::string_view ident, double latitude, double longitude);
// Removes entry `index`, the later ones moving one place down in order. False when there
// is no such entry.
bool RemovePrivateWayPoint(int index);

}  // namespace cdu
