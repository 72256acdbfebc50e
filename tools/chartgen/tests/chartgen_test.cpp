// Runs the real chartgen: the demo packages must read back whole and be accepted by the
// catalogue, every field of the region must lie on a chart of every set, and an image packed
// with --from must come back tile by tile where its bounds say.
#include "tools/chartgen/chartgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "charts/catalog.h"
#include "charts/frame.h"
#include "charts/package.h"
#include "common/log.h"
#include "platform/canvas/canvas.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace tools::chartgen {
namespace {

namespace fs = std::filesystem;
namespace cv = platform::canvas;
using namespace std::chrono_literals;

// Every tile lies where file order puts it (down each column first), is exactly its share
// of the chart, and shares its edges exactly with its neighbours.
void ExpectTilesTileChart(const charts::Package& p) {
  const int rows = p.Height / charts::TilePixels, columns = p.Width / charts::TilePixels;
  ASSERT_EQ(p.Width % charts::TilePixels, 0);
  ASSERT_EQ(p.Height % charts::TilePixels, 0);
  ASSERT_EQ(p.Tiles.size(), static_cast<size_t>(rows * columns));
  const charts::Bounds& c = p.Header.Chart;
  const double dLat = (c.North - c.South) / rows, dLon = (c.East - c.West) / columns;
  for (size_t i = 0; i < p.Tiles.size(); ++i) {
    const int column = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
    const charts::Bounds& t = p.Tiles[i];
    SCOPED_TRACE("tile " + std::to_string(i));
    EXPECT_NEAR(t.North, c.North - row * dLat, 1e-9);
    EXPECT_NEAR(t.West, c.West + column * dLon, 1e-9);
    EXPECT_EQ(t.South, row + 1 == rows ? c.South : p.Tiles[i + 1].North);
    EXPECT_EQ(t.East, column + 1 == columns ? c.East : p.Tiles[i + static_cast<size_t>(rows)].West);
    if (row == 0) {
      EXPECT_EQ(t.North, c.North);
    }
    if (column == 0) {
      EXPECT_EQ(t.West, c.West);
    }
  }
}

// The words of a chart name (a navaid box's frequency and ident).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

cv::Rgba DecodedPixel(const charts::Package& p, int x, int y) {
  std::string why;
  const cv::Image image = cv::DecodeJpeg(p.Image, why);
  EXPECT_FALSE(image.Empty()) << why;
  return cv::PixelAt(image, x, y);
}

class DemoCharts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::ScratchDir;
    testkit::Process gen(CHARTGEN_PATH, {*dir_ / "data", "--png", *dir_ / "png"}, dir_->path());
    exitCode_ = gen.Wait(120s).value_or(-1);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string Data() { return *dir_ / "data"; }
  static inline testkit::ScratchDir* dir_ = nullptr;
  static inline int exitCode_ = -1;
};

TEST_F(DemoCharts, EveryPackageReadsBackWhole) {
  ASSERT_EQ(exitCode_, 0) << testkit::ReadFile(*dir_ / "stderr.txt");
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  for (int code : kScaleCodes) {
    char folder[8];
    std::snprintf(folder, sizeof folder, "M%02d", code);
    int packages = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(Data()) / folder)) {
      SCOPED_TRACE(entry.path().string());
      ASSERT_EQ(entry.path().extension(), ".mpak") << "nothing else is left in a chart folder";
      const auto p = charts::ReadPackage(entry.path(), true);
      ASSERT_TRUE(p) << testkit::ReadFile(*dir_ / "Charts.log");
      ++packages;
      EXPECT_TRUE(charts::NameProblem(p->Header.Name).empty());
      EXPECT_EQ(charts::ScaleCodeOf(p->Header.Name), code);
      EXPECT_EQ(PackageFileName(p->Header.Name), entry.path().filename().string());
      EXPECT_LE(p->Width, 4096);
      EXPECT_LE(p->Height, 4096);
      ExpectTilesTileChart(*p);
      // A PNG of the same chart was asked for, the same size as the packed image.
      const std::string png = *dir_ / ("png/" + p->Header.Name.substr(0, p->Header.Name.size() - 4) + ".png");
      std::string why;
      const cv::Image image = cv::LoadPng(png, why);
      ASSERT_FALSE(image.Empty()) << why;
      EXPECT_EQ(image.Width(), p->Width);
      EXPECT_EQ(image.Height(), p->Height);
    }
    EXPECT_GT(packages, 0) << folder;
    if (code == 10) {
      EXPECT_EQ(packages, 1) << "one chart of the whole region";
    }
  }
}

