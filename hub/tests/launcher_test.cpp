/*
 * Tests the hub's launcher: how the auto-start dialog's ticks are read from and written to
 * AutoStart.txt, and how the ticked programs are started. LauncherTest runs the hub inside a
 * scratch folder and swaps the launcher's pause for a hand-moved clock, OnPause. InstallStub puts
 * a shell script where each program belongs; when run, it records its pid and working directory in
 * a sign file. HeldClass holds a window class in a forked child, so a launcher sees a copy already
 * running. Each test compares ticks, file text, new log lines, signs and clock times with what it
 * expects.
 */
#include "hub/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/instance/instance.h"
#include "testkit/testkit.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Linear search of LaunchTable by exact keyword. On a miss it records a non-fatal failure and
// returns row 0, so the caller still indexes inside the table.
std::size_t RowOf(std::string_view keyword) {
  for (std::size_t row = 0; row < hub::LaunchRows; ++row) {
    if (hub::LaunchTable[row].keyword == keyword) return row;
  }
  ADD_FAILURE() << "no row " << keyword;
  return 0;
}

// Turns the per-row tick flags into a set of keywords, so comparisons ignore row order.
std::set<std::string> Ticked(const hub::LaunchTicks& ticks) {
  std::set<std::string> words;
  for (std::size_t row = 0; row < hub::LaunchRows; ++row) {
    if (ticks[row]) words.emplace(hub::LaunchTable[row].keyword);
  }
  return words;
}

