// A plan typed on routepad's face, key by key through its control channel, reaches the real
// hub and, from it, a navigation display's port; the page text read back says what the
// screen shows at each step. Loopback only, in a network namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cdu/keypad.h"
#include "cdu/program.h"
#include "cdu/tests/routepad_testing.h"
#include "common/messages.h"
#include "common/records.h"
#include "platform/instance/instance.h"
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

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Set-up mode, "+", set-up mode again, as a user resizes the unit: the unit comes back at
// its new size with the plan it held, unsaved as it was; and so again a second time.
TEST(RoutepadE2E, ResizedInSetUpItRestartsAtTheNewSizeWithItsPlanTwice) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  const std::string where = cdu::testing::PrepareRun(dir / "cdu", "height 400\n");
  auto [routepad, unit, ready] = cdu::testing::StartDrivenUnit(where, kWidth, kHeight);
  ASSERT_TRUE(ready) << unit.Log();

  unit.Press("RTE");
  unit.Type("KCOS");
  unit.Press("L1");  // ORIGIN
  unit.Type("KDEN");
  unit.Press("L7");  // DEST
  unit.Type("QEL123");
  unit.Press("L8");  // FLT NO
  unit.Press("LEGS");
  unit.Type("ADANE");
  unit.Press("L2");  // before the destination
  const std::string before = unit.Page();
  ASSERT_NE(before.find("ADANE"), std::string::npos) << before;

  int height = kHeight;
  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE(restart);
    for (const char* key : {"press 113", "press 187", "press 113"}) unit.Send(key);  // F2, "+", F2
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(unit.Log(), "Routepad ready") == std::size_t(restart + 1); }, kTimeout))
        << unit.Log();
    if (restart == 1) {
      EXPECT_EQ(routepad->Wait(kTimeout).value_or(-1), 0);  // the first copy, this test's child
    }
    height += 5;  // the step; the width follows the height
    const int width = cdu::WidthFromHeight(height);
    unit.Resize(width, height);
    const auto frame = unit.Dump("restarted" + std::to_string(restart) + ".png");
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::make_pair(frame->width, frame->height), std::make_pair(width, height));
    unit.Press("LEGS");
    EXPECT_EQ(unit.Page(), before) << "the LEGS page as before the restart";
    unit.Press("RTE");
    const std::string rte = unit.Page();
    for (const char* shown : {"1L ORIGIN|KCOS", "1R DEST|KDEN", "2R FLT NO|QEL123"})
      EXPECT_NE(rte.find(shown), std::string::npos) << shown << "\n" << rte;
  }
  const std::string log = unit.Log();
  EXPECT_EQ(Occurrences(log, "This is a reload"), 2u) << log;
  EXPECT_EQ(Occurrences(log, "Plan of 3 legs kept through the restart"), 2u) << log;
  EXPECT_EQ(log.find("ExitCode: 777"), std::string::npos) << log;
  EXPECT_FALSE(testkit::FileExists(where + "/" + cdu::kReloadFile)) << "taken up by the copy it was left for";
  // The parameter file keeps its size until F3 saves a new one.
  EXPECT_NE(testkit::ReadFile(where + "/QelRoutepad.cfg").find("height 400"), std::string::npos);

  unit.Send("quit");  // the last copy is not this test's child: it is asked to go
  EXPECT_TRUE(WaitUntil([] { return !platform::instance::IsRunning(cdu::kWindowClass); }, kTimeout));
  EXPECT_TRUE(WaitUntil([&] { return unit.Log().find("Main() - exiting") != std::string::npos; }, kTimeout));
}

// What a pilot types on the running unit, read back from its screen: a constraint the hub
// could not fly is refused, and on RADIOS a line key with nothing typed keeps the frequency
// while DELETE clears it.
TEST(RoutepadE2E, TypedEntriesAreTakenOrRefusedAsTheScreenShows) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  const std::string where = cdu::testing::PrepareRun(dir / "cdu", "height 400\n");
  auto [routepad, unit, ready] = cdu::testing::StartDrivenUnit(where, kWidth, kHeight);
  ASSERT_TRUE(ready) << unit.Log();
  unit.Press("RTE");
  unit.Type("KCOS");
  unit.Press("L1");  // ORIGIN
  unit.Type("KDEN");
  unit.Press("L7");  // DEST
  unit.Press("LEGS");

  struct Step {
    const char* what;
    std::vector<std::string> keys;  // key names (L1..L12, CLR, DEL, ".") are clicked, the rest typed
    const char* shown;              // on the screen afterwards
    const char* gone;               // not on it
  };
  const Step steps[] = {
      {"an altitude beyond the hub's bound", {"150000A", "L2"}, "SP|INVALID ENTRY", "150000|"},
      {"the message cleared, the entry kept to be corrected", {"CLR"}, "SP|150000A", "INVALID ENTRY"},
      {"an altitude the hub flies",
       {"CLR", "CLR", "CLR", "CLR", "CLR", "CLR", "CLR", "9000A", "L2"},
       "9000",
       "INVALID ENTRY"},
      {"COM 1 on the first leg's RADIOS", {"L7", "121", ".", "5", "L2"}, "121.50", "eee.ee|"},
      {"the key with nothing typed", {"L2"}, "121.50", "eee.ee|"},
      {"DELETE", {"DEL", "L2"}, "eee.ee", "121.50"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const std::string& key : step.keys) {
      // The PC keyboard has no "." for the unit (its code is Delete): the pictured key is clicked.
      if (key == "." || (key.size() > 1 && key.find_first_of("0123456789") == std::string::npos)) {
        unit.Press(key);
      } else if (key.size() == 2 && (key[0] == 'L' || key[0] == 'R') &&
                 std::isdigit(static_cast<unsigned char>(key[1]))) {
        unit.Press(key);
      } else {
        unit.Type(key);
      }
    }
    const std::string page = unit.Page();
    EXPECT_NE(page.find(step.shown), std::string::npos) << page;
    EXPECT_EQ(page.find(step.gone), std::string::npos) << page;
  }
  unit.Send("quit");
  EXPECT_EQ(routepad->Wait(kTimeout).value_or(-1), 0) << unit.Log();
}

}  // namespace
