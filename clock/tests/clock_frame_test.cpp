// One clock frame drawn with the real pack from the values the hub would send: power,
// time source and the link decide what the face shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

namespace clockapp {
namespace {

using namespace common;

struct Values {
  int battery = 1, avionics = 1, modeBits = 1, interface = 1, sim = 1;
  bool linked = true;
};

struct Frame {
  testkit::ScratchDir dir;
  display::WindowRecord w;
  ClockTextures t;
  ClockState state;
  Frame() {
    OpenLog("ClockFrame.log");
    InitDB();
    EXPECT_TRUE(CreateLibraryLocks());
    display::InitWindowRecord(w, 400, 400);
    EXPECT_EQ(display::InitDirect3D(w), 0);
    EXPECT_TRUE(display::ReadResFile(0, w, CLOCK_PACK, display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(t), 0);
    display::InitFonts();
    display::BindTargetNoDepth(0);
    state.reload = true;  // no splash
  }
  void Set(const Values& v, int simMinutes) {
    const std::vector<uint8_t> m = testkit::UpdateBuilder{}
                                       .Int(VarBatteryMaster, v.battery)
                                       .Int(VarAvionicsMaster, v.avionics)
                                       .Int(VarClockModeBits, v.modeBits)
                                       .Int(VarInterfaceConnected, v.interface)
                                       .Int(VarSimConnected, v.sim)
                                       .Int(VarSimTimeMinutes, simMinutes)
                                       .Build();
    ParseStdUpdate(m.data(), m.size());
    ConnectedFlag = v.linked;
  }
  void Draw() {
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    DrawClockFrame(w, state, t);
  }
  // Bright pixels where the upper window's digits go (the face's own colon left out).
  int TimeInk() const {
    const platform::gfx::Target& target = display::GetDisplayContext(0).device.target;
    int n = 0;
    for (int row = 400 - 262; row < 400 - 230; ++row)
      for (int x = 160; x < 245; ++x) {
        if (x >= 200 && x < 214) continue;
        const platform::gfx::Rgba8 p = platform::gfx::PixelAt(target, x, row);
        n += p.r > 180 && p.g > 180 && p.b > 180;
      }
    return n;
  }
  bool Blank() const {
    for (std::uint32_t p : display::GetDisplayContext(0).device.target.pixels)
      if ((p & 0x00FFFFFFu) != 0) return false;
    return true;
  }
};

TEST(ClockFrame, PowerOffDrawsNothingAndStopsTheElapsedCounter) {
  testkit::RunIsolated([] {
    Frame f;
    f.Set({.battery = 0}, 600);
    for (int i = 0; i < 5; ++i) f.Draw();
    EXPECT_TRUE(f.Blank());
    EXPECT_EQ(f.state.elapsedSeconds, 0);
    f.Set({.avionics = 0}, 600);
    f.Draw();
    EXPECT_TRUE(f.Blank());
    f.Set({}, 600);
    f.Draw();
    EXPECT_FALSE(f.Blank());
    EXPECT_EQ(f.state.elapsedSeconds, 1);
  });
}

TEST(ClockFrame, SimulatorDigitsNeedTheWholeLinkLocalDigitsDoNot) {
  const struct {
    const char* name;
    Values values;
    bool digits;
  } cases[] = {
      {"simulator time, link complete", {}, true},
      {"simulator time, interface gone", {.interface = 0}, false},
      {"simulator time, simulator gone", {.sim = 0}, false},
      {"simulator time, hub gone", {.linked = false}, false},
      {"local time, interface gone", {.modeBits = 0, .interface = 0}, true},
      {"local time, hub gone", {.modeBits = 0, .linked = false}, true},
  };
  for (const auto& c : cases) {
    testkit::RunIsolated([&] {
      Frame f;
      f.Set(c.values, 13 * 60 + 58);
      f.Draw();
      if (c.digits)
        EXPECT_GT(f.TimeInk(), 60) << c.name;
      else
        EXPECT_EQ(f.TimeInk(), 0) << c.name;
    });
  }
}

// Green ink in the rows around `y` (a fraction of the height, from the bottom) on 400x400.
int GreenNear(const platform::gfx::Target& t, float y) {
  const int centre = 400 - int(y * 400);
  int n = 0;
  for (int row = centre - 8; row <= centre + 8; ++row)
    for (int x = 0; x < 400; ++x) {
      const platform::gfx::Rgba8 p = platform::gfx::PixelAt(t, x, row);
      n += p.g > 120 && p.r < 100 && p.b < 100;
    }
  return n;
}

TEST(ClockFrame, TheSplashThenTheMoveHintThreeSecondsEachThenTheClock) {
  testkit::RunIsolated([] {
    Frame f;
    f.state.reload = false;
    long now = 5000;
    display::SetupClock() = [&now] { return now; };
    f.Set({}, 600);
    // What the hint alone looks like, drawn into a record of its own.
    display::WindowRecord other = f.w;
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    ASSERT_TRUE(display::DrawMoveHint(other));
    const std::vector<std::uint32_t> hintAlone = display::GetDisplayContext(0).device.target.pixels;

    enum Shown { kSplash, kHint, kClock };
    // The clock draws once a second; the notices count whole seconds from their first frame.
    const Shown expected[] = {kSplash, kSplash, kSplash, kHint, kHint, kHint, kClock, kClock};
    for (std::size_t second = 0; second < std::size(expected); ++second, ++now) {
      SCOPED_TRACE("second " + std::to_string(second));
      f.Draw();
      const platform::gfx::Target& t = display::GetDisplayContext(0).device.target;
      // The version line at 0.8 h - 2 x 0.09 h; the hint's first and last lines at 0.741 h and
      // 0.741 h - 4 x 0.07 h.
      const int splash = GreenNear(t, 0.62f), hintTop = GreenNear(t, 0.741f), hintBottom = GreenNear(t, 0.461f);
      switch (expected[second]) {
        case kSplash:
          EXPECT_GT(splash, 20);
          EXPECT_EQ(hintTop + hintBottom, 0);
          EXPECT_EQ(f.TimeInk(), 0);
          break;
        case kHint:
          EXPECT_GT(hintTop, 20);
          EXPECT_GT(hintBottom, 20);
          EXPECT_EQ(t.pixels, hintAlone) << "the hint shares its frames with nothing";
          break;
        case kClock:
          EXPECT_GT(f.TimeInk(), 60);
          EXPECT_EQ(hintTop + hintBottom, 0);
          break;
      }
    }
    // The elapsed counter starts with the clock.
    EXPECT_EQ(f.state.elapsedSeconds, 2);
  });
}

}  // namespace
}  // namespace clockapp
