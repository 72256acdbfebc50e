// The flight manager flies a plan, closed loop: simhost parked on runway 35R at Colorado
// Springs, hubkeeper, orvane and the control display unit's headless driver, in a network
// namespace of the test's own, all twenty times faster than real time. A crew node arms
// LNAV and VNAV and presses TO/GA; the hub takes off, climbs, turns and descends through
// the plan, and the test holds the flown track against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cdu/plan.h"
#include "common/catalogue.h"
#include "common/navdata.h"
#include "common/navmath.h"
#include "testkit/cast.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

constexpr const char* kTimeFactor = "20";
// Five legs after the origin: a climb to the north, turns of about 90 and 100 degrees, a
// descent into Pueblo.
const std::vector<std::string> kRoute = {"KCOS",         "ADANE/9000A/250S", "RAMAH/11000A/280S",
                                         "YODER/11000A", "DIANE/8000A/250S", "KPUB/6000A"};
constexpr double kDeadBandFt = 200;
constexpr double kLeg0ReachNm = 6.1, kReachNm = 3.6;
// The whole flight is about 23 simulated minutes, some 70 s here; generous for a loaded
// machine.
constexpr auto kFlightTimeout = 200s;

struct PlanPoint {
  std::string ident;
  double latitude = 0, longitude = 0;
  double altitude = 0;  // constraint, 0 none
};

struct Sample {
  double seconds = 0, latitude = 0, longitude = 0, altitude = 0, heading = 0, indicated = 0, verticalSpeed = 0;
  bool onGround = false;
};

std::vector<Sample> ReadTrack(const std::string& path) {
  std::vector<Sample> track;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Sample s;
    double groundSpeed = 0;
    int onGround = 0;
    if (words >> s.seconds >> s.latitude >> s.longitude >> s.altitude >> s.heading >> s.indicated >> groundSpeed >>
        s.verticalSpeed >> onGround) {
      s.onGround = onGround != 0;
      track.push_back(s);
    }
  }
  return track;
}

// The route's points from the demo database, with the constraints the route gives.
std::vector<PlanPoint> PlanPoints(const std::string& database) {
  std::FILE* file = std::fopen(database.c_str(), "rb");
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  EXPECT_EQ(common::ReadNavData(file, common::NavData).exitCode, 0);
  std::fclose(file);
  std::vector<PlanPoint> points;
  for (const std::string& item : kRoute) {
    PlanPoint p;
    p.ident = item.substr(0, item.find('/'));
    const size_t slash = item.find('/');
    if (slash != std::string::npos && item.find('A', slash) != std::string::npos)
      p.altitude = std::atof(item.c_str() + slash + 1);
    const std::optional<cdu::NavPoint> found = cdu::FindNavPoint(p.ident);
    EXPECT_TRUE(found) << p.ident;
    if (found) p.latitude = found->latitude, p.longitude = found->longitude;
    points.push_back(p);
  }
  return points;
}

bool HubLogHas(const testkit::CommonCast& cast, const std::string& text) {
  return cast.HubLog().find(text) != std::string::npos;
}

std::string ActiveLine(int leg, const std::string& ident) {
  return "ActivateFlightPoint() - Leg " + std::to_string(leg) + " " + ident + " active";
}

