// Every program of a running suite killed outright and started again at once, one after
// another, the hub too: each must be registered and receiving again within 10 s, and the
// simulator's flight plan must be back at the hub within 11 s of the hub's restart, and each
// keeps the log of the run that was killed. Run in
// a network namespace of the test's own, displays headless; a library node watches.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "testkit/cast.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::Process;
using testkit::WaitUntil;

namespace {

constexpr auto kBack = 10s;
constexpr auto kPlanBack = 11s;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
const std::string kDisplayConfig =
    "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 400\nheight 400\n";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What is left of `limit` since `start` (never below zero).
std::chrono::milliseconds Left(Clock::time_point start, std::chrono::milliseconds limit) {
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return used < limit ? limit - used : std::chrono::milliseconds(0);
}

// A display program of the suite: where it runs, its log, and its name in the hub's log.
struct Display {
  const char* program;
  const char* where;
  const char* parmFile;
  const char* logFile;
  const char* hubName;
  std::unique_ptr<Process> process;
};

class RestartE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    setenv("QEL_HEADLESS", "1", 1);
    unsetenv("QEL_CONTROL");
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH},
                                                 "udpinterval 20\nudpwait 40\n");
    ASSERT_TRUE(cast->StartSim());
    LoadPlanInTheSimulator();
    ASSERT_TRUE(cast->StartHub());
    cast->StartOrvane();
    testkit::MakeDirectory(dir / "watch");
    watcher = std::make_unique<Process>(TESTNODE_PATH, std::vector<std::string>{"4", "9021"}, dir / "watch");
    ASSERT_TRUE(watcher->WaitForLine("ready", 5s));
    for (Display& d : displays) {
      testkit::MakeDirectory(dir / d.where);
      testkit::WriteFile(dir / d.where + "/" + d.parmFile, kDisplayConfig);
      StartDisplay(d);
    }
  }
  void TearDown() override {
    for (Display& d : displays) d.process.reset();
    watcher.reset();
    cast.reset();
    unsetenv("QEL_HEADLESS");
  }

  // The simulator names a plan file of two waypoints, as it does once a plan is loaded.
  void LoadPlanInTheSimulator() {
    const std::string plan = dir / "plan.pln";
    testkit::WriteFile(plan,
                       "<?xml version=\"1.0\"?>\n<FlightPlan.FlightPlan>\n<Title>KCOS to KDEN</Title>\n"
                       "<CruisingAlt>12000</CruisingAlt>\n"
                       "<ATCWaypoint id=\"KCOS\"><ATCWaypointType>Airport</ATCWaypointType>"
                       "<WorldPosition>N38° 48' 20.88\",W104° 42' 2.88\",+006187.00</WorldPosition></ATCWaypoint>\n"
                       "<ATCWaypoint id=\"KDEN\"><ATCWaypointType>Airport</ATCWaypointType>"
                       "<WorldPosition>N39° 51' 42.00\",W104° 40' 23.00\",+005431.00</WorldPosition></ATCWaypoint>\n"
                       "</FlightPlan.FlightPlan>\n");
    testkit::SimControl control;
    ASSERT_EQ(control.SetText(0x0130, plan), "ok");
  }

  // As a pilot starts it: splash and all, a fresh log.
  void StartDisplay(Display& d) {
    d.process = std::make_unique<Process>(d.program, std::vector<std::string>{}, dir / d.where);
  }
  std::string LogOf(const Display& d) const { return testkit::ReadFile(dir / d.where + "/" + d.logFile); }
  bool HubHas(const std::string& line, size_t times = 1) const { return Count(cast->HubLog(), line) >= times; }

  // The simulator interface receives what the hub sends it: an MCP heading set by the
  // watcher reaches the simulator as a write. The hub may keep the simulator's own value
  // for a while, so new headings are set until one arrives.
  bool InterfaceReceivesWithin(testkit::SimControl& control, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return InterfaceReceives(control, nextHeading++ % 360); }, limit);
  }
  bool InterfaceReceives(testkit::SimControl& control, int heading) {
    control.Ask("clearwrites");
    watcher->Ask("set " + std::to_string(common::VarMcpHeadingSet) + " " + std::to_string(heading));
    // The nearest 65536th of the circle, as the interface writes it.
    const uint16_t encoded = static_cast<uint16_t>(std::lround(heading * 65536.0 / 360) % 65536);
    char expected[40];
    std::snprintf(expected, sizeof expected, "0x07cc 2 %02x%02x", encoded & 0xff, encoded >> 8);
    return WaitUntil(
        [&] {
          for (const auto& w : control.Writes())
            if (w == expected) return true;
          return false;
        },
        1s);
  }
  // A program killed and started again keeps the killed run's log beside its new one, and
  // the new log starts afresh.
  static void ExpectKeptAsPrevious(const std::string& log, const std::string& killedRun) {
    ASSERT_FALSE(killedRun.empty()) << log;
    const std::string previous = testkit::ReadFile(log + ".1");
    EXPECT_EQ(previous.substr(0, killedRun.size()), killedRun) << log << ".1 is not the killed run's log";
    EXPECT_EQ(testkit::ReadFile(log).find(killedRun), std::string::npos) << log;
  }

  // The watcher receives again: its count of received datagrams moves.
  bool WatcherReceives() {
    const std::string before = watcher->Ask("received");
    return WaitUntil([&] { return watcher->Ask("connected") == "1" && watcher->Ask("received") != before; }, 2s);
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> watcher;
  int nextHeading = 90;
  Display displays[3] = {
      {TIMEPIECE_PATH, "clk", "Timepiece.cfg", "VizUrizo.log", "Tester", nullptr},
      {ATTISCOPE_PATH, "cpt", "Attiscope.cfg", "Attiscope.log", "PFD Left", nullptr},
      {ATTISCOPEFO_PATH, "fo", "AttiscopeFo.cfg", "AttiscopeFo.log", "PFD Right", nullptr},
  };
};

