// routepad's start-up refusals, each run as a user would meet it: the program in a folder
// of its own, ending with its exit code and saying why in its log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "cdu/program.h"
#include "cdu/tests/routepad_testing.h"
#include "display/context.h"
#include "testkit/netns.h"

namespace {

using namespace std::chrono_literals;
using cdu::testing::PrepareRun;
using cdu::testing::StartRoutepad;
using testkit::WaitUntil;

constexpr auto kTimeout = 60s;

struct Refusal {
  const char* name;
  std::string parameters;
  bool pack;
  const char* leaveOut;
  int exitCode;
  const char* logged;
};

class RoutepadStartup : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    // Every run reaches its node link or could: loopback of a namespace of the test's own.
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  }
  testkit::ScratchDir dir;
};

TEST_P(RoutepadStartup, EndsWithItsCodeAndSaysWhy) {
  const Refusal& r = GetParam();
  const std::string where = PrepareRun(dir / "run", r.parameters, r.pack, r.leaveOut);
  auto routepad = StartRoutepad(where);
  // The operating system keeps the low byte of the code.
  EXPECT_EQ(routepad->Wait(kTimeout).value_or(-1), r.exitCode & 0xFF);
  const std::string log = testkit::ReadFile(where + "/VirORE.log");
  EXPECT_NE(log.find("VIRORE Ver. 1.150430 started"), std::string::npos) << log;
  EXPECT_NE(log.find(r.logged), std::string::npos) << log;
  EXPECT_NE(log.find("ExitCode: " + std::to_string(r.exitCode)), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RoutepadStartup,
    ::testing::Values(Refusal{"BadRotation", "rot sideways\n", true, "", 10, "Error in parameter file, exiting"},
                      Refusal{"BadDebugOption", "debug loud\n", true, "", 10, "Error in parameter file, exiting"},
                      Refusal{"DamagedPack", "", false, "", 848, "Main() - ReadResFile() - returned error"},
                      Refusal{"NoFace", "", true, "CDU", -1, "Initialize Texture Indexes failure: -1"},
                      Refusal{"NoLampSheet", "", true, "CDUExtras", -2, "Initialize Texture Indexes failure: -2"},
                      // The bezel is never drawn, yet the unit does not start without it.
                      Refusal{"NoBezel", "", true, "CDUBezel", -3, "Initialize Texture Indexes failure: -3"},
                      // A unit one pixel high is no width at all: no window, and a code that says so.
                      Refusal{"NoWindow", "height 1\n", true, "", 112, "CreateWindow() - bad size 0x1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutepadStartup, ASecondCopyEndsAtOnceWith777) {
  const std::string first = PrepareRun(dir / "first", "height 400\n");
  const std::string second = PrepareRun(dir / "second", "height 400\n");
  auto running = StartRoutepad(first);
  ASSERT_TRUE(WaitUntil(
      [&] { return testkit::ReadFile(first + "/VirORE.log").find("Routepad ready") != std::string::npos; }, kTimeout))
      << testkit::ReadFile(first + "/VirORE.log");
  // Every line of its start is in its own log: none went to a stray default log.
  EXPECT_NE(testkit::ReadFile(first + "/VirORE.log").find("CDU Mutex has been registered"), std::string::npos);
  EXPECT_FALSE(testkit::FileExists(first + "/QELDefault.log"));
  auto again = StartRoutepad(second);
  EXPECT_EQ(again->Wait(kTimeout).value_or(-1), 777 & 0xFF);
  const std::string log = testkit::ReadFile(second + "/VirORE.log");
  EXPECT_NE(log.find("ExitCode: 777"), std::string::npos) << log;
  EXPECT_EQ(log.find("VIRORE Ver."), std::string::npos) << "a refused copy starts nothing";
  EXPECT_FALSE(running->Wait(0ms)) << "the first copy runs on";
}

// What a restart leaves for its successor is taken up once; a damaged one is not used: the
// reloaded unit opens at its parameter file's size with no plan, and says why.
TEST_F(RoutepadStartup, ADamagedRestartFileIsSetAsideNotUsed) {
  const std::string where = PrepareRun(dir / "run", "height 400\n");
  testkit::WriteFile(where + "/" + cdu::kReloadFile, "QELRLD1 and not a whole record");
  auto unit = StartRoutepad(where, {}, {"-rx"});
  const auto log = [&] { return testkit::ReadFile(where + "/VirORE.log"); };
  ASSERT_TRUE(WaitUntil([&] { return log().find("Routepad ready") != std::string::npos; }, kTimeout)) << log();
  EXPECT_NE(log().find(std::string("TakeReloadState() - ") + cdu::kReloadFile + " is damaged, not used"),
            std::string::npos)
      << log();
  EXPECT_EQ(log().find("kept through the restart"), std::string::npos) << log();
  EXPECT_NE(log().find("InitDirect3D() - Size  W: 275  H: 400"), std::string::npos) << log();
  EXPECT_FALSE(testkit::FileExists(where + "/" + cdu::kReloadFile));
  unit->Signal(SIGTERM);
  unit->Wait(kTimeout);
}

// The program in `where` with every display context already taken, so that its graphics
// cannot start; it ends with its own code.
[[noreturn]] void RunWithoutGraphics(const std::string& where) {
  if (chdir(where.c_str()) != 0) std::_Exit(99);
  setenv("QEL_ROOT", where.c_str(), 1);
  setenv("QEL_HEADLESS", "1", 1);
  display::WindowRecord taken[3];
  for (display::WindowRecord& w : taken) {
    display::InitWindowRecord(w, 16, 16);
    display::InitDirect3D(w);
  }
  char program[] = "routepad";
  char* argv[] = {program, nullptr};
  std::_Exit(cdu::Run(1, argv) == 0 ? 98 : 97);
}

// Graphics that cannot start end the unit with the engine display's and the clock's code,
// not with the 0 of a clean end. Nothing outside the program can refuse it graphics, so the
// program's own start runs here, in a child of the test.
TEST_F(RoutepadStartup, AGraphicsFailureEndsWith11) {
  const std::string where = PrepareRun(dir / "run", "");
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
  EXPECT_EXIT(RunWithoutGraphics(where), ::testing::ExitedWithCode(11), "");
  const std::string log = testkit::ReadFile(where + "/VirORE.log");
  EXPECT_NE(log.find("Can't Initialize 3D Graphics (0)"), std::string::npos) << log;
  EXPECT_NE(log.find("ExitCode: 11"), std::string::npos) << log;
}

}  // namespace
