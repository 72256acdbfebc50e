// The real hubkeeper's flight manager over loopback, in a network namespace of the test's
// own: plans forwarded to the navigation displays and the charts, a route flown by
// positions put into the hub, and the program's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

TEST_F(FmcE2E, EveryPlanMessageReachesTheConnectedDisplaysAndTheChartsAsSent) {
  StartHub({"-nochk"});
  auto navRight = Peer(NodeNavRight, 9020);
  auto navLeft = Peer(NodeNavLeft, 9021);
  auto charts = Peer(NodeCharts, 9036);
  auto unit = Peer(NodeCdu, 9044);  // the hub takes a node's plans only from where it registered

  // The left display goes silent until the hub's watchdog drops it; the others keep alive.
  const auto keepAlive = [](UdpPeer& peer, int16_t node, uint16_t port) {
    const std::string text = " 127.0.0.1 " + std::to_string(port) + " 1 0";
    peer.Send(9019, testkit::WithFrom(testkit::MakeMessage(MsgClassControl, MsgTypeKeepAlive, text.data(), text.size()),
                                      node));
  };
  const std::string dropped = "Component Nav Left is disconnected\n";
  for (const auto start = std::chrono::steady_clock::now(); HubLog().find(dropped) == std::string::npos;) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, 60s) << HubLog();
    keepAlive(*navRight, NodeNavRight, 9020);
    keepAlive(*charts, NodeCharts, 9036);
    WaitUntil([&] { return HubLog().find(dropped) != std::string::npos; }, 2s);
  }
  ASSERT_EQ(HubLog().find("Component Nav Right is disconnected"), std::string::npos) << HubLog();
  ASSERT_EQ(HubLog().find("Component Charts 1 is disconnected"), std::string::npos) << HubLog();

  const FlightPlanLeg leg0 = RouteLeg(0);
  const FlightPlanLeg past = RouteLeg(3);
  FlightPlanLeg unsound = RouteLeg(1);
  unsound.Latitude = std::numeric_limits<double>::quiet_NaN();
  struct Sent {
    std::vector<uint8_t> bytes;
    bool forwarded;
  };
  std::vector<Sent> sent = {
      {PlanMessage(3, 1, &leg0), true},                // taken
      {PlanMessage(3, 1, nullptr), true},              // a header of three without its leg: refused
      {PlanMessage(3, 1, &past), true},                // LegNumber equal to LegCount: refused
      {PlanMessage(3, 1, &leg0, size_t{60}), true},    // a size no plan message has: refused
      {PlanMessage(3, 1, &unsound), true},             // a position that is none: refused
      {PlanMessage(3, 1, &leg0, size_t{963}), true},   // 999 bytes: refused, still forwarded
      {PlanMessage(3, 1, &leg0, size_t{964}), false},  // 1000 bytes: too big to be a plan, dropped
      {PlanMessage(3, 1, &leg0, size_t{1200}), false},
      {PlanMessage(2, 2, &leg0), true},  // taken, and the last
  };
  // Every header field the hub must carry over differs from message to message.
  for (size_t i = 0; i < sent.size(); ++i) {
    MsgHeader h = Datagram{sent[i].bytes, {}, 0, {}}.header();
    h.Serial = static_cast<int32_t>(i + 1);
    h.Capacity = static_cast<int32_t>(100 + i);
    h.SenderStatus = static_cast<int32_t>(200 + i);
    h.To = 77;
    std::memcpy(sent[i].bytes.data(), &h, sizeof h);
  }
  ASSERT_EQ(sent[5].bytes.size(), 999u);
  ASSERT_EQ(sent[6].bytes.size(), 1000u);
  for (const Sent& m : sent) unit->Send(9019, m.bytes);
  const size_t forwarded =
      static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const Sent& m) { return m.forwarded; }));

  for (const auto& [peer, node] : {std::pair{navRight.get(), NodeNavRight}, std::pair{charts.get(), NodeCharts}}) {
    SCOPED_TRACE("node " + std::to_string(node));
    auto plans = [peer] {
      std::vector<Datagram> got;
      for (const Datagram& d : peer->Received())
        if (d.Is(MsgClassData, MsgTypeFlightPlan)) got.push_back(d);
      return got;
    };
    // One socket to one peer keeps its order: once the last has come, every earlier copy has.
    const int32_t lastCapacity = Datagram{sent.back().bytes, {}, 0, {}}.header().Capacity;
    ASSERT_TRUE(peer->WaitFor(
        [&](const Datagram& d) { return d.Is(MsgClassData, MsgTypeFlightPlan) && d.header().Capacity == lastCapacity; },
        30s));
    const std::vector<Datagram> got = plans();
    ASSERT_EQ(got.size(), forwarded);
    std::optional<int32_t> lastSerial;
    for (const Sent& m : sent) {
      const MsgHeader o = Datagram{m.bytes, {}, 0, {}}.header();
      const auto copy =
          std::find_if(got.begin(), got.end(), [&](const Datagram& d) { return d.header().Capacity == o.Capacity; });
      SCOPED_TRACE("message of " + std::to_string(m.bytes.size()) + " bytes, capacity " + std::to_string(o.Capacity));
      ASSERT_EQ(copy != got.end(), m.forwarded);
      if (!m.forwarded) continue;
      // The copy is the datagram as sent, From the hub, with the hub's serial, version and
      // addressee for this node.
      const MsgHeader h = copy->header();
      MsgHeader expected = o;
      expected.From = NodeHub;
      expected.To = node;
      expected.Version = ProtocolVersion;
      expected.Serial = h.Serial;
      std::vector<uint8_t> bytes = m.bytes;
      std::memcpy(bytes.data(), &expected, sizeof expected);
      EXPECT_EQ(copy->bytes, bytes);
      // The hub numbers what it sends each node: the copies are numbered in the order sent.
      if (lastSerial) {
        EXPECT_GT(h.Serial, *lastSerial);
      }
      lastSerial = h.Serial;
    }
  }
  // A node no longer connected gets no copy.
  for (const Datagram& d : navLeft->Received()) EXPECT_FALSE(d.Is(MsgClassData, MsgTypeFlightPlan));

  const std::string log = HubLog();
  const std::pair<const char*, size_t> lines[] = {
      {"GetUdpMsg() - Invalid data byte size for flight plan message\n", 1},
      {"GetUdpMsg() - Invalid leg number received in flight plan leg\n", 1},
      {"GetUDPMsg() - Flight Plan size mismatch\n", 2},
      {"GetUdpMsg() - Unsound position or constraint in flight plan leg 1; leg dropped\n", 1},
      {"ReadUdpMsg() - Flight plan of 1000 bytes dropped\n", 1},
      {"ReadUdpMsg() - Flight plan of 1236 bytes dropped\n", 1},
      {"ReadUdpMsg() - Flight plan of 999 bytes dropped\n", 0},
  };
  for (const auto& [line, count] : lines) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    EXPECT_EQ(n, count) << line << log;
  }
}

TEST_F(FmcE2E, TheHubFliesARouteAtTheSimulatorsPace) {
  StartHub({"-nochk", "-timefactor", "20"});
  auto unit = Peer(NodeCdu, 9044);
  auto maint = Peer(9, 9041);
  auto putAircraft = [&](double lat) {
    maint->Send(9019, testkit::WithFrom(
                          testkit::UpdateBuilder{}.Double(VarLatitude, lat).Double(VarLongitude, -105).Build(), 9));
  };
  putAircraft(30);
  for (int n = 0; n < 3; ++n) {
    const FlightPlanLeg leg = RouteLeg(n);
    unit->Send(9019, PlanMessage(3, 0, &leg));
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
    // Without -nochk the hub asks loopback, where nothing listens in this namespace.
    testkit::WriteFile(dir / "QelCom.cfg", "ipaddress 127.0.0.1\nupdatehost 127.0.0.1\nupdateport 9\n");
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