class FlightE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    // The simulator keeps real time while the crew gets ready, and runs fast from TO/GA on.
    ASSERT_TRUE(cast->StartSim({"--scenario", SCENARIO_DIR "/cos-runway.txt", "--track", dir / "sim/track.txt"}));
    ASSERT_TRUE(cast->StartHub({"-timefactor", kTimeFactor}));
    cast->StartOrvane();
    testkit::MakeDirectory(dir / "crew");
    // Node 3, a navigation display's place: it is sent the plan and the active leg.
    crew = std::make_unique<Process>(TESTNODE_PATH, std::vector<std::string>{"3", "9020"}, dir / "crew");
    ASSERT_TRUE(crew->WaitForLine("ready", 10s));
    ASSERT_TRUE(WaitUntil([&] { return crew->Ask("connected") == "1"; }, 20s));
    // The simulator's position has come round through the hub: the reset counter with it.
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(std::atof(crew->Ask("getd 11").c_str()) - 38.79) < 0.05; }, 30s))
        << cast->HubLog();
  }
  void TearDown() override {
    driver.reset();
    crew.reset();
    cast.reset();
  }

  // The plan from the unit, the aircraft on its runway: leg 0 counts as reached at once and
  // the first leg after it becomes active. Then the crew arms autopilot, flight director,
  // auto-throttle, LNAV and VNAV, sets the simulator's pace and presses TO/GA.
  void SendThePlanAndTakeOff(const std::vector<PlanPoint>& plan, testkit::SimControl& sim) {
    std::vector<std::string> args = {"-ip", "127.0.0.1", "-mask", "255.0.0.0"};
    args.insert(args.end(), kRoute.begin(), kRoute.end());
    driver = std::make_unique<Process>(PLANDRIVER_PATH, args, dir / "cdu");
    ASSERT_TRUE(driver->WaitForLine("sent leg " + std::to_string(plan.size() - 1) + " " + plan.back().ident, 30s));
    ASSERT_TRUE(WaitUntil([&] { return HubLogHas(*cast, ActiveLine(1, plan[1].ident)); }, 30s)) << cast->HubLog();
    for (int index : {common::VarAutopilotMasterSet, common::VarFlightDirectorSet, common::VarAutothrottleArmSet,
                      common::VarLnavArmed, common::VarVnavArmed})
      Set(index, 1);
    ASSERT_EQ(sim.Ask(std::string("timefactor ") + kTimeFactor), "ok");
    Set(common::VarTogaEngaged, 1);
  }

  int Geti(int index) { return std::atoi(crew->Ask("geti " + std::to_string(index)).c_str()); }
  void Set(int index, int value) {
    EXPECT_EQ(crew->Ask("set " + std::to_string(index) + " " + std::to_string(value)), "ok");
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> crew, driver;
};

