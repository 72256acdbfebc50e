// The unit's pages driven as the window drives them: key scripts in, the page's text out.
// The database is the demo one, with one waypoint sharing a navaid's identifier.
#include "cdu/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cdu/face.h"
#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "cdu/tests/page_scripts.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "testkit/testkit.h"
#include "testkit/values.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

using cdu::PageGrid;
using cdu::PageState;
using cdu::TheUnit;
using namespace cdu::testing;

// Builds the demo database plus one extra waypoint record with the ident COS, so that typing COS
// matches both a navaid and a waypoint. The DuplicateOpensChoice script relies on this when it
// expects the choice page to list "COS  NAVAID" and "COS  WAYPT".
common::NavDatabase DemoWithDuplicate() {
  common::NavDatabase db = tools::navdb::DemoDatabase();
  common::WaypointRecord r{};
  r.Head.Latitude = 38.5;
  r.Head.Longitude = -104.25;
  // The record was value-initialised and at most size-1 bytes are copied, so the last byte of
  // Ident stays zero and the ident is always terminated.
  std::strncpy(r.Head.Ident, "COS", sizeof r.Head.Ident - 1);
  // The record goes right after the WaypointCount records already counted, and the count is raised
  // by one so the new record falls inside the counted range.
  db.Waypoints.insert(db.Waypoints.begin() + db.WaypointCount, r);
  ++db.WaypointCount;
  return db;
}

// Origin, destination and five points between: KCOS PUB FQF HGO BRK ALS KDEN.
const std::vector<std::string> kSevenLegs = {"RTE", "KCOS", "L1", "KDEN", "R1", "LEGS", "PUB",  "L2", "FQF",
                                             "L3",  "HGO",  "L4", "BRK",  "L5", "ALS",  "NEXT", "L1", "PREV"};

