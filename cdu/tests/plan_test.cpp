// The flight plan's editing: origin and destination, inserts and deletes with their
// messages, constraints, the choice among points sharing an identifier, activation and
// EXEC with the plan version, clearing, FP REVIEW, and each leg's course and distance.
#include "cdu/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "cdu/plan_keys.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "testkit/testkit.h"

namespace {

using cdu::PageTurn;
using cdu::TheUnit;

template <typename Record>
void AddRecord(std::vector<Record>& table, int& count, const char* ident, double lat, double lon) {
  Record r{};
  r.Head.Latitude = lat;
  r.Head.Longitude = lon;
  std::strncpy(r.Head.Ident, ident, sizeof r.Head.Ident - 1);
  table.insert(table.begin() + count, r);
  ++count;
}

// A small database: the two ends of the great-circle check, points sharing identifiers
// across the tables, and enough waypoints to fill a plan.
common::NavDatabase Fixture() {
  common::NavDatabase db;
  db.Airports.resize(1);
  db.NavAids.resize(1);
  db.Waypoints.resize(1);
  AddRecord(db.Airports, db.AirportCount, "KJFK", 40.6398, -73.7789);
  AddRecord(db.Airports, db.AirportCount, "EGLL", 51.4706, -0.4619);
  AddRecord(db.Airports, db.AirportCount, "KDEN", 39.8617, -104.6731);
  AddRecord(db.Airports, db.AirportCount, "DUP", 10.0, 10.0);
  AddRecord(db.NavAids, db.NavAidCount, "LGA", 40.7831, -73.8781);
  AddRecord(db.NavAids, db.NavAidCount, "DUP", 11.0, 11.0);
  AddRecord(db.NavAids, db.NavAidCount, "ABCDEFGHIJKL", 12.0, 12.0);
  for (int i = 0; i < 8; ++i) AddRecord(db.NavAids, db.NavAidCount, "MANY", 20.0 + i, 1.0);
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "W%02d", i);
    AddRecord(db.Waypoints, db.WaypointCount, name, 50.0 + i * 0.1, -60.0 + i);
  }
  AddRecord(db.Waypoints, db.WaypointCount, "TWIN", 30.0, 30.0);
  AddRecord(db.Waypoints, db.WaypointCount, "TWICE", 31.0, 31.0);
  AddRecord(db.Waypoints, db.WaypointCount, "TWICE", 32.0, 32.0);
  for (int i = 0; i < 15; ++i) AddRecord(db.Waypoints, db.WaypointCount, "MANY", 40.0 + i, 2.0);
  return db;
}

void AddPrivate(const char* ident, double lat, double lon) {
  cdu::PrivateWayPoints& t = cdu::ThePrivateWayPoints();
  cdu::PrivateWayPoint& p = t.points[static_cast<size_t>(t.count++)];
  p.Latitude = lat;
  p.Longitude = lon;
  std::strncpy(p.Ident, ident, sizeof p.Ident - 1);
}

class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("plan_test.log");
    common::InitDB();
    cdu::RegisterCduLock();
    common::NavData = Fixture();
    TheUnit() = cdu::Unit{};
    cdu::ThePrivateWayPoints() = cdu::PrivateWayPoints{};
    AddPrivate("TWIN", 33.0, 33.0);
    AddPrivate("PRV1", 45.0, -75.0);
    cdu::ResetFlightPlan(true);
  }

  static cdu::Unit& U() { return TheUnit(); }
  static common::FlightPlanHeader& H() { return TheUnit().plan.Header; }
  static common::FlightPlanLeg& Leg(int i) { return TheUnit().plan.Legs[i]; }

  static void Type(std::string text) { U().Scratchpad = std::move(text); }

  // KJFK to EGLL with `legs` points in all, the inner ones W00, W01, ... in order.
  static void BuildPlan(int legs) {
    Type("KJFK");
    cdu::ProcessOrigin();
    Type("EGLL");
    cdu::ProcessDestination();
    for (int i = 0; H().LegCount < legs; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "W%02d", i);
      ASSERT_TRUE(cdu::AddWayPoint(H().LegCount - 1, *cdu::FindNavPoint(name)));
    }
    ASSERT_EQ(H().LegCount, legs);
  }

  static void Activate() {
    cdu::ActivateKey();
    cdu::ExecKey();
  }

  testkit::ScratchDir dir;
};

