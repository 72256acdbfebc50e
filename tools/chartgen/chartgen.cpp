/*
 * Builds chart packages: it plans charts as geographic bounds with a whole number of tiles, checks
 * chart names and output paths, and packs a painted image as JPEG data with one bounds entry per
 * tile. DemoPlans produces the plans in order: a set-0 chart for each airport not yet well
 * covered, then a 3 x 3 set-1 grid, a 2 x 2 set-2 grid and one set-3 chart of the whole region.
 * MakeDemoCharts creates the scale folders, paints each plan, packs it under M plus its two-digit
 * code and can also write a PNG.
 */
#include "tools/chartgen/chartgen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "tools/navdbgen/navdb_writer.h"

namespace tools::chartgen {

namespace {

namespace fs = std::filesystem;

// North-south pixels per degree of latitude in each set; east-west the same distance on the
// ground, so a chart is not stretched.
constexpr double kPixelsPerDegree[4] = {4096, 2048, 1024, 512};

// Set-0 charts are this large (degrees of latitude); an airport nearer a chart's edge than
// the margin gets a chart of its own, so every field sits well inside one.
constexpr double kFieldChartSpan = 0.25;
constexpr double kFieldMargin = 0.25;  // of the span

bool Inside(const charts::Bounds& b, double lat, double lon) {
  return lat >= b.South && lat <= b.North && lon >= b.West && lon <= b.East;
}

// A chart of the given span (degrees of latitude; longitude follows) around a centre, moved
// back inside the region where it would stick out, with whole tiles at the set's density.
ChartPlan Plan(int set, double centreLat, double centreLon, double spanLat, std::string name) {
  // For example, with 256-pixel tiles a 0.25-degree set-0 span is 0.25 x 4096 = 1024 pixels,
  // giving 4 rows.
  const double ppd = kPixelsPerDegree[set];
  const double lonFactor = std::cos(centreLat * std::numbers::pi / 180);
  ChartPlan p;
  p.Name = std::move(name);
  p.Set = set;
  p.Rows = std::max(1, static_cast<int>(std::lround(spanLat * ppd / charts::TilePixels)));
  // Columns take the same tile count as rows; dLon below divides by the cosine of the latitude, so
  // the chart spans more degrees of longitude and covers the same ground distance both ways.
  p.Columns = std::max(1, static_cast<int>(std::lround(spanLat * ppd / charts::TilePixels)));
  const double dLat = p.Rows * charts::TilePixels / ppd;
  const double dLon = p.Columns * charts::TilePixels / (ppd * lonFactor);
  const charts::Bounds& r = kDemoRegion;
  // Clamps first against the south edge and then against the north, so a chart taller than the
  // region keeps its north edge on the region's and extends past the south.
  const double north = std::min(r.North, std::max(centreLat + dLat / 2, r.South + dLat));
  const double west = std::max(r.West, std::min(centreLon - dLon / 2, r.East - dLon));
  p.Chart = {north, north - dLat, west, west + dLon};
  return p;
}

// n x n charts over the region, overlapping so that a position near one chart's edge lies
// well inside a neighbour.
void Grid(int set, int n, double spanLat, std::vector<ChartPlan>& out) {
  const charts::Bounds& r = kDemoRegion;
  for (int row = 0; row < n; ++row) {
    for (int column = 0; column < n; ++column) {
      // Spreads the centres evenly: the first row lies half a span below the north edge and the
      // last row half a span above the south; longitude works the same way at each row's own
      // latitude.
      const double f = n == 1 ? 0.5 : 1.0 / (n - 1);
      const double lat = r.North - spanLat / 2 - (r.North - r.South - spanLat) * row * f;
      const double spanLon = spanLat / std::cos(lat * std::numbers::pi / 180);
      const double lon = r.West + spanLon / 2 + (r.East - r.West - spanLon) * column * f;
      char name[40];
      // Names carry the set's scale code and a 1-based row and column, e.g. row 0, column 2 of set
      // 1 gives 2 and 3 after the code.
      std::snprintf(name, sizeof name, "%02dColorado_%d%d.map", kScaleCodes[set], row + 1, column + 1);
      out.push_back(Plan(set, lat, lon, spanLat, name));
    }
  }
}

bool BoundsUsable(const charts::Bounds& b) {
  return std::isfinite(b.North) && std::isfinite(b.South) && std::isfinite(b.West) && std::isfinite(b.East) &&
         b.North > b.South && b.East > b.West && b.North <= 90 && b.South >= -90 && b.West >= -180 && b.East <= 180;
}

}  // namespace

// Airports are handled in database order, so an airport inside an earlier chart's central half
// gets no chart of its own; any later airport still can.
std::vector<ChartPlan> DemoPlans(const common::NavDatabase& db) {
  std::vector<ChartPlan> plans;
  for (int i = 0; i < db.AirportCount; ++i) {
    const common::AirportRecord& a = db.Airports[static_cast<size_t>(i)];
    const double lat = a.RefLatitude, lon = a.RefLongitude;
    if (!Inside(kDemoRegion, lat, lon)) continue;
    const bool wellInside = std::any_of(plans.begin(), plans.end(), [&](const ChartPlan& p) {
      // A margin of 0.25 on each side leaves the central half of the chart in each direction.
      const double mLat = (p.Chart.North - p.Chart.South) * kFieldMargin;
      const double mLon = (p.Chart.East - p.Chart.West) * kFieldMargin;
      return Inside({p.Chart.North - mLat, p.Chart.South + mLat, p.Chart.West + mLon, p.Chart.East - mLon}, lat, lon);
    });
    if (!wellInside) plans.push_back(Plan(0, lat, lon, kFieldChartSpan, "00" + std::string(a.Head.Ident) + ".map"));
  }
  Grid(1, 3, 1.25, plans);
  Grid(2, 2, 1.75, plans);
  const charts::Bounds& r = kDemoRegion;
  // The whole region exactly, in the whole tiles nearest the set's density.
  const double ppd = kPixelsPerDegree[3], lonFactor = std::cos((r.North + r.South) / 2 * std::numbers::pi / 180);
  // Rows and columns are filled in below from the region's own extent rather than from a centre
  // and span.
  ChartPlan whole{"10Colorado.map", r, 0, 0, 3};
  whole.Rows = std::max(1, static_cast<int>(std::lround((r.North - r.South) * ppd / charts::TilePixels)));
  // Longitude degrees are multiplied by the cosine at the region's mid-latitude, so one pixel
  // covers about the same ground distance as a pixel of latitude.
  whole.Columns = std::max(1, static_cast<int>(std::lround((r.East - r.West) * ppd * lonFactor / charts::TilePixels)));
  plans.push_back(whole);
  return plans;
}

std::vector<charts::Bounds> TileBounds(const charts::Bounds& c, int columns, int rows) {
  // Edges from one formula, the last one the chart's own, so neighbours share them exactly.
  auto latEdge = [&](int r) { return r == rows ? c.South : c.North - (c.North - c.South) * r / rows; };
  auto lonEdge = [&](int k) { return k == columns ? c.East : c.West + (c.East - c.West) * k / columns; };
  std::vector<charts::Bounds> tiles;
  tiles.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  // Tiles are stored column by column, each column listed north to south, so tile k * rows + r is
  // column k, row r.
  for (int k = 0; k < columns; ++k) {
    for (int r = 0; r < rows; ++r) tiles.push_back({latEdge(r), latEdge(r + 1), lonEdge(k), lonEdge(k + 1)});
  }
  return tiles;
}

// Assumes the name ends in ".map": the last four characters are replaced.
std::string PackageFileName(const std::string& name) { return name.substr(0, name.size() - 4) + ".mpak"; }

// The name is changed in place to end in ".map". An OUT that does not end in ".mpak" is taken as
// the Charts folder; otherwise it must already be the exact folder/file path the name implies.
bool FromTarget(std::string& name, const std::string& out, std::string& path, std::string& why) {
  if (!name.ends_with(".map")) name += ".map";
  // Only the first two characters are checked for digits; those two must also map to a known set.
  if (name.size() < 3 || !std::isdigit(static_cast<unsigned char>(name[0])) ||
      !std::isdigit(static_cast<unsigned char>(name[1])) || charts::SetOfScaleCode(charts::ScaleCodeOf(name)) < 0) {
    why = "NAME " + name + " must start with its scale code 00, 01, 05 or 10 (e.g. 00MyAirport.map)";
    return false;
  }
  if (std::string_view problem = charts::NameProblem(name); !problem.empty()) {
    why = "unusable name " + name + ": " + std::string(problem) +
          " (the scale code, at least one character, \".map\"; no blanks, no / or \\)";
    return false;
  }
  const std::string folder = "M" + name.substr(0, 2), file = PackageFileName(name);
  const fs::path target(out);
  if (target.extension() != ".mpak") {
    path = (target / folder / file).string();
    return true;
  }
  if (target.filename() != file || target.parent_path().filename() != folder) {
    why = "the charts program finds " + name + " only as " + folder + "/" + file + " in its Charts folder, not as " +
          out + " (give the Charts folder as OUT and the package goes there)";
    return false;
  }
  path = out;
  return true;
}

bool PackImage(cairo_surface_t* image, const std::string& name, const charts::Bounds& chart, const std::string& outPath,
               std::string& why) {
  if (std::string_view problem = charts::NameProblem(name); !problem.empty()) {
    why = "unusable name " + name + ": " + std::string(problem);
    return false;
  }
  if (!BoundsUsable(chart)) {
    why = "unusable bounds: north must exceed south and east west, all within the globe";
    return false;
  }
  const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
  if (width <= 0 || height <= 0 || width % charts::TilePixels != 0 || height % charts::TilePixels != 0) {
    why = "image " + std::to_string(width) + "x" + std::to_string(height) + " is not made of whole 256-pixel tiles";
    return false;
  }
  // An empty result means encoding failed, and the reason is already in why.
  const std::vector<uint8_t> jpeg = platform::canvas::EncodeJpeg(image, 80, why);
  if (jpeg.empty()) return false;
  const auto tiles = TileBounds(chart, width / charts::TilePixels, height / charts::TilePixels);
  // The scale folder of a charts folder given as the place, made once the package is sound.
  if (const fs::path folder = fs::path(outPath).parent_path(); !folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      why = "unable to create " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  // The package holds the name and chart bounds, the tile bounds from TileBounds and the one JPEG.
  if (!charts::WritePackage(outPath, {name, chart}, tiles, jpeg)) {
    why = "unable to write " + outPath;
    return false;
  }
  return true;
}

bool MakeDemoCharts(const std::string& dataDir, const std::string& pngDir, std::string& why) {
  const common::NavDatabase db = navdb::DemoDatabase();
  std::error_code ec;
  // Every scale folder is made before painting, so a failure here leaves no packages half written.
  for (int code : kScaleCodes) {
    char folder[8];
    std::snprintf(folder, sizeof folder, "M%02d", code);
    fs::create_directories(fs::path(dataDir) / folder, ec);
    if (ec) {
      why = "unable to create " + (fs::path(dataDir) / folder).string() + ": " + ec.message();
      return false;
    }
  }
  // The comma operator runs create_directories first and then tests the error code it set.
  if (!pngDir.empty() && (fs::create_directories(pngDir, ec), ec)) {
    why = "unable to create " + pngDir + ": " + ec.message();
    return false;
  }
  // The first failing plan stops the run; packages already written stay on disk.
  for (const ChartPlan& plan : DemoPlans(db)) {
    const platform::canvas::Canvas chart = PaintChart(plan, db);
    if (chart.Empty()) {
      why = "unable to paint " + plan.Name;
      return false;
    }
    // From its characters: GCC 12 warns wrongly on "M" + string in a release build.
    const char folder[] = {'M', plan.Name[0], plan.Name[1], '\0'};
    const std::string path = (fs::path(dataDir) / folder / PackageFileName(plan.Name)).string();
    if (!PackImage(chart.surface.get(), plan.Name, plan.Chart, path, why)) return false;
    if (!pngDir.empty()) {
      // The PNG takes the plan name without ".map".
      const std::string png = (fs::path(pngDir) / (plan.Name.substr(0, plan.Name.size() - 4) + ".png")).string();
      if (!platform::canvas::WritePng(chart, png, why)) return false;
    }
    // Reports each package path, its pixel size and bounds as it is written.
    std::printf("%s  %dx%d  N %.4f S %.4f W %.4f E %.4f\n", path.c_str(), chart.Width(), chart.Height(),
                plan.Chart.North, plan.Chart.South, plan.Chart.West, plan.Chart.East);
  }
  return true;
}

}  // namespace tools::chartgen
