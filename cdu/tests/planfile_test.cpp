// Plan files and private waypoints: the exact text the writer produces, the reader's every
// refusal, and that a refused file leaves the plan as it was.
#include "cdu/planfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cdu/plan.h"
#include "cdu/private_waypoints.h"
#include "cdu/tests/navdb_testing.h"
#include "common/log.h"
#include "common/navdata.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using common::FlightPlanLeg;
using common::FlightPlanRecord;

// Binary mode and truncation write the bytes exactly as given and replace any earlier file of that
// name, so each test controls the reader's input byte for byte; a failed open writes nothing and
// reports nothing.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

using cdu::testing::AddRecord;

// Builds a leg from a zeroed record. The ident is cut to fit its field with its terminator. Both
// OBS are -1, so the writer leaves out their lines: kGoldenText has obs lines only for 0 and 270.
// PointKind is 31, the kind the reader gives a point whose file carries both coordinates, so round
// trips compare equal.
FlightPlanLeg Leg(const char* ident, double lat, double lon) {
  FlightPlanLeg leg{};
  std::snprintf(leg.Ident, sizeof leg.Ident, "%s", ident);
  leg.Latitude = lat;
  leg.Longitude = lon;
  leg.Obs1 = leg.Obs2 = -1;
  leg.PointKind = 31;
  return leg;
}

// KJFK to EGLL over one oceanic point, with what every keyword of the file can carry.
FlightPlanRecord GoldenPlan() {
  // Value-initialised, so every field not set below is zero, and the writer leaves zero
  // constraints out of the text (KJFK has no alt or speed line).
  FlightPlanRecord plan{};
  plan.Header.LegCount = 3;
  plan.Header.HasRoute = 1;
  plan.Legs[0] = Leg("KJFK", 40.639751, -73.778925);
  plan.Legs[0].Com1 = 11930;
  plan.Legs[0].Nav1 = 11010;
  // Legs hold ADF in tenths of a kHz and the writer divides by ten, so 3380 is written as "adf1
  // 338".
  plan.Legs[0].Adf1 = 3380;  // 338 kHz
  // Zero is a real bearing, not the -1 that means none, so it is written as "obs1 0".
  plan.Legs[0].Obs1 = 0;
  std::strcpy(plan.Legs[0].Name1, "JFK");
  plan.Legs[1] = Leg("MALOT", 53.0, -15.0);
  plan.Legs[1].AltitudeConstraint = 35000;
  plan.Legs[1].SpeedConstraint = 480;
  plan.Legs[1].VerticalSpeed = -1500;
  plan.Legs[1].Adf2 = 17500;  // 1750 kHz
  plan.Legs[1].Obs2 = 270;
  std::strcpy(plan.Legs[1].Name1, "OCEAN");
  std::strcpy(plan.Legs[1].Name2, "SHANWK");
  plan.Legs[2] = Leg("EGLL", 51.4775, -0.461389);
  plan.Legs[2].AltitudeConstraint = 2000;
  plan.Legs[2].SpeedConstraint = 160;
  plan.Legs[2].Com2 = 11860;
  plan.Legs[2].Nav2 = 10950;
  // The reader numbers legs from 0 in file order, so the round trip expects these same numbers
  // back.
  for (int i = 0; i < 3; ++i) plan.Legs[i].LegNumber = static_cast<int16_t>(i);
  return plan;
}

// The writer's exact output for GoldenPlan with flight number BA178. Each point follows a fltno
// line and one more closes the file, so three legs give four fltno lines. Positions carry six
// decimals and ADF values are in kHz.
constexpr const char* kGoldenText =
    "fltno BA178\n"
    "id KJFK\nlat 40.639751\nlong -73.778925\ncom1 11930\nnav1 11010\nadf1 338\nobs1 0\nname1 JFK\n"
    "fltno BA178\n"
    "id MALOT\nlat 53.000000\nlong -15.000000\nalt 35000\nspeed 480\nvertspd -1500\nadf2 1750\nobs2 270\n"
    "name1 OCEAN\nname2 SHANWK\n"
    "fltno BA178\n"
    "id EGLL\nlat 51.477500\nlong -0.461389\nalt 2000\nspeed 160\ncom2 11860\nnav2 10950\n"
    "fltno BA178\n";

