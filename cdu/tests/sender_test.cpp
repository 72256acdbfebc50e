// The unit's plan sending: the bytes of one FlightPlan message as the hub receives them, and
// the sending thread on a stepped clock against a fake hub over loopback, in a network
// namespace of the test's own.
#include "cdu/sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "cdu/tools/driver.h"
#include "common/catalogue.h"
#include "common/navdata.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace cdu {
namespace {

using namespace std::chrono_literals;
using testkit::Datagram;

constexpr uint16_t kCduPort = 9035;

// Virtual time for the sending thread: its sleeps advance the clock, but only as far as the
// test allows; RunTo returns once the thread waits to go past that point, so everything it
// does before then has been done.
class SteppedClock {
 public:
  static constexpr int64_t kEpochSeconds = 1'800'000'000;

  struct Sent {
    int64_t atMs;
    int leg;
    int version;
    int result;
  };

  SenderTiming Timing() {
    SenderTiming t;
    t.now = [this] {
      std::lock_guard lock(m_);
      return kEpochSeconds + now_ / 1000;
    };
    t.sleep = [this](std::chrono::milliseconds d, std::stop_token) {
      std::unique_lock lock(m_);
      target_ = now_ + d.count();
      waiting_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_ || target_ <= allowed_; });
      waiting_ = false;
      now_ = target_;
    };
    t.sent = [this](const common::FlightPlanLeg& leg, int result) {
      std::lock_guard lock(m_);
      sent_.push_back({now_, leg.LegNumber, leg.VersionStamp, result});
    };
    return t;
  }

  void RunTo(int64_t ms) {
    std::unique_lock lock(m_);
    allowed_ = ms;
    cv_.notify_all();
    ASSERT_TRUE(cv_.wait_for(lock, 20s, [&] { return waiting_ && target_ > allowed_; }));
  }
  void Release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  int64_t NowMs() {
    std::lock_guard lock(m_);
    return now_;
  }
  std::vector<Sent> SentLegs() {
    std::lock_guard lock(m_);
    return sent_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int64_t now_ = 0, allowed_ = 0, target_ = 0;
  bool waiting_ = false, released_ = false;
  std::vector<Sent> sent_;
};

// The sending thread on a stepped clock; stopped and joined at the end of the scope.
struct SenderRun {
  SteppedClock clock;
  std::jthread thread;
  SenderRun() : thread(SendFlightPlanThread, clock.Timing()) {}
  ~SenderRun() {
    thread.request_stop();
    clock.Release();
  }
};

// The legs that went out (the link said sent) from `fromMs` on.
std::vector<SteppedClock::Sent> SentFrom(SteppedClock& clock, int64_t fromMs) {
  std::vector<SteppedClock::Sent> out;
  for (const auto& s : clock.SentLegs())
    if (s.atMs >= fromMs && s.result == 0) out.push_back(s);
  return out;
}

std::vector<Datagram> PlanMessages(const testkit::UdpPeer& hub) {
  std::vector<Datagram> out;
  for (const Datagram& d : hub.Received())
    if (d.Is(1, 10)) out.push_back(d);
  return out;
}

common::FlightPlanHeader PlanHead(const Datagram& d) {
  common::FlightPlanHeader h{};
  if (d.bytes.size() >= 48) std::memcpy(&h, d.bytes.data() + 36, sizeof h);
  return h;
}
common::FlightPlanLeg PlanLeg(const Datagram& d) {
  common::FlightPlanLeg leg{};
  if (d.bytes.size() >= 136) std::memcpy(&leg, d.bytes.data() + 48, sizeof leg);
  return leg;
}

// The demo database, loaded as the unit loads it.
void LoadDemoDatabase(const testkit::ScratchDir& dir) {
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "QelData.dat", tools::navdb::DemoDatabase()));
  std::FILE* f = std::fopen((dir / "QelData.dat").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(common::ReadNavData(f, common::NavData).exitCode, 0);
  std::fclose(f);
}

