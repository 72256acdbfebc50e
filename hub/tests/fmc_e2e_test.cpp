// The real hubkeeper's flight manager over loopback, in a network namespace of the test's
// own: plans forwarded to the navigation displays and the charts, a route flown by
// positions put into the hub, and the program's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <limits>
#include <optional>

#include "common/catalogue.h"
#include "common/messages.h"
#include "common/navmath.h"
#include "common/records.h"
#include "hub/tests/hubpeers.h"
#include "hub/tests/planmessages.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;
using testkit::Datagram;
using testkit::Process;
using testkit::UdpPeer;
using testkit::WaitUntil;

namespace {

using fmctest::PlanMessage;
using fmctest::RouteLeg;

constexpr double kNmPerDegree = EarthRadiusNm * NavPi / 180;

class FmcE2E : public ::testing::Test {
 protected:
  void StartHub(const std::vector<std::string>& args) {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::MakeDirectory(dir / "hub");
    testkit::WriteFile(dir / "hub/QelCom.cfg", "// loopback test hub\nipaddress 127.0.0.1\n");
    hub = std::make_unique<Process>(HUBKEEPER_PATH, args, dir / "hub");
    ASSERT_TRUE(WaitUntil([&] { return HubLog().find("Port Number: 9019") != std::string::npos; }, 20s)) << HubLog();
  }
  void TearDown() override {
    if (hub) {
      hub->Signal(SIGTERM);
      EXPECT_EQ(hub->Wait(20s), 0);
    }
  }
  std::string HubLog() const { return testkit::ReadFile(dir / "hub/QelMgr.log"); }
  bool LogShows(const std::string& line) {
    return WaitUntil([&] { return HubLog().find(line) != std::string::npos; }, 30s);
  }

  std::unique_ptr<UdpPeer> Peer(int16_t node, uint16_t port) { return hubtest::RegisteredPeer(node, port); }

