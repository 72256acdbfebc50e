// Both flight displays as a pilot runs them: simhost, hubkeeper and orvane in a network
// namespace of the test's own, attiscope and attiscopefo headless beside them, driven and
// photographed through their control channels.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pfd/tests/test_pack.h"
#include "platform/gfx/renderer.h"
#include "platform/instance/instance.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace gfx = platform::gfx;

namespace {

constexpr std::uint32_t kMcpHeading = 0x07CC, kModelHeading = 0x2B00, kBank = 0x057C;
constexpr std::uint32_t kIndicatedAirspeed = 0x02BC, kGroundSpeed = 0x02B4, kAltitude = 0x3324;
constexpr std::uint32_t kGroundElevation = 0x0020, kFlapsDetent = 0x0BFC, kFlapsPosition = 0x0BE0;
constexpr int kSize = 600;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
constexpr const char* kPackLoaded = "Textures ver. 0.023";
// Generous: other suites build and test on the same cores, and under their load a sanitised
// display takes 15 s and more to decode its pack before the first frame.
constexpr auto kDumpTimeout = 45s;
constexpr const char* pfdClass = "PFDL";

const std::string kLoopbackConfig =
    "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n";

bool Contains(const std::string& path, const std::string& text) {
  return testkit::ReadFile(path).find(text) != std::string::npos;
}

// A display's working directory with its parameter file, and the stand-in pack when the
// packs target has not painted the real one beside the program.
void PrepareDisplay(const std::string& dir, const std::string& parmFile, const std::string& program,
                    const std::string& pack, const std::string& config = kLoopbackConfig) {
  testkit::MakeDirectory(dir);
  testkit::WriteFile(dir + "/" + parmFile, config);
  if (!testkit::FileExists((std::filesystem::path(program).parent_path() / pack).string())) {
    ASSERT_TRUE(pfd::testpack::WritePack(dir + "/" + pack));
  }
}

gfx::Rgba8 At(const gfx::Image& image, int x, int row) {
  const std::uint8_t* p = &image.rgba[(std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool IsSky(gfx::Rgba8 p) { return p.b > p.r + 40 && p.b > p.g; }
bool IsGround(gfx::Rgba8 p) { return p.r > p.b + 40 && p.g + 30 < p.r; }
bool IsYellow(gfx::Rgba8 p) { return p.r > 200 && p.g > 170 && p.b < 90; }
bool IsGreen(gfx::Rgba8 p) { return p.g > 170 && p.r < 90 && p.b < 90; }

// The row (0 at the top) that best splits sky above from ground below in column x.
std::optional<int> BoundaryRow(const gfx::Image& image, int x, int top, int bottom) {
  int sky = 0;
  for (int row = top; row <= bottom; ++row) sky += IsSky(At(image, x, row));
  int best = -1, bestCost = bottom - top + 1, groundAbove = 0, skyBelow = sky;
  for (int row = top; row <= bottom; ++row) {
    if (groundAbove + skyBelow < bestCost) {
      bestCost = groundAbove + skyBelow;
      best = row;
    }
    groundAbove += IsGround(At(image, x, row));
    skyBelow -= IsSky(At(image, x, row));
  }
  // A column that is mostly neither shows no horizon.
  if (best < 0 || bestCost > (bottom - top) / 4) return std::nullopt;
  return best;
}

// How much higher the horizon stands at the right than at the left, in pixels (positive:
// the right side is up, as in a right turn).
std::optional<int> RightSideUp(const gfx::Image& frame) {
  const int left = int(0.315 * kSize), right = int(0.615 * kSize);
  const auto l = BoundaryRow(frame, left, 160, 430), r = BoundaryRow(frame, right, 160, 430);
  if (!l || !r) return std::nullopt;
  return *l - *r;
}

int YellowInStatusWord(const gfx::Image& frame) {
  const int row = kSize - int(0.76 * kSize);
  int n = 0;
  for (int y = row - 10; y <= row + 10; ++y)
    for (int x = int(0.36 * kSize); x <= int(0.56 * kSize); ++x) n += IsYellow(At(frame, x, y));
  return n;
}

class AttiscopeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    PrepareDisplay(dir / "cpt", "Attiscope.cfg", ATTISCOPE_PATH, "attiscope.dat");
    PrepareDisplay(dir / "fo", "AttiscopeFo.cfg", ATTISCOPEFO_PATH, "attiscopefo.dat");
    // The rest of the suite on loopback, each in a folder of its own and up before the next.
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());
    setenv("QEL_HEADLESS", "1", 1);
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    captain.reset();
    firstOfficer.reset();
    cast.reset();
  }
  // Starts a display in its directory, reloaded (no splash) unless asked otherwise.
  std::unique_ptr<Process> Start(const char* program, const std::string& where, bool reload = true) {
    setenv("QEL_CONTROL", (where + "/control").c_str(), 1);
    return std::make_unique<Process>(program, reload ? std::vector<std::string>{"-rx"} : std::vector<std::string>{},
                                     where);
  }
  void Control(const std::string& where, const std::string& line) {
    std::ofstream fifo(where + "/control");
    fifo << line << '\n';
  }
  // The next frame the display in `where` presents, as it would be on screen, once its log
  // says the picture is written.
  std::optional<gfx::Image> Dump(const std::string& where, const std::string& log, const std::string& name) {
    const std::string path = where + "/" + name;
    Control(where, "dump " + path);
    if (!WaitUntil([&] { return testkit::DumpWritten(testkit::ReadFile(log), path); }, kDumpTimeout))
      return std::nullopt;
    return gfx::ReadPng(path);
  }
  // Captain's frames, one after another, until `wanted` holds for one or `limit` has passed;
  // the figure `measure` found in the last frame (nullopt when no frame came).
  std::optional<int> WatchCaptain(const std::function<std::optional<int>(const gfx::Image&)>& measure,
                                  const std::function<bool(int)>& wanted, const std::string& tag,
                                  std::chrono::seconds limit) {
    std::optional<int> figure;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
      const auto frame = Dump(dir / "cpt", CaptainLog(), tag + std::to_string(i) + ".png");
      if (!frame) return std::nullopt;
      figure = measure(*frame);
      if (figure && wanted(*figure)) break;
    }
    return figure;
  }
  std::string CaptainLog() const { return dir / "cpt/Attiscope.log"; }
  std::string FirstOfficerLog() const { return dir / "fo/AttiscopeFo.log"; }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> captain, firstOfficer;
};

