// The hub's flight manager in process: the plan's receipt, and the one-second step driven
// by a hand-moved clock, with the aircraft put where a case needs it through the store.
#include "hub/flightmanager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "common/navmath.h"
#include "common/resource.h"
#include "hub/flightplans.h"
#include "hub/guidance.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/tests/planmessages.h"
#include "hub/tests/simcommands.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

using fmctest::PlanMessage;
using fmctest::RouteLeg;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNmPerDegree = EarthRadiusNm * NavPi / 180;

// Time as the step sees it: moved by hand, one second per step; pauses only counted, and
// shown to a test that watches them.
int64_t g_NowMs = 0;
std::vector<int> g_Pauses;
std::function<void(int ms)> g_OnPause;

hub::FmcTiming FakeTiming() {
  hub::FmcTiming t;
  t.nowSeconds = [] { return g_NowMs / 1000; };
  t.pause = [](int) {};
  t.log = [](int ms) {
    g_Pauses.push_back(ms);
    if (g_OnPause) g_OnPause(ms);
  };
  return t;
}

void Receive(const std::vector<uint8_t>& message) { hub::ReceiveDBFlightPlan(message.data(), message.size()); }

int32_t Int(int index) {
  std::lock_guard lock(hub::HubStateMutex);
  return hub::GetHubInt(index);
}
double Double(int index) {
  std::lock_guard lock(hub::HubStateMutex);
  return hub::GetHubDouble(index);
}
void PutInt(int index, int32_t value) {
  std::lock_guard lock(hub::HubStateMutex);
  hub::SetHubIntDirect(index, value);
}
void PutDouble(int index, double value) {
  std::lock_guard lock(hub::HubStateMutex);
  hub::SetHubDoubleDirect(index, value);
}
void PutAircraft(double lat, double lon) {
  PutDouble(VarLatitude, lat);
  PutDouble(VarLongitude, lon);
}
// The aircraft `nm` south of leg n's point.
void PutAircraftSouthOf(int n, double nm) { PutAircraft(RouteLeg(n).Latitude - nm / kNmPerDegree, -105); }

common::FlightPlanRecord HubPlan() {
  ResourceLock lock(hub::FlightPlanLock(), "test");
  return hub::HubFlightPlan;
}

size_t Occurrences(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

class FlightManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    g_OnPause = nullptr;
    hub::SetFmcTiming(hub::RealFmcTiming());
    for (auto& c : hub::ClientTable) c = hub::ClientRecord{};
  }

  // Everything back to hub start: store, client table, plan, sequencer, log.
  void Reset() {
    ASSERT_TRUE(OpenLog("fmc.log"));
    hub::InitStore();
    for (int slot = 0; slot < hub::CLIENT_SLOTS; ++slot) {
      hub::ClientTable[static_cast<size_t>(slot)] = hub::ClientRecord{};
      hub::ClientTable[static_cast<size_t>(slot)].NodeId = slot;
    }
    hub::InitDBFlightPlan();
    g_NowMs = 1'700'000'000'000;
    g_Pauses.clear();
    g_OnPause = nullptr;
    hub::SetFmcTiming(FakeTiming());
  }

  std::string Log() const { return testkit::ReadFile(LogPath()); }

  // The legs of the route, each in a message of its own, as the unit sends them.
  void SendRoute(int count, int32_t version, const std::vector<float>& courses = {}) {
    for (int n = 0; n < count; ++n) {
      const FlightPlanLeg leg = RouteLeg(n, n < static_cast<int>(courses.size()) ? courses[static_cast<size_t>(n)] : 0);
      Receive(PlanMessage(count, version, &leg));
    }
  }

  // One second on, then one step.
  void Step() {
    g_NowMs += 1000;
    ASSERT_TRUE(hub::ProcessFMC());
  }
  bool StepUntil(const std::function<bool()>& done, int maxSteps) {
    for (int i = 0; i < maxSteps && !done(); ++i) Step();
    return done();
  }
  int64_t Now() const { return g_NowMs / 1000; }

  // A route of `count` legs flown by the step as far as leg 0 active, the aircraft far away.
  void StartRoute(int count, const std::vector<float>& courses = {}) {
    PutAircraft(30, -105);
    SendRoute(count, 1, courses);
    Step();  // the first step always resets
    Step();  // the new plan: leg 0
    ASSERT_EQ(Int(VarActiveLeg), 0);
    ASSERT_EQ(Occurrences(Log(), "ActivateFlightPoint() - Leg 0 WP0 active\n"), 1u) << Log();
  }

  testkit::ScratchDir dir;
};

// ---- receipt

struct Sent {
  int32_t legCount;
  int32_t version;
  std::optional<FlightPlanLeg> leg;
  std::optional<size_t> payload;
};

FlightPlanLeg WithValue(int n, void (*change)(FlightPlanLeg&)) {
  FlightPlanLeg leg = RouteLeg(n);
  change(leg);
  return leg;
}

const std::string kSizeMismatch = "GetUDPMsg() - Flight Plan size mismatch\n";
const std::string kNoLeg = "GetUdpMsg() - Invalid data byte size for flight plan message\n";
const std::string kBadNumber = "GetUdpMsg() - Invalid leg number received in flight plan leg\n";
const std::string kUnsound = "GetUdpMsg() - Unsound position or constraint in flight plan leg 1; leg dropped\n";

