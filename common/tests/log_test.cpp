/*
 * Exercises the log module. It covers line format and local-time stamps, truncation on reopen, and
 * whole lines under concurrent writers. It also covers throttling of similar and dropped lines
 * under an injectable clock, and rotation to a .1 file at the size cap. Further tests show where
 * logging goes before OpenLog or when no directory can be used, and the fatal exit path with its
 * message box text. Node tags, the alarm text message to the hub, the message serial counter and
 * the build number are checked too. Tests that install a clock restore the default with
 * SetLogClock(nullptr) before reading the file.
 */
#include "common/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "testkit/testkit.h"

using namespace common;

namespace {

// The stamp is hours, minutes, seconds and milliseconds, then two blanks, then the text. The stamp
// and blanks take 14 characters, which is why the tests read lines with substr(14).
const std::regex kStampedLine(R"(\d{2}:\d{2}:\d{2}:\d{3}  .*)");

TEST(LogTest, LinesCarryTimeStampTwoBlanksAndTheText) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(OpenLog("Mapscope.log"));
  // LogPath must resolve inside the scratch directory the test set up.
  EXPECT_EQ(LogPath(), dir / "Mapscope.log");
  WriteLog("InitUdp() - DataMutex has been created\n");
  WriteLogF("%d NavAids loaded (b).\n", 42);

  auto lines = testkit::ReadLines(dir / "Mapscope.log");
  ASSERT_EQ(lines.size(), 3u);
  // The header depends on whether logging was already open in this process, since earlier tests
  // may have opened it.
  EXPECT_TRUE(lines[0] == "Log started." || lines[0] == "Log Started - Already initialized");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kStampedLine)) << lines[i];
  }
  EXPECT_EQ(lines[1].substr(14), "InitUdp() - DataMutex has been created");
  EXPECT_EQ(lines[2].substr(14), "42 NavAids loaded (b).");

  // The stamp is the local time of day.
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  int h = std::stoi(lines[1].substr(0, 2));
  // The hour may trail local time by one when the hour turns between the write and this check.
  EXPECT_TRUE(h == local.tm_hour || (h + 1) % 24 == local.tm_hour) << lines[1];
}

TEST(LogTest, ReopeningStartsAFreshFile) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(OpenLog("Orvane.log"));
  WriteLog("first run\n");
  // Opening the same name again truncates the file. Because logging is already started, only the
  // "Already initialized" header remains.
  ASSERT_TRUE(OpenLog("Orvane.log"));
  auto lines = testkit::ReadLines(dir / "Orvane.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Log Started - Already initialized");
}

TEST(LogTest, ConcurrentWritersNeverMixTheirLines) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(OpenLog("Threads.log"));
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  // Each line of its own kind (letters, not digits, tell them apart), so none is held back.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // The tag is the thread's letter followed by i/26 and i%26 as letters. For example, thread
        // 2 at i = 27 writes "cbb", so no two lines in the run are alike.
        const char tag[] = {static_cast<char>('a' + t), static_cast<char>('a' + i / 26),
                            static_cast<char>('a' + i % 26), 0};
        WriteLogF("thread line %s %s\n", tag, std::string(60, 'x').c_str());
      }
    });
  }
  for (auto& th : threads) th.join();
  auto lines = testkit::ReadLines(dir / "Threads.log");
  // The file holds one header plus every line of every thread. The regex rejects any line with
  // another thread's text spliced into it.
  ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
  const std::regex body(R"(\d{2}:\d{2}:\d{2}:\d{3}  thread line [a-h][a-z]{2} x{60})");
  for (size_t i = 1; i < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], body)) << lines[i];
}

// A fake clock in whole seconds: tests move g_Second themselves to decide when a new second
// begins.
int64_t g_Second = 0;
int64_t TestSecond() { return g_Second; }

