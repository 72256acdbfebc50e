// The private waypoints' file. It is read line by line: a damaged line is logged and
// skipped, never the end of the reading, since the next save rewrites the file from the
// table and whatever the reading missed would be gone for good. For the same reason a save
// never writes fewer points than the file holds unless the pilot deleted them, and keeps
// the file it replaces as "PrivateWayPoints-backup.txt", as the parameter files keep theirs.
#include "cdu/private_waypoints.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdu/plan.h"
#include "common/log.h"
#include "common/parmfile.h"
#include "common/planbounds.h"

namespace cdu {

namespace {

constexpr std::size_t kIdentChars = 6;  // what the table keeps of an identifier

// Good lines beyond the table's 100: not loaded, but written back with the table so that a
// save never drops them.
std::vector<std::string>& CarriedLines() {
  static std::vector<std::string> lines;
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A whole field as a number of degrees within `bound`.
bool Degrees(std::string_view field, double bound, double& out) {
  const std::string text(field);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !common::WithinBound(v, bound)) return false;
  out = v;
  return true;
}

// "<ident> <latitude> <longitude>": one waypoint on the globe.
bool ParseLine(std::string_view line, PrivateWayPoint& point) {
  const std::vector<std::string_view> fields = Fields(line);
  // An identifier that a NUL byte makes empty would be written back as a line without one.
  if (fields.size() != 3 || fields[0].front() == '\0') return false;
  PrivateWayPoint p;
  if (!Degrees(fields[1], common::kMaxLatitude, p.Latitude) || !Degrees(fields[2], common::kMaxLongitude, p.Longitude))
    return false;
  CopyBounded(p.Ident, fields[0], kIdentChars);
  point = p;
  return true;
}

// Calls `point(line number, line, waypoint)` for each good line in order and `bad(line
// number)` for each damaged one; blank lines are neither.
template <typename Point, typename Bad>
void EachLine(std::string_view text, Point point, Bad bad) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (Fields(line).empty()) continue;
    PrivateWayPoint p;
    if (ParseLine(line, p)) {
      point(number, line, p);
    } else {
      bad(number);
    }
  }
}

int CountPoints(std::string_view text) {
  int count = 0;
  EachLine(
      text, [&](int, std::string_view, const PrivateWayPoint&) { ++count; }, [](int) {});
  return count;
}

bool FileMissing(const char* path) { return access(path, F_OK) != 0 && errno == ENOENT; }

}  // namespace

bool LoadPrivateWayPoints() {
  if (FileMissing(kPrivateWayPointsFile)) {
    CarriedLines().clear();
    return true;
  }
  std::string text;
  if (!common::ReadTextFile(kPrivateWayPointsFile, text)) {
    common::WriteLogF("LoadPrivateWayPoints() - Unable to read %s: %s\n", kPrivateWayPointsFile, std::strerror(errno));
    return false;
  }
  PrivateWayPoints loaded;
  std::vector<std::string> carried;
  EachLine(
      text,
      [&](int number, std::string_view line, const PrivateWayPoint& p) {
        if (loaded.count < kMaxPrivateWayPoints) {
          loaded.points[static_cast<size_t>(loaded.count++)] = p;
          return;
        }
        if (carried.empty()) {
          common::WriteLogF("%s: more than %d waypoints; line %d on kept in the file, not loaded\n",
                            kPrivateWayPointsFile, kMaxPrivateWayPoints, number);
        }
        carried.emplace_back(line);
      },
      [](int number) { common::WriteLogF("%s: line %d ignored\n", kPrivateWayPointsFile, number); });
  ThePrivateWayPoints() = loaded;
  CarriedLines() = std::move(carried);
  return true;
}

bool SavePrivateWayPoints(int deleted) {
  const PrivateWayPoints& table = ThePrivateWayPoints();
  std::string text;
  for (int i = 0; i < table.count && i < kMaxPrivateWayPoints; ++i) {
    const PrivateWayPoint& point = table.points[static_cast<size_t>(i)];
    char line[120];
    std::snprintf(line, sizeof line, "%.6s %lf %lf\n", point.Ident, point.Latitude, point.Longitude);
    text += line;
  }
  for (const std::string& line : CarriedLines()) text += line + "\n";

  // The file as it is now: what the new one must not fall short of, and the backup.
  const bool hadFile = !FileMissing(kPrivateWayPointsFile);
  std::string old;
  if (hadFile && !common::ReadTextFile(kPrivateWayPointsFile, old)) {
    common::WriteLogF("SavePrivateWayPoints() - Unable to read %s: %s; not rewritten\n", kPrivateWayPointsFile,
                      std::strerror(errno));
    return false;
  }
  const int held = CountPoints(old), kept = CountPoints(text);
  if (kept < held - std::max(deleted, 0)) {
    common::WriteLogF("SavePrivateWayPoints() - %s holds %d waypoints, the new one would hold %d; not rewritten\n",
                      kPrivateWayPointsFile, held, kept);
    return false;
  }
  if (hadFile && !common::WriteFileAtomically(kPrivateWayPointsBackup, old)) {
    common::WriteLogF("SavePrivateWayPoints() - Unable to keep backup %s: %s\n", kPrivateWayPointsBackup,
                      std::strerror(errno));
    return false;
  }
  // Written beside the file, flushed and renamed, so a reader never meets half a table.
  if (!common::WriteFileAtomically(kPrivateWayPointsFile, text)) return false;
  // With no earlier file there is nothing to keep, and a backup left from before would pass
  // for the file this save replaced.
  if (!hadFile) unlink(kPrivateWayPointsBackup);
  return true;
}

bool AddPrivateWayPoint(std::string_view ident, double latitude, double longitude) {
  PrivateWayPoints& table = ThePrivateWayPoints();
  table.count = std::clamp(table.count, 0, kMaxPrivateWayPoints);
  const std::string_view kept = ident.substr(0, kIdentChars);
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
