// The navigation displays in flight, for end-to-end tests: simhost, hubkeeper and orvane in
// a network namespace of the test's own, mapscope (and mapscopefo) headless beside them with
// the painted pack and the demo database, the captain's photographed through its control
// channel, and a node in the plug-in module's place (node 23) that sets the EFIS selectors,
// mode and range as the module does and reads back what the hub sends that node (the
// traffic alert counter among it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/navmath.h"
#include "navigation/side.h"
#include "platform/gfx/renderer.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace ndtest {

using namespace std::chrono_literals;
namespace gfx = platform::gfx;

inline constexpr int kSize = 600;
// Generous: other suites build and test on the same cores.
inline constexpr auto kWait = 60s;

inline gfx::Rgba8 At(const gfx::Image& image, int x, int row) {
  const std::uint8_t* p = &image.rgba[(std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Colour classes by hue, so that the soft edges of a symbol count with its body.
inline bool IsCyan(gfx::Rgba8 p) { return p.g > 150 && p.b > 150 && p.r < 110; }
inline bool IsWhite(gfx::Rgba8 p) { return p.r > 170 && p.g > 170 && p.b > 170; }
inline bool IsAmber(gfx::Rgba8 p) { return p.r > 150 && p.g > 0.55 * p.r && p.g < 0.78 * p.r && p.b < 0.25 * p.r; }
inline bool IsRed(gfx::Rgba8 p) { return p.r > 150 && p.g < 0.3 * p.r && p.b < 0.3 * p.r; }

// Pixels of a class within `radius` of (x, y), y up from the bottom as the display places.
template <typename Class>
int CountNear(const gfx::Image& frame, double x, double y, double radius, Class isClass) {
  int count = 0;
  for (int row = 0; row < frame.height; ++row)
    for (int px = 0; px < frame.width; ++px) {
      const double dx = px + 0.5 - x, dy = (frame.height - row - 0.5) - y;
      if (dx * dx + dy * dy <= radius * radius && isClass(At(frame, px, row))) ++count;
    }
  return count;
}

// ---- the route, as a plan page shows it

inline bool IsMagenta(gfx::Rgba8 p) { return p.r > 170 && p.b > 170 && p.g < 60; }

struct LegPoint {
  const char* ident;
  double latitude, longitude;  // as the demo database has them
};
// Out of Colorado Springs north to ADANE, east, and south to Pueblo: five legs.
inline constexpr std::array<LegPoint, 5> kPlan{{{"KCOS", 38.8058, -104.7008},
                                                {"ADANE", 39.1250, -104.6920},
                                                {"RAMAH", 39.1200, -104.1600},
                                                {"YODER", 38.8500, -104.2200},
                                                {"KPUB", 38.2891, -104.4966}}};

// Where the plan page, north up at 40 NM, puts a point: about the centred leg at the
// centre of its circles, (0.5 w, 0.5 h), 0.35 h for the range. Column and row of the picture.
inline std::pair<double, double> PlanSpot(const LegPoint& centre, const LegPoint& at) {
  const double d = common::CalcDistance(centre.latitude, centre.longitude, at.latitude, at.longitude);
  const double b =
      common::CalcBearing(centre.latitude, centre.longitude, at.latitude, at.longitude) * std::numbers::pi / 180.0;
  const double r = d / 40.0 * 0.35 * kSize;
  return {0.5 * kSize + std::sin(b) * r, kSize - (0.5 * kSize + std::cos(b) * r)};
}

// Whether the line between two points is drawn in a colour: a pixel of it within two of
// each of the places a third, a half and two thirds of the way.
inline bool LegDrawn(const gfx::Image& frame, std::pair<double, double> a, std::pair<double, double> b,
                     bool (*colour)(gfx::Rgba8)) {
  for (double t : {0.33, 0.5, 0.67}) {
    const int x = int(std::lround(a.first + (b.first - a.first) * t));
    const int row = int(std::lround(a.second + (b.second - a.second) * t));
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy)
      for (int dx = -2; dx <= 2 && !found; ++dx) found = colour(At(frame, x + dx, row + dy));
    if (!found) return false;
  }
  return true;
}

// The white pixels where the plan page at 40 NM writes a point's name: right-aligned,
// ending 0.026 w left of the point, 0.027 h below it, 0.017 of the width high (600 x 600);
// or, where a leg or another text takes that place, mirrored right of the point, above it,
// or level with it. The most of them.
inline int LabelInk(const gfx::Image& frame, std::pair<double, double> point) {
  int most = 0;
  for (const int side : {-1, 1})
    for (const double down : {0.027, -0.027, 0.0}) {
      const int near = int(point.first + side * 0.026 * kSize);
      const int left = side < 0 ? near - 45 : near - 4, right = side < 0 ? near + 4 : near + 45;
      const int row = int(point.second + down * kSize);
      int count = 0;
      for (int y = row - 4; y <= row + 4; ++y)
        for (int x = left; x <= right; ++x)
          if (x >= 0 && y >= 0 && x < frame.width && y < frame.height && IsWhite(At(frame, x, y))) ++count;
      most = std::max(most, count);
    }
  return most;
}
inline constexpr int kLabelInk = 60;  // a name gives some 160, the route alone under 15

class NdInFlight : public ::testing::Test {
 protected:
  static constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
  static constexpr int kPanelNode = 23;
  static constexpr const char* kPanelPort = "9034";

  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartSim(SimArguments()));
    ASSERT_TRUE(cast->StartHub());
    cast->StartOrvane();
    setenv("QEL_HEADLESS", "1", 1);
  }
  // What simhost is started with besides the rate (a scenario, say).
  virtual std::vector<std::string> SimArguments() const { return {}; }
  void TearDown() override {
    unsetenv("QEL_HEADLESS");
    unit.reset();
    panel.reset();
    captain.reset();
    firstOfficer.reset();
    cast.reset();
  }

  // A display in a folder of its own: its parameter file on loopback with `extra` lines
  // after, the demo database and the painted pack; its control channel in the folder.
  std::unique_ptr<testkit::Process> StartDisplay(const char* program, const navigation::Side& side,
                                                 const std::string& extra = {}) {
    const std::string where = dir / side.mainParmFile;
    testkit::MakeDirectory(where);
    testkit::WriteFile(
        where + "/" + side.mainParmFile + ".cfg",
        "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n" + extra);
    EXPECT_TRUE(tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase()));
    std::filesystem::copy_file(std::filesystem::path(ND_PACK_DIR) / side.pack, where + "/" + side.pack);
    setenv("QEL_CONTROL", (where + "/control").c_str(), 1);
    auto p = std::make_unique<testkit::Process>(program, std::vector<std::string>{"-rx"}, where);
    unsetenv("QEL_CONTROL");
    return p;
  }
  // The captain's display, once it is connected to the hub.
  void StartCaptain(const std::string& extra = {}) {
    captain = StartDisplay(MAPSCOPE_PATH, navigation::kCaptain, extra);
    ASSERT_TRUE(testkit::WaitUntil([&] { return Log().find(kConnected) != std::string::npos; }, kWait)) << Log();
  }
  std::string LogPath(const navigation::Side& side) const {
    return dir / (std::string(side.mainParmFile) + "/" + side.mainParmFile + ".log");
  }
  std::string Log(const navigation::Side& side = navigation::kCaptain) const {
    return testkit::ReadFile(LogPath(side));
  }

  void StartPanel() {
    testkit::MakeDirectory(dir / "panel");
    panel =
        std::make_unique<testkit::Process>(TESTNODE_PATH, std::vector<std::string>{"23", kPanelPort}, dir / "panel");
    ASSERT_TRUE(panel->WaitForLine("ready", kWait));
    ASSERT_TRUE(testkit::WaitUntil([&] { return panel->Ask("connected") == "1"; }, kWait));
  }
  int Geti(int index) { return std::atoi(panel->Ask("geti " + std::to_string(index)).c_str()); }
  // Sets a variable at the hub and waits until the hub sends it back.
  void Set(int index, int value) {
    ASSERT_EQ(panel->Ask("set " + std::to_string(index) + " " + std::to_string(value)), "ok");
    ASSERT_TRUE(testkit::WaitUntil([&] { return Geti(index) == value; }, kWait)) << "variable " << index;
  }
  // Waits until the panel node has received a few more of the hub's updates, so that what
  // it holds is what the hub holds now.
  void CatchUpWithHub() {
    const long before = std::atol(panel->Ask("received").c_str());
    ASSERT_TRUE(testkit::WaitUntil([&] { return std::atol(panel->Ask("received").c_str()) >= before + 4; }, kWait));
  }

  void Control(const std::string& line, const navigation::Side& side = navigation::kCaptain) {
    std::ofstream fifo(dir / (std::string(side.mainParmFile) + "/control"));
    fifo << line << '\n';
  }
  // A display's next frame once its log says the picture is written. Each picture has a
  // name of its own, so that the line of an earlier one is never taken for it; it is
  // removed once read.
  std::optional<gfx::Image> Dump(const std::string& stem, const navigation::Side& side = navigation::kCaptain) {
    const std::string path =
        dir / (std::string(side.mainParmFile) + "/" + stem + "-" + std::to_string(++dumps) + ".png");
    Control("dump " + path, side);
    if (!testkit::WaitUntil([&] { return testkit::DumpWritten(Log(side), path); }, kWait)) return std::nullopt;
    std::optional<gfx::Image> image = gfx::ReadPng(path);
    std::filesystem::remove(path);
    return image;
  }
  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<testkit::Process> captain, firstOfficer, panel, unit;
  int dumps = 0;
};

}  // namespace ndtest
