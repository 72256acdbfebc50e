/*
 * Builds and reads the chart catalogue and picks the chart for the aircraft's position.
 * AuditCharts reads the packages in the M01, M05, M10 and M00 folders and writes Catalog.txt, one
 * "code north south west east name" line each; LoadMapData parses that file into per-scale sets,
 * marks which packages can be read, and writes the binary qelmap.dat. UpdateChartPosition keeps
 * the current chart while it still holds the position; otherwise it searches the sets through
 * FindMap, which loads a package's tile grid on first use (MapIsUsable) and places the aircraft on
 * it. The Selection carries the state shared between passes: current and last chart, hit and miss
 * counts, NoChart.
 */
#include "charts/catalog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/log.h"

namespace charts {

namespace {

namespace fs = std::filesystem;

// Each qelmap.dat record has a fixed 200-byte name field; at most 199 bytes are copied, so every
// name keeps at least one terminating zero.
constexpr size_t MapDatNameSize = 200;

// A view over the text's own bytes, not a copy: the string must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Appends the value's raw bytes in host order and layout, so qelmap.dat is read back only where
// these match.
template <typename T>
void Append(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Rejects NaN or infinite edges and inverted boxes; equal edges pass, so a zero-size chart is
// still usable.
bool UsableBounds(const Bounds& b) {
  return std::isfinite(b.North) && std::isfinite(b.South) && std::isfinite(b.West) && std::isfinite(b.East) &&
         b.North >= b.South && b.East >= b.West;
}

// Audits one folder's packages in name order into the open catalogue. 0 or an exit code.
int AuditFolder(const std::string& dataDir, const char* folder, std::string& out) {
  const std::string dir = dataDir + "/" + folder;
  std::error_code ec;
  // A missing folder is not an error: it is logged and the audit goes on, and only a missing M00
  // raises an alarm.
  if (!fs::is_directory(dir, ec)) {
    if (std::strcmp(folder, "M00") == 0) common::SendAlarmText(common::AlarmBadMessage, "No M00 directory found");
    common::WriteLogF("AuditCharts() - No %s directory found\n", folder);
    return 0;
  }
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::error_code typeError;
    if (entry.is_regular_file(typeError) && entry.path().extension() == ".mpak") paths.push_back(entry.path());
  }
  // Sorting gives the catalogue the same line order whatever order the directory lists its files
  // in.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    // A damaged or foreign package (another version, a web page saved under the name,
    // zeros) is logged by name and left out; the others are catalogued.
    auto package = ReadPackage(path, false);
    if (!package) continue;
    const std::string& name = package->Header.Name;
    const int code = ScaleCodeOf(name);
    // A name whose scale code has no set would be refused by ParseCatalogLine, so it is left out
    // here.
    if (SetOfScaleCode(code) < 0) {
      common::WriteLogF("AuditCharts() - No scale set for code %d, skipped: %s\n", code, path.c_str());
      continue;
    }
    const Bounds& b = package->Header.Chart;
    char line[400];
    // The name goes in without its last 4 characters, in the field order ParseCatalogLine reads.
    std::snprintf(line, sizeof line, "%d %lf %lf %lf %lf %s\n", code, b.North, b.South, b.West, b.East,
                  name.substr(0, name.size() - 4).c_str());
    out += line;
  }
  return 0;
}

// Layout: an int32 count, then per record the 200-byte name and four doubles South, North, West,
// East, which is not Catalog.txt's north-south-west-east order. Records are written set by set,
// not in file line order. A failed write is only logged.
void WriteMapDat(const std::string& dataDir, const Catalog& catalog, int count) {
  std::string out;
  Append(out, int32_t{count});
  for (const auto& set : catalog.Sets) {
    for (const MapRecord& r : set) {
      char name[MapDatNameSize] = {};
      std::memcpy(name, r.FileName.data(), std::min(r.FileName.size(), MapDatNameSize - 1));
      out.append(name, sizeof name);
      for (double v : {r.Chart.South, r.Chart.North, r.Chart.West, r.Chart.East}) Append(out, v);
    }
  }
  if (!WriteAtomically(dataDir + "/qelmap.dat", AsBytes(out))) {
    common::WriteLog("LoadMapData() - Unable to write qelmap.dat\n");
  }
}

}  // namespace

