// The headless unit against the real hub: a five-leg plan built from the demo database and
// activated reaches both navigation displays and the charts as identical copies from the
// hub, over loopback in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/records.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

using namespace std::chrono_literals;
using testkit::Datagram;
using testkit::Process;
using testkit::UdpPeer;
using testkit::WaitUntil;

struct FakeNode {
  int16_t id = 0;
  uint16_t port = 0;
  std::unique_ptr<UdpPeer> peer;
};

std::vector<uint8_t> NodeText(int16_t from, const std::string& text) {
  return testkit::WithFrom(testkit::MakeMessage(2, 9, text.data(), text.size()), from);
}

// The plan messages a fake node holds, keyed by leg number (the last copy of each).
std::map<int, Datagram> LegsReceived(const UdpPeer& peer) {
  std::map<int, Datagram> legs;
  for (const Datagram& d : peer.Received()) {
    if (!d.Is(1, 10) || d.bytes.size() != 136) continue;
    common::FlightPlanLeg leg;
    std::memcpy(&leg, d.bytes.data() + 48, sizeof leg);
    legs[leg.LegNumber] = d;
  }
  return legs;
}

TEST(CduPlanE2E, TheHubForwardsTheActivatedPlanToBothDisplaysAndTheCharts) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  testkit::MakeDirectory(dir / "hub");
  testkit::MakeDirectory(dir / "cdu");
  testkit::WriteFile(dir / "hub/QelCom.cfg", "// loopback test hub\nipaddress 127.0.0.1\ndebug console\n");
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "cdu/QelData.dat", tools::navdb::DemoDatabase()));
  auto hubLog = [&] { return testkit::ReadFile(dir / "hub/QelMgr.log"); };
  Process hub(HUBKEEPER_PATH, {"-nochk"}, dir / "hub");
  ASSERT_TRUE(WaitUntil([&] { return hubLog().find("Port Number: 9019") != std::string::npos; }, 5s)) << hubLog();

  // Fake receivers registered under the ids and ports of the displays and the charts.
  std::vector<FakeNode> nodes(3);
  nodes[0].id = common::NodeNavRight, nodes[0].port = 9020;
  nodes[1].id = common::NodeNavLeft, nodes[1].port = 9021;
  nodes[2].id = common::NodeCharts, nodes[2].port = 9101;
  for (FakeNode& n : nodes) {
    n.peer = std::make_unique<UdpPeer>(n.port);
    n.peer->AnswerRegistrations(false);
    n.peer->Send(9019, NodeText(n.id, "127.0.0.1 " + std::to_string(n.port) + " 1 0\n"));
    ASSERT_TRUE(n.peer->WaitFor([](const Datagram& d) { return d.Is(2, 5); }, 10s)) << "node " << n.id;
  }

  const std::vector<std::string> route = {"KCOS", "ADANE", "EXTON", "FQF", "KDEN"};
  std::vector<std::string> args = {"-ip", "127.0.0.1", "-mask", "255.0.0.0"};
  args.insert(args.end(), route.begin(), route.end());
  Process driver(PLANDRIVER_PATH, args, dir / "cdu");
  ASSERT_TRUE(driver.WaitForLine("activated version 0", 20s)) << testkit::ReadFile(dir / "cdu/stderr.txt");

  // Until every receiver holds the five legs, the receivers keep their hub slots alive.
  auto allHaveThePlan = [&] {
    for (FakeNode& n : nodes) {
      n.peer->Send(9019, NodeText(n.id, " 127.0.0.1 " + std::to_string(n.port) + " 1 0"));
      if (LegsReceived(*n.peer).size() < route.size()) return false;
    }
    return true;
  };
  ASSERT_TRUE(WaitUntil(allHaveThePlan, 20s)) << hubLog();

  const auto reference = LegsReceived(*nodes[0].peer);
  for (const FakeNode& n : nodes) {
    SCOPED_TRACE("node " + std::to_string(n.id));
    const auto legs = LegsReceived(*n.peer);
    ASSERT_EQ(legs.size(), route.size());
    for (int i = 0; i < int(route.size()); ++i) {
      const Datagram& d = legs.at(i);
      EXPECT_EQ(d.header().From, common::NodeHub);
      EXPECT_EQ(d.header().MsgClass, 1);
      EXPECT_EQ(d.header().Count, 1);
      common::FlightPlanHeader head;
      common::FlightPlanLeg leg;
      std::memcpy(&head, d.bytes.data() + 36, sizeof head);
      std::memcpy(&leg, d.bytes.data() + 48, sizeof leg);
      EXPECT_EQ(head.LegCount, 5);
      EXPECT_EQ(head.PlanVersion, 0);
      EXPECT_EQ(head.HasRoute, 1);
      EXPECT_EQ(head.Activated, 1);
      EXPECT_EQ(leg.VersionStamp, 0);
      EXPECT_STREQ(leg.Ident, route[size_t(i)].c_str());
      EXPECT_EQ(d.header().To, n.id);
      // The same plan and leg for every receiver; only the addressing (To, and the serial the
      // hub counts per receiver) differs.
      const std::vector<uint8_t> body(d.bytes.begin() + 36, d.bytes.end());
      const std::vector<uint8_t> expected(reference.at(i).bytes.begin() + 36, reference.at(i).bytes.end());
      EXPECT_EQ(body, expected) << "leg " << i;
    }
  }
  // Leg 0 carries the course and distance to leg 1 (KCOS to ADANE, about 19 NM).
  common::FlightPlanLeg first;
  std::memcpy(&first, reference.at(0).bytes.data() + 48, sizeof first);
  EXPECT_NEAR(first.DistanceToNext, 19.5, 2.0);

  driver.Signal(SIGTERM);
  EXPECT_EQ(driver.Wait(5s), 0);
  hub.Signal(SIGTERM);
  hub.Wait(5s);
}

}  // namespace
