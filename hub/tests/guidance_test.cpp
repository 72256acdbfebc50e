/*
 * Tests the hub's guidance laws (lateral steering, vertical modes, altitude, vertical rate, speed,
 * radios, courses, approach hold and TO/GA) against the hub's own store, step plan and guidance
 * state. Each test fills slots of the step's plan with PutLeg or MissLeg, writes the store values
 * the law reads, calls one hub::Process* function, then checks the simulator commands collected by
 * SimCommands, the counted pauses, the store and lines of Hub.log. Time is a fixed clock that a
 * test may replace, and every pause is counted instead of slept. Fresh resets only the guidance
 * state and the pause count, so values a case puts into the store or the plan stay for the cases
 * after it; each case therefore sets everything it reads.
 */
#include "hub/guidance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "common/records.h"
#include "hub/flightmanager.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/tests/simcommands.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;

namespace {

using hubtest::Cmd;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The one command `index` = `value`, or nothing when there is no value.
std::vector<Cmd> OneOrNone(int index, std::optional<int32_t> value) {
  // An empty vector for nullopt lets one EXPECT_EQ against TakeSent() cover both "this command was
  // sent" and "nothing was sent".
  return value ? std::vector<Cmd>{{index, *value}} : std::vector<Cmd>{};
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // The search restarts one character past each match, so overlapping occurrences are each
  // counted.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<double> NumbersAfter(const std::string& text, const std::string& prefix) {
  std::vector<double> out;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    // strtod reads the number right after each prefix; a prefix not followed by digits yields 0,
    // which the callers' EXPECT_NEAR checks would then catch.
    out.push_back(std::strtod(text.c_str() + at + prefix.size(), nullptr));
  }
  return out;
}

// The store, the step's plan and the guidance state fresh for every test; a UDP peer on
// loopback stands in for the simulator interface (node 14), and the pauses are counted
// instead of slept.
class GuidanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP here skips the test body, but TearDown still runs, which is why it copes with a
    // null sim_.
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    ASSERT_TRUE(OpenLog("Hub.log"));
    hub::InitStore();
    hub::Options.console = false;
    // The profile, the sequencer and the step plan are globals of the hub, so each is put back to
    // a default here; otherwise one test's legs and limits would leak into the next.
    hub::CurrentProfile = AircraftProfile{};
    hub::Sequencer = hub::SequencerState{};
    hub::StepPlan() = EmptyReceivedFlightPlan();
    SetDouble(VarLatitude, 0);  // the aircraft at 0/0 unless a case moves it
    SetDouble(VarLongitude, 0);
    Fresh();

    // Created after the store is set up, so the commands of this test alone are collected.
    sim_ = std::make_unique<hubtest::SimCommands>();

    hub::FmcTiming timing;
    // The clock never moves on its own: timed behaviour only shows when a test installs a clock it
    // can advance, as the heading-resend test does.
    timing.nowSeconds = [] { return int64_t{1'000'000}; };
    // Every pause the laws ask for is expected to be 200 ms; a different length fails the test at
    // once, and counting instead of sleeping keeps the tables fast.
    timing.pause = [this](int ms) {
      EXPECT_EQ(ms, 200);
      ++pauses_;
    };
    hub::SetFmcTiming(timing);
    pauses_ = 0;
  }
  void TearDown() override {
    sim_.reset();
    // Tests may install their own timing, so the real one is put back before the next test runs.
    hub::SetFmcTiming(hub::RealFmcTiming());
  }

  // Guidance state back to its start, as for a new case of a table.
  void Fresh() {
    // Only the guidance state is reset; the store and the step plan keep what earlier cases wrote
    // into them.
    hub::ResetGuidance();
    pauses_ = 0;
  }

  static void SetInt(int index, int32_t v) { ASSERT_TRUE(hub::SetHubIntDirect(index, v)); }
  static void SetDouble(int index, double v) { ASSERT_TRUE(hub::SetHubDoubleDirect(index, v)); }
  static int32_t Int(int index) { return hub::GetHubInt(index); }

  // A leg in slot n of the step's plan, present (its own number), at (lat, lon).
  static FlightPlanLeg& PutLeg(int n, double lat = 0.1, double lon = 0.0) {
    // The slot is wiped first, so fields set by an earlier case (radios, constraints, courses) do
    // not carry over into this leg.
    common::FlightPlanRecord& plan = hub::StepPlan();
    FlightPlanLeg& leg = plan.Legs[n];
    leg = FlightPlanLeg{};
    leg.LegNumber = static_cast<int16_t>(n);
    leg.Latitude = lat;
    leg.Longitude = lon;
    // Obs1 and Obs2 at -1 mean no course, so a leg put only for steering sends no course commands.
    leg.Obs1 = leg.Obs2 = -1;
    // LegCount only grows, so putting leg 0 after leg 2 keeps all three legs in the plan.
    plan.Header.LegCount = std::max(plan.Header.LegCount, n + 1);
    return leg;
  }
  // The same with the point 0.1 degree from the aircraft (at 0/0) along `bearing`.
  static FlightPlanLeg& PutLegAlong(int n, double bearing) {
    // Near the equator a 0.1 degree offset of (cos, sin) points almost exactly along the bearing:
    // 90 gives (0, 0.1), due east.
    const double r = bearing * M_PI / 180.0;
    return PutLeg(n, 0.1 * std::cos(r), 0.1 * std::sin(r));
  }
  // Slot n waits for its leg: neither its own number nor a stamp of the plan.
  static void MissLeg(int n) {
    // A slot counts as missing only with both marks, so the legs laws must wait on it even though
    // its other fields stay as they were.
    hub::StepPlan().Legs[n].LegNumber = -1;
    hub::StepPlan().Legs[n].VersionStamp = std::numeric_limits<int32_t>::min();
  }

  std::vector<Cmd> TakeSent() { return sim_->TakeSent(); }
  // Reading the count also zeroes it, so every check sees only the pauses of the step just run.
  int TakePauses() { return std::exchange(pauses_, 0); }
  std::string Log() const { return testkit::ReadFile(dir_ / "Hub.log"); }

  testkit::ScratchDir dir_;
  std::unique_ptr<hubtest::SimCommands> sim_;
  int pauses_ = 0;
};

