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
#include "cdu/tests/navdb_testing.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "common/simplan_xml.h"
#include "testkit/logtail.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using common::FlightPlanLeg;
using common::FlightPlanRecord;

// Deg is spliced between the degree digits and the minutes of every position text these tests
// build, and the golden strings below spell the same bytes inline, so a change to one must be
// matched in the other.
const std::string Deg = "\xC2\xB0";

// Binary mode and truncation mean the file holds exactly `text`: a rerun replaces the earlier
// content, and no newline translation changes the bytes the import reads.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Starts from a zeroed leg so every field the test does not set is 0; snprintf cuts an identifier
// longer than Ident and still terminates it.
FlightPlanLeg Leg(const char* ident, double lat, double lon, float altitude = 0) {
  FlightPlanLeg leg{};
  std::snprintf(leg.Ident, sizeof leg.Ident, "%s", ident);
  leg.Latitude = lat;
  leg.Longitude = lon;
  leg.AltitudeConstraint = altitude;
  // Obs1 and Obs2 start at -1, the same values the round-trip test expects on imported legs, so
  // typed and imported legs agree on them.
  leg.Obs1 = leg.Obs2 = -1;
  return leg;
}

// Makes `legs` the working plan, with the route flag as a typed plan has it.
void UsePlan(const std::vector<FlightPlanLeg>& legs, const char* coRoute = "") {
  // Overwrites only the first legs.size() slots and numbers them from 0; later slots keep old
  // data, and LegCount is what bounds the plan.
  cdu::Unit& unit = cdu::TheUnit();
  for (size_t i = 0; i < legs.size(); ++i) {
    unit.plan.Legs[i] = legs[i];
    unit.plan.Legs[i].LegNumber = static_cast<int16_t>(i);
  }
  unit.plan.Header.LegCount = static_cast<int32_t>(legs.size());
  // A route needs at least two legs: the one-leg case in OptionsPageKeys gets HasRoute false, and
  // its export writes no file.
  unit.plan.Header.HasRoute = legs.size() >= 2;
  cdu::CopyBounded(unit.CoRoute, coRoute);
}

