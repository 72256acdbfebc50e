// The private waypoints' file. Lines are read with bounded widths so that a long identifier
// can neither overrun the 8-byte field nor shift the following numbers into it.
#include "cdu/private_waypoints.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cdu/plan.h"
#include "common/parmfile.h"

namespace cdu {

bool LoadPrivateWayPoints() {
  PrivateWayPoints& table = ThePrivateWayPoints();
  std::FILE* f = std::fopen(kPrivateWayPointsFile, "r");
  if (!f) return true;
  PrivateWayPoints loaded;
  char ident[200];
  double lat = 0, lon = 0;
  while (loaded.count < kMaxPrivateWayPoints && std::fscanf(f, "%199s %lf %lf", ident, &lat, &lon) == 3) {
    PrivateWayPoint& point = loaded.points[static_cast<size_t>(loaded.count++)];
    std::snprintf(point.Ident, sizeof point.Ident, "%.6s", ident);
    point.Latitude = lat;
    point.Longitude = lon;
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  table = loaded;
  return ok;
}

bool SavePrivateWayPoints() {
  const PrivateWayPoints& table = ThePrivateWayPoints();
  // Written beside the file, flushed and renamed, so a reader never meets half a table.
  std::string text;
  for (int i = 0; i < table.count && i < kMaxPrivateWayPoints; ++i) {
    const PrivateWayPoint& point = table.points[static_cast<size_t>(i)];
    char line[120];
    std::snprintf(line, sizeof line, "%.6s %lf %lf\n", point.Ident, point.Latitude, point.Longitude);
    text += line;
  }
  return common::WriteFileAtomically(kPrivateWayPointsFile, text);
}

bool AddPrivateWayPoint(std::string_view ident, double latitude, double longitude) {
  PrivateWayPoints& table = ThePrivateWayPoints();
  table.count = std::clamp(table.count, 0, kMaxPrivateWayPoints);
  const std::string_view kept = ident.substr(0, 6);
  int i = FindPrivateWayPointIndex(kept);
  if (i < 0) {
    if (table.count >= kMaxPrivateWayPoints) return false;
    i = table.count++;
  }
  PrivateWayPoint& point = table.points[static_cast<size_t>(i)];
  CopyBounded(point.Ident, kept);
  point.Latitude = latitude;
  point.Longitude = longitude;
  return true;
}

bool RemovePrivateWayPoint(int index) {
  PrivateWayPoints& table = ThePrivateWayPoints();
  table.count = std::clamp(table.count, 0, kMaxPrivateWayPoints);
  if (index < 0 || index >= table.count) return false;
  const auto first = table.points.begin() + index;
  std::move(first + 1, table.points.begin() + table.count, first);
  table.points[static_cast<size_t>(--table.count)] = PrivateWayPoint{};
  return true;
}

}  // namespace cdu