TEST_F(AttiscopeE2E, BothSidesRegisterTheHorizonFollowsTheTurnsAndBothEndOnShutdown) {
  captain = Start(ATTISCOPE_PATH, dir / "cpt");
  firstOfficer = Start(ATTISCOPEFO_PATH, dir / "fo");
  // The link comes up while the pack may still be loading: each is waited for on its own.
  for (const std::string& log : {CaptainLog(), FirstOfficerLog()}) {
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, 20s)) << testkit::ReadFile(log);
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kPackLoaded); }, kDumpTimeout)) << testkit::ReadFile(log);
  }
  EXPECT_TRUE(Contains(CaptainLog(), "QELPfd Captain Ver. 1."));
  EXPECT_TRUE(Contains(FirstOfficerLog(), "QELPfd First Officer Ver. 1."));
  EXPECT_TRUE(Contains(CaptainLog(), "This is a reload"));

  // One display per side: a second captain's stops at once, the first officer's runs on.
  PrepareDisplay(dir / "cpt2", "Attiscope.cfg", ATTISCOPE_PATH, "attiscope.dat");
  {
    auto second = Start(ATTISCOPE_PATH, dir / "cpt2", false);
    EXPECT_EQ(second->Wait(10s), 777 & 0xFF);
    EXPECT_TRUE(Contains(dir / "cpt2/Attiscope.log", "ExitCode: 777\n"))
        << testkit::ReadFile(dir / "cpt2/Attiscope.log");
  }
  EXPECT_FALSE(firstOfficer->Wait(0ms).has_value());
  EXPECT_FALSE(captain->Wait(0ms).has_value());

  // The autopilot turns right towards a heading 90 degrees on, then left past the start:
  // the horizon tilts with its right side up, then with its left side up.
  testkit::SimControl control(9190);
  const auto select = [&](double heading) {
    const long encoded = std::lround(std::fmod(heading + 360.0, 360.0) * 65536.0 / 360.0) & 0xFFFF;
    ASSERT_EQ(control.Ask("seti " + std::to_string(kMcpHeading) + " 2 " + std::to_string(encoded)), "ok");
  };
  // The simulator's bank (left wing down positive) is the sign the turn is on: the frames are
  // looked at once the aircraft banks beyond 15 degrees, which shows as a tilt of about 48 px.
  const auto bank = [&] { return control.Get<std::int32_t>(kBank) * (360.0 / 4294967296.0); };
  const double start = control.Get<double>(kModelHeading);
  select(start + 90);
  ASSERT_TRUE(WaitUntil([&] { return bank() < -15; }, 60s)) << "simulator bank " << bank();
  const auto right = WatchCaptain(
      RightSideUp, [](int t) { return t > 40; }, "right", 30s);
  ASSERT_TRUE(right) << "no horizon found in the captain's frame";
  EXPECT_GT(*right, 40) << "right turn: the horizon's right side should be up";
  select(control.Get<double>(kModelHeading) - 100);
  ASSERT_TRUE(WaitUntil([&] { return bank() > 15; }, 60s)) << "simulator bank " << bank();
  const auto left = WatchCaptain(
      RightSideUp, [](int t) { return t < -40; }, "left", 30s);
  ASSERT_TRUE(left);
  EXPECT_LT(*left, -40) << "left turn: the horizon's left side should be up";

  // The hub going down sends Shutdown: both displays end by themselves, cleanly.
  cast->hub->Signal(SIGTERM);
  EXPECT_EQ(cast->hub->Wait(5s), 0);
  EXPECT_EQ(captain->Wait(10s), 0) << testkit::ReadFile(CaptainLog());
  EXPECT_EQ(firstOfficer->Wait(10s), 0) << testkit::ReadFile(FirstOfficerLog());
  for (const std::string& log : {CaptainLog(), FirstOfficerLog()}) {
    EXPECT_TRUE(Contains(log, "Shutdown Message Received")) << log;
    EXPECT_TRUE(Contains(log, "Main() - exiting")) << log;
  }
  cast->hub.reset();
}

