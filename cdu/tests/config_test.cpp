// The routepad's parameter file "QelRoutepad.cfg", read from and saved into the working
// directory.
#include "cdu/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/log.h"
#include "testkit/testkit.h"

namespace cdu {
namespace {

// Opened by its bare name, yet read back as dir / kLog, so the scratch directory is the working
// directory for both the log and the parameter file.
constexpr const char* kLog = "VirORE.log";

// What a window from InitWindowRecord(w, 400, 400) and a default RoutepadConfig hold when the file
// changes nothing, as the empty-file case shows; each case names only the fields it moves.
struct Expected {
  int x = 100, y = 100, width = 400, height = 400, bezel = 1;
  int rot = 0;
  float customSize = 1, customOffset = 0;
  bool profileId = false, console = false;
  std::string ip = "", mask = "";
};

TEST(RoutepadParmFile, EveryKeywordAndItsBounds) {
  // Over 600 characters of comment holding words that would fail the read as keywords ("rot
  // sideways", "debug loud"): the case passes only if the whole line up to its newline is skipped.
  const std::string longComment = "// " + std::string(600, 'x') + " rot sideways debug loud\n";
  // A 700-character value: it is kept cut to kMaxWord characters, and the mask after it must still
  // be read, so the rest of the word is not taken as the next keyword.
  const std::string longAddress(700, '1');
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    bool ok;
    Expected e;
    const char* logged = nullptr;
  };
  // Keywords and values match in any case, and a value may sit on another line. rot maps none,
  // ccw, cw and invert to 0, 1, 2 and 3. Only a bad rot or debug value makes the read false:
  // values before it stay set and those after it are not read. Numbers beyond ±1000000 are
  // clamped, and non-numbers keep the old value.
  const Case cases[] = {
      {"no file", std::nullopt, true, {.x = 10, .y = 15, .width = 679, .height = 1150, .bezel = 0}},
      {"empty file", "", true, {}},
      {"every keyword",
       "winx 40\nwiny 360\nwidth 500\nheight 450\nbezel no\nrot cw\ncustomsize 0.8\n"
       "customoffset 0.1\nip 127.0.0.1\nmask 255.0.0.0\ndebug profileid\n",
       true,
       {.x = 40,
        .y = 360,
        .width = 500,
        .height = 450,
        .bezel = 0,
        .rot = 2,
        .customSize = 0.8f,
        .customOffset = 0.1f,
        .profileId = true,
        .ip = "127.0.0.1",
        .mask = "255.0.0.0"}},
      {"both words in lower case",
       "WINX 5 Rot CCW Debug Console BEZEL NO",
       true,
       {.x = 5, .bezel = 0, .rot = 1, .console = true}},
      {"the other turns", "rot invert", true, {.rot = 3}},
      {"turned back", "rot invert rot none", true, {.rot = 0}},
      {"bezel yes", "bezel no bezel yes", true, {.bezel = 1}},
      {"bezel yes or no only", "bezel no bezel maybe", true, {.bezel = 0}},
      {"pairs whatever the lines", "winx\n40 winy 41\r\n\n  height\t300", true, {.x = 40, .y = 41, .height = 300}},
      {"unknown keywords skipped with their value", "colour blue winx 7 brightness 2", true, {.x = 7}},
      {"a comment to the end of its line",
       "// winx 99 rot sideways\nwinx 7 //debug loud\nwiny 8",
       true,
       {.x = 7, .y = 8}},
      {"a long comment is skipped whole", longComment + "winy 9\n", true, {.y = 9}},
      {"a long address is cut to its word",
       "ip " + longAddress + " mask 255.0.0.0",
       true,
       {.ip = std::string(kMaxWord, '1'), .mask = "255.0.0.0"}},
      {"not a number keeps the value", "customsize nan customoffset inf winx left height x1", true, {}},
      {"numbers held within a screen's reach", "winx 99999999 winy -99999999", true, {.x = 1000000, .y = -1000000}},
      {"a keyword without its value at the end", "winx 3 winy", true, {.x = 3}},
      {"a bad turn stops", "winx 3 rot sideways winy 4", false, {.x = 3}, "Invalid rot parameter: sideways"},
      {"a bad debug option stops", "debug loud", false, {}, "Invalid option for debug: loud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    common::OpenLog(kLog);
    // A case without a file writes nothing. ReadParameterFile answers that with defaults of its
    // own (10, 15, 679 by 1150, no bezel) rather than the window's.
    if (c.file) testkit::WriteFile(dir / "QelRoutepad.cfg", *c.file);
    display::WindowRecord w;
    display::InitWindowRecord(w, 400, 400);
    RoutepadConfig config;
    EXPECT_EQ(ReadParameterFile(w, config), c.ok);
    const Expected& e = c.e;
    EXPECT_EQ(w.x, e.x);
    EXPECT_EQ(w.y, e.y);
    EXPECT_EQ(w.windowWidth, e.width);
    EXPECT_EQ(w.drawWidth, e.width);
    EXPECT_EQ(w.windowHeight, e.height);
    EXPECT_EQ(w.drawHeight, e.height);
    EXPECT_EQ(w.bezel, e.bezel);
    EXPECT_EQ(w.parmFile, "QelRoutepad");
    EXPECT_EQ(config.rot, e.rot);
    EXPECT_FLOAT_EQ(config.customSize, e.customSize);
    EXPECT_FLOAT_EQ(config.customOffset, e.customOffset);
    EXPECT_EQ(config.debugProfileId, e.profileId);
    EXPECT_EQ(config.debugConsole, e.console);
    EXPECT_EQ(config.ip, e.ip);
    EXPECT_EQ(config.mask, e.mask);
    if (c.logged) {
      const std::string log = testkit::ReadFile(dir / kLog);
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

// Each width is the height times about 790/1150, rounded to the nearest pixel: 400 gives 274.78,
// kept as 275, and 16 gives 10.99, kept as 11, where truncating would give 274 and 10.
TEST(RoutepadParmFile, WidthFollowsTheHeight) {
  const int cases[][2] = {{1150, 790}, {400, 275}, {0, 0}, {1000, 687}, {16, 11}};
  for (const auto& c : cases) EXPECT_EQ(WidthFromHeight(c[0]), c[1]) << c[0];
}

TEST(RoutepadParmFile, SaveKeepsTheOtherLinesAndRereads) {
  struct Case {
    const char* name;
    std::optional<std::string> old;
    int result;
    std::string want;  // the file afterwards
  };
  // winx, width and bezel are rewritten in their own lines. The comment, ip, mask and rot lines
  // stay as they are, and winy and height, absent here, are appended at the end.
  const std::string kept = "// the unit\nwinx 1\nip 127.0.0.1\nwidth 2\nmask 255.0.0.0\nrot ccw\nbezel yes\n";
  // A keyword left without its value makes SaveParameterFile answer -1 and leave the file as it
  // was.
  const Case cases[] = {
      {"the five keywords take the window's values", kept, 0,
       "// the unit\nwinx 30\nip 127.0.0.1\nwidth 275\nmask 255.0.0.0\nrot ccw\nbezel no\nwiny 40\nheight 400\n"},
      {"no old file: the five lines alone", std::nullopt, 0, "winx 30\nwiny 40\nwidth 275\nheight 400\nbezel no\n"},
      {"a keyword without its value saves nothing", "ip 127.0.0.1\nmask 255.0.0.0\nwinx", -1,
       "ip 127.0.0.1\nmask 255.0.0.0\nwinx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    common::OpenLog(kLog);
    if (c.old) testkit::WriteFile(dir / "QelRoutepad.cfg", *c.old);
    display::WindowRecord w;
    display::InitWindowRecord(w, 275, 400);
    w.x = 30;
    w.y = 40;
    w.bezel = 0;
    EXPECT_EQ(SaveParameterFile(w), c.result);
    // A failed save is compared with the old file too, which shows it left the file untouched.
    if (c.result == 0 || c.old) {
      EXPECT_EQ(testkit::ReadFile(dir / "QelRoutepad.cfg"), c.want);
    }
    if (c.result != 0) continue;
    display::WindowRecord back;
    // A 1 by 1 window, so every value checked must come from the saved file.
    display::InitWindowRecord(back, 1, 1);
    RoutepadConfig config;
    ASSERT_TRUE(ReadParameterFile(back, config));
    EXPECT_EQ(back.x, 30);
    EXPECT_EQ(back.y, 40);
    EXPECT_EQ(back.windowWidth, 275);
    EXPECT_EQ(back.windowHeight, 400);
    EXPECT_EQ(back.bezel, 0);
    // The kept "rot ccw" line reads back as 1; a file written from nothing has no rot line and
    // reads as 0.
    EXPECT_EQ(config.rot, c.old ? 1 : 0);
  }
}

}  // namespace
}  // namespace cdu