// ---- Lateral ------------------------------------------------------------------------------

TEST_F(GuidanceTest, LnavHeadingFromBearingReferenceAndVariation) {
  // The heading expected is bearing + 1.5 × (bearing − reference), the error held to ±30, less the
  // variation, wrapped to 0..359 and cut to whole degrees. For example 130.5 against 90.5 with
  // variation 10: error 40 held to 30, 130.5 + 45 − 10 = 165.5, sent as 165.
  struct Case {
    const char* what;
    int leg;
    double bearing, reference, variation;
    int heading;
    bool flownLegMissing = false;
  };
  // Bearings sit half a degree off the whole number, so the sent whole degrees do not hang
  // on the last digit of the great-circle arithmetic.
  const Case cases[] = {
      {"on course", 1, 90.5, 90.5, 0, 90},
      {"on course, the variation taken off", 1, 90.5, 90.5, 5, 85},
      {"10 degrees right of the course: half more", 1, 100.5, 90.5, 0, 115},
      {"10 degrees left of the course", 1, 80.5, 90.5, 0, 65},
      {"40 degrees off: held at 30, bearing + 45 - variation", 1, 130.5, 90.5, 10, 165},
      {"40 degrees off to the left", 1, 50.5, 90.5, 0, 5},
      {"bearing 350, variation -15 wraps to 5", 1, 350.5, 350.5, -15, 5},
      {"below north wraps to 355", 1, 5.5, 5.5, 10, 355},
      {"course across north", 1, 10.5, 350.5, 0, 40},
      {"leg 0 takes the initial bearing", 0, 200.5, 190.5, 0, 215},
      {"leg 0 beyond the limit", 0, 200.5, 150.5, 0, 245},
      {"without the leg flown, straight at the point", 1, 100.5, 10.0, 0, 100, true},
  };
  SetInt(VarLnavArmed, 1);
  SetInt(VarLnavEngaged, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetDouble(VarLatitude, 0);
    SetDouble(VarLongitude, 0);
    SetDouble(VarMagneticVariation, c.variation);
    // 999 matches no heading, so the sent value can never be taken as already held.
    SetDouble(VarMcpHeading, 999);
    // For leg 1 the reference course is leg 0's CourseToNext; for leg 0 it is the sequencer's
    // initial bearing, so both are set to the same reference and each case picks which one it
    // tests.
    PutLeg(0).CourseToNext = static_cast<float>(c.reference);
    hub::Sequencer.InitialBearing = c.reference;
    PutLegAlong(c.leg, c.bearing);
    // With leg 0 missing there is no reference, and the aircraft steers straight at the point:
    // 100.5 gives 100, ignoring the reference 10.
    if (c.flownLegMissing) MissLeg(0);
    hub::ProcessLNAV(c.leg);
    EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpHeadingSet, c.heading}}));
    EXPECT_EQ(Int(VarMcpHeadingSet), c.heading);
    EXPECT_EQ(TakePauses(), 1);
  }
}

// The simulator keeps a heading in 1/65536 of a turn and answers a block or two later: a
// heading it holds as 89.997 is 90, and one just sent is not sent again while the selected
// heading still reads as before (for 10 s, when a lost write is sent again).
TEST_F(GuidanceTest, AHeadingIsSentOnceUntilTheSimulatorCouldHaveAnswered) {
  // Static so the capture-less clock lambda can read it, and each later "now +=" below moves the
  // hub's clock.
  static int64_t now = 1'000'000;
  hub::FmcTiming timing;
  timing.nowSeconds = [] { return now; };
  timing.pause = [](int) {};
  hub::SetFmcTiming(timing);
  SetInt(VarLnavArmed, 1);
  SetInt(VarLnavEngaged, 1);
  SetDouble(VarMagneticVariation, 0);
  SetDouble(VarMcpHeading, 999);
  PutLeg(0).CourseToNext = 90.5f;
  PutLegAlong(1, 90.5);
  // The heading is first sent at t = 1,000,000; the second call right after must not repeat it.
  hub::ProcessLNAV(1);
  EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpHeadingSet, 90}}));
  hub::ProcessLNAV(1);
  // Nine seconds on, the selected heading still reads 999, and the send is still taken as in
  // flight.
  now += 9;
  hub::ProcessLNAV(1);
  EXPECT_EQ(TakeSent(), std::vector<Cmd>{}) << "sent again before the answer came";
  // At ten seconds without the selected heading having changed, the write is taken as lost and
  // sent again.
  now += 1;
  hub::ProcessLNAV(1);
  EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpHeadingSet, 90}})) << "no answer in 10 s: sent again";
  // Reading a heading other than the one before counts as an answer, so the resend waits no
  // longer.
  SetDouble(VarMcpHeading, 120);  // the pilot turned the knob
  hub::ProcessLNAV(1);
  EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpHeadingSet, 90}})) << "LNAV takes it back";
  // 16383 units of 1/65536 of a turn (182.04 units per degree) read as 89.9973, which counts as
  // the 90 sent: nothing goes out even after another 10 s.
  SetDouble(VarMcpHeading, 16383 / 182.04444444444445);  // 89.9973
  now += 10;
  hub::ProcessLNAV(1);
  EXPECT_EQ(TakeSent(), std::vector<Cmd>{}) << "the simulator holds it";
}

TEST_F(GuidanceTest, LnavEngagesAboveFiftyTwoFeetAndDisarmsWithoutALeg) {
  struct Case {
    const char* what;
    int leg, armed, engaged;
    double height;
    int armedAfter, engagedAfter;
    std::vector<Cmd> sent;
    int pauses;
  };
  // The leg is due north with no variation, so the heading sent is 0.
  const Cmd heading{VarMcpHeadingSet, 0};
  const Case cases[] = {
      {"armed at 52 ft steers, not engaged", 0, 1, 0, 52, 1, 0, {heading}, 1},
      {"armed at 53 ft engages with heading hold", 0, 1, 0, 53, 1, 1, {{VarHeadingHold, 1}, heading}, 3},
      {"engaged stays engaged", 0, 1, 1, 500, 1, 1, {heading}, 1},
      {"not armed: nothing", 0, 0, 0, 500, 0, 0, {}, 0},
      {"no active leg disarms", -1, 1, 1, 500, 0, 0, {}, 0},
      {"no active leg, not armed: left as it is", -1, 0, 1, 500, 0, 1, {}, 0},
  };
  // Put once for all cases, since Fresh leaves the plan alone.
  PutLeg(0, 0.1, 0.0);  // due north: bearing 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetInt(VarLnavArmed, c.armed);
    SetInt(VarLnavEngaged, c.engaged);
    SetInt(VarHeadingHold, 0);
    SetDouble(VarHeightAboveGround, c.height);
    // 100 differs from the heading 0 to be sent, so every case that steers sends it.
    SetDouble(VarMcpHeading, 100);
    hub::ProcessLNAV(c.leg);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(TakePauses(), c.pauses);
    EXPECT_EQ(Int(VarLnavArmed), c.armedAfter);
    EXPECT_EQ(Int(VarLnavEngaged), c.engagedAfter);
  }
}