// Each script is a list of steps: every step presses its keys, with a frame drawn after each key,
// then runs checks through Read's codes. For example, "P" compares the page id as a number, and
// "2R" compares the second right data line. Expected page ids are plain numbers here, for instance
// 7 after RTE and 6 after LEGS.
const std::vector<Script>& Scripts() {
  // As a function-local static, the list is built on the first call and shared by later calls; the
  // returned reference avoids a copy per run.
  static const std::vector<Script> scripts = {
      {"EmptyPlan",
       {{{"RTE"},
         {{"P", "7"},
          {"T", "RTE"},
          {"C", "1/2"},
          {"1l", "ORIGIN"},
          {"1L", "gggg"},
          {"2l", "CO ROUTE"},
          {"2L", "eeeee"},
          {"3l", "RUNWAY"},
          {"3L", "eeeee"},
          {"1r", "DEST"},
          {"1R", "gggg"},
          {"2r", "FLT NO"},
          {"3r", "DESC"},
          {"6R", "PERF INIT>"},
          {"5R", ""},
          {"5L", ""}}},
        {{"LEGS"}, {{"P", "6"}, {"T", "MOD RTE LEGS"}, {"C", "1/1"}, {"1L", "NO POINTS"}, {"6L", "<INDEX"}}},
        {{"NEXT"}, {{"C", "1/1"}}},
        {{"INIT", "L2"}, {{"T", "POS INIT"}, {"2l", "REF AIRPORT"}, {"2L", "eeee"}, {"3L", "eeeee"}}},
        {{"RTE", "L3"}, {{"P", "7"}, {"M", "INOP"}}},
        {{"UA123", "R2", "ROUTE77", "R3"}, {{"2R", "UA123"}, {"3R", "ROUTE7"}, {"S", ""}}},
        {{"R6"}, {{"P", "3"}}}}},
      {"SevenLegsOnLegs",
       {{kSevenLegs, {{"T", "MOD RTE LEGS"}, {"C", "1/2"}, {"1L", "KCOS"}, {"2L", "PUB"}, {"5L", "BRK"}, {"S", ""}}},
        {{"NEXT"}, {{"C", "2/2"}, {"1L", "ALS"}, {"2L", "KDEN"}, {"3L", ""}, {"6L", "<INDEX"}}},
        {{"NEXT"}, {{"C", "1/2"}, {"1L", "KCOS"}}},
        {{"PREV"}, {{"C", "2/2"}, {"1L", "ALS"}}}}},
      {"SevenLegsOnRteAndDirect",
       {{kSevenLegs, {}},
        {{"RTE"}, {{"P", "7"}, {"C", "1/3"}, {"1L", "KCOS"}, {"1R", "KDEN"}, {"5R", "ACTIVATE>"}, {"5L", "<SAVE"}}},
        {{"NEXT"},
         {{"P", "15"},
          {"T", "RTE"},
          {"C", "2/3"},
          {"1l", "VIA"},
          {"1r", "TO"},
          {"1L", "DIRECT"},
          {"1R", "PUB"},
          {"5L", "DIRECT"},
          {"5R", "ALS"},
          {"6L", ""}}},
        {{"NEXT"}, {{"P", "15"}, {"C", "3/3"}, {"1L", "DIRECT"}, {"1R", "KDEN"}, {"2L", ""}, {"2R", ""}}},
        {{"NEXT"}, {{"P", "7"}, {"C", "1/3"}, {"1l", "ORIGIN"}}},
        {{"PREV"}, {{"P", "15"}, {"C", "3/3"}, {"1R", "KDEN"}}},
        {{"PREV", "PREV"}, {{"P", "7"}, {"C", "1/3"}}}}},
      {"ActivateThenEdit",
       {{kSevenLegs, {{"T", "MOD RTE LEGS"}, {"E", "dark"}}},
        {{"EXEC"}, {{"T", "MOD RTE LEGS"}}},
        {{"RTE", "R5", "LEGS"}, {{"T", "MOD RTE LEGS"}, {"E", "lit"}}},
        {{"EXEC"}, {{"T", "ACT RTE LEGS"}, {"E", "dark"}}},
        {{"LEGS", "COS"}, {}},
        {{"L3"}, {{"P", "12"}}},
        {{"L6"}, {{"P", "6"}, {"T", "ACT RTE LEGS"}}},
        {{"FQF", "L5"}, {{"T", "MOD RTE LEGS"}, {"5L", "FQF"}, {"C", "1/2"}, {"E", "dark"}}}}},
      {"DuplicateOpensChoice",
       {{kSevenLegs, {}},
        {{"COS", "L3"},
         {{"P", "12"},
          {"T", "SELECT WAYPOINT"},
          {"C", "1/1"},
          {"1L", "COS  NAVAID"},
          {"2L", "COS  WAYPT"},
          {"3L", ""},
          {"6L", "<CANCEL"}}},
        {{"NEXT"}, {{"C", "1/1"}}},
        {{"L2"}, {{"P", "6"}, {"3L", "COS"}, {"4L", "FQF"}, {"S", ""}}},
        {{"RTE", "NEXT"}, {{"2R", "COS"}}},
        {{"NEXT", "ALS", "R2"}, {{"P", "15"}, {"2R", "ALS"}, {"3R", "KDEN"}}},
        {{"COS", "R3"}, {{"P", "12"}, {"2L", "COS  WAYPT"}}},
        {{"L1"}, {{"P", "15"}, {"C", "3/3"}, {"3R", "COS"}, {"4R", "KDEN"}}}}},
      {"UnknownAndDelete",
       {{kSevenLegs, {}},
        {{"XXXX", "L3"}, {{"M", "UNKNOWN LOCATION"}, {"3L", "FQF"}}},
        {{"DELETE", "L3"}, {{"M", ""}, {"3L", "HGO"}}},
        {{"DELETE", "L1"}, {{"M", "AT ORIGIN"}}}}},
      {"IndexPages",
       {{{"MENU"}, {{"P", "10"}, {"T", "MENU"}, {"1L", "<FMC"}, {"2L", "<ACARS"}, {"4R", "ORVANE>"}}},
        {{"L2"}, {{"P", "10"}, {"M", "INOP"}}},
        {{"L1"},
         {{"P", "1"},
          {"M", ""},
          {"T", "INIT/REF INDEX"},
          {"1L", "<IDENT"},
          {"2L", "<POS"},
          {"3L", "<PERF"},
          {"4L", "<TAKEOFF"},
          {"5L", "<APPROACH"},
          {"1R", "NAV DATA>"}}},
        {{"L4"}, {{"P", "1"}, {"M", "INOP"}}},
        {{"L5"}, {{"P", "1"}, {"M", "INOP"}}},
        {{"L1"},
         {{"P", "4"},
          {"T", "IDENT"},
          {"1l", "MODEL"},
          {"1L", "EMPTY"},
          {"2l", "NAV DATA"},
          {"2L", "V34 L818"},
          {"4l", "OP PROGRAM"},
          {"4L", "V16.733"},
          {"6L", "<INDEX"},
          {"6R", "POS INIT>"}}},
        {{"R6"},
         {{"P", "2"},
          {"1r", "LAST POS"},
          {"1R", "N38f50.03 W104f49.28"},
          {"5l", "GMT"},
          {"6L", "<INDEX"},
          {"6R", "ROUTE>"}}},
        {{"R6"}, {{"P", "7"}, {"C", "1/2"}}},
        {{"R6"},
         {{"P", "3"},         {"T", "PERF INIT"}, {"C", "1/1"},         {"1l", "GW/CRZ CG"}, {"1L", "141.3/28.7"},
          {"1r", "CRZ ALT"},  {"1R", "30000"},    {"2l", "FUEL"},       {"2L", "45.6"},      {"2r", "CRZ WIND"},
          {"2R", "  0f/000"}, {"3l", "ZFW"},      {"3L", "124.6"},      {"3r", "T/C OAT"},   {"3R", " 32fF    0fC"},
          {"4l", "RESERVES"}, {"4L", "6.0"},      {"5l", "COST INDEX"}, {"5L", "75"},        {"5r", "TRANS ALT"},
          {"5R", "18000"},    {"6L", "<INDEX"}}},
        {{"L6"}, {{"P", "1"}}},
        {{"R1"}, {{"P", "5"}}},
        {{"DEP"}, {{"M", "INOP"}}},
        {{"FIX"}, {{"P", "18"}, {"M", ""}}}}},
      {"PosInitAfterOrigin", {{{"RTE", "KCOS", "L1", "INIT", "L2"}, {{"2L", "KCOS"}}}}},
      {"FpReview",
       {{kSevenLegs, {}},
        {{"PAGE14"}, {{"T", "SELECT WAYPOINT"}, {"M", "FP NOT ACTIVATED"}, {"C", ""}, {"1L", ""}}},
        {{"RTE", "R5", "EXEC", "PAGE14"},
         {{"M", ""},
          {"C", "1/1"},
          {"1L", "KCOS"},
          {"5L", "BRK"},
          {"1R", "ALS"},
          {"2R", "KDEN"},
          {"3R", ""},
          {"6R", ""},
          {"6L", "<RETURN"}}},
        {{"L3"}, {{"6R", "FQF>"}}},
        {{"R6"}, {{"M", "NEW WAYPOINT SELECTED"}}}}},
  };
  return scripts;
}

