// The hub's flight manager in process: the plan's receipt, and the one-second step driven
// by a hand-moved clock, with the aircraft put where a case needs it through the store.
#include "hub/flightmanager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/resource.h"
#include "hub/flightplans.h"
#include "hub/guidance.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/tests/planmessages.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

using fmctest::PlanMessage;
using fmctest::RouteLeg;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNmPerDegree = EarthRadiusNm * NavPi / 180;

// Time as the step sees it: moved by hand, one second per step; pauses only counted.
int64_t g_NowMs = 0;
std::vector<int> g_Pauses;

hub::FmcTiming FakeTiming() {
  hub::FmcTiming t;
  t.nowSeconds = [] { return g_NowMs / 1000; };
  t.pause = [](int) {};
  t.log = [](int ms) { g_Pauses.push_back(ms); };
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
    for (const Sent& s : c.sent) Receive(PlanMessage(s.legCount, s.version, s.leg ? &*s.leg : nullptr, s.payload));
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

// A loopback socket standing in for the simulator interface (node 14).
class SimStandIn {
 public:
  SimStandIn() {
    rx_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    tx_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (rx_ < 0 || tx_ < 0 || bind(rx_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(rx_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "no loopback socket";
    }
    hub::ClientRecord& c = hub::ClientTable[NodeSimInterface];
    c.Connected = 1;
    c.ClientSocket = tx_;
    c.Destination = addr;
  }
  ~SimStandIn() {
    hub::ClientTable[NodeSimInterface].Connected = 0;
    hub::ClientTable[NodeSimInterface].ClientSocket = -1;
    close(rx_);
    close(tx_);
  }
  // The (simulator index, integer value) entries sent to the simulator up to a marker send;
  // loopback keeps the order of one socket's datagrams.
  std::vector<std::pair<int32_t, int32_t>> SentSoFar() {
    {
      std::lock_guard lock(hub::HubStateMutex);
      hub::SetHubIntDirect(VarMcpVerticalSpeed, 4321);
      hub::SendVarToSim(VarMcpVerticalSpeed);
    }
    std::vector<std::pair<int32_t, int32_t>> entries;
    std::vector<uint8_t> buf(2048);
    for (;;) {
      pollfd p{rx_, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) {
        ADD_FAILURE() << "the marker did not come";
        return entries;
      }
      const ssize_t n = recv(rx_, buf.data(), buf.size(), 0);
      for (size_t at = sizeof(MsgHeader); n > 0 && at + 8 <= static_cast<size_t>(n); at += 8) {
        int32_t index, value;
        std::memcpy(&index, buf.data() + at, 4);
        std::memcpy(&value, buf.data() + at + 4, 4);
        if (index == 20 && value == 4321) return entries;
        entries.push_back({index, value});
      }
    }
  }

 private:
  int rx_ = -1, tx_ = -1;
};

TEST_F(FlightManagerTest, ANewPlanTakesBackOnlyTheThrustOfItsOwnTakeOff) {
  constexpr int32_t kThrottleSimIndex = 175;
  SimStandIn sim;
  // The crew's thrust stays.
  PutInt(VarThrottleSet, 9000);
  StartRoute(2);
  EXPECT_EQ(Int(VarThrottleSet), 9000);
  for (const auto& [index, value] : sim.SentSoFar()) EXPECT_NE(index, kThrottleSimIndex);
  // TO/GA thrust this manager commanded goes back to idle with the next plan, once.
  PutInt(VarThrottleSet, hub::TogaThrottle);
  hub::Guidance.TogaThrustCommanded = true;
  SendRoute(2, 2);
  Step();
  EXPECT_EQ(Int(VarThrottleSet), 0);
  EXPECT_FALSE(hub::Guidance.TogaThrustCommanded);
  const auto sent = sim.SentSoFar();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::pair<int32_t, int32_t>{kThrottleSimIndex, 0}), 1);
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
