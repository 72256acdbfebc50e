// The clock as a pilot runs it: simhost, hubkeeper and orvane in a network namespace of
// the test's own, timepiece headless beside them, driven through its control channel.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

constexpr std::uint32_t kClockHour = 0x023B, kClockMinute = 0x023C;

class TimepieceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::MakeDirectory(dir / "clk");
    testkit::WriteFile(dir / "clk/Timepiece.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 400\nheight 400\n");
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());
    setenv("QEL_HEADLESS", "1", 1);
    setenv("QEL_CONTROL", (dir / "clk/control").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    clock.reset();
    cast.reset();
  }
  std::string ClockLog() const { return testkit::ReadFile(dir / "clk/VizUrizo.log"); }
  void Control(const std::string& line) {
    std::ofstream fifo(dir / "clk/control");
    fifo << line << '\n';
  }
  // The frame the clock presents next (it draws once a second), as it would be on screen,
  // once its log says the picture is written.
  std::optional<platform::gfx::Image> Dump(const std::string& name) {
    const std::string path = dir / name;
    Control("dump " + path);
    if (!WaitUntil([&] { return testkit::DumpWritten(ClockLog(), path); }, 20s)) return std::nullopt;
    return platform::gfx::ReadPng(path);
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> clock;
};

// Where the clock's own text of `text` would put ink on a 400x400 window: the same pack,
// fonts and call, on black.
platform::gfx::Target TextInk(const std::string& hours, const std::string& minutes) {
  display::WindowRecord w;
  display::InitWindowRecord(w, 400, 400);
  if (display::InitDirect3D(w) < 0 || !display::ReadResFile(w.contextIndex, w, CLOCK_PACK, 200)) return {};
  display::InitFonts();
  display::BindTargetNoDepth(w.contextIndex);
  display::SelectBlendState(w.contextIndex, 1);
  const float dx = 0.015f * 400;
  display::DrawString(w, hours, 0.049f, 0.46f * 400 + dx, 0.615f * 400, display::kWhite);
  display::DrawString(w, minutes, 0.049f, 0.58f * 400 + dx, 0.615f * 400, display::kWhite);
  return display::GetDisplayContext(w.contextIndex).device.target;
}

// Share of the reference's strong ink that is bright in the frame as well.
double InkFound(const platform::gfx::Target& ink, const platform::gfx::Image& frame) {
  int strong = 0, found = 0;
  for (int row = 0; row < ink.height; ++row)
    for (int x = 0; x < ink.width; ++x) {
      if (platform::gfx::PixelAt(ink, x, row).r < 220) continue;
      ++strong;
      const std::uint8_t* p = &frame.rgba[(std::size_t(row) * std::size_t(frame.width) + std::size_t(x)) * 4];
      found += p[0] > 160 && p[1] > 160 && p[2] > 160;
    }
  return strong ? double(found) / strong : 0.0;
}

std::string Format(const char* fmt, int v) {
  char b[8];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

TEST_F(TimepieceE2E, RegistersShowsTheSimulatorTimeAndEndsOnShutdown) {
  // A reload goes on in the log of the copy before it, as the other displays do.
  testkit::WriteFile(dir / "clk/VizUrizo.log", "the copy before\n");
  clock = std::make_unique<Process>(TIMEPIECE_PATH, std::vector<std::string>{"-rx"}, dir / "clk");
  // The link comes up while the pack may still be loading: each is waited for on its own.
  for (const char* line : {"GetUdpMsg() - Connected to Hubkeeper", "Textures ver. 0.023"})
    ASSERT_TRUE(WaitUntil([&] { return ClockLog().find(line) != std::string::npos; }, 20s)) << line << "\n"
                                                                                            << ClockLog();
  EXPECT_NE(ClockLog().find("This is a reload"), std::string::npos);
  EXPECT_EQ(ClockLog().rfind("the copy before\n", 0), 0u);
  EXPECT_FALSE(testkit::FileExists(dir / "clk/VizUrizo.log.1"));

  // Simulator time: U sets bit 0 of the clock-mode variable.
  Control("press 85");
  testkit::SimControl sim(9190);
  // Frames come once a second; the time reaches the face once the hub has relayed the mode
  // and the simulator's time, which may take a while on a busy machine.
  int hour = -1, minute = -1;
  double best = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int attempt = 0; std::chrono::steady_clock::now() < deadline && best < 0.97; ++attempt) {
    hour = sim.Get<std::uint8_t>(kClockHour);
    minute = sim.Get<std::uint8_t>(kClockMinute);
    const auto frame = Dump("frame" + std::to_string(attempt) + ".png");
    ASSERT_TRUE(frame) << ClockLog();
    ASSERT_EQ(frame->width, 400);
    // The reference is drawn in a child: display contexts are handed out once a process.
    const pid_t pid = testkit::ForkChild([&](const auto&) {
      const platform::gfx::Target ink = TextInk(Format("%2d", hour), Format("%02d", minute));
      std::_Exit(int(InkFound(ink, *frame) * 100));
    });
    best = testkit::WaitChild(pid) / 100.0;
  }
  EXPECT_GE(best, 0.97) << "simulator time " << hour << ":" << minute << " not on the clock face";

  // A second clock on the machine stops at once.
  testkit::MakeDirectory(dir / "clk2");
  Process second(TIMEPIECE_PATH, {}, dir / "clk2");
  EXPECT_EQ(second.Wait(10s), 777 & 0xFF);
  EXPECT_NE(testkit::ReadFile(dir / "clk2/VizUrizo.log").find("ExitCode: 777\n"), std::string::npos);

  // The hub going down sends Shutdown: the clock ends by itself, cleanly.
  cast->hub->Signal(SIGTERM);
  EXPECT_EQ(cast->hub->Wait(5s), 0);
  EXPECT_EQ(clock->Wait(5s), 0) << ClockLog();
  EXPECT_NE(ClockLog().find("Shutdown Message Received"), std::string::npos);
  EXPECT_NE(ClockLog().find("Main() - exiting"), std::string::npos);
  cast->hub.reset();
}

