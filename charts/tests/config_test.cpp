// The charts program's parameter file: every key, what a refused file shows, the saved file
// line by line, and the set-up keys that move and size the window.
#include "charts/config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/log.h"
#include "common/parmfile.h"
#include "testkit/testkit.h"

namespace charts {
namespace {

// Every file a test writes names the loopback address first.
const std::string kLoopback = "ip 127.0.0.1\nmask 255.0.0.0\n";

// Reads whichever log common::OpenLog opened last.
std::string LogText() { return testkit::ReadFile(common::LogPath()); }

// A scratch folder whose QEL_ROOT has the configuration folder, as an installed suite has.
struct Installed {
  testkit::ScratchDir dir;
  // The configuration folder under the scratch root; every file below is read from it and saved to
  // it through ParameterFileName.
  std::string configs = dir.root() + "/OrvaneConfigs";
  std::string file = configs + "/QelMaps.cfg";
  // Built anew for each case, so every case starts without a parameter file and with Maps.log
  // opened again.
  Installed() {
    testkit::MakeDirectory(configs);
    common::OpenLog("Maps.log");
  }
};

TEST(ChartsParameterFile, ReadsEveryKeyAndRefusesBadFiles) {
  struct Case {
    const char* what;
    const char* text;  // after the loopback lines; null: no file at all
    bool accepted;
    const char* logged;  // a line the log must show, or null
    // Runs on the parameters after reading, whether the file was refused or not, to show what was
    // read; it may be empty.
    std::function<void(const Parameters&)> check;
  };
  const Case cases[] = {
      {"no file: 400 x 400 at 10,15 with the bezel on", nullptr, true, nullptr,
       [](const Parameters& p) {
         // With no file the defaults stand: a 400 by 400 window at 10, 15, with the bezel on, no
         // rotation and no address.
         EXPECT_EQ(std::tie(p.WinX, p.WinY, p.Width, p.Height), std::make_tuple(10, 15, 400, 400));
         EXPECT_TRUE(p.Bezel);
         EXPECT_EQ(p.Rot, RotNone);
         EXPECT_TRUE(p.Ip.empty());
       }},
      {"every key",
       "winx 12\nwiny 34\nwidth 640\nheight 480\nrot cw\nbrightness 1.5\nbezel no\nhbasis 0.1\n"
       "wbasis 0.25\ndebug mapselection\n",
       true, nullptr,
       [](const Parameters& p) {
         EXPECT_EQ(std::tie(p.WinX, p.WinY, p.Width, p.Height), std::make_tuple(12, 34, 640, 480));
         EXPECT_EQ(p.Rot, RotCw);
         // Brightness is held to 0..2, and a value that is not a number keeps 1.0, as the later
         // cases show.
         EXPECT_DOUBLE_EQ(p.Brightness, 1.5);
         EXPECT_FALSE(p.Bezel);
         // Each margin is the window's size times its basis: 640 × 0.25 = 160 and 480 × 0.1 = 48.
         EXPECT_EQ(std::tie(p.WidthMargin, p.HeightMargin), std::make_tuple(160, 48));
         // The address and mask come from the loopback lines that every case's file begins with.
         EXPECT_EQ(p.Ip + " " + p.Mask, "127.0.0.1 255.0.0.0");
         EXPECT_TRUE(p.LogSelection);
       }},
      {"upper case keys and values", "WINX 5\nWinY 6\nROT Invert\nBEZEL NO\nDebug MapSelection\n", true, nullptr,
       [](const Parameters& p) {
         // Keys and their word values are matched without regard to case.
         EXPECT_EQ(std::tie(p.WinX, p.WinY), std::make_tuple(5, 6));
         EXPECT_EQ(p.Rot, RotInvert);
         EXPECT_FALSE(p.Bezel);
         EXPECT_TRUE(p.LogSelection);
       }},
      {"rot none and ccw", "rot ccw\n", true, nullptr, [](const Parameters& p) { EXPECT_EQ(p.Rot, RotCcw); }},
      {"pairs of words, not lines", "winx\n77 winy 3\n", true, nullptr,
       [](const Parameters& p) { EXPECT_EQ(std::tie(p.WinX, p.WinY), std::make_tuple(77, 3)); }},
      {"comments", "// winx 99 width 900\n//winy 99\nwinx 7 // height 900\nbezel no\n", true, nullptr,
       [](const Parameters& p) {
         // A comment runs to the end of its line, so winx 99, width 900, winy 99 and height 900
         // are never read. Winy and height keep 15 and 400, while the winx 7 before a comment
         // still counts.
         EXPECT_EQ(std::tie(p.WinX, p.WinY, p.Height), std::make_tuple(7, 15, 400));
         EXPECT_FALSE(p.Bezel);
       }},
      {"brightness above", "brightness 3.5\n", true, nullptr,
       [](const Parameters& p) { EXPECT_DOUBLE_EQ(p.Brightness, 2.0); }},
      {"brightness below", "brightness -1\n", true, nullptr,
       [](const Parameters& p) { EXPECT_DOUBLE_EQ(p.Brightness, 0.0); }},
      {"brightness not a number", "brightness nan\n", true, nullptr,
       [](const Parameters& p) { EXPECT_DOUBLE_EQ(p.Brightness, 1.0); }},
      {"other words for bezel and debug change nothing", "bezel maybe\ndebug everything\n", true, nullptr,
       [](const Parameters& p) {
         // An unrecognised value for bezel or debug leaves that setting as it was and does not
         // refuse the file.
         EXPECT_TRUE(p.Bezel);
         EXPECT_FALSE(p.LogSelection);
       }},
      {"a window too small or too large", "width 10\nheight 100000\n", true,
       "QelMaps.cfg: height 100000 held to 8192 (a chart window is 200 to 8192 pixels)",
       [](const Parameters& p) {
         // Each side is held to MinWindowSize..MaxWindowSize with a log line, and the file is
         // still accepted with the held sizes.
         EXPECT_EQ(std::tie(p.Width, p.Height), std::make_tuple(MinWindowSize, MaxWindowSize));
       }},
      {"bases held to 0..1", "width 300\nheight 500\nwbasis 1e300\nhbasis -2\n", true, nullptr,
       [](const Parameters& p) { EXPECT_EQ(std::tie(p.WidthMargin, p.HeightMargin), std::make_tuple(300, 0)); }},
      {"bad rot", "rot sideways\n", false, "MessageBox [Note] Invalid rot parameter: sideways\n", nullptr},
      {"unknown key", "winx 3\ncolour red\n", false, "MessageBox [Input Error] Unknown symbol in paramter file: colour",
       [](const Parameters& p) { EXPECT_EQ(p.WinX, 3); }},
      {"unknown key is logged too", "colour red\n", false, "  Unknown symbol in paramter file: colour\n", nullptr},
      {"unknown key without a value", "colour", false, "Unknown symbol in paramter file: colour", nullptr},
      {"a key without its value", "winx 3\nwidth", false,
       "MessageBox [Input Error] Missing value in parameter file: width", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installed at;
    // A null text leaves the folder without any parameter file.
    if (c.text) testkit::WriteFile(at.file, kLoopback + c.text);
    Parameters p;
    ::testing::internal::CaptureStdout();
    // ReadParameters returns false for a refused file. Values read before the refusal stay in p,
    // as the unknown-key case checks with winx 3.
    EXPECT_EQ(ReadParameters(ParameterFileName, p), c.accepted);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string log = LogText();
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // An accepted file may still log notes, such as a held window size, but never a message box.
    if (c.accepted) {
      EXPECT_EQ(log.find("MessageBox"), std::string::npos) << log;
    }
    // An unknown key is printed as well as logged and shown.
    if (log.find("Unknown symbol") != std::string::npos) {
      // The printed text must begin with the message itself, at position 0.
      EXPECT_EQ(printed.find("Unknown symbol in paramter file: "), 0u) << printed;
    }
    if (c.check) c.check(p);
  }
}

TEST(ChartsParameterFile, ComposesTheNewFileFromTheOld) {
  Parameters p;
  p.WinX = 20;
  p.WinY = 30;
  p.Width = 500;
  p.Height = 450;
  p.Bezel = false;
  const struct {
    const char* what;
    const char* original;
    const char* composed;
  } cases[] = {
      {"no original: the five lines", "", "winx 20\nwiny 30\nwidth 500\nheight 450\nbezel no\n"},
      {"five values replaced, comments and other pairs kept",
       "// My  chart window\nIP 127.0.0.1\nmask 255.0.0.0\nwinx 1\nWINY 2\nwidth 300\nheight 300\nbezel yes\n"
       "rot CW\n//last words\n",
       "// My  chart window\nip 127.0.0.1\nmask 255.0.0.0\nwinx 20\nwiny 30\nwidth 500\nheight 450\nbezel no\n"
       "rot cw\n// last words\n"},
      {"a comment after a pair", "ip 127.0.0.1\nmask 255.0.0.0\nwinx 1 // Left Edge\n",
       "ip 127.0.0.1\nmask 255.0.0.0\nwinx 20\n// Left Edge\nwiny 30\nwidth 500\nheight 450\nbezel no\n"},
      {"values the file lacked are added", "ip 127.0.0.1\nmask 255.0.0.0\nheight 1\n",
       "ip 127.0.0.1\nmask 255.0.0.0\nheight 450\nwinx 20\nwiny 30\nwidth 500\nbezel no\n"},
      {"a key twice", "ip 127.0.0.1\nmask 255.0.0.0\nwinx 1\nwinx 2\n",
       "ip 127.0.0.1\nmask 255.0.0.0\nwinx 20\nwinx 20\nwiny 30\nwidth 500\nheight 450\nbezel no\n"},
      {"a key without its value: not rewritten", "ip 127.0.0.1\nmask 255.0.0.0\nwinx", ""},
  };
  // Keys are written in lower case. A comment gets one blank after its slashes while its inner
  // spacing is kept, and a comment after a pair moves to its own line. Every occurrence of the
  // five keys gets the new value, and missing keys are added after the kept lines in the order
  // winx, winy, width, height, bezel. A key without its value yields an empty string, which means
  // the file is not rewritten.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string composed = ComposeParameters(c.original, p);
    EXPECT_EQ(composed, c.composed);
    // Saving a saved file again changes nothing.
    if (!composed.empty()) {
      // Composing a composed file gives it back unchanged, so repeated saves do not drift.
      EXPECT_EQ(ComposeParameters(composed, p), composed);
    }
  }
}

// Values that differ from the defaults, so each one shows in the saved file.
Parameters Moved() {
  Parameters p;
  p.WinX = 21;
  p.WinY = 22;
  p.Width = 640;
  p.Height = 480;
  p.Bezel = false;
  return p;
}

TEST(ChartsParameterFile, SavesIntoTheConfigurationFolderAndReadsBack) {
  // Run both with and without an existing file, since a save must also be able to create one.
  for (const bool hadFile : {true, false}) {
    SCOPED_TRACE(hadFile ? "with a file" : "without a file");
    Installed at;
    const std::string old = kLoopback + "// charts window\nrot ccw\nwinx 1\n";
    if (hadFile) testkit::WriteFile(at.file, old);
    ASSERT_TRUE(SaveParameters(ParameterFileName, Moved()));
    const std::string saved = testkit::ReadFile(at.file);
    // The old lines stay and winx is replaced in place, then the values the old file lacked are
    // appended; without an old file only the five lines are written.
    EXPECT_EQ(saved, hadFile
                         ? kLoopback + "// charts window\nrot ccw\nwinx 21\nwiny 22\nwidth 640\nheight 480\nbezel no\n"
                         : "winx 21\nwiny 22\nwidth 640\nheight 480\nbezel no\n");
    // The old file is kept as QelMaps-backup.cfg; with no old file the backup reads empty.
    EXPECT_EQ(testkit::ReadFile(at.configs + "/QelMaps-backup.cfg"), hadFile ? old : "");
    // The scratch files in the scratch root must be gone after a successful save.
    EXPECT_FALSE(testkit::FileExists(at.dir / "QelMaps-parmout.txt"));
    EXPECT_FALSE(testkit::FileExists(at.dir / "QelMaps-parmout.txt.tmp"));
    if (!hadFile) testkit::WriteFile(at.file, kLoopback + saved);  // every file here names loopback
    Parameters back;
    ASSERT_TRUE(ReadParameters(ParameterFileName, back));
    const Parameters want = Moved();
    EXPECT_EQ(std::tie(back.WinX, back.WinY, back.Width, back.Height, back.Bezel),
              std::tie(want.WinX, want.WinY, want.Width, want.Height, want.Bezel));
    // Rotation is not among the saved values, so ccw comes back only from the old file's own line.
    EXPECT_EQ(back.Rot, hadFile ? RotCcw : RotNone);
  }
}

TEST(ChartsParameterFile, AFailedSaveShowsWhyAndLeavesTheFile) {
  const struct {
    const char* what;
    std::function<void(const Installed&)> spoil;
    const char* text = nullptr;  // the file's text after the loopback lines
  } cases[] = {
      {"the scratch file cannot be written",
       [](const Installed& at) { testkit::MakeDirectory(at.dir / "QelMaps-parmout.txt.tmp/x"); }},
      {"the new file cannot be put in place", [](const Installed& at) { testkit::MakeDirectory(at.file + ".new/x"); }},
      {"the file cannot be read", [](const Installed& at) { testkit::MakeDirectory(at.file + "/x"); }},
      {"the file ends in a key without its value", [](const Installed&) {}, "bezel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installed at;
    // A directory at the parameter file's own path is the one case with no file to write first,
    // and the unchanged-text check is skipped for it.
    const bool directory = std::string(c.what) == "the file cannot be read";
    const std::string old = kLoopback + (c.text ? c.text : "winx 1\n");
    if (!directory) testkit::WriteFile(at.file, old);
    // Each spoil makes a directory where the save needs to write or rename a file: the scratch
    // file in the scratch root, the .new file beside the parameter file, or the parameter file
    // itself. The fourth case changes nothing and relies on its trailing key without a value.
    c.spoil(at);
    EXPECT_FALSE(SaveParameters(ParameterFileName, Moved()));
    const std::string log = LogText();
    EXPECT_NE(log.find("MessageBox [Error] Unable to save parameter file: QelMaps.cfg\n"), std::string::npos) << log;
    if (!directory) {
      // A failed save leaves the old file exactly as it was.
      EXPECT_EQ(testkit::ReadFile(at.file), old);
    }
  }
}

// A key, and the action SetupKey must report for it.
struct Step {
  int key;
  SetupAction action;
};

TEST(ChartsSetupKeys, MoveSizeAndToggle) {
  constexpr auto None = SetupAction::None, Move = SetupAction::Move, Resize = SetupAction::Resize;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int winX, winY, width, height, step;
    bool bezel = true;
  };
  const Case cases[] = {
      {"arrows at the first step", {{KeyRight, Move}, {KeyRight, Move}, {KeyDown, Move}}, 12, 16, 400, 400, 1},
      {"letters", {{'3', None}, {'A', Move}, {'W', Move}, {'W', Move}, {'D', Move}, {'S', Move}}, 10, 12, 400, 400, 3},
      {"left and up", {{'9', None}, {KeyLeft, Move}, {KeyUp, Move}}, 1, 6, 400, 400, 9},
      {"plus and minus keys size the width only",
       {{'4', None}, {KeyPlus, Resize}, {KeyPadPlus, Resize}, {KeyMinus, Resize}},
       10,
       15,
       404,
       400,
       4},
      {"keypad minus", {{KeyPadMinus, Resize}}, 10, 15, 399, 400, 1},
      {"minus by the step",
       {{'9', None}, {KeyMinus, Resize}, {KeyMinus, Resize}, {KeyMinus, Resize}},
       10,
       15,
       400 - 27,
       400,
       9},
      {"0 and other keys do nothing", {{'0', None}, {'Q', None}, {KeyF2, None}}, 10, 15, 400, 400, 1},
      {"B toggles the bezel", {{'B', SetupAction::Bezel}}, 10, 15, 400, 400, 1, false},
      {"twice back", {{'B', SetupAction::Bezel}, {'B', SetupAction::Bezel}}, 10, 15, 400, 400, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir dir;
    common::OpenLog("Maps.log");
    Parameters p;
    // With a basis of 0.5, each resize recomputes the margin as half the width, which the check
    // after the keys relies on.
    p.WBasis = 0.5;
    p.WidthMargin = 200;
    SetupState s;
    // Digits 1 to 9 set the step; arrows and W, A, S, D move by it; the plus keys widen and the
    // minus keys narrow by it; B toggles the bezel. For "letters": the step is 3, A takes x to 7,
    // W twice takes y to 9, D takes x to 10 and S takes y to 12.
    for (const Step& step : c.steps) EXPECT_EQ(SetupKey(s, p, step.key), step.action) << step.key;
    EXPECT_EQ(std::tie(p.WinX, p.WinY, p.Width, p.Height, s.Step, p.Bezel),
              std::tie(c.winX, c.winY, c.width, c.height, c.step, c.bezel));
    EXPECT_EQ(p.WidthMargin, p.Width / 2);
    // No key trace was on, so no key was shown in a message box.
    EXPECT_EQ(LogText().find("MessageBox"), std::string::npos);
  }

  // At the smallest window, minus leaves it there.
  Parameters p;
  p.Width = MinWindowSize + 2;
  SetupState s{.Step = 9};
  // From MinWindowSize + 2, a step of 9 would go below the smallest size, so the width is held at
  // MinWindowSize instead.
  EXPECT_EQ(SetupKey(s, p, KeyMinus), SetupAction::Resize);
  EXPECT_EQ(p.Width, MinWindowSize);
}

// F2 (the program's) has put the window in set-up mode: 5, then Right, moves it 5 pixels
// right, and F3 writes the new "winx" into the parameter file.
TEST(ChartsSetupKeys, FivePixelsRightThenSaved) {
  Installed at;
  testkit::WriteFile(at.file, kLoopback + "winx 10\nwiny 15\n");
  Parameters p;
  ASSERT_TRUE(ReadParameters(ParameterFileName, p));
  SetupState s;
  EXPECT_EQ(SetupKey(s, p, '5'), SetupAction::None);
  EXPECT_EQ(SetupKey(s, p, KeyRight), SetupAction::Move);
  EXPECT_EQ(p.WinX, 15);
  EXPECT_EQ(SetupKey(s, p, KeyF3), SetupAction::Save);
  // F3 saves as SaveParameters does: winx is replaced, winy is kept, and width, height and bezel
  // are added at their defaults.
  EXPECT_EQ(testkit::ReadFile(at.file), kLoopback + "winx 15\nwiny 15\nwidth 400\nheight 400\nbezel yes\n");
  Parameters back;
  ASSERT_TRUE(ReadParameters(ParameterFileName, back));
  EXPECT_EQ(back.WinX, 15);
}

TEST(ChartsSetupKeys, TheTraceShowsEveryLaterKey) {
  testkit::ScratchDir dir;
  common::OpenLog("Maps.log");
  Parameters p;
  SetupState s;
  // Z toggles the key trace. The key that turns it on is not shown, but every key while it is on
  // is shown, including the Z that turns it off. The boxes are therefore Right, 7 and Z, and the
  // Left after them is not shown.
  EXPECT_EQ(SetupKey(s, p, 'Z'), SetupAction::Trace);
  EXPECT_TRUE(s.KeyTrace);
  EXPECT_EQ(LogText().find("MessageBox [KEY]"), std::string::npos);  // not the key that turned it on
  EXPECT_EQ(SetupKey(s, p, KeyRight), SetupAction::Move);
  EXPECT_EQ(SetupKey(s, p, '7'), SetupAction::None);
  EXPECT_EQ(SetupKey(s, p, 'Z'), SetupAction::Trace);
  EXPECT_FALSE(s.KeyTrace);
  EXPECT_EQ(SetupKey(s, p, KeyLeft), SetupAction::Move);
  std::vector<std::string> boxes;
  for (const std::string& line : testkit::ReadLines(common::LogPath())) {
    const auto at = line.find("MessageBox [KEY] ");
    if (at != std::string::npos) boxes.push_back(line.substr(at));
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{"MessageBox [KEY] KEY: 39 ", "MessageBox [KEY] KEY: 55 ",
                                             "MessageBox [KEY] KEY: 90 "}));
  // Right moves by the first step of 1, then Left moves by 7 after '7' set the step.
  EXPECT_EQ(p.WinX, 10 + 1 - 7);
}

}  // namespace
}  // namespace charts