TEST_F(DemoCharts, EveryFieldOfTheRegionLiesOnAChartOfEverySet) {
  ASSERT_EQ(exitCode_, 0);
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  ASSERT_EQ(charts::AuditCharts(Data()), 0);
  charts::Catalog catalog;
  ASSERT_EQ(charts::LoadMapData(Data(), catalog).ExitCode, 0);
  const common::NavDatabase db = navdb::DemoDatabase();
  int fields = 0;
  for (int i = 0; i < db.AirportCount; ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    const charts::Bounds& r = kDemoRegion;
    if (a.RefLatitude < r.South || a.RefLatitude > r.North || a.RefLongitude < r.West || a.RefLongitude > r.East) {
      continue;
    }
    ++fields;
    for (int set = 0; set < charts::UsedSets; ++set) {
      bool found = false;
      for (size_t k = 0; k < catalog.Sets[static_cast<size_t>(set)].size() && !found; ++k) {
        found = catalog.Sets[static_cast<size_t>(set)][k].Available &&
                charts::DoesMapContain(catalog, set, static_cast<int>(k), a.RefLatitude, a.RefLongitude);
      }
      EXPECT_TRUE(found) << a.Head.Ident << " in set " << set;
    }
  }
  EXPECT_GT(fields, 15);
  // The sets grow coarser: each set's charts cover more ground per pixel than the last.
  double last = 0;
  for (int set = 0; set < charts::UsedSets; ++set) {
    charts::MapRecord& r = catalog.Sets[static_cast<size_t>(set)].front();
    ASSERT_TRUE(charts::LoadRecordFromPackage(catalog, r));
    const double degreesPerPixel = (r.Chart.North - r.Chart.South) / r.Height;
    EXPECT_GT(degreesPerPixel, last * 1.5) << "set " << set;
    last = degreesPerPixel;
  }
}

TEST_F(DemoCharts, MappedPixelsShowWhatLiesThere) {
  ASSERT_EQ(exitCode_, 0);
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  ASSERT_EQ(charts::AuditCharts(Data()), 0);
  charts::Catalog catalog;
  ASSERT_EQ(charts::LoadMapData(Data(), catalog).ExitCode, 0);
  charts::MapRecord& whole = catalog.Sets[3].front();
  ASSERT_TRUE(charts::LoadRecordFromPackage(catalog, whole));
  const auto p = charts::ReadPackage(charts::PackagePath(catalog, whole), true);
  ASSERT_TRUE(p);
  struct Case {
    const char* what;
    double lat, lon;
    bool blue;
  };
  // Lake Pueblo's middle is water; open plains east of Colorado Springs are not.
  for (const Case& c : {Case{"Lake Pueblo", 38.262, -104.745, true}, Case{"plains", 38.60, -103.95, false}}) {
    int x = 0, y = 0;
    ASSERT_TRUE(charts::GetMapPoints(catalog, 3, 0, c.lat, c.lon, x, y)) << c.what;
    const cv::Rgba px = DecodedPixel(*p, x, y);
    const bool blue = px.b > px.r + 40 && px.b > 200;
    EXPECT_EQ(blue, c.blue) << c.what << " " << int(px.r) << "," << int(px.g) << "," << int(px.b);
  }
}