TEST_F(AttiscopeE2E, ShowsNoComInYellowOnceTheHubIsGone) {
  captain = Start(ATTISCOPE_PATH, dir / "cpt");
  ASSERT_TRUE(WaitUntil([&] { return Contains(CaptainLog(), kConnected); }, 20s)) << testkit::ReadFile(CaptainLog());
  // Once the simulator interface and the simulator are there too, the word is no warning.
  const auto yellow = [](const gfx::Image& frame) { return std::optional<int>(YellowInStatusWord(frame)); };
  const auto linked = WatchCaptain(
      yellow, [](int n) { return n == 0; }, "linked", 40s);
  ASSERT_TRUE(linked);
  EXPECT_EQ(*linked, 0);

  // Killed, the hub says nothing: the link times out after 10 s without a keep-alive.
  cast->hub->Signal(SIGKILL);
  cast->hub->Wait(5s);
  cast->hub.reset();
  ASSERT_TRUE(WaitUntil([&] { return Contains(CaptainLog(), "Monitor() - Disconnected"); }, 25s));
  // The word changes with the next frame drawn after the link dropped.
  const auto lost = WatchCaptain(
      yellow, [](int n) { return n > 40; }, "lost", 20s);
  ASSERT_TRUE(lost);
  EXPECT_GT(*lost, 40) << "no yellow status word";

  Control(dir / "cpt", "press 27");  // Esc
  EXPECT_EQ(captain->Wait(10s), 0);
}

// ---------------------------------------------------------------------------------------
// The altitude side, measured on frames drawn with the real pack.

bool IsMagenta(gfx::Rgba8 p) { return p.r > 180 && p.b > 180 && p.g < 120; }
bool IsWhite(gfx::Rgba8 p) { return p.r > 170 && p.g > 170 && p.b > 170; }

int RowOf(double y) { return kSize - int(y * kSize); }
int ColumnOf(double x) { return int(x * kSize); }

int CountIn(const gfx::Image& frame, double x0, double x1, double y0, double y1, bool (*is)(gfx::Rgba8)) {
  int n = 0;
  for (int row = RowOf(y1); row <= RowOf(y0); ++row)
    for (int x = ColumnOf(x0); x <= ColumnOf(x1); ++x) n += is(At(frame, x, row));
  return n;
}

// The mean row of the selected-altitude bug's magenta beside the tape's left edge.
std::optional<int> BugRow(const gfx::Image& frame) {
  long sum = 0, n = 0;
  for (int row = RowOf(0.9); row <= RowOf(0.15); ++row)
    for (int x = ColumnOf(0.703); x <= ColumnOf(0.726); ++x)
      if (IsMagenta(At(frame, x, row))) sum += row, ++n;
  if (n < 10) return std::nullopt;
  return int(sum / n);
}

// The vertical speed readout's white above the scale, at 0.74 h.
int ClimbReadout(const gfx::Image& frame) { return CountIn(frame, 0.85, 0.91, 0.732, 0.752, IsWhite); }

// The centre row of the topmost tape label between the box and the tape's top.
std::optional<int> TopLabelRow(const gfx::Image& frame) {
  for (int row = RowOf(0.85); row <= RowOf(0.56); ++row) {
    int white = 0;
    for (int x = ColumnOf(0.78); x <= ColumnOf(0.83); ++x) white += IsWhite(At(frame, x, row));
    if (white == 0) continue;
    int end = row;
    while (end < RowOf(0.56)) {
      int next = 0;
      for (int x = ColumnOf(0.78); x <= ColumnOf(0.83); ++x) next += IsWhite(At(frame, x, end + 1));
      if (next == 0) break;
      ++end;
    }
    // A label cut by the tape's top cover is no centre to go by: the next one is.
    if (end - row >= 8) return (row + end) / 2;
    row = end;
  }
  return std::nullopt;
}

// Where the green baro text ends (its rightmost column), as a fraction of the width.
std::optional<double> BaroEnd(const gfx::Image& frame) {
  for (int x = ColumnOf(0.97); x >= ColumnOf(0.7); --x)
    for (int row = RowOf(0.17); row <= RowOf(0.13); ++row)
      if (IsGreen(At(frame, x, row))) return double(x) / kSize;
  return std::nullopt;
}

