// The charts window in the suite: simhost parked at Colorado Springs, hubkeeper and orvane
// in a network namespace of the test's own, and atlasview headless beside them over the
// demo charts, photographed through its control channel. Keys 1-4 reach the hub as the map scale, the position picks
// the chart the catalogue says, the aircraft sits where the chart's mapping puts it, and a plan sent by the control
// unit's driver shows on the chart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cdu/plan.h"
#include "charts/catalog.h"
#include "common/catalogue.h"
#include "common/navdata.h"
#include "platform/canvas/canvas.h"
#include "platform/gfx/renderer.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace fs = std::filesystem;
namespace gfx = platform::gfx;

namespace {

constexpr int kSize = 600;
constexpr int kMargin = 3;  // the frame's margin on each side
constexpr auto kTimeout = 60s;
constexpr uint32_t kLatitudeOffset = 0x0560, kLongitudeOffset = 0x0568, kHeadingOffset = 0x0580;
const std::vector<std::string> kRoute = {"KCOS", "ADANE", "RAMAH", "YODER", "DIANE", "KPUB"};

bool Contains(const std::string& path, const std::string& text) {
  return testkit::ReadFile(path).find(text) != std::string::npos;
}

gfx::Rgba8 At(const gfx::Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The aircraft's yellow, blended over the chart at the symbol's constant alpha.
bool IsAircraft(gfx::Rgba8 p) { return p.r > 190 && p.g > 150 && p.b < 90; }
bool IsMagenta(gfx::Rgba8 p) { return p.r > 190 && p.b > 190 && p.g < 90; }

struct Blob {
  int count = 0;
  double x = 0, y = 0;  // centroid
};

template <class Test>
Blob Find(const gfx::Image& image, int cx, int cy, int radius, Test test) {
  Blob b;
  for (int y = std::max(0, cy - radius); y <= std::min(image.height - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(image.width - 1, cx + radius); ++x)
      if (test(At(image, x, y))) {
        ++b.count;
        b.x += x;
        b.y += y;
      }
  if (b.count > 0) b.x /= b.count, b.y /= b.count;
  return b;
}

// simhost's 64-bit position fields, in degrees.
double Latitude(testkit::SimControl& sim) {
  return double(sim.Get<int64_t>(kLatitudeOffset)) * 90.0 / (10001750.0 * 65536.0 * 65536.0);
}
double Longitude(testkit::SimControl& sim) {
  return double(sim.Get<int64_t>(kLongitudeOffset)) * 360.0 / (65536.0 * 65536.0 * 65536.0 * 65536.0);
}

double TrueHeading(testkit::SimControl& sim) {
  return double(sim.Get<uint32_t>(kHeadingOffset)) * 360.0 / 4294967296.0;
}

// Where the aircraft symbol's yellow should gather on the frame for the aircraft pixel
// (x, y): the symbol is centred there at a fifth of its size and turned by the heading, and
// its yellow lies a little off the image's centre.
std::pair<double, double> ExpectedYellow(int x, int y, double heading) {
  const std::optional<gfx::Image> art = gfx::ReadPng(CHART_ART_DIR "/Airplane.png");
  EXPECT_TRUE(art);
  if (!art) return {x, y};
  Blob b =
      Find(*art, art->width / 2, art->height / 2, art->width, [](gfx::Rgba8 p) { return p.a > 128 && IsAircraft(p); });
  const double ox = (b.x + 0.5 - art->width / 2.0) / 5, oy = (b.y + 0.5 - art->height / 2.0) / 5;
  const double t = heading * std::numbers::pi / 180;
  return {x + ox * std::cos(t) - oy * std::sin(t), y + ox * std::sin(t) + oy * std::cos(t)};
}

class AtlasviewE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartSim({"--scenario", scenario}));
    ASSERT_TRUE(cast->StartHub());
    cast->StartOrvane();

    // The charts program's folder: its parameter file, the demo database, the demo charts
    // and the symbol art.
    testkit::MakeDirectory(Maps());
    testkit::WriteFile(Maps() + "/QelMaps.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n"
                       "debug mapselection\n");
    ASSERT_TRUE(tools::navdb::WriteNavDatabase(Maps() + "/QelData.dat", tools::navdb::DemoDatabase()));
    Process chartgen(CHARTGEN_PATH, {Charts()}, Maps());
    ASSERT_TRUE(chartgen.Wait(kTimeout).value_or(-1) == 0);
    for (const auto& art : fs::directory_iterator(CHART_ART_DIR))
      fs::copy_file(art.path(), fs::path(Charts()) / art.path().filename());
  }
  void TearDown() override {
    driver.reset();
    atlas.reset();
    cast.reset();
  }