// Runways start at their thresholds, the database's runway position, and run their length
// along their heading: an aircraft lined up on 35R at Colorado Springs sits on its runway.
TEST_F(DemoCharts, RunwaysRunFromTheirThresholds) {
  ASSERT_EQ(exitCode_, 0);
  std::string why;
  const cv::Image chart = cv::LoadPng(*dir_ / "png/00KCOS.png", why);
  ASSERT_FALSE(chart.Empty()) << why;
  const common::NavDatabase db = navdb::DemoDatabase();
  const std::vector<ChartPlan> plans = DemoPlans(db);
  const auto found =
      std::find_if(plans.begin(), plans.end(), [](const ChartPlan& p) { return p.Name == "00KCOS.map"; });
  ASSERT_NE(found, plans.end());
  const ChartPlan& plan = *found;
  const auto pixel = [&](double lat, double lon) {
    const charts::Bounds& b = plan.Chart;
    return std::pair<int, int>{static_cast<int>((lon - b.West) / (b.East - b.West) * chart.Width()),
                               static_cast<int>((b.North - lat) / (b.North - b.South) * chart.Height())};
  };
  // Runway magenta within `radius` pixels.
  const auto runwayNear = [&](double lat, double lon, int radius) {
    const auto [x, y] = pixel(lat, lon);
    for (int v = y - radius; v <= y + radius; ++v)
      for (int u = x - radius; u <= x + radius; ++u) {
        const cv::Rgba p = cv::PixelAt(chart, u, v);
        if (p.r > 150 && p.g < 60 && p.b > 110) return true;
      }
    return false;
  };
  const common::AirportRecord* kcos = nullptr;
  for (int i = 0; i < db.AirportCount; ++i)
    if (std::string_view(db.Airports[static_cast<size_t>(i)].Head.Ident) == "KCOS")
      kcos = &db.Airports[static_cast<size_t>(i)];
  ASSERT_NE(kcos, nullptr);
  for (int k = 0; k < kcos->RunwayCount; ++k) {
    const common::RunwayEntry& rw = kcos->Runways[k];
    SCOPED_TRACE("runway " + std::to_string(k));
    const auto along = [&](double fraction) {
      const double nm = rw.Length / 6076.12 * fraction, h = rw.Heading * std::numbers::pi / 180;
      return std::pair<double, double>{
          rw.Latitude + nm * std::cos(h) / 60,
          rw.Longitude + nm * std::sin(h) / (60 * std::cos(rw.Latitude * std::numbers::pi / 180))};
    };
    for (const double inside : {0.05, 0.5, 0.95}) {
      const auto [lat, lon] = along(inside);
      EXPECT_TRUE(runwayNear(lat, lon, 2)) << inside << " of the way";
    }
    const auto [lat, lon] = along(-0.25);
    EXPECT_FALSE(runwayNear(lat, lon, 4)) << "a quarter length behind the threshold";
  }
  // The simulator stand-in's take-off position on 35R.
  EXPECT_TRUE(runwayNear(38.7885, -104.6968, 6));
}

// A pilot who turns the moving map's overlays off must not be left with symbols the chart
// paints but does not name: every airport, VOR and NDB a chart shows carries its ident there.
TEST_F(DemoCharts, EverySymbolAChartPaintsCarriesItsName) {
  ASSERT_EQ(exitCode_, 0);
  const common::NavDatabase db = navdb::DemoDatabase();
  struct Kind {
    cv::Rgb colour;
    int reach;  // pixels from the point where its symbol is sure to be coloured
  };
  const Kind airport{{176, 28, 140}, 3}, vor{{32, 82, 178}, 1}, ndb{{140, 60, 40}, 1};
  std::array<int, 4> painted{};
  for (const ChartPlan& plan : DemoPlans(db)) {
    SCOPED_TRACE(plan.Name);
    std::string why;
    const cv::Image chart = cv::LoadPng(*dir_ / ("png/" + plan.Name.substr(0, plan.Name.size() - 4) + ".png"), why);
    ASSERT_FALSE(chart.Empty()) << why;
    std::vector<std::string> named;
    for (const ChartName& n : ChartNames(plan, db))
      for (const std::string& w : Words(n.Text)) named.push_back(w);
    const auto check = [&](const char* ident, double lat, double lon, const Kind& kind) {
      const charts::Bounds& b = plan.Chart;
      const int x = static_cast<int>((lon - b.West) / (b.East - b.West) * chart.Width());
      const int y = static_cast<int>((b.North - lat) / (b.North - b.South) * chart.Height());
      if (x < 0 || y < 0 || x >= chart.Width() || y >= chart.Height()) return;
      bool shown = false;
      for (int v = y - kind.reach; v <= y + kind.reach; ++v)
        for (int u = x - kind.reach; u <= x + kind.reach; ++u) {
          const cv::Rgba p =
              cv::PixelAt(chart, std::clamp(u, 0, chart.Width() - 1), std::clamp(v, 0, chart.Height() - 1));
          shown = shown || (std::abs(p.r - kind.colour.r) < 12 && std::abs(p.g - kind.colour.g) < 12 &&
                            std::abs(p.b - kind.colour.b) < 12);
        }
      if (!shown) return;
      ++painted[static_cast<size_t>(plan.Set)];
      EXPECT_NE(std::find(named.begin(), named.end(), ident), named.end()) << ident << " painted without its name";
    };
    // A field whose runways may reach across another's point (Denver's) is not judged there.
    const auto crowded = [&](const common::AirportRecord& a) {
      for (int k = 0; k < db.AirportCount; ++k) {
        const auto& o = db.Airports[static_cast<size_t>(k)];
        if (&o != &a && std::hypot(o.RefLatitude - a.RefLatitude, o.RefLongitude - a.RefLongitude) < 0.15) return true;
      }
      return false;
    };
    for (int i = 0; i < db.AirportCount; ++i) {
      const auto& a = db.Airports[static_cast<size_t>(i)];
      if (!crowded(a)) check(a.Head.Ident, a.RefLatitude, a.RefLongitude, airport);
    }
    for (int i = 0; i < db.NavAidCount; ++i) {
      const auto& n = db.NavAids[static_cast<size_t>(i)];
      if (n.Kind == 1 || n.Kind == 3 || n.Kind == 7) check(n.Head.Ident, n.Head.Latitude, n.Head.Longitude, vor);
      if (n.Kind == 4) check(n.Head.Ident, n.Head.Latitude, n.Head.Longitude, ndb);
    }
  }
  // The sets where the overlays name no kind of place still show them on the chart.
  EXPECT_GT(painted[0], 0);
  EXPECT_GT(painted[3], 0);
}