// Full-precision pi on a sphere of 3440 NM: the published great-circle figures as a
// sphere gives them.
struct GreatCircle {
  double course, distance;
};
GreatCircle Reference(double lat1, double lon1, double lat2, double lon2) {
  const double r = M_PI / 180.0;
  const double p1 = lat1 * r, p2 = lat2 * r, dl = (lon2 - lon1) * r;
  double c = std::atan2(std::sin(dl) * std::cos(p2),
                        std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
             r;
  if (c < 0) c += 360;
  const double h = std::pow(std::sin((p2 - p1) / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
  return {c, 2 * std::asin(std::sqrt(h)) * 3440.0};
}

// Every thread must guard the unit with the same lock, however often start-up code asks
// for it: a held lock stays the one everybody waits on.
TEST_F(PlanTest, RegisteringTheLockAgainKeepsTheOneAlreadyMade) {
  const common::ResourceHandle first = cdu::CduLock();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(common::GetResource(first, "test"));
  cdu::RegisterCduLock();
  EXPECT_EQ(cdu::CduLock(), first);
  EXPECT_TRUE(common::ReleaseResource(first, "test"));
}

TEST_F(PlanTest, ANewRouteCarriesNoConstraintOfTheOldOne) {
  BuildPlan(4);
  for (int i = 0; i < 4; ++i) {
    Leg(i).AltitudeConstraint = 11000.0f;
    Leg(i).SpeedConstraint = 250.0f;
    Leg(i).VerticalSpeed = 1500;
  }
  BuildPlan(3);  // the new origin and destination land in slots the old plan used
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Leg(i).AltitudeConstraint, 0.0f) << i;
    EXPECT_EQ(Leg(i).SpeedConstraint, 0.0f) << i;
    EXPECT_EQ(Leg(i).VerticalSpeed, 0) << i;
  }
}

TEST_F(PlanTest, KjfkToEgllCourseAndDistance) {
  // Left in the slot by an earlier route: the destination takes neither.
  Leg(1).CourseToNext = 123.0f;
  Leg(1).DistanceToNext = 456.0f;
  Type("KJFK");
  cdu::ProcessOrigin();
  Type("EGLL");
  cdu::ProcessDestination();
  EXPECT_EQ(H().LegCount, 2);
  EXPECT_EQ(H().HasRoute, 1);
  EXPECT_EQ(H().Activated, 0);
  EXPECT_EQ(Leg(1).LegNumber, 1);
  EXPECT_STREQ(Leg(1).Ident, "EGLL");
  EXPECT_TRUE(U().Scratchpad.empty());

  const GreatCircle ref = Reference(40.6398, -73.7789, 51.4706, -0.4619);
  // The sphere's figures, independently of the code: initial course 51.35 degrees true,
  // 2991.1 NM (the 2999 NM often quoted is the ellipsoid's).
  EXPECT_NEAR(ref.course, 51.35, 0.01);
  EXPECT_NEAR(ref.distance, 2991.1, 0.1);
  EXPECT_NEAR(Leg(0).CourseToNext, ref.course, 0.1);
  EXPECT_NEAR(Leg(0).DistanceToNext, ref.distance, 1.0);
  EXPECT_EQ(Leg(1).CourseToNext, 0.0f);
  EXPECT_EQ(Leg(1).DistanceToNext, 0.0f);
  EXPECT_EQ(Leg(0).LegTime, -1);  // no speed constraint
}

TEST_F(PlanTest, CourseAcrossNorthAndWestStaysWithin0To360) {
  U().plan.Header.LegCount = 3;
  Leg(0).Latitude = 10, Leg(0).Longitude = 10;
  Leg(1).Latitude = 11, Leg(1).Longitude = 9;  // north-west
  Leg(2).Latitude = 11, Leg(2).Longitude = 9;  // the same point
  cdu::ComputeLegs(U().plan);
  EXPECT_NEAR(Leg(0).CourseToNext, 315.6, 0.5);
  EXPECT_GE(Leg(1).CourseToNext, 0.0f);
  EXPECT_LE(Leg(1).CourseToNext, 360.0f);
  EXPECT_EQ(Leg(1).DistanceToNext, 0.0f);
}

TEST_F(PlanTest, LegTimeIsWholeMinutesAtTheSpeedConstraint) {
  common::FlightPlanLeg leg{};
  leg.DistanceToNext = 100.0f;
  const struct {
    float speed;
    int minutes;
  } cases[] = {{0, -1}, {9.9f, -1}, {10, 600}, {250, 24}, {300, 20}, {480, 13}, {NAN, -1}};
  for (const auto& c : cases) {
    leg.SpeedConstraint = c.speed;
    EXPECT_EQ(cdu::LegTimeOf(leg), c.minutes) << c.speed;
  }
}

TEST_F(PlanTest, OriginAndDestinationMessages) {
  const struct {
    int legsBefore;
    bool origin;
    const char* text;
    const char* message;
    int legsAfter;
  } cases[] = {
      {0, true, "", "", 0},
      {0, true, "ZZZZ", "UNKNOWN AIRPORT", 0},
      {0, true, "kjfk", "UNKNOWN AIRPORT", 0},  // case counts
      {0, true, "LGA", "UNKNOWN AIRPORT", 0},   // a navaid is no origin
      {0, true, "KJFK", "", 1},
      {3, true, "KDEN", "", 1},  // a new origin starts again
      {0, false, "EGLL", "INIT ORIGIN", 0},
      {3, false, "EGLL", "INIT ORIGIN", 3},
      {1, false, "", "", 1},
      {1, false, "W00", "UNKNOWN AIRPORT", 1},
      {1, false, "EGLL", "", 2},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.legsBefore == 1) {
      Type("KJFK");
      cdu::ProcessOrigin();
    } else if (c.legsBefore > 1) {
      BuildPlan(c.legsBefore);
      Activate();
    }
    Type(c.text);
    c.origin ? cdu::ProcessOrigin() : cdu::ProcessDestination();
    EXPECT_EQ(U().MessageLine, c.message) << c.text;
    EXPECT_EQ(H().LegCount, c.legsAfter) << c.text;
    if (c.origin && c.legsAfter == 1) {
      EXPECT_STREQ(Leg(0).Ident, c.text);
      EXPECT_EQ(H().HasRoute, 0);
      EXPECT_EQ(H().Activated, 0);
      EXPECT_EQ(Leg(1).Ident[0], '\0');
      EXPECT_EQ(Leg(1).Nav1, -1);
    }
  }
}

