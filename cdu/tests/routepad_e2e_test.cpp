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

// Drives the unit by key names: letters and digits from the PC keyboard, the other keys
// clicked on the face by name.
class Unit {
 public:
  Unit(std::string where, std::string fifo)
      : where_(std::move(where)), fifo_(std::move(fifo)), layout_(cdu::BuildKeyLayout(kWidth, kHeight)) {}

  void Send(const std::string& line) {
    std::FILE* f = std::fopen(fifo_.c_str(), "we");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  void Type(const std::string& text) {
    for (char c : text) Send("press " + std::to_string(int(c)));
  }
  void Press(const std::string& key) {
    const auto line = cdu::ControlLineForKey(layout_, key);
    ASSERT_TRUE(line) << key;
    Send(*line);
  }
  // The page text once the unit says it wrote it (each read under a name of its own).
  std::string Page() {
    const std::string path = where_ + "/page" + std::to_string(++reads_) + ".txt";
    Send("text " + path);
    const std::string sign = "Page text written to " + path;
    EXPECT_TRUE(WaitUntil([&] { return Log().find(sign) != std::string::npos; }, kTimeout)) << Log();
    return testkit::ReadFile(path);
  }
  std::string Log() const { return testkit::ReadFile(where_ + "/VirORE.log"); }

 private:
  std::string where_, fifo_;
  cdu::KeyLayout layout_;
  int reads_ = 0;
};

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
  const std::string fifo = where + "/control";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto routepad = cdu::testing::StartRoutepad(where, fifo);
  Unit unit(where, fifo);
  ASSERT_TRUE(WaitUntil([&] { return unit.Log().find("Routepad ready") != std::string::npos; }, kTimeout))
      << unit.Log();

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