// Every test starts from the same unit, plan, private waypoints and duplicated demo database, so
// the scripts' expected texts hold regardless of test order.
class PagesTest : public ::testing::Test {
 protected:
  // SetUp is also called again inside tests, once per script and once per case, so each step here
  // must be fine to repeat.
  void SetUp() override {
    common::OpenLog("pages_test.log");
    common::InitDB();
    cdu::RegisterCduLock();
    common::NavData = DemoWithDuplicate();
    TheUnit() = cdu::Unit{};
    // Private waypoints are cleared so that one defined by an earlier script or case cannot change
    // how a later one resolves an ident.
    cdu::ThePrivateWayPoints() = cdu::PrivateWayPoints{};
    cdu::ResetFlightPlan(true);
  }

  // With an empty key list, nothing is pressed and the page is simply redrawn. This is how tests
  // pick up a registry value they have just set.
  static PageGrid Run(PageState& s, const std::vector<std::string>& keys) { return RunKeys(s, keys); }

  // Holds the scratch directory for the test's lifetime; the simulator-plans test builds its plan
  // folder under it.
  testkit::ScratchDir dir;
};

// Each script starts from a fresh SetUp; a failure names the script and step number and prints the
// whole page.
TEST_F(PagesTest, Scripts) {
  RunScripts(Scripts(), [this] { SetUp(); });
}