TEST_F(AttiscopeE2E, ClimbsToTheNewSelectedAltitudeAndEachSideKeepsItsOwnBaroUnit) {
  captain = Start(ATTISCOPE_PATH, dir / "cpt");
  firstOfficer = Start(ATTISCOPEFO_PATH, dir / "fo");
  for (const std::string& log : {CaptainLog(), FirstOfficerLog()}) {
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, 20s)) << testkit::ReadFile(log);
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kPackLoaded); }, 20s)) << testkit::ReadFile(log);
  }
  testkit::SimControl control(9190);
  constexpr std::uint32_t kMcpAltitude = 0x07D4, kMcpVerticalSpeed = 0x07F2, kAltitude = 0x3324;
  const auto selected = [&] { return control.Get<std::int32_t>(kMcpAltitude) / (65536.0 * 0.3048); };

  // Level at 8000 ft under altitude hold: the bug stands at the box (0.18 h + 410 / 850 x
  // 0.681 h = 0.5085 h) and there is no readout above the vertical speed scale.
  const int boxRow = RowOf(0.5085), parkedRow = RowOf(0.861);
  // Only a frame without the link's yellow status word counts: before the first values
  // arrive the bug also stands at the box (0 selected at 0 ft), and Up would select 100 ft.
  const auto level =
      WatchCaptain([](const gfx::Image& f) { return YellowInStatusWord(f) == 0 ? BugRow(f) : std::nullopt; },
                   [&](int row) { return std::abs(row - boxRow) <= 6; }, "level", 30s);
  ASSERT_TRUE(level) << "no selected-altitude bug in the captain's frame";
  EXPECT_NEAR(*level, boxRow, 6);
  const double altitudeBefore = control.Get<std::int32_t>(kAltitude);
  const auto before = Dump(dir / "cpt", CaptainLog(), "before.png");
  ASSERT_TRUE(before);
  EXPECT_EQ(ClimbReadout(*before), 0);
  const auto labelBefore = TopLabelRow(*before);
  ASSERT_TRUE(labelBefore);

  // Up on the captain's display: 100 ft more reaches the simulator through the hub. Then
  // the selected altitude is taken to 8500 on the simulator's panel, to be climbed to at up
  // to 3000 ft/min.
  Control(dir / "cpt", "press 38");
  ASSERT_TRUE(WaitUntil([&] { return std::abs(selected() - 8100) < 1; }, 20s)) << selected();
  ASSERT_EQ(control.Ask("seti " + std::to_string(kMcpVerticalSpeed) + " 2 3000"), "ok");
  ASSERT_EQ(
      control.Ask("seti " + std::to_string(kMcpAltitude) + " 4 " + std::to_string(std::lround(8500 * 0.3048 * 65536))),
      "ok");

  // Climbing: the bug parks at the top of the tape (more than 420 ft to go) and the
  // readout shows above the scale (400 ft/min and more).
  const auto climbing = WatchCaptain(
      [](const gfx::Image& f) -> std::optional<int> {
        const auto bug = BugRow(f);
        if (!bug) return std::nullopt;
        return ClimbReadout(f) > 15 ? *bug : -1;
      },
      [&](int row) { return row >= 0 && std::abs(row - parkedRow) <= 12; }, "climb", 40s);
  ASSERT_TRUE(climbing);
  EXPECT_NEAR(*climbing, parkedRow, 12) << "the bug should be parked at the top while the readout shows";

  // Level at 8500: the bug back at the box, no readout, and the tape moved on with the
  // altitude: 0.08 h (48 px) for every 100 ft. Labels stand every 200 ft (96 px), so the
  // topmost one may be another label than before: its row is compared modulo 96 px with
  // what the simulator's altitudes at the two frames imply (16 px is about 33 ft of lag on
  // a loaded machine; a tape scale 10 % off would be 24 px out over the 500 ft).
  ASSERT_TRUE(WaitUntil([&] { return control.Get<std::int32_t>(kAltitude) >= 8480; }, 90s))
      << control.Get<std::int32_t>(kAltitude);
  const auto arrived = WatchCaptain(
      [](const gfx::Image& f) -> std::optional<int> {
        const auto bug = BugRow(f);
        if (!bug) return std::nullopt;
        return ClimbReadout(f) == 0 ? *bug : -1;
      },
      [&](int row) { return row >= 0 && std::abs(row - boxRow) <= 10; }, "arrived", 40s);
  ASSERT_TRUE(arrived);
  EXPECT_NEAR(*arrived, boxRow, 10);
  // The last feet still close while the frame is taken: the altitude is read either side
  // of it.
  const double altitudeAsked = control.Get<std::int32_t>(kAltitude);
  const auto after = Dump(dir / "cpt", CaptainLog(), "after.png");
  ASSERT_TRUE(after);
  const double altitudeAfter = (altitudeAsked + control.Get<std::int32_t>(kAltitude)) / 2;
  const auto labelAfter = TopLabelRow(*after);
  ASSERT_TRUE(labelAfter);
  const double pixelsPerFoot = 0.08 * kSize / 100, labelStep = 200 * pixelsPerFoot;
  const double off = *labelAfter - *labelBefore - (altitudeAfter - altitudeBefore) * pixelsPerFoot;
  EXPECT_NEAR(std::remainder(off, labelStep), 0, 16) << "labels at rows " << *labelBefore << " and " << *labelAfter
                                                     << ", altitudes " << altitudeBefore << " and " << altitudeAfter;

  // "M" on the captain's display: its baro turns to hectopascals ("1013 MB", ending at
  // 0.9 w); the first officer's stays in inches ("29.92", ending at 0.82 w). The unit is
  // the hub's variable: the panels' node, which the hub keeps informed of it, reads the
  // captain's bit there.
  const auto baroEnd = [&](const std::string& where, const std::string& log, const std::string& tag) {
    const auto frame = Dump(where, log, tag + ".png");
    return frame ? BaroEnd(*frame) : std::nullopt;
  };
  const auto cptInches = baroEnd(dir / "cpt", CaptainLog(), "cpt-inhg");
  const auto foInches = baroEnd(dir / "fo", FirstOfficerLog(), "fo-inhg");
  ASSERT_TRUE(cptInches && foInches);
  EXPECT_NEAR(*cptInches, 0.82, 0.01);
  EXPECT_NEAR(*foInches, 0.82, 0.01);
  testkit::MakeDirectory(dir / "node");
  Process node(TESTNODE_PATH, {"21", "9041"}, dir / "node");
  ASSERT_TRUE(node.WaitForLine("ready", 5s));
  ASSERT_TRUE(WaitUntil([&] { return node.Ask("connected") == "1"; }, 10s));
  EXPECT_EQ(node.Ask("geti 203"), "0");
  Control(dir / "cpt", "press 77");
  EXPECT_TRUE(WaitUntil([&] { return node.Ask("geti 203") == "1"; }, 15s)) << node.Ask("geti 203");
  std::optional<double> cptHpa;
  for (int i = 0; i < 40 && !(cptHpa && *cptHpa > 0.85); ++i)
    cptHpa = baroEnd(dir / "cpt", CaptainLog(), "cpt-hpa" + std::to_string(i));
  ASSERT_TRUE(cptHpa);
  EXPECT_NEAR(*cptHpa, 0.9, 0.01);
  const auto foStill = baroEnd(dir / "fo", FirstOfficerLog(), "fo-still");
  ASSERT_TRUE(foStill);
  EXPECT_NEAR(*foStill, 0.82, 0.01);
}

