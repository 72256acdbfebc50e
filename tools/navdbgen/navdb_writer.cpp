/*
 * Serialises a NavDatabase as three sections in a fixed order: navaids, waypoints, airports. Each
 * section is a 32-bit count followed by that many records copied byte for byte from memory, so a
 * reader must take them in the same order and layout. Synthetic databases come from the same unit.
 * They fill each array through SetIdent and a lambda that places each record on a grid.
 */
#include "tools/navdbgen/navdb_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace tools::navdb {

namespace {

// The count is written as an int32_t in host byte order, then the first count records; a count of
// zero writes only the count. records must hold at least count elements.
template <typename Record>
bool WriteSection(std::FILE* f, const std::vector<Record>& records, int count) {
  const int32_t n = count;
  return std::fwrite(&n, sizeof n, 1, f) == 1 &&
         std::fwrite(records.data(), sizeof(Record), static_cast<size_t>(count), f) == static_cast<size_t>(count);
}

// The ident is cut short so at least one zero byte always remains in Ident, keeping it
// null-terminated; Index is the record's position in its own array.
void SetIdent(common::NavRecordHead& head, std::string_view ident, size_t index) {
  std::memset(head.Ident, 0, sizeof head.Ident);
  std::memcpy(head.Ident, ident.data(), std::min(ident.size(), sizeof head.Ident - 1));
  head.Index = static_cast<uint32_t>(index);
}

}  // namespace

bool WriteNavDatabase(const std::string& path, const common::NavDatabase& db) {
  // The "e" in the mode is the glibc close-on-exec extension.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wbe"), std::fclose);
  if (!f) return false;
  bool ok = WriteSection(f.get(), db.NavAids, db.NavAidCount) &&
            WriteSection(f.get(), db.Waypoints, db.WaypointCount) &&
            WriteSection(f.get(), db.Airports, db.AirportCount);
  // release() hands the stream to an explicit fclose so that its result, which can report buffered
  // data that failed to flush, counts toward success; the unique_ptr then has nothing left to
  // close.
  return std::fclose(f.release()) == 0 && ok;
}

common::NavDatabase SyntheticDatabase(int navaids, int waypoints, int airports) {
  common::NavDatabase db;
  db.NavAidCount = navaids;
  db.WaypointCount = waypoints;
  db.AirportCount = airports;
  // Each array gets one element beyond its count, and WriteNavDatabase never writes that element.
  db.NavAids.resize(static_cast<size_t>(navaids) + 1);
  db.Waypoints.resize(static_cast<size_t>(waypoints) + 1);
  db.Airports.resize(static_cast<size_t>(airports) + 1);
  // A grid over North America, so every record has its own position.
  auto place = [](common::NavRecordHead& h, int i, int n) {
    // side = 1 + floor(sqrt(n)), so side*side > n and each index gets its own cell; for example
    // n=10 gives side 4, and record 9 lands at row 2, column 1: latitude 25 + 25*2/4 = 37.5,
    // longitude -125 + 60*1/4 = -110.
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<double>(n)));
    h.Latitude = 25.0 + 25.0 * (i / side) / side;
    h.Longitude = -125.0 + 60.0 * (i % side) / side;
  };
  char ident[16];
  for (int i = 0; i < navaids; ++i) {
    auto& r = db.NavAids[static_cast<size_t>(i)];
    std::snprintf(ident, sizeof ident, "N%05d", i);
    SetIdent(r.Head, ident, static_cast<size_t>(i));
    place(r.Head, i, navaids);
    // Frequencies step by 5 from 10800 to 15795 and repeat every 1000 navaids, so larger databases
    // have navaids that share a frequency.
    r.Frequency = 10800 + static_cast<uint32_t>(i % 1000) * 5;
    r.Kind = kVortac;
    r.Range = 130;
  }
  for (int i = 0; i < waypoints; ++i) {
    auto& r = db.Waypoints[static_cast<size_t>(i)];
    std::snprintf(ident, sizeof ident, "W%06d", i);
    SetIdent(r.Head, ident, static_cast<size_t>(i));
    place(r.Head, i, waypoints);
  }
  for (int i = 0; i < airports; ++i) {
    auto& r = db.Airports[static_cast<size_t>(i)];
    std::snprintf(ident, sizeof ident, "A%05d", i);
    SetIdent(r.Head, ident, static_cast<size_t>(i));
    place(r.Head, i, airports);
    // A synthetic airport's reference point is its own grid position.
    r.RefLatitude = r.Head.Latitude;
    r.RefLongitude = r.Head.Longitude;
  }
  return db;
}

}  // namespace tools::navdb