const std::vector<std::string> kRoute = {"KCOS", "ADANE", "EXTON", "FQF", "KDEN"};

// The demo database and a five-leg route, not yet activated.
void PrepareRoute(const testkit::ScratchDir& dir) {
  RegisterCduLock();
  ResetFlightPlan(true);
  LoadDemoDatabase(dir);
  std::string error;
  ASSERT_TRUE(BuildRoute(kRoute, error)) << error;
  ASSERT_EQ(TheUnit().plan.Header.LegCount, 5);
}

// A unit on the fake hub with the route.
void StartUnit(testkit::UdpPeer& hub, const testkit::ScratchDir& dir) {
  ASSERT_TRUE(testkit::ConnectNode(hub, common::NodeCdu, kCduPort));
  PrepareRoute(dir);
}

// A unit with the route whose link is up but has no answer from the hub yet.
void StartUnlinkedUnit(testkit::FakeHub& hub, const testkit::ScratchDir& dir) {
  hub.AnswerRegistrations(false);
  common::UdpSettings udp;
  udp.nodeId = common::NodeCdu;
  udp.monitorPort = kCduPort;
  udp.ip = "127.0.0.1";
  udp.mask = "255.0.0.0";
  ASSERT_EQ(common::InitUdp(udp), 0);
  PrepareRoute(dir);
}

// Runs the thread to `ms`, keeping the link alive on the way.
void RunTo(SenderRun& run, testkit::UdpPeer& hub, int64_t ms) {
  hub.SendKeepAlive(kCduPort);
  run.clock.RunTo(ms);
}

// Checks that `legs` are whole plans of `count` legs of `version`, in order.
void ExpectWholePlans(const std::vector<SteppedClock::Sent>& legs, int count, int version) {
  ASSERT_FALSE(legs.empty());
  ASSERT_EQ(legs.size() % size_t(count), 0u);
  for (size_t i = 0; i < legs.size(); ++i) {
    EXPECT_EQ(legs[i].leg, int(i % size_t(count))) << i;
    EXPECT_EQ(legs[i].version, version) << i;
  }
}

// Runs `body` in a child process in a network namespace of its own, with a scratch folder
// and the fake hub.
void WithFakeHub(const std::function<void(testkit::ScratchDir&, testkit::FakeHub&)>& body) {
  testkit::RunIsolated([&] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    testkit::FakeHub hub;
    body(dir, hub);
  });
}

TEST(CduSendLeg, TheHubReceivesTheLegMessageByteForByte) {
  WithFakeHub([](testkit::ScratchDir&, testkit::FakeHub& hub) {
    ASSERT_TRUE(testkit::ConnectNode(hub, common::NodeCdu, kCduPort));
    common::FlightPlanRecord& plan = TheUnit().plan;
    std::memset(&plan, 0, sizeof plan);
    plan.Header = {5, 3, 1, 1, {0, 0}};
    common::FlightPlanLeg& leg = plan.Legs[1];
    leg.Latitude = 38.9437;
    leg.Longitude = -104.6339;
    leg.SpeedConstraint = 250;
    leg.AltitudeConstraint = 11000;
    leg.CourseToNext = 12.5f;
    leg.DistanceToNext = 30.25f;
    leg.VersionStamp = 3;
    leg.LegTime = -1;
    leg.LegNumber = 1;
    leg.Adf1 = 3380;
    leg.Adf2 = -1;
    leg.Nav1 = 11250;
    leg.Nav2 = -1;
    leg.Com1 = 11890;
    leg.Com2 = 0;
    leg.VerticalSpeed = -1500;
    leg.Obs1 = 90;
    leg.Obs2 = -1;
    leg.PointKind = 1;
    std::strcpy(leg.Ident, "COS");
    std::strcpy(leg.Name1, "PUEBLO");
    std::strcpy(leg.Name2, "CO");
    SenderTiming timing = RealTiming();
    ASSERT_EQ(SendFlightPlanLeg(1, timing), 0);

    const std::array<uint8_t, 136> golden = {
        0x01, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0xa4, 0x75, 0x00, 0x00,  //
        0x18, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,  //
        0x1b, 0x9e, 0x5e, 0x29, 0xcb, 0x78, 0x43, 0x40, 0xcd, 0x3b, 0x4e, 0xd1, 0x91, 0x28, 0x5a, 0xc0,  //
        0x00, 0x00, 0x7a, 0x43, 0x00, 0xe0, 0x2b, 0x46, 0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0xf2, 0x41,  //
        0x03, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x34, 0x0d, 0xff, 0xff, 0xf2, 0x2b,  //
        0xff, 0xff, 0x72, 0x2e, 0x00, 0x00, 0x24, 0xfa, 0x5a, 0x00, 0xff, 0xff, 0x01, 0x00, 0x43, 0x4f,  //
        0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x55, 0x45, 0x42, 0x4c, 0x4f, 0x00, 0x43,  //
        0x4f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    auto got = hub.WaitFor([](const Datagram& d) { return d.Is(1, 10); }, 5s);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->bytes.size(), 136u);
    // The serial is the link's next one, whatever the link sent before.
    const int32_t serial = got->header().Serial;
    EXPECT_GE(serial, 0);
    EXPECT_LT(serial, 1000);
    std::vector<uint8_t> expected(golden.begin(), golden.end());
    std::memcpy(expected.data() + 8, &serial, 4);
    EXPECT_EQ(got->bytes, expected);
  });
}