// The reference speeds come from the profile the hub sends: with the simulator held on the
// runway at 120 kt, flaps out, the B738's V1 140, VR 148 and V2 155 stand beside the tape.
TEST_F(AttiscopeE2E, TakeOffSpeedsFromTheHubsProfileBesideTheTape) {
  captain = Start(ATTISCOPE_PATH, dir / "cpt");
  ASSERT_TRUE(WaitUntil([&] { return Contains(CaptainLog(), kConnected); }, 20s)) << testkit::ReadFile(CaptainLog());
  testkit::SimControl control(9190);
  ASSERT_EQ(control.Ask("hold on"), "ok");  // the model leaves the offsets to the test
  const std::pair<std::uint32_t, long> offsets[] = {
      {kIndicatedAirspeed, 120 * 128}, {kGroundSpeed, 0}, {kAltitude, 10},
      {kGroundElevation, 0},           {kFlapsDetent, 1}, {kFlapsPosition, 0}};
  for (const auto& [offset, value] : offsets)
    ASSERT_EQ(control.Ask("seti " + std::to_string(offset) + " 4 " + std::to_string(value)), "ok") << offset;

  // Labels left-aligned at 0.2 w + 0.033 h beside marks one knot low: y = 0.18 h + (V - 1 -
  // (120 - 63.5)) / 128 x 0.681 h. How many of the three show in green at their rows, with
  // nothing green between V1 and VR.
  const auto labels = [](const gfx::Image& frame) -> std::optional<int> {
    const auto greenIn = [&](double y0, double y1) {
      int n = 0;
      for (int row = kSize - int(y1 * kSize); row <= kSize - int(y0 * kSize); ++row)
        for (int x = int(0.233 * kSize); x <= int(0.275 * kSize); ++x) n += IsGreen(At(frame, x, row));
      return n;
    };
    int found = 0;
    for (const double v : {140.0, 148.0, 155.0}) {
      const double y = 0.18 + (v - 1 - (120 - 63.5)) / 128 * 0.681;
      found += greenIn(y - 0.008, y + 0.008) > 10;
    }
    const double v1 = 0.18 + (139 - 56.5) / 128 * 0.681, vr = 0.18 + (147 - 56.5) / 128 * 0.681;
    return greenIn(v1 + 0.012, vr - 0.012) == 0 ? found : -1;
  };
  const auto shown = WatchCaptain(
      labels, [](int n) { return n == 3; }, "speeds", 40s);
  ASSERT_TRUE(shown) << testkit::ReadFile(CaptainLog());
  EXPECT_EQ(*shown, 3) << "V1, VR and V2 beside the tape";

  Control(dir / "cpt", "press 27");  // Esc
  EXPECT_EQ(captain->Wait(10s), 0);
}