// Describe prints each drawn text after its "x,y:" position, so the test finds texts by where they
// are drawn, not only by what they say.
TEST_F(PagesTest, LegsRowsShowCourseDistanceAndConstraints) {
  PageState s;
  PageGrid g = Run(s, kSevenLegs);
  const std::string d = cdu::Describe(g);
  // The first row has neither the arriving course nor a speed; the inner rows have both.
  EXPECT_EQ(d.find("0.5900,0.8625"), std::string::npos) << d;
  // These two positions on the first row stay empty. The speed-box position checked just below is
  // filled on the second row (PUB).
  EXPECT_EQ(d.find("0.3000,0.8855"), std::string::npos) << d;
  EXPECT_NE(d.find("0.5900,0.8050: eeee/"), std::string::npos) << d;
  EXPECT_NE(d.find("0.7200,0.8625: eeeee"), std::string::npos) << d;
  const common::FlightPlanLeg& first = TheUnit().plan.Legs[0];
  char course[32], distance[32];
  // The expected text is built from the first leg's stored values. For example, a course of 123.7
  // truncates to 123, and a distance of 12.34 becomes "  12.3NM" in a field six characters wide.
  std::snprintf(course, sizeof course, "0.3000,0.8280: %df", static_cast<int>(first.CourseToNext));
  std::snprintf(distance, sizeof distance, "0.4400,0.8280: %6.1fNM", static_cast<double>(first.DistanceToNext));
  EXPECT_NE(d.find(course), std::string::npos) << d;
  EXPECT_NE(d.find(distance), std::string::npos) << d;

  // Both entries go to the second row (PUB), one as a speed and one as an altitude. The speed then
  // shows right-aligned as " 250/", and the altitude replaces its boxes at x 0.72.
  g = Run(s, {"250S", "L2", "12000A", "L2"});
  const std::string withConstraints = cdu::Describe(g);
  EXPECT_NE(withConstraints.find("0.5900,0.8050:  250/"), std::string::npos) << withConstraints;
  EXPECT_NE(withConstraints.find("0.7200,0.8050: 12000"), std::string::npos) << withConstraints;

  // The last leg has no speed field.
  g = Run(s, {"NEXT"});
  // Page 2 holds ALS and KDEN. The first row (ALS) keeps its speed boxes, while the second row
  // (KDEN, the last leg) has altitude boxes but nothing at the speed position.
  const std::string last = cdu::Describe(g);
  EXPECT_EQ(last.find("0.5900,0.8050"), std::string::npos) << last;
  EXPECT_NE(last.find("0.5900,0.8625: eeee/"), std::string::npos) << last;
  EXPECT_NE(last.find("0.7200,0.8050: eeeee"), std::string::npos) << last;
}

// The route must be activated (RTE, then R5 ACTIVATE>, then EXEC) before the hub's active leg is
// shown.
TEST_F(PagesTest, ActiveLegIsMagenta) {
  PageState s;
  Run(s, kSevenLegs);
  Run(s, {"RTE", "R5", "EXEC", "LEGS"});
  // Leg index 3 is HGO in KCOS PUB FQF HGO..., so it is the fourth row, leftData[3].
  common::SetCRi(common::VarActiveLeg, 3);
  const PageGrid g = Run(s, {});
  EXPECT_EQ(g.leftData[3].text, "HGO");
  EXPECT_EQ(g.leftData[3].colour, cdu::kTextMagenta);
  for (int row : {0, 1, 2, 4}) EXPECT_EQ(g.leftData[static_cast<std::size_t>(row)].colour, cdu::kTextWhite) << row;
  bool found = false;
  // The layout's draw call for the active leg carries the colour -3, not the Cell's colour
  // constant.
  for (const cdu::DrawCall& c : cdu::Layout(g)) {
    if (c.text == "HGO") {
      found = true;
      EXPECT_EQ(c.colour, -3);
    }
  }
  EXPECT_TRUE(found);
  common::SetCRi(common::VarActiveLeg, -1);
}