// Ident is not terminated when an identifier fills the whole field, so strnlen bounds the read to
// the field's size.
std::string IdentOf(const FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

// One record of the navigation database; navaids of `navaidKind` (4 an NDB, 3 a VOR).
using cdu::testing::AddRecord;
// AddRecord appends and raises NavAidCount, so the new record is at NavAidCount - 1, where its
// Kind is set; the export tests show kinds 3 and 7 written as VOR and 4 as NDB.
void AddNavAid(const char* ident, double lat, double lon, uint32_t kind) {
  auto& db = common::NavData;
  AddRecord(db.NavAids, db.NavAidCount, ident, lat, lon);
  db.NavAids[static_cast<size_t>(db.NavAidCount - 1)].Kind = kind;
}

// A simulator plan file of `n` numbered intersections, each with seconds of its own.
std::string NumberedPlan(int n) {
  // Worked example: i = 3 gives WP03 at N10 3' 1.00" and E20 0' 3.00", which is 10 + 3/60 + 1/3600
  // latitude and 20 + 3/3600 longitude; the limit test checks WP30 against this pattern.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FlightPlan.FlightPlan>\n";
  for (int i = 1; i <= n; ++i) {
    char waypoint[256];
    std::snprintf(waypoint, sizeof waypoint,
                  "<ATCWaypoint id=\"WP%02d\"><ATCWaypointType>Intersection</ATCWaypointType>"
                  "<WorldPosition>N10%s %d' 1.00\",E20%s 0' %d.00\",+000000.00</WorldPosition></ATCWaypoint>\n",
                  i, Deg.c_str(), i, Deg.c_str(), i);
    text += waypoint;
  }
  // No SimBase.Document wrapper and no header elements are written, so these files also show that
  // the import needs only the waypoint elements.
  return text + "</FlightPlan.FlightPlan>\n";
}

// The type is always User and the position is spliced in unchecked, so the refusal cases can pass
// malformed positions such as "nowhere".
std::string WaypointXml(const std::string& id, const std::string& position) {
  return "<ATCWaypoint id=\"" + id + "\"><ATCWaypointType>User</ATCWaypointType><WorldPosition>" + position +
         "</WorldPosition></ATCWaypoint>\n";
}

// Sydney's latitude works out to 33 + 56/60 + 46/3600 = 33.946111 south, the value
// ElementsAreMatchedByTheirWholeName expects back within 1e-6.
const std::string kSeattle = "N47" + Deg + " 26' 56.00\",W122" + Deg + " 18' 33.00\",+000433.00";
const std::string kSydney = "S33" + Deg + " 56' 46.00\",E151" + Deg + " 10' 38.00\",+000021.00";

// Counts calls to the exit hook that SetUp installs, so EXIT can be observed without ending the
// test process; SetUp resets it to 0.
int g_Exits = 0;

class SimPlanIoTest : public ::testing::Test {
 protected:
  // Each step resets global state that the unit keeps between tests: the log, the database, the
  // unit, the plan, the plan file list, the window flag and the navigation records.
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("cdu_test.log"));
    common::InitDB();
    // The function-local static makes registration run once per process, even though SetUp runs
    // for each test and again for each case of OptionsPageKeys.
    static const bool registered = (cdu::RegisterCduLock(), true);
    (void)registered;
    // Returns false without an error when the folder already exists, so a repeated SetUp goes on.
    fs::create_directory(cdu::kPlanFolder);
    cdu::TheUnit() = cdu::Unit{};
    cdu::ResetFlightPlan(true);
    cdu::ThePlanFileList() = cdu::PlanFileList{};
    cdu::RegularWindow() = false;
    // The navigation records are emptied after InitDB, so each test sees only the records it adds
    // itself.
    common::NavData = common::NavDatabase{};
    g_Exits = 0;
    cdu::SetExitHook([] { ++g_Exits; });
    // Since() returns only log text written after this mark; RefusedFilesLeaveThePlanAsItWas marks
    // again for each case.
    log_.Mark();
  }
  // Clears the hook so the lambda that counts g_Exits is not called after the test has ended.
  void TearDown() override { cdu::SetExitHook(nullptr); }

  // Returns bare file names in directory order, which is unspecified, so callers compare them only
  // with a single name or with emptiness.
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
  auto& db = common::NavData;
  AddRecord(db.Airports, db.AirportCount, "KJFK", 40.6398, -73.7789);
  AddRecord(db.Airports, db.AirportCount, "EGLL", 51.4706, -0.4619);
  AddNavAid("CYN", 39.8175, -74.431389, 3);
  UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("CYN", 39.8175, -74.431389, 5000), Leg("EGLL", 51.4706, -0.4619)},
          "TEST1");
  cdu::PageState s;
  s.PageId = cdu::kPageOptions;
  // Key 3 on the options page is FP EXPORT, the row OptionsPageShowsItsSwitches shows as "<FP
  // EXPORT"; the file is named after origin, destination and company route.
  cdu::PageKey(s, 3);
  EXPECT_EQ(cdu::TheUnit().MessageLine, "FP EXPORTED");
  // A single entry also proves that nothing else, such as a temporary file, remains beside the
  // plan.
  ASSERT_EQ(PlanFiles(), std::vector<std::string>{"KJFK EGLL TEST1.pln"}) << "no temporary file may be left";
  // Seconds are cut, not rounded: KJFK's 40.6398 gives 0.6398*60 = 38.388', then 0.388*60 =
  // 23.28", written 23.00; CYN's 0.05' is 3", padded to " 3.00". The header LLA lines use
  // +001416.00 for both airports, while each waypoint's altitude is its constraint (CYN
  // +005000.00).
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
      "   <ATCWaypointType>VOR</ATCWaypointType>\n"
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

// Worked example: 151.177222 gives 0.177222*60 = 10.6333', then 0.6333*60 = 37.999", cut to 37.
// Zero and NaN both print as N0 0' 0.00, and 10 + 59/3600 must still give 59 seconds despite the
// fraction's rounding.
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
    // The flag picks the converter, since latitudes take N/S and longitudes take E/W.
    EXPECT_EQ(c.latitude ? cdu::FsxLatitudeText(c.value) : cdu::FsxLongitudeText(c.value), c.text);
  }
}

