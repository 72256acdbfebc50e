// The clock's time keeping, status word and parameter file.
#include "clock/clock.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "common/parmfile.h"
#include "display/context.h"
#include "testkit/testkit.h"

namespace clockapp {
namespace {

// Hour, minute and second read back from a ClockState; the defaulted equality lets EXPECT_EQ
// compare a whole shown time, and the printer below writes it as h:m:s when a case fails.
struct Shown {
  int hour, minute, second;
  friend bool operator==(const Shown&, const Shown&) = default;
};
std::ostream& operator<<(std::ostream& o, const Shown& s) { return o << s.hour << ":" << s.minute << ":" << s.second; }
Shown Of(const ClockState& s) { return {s.hour, s.minute, s.second}; }

// Cases taken modulo 1440 minutes: 2147483647 = 1491308 × 1440 + 127, and 127 minutes is 2:07; -1
// wraps to 1439, or 23:59.
TEST(SimulatorTime, MinutesOfTheDayWithSecondsCountedHere) {
  const struct {
    const char* name;
    int simMinutes;
    // With 1439 and 59 such frames the seconds reach 23:59:59; one more frame carries them over
    // into midnight.
    int frames;  // frames after the first with the same simulator minute
    Shown shown;
  } cases[] = {
      {"1439 is 23:59", 1439, 0, {23, 59, 0}},
      {"seconds run between simulator minutes", 1439, 59, {23, 59, 59}},
      {"sixty frames later midnight", 1439, 60, {0, 0, 0}},
      {"a day and more wraps", 1440 + 61, 0, {1, 1, 0}},
      {"negative from the network", -1, 0, {23, 59, 0}},
      {"huge from the network, taken modulo a day", 2147483647, 0, {2, 7, 0}},
  };
  for (const auto& c : cases) {
    ClockState s;
    // The first call takes the simulator minute with second 0, and each further call with the same
    // minute counts one second, so the loop makes frames + 1 calls.
    for (int i = 0; i <= c.frames; ++i) UpdateShownTime(s, true, c.simMinutes, 0, 0, 0);
    EXPECT_EQ(Of(s), c.shown) << c.name;
  }
  // A new simulator minute restarts the seconds.
  ClockState s;
  // Thirty calls at minute 600 leave 10:00:29; the call with 601 then shows 10:01:00.
  for (int i = 0; i < 30; ++i) UpdateShownTime(s, true, 600, 0, 0, 0);
  UpdateShownTime(s, true, 601, 0, 0, 0);
  EXPECT_EQ(Of(s), (Shown{10, 1, 0}));
  // Local time is taken as it is.
  UpdateShownTime(s, false, 601, 7, 8, 9);
  EXPECT_EQ(Of(s), (Shown{7, 8, 9}));
}

TEST(Elapsed, RollsOverSecondsMinutesAndTheDay) {
  const struct {
    ClockState start;
    int seconds;
    int h, m, s;
  } cases[] = {
      {{}, 1, 0, 0, 1},          {{}, 60, 0, 1, 0},
      {{}, 3600, 1, 0, 0},       {{.elapsedHours = 23, .elapsedMinutes = 59, .elapsedSeconds = 59}, 1, 0, 0, 0},
      {{}, 86400 + 61, 0, 1, 1},
  };
  // Each case starts from its own state and calls AdvanceElapsed once per second; 86400 + 61 calls
  // pass a whole day and leave 0:01:01.
  for (const auto& c : cases) {
    ClockState s = c.start;
    for (int i = 0; i < c.seconds; ++i) AdvanceElapsed(s);
    EXPECT_EQ(s.elapsedHours, c.h) << c.seconds;
    EXPECT_EQ(s.elapsedMinutes, c.m) << c.seconds;
    EXPECT_EQ(s.elapsedSeconds, c.s) << c.seconds;
  }
}

// A missing link outranks the rest: NO COM whatever the other two say, then NO INT whatever the
// simulator says.
TEST(StatusWord, LinkBeforeInterfaceBeforeSimulator) {
  const struct {
    bool connected;
    int interface, sim;
    const char* word;
  } cases[] = {{false, 0, 0, "NO COM"}, {false, 1, 1, "NO COM"}, {true, 0, 0, "NO INT"},
               {true, 0, 1, "NO INT"},  {true, 1, 0, "NO SIM"},  {true, 1, 1, nullptr}};
  for (const auto& c : cases) {
    const char* w = StatusWord(c.connected, c.interface, c.sim);
    if (c.word)
      EXPECT_STREQ(w, c.word);
    else
      EXPECT_EQ(w, nullptr);
  }
}

// The log opens in the scratch directory so that the refusals below can be looked for in
// Clock.log.
TEST(ClockConfig, KeywordsValuesAndRefusals) {
  testkit::ScratchDir dir;
  common::OpenLog("Clock.log");
  {
    ClockConfig c;
    // Without a file the place is set to (10, 15), while the size and bezel keep the struct's
    // values.
    ASSERT_TRUE(ReadClockConfig(c));  // no file: defaults
    EXPECT_FALSE(c.fileFound);
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.y, 15);
    EXPECT_EQ(c.width, 400);
    EXPECT_EQ(c.height, 400);
    EXPECT_TRUE(c.bezel);
  }
  // A file without a place: the window stays where it starts, at (100, 100).
  testkit::WriteFile(common::ParmFilePath("Timepiece"), "width 300\n");
  {
    ClockConfig c;
    ASSERT_TRUE(ReadClockConfig(c));
    EXPECT_TRUE(c.fileFound);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 100);
    EXPECT_EQ(c.width, 300);
    EXPECT_EQ(c.height, 400);
    EXPECT_TRUE(c.bezel);
  }
  // This file has a comment line, two keys on one line, upper-case keys and values, and an unknown
  // "colour" key; none of these refuses the file, and "Invert" gives rot 3.
  testkit::WriteFile(common::ParmFilePath("Timepiece"),
                     "// my clock\nWINX 300 winy 40\nwidth 250\nheight 260\nbezel NO\nrot Invert\n"
                     "customsize 0.8 customoffset 0.1\nip 127.0.0.1\nmask 255.0.0.0\ndebug console\n"
                     "colour blue\n");
  ClockConfig c;
  ASSERT_TRUE(ReadClockConfig(c));
  EXPECT_EQ(c.x, 300);
  EXPECT_EQ(c.y, 40);
  EXPECT_EQ(c.width, 250);
  EXPECT_EQ(c.height, 260);
  EXPECT_FALSE(c.bezel);
  EXPECT_EQ(c.rot, 3);
  EXPECT_FLOAT_EQ(c.customSize, 0.8f);
  EXPECT_FLOAT_EQ(c.customOffset, 0.1f);
  EXPECT_EQ(c.ip, "127.0.0.1");
  EXPECT_EQ(c.mask, "255.0.0.0");

  const struct {
    const char* file;
    const char* logged;
  } bad[] = {{"rot sideways\n", "Invalid rot parameter: sideways"},
             {"debug verbose\n", "Invalid option for debug: verbose"}};
  // A bad rot or debug value makes ReadClockConfig return false and logs a line that names the
  // rejected value.
  for (const auto& b : bad) {
    testkit::WriteFile(common::ParmFilePath("Timepiece"), b.file);
    ClockConfig d;
    EXPECT_FALSE(ReadClockConfig(d)) << b.file;
    EXPECT_NE(testkit::ReadFile(dir / "Clock.log").find(b.logged), std::string::npos) << b.file;
  }
}

}  // namespace
}  // namespace clockapp