  std::string Maps() const { return dir / "maps"; }
  std::string Charts() const { return dir / "maps/Charts"; }
  std::string Log() const { return dir / "maps/Maps.log"; }

  void StartAtlas() {
    const std::string root = std::getenv("QEL_ROOT");  // the scratch folder's, for the others
    setenv("QEL_ROOT", Maps().c_str(), 1);
    setenv("QEL_HEADLESS", "1", 1);
    setenv("QEL_CONTROL", (Maps() + "/control").c_str(), 1);
    atlas = std::make_unique<Process>(ATLASVIEW_PATH, std::vector<std::string>{}, Maps());
    unsetenv("QEL_CONTROL");
    setenv("QEL_ROOT", root.c_str(), 1);
    // Connected (it joins the network first) and its catalogue built.
    ASSERT_TRUE(WaitUntil(
        [&] { return Contains(Log(), "Connected to Hubkeeper") && Contains(Log(), "Chart list initialized"); },
        kTimeout))
        << testkit::ReadFile(Log());
  }
  // The program started beside the simulator stand-in, which is then held where it stands.
  void StartParked() {
    StartAtlas();
    testkit::SimControl sim(9190);
    ASSERT_EQ(sim.Ask("freeze on"), "ok");
    lat = Latitude(sim), lon = Longitude(sim), heading = TrueHeading(sim);
  }
  void Control(const std::string& line) {
    std::ofstream fifo(Maps() + "/control");
    fifo << line << '\n';
  }
  std::optional<gfx::Image> Dump(const std::string& name) {
    const std::string path = Maps() + "/" + name;
    Control("dump " + path);
    if (!WaitUntil([&] { return testkit::DumpWritten(testkit::ReadFile(Log()), path); }, kTimeout)) return std::nullopt;
    return gfx::ReadPng(path);
  }
  // The scale the selection steps use, from the log's "mapselection" lines after `from`:
  // the last of at least three. The hub echoes the scale to this node at every relay, so a
  // value it had not taken would be gone again within a step.
  std::optional<int> HeldScale(std::size_t from) {
    const std::string log = testkit::ReadFile(Log());
    constexpr std::string_view line = "Update() - Desired Map Scale: ";
    int seen = 0, last = -1;
    for (auto at = log.find(line, from); at != std::string::npos; at = log.find(line, at + 1), ++seen)
      last = std::atoi(log.c_str() + at + line.size());
    if (seen < 3) return std::nullopt;
    return last;
  }
  bool ScaleHeld(int scale, std::size_t from) {
    return WaitUntil([&] { return HeldScale(from) == scale; }, kTimeout);
  }

  // The chart the catalogue gives for a desired scale at a position, as the program's view
  // and bezel see it: the set and the package's path.
  std::pair<int, int> ExpectedChart(charts::Selection& sel, int desired, double lat, double lon) {
    for (int set = desired; set < charts::UsedSets; ++set)
      if (const int index = charts::FindMap(sel, set, lat, lon, "test"); index >= 0) return {set, index};
    return {-1, -1};
  }

