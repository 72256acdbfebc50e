// The simulator's plan files from the unit: the exact bytes of an export, an export read
// back, the import's refusals (each leaving the plan as it was), the FSX FLIGHT PLANS page
// and the options page's keys.
#include "cdu/simplan_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cdu/page_options.h"
#include "cdu/pages.h"
#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "testkit/logtail.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using common::FlightPlanLeg;
using common::FlightPlanRecord;

const std::string Deg = "\xC2\xB0";

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

FlightPlanLeg Leg(const char* ident, double lat, double lon, float altitude = 0) {
  FlightPlanLeg leg{};
  std::snprintf(leg.Ident, sizeof leg.Ident, "%s", ident);
  leg.Latitude = lat;
  leg.Longitude = lon;
  leg.AltitudeConstraint = altitude;
  leg.Obs1 = leg.Obs2 = -1;
  return leg;
}

// Makes `legs` the working plan, with the route flag as a typed plan has it.
void UsePlan(const std::vector<FlightPlanLeg>& legs, const char* coRoute = "") {
  cdu::Unit& unit = cdu::TheUnit();
  for (size_t i = 0; i < legs.size(); ++i) {
    unit.plan.Legs[i] = legs[i];
    unit.plan.Legs[i].LegNumber = static_cast<int16_t>(i);
  }
  unit.plan.Header.LegCount = static_cast<int32_t>(legs.size());
  unit.plan.Header.HasRoute = legs.size() >= 2;
  cdu::CopyBounded(unit.CoRoute, coRoute);
}

std::string IdentOf(const FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

// A simulator plan file of `n` numbered intersections, each with seconds of its own.
std::string NumberedPlan(int n) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FlightPlan.FlightPlan>\n";
  for (int i = 1; i <= n; ++i) {
    char waypoint[256];
    std::snprintf(waypoint, sizeof waypoint,
                  "<ATCWaypoint id=\"WP%02d\"><ATCWaypointType>Intersection</ATCWaypointType>"
                  "<WorldPosition>N10%s %d' 1.00\",E20%s 0' %d.00\",+000000.00</WorldPosition></ATCWaypoint>\n",
                  i, Deg.c_str(), i, Deg.c_str(), i);
    text += waypoint;
  }
  return text + "</FlightPlan.FlightPlan>\n";
}

std::string WaypointXml(const std::string& id, const std::string& position) {
  return "<ATCWaypoint id=\"" + id + "\"><ATCWaypointType>User</ATCWaypointType><WorldPosition>" + position +
         "</WorldPosition></ATCWaypoint>\n";
}

const std::string kSeattle = "N47" + Deg + " 26' 56.00\",W122" + Deg + " 18' 33.00\",+000433.00";
const std::string kSydney = "S33" + Deg + " 56' 46.00\",E151" + Deg + " 10' 38.00\",+000021.00";

int g_Exits = 0;

class SimPlanIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("cdu_test.log"));
    common::InitDB();
    static const bool registered = (cdu::RegisterCduLock(), true);
    (void)registered;
    fs::create_directory(cdu::kPlanFolder);
    cdu::TheUnit() = cdu::Unit{};
    cdu::ResetFlightPlan(true);
    cdu::ThePlanFileList() = cdu::PlanFileList{};
    cdu::RegularWindow() = false;
    common::NavData = common::NavDatabase{};
    g_Exits = 0;
    cdu::SetExitHook([] { ++g_Exits; });
    log_.Mark();
  }
  void TearDown() override { cdu::SetExitHook(nullptr); }

  static std::vector<std::string> PlanFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cdu::kPlanFolder)) names.push_back(e.path().filename().string());
    return names;
  }

  testkit::ScratchDir dir_;
  testkit::LogTail log_;  // from the test's start, or the case's
};

// ---- export