TEST(CduSendThread, ExecSendsThePlanWithinASecondThenEveryElevenToTwelve) {
  WithFakeHub([](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
    StartUnit(hub, dir);
    SenderRun run;
    // A route that is not activated is not sent.
    RunTo(run, hub, 3000);
    EXPECT_TRUE(SentFrom(run.clock, 0).empty());
    EXPECT_TRUE(PlanMessages(hub).empty());

    const int64_t exec = run.clock.NowMs();
    const int version = ActivateRoute();
    EXPECT_EQ(version, 0);  // the first EXEC of a run
    RunTo(run, hub, exec + 1100);
    auto first = SentFrom(run.clock, exec);
    ExpectWholePlans(first, 5, version);
    EXPECT_LE(first.back().atMs - exec, 1100);
    // On the wire: five messages of 136 bytes, in order, all of the new version.
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() == 5; }, 5s));
    const auto wire = PlanMessages(hub);
    for (size_t i = 0; i < wire.size(); ++i) {
      EXPECT_EQ(wire[i].bytes.size(), 136u);
      EXPECT_EQ(wire[i].header().From, common::NodeCdu);
      EXPECT_EQ(wire[i].header().Count, 1);
      EXPECT_EQ(PlanHead(wire[i]).LegCount, 5);
      EXPECT_EQ(PlanHead(wire[i]).PlanVersion, version);
      EXPECT_EQ(PlanHead(wire[i]).HasRoute, 1);
      EXPECT_EQ(PlanHead(wire[i]).Activated, 1);
      EXPECT_EQ(PlanLeg(wire[i]).LegNumber, int(i));
      EXPECT_STREQ(PlanLeg(wire[i]).Ident, kRoute[i].c_str());
    }

    // The same plan again every 11 to 12 s, on a clock that the version change did not restart.
    for (int64_t t = exec + 5000; t <= exec + 60000; t += 5000) RunTo(run, hub, t);
    const auto all = SentFrom(run.clock, exec);
    ExpectWholePlans(all, 5, version);
    std::vector<int64_t> starts;
    for (const auto& s : all)
      if (s.leg == 0) starts.push_back(s.atMs);
    ASSERT_GE(starts.size(), 5u);
    for (size_t i = 2; i < starts.size(); ++i) {
      EXPECT_GE(starts[i] - starts[i - 1], 11000) << i;
      EXPECT_LE(starts[i] - starts[i - 1], 12100) << i;
    }
    EXPECT_LE(starts[1] - starts[0], 12100);
  });
}