class PlanFileTest : public ::testing::Test {
 protected:
  // Each test starts from an empty unit, plan, waypoint table, file list and navigation database,
  // with the plan folder made anew. The four records back the lookups in
  // PointsWithoutBothCoordinatesComeFromTheDatabase. EGLL sits at 51.4706 here but at 51.4775 in
  // the golden plan, so a looked-up position can be told from a given one.
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("cdu_test.log"));
    cdu::RegisterCduLock();
    fs::create_directory(cdu::kPlanFolder);
    cdu::TheUnit() = cdu::Unit{};
    cdu::ResetFlightPlan(true);
    cdu::ThePrivateWayPoints() = cdu::PrivateWayPoints{};
    cdu::ThePlanFileList() = cdu::PlanFileList{};
    common::NavData = common::NavDatabase{};
    auto& db = common::NavData;
    AddRecord(db.Airports, db.AirportCount, "KJFK", 40.6398, -73.7789);
    AddRecord(db.Airports, db.AirportCount, "EGLL", 51.4706, -0.4619);
    AddRecord(db.NavAids, db.NavAidCount, "CRI", 40.6129, -73.8242);
    AddRecord(db.Waypoints, db.WaypointCount, "MERIT", 41.3817, -73.1375);
  }
  // The database is a global, so it is emptied again and later suites do not see these records.
  void TearDown() override { common::NavData = common::NavDatabase{}; }

  // Returns the whole log; callers that need one step's lines take its size first and read only
  // what follows it.
  static std::string Log() { return testkit::ReadFile(common::LogPath()); }

  // Loads `text` as "Flight Plans/<name>.fpf" through the RTE page's key.
  static bool Load(const std::string& text, const std::string& name = "KJFK EGLL STD") {
    // LoadCoRoute takes the file name from the scratchpad, as the RTE page does, so the name is
    // placed there. The default is the name SaveFlightPlan gives a KJFK to EGLL plan without a
    // route. Success is judged only by the message line.
    WriteText(std::string(cdu::kPlanFolder) + "/" + name + ".fpf", text);
    cdu::TheUnit().Scratchpad = name;
    cdu::LoadCoRoute();
    return cdu::TheUnit().MessageLine == "LOADED";
  }

  // Besides the plan, the flight number is set because the writer repeats it on every fltno line.
  static void UseGoldenPlan() {
    cdu::Unit& unit = cdu::TheUnit();
    unit.plan = GoldenPlan();
    std::strcpy(unit.FlightNumber, "BA178");
  }

  testkit::ScratchDir dir_;
};

TEST_F(PlanFileTest, WriterGivesTheGoldenTextUnderTheRouteName) {
  UseGoldenPlan();
  std::strcpy(cdu::TheUnit().CoRoute, "NAT");
  cdu::SaveFlightPlan();
  EXPECT_EQ(cdu::TheUnit().MessageLine, "SAVED");
  EXPECT_EQ(testkit::ReadFile("Flight Plans/KJFK EGLL NAT.fpf"), kGoldenText);
  // Nothing but the plan is left in the folder (the temporary name was renamed).
  EXPECT_EQ(std::distance(fs::directory_iterator(cdu::kPlanFolder), fs::directory_iterator{}), 1);
}

// With no route the third word is STD, and a longer route is cut to six characters (LONGROUTE
// gives LONGRO). Loading reverses this: STD gives an empty route, any other third word becomes the
// route, and PlanFileName keeps the first two words.
TEST_F(PlanFileTest, FileNameIsStdWithoutRouteAndCutsTheRouteToSix) {
  UseGoldenPlan();
  cdu::SaveFlightPlan();
  EXPECT_TRUE(fs::exists("Flight Plans/KJFK EGLL STD.fpf"));
  std::strcpy(cdu::TheUnit().CoRoute, "LONGROUTE");
  cdu::SaveFlightPlan();
  EXPECT_TRUE(fs::exists("Flight Plans/KJFK EGLL LONGRO.fpf"));

  ASSERT_TRUE(Load(testkit::ReadFile("Flight Plans/KJFK EGLL STD.fpf")));
  EXPECT_STREQ(cdu::TheUnit().CoRoute, "");
  EXPECT_STREQ(cdu::TheUnit().PlanFileName, "KJFK EGLL");
  ASSERT_TRUE(Load(kGoldenText, "KJFK EGLL NAT"));
  EXPECT_STREQ(cdu::TheUnit().CoRoute, "NAT");
  EXPECT_STREQ(cdu::TheUnit().PlanFileName, "KJFK EGLL");
}

