// The PROGRESS pages read from a plan and catalogue values set as the hub would send them.
#include "cdu/page_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "cdu/pages.h"
#include "cdu/plan.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace {

using cdu::PageGrid;
using cdu::PageState;
using cdu::TheUnit;

// Four points along the equator, one degree apart; the distances between them are set
// apart from the positions so that times come out in whole minutes.
struct PlanPoint {
  const char* ident;
  double longitude;
  float distanceToNext;
};
constexpr PlanPoint kPlan[] = {{"AAA", 0, 60}, {"BBB", 1, 120}, {"CCC", 2, 30}, {"DDD", 3, 999}};

class ProgressPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("progress_test.log");
    common::InitDB();
    cdu::RegisterCduLock();
    TheUnit() = cdu::Unit{};
    cdu::ResetFlightPlan(true);
    cdu::Unit& u = TheUnit();
    cdu::CopyBounded(u.FlightNumber, "UA123");
    u.plan.Header.LegCount = 4;
    for (int i = 0; i < 4; ++i) {
      common::FlightPlanLeg& leg = u.plan.Legs[i];
      cdu::CopyBounded(leg.Ident, kPlan[i].ident);
      leg.Latitude = 0;
      leg.Longitude = kPlan[i].longitude;
      leg.DistanceToNext = kPlan[i].distanceToNext;  // the last one is left over, never flown
    }
    // Executed: the plan the hub flies, whose legs VarActiveLeg counts.
    u.plan.Header.Activated = 1;
    u.executedPlan = u.plan;
    // Half way from AAA to BBB: 30.02 NM to go.
    testkit::Put(common::VarLatitude, 0.0);
    testkit::Put(common::VarLongitude, 0.5);
    testkit::Put(common::VarSimTimeMinutes, 600);
    testkit::Put(common::VarActiveLeg, -1);
    for (int v : {common::VarGroundSpeed, common::VarMcpSpeed, common::VarIndicatedAirspeed, common::VarAltitude,
                  common::VarHeightAboveGround, common::VarCom1Frequency, common::VarCom2Frequency,
                  common::VarNav1Frequency, common::VarNav2Frequency}) {
      testkit::Put(v, 0.0);
    }
  }

  PageGrid Progress(int subPage = 1) {
    s.PageId = cdu::kPageProgress;
    s.ProgressSubPage = subPage;
    return cdu::DrawPage(s);
  }

  testkit::ScratchDir dir;
  PageState s;
};