TEST_F(FlightE2E, TheHubTakesOffAndFliesEveryLegOfThePlanInOrder) {
  testkit::MakeDirectory(dir / "cdu");
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "cdu/QelData.dat", tools::navdb::DemoDatabase()));
  const std::vector<PlanPoint> plan = PlanPoints(dir / "cdu/QelData.dat");
  ASSERT_EQ(plan.size(), kRoute.size());
  const int lastLeg = static_cast<int>(plan.size()) - 1;

  testkit::SimControl sim(9190);
  SendThePlanAndTakeOff(plan, sim);
  if (HasFatalFailure()) return;

  // The active leg as node 3 sees it, until the hub says the plan has ended.
  std::vector<int> activeLegs;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const int a = Geti(common::VarActiveLeg);
        if (activeLegs.empty() || activeLegs.back() != a) activeLegs.push_back(a);
        return HubLogHas(*cast, "LookForNextLeg() - End of flight plan");
      },
      kFlightTimeout))
      << cast->HubLog();
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarActiveLeg) == -1; }, 10s));
  activeLegs.push_back(-1);

  ASSERT_EQ(sim.Ask("track"), "ok");
  const std::vector<Sample> track = ReadTrack(dir / "sim/track.txt");
  ASSERT_GT(track.size(), 600u);  // simulated seconds

  if (const char* out = std::getenv("QEL_FLIGHT_RECORD_DIR")) {
    std::filesystem::copy_file(dir / "sim/track.txt", std::string(out) + "/track.txt",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream planFile(std::string(out) + "/plan.txt");
    planFile << "# ident latitude longitude altitude-constraint\n";
    for (const PlanPoint& p : plan)
      planFile << p.ident << ' ' << p.latitude << ' ' << p.longitude << ' ' << p.altitude << '\n';
  }

  // Every leg activated in order, once, and the end of the plan said once.
  const std::string log = cast->HubLog();
  size_t at = 0;
  for (int leg = 0; leg <= lastLeg; ++leg) {
    const size_t found = log.find(ActiveLine(leg, plan[size_t(leg)].ident), at);
    ASSERT_NE(found, std::string::npos) << "leg " << leg << "\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("ActivateFlightPoint()", log.find(ActiveLine(lastLeg, "KPUB")) + 1), std::string::npos);
  const size_t end = log.find("LookForNextLeg() - End of flight plan");
  EXPECT_GT(end, at);
  EXPECT_EQ(log.find("LookForNextLeg() - End of flight plan", end + 1), std::string::npos);

  // Node 3 saw the legs rise one by one, then no active leg.
  std::vector<int> seen = activeLegs;
  seen.erase(seen.begin(), std::find_if(seen.begin(), seen.end(), [](int a) { return a >= 0; }));
  ASSERT_GE(seen.size(), 2u);
  for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[seen.size() - 2], lastLeg) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.back(), -1);

  // TO/GA: parked, rolled on the runway, lifted off near its start.
  ASSERT_TRUE(track.front().onGround);
  const auto liftOff = std::find_if(track.begin(), track.end(), [](const Sample& s) { return !s.onGround; });
  ASSERT_NE(liftOff, track.end());
  EXPECT_GT(liftOff->indicated, 120.0);
  EXPECT_LT(
      common::CalcDistance(track.front().latitude, track.front().longitude, liftOff->latitude, liftOff->longitude),
      3.0);
  EXPECT_TRUE(std::none_of(liftOff, track.end(), [](const Sample& s) { return s.onGround; }))
      << "touched down before the end";

  // Every point reached within its radius, in order, at its altitude constraint.
  size_t from = 0;
  std::vector<size_t> reachedAt;
  for (size_t leg = 0; leg < plan.size(); ++leg) {
    const PlanPoint& p = plan[leg];
    const double radius = leg == 0 ? kLeg0ReachNm : kReachNm;
    size_t reached = from;
    while (reached < track.size() &&
           common::CalcDistance(track[reached].latitude, track[reached].longitude, p.latitude, p.longitude) >= radius)
      ++reached;
    ASSERT_LT(reached, track.size()) << p.ident << " never reached";
    if (p.altitude > 0) {
      EXPECT_NEAR(track[reached].altitude, p.altitude, kDeadBandFt)
          << p.ident << " at " << track[reached].seconds << " s";
    }
    from = reached;
    reachedAt.push_back(reached);
  }

  // Turns of more than 60 degrees were flown: the track's heading a minute after each
  // point against a minute before it.
  int bigTurns = 0;
  for (size_t i = 1; i + 1 < reachedAt.size(); ++i) {
    const double before = track[reachedAt[i] > 60 ? reachedAt[i] - 60 : 0].heading;
    const double after = track[std::min(reachedAt[i] + 60, track.size() - 1)].heading;
    bigTurns += std::fabs(common::CalcAngle(before, after)) > 60;
  }
  EXPECT_GE(bigTurns, 2);

  // The hub sent the simulator interface nothing it could not place: orvane names every
  // index, type or entry it does not know.
  std::string orvaneLog = cast->OrvaneLog();
  std::transform(orvaneLog.begin(), orvaneLog.end(), orvaneLog.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(orvaneLog.find("unknown"), std::string::npos) << cast->OrvaneLog();
}

}  // namespace