// Returns an empty view on success, otherwise a reason pointing at a string literal, so the view
// stays valid. The bounds are written into `record` before any check, so on failure it is partly
// filled and the caller drops it.
std::string_view ParseCatalogLine(const std::string& line, MapRecord& record) {
  int code = 0, consumed = 0;
  Bounds& b = record.Chart;
  // The %n is not counted in sscanf's result, so 5 means all fields were read; the space before it
  // skips whitespace, so `consumed` lands on the name.
  if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %n", &code, &b.North, &b.South, &b.West, &b.East, &consumed) != 5) {
    return "unreadable";
  }
  std::string_view name = std::string_view(line).substr(static_cast<size_t>(consumed));
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.remove_suffix(1);
  // The catalogue keeps the name without its 4-character suffix.
  if (std::string_view why = NameProblem(std::string(name) + ".map"); !why.empty()) return why;
  if (ScaleCodeOf(name) != code) return "scale code differs from the name's";
  record.Set = SetOfScaleCode(code);
  // SetOfScaleCode gives 0 to 3 or -1; the upper bound guards the Sets array.
  if (record.Set < 0 || record.Set >= MaxSets) return "no scale set for the code";
  if (!UsableBounds(b)) return "bad bounds";
  // Built from its three characters: GCC 12 warns wrongly on "M" + string here.
  const char directory[3] = {'M', name[0], name[1]};
  // For the name "05ABC" the directory is "M05" and the file name "05ABC.mpak".
  record.Directory.assign(directory, sizeof directory);
  record.FileName = std::string(name) + ".mpak";
  return {};
}

// The codes 0, 1, 5 and 10 match the folders M00, M01, M05 and M10, and map to sets 0 to 3.
int SetOfScaleCode(int code) {
  switch (code) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 5:
      return 2;
    case 10:
      return 3;
    default:
      return -1;
  }
}

// Rises linearly from 25 at width 0 to 50 at 825 and stays 50 beyond; width 660 gives 25 + 25 *
// 660 / 825 = 45.
int BezelMarginFor(int clientWidth) {
  return clientWidth > 825 ? 50 : static_cast<int>(25.0 + 25.0 * clientWidth / 825.0);
}

std::string PackagePath(const Catalog& catalog, const MapRecord& record) {
  return catalog.DataDir + "/" + record.Directory + "/" + record.FileName;
}

// Folders are audited in the order M01, M05, M10, M00, which is also the line order of
// Catalog.txt.
int AuditCharts(const std::string& dataDir) {
  std::string out;
  for (const char* folder : {"M01", "M05", "M10", "M00"}) {
    if (int code = AuditFolder(dataDir, folder, out); code != 0) return code;
  }
  const std::string path = dataDir + "/Catalog.txt";
  if (!WriteAtomically(path, AsBytes(out))) {
    // errno is saved at once, before logging can change it.
    const int error = errno;
    common::WriteLogF("AuditCharts() - Unable to create catalog %s: %s\n", path.c_str(), std::strerror(error));
    common::SendAlarmText(common::AlarmFault, "Unable to create catalog");
    return ExitCatalogCreate;
  }
  return 0;
}