TEST(LogTest, AFloodOfSimilarLinesIsCutToItsFirstLinesAndACount) {
  testkit::ScratchDir dir;
  SetLogClock(TestSecond);
  ASSERT_TRUE(OpenLog("Flood.log"));
  g_Second = 100;
  // 250 datagram lines in second 100 differ only in their numbers. The log writes the first 50 and
  // holds back the other 200.
  for (int i = 0; i < 250; ++i) {
    WriteLogF("ReadUdpMsg() - Datagram of %d bytes from 10.0.%d.%d dropped\n", 6000 + i, i / 100, i % 100);
    if (i % 50 == 0) WriteLog("Register request from Maint. Ver 1.000\n");  // another kind: all written
  }
  g_Second = 101;
  WriteLog("Component Maint is disconnected\n");
  SetLogClock(nullptr);
  const auto lines = testkit::ReadLines(dir / "Flood.log");
  int datagrams = 0, registers = 0;
  for (const auto& line : lines) {
    datagrams +=
        line.find("ReadUdpMsg() - Datagram of") != std::string::npos && line.find("similar") == std::string::npos;
    registers += line.find("Register request from Maint") != std::string::npos;
  }
  // The summary line is excluded by "similar", leaving the 50 written outright. All five register
  // lines (i = 0, 50, …, 200) get through because they are a different kind.
  EXPECT_EQ(datagrams, 50);
  EXPECT_EQ(registers, 5);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].substr(14),
            "ReadUdpMsg() - Datagram of 6050 bytes from 10.0.0.50 dropped... (200 similar lines in the last second)");
  EXPECT_EQ(lines.back().substr(14), "Component Maint is disconnected");
}

// Dropped junk: ten lines a kind and second, how many more with the next line of the kind,
// and a forgery late in a run as surely logged as the first.
TEST(LogTest, DroppedLinesAreHeldToTenAKindEachSecond) {
  testkit::ScratchDir dir;
  SetLogClock(TestSecond);
  ASSERT_TRUE(OpenLog("Dropped.log"));
  g_Second = 200;
  // Of 25 junk lines in one second, numbers 0 to 9 are written and the remaining 15 are only
  // counted.
  for (int i = 0; i < 25; ++i) LogDropped("junk", "Junk %d dropped", i);
  LogDropped("forged", "Forged Shutdown from 127.0.0.2 dropped");  // another kind: written
  g_Second = 5000;                                                 // much later
  // This junk line in a later second makes the log report the 15 held back, and is then itself
  // written.
  LogDropped("junk", "Junk late dropped");
  SetLogClock(nullptr);
  const std::string log = testkit::ReadFile(dir / "Dropped.log");
  int junk = 0;
  for (const auto& line : testkit::ReadLines(dir / "Dropped.log")) junk += line.find("  Junk ") != std::string::npos;
  // Lines are matched on the two blanks before "Junk", so the count line is not counted.
  EXPECT_EQ(junk, 11);  // ten in the first second, then the late one
  EXPECT_NE(log.find("Forged Shutdown from 127.0.0.2 dropped\n"), std::string::npos);
  EXPECT_NE(log.find("...(15 more dropped of kind \"junk\" in the second before)\n"), std::string::npos);
  EXPECT_NE(log.find("Junk late dropped\n"), std::string::npos);
  EXPECT_EQ(log.find("Junk 10 dropped"), std::string::npos);
}

TEST(LogTest, AFullLogBecomesThePreviousOneAndAFreshStartKeepsTheLastRun) {
  testkit::ScratchDir dir;
  // Each call advances g_Second, so no two lines share a second and throttling never merges them.
  SetLogClock([] { return ++g_Second; });  // every line a second of its own: none held back
  ASSERT_TRUE(OpenLog("Big.log"));
  const std::string filler(1000, 'f');
  // Lines of about 1000 bytes, ten more than fit under kLogCapBytes, so the cap is crossed once
  // near the end.
  const long lines = kLogCapBytes / 1000 + 10;
  for (long i = 0; i < lines; ++i) WriteLogF("line %ld %s\n", i, filler.c_str());
  SetLogClock(nullptr);
  const auto previous = std::filesystem::file_size(dir / "Big.log.1");
  // The rotated file is at least the cap and less than two lines over it. This shows rotation
  // happens on the first write past the cap.
  EXPECT_GE(previous, static_cast<uintmax_t>(kLogCapBytes));
  EXPECT_LT(previous, static_cast<uintmax_t>(kLogCapBytes) + 2000);
  const auto current = testkit::ReadLines(dir / "Big.log");
  ASSERT_FALSE(current.empty());
  // The fresh file starts with a pointer to the .1 file and still ends with the last line written.
  EXPECT_EQ(current.front(), "Log continued: the earlier lines are in the .1 file");
  EXPECT_NE(current.back().find("line " + std::to_string(lines - 1) + " f"), std::string::npos);

  // A program started again keeps the run before it, however it ended.
  WriteLog("the last words of the run\n");
  // Reopening moves the current log to .1, replacing the older .1, and starts a file holding only
  // its header.
  ASSERT_TRUE(OpenLog("Big.log"));
  EXPECT_NE(testkit::ReadFile(dir / "Big.log.1").find("the last words of the run"), std::string::npos);
  EXPECT_EQ(testkit::ReadLines(dir / "Big.log").size(), 1u);
}

