// routepad's start-up refusals, each run as a user would meet it: the program in a folder
// of its own, ending with its exit code and saying why in its log.
#include <gtest/gtest.h>

#include <string>

#include "cdu/tests/routepad_testing.h"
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
                      Refusal{"NoBezel", "", true, "CDUBezel", -3, "Initialize Texture Indexes failure: -3"}),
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

}  // namespace