TEST_F(FlightManagerTest, ReceiptKeepsHeaderAndSoundLegsAndWorksOutCompleteness) {
  struct Case {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::pair<std::string, size_t>> lines;  // every receipt line the case logs
    int32_t legCount, version;
    uint8_t complete;
    std::set<int> present;
  };
  std::vector<Sent> thirty;
  for (int n = 29; n >= 0; --n) thirty.push_back({40, 1, RouteLeg(n), {}});
  thirty.push_back({40, 1, RouteLeg(30), {}});
  std::vector<Sent> unsound;
  for (auto change : std::vector<void (*)(FlightPlanLeg&)>{
           [](FlightPlanLeg& l) { l.Latitude = kNaN; },
           [](FlightPlanLeg& l) { l.Latitude = 90.01; },
           [](FlightPlanLeg& l) { l.Latitude = -91; },
           [](FlightPlanLeg& l) { l.Longitude = 180.5; },
           [](FlightPlanLeg& l) { l.Longitude = -kInf; },
           [](FlightPlanLeg& l) { l.SpeedConstraint = static_cast<float>(kNaN); },
           [](FlightPlanLeg& l) { l.SpeedConstraint = 1500; },
           [](FlightPlanLeg& l) { l.AltitudeConstraint = static_cast<float>(kInf); },
           [](FlightPlanLeg& l) { l.AltitudeConstraint = 150000; },
           [](FlightPlanLeg& l) { l.CourseToNext = static_cast<float>(kNaN); },
           [](FlightPlanLeg& l) { l.DistanceToNext = static_cast<float>(-kInf); },
       }) {
    unsound.push_back({3, 1, WithValue(1, change), {}});
  }
  // The edges themselves are sound.
  unsound.push_back({3,
                     1,
                     WithValue(0,
                               [](FlightPlanLeg& l) {
                                 l.Latitude = 90;
                                 l.Longitude = -180;
                                 l.SpeedConstraint = 1000;
                                 l.AltitudeConstraint = -1;
                                 l.CourseToNext = -720;
                               }),
                     {}});
  std::vector<Sent> sizes = {{2, 1, RouteLeg(0), {}}};
  for (size_t payload : {0u, 11u, 13u, 88u, 99u, 101u, 200u}) sizes.push_back({5, 9, RouteLeg(1), payload});

  const std::vector<Case> cases = {
      {"one leg of three", {{3, 1, RouteLeg(0), {}}}, {}, 3, 1, 0, {0}},
      {"legs in any order complete the plan",
       {{3, 1, RouteLeg(2), {}}, {3, 1, RouteLeg(0), {}}, {3, 1, RouteLeg(1), {}}},
       {},
       3,
       1,
       1,
       {0, 1, 2}},
      {"a new version forgets the legs of the old one",
       {{2, 1, RouteLeg(0), {}}, {2, 1, RouteLeg(1), {}}, {2, 2, RouteLeg(1), {}}},
       {},
       2,
       2,
       0,
       {1}},
      {"LegCount 0 empties the plan",
       {{2, 1, RouteLeg(0), {}}, {2, 1, RouteLeg(1), {}}, {0, 2, {}, {}}},
       {},
       0,
       2,
       0,
       {}},
      {"a header of three without its leg is kept, and the plan is no longer complete",
       {{2, 1, RouteLeg(0), {}}, {2, 1, RouteLeg(1), {}}, {3, 1, {}, {}}},
       {{kNoLeg, 1}},
       3,
       1,
       0,
       {0, 1}},
      {"payloads other than 12 and 100 bytes change nothing", sizes, {{kSizeMismatch, 7}}, 2, 1, 0, {0}},
      {"leg numbers outside 0..LegCount-1 are refused, the header kept",
       {{3, 1, RouteLeg(3), {}},
        {3, 1, WithValue(0, [](FlightPlanLeg& l) { l.LegNumber = -1; }), {}},
        {3, 1, RouteLeg(30), {}}},
       {{kBadNumber, 3}},
       3,
       1,
       0,
       {}},
      {"LegCount above 30: the thirty slots make the plan, slot 30 does not exist",
       thirty,
       {{kBadNumber, 1}},
       40,
       1,
       1,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
      {"non-finite and unreasonable values drop the leg", unsound, {{kUnsound, 11}}, 3, 1, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const Sent& s : c.sent) {
      const size_t logBefore = Log().size();
      const int32_t before = NextMessageSerial();
      Receive(PlanMessage(s.legCount, s.version, s.leg ? &*s.leg : nullptr, s.payload));
      const int32_t alarms = (NextMessageSerial() - before - 1 + 1000) % 1000;
      // A message refused for its size or its leg number composes exactly one alarm; a leg
      // taken, or dropped for its values, none.
      const std::string logged = Log().substr(logBefore);
      const size_t refusals =
          Occurrences(logged, kSizeMismatch) + Occurrences(logged, kNoLeg) + Occurrences(logged, kBadNumber);
      EXPECT_LE(refusals, 1u) << logged;
      EXPECT_EQ(alarms, static_cast<int32_t>(refusals)) << logged;
    }
    const FlightPlanRecord plan = HubPlan();
    EXPECT_EQ(plan.Header.LegCount, c.legCount);
    EXPECT_EQ(plan.Header.PlanVersion, c.version);
    EXPECT_EQ(plan.Header.HasRoute, c.complete);
    EXPECT_EQ(plan.Header.Activated, 1);
    for (int n = 0; n < MAX_LEGS; ++n) {
      const bool expected = c.present.count(n) != 0;
      EXPECT_EQ(plan.Legs[n].LegNumber == n, expected) << "slot " << n;
    }
    const std::string log = Log();
    size_t expectedLines = 0;
    for (const auto& [line, count] : c.lines) {
      EXPECT_EQ(Occurrences(log, line), count) << line << log;
      expectedLines += count;
    }
    EXPECT_EQ(Occurrences(log, "GetUdpMsg()") + Occurrences(log, "GetUDPMsg()") + Occurrences(log, "GetUpdMsg()"),
              expectedLines)
        << log;
  }
}

// ---- the step

TEST_F(FlightManagerTest, TheFirstStepResetsAndTheNextActivatesLegZero) {
  PutAircraft(30, -105);
  Step();  // no plan message yet: the step does nothing
  EXPECT_EQ(hub::Sequencer.StepResetCount, -1);
  SendRoute(3, 1, {15});
  Step();
  EXPECT_EQ(hub::Sequencer.StepResetCount, 0);
  EXPECT_EQ(Int(VarActiveLeg), 0);  // stored by the reset, not activated
  EXPECT_EQ(Int(VarActivePointSet), 0);
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint()"), 0u);
  Step();
  EXPECT_EQ(Int(VarActiveLeg), 0);
  EXPECT_EQ(Int(VarActivePointSet), 1);
  EXPECT_DOUBLE_EQ(Double(VarActiveWaypointLatitude), 40);
  EXPECT_DOUBLE_EQ(Double(VarActiveWaypointLongitude), -105);
  EXPECT_NEAR(Double(VarBearingToActive), 0, 1e-9);  // from due south
  EXPECT_NEAR(hub::Sequencer.InitialBearing, 0, 1e-9);
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint() - Leg 0 WP0 active\n"), 1u);
  EXPECT_EQ(hub::FlightManagerShown().serial, 1);
  EXPECT_EQ(hub::FlightManagerShown().index, 0);
  // An empty plan of a new version: reset, and no active leg.
  Receive(PlanMessage(0, 2, nullptr));
  Step();
  EXPECT_EQ(Int(VarActiveLeg), -1);
  EXPECT_EQ(Int(VarActivePointSet), 0);
  EXPECT_EQ(hub::FlightManagerShown().serial, 2);
}

TEST_F(FlightManagerTest, APointIsReachedWithinItsRadius) {
  struct Case {
    int leg;
    double nm;
    bool reached;
  };
  for (const Case& c : std::vector<Case>{
           {0, 5.0, true}, {0, 6.0, true}, {0, 6.2, false}, {1, 5.0, false}, {1, 3.7, false}, {1, 3.5, true}}) {
    SCOPED_TRACE("leg " + std::to_string(c.leg) + " at " + std::to_string(c.nm) + " NM");
    Reset();
    StartRoute(3);
    if (c.leg > 0) hub::ActivateFlightPoint(c.leg, 0);
    PutAircraftSouthOf(c.leg, c.nm);
    ASSERT_NEAR(CalcDistance(Double(VarLatitude), -105, RouteLeg(c.leg).Latitude, -105), c.nm, 1e-6);
    Step();
    Step();  // the search runs on every second step
    EXPECT_EQ(hub::Sequencer.ReachedLeg, c.reached ? c.leg : -1);
    EXPECT_EQ(hub::Sequencer.TurnTime != -1, c.reached);
  }
}

TEST_F(FlightManagerTest, TheNextLegIsActiveOnTheFirstStepAfterTheTurnDelay) {
  struct Case {
    double knots;
    int delay;
  };
  for (const Case& c :
       std::vector<Case>{{300, 8}, {250, 12}, {200, 12}, {150, 14}, {120, 14}, {100, 20}, {50, 20}, {35, 2}, {30, 2}}) {
    SCOPED_TRACE(std::to_string(c.knots) + " kt");
    Reset();
    StartRoute(3, {-90});  // leg 0's course to leg 1, given as -90
    PutDouble(VarIndicatedAirspeed, c.knots);
    PutAircraftSouthOf(0, 1);
    ASSERT_TRUE(StepUntil([] { return hub::Sequencer.TurnTime != -1; }, 3));
    const int64_t reached = Now();
    EXPECT_EQ(hub::Sequencer.TurnTime, reached + c.delay);
    ASSERT_TRUE(StepUntil([] { return Int(VarActiveLeg) == 1; }, 40));
    EXPECT_EQ(Now(), reached + c.delay + 1);
    EXPECT_DOUBLE_EQ(Double(VarBearingToActive), 270);
    EXPECT_DOUBLE_EQ(Double(VarActiveWaypointLatitude), 40.5);
  }
}

TEST_F(FlightManagerTest, ARouteIsFlownLegByLegAndEndsOnce) {
  StartRoute(3);
  PutInt(VarLnavArmed, 1);
  PutInt(VarLnavEngaged, 1);
  PutInt(VarVnavArmed, 1);
  for (int leg = 0; leg < 2; ++leg) {
    PutAircraftSouthOf(leg, 1);
    ASSERT_TRUE(StepUntil([&] { return Int(VarActiveLeg) == leg + 1; }, 30)) << "leg " << leg;
  }
  PutAircraftSouthOf(2, 1);
  ASSERT_TRUE(StepUntil([] { return Int(VarActiveLeg) == -1; }, 3));
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(Int(VarActiveLeg), -1);
  for (int index :
       {VarActivePointSet, VarLnavArmed, VarLnavEngaged, VarVnavArmed, VarVnavEngaged, VarApproachPointActive}) {
    EXPECT_EQ(Int(index), 0) << index;
  }
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, "LookForNextLeg() - End of flight plan\n"), 1u) << log;
  const size_t first = log.find("ActivateFlightPoint() - Leg 0 WP0 active\n");
  const size_t second = log.find("ActivateFlightPoint() - Leg 1 WP1 active\n");
  const size_t third = log.find("ActivateFlightPoint() - Leg 2 WP2 active\n");
  const size_t end = log.find("LookForNextLeg() - End of flight plan\n");
  EXPECT_TRUE(first < second && second < third && third < end) << log;
}