  // The aircraft's place and the view around it, as the program works them out; the
  // pixel of the symbol's centre on the frame.
  std::pair<int, int> AircraftPixel(charts::Selection& sel, int set, int index, double lat, double lon) {
    int x = 0, y = 0, dx = 0, dy = 0;
    EXPECT_TRUE(charts::GetMapPoints(sel.Maps, set, index, lat, lon, x, y));
    EXPECT_TRUE(charts::MapPointsToScreenPixels(sel, *charts::GetMapRecord(sel.Maps, set, index), x, y, dx, dy));
    return {kMargin + sel.ViewWidth / 2 + dx, kMargin + sel.ViewHeight / 2 + dy};
  }
  // Waits for a frame with the aircraft's yellow where it belongs.
  void ExpectAircraftAt(int x, int y, const std::string& name) {
    const auto [ex, ey] = ExpectedYellow(x, y, heading);
    std::optional<gfx::Image> frame;
    Blob plane;
    ASSERT_TRUE(WaitUntil(
        [&] {
          frame = Dump(name);
          if (!frame) return false;
          plane = Find(*frame, x, y, 16, IsAircraft);
          return plane.count >= 12;
        },
        kTimeout))
        << "aircraft pixels near " << x << "," << y << ": " << plane.count;
    EXPECT_NEAR(plane.x, ex, 2.0) << name;
    EXPECT_NEAR(plane.y, ey, 2.0) << name;
  }
  void CatalogueAsShown(charts::Selection& sel) {
    EXPECT_GT(charts::LoadMapData(Charts(), sel.Maps).Maps, 0);
    sel.Bezel = true;
    sel.ViewWidth = sel.ViewHeight = kSize - 2 * kMargin;
    sel.BezelMargin = charts::BezelMarginFor(kSize);
  }

  std::string scenario = SCENARIO_DIR "/cos-runway.txt";
  double lat = 0, lon = 0, heading = 0;  // where the simulator holds the aircraft
  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> atlas, driver;
};

// Killed outright and started again, the charts are back at the hub and drawing within ten
// seconds, whatever the splash holds, and the killed run's log is kept beside the new one.
TEST_F(AtlasviewE2E, KilledAndStartedAgainItIsBackWithinTenSecondsWithTheOldLogKept) {
  StartAtlas();
  const std::string client = "New Client: Charts 1\n";
  const auto clients = [&] {
    const std::string log = cast->HubLog();
    std::size_t n = 0;
    for (auto at = log.find(client); at != std::string::npos; at = log.find(client, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return clients() == 1; }, kTimeout)) << cast->HubLog();
  const std::size_t before = clients();
  atlas.reset();  // killed
  const auto start = std::chrono::steady_clock::now();
  StartAtlas();
  EXPECT_TRUE(WaitUntil([&] { return clients() > before; }, 10s)) << cast->HubLog();
  const auto registered = std::chrono::steady_clock::now() - start;
  EXPECT_LE(registered, 10s);
  EXPECT_TRUE(Dump("back.png").has_value());
  const auto drawing = std::chrono::steady_clock::now() - start;
  EXPECT_LE(drawing, 10s);
  std::printf("back: registered after %.2f s, drawing after %.2f s\n",
              std::chrono::duration<double>(registered).count(), std::chrono::duration<double>(drawing).count());
  EXPECT_TRUE(Contains(Log() + ".1", "Connected to Hubkeeper")) << "the killed run's log";
}

TEST_F(AtlasviewE2E, KeysSetTheScaleThroughTheHubAndTheAircraftSitsWhereTheChartPutsIt) {
  ASSERT_NO_FATAL_FAILURE(StartParked());
  ASSERT_NEAR(lat, 38.79, 0.05);
  charts::Selection sel;
  CatalogueAsShown(sel);

  const std::array<const char*, 4> folders{"/M00/", "/M01/", "/M05/", "/M10/"};
  // From the coarsest scale to the finest, so the last differs from the default.
  for (int key = 4; key >= 1; --key) {
    const int desired = key - 1;
    const std::size_t logBefore = testkit::ReadFile(Log()).size();
    Control("press " + std::to_string('0' + key));
    ASSERT_TRUE(ScaleHeld(desired, logBefore)) << "key " << key;

    const auto [set, index] = ExpectedChart(sel, desired, lat, lon);
    ASSERT_GE(set, 0) << "no demo chart holds the position at scale " << desired;
    if (desired == 0) {
      EXPECT_EQ(set, 0) << "the airport's own chart";
    }
    const std::string loading =
        "Loading Map: " + charts::PackagePath(sel.Maps, *charts::GetMapRecord(sel.Maps, set, index)) +
        " Caller: UpdateChartPosition(1)";
    // The step after the key keeps that chart (loaded now, or earlier when it is also the
    // coarser fall-back of another scale).
    const std::string current =
        "Update() - Desired Map Scale: " + std::to_string(desired) + "  Current Map Scale " + std::to_string(set);
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::string log = testkit::ReadFile(Log());
          return log.find(current, logBefore) != std::string::npos && log.find(loading) != std::string::npos;
        },
        kTimeout))
        << "expected " << loading << "\n"
        << testkit::ReadFile(Log()).substr(logBefore);
    EXPECT_NE(loading.find(folders[std::size_t(set)]), std::string::npos);

    // The aircraft: the chart's pixel of the position, the view placed around it.
    const auto [ax, ay] = AircraftPixel(sel, set, index, lat, lon);
    ExpectAircraftAt(ax, ay, "scale" + std::to_string(key) + ".png");
  }

  // The hub keeps the last scale: a new copy of the program starts with it (the variable's
  // own default is 3).
  atlas.reset();
  fs::remove(Log());
  StartAtlas();
  const std::size_t connected = testkit::ReadFile(Log()).find("Connected to Hubkeeper");
  EXPECT_TRUE(ScaleHeld(0, connected)) << testkit::ReadFile(Log());
}