// Parked before take-off the radio altitude is below the minimums, yet nothing is to be
// alerted: "RADIO" and the minimums stay green frame after frame, well past the blink's 9 x
// 15 frames. Lifted above them and let down through them again, they turn yellow.
TEST_F(AttiscopeE2E, MinimumsStayGreenParkedAndTurnYellowDescendingThroughThem) {
  constexpr std::uint32_t kRadioAltitude = 0x31E4;  // metres x 65536
  const auto radio = [](double feet) { return std::to_string(std::lround(feet / 3.28084 * 65536)); };
  testkit::SimControl control(9190);
  ASSERT_EQ(control.Ask("hold on"), "ok");  // the model leaves the offsets to the test
  const std::pair<std::uint32_t, std::string> parked[] = {{kIndicatedAirspeed, "0"},
                                                          {kGroundSpeed, "0"},
                                                          {kAltitude, "10"},
                                                          {kGroundElevation, "0"},
                                                          {kRadioAltitude, "0"}};
  for (const auto& [offset, value] : parked)
    ASSERT_EQ(control.Ask("seti " + std::to_string(offset) + " 4 " + value), "ok") << offset;
  captain = Start(ATTISCOPE_PATH, dir / "cpt");
  ASSERT_TRUE(WaitUntil([&] { return Contains(CaptainLog(), kConnected); }, 20s)) << testkit::ReadFile(CaptainLog());

  // Green counted, or yellow counted as negative, at "RADIO" (0.67 w, 0.225 h) and below.
  const auto minimums = [](const gfx::Image& frame) -> std::optional<int> {
    const int yellow = CountIn(frame, 0.58, 0.68, 0.19, 0.245, IsYellow);
    return yellow > 0 ? -yellow : CountIn(frame, 0.58, 0.68, 0.19, 0.245, IsGreen);
  };
  const auto green = WatchCaptain(
      minimums, [](int n) { return n > 40; }, "parked", 40s);
  ASSERT_TRUE(green) << testkit::ReadFile(CaptainLog());
  ASSERT_GT(*green, 40) << "the minimums in green";
  const auto until = std::chrono::steady_clock::now() + 10s;
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    const auto frame = Dump(dir / "cpt", CaptainLog(), "still" + std::to_string(i) + ".png");
    ASSERT_TRUE(frame);
    EXPECT_GT(*minimums(*frame), 40) << "frame " << i << ": parked, the minimums stay green";
  }

  // Lifted to 500 ft: a frame that shows the radio altitude's box (white, at 0.32 h) has
  // seen the aircraft above the minimums, and they are still green.
  ASSERT_EQ(control.Ask("seti " + std::to_string(kRadioAltitude) + " 4 " + radio(500)), "ok");
  const auto aloft = [&](const gfx::Image& frame) -> std::optional<int> {
    return CountIn(frame, 0.43, 0.5, 0.3, 0.34, IsWhite) > 30 ? minimums(frame) : std::nullopt;
  };
  const auto above = WatchCaptain(
      aloft, [](int n) { return n > 40; }, "above", 30s);
  ASSERT_TRUE(above) << "no radio altitude shown";
  EXPECT_GT(*above, 40);
  ASSERT_EQ(control.Ask("seti " + std::to_string(kRadioAltitude) + " 4 " + radio(150)), "ok");
  const auto below = WatchCaptain(
      minimums, [](int n) { return n < -40; }, "below", 30s);
  ASSERT_TRUE(below);
  EXPECT_LT(*below, -40) << "through the minimums: yellow";

  Control(dir / "cpt", "press 27");  // Esc
  EXPECT_EQ(captain->Wait(10s), 0);
}