// What the simulator's file can carry comes back: positions within one arc second, each
// point's altitude constraint and its kind (from the database, or the user's own).
TEST_F(SimPlanIoTest, ExportedPlanImportsBackWithItsAltitudesAndKinds) {
  auto& db = common::NavData;
  AddRecord(db.Airports, db.AirportCount, "KSEA", 47.449889, -122.311778);
  AddRecord(db.Airports, db.AirportCount, "YSSY", -33.9461, 151.1772);
  // SEA has kind 7 and is still expected to be written as VOR.
  AddNavAid("SEA", 47.435389, -122.309694, 7);
  AddNavAid("OJ", 47.2, -122.4, 4);
  AddRecord(db.Waypoints, db.WaypointCount, "SOUTH", -33.946121, 151.177234);
  // A point of the pilot's own that shares its name with a navaid elsewhere.
  AddNavAid("MINE", 10, 10, 3);
  struct Point {
    FlightPlanLeg leg;
    const char* type;  // as the file names it
    int16_t kind;      // as the import stores it
  };
  // MY-POINT is in no table, so it is written as User and logs a failed lookup; OJ's 100000 ft
  // survives, while RefusedFilesLeaveThePlanAsItWas refuses 150000; a negative constraint is
  // written with a minus sign.
  const std::vector<Point> points = {
      {Leg("KSEA", 47.449889, -122.311778), "Airport", common::SimKindAirport},
      {Leg("SEA", 47.435389, -122.309694, 12000), "VOR", common::SimKindNavaid},
      {Leg("OJ", 47.2, -122.4, 100000), "NDB", common::SimKindNavaid},
      {Leg("MY-POINT", 0.5017, -0.0083, -500), "User", 31},
      {Leg("MINE", 0.25, 0.25, 35000), "User", 31},
      {Leg("SOUTH", -33.946121, 151.177234, 4500), "Intersection", common::SimKindFix},
      {Leg("YSSY", -33.9461, 151.1772, 3000), "Airport", common::SimKindAirport},
  };
  // An airport's altitude in the simulator's files is its elevation, never taken as a
  // constraint: YSSY's is written and comes back as none.
  std::vector<FlightPlanLeg> legs;
  for (const Point& p : points) legs.push_back(p.leg);
  UsePlan(legs);
  // Called directly rather than through the page key; with no company route the file is named
  // "KSEA YSSY.pln".
  cdu::ExportToFSX();
  ASSERT_EQ(cdu::TheUnit().MessageLine, "FP EXPORTED");
  const std::string text = testkit::ReadFile(std::string(cdu::kPlanFolder) + "/KSEA YSSY.pln");
  // MY-POINT: 0.5017*60 = 30.102', then 0.102*60 = 6.12" cut to 6; 0.0083*3600 = 29.88" cut to 29;
  // -500 is written as -000500.00.
  EXPECT_NE(text.find("<WorldPosition>N0\xC2\xB0 30'  6.00\",W0\xC2\xB0 0' 29.00\",-000500.00</WorldPosition>"),
            std::string::npos)
      << text;

  // Another plan, activated: the import replaces it and is not sent until EXEC.
  cdu::TheUnit() = cdu::Unit{};
  UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("EGLL", 51.4706, -0.4619)});
  // The replaced plan is activated so the test can show that the import clears Activated.
  cdu::TheUnit().plan.Header.Activated = 1;
  ASSERT_TRUE(cdu::ImportFile(std::string(cdu::kPlanFolder) + "/KSEA YSSY.pln"));
  const FlightPlanRecord& plan = cdu::TheUnit().plan;
  ASSERT_EQ(plan.Header.LegCount, static_cast<int>(points.size()));
  EXPECT_EQ(plan.Header.HasRoute, 1);
  EXPECT_EQ(plan.Header.Activated, 0);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(IdentOf(points[i].leg));
    const FlightPlanLeg& leg = plan.Legs[i];
    EXPECT_NE(text.find("<ATCWaypoint id=\"" + IdentOf(points[i].leg) + "\">\n   <ATCWaypointType>" + points[i].type +
                        "</ATCWaypointType>"),
              std::string::npos);
    EXPECT_EQ(IdentOf(leg), IdentOf(points[i].leg));
    EXPECT_LE(std::fabs(leg.Latitude - points[i].leg.Latitude) * 3600, 1.0);
    EXPECT_LE(std::fabs(leg.Longitude - points[i].leg.Longitude) * 3600, 1.0);
    // Airport legs come back with constraint 0 even when one was exported, as YSSY's 3000 was.
    EXPECT_EQ(leg.AltitudeConstraint, points[i].kind == common::SimKindAirport ? 0 : points[i].leg.AltitudeConstraint);
    EXPECT_EQ(leg.PointKind, points[i].kind);
    // Legs are renumbered from their position in the file.
    EXPECT_EQ(leg.LegNumber, static_cast<int>(i));
    // What the format has no place for starts as an imported point does.
    EXPECT_EQ(leg.SpeedConstraint, 0);
    EXPECT_EQ(leg.Obs1, -1);
    EXPECT_EQ(leg.Obs2, -1);
    EXPECT_EQ(leg.Adf1, 0);
  }
  EXPECT_NE(text.find(",+003000.00</WorldPosition>"), std::string::npos) << text;
  // Leg() leaves DistanceToNext at 0, so a positive value shows that the import recomputed the
  // legs.
  EXPECT_GT(plan.Legs[0].DistanceToNext, 0) << "legs not recomputed";
  // A point not in the database is logged and the import goes on.
  EXPECT_NE(log_.Since().find("MY-POINT failed lookup\n"), std::string::npos);
}