// The hub's active leg counts the legs of the plan it flies. While an insert or a delete
// waits for EXEC, LEGS and PROGRESS show the point the hub flies to where the working plan
// now holds it, and nothing when it is gone.
TEST_F(PagesTest, TheActiveLegIsFoundByItsPointWhileAnEditWaitsForExec) {
  // In each case, magentaRow counts LEGS rows from 1, and next is the text expected on the second
  // left line of PROGRESS.
  struct Case {
    const char* what;
    std::vector<std::string> before;  // on LEGS before EXEC
    int active;                       // the hub's leg of the executed plan
    std::vector<std::string> edit;    // on LEGS page 1 after EXEC
    const char* title;
    int magentaRow;  // 0: none on page 1
    const char* next;
  };
  // As a worked trace, take "a point deleted before it": the active leg 3 is HGO on row 4, and
  // DELETE on L2 removes PUB, so HGO moves up to row 3 and stays magenta. In the twin cases,
  // "before" first inserts PUB before BRK, so active 4 is the second PUB.
  const Case cases[] = {
      {"executed", {}, 3, {}, "ACT RTE LEGS", 4, "HGO"},
      {"a point inserted before it", {}, 3, {"COS", "L3", "L1"}, "MOD RTE LEGS", 5, "HGO"},
      {"a point inserted after it", {}, 3, {"PUB", "L5"}, "MOD RTE LEGS", 4, "HGO"},
      {"a point deleted before it", {}, 3, {"DELETE", "L2"}, "MOD RTE LEGS", 3, "HGO"},
      {"the point itself deleted", {}, 3, {"DELETE", "L4"}, "MOD RTE LEGS", 0, "eeeee"},
      {"the same point inserted before it", {}, 3, {"HGO", "L2"}, "MOD RTE LEGS", 5, "HGO"},
      // KCOS PUB FQF HGO PUB BRK ...: the hub flies to the second PUB.
      {"a twin before it deleted", {"PUB", "L5"}, 4, {"DELETE", "L2"}, "MOD RTE LEGS", 4, "PUB"},
      {"a twin after it", {"PUB", "L5"}, 1, {"DELETE", "L3"}, "MOD RTE LEGS", 2, "PUB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rebuilds the unit and plan, so an edit from the previous case cannot shift this
    // case's legs.
    SetUp();
    PageState s;
    Run(s, kSevenLegs);
    Run(s, {"LEGS"});
    Run(s, c.before);
    Run(s, {"RTE", "R5", "EXEC", "LEGS"});
    common::SetCRi(common::VarActiveLeg, c.active);
    testkit::Put(common::VarGroundSpeed, 0.0);
    // For cases such as "COS, L3, L1", the edit passes through the duplicate-choice page, where L1
    // picks the navaid.
    Run(s, c.edit);
    const PageGrid legs = Run(s, {"LEGS"});
    EXPECT_EQ(legs.title, c.title);
    for (int row = 1; row <= 5; ++row) {
      const cdu::Cell& cell = legs.leftData[static_cast<std::size_t>(row - 1)];
      EXPECT_EQ(cell.colour, row == c.magentaRow ? cdu::kTextMagenta : cdu::kTextWhite) << row << " " << cell.text;
      if (row == c.magentaRow) {
        EXPECT_EQ(cell.text, c.next);
      }
    }
    const PageGrid progress = Run(s, {"PROG"});
    // PROGRESS names the same point that LEGS shows in magenta. When that point was deleted, it
    // shows the empty boxes instead.
    EXPECT_EQ(progress.leftData[1].text, c.next) << cdu::Describe(progress);
    if (c.magentaRow != 0) {
      EXPECT_NE(progress.leftData[2].text, "eeeee");
    }
  }
  // A working plan never executed (loaded, or the unit started anew) is not the hub's.
  SetUp();
  // This plan is built but never executed, so an active leg of 3 from the hub marks nothing.
  PageState s;
  Run(s, kSevenLegs);
  common::SetCRi(common::VarActiveLeg, 3);
  const PageGrid legs = Run(s, {"LEGS"});
  for (const cdu::Cell& cell : legs.leftData) EXPECT_EQ(cell.colour, cdu::kTextWhite) << cell.text;
  EXPECT_EQ(Run(s, {"PROG"}).leftData[1].text, "eeeee");
  common::SetCRi(common::VarActiveLeg, -1);
}

// The simulator gives the outside air in degrees Celsius; the page shows it in both units,
// each rounded to the degree.
TEST_F(PagesTest, OutsideAirTemperatureInBothUnits) {
  // Worked example: -0.85 °C is 30.47 °F, which shows as 30 and -1. For -56.5 °C, Fahrenheit is
  // -69.7, which shows as -70, and Celsius rounds to -57.
  struct Case {
    double celsius;
    const char* shown;
  };
  const Case cases[] = {
      {-0.85, " 30fF   -1fC"}, {0, " 32fF    0fC"},    {15, " 59fF   15fC"},
      {-56.5, "-70fF  -57fC"}, {37.8, "100fF   38fC"}, {-40, "-40fF  -40fC"},
  };
  for (const Case& c : cases) {
    // The page reads the simulator value when drawn, so each case opens PERF INIT anew through
    // INIT and L3.
    testkit::Put(common::VarOutsideAirTemp, c.celsius);
    PageState s;
    const PageGrid g = Run(s, {"INIT", "L3"});
    EXPECT_EQ(g.rightLabel[2].text, "T/C OAT");
    EXPECT_EQ(g.rightData[2].text, c.shown) << c.celsius;
  }
  testkit::Put(common::VarOutsideAirTemp, 0.0);
}

// Eleven simulator plans: three pages of five, NEXT and PREV step through them with
// wrap-around, and a line key on each page imports that page's file.
TEST_F(PagesTest, EverySimulatorPlanCanBeReachedAndImported) {
  // Eleven files, PLAN01 to PLAN11, each with KCOS and a second waypoint P01 to P11 that matches
  // its file number.
  testkit::MakeDirectory(dir / cdu::kPlanFolder);
  const auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "PLAN%02d", i);
    return std::string(text);
  };
  for (int i = 1; i <= 11; ++i) {
    char xml[512];
    std::snprintf(xml, sizeof xml,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimBase.Document>\n<FlightPlan.FlightPlan>\n"
                  "<ATCWaypoint id=\"KCOS\">\n<WorldPosition>N38%s 48' 20.00\",W104%s 42' 3.00\",+000000.00"
                  "</WorldPosition>\n</ATCWaypoint>\n<ATCWaypoint id=\"P%02d\">\n<WorldPosition>N39%s 0' 0.00\","
                  "W104%s 0' 0.00\",+000000.00</WorldPosition>\n</ATCWaypoint>\n</FlightPlan.FlightPlan>\n"
                  "</SimBase.Document>\n",
                  "\xC2\xB0", "\xC2\xB0", i, "\xC2\xB0", "\xC2\xB0");
    testkit::WriteFile(dir / (std::string(cdu::kPlanFolder) + "/" + name(i) + ".pln"), xml);
  }
  PageState s;
  // MENU, R4 and then L4 lead to the simulator-plans list.
  PageGrid g = Run(s, {"MENU", "R4", "L4"});
  ASSERT_EQ(s.PageId, cdu::kPageSimPlans);
  std::vector<std::string> seen;
  // Eleven files at five a page fill pages of 5, 5 and 1. The fourth NEXT wraps back to 1/3.
  const char* const counters[] = {"1/3", "2/3", "3/3", "1/3"};
  for (int page = 0; page < 4; ++page) {
    if (page > 0) g = Run(s, {"NEXT"});
    EXPECT_EQ(g.counter, counters[page]);
    for (int row = 0; row < 5; ++row) {
      const std::string& text = g.leftData[static_cast<std::size_t>(row)].text;
      // Names are collected only from the first three pages, so the wrapped page adds no
      // duplicates; they are sorted because the order within a page is not checked.
      if (!text.empty() && page < 3) seen.push_back(text);
    }
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> all;
  for (int i = 1; i <= 11; ++i) all.push_back(name(i));
  EXPECT_EQ(seen, all);
  // Paging also wraps backwards: PREV from 1/3 goes to 3/3.
  EXPECT_EQ(Run(s, {"PREV"}).counter, "3/3");
  EXPECT_EQ(Run(s, {"PREV"}).counter, "2/3");
  EXPECT_EQ(Run(s, {"NEXT"}).counter, "3/3");

  // The one file of the last page, imported by its line key.
  const std::string last = Run(s, {}).leftData[0].text;
  // The last page holds one file. Its "PLANnn" name with the first four characters dropped gives
  // "nn", so importing PLAN11 must make leg 1 "P11".
  ASSERT_FALSE(last.empty());
  Run(s, {"L1"});
  EXPECT_EQ(TheUnit().MessageLine, "FP IMPORTED");
  EXPECT_EQ(s.PageId, cdu::kPageRte);
  EXPECT_EQ(std::string(TheUnit().plan.Legs[1].Ident), "P" + last.substr(4));
}