// Start-up stops: each with its message in the log and its exit code.
TEST(AttiscopeStart, StopsOnABadParameterFileOrAMissingTexture) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  setenv("QEL_HEADLESS", "1", 1);
  struct Case {
    const char* name;
    std::string config, standby;  // standby: the "AttiscopeStby.cfg" text, if any
    const char* leaveOut;         // a texture the pack lacks
    int code;
    std::vector<const char*> logged;
  };
  const Case cases[] = {
      {"rot",
       kLoopbackConfig + "rot sideways\n",
       "",
       nullptr,
       10,
       {"Invalid rot parameter: sideways", "Error in the main parameter file", "ExitCode: 10"}},
      {"stby",
       kLoopbackConfig + "stby mode1\n",
       "ip 127.0.0.1\nmask 255.0.0.0\ndebug loud\n",
       nullptr,
       10,
       {"Invalid modifier for debug: loud", "Error in the standby parameter file", "ExitCode: 10\n"}},
      {"keyword",
       kLoopbackConfig + "colour blue\n",
       "",
       nullptr,
       10,
       {"Cannot recognize the string \"colour\" in the configuration file", "ExitCode: 10\n"}},
      {"texture",
       kLoopbackConfig,
       "",
       "BlackBox4",
       -32 & 0xFF,
       {"Initialize Texture Indexes failure: -32", "ExitCode: -32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string where = dir / c.name;
    testkit::MakeDirectory(where);
    testkit::WriteFile(where + "/Attiscope.cfg", c.config);
    if (!c.standby.empty()) testkit::WriteFile(where + "/AttiscopeStby.cfg", c.standby);
    ASSERT_TRUE(pfd::testpack::WritePack(where + "/attiscope.dat", c.leaveOut ? c.leaveOut : ""));
    Process display(ATTISCOPE_PATH, {}, where);
    EXPECT_EQ(display.Wait(20s), c.code);
    const std::string log = testkit::ReadFile(where + "/Attiscope.log");
    for (const char* line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// A display on its own (no hub): in a folder with its files, headless, driven through its
// control channel.
class AttiscopeAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    setenv("QEL_HEADLESS", "1", 1);
    setenv("QEL_CONTROL", (dir / "control").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    unsetenv("QEL_DUMP");
  }
  void Control(const std::string& line) {
    std::ofstream fifo(dir / "control");
    fifo << line << '\n';
  }
  std::string Log() const { return testkit::ReadFile(dir / "Attiscope.log"); }
  // Waits until the display answers a frame dump; its picture. The control FIFO appearing is
  // the sign that the display reads it (a FIFO is whole when it is there at all).
  // With `standby` the standby window's picture, which lands beside the main one's.
  std::optional<gfx::Image> Dump(const std::string& name, bool standby = false) {
    const std::string path = dir / name;
    if (!WaitUntil([&] { return testkit::FileExists(dir / "control"); }, kDumpTimeout)) return std::nullopt;
    Control("dump " + path);
    const std::string shown = standby ? path.substr(0, path.size() - 4) + "-1.png" : path;
    if (!WaitUntil([&] { return testkit::DumpWritten(Log(), shown); }, kDumpTimeout)) return std::nullopt;
    return gfx::ReadPng(shown);
  }
  testkit::ScratchDir dir;
};

TEST_F(AttiscopeAlone, OpensTheStandbyWindowWithAContextOfItsOwn) {
  PrepareDisplay(dir.path(), "Attiscope.cfg", ATTISCOPE_PATH, "attiscope.dat", kLoopbackConfig + "stby mode2\n");
  testkit::WriteFile(dir / "AttiscopeStby.cfg", "ip 127.0.0.1\nmask 255.0.0.0\nwidth 300\nheight 200\n");
  // Both windows' tenth present (the start-up lines count too): "-1" is the second window.
  setenv("QEL_DUMP", (std::string("10:") + (dir / "frame.png")).c_str(), 1);
  Process display(ATTISCOPE_PATH, {"-rx"}, dir.path());
  ASSERT_TRUE(WaitUntil(
      [&] {
        return testkit::DumpWritten(Log(), dir / "frame-1.png") && testkit::DumpWritten(Log(), dir / "frame.png");
      },
      2 * kDumpTimeout))  // the pack is read into each window
      << Log();
  const auto main = gfx::ReadPng(dir / "frame.png"), standby = gfx::ReadPng(dir / "frame-1.png");
  ASSERT_TRUE(main && standby);
  EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(600, 600));
  EXPECT_EQ(std::make_pair(standby->width, standby->height), std::make_pair(300, 200));
  const std::string log = Log();
  // The pack goes into each window's context.
  std::size_t loads = 0;
  for (std::size_t at = log.find("Textures ver. 0.023"); at != std::string::npos;
       at = log.find("Textures ver.", at + 1))
    ++loads;
  EXPECT_EQ(loads, 2u) << log;
  Control("press 27");  // Esc
  EXPECT_EQ(display.Wait(10s), 0) << Log();
}

TEST_F(AttiscopeAlone, SetUpSavesANewSizeAndRestartsAtIt) {
  PrepareDisplay(dir.path(), "Attiscope.cfg", ATTISCOPE_PATH, "attiscope.dat");
  Process display(ATTISCOPE_PATH, {}, dir.path());
  const auto before = Dump("before.png");
  ASSERT_TRUE(before) << Log();
  EXPECT_EQ(before->width, 600);

  // F2, a step of 9, "=" (wider and as high), F3 saves, F2 leaves: a new copy at the new size.
  for (const char* key : {"press 113", "press 57", "press 187", "press 114", "press 113"}) Control(key);
  EXPECT_EQ(display.Wait(10s), 0) << Log();  // kept: the new copy writes to the same output
  EXPECT_NE(Log().find("ExitCode: 0\n"), std::string::npos) << Log();
  EXPECT_NE(testkit::ReadFile(dir / "Attiscope.cfg").find("width 609\nheight 609\n"), std::string::npos)
      << testkit::ReadFile(dir / "Attiscope.cfg");
  EXPECT_NE(testkit::ReadFile(dir / "Attiscope.cfg").find("ip 127.0.0.1"), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return Log().find("This is a reload") != std::string::npos; }, 10s)) << Log();
  const auto after = Dump("after.png");
  Control("quit");  // the new copy is not this test's child: it is asked to go
  ASSERT_TRUE(after) << Log();
  EXPECT_EQ(std::make_pair(after->width, after->height), std::make_pair(609, 609));
  EXPECT_TRUE(WaitUntil([] { return !platform::instance::IsRunning(pfdClass); }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return Log().find("Main() - exiting") != std::string::npos; }, 5s)) << Log();
}