TEST_F(SimPlanIoTest, ExportWritesTheSimulatorsFileByteForByte) {
  UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("CYN", 39.8175, -74.431389, 5000), Leg("EGLL", 51.4706, -0.4619)},
          "TEST1");
  cdu::PageState s;
  s.PageId = cdu::kPageOptions;
  cdu::PageKey(s, 3);
  EXPECT_EQ(cdu::TheUnit().MessageLine, "FP EXPORTED");
  ASSERT_EQ(PlanFiles(), std::vector<std::string>{"KJFK EGLL TEST1.pln"}) << "no temporary file may be left";
  const std::string golden =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
      "<SimBase.Document Type=\"AceXML\" version=\"1,0\">\n"
      "<Descr>AceXML Document</Descr>\n"
      "<FlightPlan.FlightPlan>\n"
      "<Title>KJFK to EGLL</Title>\n"
      "<FPType>IFR</FPType>\n"
      "<RouteType>HighAlt</RouteType>\n"
      "<CruisingAlt>32000</CruisingAlt>\n"
      "<DepartureID>KJFK</DepartureID>\n"
      "<DepartureLLA>N40\xC2\xB0 38' 23.00\",W73\xC2\xB0 46' 44.00\",+001416.00</DepartureLLA>\n"
      "<DestinationID>EGLL</DestinationID>\n"
      "<DestinationLLA>N51\xC2\xB0 28' 14.00\",W0\xC2\xB0 27' 42.00\",+001416.00</DestinationLLA>\n"
      "<Descr>DESC1, DESC2</Descr>\n"
      "<DepartureName>KJFK</DepartureName>\n"
      "<DestinationName>EGLL</DestinationName>\n"
      "<AppVersion>\n"
      "   <AppVersionMajor>10</AppVersionMajor>\n"
      "   <AppVersionBuild>62608</AppVersionBuild>\n"
      "</AppVersion>\n"
      "<ATCWaypoint id=\"KJFK\">\n"
      "   <ATCWaypointType>Airport</ATCWaypointType>\n"
      "   <WorldPosition>N40\xC2\xB0 38' 23.00\",W73\xC2\xB0 46' 44.00\",+000000.00</WorldPosition>\n"
      "<ICAO>\n<ICAOIdent>KJFK</ICAOIdent>\n</ICAO>\n"
      "</ATCWaypoint>\n"
      "<ATCWaypoint id=\"CYN\">\n"
      "   <ATCWaypointType>Airport</ATCWaypointType>\n"
      "   <WorldPosition>N39\xC2\xB0 49'  3.00\",W74\xC2\xB0 25' 53.00\",+005000.00</WorldPosition>\n"
      "<ICAO>\n<ICAOIdent>CYN</ICAOIdent>\n</ICAO>\n"
      "</ATCWaypoint>\n"
      "<ATCWaypoint id=\"EGLL\">\n"
      "   <ATCWaypointType>Airport</ATCWaypointType>\n"
      "   <WorldPosition>N51\xC2\xB0 28' 14.00\",W0\xC2\xB0 27' 42.00\",+000000.00</WorldPosition>\n"
      "<ICAO>\n<ICAOIdent>EGLL</ICAOIdent>\n</ICAO>\n"
      "</ATCWaypoint>\n"
      "</FlightPlan.FlightPlan>\n"
      "</SimBase.Document>\n";
  EXPECT_EQ(testkit::ReadFile(std::string(cdu::kPlanFolder) + "/KJFK EGLL TEST1.pln"), golden);
}

TEST_F(SimPlanIoTest, PositionTextsCutTheSecondsToWholeOnes) {
  const struct {
    double value;
    bool latitude;
    const char* text;
  } cases[] = {
      {40.6398, true, "N40\xC2\xB0 38' 23.00\","},
      {-33.946111, true, "S33\xC2\xB0 56' 45.00\","},
      {0.0, true, "N0\xC2\xB0 0'  0.00\","},
      {-0.4619, false, "W0\xC2\xB0 27' 42.00\","},
      {151.177222, false, "E151\xC2\xB0 10' 37.00\","},
      {-122.309167, false, "W122\xC2\xB0 18' 33.00\","},
      {10.0 + 59.0 / 3600, true, "N10\xC2\xB0 0' 59.00\","},  // whole seconds stay whole
      {NAN, true, "N0\xC2\xB0 0'  0.00\","},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.latitude ? cdu::FsxLatitudeText(c.value) : cdu::FsxLongitudeText(c.value), c.text);
  }
}