TEST_F(FlightManagerTest, ASimulatorResetStartsTheRouteOver) {
  StartRoute(3);
  hub::ActivateFlightPoint(1, 0);
  PutAircraftSouthOf(1, 1);
  ASSERT_TRUE(StepUntil([] { return hub::Sequencer.TurnTime != -1; }, 3));
  const int32_t phase = hub::Sequencer.SearchPhase;
  PutInt(VarSimResetCounter, 5);
  Step();
  EXPECT_EQ(hub::Sequencer.StepResetCount, 5);
  EXPECT_EQ(hub::Sequencer.TurnTime, -1);
  EXPECT_EQ(hub::Sequencer.SearchPhase, phase);  // the step ended with the reset
  EXPECT_EQ(Int(VarActiveLeg), 0);
  EXPECT_EQ(Int(VarActivePointSet), 0);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint() - Leg 2"), 0u);
}

TEST_F(FlightManagerTest, DirectToJoinsTheLegFiveMilesOutOnItsInboundCourse) {
  // Direct to leg 0: no new approach point, but the approach is on.
  StartRoute(3);
  PutDouble(VarApproachPointLatitude, 12.5);
  PutDouble(VarApproachPointLongitude, 34.5);
  PutInt(VarDirectToLeg, 0);
  Step();
  EXPECT_EQ(Int(VarApproachPointActive), 1);
  EXPECT_EQ(Int(VarDirectToLeg), -1);
  EXPECT_DOUBLE_EQ(Double(VarApproachPointLatitude), 12.5);
  EXPECT_DOUBLE_EQ(Double(VarApproachPointLongitude), 34.5);

  struct Case {
    float inbound;      // CourseToNext of leg 1
    double bearingOut;  // from leg 2's point to the approach point
  };
  for (const Case& c : std::vector<Case>{{0, 180}, {90, 270}, {-270, 270}, {450, 270}, {180, 0}, {225, 45}}) {
    SCOPED_TRACE("inbound " + std::to_string(c.inbound));
    Reset();
    StartRoute(3, {0, c.inbound});
    // The aircraft 35 NM out on the far side of the approach point, as a direct-to is flown.
    const double out = DegToRad(c.bearingOut), lat2 = RouteLeg(2).Latitude;
    PutAircraft(lat2 + 35 / kNmPerDegree * std::cos(out),
                -105 + 35 / kNmPerDegree * std::sin(out) / std::cos(DegToRad(lat2)));
    PutInt(VarDirectToLeg, 2);
    Step();
    EXPECT_EQ(Int(VarApproachPointActive), 1);
    const double lat = Double(VarApproachPointLatitude), lon = Double(VarApproachPointLongitude);
    const FlightPlanLeg target = RouteLeg(2);
    EXPECT_NEAR(CalcDistance(target.Latitude, target.Longitude, lat, lon), 5.0, 0.01);
    EXPECT_NEAR(CalcAngle(c.bearingOut, CalcBearing(target.Latitude, target.Longitude, lat, lon)), 0, 0.2);
    // The approach ends within 2 NM of the point.
    PutAircraft(lat - 2.5 / kNmPerDegree, lon);
    Step();
    Step();
    EXPECT_EQ(Int(VarApproachPointActive), 1);
    hub::Sequencer.TurnTime = Now() + 100;  // a turn pending ends with the approach
    PutAircraft(lat - 1.5 / kNmPerDegree, lon);
    Step();
    EXPECT_EQ(Int(VarApproachPointActive), 0);
    EXPECT_EQ(hub::Sequencer.TurnTime, -1);
  }
  // A leg past the plan leaves the point where it was.
  Reset();
  StartRoute(3);
  PutDouble(VarApproachPointLatitude, 12.5);
  PutInt(VarDirectToLeg, 3);
  Step();
  EXPECT_DOUBLE_EQ(Double(VarApproachPointLatitude), 12.5);
}

