#include "platform/dialog/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/testkit.h"
#include "testkit/xclick.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// FLTK keeps a font pattern of fontconfig's to the end of the process. Read by
// LeakSanitizer in the sanitizer build; it matches that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace platform::dialog {
namespace {

using namespace std::chrono_literals;

DialogSpec Sample() {
  return DialogSpec{7,
                    "Sample",
                    200,
                    130,
                    {
                        {0, ItemKind::Label, "Heading", 10, 8, 180, 22},
                        {11, ItemKind::Text, "0", 100, 34, 90, 22},
                        {12, ItemKind::Check, "Linked", 10, 60, 180, 22},
                        {13, ItemKind::Label, "State", 10, 34, 80, 22},
                        {14, ItemKind::Button, "Exit", 60, 96, 80, 26},
                    },
                    "Sample"};
}

TEST(DialogModel, ItemsStartWithTheirTextsAndOnlyKnownItemsChange) {
  Dialog d(Sample());
  EXPECT_EQ(d.Text(11), "0");
  EXPECT_EQ(d.Text(12), "Linked");
  EXPECT_EQ(d.Text(13), "State");
  EXPECT_EQ(d.Text(14), "Exit");
  EXPECT_FALSE(d.Checked(12));
  EXPECT_FALSE(d.Visible());

  const uint64_t before = d.Version();
  d.SetText(0, "the fixed label");  // id 0: a label nobody changes
  d.SetText(99, "x");
  d.SetChecked(99, true);
  EXPECT_EQ(d.Text(0), "");
  EXPECT_EQ(d.Text(99), "");
  EXPECT_FALSE(d.Checked(99));
  EXPECT_EQ(d.Version(), before);
}

TEST(DialogModel, EachRealChangeCountsOnceAndRepeatsDoNot) {
  struct Case {
    const char* what;
    std::function<void(Dialog&)> change;
    std::function<bool(const Dialog&)> holds;
  };
  const std::vector<Case> cases = {
      {"text", [](Dialog& d) { d.SetText(11, "42"); }, [](const Dialog& d) { return d.Text(11) == "42"; }},
      {"tick", [](Dialog& d) { d.SetChecked(12, true); }, [](const Dialog& d) { return d.Checked(12); }},
      {"show", [](Dialog& d) { d.Show(true); }, [](const Dialog& d) { return d.Visible(); }},
      {"move", [](Dialog& d) { d.Move(300, 40); }, [](const Dialog& d) { return d.Position() == std::pair(300, 40); }},
      {"colour", [](Dialog& d) { d.SetColour(13, 0x00FF00); },
       [](const Dialog& d) { return d.Colour(13) == 0x00FF00; }},
      {"hide an item", [](Dialog& d) { d.SetHidden(14, true); }, [](const Dialog& d) { return d.Hidden(14); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog d(Sample());
    const uint64_t start = d.Version();
    c.change(d);
    EXPECT_TRUE(c.holds(d));
    EXPECT_EQ(d.Version(), start + 1);
    c.change(d);
    EXPECT_EQ(d.Version(), start + 1) << "the same value again is no change";
  }
}

TEST(DialogModel, ButtonsKeysAndCloseReachTheirHandlers) {
  Dialog d(Sample());
  d.Show(true);
  std::vector<int> pressed, keys;
  d.OnButton(14, [&] { pressed.push_back(14); });
  d.OnKey([&](int key) { keys.push_back(key); });
  d.Press(14);
  d.Press(11);  // a text has no handler
  d.Press(99);
  d.Key('E');
  d.Key('m');
  EXPECT_EQ(pressed, std::vector<int>{14});
  EXPECT_EQ(keys, (std::vector<int>{'E', 'm'}));

  // Without a close handler the window is hidden; with one, the handler decides.
  d.Close();
  EXPECT_FALSE(d.Visible());
  d.Show(true);
  int closes = 0;
  d.OnClose([&] { ++closes; });
  d.Close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(d.Visible());
}

TEST(DialogModel, TickBoxesFlipBeforeTheirHandlerAndClicksCarryShift) {
  DialogSpec spec = Sample();
  spec.items.push_back({15, ItemKind::Tick, "Hold", 10, 96, 60, 22});
  Dialog d(spec);
  std::vector<bool> seenTicks, shifts;
  d.OnButton(15, [&] { seenTicks.push_back(d.Checked(15)); });
  d.OnButtonShift(14, [&](bool shift) { shifts.push_back(shift); });
  d.OnButton(12, [&] { seenTicks.push_back(d.Checked(12)); });
  d.Press(15);
  d.Press(15);
  d.Press(12);  // a program's check box is not the user's to flip
  d.Press(14);
  d.Press(14, true);
  EXPECT_EQ(seenTicks, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(shifts, (std::vector<bool>{false, true}));
  EXPECT_EQ(d.Describe(), "Sample | 11=0 12=Linked [ ] 13=State 15=Hold [ ]");
}

TEST(DialogModel, HiddenItemsLeaveTheLogAndUnknownItemsStayUnhidden) {
  Dialog d(Sample());
  d.SetHidden(13, true);
  d.SetHidden(99, true);
  EXPECT_FALSE(d.Hidden(99));
  EXPECT_FALSE(d.Hidden(11));
  EXPECT_EQ(d.Describe(), "Sample | 11=0 12=Linked [ ]");
  d.SetHidden(13, false);
  EXPECT_EQ(d.Describe(), "Sample | 11=0 12=Linked [ ] 13=State");
}

TEST(DialogModel, HandlersMayChangeTheirOwnDialog) {
  // Handlers run without the model's lock: a button that hides its own window, a key that
  // rewrites a text and a close that ticks a box must not deadlock.
  Dialog d(Sample());
  d.Show(true);
  d.OnButton(14, [&] { d.Show(false); });
  d.OnKey([&](int key) { d.SetText(11, std::string(1, char(key))); });
  d.OnClose([&] { d.SetChecked(12, !d.Checked(12)); });
  d.Press(14);
  d.Key('q');
  d.Close();
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(d.Text(11), "q");
  EXPECT_TRUE(d.Checked(12));
}

TEST(DialogModel, DescribeListsTextsAndTicksInLayoutOrder) {
  Dialog d(Sample());
  EXPECT_EQ(d.Describe(), "Sample | 11=0 12=Linked [ ] 13=State");
  d.SetText(11, "3");
  d.SetChecked(12, true);
  d.SetText(13, "");
  EXPECT_EQ(d.Describe(), "Sample | 11=3 12=Linked [x] 13=");
  d.SetColour(13, 0xFF3232);
  EXPECT_EQ(d.Describe(), "Sample | 11=3 12=Linked [x] 13={#ff3232}");
  d.SetColour(13, Dialog::NoColour);
  EXPECT_EQ(d.Describe(), "Sample | 11=3 12=Linked [x] 13=");
  EXPECT_EQ(d.Colour(99), Dialog::NoColour);
}

TEST(DialogModel, ProgramThreadsAndAViewShareTheModel) {
  // Writers change texts, ticks and visibility while a reader plays the view and handlers
  // run; every last value must stand and the version must have counted every change.
  Dialog d(Sample());
  constexpr int Rounds = 2000;
  std::atomic<int> presses{0};
  d.OnButton(14, [&] { presses.fetch_add(1); });
  std::atomic<bool> done{false};
  std::thread view([&] {
    uint64_t last = 0;
    while (!done.load()) {
      const uint64_t now = d.Version();
      EXPECT_GE(now, last);
      last = now;
      EXPECT_EQ(d.Describe().rfind("Sample | 11=", 0), 0u);
      (void)d.Text(11);
      (void)d.Checked(12);
      (void)d.Position();
    }
  });
  std::thread texts([&] {
    for (int i = 1; i <= Rounds; ++i) d.SetText(11, std::to_string(i));
  });
  std::thread ticks([&] {
    for (int i = 1; i <= Rounds; ++i) {
      d.SetChecked(12, i % 2 == 1);
      d.Show(i % 2 == 1);
    }
  });
  std::thread buttons([&] {
    for (int i = 0; i < Rounds; ++i) d.Press(14);
  });
  texts.join();
  ticks.join();
  buttons.join();
  done = true;
  view.join();
  EXPECT_EQ(d.Text(11), std::to_string(Rounds));
  EXPECT_FALSE(d.Checked(12));
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(presses.load(), Rounds);
  EXPECT_EQ(d.Version(), uint64_t(Rounds) * 3);
}

TEST(DialogView, WithoutADisplayTheViewReturnsAtOnce) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  unsetenv("DISPLAY");
  Dialog d(Sample());
  d.Show(true);
  std::atomic<bool> quit{false};
  EXPECT_FALSE(DisplayAvailable());
  EXPECT_FALSE(RunView({&d}, quit));
  setenv("DISPLAY", ":qel-none-such", 1);
  EXPECT_FALSE(DisplayAvailable());
  EXPECT_FALSE(RunView({&d}, quit));
  if (old) setenv("DISPLAY", saved.c_str(), 1);
}

// On a real display (the xvfb-run test below gives one): a second connection plays the
// window manager and the user, and looks at what the view made of the model.
class DialogOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DisplayAvailable()) GTEST_SKIP() << "no display";
    // A window may go between listing it and asking its name; Xlib's own handler would end
    // the test for that.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    Stop();
    if (x_) XCloseDisplay(x_);
  }