TEST_F(PlanTest, InsertAndDeleteTable) {
  enum Op { Add, Delete };
  const struct {
    int legs;
    Op op;
    int index;
    bool result;
    const char* message;
  } cases[] = {
      {1, Add, 1, false, ""},
      {2, Add, 0, false, "AT ORIGIN"},
      {2, Add, 2, false, "AFTER DEST"},
      {3, Add, 5, false, "AFTER DEST"},
      {2, Add, -1, false, ""},
      {2, Add, 1, true, ""},
      {5, Add, 4, true, ""},
      {2, Delete, 1, false, ""},
      {3, Delete, 0, false, "AT ORIGIN"},
      {3, Delete, 2, false, "AT DEST"},
      {3, Delete, 7, false, ""},
      {3, Delete, -1, false, ""},
      {3, Delete, 1, true, ""},
      {6, Delete, 2, true, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.legs == 1) {
      Type("KJFK");
      cdu::ProcessOrigin();
    } else {
      BuildPlan(c.legs);
    }
    // Radios on every leg, as the RADIOS page or a loaded file leaves them.
    for (int i = 0; i < H().LegCount; ++i) {
      U().plan.Legs[i].Nav1 = static_cast<std::int16_t>(11000 + i);
      U().plan.Legs[i].Com1 = static_cast<std::int16_t>(12000 + i);
      U().plan.Legs[i].Obs1 = static_cast<std::int16_t>(i + 1);
    }
    Activate();
    const common::FlightPlanRecord before = U().plan;
    const bool done = c.op == Add ? cdu::AddWayPoint(c.index, *cdu::FindNavPoint("LGA")) : cdu::DeleteWayPoint(c.index);
    SCOPED_TRACE(testing::Message() << "legs " << c.legs << (c.op == Add ? " add " : " delete ") << c.index);
    EXPECT_EQ(done, c.result);
    EXPECT_EQ(U().MessageLine, c.message);
    if (!done) {
      EXPECT_EQ(std::memcmp(&before, &U().plan, sizeof before), 0);
      continue;
    }
    EXPECT_EQ(H().LegCount, c.legs + (c.op == Add ? 1 : -1));
    EXPECT_EQ(H().Activated, 0);
    for (int i = 0; i < H().LegCount; ++i) EXPECT_EQ(Leg(i).LegNumber, i);
    if (c.op == Add) {
      EXPECT_STREQ(Leg(c.index).Ident, "LGA");
      EXPECT_EQ(Leg(c.index).Latitude, 40.7831);
      EXPECT_STREQ(Leg(c.index + 1).Ident, before.Legs[c.index].Ident);
      // The new point tunes nothing; the one it went before keeps its radios.
      EXPECT_EQ(Leg(c.index).Nav1, -1);
      EXPECT_EQ(Leg(c.index).Com1, 0);
      EXPECT_EQ(Leg(c.index).Obs1, -1);
      EXPECT_EQ(Leg(c.index + 1).Nav1, before.Legs[c.index].Nav1);
    } else {
      EXPECT_STREQ(Leg(c.index).Ident, before.Legs[c.index + 1].Ident);
    }
    EXPECT_STREQ(Leg(H().LegCount - 1).Ident, "EGLL");
    for (int i = 0; i + 1 < H().LegCount; ++i) {
      EXPECT_NEAR(Leg(i).DistanceToNext,
                  Reference(Leg(i).Latitude, Leg(i).Longitude, Leg(i + 1).Latitude, Leg(i + 1).Longitude).distance,
                  1.0);
    }
  }
}