// From beyond the point (or beside it) the approach point lies on the far side: flying to it
// would pass the point and circle back. The leg is flown straight from where the aircraft is.
TEST_F(FlightManagerTest, ADirectToFromBeyondThePointGoesStraightToIt) {
  StartRoute(3, {0, 0});                                        // leg 2 is joined from the south
  PutAircraft(RouteLeg(2).Latitude + 20 / kNmPerDegree, -105);  // 20 NM north of it
  PutInt(VarDirectToLeg, 2);
  Step();
  EXPECT_EQ(Int(VarApproachPointActive), 0);
  EXPECT_EQ(Int(VarActiveLeg), 2);
  EXPECT_EQ(hub::Sequencer.DirectLeg, 2);
  EXPECT_NEAR(hub::Sequencer.DirectBearing, 180, 1e-3);
  EXPECT_NEAR(Double(VarBearingToActive), 180, 1e-3);
  // Its lateral law holds that bearing, not leg 1's course, which points the other way.
  PutInt(VarLnavArmed, 1);
  PutInt(VarLnavEngaged, 1);
  PutAircraft(RouteLeg(2).Latitude + 10 / kNmPerDegree, -105);
  Step();
  EXPECT_NEAR(Int(VarMcpHeadingSet), 180, 1);
  // The next leg is flown by its course again.
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint() - Leg 2 WP2 active\n"), 1u);
}

// A plan executed again in flight (a point added) goes on with the leg being flown, wherever
// the new plan holds it, with the modes left armed; one that no longer holds it starts over.
TEST_F(FlightManagerTest, APlanExecutedAgainInFlightGoesOnWithTheLegBeingFlown) {
  StartRoute(4);
  PutAircraftSouthOf(0, 1);  // leg 0 reached
  ASSERT_TRUE(StepUntil([] { return Int(VarActiveLeg) == 1; }, 40));
  const int32_t flown = 1;
  PutInt(VarLnavArmed, 1);
  PutInt(VarVnavArmed, 1);
  // Version 2: a point put in before the first leg, so every leg moves up one slot.
  std::vector<FlightPlanLeg> legs;
  FlightPlanLeg added = RouteLeg(0);
  added.Latitude = 39.5;
  std::snprintf(added.Ident, sizeof added.Ident, "NEW");
  legs.push_back(added);
  for (int n = 0; n < 4; ++n) legs.push_back(RouteLeg(n));
  for (size_t n = 0; n < legs.size(); ++n) {
    legs[n].LegNumber = static_cast<int16_t>(n);
    Receive(PlanMessage(static_cast<int32_t>(legs.size()), 2, &legs[n]));
  }
  Step();
  EXPECT_EQ(Int(VarActiveLeg), flown + 1);
  EXPECT_EQ(Int(VarLnavArmed), 1);
  EXPECT_EQ(Int(VarVnavArmed), 1);
  EXPECT_NE(Log().find("New plan holds the point being flown: leg " + std::to_string(flown + 1) + " goes on"),
            std::string::npos);

  // Version 3 without that point: the plan starts over at leg 0, as a new plan does.
  for (int n = 0; n < 2; ++n) {
    FlightPlanLeg elsewhere = RouteLeg(n);
    elsewhere.Latitude += 5;
    std::snprintf(elsewhere.Ident, sizeof elsewhere.Ident, "FAR%d", n);
    Receive(PlanMessage(2, 3, &elsewhere));
  }
  Step();
  EXPECT_EQ(Int(VarActiveLeg), 0);
  EXPECT_EQ(Int(VarLnavArmed), 0);
}