  void Stop() {
    quit_ = true;
    if (view_.joinable()) view_.join();
  }

  // Ends the view when it goes out of scope: declared after a test's dialogs, it stops the
  // view before they are destroyed, so the view never reads a dialog that is gone.
  struct RunningView {
    explicit RunningView(DialogOnScreen* t) : test(t) {}
    RunningView(const RunningView&) = delete;
    RunningView& operator=(const RunningView&) = delete;
    ~RunningView() { test->Stop(); }
    DialogOnScreen* test;
  };

  [[nodiscard]] RunningView Run(std::vector<Dialog*> dialogs) {
    view_ = std::thread([this, dialogs] { ran_ = RunView(dialogs, quit_); });
    return RunningView{this};
  }

  // The top-level window with this title, when mapped.
  std::optional<Window> Find(const std::string& title) {
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes attrs;
      if (XFetchName(x_, children[i], &name) && name && title == name &&
          XGetWindowAttributes(x_, children[i], &attrs) && attrs.map_state == IsViewable) {
        found = children[i];
      }
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
  }

  std::optional<Window> WaitShown(const std::string& title) {
    std::optional<Window> w;
    testkit::WaitUntil([&] { return (w = Find(title)).has_value(); }, 30s);
    return w;
  }

  std::pair<int, int> Where(Window w) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // The pixels of a rectangle of the window, to see whether something was drawn there.
  std::vector<unsigned long> Pixels(Window w, int x, int y, int width, int height) {
    XSync(x_, False);
    std::vector<unsigned long> out;
    XImage* image = XGetImage(x_, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) out.push_back(XGetPixel(image, col, row));
    }
    XDestroyImage(image);
    return out;
  }

  // The rectangle once drawing has settled: two looks in a row agree.
  std::vector<unsigned long> Settled(Window w, int x, int y, int width, int height) {
    std::vector<unsigned long> last = Pixels(w, x, y, width, height), now;
    testkit::WaitUntil(
        [&] {
          std::this_thread::sleep_for(200ms);
          now = Pixels(w, x, y, width, height);
          return std::exchange(last, now) == now;
        },
        30s);
    return last;
  }

  void TypeKey(Window w, KeySym sym, bool shift) { testkit::SendKey(x_, w, sym, shift); }

  void Click(Window w, int x, int y) { testkit::SendLeftClick(x_, w, x, y); }

  // What a window manager sends when the user closes a window.
  void AskToClose(Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &event);
    XFlush(x_);
  }

  Display* x_ = nullptr;
  std::atomic<bool> quit_{false};
  std::atomic<bool> ran_{false};
  std::thread view_;
};

