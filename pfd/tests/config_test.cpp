// The parameter files: every keyword, the words each takes, and what a bad one does.
#include "pfd/config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "common/log.h"
#include "display/context.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

// The results of one reading, kept together: what ReadParmFile returned, the window record and
// settings it filled in, and the whole log text. A case can check all of them after the scratch
// directory is gone.
struct Read {
  bool ok = false;
  display::WindowRecord w;
  PfdConfig config;
  std::string log;
};

// Reads `text` as "Attiscope.cfg" (loopback address lines first, as every file here has)
// in a fresh directory; null text: no file at all.
Read ReadText(const char* text) {
  testkit::ScratchDir dir;
  // The log is opened in the scratch directory before reading, so the complaints ReadParmFile
  // writes land in the file read back below.
  common::OpenLog("Attiscope.log");
  if (text) testkit::WriteFile(dir / "Attiscope.cfg", std::string("ip 127.0.0.1\nmask 255.0.0.0\n") + text);
  Read r;
  // The record starts sized 600 by 600. The no-file case still expects 400, so that size is set
  // during the reading itself.
  display::InitWindowRecord(r.w, 600, 600);
  r.ok = ReadParmFile("Attiscope", r.w, r.config);
  r.log = testkit::ReadFile(dir / "Attiscope.log");
  return r;
}

// The cases show several rules. An unknown word after "bezel" leaves the earlier "yes" in force.
// Keywords and words match in any case, as in "ROT Invert". A bad "stby" word is logged but still
// reads ok. Brightness is held to 0..2, and nan gives 1.0.
TEST(PfdParameterFile, KeywordsAndTheirWords) {
  struct Case {
    const char* text;
    bool ok;
    const char* logged;  // a line the log must show, or null
    std::function<void(const Read&)> check;
  };
  const Case cases[] = {
      {"winx 12\nwiny 34\nwidth 640\nheight 480\nbezel no\n", true, nullptr,
       [](const Read& r) {
         const auto& w = r.w;
         // The width and height lines set both the drawn size and the window's size.
         EXPECT_EQ(std::tie(w.x, w.y, w.drawWidth, w.drawHeight), std::make_tuple(12, 34, 640, 480));
         EXPECT_EQ(std::tie(w.windowWidth, w.windowHeight), std::make_tuple(640, 480));
         EXPECT_EQ(w.bezel, 0);
         EXPECT_EQ(r.config.ip + " " + r.config.mask, "127.0.0.1 255.0.0.0");
       }},
      {"// a comment line\n\nbezel yes\nbezel sometimes\n", true, nullptr,
       [](const Read& r) { EXPECT_EQ(r.w.bezel, 1); }},
      {"rot ccw\n", true, nullptr, [](const Read& r) { EXPECT_EQ(r.config.rot, 1); }},
      {"rot cw\n", true, nullptr, [](const Read& r) { EXPECT_EQ(r.config.rot, 2); }},
      {"ROT Invert\n", true, nullptr, [](const Read& r) { EXPECT_EQ(r.config.rot, 3); }},
      {"rot Sideways\n", false, "Invalid rot parameter: Sideways", nullptr},
      {"stby mode1\n", true, nullptr, [](const Read& r) { EXPECT_EQ(r.config.standbyMode, 1); }},
      {"stby mode2\n", true, nullptr, [](const Read& r) { EXPECT_EQ(r.config.standbyMode, 2); }},
      {"stby mode3\nwinx 7\n", true, "Please enter either mode1 or mode2 for stby parameter",
       [](const Read& r) {
         EXPECT_EQ(r.config.standbyMode, 0);
         EXPECT_EQ(r.w.x, 7);  // reading goes on
       }},
      {"brightness 1.5\n", true, nullptr, [](const Read& r) { EXPECT_FLOAT_EQ(r.config.brightness, 1.5f); }},
      {"brightness 3\n", true, nullptr, [](const Read& r) { EXPECT_FLOAT_EQ(r.config.brightness, 2.0f); }},
      {"brightness -1\n", true, nullptr, [](const Read& r) { EXPECT_FLOAT_EQ(r.config.brightness, 0.0f); }},
      {"brightness nan\n", true, nullptr, [](const Read& r) { EXPECT_FLOAT_EQ(r.config.brightness, 1.0f); }},
      {"debug console\ndebug attitude\ndebug syslog\n", true, nullptr,
       [](const Read& r) {
         EXPECT_TRUE(r.config.debugConsole);
         EXPECT_TRUE(r.config.debugAttitude);
         EXPECT_TRUE(r.config.debugSyslog);
       }},
      {"debug verbose\n", false, "Invalid modifier for debug: verbose", nullptr},
      {"winx 5\ncolour red\n", false, "Cannot recognize the string \"colour\" in the configuration file", nullptr},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the file text of their case.
    SCOPED_TRACE(c.text);
    const Read r = ReadText(c.text);
    EXPECT_EQ(r.ok, c.ok);
    if (c.logged) {
      // On a failure the whole log is printed, to show what was written instead.
      EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
    }
    // A case with no check is judged only on its result and its log line.
    if (c.check) c.check(r);
  }
}

// A missing file is not a failure. The window takes the fixed place and size checked below, with
// the bezel on.
TEST(PfdParameterFile, WithoutAFileTheWindowTakesItsStandInPlace) {
  const Read r = ReadText(nullptr);
  EXPECT_TRUE(r.ok);
  const auto& w = r.w;
  EXPECT_EQ(std::tie(w.x, w.y, w.drawWidth, w.drawHeight, w.windowWidth), std::make_tuple(10, 15, 400, 400, 400));
  EXPECT_EQ(w.bezel, 1);
  EXPECT_EQ(r.config.standbyMode, 0);
}

}  // namespace
}  // namespace pfd
