// The chart catalogue and the choice of chart.
//
// Charts come in four scale sets (scale codes 0, 1, 5 and 10; set 0 the most detailed),
// each package in the data directory's folder "M" + its two scale digits. At every start
// AuditCharts lists the packages in "Catalog.txt" and LoadMapData reads that list into
// the catalogue (and writes "qelmap.dat"). The update thread then runs
// UpdateChartPosition: keep the current chart while it contains the aircraft, else take
// the most detailed usable chart from the desired set on, falling back to coarser sets.
//
// Where a missing or bad catalogue would end the program, these functions return the
// program's exit code and leave the exit to the caller:
//   AuditCharts:  ExitCatalogCreate (456, "Unable to create catalog"; the path and the
//                 error are logged).
//   LoadMapData:  ExitCatalogOpen (195, "Can't open catalog").
// A damaged, foreign or missing single package never ends the program: it is logged by
// name, its chart is left out or marked unavailable and the search goes on.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "charts/package.h"

namespace charts {

inline constexpr int ExitCatalogOpen = 195;
inline constexpr int ExitCatalogCreate = 456;

inline constexpr int MaxSets = 10;  // sets counted; only UsedSets are searched
inline constexpr int UsedSets = 4;
inline constexpr int ReselectAfterHits = 20;
inline constexpr double DefaultLatitude = 47.4489;
inline constexpr double DefaultLongitude = -122.3094;

// Scale code to scale set, -1 for a code without one.
int SetOfScaleCode(int code);

struct MapRecord {
  Bounds Chart;
  int Set = -1, Index = -1;                            // Index: the line number in Catalog.txt
  std::vector<Bounds> Tiles;                           // once loaded
  int Width = -1, Height = -1, Rows = 0, Columns = 0;  // once loaded
  bool Available = false;                              // the package file exists and has not been found damaged
  bool Loaded = false;
  std::string Directory;  // "M" + scale digits
  std::string FileName;   // name + ".mpak"
};

struct Catalog {
  std::string DataDir;
  std::array<std::vector<MapRecord>, MaxSets> Sets;
};

// One "Catalog.txt" line into a record's bounds, Set, Directory and FileName; empty when
// taken, else why it is skipped.
std::string_view ParseCatalogLine(const std::string& line, MapRecord& record);

// The package's full path: DataDir/Directory/FileName.
std::string PackagePath(const Catalog& catalog, const MapRecord& record);

// Rebuilds DataDir/Catalog.txt ("%d %lf %lf %lf %lf %s\n": scale code, North, South,
// West, East, name less its last 4 characters) from the packages in M01, M05, M10 and M00.
// 0, or the exit code above.
int AuditCharts(const std::string& dataDir);

struct LoadResult {
  int Maps = 0;      // records taken into the catalogue
  int ExitCode = 0;  // 0, or ExitCatalogOpen
};
// Reads DataDir/Catalog.txt into `catalog` (replacing it) and writes DataDir/qelmap.dat
// (int32 count, then per map char[200] file name and doubles South, North, West, East).
LoadResult LoadMapData(const std::string& dataDir, Catalog& catalog);

// Fills a record's tiles and size from its package. A package that cannot be read or is
// damaged marks the record unavailable and gives false.
bool LoadRecordFromPackage(const Catalog& catalog, MapRecord& record);

// What the selection step reads from the node link each time.
struct Inputs {
  bool Linked = false;  // the hub link is up
  bool SimConnected = false, InterfaceConnected = false;
  double Latitude = 0, Longitude = 0;
  int MapScale = 0;
};

// The selection's ties to the rest of the program, replaceable by tests.
struct Seams {
  std::function<Inputs()> ReadInputs;
  // Tiles and image size of a record not yet Loaded; defaults to LoadRecordFromPackage.
  std::function<bool(const Catalog&, MapRecord&)> LoadRecord;
  // A new chart was chosen: the program decodes its image for drawing.
  std::function<void(MapRecord&, std::string_view caller)> ShowChart;
  std::function<void()> Repaint;
};

struct Selection {
  Catalog Maps;
  Seams Ties;
  bool LogSelection = false;  // the "mapselection" diagnostic switch
  bool Bezel = true;
  int ViewWidth = 0, ViewHeight = 0;
  std::atomic<int> BezelMargin{0};
  // Written by the update thread and by CountMapHits on the drawing thread.
  std::atomic<int> CurrentSet{-1}, CurrentIndex{-1};
  std::atomic<int> HitCount{0}, MissCount{0};
  std::atomic<bool> NoChart{false};
  int LastSet = -1, LastIndex = -1;  // the chart loaded last
  int DesiredSet = 0;
  double Latitude = DefaultLatitude, Longitude = DefaultLongitude;  // the position of the last step
  bool ReportedUnsized = false;
};

// The drawing side's bezel margin for a client width.
int BezelMarginFor(int clientWidth);

MapRecord* GetMapRecord(Catalog& catalog, int set, int index);
bool DoesMapContain(Catalog& catalog, int set, int index, double lat, double lon);
// Pixel of a position in the chart image: the first tile (file order) holding it, at
// column tile / Rows and row tile % Rows.
bool GetMapPoints(Catalog& catalog, int set, int index, double lat, double lon, int& x, int& y);
// Places the view on the aircraft pixel (x, y) without leaving the image: (x, y) becomes
// the image point at the view's centre and (dx, dy) the aircraft's offset from it. An
// image smaller than the view is centred in it. False (nothing changed) while the
// record's size is unknown.
bool MapPointsToScreenPixels(Selection& sel, const MapRecord& record, int& x, int& y, int& dx, int& dy);
// Loads the record's tiles and size if needed (never the drawing image) and checks that
// the aircraft stays inside the unframed part of the view.
bool MapIsUsable(Selection& sel, int set, int index, double lat, double lon);
int FindMap(Selection& sel, int set, double lat, double lon, std::string_view caller);
void UpdateChartPosition(Selection& sel);
void CountMapHits(Selection& sel);

}  // namespace charts