namespace {

// The simulator's MCP heading writes ("0x07cc 2 LLHH") in order, as whole degrees.
std::vector<int> HeadingWrites(testkit::SimControl& sim) {
  std::vector<int> headings;
  for (const std::string& w : sim.Writes()) {
    unsigned lo = 0, hi = 0;
    if (std::sscanf(w.c_str(), "0x07cc 2 %2x%2x", &lo, &hi) == 2)
      headings.push_back(static_cast<int>(std::lround((hi << 8 | lo) * 360.0 / 65536)) % 360);
  }
  return headings;
}

// In flight the pilot executes the route again with a point put in behind the aircraft: the
// leg being flown goes on. Past that point the pilot asks a direct-to back to it: the
// aircraft turns and flies straight to it, no orbit. A heading the autopilot already holds is
// never sent again.
TEST_F(FlightE2E, ARouteExecutedAgainGoesOnWithItsLegAndADirectToBehindFliesStraightBack) {
  testkit::MakeDirectory(dir / "cdu");
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "cdu/QelData.dat", tools::navdb::DemoDatabase()));
  const std::vector<PlanPoint> plan = PlanPoints(dir / "cdu/QelData.dat");
  const PlanPoint& ramah = plan[2];
  testkit::SimControl sim(9190);
  SendThePlanAndTakeOff(plan, sim);
  if (HasFatalFailure()) return;

  // On the way to RAMAH (leg 2), FALCN is put in before it: RAMAH becomes leg 3 and stays
  // the point being flown, the modes armed.
  ASSERT_TRUE(WaitUntil([&] { return HubLogHas(*cast, ActiveLine(2, "RAMAH")); }, kFlightTimeout)) << cast->HubLog();
  ASSERT_EQ(sim.Ask("clearwrites"), "ok");
  const std::string reroute =
      "route KCOS ADANE/9000A/250S FALCN RAMAH/11000A/280S YODER/11000A DIANE/8000A/250S KPUB/6000A";
  const std::string answer = driver->Ask(reroute);
  ASSERT_TRUE(answer.find("activated version") != std::string::npos || driver->WaitForLine("activated version", 10s))
      << answer;
  ASSERT_TRUE(WaitUntil([&] { return HubLogHas(*cast, "New plan holds the point being flown: leg 3 goes on"); }, 30s))
      << cast->HubLog();
  const size_t resumed = cast->HubLog().find("New plan holds the point being flown");
  EXPECT_EQ(Geti(common::VarLnavArmed), 1);
  EXPECT_EQ(Geti(common::VarVnavArmed), 1);

  // RAMAH reached, YODER (leg 4) active: then a direct-to back to RAMAH, now behind.
  ASSERT_TRUE(WaitUntil([&] { return HubLogHas(*cast, ActiveLine(4, "YODER")); }, kFlightTimeout)) << cast->HubLog();
  const std::string beforeDirect = cast->HubLog();
  EXPECT_EQ(beforeDirect.find("Leg 0 KCOS active", resumed), std::string::npos) << "started over";
  EXPECT_EQ(beforeDirect.find("Leg 2 FALCN active", resumed), std::string::npos) << "turned back to the new point";
  // Asked as the unit asks it (active leg and direct-to), with the simulator paused so the
  // aircraft is where it was when the pilot pressed the key, however slow this machine.
  ASSERT_EQ(sim.Ask("pause on"), "ok");
  ASSERT_EQ(sim.Ask("track"), "ok");
  const double directAt = ReadTrack(dir / "sim/track.txt").back().seconds;
  Set(common::VarActiveLeg, 3);
  Set(common::VarDirectToLeg, 3);
  ASSERT_TRUE(WaitUntil(
      [&] { return cast->HubLog().find(ActiveLine(3, "RAMAH"), beforeDirect.size()) != std::string::npos; }, 30s))
      << cast->HubLog();
  ASSERT_EQ(sim.Ask("pause off"), "ok");
  // Back at RAMAH within a turn and the straight way: a 180-degree turn takes a minute at
  // the standard rate, the way back a few miles; an orbit takes far longer.
  std::vector<Sample> track;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (sim.Ask("track") != "ok") return false;
        track = ReadTrack(dir / "sim/track.txt");
        for (const Sample& s : track)
          if (s.seconds > directAt &&
              common::CalcDistance(s.latitude, s.longitude, ramah.latitude, ramah.longitude) < kReachNm)
            return true;
        return track.back().seconds > directAt + 600;
      },
      kFlightTimeout));
  const auto back = std::find_if(track.begin(), track.end(), [&](const Sample& s) {
    return s.seconds > directAt &&
           common::CalcDistance(s.latitude, s.longitude, ramah.latitude, ramah.longitude) < kReachNm;
  });
  ASSERT_NE(back, track.end()) << "RAMAH not reached again";
  EXPECT_LT(back->seconds - directAt, 240) << "simulated seconds from the direct-to back to RAMAH";

  // Every heading sent differs from the one sent before it.
  const std::vector<int> headings = HeadingWrites(sim);
  ASSERT_FALSE(headings.empty());
  int repeated = 0;
  for (size_t i = 1; i < headings.size(); ++i) repeated += headings[i] == headings[i - 1];
  EXPECT_EQ(repeated, 0) << headings.size() << " heading writes";
}