TEST_F(ProgressPageTest, FirstPage) {
  testkit::Put(common::VarActiveLeg, 1);
  testkit::Put(common::VarGroundSpeed, 120.0);
  testkit::Put(common::VarIndicatedAirspeed, 250.7);
  testkit::Put(common::VarAltitude, 12345.0);
  testkit::Put(common::VarSimTimeMinutes, 605);
  TheUnit().plan.Legs[1].AltitudeConstraint = 12000;
  const PageGrid g = Progress();
  EXPECT_EQ(g.title, "UA123 PROGRESS");
  EXPECT_NEAR(g.titleX, 0.5f - 0.009f * 14, 1e-6);
  EXPECT_EQ(cdu::Describe(g),
            "UA123 PROGRESS|1/2\n"
            "1L |\n1R |\n"
            "2L WPT NEXT|BBB\n2R AIR SPEED|250 KTS\n"
            "3L WPT DTG|30.0 NM\n3R GND SPEED|120 KTS\n"
            "4L WPT ETA|1020Z\n4R PLAN ALT|12000\n"
            "5L CUR TIME|1005Z\n5R CUR ALT|12345\n"
            "6L |\n6R DEST ETA|1135Z\n");

  // No next waypoint: its lines show empty boxes and the destination is timed from the origin.
  testkit::Put(common::VarActiveLeg, -1);
  const PageGrid none = Progress();
  const std::pair<const char*, std::string> lines[] = {
      {"WPT NEXT", none.leftData[1].text},  {"WPT DTG", none.leftData[2].text},   {"WPT ETA", none.leftData[3].text},
      {"PLAN ALT", none.rightData[3].text}, {"DEST ETA", none.rightData[5].text},
  };
  const char* const want[] = {"eeeee", "eeeee", "eeeeZ", "eeee ", "1150Z"};
  for (std::size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(lines[i].second, want[i]) << lines[i].first;
}

// The two arrival times. Legs: 60 NM, 120 NM (or as the case says), 30 NM, then the
// destination; the aircraft is 30.02 NM short of the second point.
TEST_F(ProgressPageTest, ArrivalTimes) {
  struct Case {
    const char* what;
    int activeLeg, now;
    double groundSpeed, mcpSpeed;
    float speedConstraint;  // on leg 1, from which it holds for the rest of the route
    int legCount;
    float secondLegDistance;
    const char* wptEta;
    const char* destEta;
  };
  const Case cases[] = {
      {"no active leg: from the origin", -1, 600, 120, 0, 0, 4, 120, "eeeeZ", "1145Z"},
      {"active leg beyond the plan", 4, 600, 120, 0, 0, 4, 120, "eeeeZ", "1145Z"},
      {"from the next waypoint", 1, 600, 120, 0, 0, 4, 120, "1015Z", "1130Z"},
      {"next waypoint is the destination", 3, 600, 120, 0, 0, 4, 120, "1115Z", "1115Z"},
      {"ground speed 30: the selected speed", 1, 600, 30, 60, 0, 4, 120, "eeeeZ", "1330Z"},
      {"ground and selected speed below 40: 200 kt", 1, 600, 30, 39.9, 0, 4, 120, "eeeeZ", "1103Z"},
      {"ground speed exactly 40 times no waypoint", 1, 600, 40, 0, 0, 4, 120, "eeeeZ", "1515Z"},
      {"a speed constraint takes over", -1, 600, 120, 0, 300, 4, 120, "eeeeZ", "1100Z"},
      {"a constraint of 10 kt is none", -1, 600, 120, 0, 10, 4, 120, "eeeeZ", "1145Z"},
      {"past midnight", 1, 1430, 120, 0, 0, 4, 120, "0005Z", "0120Z"},
      {"days later", -1, 600, 120, 0, 11, 4, 3000, "eeeeZ", "2157Z"},
      {"exactly midnight", -1, 1335, 120, 0, 0, 4, 120, "eeeeZ", "0000Z"},
      {"the origin alone: now", -1, 600, 120, 0, 0, 1, 120, "eeeeZ", "1000Z"},
      {"no legs", -1, 600, 120, 0, 0, 0, 120, "eeeeZ", "eeeeZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TheUnit().plan.Header.LegCount = c.legCount;
    TheUnit().plan.Legs[1].SpeedConstraint = c.speedConstraint;
    TheUnit().plan.Legs[1].DistanceToNext = c.secondLegDistance;
    testkit::Put(common::VarActiveLeg, c.activeLeg);
    testkit::Put(common::VarSimTimeMinutes, c.now);
    testkit::Put(common::VarGroundSpeed, c.groundSpeed);
    testkit::Put(common::VarMcpSpeed, c.mcpSpeed);
    const PageGrid g = Progress();
    EXPECT_EQ(g.leftData[3].text, c.wptEta);
    EXPECT_EQ(g.rightData[5].text, c.destEta);
  }

  // The next waypoint days away: 60 degrees of the equator, 3602.4 NM at 41 kt, 5271 min.
  SetUp();
  TheUnit().plan.Legs[3].Longitude = 60.5;
  testkit::Put(common::VarActiveLeg, 3);
  testkit::Put(common::VarGroundSpeed, 41.0);
  EXPECT_EQ(Progress().leftData[3].text, "0151Z");
}

// A point inserted before the next waypoint and not yet executed: the page still times the
// point the hub flies to, now one leg further on in the working plan.
TEST_F(ProgressPageTest, TheNextWaypointIsTheHubsWhileAnInsertWaitsForExec) {
  testkit::Put(common::VarActiveLeg, 1);
  testkit::Put(common::VarGroundSpeed, 120.0);
  const PageGrid before = Progress();
  cdu::NavPoint point;
  point.kind = cdu::kMatchPrivate;
  point.latitude = 1;
  point.longitude = 0.25;
  cdu::CopyBounded(point.ident, "NEW");
  ASSERT_TRUE(cdu::AddWayPoint(1, point));
  ASSERT_EQ(TheUnit().plan.Header.Activated, 0);
  const PageGrid after = Progress();
  EXPECT_EQ(after.leftData[1].text, "BBB");
  EXPECT_EQ(after.leftData[2].text, before.leftData[2].text);  // 30.0 NM: to BBB, not to NEW
  EXPECT_EQ(after.leftData[3].text, before.leftData[3].text);
  EXPECT_EQ(after.rightData[3].text, before.rightData[3].text);
}

// Whatever the flight number, the title keeps clear of the page counter: a long one is
// drawn from the left of the screen, smaller; a short one stays centred and full size.
TEST_F(ProgressPageTest, ALongFlightNumberKeepsTheTitleClearOfTheCounter) {
  for (const char* number : {"UA123", "ABCDEFGHIJKLMNOPQRS", "WWWWWWWWWWWWWWWWWWW"}) {
    SCOPED_TRACE(number);
    cdu::CopyBounded(TheUnit().FlightNumber, number);
    for (int page : {1, 2}) {
      const PageGrid g = Progress(page);
      const std::string title = std::string(number) + " PROGRESS";
      cdu::DrawCall drawn;
      for (const cdu::DrawCall& c : cdu::Layout(g))
        if (c.text == title) drawn = c;
      ASSERT_EQ(drawn.text, title) << cdu::Describe(g);
      EXPECT_LE(drawn.x + cdu::TextReach(title, drawn.height, true),
                cdu::kCounterX - cdu::kDataHeight / 2 - cdu::kDataHeight);
      EXPECT_GE(drawn.x - drawn.height / 2, cdu::kLeftDataX - cdu::kDataHeight / 2);
      if (std::string(number) == "UA123") {
        EXPECT_EQ(drawn.height, cdu::kDataHeight);
      }
    }
  }
}

TEST_F(ProgressPageTest, CurrentAltitudeRoundsToHundredsAboveAThousandFeetAboveGround) {
  struct Case {
    double altitude, aboveGround;
    const char* shown;
  };
  const Case cases[] = {
      {12345, 999, "12345"},  {12345, 1000, "12345"}, {12345, 1001, "12300"},
      {12350, 1001, "12400"}, {850, 0, "  850"},      {-20.5, 0, "  -20"},
  };
  for (const Case& c : cases) {
    testkit::Put(common::VarAltitude, c.altitude);
    testkit::Put(common::VarHeightAboveGround, c.aboveGround);
    EXPECT_EQ(Progress().rightData[4].text, c.shown) << c.altitude << " at " << c.aboveGround;
  }
}

TEST_F(ProgressPageTest, SecondPageShowsTheTunedRadiosAndPagingToggles) {
  testkit::Put(common::VarCom1Frequency, 118.7);
  testkit::Put(common::VarCom2Frequency, -1.0);
  testkit::Put(common::VarNav1Frequency, 110.35);
  testkit::Put(common::VarNav2Frequency, 0.0);
  s.PageId = cdu::kPageMenu;
  cdu::FunctionKey(s, 10);  // PROGRESS
  EXPECT_EQ(cdu::DrawPage(s).counter, "1/2");
  cdu::FunctionKey(s, cdu::kKeyNextPage);
  EXPECT_EQ(cdu::Describe(cdu::DrawPage(s)),
            "UA123 PROGRESS|2/2\n"
            "1L |\n1R |\n"
            "2L COM 1|118.70\n2R |\n"
            "3L COM 2|eee.ee\n3R |\n"
            "4L NAV 1|110.35\n4R |\n"
            "5L NAV 2|eee.ee\n5R |\n"
            "6L |\n6R |\n");
  const struct {
    int key;
    const char* counter;
  } turns[] = {{cdu::kKeyNextPage, "1/2"}, {cdu::kKeyPrevPage, "2/2"}, {cdu::kKeyPrevPage, "1/2"}};
  for (const auto& t : turns) {
    cdu::FunctionKey(s, t.key);
    EXPECT_EQ(cdu::DrawPage(s).counter, t.counter);
  }
  // The page has no line keys.
  for (int key = 1; key <= 12; ++key) cdu::PageKey(s, key);
  EXPECT_EQ(s.PageId, cdu::kPageProgress);
}

}  // namespace