// The old catalogue is cleared only after the file opens, so a failed open leaves it as it was.
LoadResult LoadMapData(const std::string& dataDir, Catalog& catalog) {
  const std::string path = dataDir + "/Catalog.txt";
  std::ifstream in(path);
  if (!in) {
    common::SendAlarmText(common::AlarmFault, "Can't open catalog");
    common::ShowMessageBox("Note", "Can't open ASCII Catalog: " + path);
    return {0, ExitCatalogOpen};
  }
  catalog = Catalog{};
  catalog.DataDir = dataDir;
  LoadResult result;
  std::string line;
  // A bad line is logged with its 1-based number and skipped. Index is the zero-based file line
  // number, skipped lines included. Unreadable packages stay in their set with Available false,
  // and Maps counts them too.
  for (int lineNumber = 0; std::getline(in, line); ++lineNumber) {
    MapRecord record;
    if (std::string_view why = ParseCatalogLine(line, record); !why.empty()) {
      common::WriteLogF("LoadMapData() - Line %d skipped: %.*s\n", lineNumber + 1, static_cast<int>(why.size()),
                        why.data());
      continue;
    }
    record.Index = lineNumber;
    const std::string file = PackagePath(catalog, record);
    std::error_code ec;
    record.Available = fs::is_regular_file(file, ec) && access(file.c_str(), R_OK) == 0;
    if (!record.Available) common::WriteLogF("LoadMapData() - Map file unavailable: %s\n", file.c_str());
    catalog.Sets[static_cast<size_t>(record.Set)].push_back(std::move(record));
    ++result.Maps;
  }
  WriteMapDat(dataDir, catalog, result.Maps);
  return result;
}

// Reads only the tile grid and the image size; Rows and Columns are the pixel sizes divided by
// TilePixels. On failure the record is marked unavailable and Loaded stays false.
bool LoadRecordFromPackage(const Catalog& catalog, MapRecord& record) {
  const std::string path = PackagePath(catalog, record);
  auto package = ReadPackage(path, false);
  if (!package) {
    record.Available = false;
    return false;
  }
  record.Tiles = std::move(package->Tiles);
  record.Width = package->Width;
  record.Height = package->Height;
  record.Rows = record.Height / TilePixels;
  record.Columns = record.Width / TilePixels;
  record.Loaded = true;
  return true;
}

// The pointer leads into the set's vector and is valid until that set changes, as LoadMapData does
// when it rebuilds the catalogue.
MapRecord* GetMapRecord(Catalog& catalog, int set, int index) {
  if (set < 0 || set >= MaxSets || index < 0) return nullptr;
  auto& records = catalog.Sets[static_cast<size_t>(set)];
  return static_cast<size_t>(index) < records.size() ? &records[static_cast<size_t>(index)] : nullptr;
}

bool DoesMapContain(Catalog& catalog, int set, int index, double lat, double lon) {
  // A negative set or index, such as CurrentSet -1 after a miss, returns false without logging.
  if (set < 0 || index < 0) return false;
  const MapRecord* r = GetMapRecord(catalog, set, index);
  if (!r) {
    common::WriteLog("DoesMapContain() - NULL MapPtr.\n");
    return false;
  }
  // The edges are inclusive, so a position on a border shared by two charts lies in both.
  return r->Chart.South <= lat && lat <= r->Chart.North && r->Chart.West <= lon && lon <= r->Chart.East;
}

bool GetMapPoints(Catalog& catalog, int set, int index, double lat, double lon, int& x, int& y) {
  if (!DoesMapContain(catalog, set, index, lat, lon)) return false;
  // DoesMapContain succeeded, so the record exists.
  const MapRecord& r = *GetMapRecord(catalog, set, index);
  if (!r.Loaded || r.Rows <= 0) return false;
  // Tiles are stored column by column: tile t is in row t % Rows and column t / Rows. With 6 rows,
  // tile 13 is row 1, column 2; a point a quarter of the way down it and halfway across gives y =
  // 1.25 * TilePixels and x = 2.5 * TilePixels. The first tile holding the point wins, so on a
  // tile border the earlier tile is used.
  for (size_t t = 0; t < r.Tiles.size(); ++t) {
    const Bounds& b = r.Tiles[t];
    if (!(b.South <= lat && lat <= b.North && b.West <= lon && lon <= b.East)) continue;
    const auto tile = static_cast<int>(t);
    y = (tile % r.Rows) * TilePixels + static_cast<int>((b.North - lat) / (b.North - b.South) * TilePixels);
    x = (tile / r.Rows) * TilePixels + static_cast<int>((b.West - lon) / (b.West - b.East) * TilePixels);
    return 0 <= y && y <= r.Height && 0 <= x && x <= r.Width;
  }
  return false;
}