TEST_F(AtlasviewE2E, APlanFromTheControlUnitShowsAsPointsOnTheChart) {
  ASSERT_NO_FATAL_FAILURE(StartParked());
  const std::size_t logBefore = testkit::ReadFile(Log()).size();
  Control("press " + std::to_string('4'));  // the region's chart: the route fits
  ASSERT_TRUE(ScaleHeld(3, logBefore));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string log = testkit::ReadFile(Log());
        // The last chart chosen, not a candidate's probe.
        const auto at = log.rfind("Caller: UpdateChartPosition(1)");
        if (at == std::string::npos) return false;
        const auto line = log.rfind("Loading Map: ", at);
        return log.substr(line, at - line).find("/M10/") != std::string::npos;
      },
      kTimeout))
      << testkit::ReadFile(Log());
  std::optional<gfx::Image> before;
  ASSERT_TRUE(WaitUntil([&] { return (before = Dump("before.png")).has_value(); }, kTimeout));

  testkit::MakeDirectory(dir / "cdu");
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "cdu/QelData.dat", tools::navdb::DemoDatabase()));
  std::vector<std::string> args = {"-ip", "127.0.0.1", "-mask", "255.0.0.0"};
  args.insert(args.end(), kRoute.begin(), kRoute.end());
  driver = std::make_unique<Process>(PLANDRIVER_PATH, args, dir / "cdu");
  ASSERT_TRUE(driver->WaitForLine("sent leg " + std::to_string(kRoute.size() - 1) + " KPUB", kTimeout));

  // Where each point belongs on the frame, from the catalogue and the chart shown.
  charts::Selection sel;
  CatalogueAsShown(sel);
  const auto [set, index] = ExpectedChart(sel, 3, lat, lon);
  ASSERT_EQ(set, 3);
  const charts::MapRecord& record = *charts::GetMapRecord(sel.Maps, set, index);
  int x = 0, y = 0, dx = 0, dy = 0;
  ASSERT_TRUE(charts::GetMapPoints(sel.Maps, set, index, lat, lon, x, y));
  ASSERT_TRUE(charts::MapPointsToScreenPixels(sel, record, x, y, dx, dy));
  const int originX = x - sel.ViewWidth / 2 - kMargin, originY = y - sel.ViewHeight / 2 - kMargin;

  std::FILE* file = std::fopen((dir / "cdu/QelData.dat").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(common::ReadNavData(file, common::NavData).exitCode, 0);
  std::fclose(file);
  struct Mark {
    std::string ident;
    int x, y;
  };
  std::vector<Mark> marks;
  for (const std::string& ident : kRoute) {
    const std::optional<cdu::NavPoint> point = cdu::FindNavPoint(ident);
    ASSERT_TRUE(point) << ident;
    int px = 0, py = 0;
    if (!charts::GetMapPoints(sel.Maps, set, index, point->latitude, point->longitude, px, py)) continue;
    px -= originX, py -= originY;
    // Points inside the bezel's opening, clear of the two status bars.
    const int inner = charts::BezelMarginFor(kSize) + 10;
    if (px < inner || py < inner || px > kSize - inner || py > kSize - inner) continue;
    if (py < 100 || py > kSize - 100) continue;
    marks.push_back({ident, px, py});
  }
  ASSERT_GE(marks.size(), 2u) << "the route should cross the view";

  std::optional<gfx::Image> after;
  std::string missing;
  ASSERT_TRUE(WaitUntil(
      [&] {
        after = Dump("after.png");
        if (!after) return false;
        missing.clear();
        for (const Mark& m : marks)
          if (Find(*after, m.x, m.y, 8, IsMagenta).count < Find(*before, m.x, m.y, 8, IsMagenta).count + 8)
            missing += " " + m.ident;
        return missing.empty();
      },
      kTimeout))
      << "no plan mark at" << missing;
}