// A sender stuck with the lock: the edit is not made rather than made under its feet.
TEST_F(PlanTest, EditWithoutTheLockLeavesThePlan) {
  BuildPlan(3);
  const common::FlightPlanRecord before = U().plan;
  std::promise<void> held, done;
  std::thread sender([&] {
    common::GetResource(cdu::CduLock(), "sender");
    held.set_value();
    done.get_future().wait();
    common::ReleaseResource(cdu::CduLock(), "sender");
  });
  held.get_future().wait();
  EXPECT_FALSE(cdu::AddWayPoint(1, *cdu::FindNavPoint("LGA")));
  done.set_value();
  sender.join();
  EXPECT_EQ(std::memcmp(&before, &U().plan, sizeof before), 0);
  const std::string log = testkit::ReadFile(common::LogPath());
  EXPECT_NE(log.find("GetResource() - Mutex wait timed out. Caller: AddWayPoint()\n"), std::string::npos);
  EXPECT_TRUE(cdu::AddWayPoint(1, *cdu::FindNavPoint("LGA")));
}

TEST_F(PlanTest, PlanFullOnLegsAndDirectPages) {
  BuildPlan(28);
  Type("LGA");
  EXPECT_EQ(cdu::LegsLineKey(2, 0), PageTurn::Stay);
  EXPECT_EQ(H().LegCount, 29);
  EXPECT_STREQ(Leg(1).Ident, "LGA");
  EXPECT_TRUE(U().Scratchpad.empty());

  Type("LGA");
  cdu::LegsLineKey(2, 0);
  EXPECT_EQ(U().MessageLine, "FLIGHT PLAN FULL");
  EXPECT_EQ(U().Scratchpad, "LGA");
  U().MessageLine.clear();
  cdu::DirectLineKey(7, 1);
  EXPECT_EQ(U().MessageLine, "FLIGHT PLAN FULL");
  EXPECT_EQ(H().LegCount, 29);

  // A plan loaded with every slot used has no room even for a direct call.
  cdu::AddWayPoint(1, *cdu::FindNavPoint("W39"));
  EXPECT_EQ(H().LegCount, 30);
  EXPECT_FALSE(cdu::AddWayPoint(1, *cdu::FindNavPoint("LGA")));
  EXPECT_EQ(U().MessageLine, "FLIGHT PLAN FULL");
  EXPECT_EQ(H().LegCount, 30);
}

TEST_F(PlanTest, LegsAndDirectEntries) {
  BuildPlan(4);  // KJFK W00 W01 EGLL
  const struct {
    bool legs;
    int key, page;
    const char* text;
    const char* message;
    const char* scratchAfter;
    int legsAfter;
  } cases[] = {
      {true, 1, 0, "", "", "", 4},
      {true, 1, 0, "NOWHERE", "UNKNOWN LOCATION", "NOWHERE", 4},
      {true, 1, 0, "LGA", "AT ORIGIN", "LGA", 4},
      {true, 5, 0, "LGA", "", "LGA", 4},  // row 4 holds no leg
      {true, 2, 0, "PRV1", "", "", 5},    // a private waypoint
      {true, 2, 1, "DELETE", "", "", 5},  // row 6: nothing to delete, the entry still goes
      {true, 2, 0, "DELETE", "", "", 4},
      {true, 1, 0, "DELETE", "AT ORIGIN", "", 4},
      {false, 7, 1, "NOWHERE", "UNKNOWN POINT", "NOWHERE", 4},
      {false, 7, 1, "LGA", "", "", 5},
      {false, 7, 1, "DELETE", "", "DELETE", 4},
      {false, 9, 1, "DELETE", "AT DEST", "DELETE", 4},
      {false, 11, 1, "LGA", "", "LGA", 4},  // leg 5 is beyond the plan
      {false, 7, 0, "LGA", "", "LGA", 4},
  };
  for (const auto& c : cases) {
    U().MessageLine.clear();
    Type(c.text);
    const PageTurn turn = c.legs ? cdu::LegsLineKey(c.key, c.page) : cdu::DirectLineKey(c.key, c.page);
    SCOPED_TRACE(testing::Message() << (c.legs ? "LEGS " : "DIRECT ") << c.key << " " << c.text);
    EXPECT_EQ(turn, PageTurn::Stay);
    EXPECT_EQ(U().MessageLine, c.message);
    EXPECT_EQ(U().Scratchpad, c.scratchAfter);
    EXPECT_EQ(H().LegCount, c.legsAfter);
  }
}

TEST_F(PlanTest, ConstraintsStoreWithoutTouchingTheRoute) {
  BuildPlan(3);
  Activate();
  const float course = Leg(1).CourseToNext;
  const struct {
    int key;
    const char* text;
    float speed, altitude;
    const char* scratchAfter;
  } cases[] = {
      {2, "250S", 250, 0, ""},       {2, "12X", 250, 0, "12X"},       {2, "12000A", 250, 12000, ""},
      {2, "250", 250, 12000, "250"}, {5, "300S", 250, 12000, "300S"}, {2, "0S", 0, 12000, ""},
  };
  for (const auto& c : cases) {
    Type(c.text);
    cdu::LegsLineKey(c.key, 0);
    EXPECT_EQ(Leg(1).SpeedConstraint, c.speed) << c.text;
    EXPECT_EQ(Leg(1).AltitudeConstraint, c.altitude) << c.text;
    EXPECT_EQ(U().Scratchpad, c.scratchAfter) << c.text;
  }
  EXPECT_EQ(H().Activated, 1);
  EXPECT_EQ(Leg(1).CourseToNext, course);
  EXPECT_EQ(Leg(1).LegTime, -1);  // not recomputed
}