// These start from a process that has not logged yet, so they run in a child.
TEST(LogFreshProcessTest, LoggingBeforeOpenLogGoesToQelDefault) {
  // The threadsafe style re-executes the test binary for the child, so the child starts with
  // logging never opened.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child re-runs from a clean start
  testkit::ScratchDir dir;
  EXPECT_EXIT(
      {
        WriteLog("early line\n");
        auto lines = testkit::ReadLines(dir / "QELDefault.log");
        bool ok =
            lines.size() == 2 && lines[0] == "Log Started - Already initialized" && lines[1].substr(14) == "early line";
        std::filesystem::remove_all(dir.path());  // the child's own scratch directory
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LogFreshProcessTest, FallsBackToOrvaneDirectoryThenGoesQuiet) {
  testkit::ScratchDir dir;
  // Made in the parent before the child starts, so the child's fallback finds an existing
  // directory.
  testkit::MakeDirectory(dir.root() + "/Orvane");
  EXPECT_EXIT(
      {
        // A working directory that no longer exists takes no file, even for root.
        testkit::MakeDirectory(dir / "gone");
        if (chdir((dir / "gone").c_str()) != 0 || rmdir((dir / "gone").c_str()) != 0) std::_Exit(9);
        if (!OpenLog("Routepad.log")) std::_Exit(2);
        WriteLog("from the fallback\n");
        auto lines = testkit::ReadLines(dir.root() + "/Orvane/Routepad.log");
        if (lines.size() != 2 || lines[1].substr(14) != "from the fallback") std::_Exit(3);

        // Neither place: logging is off and nothing fails.
        setenv("QEL_ROOT", (dir / "nowhere").c_str(), 1);
        if (OpenLog("Routepad2.log")) std::_Exit(4);
        WriteLog("dropped\n");
        ExitCode(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The fallback must never create the missing root it was pointed at.
  EXPECT_FALSE(testkit::FileExists(dir / "nowhere"));
}

// One exit case: the node id set before exiting, the code passed to ExitCode, and the caption
// prefix expected in the message box text.
struct ExitCase {
  int16_t node;
  int code;
  const char* caption;
};

class ExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeTest, LogsTheFullCodeAndExitsWithItsLowByte) {
  testkit::ScratchDir dir;
  const ExitCase c = GetParam();
  ASSERT_TRUE(OpenLog("Exit.log"));
  SetOwnNodeId(c.node);
  const std::string boxPattern = std::string(c.caption) + "Error Exit\nA fatal error";
  // The process status keeps only the low byte (3456 & 0xff), while the log line keeps the full
  // code. The message box text is matched on stderr.
  EXPECT_EXIT(ExitCode(c.code), ::testing::ExitedWithCode(c.code & 0xff), boxPattern);
  const std::string log = testkit::ReadFile(dir / "Exit.log");
  EXPECT_NE(log.find("  ExitCode: " + std::to_string(c.code) + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("MessageBox [" + std::string(c.caption) + "Error Exit]"), std::string::npos);
}

// NodeClock has no tag of its own, so its caption falls back to "UNK: ".
INSTANTIATE_TEST_SUITE_P(Codes, ExitCodeTest,
                         ::testing::Values(ExitCase{NodeNavLeft, 3456, "NAVL: "}, ExitCase{NodeClock, 3456, "UNK: "},
                                           ExitCase{NodeSimInterface, 100, "SIM: "}, ExitCase{NodeHub, 7765, "DB: "},
                                           ExitCase{NodeCdu, 123, "CDU: "}),
                         [](const auto& info) {
                           // Test names drop the caption's trailing colon and blank: "NAVL: " with
                           // 3456 gives NAVL_3456.
                           return std::string(info.param.caption, std::strlen(info.param.caption) - 2) + "_" +
                                  std::to_string(info.param.code);
                         });

TEST(NodeNameTest, EveryNodeHasItsTag) {
  // Ids missing from the tag list, including 10, 0 and -1, all give "UNK: ".
  const std::pair<int16_t, const char*> table[] = {{2, "DB: "},     {3, "NAVR: "},  {4, "NAVL: "},  {5, "PFDR: "},
                                                   {6, "PFDL: "},   {10, "UNK: "},  {11, "MSGP: "}, {14, "SIM: "},
                                                   {16, "EICAS: "}, {18, "MAPS: "}, {20, "SND: "},  {21, "GFLT: "},
                                                   {23, "LCLS: "},  {24, "CDU: "},  {0, "UNK: "},   {-1, "UNK: "}};
  for (auto [node, tag] : table) EXPECT_STREQ(NodeTag(node), tag) << node;
  SetOwnNodeId(NodePfdLeft);
  EXPECT_STREQ(NodeName(), "PFDL: ");
}

TEST(AlarmTest, ComposesATextMessageToTheHub) {
  SetOwnNodeId(NodeNavRight);
  const int32_t before = NextMessageSerial();
  // A 200-character text is cut to 111 characters and a terminator. Length is the text length plus
  // 39, so 150 here and 52 for "Shutting Down".
  TextMessage m = SendAlarmText(AlarmFault, std::string(200, 'a'));
  EXPECT_EQ(m.Header.Serial, (before + 1) % 1000);
  EXPECT_EQ(m.Header.MsgClass, 2);
  EXPECT_EQ(m.Header.MsgType, 23);
  EXPECT_EQ(m.Header.Capacity, 36);
  EXPECT_EQ(m.Header.Version, 30116);
  // From is NodeNavRight's id and To is the hub's id, the same ids that map to "NAVR: " and "DB: "
  // in the tag table.
  EXPECT_EQ(m.Header.From, 3);
  EXPECT_EQ(m.Header.To, 2);
  EXPECT_EQ(m.Payload.AlarmClass, 3);
  EXPECT_EQ(std::strlen(m.Payload.Text), 111u);  // cut to the field, NUL kept
  EXPECT_EQ(m.Header.Length, 111 + 39);

  TextMessage s = SendAlarmText(AlarmNotice, "Shutting Down");
  EXPECT_STREQ(s.Payload.Text, "Shutting Down");
  EXPECT_EQ(s.Header.Length, 13 + 39);
}

TEST(SerialTest, RunsFromOneTo999ThenZero) {
  // Each call must return the previous value plus one, modulo 1000. 2100 calls pass 999 at least
  // twice, so a wrap to zero is always seen.
  int32_t prev = NextMessageSerial();
  bool wrapped = false;
  for (int i = 0; i < 2100; ++i) {
    int32_t s = NextMessageSerial();
    ASSERT_GE(s, 0);
    ASSERT_LE(s, 999);
    ASSERT_EQ(s, (prev + 1) % 1000);
    wrapped |= (prev == 999 && s == 0);
    prev = s;
  }
  EXPECT_TRUE(wrapped);
}

TEST(BuildNumberTest, IsTheLocalDateAsYymmdd) {
  // Noon UTC, so every time zone from -12 h to +11 h has the same date.
  struct Case {
    time_t when;
    int expected;
  };
  const Case cases[] = {
      {1765540800, 251212},  // 2025-12-12
      {1256990400, 91031},   // 2009-10-31
      {947073600, 105},      // 2000-01-05
  };
  // The build number is a plain int, so leading zeros of the year drop out, as in 91031 and 105.
  for (const Case& c : cases) EXPECT_EQ(BuildNumberAt(c.when), c.expected) << c.when;

  // Now: the date at one of the two ends of the call (midnight may fall between them).
  const time_t before = time(nullptr);
  const int build = GetBuildNumber();
  const time_t after = time(nullptr);
  EXPECT_TRUE(build == BuildNumberAt(before) || build == BuildNumberAt(after)) << build;
}

}  // namespace
