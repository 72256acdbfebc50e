// The program around the pages: the frame pacing, the range of a code, and the keys of both
// builds (each sends its side's variable to the hub, a fake one here over loopback in a
// network namespace of the test's own), with set-up mode and its restart.
#include "navigation/program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/setup.h"
#include "navigation/keys.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

namespace navigation {
namespace {

using namespace std::chrono_literals;
constexpr int kPlus = 187;

TEST(NdPacing, TheDelayMovesOneMillisecondASecondAndNeverBelowZero) {
  struct Case {
    const char* name;
    double startDelay;
    int framesPerSecond;  // frames in each of the seconds run
    int seconds;
    double delay;  // after them
  };
  const Case cases[] = {
      {"30 fps grows 1 ms a second", 0, 30, 5, 5},
      {"22 fps holds", 7, 22, 5, 7},
      {"18 fps holds", 7, 18, 5, 7},
      {"23 fps grows", 7, 23, 3, 10},
      {"17 fps shrinks", 7, 17, 3, 4},
      {"10 fps stops at zero", 2, 10, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacing p;
    p.second = 1000;
    p.delayMs = c.startDelay;
    int pause = 0;
    for (int s = 1; s <= c.seconds; ++s) {
      // The frames of second 1000 + s - 1, the last of which ends it.
      for (int f = 0; f < c.framesPerSecond - 1; ++f) EXPECT_EQ(PaceFrame(p, 1000 + s - 1), int(p.delayMs));
      pause = PaceFrame(p, 1000 + s);
      EXPECT_EQ(p.framesPerSecond, c.framesPerSecond);
    }
    EXPECT_DOUBLE_EQ(p.delayMs, c.delay);
    EXPECT_EQ(pause, int(c.delay));
  }
  // Below one millisecond there is no pause at all.
  FramePacing p;
  p.delayMs = 0.5;
  EXPECT_EQ(PaceFrame(p, 0), 0);
}

// The program's loop on a made-up clock: each frame draws for `drawMs`, then pauses as the
// pacing says. From the very first second the display runs at about 20 frames a second,
// however long its frame takes within reason, and stays there.
TEST(NdPacing, TheFirstSecondsRunNearTwentyFramesASecond) {
  for (const double drawMs : {0.3, 1.0, 4.0, 9.0}) {
    SCOPED_TRACE(testing::Message() << drawMs << " ms a frame");
    NavDisplay d;
    double nowMs = 1'000'000.5;  // part way into a second, as a start is
    const auto second = [&nowMs] { return std::int64_t(nowMs / 1000); };
    const std::int64_t first = second();
    std::vector<int> framesPerSecond;
    std::int64_t counted = first;
    while (second() < first + 61) {
      const int pause = PaceFrame(d.pacing, second());
      if (d.pacing.second != counted) {  // a second has just been counted
        counted = d.pacing.second;
        framesPerSecond.push_back(int(d.pacing.framesPerSecond));
      }
      nowMs += pause + drawMs;
    }
    // The first count holds the part-second of the start; every whole second after it.
    ASSERT_GE(framesPerSecond.size(), 60u);
    for (std::size_t s = 1; s < framesPerSecond.size(); ++s) {
      EXPECT_GE(framesPerSecond[s], kMinFramesPerSecond - 1) << "second " << s;
      EXPECT_LE(framesPerSecond[s], kMaxFramesPerSecond + 1) << "second " << s;
    }
  }
}

// "debug frames": a line every ten seconds with the frames drawn and their processor time.
TEST(NdPacing, FrameTimesAreToldEveryTenSeconds) {
  FrameTimes t;
  for (int f = 0; f < 200; ++f) EXPECT_EQ(CountFrameTime(t, 2.0 + f % 2, 5000 + f / 20), "") << f;
  EXPECT_EQ(CountFrameTime(t, 4.0, 5010),
            "RenderFrame() - 201 frames in 10 s, 2.51 ms processor time a frame (most 4.00)\n");
  // The next span starts at that frame's second.
  EXPECT_EQ(CountFrameTime(t, 1.0, 5019), "");
  EXPECT_EQ(CountFrameTime(t, 1.0, 5020),
            "RenderFrame() - 2 frames in 10 s, 1.00 ms processor time a frame (most 1.00)\n");
}

TEST(NdRange, CodesToNauticalMiles) {
  testkit::RunIsolated([] {
    common::InitDB();
    const std::pair<int, int> table[] = {{0, 5},   {1, 10},  {2, 20},  {3, 40}, {4, 80},
                                         {5, 160}, {6, 320}, {7, 640}, {8, 5},  {-1, 5}};
    for (const Side* side : {&kCaptain, &kFirstOfficer})
      for (const auto& [code, nm] : table) {
        common::SetCRi(side->rangeVar, code);
        EXPECT_EQ(GetRangeNm(*side), nm) << side->tag << code;
      }
  });
}

TEST(NdKeys, EachKeySendsItsSidesVariable) {
  testkit::RunIsolated([] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    common::OpenLog(kCaptain.logFile);
    testkit::FakeHub hub;
    ASSERT_TRUE(testkit::ConnectNode(hub, kCaptain.nodeId, kCaptain.monitorPort));

    for (const Side* side : {&kCaptain, &kFirstOfficer}) {
      const Side& s = *side;
      const int own = BitMask(s.thinningBit);
      struct Press {
        std::vector<std::pair<int, int>> before;  // variables set first
        int key;
        bool ctrl;
        int index, sent;  // the variable the hub receives, and its value
      };
      const Press presses[] = {
          {{{s.modeVar, 7}}, kKeyLeft, false, s.modeVar, 0},
          {{{s.modeVar, 2}}, kKeyLeft, false, s.modeVar, 3},
          {{{s.modeVar, 0}}, kKeyRight, false, s.modeVar, 7},
          {{{s.modeVar, 5}}, kKeyRight, false, s.modeVar, 4},
          {{{s.modeVar, 5}}, '1', false, s.modeVar, 0},
          {{{s.modeVar, 0}}, '8', false, s.modeVar, 7},
          {{{s.rangeVar, 3}}, kKeyUp, false, s.rangeVar, 4},
          {{{s.rangeVar, 7}}, kKeyUp, false, s.rangeVar, 7},
          {{{s.rangeVar, 3}}, kKeyDown, false, s.rangeVar, 2},
          {{{s.rangeVar, 0}}, kKeyDown, false, s.rangeVar, 0},
          {{{s.rangeVar, 3}}, 'R', false, s.rangeVar, 2},
          {{{s.rangeVar, 0}}, 'R', false, s.rangeVar, 0},
          {{{s.rangeVar, 3}}, 'R', true, s.rangeVar, 4},
          {{{s.rangeVar, 7}}, 'R', true, s.rangeVar, 7},
          {{{s.showAirports, 0}}, 'A', false, s.showAirports, 1},
          {{{s.showAirports, 1}}, 'A', false, s.showAirports, 0},
          {{{s.showStations, 0}}, 'S', false, s.showStations, 1},
          {{{s.showStations, 5}}, 'S', false, s.showStations, 0},
          {{{s.showWaypoints, 0}}, 'W', false, s.showWaypoints, 1},
          {{{s.showWaypoints, 1}}, 'W', false, s.showWaypoints, 0},
          // Declutter, far labels, frequency labels: both pilots' bits go together.
          {{{common::VarNdOptionBits, 0x20}}, 'D', false, common::VarNdOptionBits, 0x00},
          {{{common::VarNdOptionBits, 0x10}}, 'D', false, common::VarNdOptionBits, 0x00},
          {{{common::VarNdOptionBits, 0x00}}, 'D', false, common::VarNdOptionBits, 0x30},
          {{{common::VarNdOptionBits, 0x41}}, 'D', false, common::VarNdOptionBits, 0x71},
          {{{common::VarNdOptionBits, 0x08}}, 'E', false, common::VarNdOptionBits, 0x00},
          {{{common::VarNdOptionBits, 0x30}}, 'E', false, common::VarNdOptionBits, 0x3C},
          {{{common::VarNdOptionBits, 0x03}}, 'F', false, common::VarNdOptionBits, 0x00},
          {{{common::VarNdOptionBits, 0x80}}, 'F', false, common::VarNdOptionBits, 0x83},
          // Thinning: the side's own bit only.
          {{{common::VarNdOptionBits, 0x00}}, 'Z', false, common::VarNdOptionBits, own},
          {{{common::VarNdOptionBits, 0xC0}}, 'Z', false, common::VarNdOptionBits, 0xC0 & ~own},
      };
      for (const Press& p : presses) {
        SCOPED_TRACE(testing::Message() << s.tag << " key " << p.key << (p.ctrl ? " with Ctrl" : "") << " before "
                                        << p.before[0].second);
        for (const auto& [index, value] : p.before) {
          common::SetCRi(index, value);
          ASSERT_TRUE(testkit::WaitUntil([&] { return testkit::LastIntUpdate(hub, index) == value; }, 2s));
        }
        hub.SendKeepAlive(kCaptain.monitorPort);
        hub.ClearReceived();
        display::WindowRecord w;
        display::InitWindowRecord(w, 600, 600);
        LocalMode mode;
        EXPECT_EQ(HandleNavKey(p.key, w, s, mode, p.ctrl, 1000), KeyAction::None);
        EXPECT_EQ(common::GetCRi(p.index), p.sent);
        EXPECT_TRUE(testkit::WaitUntil([&] { return testkit::LastIntUpdate(hub, p.index) == p.sent; }, 2s))
            << "the hub got " << testkit::LastIntUpdate(hub, p.index).value_or(-1);
      }
    }
    common::StopUdp();
  });
}

TEST(NdKeys, LeftAndRightHoldTheirModeTwoSecondsTheNumberKeysDoNot) {
  testkit::RunIsolated([] {
    common::InitDB();
    display::WindowRecord w;
    display::InitWindowRecord(w, 600, 600);
    LocalMode mode;
    common::SetCRi(kCaptain.modeVar, 7);
    HandleNavKey(kKeyLeft, w, kCaptain, mode, false, 5000);
    EXPECT_EQ(mode.mode, 0);
    EXPECT_EQ(mode.overrideUntil, 5002);
    HandleNavKey(kKeyRight, w, kCaptain, mode, false, 5001);
    EXPECT_EQ(mode.mode, 7);
    EXPECT_EQ(mode.overrideUntil, 5003);
    HandleNavKey('3', w, kCaptain, mode, false, 5010);
    EXPECT_EQ(mode.mode, 2);
    EXPECT_EQ(mode.overrideUntil, 5003);
    EXPECT_EQ(common::GetCRi(kCaptain.modeVar), 2);
    // A mode variable out of range still steps to one of the eight modes.
    common::SetCRi(kCaptain.modeVar, 9);
    HandleNavKey(kKeyLeft, w, kCaptain, mode, false, 5020);
    EXPECT_EQ(common::GetCRi(kCaptain.modeVar), 2);
    // The first officer's keys leave the captain's mode alone.
    HandleNavKey('5', w, kFirstOfficer, mode, false, 5030);
    EXPECT_EQ(common::GetCRi(kFirstOfficer.modeVar), 4);
    EXPECT_EQ(common::GetCRi(kCaptain.modeVar), 2);
  });
}

TEST(NdKeys, CtrlEscapeAndSetUpMode) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog(kCaptain.logFile);
    common::InitDB();
    NavWindow window;
    display::InitWindowRecord(window.rec, 600, 600);
    window.firstFrameDone = true;
    LocalMode mode;
    const auto key = [&](int k, bool down = true) { return NavKey(window, kCaptain, mode, k, down, 100); };