TEST_F(DialogOnScreen, WindowsFollowTheirModels) {
  Dialog a(Sample());
  DialogSpec other = Sample();
  other.title = "Other";
  Dialog b(other);
  a.Move(40, 50);
  a.Show(true);
  b.Move(300, 50);
  const auto view = Run({&a, &b});

  auto wa = WaitShown("Sample");
  ASSERT_TRUE(wa);
  EXPECT_EQ(Where(*wa), std::pair(40, 50));
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(x_, *wa, &hint));
  EXPECT_STREQ(hint.res_class, "Sample");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_FALSE(Find("Other")) << "a hidden model has no window on screen";

  b.Show(true);
  ASSERT_TRUE(WaitShown("Other"));
  b.Show(false);
  EXPECT_TRUE(testkit::WaitUntil([&] { return !Find("Other"); }, 30s));

  a.Move(120, 90);
  EXPECT_TRUE(testkit::WaitUntil([&] { return Where(*wa) == std::pair(120, 90); }, 30s));

  // A changed text is drawn.
  const auto before = Settled(*wa, 100, 34, 90, 22);
  a.SetText(11, "12345678");
  EXPECT_TRUE(testkit::WaitUntil([&] { return Pixels(*wa, 100, 34, 90, 22) != before; }, 30s))
      << "the new text was not drawn";
  Stop();
  EXPECT_TRUE(ran_);
}