// The counter rises by one per step beyond the ±30 limit and falls by one per step within it,
// never below 0; only a step that raises it from 0 raises the alarm. Step 8 (130.5 after the count
// went 1, 2) lifts it to 3 with no new alarm.
TEST_F(GuidanceTest, ExcessCounterAndAlarmOnlyOnTheFirstStepBeyond) {
  struct Step {
    double bearing;  // reference 90.5
    int excessAfter;
    int alarms;
  };
  const Step steps[] = {
      {130.5, 1, 1}, {130.5, 2, 0}, {100.5, 1, 0}, {100.5, 0, 0},
      {100.5, 0, 0}, {50.5, 1, 1},  {50.5, 2, 0},  {130.5, 3, 0},
  };
  SetInt(VarLnavArmed, 1);
  SetInt(VarLnavEngaged, 1);
  PutLeg(0).CourseToNext = 90.5F;
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++step));
    PutLegAlong(1, s.bearing);
    // The hub's messages use the serial counter between the two reads, so their difference less
    // the second read's own serial counts alarm messages; modulo 1000 keeps the count in 0..999
    // across a wrap of the serial.
    const int32_t before = NextMessageSerial();
    hub::ProcessLNAV(1);
    const int32_t after = NextMessageSerial();
    EXPECT_EQ((after - before - 1 + 1000) % 1000, s.alarms);
    EXPECT_EQ(hub::Guidance.ExcessCount, s.excessAfter);
    TakeSent();
  }
  const std::string log = Log();
  // Each line carries the error as it was, not as held at the limit.
  const std::vector<double> plus = NumbersAfter(log, "Bearing plus excessive: ");
  const std::vector<double> minus = NumbersAfter(log, "Bearing minus excessive: ");
  ASSERT_EQ(plus.size(), 3u) << log;
  ASSERT_EQ(minus.size(), 2u) << log;
  for (double e : plus) EXPECT_NEAR(e, 40.0, 0.01);
  for (double e : minus) EXPECT_NEAR(e, -40.0, 0.01);
}

TEST_F(GuidanceTest, LnavLimitEdges) {
  // Leg 0 due north of the aircraft: the bearing to it is exactly 0, so each reference
  // course gives its error exactly.
  struct Case {
    const char* what;
    double reference;
    int excessBefore, excessAfter, alarms, heading;
    const char* logged;  // the excess line of the step, if any
  };
  // The count starts at 2 for errors at the limit, showing the step down to 1; it starts at 0 for
  // errors beyond, showing the rise to 1 with one alarm. 45 and 315 are 0 ± 1.5 × 30.
  const Case cases[] = {
      {"+30 is at the limit, not beyond", 330, 2, 1, 0, 45, nullptr},
      {"-30 is at the limit, not beyond", 30, 2, 1, 0, 315, nullptr},
      {"+31 is beyond", 329, 0, 1, 1, 45, "Bearing plus excessive: 31.000000\n"},
      {"-31 is beyond", 31, 0, 1, 1, 315, "Bearing minus excessive: -31.000000\n"},
      {"-180 is taken as +180", 180, 0, 1, 1, 45, "Bearing plus excessive: 180.000000\n"},
  };
  SetInt(VarLnavArmed, 1);
  SetInt(VarLnavEngaged, 1);
  PutLeg(0, 0.1, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    hub::Guidance.ExcessCount = c.excessBefore;
    hub::Sequencer.InitialBearing = c.reference;
    SetDouble(VarMagneticVariation, 0);
    SetDouble(VarMcpHeading, 999);
    // Only the log written by this case is searched, so excess lines of earlier cases do not
    // count.
    const size_t logBefore = Log().size();
    const int32_t before = NextMessageSerial();
    hub::ProcessLNAV(0);
    const int32_t after = NextMessageSerial();
    EXPECT_EQ((after - before - 1 + 1000) % 1000, c.alarms);
    EXPECT_EQ(hub::Guidance.ExcessCount, c.excessAfter);
    EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpHeadingSet, c.heading}}));
    EXPECT_EQ(TakePauses(), 1);
    const std::string log = Log().substr(logBefore);
    EXPECT_EQ(Count(log, "excessive: "), c.logged ? 1 : 0) << log;
    if (c.logged) {
      EXPECT_EQ(Count(log, c.logged), 1) << log;
    }
  }
}

TEST_F(GuidanceTest, LateralLawsSendNothingWithoutASoundHeading) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"whole degrees already held", [] { SetDouble(VarMcpHeading, 100.9); }},
      {"aircraft position not a number", [] { SetDouble(VarLatitude, NaN); }},
      {"leg point not a number", [] { hub::StepPlan().Legs[1].Longitude = NaN; }},
      {"variation not a number", [] { SetDouble(VarMagneticVariation, NaN); }},
      {"course of the leg flown not a number", [] { hub::StepPlan().Legs[0].CourseToNext = NAN; }},
      {"active leg still missing", [] { MissLeg(1); }},
  };
  SetInt(VarLnavArmed, 1);
  SetInt(VarLnavEngaged, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetDouble(VarLatitude, 0);
    SetDouble(VarLongitude, 0);
    SetDouble(VarMagneticVariation, 0);
    SetDouble(VarMcpHeading, 999);
    // A sentinel no law would send: seeing it unchanged shows the store was not written either.
    SetInt(VarMcpHeadingSet, 777);
    PutLeg(0).CourseToNext = 100.5F;
    PutLegAlong(1, 100.5);
    c.spoil();
    hub::ProcessLNAV(1);
    EXPECT_EQ(TakeSent(), std::vector<Cmd>{});
    EXPECT_EQ(TakePauses(), 0);
    EXPECT_EQ(Int(VarMcpHeadingSet), 777);
  }
}