// An empty plan writes nothing and sets no message. A route or ident holding "..", "/" or "."
// would change where the file lands, so each makes the save fail. The directory count then shows
// nothing was written beside the folder either. With the folder removed, the save also fails.
TEST_F(PlanFileTest, SaveNeedsARouteAFolderAndSafeNames) {
  cdu::SaveFlightPlan();  // no route: nothing, not even a message
  EXPECT_EQ(cdu::TheUnit().MessageLine, "");
  EXPECT_TRUE(fs::is_empty(cdu::kPlanFolder));

  UseGoldenPlan();
  for (const char* route : {"../..", "A/B", "X.Y"}) {
    std::strcpy(cdu::TheUnit().CoRoute, route);
    cdu::TheUnit().MessageLine.clear();
    cdu::SaveFlightPlan();
    EXPECT_EQ(cdu::TheUnit().MessageLine, "SAVE FAILED") << route;
  }
  cdu::TheUnit().CoRoute[0] = '\0';
  std::strcpy(cdu::TheUnit().plan.Legs[2].Ident, "..");
  cdu::SaveFlightPlan();
  EXPECT_EQ(cdu::TheUnit().MessageLine, "SAVE FAILED");
  EXPECT_TRUE(fs::is_empty(cdu::kPlanFolder));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 3);  // root, log, folder

  std::strcpy(cdu::TheUnit().plan.Legs[2].Ident, "EGLL");
  fs::remove(cdu::kPlanFolder);
  cdu::SaveFlightPlan();
  EXPECT_EQ(cdu::TheUnit().MessageLine, "SAVE FAILED");
}

// Saves, clears the unit, then loads the saved bytes. Every written field must come back, the
// header flags included, with Activated cleared.
TEST_F(PlanFileTest, RoundTripKeepsEveryFieldAndAdfInKhzTimesTen) {
  UseGoldenPlan();
  cdu::SaveFlightPlan();
  const FlightPlanRecord saved = cdu::TheUnit().plan;
  cdu::TheUnit() = cdu::Unit{};
  cdu::ResetFlightPlan(true);
  ASSERT_TRUE(Load(testkit::ReadFile("Flight Plans/KJFK EGLL STD.fpf")));
  const cdu::Unit& unit = cdu::TheUnit();
  EXPECT_EQ(unit.plan.Header.LegCount, 3);
  EXPECT_EQ(unit.plan.Header.HasRoute, 1);
  EXPECT_EQ(unit.plan.Header.Activated, 0);
  EXPECT_STREQ(unit.FlightNumber, "BA178");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const FlightPlanLeg& a = saved.Legs[i];
    const FlightPlanLeg& b = unit.plan.Legs[i];
    EXPECT_STREQ(a.Ident, b.Ident);
    // Six decimals round a coordinate by at most half a millionth of a degree, hence the 5e-7
    // tolerance.
    EXPECT_NEAR(a.Latitude, b.Latitude, 5e-7);
    EXPECT_NEAR(a.Longitude, b.Longitude, 5e-7);
    EXPECT_EQ(a.AltitudeConstraint, b.AltitudeConstraint);
    EXPECT_EQ(a.SpeedConstraint, b.SpeedConstraint);
    EXPECT_EQ(a.VerticalSpeed, b.VerticalSpeed);
    EXPECT_EQ(a.Com1, b.Com1);
    EXPECT_EQ(a.Com2, b.Com2);
    EXPECT_EQ(a.Nav1, b.Nav1);
    EXPECT_EQ(a.Nav2, b.Nav2);
    EXPECT_EQ(a.Adf1, b.Adf1);
    EXPECT_EQ(a.Adf2, b.Adf2);
    EXPECT_EQ(a.Obs1, b.Obs1);
    EXPECT_EQ(a.Obs2, b.Obs2);
    EXPECT_STREQ(a.Name1, b.Name1);
    EXPECT_STREQ(a.Name2, b.Name2);
    EXPECT_EQ(b.PointKind, 31);
    EXPECT_EQ(b.LegNumber, i);
  }
  // Checks the stored values themselves, not only equality with the saved plan: the file's 338 and
  // 1750 kHz come back as tenths, 3380 and 17500.
  EXPECT_EQ(unit.plan.Legs[0].Adf1, 3380);
  EXPECT_EQ(unit.plan.Legs[1].Adf2, 17500);
  // The legs were computed: KJFK to MALOT heads north-east.
  EXPECT_GT(unit.plan.Legs[0].DistanceToNext, 1000.0f);
  EXPECT_GT(unit.plan.Legs[0].CourseToNext, 30.0f);
  EXPECT_LT(unit.plan.Legs[0].CourseToNext, 70.0f);
}

