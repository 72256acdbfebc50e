// A plan typed on routepad's face and exported from its options page as a simulator plan
// file; the simulator stand-in names that file, the simulator interface imports it and the
// real hub takes it, waypoint by waypoint. The unit imports the file back over another plan
// and shows the exported one: its altitude constraint, and its name rather than the other
// plan's. Then EXIT> ends routepad with code 0. Loopback only, in a network namespace of the
// test's own.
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
  auto [routepad, unit, ready] = cdu::testing::StartDrivenUnit(where, kWidth, kHeight);
  ASSERT_TRUE(ready) << unit.Log();

  unit.Press("RTE");
  unit.Type("KCOS");
  unit.Press("L1");  // ORIGIN
  unit.Type("KDEN");
  unit.Press("L7");  // DEST
  unit.Press("LEGS");
  unit.Type("ADANE");
  unit.Press("L2");
  unit.Type("12000A");
  unit.Press("L2");  // ADANE's altitude constraint
  unit.Press("MENU");
  unit.Press("L10");  // ORVANE>
  unit.Press("L3");   // FP EXPORT
  std::string page = unit.Page();
  ASSERT_NE(page.find("ORVANE OPTIONS"), std::string::npos) << page;
  ASSERT_NE(page.find("SP|FP EXPORTED"), std::string::npos) << page << unit.Log();
  const std::string plan = where + "/Flight Plans/KCOS KDEN.pln";
  struct stat st {};
  ASSERT_EQ(stat(plan.c_str(), &st), 0);
  // Each point typed as the database has it, and the constraint as the point's altitude.
  const std::string file = testkit::ReadFile(plan);
  for (const char* point : {"<ATCWaypoint id=\"KCOS\">\n   <ATCWaypointType>Airport<",
                            "<ATCWaypoint id=\"ADANE\">\n   <ATCWaypointType>Intersection<",
                            "<ATCWaypoint id=\"KDEN\">\n   <ATCWaypointType>Airport<", ",+012000.00</WorldPosition>"})
    EXPECT_NE(file.find(point), std::string::npos) << point << "\n" << file;

  // The simulator names the file it has loaded; the interface finds it there.
  testkit::SimControl control;
  ASSERT_EQ(control.SetText(0x0130, plan), "ok");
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

  // Another plan with a flight number and a company route of its own; then the file is
  // imported from the FSX FLIGHT PLANS page.
  unit.Press("RTE");
  unit.Type("KDEN");
  unit.Press("L1");  // ORIGIN
  unit.Type("KCOS");
  unit.Press("L7");  // DEST
  unit.Type("OLD123");
  unit.Press("L8");  // FLT NO
  unit.Type("OLDRTE");
  unit.Press("L9");  // CO ROUTE
  page = unit.Page();
  ASSERT_NE(page.find("OLD123"), std::string::npos) << page;
  unit.Press("MENU");
  unit.Press("L10");  // ORVANE>
  unit.Press("L4");   // FP IMPORT
  page = unit.Page();
  ASSERT_NE(page.find("KCOS KDEN"), std::string::npos) << page;
  unit.Press("L1");
  page = unit.Page();
  EXPECT_NE(page.find("SP|FP IMPORTED"), std::string::npos) << page << unit.Log();
  EXPECT_EQ(page.find("OLD123"), std::string::npos) << page;
  EXPECT_EQ(page.find("OLDRTE"), std::string::npos) << page;
  EXPECT_NE(page.find("KCOS KDEN"), std::string::npos) << page;
  unit.Press("LEGS");
  page = unit.Page();
  EXPECT_NE(page.find("12000"), std::string::npos) << page;
  unit.Press("MENU");
  unit.Press("L10");  // ORVANE>
  unit.Press("L12");  // EXIT>
  EXPECT_EQ(routepad->Wait(kTimeout).value_or(-1), 0);
  EXPECT_NE(unit.Log().find("Main() - exiting"), std::string::npos);
}

}  // namespace