TEST(CduSendThread, AnInsertStopsTheResendsUntilTheNextExec) {
  WithFakeHub([](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
    StartUnit(hub, dir);
    SenderRun run;
    RunTo(run, hub, 2000);
    ActivateRoute();
    RunTo(run, hub, 4000);
    ASSERT_EQ(SentFrom(run.clock, 0).size(), 5u);

    const int64_t insert = run.clock.NowMs();
    const auto point = FindNavPoint("JASPR");
    ASSERT_TRUE(point);
    ASSERT_TRUE(AddWayPoint(3, *point));
    EXPECT_EQ(TheUnit().plan.Header.Activated, 0);
    for (int64_t t = insert + 5000; t <= insert + 30000; t += 5000) RunTo(run, hub, t);
    EXPECT_TRUE(SentFrom(run.clock, insert).empty());

    const int64_t exec = run.clock.NowMs();
    const int version = ActivateRoute();
    EXPECT_EQ(version, 1);
    RunTo(run, hub, exec + 1100);
    ExpectWholePlans(SentFrom(run.clock, exec), 6, version);
  });
}

// FP CLEAR reaches the hub as the plan message without a leg: LegCount 0 under the clear's
// own version, which empties the hub's plan and the displays'. It is sent within a second and
// again with the timed resends, so a hub that missed it still hears it; no leg goes out.
TEST(CduSendThread, AClearedPlanGoesOutAsAnEmptyPlanOfItsOwnVersion) {
  WithFakeHub([](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
    StartUnit(hub, dir);
    SenderRun run;
    RunTo(run, hub, 2000);
    ActivateRoute();
    RunTo(run, hub, 4000);
    ASSERT_EQ(SentFrom(run.clock, 0).size(), 5u);
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() == 5; }, 5s));
    hub.ClearReceived();
    const int64_t clear = run.clock.NowMs();
    ClearFlightPlan();
    EXPECT_EQ(TheUnit().MessageLine, "FP CLEARED");
    EXPECT_EQ(TheUnit().plan.Header.PlanVersion, 1);
    RunTo(run, hub, clear + 1100);
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() == 1; }, 5s));
    const Datagram empty = PlanMessages(hub).front();
    EXPECT_EQ(empty.bytes.size(), 48u);
    EXPECT_EQ(empty.header().From, common::NodeCdu);
    EXPECT_EQ(empty.header().Count, 1);
    EXPECT_EQ(PlanHead(empty).LegCount, 0);
    EXPECT_EQ(PlanHead(empty).PlanVersion, 1);
    EXPECT_EQ(PlanHead(empty).HasRoute, 0);
    EXPECT_EQ(PlanHead(empty).Activated, 0);

    for (int64_t t = clear + 5000; t <= clear + 30000; t += 5000) RunTo(run, hub, t);
    EXPECT_EQ(run.clock.SentLegs().size(), 5u);  // no leg was handed to the link since
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() >= 3; }, 5s));
    for (const Datagram& d : PlanMessages(hub)) {
      EXPECT_EQ(d.bytes.size(), 48u);
      EXPECT_EQ(PlanHead(d).PlanVersion, 1);
    }

    // A new origin starts a plan of its own: nothing goes out until it is executed.
    hub.ClearReceived();
    TheUnit().Scratchpad = "KCOS";
    ProcessOrigin();
    for (int64_t t = clear + 35000; t <= clear + 60000; t += 5000) RunTo(run, hub, t);
    // A later update marks the end: the link keeps the order of one node's datagrams.
    common::SetCRi(common::VarCduSelectedLeg, 3);
    ASSERT_TRUE(testkit::WaitUntil(
        [&] { return !testkit::IntUpdates(hub, common::VarCduSelectedLeg, common::NodeCdu).empty(); }, 5s));
    EXPECT_TRUE(PlanMessages(hub).empty());
  });
}