// The simulator's file carries no flight number and no company route: the import takes the
// route from a file named as the export names it, and leaves no name of the plan before.
TEST_F(SimPlanIoTest, ImportNamesThePlanFromItsFileOnly) {
  // Worked rule from these rows: the first two words must be the first and last legs' identifiers
  // in either case; a third word becomes the company route in upper case, cut to six letters
  // (LONGROUTE to LONGRO), and STD counts as none. The reversed "YSSY KSEA X" gives neither a
  // route nor a name.
  const struct {
    const char* file;
    const char* coRoute;
    const char* planFileName;
  } cases[] = {
      {"KSEA YSSY TEST1.pln", "TEST1", "KSEA YSSY"},
      {"ksea yssy pac.PLN", "PAC", "KSEA YSSY"},
      {"KSEA YSSY.pln", "", "KSEA YSSY"},
      {"KSEA YSSY STD.pln", "", "KSEA YSSY"},
      {"KSEA YSSY LONGROUTE.pln", "LONGRO", "KSEA YSSY"},
      {"IFR Seattle to Sydney.pln", "", ""},
      {"YSSY KSEA X.pln", "", ""},
      {"ROUTE.pln", "", ""},
  };
  const std::string folder = std::string(cdu::kPlanFolder) + "/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The folder is emptied so that the saved file found below can only come from this case.
    for (const auto& f : fs::directory_iterator(cdu::kPlanFolder)) fs::remove(f.path());
    cdu::TheUnit() = cdu::Unit{};
    // The previous plan carries route OLD, flight BA178 and file name KJFK EGLL, all of which must
    // be gone after the import.
    UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("EGLL", 51.4706, -0.4619)}, "OLD");
    std::strcpy(cdu::TheUnit().FlightNumber, "BA178");
    std::strcpy(cdu::TheUnit().PlanFileName, "KJFK EGLL");
    WriteText(folder + c.file, WaypointXml("KSEA", kSeattle) + WaypointXml("YSSY", kSydney));
    ASSERT_TRUE(cdu::ImportFile(folder + c.file));
    const cdu::Unit& unit = cdu::TheUnit();
    EXPECT_STREQ(unit.CoRoute, c.coRoute);
    EXPECT_STREQ(unit.FlightNumber, "");
    EXPECT_STREQ(unit.PlanFileName, c.planFileName);

    // SAVE names the plan after itself, never after the one it replaced.
    cdu::SaveFlightPlan();
    EXPECT_EQ(unit.MessageLine, "SAVED");
    // Worked example: the LONGROUTE row saves "KSEA YSSY LONGRO.fpf", and the routeless rows save
    // "KSEA YSSY STD.fpf".
    const std::string saved = std::string("KSEA YSSY ") + (*c.coRoute ? c.coRoute : "STD") + ".fpf";
    EXPECT_TRUE(fs::exists(folder + saved)) << saved;
    // The flight number was emptied by the import, so no fltno entry is saved.
    EXPECT_EQ(testkit::ReadFile(folder + saved).find("fltno"), std::string::npos);
  }
}

// ---- import

TEST_F(SimPlanIoTest, ThirtyWaypointsImportThirtyOneLeaveThePlan) {
  // Thirty points is the most the import takes; 31 must be refused whole, with no partial plan
  // left.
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
      // Compares the whole record bytewise against the copy taken before the import, so no field
      // may change on refusal.
      EXPECT_EQ(std::memcmp(&plan, &before, sizeof plan), 0) << "a refused file changed the plan";
      EXPECT_NE(log_.Since().find("MessageBox [Error] Maximum of 30 points exceeded.  Cannot import this flight plan."),
                std::string::npos);
      continue;
    }
    ASSERT_EQ(plan.Header.LegCount, 30);
    EXPECT_EQ(IdentOf(plan.Legs[29]), "WP30");
    // WP30 sits at 10 + 30/60 + 1/3600 = 10.500278 latitude, as NumberedPlan writes it.
    EXPECT_NEAR(plan.Legs[29].Latitude, 10 + 30 / 60.0 + 1 / 3600.0, 1e-9);
    EXPECT_NEAR(plan.Legs[29].Longitude, 20 + 30 / 3600.0, 1e-9);
  }
}