// Titles are centred at 0.5 - 0.009 per character: "RTE" gives 0.473, and "MOD RTE LEGS" (12
// characters) gives 0.392. Right-side texts report left as false.
TEST_F(PagesTest, GridPositions) {
  PageState s;
  Run(s, kSevenLegs);
  const std::vector<cdu::DrawCall> calls = cdu::Layout(Run(s, {"RTE"}));
  struct Want {
    const char* text;
    float x, y, height;
    bool left;
  };
  const Want wants[] = {
      {"RTE", 0.473f, 0.92f, 0.021f, true},
      {"1/3", 0.75272727f, 0.92f, 0.021f, true},
      {"ORIGIN", 0.2f, 0.8855f, 0.019f, true},
      {"KCOS", 0.18f, 0.8625f, 0.021f, true},
      {"CO ROUTE", 0.2f, 0.828f, 0.019f, true},
      {"RUNWAY", 0.2f, 0.7705f, 0.019f, true},
      {"DEST", 0.8036364f, 0.8855f, 0.019f, false},
      {"KDEN", 0.82363635f, 0.8625f, 0.021f, false},
      {"FLT NO", 0.8036364f, 0.828f, 0.019f, false},
      {"DESC", 0.8036364f, 0.7705f, 0.019f, false},
      {"PERF INIT>", 0.82363635f, 0.575f, 0.021f, false},
      {"ACTIVATE>", 0.82363635f, 0.6325f, 0.021f, false},
      {"<SAVE", 0.18f, 0.6325f, 0.021f, true},
  };
  for (const Want& w : wants) {
    bool found = false;
    // Every draw call with the wanted text must match, and found makes sure there was at least
    // one.
    for (const cdu::DrawCall& c : calls) {
      if (c.text != w.text) continue;
      found = true;
      EXPECT_NEAR(c.x, w.x, 1e-6) << w.text;
      EXPECT_NEAR(c.y, w.y, 1e-6) << w.text;
      EXPECT_NEAR(c.height, w.height, 1e-6) << w.text;
      EXPECT_EQ(c.left, w.left) << w.text;
    }
    EXPECT_TRUE(found) << w.text;
  }

  // The LEGS title is centred by its length; IDENT's row of boxes sits on the sixth label line.
  const std::vector<cdu::DrawCall> legs = cdu::Layout(Run(s, {"LEGS"}));
  ASSERT_FALSE(legs.empty());
  EXPECT_EQ(legs[0].text, "MOD RTE LEGS");
  EXPECT_NEAR(legs[0].x, 0.5f - 0.009f * 12, 1e-6);
  const std::vector<cdu::DrawCall> ident = cdu::Layout(Run(s, {"INIT", "L1"}));
  bool boxes = false;
  // The boxes line must end inside the screen's right edge. Its y, 0.92 - 0.0575 × 6 + 0.023,
  // works out to 0.598.
  for (const cdu::DrawCall& c : ident) {
    // Up to 34 empty-field boxes, as many as the glass holds at the unit's font.
    if (!c.text.empty() && c.text.size() <= 34 && c.text.find_first_not_of('e') == std::string::npos) {
      boxes = true;
      EXPECT_LE(c.x + cdu::TextReach(c.text, c.height, true), cdu::face::kScreenRight);
      EXPECT_NEAR(c.x, 0.185f, 1e-6);
      EXPECT_NEAR(c.y, 0.92f - 0.0575f * 6 + 0.023f, 1e-6);
      EXPECT_NEAR(c.height, 0.021f, 1e-6);
    }
  }
  EXPECT_TRUE(boxes);
}