TEST(CduSendThread, WithoutAHubAtExecThePlanGoesAtTheFirstTimedResendAfterConnecting) {
  WithFakeHub([](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
    ASSERT_NO_FATAL_FAILURE(StartUnlinkedUnit(hub, dir));

    SenderRun run;
    run.clock.RunTo(2000);
    const int version = ActivateRoute();
    run.clock.RunTo(20000);
    // Handed to the link and lost; the version counts as sent.
    EXPECT_TRUE(SentFrom(run.clock, 0).empty());
    EXPECT_FALSE(run.clock.SentLegs().empty());

    hub.SendAddress(kCduPort);
    ASSERT_TRUE(testkit::WaitUntil([] { return common::ConnectedFlag.load(); }, 5s));
    const int64_t connected = run.clock.NowMs();
    for (int64_t t = connected + 4000; t <= connected + 24000; t += 4000) RunTo(run, hub, t);
    const auto sent = SentFrom(run.clock, connected);
    ExpectWholePlans(sent, 5, version);
    // The first plan out is a timed resend: 11 to 12 s after the last timed pass.
    std::vector<int64_t> tries;
    for (const auto& s : run.clock.SentLegs())
      if (s.leg == 0) tries.push_back(s.atMs);
    const auto firstOut = std::find(tries.begin(), tries.end(), sent.front().atMs);
    ASSERT_NE(firstOut, tries.begin());
    EXPECT_GE(*firstOut - *(firstOut - 1), 11000);
    EXPECT_LE(*firstOut - *(firstOut - 1), 12100);
    EXPECT_LE(sent.front().atMs - connected, 12100);
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() >= 5; }, 5s));
  });
}

// The plan page of a navigation display draws nothing until the hub holds
// VarFlightPlanActivated, so an EXEC made before the hub answered must still reach it, once.
TEST(CduActivation, TheHubIsToldOfAnExecOnceWhetherOrNotItWasLinkedAtTheTime) {
  for (const bool linkedAtExec : {true, false}) {
    SCOPED_TRACE(linkedAtExec ? "linked at EXEC" : "not linked at EXEC");
    WithFakeHub([&](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
      if (linkedAtExec) {
        ASSERT_NO_FATAL_FAILURE(StartUnit(hub, dir));
      } else {
        ASSERT_NO_FATAL_FAILURE(StartUnlinkedUnit(hub, dir));
      }
      ActivateRoute();
      SendPendingActivation();  // linked: already told; not linked: no hub to tell yet
      if (!linkedAtExec) {
        hub.SendAddress(kCduPort);
        ASSERT_TRUE(testkit::WaitUntil([] { return common::ConnectedFlag.load(); }, 5s));
      }
      SendPendingActivation();
      SendPendingActivation();
      // A later update marks the end: the link keeps the order of one node's datagrams.
      common::SetCRi(common::VarCduSelectedLeg, 3);
      ASSERT_TRUE(testkit::WaitUntil(
          [&] { return !testkit::IntUpdates(hub, common::VarCduSelectedLeg, common::NodeCdu).empty(); }, 5s));
      EXPECT_EQ(testkit::IntUpdates(hub, common::VarFlightPlanActivated, common::NodeCdu), std::vector<int>{1});
    });
  }
}

TEST(CduSendThread, AnAdfEnteredInKilohertzGoesOutInTenthsOfAKilohertz) {
  WithFakeHub([](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
    ASSERT_TRUE(testkit::ConnectNode(hub, common::NodeCdu, kCduPort));
    RegisterCduLock();
    ResetFlightPlan(true);
    LoadDemoDatabase(dir);
    // A plan file keeps kHz; the plan in memory and the wire carry kHz x 10.
    testkit::MakeDirectory(dir / kPlanFolder);
    testkit::WriteFile(dir / "Flight Plans/KCOS KDEN STD.fpf",
                       "id KCOS\nadf1 338\nadf2 1750\nid GLN\nadf1 190\nid KDEN\n");
    TheUnit().Scratchpad = "KCOS KDEN STD";
    LoadCoRoute();
    ASSERT_EQ(TheUnit().MessageLine, "LOADED");
    SenderRun run;
    RunTo(run, hub, 2000);
    ActivateRoute();
    RunTo(run, hub, 3100);
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() == 3; }, 5s));
    const auto wire = PlanMessages(hub);
    EXPECT_EQ(PlanLeg(wire[0]).Adf1, 3380);
    EXPECT_EQ(PlanLeg(wire[0]).Adf2, 17500);
    EXPECT_EQ(PlanLeg(wire[1]).Adf1, 1900);
    EXPECT_EQ(PlanLeg(wire[2]).Adf1, 0);  // none
  });
}