// FP CLEAR on the unit: the plan message without a leg, LegCount 0 under a new version. In
// flight it ends the plan being flown: no active leg, no point, the lateral and vertical
// modes off; and nothing is flown or reached after it.
TEST_F(FlightManagerTest, AnEmptyPlanEndsThePlanBeingFlown) {
  StartRoute(4);
  PutAircraftSouthOf(0, 1);  // leg 0 reached
  ASSERT_TRUE(StepUntil([] { return Int(VarActiveLeg) == 1; }, 40));
  for (int index : {VarLnavArmed, VarLnavEngaged, VarVnavArmed, VarVnavEngaged}) PutInt(index, 1);
  Receive(PlanMessage(0, 2, nullptr));
  EXPECT_EQ(HubPlan().Header.LegCount, 0);
  Step();
  EXPECT_EQ(Occurrences(Log(), "ProcessFMC() - Plan 2 has no legs: no plan is flown\n"), 1u) << Log();
  EXPECT_EQ(Int(VarActiveLeg), -1);
  EXPECT_EQ(Int(VarActivePointSet), 0);
  for (int index : {VarLnavArmed, VarLnavEngaged, VarVnavArmed, VarVnavEngaged}) EXPECT_EQ(Int(index), 0) << index;
  const size_t activations = Occurrences(Log(), "ActivateFlightPoint()");
  PutAircraftSouthOf(1, 0.5);  // over what was the next point
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_EQ(Int(VarActiveLeg), -1);
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint()"), activations);
  EXPECT_EQ(hub::Sequencer.TurnTime, -1);
}

TEST_F(FlightManagerTest, ALegNotYetArrivedIsWaitedFor) {
  // Leg 0 of a new plan missing: nothing is activated until it comes.
  PutAircraft(30, -105);
  const FlightPlanLeg leg1 = RouteLeg(1), leg0 = RouteLeg(0), leg2 = RouteLeg(2);
  Receive(PlanMessage(3, 0, &leg1));  // the unit's first plan is version 0, as is an empty slot's stamp
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(Int(VarActivePointSet), 0);
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint()"), 0u);
  EXPECT_EQ(hub::Sequencer.TurnTime, -1);
  Receive(PlanMessage(3, 0, &leg0));
  Step();
  EXPECT_EQ(Int(VarActivePointSet), 1);
  EXPECT_EQ(Occurrences(Log(), "ActivateFlightPoint() - Leg 0 WP0 active\n"), 1u);

  // The successor of a reached point missing: the turn stays due until it comes.
  Reset();
  PutAircraft(30, -105);
  Receive(PlanMessage(3, 4, &leg0));
  Receive(PlanMessage(3, 4, &leg2));
  Step();
  Step();
  ASSERT_EQ(Int(VarActivePointSet), 1);
  PutAircraftSouthOf(0, 1);
  ASSERT_TRUE(StepUntil([] { return hub::Sequencer.TurnTime != -1; }, 3));
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(Int(VarActiveLeg), 0);
  EXPECT_NE(hub::Sequencer.TurnTime, -1);
  Receive(PlanMessage(3, 4, &leg1));
  Step();
  EXPECT_EQ(Int(VarActiveLeg), 1);
  EXPECT_DOUBLE_EQ(Double(VarActiveWaypointLatitude), 40.5);
}

TEST_F(FlightManagerTest, AnActiveLegOutsideThePlanIsNoActiveLeg) {
  for (int32_t value : {-5, 3, 35}) {
    SCOPED_TRACE(value);
    Reset();
    PutAircraft(30, -105);
    SendRoute(3, 1);
    const FlightPlanLeg leg = RouteLeg(0);
    if (value == 35) Receive(PlanMessage(40, 1, &leg));  // a header claiming 40 legs
    Step();
    Step();
    PutInt(VarActiveLeg, value);  // as another node may write it
    PutAircraftSouthOf(0, 0.5);
    EXPECT_EQ(hub::ActiveLeg(), -1);
    for (int i = 0; i < 6; ++i) Step();
    EXPECT_EQ(hub::Sequencer.ReachedLeg, -1);
    EXPECT_EQ(hub::Sequencer.TurnTime, -1);
    EXPECT_EQ(Int(VarActiveLeg), value);
    EXPECT_EQ(Occurrences(Log(), "End of flight plan"), 0u);
  }
}

TEST_F(FlightManagerTest, TheTurnIsDroppedWhenThePlanIsCutShortBehindTheReachedPoint) {
  struct Case {
    const char* what;
    int32_t legCount;  // of the later message of the same version
    bool ends;
  };
  const Case cases[] = {
      {"cut to the reached leg: no successor can come, the plan ends", 1, true},
      {"cut to two: the successor may still come, the turn waits", 2, false},
  };
  const FlightPlanLeg leg0 = RouteLeg(0), leg2 = RouteLeg(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    PutAircraft(30, -105);
    Receive(PlanMessage(3, 4, &leg0));
    Receive(PlanMessage(3, 4, &leg2));
    Step();
    Step();
    PutAircraftSouthOf(0, 1);
    ASSERT_TRUE(StepUntil([] { return hub::Sequencer.TurnTime != -1; }, 3));
    for (int i = 0; i < 5; ++i) Step();  // well past the turn delay: leg 1 is waited for
    ASSERT_EQ(Int(VarActiveLeg), 0);
    ASSERT_NE(hub::Sequencer.TurnTime, -1);
    Receive(PlanMessage(c.legCount, 4, &leg0));
    for (int i = 0; i < 6; ++i) Step();
    EXPECT_EQ(Int(VarActiveLeg), c.ends ? -1 : 0);
    EXPECT_EQ(hub::Sequencer.TurnTime == -1, c.ends);
    EXPECT_EQ(Occurrences(Log(), "LookForNextLeg() - End of flight plan\n"), c.ends ? 1u : 0u) << Log();
  }
}

// ---- commands: what the step stores, what node 14 receives, and the pauses between

using hubtest::Cmd;

// The watched variables and the number of commands node 14 had been sent, at one pause.
struct AtPause {
  int ms;
  std::vector<int32_t> values;
  int simSends;
  bool operator==(const AtPause&) const = default;
};
void PrintTo(const AtPause& p, std::ostream* os) {
  *os << p.ms << " ms after " << p.simSends << " sends:";
  for (int32_t v : p.values) *os << " " << v;
}