TEST_F(GuidanceTest, RecoveryHeadingIsNormalised) {
  struct Case {
    const char* what;
    double pointLat, pointLon, variation;
    std::optional<int> heading;
  };
  // The recovery heading is the bearing to the approach point less the variation, wrapped into
  // 0..359: north with variation 10 gives −10, sent as 350.
  const Case cases[] = {
      {"north, easterly variation: just west of north", 0.1, 0.0, 10, 350},
      {"north, westerly variation", 0.1, 0.0, -10, 10},
      {"east", 0.0, 0.1, 0, 90},
      {"approach point not a number", NaN, 0.0, 0, std::nullopt},
  };
  SetInt(VarLnavArmed, 1);
  SetInt(VarLnavEngaged, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetDouble(VarLatitude, 0);
    SetDouble(VarLongitude, 0);
    SetDouble(VarApproachPointLatitude, c.pointLat);
    SetDouble(VarApproachPointLongitude, c.pointLon);
    SetDouble(VarMagneticVariation, c.variation);
    SetDouble(VarMcpHeading, 999);
    hub::ProcessWayPointRecovery(0);
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpHeadingSet, c.heading));
    EXPECT_EQ(TakePauses(), c.heading ? 1 : 0);
  }
}

TEST_F(GuidanceTest, NavigationTakesTheActiveLegAndTheModes) {
  struct Case {
    const char* what;
    int activeLeg, approachHold, approachPoint;
    std::vector<Cmd> sent;
    int lnavArmedAfter;
  };
  // Leg 1's Nav1 of 1090 goes out in BCD as 0x1090.
  const Cmd nav1{VarNav1FrequencySet, 0x1090};
  const Case cases[] = {
      {"active leg 1: radios, then steering for its point", 1, 0, 0, {nav1, {VarMcpHeadingSet, 90}}, 1},
      {"approach point pending: steering for it", 1, 0, 1, {nav1, {VarMcpHeadingSet, 0}}, 1},
      {"approach mode on: radios only", 1, 1, 0, {nav1}, 1},
      {"active leg beyond the plan: no leg", 7, 0, 0, {}, 0},
      {"no active leg", -1, 0, 0, {}, 0},
  };
  // No profile keeps the vertical laws quiet, so only radios and steering show.
  hub::CurrentProfile.ProfileId = -1;
  PutLeg(0).CourseToNext = 90;
  // Leg 1 lies due east and leg 0's course is 90, so steering for it sends 90 with no error.
  PutLeg(1, 0.0, 0.1).Nav1 = 1090;  // due east
  PutLeg(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetDouble(VarLatitude, 0);
    SetDouble(VarLongitude, 0);
    // The approach point is due north, so steering for it sends 0, distinct from the leg's 90.
    SetDouble(VarApproachPointLatitude, 0.1);
    SetDouble(VarApproachPointLongitude, 0.0);
    SetDouble(VarMcpHeading, 200);
    SetInt(VarLnavArmed, 1);
    SetInt(VarLnavEngaged, 1);
    // Leg 7 is past LegCount 3, and is treated like no active leg: nothing sent and LNAV disarmed.
    SetInt(VarActiveLeg, c.activeLeg);
    SetInt(VarApproachHold, c.approachHold);
    SetInt(VarApproachPointActive, c.approachPoint);
    hub::ProcessNavigation();
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(Int(VarLnavArmed), c.lnavArmedAfter);
    // Both LNAV flags are expected to follow together, set or cleared.
    EXPECT_EQ(Int(VarLnavEngaged), c.lnavArmedAfter);
  }
}

// ---- Vertical -----------------------------------------------------------------------------

TEST_F(GuidanceTest, VnavEngagesAbove420Feet) {
  struct Case {
    const char* what;
    int leg, armed, engaged;
    double height;
    const char* type;
    int armedAfter, engagedAfter;
    std::vector<Cmd> sent;
    int pauses;
  };
  // Engaging needs a height above 420 ft; the engaging step sends altitude hold and pauses three
  // times, and for the B77L type altitude hold is sent as 0 instead of 1.
  const Case cases[] = {
      {"armed at 300 ft waits", 0, 1, 0, 300, "B738", 1, 0, {}, 0},
      {"armed at 420 ft waits", 0, 1, 0, 420, "B738", 1, 0, {}, 0},
      {"armed at 421 ft engages with altitude hold", 0, 1, 0, 421, "B738", 1, 1, {{VarAltitudeHold, 1}}, 3},
      {"B77L keeps altitude hold off", 0, 1, 0, 421, "B77L", 1, 1, {{VarAltitudeHold, 0}}, 3},
      {"not armed: nothing", 0, 0, 0, 1000, "B738", 0, 0, {}, 0},
      {"no active leg disarms", -1, 1, 1, 1000, "B738", 0, 0, {}, 0},
  };
  hub::CurrentProfile.ProfileId = -1;  // the altitude and vertical-path laws keep quiet
  PutLeg(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetInt(VarVnavArmed, c.armed);
    SetInt(VarVnavEngaged, c.engaged);
    // 5 is neither value the law sends, so a written 0 or 1 shows.
    SetInt(VarAltitudeHold, 5);
    SetDouble(VarHeightAboveGround, c.height);
    ASSERT_TRUE(hub::SetHubStringDirect(VarAircraftType, c.type));
    hub::ProcessLegMode(c.leg);
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(TakePauses(), c.pauses);
    EXPECT_EQ(Int(VarVnavArmed), c.armedAfter);
    EXPECT_EQ(Int(VarVnavEngaged), c.engagedAfter);
  }
}

