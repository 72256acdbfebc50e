#include "common/navdata.h"

#include <cerrno>
#include <cstring>

#include "common/log.h"

namespace common {

NavDatabase NavData;

namespace {

struct Section {
  const char* countName;  // as the log names it
  const char* limitName;
  const char* loadedFormat;
  int max;
  int exitCode;
  bool countRequired;  // without it the file is no database at all
};

constexpr Section kNavAids{"NavAidCount", "MAX_NAVAIDS", "%d NavAids loaded (b).\n", MAX_NAVAIDS, 3456, true};
constexpr Section kWaypoints{"Waypoint count", "MAX_WAYPOINTS", "%d Waypoints loaded\n", MAX_WAYPOINTS, 8586, false};
constexpr Section kAirports{"Airport count", "MAX_AIRPORTS", "%d Airports loaded\n", MAX_AIRPORTS, 9699, false};

// Reads one section. A file that ends inside the section, or before a later section's
// count, is a database cut short: what is there is kept and the rest counts as absent.
// `ended` tells the next section that nothing follows.
template <typename Record>
NavLoadResult ReadSection(std::FILE* file, const Section& s, std::vector<Record>& records, int& count, bool& ended) {
  auto fail = [&](std::string message) { return NavLoadResult{s.exitCode, std::move(message)}; };
  records.assign(1, Record{});  // the spare record
  count = 0;
  int32_t n = 0;
  if (ended || std::fread(&n, sizeof n, 1, file) != 1) {
    if (s.countRequired) return fail(std::string(s.countName) + " missing: file ends early\n");
    ended = true;
    WriteLogF("%s missing: file ends early\n", s.countName);
    WriteLogF(s.loadedFormat, 0);
    return {};
  }
  if (n > s.max) return fail(std::string(s.countName) + " > " + s.limitName + "\n");
  if (n < 0) return fail(std::string(s.countName) + " < 0\n");

  records.assign(static_cast<size_t>(n) + 1, Record{});
  const size_t got = std::fread(records.data(), sizeof(Record), static_cast<size_t>(n), file);
  if (got != static_cast<size_t>(n)) {
    // Only whole records are kept; a partial one would be read as a real point.
    ended = true;
    WriteLogF("%s %d but only %zu records in the file\n", s.countName, n, got);
    records.resize(got + 1);
    records[got] = Record{};
  }
  for (Record& r : records) {
    r.Head.InList = 0;
    r.Head.Ident[sizeof r.Head.Ident - 1] = '\0';  // identifiers stay inside their record
  }
  count = static_cast<int>(got);
  WriteLogF(s.loadedFormat, count);
  return {};
}

}  // namespace

NavLoadResult ReadNavData(std::FILE* file, NavDatabase& db) {
  db = NavDatabase{};
  bool ended = false;
  if (auto r = ReadSection(file, kNavAids, db.NavAids, db.NavAidCount, ended); r.exitCode) return r;
  if (auto r = ReadSection(file, kWaypoints, db.Waypoints, db.WaypointCount, ended); r.exitCode) return r;
  return ReadSection(file, kAirports, db.Airports, db.AirportCount, ended);
}

bool LoadNavData() {
  std::FILE* file = std::fopen(NavDataFileName, "rbe");
  if (!file) {
    WriteLogF("LoadNavData() - Unable to open %s: %s\n", NavDataFileName, std::strerror(errno));
    ShowMessageBox("Error", "Unable to open QelData.dat file.");
    ExitCode(123);
  }
  NavLoadResult result = ReadNavData(file, NavData);
  std::fclose(file);
  if (result.exitCode != 0) {
    WriteLog(result.message);
    std::string text = "QelData.dat is damaged: " + result.message;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    ShowMessageBox("Error", text);
    ExitCode(result.exitCode);
  }
  return true;
}

}  // namespace common