TEST_F(RestartE2E, EveryProgramKilledAndStartedAgainIsBackWithinTenSeconds) {
  // The whole suite up: every program registered, the plan at the hub.
  for (const char* name : {"Nav Left", "FSX", "Tester", "PFD Left", "PFD Right"}) {
    ASSERT_TRUE(WaitUntil([&] { return HubHas(std::string("New Client: ") + name + "\n"); }, 30s)) << name << "\n"
                                                                                                   << cast->HubLog();
  }
  ASSERT_TRUE(WaitUntil([&] { return HubHas("Simulator flight plan taken: 2 waypoints"); }, 15s)) << cast->HubLog();
  testkit::SimControl control;
  ASSERT_TRUE(InterfaceReceivesWithin(control, 10s));
  std::vector<std::string> report;

  // Each display in turn.
  for (Display& d : displays) {
    const std::string client = std::string("New Client: ") + d.hubName + "\n";
    const size_t before = Count(cast->HubLog(), client);
    d.process.reset();  // killed outright
    const std::string killedRun = LogOf(d);
    const auto start = Clock::now();
    StartDisplay(d);
    ASSERT_TRUE(
        WaitUntil([&] { return HubHas(client, before + 1) && LogOf(d).find(kConnected) != std::string::npos; }, kBack))
        << d.program << "\n"
        << LogOf(d) << cast->HubLog();
    report.push_back(std::string(d.hubName) + ": " + std::to_string(Seconds(Clock::now() - start)) + " s");
    ExpectKeptAsPrevious(dir / d.where + "/" + d.logFile, killedRun);
  }

  // The simulator interface.
  {
    const size_t before = Count(cast->HubLog(), "New Client: FSX\n");
    cast->orvane.reset();
    const std::string killedRun = cast->OrvaneLog();
    const auto start = Clock::now();
    cast->StartOrvane();
    ASSERT_TRUE(WaitUntil([&] { return HubHas("New Client: FSX\n", before + 1); }, kBack)) << cast->OrvaneLog();
    report.push_back("FSX registered: " + std::to_string(Seconds(Clock::now() - start)) + " s");
    ASSERT_TRUE(InterfaceReceivesWithin(control, Left(start, kBack))) << cast->OrvaneLog();
    report.push_back("FSX receiving: " + std::to_string(Seconds(Clock::now() - start)) + " s");
    ExpectKeptAsPrevious(cast->OrvaneLogPath(), killedRun);
  }

  // The hub: every program finds it again, the interface hands it the plan again.
  {
    cast->hub.reset();
    const std::string killedRun = cast->HubLog();
    const auto start = Clock::now();
    ASSERT_TRUE(cast->StartHub());
    // Every line the hub logs once a program is back, with the moment it was first seen.
    std::vector<std::pair<std::string, std::optional<Clock::duration>>> back;
    for (const char* name : {"Nav Left", "FSX", "Tester", "PFD Left", "PFD Right"})
      back.push_back({std::string("New Client: ") + name + "\n", std::nullopt});
    back.push_back({"Simulator flight plan taken: 2 waypoints", std::nullopt});
    WaitUntil(
        [&] {
          const std::string log = cast->HubLog();
          bool all = true;
          for (auto& [line, seen] : back) {
            if (!seen && log.find(line) != std::string::npos) seen = Clock::now() - start;
            all = all && seen;
          }
          return all;
        },
        kPlanBack + 2s);
    for (const auto& [line, seen] : back) {
      ASSERT_TRUE(seen) << line << cast->HubLog();
      const bool plan = line.rfind("Simulator", 0) == 0;
      EXPECT_LE(*seen, plan ? Clock::duration(kPlanBack) : Clock::duration(kBack)) << line;
      report.push_back("hub restart, " + line.substr(0, line.find('\n')) + ": " + std::to_string(Seconds(*seen)) +
                       " s");
    }
    EXPECT_TRUE(WatcherReceives());
    EXPECT_TRUE(InterfaceReceivesWithin(control, 5s)) << cast->OrvaneLog();
    report.push_back("hub restart, all receiving: " + std::to_string(Seconds(Clock::now() - start)) + " s");
    ExpectKeptAsPrevious(cast->HubLogPath(), killedRun);
  }
  for (const std::string& line : report) std::printf("back: %s\n", line.c_str());
}

}  // namespace