// The pauses a law should make when `writes` are made in turn, each followed by a pause:
// the watched variables start at `values`, and no write goes to node 14 unless it is in
// `simBacked`.
std::vector<AtPause> EachThenAPause(const std::vector<int>& watched, std::vector<int32_t> values,
                                    const std::vector<std::pair<int, int32_t>>& writes,
                                    const std::set<int>& simBacked = {}) {
  std::vector<AtPause> out;
  int sends = 0;
  for (const auto& [index, value] : writes) {
    const auto at = std::find(watched.begin(), watched.end(), index);
    if (at != watched.end()) values[static_cast<size_t>(at - watched.begin())] = value;
    sends += simBacked.count(index) ? 1 : 0;
    out.push_back({200, values, sends});
  }
  return out;
}

// The flight manager with a UDP peer standing in for the simulator interface, in a network
// namespace of the test's own; every pause can be watched.
class FlightManagerCommandsTest : public FlightManagerTest {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    FlightManagerTest::SetUp();
    sim = std::make_unique<hubtest::SimCommands>();
  }
  void TearDown() override {
    sim.reset();
    FlightManagerTest::TearDown();
  }
  // Back to hub start, node 14 still connected and nothing left from before.
  void ResetWithSim() {
    sim->TakeSent();
    Reset();
    sim->Wire();
    seen.clear();
  }
  // At every pause from now on, the values of `watched` are noted in `seen`.
  void Watch(const std::vector<int>& watched) {
    seen.clear();
    g_OnPause = [this, watched](int ms) {
      AtPause p{ms, {}, hubtest::SimCommands::SentCount()};
      for (int index : watched) p.values.push_back(Int(index));
      seen.push_back(p);
    };
  }
  static void PutAll(const std::vector<int>& indexes, int32_t value) {
    for (int index : indexes) PutInt(index, value);
  }

  std::unique_ptr<hubtest::SimCommands> sim;
  std::vector<AtPause> seen;
};

TEST_F(FlightManagerCommandsTest, TheThreadClearsTheModesInTurnThenSteps) {
  struct Case {
    const char* what;
    bool plan;
    std::vector<int> stepPauses;  // between the second and the third one-second sleep
    int32_t resetCountAfter;
  };
  const Case cases[] = {
      {"no plan message yet: the step does nothing", false, {}, -1},
      {"a plan: the first step resets", true, {200, 200, 200, 200, 200, 200}, 0},
  };
  const std::vector<int> modes = {VarTogaEngaged, VarLnavEngaged, VarVnavEngaged, VarLnavArmed, VarVnavArmed};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetWithSim();
    PutAircraft(30, -105);
    if (c.plan) SendRoute(2, 1);
    PutAll(modes, 1);
    Watch(modes);
    // The thread runs until its third one-second sleep: start, one sleep, one step, a sleep.
    std::stop_source stop;
    int seconds = 0;
    const auto watcher = g_OnPause;
    g_OnPause = [&](int ms) {
      watcher(ms);
      if (ms == 1000 && ++seconds == 3) stop.request_stop();
    };
    std::thread([&] { hub::FMCThread(stop.get_token()); }).join();

    std::vector<AtPause> expected = {{1000, {1, 1, 1, 1, 1}, 0}};
    for (const AtPause& p : EachThenAPause(
             modes, {1, 1, 1, 1, 1},
             {{VarTogaEngaged, 0}, {VarLnavEngaged, 0}, {VarVnavEngaged, 0}, {VarLnavArmed, 0}, {VarVnavArmed, 0}})) {
      expected.push_back(p);
    }
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<AtPause>(seen.begin(), seen.begin() + static_cast<long>(expected.size())), expected);
    std::vector<int> rest = {1000};
    rest.insert(rest.end(), c.stepPauses.begin(), c.stepPauses.end());
    rest.push_back(1000);
    EXPECT_EQ(std::vector<int>(g_Pauses.begin() + static_cast<long>(expected.size()), g_Pauses.end()), rest);
    EXPECT_EQ(hub::Sequencer.StepResetCount, c.resetCountAfter);
    EXPECT_EQ(sim->TakeSent(), std::vector<Cmd>{});
  }
}

TEST_F(FlightManagerCommandsTest, MasterResetClearsInTurnAndTakesBackOnlyItsOwnThrust) {
  struct Case {
    const char* what;
    int32_t legCount;
    bool ownThrust;
    int32_t activeLegAfter;
  };
  const Case cases[] = {
      {"empty plan, the crew's thrust", 0, false, -1},
      {"a plan, the crew's thrust", 3, false, 0},
      {"empty plan, TO/GA thrust of its own", 0, true, -1},
      {"a plan, TO/GA thrust of its own", 3, true, 0},
  };
  const std::vector<int> watched = {VarTogaEngaged, VarLnavEngaged, VarLnavArmed,     VarVnavEngaged,
                                    VarVnavArmed,   VarThrottleSet, VarActivePointSet};
  const std::vector<int32_t> before = {1, 1, 1, 1, 1, 9000, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetWithSim();
    hub::StepPlan().Header.LegCount = c.legCount;
    for (size_t i = 0; i < watched.size(); ++i) PutInt(watched[i], before[i]);
    PutInt(VarActiveLeg, 7);
    PutInt(VarApproachPointActive, 1);
    hub::Sequencer.TurnTime = 12345;
    hub::Guidance.TogaThrustCommanded = c.ownThrust;
    hub::Guidance.LastSpeedLeg = hub::Guidance.LastAltitudeLeg = hub::Guidance.LastRadioLeg = 2;
    Watch(watched);
    hub::MasterReset();

    std::vector<std::pair<int, int32_t>> writes = {
        {VarTogaEngaged, 0}, {VarLnavEngaged, 0}, {VarLnavArmed, 0}, {VarVnavEngaged, 0}, {VarVnavArmed, 0}};
    if (c.ownThrust) writes.push_back({VarThrottleSet, 0});
    writes.push_back({VarActivePointSet, 0});
    EXPECT_EQ(seen, EachThenAPause(watched, before, writes, {VarThrottleSet}));
    EXPECT_EQ(seen.size(), c.ownThrust ? 7u : 6u);
    const std::vector<Cmd> idle = {{VarThrottleSet, 0}};
    EXPECT_EQ(sim->TakeSent(), c.ownThrust ? idle : std::vector<Cmd>{});
    EXPECT_EQ(Int(VarThrottleSet), c.ownThrust ? 0 : 9000);
    EXPECT_FALSE(hub::Guidance.TogaThrustCommanded);
    EXPECT_EQ(Int(VarActiveLeg), c.activeLegAfter);
    EXPECT_EQ(Int(VarApproachPointActive), 0);
    EXPECT_EQ(hub::Sequencer.TurnTime, -1);
    EXPECT_EQ(hub::Guidance.LastSpeedLeg, -1);
    EXPECT_EQ(hub::Guidance.LastAltitudeLeg, -1);
    EXPECT_EQ(hub::Guidance.LastRadioLeg, -1);
  }
}

