// The sound program on a display, as a user meets it: pressing a sound's name plays it in a
// child copy, and the master's window stays the only one on the screen while it plays (the
// child is started hidden; a window of its own would cover the master's). Reset arms again
// only the sound that is playing; one that has played stays played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "testkit/xclick.h"
#include "tools/soundgen/soundgen.h"

using namespace std::chrono_literals;

namespace {

// How many windows of class "chimebox" are shown, at the top or in a window manager's frame.
int ShownChimeboxes(Display* x, Window under = 0, int depth = 0) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, under ? under : DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
  int shown = 0;
  for (unsigned i = 0; i < count; ++i) {
    XClassHint hint{};
    XWindowAttributes attrs;
    if (XGetClassHint(x, children[i], &hint)) {
      if ((std::string("chimebox") == hint.res_name || std::string("chimebox") == hint.res_class) &&
          XGetWindowAttributes(x, children[i], &attrs) && attrs.map_state == IsViewable)
        ++shown;
      XFree(hint.res_name);
      XFree(hint.res_class);
    } else if (depth < 2) {
      shown += ShownChimeboxes(x, children[i], depth + 1);
    }
  }
  if (children) XFree(children);
  return shown;
}

// A chimebox on the display in a scratch folder of its own, with the sounds of `config`
// (four seconds of sound each, played through the sound layer's silent driver in real time).
class ChimeboxOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::dialog::DisplayAvailable()) GTEST_SKIP() << "no display";
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may go while it is looked at
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    chimebox.reset();
    if (x) XCloseDisplay(x);
  }
  void Start(const std::string& sounds, const std::vector<std::string>& files) {
    for (const std::string& file : files)
      testkit::WriteFile(dir / file, soundgen::PcmWav(std::vector<int16_t>(4 * soundgen::SampleRate, 0)));
    testkit::WriteFile(dir / "chimebox.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n" + sounds);
    testkit::WriteFile(dir / "lsan.supp", "leak:libfontconfig.so\n");
    setenv("LSAN_OPTIONS", ("suppressions=" + (dir / "lsan.supp")).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("QEL_AUDIO_RECORD");
    unsetenv("QEL_HEADLESS");
    chimebox = std::make_unique<testkit::Process>(CHIMEBOX_PATH, std::vector<std::string>{}, dir.path());
    ASSERT_TRUE(testkit::WaitUntil([&] { return (master = testkit::ShownWindow(x, "chimebox")) != 0; }, 30s)) << Log();
  }
  // Whether the first sound's name is lit green, as it is while the sound plays.
  bool FirstLit() {
    XImage* image = XGetImage(x, master, 170, 45, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool lit = XGetPixel(image, 0, 0) == 0x00FF00;
    XDestroyImage(image);
    return lit;
  }
  // Whether row `row`'s direction cell shows any text: a blank cell is one colour inside.
  bool DirectionShown(int row) {
    XImage* image = XGetImage(x, master, 494 + 4, 34 + 26 * row + 4, 54 - 8, 22 - 8, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool shown = false;
    for (int py = 0; py < image->height && !shown; ++py)
      for (int px = 0; px < image->width && !shown; ++px) shown = XGetPixel(image, px, py) != first;
    XDestroyImage(image);
    return shown;
  }
  std::string Log() const { return testkit::ReadFile(dir / "Chimebox.log"); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  size_t Count(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  testkit::ScratchDir dir;
  Display* x = nullptr;
  Window master = 0;
  std::unique_ptr<testkit::Process> chimebox;
};

TEST_F(ChimeboxOnScreen, ASoundPressedPlaysWithTheMastersWindowTheOnlyOneShown) {
  Start("snddef\n sndname Long\n sndfile long.wav\nsndend\n", {"long.wav"});
  testkit::SendLeftClick(x, master, 96, 45);  // the sound's name, the first row's button
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("RCV TSK NUM: 0\n"); }, 30s)) << Log();
  // While the child plays, the master's window is the only one shown.
  int most = 0;
  ASSERT_TRUE(testkit::WaitUntil(
      [&] {
        most = std::max(most, ShownChimeboxes(x));
        return LogHas("Sound finished\n");
      },
      30s))
      << Log();
  EXPECT_EQ(most, 1);
  EXPECT_FALSE(LogHas("Sound failed to play")) << Log();
  EXPECT_EQ(testkit::ShownWindow(x, "chimebox"), master);
}

// What the README says of replays: Reset stops a sound that plays and arms it again (with
// the run time started afresh, a time sound plays again); a sound that has played stays
// played, Reset or not, until the program starts again. A sound with only a run time shows
// no direction, before the Reset or after it; one with an altitude shows its direction.
TEST_F(ChimeboxOnScreen, ResetArmsAgainOnlyTheSoundThatIsPlaying) {
  // "Marker" is due at 12 s of run time, which the run clock reaches only after the second
  // Reset: when it plays, "Long" (due at 1 s) has had its second chance since that Reset.
  Start(
      "snddef\n sndname Long\n sndfile long.wav\n sndtime 1\nsndend\n"
      "snddef\n sndname Marker\n sndfile marker.wav\n sndtime 12\nsndend\n"
      "snddef\n sndname Climb\n sndfile marker.wav\n sndalt 30000\n snddir up\nsndend\n",
      {"long.wav", "marker.wav"});
  const auto pressReset = [&] { testkit::SendLeftClick(x, master, 569, 186); };
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("RCV TSK NUM: 0\n") && FirstLit(); }, 60s)) << Log();
  EXPECT_FALSE(DirectionShown(0));
  EXPECT_TRUE(DirectionShown(2));
  pressReset();  // while Long plays: stopped, armed again, played again at run second 1
  // The row redrawn unlit: Long is stopped, and still shows no direction.
  ASSERT_TRUE(testkit::WaitUntil([&] { return !FirstLit() || LogHas("CmdLine: long.wav 1\n"); }, 30s)) << Log();
  EXPECT_FALSE(DirectionShown(0));
  EXPECT_TRUE(DirectionShown(2));
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("CmdLine: long.wav 1\n"); }, 30s)) << Log();
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("Sound finished\n") && !FirstLit(); }, 30s)) << Log();
  pressReset();  // Long has played: it stays played
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("CmdLine: marker.wav 2\n"); }, 60s)) << Log();
  EXPECT_EQ(Count("CmdLine: long.wav"), 2u) << Log();
}

}  // namespace
