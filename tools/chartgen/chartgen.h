// chartgen makes map packages: it paints charts of the demo region from the demo navigation
// database in the four scale sets, and it packs any image whose bounds are known. A chart is
// an equirectangular picture (latitude and longitude linear in pixels), so the bounds of
// every 256-pixel tile follow from the chart's bounds alone.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "charts/catalog.h"
#include "charts/package.h"
#include "common/navdata.h"
#include "platform/canvas/canvas.h"

namespace tools::chartgen {

// The demo region: every chart of every set lies inside it.
inline constexpr charts::Bounds kDemoRegion{40.5, 37.5, -106.0, -103.0};

// The scale codes of the four sets, most detailed first, and their folders.
inline constexpr int kScaleCodes[4] = {0, 1, 5, 10};

struct ChartPlan {
  std::string Name;  // e.g. "00KCOS.map": the scale code, a place, a 4-character suffix
  charts::Bounds Chart;
  int Columns = 0, Rows = 0;  // in tiles
  int Set = 0;                // 0..3
};

// The demo charts of every set: set 0 small charts centred on the region's airports (each
// covering its neighbours too), sets 1 and 2 overlapping grids over the region, set 3 the
// whole region on one chart.
std::vector<ChartPlan> DemoPlans(const common::NavDatabase& db);

// Tiles of a chart in file order (down each column first). Neighbouring tiles share their
// edges exactly, and the outer edges are the chart's own.
std::vector<charts::Bounds> TileBounds(const charts::Bounds& chart, int columns, int rows);

// Paints one chart: terrain tint, water, the lat/lon grid, and the airports, navaids and
// waypoints the charts program's overlays do not name at the chart's scale, each with its
// name, where that finds room (else neither is painted). The kinds the overlays name are
// left to the program whole, symbol and name, so that no name shows twice and no symbol
// stands unnamed.
platform::canvas::Canvas PaintChart(const ChartPlan& plan, const common::NavDatabase& db);

// A name as painted on a chart, with the box it covers in chart pixels (a navaid box's two
// lines joined by a blank).
struct ChartName {
  std::string Text;
  double X = 0, Y = 0, Width = 0, Height = 0;
};
std::vector<ChartName> ChartNames(const ChartPlan& plan, const common::NavDatabase& db);

// The package file name of a chart name: the name less its suffix, then ".mpak".
std::string PackageFileName(const std::string& name);

// Where `chartgen --from` writes the chart `name` for the command line's OUT, and the name as
// stored: the charts program catalogues a package by its stored name less its last four
// characters and looks for it only as "M<code>/<that>.mpak" in its charts folder, so a name
// without ".map" gets it, and OUT is either that folder (the package goes into M<code>,
// which PackImage makes when missing) or a path ending in exactly "M<code>/<that>.mpak". False with `why`
// (what is wrong and what would do) for a name the program cannot use or another OUT.
bool FromTarget(std::string& name, const std::string& out, std::string& path, std::string& why);

// Packs an image (sides multiples of 256 pixels) with its bounds into `outPath`. False with
// `why` for a bad name, bad bounds, an unusable size, or a failed write.
bool PackImage(cairo_surface_t* image, const std::string& name, const charts::Bounds& chart, const std::string& outPath,
               std::string& why);

// Paints and packs every demo chart into dataDir/M00, M01, M05 and M10, and, when pngDir is
// not empty, a PNG of each chart there. Prints one line per chart to stdout.
bool MakeDemoCharts(const std::string& dataDir, const std::string& pngDir, std::string& why);

}  // namespace tools::chartgen