TEST_F(GuidanceTest, AltitudeSentAtMostThreeTimesPerLegAndNotWithin200Feet) {
  struct Step {
    const char* what;
    int leg, armed;
    double altitude, mcpAltitude;
    std::optional<int> sent;
  };
  // Sends are counted per leg, three at most; a step within 200 ft of the constraint does not
  // count, while one finding the selector already on the constraint counts without sending. On leg
  // 1 the count runs: sent, not counted, counted, sent, then stop.
  const Step steps[] = {
      {"first", 0, 1, 1000, 0, 5000},
      {"second", 0, 1, 1000, 0, 5000},
      {"third", 0, 1, 1000, 0, 5000},
      {"three per leg", 0, 1, 1000, 0, std::nullopt},
      {"a new leg starts over", 1, 1, 1000, 0, 8000},
      {"within 200 ft: not counted", 1, 1, 7850, 0, std::nullopt},
      {"already selected: counted", 1, 1, 1000, 7999.9995, std::nullopt},
      {"third of leg 1", 1, 1, 1000, 0, 8000},
      {"three on leg 1", 1, 1, 1000, 0, std::nullopt},
      {"VNAV not armed", 1, 0, 1000, 0, std::nullopt},
      {"armed again: starts over", 1, 1, 1000, 0, 8000},
      {"leg still missing", 2, 1, 1000, 0, std::nullopt},
      {"no constraint", 3, 1, 1000, 0, std::nullopt},
      {"constraint not a number", 4, 1, 1000, 0, std::nullopt},
  };
  hub::Options.console = true;
  PutLeg(0).AltitudeConstraint = 5000;
  PutLeg(1).AltitudeConstraint = 8000;
  PutLeg(2).AltitudeConstraint = 9000;
  // Slot 2 keeps its constraint of 9000, but as a missing leg it must send nothing.
  MissLeg(2);
  PutLeg(3).AltitudeConstraint = 0;
  PutLeg(4).AltitudeConstraint = NAN;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    SetInt(VarVnavArmed, s.armed);
    SetDouble(VarAltitude, s.altitude);
    SetDouble(VarMcpAltitude, s.mcpAltitude);
    hub::ProcessAltitude(s.leg);
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpAltitudeSet, s.sent));
    EXPECT_EQ(TakePauses(), s.sent ? 1 : 0);
  }
  const std::string log = Log();
  // The already-selected step sends nothing and logs nothing, so each altitude appears exactly
  // three times.
  EXPECT_EQ(Count(log, "ProcessAltitude() - Setting Altitude: 5000\n"), 3) << log;
  EXPECT_EQ(Count(log, "ProcessAltitude() - Setting Altitude: 8000\n"), 3) << log;

  // Without a profile the altitude law sends nothing, even for leg 0, which now has sends left
  // again.
  hub::CurrentProfile.ProfileId = -1;
  hub::ProcessAltitude(0);
  EXPECT_EQ(TakeSent(), std::vector<Cmd>{}) << "without a profile";
}

TEST_F(GuidanceTest, AltitudeDeadBandEdges) {
  struct Case {
    const char* what;
    double altitude;
    bool sent;
  };
  // The dead band is open: exactly 200 ft off is sent, 199.9 ft is not, and only a send is counted
  // in AltitudeSends.
  const Case cases[] = {
      {"exactly 200 ft below the constraint", 4800, true},
      {"exactly 200 ft above", 5200, true},
      {"199.9 ft below", 4800.1, false},
      {"199.9 ft above", 5199.9, false},
  };
  SetInt(VarVnavArmed, 1);
  PutLeg(0).AltitudeConstraint = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetDouble(VarAltitude, c.altitude);
    SetDouble(VarMcpAltitude, 0);
    hub::ProcessAltitude(0);
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpAltitudeSet, c.sent ? std::optional(5000) : std::nullopt));
    EXPECT_EQ(TakePauses(), c.sent ? 1 : 0);
    EXPECT_EQ(hub::Guidance.AltitudeSends, c.sent ? 1 : 0);
  }
}

TEST_F(GuidanceTest, VerticalPathRateTowardsTheSelectedAltitude) {
  struct Case {
    const char* what;
    double mcpAltitude, altitude;
    int16_t legRate;
    int32_t maxClimb, maxDescend, current;
    std::optional<int> rate;
    bool legMissing = false;
  };
  // Outside the 200 ft band the rate is the profile's MaxClimb or −MaxDescend, 600 or −600 when
  // the limit is 0 or negative. A leg's own rate is taken by size, signed by the direction, and
  // held to the limit: 1800 while descending gives −1800, held to −1500.
  const Case cases[] = {
      {"150 ft above: dead band", 1150, 1000, 0, 2000, 1500, 0, std::nullopt},
      {"199 ft below: dead band", 1000, 1199, 0, 2000, 1500, 0, std::nullopt},
      {"200 ft above, MaxClimb 2000", 1200, 1000, 0, 2000, 1500, 0, 2000},
      {"300 ft above, MaxClimb 2000", 1300, 1000, 0, 2000, 1500, 0, 2000},
      {"MaxClimb not given (0)", 1300, 1000, 0, 0, 1500, 0, 600},
      {"MaxClimb not given (-1)", 1300, 1000, 0, -1, 1500, 0, 600},
      {"300 ft below, MaxDescend 1500", 1000, 1300, 0, 2000, 1500, 0, -1500},
      {"MaxDescend not given (0)", 1000, 1300, 0, 2000, 0, 0, -600},
      {"MaxDescend not given (-1)", 1000, 1300, 0, 2000, -1, 0, -600},
      {"a leg with its own rate flies it", 1300, 1000, 1200, 2000, 1500, 0, 1200},
      {"a leg's rate is held to the climb limit", 1300, 1000, 2500, 2000, 1500, 0, 2000},
      {"a leg's rate down, held to the descent limit", 1000, 1300, 1800, 2000, 1500, 0, -1500},
      {"a leg's rate given as a descent", 1000, 1300, -900, 2000, 1500, 0, -900},
      {"a leg's rate without a profile limit", 1300, 1000, 1500, 0, 0, 0, 1500},
      {"rate already set", 1300, 1000, 0, 2000, 1500, 2000, std::nullopt},
      {"altitude not a number", 1300, NaN, 0, 2000, 1500, 0, std::nullopt},
      {"leg still missing", 1300, 1000, 0, 2000, 1500, 0, std::nullopt, true},
      {"leg still missing, descending", 1000, 1300, 0, 2000, 1500, 0, std::nullopt, true},
  };
  SetInt(VarVnavArmed, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    PutLeg(0).VerticalSpeed = c.legRate;
    if (c.legMissing) MissLeg(0);
    hub::CurrentProfile.MaxClimb = c.maxClimb;
    hub::CurrentProfile.MaxDescend = c.maxDescend;
    SetDouble(VarMcpAltitude, c.mcpAltitude);
    SetDouble(VarAltitude, c.altitude);
    // The rate the store already holds; a case whose rate equals it sends nothing.
    SetInt(VarMcpVerticalSpeed, c.current);
    hub::ProcessVerticalPath(0);
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpVerticalSpeed, c.rate));
    EXPECT_EQ(Int(VarMcpVerticalSpeed), c.rate.value_or(c.current));
  }
}

