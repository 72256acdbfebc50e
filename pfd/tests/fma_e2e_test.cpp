// The mode annunciator as a pilot uses it: simhost, hubkeeper and orvane in a network
// namespace of the test's own, the captain's display headless beside them and a stand-in
// for the plug-in module, the node that plays the call-outs. Modes engaged on the
// simulator's panel reach the display through the hub; its change counter reaches the
// plug-in's node through the hub.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pfd/tests/test_pack.h"
#include "platform/gfx/renderer.h"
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

constexpr std::uint32_t kHeadingHold = 0x07C8, kAltitudeHold = 0x07D0;
constexpr int kSize = 600;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
// Generous: under the load of other suites a sanitised display takes 15 s and more to
// decode its pack before the first frame.
constexpr auto kDumpTimeout = 45s;
constexpr int kCalloutNode = 23, kCalloutMonitorPort = 9034;  // the plug-in module

bool Contains(const std::string& path, const std::string& text) {
  return testkit::ReadFile(path).find(text) != std::string::npos;
}

bool IsGreen(const gfx::Image& image, int x, int row) {
  const std::uint8_t* p = &image.rgba[(std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4];
  return p[1] > 170 && p[0] < 90 && p[2] < 90;
}

// The green ink of the engaged row (0.915 h) between x0 and x1 (fractions of the width):
// how many pixels wide it is, from its first column to its last; 0 when there is none.
int GreenWidth(const gfx::Image& frame, double x0, double x1) {
  int first = -1, last = -1;
  for (int x = int(x0 * kSize); x <= int(x1 * kSize); ++x)
    for (int row = kSize - int(0.928 * kSize); row <= kSize - int(0.902 * kSize); ++row)
      if (IsGreen(frame, x, row)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

// What the roll and pitch columns show, told apart by the width of their words at scale
// 0.021 (about 0.021 w a letter): roll "TO/GA" about 50 px, "HDG SEL" about 80; pitch
// "TO/GA" about 50 px, "ALT" about 30.
enum Shown { kOther = 0, kToga = 1, kHeadingSelect = 2, kAltitude = 3 };
int RollShown(const gfx::Image& f) {
  const int w = GreenWidth(f, 0.385, 0.545);
  return w > 70 && w < 95 ? kHeadingSelect : w > 40 && w < 60 ? kToga : kOther;
}
int PitchShown(const gfx::Image& f) {
  const int w = GreenWidth(f, 0.55, 0.715);
  return w > 20 && w < 38 ? kAltitude : w > 40 && w < 60 ? kToga : kOther;
}

class AttiscopeFmaE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());
    testkit::MakeDirectory(dir / "cpt");
    testkit::WriteFile(dir / "cpt/Attiscope.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n");
    if (!testkit::FileExists((std::filesystem::path(ATTISCOPE_PATH).parent_path() / "attiscope.dat").string())) {
      ASSERT_TRUE(pfd::testpack::WritePack(dir / "cpt/attiscope.dat"));
    }
    testkit::MakeDirectory(dir / "snd");
    callouts = std::make_unique<Process>(
        TESTNODE_PATH, std::vector<std::string>{std::to_string(kCalloutNode), std::to_string(kCalloutMonitorPort)},
        dir / "snd");
    ASSERT_TRUE(callouts->WaitForLine("ready", 5s));
    setenv("QEL_HEADLESS", "1", 1);
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    captain.reset();
    callouts.reset();
    cast.reset();
  }
  std::string Log() const { return dir / "cpt/Attiscope.log"; }
  void Control(const std::string& line) {
    std::ofstream fifo(dir / "cpt/control");
    fifo << line << '\n';
  }
  std::optional<gfx::Image> Dump(const std::string& name) {
    const std::string path = dir / ("cpt/" + name);
    Control("dump " + path);
    if (!WaitUntil([&] { return testkit::DumpWritten(testkit::ReadFile(Log()), path); }, kDumpTimeout))
      return std::nullopt;
    return gfx::ReadPng(path);
  }
  // Frames one after another until the roll and pitch columns show what is wanted or
  // `limit` has passed; what the last frame showed (roll x 10 + pitch), nullopt without one.
  std::optional<int> WatchColumns(int roll, int pitch, const std::string& tag, std::chrono::seconds limit) {
    std::optional<int> shown;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
      const auto frame = Dump(tag + std::to_string(i) + ".png");
      if (!frame) return std::nullopt;
      shown = RollShown(*frame) * 10 + PitchShown(*frame);
      if (*shown == roll * 10 + pitch) break;
    }
    return shown;
  }
  int CalloutCounter() { return std::atoi(callouts->Ask("geti 289").c_str()); }
  // The counter as the plug-in's node has it once two more of the hub's messages have come:
  // by then any change the display sent before is in.
  int SettledCalloutCounter() {
    const long before = std::atol(callouts->Ask("received").c_str());
    EXPECT_TRUE(WaitUntil([&] { return std::atol(callouts->Ask("received").c_str()) >= before + 2; }, 15s));
    return CalloutCounter();
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> captain, callouts;
};

