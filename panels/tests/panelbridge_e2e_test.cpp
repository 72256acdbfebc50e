// panelbridge with simulated panels beside simhost, the hub and the simulator interface,
// each a real program in a network namespace of the test's own: a knob turned on the
// panel reaches the simulator, and the hub's values light the panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "testkit/cast.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

class PanelbridgeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());
    testkit::MakeDirectory(dir / "panels");
    testkit::WriteFile(dir / "panels/Panelbridge.cfg", "ip 127.0.0.1\nmask 255.0.0.0\nefisleft 0\nefisright 1\n");
    socketPath = dir / "panels/panels.sock";
    setenv("QEL_GFDEV_PANELS", "mcp=1 efis=2 gf166=2 wcp=1", 1);
    setenv("QEL_GFDEV_CONTROL", socketPath.c_str(), 1);
    unsetenv("DISPLAY");
    bridge = std::make_unique<Process>(PANELBRIDGE_PATH, std::vector<std::string>{}, dir / "panels");
  }
  void TearDown() override {
    bridge.reset();
    cast.reset();
    unsetenv("QEL_GFDEV_PANELS");
    unsetenv("QEL_GFDEV_CONTROL");
  }
  std::string Log() const { return testkit::ReadFile(dir / "panels/PANELBRIDGE.log"); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  std::string Ask(const std::string& line) const { return testkit::AskUnixSocket(socketPath, line); }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> bridge;
  std::string socketPath;
};

// The simulator's selected heading, degrees.
double SimHeadingBug(testkit::SimControl& sim) { return sim.Get<uint16_t>(0x07CC) * 360.0 / 65536.0; }

TEST_F(PanelbridgeE2E, AKnobTurnsTheSimulatorsHeadingBugAndTheHubLightsThePanel) {
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  // The hub's panel set shows the selected heading and altitude and lights the holds the
  // simulator has engaged (heading, altitude and speed hold).
  ASSERT_TRUE(WaitUntil([&] { return Ask("show mcp 0").find("C=\"350\"") != std::string::npos; }, 30s))
      << Ask("show mcp 0");
  const std::string shown = Ask("show mcp 0");
  EXPECT_NE(shown.find("D=\" 8000\""), std::string::npos) << shown;
  const unsigned long indicators = std::strtoul(shown.substr(shown.find("indicators=") + 11).c_str(), nullptr, 16);
  EXPECT_EQ(indicators & 0x150000, 0x150000u) << shown;

  // Five steps right on the heading knob: the simulator's heading bug follows.
  testkit::SimControl sim(9190);
  ASSERT_EQ(Ask("mcp 0 turn heading 5"), "ok");
  EXPECT_NE(Ask("show mcp 0").find("C=\"355\""), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return std::fabs(SimHeadingBug(sim) - 355) < 0.5; }, 30s)) << SimHeadingBug(sim);

  // The status window (headless: its model, logged) shows both links up.
  ASSERT_TRUE(WaitUntil([&] { return LogHas("1001=Com Connected [x] 1002=Sim Connected [x]"); }, 30s)) << Log();
}

TEST_F(PanelbridgeE2E, ASecondCopyEndsWithoutTouchingThePanels) {
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  testkit::MakeDirectory(dir / "second");
  testkit::WriteFile(dir / "second/Panelbridge.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n");
  setenv("QEL_GFDEV_CONTROL", (dir / "second/panels.sock").c_str(), 1);
  Process second(PANELBRIDGE_PATH, {}, dir / "second");
  EXPECT_EQ(second.Wait(20s), 777 & 0xff);  // a refusal, not a normal end
  EXPECT_NE(testkit::ReadFile(dir / "second/PANELBRIDGE.log").find("already running"), std::string::npos);
  EXPECT_FALSE(testkit::FileExists(dir / "second/panels.sock"));
  EXPECT_EQ(Ask("counts"), "mcp=1 efis=2 gf166=2 wcp=1") << "the first copy still serves its panels";
  // Started in the running copy's own folder, it leaves that copy's log as it was.
  const std::string before = Log();
  Process third(PANELBRIDGE_PATH, {}, dir / "panels");
  EXPECT_EQ(third.Wait(20s), 777 & 0xff);
  EXPECT_EQ(Log().substr(0, before.size()), before);
  EXPECT_FALSE(testkit::FileExists(dir / "panels/PANELBRIDGE.log.1"));
}

}  // namespace