// Start-up stops: each with its message and the exit line in the log, and its exit code.
TEST(TimepieceStart, StopsOnABadParameterFileOrWithoutAWindow) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  setenv("QEL_HEADLESS", "1", 1);
  const std::string loopback = "ip 127.0.0.1\nmask 255.0.0.0\n";
  const struct {
    const char* name;
    std::string config;
    const char* dump;  // a QEL_DUMP value the window layer refuses, so no window can be made
    int code;
    std::vector<const char*> logged;
  } cases[] = {
      {"rot",
       loopback + "rot sideways\n",
       nullptr,
       10,
       {"Invalid rot parameter: sideways", "Error in parameter file, exiting", "ExitCode: 10\n"}},
      {"window", loopback, "no-frame-given", 112, {"Unable to Register Class Main", "ExitCode: 112\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string where = dir / c.name;
    testkit::MakeDirectory(where);
    testkit::WriteFile(where + "/Timepiece.cfg", c.config);
    if (c.dump)
      setenv("QEL_DUMP", c.dump, 1);
    else
      unsetenv("QEL_DUMP");
    Process clock(TIMEPIECE_PATH, {}, where);
    EXPECT_EQ(clock.Wait(20s), c.code);
    const std::string log = testkit::ReadFile(where + "/VizUrizo.log");
    for (const char* line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  unsetenv("QEL_DUMP");
}

// A program file replaced or removed while the clock runs leaves nothing to start again: the
// clock says so and runs on at its old size, still answering, rather than end as if restarted.
TEST(TimepieceAlone, KeepsRunningAtItsOldSizeWhenItsNewCopyCannotBeStarted) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  setenv("QEL_HEADLESS", "1", 1);
  setenv("QEL_CONTROL", (dir / "control").c_str(), 1);
  testkit::WriteFile(dir / "Timepiece.cfg", "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwidth 400\nheight 400\n");
  std::filesystem::copy_file(CLOCK_PACK, dir / "ClockData.dat");
  const std::string program = dir / "timepiece";
  std::filesystem::copy_file(TIMEPIECE_PATH, program);
  const auto log = [&] { return testkit::ReadFile(dir / "VizUrizo.log"); };
  const auto control = [&](const std::string& line) {
    std::ofstream fifo(dir / "control");
    fifo << line << '\n';
  };
  // The control FIFO appearing is the sign that the clock reads it (a FIFO is whole when it is
  // there at all); the frame it draws next, once its log says the picture is written.
  const auto dump = [&](const std::string& name) -> std::optional<platform::gfx::Image> {
    const std::string path = dir / name;
    if (!WaitUntil([&] { return testkit::FileExists(dir / "control"); }, 20s)) return std::nullopt;
    control("dump " + path);
    if (!WaitUntil([&] { return testkit::DumpWritten(log(), path); }, 20s)) return std::nullopt;
    return platform::gfx::ReadPng(path);
  };

  Process clock(program, {}, dir.path());
  const auto before = dump("before.png");
  ASSERT_TRUE(before) << log();
  EXPECT_EQ(before->width, 400);
  ASSERT_TRUE(std::filesystem::remove(program));

  // F2, a step of 9, "=" (wider and as high), F3 saves, F2 leaves: a restart is due.
  for (const char* key : {"press 113", "press 57", "press 187", "press 114", "press 113"}) control(key);
  ASSERT_TRUE(WaitUntil([&] { return log().find("Main() - Restart failed\n") != std::string::npos; }, 10s)) << log();
  const auto after = dump("after.png");
  ASSERT_TRUE(after) << log();
  EXPECT_EQ(std::make_pair(after->width, after->height), std::make_pair(400, 400));
  EXPECT_FALSE(clock.Wait(0ms).has_value());
  // The new size is saved for the next start all the same.
  EXPECT_NE(testkit::ReadFile(dir / "Timepiece.cfg").find("width 409\nheight 409\n"), std::string::npos)
      << testkit::ReadFile(dir / "Timepiece.cfg");

  control("quit");
  EXPECT_EQ(clock.Wait(10s), 0) << log();
  EXPECT_NE(log().find("Main() - exiting"), std::string::npos) << log();
  EXPECT_EQ(log().find("This is a reload"), std::string::npos) << log();
  unsetenv("QEL_CONTROL");
}

}  // namespace
