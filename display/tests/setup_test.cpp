// Set-up mode: keys move and resize the window and set the right flags, F3 saves a file
// that reads back with comments and unknown keywords kept; the splash and hint timing;
// the start-up status line on a headless window.
#include "display/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/log.h"
#include "common/parmfile.h"
#include "display/context.h"
#include "platform/window/window.h"
#include "testkit/testkit.h"

namespace display {
namespace {

// Key codes as the handler receives them for the arrows, F2, F3, plus and minus.
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kF2 = 113, kF3 = 114, kPlus = 187, kMinus = 189;

// A 400x400 window at (100,100) whose settings are saved under the parameter file named
// "Timepiece". Parm() reads that file back whole.
struct Fixture {
  testkit::ScratchDir dir;
  WindowRecord w;
  Fixture() {
    common::OpenLog("Setup.log");
    InitWindowRecord(w, 400, 400);
    w.parmFile = "Timepiece";
    w.normalMode = 2;
  }
  std::string Log() const { return testkit::ReadFile(dir / "Setup.log"); }
  std::string Parm() const { return testkit::ReadFile(common::ParmFilePath("Timepiece")); }
};

// The keys to feed in, then the expected x, y and square size, and the expected moved, resized and
// restart flags.
struct KeyCase {
  const char* name;
  std::vector<int> keys;
  int x, y, width;
  bool moved, resized, restart;
};

// The step starts at 5 and a digit key sets it: '9' then three rights gives 100+27 = 127. A and D
// move like left and right, and W and Up lower y. So Left, A and D net -5 on x, and Up, W and Down
// net -5 on y. Plus and minus resize both sides by the step, and 'B' counts as a move.
TEST(SetupKeys, MoveStepResizeAndLeave) {
  const KeyCase cases[] = {
      {"step 9 then three rights", {'9', kRight, kRight, kRight}, 127, 100, 400, true, false, false},
      {"arrows and letters", {kLeft, 'A', kUp, 'W', kDown, 'D'}, 95, 95, 400, true, false, false},
      {"bezel counts as a move", {'B'}, 100, 100, 400, true, false, false},
      {"plus grows square by the step", {'2', kPlus}, 100, 100, 402, false, true, true},
      {"minus shrinks by the step", {'9', kMinus, kMinus, kMinus}, 100, 100, 373, false, true, true},
      {"leaving after a resize restarts", {kPlus, kF2}, 100, 100, 405, false, true, true},
      {"leaving after a move does not", {kRight, kF2}, 105, 100, 400, true, false, false},
      {"unknown keys change nothing", {'Q', 0, 255}, 100, 100, 400, false, false, false},
  };
  // Each case runs isolated because the set-up state is process-wide.
  for (const KeyCase& c : cases) {
    testkit::RunIsolated([&] {
      Fixture f;
      for (int key : c.keys) SetupKeyHandler(f.w, key);
      EXPECT_EQ(f.w.x, c.x) << c.name;
      EXPECT_EQ(f.w.y, c.y) << c.name;
      EXPECT_EQ(f.w.windowWidth, c.width) << c.name;
      EXPECT_EQ(f.w.windowHeight, c.width) << c.name;
      EXPECT_EQ(f.w.drawWidth, 400) << c.name;  // the device keeps its size until the restart
      EXPECT_EQ(SetupModeState().moved, c.moved) << c.name;
      EXPECT_EQ(SetupModeState().resized, c.resized) << c.name;
      EXPECT_EQ(SetupModeState().restart, c.restart) << c.name;
    });
  }
}

// From 400 in steps of 9, a hundred presses would go below zero, but both sides stop at
// kMinWindowSize.
TEST(SetupKeys, NeverShrinksToNothing) {
  testkit::RunIsolated([] {
    Fixture f;
    SetupKeyHandler(f.w, '9');
    for (int i = 0; i < 100; ++i) SetupKeyHandler(f.w, kMinus);
    EXPECT_EQ(f.w.windowWidth, kMinWindowSize);
    EXPECT_EQ(f.w.windowHeight, kMinWindowSize);
  });
}

// The window's own position (109) and size (409) replace the file's values. The comments, "ip" and
// "mask" keep their places, and CR LF endings come back as LF. The one-line "WIDTH 400 height 400"
// becomes two lowercase lines, and the missing bezel key is appended.
TEST(SetupSave, F3WritesTheFileKeepingCommentsAndOtherKeys) {
  testkit::RunIsolated([] {
    Fixture f;
    testkit::WriteFile(common::ParmFilePath("Timepiece"),
                       "// clock on the glareshield\r\nwinx 10\nwiny 15\nip 127.0.0.1\nmask 255.0.0.0\n"
                       "//note:keep\nWIDTH 400 height 400\n");
    for (int key : {int('9'), kRight, kDown, kPlus, kF3}) SetupKeyHandler(f.w, key);
    EXPECT_EQ(f.Parm(),
              "// clock on the glareshield\nwinx 109\nwiny 109\nip 127.0.0.1\nmask 255.0.0.0\n"
              "//note:keep\nwidth 409\nheight 409\nbezel yes\n");
    // A backup is made, and a save clears moved and resized. Restart stays set, because the size
    // change still needs a restart.
    EXPECT_TRUE(testkit::FileExists(common::ParmBackupPath("Timepiece")));
    EXPECT_FALSE(SetupModeState().moved);
    EXPECT_FALSE(SetupModeState().resized);
    EXPECT_TRUE(SetupModeState().restart);  // the size changed: the next F2 restarts
    SetupKeyHandler(f.w, 'B');
    EXPECT_EQ(WriteParmFile(f.w), 0);
    EXPECT_NE(f.Parm().find("bezel no\n"), std::string::npos);
  });
}

// With no file, the five keys are written from the window record.
TEST(SetupSave, MissingFileGetsTheFiveKeysAndABadFileIsLeftAlone) {
  testkit::RunIsolated([] {
    Fixture f;
    EXPECT_EQ(WriteParmFile(f.w), 0);
    EXPECT_EQ(f.Parm(), "winx 100\nwiny 100\nwidth 400\nheight 400\nbezel yes\n");

    // The file ends on a keyword with no value. The save refuses, leaves the file byte for byte as
    // it was, and keeps the move flagged as unsaved.
    const std::string bad = "winx 10\nrot";
    testkit::WriteFile(common::ParmFilePath("Timepiece"), bad);
    SetupKeyHandler(f.w, kRight);
    SetupKeyHandler(f.w, kF3);
    EXPECT_EQ(f.Parm(), bad);
    EXPECT_TRUE(SetupModeState().moved);  // not saved
    EXPECT_NE(f.Log().find("Unable to save parameter file: Timepiece"), std::string::npos);
    EXPECT_NE(f.Log().find("Error Writing Parameter File"), std::string::npos);

    // A known keyword cut off before its value is as damaged, and said as loudly.
    const std::string cut = "winx 10\nbezel";
    testkit::WriteFile(common::ParmFilePath("Timepiece"), cut);
    // The search starts at the log's current size, so only a message from this call can match.
    const std::size_t said = f.Log().size();
    EXPECT_EQ(WriteParmFile(f.w), -1);
    EXPECT_EQ(f.Parm(), cut);
    EXPECT_NE(f.Log().find("Unable to save parameter file: Timepiece", said), std::string::npos);
  });
}

// The test supplies the clock in seconds. Splash and hint show for seconds 0, 1 and 2 after the
// start and are gone at 3. Winding the clock back to 1000 does not bring them back.
TEST(Splash, ShowsForThreeClockSecondsThenStaysGone) {
  testkit::RunIsolated([] {
    Fixture f;
    long now = 1000;
    SetupClock() = [&now] { return now; };
    // No fonts and no device are needed for the timing.
    const struct {
      long at;
      bool splash, hint;
    } steps[] = {
        {1000, true, true}, {1001, true, true}, {1002, true, true}, {1003, false, false}, {1000, false, false}};
    for (const auto& s : steps) {
      now = s.at;
      EXPECT_EQ(DrawSplash(f.w), s.splash) << s.at;
      EXPECT_EQ(DrawMoveHint(f.w), s.hint) << s.at;
    }
    // The large hint keeps one start for the whole program, started at its first call.
    now = 2000;
    // The large hint's start is taken at its first call, 2000, not at the splash's start.
    EXPECT_TRUE(DrawMoveHintLarge(f.w));
    now = 2003;
    EXPECT_FALSE(DrawMoveHintLarge(f.w));
  });
}

TEST(StatusLine, DrawsBlueTextOnBlackIntoTheWindow) {
  testkit::RunIsolated([] {
    Fixture f;
    // The window runs headless, and its frames must be kept before drawing so ReadBackFrame has
    // one to return.
    setenv("QEL_HEADLESS", "1", 1);
    ASSERT_TRUE(platform::window::Init());
    platform::window::WindowPtr win = platform::window::CreateWindow("status", 0, 0, 200, 120);
    ASSERT_TRUE(win);
    platform::window::KeepFramesForReadBack(*win);
    ShowStatusLine(win.get(), 20, "Starting Clock");
    ShowStatusLine(win.get(), 40, "DirectX Initialized");
    gfx::Target frame;
    ASSERT_TRUE(platform::window::ReadBackFrame(*win, frame));
    // Text at y 20 and y 40 must stay right of x 20 and inside the 14 rows below each y. Every
    // other pixel must be opaque black.
    int blue = 0, other = 0;
    for (int row = 0; row < frame.height; ++row)
      for (int x = 0; x < frame.width; ++x) {
        const gfx::Rgba8 p = gfx::PixelAt(frame, x, row);
        if (p == gfx::Rgba8{0, 0, 255, 255}) {
          ++blue;
          EXPECT_GE(x, 20);
          EXPECT_TRUE((row >= 20 && row < 34) || (row >= 40 && row < 54)) << row;
        } else if (!(p == gfx::Rgba8{0, 0, 0, 255})) {
          ++other;
        }
      }
    EXPECT_GT(blue, 200);
    EXPECT_EQ(other, 0);
    // A null window draws nothing and must not fail. The window is released before Shutdown.
    ShowStatusLine(nullptr, 20, "no window: nothing happens");
    win.reset();
    platform::window::Shutdown();
  });
}

}  // namespace
}  // namespace display