// A constraint the hub would drop is refused where it is typed, the leg keeping what it had.
TEST_F(PlanTest, ConstraintsBeyondWhatTheHubFliesAreRefused) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"100000A", true},
      {"100001A", false},
      {"150000A", false},
      {"0100000A", true},  // leading zeros are the same number
      {"999999999999999999999999A", false},
      {"1000S", true},
      {"1001S", false},
      {"5000S", false},
      {"999999999999999999999999S", false},
      {"0A", true},
      {"0S", true},
      {std::string(400, '9') + "A", false},  // beyond a double: read as infinity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    SetUp();
    BuildPlan(3);
    Activate();
    Leg(1).AltitudeConstraint = 12000;
    Leg(1).SpeedConstraint = 250;
    const common::FlightPlanLeg before = Leg(1);
    Type(c.text);
    U().MessageLine.clear();
    cdu::LegsLineKey(2, 0);
    if (c.accepted) {
      EXPECT_EQ(U().Scratchpad, "");
      EXPECT_EQ(U().MessageLine, "");
      const float typed = std::stof(c.text.substr(0, c.text.size() - 1));
      EXPECT_EQ(c.text.back() == 'A' ? Leg(1).AltitudeConstraint : Leg(1).SpeedConstraint, typed);
      continue;
    }
    EXPECT_EQ(U().Scratchpad, c.text) << "a refused entry stays to be corrected";
    EXPECT_EQ(U().MessageLine, "INVALID ENTRY");
    EXPECT_EQ(std::memcmp(&before, &Leg(1), sizeof before), 0);
    EXPECT_EQ(H().Activated, 1);
  }
}

TEST_F(PlanTest, SharedIdentifierOpensTheChoice) {
  BuildPlan(3);
  Type("DUP");
  EXPECT_EQ(cdu::LegsLineKey(2, 0), PageTurn::SelectWayPoint);
  EXPECT_EQ(U().matchCount, 2);
  EXPECT_EQ(U().savedSelector, 1);
  EXPECT_EQ(U().choiceOrigin, cdu::kChoiceLegs);
  EXPECT_EQ(U().MatchList[0].MatchKind, cdu::kMatchAirport);
  EXPECT_EQ(U().MatchList[1].MatchKind, cdu::kMatchNavAid);
  EXPECT_EQ(H().LegCount, 3);

  EXPECT_EQ(cdu::SelectWayPointKey(3, 1), PageTurn::Stay);  // no third entry
  EXPECT_EQ(cdu::SelectWayPointKey(2, 1), PageTurn::Legs);
  EXPECT_EQ(H().LegCount, 4);
  EXPECT_STREQ(Leg(1).Ident, "DUP");
  EXPECT_EQ(Leg(1).Latitude, 11.0);  // the navaid's position
  EXPECT_EQ(Leg(1).Longitude, 11.0);
  EXPECT_TRUE(U().Scratchpad.empty());
  EXPECT_EQ(U().savedSelector, -1);

  Type("DUP");
  EXPECT_EQ(cdu::LegsLineKey(2, 0), PageTurn::SelectWayPoint);
  EXPECT_EQ(cdu::SelectWayPointKey(6, 1), PageTurn::Legs);  // CANCEL
  EXPECT_EQ(H().LegCount, 4);
  EXPECT_EQ(U().Scratchpad, "DUP");
}

TEST_F(PlanTest, ChoiceFromDirectAndPrivateWayPoints) {
  BuildPlan(3);
  Type("TWIN");  // a waypoint and a private waypoint
  EXPECT_EQ(cdu::DirectLineKey(7, 1), PageTurn::SelectWayPoint);
  EXPECT_EQ(U().choiceOrigin, cdu::kChoiceDirect);
  ASSERT_EQ(U().matchCount, 2);
  EXPECT_EQ(U().MatchList[1].MatchKind, cdu::kMatchPrivate);

  // A private waypoint removed meanwhile keeps the choice open.
  cdu::ThePrivateWayPoints().points[0].Ident[0] = 'X';
  EXPECT_EQ(cdu::SelectWayPointKey(2, 1), PageTurn::Stay);
  EXPECT_EQ(H().LegCount, 3);
  cdu::ThePrivateWayPoints().points[0].Ident[0] = 'T';

  EXPECT_EQ(cdu::SelectWayPointKey(2, 1), PageTurn::Direct);
  EXPECT_EQ(H().LegCount, 4);
  EXPECT_EQ(Leg(1).Latitude, 33.0);
  EXPECT_EQ(U().choiceOrigin, cdu::kChoiceNone);
  EXPECT_EQ(U().savedSelector, -1);

  // An insert refused at the saved leg still returns to DIRECT, with the message.
  Type("TWIN");
  EXPECT_EQ(cdu::DirectLineKey(7, 1), PageTurn::SelectWayPoint);
  U().savedSelector = 0;
  EXPECT_EQ(cdu::SelectWayPointKey(1, 1), PageTurn::Direct);
  EXPECT_EQ(U().MessageLine, "AT ORIGIN");
  EXPECT_EQ(U().Scratchpad, "TWIN");
}

