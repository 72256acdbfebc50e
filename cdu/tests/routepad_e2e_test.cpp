// A plan typed on routepad's face, key by key through its control channel, reaches the real
// hub and, from it, a navigation display's port; the page text read back says what the
// screen shows at each step. Loopback only, in a network namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cdu/keypad.h"
#include "cdu/program.h"
#include "cdu/tests/routepad_testing.h"
#include "common/messages.h"
#include "common/records.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"

namespace {

using namespace std::chrono_literals;
using testkit::Datagram;
using testkit::UdpPeer;
using testkit::WaitUntil;

constexpr auto kTimeout = 60s;
// "height 400" gives a 275 x 400 face.
constexpr int kWidth = 275, kHeight = 400;

std::vector<uint8_t> NodeText(int16_t from, const std::string& text) {
  return testkit::WithFrom(testkit::MakeMessage(2, 9, text.data(), text.size()), from);
}

std::map<int, common::FlightPlanLeg> LegsReceived(const UdpPeer& peer) {
  std::map<int, common::FlightPlanLeg> legs;
  for (const Datagram& d : peer.Received()) {
    if (!d.Is(1, 10) || d.bytes.size() != 136) continue;
    common::FlightPlanLeg leg;
    std::memcpy(&leg, d.bytes.data() + 48, sizeof leg);
    legs[leg.LegNumber] = leg;
  }
  return legs;
}

TEST(RoutepadE2E, APlanTypedOnTheFaceReachesTheHubAndTheDisplays) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  testkit::MakeDirectory(dir / "hub");
  testkit::WriteFile(dir / "hub/QelCom.cfg", "// loopback test hub\nipaddress 127.0.0.1\nipmask 255.0.0.0\n");
  auto hubLog = [&] { return testkit::ReadFile(dir / "hub/QelMgr.log"); };
  testkit::Process hub(HUBKEEPER_PATH, {"-nochk"}, dir / "hub");
  ASSERT_TRUE(WaitUntil([&] { return hubLog().find("Port Number: 9019") != std::string::npos; }, kTimeout)) << hubLog();

  // A stand-in for the captain's navigation display, registered with the hub.
  UdpPeer display(9021);
  display.AnswerRegistrations(false);
  display.Send(9019, NodeText(common::NodeNavLeft, "127.0.0.1 9021 1 0\n"));
  ASSERT_TRUE(display.WaitFor([](const Datagram& d) { return d.Is(2, 5); }, kTimeout));

  const std::string where = cdu::testing::PrepareRun(dir / "cdu", "height 400\n");
  auto [routepad, unit, ready] = cdu::testing::StartDrivenUnit(where, kWidth, kHeight);
  ASSERT_TRUE(ready) << unit.Log();

  unit.Press("RTE");
  unit.Type("KC");
  for (const char* key : {"O", "S"}) unit.Press(key);  // the rest from the pictured pad
  EXPECT_NE(unit.Page().find("SP|KCOS"), std::string::npos);
  unit.Press("L1");  // ORIGIN
  unit.Type("KDEN");
  unit.Press("L7");  // DEST
  std::string page = unit.Page();
  EXPECT_NE(page.find("KCOS"), std::string::npos) << page;
  EXPECT_NE(page.find("KDEN"), std::string::npos) << page;
  EXPECT_NE(page.find("SP|\n"), std::string::npos) << "the entries took the scratchpad: " << page;

  unit.Press("LEGS");
  unit.Type("ADANE");
  unit.Press("L2");  // before the destination
  page = unit.Page();
  EXPECT_NE(page.find("ADANE"), std::string::npos) << page;

  unit.Press("RTE");
  unit.Press("L11");  // ACTIVATE
  unit.Press("EXEC");
  unit.Page();

  const std::vector<std::string> route = {"KCOS", "ADANE", "KDEN"};
  auto displayHasThePlan = [&] {
    // Until the plan is there the display keeps its hub slot alive.
    display.Send(9019, NodeText(common::NodeNavLeft, " 127.0.0.1 9021 1 0"));
    return LegsReceived(display).size() >= route.size();
  };
  ASSERT_TRUE(WaitUntil(displayHasThePlan, kTimeout)) << hubLog() << unit.Log();
  const auto legs = LegsReceived(display);
  for (int i = 0; i < int(route.size()); ++i) EXPECT_STREQ(legs.at(i).Ident, route[size_t(i)].c_str()) << i;

  unit.Send("quit");
  EXPECT_EQ(routepad->Wait(kTimeout).value_or(-1), 0);
  EXPECT_NE(unit.Log().find("Main() - exiting"), std::string::npos);
  hub.Signal(SIGTERM);
  hub.Wait(kTimeout);
}

}  // namespace