// Writing divides the leg value by ten and drops the fraction (3385 gives 338). It leaves the line
// out when the result is outside 190 to 1750 kHz: 1000 gives 100 and 17510 gives 1751, both out.
// Reading takes 190 to 1750 inclusive and multiplies by ten; anything else refuses the whole file.
TEST_F(PlanFileTest, AdfIsKhzInFilesAndKhzTimesTenInLegs) {
  struct WriteCase {
    int16_t leg;
    const char* line;  // "" when left out
  };
  // Out of the reader's band (100 kHz, 1751 kHz) is left out rather than making a file that
  // cannot be loaded; half kHz are cut.
  for (const WriteCase& c : {WriteCase{3380, "adf1 338\n"}, WriteCase{3385, "adf1 338\n"},
                             WriteCase{1900, "adf1 190\n"}, WriteCase{17500, "adf1 1750\n"}, WriteCase{1000, ""},
                             WriteCase{17510, ""}, WriteCase{0, ""}, WriteCase{-1, ""}}) {
    FlightPlanRecord plan{};
    plan.Header.LegCount = 1;
    plan.Legs[0] = Leg("KJFK", 1, 2);
    plan.Legs[0].Adf1 = c.leg;
    // FormatPlanFile works on a record in memory, so the writer's text is checked without touching
    // the disk.
    const std::string text = cdu::FormatPlanFile(plan, "");
    if (*c.line) {
      EXPECT_NE(text.find(c.line), std::string::npos) << c.leg;
    } else {
      EXPECT_EQ(text.find("adf1"), std::string::npos) << c.leg;
    }
  }
  struct ReadCase {
    const char* value;
    bool loads;
    int16_t leg;
  };
  for (const ReadCase& c :
       {ReadCase{"190", true, 1900}, ReadCase{"338", true, 3380}, ReadCase{"1750", true, 17500},
        ReadCase{"189", false, 0}, ReadCase{"1751", false, 0}, ReadCase{"100", false, 0}, ReadCase{"-5", false, 0}}) {
    // ParsePlanFile fills a separate ParsedPlan from the text and reports refusal by its result;
    // the leg is checked only when the text loaded.
    cdu::ParsedPlan parsed;
    const bool ok = cdu::ParsePlanFile(std::string("id A\nlat 1\nlong 2\nadf2 ") + c.value + "\n",
                                       "Flight Plans/A B STD.fpf", parsed);
    EXPECT_EQ(ok, c.loads) << c.value;
    if (ok) {
      EXPECT_EQ(parsed.plan.Legs[0].Adf2, c.leg);
    }
  }
}

// With both coordinates given, they are used as they are and no lookup happens, even for KJFK.
// With one given, the database supplies the other: CRI keeps lat 5 and takes the navaid's
// longitude. With none, the whole position comes from the database, and lower-case idents are
// found and stored upper-cased. PointKind names the table the match came from.
TEST_F(PlanFileTest, PointsWithoutBothCoordinatesComeFromTheDatabase) {
  ASSERT_TRUE(
      Load("id kjfk\nlat 1.5\nlong 2.5\n"
           "id CRI\nlat 5\n"
           "id MERIT\n"
           "id egll\n"));
  const auto& legs = cdu::TheUnit().plan.Legs;
  EXPECT_EQ(legs[0].PointKind, 31);  // given: no lookup, although KJFK is in the database
  EXPECT_EQ(legs[0].Latitude, 1.5);
  EXPECT_EQ(legs[0].Longitude, 2.5);
  EXPECT_STREQ(legs[0].Ident, "KJFK");
  EXPECT_EQ(legs[1].PointKind, cdu::kPointStation);  // navaid: its longitude, the file's latitude
  EXPECT_EQ(legs[1].Latitude, 5.0);
  EXPECT_EQ(legs[1].Longitude, -73.8242);
  EXPECT_EQ(legs[2].PointKind, cdu::kPointIntersection);  // waypoint
  EXPECT_EQ(legs[2].Latitude, 41.3817);
  EXPECT_EQ(legs[3].PointKind, cdu::kPointAirport);
  EXPECT_EQ(legs[3].Longitude, -0.4619);
}