TEST_F(PlanTest, ChoiceWithoutSavedSelectorLogs) {
  BuildPlan(3);
  for (bool direct : {false, true}) {
    Type("DUP");
    cdu::FindAllNavPoints("DUP");
    U().choiceOrigin = direct ? cdu::kChoiceDirect : cdu::kChoiceLegs;
    U().savedSelector = -1;
    EXPECT_EQ(cdu::SelectWayPointKey(1, 1), direct ? PageTurn::Direct : PageTurn::Legs);
    EXPECT_EQ(H().LegCount, 3);
  }
  const std::string log = testkit::ReadFile(common::LogPath());
  EXPECT_NE(log.find("  DuplicateSelected() - Invalid SavedSelector\n"), std::string::npos);
  EXPECT_NE(log.find("  RTEDuplicateSelected() - Invalid SavedSelector\n"), std::string::npos);
}

TEST_F(PlanTest, FindAllNavPointsStopsAtTwentyAndKeepsWholeIdentifiers) {
  EXPECT_EQ(cdu::FindAllNavPoints("MANY"), cdu::kMaxMatches);  // 23 in the database
  EXPECT_EQ(U().matchCount, cdu::kMaxMatches);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(U().MatchList[i].MatchKind, cdu::kMatchNavAid);
  EXPECT_EQ(U().MatchList[8].MatchKind, cdu::kMatchWaypoint);
  EXPECT_EQ(U().MatchList[19].Latitude, 40.0 + 11);

  // A full list still opens the choice, five to a page, wrapping.
  BuildPlan(3);
  Type("MANY");
  EXPECT_EQ(cdu::LegsLineKey(2, 0), PageTurn::SelectWayPoint);
  EXPECT_EQ(H().LegCount, 3);
  EXPECT_EQ(cdu::SelectWayPointPaging(4, true), 1);
  EXPECT_EQ(cdu::SelectWayPointPaging(1, false), 4);
  EXPECT_EQ(cdu::SelectWayPointPaging(2, true), 3);
  EXPECT_EQ(cdu::SelectWayPointKey(5, 4), PageTurn::Legs);  // entry 19
  EXPECT_EQ(Leg(1).Latitude, 40.0 + 11);

  EXPECT_EQ(cdu::FindAllNavPoints("ABCDEFGHIJKL"), 1);
  EXPECT_STREQ(U().MatchList[0].Ident, "ABCDEFGHIJKL");
  EXPECT_EQ(cdu::FindAllNavPoints("NOWHERE"), 0);
  EXPECT_EQ(cdu::FindAllNavPoints("TWICE"), 2);
}

TEST_F(PlanTest, LongIdentifiersAreCutToTheirFields) {
  BuildPlan(3);
  Type("ABCDEFGHIJKL");
  cdu::LegsLineKey(2, 0);
  EXPECT_STREQ(Leg(1).Ident, "ABCDEFGHI");
  EXPECT_EQ(Leg(1).Latitude, 12.0);

  Type("ABCDEFGHIJ");
  cdu::EnterCoRoute();
  EXPECT_STREQ(U().CoRoute, "ABCDEF");
  EXPECT_TRUE(U().Scratchpad.empty());
  Type("DELETE");
  cdu::EnterCoRoute();
  EXPECT_STREQ(U().CoRoute, "");
  EXPECT_EQ(U().Scratchpad, "DELETE");

  Type(std::string(29, '7'));
  cdu::EnterFlightNumber();
  EXPECT_EQ(std::string(U().FlightNumber), std::string(19, '7'));
  EXPECT_TRUE(U().Scratchpad.empty());
}