// The MCP vertical speeds the hub wrote to the simulator, in order.
std::vector<int> VerticalSpeedWrites(testkit::SimControl& sim) {
  std::vector<int> rates;
  for (const std::string& w : sim.Writes()) {
    unsigned lo = 0, hi = 0;
    if (std::sscanf(w.c_str(), "0x07f2 2 %2x%2x", &lo, &hi) == 2)
      rates.push_back(static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo)));
  }
  return rates;
}

// A saved plan whose climbs carry their own rates, loaded on the unit and executed just
// after take-off: each leg is climbed at its own rate, held to the aircraft's limit (the
// B738 profile's 1200 ft/min), not at a fixed rate of the hub's.
TEST_F(FlightE2E, ALegsOwnVerticalSpeedIsFlownWithinTheProfilesLimit) {
  testkit::MakeDirectory(dir / "cdu");
  testkit::MakeDirectory(dir / "cdu/Flight Plans");
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "cdu/QelData.dat", tools::navdb::DemoDatabase()));
  testkit::WriteFile(dir / "cdu/Flight Plans/KCOS KPUB VS.fpf",
                     "id KCOS\n"
                     "id ADANE\nalt 9000\nspeed 250\nvertspd 1000\n"
                     "id RAMAH\nalt 11000\nspeed 280\nvertspd 1500\n"
                     "id YODER\nalt 11000\n"
                     "id DIANE\nalt 8000\nspeed 250\n"
                     "id KPUB\nalt 6000\n");
  const std::vector<PlanPoint> plan = PlanPoints(dir / "cdu/QelData.dat");
  testkit::SimControl sim(9190);
  SendThePlanAndTakeOff(plan, sim);
  if (HasFatalFailure()) return;
  const std::string answer = driver->Ask("load KCOS KPUB VS");
  ASSERT_TRUE(answer.find("activated version") != std::string::npos || driver->WaitForLine("activated version", 10s))
      << answer;
  ASSERT_TRUE(WaitUntil([&] { return HubLogHas(*cast, ActiveLine(3, "YODER")); }, kFlightTimeout)) << cast->HubLog();
  ASSERT_EQ(sim.Ask("track"), "ok");
  const std::vector<Sample> track = ReadTrack(dir / "sim/track.txt");

  // The middle of each climb, away from its start and its level-off: the aircraft's own
  // rate there, and the rates the hub asked of the autopilot.
  struct Case {
    const char* leg;
    double from, to;  // feet
    int rate;         // ft/min
  };
  const Case cases[] = {{"ADANE, 1000 ft/min", 7200, 8400, 1000},
                        {"RAMAH, 1500 ft/min held to 1200", 9400, 10400, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leg);
    std::vector<double> rates;
    for (const Sample& s : track)
      if (!s.onGround && s.altitude > c.from && s.altitude < c.to) rates.push_back(s.verticalSpeed);
    ASSERT_GE(rates.size(), 5u) << "too few track seconds in the climb";
    std::sort(rates.begin(), rates.end());
    EXPECT_NEAR(rates[rates.size() / 2], c.rate, 150);
  }
  const std::vector<int> asked = VerticalSpeedWrites(sim);
  EXPECT_NE(std::find(asked.begin(), asked.end(), 1000), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), 1200), asked.end());
  EXPECT_EQ(std::find(asked.begin(), asked.end(), 1500), asked.end()) << "above the profile's limit";
  EXPECT_EQ(std::find(asked.begin(), asked.end(), 600), asked.end()) << "the old fixed rate";
}

}  // namespace