TEST_F(GuidanceTest, VerticalPathAfterFourStepsOnlyAWrongSignResends) {
  struct Step {
    const char* what;
    int leg, armed, current;
    bool sent;
  };
  const Step steps[] = {
      {"1", 0, 1, 100, true},
      {"2", 0, 1, 100, true},
      {"3", 0, 1, 100, true},
      {"4", 0, 1, 100, true},
      {"5: sign right", 0, 1, 100, false},
      {"6: sign wrong", 0, 1, -100, true},
      {"7", 0, 1, 100, true},
      {"8", 0, 1, 100, true},
      {"9", 0, 1, 100, true},
      {"10: sign right", 0, 1, 100, false},
      {"11: no rate", 0, 1, 0, true},
      {"12: a new leg", 1, 1, 100, true},
      {"13", 1, 1, 100, true},
      {"14: VNAV off", 1, 0, 100, false},
      {"15: on again", 1, 1, 100, true},
  };
  // 1000 ft below the selected altitude with a MaxClimb of 2000, so every send is 2000.
  hub::CurrentProfile.MaxClimb = 2000;
  PutLeg(0);
  PutLeg(1);
  SetDouble(VarMcpAltitude, 5000);
  SetDouble(VarAltitude, 4000);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    SetInt(VarVnavArmed, s.armed);
    SetInt(VarMcpVerticalSpeed, s.current);  // as the simulator reports it back
    hub::ProcessVerticalPath(s.leg);
    // The first four steps on a leg always send; after that only a reported rate of the wrong sign
    // or of 0 sends, and a resend starts a new run of four (steps 6 to 9). A new leg or VNAV
    // re-armed also starts over.
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpVerticalSpeed, s.sent ? std::optional(2000) : std::nullopt));
  }
  // No active leg forgets the last leg, so the next leg starts counting afresh.
  hub::ProcessVerticalPath(-1);
  EXPECT_EQ(hub::Guidance.LastVerticalLeg, -1);
  hub::CurrentProfile.ProfileId = -1;
  SetInt(VarMcpVerticalSpeed, 0);
  hub::ProcessVerticalPath(0);
  EXPECT_EQ(TakeSent(), std::vector<Cmd>{}) << "without a profile";
}

// ---- Speed --------------------------------------------------------------------------------

TEST_F(GuidanceTest, SpeedFromTheLegAbove50KnotsWithVnavEngaged) {
  struct Case {
    const char* what;
    float constraint;
    int engaged, armed;
    double mcpSpeed;
    std::optional<int> sent;
    bool logged = false;
    bool legMissing = false;
  };
  // Constraints of 50 kt or less are never sent, 51 is; 249.9995 reads as the 250 already
  // selected. VNAV armed but not engaged logs a line and sends nothing.
  const Case cases[] = {
      {"250 kt", 250, 1, 1, 0, 250},
      {"40 kt never sent", 40, 1, 1, 0, std::nullopt},
      {"50 kt never sent", 50, 1, 1, 0, std::nullopt},
      {"51 kt sent", 51, 1, 1, 0, 51},
      {"already selected", 250, 1, 1, 249.9995, std::nullopt},
      {"VNAV armed, not engaged: logged", 250, 0, 1, 0, std::nullopt, true},
      {"VNAV off: nothing", 250, 0, 0, 0, std::nullopt},
      {"constraint not a number", NAN, 1, 1, 0, std::nullopt},
      {"leg still missing", 250, 1, 1, 0, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const size_t logBefore = Log().size();
    PutLeg(0).SpeedConstraint = c.constraint;
    if (c.legMissing) MissLeg(0);
    SetInt(VarVnavEngaged, c.engaged);
    SetInt(VarVnavArmed, c.armed);
    SetDouble(VarMcpSpeed, c.mcpSpeed);
    hub::ProcessSpeed(0);
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpSpeedSet, c.sent));
    EXPECT_EQ(TakePauses(), c.sent ? 1 : 0);
    // Only this case's part of the log is searched for the armed-off line.
    EXPECT_EQ(Count(Log().substr(logBefore), "ProcessSpeed() - VNAV on, VNAV armed off.\n"), c.logged ? 1 : 0);
  }
}

TEST_F(GuidanceTest, SpeedAtMostFourStepsPerLegOnlyOnceVnavIsEngaged) {
  // No profile keeps the altitude and vertical-path laws out of ProcessLegMode, leaving only mode
  // and speed commands.
  hub::CurrentProfile.ProfileId = -1;
  PutLeg(0).SpeedConstraint = 250;
  PutLeg(1).SpeedConstraint = 280;
  SetInt(VarVnavArmed, 1);
  // Above 420 ft, so the first step engages VNAV.
  SetDouble(VarHeightAboveGround, 1000);
  // The step that engages VNAV does not yet set the speed.
  hub::ProcessLegMode(0);
  EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarAltitudeHold, 1}}));
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    SetDouble(VarMcpSpeed, 0);  // as if the crew had turned it away each time
    hub::ProcessLegMode(0);
    EXPECT_EQ(TakeSent(), OneOrNone(VarMcpSpeedSet, step <= 4 ? std::optional(250) : std::nullopt));
  }
  // A new leg starts a new count of four, so 280 goes out at once.
  hub::ProcessLegMode(1);
  EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpSpeedSet, 280}}));
}

// ---- Radios and courses -------------------------------------------------------------------