TEST_F(PlanTest, FindTakesExactIdentifiersInTableOrder) {
  EXPECT_FALSE(cdu::FindAirport("kjfk"));
  EXPECT_FALSE(cdu::FindAirport("KJF"));
  EXPECT_FALSE(cdu::FindAirport("LGA"));
  EXPECT_EQ(cdu::FindWaypoint("TWICE")->latitude, 31.0);
  EXPECT_EQ(cdu::FindNavPoint("DUP")->kind, cdu::kMatchAirport);
  EXPECT_EQ(cdu::FindNavPoint("LGA")->kind, cdu::kMatchNavAid);
  EXPECT_EQ(cdu::FindNavPoint("TWIN")->kind, cdu::kMatchWaypoint);
  EXPECT_FALSE(cdu::FindNavPoint("PRV1"));
  EXPECT_EQ(cdu::FindPrivateWayPointIndex("PRV1"), 1);
  EXPECT_EQ(cdu::FindPrivateWayPointIndex("PRV"), -1);
  EXPECT_EQ(cdu::FindPrivateWayPoint("PRV1")->longitude, -75.0);
  // Records past the counts are not searched.
  common::NavData.WaypointCount = 10;
  EXPECT_FALSE(cdu::FindWaypoint("TWIN"));
}

TEST_F(PlanTest, ActivateAndExecVersions) {
  const auto activated = [] { return common::GetCRi(common::VarFlightPlanActivated); };
  // EXEC on an empty plan does nothing and keeps ACTIVATE pending.
  cdu::ActivateKey();
  cdu::ExecKey();
  EXPECT_TRUE(U().ExecPending);
  EXPECT_EQ(U().VersionCounter, -1);
  EXPECT_EQ(H().PlanVersion, -1);
  U().ExecPending = false;

  BuildPlan(4);
  cdu::ExecKey();  // EXEC without ACTIVATE
  EXPECT_EQ(H().Activated, 0);
  EXPECT_EQ(H().PlanVersion, -1);
  cdu::ActivateKey();  // ACTIVATE without EXEC
  EXPECT_EQ(H().Activated, 0);
  EXPECT_EQ(activated(), 0);

  cdu::ExecKey();  // the first EXEC of the run
  EXPECT_EQ(H().PlanVersion, 0);
  EXPECT_EQ(H().Activated, 1);
  EXPECT_FALSE(U().ExecPending);
  EXPECT_EQ(activated(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Leg(i).VersionStamp, 0);

  cdu::ExecKey();  // again without ACTIVATE
  EXPECT_EQ(H().PlanVersion, 0);

  cdu::AddWayPoint(1, *cdu::FindNavPoint("LGA"));
  EXPECT_EQ(H().Activated, 0);
  EXPECT_FALSE(U().ExecPending);
  Activate();
  EXPECT_EQ(H().PlanVersion, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Leg(i).VersionStamp, 1);

  cdu::ClearFlightPlan();
  EXPECT_EQ(H().PlanVersion, 2);
  BuildPlan(2);
  Activate();
  EXPECT_EQ(H().PlanVersion, 3);
}

TEST_F(PlanTest, ClearEmptiesTheFieldsAndKeepsTheLegs) {
  BuildPlan(3);
  Type("AB12");
  cdu::EnterFlightNumber();
  Type("CR1");
  cdu::EnterCoRoute();
  std::strcpy(U().PlanFileName, "KJFK EGLL");
  Activate();
  cdu::ActivateKey();
  common::SetCRi(common::VarCduSelectedLeg, 2);
  Type("LGA");

  cdu::ClearFlightPlan();
  EXPECT_EQ(U().MessageLine, "FP CLEARED");
  EXPECT_EQ(H().LegCount, 0);
  EXPECT_EQ(H().HasRoute, 0);
  EXPECT_EQ(H().Activated, 0);
  EXPECT_EQ(H().PlanVersion, 1);
  EXPECT_FALSE(U().ExecPending);
  EXPECT_STREQ(U().FlightNumber, "");
  EXPECT_STREQ(U().CoRoute, "");
  EXPECT_STREQ(U().PlanFileName, "");
  EXPECT_TRUE(U().Scratchpad.empty());
  EXPECT_EQ(common::GetCRi(common::VarCduSelectedLeg), -1);
  EXPECT_STREQ(Leg(0).Ident, "KJFK");  // the legs are left
}

// Each leg carries the kind of the database entry it came from, so the navigation display
// can tell a waypoint from a station or an airport when it names the route's points.
TEST_F(PlanTest, EachLegCarriesThePointKindOfItsEntry) {
  Type("KJFK");
  cdu::ProcessOrigin();
  Type("EGLL");
  cdu::ProcessDestination();
  EXPECT_EQ(Leg(0).PointKind, cdu::kPointAirport);
  EXPECT_EQ(Leg(1).PointKind, cdu::kPointAirport);
  const struct {
    std::optional<cdu::NavPoint> point;
    int16_t kind;
  } inserts[] = {
      {cdu::FindWaypoint("W01"), cdu::kPointIntersection},
      {cdu::FindNavAid("LGA"), cdu::kPointStation},
      {cdu::FindAirport("KDEN"), cdu::kPointAirport},
      {cdu::FindPrivateWayPoint("PRV1"), cdu::kPointGiven},
  };
  for (const auto& c : inserts) {
    ASSERT_TRUE(c.point);
    // Before the destination, into the slot that held it: the destination's kind must not stay.
    ASSERT_TRUE(cdu::AddWayPoint(H().LegCount - 1, *c.point));
    EXPECT_EQ(Leg(H().LegCount - 2).PointKind, c.kind) << c.point->ident;
    EXPECT_EQ(Leg(H().LegCount - 1).PointKind, cdu::kPointAirport);
  }
  // Through the choice of a shared identifier as well.
  Type("DUP");
  EXPECT_EQ(cdu::LegsLineKey(2, 0), PageTurn::SelectWayPoint);
  EXPECT_EQ(cdu::SelectWayPointKey(2, 1), PageTurn::Legs);  // the navaid
  EXPECT_STREQ(Leg(1).Ident, "DUP");
  EXPECT_EQ(Leg(1).PointKind, cdu::kPointStation);
}

// FP CLEAR leaves the hub an empty plan to fly: the executed plan the unit keeps for the
// hub's active leg is emptied too.
TEST_F(PlanTest, ClearEmptiesThePlanTheHubFlies) {
  BuildPlan(4);
  Activate();
  common::SetCRi(common::VarActiveLeg, 2);
  EXPECT_EQ(cdu::WorkingLegOfActive(2), 2);
  cdu::ClearFlightPlan();
  EXPECT_EQ(U().executedPlan.Header.LegCount, 0);
  EXPECT_EQ(U().executedPlan.Header.PlanVersion, H().PlanVersion);
  EXPECT_EQ(cdu::WorkingLegOfActive(2), -1);
  BuildPlan(4);  // the same route typed again, not yet executed
  EXPECT_EQ(cdu::WorkingLegOfActive(2), -1);
  common::SetCRi(common::VarActiveLeg, -1);
}

TEST_F(PlanTest, ResetFromTheLegCountKeepsThePlan) {
  BuildPlan(3);
  Leg(5).Nav1 = 11030;
  std::strcpy(Leg(5).Ident, "OLD");
  Leg(5).Com1 = 12345;
  cdu::ResetFlightPlan(false);
  EXPECT_STREQ(Leg(2).Ident, "EGLL");
  EXPECT_EQ(Leg(5).Nav1, -1);
  EXPECT_EQ(Leg(5).Ident[0], '\0');
  EXPECT_EQ(Leg(5).Com1, 12345);  // left as it was
  EXPECT_EQ(H().LegCount, 3);
}

TEST_F(PlanTest, ReviewKeys) {
  BuildPlan(12);
  Activate();
  const auto var = [](int index) { return common::GetCRi(index); };
  common::SetCRi(common::VarActiveLeg, 0);
  common::SetCRi(common::VarDirectToLeg, 0);

  EXPECT_EQ(cdu::ReviewLineKey(12, 0), PageTurn::Stay);  // nothing chosen yet
  EXPECT_EQ(U().MessageLine, "");
  EXPECT_EQ(var(common::VarActiveLeg), 0);

  cdu::ReviewLineKey(3, 0);  // leg 2
  EXPECT_EQ(U().SelectedReviewLeg, 2);
  EXPECT_EQ(var(common::VarCduSelectedLeg), 2);
  cdu::ReviewLineKey(8, 0);  // leg 6
  EXPECT_EQ(U().SelectedReviewLeg, 6);
  cdu::ReviewLineKey(2, 1);  // leg 11
  EXPECT_EQ(U().SelectedReviewLeg, 11);
  cdu::ReviewLineKey(3, 1);  // leg 12 is beyond the plan
  EXPECT_EQ(U().SelectedReviewLeg, 11);
  Leg(4).Ident[0] = '\0';
  cdu::ReviewLineKey(5, 0);  // a leg without an identifier
  EXPECT_EQ(U().SelectedReviewLeg, 11);

  cdu::ReviewLineKey(12, 1);
  EXPECT_EQ(U().MessageLine, "NEW WAYPOINT SELECTED");
  EXPECT_EQ(var(common::VarActiveLeg), 11);
  EXPECT_EQ(var(common::VarDirectToLeg), 11);

  // The chosen leg went with a delete: key 12 no longer points past the plan.
  U().MessageLine.clear();
  cdu::DeleteWayPoint(5);
  cdu::ReviewLineKey(12, 1);
  EXPECT_EQ(U().MessageLine, "");
  EXPECT_EQ(U().SelectedReviewLeg, -1);
  EXPECT_EQ(var(common::VarActiveLeg), 11);

  EXPECT_EQ(cdu::ReviewLineKey(6, 0), PageTurn::Options);
  EXPECT_EQ(var(common::VarCduSelectedLeg), -1);

  // 11 legs: pages 0 and 1, wrapping both ways.
  EXPECT_EQ(cdu::ReviewPaging(0, true), 1);
  EXPECT_EQ(cdu::ReviewPaging(1, true), 0);
  EXPECT_EQ(cdu::ReviewPaging(0, false), 1);
  EXPECT_EQ(cdu::ReviewPaging(7, false), 0);
}

}  // namespace