  testkit::ScratchDir dir;
  std::unique_ptr<Process> hub;
};

TEST_F(FmcE2E, EveryPlanMessageReachesBothNavigationDisplaysAndTheChartsAsSent) {
  StartHub({"-nochk"});
  auto navRight = Peer(NodeNavRight, 9020);
  auto navLeft = Peer(NodeNavLeft, 9021);
  auto charts = Peer(NodeCharts, 9036);
  UdpPeer unit(9044);
  unit.AnswerRegistrations(false);

  const FlightPlanLeg leg0 = RouteLeg(0);
  const FlightPlanLeg past = RouteLeg(3);
  FlightPlanLeg unsound = RouteLeg(1);
  unsound.Latitude = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<uint8_t>> sent = {
      PlanMessage(3, 1, &leg0),                // taken
      PlanMessage(3, 1, nullptr),              // a header of three without its leg: refused
      PlanMessage(3, 1, &past),                // LegNumber equal to LegCount: refused
      PlanMessage(3, 1, &leg0, size_t{60}),    // a size no plan message has: refused
      PlanMessage(3, 1, &unsound),             // a position that is none: refused
      PlanMessage(3, 1, &leg0, size_t{1200}),  // too big to be a plan: dropped, not forwarded
      PlanMessage(2, 2, &leg0),                // taken, and the last
  };
  for (const auto& m : sent) unit.Send(9019, m);
  const std::vector<size_t> forwarded = {0, 1, 2, 3, 4, 6};

  for (auto* peer : {navRight.get(), navLeft.get(), charts.get()}) {
    auto plans = [&] {
      std::vector<Datagram> got;
      for (const Datagram& d : peer->Received())
        if (d.Is(MsgClassData, MsgTypeFlightPlan)) got.push_back(d);
      return got;
    };
    ASSERT_TRUE(WaitUntil([&] { return plans().size() >= forwarded.size(); }, 30s)) << plans().size();
    ASSERT_TRUE(peer->WaitFor(
        [&](const Datagram& d) {
          return d.Is(MsgClassData, MsgTypeFlightPlan) && d.bytes.size() == sent.back().size() &&
                 std::equal(d.bytes.begin() + 36, d.bytes.end(), sent.back().begin() + 36);
        },
        30s));
    const std::vector<Datagram> got = plans();
    ASSERT_EQ(got.size(), forwarded.size());
    for (size_t i = 0; i < forwarded.size(); ++i) {
      const std::vector<uint8_t>& original = sent[forwarded[i]];
      const Datagram* copy = nullptr;
      for (const Datagram& d : got)
        if (d.bytes.size() == original.size() && std::equal(d.bytes.begin() + 36, d.bytes.end(), original.begin() + 36))
          copy = &d;
      ASSERT_NE(copy, nullptr) << "message " << forwarded[i];
      const MsgHeader h = copy->header(), o = testkit::Datagram{original, {}, 0, {}}.header();
      EXPECT_EQ(h.From, NodeHub);
      EXPECT_EQ(h.MsgClass, o.MsgClass);
      EXPECT_EQ(h.MsgType, o.MsgType);
      EXPECT_EQ(h.Count, o.Count);
      EXPECT_EQ(h.Length, o.Length);
      EXPECT_EQ(h.Version, ProtocolVersion);
    }
  }
  const std::string log = HubLog();
  for (const char* line :
       {"GetUdpMsg() - Invalid data byte size for flight plan message\n",
        "GetUdpMsg() - Invalid leg number received in flight plan leg\n", "GetUDPMsg() - Flight Plan size mismatch\n",
        "GetUdpMsg() - Unsound position or constraint in flight plan leg 1; leg dropped\n",
        "ReadUdpMsg() - Flight plan of 1236 bytes dropped\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
}

TEST_F(FmcE2E, TheHubFliesARouteAtTheSimulatorsPace) {
  StartHub({"-nochk", "-timefactor", "20"});
  UdpPeer unit(9044), maint(9041);
  unit.AnswerRegistrations(false);
  maint.AnswerRegistrations(false);
  auto putAircraft = [&](double lat) {
    maint.Send(9019, testkit::WithFrom(
                         testkit::UpdateBuilder{}.Double(VarLatitude, lat).Double(VarLongitude, -105).Build(), 9));
  };
  putAircraft(30);
  for (int n = 0; n < 3; ++n) {
    const FlightPlanLeg leg = RouteLeg(n);
    unit.Send(9019, PlanMessage(3, 0, &leg));
  }
  ASSERT_TRUE(LogShows("ActivateFlightPoint() - Leg 0 WP0 active\n")) << HubLog();
  for (int n = 0; n < 2; ++n) {
    putAircraft(RouteLeg(n).Latitude - 1 / kNmPerDegree);
    ASSERT_TRUE(
        LogShows("ActivateFlightPoint() - Leg " + std::to_string(n + 1) + " WP" + std::to_string(n + 1) + " active\n"))
        << HubLog();
  }
  putAircraft(RouteLeg(2).Latitude);
  ASSERT_TRUE(LogShows("LookForNextLeg() - End of flight plan\n")) << HubLog();
}

TEST(HubkeeperOptionsTest, EveryArgumentIsReadAndABadTimeFactorEndsTheProgram) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> logLine;  // nullopt: exit 2 with the message on stderr
  };
  const std::vector<Case> cases = {
      {{"-timefactor", "0"}, {}},
      {{"-timefactor", "101"}, {}},
      {{"-timefactor", "abc"}, {}},
      {{"-timefactor", "5x"}, {}},
      {{"-timefactor", "nan"}, {}},
      {{"-nochk", "-timefactor"}, {}},
      {{}, "Will Check for newer versions\n"},
      {{"-timefactor", "100"}, "Will Check for newer versions\n"},
      {{"-bogus", "-timefactor", "2.5", "-nochk"}, "Not checking for newer versions\n"},
      {{"-bogus", "-timefactor", "1"}, "Unidentified command line argument: -bogus\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    testkit::ScratchDir dir;
    testkit::WriteFile(dir / "QelCom.cfg", "ipaddress 127.0.0.1\n");
    Process hub(HUBKEEPER_PATH, c.args, dir.path());
    if (!c.logLine) {
      EXPECT_EQ(hub.Wait(20s), 2);
      EXPECT_NE(testkit::ReadFile(dir / "stderr.txt").find("-timefactor needs a number from 1 to 100"),
                std::string::npos);
      continue;
    }
    EXPECT_TRUE(WaitUntil(
        [&] { return testkit::ReadFile(dir / "QelMgr.log").find("Port Number: 9019") != std::string::npos; }, 20s));
    EXPECT_NE(testkit::ReadFile(dir / "QelMgr.log").find(*c.logLine), std::string::npos);
    hub.Signal(SIGTERM);
    EXPECT_EQ(hub.Wait(20s), 0);
  }
}

}  // namespace
