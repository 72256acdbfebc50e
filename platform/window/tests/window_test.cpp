/*
 * Tests the window layer, mostly in headless mode chosen through environment variables that every
 * fixture clears before and after each test. Control lines are fed directly with FeedControlLine
 * or written to a FIFO named by QEL_CONTROL, and the events that come out are drained with
 * PollEvent and compared field by field against Expect records. Other groups cover quit posting
 * and waking a blocked WaitEvent from another thread, frame read-back, QEL_DUMP and the dump
 * command, and the fallback to headless mode. The windowOnScreen cases need a real display and
 * skip themselves without one. Each fixture calls Shutdown in TearDown, so every test starts with
 * its own Init.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "testkit/testkit.h"

// SDL's video start opens D-Bus, whose library keeps an allocation to the end of the
// process. Read by LeakSanitizer in the sanitizer build; it matches that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace platform::window {
namespace {

using Kind = Event::Kind;

// Environment variables that Init reads; every test starts from none of them set.
void SetEnv(const char* name, const std::string& value) {
  // An empty value means unset, which lets ModeChoice cases and saved values express an absent
  // variable.
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

void ClearWindowEnv() {
  for (const char* name : {"QEL_HEADLESS", "QEL_DUMP", "QEL_CONTROL", "SDL_VIDEODRIVER"}) unsetenv(name);
}

gfx::Target Solid(int w, int h, gfx::Rgba8 c) {
  // Every pixel of a w×h target gets the same packed colour; std::size_t keeps the product from
  // overflowing int.
  return gfx::Target{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h), gfx::Pack(c))};
}

std::vector<Event> Drain() {
  std::vector<Event> out;
  // The loop drains until PollEvent returns false, so the result contains control events and
  // translated SDL events alike.
  for (Event e; PollEvent(e);) out.push_back(e);
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one byte past each match, so overlapping matches are counted too.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What a test expects of one event; `onFirst` means the first window's pointer.
struct Expect {
  Kind kind;
  int key = 0, x = 0, y = 0;
  bool onFirst = false;
  bool onSecond = false;
};

void ExpectEvents(const std::vector<Event>& got, const std::vector<Expect>& want, const Window* first,
                  const Window* second = nullptr) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].key, want[i].key);
    EXPECT_EQ(got[i].x, want[i].x);
    EXPECT_EQ(got[i].y, want[i].y);
    // When neither flag is set, the event must carry a null window.
    EXPECT_EQ(got[i].window, want[i].onFirst ? first : want[i].onSecond ? second : nullptr);
  }
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class HeadlessTest : public ::testing::Test {
 protected:
  // QEL_HEADLESS=1 forces headless mode for every test that uses this fixture, unless a case
  // overrides it.
  void SetUp() override {
    ClearWindowEnv();
    setenv("QEL_HEADLESS", "1", 1);
    ASSERT_TRUE(common::OpenLog("window_test.log"));
  }
  void TearDown() override {
    // Shutdown runs even after a failed assertion, so the next test's Init starts from a clean
    // state.
    Shutdown();
    ClearWindowEnv();
  }
  static std::string Log() { return testkit::ReadFile(common::LogPath()); }

  testkit::ScratchDir dir;
};

// Suite names start with "window" so that `ctest -R window` selects every case.
using windowHeadless = HeadlessTest;

// ------------------------------------------------------------------ key table

struct KeyCase {
  std::string name;
  int sdl;
  int vk;  // 0: dropped
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

// Each case checks one SDL keycode against the code VirtualKeyFor is expected to return.
TEST_P(KeyTable, MapsToTheProgramsCode) { EXPECT_EQ(VirtualKeyFor(GetParam().sdl), GetParam().vk); }

// 'A' is the upper-case ASCII value, which falls in none of the runs and matches none of the
// single codes, so it maps to 0 like any unknown keycode.
INSTANTIATE_TEST_SUITE_P(
    window, KeyTable,
    ::testing::Values(
        KeyCase{"a", SDLK_a, 65}, KeyCase{"q", SDLK_q, 81}, KeyCase{"z", SDLK_z, 90}, KeyCase{"digit0", SDLK_0, 48},
        KeyCase{"digit9", SDLK_9, 57}, KeyCase{"keypad0", SDLK_KP_0, 96}, KeyCase{"keypad1", SDLK_KP_1, 97},
        KeyCase{"keypad9", SDLK_KP_9, 105}, KeyCase{"f1", SDLK_F1, 112}, KeyCase{"f12", SDLK_F12, 123},
        KeyCase{"leftCtrl", SDLK_LCTRL, 17}, KeyCase{"rightCtrl", SDLK_RCTRL, 17},
        KeyCase{"rightShift", SDLK_RSHIFT, 16}, KeyCase{"escape", SDLK_ESCAPE, 27}, KeyCase{"enter", SDLK_RETURN, 13},
        KeyCase{"keypadEnter", SDLK_KP_ENTER, 13}, KeyCase{"space", SDLK_SPACE, 32},
        KeyCase{"backspace", SDLK_BACKSPACE, 8}, KeyCase{"tab", SDLK_TAB, 9}, KeyCase{"left", SDLK_LEFT, 37},
        KeyCase{"up", SDLK_UP, 38}, KeyCase{"right", SDLK_RIGHT, 39}, KeyCase{"down", SDLK_DOWN, 40},
        KeyCase{"delete", SDLK_DELETE, 46}, KeyCase{"equals", SDLK_EQUALS, 187}, KeyCase{"minus", SDLK_MINUS, 189},
        KeyCase{"keypadPlus", SDLK_KP_PLUS, 107}, KeyCase{"keypadMinus", SDLK_KP_MINUS, 109},
        KeyCase{"comma", SDLK_COMMA, 188}, KeyCase{"period", SDLK_PERIOD, 190}, KeyCase{"slash", SDLK_SLASH, 191},
        // dropped: no code in the programs, and keycodes SDL never sends for letters
        KeyCase{"f13", SDLK_F13, 0}, KeyCase{"leftAlt", SDLK_LALT, 0}, KeyCase{"capsLock", SDLK_CAPSLOCK, 0},
        KeyCase{"keypadMultiply", SDLK_KP_MULTIPLY, 0}, KeyCase{"upperCaseA", 'A', 0}, KeyCase{"zero", 0, 0},
        KeyCase{"negative", -1, 0}),
    CaseName<KeyCase>);

// ------------------------------------------------------------------ control lines

struct LineCase {
  std::string name;
  std::string line;
  std::vector<Expect> events;
  bool logged = false;  // reported as a bad line
};

class ControlLines : public HeadlessTest, public ::testing::WithParamInterface<LineCase> {};

// Two windows are opened so that "press n w" can address window indexes 0 and 1, and clicks land
// on the first window.
TEST_P(ControlLines, GiveTheirEventsOrAreLoggedOnce) {
  const LineCase& c = GetParam();
  ASSERT_TRUE(Init());
  WindowPtr first = CreateWindow("first", 0, 0, 8, 8);
  WindowPtr second = CreateWindow("second", 10, 0, 8, 8);
  FeedControlLine(c.line);
  ExpectEvents(Drain(), c.events, first.get(), second.get());
  EXPECT_EQ(Count(Log(), "PollEvent() - bad control line: "), c.logged ? 1 : 0) << Log();
  // Only the quit command sets QuitPosted here, so the flag must match whether the last expected
  // event is Quit.
  EXPECT_EQ(QuitPosted(), !c.events.empty() && c.events.back().kind == Kind::Quit);
}

// "press 65" is 8 bytes, padded with 248 spaces to exactly 256 bytes; the trailing blanks are
// dropped by Words.
const std::string kPadded256 = "press 65" + std::string(256 - 8, ' ');

// One byte over the limit is refused. Hex, negative and out-of-range numbers fail in Number. The
// NUL case is a 10-byte string with the NUL inside. "text" yields a Text event with its path,
// while "dump" with no path fails the word count.
INSTANTIATE_TEST_SUITE_P(
    window, ControlLines,
    ::testing::Values(
        LineCase{"keyDown", "key 65 down", {{Kind::KeyDown, 65}}}, LineCase{"keyUp", "key 17 up", {{Kind::KeyUp, 17}}},
        LineCase{"press", "press 13", {{Kind::KeyDown, 13}, {Kind::KeyUp, 13}}},
        LineCase{
            "pressToTheFirstWindow", "press 13 0", {{Kind::KeyDown, 13, 0, 0, true}, {Kind::KeyUp, 13, 0, 0, true}}},
        LineCase{"pressToTheSecondWindow",
                 "press 113 1",
                 {{Kind::KeyDown, 113, 0, 0, false, true}, {Kind::KeyUp, 113, 0, 0, false, true}}},
        LineCase{"pressToNoSuchWindow", "press 13 2", {}, true},
        LineCase{"clickOnFirstWindow", "click 10 20", {{Kind::Click, 0, 10, 20, true}}},
        LineCase{"quit", "quit", {{Kind::Quit}}},
        LineCase{"blanksAndCarriageReturn", "  key\t40   down \r", {{Kind::KeyDown, 40}}},
        LineCase{"exactlyAtTheLimit", kPadded256, {{Kind::KeyDown, 65}, {Kind::KeyUp, 65}}},
        LineCase{"blankLineIsIgnored", "   ", {}}, LineCase{"overTheLimit", kPadded256 + " ", {}, true},
        LineCase{"keyWithoutDirection", "key 65", {}, true}, LineCase{"keyBadDirection", "key 65 sideways", {}, true},
        LineCase{"keyNotANumber", "key x down", {}, true}, LineCase{"keyZero", "key 0 down", {}, true},
        LineCase{"keyTooLarge", "key 255 down", {}, true},
        LineCase{"keyOverflow", "key 99999999999999999999 down", {}, true},
        LineCase{"keyTrailingWord", "key 65 down now", {}, true}, LineCase{"pressNothing", "press", {}, true},
        LineCase{"pressTwo", "press 65 66", {}, true}, LineCase{"pressHex", "press 0x41", {}, true},
        LineCase{"clickOneCoordinate", "click 10", {}, true}, LineCase{"clickNegative", "click -5 3", {}, true},
        LineCase{"dumpWithoutPath", "dump", {}, true}, LineCase{"text", "text /tmp/page one.txt", {{Kind::Text}}},
        LineCase{"textWithoutPath", "text", {}, true}, LineCase{"quitWithWord", "quit now", {}, true},
        LineCase{"upperCaseVerb", "KEY 65 down", {}, true}, LineCase{"unknownVerb", "jump 3", {}, true},
        LineCase{"nulInside", std::string("press 6\0 5", 10), {}, true}),
    CaseName<LineCase>);

// With no window open, the click's window is null.
TEST_F(windowHeadless, ClickBeforeAnyWindowNamesNoWindow) {
  ASSERT_TRUE(Init());
  FeedControlLine("click 1 2");
  ExpectEvents(Drain(), {{Kind::Click, 0, 1, 2}}, nullptr);
}

// ------------------------------------------------------------------ quit and waking

TEST_F(windowHeadless, PostedQuitComesFirstAndOnce) {
  ASSERT_TRUE(Init());
  FeedControlLine("press 65");
  EXPECT_FALSE(QuitPosted());
  // Two posts before a drain give one Quit, because PollEvent clears quitPending as it reports it.
  PostQuit();
  PostQuit();
  EXPECT_TRUE(QuitPosted());
  // The posted quit comes out ahead of the press that was fed earlier.
  ExpectEvents(Drain(), {{Kind::Quit}, {Kind::KeyDown, 65}, {Kind::KeyUp, 65}}, nullptr);
  EXPECT_TRUE(QuitPosted());
  Shutdown();
  // Shutdown clears QuitPosted, so a posted quit does not carry over to the next Init.
  EXPECT_FALSE(QuitPosted());
}

TEST_F(windowHeadless, WaitEventWithNothingComingReturnsFalse) {
  ASSERT_TRUE(Init());
  Event e;
  // With a 0 ms timeout, WaitEvent polls once and returns false; with 30 ms it first blocks until
  // the deadline.
  EXPECT_FALSE(WaitEvent(e, 0));
  EXPECT_FALSE(WaitEvent(e, 30));
}

struct WakeCase {
  std::string name;
  void (*post)();
  Expect event;
};

class WakesWaitEvent : public HeadlessTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakesWaitEvent, FromAnotherThread) {
  ASSERT_TRUE(Init());
  // The 50 ms delay lets the main thread reach WaitEvent first, so the post has to wake it; 5000
  // ms is only a limit for a failing wake.
  std::thread poster([post = GetParam().post] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    post();
  });
  Event e;
  const bool got = WaitEvent(e, 5000);
  poster.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(e.kind, GetParam().event.kind);
  EXPECT_EQ(e.key, GetParam().event.key);
}

INSTANTIATE_TEST_SUITE_P(window, WakesWaitEvent,
                         ::testing::Values(WakeCase{"postQuit", [] { PostQuit(); }, {Kind::Quit}},
                                           WakeCase{
                                               "feedLine", [] { FeedControlLine("press 65"); }, {Kind::KeyDown, 65}}),
                         CaseName<WakeCase>);

// ------------------------------------------------------------------ control FIFO

class ControlFifo : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The FIFO lives in the test's scratch directory, which Init reads through QEL_CONTROL.
    path = dir / "control";
    setenv("QEL_CONTROL", path.c_str(), 1);
  }
  // A non-blocking write open succeeds only while a reader exists, so this works only after Init
  // has opened the read end.
  int OpenWriter() const { return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }
  static void Write(int fd, std::string_view text) {
    // Each write must go through whole, since the FIFO is small enough for these strings to fit at
    // once.
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  }
  std::string path;
};

using windowFifo = ControlFifo;

TEST_F(windowFifo, IsMadeReadInPiecesAndRemoved) {
  ASSERT_TRUE(Init());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Init made the FIFO itself, so it has mode 0600 and Shutdown will remove it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  WindowPtr w = CreateWindow("w", 0, 0, 8, 8);
  int fd = OpenWriter();
  ASSERT_GE(fd, 0);
  // A line may arrive in pieces; nothing comes before its newline.
  Write(fd, "pre");
  EXPECT_TRUE(Drain().empty());
  // The bytes "pre" and "ss 65\n" together form "press 65", and "cli" plus "ck 3 4\n" form "click
  // 3 4", which goes to the first window.
  Write(fd, "ss 65\ncli");
  Write(fd, "ck 3 4\n");
  ExpectEvents(Drain(), {{Kind::KeyDown, 65}, {Kind::KeyUp, 65}, {Kind::Click, 0, 3, 4, true}}, w.get());

  // The writer going away is no end of input: a new writer is heard.
  close(fd);
  // The reader still holds its own write end, so the outside writer closing reads as no data, not
  // as end-of-file.
  EXPECT_TRUE(Drain().empty());
  fd = OpenWriter();
  ASSERT_GE(fd, 0);
  Write(fd, "quit\n");
  close(fd);
  ExpectEvents(Drain(), {{Kind::Quit}}, w.get());

  Shutdown();
  // The FIFO was created by Init, so Shutdown removes it.
  EXPECT_FALSE(testkit::FileExists(path));
}

TEST_F(windowFifo, OverLongLineIsDroppedUpToItsNewline) {
  ASSERT_TRUE(Init());
  const int fd = OpenWriter();
  ASSERT_GE(fd, 0);
  // The 1000-byte line is logged once and skipped up to its newline; the press that follows is
  // still parsed.
  Write(fd, std::string(1000, 'x') + "\npress 66\n");
  close(fd);
  ExpectEvents(Drain(), {{Kind::KeyDown, 66}, {Kind::KeyUp, 66}}, nullptr);
  EXPECT_EQ(Count(Log(), "PollEvent() - bad control line: "), 1) << Log();
}

// Headless with a FIFO, WaitEvent blocks in poll on the wake and control fds, so data arriving on
// the FIFO alone must wake it.
TEST_F(windowFifo, WaitEventWakesForALine) {
  ASSERT_TRUE(Init());
  const int fd = OpenWriter();
  ASSERT_GE(fd, 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Write(fd, "key 70 down\n");
  });
  Event e;
  const bool got = WaitEvent(e, 5000);
  writer.join();
  close(fd);
  ASSERT_TRUE(got);
  EXPECT_EQ(e.kind, Kind::KeyDown);
  EXPECT_EQ(e.key, 70);
}

TEST_F(windowFifo, AFifoThatExistedIsKept) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ASSERT_TRUE(Init());
  // The fed line is taken from the fed-line list even though a FIFO is open; the press gives one
  // down and one up event.
  FeedControlLine("press 9");  // the fed path and the FIFO live side by side
  EXPECT_EQ(Drain().size(), 2u);
  Shutdown();
  // A FIFO that existed before Init is not removed by Shutdown.
  EXPECT_TRUE(testkit::FileExists(path));
}

TEST_F(windowFifo, ARegularFileIsRefused) {
  testkit::WriteFile(path, "press 65\n");
  // A regular file at the control path makes Init fail with a logged reason.
  EXPECT_FALSE(Init());
  EXPECT_NE(Log().find("is not a FIFO"), std::string::npos) << Log();
  unsetenv("QEL_CONTROL");
  // The second Init succeeding shows the failed one left no state behind.
  EXPECT_TRUE(Init());  // nothing was left half made
}

// ------------------------------------------------------------------ frames and dumps

TEST_F(windowHeadless, PresentKeepsTheFrameForReadBack) {
  ASSERT_TRUE(Init());
  EXPECT_TRUE(Headless());
  WindowPtr w = CreateWindow("w", 5, 6, 3, 2);
  ASSERT_TRUE(w);
  gfx::Target out;
  // Before any Present, and until KeepFramesForReadBack is called, there is no frame to read back.
  EXPECT_FALSE(ReadBackFrame(*w, out));

  gfx::Target frame = Solid(3, 2, {1, 2, 3, 4});
  frame.pixels[4] = gfx::Pack({200, 100, 50, 0});
  // Until asked, frames are shown (counted, dumped) but no copy is kept.
  EXPECT_EQ(Present(*w, frame), kPresentOk);
  EXPECT_FALSE(ReadBackFrame(*w, out));
  KeepFramesForReadBack(*w);
  EXPECT_EQ(Present(*w, frame), kPresentOk);
  ASSERT_TRUE(ReadBackFrame(*w, out));
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.pixels, frame.pixels);  // headless keeps alpha too

  // Invalid targets are refused and leave the kept frame alone.
  EXPECT_EQ(Present(*w, gfx::Target{}), kPresentInvalidCall);
  // A 2×2 target with three pixels is refused, the same as an empty target, and neither replaces
  // the kept frame.
  EXPECT_EQ(Present(*w, gfx::Target{2, 2, {1, 2, 3}}), kPresentInvalidCall);
  ASSERT_TRUE(ReadBackFrame(*w, out));
  EXPECT_EQ(out.pixels, frame.pixels);

  // A window outliving Shutdown is inert, and dropping it afterwards is fine.
  Shutdown();
  // After Shutdown, the window still held by the test returns kPresentDeviceRemoved and has no
  // frame to read back.
  EXPECT_EQ(Present(*w, frame), kPresentDeviceRemoved);
  EXPECT_FALSE(ReadBackFrame(*w, out));
}

TEST_F(windowHeadless, WindowSizeFollowsMoves) {
  ASSERT_TRUE(Init());
  // A zero height is refused, so CreateWindow returns an empty pointer.
  EXPECT_FALSE(CreateWindow("flat", 0, 0, 10, 0));
  WindowPtr w = CreateWindow("w", 0, 0, 10, 20);
  ASSERT_TRUE(w);
  EXPECT_EQ(ClientSize(*w), (Size{10, 20}));
  // Headless windows have SDL id 0, which FindWindow never matches.
  EXPECT_EQ(SdlWindowId(*w), 0u);
  EXPECT_TRUE(MoveWindow(*w, 100, 50, 30, 40));
  EXPECT_EQ(ClientSize(*w), (Size{30, 40}));
  // A move to a zero width fails and leaves the size as it was.
  EXPECT_FALSE(MoveWindow(*w, 0, 0, 0, 5));
  EXPECT_EQ(ClientSize(*w), (Size{30, 40}));
}

// Frame n of window i is coloured (40n, 60i, 7): a dump tells which frame it holds.
gfx::Rgba8 FrameColour(int frame, int window) {
  // Window 1 draws with alpha 0, as blend state 1 leaves it: the dump is still opaque.
  return {std::uint8_t(40 * frame), std::uint8_t(60 * window), 7, std::uint8_t(window == 1 ? 0 : 255)};
}

TEST_F(windowHeadless, DumpVariableWritesTheNthFrameOfEachWindow) {
  const std::string base = dir / "frame.png";
  // "3:" plus the path asks for the third frame of each window to be dumped.
  setenv("QEL_DUMP", ("3:" + base).c_str(), 1);
  ASSERT_TRUE(Init());
  std::vector<WindowPtr> windows;
  for (int i = 0; i < 3; ++i) windows.push_back(CreateWindow("w", 0, 0, 4, 4));
  for (int frame = 1; frame <= 5; ++frame) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Present(*windows[i], Solid(4, 4, FrameColour(frame, i))), kPresentOk);
  }
  // The first window's dump uses the path as given, and later windows get -1 and -2 before the
  // extension.
  const std::string paths[] = {base, dir / "frame-1.png", dir / "frame-2.png"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(paths[i]);
    const auto image = gfx::ReadPng(paths[i]);
    ASSERT_TRUE(image);
    const gfx::Rgba8 c = FrameColour(3, i);
    // Window 1 draws with alpha 0, yet the dump's alpha must read 255.
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.begin() + 4),
              (std::vector<std::uint8_t>{c.r, c.g, c.b, 255}));
    EXPECT_EQ(Count(Log(), "Present() - frame 3 written to " + paths[i] + "\n"), 1) << Log();
  }
  // Exactly three writes are expected, so frames 4 and 5 are not dumped.
  EXPECT_EQ(Count(Log(), "written to"), 3) << Log();
}

struct DumpValueCase {
  std::string name;
  std::string value;
};

class BadDumpValue : public HeadlessTest, public ::testing::WithParamInterface<DumpValueCase> {};

TEST_P(BadDumpValue, FailsInit) {
  setenv("QEL_DUMP", GetParam().value.c_str(), 1);
  EXPECT_FALSE(Init());
  EXPECT_NE(Log().find("Init() - bad QEL_DUMP value"), std::string::npos) << Log();
}

// Each case fails Init: the value has no colon, no frame number, a frame below 1, a frame with
// trailing text, or an empty path.
INSTANTIATE_TEST_SUITE_P(window, BadDumpValue,
                         ::testing::Values(DumpValueCase{"noColon", "30"}, DumpValueCase{"noFrame", ":a.png"},
                                           DumpValueCase{"frameZero", "0:a.png"},
                                           DumpValueCase{"negativeFrame", "-2:a.png"},
                                           DumpValueCase{"frameNotANumber", "3x:a.png"}, DumpValueCase{"noPath", "3:"}),
                         CaseName<DumpValueCase>);

TEST_F(windowHeadless, DumpCommandWritesEachWindowsNextFrame) {
  ASSERT_TRUE(Init());
  WindowPtr first = CreateWindow("first", 0, 0, 4, 4);
  WindowPtr second = CreateWindow("second", 0, 0, 4, 4);
  // The blank inside the name checks that the dump command keeps the whole rest of the line as the
  // path.
  const std::string path = dir / "with blank.png";
  ASSERT_EQ(Present(*first, Solid(4, 4, FrameColour(1, 0))), kPresentOk);
  FeedControlLine("dump " + path);
  Drain();
  // This present of the second window, between the command and the first window's dump, must not
  // write the given path.
  ASSERT_EQ(Present(*second, Solid(4, 4, FrameColour(1, 1))), kPresentOk);  // not the first window
  EXPECT_FALSE(testkit::FileExists(path));
  ASSERT_EQ(Present(*first, Solid(4, 4, FrameColour(2, 0))), kPresentOk);
  ASSERT_EQ(Present(*first, Solid(4, 4, FrameColour(3, 0))), kPresentOk);
  const auto image = gfx::ReadPng(path);
  ASSERT_TRUE(image);
  // The file holds frame 2, the first window's next frame after the command; frame 3 did not
  // overwrite it.
  EXPECT_EQ(image->rgba[0], FrameColour(2, 0).r);
  EXPECT_EQ(image->rgba[1], FrameColour(2, 0).g);
  EXPECT_EQ(Count(Log(), "Present() - frame 2 written to " + path + "\n"), 1) << Log();
  // The other window's next frame goes beside it, named as for QEL_DUMP.
  ASSERT_EQ(Present(*second, Solid(4, 4, FrameColour(2, 1))), kPresentOk);
  // Per the expected log line, the second window's frame 2, presented after the first window's
  // dump, is written to "with blank-1.png".
  const std::string beside = dir / "with blank-1.png";
  const auto other = gfx::ReadPng(beside);
  ASSERT_TRUE(other) << Log();
  EXPECT_EQ(other->rgba[0], FrameColour(2, 1).r);
  EXPECT_EQ(other->rgba[1], FrameColour(2, 1).g);
  EXPECT_EQ(Count(Log(), "Present() - frame 2 written to " + beside + "\n"), 1) << Log();

  // A dump that cannot be written is logged; the present still succeeds.
  FeedControlLine("dump " + (dir / "missing/dir/x.png"));
  Drain();
  // The failed write shows up only in the log; Present still returns kPresentOk.
  EXPECT_EQ(Present(*first, Solid(4, 4, FrameColour(4, 0))), kPresentOk);
  EXPECT_NE(Log().find("frame 4 could not be written"), std::string::npos) << Log();
}

TEST_F(windowHeadless, AReaderOfADumpFindsTheWholePictureOrNone) {
  ASSERT_TRUE(Init());
  constexpr int kSide = 256;
  WindowPtr w = CreateWindow("w", 0, 0, kSide, kSide);
  const std::string path = dir / "watched.png";
  // Noise compresses slowly, so a file written in place would be caught half written.
  gfx::Target noise = Solid(kSide, kSide, {0, 0, 0, 255});
  std::uint32_t seed = 12345;
  for (std::uint32_t& p : noise.pixels) {
    // A linear congruential generator makes noise that compresses poorly. The top byte is forced
    // to 0xFF, so every pixel is opaque.
    seed = seed * 1664525u + 1013904223u;
    p = seed | 0xFF000000u;
  }
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    // The reader keeps going until the writer is done and has made at least one read. Any
    // unreadable file or file of the wrong size counts as torn.
    while (!done.load() || reads.load() == 0) {
      if (!testkit::FileExists(path)) continue;
      const auto image = gfx::ReadPng(path);
      ++reads;
      if (!image || image->width != kSide || image->height != kSide) ++torn;
    }
  });
  for (int i = 0; i < 20; ++i) {
    // Each dump command covers only the next present, so the loop issues one command per frame, 20
    // in all.
    FeedControlLine("dump " + path);
    Drain();
    ASSERT_EQ(Present(*w, noise), kPresentOk);
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_EQ(Count(Log(), "written to " + path + "\n"), 20) << Log();
  // No temporary file outlives its dump.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("watched")) names.push_back(entry.path().filename().string());
  // Only the final file is left among the names that start with "watched".
  EXPECT_EQ(names, std::vector<std::string>{"watched.png"});
}

// ------------------------------------------------------------------ choosing the mode

struct ModeCase {
  std::string name;
  std::string headless, display, wayland;
  bool sdlTried;  // SDL is started (and fails: the display does not exist)
};

class ModeChoice : public HeadlessTest, public ::testing::WithParamInterface<ModeCase> {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // DISPLAY and WAYLAND_DISPLAY come from the real environment, so they are saved here and
    // restored after each case.
    for (int i = 0; i < 2; ++i) {
      const char* v = std::getenv(kNames[i]);
      saved[i] = v ? v : "";
    }
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    for (int i = 0; i < 2; ++i) SetEnv(kNames[i], saved[i]);
  }
  static constexpr const char* kNames[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[2];
};

TEST_P(ModeChoice, FallsBackToHeadless) {
  const ModeCase& c = GetParam();
  SetEnv("QEL_HEADLESS", c.headless);
  SetEnv("DISPLAY", c.display);
  SetEnv("WAYLAND_DISPLAY", c.wayland);
  ASSERT_TRUE(Init());
  EXPECT_TRUE(Headless());
  // After the fallback, SDL video is not left initialised, whether or not it was tried.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  // The "unavailable" log line is the sign that SDL was started and failed; the cases expect it
  // only when a display is set and headless mode was not forced.
  EXPECT_EQ(Log().find("Init() - SDL video unavailable: ") != std::string::npos, c.sdlTried) << Log();
}

// The display names a server that is not there, so a started SDL fails and falls back.
INSTANTIATE_TEST_SUITE_P(window, ModeChoice,
                         ::testing::Values(ModeCase{"forced", "1", ":97531", "", false},
                                           ModeCase{"forcedByAnyWord", "yes", ":97531", "", false},
                                           ModeCase{"noDisplay", "", "", "", false},
                                           ModeCase{"zeroAndNoDisplay", "0", "", "", false},
                                           ModeCase{"zeroIsNotForced", "0", ":97531", "", true},
                                           ModeCase{"displaySet", "", ":97531", "", true}),
                         CaseName<ModeCase>);

// ------------------------------------------------------------------ a real window
// These need a display (the CTest entry window_test_under_xvfb gives them one).

class WindowedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearWindowEnv();
    // GTEST_SKIP in SetUp skips the test body, and TearDown still runs.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(common::OpenLog("window_test.log"));
  }
  void Start() {
    ASSERT_TRUE(Init());
    // An on-screen test must not fall back to headless mode; the log is printed to show why it
    // did.
    ASSERT_FALSE(Headless()) << testkit::ReadFile(common::LogPath());
    w = CreateWindow("test", 20, 20, 64, 48);
    ASSERT_TRUE(w);
    // Events that the window system sends about the new window are drained so that they do not mix
    // with a test's own events.
    Drain();  // what the window system says about a new window
  }
  void TearDown() override {
    w.reset();
    Shutdown();
    ClearWindowEnv();
  }
  // The next event that is not the window system's own focus news.
  static bool WaitInput(Event& e) {
    // Each wait may take up to 5 s. Focus events are skipped, and false comes back only when a
    // wait times out.
    while (WaitEvent(e, 5000)) {
      if (e.kind != Kind::FocusGained && e.kind != Kind::FocusLost) return true;
    }
    return false;
  }
  testkit::ScratchDir dir;
  WindowPtr w;
};
using windowOnScreen = WindowedTest;

TEST_F(windowOnScreen, ReadBackShowsTheTargetsColourFillingTheWindow) {
  Start();
  gfx::Target frame = Solid(64, 48, {});
  for (int i = 0; i < 64 * 48; ++i) {
    // Every pixel its own colour; alpha 0 must not make the screen see through.
    frame.pixels[i] = gfx::Pack({std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(3 * i), 0});
  }
  ASSERT_EQ(Present(*w, frame), kPresentOk);
  gfx::Target out;
  ASSERT_TRUE(ReadBackFrame(*w, out));
  ASSERT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 48);
  for (int i = 0; i < 64 * 48; ++i) {
    // Only the colour bits are compared: with the mask, the frame's alpha 0 must not change what
    // is shown.
    ASSERT_EQ(out.pixels[i] & 0xFFFFFF, frame.pixels[i] & 0xFFFFFF) << "pixel " << i;
  }

  // After a resize a small frame is stretched over the whole client area.
  ASSERT_TRUE(MoveWindow(*w, 30, 30, 40, 30));
  EXPECT_EQ(ClientSize(*w), (Size{40, 30}));
  ASSERT_EQ(Present(*w, Solid(4, 3, {9, 99, 199, 255})), kPresentOk);
  ASSERT_TRUE(ReadBackFrame(*w, out));
  ASSERT_EQ(out.width, 40);
  ASSERT_EQ(out.height, 30);
  // The expected value has alpha 0, so it equals the masked pixel.
  for (std::uint32_t p : out.pixels) ASSERT_EQ(p & 0xFFFFFF, gfx::Pack({9, 99, 199, 0}));
}

// Resident kilobytes of one kind (RssAnon, RssShmem) from /proc/self/status.
long ResidentKb(const std::string& kind) {
  const std::string status = testkit::ReadFile("/proc/self/status");
  const auto at = status.find(kind + ":");
  // Gives -1 when the field is missing. atol skips the blanks after "kind:" and stops at the " kB"
  // unit.
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + kind.size() + 1);
}

// A large window gets its frame in bands, every row in place, and the program holds no
// second frame for it (no window surface, shared or private).
TEST_F(windowOnScreen, LargeFrameIsShownWholeWithoutASecondCopy) {
  Start();
  constexpr int kW = 1200, kH = 900;  // fits the test screen; many bands
  gfx::Target frame = Solid(kW, kH, {});
  for (int row = 0; row < kH; ++row)
    for (int x = 0; x < kW; ++x)
      frame.pixels[std::size_t(row * kW + x)] =
          gfx::Pack({std::uint8_t(row), std::uint8_t(row >> 8), std::uint8_t(x), 0});
  const long before = ResidentKb("RssAnon") + ResidentKb("RssShmem");
  ASSERT_TRUE(MoveWindow(*w, 0, 0, kW, kH));
  ASSERT_EQ(Present(*w, frame), kPresentOk);
  // Two presents make sure that anything set up on the first present is already counted in the
  // growth.
  ASSERT_EQ(Present(*w, frame), kPresentOk);
  const long grown = ResidentKb("RssAnon") + ResidentKb("RssShmem") - before;
  // A 1200×900 frame is 4,320,000 bytes, about 4218 kB, so the window may add under 2109 kB.
  EXPECT_LT(grown, long(frame.pixels.size() * 4 / 1024 / 2)) << "kB the window took";

  gfx::Target out;
  ASSERT_TRUE(ReadBackFrame(*w, out));
  ASSERT_EQ(out.width, kW);
  ASSERT_EQ(out.height, kH);
  for (std::size_t i = 0; i < out.pixels.size(); ++i)
    ASSERT_EQ(out.pixels[i] & 0xFFFFFF, frame.pixels[i] & 0xFFFFFF) << "pixel " << i;
}

TEST_F(windowOnScreen, HiddenWindowIsOccludedAndItsFrameNotCounted) {
  const std::string path = dir / "first.png";
  setenv("QEL_DUMP", ("1:" + path).c_str(), 1);
  Start();
  SDL_Window* native = SDL_GetWindowFromID(SdlWindowId(*w));
  ASSERT_NE(native, nullptr);
  SDL_HideWindow(native);
  // A hidden window returns kPresentOccluded. Its frame is not counted, so "1:" does not dump it.
  EXPECT_EQ(Present(*w, Solid(64, 48, {1, 1, 1, 255})), kPresentOccluded);
  EXPECT_FALSE(testkit::FileExists(path));
  SDL_ShowWindow(native);
  // Once the window is shown again, this present is frame 1 and is dumped.
  EXPECT_EQ(Present(*w, Solid(64, 48, {1, 1, 1, 255})), kPresentOk);
  EXPECT_TRUE(testkit::FileExists(path));
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, Uint32 window) {
  SDL_Event e{};
  e.type = type;
  // The window id lets FindWindow attach the program's window to the translated event.
  e.key.windowID = window;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event ButtonEvent(Uint8 button, int x, int y, Uint32 window) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window;
  e.button.button = button;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

TEST_F(windowOnScreen, SdlInputBecomesTheProgramsEvents) {
  Start();
  const Uint32 id = SdlWindowId(*w);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = id;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  // F13 has no code and right-button clicks are not passed on, so of these six events only four
  // come out.
  for (SDL_Event in :
       {KeyEvent(SDL_KEYDOWN, SDLK_a, id), KeyEvent(SDL_KEYDOWN, SDLK_F13, id), KeyEvent(SDL_KEYUP, SDLK_RCTRL, id),
        ButtonEvent(SDL_BUTTON_LEFT, 12, 34, id), ButtonEvent(SDL_BUTTON_RIGHT, 1, 1, id), close}) {
    ASSERT_EQ(SDL_PushEvent(&in), 1) << SDL_GetError();
  }
  std::vector<Event> got;
  for (const Event& e : Drain()) {
    if (e.kind != Kind::FocusGained && e.kind != Kind::FocusLost) got.push_back(e);  // the server's own
  }
  ExpectEvents(got,
               {{Kind::KeyDown, 65, 0, 0, true},
                {Kind::KeyUp, 17, 0, 0, true},
                {Kind::Click, 0, 12, 34, true},
                {Kind::Quit, 0, 0, 0, true}},
               w.get());
}

TEST_F(windowOnScreen, WaitEventWakesForPostQuitAndForTheFifo) {
  const std::string path = dir / "control";
  // With SDL running and a FIFO open, Block waits at most 10 ms at a time, so the FIFO line is
  // read on a later poll.
  setenv("QEL_CONTROL", path.c_str(), 1);
  Start();
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostQuit();
  });
  Event e;
  bool got = WaitInput(e);
  poster.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(e.kind, Kind::Quit);

  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::thread writer([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!write(fd, "key 70 down\n", 12);
  });
  got = WaitInput(e);
  writer.join();
  close(fd);
  ASSERT_TRUE(got);
  EXPECT_EQ(e.kind, Kind::KeyDown);
  EXPECT_EQ(e.key, 70);
}

}  // namespace
}  // namespace platform::window