namespace {

// One axis of the view placement: the image point at the view's centre, and the
// aircraft's offset from it.
void PlaceAxis(int size, int view, int& p, int& d) {
  // On entry p is the aircraft's image coordinate; on return p is the image coordinate at the
  // view's centre and d is the aircraft's offset from it. With size 2048 and view 1024: p 1800
  // gives d 264, p 1536; p 100 gives d -412, p 512. With size 800, p 300 gives d -100, p 400.
  const int half = view / 2;
  if (size < view) {
    // A smaller image is centred rather than pushed against one edge.
    d = p - size / 2;
    p = size / 2;
  } else if (p + half > size) {
    d = p + half - size;
    p = size - half;
  } else if (p - half < 0) {
    d = p - half;
    p = half;
  } else {
    d = 0;
  }
}

}  // namespace

bool MapPointsToScreenPixels(Selection& sel, const MapRecord& record, int& x, int& y, int& dx, int& dy) {
  if (record.Width <= 0 || record.Height <= 0) {
    // ReportedUnsized makes the failure logged only once per Selection.
    if (!sel.ReportedUnsized) {
      sel.ReportedUnsized = true;
      common::WriteLogF("MapPointsToScreenPixels(fail) SI: %d  MI: %d\n", record.Set, record.Index);
    }
    return false;
  }
  PlaceAxis(record.Width, sel.ViewWidth, x, dx);
  PlaceAxis(record.Height, sel.ViewHeight, y, dy);
  return true;
}

bool MapIsUsable(Selection& sel, int set, int index, double lat, double lon) {
  MapRecord* r = GetMapRecord(sel.Maps, set, index);
  if (!r) return false;
  // Loaded through the Ties hook when one is set, else from the package; success needs both the
  // return value and the Loaded flag.
  if (!r->Loaded) {
    common::WriteLogF("Loading Map: %s Caller: %s\n", PackagePath(sel.Maps, *r).c_str(), "MapIsUsable");
    const bool loaded = sel.Ties.LoadRecord ? sel.Ties.LoadRecord(sel.Maps, *r) : LoadRecordFromPackage(sel.Maps, *r);
    if (!loaded || !r->Loaded) {
      r->Available = false;  // a damaged package stays out of later searches
      return false;
    }
  }
  int x = 0, y = 0, dx = 0, dy = 0;
  if (!GetMapPoints(sel.Maps, set, index, lat, lon, x, y)) return false;
  // Without a bezel any chart holding the position is usable.
  if (!sel.Bezel) return true;
  // Measured on the candidate's own size, not on the chart being drawn.
  if (!MapPointsToScreenPixels(sel, *r, x, y, dx, dy)) return false;
  const int margin = sel.BezelMargin.load();
  // The aircraft must stay at least the margin inside the bezel on both axes: with a view 1024
  // wide and a margin of 50, |dx| must be at most 462. Otherwise the search goes on to the next
  // chart or set.
  return std::abs(dx) <= sel.ViewWidth / 2 - margin && std::abs(dy) <= sel.ViewHeight / 2 - margin;
}

int FindMap(Selection& sel, int set, double lat, double lon, std::string_view caller) {
  // UsedSets bounds the search, which may be fewer sets than MaxSets.
  if (set < 0 || set >= UsedSets) {
    common::WriteLogF("FindMap() Invalid Scale: %d. Caller: %.*s\n", set, static_cast<int>(caller.size()),
                      caller.data());
    return -1;
  }
  const auto& records = sel.Maps.Sets[static_cast<size_t>(set)];
  for (size_t i = 0; i < records.size(); ++i) {
    const int index = static_cast<int>(i);
    // Unavailable records are skipped before any loading, so the first usable chart in catalogue
    // order is returned.
    if (!records[i].Available || !DoesMapContain(sel.Maps, set, index, lat, lon)) continue;
    if (sel.LogSelection) common::WriteLogF("Map Candidate: Scale: %d  Index: %d\n", set, index);
    if (MapIsUsable(sel, set, index, lat, lon)) return index;
  }
  return -1;
}

