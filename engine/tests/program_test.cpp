// The program around the pages: its frame pacing, the texture lookups it stops on, and the
// keys (the gear lever and the page requests go to the hub, a fake one here over loopback in
// a network namespace of the test's own), set-up mode and when leaving it restarts.
#include "engine/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/setup.h"
#include "engine/texture_set.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
constexpr int kCtrl = 17, kEscape = 27, kLeft = 37, kF2 = 113, kF3 = 114, kF6 = 117, kF7 = 118, kPlus = 187;

TEST(GaugewallPacing, TwentyFiveFramesRaiseThePauseEachSecondUntil22) {
  GaugeDisplay d;
  display::FramePacing& p = d.pacing;
  EXPECT_EQ(p.delayMs, 15);
  std::time_t t = 5000;
  // The first frame closes a "second" of one frame.
  EXPECT_EQ(display::PaceFrame(p, t), 14);
  // Frames counted in each second, and the pause once the next second has begun.
  const std::pair<int, int> seconds[] = {{25, 15}, {25, 16}, {24, 17}, {23, 18}, {22, 18}, {22, 18},
                                         {20, 18}, {18, 18}, {17, 17}, {12, 16}, {25, 17}};
  for (const auto& [frames, pause] : seconds) {
    for (int i = 1; i < frames; ++i) display::PaceFrame(p, t);
    EXPECT_EQ(display::PaceFrame(p, ++t), pause) << frames << " frames";
    EXPECT_EQ(p.framesPerSecond, frames);
  }
  // Never below nothing.
  p.delayMs = 0;
  display::PaceFrame(p, ++t);
  EXPECT_EQ(p.delayMs, 0);
}

TEST(GaugewallTextures, EachMissingNameStopsWithItsCode) {
  const std::vector<std::pair<std::string, int>> table = {
      {"EICASParts", -6}, {"EICASPartsAlt", -7}, {"EICASBezel", -8}, {"test1", -9}, {"test2", -10}};
  EicasTextures t;
  std::vector<std::string> asked;
  EXPECT_EQ(InitTextureIndexes(t,
                               [&](const char* name) {
                                 asked.emplace_back(name);
                                 return int(asked.size()) + 10;
                               }),
            0);
  std::vector<std::string> names;
  for (const auto& [name, code] : table) names.push_back(name);
  EXPECT_EQ(asked, names);
  EXPECT_EQ(std::vector<int>({t.parts, t.partsAlt, t.bezel, t.test1, t.test2}), std::vector<int>({11, 12, 13, 14, 15}));

  const auto codeWithout = [](const std::vector<std::string>& missing) {
    EicasTextures u;
    return InitTextureIndexes(
        u, [&](const char* n) { return std::find(missing.begin(), missing.end(), n) != missing.end() ? -1 : 1; });
  };
  for (const auto& [name, code] : table) EXPECT_EQ(codeWithout({name}), code) << name;
  EXPECT_EQ(codeWithout({"test2", "EICASPartsAlt"}), -7);  // the first looked up decides
}

TEST(GaugewallKeys, GearLeverAndPageRequestsReachTheHub) {
  testkit::RunIsolated([] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    common::OpenLog(kLogFile);
    testkit::FakeHub hub;
    ASSERT_TRUE(testkit::ConnectNode(hub, kNodeId, kMonitorPort));
    GaugeDisplay d;
    display::InitWindowRecord(d.rec, 400, 400);
    // A value set here is kept against the hub's for a quarter second; the test's clock
    // moves past that before the hub sends the next one.
    static std::atomic<std::uint32_t> tick{1000000};
    common::SetTickSource([] { return tick.load(); });

    // G puts the lever down when it reads up (0), else up, whatever the hub had.
    struct Gear {
      int reads, sent;
    };
    for (const Gear g : {Gear{0, 1}, Gear{1, 0}, Gear{2, 0}, Gear{-1, 0}}) {
      SCOPED_TRACE(g.reads);
      tick += 1000;
      hub.Send(kMonitorPort, testkit::UpdateBuilder{}.Int(common::VarGearLever, g.reads).Build());
      ASSERT_TRUE(testkit::WaitUntil([&] { return common::GetCRi(common::VarGearLever) == g.reads; }, 5s));
      hub.ClearReceived();
      EXPECT_EQ(HandleKey(d, 'G', true), KeyAction::None);
      ASSERT_TRUE(
          testkit::WaitUntil([&] { return testkit::LastIntUpdate(hub, common::VarGearLever).has_value(); }, 5s));
      EXPECT_EQ(testkit::LastIntUpdate(hub, common::VarGearLever), g.sent);
      EXPECT_EQ(HandleKey(d, 'G', false), KeyAction::None);  // releases do nothing
    }

    // F6 and F7 ask for a page: 1 and 3 with Ctrl held, 2 and 4 without.
    struct Request {
      bool ctrl;
      int key, sent;
    };
    for (const Request r : {Request{false, kF6, 2}, Request{true, kF6, 1}, Request{false, kF7, 4},
                            Request{true, kF7, 3}, Request{false, kF6, 2}}) {
      SCOPED_TRACE(r.sent);
      hub.ClearReceived();
      HandleKey(d, kCtrl, r.ctrl);
      EXPECT_EQ(HandleKey(d, r.key, true), KeyAction::None);
      ASSERT_TRUE(
          testkit::WaitUntil([&] { return testkit::LastIntUpdate(hub, common::VarEicasKeyRequest).has_value(); }, 5s));
      EXPECT_EQ(testkit::LastIntUpdate(hub, common::VarEicasKeyRequest), r.sent);
    }
    common::StopUdp();
  });
}

TEST(GaugewallKeys, EscapeSetUpAndWhenLeavingItRestarts) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // in set-up mode, before F2
    KeyAction leaving;
  };
  const Case cases[] = {
      {"nothing changed", {}, KeyAction::None},
      {"a step size only", {'7'}, KeyAction::None},
      {"moved", {kLeft}, KeyAction::Restart},
      {"moved and saved", {kLeft, kF3}, KeyAction::None},
      {"the bezel turned off", {'B'}, KeyAction::Restart},
      {"resized", {kPlus}, KeyAction::Restart},
      {"resized and saved", {kPlus, kF3}, KeyAction::Restart},
  };
  for (const Case& c : cases)
    testkit::RunIsolated([&c] {
      SCOPED_TRACE(c.name);
      testkit::ScratchDir dir;
      common::OpenLog(kLogFile);
      GaugeDisplay d;
      display::InitWindowRecord(d.rec, 400, 400);
      d.rec.parmFile = kParmFile;

      EXPECT_EQ(HandleKey(d, kCtrl, true), KeyAction::None);
      EXPECT_TRUE(d.ctrl);
      EXPECT_EQ(HandleKey(d, kCtrl, false), KeyAction::None);
      EXPECT_FALSE(d.ctrl);

      EXPECT_EQ(HandleKey(d, kF2, true), KeyAction::None);
      EXPECT_EQ(d.rec.normalMode, 2);
      EXPECT_EQ(HandleKey(d, kEscape, true), KeyAction::None);  // no quitting from set-up
      HandleKey(d, kCtrl, true);                                // Ctrl is followed in set-up too
      EXPECT_TRUE(d.ctrl);
      for (int key : c.keys) EXPECT_EQ(HandleKey(d, key, true), KeyAction::None);
      EXPECT_EQ(HandleKey(d, kF2, true), c.leaving);
      EXPECT_EQ(d.rec.normalMode, 1);
      EXPECT_EQ(HandleKey(d, kEscape, true), KeyAction::Quit);
    });
}

}  // namespace
}  // namespace engine