// Worked example: 38.8339° has 0.8339 × 60 = 50.034 minutes, which shows as 50.03. For 39.999999°,
// the minutes round to 60.00 and carry into the degrees, giving N40f0.00.
TEST(PageFormats, Values) {
  struct AngleCase {
    double value;
    bool latitude;
    const char* text;
  };
  const AngleCase angles[] = {
      {-0.5, true, "S0f30.00"},         {38.8339, true, "N38f50.03"}, {47.6, true, "N47f36.00"},
      {-104.8214, false, "W104f49.28"}, {0.0, false, "E0f0.00"},      {39.999999, true, "N40f0.00"},
  };
  for (const AngleCase& c : angles) {
    EXPECT_EQ(c.latitude ? cdu::LatitudeText(c.value) : cdu::LongitudeText(c.value), c.text) << c.value;
  }
  // The argument is minutes into the day: 605 minutes is 10 h 05.
  EXPECT_EQ(cdu::TimeOfDayText(605), "1005Z");
  EXPECT_EQ(cdu::TimeOfDayText(0), "0000Z");
  // WholePart clamps values beyond int to its maximum and truncates toward zero, so -7.9 gives -7,
  // not -8.
  EXPECT_EQ(cdu::WholePart(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(cdu::WholePart(-7.9), -7);
}

// Counts and counters that would read past the legs or the match list are held inside them.
TEST_F(PagesTest, OutOfRangeCountsAndCounters) {
  PageState s;
  Run(s, kSevenLegs);
  cdu::Unit& u = TheUnit();

  // A leg count of 99 is held so that LEGS has six pages, and page 50 is held to the last one.
  u.plan.Header.LegCount = 99;
  s.PageId = cdu::kPageLegs;
  s.legsPage = 50;
  EXPECT_EQ(cdu::DrawPage(s).counter, "6/6");
  s.PageId = cdu::kPageDirect;
  s.rtePage = 99;
  EXPECT_EQ(cdu::DrawPage(s).counter, "7/7");
  // A negative count is drawn as an empty plan.
  u.plan.Header.LegCount = -4;
  s.PageId = cdu::kPageLegs;
  EXPECT_EQ(cdu::DrawPage(s).leftData[0].text, "NO POINTS");
  u.plan.Header.LegCount = 7;

  // The plan shrank under a later page: the last page is shown.
  s.PageId = cdu::kPageLegs;
  // With seven legs at five a row per page there are two pages, so page 4 falls back to 2/2.
  s.legsPage = 4;
  EXPECT_EQ(cdu::DrawPage(s).counter, "2/2");

  // 500 matches with page 9 are held to four pages of the match list.
  u.matchCount = 500;
  s.PageId = cdu::kPageSelectWayPoint;
  s.choicePage = 9;
  EXPECT_EQ(cdu::DrawPage(s).counter, "4/4");

  u.plan.Header.Activated = 1;
  // The selected leg 25 is beyond the seven legs, so the review page's sixth right line stays
  // empty rather than showing a point.
  u.SelectedReviewLeg = 25;
  s.PageId = cdu::kPageReview;
  s.reviewPage = 3;
  const PageGrid review = cdu::DrawPage(s);
  EXPECT_EQ(review.counter, "1/1");
  EXPECT_EQ(review.rightData[5].text, "");

  // RADIOS opens only for a leg the plan has.
  s.PageId = cdu::kPageLegs;
  // Right keys are 7 to 12. On the second LEGS page, key 9 is the third row, which would be leg 7
  // and does not exist, while key 8 is the second row, leg 6 (KDEN).
  s.legsPage = 1;
  cdu::PageKey(s, 9);
  EXPECT_EQ(s.PageId, cdu::kPageLegs);
  cdu::PageKey(s, 8);
  EXPECT_EQ(s.PageId, cdu::kPageRadios);
  EXPECT_EQ(s.radiosLeg, 6);
}

}  // namespace