void UpdateChartPosition(Selection& sel) {
  const Inputs in = sel.Ties.ReadInputs ? sel.Ties.ReadInputs() : Inputs{};
  // The position counts only when linked, with sim and interface connected, and not within 0.01
  // degree of 0,0 on both axes; otherwise the default position is used.
  const bool live = in.Linked && in.SimConnected && in.InterfaceConnected &&
                    !(std::fabs(in.Latitude) < 0.01 && std::fabs(in.Longitude) < 0.01);
  sel.Latitude = live ? in.Latitude : DefaultLatitude;
  sel.Longitude = live ? in.Longitude : DefaultLongitude;
  const double lat = sel.Latitude, lon = sel.Longitude;
  auto repaint = [&sel] {
    if (sel.Ties.Repaint) sel.Ties.Repaint();
  };

  sel.DesiredSet = in.MapScale;
  if (sel.DesiredSet < 0) {
    sel.DesiredSet = 0;
    common::WriteLog("Corrected DSM below 0\n");
  } else if (sel.DesiredSet > UsedSets - 1) {
    sel.DesiredSet = UsedSets - 1;
    common::WriteLog("Corrected DSM above 3\n");
  }
  if (sel.LogSelection) {
    common::WriteLogF("Update() - Desired Map Scale: %d  Current Map Scale %d\n", sel.DesiredSet,
                      sel.CurrentSet.load());
  }

  // Same set and still containing the position: the chart is kept without a search, and HitCount
  // grows until CountMapHits forces one.
  if (sel.CurrentSet == sel.DesiredSet) {
    if (DoesMapContain(sel.Maps, sel.CurrentSet, sel.CurrentIndex, lat, lon)) {
      ++sel.HitCount;
      sel.NoChart = false;
      sel.MissCount = 0;
      repaint();
      return;
    }
    sel.CurrentSet = -1;
  }

  // The desired set and the coarser ones first; then the finer ones, so that "no map" is
  // said only when no set has a chart for the position.
  std::array<int, UsedSets> order{};
  size_t n = 0;
  // With desired set 1 and 4 sets the order is 1, 2, 3, 0; the two loops together fill every
  // entry.
  for (int set = sel.DesiredSet; set < UsedSets; ++set) order[n++] = set;
  for (int set = sel.DesiredSet - 1; set >= 0; --set) order[n++] = set;
  for (const int set : order) {
    if (sel.LogSelection) common::WriteLogF("Searching scale: %d\n", set);
    const int index = FindMap(sel, set, lat, lon, "UpdateChartPosition");
    if (index < 0) continue;
    // The chart already shown is taken back without loading it again.
    const bool shown = set == sel.LastSet && index == sel.LastIndex;
    sel.HitCount = 0;
    sel.CurrentIndex = index;
    sel.CurrentSet = set;
    sel.MissCount = 0;
    sel.NoChart = false;
    if (!shown) {
      sel.LastSet = set;
      sel.LastIndex = index;
      if (sel.Ties.ShowChart) sel.Ties.ShowChart(*GetMapRecord(sel.Maps, set, index), "UpdateChartPosition(1)");
    }
    repaint();
    return;
  }

  if (sel.LogSelection) common::WriteLogF("No map found, DT: %d\n", sel.DesiredSet);
  // The miss count stops at 2, so NoChart is set only from the third search in a row that finds
  // nothing; any chart found clears it.
  if (sel.MissCount >= 2) {
    sel.MissCount = 2;
    sel.NoChart = true;
  } else {
    ++sel.MissCount;
  }
  sel.CurrentSet = -1;
  sel.CurrentIndex = -1;
  repaint();
}

// After ReselectAfterHits hits in a row the current chart is dropped, so the next update searches
// again from the desired set; if it picks the same chart, the LastSet check avoids showing it
// anew.
void CountMapHits(Selection& sel) {
  if (sel.HitCount >= ReselectAfterHits) {
    common::WriteLog("Invalidating map\n");
    sel.CurrentSet = -1;
    sel.HitCount = 0;
  } else {
    common::WriteLogF("MapHits %d\n", sel.HitCount.load());
  }
}

}  // namespace charts
