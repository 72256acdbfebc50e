// simhost as a closed-loop test runs it: faster than real time, recording its track, in a
// network namespace of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

class SimhostE2E : public testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  }
  // The seconds column of a track file, header lines left out; empty when a line is not a
  // track line.
  static std::vector<long> Seconds(const std::string& path) {
    std::vector<long> seconds;
    for (const std::string& line : testkit::ReadLines(path)) {
      if (line.starts_with("#")) continue;
      std::istringstream in(line);
      long s = -1;
      double value;
      int fields = 0;
      in >> s;
      while (in >> value) ++fields;
      if (fields != 8) return {};
      seconds.push_back(s);
    }
    return seconds;
  }
  static bool EverySecondFromZero(const std::vector<long>& seconds) {
    for (size_t i = 0; i < seconds.size(); ++i)
      if (seconds[i] != static_cast<long>(i)) return false;
    return !seconds.empty();
  }
  testkit::ScratchDir dir;
};

TEST_F(SimhostE2E, RefusesABadTimeFactorOrAnUnwritableTrack) {
  const std::vector<std::vector<std::string>> cases = {
      {"--time-factor", "0"},   {"--time-factor", "101"}, {"--time-factor", "fast"},
      {"--time-factor", "2.5"}, {"--time-factor", "-3"},  {"--track", dir / "missing/track.txt"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.end(), {"--control-port", "0"});
    Process sim(SIMHOST_PATH, args, dir.path());
    EXPECT_EQ(sim.Wait(30s), 2);
  }
  EXPECT_NE(testkit::ReadFile(dir / "stderr.txt").find("missing/track.txt"), std::string::npos)
      << "names the track file it cannot write";
}

// Ten minutes of flight take six seconds at a hundred times real time (a wait that real time
// could not meet); the track comes on request while simhost flies and again when it stops,
// one line for each second of flight time.
TEST_F(SimhostE2E, FliesFasterOnATimeFactorAndWritesItsTrackOnRequestAndAtTheEnd) {
  const std::string track = dir / "track.txt";
  Process sim(SIMHOST_PATH, {"--time-factor", "100", "--track", track}, dir.path());
  ASSERT_TRUE(sim.WaitForLine("simhost: serving", 30s));
  testkit::SimControl control;
  for (const char* bad : {"timefactor 0", "timefactor 101", "timefactor", "timefactor 1.5", "timefactor 5 6"}) {
    EXPECT_TRUE(control.Ask(bad).starts_with("error: timefactor N")) << bad;
  }
  std::vector<long> seconds;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (control.Ask("track") != "ok") return false;
        seconds = Seconds(track);
        return seconds.size() > 600;
      },
      120s))
      << seconds.size() << " seconds recorded";
  EXPECT_TRUE(EverySecondFromZero(seconds));

  // Back to real time: the time factor is the socket's to change.
  ASSERT_EQ(control.Ask("timefactor 1"), "ok");
  EXPECT_EQ(control.Ask("stop"), "ok");
  EXPECT_EQ(sim.Wait(30s), 0);
  EXPECT_TRUE(sim.WaitForLine("simhost: track of", 5s));
  const std::vector<long> last = Seconds(track);
  EXPECT_TRUE(EverySecondFromZero(last));
  EXPECT_GE(last.size(), seconds.size());
}

TEST_F(SimhostE2E, TermSignalWritesTheTrackAndTrackWithoutFileIsRefused) {
  {
    Process sim(SIMHOST_PATH, {}, dir.path());
    ASSERT_TRUE(sim.WaitForLine("simhost: serving", 30s));
    testkit::SimControl control;
    EXPECT_TRUE(control.Ask("track").starts_with("error: no track recorded")) << "no --track given";
    EXPECT_EQ(control.Ask("stop"), "ok");
    EXPECT_EQ(sim.Wait(30s), 0);
  }
  const std::string track = dir / "track.txt";
  Process sim(SIMHOST_PATH, {"--time-factor", "50", "--track", track}, dir.path());
  ASSERT_TRUE(sim.WaitForLine("simhost: serving", 30s));
  testkit::SimControl control;
  std::vector<long> seconds;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (control.Ask("track") != "ok") return false;
        seconds = Seconds(track);
        return seconds.size() > 100;
      },
      120s));
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(30s), 0);
  const std::vector<long> last = Seconds(track);
  EXPECT_TRUE(EverySecondFromZero(last));
  EXPECT_GT(last.size(), seconds.size());
}

TEST_F(SimhostE2E, ServesTheAircraftsCockpitSwitchesAsNamedVariables) {
  const std::string scenario = dir / "b738.txt";
  testkit::WriteFile(scenario, "model B738\n");
  Process sim(SIMHOST_PATH, {"--scenario", scenario}, dir.path());
  ASSERT_TRUE(sim.WaitForLine("simhost: serving", 30s));
  testkit::SimControl control;
  EXPECT_EQ(control.Ask("lvar get EFIS Mode"), "2");
  EXPECT_EQ(control.Ask("lvar set EFIS Mode 3"), "ok");
  EXPECT_EQ(control.Ask("lvar get EFIS Mode"), "3");
  EXPECT_EQ(control.Ask("lvar get Display Mode"), "error: no variable Display Mode") << "an A321's switch";
  EXPECT_EQ(control.Ask("stop"), "ok");
  EXPECT_EQ(sim.Wait(30s), 0);
}

// The module records in a file of the test's (one appended line each) what it saw at its
// start and that it was stopped.
TEST_F(SimhostE2E, HostsAGaugeModuleAndStopsItWhenItStops) {
  {
    Process sim(SIMHOST_PATH, {"--module", dir / "missing.so", "--control-port", "0"}, dir.path());
    EXPECT_EQ(sim.Wait(30s), 2);
    EXPECT_NE(testkit::ReadFile(dir / "stderr.txt").find("simhost: cannot load module"), std::string::npos);
  }
  const std::string marks = dir / "marks.txt";
  ASSERT_EQ(setenv("QEL_GAUGE_TEST_MARKS", marks.c_str(), 1), 0);
  Process sim(SIMHOST_PATH, {"--module", GAUGE_TEST_MODULE}, dir.path());
  ASSERT_TRUE(sim.WaitForLine("simhost: module " GAUGE_TEST_MODULE " loaded", 30s));
  EXPECT_EQ(testkit::ReadFile(marks), "DLLStart EFIS Mode 2\n") << "started with the table and the B738's switches";
  ASSERT_TRUE(sim.WaitForLine("simhost: serving", 30s));
  testkit::SimControl control;
  EXPECT_EQ(control.Ask("lvar get gauge-test started"), "1") << "what the module registers, the socket reads";
  EXPECT_EQ(control.Ask("stop"), "ok");
  EXPECT_EQ(sim.Wait(30s), 0);
  EXPECT_EQ(testkit::ReadFile(marks), "DLLStart EFIS Mode 2\nDLLStop\n");
  const std::string log = testkit::ReadFile(dir / "simhost.log");
  const size_t loaded = log.find("simhost: module " GAUGE_TEST_MODULE " loaded\n");
  const size_t stopped = log.find("simhost: module stopped\n");
  EXPECT_NE(loaded, std::string::npos);
  EXPECT_NE(stopped, std::string::npos);
  EXPECT_LT(loaded, stopped);
  EXPECT_LT(stopped, log.find("simhost stopped\n"));
}

}  // namespace
