// The private waypoints' file "PrivateWayPoints.txt" in the working directory: one
// "<ident> <latitude> <longitude>" line per waypoint, at most 100, into ThePrivateWayPoints().
#pragma once

namespace cdu {

inline constexpr const char* kPrivateWayPointsFile = "PrivateWayPoints.txt";

// Start-up: a missing file loads nothing and is not an error. False only when the file is
// there but cannot be read.
bool LoadPrivateWayPoints();
// After a change on the FIX page: rewrites the file whole. False when it cannot be written.
bool SavePrivateWayPoints();

}  // namespace cdu
