// The engine display's parameter file "Gaugewall.cfg", read from the working directory.
#include "engine/config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/log.h"
#include "engine/program.h"
#include "testkit/testkit.h"

namespace engine {
namespace {

// The values a case expects after the read. The defaults are what an empty file leaves, so each
// case names only the fields its file changes.
struct Expected {
  int x = 100, y = 100, width = 650, height = 650, bezel = 1;
  // Turn codes as the cases use them: none 0, ccw 1, cw 2, invert 3.
  int rot = 0;
  float brightness = 1, customSize = 1, customOffset = 0;
  bool profileId = false, console = false;
  std::string ip = "", mask = "";
};

TEST(GaugewallParmFile, EveryKeywordAndItsBounds) {
  // The line is over 350 characters long and ends in words that would stop the read: a bad rot and
  // a bad debug option. The case passes only when the whole line is dropped, not just its first
  // part.
  const std::string longComment = "// " + std::string(350, 'x') + " rot sideways debug loud\n";
  // A 1000-character value. The case expects the ip to keep only its first kMaxWord characters,
  // and the mask after it to be read as usual.
  const std::string longAddress(1000, '1');
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    bool ok;
    Expected e;
    // Text the log must contain after the read. Null skips the log check.
    const char* logged = nullptr;
  };
  const Case cases[] = {
      {"no file", std::nullopt, true, {.x = 10, .y = 15, .width = 400, .height = 400}},
      {"empty file", "", true, {}},
      {"every keyword",
       "winx 40\nwiny 360\nwidth 500\nheight 450\nbezel no\nrot cw\nbrightness 1.5\ncustomsize 0.8\n"
       "customoffset 0.1\nip 127.0.0.1\nmask 255.0.0.0\ndebug profileid\n",
       true,
       {.x = 40,
        .y = 360,
        .width = 500,
        .height = 450,
        .bezel = 0,
        .rot = 2,
        .brightness = 1.5f,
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
      {"pairs whatever the lines", "winx\n40 winy 41\n\n  width\t300", true, {.x = 40, .y = 41, .width = 300}},
      {"unknown keywords skipped with their value", "colour blue winx 7 stby mode1", true, {.x = 7}},
      {"a comment to the end of its line",
       "// winx 99 rot sideways\nwinx 7 //debug loud\nwiny 8",
       true,
       {.x = 7, .y = 8}},
      {"a long comment is skipped whole", longComment + "winy 9\n", true, {.y = 9}},
      {"a long word is cut",
       "ip " + longAddress + " mask 255.0.0.0",
       true,
       {.ip = std::string(kMaxWord, '1'), .mask = "255.0.0.0"}},
      {"brightness held in 0..2", "brightness 7", true, {.brightness = 2}},
      {"brightness not below 0", "brightness -1", true, {.brightness = 0}},
      {"not a number keeps the value", "brightness nan customsize inf winx left", true, {}},
      {"bezel yes or no only", "bezel no bezel maybe", true, {.bezel = 0}},
      {"a keyword without its value at the end", "winx 3 winy", true, {.x = 3}},
      {"a bad turn stops", "winx 3 rot sideways winy 4", false, {.x = 3}, "Invalid rot parameter: sideways"},
      {"a bad debug option stops", "debug loud", false, {}, "Invalid option for debug: loud"},
  };
  // Each case gets a new scratch directory, log, window and config, so no file, value or log line
  // carries into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    // The log is opened before the read so that the failures' messages land in dir / kLogFile,
    // which is read back below.
    common::OpenLog(kLogFile);
    if (c.file) testkit::WriteFile(dir / "Gaugewall.cfg", *c.file);
    display::WindowRecord w;
    // The window starts from these constants. The "no file" and "empty file" cases expect
    // different values, which shows what the read writes when a file exists but names no keyword.
    display::InitWindowRecord(w, kStartSize, kStartSize);
    w.x = kStartX;
    w.y = kStartY;
    EicasConfig config;
    // Where this is false, the fields before the bad word keep their new values and the ones after
    // it are never read. In "a bad turn stops", x becomes 3 but y stays at its default.
    EXPECT_EQ(ReadParmFile(w, config), c.ok);
    const Expected& e = c.e;
    EXPECT_EQ(w.x, e.x);
    EXPECT_EQ(w.y, e.y);
    // Each size keyword must set the window size and the drawing size to the same value.
    EXPECT_EQ(w.windowWidth, e.width);
    EXPECT_EQ(w.drawWidth, e.width);
    EXPECT_EQ(w.windowHeight, e.height);
    EXPECT_EQ(w.drawHeight, e.height);
    EXPECT_EQ(w.bezel, e.bezel);
    EXPECT_EQ(config.rot, e.rot);
    EXPECT_FLOAT_EQ(config.brightness, e.brightness);
    EXPECT_FLOAT_EQ(config.customSize, e.customSize);
    EXPECT_FLOAT_EQ(config.customOffset, e.customOffset);
    EXPECT_EQ(config.debugProfileId, e.profileId);
    EXPECT_EQ(config.debugConsole, e.console);
    EXPECT_EQ(config.ip, e.ip);
    EXPECT_EQ(config.mask, e.mask);
    if (c.logged) {
      const std::string log = testkit::ReadFile(dir / kLogFile);
      // On failure the whole log is printed beside the expectation.
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace engine