    EXPECT_EQ(key(kKeyCtrl), KeyAction::None);
    EXPECT_TRUE(window.ctrl);
    common::SetCRi(kCaptain.rangeVar, 3);
    EXPECT_EQ(key('R'), KeyAction::None);
    EXPECT_EQ(common::GetCRi(kCaptain.rangeVar), 4);
    EXPECT_EQ(key(kKeyCtrl, false), KeyAction::None);
    EXPECT_FALSE(window.ctrl);
    EXPECT_EQ(key('R'), KeyAction::None);
    EXPECT_EQ(common::GetCRi(kCaptain.rangeVar), 3);
    EXPECT_EQ(key('R', false), KeyAction::None);  // releases do nothing
    EXPECT_EQ(common::GetCRi(kCaptain.rangeVar), 3);
    EXPECT_EQ(key(kKeyEscape), KeyAction::Quit);

    // Set-up: "A" moves the window instead of the airports; F2 back redraws the mask.
    common::SetCRi(kCaptain.showAirports, 0);
    EXPECT_EQ(key(kKeyF2), KeyAction::None);
    EXPECT_EQ(window.rec.normalMode, 2);
    EXPECT_EQ(key('A'), KeyAction::None);
    EXPECT_EQ(window.rec.x, 95);
    EXPECT_EQ(common::GetCRi(kCaptain.showAirports), 0);
    EXPECT_EQ(key(kKeyEscape), KeyAction::None);  // no quitting from set-up
    EXPECT_EQ(key(kKeyF2), KeyAction::None);      // moved only: no restart
    EXPECT_EQ(window.rec.normalMode, 1);
    EXPECT_FALSE(window.firstFrameDone);

    // A new size needs a new device: leaving set-up restarts the program.
    EXPECT_EQ(key(kKeyF2), KeyAction::None);
    EXPECT_EQ(key(kPlus), KeyAction::None);
    EXPECT_EQ(window.rec.windowWidth, 605);
    EXPECT_EQ(key(kKeyF2), KeyAction::Restart);
  });
}

}  // namespace
}  // namespace navigation