TEST_F(SimPlanIoTest, ExportedPlanImportsBackWithinOneArcSecond) {
  const std::vector<FlightPlanLeg> legs = {Leg("KSEA", 47.449889, -122.311778), Leg("MY-POINT", 0.5017, -0.0083),
                                           Leg("SOUTH", -33.946121, 151.177234), Leg("YSSY", -33.9461, 151.1772)};
  UsePlan(legs);
  cdu::ExportToFSX();
  ASSERT_EQ(cdu::TheUnit().MessageLine, "FP EXPORTED");

  // Another plan, activated: the import replaces it and is not sent until EXEC.
  cdu::TheUnit() = cdu::Unit{};
  UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("EGLL", 51.4706, -0.4619)});
  cdu::TheUnit().plan.Header.Activated = 1;
  ASSERT_TRUE(cdu::ImportFile(std::string(cdu::kPlanFolder) + "/KSEA YSSY.pln"));
  const FlightPlanRecord& plan = cdu::TheUnit().plan;
  ASSERT_EQ(plan.Header.LegCount, 4);
  EXPECT_EQ(plan.Header.HasRoute, 1);
  EXPECT_EQ(plan.Header.Activated, 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const FlightPlanLeg& leg = plan.Legs[i];
    EXPECT_EQ(IdentOf(leg), IdentOf(legs[i]));
    EXPECT_LE(std::fabs(leg.Latitude - legs[i].Latitude) * 3600, 1.0);
    EXPECT_LE(std::fabs(leg.Longitude - legs[i].Longitude) * 3600, 1.0);
    EXPECT_EQ(leg.LegNumber, i);
    EXPECT_EQ(leg.PointKind, 31);
    EXPECT_EQ(leg.Obs1, -1);
    EXPECT_EQ(leg.Obs2, -1);
    EXPECT_EQ(leg.Adf1, 0);
    EXPECT_EQ(leg.AltitudeConstraint, 0);
  }
  EXPECT_GT(plan.Legs[0].DistanceToNext, 0) << "legs not recomputed";
  // The points are not in the (empty) database: each is logged and the import goes on.
  EXPECT_NE(log_.Since().find("MY-POINT failed lookup\n"), std::string::npos);
}

// ---- import

TEST_F(SimPlanIoTest, ThirtyWaypointsImportThirtyOneLeaveThePlan) {
  for (const int n : {30, 31}) {
    SCOPED_TRACE(n);
    cdu::TheUnit() = cdu::Unit{};
    UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("EGLL", 51.4706, -0.4619)});
    const FlightPlanRecord before = cdu::TheUnit().plan;
    const std::string path = std::string(cdu::kPlanFolder) + "/LONG.pln";
    WriteText(path, NumberedPlan(n));
    const bool imported = cdu::ImportFile(path);
    EXPECT_EQ(imported, n == 30);
    const FlightPlanRecord& plan = cdu::TheUnit().plan;
    if (!imported) {
      EXPECT_EQ(std::memcmp(&plan, &before, sizeof plan), 0) << "a refused file changed the plan";
      EXPECT_NE(log_.Since().find("MessageBox [Error] Maximum of 30 points exceeded.  Cannot import this flight plan."),
                std::string::npos);
      continue;
    }
    ASSERT_EQ(plan.Header.LegCount, 30);
    EXPECT_EQ(IdentOf(plan.Legs[29]), "WP30");
    EXPECT_NEAR(plan.Legs[29].Latitude, 10 + 30 / 60.0 + 1 / 3600.0, 1e-9);
    EXPECT_NEAR(plan.Legs[29].Longitude, 20 + 30 / 3600.0, 1e-9);
  }
}