// A chart of one's own, made as the README says (`chartgen --from IMAGE.png N S W E NAME
// CHARTS`, the name without ".map") into a charts folder holding no other: the program
// catalogues it under its whole name, loads it at its scale and draws it round the aircraft.
TEST_F(AtlasviewE2E, AChartOfOnesOwnMadeAsTheReadmeSaysIsLoadedAndShown) {
  for (const char* set : {"M00", "M01", "M05", "M10"}) fs::remove_all(Charts() + "/" + set);
  namespace cv = platform::canvas;
  const cv::Rgb blue{20, 60, 200};
  cv::Canvas picture = cv::MakeCanvas(1024, 1024);
  cv::FillRect(picture, {0, 0, 1024, 1024}, blue);
  std::string why;
  ASSERT_TRUE(cv::WritePng(picture, dir / "my-airport.png", why)) << why;
  Process chartgen(CHARTGEN_PATH,
                   {"--from", dir / "my-airport.png", "38.95", "38.65", "-104.90", "-104.50", "00MyAirport", Charts()},
                   dir.path());
  ASSERT_EQ(chartgen.Wait(kTimeout), 0) << testkit::ReadFile(dir / "stderr.txt");

  ASSERT_NO_FATAL_FAILURE(StartParked());
  EXPECT_TRUE(Contains(Charts() + "/Catalog.txt", " 00MyAirport\n")) << testkit::ReadFile(Charts() + "/Catalog.txt");
  const std::size_t logBefore = testkit::ReadFile(Log()).size();
  Control("press " + std::to_string('1'));
  ASSERT_TRUE(ScaleHeld(0, logBefore));
  ASSERT_TRUE(
      WaitUntil([&] { return Contains(Log(), "Loading Map: " + Charts() + "/M00/00MyAirport.mpak"); }, kTimeout))
      << testkit::ReadFile(Log());
  // The frame shows the picture: most of it the picture's blue, around the overlays.
  std::optional<gfx::Image> frame;
  int shown = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        frame = Dump("own.png");
        if (!frame) return false;
        shown = 0;
        for (int y = 0; y < frame->height; ++y)
          for (int x = 0; x < frame->width; ++x) {
            const gfx::Rgba8 p = At(*frame, x, y);
            shown += std::abs(p.r - blue.r) < 12 && std::abs(p.g - blue.g) < 12 && std::abs(p.b - blue.b) < 12;
          }
        return shown > frame->width * frame->height / 2;
      },
      kTimeout))
      << shown << " of the frame's pixels show the chart";
}

// Parked near the region's south-east corner: the region's chart cannot centre the view
// on the aircraft, which sits off the centre by what the mapping says.
class AtlasviewCornerE2E : public AtlasviewE2E {
 protected:
  void SetUp() override {
    scenario = dir / "corner.txt";
    testkit::WriteFile(scenario, "latitude 37.62\nlongitude -103.15\nheading 90\non_ground true\n");
    AtlasviewE2E::SetUp();
  }
};

TEST_F(AtlasviewCornerE2E, NearTheRegionsEdgeTheAircraftLeavesTheCentre) {
  ASSERT_NO_FATAL_FAILURE(StartParked());
  ASSERT_NEAR(lat, 37.62, 0.01);
  const std::size_t logBefore = testkit::ReadFile(Log()).size();
  Control("press " + std::to_string('4'));
  ASSERT_TRUE(ScaleHeld(3, logBefore));
  charts::Selection sel;
  CatalogueAsShown(sel);
  const auto [set, index] = ExpectedChart(sel, 3, lat, lon);
  ASSERT_EQ(set, 3);
  const auto [ax, ay] = AircraftPixel(sel, set, index, lat, lon);
  EXPECT_GT(ax - kSize / 2, 100) << "east of the centre";
  EXPECT_GT(ay - kSize / 2, 100) << "south of the centre";
  ExpectAircraftAt(ax, ay, "corner.png");
}

}  // namespace
