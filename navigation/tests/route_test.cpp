// The route's logic: which plan copies may be drawn, which legs the active and selected
// leg variables may name, where legs land on the pages, and the active-waypoint texts.
#include "navigation/route.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/resource.h"
#include "testkit/testkit.h"

namespace navigation {
namespace {

// A plan of `legs` legs, each stamped with the plan version 7, spread north of 40N 105W.
common::FlightPlanRecord Plan(int legs) {
  // Every slot gets a position and ident, but only the first `legs` carry the header's version 7;
  // the rest are stamped 0. Latitudes step 0.1 degree, 6 NM, so leg 29 lies 174 NM north of leg 0.
  // A count above MAX_LEGS is stored as given while the slots stay capped.
  common::FlightPlanRecord plan{};
  plan.Header.LegCount = legs;
  plan.Header.PlanVersion = 7;
  for (int i = 0; i < common::MAX_LEGS; ++i) {
    plan.Legs[i].VersionStamp = i < legs ? 7 : 0;
    plan.Legs[i].Latitude = 40.0 + 0.1 * i;
    plan.Legs[i].Longitude = -105.0;
    std::snprintf(plan.Legs[i].Ident, sizeof plan.Legs[i].Ident, "WP%02d", i);
  }
  return plan;
}

TEST(RoutePlan, ACopyIsValidWithOneToThirtyLegsAllOfThePlanVersion) {
  struct Case {
    const char* name;
    int legs;
    int staleLeg;  // leg whose stamp differs from the header's version, -1 none
    bool valid;
  };
  // A copy is valid with a count from 1 to 30 and every counted leg stamped with the header's
  // version; stamps past the count are ignored, as the last case shows.
  const Case cases[] = {
      {"no legs", 0, -1, false},
      {"negative count", -1, -1, false},
      {"one leg", 1, -1, true},
      {"29 legs", 29, -1, true},
      {"30 legs, a full plan", 30, -1, true},
      {"31 legs, beyond the record", 31, -1, false},
      {"first leg stale", 5, 0, false},
      {"middle leg stale", 5, 2, false},
      {"last leg stale", 5, 4, false},
      {"last of 30 stale", 30, 29, false},
      {"stale slot beyond the count", 5, 5, true},
  };
  for (const Case& c : cases) {
    common::FlightPlanRecord plan = Plan(c.legs);
    // 6 differs from the header's 7.
    if (c.staleLeg >= 0) plan.Legs[c.staleLeg].VersionStamp = 6;
    EXPECT_EQ(IsPlanValid(plan), c.valid) << c.name;
  }
}

TEST(RoutePlan, TheActiveAndSelectedLegsNameOnlyLegsOfThePlan) {
  struct Case {
    const char* name;
    int legs, selected, active;
    int activeIndex, centre;
  };
  // ActiveLegIndex keeps the active leg only inside 0 to LegCount - 1, else -1; the centre is the
  // selected leg if inside, else the active one if inside, else 0, so selected 9 of 5 with active
  // 2 gives 2.
  const Case cases[] = {
      {"nothing chosen", 5, -1, -1, -1, 0},  {"active leg", 5, -1, 3, 3, 3},
      {"selected leg wins", 5, 1, 3, 3, 1},  {"last leg", 5, 4, 4, 4, 4},
      {"one past the last", 5, 5, 5, -1, 0}, {"selected past, active in", 5, 9, 2, 2, 2},
      {"far out", 5, 1000, -1000, -1, 0},    {"leg 29 of 30", 30, 29, 29, 29, 29},
      {"leg 30 of 30", 30, 30, 30, -1, 0},   {"empty plan", 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    const common::FlightPlanRecord plan = Plan(c.legs);
    EXPECT_EQ(ActiveLegIndex(plan, c.active), c.activeIndex) << c.name;
    EXPECT_EQ(PlanCentreLeg(plan, c.selected, c.active), c.centre) << c.name;
  }
}

TEST(RoutePlan, TheCopyFollowsTheReceivedPlanAndAStaleLegSpoilsItUntilTheNextCopy) {
  testkit::ScratchDir dir;
  // Both locks are registered by name before CopyFlightPlan takes them.
  const common::ResourceHandle planLock = common::RegisterResource("FltPlnMutex");
  const common::ResourceHandle flightLock = common::RegisterResource("FLIGHTMUTEX");
  RouteCopy r;
  common::FlightPlanRecord received = Plan(30);
  ASSERT_TRUE(CopyFlightPlan(r, planLock, flightLock, received));
  EXPECT_TRUE(r.planValid);
  // The copy is byte for byte the received plan.
  EXPECT_EQ(std::memcmp(&r.plan, &received, sizeof received), 0);

  // Leg 12 stamped 8 against version 7: the plan is still copied in full, and only planValid
  // drops.
  received.Legs[12].VersionStamp = 8;
  ASSERT_TRUE(CopyFlightPlan(r, planLock, flightLock, received));
  EXPECT_FALSE(r.planValid);
  EXPECT_EQ(r.plan.Legs[12].VersionStamp, 8);

  // Header and every counted stamp at 8 agree again, and the next copy is valid.
  received.Header.PlanVersion = 8;
  for (int i = 0; i < 30; ++i) received.Legs[i].VersionStamp = 8;
  ASSERT_TRUE(CopyFlightPlan(r, planLock, flightLock, received));
  EXPECT_TRUE(r.planValid);
}

TEST(RouteTexts, TheEtaIsTheTimeOfDayPlusTheTimeToGoRoundMidnight) {
  struct Case {
    const char* name;
    int minutes;
    double distance, groundSpeed;
    const char* eta;
  };
  // Time to go is distance over ground speed, none at 0 and at 40 kt: 60 NM at 120 kt is 30
  // minutes, 1 NM half a minute; the sum wraps at 24 h either way, so 23:59 plus 2 minutes gives
  // 0001.0Z and -60 gives 2300.0Z.
  const Case cases[] = {
      {"noon, standing", 12 * 60, 100, 0, "1200.0Z"},
      {"40 kt counts as standing", 12 * 60, 100, 40, "1200.0Z"},
      {"60 NM at 120 kt", 12 * 60, 60, 120, "1230.0Z"},
      {"tenths of a minute", 10 * 60, 1, 120, "1000.5Z"},
      {"past midnight", 23 * 60 + 59, 10, 300, "0001.0Z"},
      {"exactly midnight", 23 * 60, 100, 100, "0000.0Z"},
      {"more than a day to go", 6 * 60, 2500, 100, "0700.0Z"},
      {"a time of day past 24 h", 25 * 60 + 3, 0, 0, "0103.0Z"},
      {"a negative time of day", -60, 0, 0, "2300.0Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EtaText(c.minutes, TimeToGoSeconds(c.distance, c.groundSpeed)), c.eta) << c.name;
  // A NaN ground speed gives no time to go, and a NaN time to go shows midnight.
  EXPECT_EQ(TimeToGoSeconds(100, NAN), 0.0);
  EXPECT_EQ(EtaText(0, NAN), "0000.0Z");
}

TEST(RouteTexts, TheDistanceHasOneDecimalBelow100NmAndNoLeadingBlanks) {
  struct Case {
    double nm;
    const char* text;
    float identX;
  };
  // 9.96 rounds up to "10.0 NM" but keeps the below-10 x of 0.821, so the x follows the value, not
  // the text; from 100 the decimals are truncated, 999.9 showing 999.
  const Case cases[] = {
      {0, "0.0 NM", 0.821f},         {9.94, "9.9 NM", 0.821f}, {9.96, "10.0 NM", 0.821f}, {10, "10.0 NM", 0.809f},
      {99.94, "99.9 NM", 0.809f},    {100, "100 NM", 0.81f},   {999.9, "999 NM", 0.81f},  {1000, "1000 NM", 0.807f},
      {12345.6, "12345 NM", 0.807f}, {NAN, "0.0 NM", 0.821f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DistanceText(c.nm), c.text) << c.nm;
    // NaN is skipped, ActiveIdentX not being checked for it.
    if (std::isfinite(c.nm)) {
      EXPECT_EQ(ActiveIdentX(c.nm), c.identX) << c.nm;
    }
  }
}

TEST(RouteTexts, TheActiveWaypointBlockNeedsAnActiveLegOfAValidCopyWithAnIdent) {
  common::FlightPlanRecord plan = Plan(30);
  // 60 NM south of leg 29 at 120 kt, 12:00.
  const double lat = plan.Legs[29].Latitude - 1.0, lon = plan.Legs[29].Longitude;
  const auto block = ActiveWaypointBlock(plan, true, 29, lat, lon, 120, 12 * 60);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->ident, "WP29");
  EXPECT_EQ(block->distance, "60.0 NM");
  EXPECT_EQ(block->eta, "1230.0Z");
  EXPECT_FALSE(ActiveWaypointBlock(plan, false, 29, lat, lon, 120, 0)) << "invalid copy";
  EXPECT_FALSE(ActiveWaypointBlock(plan, true, 30, lat, lon, 120, 0)) << "past the last leg";
  EXPECT_FALSE(ActiveWaypointBlock(plan, true, -1, lat, lon, 120, 0)) << "no active leg";
  // An ident of all NULs counts as empty.
  std::memset(plan.Legs[3].Ident, 0, sizeof plan.Legs[3].Ident);
  EXPECT_FALSE(ActiveWaypointBlock(plan, true, 3, lat, lon, 120, 0)) << "empty ident";
  // The ident is read as exactly the field's ten bytes.
  std::memset(plan.Legs[4].Ident, 'A', sizeof plan.Legs[4].Ident);  // no terminating NUL
  const auto full = ActiveWaypointBlock(plan, true, 4, lat, lon, 120, 0);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->ident, "AAAAAAAAAA");
}

TEST(RouteTexts, PlanRangeLabelsAndLegLabels) {
  struct Case {
    int range;
    bool half;
    const char* text;
    float x;
  };
  // Half shows range / 2, except 5, which shows "-"; x grows with the digits: 0.505 for one, 0.51
  // for two, 0.517 for three.
  const Case cases[] = {{5, true, "-", 0.505f},    {10, true, "5", 0.505f}, {5, false, "5", 0.505f},
                        {40, false, "40", 0.51f},  {40, true, "20", 0.51f}, {640, false, "640", 0.517f},
                        {640, true, "320", 0.517f}};
  for (const Case& c : cases) {
    const RangeLabel l = PlanRangeLabel(c.range, c.half);
    EXPECT_EQ(l.text, c.text) << c.range << " half " << c.half;
    EXPECT_EQ(l.x, c.x) << c.range << " half " << c.half;
  }
  EXPECT_TRUE(ShowRouteLabel(80, 1, true, true));
  EXPECT_FALSE(ShowRouteLabel(40, 30, true, true));
  EXPECT_TRUE(ShowRouteLabel(40, 30, false, true));
  EXPECT_FALSE(ShowRouteLabel(40, 1, false, true));
  EXPECT_TRUE(ShowRouteLabel(40, 1, true, false));
  EXPECT_TRUE(ShowRouteLabel(10, 31, true, true));
  EXPECT_FALSE(ShowRouteLabel(10, 2, false, false));
}

TEST(RouteGeometry, LegsLandAlongTheirBearingScaledByTheRange) {
  // Offsets are fractions of the height on both axes, so the scale does not stretch with the
  // width.
  constexpr float w = 1000, h = 800;
  const double lat0 = 40, lon0 = -105;
  const double north = lat0 + 20.0 / 60;  // 20 NM north
  struct Case {
    const char* name;
    RouteLayout at;
    double heading, variation, range;
    double lat, lon;
    float dx, dy;  // from the layout's centre, fractions of the height
  };
  // 20 NM at range 20 lands 0.62 of the height from the centre on the expanded layout and 0.31 at
  // range 40; the centred layout uses 0.29 and the plan layout 0.35, north up whatever the
  // heading.
  const Case cases[] = {
      {"ahead, heading north", kExpandedRoute, 0, 0, 20, north, lon0, 0, 0.62f},
      {"half the range", kExpandedRoute, 0, 0, 40, north, lon0, 0, 0.31f},
      {"heading east puts north on the left", kExpandedRoute, 90, 0, 20, north, lon0, -0.62f, 0},
      {"a variation of 90 turns it the same way", kCentredRoute, 0, 90, 20, north, lon0, -0.29f, 0},
      {"north up ignores heading and variation", kPlanRoute, 90, 10, 20, north, lon0, 0, 0.35f},
  };
  for (const Case& c : cases) {
    const RouteView v{lat0, lon0, c.heading, c.variation, c.range, w, h};
    const RoutePoint p = PlaceRoutePoint(v, c.at, c.lat, c.lon);
    EXPECT_NEAR(p.distance, 20, 0.05) << c.name;
    EXPECT_NEAR(p.x, c.at.x * w + c.dx * h, 1.0) << c.name;
    EXPECT_NEAR(p.y, c.at.y * h + c.dy * h, 1.0) << c.name;
    const RouteStyle s = RouteStyleForRange(c.range);
    // Labels sit at the point plus the range style's offsets, in fractions of width and height.
    EXPECT_FLOAT_EQ(p.labelX, p.x + s.labelDx * w) << c.name;
    EXPECT_FLOAT_EQ(p.labelY, p.y + s.labelDy * h) << c.name;
    EXPECT_FLOAT_EQ(p.labelSize, s.labelSize) << c.name;
  }

  RouteTable t;
  // At range 640 all 30 legs are placed; leg 29 is 29 x 6 = 174 NM away.
  EXPECT_EQ(PlaceRoute(Plan(30), RouteView{lat0, lon0, 0, 0, 640, w, h}, kPlanRoute, t.points), 30);
  EXPECT_NEAR(t.points[29].distance, 174, 0.5);
  common::FlightPlanRecord stale = Plan(3);
  stale.Legs[1].VersionStamp = 1;
  // One stale stamp spoils the copy, and nothing is placed.
  EXPECT_EQ(PlaceRoute(stale, RouteView{lat0, lon0, 0, 0, 40, w, h}, kPlanRoute, t.points), 0);
}

TEST(RouteGeometry, TheLabelStyleFollowsTheRange) {
  struct Case {
    double range;
    float labelSize, dx;
  };
  // A range between the steps, 30, takes neither neighbour's values: size 0.02 with dx -0.023.
  const Case cases[] = {{5, 0.02f, -0.032f},    {10, 0.02f, -0.032f},   {20, 0.017f, -0.032f},
                        {40, 0.017f, -0.026f},  {80, 0.016f, -0.025f},  {160, 0.014f, -0.024f},
                        {320, 0.013f, -0.023f}, {640, 0.013f, -0.023f}, {30, 0.02f, -0.023f}};
  for (const Case& c : cases) {
    EXPECT_EQ(RouteStyleForRange(c.range).labelSize, c.labelSize) << c.range;
    EXPECT_EQ(RouteStyleForRange(c.range).labelDx, c.dx) << c.range;
  }
}

TEST(RouteGeometry, CornersAreRoundedOnlyWhereTheCutFits) {
  struct CutCase {
    float width;
    int code;
    float cut;
  };
  // The cut depends on the width and the code; codes 5 and 7 give none at 1024.
  const CutCase cuts[] = {{499, 0, 7},  {500, 2, 10},  {650, 1, 15}, {799, 0, 20}, {800, 0, 40},
                          {800, 3, 28}, {1024, 4, 20}, {1024, 5, 0}, {1024, 7, 0}};
  for (const CutCase& c : cuts) EXPECT_FLOAT_EQ(CornerCutPixels(c.width, c.code), c.cut) << c.width << " " << c.code;

  std::array<RoutePoint, 3> pts{};
  pts[0].x = 0, pts[0].y = 0, pts[1].x = 100, pts[1].y = 0, pts[2].x = 100, pts[2].y = 100;
  // Points come in pairs, one pair per line piece: two legs give four points.
  const std::vector<Pixel> straight = RouteLine(pts, 0);
  ASSERT_EQ(straight.size(), 4u);  // two lines
  EXPECT_FLOAT_EQ(straight[1].x, 100);

  // With a cut of 10 the first leg ends 10 px short of the corner, at x 90, six pieces curve
  // round, and the second leg starts 10 px down, at y 10.
  const std::vector<Pixel> round = RouteLine(pts, 10);
  ASSERT_EQ(round.size(), 16u);  // in, six curve pieces, out
  EXPECT_FLOAT_EQ(round.front().x, 0);
  EXPECT_FLOAT_EQ(round[1].x, 90);  // the cut end of the first leg
  EXPECT_FLOAT_EQ(round.back().x, 100);
  EXPECT_FLOAT_EQ(round.back().y, 100);
  EXPECT_FLOAT_EQ(round[14].y, 10);                        // the cut end of the second leg
  for (std::size_t i = 2; i + 1 < round.size(); i += 2) {  // the pieces join up
    EXPECT_FLOAT_EQ(round[i].x, round[i - 1].x);
    EXPECT_FLOAT_EQ(round[i].y, round[i - 1].y);
  }

  // The second leg is 11 px, under cut + 2 = 12, so the corner stays square.
  pts[2].x = 100, pts[2].y = 11;  // a second leg shorter than cut + 2
  EXPECT_EQ(RouteLine(pts, 10).size(), 4u);
  // A single point gives no lines.
  EXPECT_TRUE(RouteLine(std::span(pts).first(1), 10).empty());

  // Pixels map to -1..1 on each axis from the centre, y keeping the pixel direction: (1000, 0)
  // gives (1, -1).
  const Pixel c = ToLineList({500, 400}, 1000, 800), corner = ToLineList({1000, 0}, 1000, 800);
  EXPECT_FLOAT_EQ(c.x, 0);
  EXPECT_FLOAT_EQ(c.y, 0);
  EXPECT_FLOAT_EQ(corner.x, 1);
  EXPECT_FLOAT_EQ(corner.y, -1);
}

TEST(RouteGeometry, ThePlanAircraftShowsWithinOnePointThreeRanges) {
  constexpr float w = 1000, h = 800;
  // 10 NM north at range 20 is half the range.
  const auto inside = PlanAircraftPlace(40, -105, 40 + 10.0 / 60, -105, 20, w, h);
  ASSERT_TRUE(inside);
  EXPECT_NEAR(inside->x, kPlanRoute.x * w, 1.0);
  // Half the range north, on the route's scale: where a leg at the aircraft would lie.
  EXPECT_NEAR(inside->y, kPlanRoute.y * h + 0.175f * h, 1.0);
  EXPECT_NEAR(inside->y, PlaceRoutePoint(RouteView{40, -105, 0, 0, 20, w, h}, kPlanRoute, 40 + 10.0 / 60, -105).y, 0.5);
  // 27 NM at range 20 is 1.35 ranges, past the 1.3 limit of 26 NM.
  EXPECT_FALSE(PlanAircraftPlace(40, -105, 40 + 27.0 / 60, -105, 20, w, h));
}

}  // namespace
}  // namespace navigation
