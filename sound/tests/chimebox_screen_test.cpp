// The sound program on a display, as a user meets it: pressing a sound's name plays it in a
// child copy, and the master's window stays the only one on the screen while it plays (the
// child is started hidden; a window of its own would cover the master's).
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

TEST(ChimeboxOnScreen, ASoundPressedPlaysWithTheMastersWindowTheOnlyOneShown) {
  if (!platform::dialog::DisplayAvailable()) GTEST_SKIP() << "no display";
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may go while it is looked at
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);

  testkit::ScratchDir dir;
  // Four seconds of sound, played through the sound layer's silent driver in real time.
  testkit::WriteFile(dir / "long.wav", soundgen::PcmWav(std::vector<int16_t>(4 * soundgen::SampleRate, 0)));
  testkit::WriteFile(dir / "chimebox.cfg",
                     "ip 127.0.0.1\nmask 255.0.0.0\nsnddef\n sndname Long\n sndfile long.wav\nsndend\n");
  testkit::WriteFile(dir / "lsan.supp", "leak:libfontconfig.so\n");
  setenv("LSAN_OPTIONS", ("suppressions=" + (dir / "lsan.supp")).c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("QEL_AUDIO_RECORD");
  unsetenv("QEL_HEADLESS");
  const auto log = [&] { return testkit::ReadFile(dir / "Chimebox.log"); };
  const auto logHas = [&](const std::string& text) { return log().find(text) != std::string::npos; };
  auto chimebox = std::make_unique<testkit::Process>(CHIMEBOX_PATH, std::vector<std::string>{}, dir.path());

  Window master = 0;
  ASSERT_TRUE(testkit::WaitUntil([&] { return (master = testkit::ShownWindow(x, "chimebox")) != 0; }, 30s)) << log();
  // The sound's name, the first button of the first row.
  testkit::SendLeftClick(x, master, 96, 45);
  ASSERT_TRUE(testkit::WaitUntil([&] { return logHas("RCV TSK NUM: 0\n"); }, 30s)) << log();
  // While the child plays, the master's window is the only one shown.
  int most = 0;
  ASSERT_TRUE(testkit::WaitUntil(
      [&] {
        most = std::max(most, ShownChimeboxes(x));
        return logHas("Sound finished\n");
      },
      30s))
      << log();
  EXPECT_EQ(most, 1);
  EXPECT_FALSE(logHas("Sound failed to play")) << log();
  EXPECT_EQ(testkit::ShownWindow(x, "chimebox"), master);
  chimebox.reset();
  XCloseDisplay(x);
}

}  // namespace
