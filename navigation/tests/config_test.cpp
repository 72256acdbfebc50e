// The parameter files: every keyword of both files, what a bad one does, and the saved
// file line by line.
#include "navigation/config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "common/log.h"
#include "display/setup.h"
#include "testkit/testkit.h"

namespace navigation {
namespace {

// The outcome of one read: the window record and settings it filled, and the whole log text
// written during it.
struct Read {
  display::WindowRecord w;
  NdSettings s;
  std::string log;
};

// Reads `text` as the captain's main or standby file in a fresh directory (loopback
// address lines first, as every file here has); null text: no file at all.
Read ReadText(const char* text, WindowKind kind = WindowKind::Main) {
  // Both the parameter file and the log are made in this scratch directory, so each call starts
  // with neither left over from an earlier case.
  testkit::ScratchDir dir;
  // The log is opened before the read so the reader's messages land in Mapscope.log, which is read
  // back after the read.
  common::OpenLog("Mapscope.log");
  // parmFile holds the bare name; the test writes the file as name plus ".cfg", so the main window
  // reads Mapscope.cfg and the standby window reads MapscopeStby.cfg.
  const char* name = kind == WindowKind::Main ? "Mapscope" : "MapscopeStby";
  if (text)
    testkit::WriteFile(dir / (std::string(name) + ".cfg"), std::string("ip 127.0.0.1\nmask 255.0.0.0\n") + text);
  Read r;
  display::InitWindowRecord(r.w, 600, 600);
  r.w.parmFile = name;
  // The read returns 0 in every case here, including a missing file, unknown keywords and
  // unreadable values.
  EXPECT_EQ(ReadParmFile(r.w, kind, r.s), 0);
  r.log = testkit::ReadFile(dir / "Mapscope.log");
  return r;
}

// Matches the reader's log text exactly. Cases that expect no logged line use it to check that no
// keyword was reported unknown.
constexpr const char* kUnknown = "Unknown symbol in paramter file: ";

TEST(NdParameterFile, KeywordsOfBothFiles) {
  struct Case {
    const char* text;
    WindowKind kind;
    // When this is null, the loop instead requires that no unknown-symbol line was logged.
    const char* logged;  // a line the log must show, or null
    std::function<void(const Read&)> check;
  };
  const auto main = WindowKind::Main, standby = WindowKind::Standby;
  // The word is 300 characters long. The reader keeps only kMaxToken of them, and it still finds
  // "winx 4" afterwards, so the rest of the long word is not taken as the next keyword.
  const std::string longMask = "mask " + std::string(300, '9') + "\nwinx 4\n";
  const Case cases[] = {
      {"WINX 12\nWinY 34\nwidth 640\nheight 480\nbezel NO\n", main, nullptr,
       [](const Read& r) {
         const auto& w = r.w;
         // Keywords match without regard to case (WINX, WinY), and width and height set both the
         // draw size and the window size.
         EXPECT_EQ(std::tie(w.x, w.y, w.drawWidth, w.drawHeight), std::make_tuple(12, 34, 640, 480));
         EXPECT_EQ(std::tie(w.windowWidth, w.windowHeight), std::make_tuple(640, 480));
         // The value also matches without regard to case: "NO" gives 0.
         EXPECT_EQ(w.bezel, 0);
         EXPECT_EQ(r.s.ip + " " + r.s.mask, "127.0.0.1 255.0.0.0");
       }},
      // Pairs of words, not lines: a value may stand on the next line.
      {"winx\n77 winy 3\n", main, nullptr, [](const Read& r) { EXPECT_EQ(std::tie(r.w.x, r.w.y), std::tuple(77, 3)); }},
      {"winx left\n", main, nullptr, [](const Read& r) { EXPECT_EQ(r.w.x, 100); }},
      {"// winx 99 in a comment\nbezel yes\nbezel sometimes\n", main, nullptr,
       [](const Read& r) {
         // The "//" line is skipped, so its winx never applies. "bezel sometimes" leaves the 1 set
         // by "bezel yes".
         EXPECT_EQ(r.w.x, 100);
         EXPECT_EQ(r.w.bezel, 1);
       }},
      {"showdata yes\nshowaltdelta YES\nsmoothing yes\nsound yes\nshowloccntr yes\n", main, nullptr,
       [](const Read& r) {
         EXPECT_TRUE(r.s.showData && r.s.showAltDelta && r.s.smoothing && r.s.sound && r.s.showLocCentre);
       }},
      {"showdata yes\nshowdata maybe\nsound yes\nsound no\n", main, nullptr,
       [](const Read& r) {
         // An unrecognised value keeps the earlier setting ("showdata maybe"), but a later valid
         // value replaces it ("sound no").
         EXPECT_TRUE(r.s.showData);
         EXPECT_FALSE(r.s.sound);
       }},
      {"showknobs yes\n", standby, nullptr, [](const Read& r) { EXPECT_TRUE(r.s.showKnobs); }},
      // One window's keywords are unknown in the other's file; reading goes on.
      {"showknobs yes\nwinx 7\n", main, "Unknown symbol in paramter file: showknobs\n",
       [](const Read& r) {
         // showknobs belongs only to the standby file. In the main file it is logged as unknown
         // and left unset, and "winx 7" after it is still read.
         EXPECT_FALSE(r.s.showKnobs);
         EXPECT_EQ(r.w.x, 7);
       }},
      {"showloccntr yes\nwinx 7\n", standby, "Unknown symbol in paramter file: showloccntr\n",
       [](const Read& r) {
         // The reverse case: showloccntr is known only in the main file.
         EXPECT_FALSE(r.s.showLocCentre);
         EXPECT_EQ(r.w.x, 7);
       }},
      {"stby on\n", main, nullptr, [](const Read& r) { EXPECT_TRUE(r.s.standby); }},
      {"stby Yes\n", main, nullptr, [](const Read& r) { EXPECT_TRUE(r.s.standby); }},
      {"stby yes\nstby mode1\n", main, nullptr, [](const Read& r) { EXPECT_FALSE(r.s.standby); }},
      {"stby yes\n", standby, nullptr, [](const Read& r) { EXPECT_FALSE(r.s.standby); }},
      {"syncint 5\n", main, "ReadParmFile() - SyncInterval: 5\n",
       [](const Read& r) { EXPECT_EQ(r.s.syncInterval, 5); }},
      {"swapflags 2\n", main, "ReadParmFile() - SwapFlagsl: 2\n", [](const Read& r) { EXPECT_EQ(r.s.swapFlags, 2); }},
      {"swapflags 3\n", main, "Invalid Swapflags\n", [](const Read& r) { EXPECT_EQ(r.s.swapFlags, 3); }},
      {"ipaddress 127.0.0.2\n", main, nullptr, [](const Read& r) { EXPECT_EQ(r.s.ip, "127.0.0.2"); }},
      {"debug traffic\n", main, nullptr, [](const Read& r) { EXPECT_TRUE(r.s.debugTraffic && !r.s.debugConsole); }},
      {"debug CONSOLE\ndebug loud\n", main, nullptr,
       [](const Read& r) { EXPECT_TRUE(r.s.debugConsole && !r.s.debugTraffic && !r.s.debugFrames); }},
      {"debug frames\n", main, nullptr,
       [](const Read& r) { EXPECT_TRUE(r.s.debugFrames && !r.s.debugConsole && !r.s.debugTraffic); }},
      {"colour red\nwiny 9\n", main, "Unknown symbol in paramter file: colour\n",
       [](const Read& r) { EXPECT_EQ(r.w.y, 9); }},
      {"winy 9\ncolour\n", main, "Unknown symbol in paramter file: colour\n",
       [](const Read& r) { EXPECT_EQ(r.w.y, 9); }},
      // Words are read bounded.
      {longMask.c_str(), main, nullptr,
       [](const Read& r) {
         EXPECT_EQ(r.s.mask, std::string(kMaxToken, '9'));
         EXPECT_EQ(r.w.x, 4);
       }},
  };
  // Each case reads in its own scratch directory. SCOPED_TRACE tags any failure with the case's
  // text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = ReadText(c.text, c.kind);
    if (c.logged) {
      EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
    } else {
      EXPECT_EQ(r.log.find(kUnknown), std::string::npos) << r.log;
    }
    // A case may leave check empty and test only the log.
    if (c.check) c.check(r);
  }
}

// With no file, the record ends at x 10, y 15 and 400 by 400 with a bezel, whatever the 600 by 600
// given to InitWindowRecord.
TEST(NdParameterFile, WithoutAFileTheMainWindowTakesItsStandInPlace) {
  const Read r = ReadText(nullptr);
  const auto& w = r.w;
  EXPECT_EQ(std::tie(w.x, w.y, w.drawWidth, w.drawHeight, w.windowWidth, w.windowHeight),
            std::make_tuple(10, 15, 400, 400, 400, 400));
  EXPECT_EQ(w.bezel, 1);
  EXPECT_FALSE(r.s.standby);
}

// ---------------------------------------------------------------- saving

struct Saved {
  // Holds the return of the last WriteParmFile call only.
  int result = 0;
  std::string file, log;
  // Whether a name-backup.cfg file exists after the saves.
  bool backup = false;
};

// Saves the record into `name`.cfg, which holds `text` first (null: no file).
Saved Save(const char* name, const char* text, const display::WindowRecord& w, WindowKind kind, const NdSettings& s,
           int times = 1) {
  testkit::ScratchDir dir;
  common::OpenLog("Mapscope.log");
  const std::string file = dir / (std::string(name) + ".cfg");
  if (text) testkit::WriteFile(file, text);
  display::WindowRecord rec = w;
  rec.parmFile = name;
  Saved out;
  // Repeated saves each rewrite the file the previous save left, which shows whether the output
  // settles.
  for (int i = 0; i < times; ++i) out.result = WriteParmFile(rec, kind, s);
  out.file = testkit::ReadFile(file);
  out.log = testkit::ReadFile(dir / "Mapscope.log");
  out.backup = testkit::FileExists(dir / (std::string(name) + "-backup.cfg"));
  return out;
}

// Builds a square window record of the given size, with bezel stored as 1 or 0.
display::WindowRecord Placed(int x, int y, int size, bool bezel) {
  display::WindowRecord w;
  display::InitWindowRecord(w, size, size);
  w.x = x;
  w.y = y;
  w.bezel = bezel ? 1 : 0;
  return w;
}

// Existing lines keep their place. Keywords are lowercased and values updated (stby is written as
// "stby  no" from s.standby), and a standby-only line such as showknobs is kept. A space is put
// after "//". Missing keys (winy, width, height) are appended. A backup is made because a file
// existed.
TEST(NdParameterFile, SavesTheMainFileInItsOrderAndAppendsWhatItLacks) {
  NdSettings s;
  s.showLocCentre = true;
  const Saved saved = Save("Mapscope",
                           "// Captain's ND\n"
                           "ip 127.0.0.1\n"
                           "MASK 255.0.0.0\n"
                           "winx 5\n"
                           "stby yes\n"
                           "bezel no\n"
                           "showloccntr no\n"
                           "showknobs Yes\n"
                           "//tight comment\n",
                           Placed(30, 40, 620, true), WindowKind::Main, s);
  EXPECT_EQ(saved.result, 0);
  EXPECT_EQ(saved.file,
            "// Captain's ND\n"
            "ip 127.0.0.1\n"
            "mask 255.0.0.0\n"
            "winx 30\n"
            "stby  no\n"
            "bezel yes\n"
            "showloccntr yes\n"
            "showknobs yes\n"
            "// tight comment\n"
            "winy 40\n"
            "width 620\n"
            "height 620\n");
  EXPECT_TRUE(saved.backup);
}

// On the first save, "stby" leaves its place and is appended after showknobs, followed by bezel.
// The existing width line stays where it was.
TEST(NdParameterFile, SavingTheStandbyFileLeavesOneStbyLineAtItsEnd) {
  NdSettings s;
  s.standby = true;
  const char* text = "ip 127.0.0.1\nmask 255.0.0.0\nstby yes\nwidth 350\nshowloccntr yes\n";
  const char* expected =
      "ip 127.0.0.1\n"
      "mask 255.0.0.0\n"
      "width 350\n"
      "showloccntr yes\n"
      "winx 970\n"
      "winy 40\n"
      "height 350\n"
      "showknobs  no\n"
      "stby  yes\n"
      "bezel yes\n";
  const display::WindowRecord w = Placed(970, 40, 350, true);
  EXPECT_EQ(Save("MapscopeStby", text, w, WindowKind::Standby, s).file, expected);
  // Saved again and again: the line goes to the very end, once.
  const char* again =
      "ip 127.0.0.1\n"
      "mask 255.0.0.0\n"
      "width 350\n"
      "showloccntr yes\n"
      "winx 970\n"
      "winy 40\n"
      "height 350\n"
      "showknobs no\n"
      "bezel yes\n"
      "stby  yes\n";
  EXPECT_EQ(Save("MapscopeStby", text, w, WindowKind::Standby, s, 2).file, again);
  EXPECT_EQ(Save("MapscopeStby", text, w, WindowKind::Standby, s, 4).file, again);
}

// With no earlier file, all seven lines are written in a fixed order, and no backup is made. The
// main file gets showloccntr and the standby file gets showknobs, each written with two spaces as
// stby is.
TEST(NdParameterFile, SavesEveryLineWhenThereWasNoFile) {
  const Saved main = Save("Mapscope", nullptr, Placed(10, 15, 400, false), WindowKind::Main, {});
  EXPECT_EQ(main.result, 0);
  EXPECT_EQ(main.file, "winx 10\nwiny 15\nwidth 400\nheight 400\nshowloccntr  no\nstby  no\nbezel no\n");
  EXPECT_FALSE(main.backup);
  NdSettings s;
  s.showKnobs = s.standby = true;
  EXPECT_EQ(Save("MapscopeStby", nullptr, Placed(1, 2, 350, true), WindowKind::Standby, s).file,
            "winx 1\nwiny 2\nwidth 350\nheight 350\nshowknobs  yes\nstby  yes\nbezel yes\n");
}

// A keyword with no value makes the save return -1. The file keeps its exact text, no backup is
// made, and an error box is logged. "sound" at the end of the file gives a message without the
// SkipParameter() prefix, while winx and a blank value for bezel give it with the prefix.
TEST(NdParameterFile, AKeywordWithoutItsValueStopsTheSaveAndLeavesTheFile) {
  const struct {
    const char* text;
    const char* box;
  } cases[] = {
      {"ip 127.0.0.1\nmask 255.0.0.0\nsound", "MessageBox [Error] Unable to save parameter file: Mapscope.cfg"},
      {"ip 127.0.0.1\nmask 255.0.0.0\nwinx",
       "MessageBox [Error] SkipParameter() - Unable to save parameter file: Mapscope.cfg"},
      {"ip 127.0.0.1\nmask 255.0.0.0\nbezel  \n",
       "MessageBox [Error] SkipParameter() - Unable to save parameter file: Mapscope.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Saved saved = Save("Mapscope", c.text, Placed(1, 2, 300, true), WindowKind::Main, {});
    EXPECT_EQ(saved.result, -1);
    EXPECT_EQ(saved.file, c.text);
    EXPECT_FALSE(saved.backup);
    EXPECT_NE(saved.log.find(c.box), std::string::npos) << saved.log;
  }
}

TEST(NdParameterFile, AScratchFileThatCannotBeWrittenStopsTheSave) {
  testkit::ScratchDir dir;
  common::OpenLog("Mapscope.log");
  testkit::WriteFile(dir / "Mapscope.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n");
  // A directory at the scratch output's path means the output cannot be created, so the save must
  // fail and leave Mapscope.cfg as it was.
  testkit::MakeDirectory(dir / "Mapscope-parmout.txt");
  display::WindowRecord w = Placed(1, 2, 300, true);
  w.parmFile = "Mapscope";
  EXPECT_EQ(WriteParmFile(w, WindowKind::Main, {}), -1);
  EXPECT_EQ(testkit::ReadFile(dir / "Mapscope.cfg"), "ip 127.0.0.1\nmask 255.0.0.0\n");
}

// F3 in set-up mode saves through the writer the program put in.
TEST(NdParameterFile, SetUpModeSavesThroughTheProgramsWriter) {
  testkit::ScratchDir dir;
  common::OpenLog("Mapscope.log");
  testkit::WriteFile(dir / "Mapscope.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n");
  display::WindowRecord w = Placed(20, 30, 500, true);
  w.parmFile = "Mapscope";
  // A normalMode of 2 is the set-up mode in which key 114 (F3) saves.
  w.normalMode = 2;
  NdSettings s;
  s.standby = true;
  // The installed writer is kept so it can be put back, so that this test's writer, which captures
  // s by reference, does not outlive the test.
  const auto generic = display::ParmFileWriter();
  // The replacement writer saves with s, whose standby is true. The "stby  yes" in the expected
  // file shows that F3 went through this writer.
  display::ParmFileWriter() = [&s](const display::WindowRecord& r) { return WriteParmFile(r, WindowKind::Main, s); };
  display::SetupKeyHandler(w, 114);  // F3
  display::ParmFileWriter() = generic;
  EXPECT_EQ(testkit::ReadFile(dir / "Mapscope.cfg"),
            "ip 127.0.0.1\nmask 255.0.0.0\nwinx 20\nwiny 30\nwidth 500\nheight 500\nshowloccntr  no\nstby  yes\n"
            "bezel yes\n");
}

}  // namespace
}  // namespace navigation