TEST_F(AttiscopeFmaE2E, EngagingHeadingSelectAndAltitudeHoldChangesTheColumnsAndChimes) {
  ASSERT_TRUE(WaitUntil([&] { return callouts->Ask("connected") == "1"; }, 20s));
  // The stand-in flies with its autopilot in heading and altitude hold: both off first,
  // the autopilot and flight director still on. Nothing left for roll and pitch: "TO/GA".
  testkit::SimControl control(9190);
  ASSERT_EQ(control.Ask("seti " + std::to_string(kHeadingHold) + " 4 0"), "ok");
  ASSERT_EQ(control.Ask("seti " + std::to_string(kAltitudeHold) + " 4 0"), "ok");

  setenv("QEL_CONTROL", (dir / "cpt/control").c_str(), 1);
  captain = std::make_unique<Process>(ATTISCOPE_PATH, std::vector<std::string>{"-rx"}, dir / "cpt");
  ASSERT_TRUE(WaitUntil([&] { return Contains(Log(), kConnected); }, 20s)) << testkit::ReadFile(Log());
  const auto start = WatchColumns(kToga, kToga, "start", 60s);
  ASSERT_TRUE(start) << testkit::ReadFile(Log());
  ASSERT_EQ(*start, kToga * 10 + kToga);
  // The first frame drawn raised the counter once for each of the three columns.
  const int before = SettledCalloutCounter();
  EXPECT_GE(before, 3);

  // Heading select on the simulator's panel: only the roll column changes, and the
  // counter goes up by one at the plug-in's node, and by no more.
  ASSERT_EQ(control.Ask("seti " + std::to_string(kHeadingHold) + " 4 1"), "ok");
  const auto heading = WatchColumns(kHeadingSelect, kToga, "hdg", 40s);
  ASSERT_TRUE(heading);
  EXPECT_EQ(*heading, kHeadingSelect * 10 + kToga);
  EXPECT_TRUE(WaitUntil([&] { return CalloutCounter() == before + 1; }, 15s)) << CalloutCounter() - before;
  EXPECT_EQ(SettledCalloutCounter(), before + 1);

  // Altitude hold: the pitch column shows "ALT"; one more.
  ASSERT_EQ(control.Ask("seti " + std::to_string(kAltitudeHold) + " 4 1"), "ok");
  const auto altitude = WatchColumns(kHeadingSelect, kAltitude, "alt", 40s);
  ASSERT_TRUE(altitude);
  EXPECT_EQ(*altitude, kHeadingSelect * 10 + kAltitude);
  EXPECT_TRUE(WaitUntil([&] { return CalloutCounter() == before + 2; }, 15s)) << CalloutCounter() - before;
  EXPECT_EQ(SettledCalloutCounter(), before + 2);

  Control("press 27");  // Esc
  EXPECT_EQ(captain->Wait(10s), 0);
}

}  // namespace