// memcmp compares every byte of the record, so "alt 0" must leave the plan exactly as if the line
// were absent. The writer emits no alt line for zero, so after a save the two spellings cannot be
// told apart.
TEST_F(PlanFileTest, AltitudeZeroAndNoAltitudeGiveTheSamePlan) {
  ASSERT_TRUE(Load("id KJFK\nlat 1\nlong 2\nalt 0\nid EGLL\nlat 3\nlong 4\n"));
  const FlightPlanRecord withZero = cdu::TheUnit().plan;
  ASSERT_TRUE(Load("id KJFK\nlat 1\nlong 2\nid EGLL\nlat 3\nlong 4\n"));
  EXPECT_EQ(std::memcmp(&withZero, &cdu::TheUnit().plan, sizeof withZero), 0);
  EXPECT_EQ(cdu::FormatPlanFile(withZero, "").find("alt"), std::string::npos);
}

// Over-long text is cut, not refused: flight number to 19 characters, ident to 9, name to 6. OBS
// moves by one turn: -90 becomes 270, 450 becomes 90, 360 stays and -360 becomes 0. Vertical speed
// 99999 is clamped to 32767. Latitude -90, longitude 180, altitude 100000 and speed -1000 are
// accepted limits, and the writer gives the last two back unchanged.
TEST_F(PlanFileTest, ValuesAreBoundedAndObsBroughtIntoACircle) {
  ASSERT_TRUE(
      Load("fltno ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
           "id abcdefghijklmnop\nlat -90\nlong 180\nname1 LONGNAME\nobs1 -90\nobs2 450\n"
           "id EGLL\nobs1 360\nobs2 -360\nvertspd 99999\nalt 100000\nspeed -1000\n"));
  const cdu::Unit& unit = cdu::TheUnit();
  EXPECT_STREQ(unit.FlightNumber, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_STREQ(unit.plan.Legs[0].Ident, "ABCDEFGHI");
  EXPECT_STREQ(unit.plan.Legs[0].Name1, "LONGNA");
  EXPECT_EQ(unit.plan.Legs[0].Obs1, 270);
  EXPECT_EQ(unit.plan.Legs[0].Obs2, 90);
  EXPECT_EQ(unit.plan.Legs[1].Obs1, 360);
  EXPECT_EQ(unit.plan.Legs[1].Obs2, 0);  // one turn added, as the reader always did
  EXPECT_EQ(unit.plan.Legs[1].VerticalSpeed, 32767);
  // The edges of what the hub flies are taken (beyond them the file is refused, below).
  EXPECT_EQ(unit.plan.Legs[0].Latitude, -90);
  EXPECT_EQ(unit.plan.Legs[0].Longitude, 180);
  EXPECT_EQ(unit.plan.Legs[1].AltitudeConstraint, 100000.0f);
  EXPECT_EQ(unit.plan.Legs[1].SpeedConstraint, -1000.0f);
  const std::string text = cdu::FormatPlanFile(unit.plan, "");
  EXPECT_NE(text.find("alt 100000\nspeed -1000\n"), std::string::npos) << text;
}

// Each point takes three lines with longitude i, so the text holds exactly 29 points. One more
// refuses the file, and the log line starts with the file's path.
TEST_F(PlanFileTest, TwentyNinePointsLoadAndThirtyAreRefused) {
  std::string text;
  for (int i = 0; i < 29; ++i) text += "id P" + std::to_string(i) + "\nlat 1\nlong " + std::to_string(i) + "\n";
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(cdu::TheUnit().plan.Header.LegCount, 29);
  EXPECT_FALSE(Load(text + "id P29\nlat 1\nlong 1\n"));
  EXPECT_NE(Log().find("Flight Plans/KJFK EGLL STD.fpf: Flight Plan Max of 30 points exceeded\n"), std::string::npos);
}

// Every refusal: its log line (none for an ADF outside its band), and not one byte of the
// unit's plan, flight number, route or file name changed.
TEST_F(PlanFileTest, RefusedFilesLeaveThePlanUnchanged) {
  // Each case pairs a file's text with a piece of the log line its refusal must add.
  struct Case {
    std::string text;
    const char* logLine;
  };
  const Case cases[] = {
      {"id KJFK\nlat 1\nlong 2\nheading 90\n", "Do not recognize: heading. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nadf1 100\n", "Point 1: adf1 100 is outside its band. Flight plan not loaded\n"},
      // Positions off the globe and constraints the hub would not fly: each names its field.
      {"id KJFK\nlat 1\nlong 2\nid LAT95\nlat 95\nlong 2\n",
       "Point 2: lat 95 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 500\n", "Point 1: long 500 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat -90.5\nlong 2\n", "Point 1: lat -90.5 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong -180.01\n", "Point 1: long -180.01 is out of range. Flight plan not loaded\n"},
      {"id NAN\nlat nan\nlong 2\n", "Point 1: lat nan is out of range. Flight plan not loaded\n"},
      {"id NAN\nlat 1\nlong -nan\n", "Point 1: long -nan is out of range. Flight plan not loaded\n"},
      {"id INF\nlat inf\nlong 2\n", "Point 1: lat inf is out of range. Flight plan not loaded\n"},
      {"id INF\nlat 1\nlong 1e999\n", "Point 1: long 1e999 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat north\nlong 2\n", "Point 1: lat north is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nalt 1000000\n", "Point 1: alt 1000000 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nalt 100001\n", "Point 1: alt 100001 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nalt nan\n", "Point 1: alt nan is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nspeed -5000\n", "Point 1: speed -5000 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nspeed 1001\n", "Point 1: speed 1001 is out of range. Flight plan not loaded\n"},
      {"id KJFK\nlat 1\nlong 2\nspeed inf\n", "Point 1: speed inf is out of range. Flight plan not loaded\n"},
      // Control bytes and bytes above ASCII never reach the log as they are.
      {"id KJFK\nlat 1\nlong 2\n\x01\xff\x1b[2J 5\n", "Do not recognize: ???[2j. Flight plan not loaded\n"},
      {"lat 1\nid KJFK\n", "lat before the first id. Flight plan not loaded\n"},
      {"id ZZZZ\nlat 4\nid EGLL\n", "No Lat/Long for : ZZZZ\n"},
      {"id KJFK\nid ZZZZ\nlong 3\n", "Can't find location: ZZZZ. Flight plan not loaded\n"},
      {"fltno X1\n", "LoadFlightPlan() - No data\n"},
      {"", "LoadFlightPlan() - No data\n"},
      // One word cut in two at 199 characters: the first half is taken as a keyword.
      {std::string(300, 'X'), "Do not recognize: xxxxxxxx"},
  };
  // The unit gets a full plan with Activated and PlanVersion set, so a reader that changed even
  // one header byte before refusing would fail the memcmp.
  UseGoldenPlan();
  cdu::Unit& unit = cdu::TheUnit();
  unit.plan.Header.Activated = 1;
  unit.plan.Header.PlanVersion = 4;
  std::strcpy(unit.CoRoute, "NAT");
  std::strcpy(unit.PlanFileName, "KJFK EGLL");
  const FlightPlanRecord before = unit.plan;
  // The log size is taken before each load so the search sees only the lines that case added.
  for (const Case& c : cases) {
    const std::string& text = c.text;
    SCOPED_TRACE(text);
    const size_t logSize = Log().size();
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(unit.MessageLine, "LOAD ERROR");
    EXPECT_EQ(std::memcmp(&before, &unit.plan, sizeof before), 0);
    EXPECT_STREQ(unit.FlightNumber, "BA178");
    EXPECT_STREQ(unit.CoRoute, "NAT");
    EXPECT_STREQ(unit.PlanFileName, "");  // LoadCoRoute empties it on failure
    const std::string added = Log().substr(logSize);
    EXPECT_NE(added.find(c.logLine), std::string::npos) << added;
    // PlanFileName is put back so every case starts from the same unit.
    std::strcpy(unit.PlanFileName, "KJFK EGLL");
  }
}

// Names reaching outside the plan folder are refused like a missing file, and no plan is loaded.
// The scratchpad keeps the name for correction. The missing file's log line names the path that
// was tried.
TEST_F(PlanFileTest, LoadRefusesNamesLeavingTheFolderAndMissingFiles) {
  WriteText("outside.fpf", "id KJFK\nlat 1\nlong 2\n");
  for (const char* name : {"../outside", "a/../../outside", "NOFILE"}) {
    cdu::TheUnit().Scratchpad = name;
    cdu::LoadCoRoute();
    EXPECT_EQ(cdu::TheUnit().MessageLine, "LOAD ERROR") << name;
    EXPECT_EQ(cdu::TheUnit().Scratchpad, name);
    EXPECT_EQ(cdu::TheUnit().plan.Header.LegCount, 0);
  }
  EXPECT_NE(Log().find("Unable to open flight plan: Flight Plans/NOFILE.fpf"), std::string::npos);
  cdu::TheUnit().Scratchpad.clear();
  cdu::LoadCoRoute();  // empty: nothing
  EXPECT_EQ(cdu::TheUnit().MessageLine, "LOAD ERROR");
}

// All five files hold the same text. Only names ending in .fpf, in either case and with something
// before it, are listed; other extensions and a folder named folder.fpf are not. Listed names lose
// the extension and are upper-cased. Their order is not fixed, so a set compares them.
TEST_F(PlanFileTest, ListingDeletingAndLoadingByListedName) {
  for (const char* name : {"kjfk egll std.fpf", "KDEN KCOS ABC.FPF", "x.pln", "notes.txt", ".fpf"}) {
    WriteText(std::string(cdu::kPlanFolder) + "/" + name, "id KJFK\nlat 1\nlong 2\nid EGLL\n");
  }
  fs::create_directory("Flight Plans/folder.fpf");
  ASSERT_EQ(cdu::ListFiles("Flight Plans/*.fpf"), 2);
  const cdu::PlanFileList& list = cdu::ThePlanFileList();
  std::set<std::string> names{list.names[0].data(), list.names[1].data()};
  EXPECT_EQ(names, (std::set<std::string>{"KJFK EGLL STD", "KDEN KCOS ABC"}));
  // Each ListFiles call replaces the list, so after *.pln it holds only "X", and the .fpf list is
  // built again before a row is chosen.
  EXPECT_EQ(cdu::ListFiles("Flight Plans/*.pln"), 1);
  EXPECT_STREQ(list.names[0].data(), "X");

  ASSERT_EQ(cdu::ListFiles("Flight Plans/*.fpf"), 2);
  // The row is found by name because the listing order may differ.
  const int row = std::string(list.names[0].data()) == "KJFK EGLL STD" ? 0 : 1;
  cdu::DeletePlanFile(row);  // no DELETE: the name goes to the entry line, ready to load
  EXPECT_EQ(cdu::TheUnit().Scratchpad, "KJFK EGLL STD");
  // The listed name is upper case while the file on disk is lower case, so this load shows the
  // file is found regardless of case.
  cdu::LoadCoRoute();  // the file's own name is lower case
  EXPECT_EQ(cdu::TheUnit().MessageLine, "LOADED");
  EXPECT_STREQ(cdu::TheUnit().PlanFileName, "KJFK EGLL");

  // Rows outside 0 to count-1 are ignored and the scratchpad keeps DELETE. A valid row with DELETE
  // removes the file, clears the scratchpad and lists the folder again.
  cdu::TheUnit().Scratchpad = "DELETE";
  cdu::DeletePlanFile(2);  // beyond the list: nothing
  cdu::DeletePlanFile(-1);
  EXPECT_EQ(cdu::TheUnit().Scratchpad, "DELETE");
  EXPECT_EQ(list.count, 2);
  cdu::DeletePlanFile(row);
  EXPECT_EQ(cdu::TheUnit().Scratchpad, "");
  EXPECT_FALSE(fs::exists("Flight Plans/kjfk egll std.fpf"));
  ASSERT_EQ(list.count, 1);  // listed again
  EXPECT_STREQ(list.names[0].data(), "KDEN KCOS ABC");
}

// Each name is 62 or 63 characters ("p", one or two digits, 60 x). The list keeps 30 files and
// cuts each name to 49 characters, upper-cased. A name copied into the empty scratchpad fills it
// to kScratchpadChars, and a folder that does not exist lists nothing.
TEST_F(PlanFileTest, ListingStopsAtThirtyNamesOfFiftyCharacters) {
  for (int i = 0; i < 35; ++i) WriteText("Flight Plans/p" + std::to_string(i) + std::string(60, 'x') + ".fpf", "");
  ASSERT_EQ(cdu::ListFiles("Flight Plans/*.fpf"), 30);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(std::strlen(cdu::ThePlanFileList().names[static_cast<size_t>(i)].data()), 49u);
    EXPECT_EQ(cdu::ThePlanFileList().names[static_cast<size_t>(i)][0], 'P');
  }
  // Chosen without DELETE, a long name fills the entry line and no more.
  cdu::TheUnit().Scratchpad.clear();
  cdu::DeletePlanFile(0);
  EXPECT_EQ(cdu::TheUnit().Scratchpad.size(), cdu::kScratchpadChars);
  EXPECT_EQ(cdu::ListFiles("No Such Folder/*.fpf"), 0);
}