TEST_F(DialogOnScreen, KeysButtonsAndCloseGoToTheModel) {
  Dialog d(Sample());
  d.Move(60, 60);
  d.Show(true);
  std::atomic<int> exits{0}, closes{0};
  std::atomic<int> lastKey{0};
  std::vector<int> keys;
  std::mutex keysLock;
  d.OnButton(14, [&] { exits.fetch_add(1); });
  d.OnKey([&](int key) {
    std::lock_guard lock(keysLock);
    keys.push_back(key);
    lastKey = key;
  });
  d.OnClose([&] { closes.fetch_add(1); });
  const auto view = Run({&d});
  auto w = WaitShown("Sample");
  ASSERT_TRUE(w);

  TypeKey(*w, XK_e, true);
  ASSERT_TRUE(testkit::WaitUntil([&] { return lastKey.load() == 'E'; }, 30s));
  TypeKey(*w, XK_m, false);
  ASSERT_TRUE(testkit::WaitUntil([&] { return lastKey.load() == 'm'; }, 30s));
  {
    std::lock_guard lock(keysLock);
    EXPECT_EQ(keys, (std::vector<int>{'E', 'm'}));
  }

  Click(*w, 100, 108);  // the button
  EXPECT_TRUE(testkit::WaitUntil([&] { return exits.load() == 1; }, 30s));

  // Clicking the check box changes nothing: the program alone ticks it.
  const auto box = Settled(*w, 10, 60, 30, 22);
  Click(*w, 18, 71);
  Click(*w, 100, 108);  // a second button press marks that the click was handled
  ASSERT_TRUE(testkit::WaitUntil([&] { return exits.load() == 2; }, 30s));
  EXPECT_TRUE(Settled(*w, 10, 60, 30, 22) == box) << "the click ticked the box";
  EXPECT_FALSE(d.Checked(12));

  // Escape is no close request; the window manager's is, and the handler keeps the window.
  TypeKey(*w, XK_Escape, false);
  AskToClose(*w);
  ASSERT_TRUE(testkit::WaitUntil([&] { return closes.load() == 1; }, 30s));
  EXPECT_TRUE(d.Visible());
  EXPECT_TRUE(Find("Sample"));
  {
    std::lock_guard lock(keysLock);
    EXPECT_EQ(keys.size(), 2u) << "Escape is not a character";
  }

  // Without a handler the request hides the window, and the program goes on.
  d.OnClose(nullptr);
  AskToClose(*w);
  EXPECT_TRUE(testkit::WaitUntil([&] { return !d.Visible() && !Find("Sample"); }, 30s));
  EXPECT_EQ(closes.load(), 1);
}

TEST_F(DialogOnScreen, NavigationKeysAndHiddenButtons) {
  DialogSpec spec = Sample();
  spec.title = "Keyed";
  spec.navigationKeys = true;
  Dialog keyed(spec);
  Dialog plain(Sample());
  keyed.Move(60, 60);
  plain.Move(300, 60);
  keyed.Show(true);
  plain.Show(true);
  std::mutex lock;
  std::vector<int> keyedKeys, plainKeys;
  std::atomic<int> last{0}, plainLast{0}, exits{0};
  keyed.OnKey([&](int key) {
    std::lock_guard guard(lock);
    keyedKeys.push_back(key);
    last = key;
  });
  plain.OnKey([&](int key) {
    std::lock_guard guard(lock);
    plainKeys.push_back(key);
    plainLast = key;
  });
  keyed.OnButton(14, [&] { exits.fetch_add(1); });
  keyed.SetHidden(14, true);
  const auto view = Run({&keyed, &plain});
  auto wk = WaitShown("Keyed");
  auto wp = WaitShown("Sample");
  ASSERT_TRUE(wk && wp);

  for (KeySym sym : {XK_Tab, XK_Left, XK_Up, XK_Right, XK_Down}) TypeKey(*wk, sym, false);
  TypeKey(*wk, XK_e, false);
  ASSERT_TRUE(testkit::WaitUntil([&] { return last.load() == 'e'; }, 30s));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(keyedKeys, (std::vector<int>{KeyTab, KeyLeft, KeyUp, KeyRight, KeyDown, 'e'}));
  }
  // Without navigationKeys Tab and the arrows move the focus and never reach the handler.
  for (KeySym sym : {XK_Tab, XK_Left, XK_Down}) TypeKey(*wp, sym, false);
  TypeKey(*wp, XK_x, false);
  ASSERT_TRUE(testkit::WaitUntil([&] { return plainLast.load() == 'x'; }, 30s));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(plainKeys, std::vector<int>{'x'});
  }

  // A hidden button takes no click; shown again, it is drawn and takes the next one.
  const auto hidden = Settled(*wk, 60, 96, 80, 26);
  Click(*wk, 100, 108);
  keyed.SetHidden(14, false);
  EXPECT_TRUE(testkit::WaitUntil([&] { return Pixels(*wk, 60, 96, 80, 26) != hidden; }, 30s))
      << "the button was not drawn";
  Click(*wk, 100, 108);
  ASSERT_TRUE(testkit::WaitUntil([&] { return exits.load() >= 1; }, 30s));
  keyed.SetHidden(14, true);
  plain.Show(false);
  EXPECT_TRUE(testkit::WaitUntil([&] { return !Find("Sample"); }, 30s));  // the view has caught up
  EXPECT_EQ(exits.load(), 1) << "the hidden button took a click";
}

}  // namespace
}  // namespace platform::dialog