TEST_F(FlightManagerCommandsTest, ActivateFlightPointStoresTheLegThenRunsTheLegLaws) {
  struct Case {
    const char* what;
    int32_t leg;
    bool lawsHaveWork;        // courses, radios, speed and altitude on the leg
    std::vector<Cmd> sent;    // in this order
    std::vector<int> pauses;  // the number of sends before each pause
  };
  const Case cases[] = {
      {"a leg with nothing for the laws: no command, no pause", 1, false, {}, {}},
      {"a leg with courses, radios, speed and altitude: in that order",
       1,
       true,
       {{VarCourse1Set, 40},
        {VarCourse2Set, 90},
        {VarAdf1Frequency, 3500},
        {VarNav1FrequencySet, 0x1090},
        {VarMcpSpeedSet, 250},
        {VarMcpAltitudeSet, 8000}},
       {5, 6}},
      {"no leg (-1)", -1, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetWithSim();
    hub::CurrentProfile = AircraftProfile{};  // a profile: the altitude law runs
    FlightPlanRecord& plan = hub::StepPlan();
    plan.Header.LegCount = 3;
    for (int n = 0; n < 3; ++n) plan.Legs[n] = RouteLeg(n);
    FlightPlanLeg& leg = plan.Legs[1];
    leg.SpeedConstraint = 250;
    leg.AltitudeConstraint = 8000;
    if (c.lawsHaveWork) {
      leg.Obs1 = 400;
      leg.Obs2 = 90;
      leg.Adf1 = 3500;
      leg.Nav1 = 1090;
      PutInt(VarVnavArmed, 1);
      PutInt(VarVnavEngaged, 1);
    }
    // The radio sends of the leg are used up: activation starts them again.
    hub::Guidance.LastRadioLeg = 1;
    hub::Guidance.RadioSends = 3;
    PutAircraft(30, -105);
    PutDouble(VarAltitude, 1000);
    PutInt(VarActiveLeg, 0);
    PutInt(VarActivePointSet, 0);
    PutInt(VarApproachPointActive, 1);
    Watch({});
    hub::ActivateFlightPoint(c.leg, 123.5);

    EXPECT_EQ(sim->TakeSent(), c.sent);
    std::vector<int> pauses;
    for (const AtPause& p : seen) pauses.push_back(p.simSends);
    EXPECT_EQ(pauses, c.pauses);
    if (c.leg < 0) {
      EXPECT_EQ(Int(VarApproachPointActive), 0);
      EXPECT_EQ(Int(VarActiveLeg), 0);
      EXPECT_EQ(Int(VarActivePointSet), 0);
      continue;
    }
    EXPECT_DOUBLE_EQ(Double(VarActiveLegSpeed), 250);
    EXPECT_DOUBLE_EQ(Double(VarActiveLegAltitude), 8000);
    EXPECT_DOUBLE_EQ(Double(VarActiveWaypointLatitude), RouteLeg(1).Latitude);
    EXPECT_DOUBLE_EQ(Double(VarActiveWaypointLongitude), RouteLeg(1).Longitude);
    EXPECT_EQ(Int(VarActivePointSet), 1);
    EXPECT_DOUBLE_EQ(Double(VarBearingToActive), 123.5);
    EXPECT_EQ(Int(VarActiveLeg), 1);
    EXPECT_EQ(Int(VarApproachPointActive), 1);  // not the activation's to clear
  }
}

TEST_F(FlightManagerCommandsTest, TheEndOfThePlanClearsTheModesWithoutAPause) {
  const std::vector<int> modes = {VarActivePointSet, VarVnavEngaged, VarLnavEngaged, VarVnavArmed, VarLnavArmed};
  FlightPlanRecord& plan = hub::StepPlan();
  plan.Header.LegCount = 3;
  for (int n = 0; n < 3; ++n) plan.Legs[n] = RouteLeg(n);
  PutAll(modes, 1);
  PutInt(VarActiveLeg, 2);
  PutAircraftSouthOf(2, 1);
  Watch(modes);
  for (int search = 0; search < 2; ++search) hub::LookForNextLeg();  // every second call searches
  EXPECT_EQ(seen, std::vector<AtPause>{});
  EXPECT_EQ(sim->TakeSent(), std::vector<Cmd>{});
  for (int index : modes) EXPECT_EQ(Int(index), 0) << CatalogueRows[static_cast<size_t>(index)].name;
  EXPECT_EQ(Int(VarActiveLeg), -1);
  EXPECT_EQ(Int(VarApproachPointActive), 0);
  EXPECT_EQ(Occurrences(Log(), "LookForNextLeg() - End of flight plan\n"), 1u);
}

TEST_F(FlightManagerCommandsTest, OnlyThrustOfItsOwnTakeOffIsTakenBack) {
  enum class Then { NewPlan, SimulatorReset };
  struct Case {
    const char* what;
    bool toga;
    Then then;
  };
  // A new plan that still holds the point being flown goes on with it, thrust and all (see
  // APlanExecutedAgainInFlightGoesOnWithTheLegBeingFlown); these new plans do not.
  const Case cases[] = {
      {"TO/GA thrust, then a new plan", true, Then::NewPlan},
      {"TO/GA thrust, then a simulator reset", true, Then::SimulatorReset},
      {"the crew's thrust, then a new plan", false, Then::NewPlan},
      {"the crew's thrust, then a simulator reset", false, Then::SimulatorReset},
  };
  const Cmd togaThrust{VarThrottleSet, hub::TogaThrottle}, idle{VarThrottleSet, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetWithSim();
    PutInt(VarThrottleSet, 9000);
    StartRoute(2);
    EXPECT_EQ(sim->TakeSent(), std::vector<Cmd>{});
    if (c.toga) {
      PutInt(VarTogaEngaged, 1);  // the crew presses TO/GA on the runway
      PutDouble(VarGroundSpeed, 20);
      PutDouble(VarThrustPercent, 20);
    }
    Step();
    EXPECT_EQ(sim->TakeSent(), c.toga ? std::vector<Cmd>{togaThrust} : std::vector<Cmd>{});
    if (c.then == Then::NewPlan) {
      FlightPlanLeg other = RouteLeg(0);
      other.Latitude = 20;  // not the point being flown
      Receive(PlanMessage(1, 2, &other));
    } else {
      PutInt(VarSimResetCounter, 5);
    }
    for (int i = 0; i < 4; ++i) Step();
    const std::vector<Cmd> sent = sim->TakeSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), idle), c.toga ? 1 : 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), togaThrust), 0);
    EXPECT_EQ(Int(VarThrottleSet), c.toga ? 0 : 9000);
    EXPECT_EQ(Int(VarTogaEngaged), 0);
  }
}

