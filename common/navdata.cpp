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
};

constexpr Section kNavAids{"NavAidCount", "MAX_NAVAIDS", "%d NavAids loaded (b).\n", MAX_NAVAIDS, 3456};
constexpr Section kWaypoints{"Waypoint count", "MAX_WAYPOINTS", "%d Waypoints loaded\n", MAX_WAYPOINTS, 8586};
constexpr Section kAirports{"Airport count", "MAX_AIRPORTS", "%d Airports loaded\n", MAX_AIRPORTS, 9699};

template <typename Record>
NavLoadResult ReadSection(std::FILE* file, const Section& s, std::vector<Record>& records, int& count) {
  auto fail = [&](std::string message) { return NavLoadResult{s.exitCode, std::move(message)}; };
  int32_t n = 0;
  if (std::fread(&n, sizeof n, 1, file) != 1) {
    return fail(std::string(s.countName) + " missing: file ends early\n");
  }
  if (n > s.max) return fail(std::string(s.countName) + " > " + s.limitName + "\n");
  if (n < 0) return fail(std::string(s.countName) + " < 0\n");

  records.assign(static_cast<size_t>(n) + 1, Record{});
  const size_t got = std::fread(records.data(), sizeof(Record), static_cast<size_t>(n), file);
  if (got != static_cast<size_t>(n)) {
    records.clear();
    count = 0;
    return fail(std::string(s.countName) + " " + std::to_string(n) + " but only " + std::to_string(got) +
                " records in the file\n");
  }
  for (Record& r : records) {
    r.Head.InList = 0;
    r.Head.Ident[sizeof r.Head.Ident - 1] = '\0';  // identifiers stay inside their record
  }
  count = n;
  WriteLogF(s.loadedFormat, n);
  return {};
}

}  // namespace

NavLoadResult ReadNavData(std::FILE* file, NavDatabase& db) {
  db = NavDatabase{};
  if (auto r = ReadSection(file, kNavAids, db.NavAids, db.NavAidCount); r.exitCode) return r;
  if (auto r = ReadSection(file, kWaypoints, db.Waypoints, db.WaypointCount); r.exitCode) return r;
  return ReadSection(file, kAirports, db.Airports, db.AirportCount);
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