// Without a "stby" line there is no standby window, and its parameter file (here one that
// would stop the start) is not read: the pack goes into one context only.
TEST_F(AttiscopeAlone, OpensNoStandbyWindowNorReadsItsFileWithoutAStbyLine) {
  PrepareDisplay(dir.path(), "Attiscope.cfg", ATTISCOPE_PATH, "attiscope.dat");
  testkit::WriteFile(dir / "AttiscopeStby.cfg", "ip 127.0.0.1\nmask 255.0.0.0\ndebug loud\n");
  Process display(ATTISCOPE_PATH, {"-rx"}, dir.path());
  ASSERT_TRUE(Dump("frame.png")) << Log();
  const std::string log = Log();
  std::size_t loads = 0;
  for (std::size_t at = log.find("Textures ver."); at != std::string::npos; at = log.find("Textures ver.", at + 1))
    ++loads;
  EXPECT_EQ(loads, 1u) << log;
  EXPECT_EQ(log.find("Invalid modifier for debug"), std::string::npos) << log;
  Control("press 27");  // Esc
  EXPECT_EQ(display.Wait(10s), 0) << Log();
}

// The standby window has a parameter file of its own: read at start, and written by the
// set-up mode of that window (F2 on it), whose new size restarts the whole program.
TEST_F(AttiscopeAlone, StandbySetUpSavesItsOwnFileAndRestartsAtItsNewSize) {
  const std::string main = kLoopbackConfig + "stby mode1\n";
  PrepareDisplay(dir.path(), "Attiscope.cfg", ATTISCOPE_PATH, "attiscope.dat", main);
  testkit::WriteFile(dir / "AttiscopeStby.cfg", "ip 127.0.0.1\nmask 255.0.0.0\nwidth 300\nheight 300\n");
  Process display(ATTISCOPE_PATH, {}, dir.path());
  const auto before = Dump("before.png", true);
  ASSERT_TRUE(before) << Log();
  EXPECT_EQ(std::make_pair(before->width, before->height), std::make_pair(300, 300));

  // On the standby window (the second opened): F2, a step of 9, "=", F3 saves, F2 leaves.
  for (const char* key : {"press 113 1", "press 57 1", "press 187 1", "press 114 1", "press 113 1"}) Control(key);
  EXPECT_EQ(display.Wait(10s), 0) << Log();
  const std::string saved = testkit::ReadFile(dir / "AttiscopeStby.cfg");
  EXPECT_NE(saved.find("width 309\nheight 309\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ip 127.0.0.1"), std::string::npos) << saved;
  EXPECT_EQ(testkit::ReadFile(dir / "Attiscope.cfg"), main);
  ASSERT_TRUE(WaitUntil([&] { return Log().find("This is a reload") != std::string::npos; }, 10s)) << Log();
  const auto after = Dump("after.png", true);
  Control("quit");  // the new copy is not this test's child: it is asked to go
  ASSERT_TRUE(after) << Log();
  EXPECT_EQ(std::make_pair(after->width, after->height), std::make_pair(309, 309));
  EXPECT_TRUE(WaitUntil([] { return !platform::instance::IsRunning(pfdClass); }, 10s));
}

// A program file replaced or removed while the display runs leaves nothing to start again: the
// display says so and runs on at its old size, still answering, rather than end as if restarted.
TEST_F(AttiscopeAlone, KeepsRunningAtItsOldSizeWhenItsNewCopyCannotBeStarted) {
  const std::string program = dir / "attiscope";
  std::filesystem::copy_file(ATTISCOPE_PATH, program);
  PrepareDisplay(dir.path(), "Attiscope.cfg", program, "attiscope.dat");
  Process display(program, {}, dir.path());
  const auto before = Dump("before.png");
  ASSERT_TRUE(before) << Log();
  EXPECT_EQ(before->width, 600);
  ASSERT_TRUE(std::filesystem::remove(program));

  // F2, a step of 9, "=" (wider and as high), F3 saves, F2 leaves: a restart is due.
  for (const char* key : {"press 113", "press 57", "press 187", "press 114", "press 113"}) Control(key);
  ASSERT_TRUE(WaitUntil([&] { return Log().find("Main() - Restart failed\n") != std::string::npos; }, 10s)) << Log();
  const auto after = Dump("after.png");
  ASSERT_TRUE(after) << Log();
  EXPECT_EQ(std::make_pair(after->width, after->height), std::make_pair(600, 600));
  EXPECT_FALSE(display.Wait(0ms).has_value());
  // The new size is saved for the next start all the same.
  EXPECT_NE(testkit::ReadFile(dir / "Attiscope.cfg").find("width 609\nheight 609\n"), std::string::npos)
      << testkit::ReadFile(dir / "Attiscope.cfg");

  Control("quit");
  EXPECT_EQ(display.Wait(10s), 0) << Log();
  EXPECT_NE(Log().find("Main() - exiting"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("This is a reload"), std::string::npos) << Log();
}

}  // namespace