TEST_F(FlightManagerCommandsTest, PlanCopiesGoToTheConnectedOfNodes3_4And18InThatOrder) {
  struct Case {
    const char* what;
    std::set<int> connected;
    std::vector<int16_t> to;
  };
  const Case cases[] = {
      {"all three", {NodeNavRight, NodeNavLeft, NodeCharts}, {NodeNavRight, NodeNavLeft, NodeCharts}},
      {"the left display not connected", {NodeNavRight, NodeCharts}, {NodeNavRight, NodeCharts}},
      {"the charts only", {NodeCharts}, {NodeCharts}},
      {"none", {}, {}},
  };
  // All three copies go through one socket to one peer: loopback keeps one socket's
  // datagrams in order, so the peer sees them in the order they were sent.
  testkit::UdpPeer displays(9020);
  displays.AnswerRegistrations(false);
  const int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(tx, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9020);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const FlightPlanLeg leg = RouteLeg(0);
  const std::vector<uint8_t> message = PlanMessage(3, 1, &leg);
  const std::vector<uint8_t> marker = testkit::MakeMessage(MsgClassControl, MsgTypeKeepAlive, nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int node : {NodeNavRight, NodeNavLeft, NodeCharts}) {
      hub::ClientRecord& client = hub::ClientTable[static_cast<size_t>(node)];
      client = hub::ClientRecord{};
      client.NodeId = node;
      client.Connected = c.connected.count(node) ? 1 : 0;  // a slot not connected keeps its address
      client.ClientSocket = tx;
      client.Destination = to;
    }
    displays.ClearReceived();
    hub::ForwardFlightPlan(message.data(), message.size());
    ASSERT_EQ(sendto(tx, marker.data(), marker.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(marker.size()));
    ASSERT_TRUE(displays.WaitFor([](const testkit::Datagram& d) { return d.Is(MsgClassControl, MsgTypeKeepAlive); },
                                 std::chrono::seconds(30)));
    std::vector<int16_t> order;
    for (const testkit::Datagram& d : displays.Received()) {
      if (!d.Is(MsgClassData, MsgTypeFlightPlan)) continue;
      const MsgHeader h = d.header();
      order.push_back(h.To);
      MsgHeader expected = testkit::Datagram{message, {}, 0, {}}.header();
      expected.From = NodeHub;
      expected.To = h.To;
      expected.Serial = 0;  // the first message to each node
      expected.Version = ProtocolVersion;
      std::vector<uint8_t> copy = message;
      std::memcpy(copy.data(), &expected, sizeof expected);
      EXPECT_EQ(d.bytes, copy) << "to " << h.To;
    }
    EXPECT_EQ(order, c.to);
  }
  close(tx);
}

TEST_F(FlightManagerTest, TheStepLeavesThePlanLockFreeThroughItsPauses) {
  PutAircraft(30, -105);
  SendRoute(2, 1);
  std::promise<void> paused, goOn;
  std::shared_future<void> resume = goOn.get_future().share();
  bool first = true;
  hub::FmcTiming t = FakeTiming();
  t.pause = [&](int) {
    if (!first) return;
    first = false;
    paused.set_value();
    resume.wait();
  };
  hub::SetFmcTiming(t);
  std::future<void> pausedSeen = paused.get_future();
  std::thread step([] { hub::ProcessFMC(); });
  pausedSeen.wait();
  const FlightPlanLeg leg = RouteLeg(0);
  Receive(PlanMessage(2, 2, &leg));  // taken at once, though the step is in a pause
  goOn.set_value();
  step.join();
  EXPECT_EQ(HubPlan().Header.PlanVersion, 2);
  EXPECT_EQ(HubPlan().Legs[0].LegNumber, 0);
  EXPECT_EQ(Occurrences(Log(), "Unable to get FlightMutex"), 0u) << Log();
}

TEST_F(FlightManagerTest, WhenThePlanLockCannotBeHadTheStepIsSkippedAndTheMessageDropped) {
  PutAircraft(30, -105);
  SendRoute(2, 1);
  std::promise<void> held, release;
  std::future<void> heldSeen = held.get_future();
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] {
    GetResource(hub::FlightPlanLock(), "holder");
    held.set_value();
    released.wait();
    ReleaseResource(hub::FlightPlanLock(), "holder");
  });
  heldSeen.wait();
  g_NowMs += 1000;
  EXPECT_FALSE(hub::ProcessFMC());
  const FlightPlanLeg leg = RouteLeg(1);
  Receive(PlanMessage(2, 7, &leg));
  release.set_value();
  holder.join();
  EXPECT_EQ(hub::Sequencer.StepResetCount, -1);  // the step did nothing
  EXPECT_TRUE(g_Pauses.empty());
  EXPECT_EQ(HubPlan().Header.PlanVersion, 1);
  EXPECT_EQ(Occurrences(Log(), "GetUpdMsg() - Unable to get FlightMutex.\n"), 1u) << Log();
  EXPECT_TRUE(hub::ProcessFMC());
  EXPECT_EQ(hub::Sequencer.StepResetCount, 0);
}

}  // namespace
