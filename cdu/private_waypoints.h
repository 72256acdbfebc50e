// The private waypoints' file "PrivateWayPoints.txt" in the working directory: one
// "<ident> <latitude> <longitude>" line per waypoint, at most 100 of them loaded into
// ThePrivateWayPoints().
#pragma once

#include <string_view>

namespace cdu {

inline constexpr const char* kPrivateWayPointsFile = "PrivateWayPoints.txt";
// The file as it was before the last save, as a parameter file keeps "<name>-backup.cfg".
inline constexpr const char* kPrivateWayPointsBackup = "PrivateWayPoints-backup.txt";

// Start-up: a missing file loads nothing and is not an error. A line that is not an
// identifier and a position on the globe is logged ("PrivateWayPoints.txt: line %d
// ignored") and skipped; the lines after it are read. Good lines beyond the 100 the table
// holds are not loaded but kept for the next save. False only when the file is there but
// cannot be read (the table is then left as it was).
bool LoadPrivateWayPoints();
// After a change on the FIX page: rewrites the file whole, keeping the old one as the
// backup. `deleted` is how many of the file's points the pilot has just removed from the
// table: a new file holding fewer points than the old one less these is refused (logged),
// so that a table read short never overwrites what it missed. False when refused or when
// the file cannot be read or written.
bool SavePrivateWayPoints(int deleted = 0);

// Stores a waypoint in the table, its identifier cut to 6 characters. An identifier already
// held takes the new position in its place rather than a second entry, which the lookups
// would never find. False when the identifier is new and the table holds 100 already.
bool AddPrivateWayPoint(std::string_view ident, double latitude, double longitude);
// Removes entry `index`, the later ones moving one place down in order. False when there
// is no such entry.
bool RemovePrivateWayPoint(int index);

}  // namespace cdu
