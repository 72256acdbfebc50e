// A plan typed on routepad's face and exported from its options page as a simulator plan
// file; the simulator stand-in names that file, the simulator interface imports it and the
// real hub takes it, waypoint by waypoint. Then EXIT> ends routepad with code 0. Loopback
// only, in a network namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "cdu/keypad.h"
#include "cdu/program.h"
#include "cdu/tests/routepad_testing.h"
#include "testkit/cast.h"
#include "testkit/netns.h"
#include "testkit/simcontrol.h"

namespace {

using namespace std::chrono_literals;
using testkit::WaitUntil;

constexpr auto kTimeout = 60s;
constexpr int kWidth = 275, kHeight = 400;  // "height 400"

// Drives the unit by key names through its control channel.
class Face {
 public:
  Face(std::string where, std::string fifo)
      : where_(std::move(where)), fifo_(std::move(fifo)), layout_(cdu::BuildKeyLayout(kWidth, kHeight)) {}
  void Send(const std::string& line) {
    std::FILE* f = std::fopen(fifo_.c_str(), "we");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  void Type(const std::string& text) {
    for (char c : text) Send("press " + std::to_string(int(c)));
  }
  void Press(const std::string& key) {
    const auto line = cdu::ControlLineForKey(layout_, key);
    ASSERT_TRUE(line) << key;
    Send(*line);
  }
  std::string Page() {
    const std::string path = where_ + "/page" + std::to_string(++reads_) + ".txt";
    Send("text " + path);
    const std::string sign = "Page text written to " + path;
    EXPECT_TRUE(WaitUntil([&] { return Log().find(sign) != std::string::npos; }, kTimeout)) << Log();
    return testkit::ReadFile(path);
  }
  std::string Log() const { return testkit::ReadFile(where_ + "/VirORE.log"); }

 private:
  std::string where_, fifo_;
  cdu::KeyLayout layout_;
  int reads_ = 0;
};

// The demo database's position of an identifier.
bool DemoPosition(const std::string& ident, double& lat, double& lon) {
  const common::NavDatabase db = tools::navdb::DemoDatabase();
  auto find = [&](const auto& table, int count) {
    for (int i = 0; i < count; ++i) {
      if (ident == table[size_t(i)].Head.Ident) {
        lat = table[size_t(i)].Head.Latitude;
        lon = table[size_t(i)].Head.Longitude;
        return true;
      }
    }
    return false;
  };
  return find(db.Airports, db.AirportCount) || find(db.NavAids, db.NavAidCount) || find(db.Waypoints, db.WaypointCount);
}

TEST(SimPlanE2E, AnExportedPlanReachesTheHubThroughTheSimulatorInterface) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  testkit::CommonCast cast(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH},
                           "udpinterval 20\nudpwait 40\n");
  ASSERT_TRUE(cast.StartSim());
  ASSERT_TRUE(cast.StartHub());

  const std::string where = cdu::testing::PrepareRun(dir / "cdu", "height 400\n");
  testkit::MakeDirectory(where + "/Flight Plans");
  const std::string fifo = where + "/control";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto routepad = cdu::testing::StartRoutepad(where, fifo);
  Face unit(where, fifo);
  ASSERT_TRUE(WaitUntil([&] { return unit.Log().find("Routepad ready") != std::string::npos; }, kTimeout))
      << unit.Log();

  unit.Press("RTE");
  unit.Type("KCOS");
  unit.Press("L1");  // ORIGIN
  unit.Type("KDEN");
  unit.Press("L7");  // DEST
  unit.Press("LEGS");
  unit.Type("ADANE");
  unit.Press("L2");
  unit.Press("MENU");
  unit.Press("L10");  // ORVANE>
  unit.Press("L3");   // FP EXPORT
  std::string page = unit.Page();
  ASSERT_NE(page.find("ORVANE OPTIONS"), std::string::npos) << page;
  ASSERT_NE(page.find("SP|FP EXPORTED"), std::string::npos) << page << unit.Log();
  const std::string plan = where + "/Flight Plans/KCOS KDEN.pln";
  struct stat st {};
  ASSERT_EQ(stat(plan.c_str(), &st), 0);

  // The simulator names the file it has loaded; the interface finds it there.
  std::string hex;
  for (char c : plan) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
    hex += b;
  }
  testkit::SimControl control;
  ASSERT_EQ(control.Ask("set 0x0130 " + hex + "00"), "ok");
  cast.StartOrvane();
  ASSERT_TRUE(
      WaitUntil([&] { return cast.HubLog().find("Simulator flight plan waypoint 2:") != std::string::npos; }, kTimeout))
      << cast.HubLog() << cast.OrvaneLog();
  const std::string hubLog = cast.HubLog();
  EXPECT_NE(hubLog.find("Simulator flight plan taken: 3 waypoints"), std::string::npos) << hubLog;
  const std::vector<std::string> route = {"KCOS", "ADANE", "KDEN"};
  for (size_t i = 0; i < route.size(); ++i) {
    SCOPED_TRACE(route[i]);
    const std::regex line("Simulator flight plan waypoint " + std::to_string(i) + ": (\\S+) (\\S+) (\\S+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(hubLog, m, line)) << hubLog;
    EXPECT_EQ(m[1].str(), route[i]);
    double lat = 0, lon = 0;
    ASSERT_TRUE(DemoPosition(route[i], lat, lon));
    EXPECT_LE(std::fabs(std::stod(m[2].str()) - lat) * 3600, 1.0);
    EXPECT_LE(std::fabs(std::stod(m[3].str()) - lon) * 3600, 1.0);
  }

  unit.Press("L12");  // EXIT>
  EXPECT_EQ(routepad->Wait(kTimeout).value_or(-1), 0);
  EXPECT_NE(unit.Log().find("Main() - exiting"), std::string::npos);
}

}  // namespace