// Counts occurrences that do not overlap, because each search restarts past the whole match:
// "aaaa" holds "aa" twice, not three times.
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Holds a window class, as the running program would, from another process.
class HeldClass {
 public:
  // The pipe is the release signal. The child takes the class, reports ready and then blocks in
  // read until every write end is closed, which makes read return 0. If Acquire fails, the child
  // returns without calling ready.
  explicit HeldClass(std::string_view windowClass) {
    if (pipe2(release_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string name(windowClass);
    pid_ = testkit::ForkChild([&](const std::function<void()>& ready) {
      // The child drops its own copy of the write end; otherwise it would itself keep the pipe
      // open and its read would never see end of file.
      close(release_[1]);
      if (!platform::instance::Acquire(name)) return;
      ready();
      char c;
      while (read(release_[0], &c, 1) > 0) {
      }
    });
    // After this the parent holds only the write end and the child only the read end.
    close(release_[0]);
  }
  // Closing the write end comes first: it ends the child's read loop, and only then can WaitChild
  // return. Waiting first would block forever.
  ~HeldClass() {
    close(release_[1]);
    testkit::WaitChild(pid_);
  }
  HeldClass(const HeldClass&) = delete;
  HeldClass& operator=(const HeldClass&) = delete;

 private:
  // [0] is the read end, left only in the child; [1] is the write end, held by the parent until
  // destruction.
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The hub runs in "<scratch>/hub"; its programs' folders are the scratch directory's other
// folders, as an installation lays them out.
class LauncherTest : public ::testing::Test {
 protected:
  // Changing into hubDir makes the launcher's relative paths resolve under the scratch folder: the
  // log, AutoStart.txt and the "../X" program folders. The dialog is process-wide, so it is
  // cleared here because earlier tests may have left ticks or left it shown.
  void SetUp() override {
    testkit::MakeDirectory(hubDir);
    testkit::MakeDirectory(signDir);
    ASSERT_EQ(chdir(hubDir.c_str()), 0);
    common::OpenLog("QelMgr.log");
    ClearDialog();
    hub::SetLaunchPause([this](std::chrono::milliseconds span) { OnPause(span); });
  }
  // Drops the hook, so later code never calls into this destroyed fixture.
  void TearDown() override { hub::SetLaunchPause(nullptr); }

  // Hides the dialog and unticks every table row.
  static void ClearDialog() {
    hub::AutoStartDialog().Show(false);
    for (const hub::LaunchRow& r : hub::LaunchTable) hub::AutoStartDialog().SetChecked(r.item, false);
  }
  std::string Log() const { return testkit::ReadFile(hubDir + "/QelMgr.log"); }
  void Tick(std::string_view keyword) {
    hub::AutoStartDialog().SetChecked(hub::LaunchTable[RowOf(keyword)].item, true);
  }
  // Assumes each table directory starts with a three-character "../" prefix, which is cut off and
  // replaced by the scratch path.
  std::string FolderOf(std::size_t row) const {
    return dir.path() + "/" + std::string(hub::LaunchTable[row].directory.substr(3));  // "../X" from the hub
  }

  // A stand-in for the row's program: records its pid and working directory into a sign
  // file, renamed into place.
  void InstallStub(std::size_t row, mode_t mode = 0755) {
    // The sign is written to "<sign>.tmp" and then renamed into place, so a reader sees it either
    // whole or not at all. In the script, "$$" is the shell's own pid and pwd its working
    // directory. A mode of 0644 gives a program file that cannot be executed.
    const std::string folder = FolderOf(row);
    const std::string program(hub::LaunchTable[row].program);
    testkit::MakeDirectory(folder);
    const std::string sign = signDir + "/" + program;
    testkit::WriteFile(folder + "/" + program, "#!/bin/sh\nprintf '%s %s\\n' \"$$\" \"$(pwd)\" > '" + sign +
                                                   ".tmp' && mv '" + sign + ".tmp' '" + sign + "'\n");
    ASSERT_EQ(chmod((folder + "/" + program).c_str(), mode), 0);
  }

  // Lists finished signs only; half-written ".tmp" files are skipped.
  std::set<std::string> Signs() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(signDir)) {
      if (e.path().extension() != ".tmp") names.insert(e.path().filename().string());
    }
    return names;
  }

  // The hand-moved clock: each pause moves it on. With `awaitStarts`, a pause first waits
  // for the program just launched to show its sign, and notes when (by this clock) it
  // started.
  void OnPause(std::chrono::milliseconds span) {
    // Waits up to 10s until one more sign exists than before. Every new name is stamped with the
    // clock reading before this pause advances it. With three ticked programs and 250ms pauses,
    // the starts are stamped 0, 250 and 500.
    if (awaitStarts) {
      std::set<std::string> now;
      EXPECT_TRUE(testkit::WaitUntil(
          [&] {
            now = Signs();
            return now.size() > seen.size();
          },
          10s));
      for (const std::string& name : now) {
        if (!seen.count(name)) started.push_back({name, nowMs});
      }
      seen = now;
    }
    // Every pause is recorded and moves the clock on, whether or not it waited.
    pauses.push_back(span);
    nowMs += span.count();
  }

  // Must stay first: hubDir and signDir below are initialised from it, and members are initialised
  // in declaration order.
  testkit::ScratchDir dir;
  const std::string hubDir = dir / "hub";
  const std::string signDir = dir / "signs";
  // True only while StartInstruments runs in the order test; elsewhere pauses return at once.
  bool awaitStarts = false;
  int64_t nowMs = 0;
  std::vector<std::chrono::milliseconds> pauses;
  // Names of signs already stamped, so each start is stamped once.
  std::set<std::string> seen;
  // Pairs of program name and clock milliseconds at which its sign appeared.
  std::vector<std::pair<std::string, int64_t>> started;
};

struct FileCase {
  const char* name;
  std::optional<std::string> text;  // none: no file
  std::set<std::string> ticked;
  std::vector<std::string> unrecognized;  // as logged, in order
};

TEST_F(LauncherTest, AutoStartFileRoundTrip) {
  // 150 characters, longer than any keyword. The case below expects only 99 of them in the log.
  const std::string longWord(150, 'x');
  const std::vector<FileCase> cases = {
      {"no file", std::nullopt, {}, {}},
      {"blank-separated words on a line", "clock eicas\n", {"clock", "eicas"}, {}},
      {"case counts", "Charts\ncharts\n", {"charts"}, {"Charts"}},
      {"every keyword, written order, CRLF",
       "simint\r\nsound\r\neicas\r\npfdleft\r\nattiscopefo\r\nnavleft\r\nnavright\r\ncdu\r\ngoflight\r\nclock\r\n"
       "charts\r\n",
       {"simint", "sound", "eicas", "pfdleft", "attiscopefo", "navleft", "navright", "cdu", "goflight", "clock",
        "charts"},
       {}},
      {"unknown words between, tabs", "fsx\tnavright  pfd\n\n  cdu", {"navright", "cdu"}, {"fsx", "pfd"}},
      // A word longer than any keyword is one unknown word, logged cut; the next still counts.
      {"overlong word",
       longWord + "\nsound\n" + std::string(99, 'y') + "clock\n",
       {"sound"},
       {std::string(99, 'x'), std::string(99, 'y')}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDialog();
    fs::remove(hubDir + "/AutoStart.txt");
    if (c.text) testkit::WriteFile(hubDir + "/AutoStart.txt", *c.text);
    // Only log text written after this point is checked, because the log grows across cases.
    const std::size_t logStart = Log().size();
    hub::AutoStart();
    EXPECT_EQ(Ticked(hub::DialogTicks(hub::AutoStartDialog())), c.ticked);
    std::string expectedLog;
    for (const std::string& w : c.unrecognized) expectedLog += "AutoStart() - unrecognized: " + w + "\n";
    const std::string log = Log().substr(logStart);
    // Counting catches any extra unrecognized line; the find below checks each expected one, with
    // the log's two-space indent.
    EXPECT_EQ(Count(log, "AutoStart() - unrecognized: "), c.unrecognized.size()) << log;
    for (const std::string& w : c.unrecognized) {
      EXPECT_NE(log.find("  AutoStart() - unrecognized: " + w + "\n"), std::string::npos) << w;
    }

    // The expected file lists the ticked keywords one per line, in AutoStartWriteOrder, so the
    // order they had in the case text has no effect.
    ASSERT_TRUE(hub::WriteAutoStart());
    std::string written;
    for (std::size_t row : hub::AutoStartWriteOrder) {
      if (c.ticked.count(std::string(hub::LaunchTable[row].keyword)))
        written += std::string(hub::LaunchTable[row].keyword) + "\n";
    }
    EXPECT_EQ(testkit::ReadFile(hubDir + "/AutoStart.txt"), written);

    // Reading back the written file must restore exactly the same ticks.
    ClearDialog();
    hub::AutoStart();
    EXPECT_EQ(Ticked(hub::DialogTicks(hub::AutoStartDialog())), c.ticked);
  }
}

// Checks the dialog's identity and labels by their item numbers, then OK with all eleven rows
// ticked: the dialog hides, the file holds all eleven keywords and a Note is logged.
TEST_F(LauncherTest, DialogOkWritesTheFileAndCancelOnlyHides) {
  platform::dialog::Dialog& d = hub::AutoStartDialog();
  EXPECT_EQ(d.Spec().id, 104);
  EXPECT_EQ(d.Spec().title, "Auto Start");
  EXPECT_EQ(d.Text(1095), "OK");
  EXPECT_EQ(d.Text(1094), "Cancel");
  EXPECT_EQ(d.Text(1091), "First Officer's PFD");

  for (const hub::LaunchRow& r : hub::LaunchTable) d.SetChecked(r.item, true);
  d.Show(true);
  d.Press(hub::AutoStartOk);
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(testkit::ReadLines(hubDir + "/AutoStart.txt"),
            (std::vector<std::string>{"simint", "sound", "eicas", "pfdleft", "attiscopefo", "navleft", "navright",
                                      "cdu", "goflight", "clock", "charts"}));
  EXPECT_NE(Log().find("MessageBox [Note] Auto Start File Created/Updated\n"), std::string::npos);

  // After unticking one item and pressing Cancel, the file must still hold eleven lines.
  d.SetChecked(1097, false);
  d.Show(true);
  d.Press(hub::AutoStartCancel);
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(testkit::ReadLines(hubDir + "/AutoStart.txt").size(), 11u);  // Cancel writes nothing
}

TEST_F(LauncherTest, AFileThatCannotBeWrittenKeepsTheDialogOpen) {
  // With a directory at the file's path, OK must leave the dialog shown, log the failure without
  // the success note, and leave no ".tmp" file in the hub folder.
  testkit::MakeDirectory(hubDir + "/AutoStart.txt");  // nothing can be renamed over it
  platform::dialog::Dialog& d = hub::AutoStartDialog();
  Tick("clock");
  d.Show(true);
  d.Press(hub::AutoStartOk);
  EXPECT_TRUE(d.Visible());
  EXPECT_NE(Log().find("  Could not create AutoStart.txt\n"), std::string::npos);
  EXPECT_EQ(Log().find("Auto Start File Created/Updated"), std::string::npos);
  for (const auto& e : fs::directory_iterator(hubDir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

struct OrderCase {
  const char* name;
  std::vector<std::string> ticked;    // in the order the user ticks them
  std::vector<std::string> launched;  // programs, in launch order
};

// The order of ticking must not matter: programs start in table order, each stamped 250ms after
// the previous one, with one 250ms pause per launch.
TEST_F(LauncherTest, TickedProgramsStartInTableOrderAQuarterSecondApart) {
  const std::vector<OrderCase> cases = {
      {"all",
       {"charts", "clock", "simint", "eicas", "pfdleft", "attiscopefo", "navleft", "navright", "sound", "cdu",
        "goflight"},
       {"timepiece", "orvane", "gaugewall", "attiscope", "attiscopefo", "mapscope", "mapscopefo", "chimebox",
        "atlasview", "routepad", "panelbridge"}},
      {"three", {"cdu", "navright", "clock"}, {"timepiece", "mapscopefo", "routepad"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDialog();
    // Clears the signs, stamps and clock left by the previous case.
    for (const auto& e : fs::directory_iterator(signDir)) fs::remove(e.path());
    seen.clear();
    started.clear();
    pauses.clear();
    nowMs = 0;
    // Stubs go in for every row, ticked or not, so a launch of an unticked row would show up as an
    // extra sign.
    for (std::size_t row = 0; row < hub::LaunchRows; ++row) InstallStub(row);
    for (const std::string& k : c.ticked) Tick(k);
    awaitStarts = true;
    const std::size_t logStart = Log().size();
    hub::StartInstruments();
    awaitStarts = false;

    std::vector<std::pair<std::string, int64_t>> expected;
    for (std::size_t i = 0; i < c.launched.size(); ++i) expected.push_back({c.launched[i], int64_t(i) * 250});
    EXPECT_EQ(started, expected);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.launched.size(), 250ms));
    std::string paths;
    for (const std::string& p : c.launched) paths += "  Path: " + p + "\n";
    const std::string log = Log().substr(logStart);
    std::string logged;
    // Collects each "  Path: " line with its newline, in log order, to compare with the expected
    // launch order.
    for (std::size_t at = log.find("  Path: "); at != std::string::npos; at = log.find("  Path: ", at + 1)) {
      logged += log.substr(at, log.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(logged, paths);

    // Each ran in its own folder, and none is left unreaped.
    for (const std::string& p : c.launched) {
      std::size_t row = 0;
      while (hub::LaunchTable[row].program != p) ++row;
      const std::string sign = testkit::ReadFile(signDir + "/" + p);
      const std::string pid = sign.substr(0, sign.find(' '));
      // The sign holds "pid cwd\n". The folder is resolved with canonical before comparing, so
      // links in the scratch path do not cause a mismatch.
      EXPECT_EQ(sign.substr(sign.find(' ') + 1), fs::canonical(FolderOf(row)).string() + "\n");
      // A child that has exited but was never reaped keeps its /proc entry, so the entry's
      // disappearance shows it was waited for.
      EXPECT_TRUE(testkit::WaitUntil([&] { return !fs::exists("/proc/" + pid); }, 10s)) << p << " not reaped";
    }
  }
}

// One launcher call: its function, its row, an optional class held by a running copy, what kind of
// file is installed, and whether a start is expected.
struct LaunchCase {
  const char* name;
  bool (*launcher)();
  std::string_view keyword;
  const char* held;  // a class held by a running copy, or nullptr
  enum { Stub, NoProgram, NotExecutable } program;
  bool starts;
  const char* logged;  // the row's line after "Path: ...", or "" for none
};

TEST_F(LauncherTest, RunningMissingAndBrokenPrograms) {
  const std::vector<LaunchCase> cases = {
      {"running", hub::StartNavL, "navleft", "MapscopeL", LaunchCase::Stub, false,
       "StartNavL() - Window already open\n"},
      {"running, no text", hub::StartCDU, "cdu", "QelRoutepad", LaunchCase::Stub, false, ""},
      {"running charts", hub::StartCharts, "charts", "CHARTS1", LaunchCase::Stub, false,
       "StartChrts() - Window already open\n"},
      {"running interface", hub::StartFSX, "simint", "Orvane", LaunchCase::Stub, false,
       "StartFSX() - Window already open\n"},
      {"missing", hub::StartGoFlight, "goflight", nullptr, LaunchCase::NoProgram, false,
       "Hubkeeper() - failed to launch GoFlight\n"},
      {"not executable", hub::StartPFDLeft, "pfdleft", nullptr, LaunchCase::NotExecutable, false,
       "StartPFDLeft() - failed to launch PFD left\n"},
      {"runs", hub::StartSound, "sound", nullptr, LaunchCase::Stub, true, ""},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t row = RowOf(c.keyword);
    // NoProgram installs nothing; NotExecutable installs the stub with mode 0644.
    if (c.program != LaunchCase::NoProgram) InstallStub(row, c.program == LaunchCase::Stub ? 0755 : 0644);
    std::unique_ptr<HeldClass> held;
    if (c.held) {
      // The held class is released when the pointer goes out of scope at the end of the iteration,
      // before the next case.
      held = std::make_unique<HeldClass>(c.held);
      ASSERT_TRUE(platform::instance::IsRunning(c.held));
    }
    const std::size_t logStart = Log().size();
    EXPECT_EQ(c.launcher(), c.starts);
    const std::string program(hub::LaunchTable[row].program);
    const std::string log = Log().substr(logStart);
    const std::size_t path = log.find("  Path: " + program + "\n");
    ASSERT_NE(path, std::string::npos) << log;
    // Everything logged after the program's Path line. It must contain the case's message or, if
    // the message is empty, be empty.
    const std::string after = log.substr(log.find('\n', path) + 1);
    if (*c.logged) {
      EXPECT_NE(after.find(std::string("  ") + c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(after, "") << log;
    }
    // Only a started program is awaited; it shows itself by writing its sign.
    if (c.starts) {
      EXPECT_TRUE(testkit::WaitUntil([&] { return testkit::FileExists(signDir + "/" + program); }, 10s));
    }
  }
}

TEST_F(LauncherTest, StartInstrumentsGoesPastRunningAndMissingPrograms) {
  // goflight is ticked but has no stub and navleft's class is held, yet StartInstruments must
  // still pause after all four rows and start clock and sound.
  InstallStub(RowOf("clock"));
  InstallStub(RowOf("navleft"));
  InstallStub(RowOf("sound"));
  for (const char* k : {"clock", "navleft", "sound", "goflight"}) Tick(k);
  HeldClass navLeft("MapscopeL");
  hub::StartInstruments();
  EXPECT_EQ(pauses.size(), 4u);  // every ticked row is followed by its pause
  EXPECT_TRUE(testkit::WaitUntil(
      [&] { return testkit::FileExists(signDir + "/timepiece") && testkit::FileExists(signDir + "/chimebox"); }, 10s));
  const std::string log = Log();
  EXPECT_NE(log.find("  StartNavL() - Window already open\n"), std::string::npos);
  EXPECT_NE(log.find("  Hubkeeper() - failed to launch GoFlight\n"), std::string::npos);
  EXPECT_LT(log.find("Path: timepiece"), log.find("Path: mapscope"));
  EXPECT_LT(log.find("Path: mapscope"), log.find("Path: chimebox"));
  EXPECT_LT(log.find("Path: chimebox"), log.find("Path: panelbridge"));
}

}  // namespace