TEST_F(SimPlanIoTest, RefusedFilesLeaveThePlanAsItWas) {
  const std::string folder = std::string(cdu::kPlanFolder) + "/";
  struct Case {
    const char* name;
    std::string file, text, log;
  };
  const std::vector<Case> cases = {
      {"not a plan file", "ROUTE.xml", NumberedPlan(2), "MessageBox [error] Unknown file type: xml \n"},
      {"missing", "NONE.pln", "", "MessageBox [Error] Unable to open file: Flight Plans/NONE.pln \n"},
      {"no waypoints", "EMPTY.pln", "<FlightPlan.FlightPlan></FlightPlan.FlightPlan>", ""},
      {"a bad point among good ones", "BAD.pln",
       WaypointXml("KSEA", kSeattle) + WaypointXml("X", "nowhere") + WaypointXml("YSSY", kSydney),
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
      {"a point without a position", "NOPOS.pln",
       WaypointXml("KSEA", kSeattle) + "<ATCWaypoint id=\"X\"></ATCWaypoint>" + WaypointXml("YSSY", kSydney),
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
      {"cut inside a tag", "CUT.pln", WaypointXml("KSEA", kSeattle) + "<ATCWay",
       "GetXMLId(2) - Input EOF encountered\n"},
      {"a tag longer than the reader takes", "LONGTAG.pln",
       WaypointXml("KSEA", kSeattle) + "<" + std::string(60, 'T') + ">", "GetXMLId() - Buffer limit exceeded: 50\n"},
      {"altitude cut", "ALT.pln", WaypointXml("KSEA", kSeattle) + "<CruisingAlt>32000",
       "GetXMLValue() returned error trying to get Altitude\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdu::TheUnit() = cdu::Unit{};
    UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("EGLL", 51.4706, -0.4619)});
    cdu::TheUnit().plan.Header.Activated = 1;
    const FlightPlanRecord before = cdu::TheUnit().plan;
    if (!c.text.empty()) WriteText(folder + c.file, c.text);
    log_.Mark();
    EXPECT_FALSE(cdu::ImportFile(folder + c.file));
    EXPECT_EQ(std::memcmp(&cdu::TheUnit().plan, &before, sizeof before), 0);
    const std::string log = log_.Since();
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

TEST_F(SimPlanIoTest, ElementsAreMatchedByTheirWholeName) {
  // A longer name that begins like a waypoint's is another element; the waypoint's own tag
  // may carry its attribute behind any blank.
  const std::string text = "<ATCWaypointList id=\"NOT\">" + WaypointXml("KSEA", kSeattle) +
                           "<ATCWaypointType>VOR</ATCWaypointType><CruisingAltitude>1</CruisingAltitude>" +
                           "<ATCWaypoint\tid=\"YSSY\"><WorldPosition>" + kSydney + "</WorldPosition></ATCWaypoint>";
  const std::string path = std::string(cdu::kPlanFolder) + "/NAMES.pln";
  WriteText(path, text);
  ASSERT_TRUE(cdu::ImportFile(path)) << log_.Since();
  const FlightPlanRecord& plan = cdu::TheUnit().plan;
  ASSERT_EQ(plan.Header.LegCount, 2);
  EXPECT_EQ(IdentOf(plan.Legs[0]), "KSEA");
  EXPECT_EQ(IdentOf(plan.Legs[1]), "YSSY");
  EXPECT_NEAR(plan.Legs[1].Latitude, -33.946111, 1e-6);
}

// ---- the FSX FLIGHT PLANS page

TEST_F(SimPlanIoTest, PlanListPageImportsTheChosenRow) {
  const std::string folder = std::string(cdu::kPlanFolder) + "/";
  WriteText(folder + "good plan.pln", WaypointXml("KSEA", kSeattle) + WaypointXml("YSSY", kSydney));
  WriteText(folder + "BROKEN.PLN", WaypointXml("X", "nowhere"));
  WriteText(folder + "KJFK EGLL STD.fpf", "id KJFK\n");
  cdu::PageState s;
  s.PageId = cdu::kPageOptions;
  cdu::PageKey(s, 4);
  ASSERT_EQ(s.PageId, cdu::kPageSimPlans);
  const cdu::PageGrid g = cdu::DrawPage(s);
  EXPECT_EQ(g.title, "FSX FLIGHT PLANS");
  EXPECT_FLOAT_EQ(g.titleX, 0.356f);
  EXPECT_EQ(g.counter, "1/1");
  EXPECT_EQ(g.leftData[5].text, "<RETURN");
  int good = -1, broken = -1;
  for (int row = 0; row < 5; ++row) {
    if (g.leftData[row].text == "GOOD PLAN") good = row;
    if (g.leftData[row].text == "BROKEN") broken = row;
  }
  ASSERT_GE(good, 0) << cdu::Describe(g);
  ASSERT_GE(broken, 0) << cdu::Describe(g);
  EXPECT_EQ(cdu::ThePlanFileList().count, 2) << "only .pln files are listed";

  const struct {
    const char* name;
    int key;
    std::int32_t page;
    const char* message;
    int legs;
  } steps[] = {
      {"an empty row", 5, cdu::kPageSimPlans, "", 0},
      {"keys on the right", 7, cdu::kPageSimPlans, "", 0},
      {"a file that does not read", broken + 1, cdu::kPageSimPlans, "IMPORT FAILED", 0},
      {"a good file, named in lower case", good + 1, cdu::kPageRte, "FP IMPORTED", 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    s.PageId = cdu::kPageSimPlans;
    cdu::PageKey(s, step.key);
    EXPECT_EQ(s.PageId, step.page);
    EXPECT_EQ(cdu::TheUnit().MessageLine, step.message);
    EXPECT_EQ(cdu::TheUnit().plan.Header.LegCount, step.legs);
  }
  s.PageId = cdu::kPageSimPlans;
  cdu::PageKey(s, 6);
  EXPECT_EQ(s.PageId, cdu::kPageOptions);
}

// ---- the options page

TEST_F(SimPlanIoTest, OptionsPageKeys) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<int> keys;
    std::int32_t page;
    const char* message;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"FP CLEAR",
       [] {
         UsePlan({Leg("KJFK", 40.6, -73.7), Leg("EGLL", 51.4, -0.4)});
       },
       {1},
       cdu::kPageOptions,
       "FP CLEARED",
       [] { EXPECT_EQ(cdu::TheUnit().plan.Header.LegCount, 0); }},
      {"FP REVIEW not activated",
       [] {
         UsePlan({Leg("KJFK", 40.6, -73.7), Leg("EGLL", 51.4, -0.4)});
       },
       {2},
       cdu::kPageOptions,
       "FP NOT ACTIVATED",
       [] {}},
      {"FP REVIEW activated",
       [] {
         UsePlan({Leg("KJFK", 40.6, -73.7), Leg("EGLL", 51.4, -0.4)});
         cdu::TheUnit().plan.Header.Activated = 1;
       },
       {2},
       cdu::kPageReview,
       "",
       [] {}},
      {"FP EXPORT empty", [] {}, {3}, cdu::kPageOptions, "FP IS EMPTY", [] { EXPECT_TRUE(PlanFiles().empty()); }},
      {"FP EXPORT of one leg",
       [] { UsePlan({Leg("KJFK", 40.6, -73.7)}); },
       {3},
       cdu::kPageOptions,
       "",
       [] { EXPECT_TRUE(PlanFiles().empty()); }},
      {"FP IMPORT",
       [] {
         for (int i = 0; i < 7; ++i) WriteText(std::string(cdu::kPlanFolder) + "/P" + std::to_string(i) + ".pln", "");
       },
       {4},
       cdu::kPageSimPlans,
       "",
       [] { EXPECT_EQ(cdu::ThePlanFileList().count, 7); }},
      {"MENU", [] {}, {6}, cdu::kPageMenu, "", [] {}},
      {"VNAV on",
       [] { common::SetCRi(common::VarVnavArmed, 0); },
       {8},
       cdu::kPageOptions,
       "",
       [] {
         EXPECT_EQ(common::GetCRi(common::VarVnavArmed), 1);
         cdu::PageState shown;
         shown.PageId = cdu::kPageOptions;
         EXPECT_EQ(cdu::DrawPage(shown).rightData[1].text, " ON");
       }},
      {"VNAV twice",
       [] { common::SetCRi(common::VarVnavArmed, 5); },
       {8, 8},
       cdu::kPageOptions,
       "",
       [] { EXPECT_EQ(common::GetCRi(common::VarVnavArmed), 1); }},
      {"LNAV off",
       [] { common::SetCRi(common::VarLnavArmed, 1); },
       {9},
       cdu::kPageOptions,
       "",
       [] {
         EXPECT_EQ(common::GetCRi(common::VarLnavArmed), 0);
         EXPECT_EQ(common::GetCRi(common::VarVnavArmed), 0) << "the other switch moved";
       }},
      {"REG WINDOW", [] {}, {7}, cdu::kPageOptions, "", [] { EXPECT_TRUE(cdu::RegularWindow()); }},
      {"REG WINDOW twice", [] {}, {7, 7}, cdu::kPageOptions, "", [] { EXPECT_FALSE(cdu::RegularWindow()); }},
      {"EXIT", [] {}, {12}, cdu::kPageOptions, "", [] { EXPECT_EQ(g_Exits, 1); }},
      {"keys that do nothing", [] {}, {5, 10, 11}, cdu::kPageOptions, "", [] { EXPECT_EQ(g_Exits, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const auto& f : fs::directory_iterator(cdu::kPlanFolder)) fs::remove(f.path());
    common::SetCRi(common::VarVnavArmed, 0);
    common::SetCRi(common::VarLnavArmed, 0);
    c.setup();
    cdu::PageState s;
    s.PageId = cdu::kPageOptions;
    for (const int key : c.keys) cdu::PageKey(s, key);
    EXPECT_EQ(s.PageId, c.page);
    EXPECT_EQ(cdu::TheUnit().MessageLine, c.message);
    c.check();
  }
}

TEST_F(SimPlanIoTest, OptionsPageShowsItsSwitches) {
  common::SetCRi(common::VarVnavArmed, 1);
  common::SetCRi(common::VarLnavArmed, 0);
  cdu::RegularWindow() = true;
  cdu::PageState s;
  s.PageId = cdu::kPageOptions;
  const cdu::PageGrid g = cdu::DrawPage(s);
  EXPECT_EQ(g.title, "ORVANE OPTIONS");
  EXPECT_FLOAT_EQ(g.titleX, 0.374f);
  const struct {
    const std::array<cdu::Cell, cdu::kLinePairs>& line;
    int n;
    const char* text;
  } cells[] = {
      {g.leftData, 1, "<FP CLEAR"},     {g.leftData, 2, "<FP REVIEW"},    {g.leftData, 3, "<FP EXPORT"},
      {g.leftData, 4, "<FP IMPORT"},    {g.leftData, 6, "<MENU"},         {g.rightLabel, 1, "REG WINDOW"},
      {g.rightData, 1, " YES"},         {g.rightLabel, 2, "VNAV ON/OFF"}, {g.rightData, 2, " ON"},
      {g.rightLabel, 3, "LNAV ON/OFF"}, {g.rightData, 3, " OFF"},         {g.rightLabel, 6, "EXIT>"},
  };
  for (const auto& c : cells) EXPECT_EQ(c.line[static_cast<size_t>(c.n - 1)].text, c.text) << c.text;
}

}  // namespace