TEST(ChartgenFrom, PackedImageComesBackTileByTile) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  // Three columns of two tiles, each tile its own colour.
  constexpr int kColumns = 3, kRows = 2;
  cv::Canvas c = cv::MakeCanvas(kColumns * 256, kRows * 256);
  auto colourOf = [](int column, int row) {
    return cv::Rgb{static_cast<uint8_t>(40 + column * 90), static_cast<uint8_t>(60 + row * 150), 128};
  };
  for (int column = 0; column < kColumns; ++column) {
    for (int row = 0; row < kRows; ++row) cv::FillRect(c, {column * 256, row * 256, 256, 256}, colourOf(column, row));
  }
  std::string why;
  ASSERT_TRUE(cv::WritePng(c, dir / "in.png", why)) << why;
  cv::Canvas odd = cv::MakeCanvas(300, 256);
  ASSERT_TRUE(cv::WritePng(odd, dir / "odd.png", why)) << why;

  struct Refusal {
    std::vector<std::string> args;
    const char* stderrText;
  };
  // OUT is the charts folder, as the README gives it: the package goes where the charts
  // program looks for it, M<code>/<name>.mpak.
  const std::string in = dir / "in.png", charts = dir / "Charts", out = charts + "/M05/05Test.mpak";
  const Refusal refusals[] = {
      {{"--from", in, "39", "38", "-105", "-104", "0xName.map", charts},
       "must start with its scale code 00, 01, 05 or 10"},
      {{"--from", in, "39", "38", "-105", "-104", "02Name.map", charts},
       "must start with its scale code 00, 01, 05 or 10"},
      {{"--from", in, "39", "38", "-105", "-104", "05", charts}, "unusable name 05.map: name too short"},
      {{"--from", in, "39", "38", "-105", "-104", "05My Field", charts}, "name with blanks"},
      {{"--from", in, "38", "39", "-105", "-104", "05Test.map", charts}, "unusable bounds"},
      {{"--from", in, "39", "38", "-104", "-105", "05Test.map", charts}, "unusable bounds"},
      {{"--from", in, "39", "38", "west", "-104", "05Test.map", charts}, "must be numbers"},
      {{"--from", dir / "odd.png", "39", "38", "-105", "-104", "05Test.map", charts},
       "not made of whole 256-pixel tiles"},
      {{"--from", dir / "missing.png", "39", "38", "-105", "-104", "05Test.map", charts}, "cannot open"},
      // A package the charts program would never find: another file name, another folder.
      {{"--from", in, "39", "38", "-105", "-104", "05Test.map", dir / "out.mpak"},
       "finds 05Test.map only as M05/05Test.mpak in its Charts folder"},
      {{"--from", in, "39", "38", "-105", "-104", "05Test.map", charts + "/M00/05Test.mpak"},
       "finds 05Test.map only as M05/05Test.mpak"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.stderrText);
    testkit::Process gen(CHARTGEN_PATH, r.args, dir.path());
    EXPECT_EQ(gen.Wait(60s), 1);
    EXPECT_NE(testkit::ReadFile(dir / "stderr.txt").find(r.stderrText), std::string::npos)
        << testkit::ReadFile(dir / "stderr.txt");
    EXPECT_FALSE(fs::exists(charts)) << "nothing written";
    EXPECT_FALSE(fs::exists(dir / "out.mpak"));
  }

  // The name without ".map" gets it: the catalogue drops a name's last four characters.
  testkit::Process gen(CHARTGEN_PATH, {"--from", in, "39.5", "38.5", "-105.25", "-104.0", "05Test", charts},
                       dir.path());
  EXPECT_TRUE(gen.WaitForLine(out, 60s)) << "the path written";
  ASSERT_EQ(gen.Wait(60s), 0) << testkit::ReadFile(dir / "stderr.txt");
  const auto p = charts::ReadPackage(out, true);
  ASSERT_TRUE(p) << testkit::ReadFile(dir / "Charts.log");
  // Catalogued under the name it was given, at the path the program reads.
  ASSERT_EQ(charts::AuditCharts(charts), 0);
  charts::Catalog catalog;
  ASSERT_EQ(charts::LoadMapData(charts, catalog).Maps, 1);
  ASSERT_EQ(catalog.Sets[2].size(), 1u);
  EXPECT_EQ(charts::PackagePath(catalog, catalog.Sets[2][0]), charts + "/M05/05Test.mpak");
  EXPECT_TRUE(catalog.Sets[2][0].Available);
  // The same package written again at its full path.
  testkit::Process again(CHARTGEN_PATH, {"--from", in, "39.5", "38.5", "-105.25", "-104.0", "05Test.map", out},
                         dir.path());
  ASSERT_EQ(again.Wait(60s), 0) << testkit::ReadFile(dir / "stderr.txt");
  EXPECT_EQ(p->Header.Name, "05Test.map");
  EXPECT_EQ(p->Header.Chart.North, 39.5);
  EXPECT_EQ(p->Header.Chart.South, 38.5);
  EXPECT_EQ(p->Header.Chart.West, -105.25);
  EXPECT_EQ(p->Header.Chart.East, -104.0);
  EXPECT_EQ(p->Width, kColumns * 256);
  EXPECT_EQ(p->Height, kRows * 256);
  ExpectTilesTileChart(*p);
  // The middle of each tile shows that tile's colour, within JPEG's error.
  std::string decodeWhy;
  const cv::Image image = cv::DecodeJpeg(p->Image, decodeWhy);
  ASSERT_FALSE(image.Empty()) << decodeWhy;
  for (size_t i = 0; i < p->Tiles.size(); ++i) {
    const charts::Bounds& t = p->Tiles[i];
    const int column = static_cast<int>(
        (t.West - p->Header.Chart.West) / (p->Header.Chart.East - p->Header.Chart.West) * kColumns + 0.5);
    const int row = static_cast<int>(
        (p->Header.Chart.North - t.North) / (p->Header.Chart.North - p->Header.Chart.South) * kRows + 0.5);
    const cv::Rgba px = cv::PixelAt(image, column * 256 + 128, row * 256 + 128);
    const cv::Rgb want = colourOf(column, row);
    EXPECT_NEAR(px.r, want.r, 6) << "tile " << i;
    EXPECT_NEAR(px.g, want.g, 6) << "tile " << i;
    EXPECT_NEAR(px.b, want.b, 6) << "tile " << i;
  }
}