TEST_F(GuidanceTest, EncodeBcd4KeepsTheFourLowDigits) {
  struct Case {
    int32_t value;
    uint16_t word;
  };
  // The four low decimal digits become four BCD nibbles: 11250 gives 0x1250, 32767 gives 0x2767,
  // 10000 gives 0, and −1 gives 0.
  const Case cases[] = {{1090, 0x1090}, {11250, 0x1250}, {0, 0},          {9999, 0x9999},
                        {10000, 0},     {123, 0x0123},   {32767, 0x2767}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(hub::EncodeBcd4(c.value), c.word) << c.value;
}

TEST_F(GuidanceTest, RadiosTunedFromTheLegOnlyWithRealFrequencies) {
  struct Case {
    const char* what;
    int16_t adf1, adf2, nav1, nav2;
    std::vector<Cmd> sent;
  };
  // ADF frequencies are sent as given, NAV ones as BCD, in the order ADF1, ADF2, NAV1, NAV2; −1
  // and 0 mean no radio.
  const Case cases[] = {
      {"Nav1 1090 as BCD", 0, 0, 1090, 0, {{VarNav1FrequencySet, 0x1090}}},
      {"five digits keep the low four", 0, 0, 11250, 0, {{VarNav1FrequencySet, 0x1250}}},
      {"all four, in order",
       3500,
       2700,
       1130,
       10970,
       {{VarAdf1Frequency, 3500},
        {VarAdf2Frequency, 2700},
        {VarNav1FrequencySet, 0x1130},
        {VarNav2FrequencySet, 0x0970}}},
      {"no radio (-1) is not tuned", -1, -1, -1, -1, {}},
      {"0 is not tuned", 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FlightPlanLeg& leg = PutLeg(0);
    leg.Adf1 = c.adf1;
    leg.Adf2 = c.adf2;
    leg.Nav1 = c.nav1;
    leg.Nav2 = c.nav2;
    // A sentinel: when NAV1 is not tuned the store must still hold it.
    SetInt(VarNav1FrequencySet, 77);
    hub::ProcessRadios(0);
    EXPECT_EQ(TakeSent(), c.sent);
    if (c.nav1 <= 0) {
      EXPECT_EQ(Int(VarNav1FrequencySet), 77);
    }
  }
}

TEST_F(GuidanceTest, RadiosOnAtMostThreeStepsPerLeg) {
  struct Step {
    int leg;
    std::vector<Cmd> sent;
  };
  const Cmd leg0{VarNav1FrequencySet, 0x1090}, leg1{VarNav2FrequencySet, 0x1170}, leg2{VarAdf1Frequency, 3500};
  // Three sends per leg; leg −1 clears the last leg, so going back to leg 1 sends again. Steps on
  // the missing leg 2 do not count, so after it arrives it still gets three.
  const Step steps[] = {
      {0, {leg0}}, {0, {leg0}}, {0, {leg0}}, {0, {}}, {0, {}},  {1, {leg1}},
      {-1, {}},    {1, {leg1}}, {2, {}},     {2, {}}, {-2, {}},  // leg 2 arrives here
      {2, {leg2}}, {2, {leg2}}, {2, {leg2}}, {2, {}},
  };
  PutLeg(0).Nav1 = 1090;
  PutLeg(1).Nav2 = 1170;
  PutLeg(2).Adf1 = 3500;
  MissLeg(2);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    // Not a call: this step fills slot 2, as if its leg had just arrived.
    if (s.leg == -2) {
      PutLeg(2).Adf1 = 3500;
      continue;
    }
    hub::ProcessRadios(s.leg);
    EXPECT_EQ(TakeSent(), s.sent);
    if (s.leg == -1) {
      EXPECT_EQ(hub::Guidance.LastRadioLeg, -1);
    }
  }
}

TEST_F(GuidanceTest, CoursesFromTheLeg) {
  struct Case {
    const char* what;
    int16_t obs1, obs2;
    double course1, course2;
    std::vector<Cmd> sent;
    bool legMissing = false;
  };
  // Any negative Obs means no course, other values are taken modulo 360 (32767 gives 7), and a
  // selector already on that course gets nothing: 400 and 760 both give 40 against a selector on
  // 40.
  const Case cases[] = {
      {"Obs1 only", 90, -1, 0, 0, {{VarCourse1Set, 90}}},
      {"no course (-1)", -1, -1, 0, 0, {}},
      {"no course (any negative)", -400, -360, 0, 0, {}},
      {"course 1 already set", 90, 270, 90.0, 0, {{VarCourse2Set, 270}}},
      {"course 0 is a course", 0, 0, 5, 5, {{VarCourse1Set, 0}, {VarCourse2Set, 0}}},
      {"400 is the course 40", 400, 400, 0, 0, {{VarCourse1Set, 40}, {VarCourse2Set, 40}}},
      {"360 is the course 0, 719 the course 359", 360, 719, 5, 5, {{VarCourse1Set, 0}, {VarCourse2Set, 359}}},
      {"the largest Obs", 32767, 359, 0, 0, {{VarCourse1Set, 7}, {VarCourse2Set, 359}}},
      {"400 against a selector on 40: already set", 400, 760, 40.0, 40.0, {}},
      {"leg still missing", 90, 270, 0, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlightPlanLeg& leg = PutLeg(0);
    leg.Obs1 = c.obs1;
    leg.Obs2 = c.obs2;
    if (c.legMissing) MissLeg(0);
    SetDouble(VarCourse1, c.course1);
    SetDouble(VarCourse2, c.course2);
    // A sentinel to show the store is written only for a course that was sent.
    SetInt(VarCourse1Set, 999);
    SetInt(VarCourse2Set, 999);
    hub::ProcessLegCourse(0);
    const std::vector<Cmd> sent = TakeSent();
    EXPECT_EQ(sent, c.sent);
    // The store holds what was sent, and nothing else.
    for (const int index : {VarCourse1Set, VarCourse2Set}) {
      const auto it = std::find_if(sent.begin(), sent.end(), [&](const Cmd& cmd) { return cmd.index == index; });
      EXPECT_EQ(Int(index), it == sent.end() ? 999 : it->value) << CatalogueRows[static_cast<size_t>(index)].name;
    }
  }
}

// ---- Approach hold and TO/GA --------------------------------------------------------------

TEST_F(GuidanceTest, ApproachHoldHandsOver) {
  struct Step {
    const char* what;
    int hold;
    double altitude;
    std::vector<Cmd> sent;
    int pauses;
    bool handedOver;
  };
  // On the step where approach mode comes on, the altitude is sent cut to whole feet (5432.7 gives
  // 5432), the modes and the active leg are cleared, and the law pauses 7 times; with altitude not
  // a number it hands over without the send and pauses 6 times.
  const Step steps[] = {
      {"approach mode comes on", 1, 5432.7, {{VarMcpAltitudeSet, 5432}}, 7, true},
      {"still on: nothing", 1, 5432.7, {}, 0, false},
      {"off: remembered", 0, 5432.7, {}, 0, false},
      {"on again, altitude not a number", 1, NaN, {}, 6, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Every flag is set again before each step, so the check after it shows whether this step
    // cleared them.
    for (int index :
         {VarVnavEngaged, VarLnavEngaged, VarVnavArmed, VarLnavArmed, VarActivePointSet, VarApproachPointActive}) {
      SetInt(index, 1);
    }
    SetInt(VarActiveLeg, 2);
    SetInt(VarApproachHold, s.hold);
    SetDouble(VarAltitude, s.altitude);
    hub::ProcessApproachHold();
    EXPECT_EQ(TakeSent(), s.sent);
    EXPECT_EQ(TakePauses(), s.pauses);
    EXPECT_EQ(hub::Guidance.LastApproachHold, s.hold);
    const int mode = s.handedOver ? 0 : 1;
    for (int index :
         {VarVnavEngaged, VarLnavEngaged, VarVnavArmed, VarLnavArmed, VarActivePointSet, VarApproachPointActive}) {
      EXPECT_EQ(Int(index), mode) << CatalogueRows[static_cast<size_t>(index)].name;
    }
    // Handing over also leaves no active leg (−1).
    EXPECT_EQ(Int(VarActiveLeg), s.handedOver ? -1 : 2);
  }
}

TEST_F(GuidanceTest, TogaScenarios) {
  struct Step {
    int toga, autothrottle;
    double groundSpeed, thrust, height;
    std::vector<Cmd> sent;
    int pauses;
    bool thrustCommanded;
    int togaAfter, autothrottleAfter;
  };
  struct Scenario {
    const char* what;
    std::vector<Step> steps;
  };
  const Cmd throttle{VarThrottleSet, hub::TogaThrottle};
  // The first step of each scenario only records TO/GA. A rise of TO/GA below 80 kt ground speed
  // commands TO/GA thrust, first turning the auto-throttle off if it was on. While commanded,
  // thrust below 80 % sends the throttle again; above 400 ft the auto-throttle comes back and
  // TO/GA goes off. The crew engaging the auto-throttle, or taking TO/GA off, ends the command.
  const Scenario scenarios[] = {
      {"take-off",
       {
           {0, 1, 0, 20, 0, {}, 0, false, 0, 1},  // the first step only looks
           {1, 1, 20, 20, 0, {{VarSpeedHold, 0}, throttle}, 2, true, 1, 0},
           {1, 0, 60, 90, 0, {}, 0, true, 1, 0},
           {1, 0, 120, 70, 200, {throttle}, 1, true, 1, 0},
           {1, 0, 160, 90, 450, {{VarSpeedHold, 1}}, 1, false, 0, 1},
           {0, 1, 170, 90, 600, {}, 0, false, 0, 1},
       }},
      {"the crew engages the auto-throttle",
       {
           {0, 0, 0, 20, 0, {}, 0, false, 0, 0},
           {1, 0, 20, 20, 0, {throttle}, 1, true, 1, 0},
           {1, 1, 100, 90, 100, {}, 0, false, 0, 1},
       }},
      {"the crew takes TO/GA off",
       {
           {0, 0, 0, 20, 0, {}, 0, false, 0, 0},
           {1, 0, 20, 20, 0, {throttle}, 1, true, 1, 0},
           {0, 0, 60, 90, 0, {}, 0, false, 0, 0},
       }},
      {"engaged at 80 kt: nothing on the edge",
       {
           {0, 1, 80, 90, 0, {}, 0, false, 0, 1},
           {1, 1, 80, 90, 0, {}, 0, false, 1, 1},
           {1, 1, 90, 90, 100, {}, 0, false, 1, 1},
       }},
      {"engaged just below 80 kt",
       {
           {0, 0, 79.9, 90, 0, {}, 0, false, 0, 0},
           {1, 0, 79.9, 90, 0, {throttle}, 1, true, 1, 0},
       }},
      {"thrust exactly 80 % and height exactly 400 ft: nothing, just past both: both",
       {
           {0, 0, 0, 20, 0, {}, 0, false, 0, 0},
           {1, 0, 20, 20, 0, {throttle}, 1, true, 1, 0},
           {1, 0, 120, 80, 400, {}, 0, true, 1, 0},
           {1, 0, 130, 79.9, 400.1, {throttle, {VarSpeedHold, 1}}, 2, false, 0, 1},
       }},
      {"engaged before the first step",
       {
           {1, 0, 10, 20, 0, {}, 0, false, 1, 0},
           {1, 0, 10, 90, 0, {}, 0, false, 1, 0},
       }},
  };
  for (const Scenario& sc : scenarios) {
    // Reset once per scenario, so state carries from step to step within it.
    Fresh();
    int n = 0;
    for (const Step& s : sc.steps) {
      SCOPED_TRACE(std::string(sc.what) + ", step " + std::to_string(++n));
      SetInt(VarTogaEngaged, s.toga);
      SetInt(VarSpeedHold, s.autothrottle);
      SetDouble(VarGroundSpeed, s.groundSpeed);
      SetDouble(VarThrustPercent, s.thrust);
      SetDouble(VarHeightAboveGround, s.height);
      hub::ProcessTOGA();
      EXPECT_EQ(TakeSent(), s.sent);
      EXPECT_EQ(TakePauses(), s.pauses);
      // Whether the hub still regards TO/GA thrust as its own command after this step.
      EXPECT_EQ(hub::Guidance.TogaThrustCommanded, s.thrustCommanded);
      EXPECT_EQ(Int(VarTogaEngaged), s.togaAfter);
      EXPECT_EQ(Int(VarSpeedHold), s.autothrottleAfter);
    }
  }
}

}  // namespace