// Every case refuses; each starts from an activated plan, so the bytewise check also shows that a
// refusal does not clear Activated, unlike a successful import.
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
      // What the hub would drop: a position off the globe, an altitude beyond its bound.
      {"latitude 95", "LAT95.pln",
       WaypointXml("KSEA", kSeattle) + WaypointXml("NORTH", "N95" + Deg + " 0' 0.00\",E1" + Deg + " 0' 0.00\",+0.00"),
       "ImportFlightPlan() - NORTH: latitude out of range in N95"},
      {"longitude 200", "LONG200.pln",
       WaypointXml("KSEA", kSeattle) + WaypointXml("EAST", "N5" + Deg + " 0' 0.00\",E200" + Deg + " 0' 0.00\",+0.00"),
       "ImportFlightPlan() - EAST: longitude out of range in N5"},
      {"altitude 150000", "HUGEALT.pln",
       WaypointXml("KSEA", kSeattle) +
           WaypointXml("HIGH", "N5" + Deg + " 0' 0.00\",E1" + Deg + " 0' 0.00\",+150000.00"),
       "ImportFlightPlan() - HIGH: altitude out of range in N5"},
      {"altitude not a number", "NANALT.pln",
       WaypointXml("KSEA", kSeattle) + WaypointXml("HIGH", "N5" + Deg + " 0' 0.00\",E1" + Deg + " 0' 0.00\",+nan"),
       "ImportFlightPlan() - HIGH: altitude out of range in N5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cdu::TheUnit() = cdu::Unit{};
    UsePlan({Leg("KJFK", 40.6398, -73.7789), Leg("EGLL", 51.4706, -0.4619)});
    cdu::TheUnit().plan.Header.Activated = 1;
    const FlightPlanRecord before = cdu::TheUnit().plan;
    // The "missing" case has empty text, so no file is written and the open fails.
    if (!c.text.empty()) WriteText(folder + c.file, c.text);
    // Marking per case keeps an earlier case's log line from satisfying this one's.
    log_.Mark();
    EXPECT_FALSE(cdu::ImportFile(folder + c.file));
    EXPECT_EQ(std::memcmp(&cdu::TheUnit().plan, &before, sizeof before), 0);
    const std::string log = log_.Since();
    // Cases with an empty expected log, such as "no waypoints", check only the refusal and the
    // unchanged plan.
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

// ATCWaypointList, a stray ATCWaypointType and CruisingAltitude must all be passed over, and the
// tab before id must still be read as a separator; YSSY has no type element and is still imported.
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
  // Sydney's 33 56' 46" south is -33.946111, so the parsed seconds are taken whole.
  EXPECT_NEAR(plan.Legs[1].Latitude, -33.946111, 1e-6);
}

// ---- the FSX FLIGHT PLANS page

TEST_F(SimPlanIoTest, PlanListPageImportsTheChosenRow) {
  const std::string folder = std::string(cdu::kPlanFolder) + "/";
  WriteText(folder + "good plan.pln", WaypointXml("KSEA", kSeattle) + WaypointXml("YSSY", kSydney));
  // The upper-case extension is still listed, while the .fpf file below is not.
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
  // Row order is not fixed, so rows 0-4 are searched; a row shows the file name in upper case
  // without its extension.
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
  // Key 6 is the <RETURN row and goes back to the options page.
  s.PageId = cdu::kPageSimPlans;
  cdu::PageKey(s, 6);
  EXPECT_EQ(s.PageId, cdu::kPageOptions);
}

// ---- the options page

TEST_F(SimPlanIoTest, OptionsPageKeys) {
  // Keys 1-6 are the left rows and 7-12 the right rows: 7 REG WINDOW, 8 VNAV, 9 LNAV, 12 EXIT.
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
         // Seven empty files are still all counted, so the list counts .pln names without reading
         // them.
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
    // SetUp runs again for each case, reinstalling the hook, zeroing g_Exits and resetting the
    // unit, so no case sees another's plan or messages.
    SetUp();
    for (const auto& f : fs::directory_iterator(cdu::kPlanFolder)) fs::remove(f.path());
    // Both switches are zeroed before each case's setup, so only that setup decides where they
    // start.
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
  // The window flag set here shows as " YES" beside REG WINDOW.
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
  // n counts rows from 1, so row n is index n-1; values carry a leading blank, as in " ON".
  for (const auto& c : cells) EXPECT_EQ(c.line[static_cast<size_t>(c.n - 1)].text, c.text) << c.text;
}

}  // namespace