// A missing file is not an error. The first line's ident is cut to 6 characters. The table stops
// at 100 points, LONGID and W1 to W99, and W99's latitude is 99 % 80 + 0.5 = 19.5.
TEST_F(PlanFileTest, PrivateWayPointsLoadAtMostAHundredAndSaveAtomically) {
  EXPECT_TRUE(cdu::LoadPrivateWayPoints());  // no file: nothing loaded, no error
  EXPECT_EQ(cdu::ThePrivateWayPoints().count, 0);
  std::string text = "LONGIDENTIFIER 1.5 -2.25\n";
  // Every line a position on the globe.
  for (int i = 1; i < 101; ++i) text += "W" + std::to_string(i) + " " + std::to_string(i % 80) + ".5 -3.0\n";
  WriteText(cdu::kPrivateWayPointsFile, text);
  ASSERT_TRUE(cdu::LoadPrivateWayPoints());
  const cdu::PrivateWayPoints& table = cdu::ThePrivateWayPoints();
  ASSERT_EQ(table.count, 100);
  EXPECT_STREQ(table.points[0].Ident, "LONGID");
  EXPECT_EQ(table.points[0].Longitude, -2.25);
  EXPECT_STREQ(table.points[99].Ident, "W99");
  EXPECT_EQ(table.points[99].Latitude, 19.5);
  EXPECT_NE(Log().find("PrivateWayPoints.txt: more than 100 waypoints; line 101 on kept in the file, not loaded\n"),
            std::string::npos);

  // The 101st point is not in the table, but a save keeps it in the file.
  ASSERT_TRUE(cdu::SavePrivateWayPoints());
  const std::string saved = testkit::ReadFile(cdu::kPrivateWayPointsFile);
  // The table is written with six decimals: "LONGID 1.500000 -2.250000\n" is 26 characters and "W1
  // 1.500000 -3.00" the next 17, making 43.
  EXPECT_EQ(saved.substr(0, 43), "LONGID 1.500000 -2.250000\nW1 1.500000 -3.00");
  // W100, never loaded, is copied from the old file exactly as written there, "20.5 -3.0", and the
  // old file's whole text becomes the backup unchanged.
  EXPECT_NE(saved.find("\nW100 20.5 -3.0\n"), std::string::npos) << saved;
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsBackup), text);
  // root, log, plan folder, the file and its backup: no temporary left
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator{}), 5);
  // Clearing the table and loading the saved file must give the same 100 points.
  cdu::ThePrivateWayPoints() = cdu::PrivateWayPoints{};
  ASSERT_TRUE(cdu::LoadPrivateWayPoints());
  EXPECT_EQ(table.count, 100);

  // A damaged line is skipped and named; the reading goes on after it.
  WriteText(cdu::kPrivateWayPointsFile, "A 1 2\nB x 3\nC 4 5\n");
  ASSERT_TRUE(cdu::LoadPrivateWayPoints());
  ASSERT_EQ(table.count, 2);
  EXPECT_STREQ(table.points[1].Ident, "C");
  EXPECT_NE(Log().find("PrivateWayPoints.txt: line 2 ignored\n"), std::string::npos);
}

}  // namespace