TEST(CduSendThread, PlanMessagesAndVariableUpdatesShareOneSerialSequence) {
  WithFakeHub([](testkit::ScratchDir& dir, testkit::FakeHub& hub) {
    StartUnit(hub, dir);
    hub.ClearReceived();
    SenderRun run;
    RunTo(run, hub, 2000);
    ActivateRoute();  // sets VarFlightPlanActivated through the hub
    RunTo(run, hub, 3500);
    common::SetCRi(common::VarCduSelectedLeg, 2);
    RunTo(run, hub, 20000);
    common::SetCRi(common::VarCduSelectedLeg, -1);
    ASSERT_TRUE(testkit::WaitUntil([&] { return PlanMessages(hub).size() >= 10; }, 5s));
    ASSERT_TRUE(
        testkit::WaitUntil([&] { return testkit::IntUpdates(hub, common::VarCduSelectedLeg, 24).size() == 2; }, 5s));
    // Every message of the unit, whichever thread sent it, takes the next serial.
    std::vector<int32_t> serials;
    for (const Datagram& d : hub.Received())
      if (d.header().From == common::NodeCdu) serials.push_back(d.header().Serial);
    std::sort(serials.begin(), serials.end());
    ASSERT_GE(serials.size(), 13u);
    for (size_t i = 1; i < serials.size(); ++i) EXPECT_EQ(serials[i], serials[i - 1] + 1) << i;
    EXPECT_EQ(testkit::IntUpdates(hub, common::VarFlightPlanActivated, 24), std::vector<int>{1});
  });
}

TEST(CduDriverRoute, ConstraintsAreTypedOnTheirRowsAndABadOneNamesItsPoint) {
  testkit::ScratchDir dir;
  RegisterCduLock();
  LoadDemoDatabase(dir);
  struct Case {
    std::vector<std::string> route;
    bool built;
    std::vector<std::pair<float, float>> altitudeAndSpeed;  // per leg, when built
    const char* error;                                      // part of the reason, when not
  };
  const Case cases[] = {
      {{"KCOS", "FQF/11000A/250S", "KDEN/6000A"}, true, {{0, 0}, {11000, 250}, {6000, 0}}, ""},
      {{"KCOS/7000A", "ADANE", "EXTON/180S", "KDEN"}, true, {{7000, 0}, {0, 0}, {0, 180}, {0, 0}}, ""},
      {{"KCOS", "FQF/11000", "KDEN"}, false, {}, "FQF/11000: bad constraint \"11000\""},
      {{"KCOS", "FQF/A", "KDEN"}, false, {}, "FQF/A: bad constraint"},
      {{"KCOS", "FQF/", "KDEN"}, false, {}, "FQF/: bad constraint"},
  };
  for (const Case& c : cases) {
    ResetFlightPlan(true);
    std::string error;
    EXPECT_EQ(BuildRoute(c.route, error), c.built) << c.route[1] << ": " << error;
    if (!c.built) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(TheUnit().Scratchpad.empty());
      continue;
    }
    const common::FlightPlanRecord& plan = TheUnit().plan;
    ASSERT_EQ(plan.Header.LegCount, int(c.altitudeAndSpeed.size()));
    for (size_t i = 0; i < c.altitudeAndSpeed.size(); ++i) {
      EXPECT_EQ(plan.Legs[i].AltitudeConstraint, c.altitudeAndSpeed[i].first) << c.route[i];
      EXPECT_EQ(plan.Legs[i].SpeedConstraint, c.altitudeAndSpeed[i].second) << c.route[i];
    }
  }
}

}  // namespace
}  // namespace cdu