TEST(ChartgenFrom, TileBoundsMeetExactly) {
  // Awkward bounds, where naive steps would leave gaps between tiles.
  const charts::Bounds chart{40.123456789, 37.1, -106.333333333, -103.7};
  const auto tiles = TileBounds(chart, 7, 9);
  ASSERT_EQ(tiles.size(), 63u);
  charts::Package p;
  p.Header.Chart = chart;
  p.Tiles = tiles;
  p.Width = 7 * 256;
  p.Height = 9 * 256;
  ExpectTilesTileChart(p);
}

}  // namespace
}  // namespace tools::chartgen

namespace tools::chartgen {
namespace {

bool Overlap(const ChartName& a, const charts::Rect& b) {
  return a.X < b.x + b.w && b.x < a.X + a.Width && a.Y < b.y + b.h && b.y < a.Y + a.Height;
}
bool Overlap(const ChartName& a, const ChartName& b) {
  return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

std::vector<charts::PlanLeg> Legs(const std::vector<charts::Place>& places) {
  std::vector<charts::PlanLeg> legs;
  for (const charts::Place& p : places) legs.push_back({p.Ident, p.Latitude, p.Longitude, 7});
  return legs;
}

// The names a pilot reads at each scale over the demo region: those the charts carry and
// those the moving map writes over them (its lists with every option on or all off, a
// flight plan, traffic), in a 600-pixel window at many places on every chart. No name may
// cover another or a status bar, none may be cut at the bezel, and none may show twice.
TEST(ChartNames, NoNameCoversAnotherOrShowsTwiceAtAnyScale) {
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  const common::NavDatabase db = navdb::DemoDatabase();
  std::vector<charts::Place> airports, navaids, waypoints;
  for (int i = 0; i < db.AirportCount; ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    airports.push_back({a.Head.Ident, a.RefLatitude, a.RefLongitude});
  }
  for (int i = 0; i < db.NavAidCount; ++i) {
    const auto& n = db.NavAids[static_cast<size_t>(i)];
    navaids.push_back({n.Head.Ident, n.Head.Latitude, n.Head.Longitude});
  }
  for (int i = 0; i < db.WaypointCount; ++i) {
    const auto& w = db.Waypoints[static_cast<size_t>(i)];
    waypoints.push_back({w.Head.Ident, w.Head.Latitude, w.Head.Longitude});
  }
  const auto find = [](const std::vector<charts::Place>& list, std::string_view ident) {
    return *std::find_if(list.begin(), list.end(), [&](const charts::Place& p) { return p.Ident == ident; });
  };
  // The README's route, airport to airport; then every waypoint of the demo, a plan (of
  // fewer than 30 legs) at a time.
  std::vector<std::vector<charts::PlanLeg>> plans{{}};
  plans.push_back(Legs({find(airports, "KCOS"), find(waypoints, "ADANE"), find(waypoints, "RAMAH"),
                        find(waypoints, "YODER"), find(waypoints, "DIANE"), find(airports, "KPUB")}));
  for (size_t i = 0; i < waypoints.size(); i += 29)
    plans.push_back(Legs({waypoints.begin() + static_cast<std::ptrdiff_t>(i),
                          waypoints.begin() + static_cast<std::ptrdiff_t>(std::min(i + 29, waypoints.size()))}));
  // Traffic a little off every airport and navaid, where names crowd.
  std::vector<charts::TrafficTarget> traffic;
  for (const auto* list : {&airports, &navaids})
    for (const charts::Place& p : *list)
      traffic.push_back({static_cast<uint32_t>(traffic.size() + 1), "TFC" + std::to_string(traffic.size() + 1),
                         p.Latitude + 0.004, p.Longitude - 0.006});

  int frames = 0, overlayNames = 0;
  std::array<int, 3> kinds{};
  std::array<int, 4> chartNamesSeen{};
  for (const ChartPlan& plan : DemoPlans(db)) {
    SCOPED_TRACE(plan.Name);
    const std::vector<ChartName> names = ChartNames(plan, db);
    ASSERT_FALSE(names.empty());
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t k = i + 1; k < names.size(); ++k)
        EXPECT_FALSE(Overlap(names[i], names[k])) << "\"" << names[i].Text << "\" and \"" << names[k].Text << "\"";

    // The chart as the selection holds it once loaded.
    charts::Selection sel;
    charts::MapRecord r;
    r.Chart = plan.Chart;
    r.Set = plan.Set;
    r.Index = 0;
    r.Tiles = TileBounds(plan.Chart, plan.Columns, plan.Rows);
    r.Width = plan.Columns * charts::TilePixels;
    r.Height = plan.Rows * charts::TilePixels;
    r.Rows = plan.Rows;
    r.Columns = plan.Columns;
    r.Available = r.Loaded = true;
    sel.Maps.Sets[static_cast<size_t>(plan.Set)] = {r};
    sel.CurrentSet = plan.Set;
    sel.CurrentIndex = 0;
    const int margin = charts::BezelMarginFor(600);
    sel.BezelMargin = margin;

    charts::FrameInputs in;
    in.ClientWidth = in.ClientHeight = 600;
    in.ChartImage = in.Bezel = true;
    in.Linked = in.InterfaceConnected = in.SimConnected = true;
    in.Airports = airports;
    in.Navaids = navaids;
    in.Waypoints = waypoints;
    in.Airborne = in.Ground = traffic;
    in.PlanVersion = 7;
    for (const bool options : {true, false}) {
      in.Captain = {options, options, options};
      for (const std::vector<charts::PlanLeg>& route : plans) {
        in.Plan = route;
        constexpr int kSteps = 6;
        for (int row = 0; row < kSteps; ++row) {
          for (int column = 0; column < kSteps; ++column) {
            const charts::Bounds& b = plan.Chart;
            in.Latitude = b.North - (b.North - b.South) * (row + 0.5) / kSteps;
            in.Longitude = b.West + (b.East - b.West) * (column + 0.5) / kSteps;
            charts::FrameState state;
            const charts::FrameLayout f = charts::LayOutFrame(sel, in, state);
            ASSERT_EQ(f.Kind, charts::FrameKind::Chart);
            ++frames;
            // The chart's names as they land in this frame.
            const int dx = f.ChartDestX - f.ChartSource.x, dy = f.ChartDestY - f.ChartSource.y;
            std::vector<ChartName> shown;
            for (ChartName n : names) {
              n.X += dx, n.Y += dy;
              if (Overlap(n, f.View)) shown.push_back(n);
            }
            chartNamesSeen[static_cast<size_t>(plan.Set)] += static_cast<int>(shown.size());
            const charts::Rect opening{f.View.x + margin, f.View.y + margin, f.View.w - 2 * margin,
                                       f.View.h - 2 * margin};
            for (size_t i = 0; i < f.Labels.size(); ++i) {
              const charts::LabelMark& l = f.Labels[i];
              const ChartName box{l.Text, double(l.Box.x), double(l.Box.y), double(l.Box.w), double(l.Box.h)};
              ++overlayNames;
              ++kinds[static_cast<size_t>(l.Kind)];
              EXPECT_EQ(l.Box.w, static_cast<int>(l.Text.size()) * charts::LabelCharWidth) << l.Text << " cut";
              EXPECT_TRUE(l.Box.x >= opening.x && l.Box.y >= opening.y && l.Box.x + l.Box.w <= opening.x + opening.w &&
                          l.Box.y + l.Box.h <= opening.y + opening.h)
                  << l.Text << " reaches under the bezel";
              EXPECT_FALSE(Overlap(box, f.TopBar) || Overlap(box, f.BottomBar)) << l.Text << " under a status bar";
              for (size_t k = i + 1; k < f.Labels.size(); ++k) {
                EXPECT_FALSE(Overlap(box, f.Labels[k].Box)) << l.Text << " and " << f.Labels[k].Text;
                EXPECT_NE(l.Text, f.Labels[k].Text) << "written twice";
              }
              for (const ChartName& n : shown) {
                // Traffic moves: its callsign, on a pale backing, may cross a chart's name.
                if (l.Kind != charts::LabelKind::Traffic) {
                  EXPECT_FALSE(Overlap(n, l.Box)) << "overlay " << l.Text << " over the chart's \"" << n.Text << "\"";
                }
                for (const std::string& word : Words(n.Text))
                  EXPECT_NE(word, l.Text) << "shown twice: on the chart (\"" << n.Text << "\") and over it";
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(frames, 1000);
  EXPECT_GT(overlayNames, 1000) << "the overlays did write names";
  for (int kind = 0; kind < 3; ++kind) EXPECT_GT(kinds[static_cast<size_t>(kind)], 100) << "label kind " << kind;
  for (int set = 0; set < 4; ++set) EXPECT_GT(chartNamesSeen[static_cast<size_t>(set)], 0) << set;
}

}  // namespace
}  // namespace tools::chartgen

namespace {
// Measuring names loads fonts; their caches are freed once every test has run, so that the
// leak checker sees only real leaks.
struct FontCaches : ::testing::Environment {
  void TearDown() override { platform::canvas::ReleaseFontCaches(); }
};
[[maybe_unused]] ::testing::Environment* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCaches);
}  // namespace
