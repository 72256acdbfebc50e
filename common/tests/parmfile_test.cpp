/*
 * Tests how a program finds, reads and saves its parameter file, named after the program with
 * .cfg. Reading looks in OrvaneConfigs under the configuration root when that directory exists,
 * and otherwise in the working directory; a file too big or not plain is refused before it is
 * read. Saving takes two steps: WriteParmScratch puts the new text in <name>-parmout.txt, then
 * SaveParmFile moves it over the .cfg and keeps the previous file as <name>-backup.cfg. Leftovers
 * of saves cut short are cleared, by the first open and by WriteFileAtomically.
 */
#include "common/parmfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "common/log.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

// Each test runs in its own scratch directory, made before SetUp, so the log and every file land
// there. ConfigDir sits under that directory's root, which the tests use as the configuration
// root.
class ParmFileTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenLog("Parm.log"); }
  std::string ConfigDir() const { return dir.root() + "/OrvaneConfigs"; }
  testkit::ScratchDir dir;
};

std::string ReadAll(ParmStream& s) { return s.str(); }

TEST_F(ParmFileTest, ConfigDirectoryWinsOverWorkingDirectory) {
  testkit::WriteFile(dir / "Timepiece.cfg", "winx 1\n");
  ParmStream s;
  ASSERT_TRUE(OpenParmFile(s, "Timepiece"));
  EXPECT_EQ(ReadAll(s), "winx 1\n");

  // Once the configuration directory exists it is the only place looked in, even when it lacks the
  // file.
  testkit::MakeDirectory(ConfigDir());
  ParmStream none;
  EXPECT_FALSE(OpenParmFile(none, "Timepiece"));  // never the working-directory copy

  testkit::WriteFile(ConfigDir() + "/Timepiece.cfg", "winx 2\n");
  ParmStream s2;
  ASSERT_TRUE(OpenParmFile(s2, "Timepiece"));
  EXPECT_EQ(ReadAll(s2), "winx 2\n");
  EXPECT_FALSE(OpenParmFile(s2, "timepiece"));  // names are looked up exactly as written
}

// Each carriage return is stripped from the line end, the empty line stays, and the last line is
// read without a newline.
TEST_F(ParmFileTest, CrlfFileReadsLikeLfFile) {
  testkit::WriteFile(dir / "Orvane.cfg", "// comment\r\nip 127.0.0.1\r\nmask 255.0.0.0\r\n\r\nlast");
  ParmStream s;
  ASSERT_TRUE(OpenParmFile(s, "Orvane"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"// comment", "ip 127.0.0.1", "mask 255.0.0.0", "", "last"}));
}

TEST_F(ParmFileTest, AFileNoParameterFileCouldBeIsRefusedAtOnceByName) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool read;
    const char* logged;  // when refused
  };
  // A file of exactly kTextFileLimit bytes is read, and one byte more is refused; a FIFO is
  // refused by its type. Both refusals leave errno at EFBIG and log the file's name.
  const Case cases[] = {
      {"Orvane", [](const std::string& p) { testkit::WriteFile(p, std::string(kTextFileLimit, 'x')); }, true, ""},
      {"Mapscope", [](const std::string& p) { testkit::WriteFile(p, std::string(kTextFileLimit + 1, 'x')); }, false,
       "Mapscope.cfg is 1048577 bytes; refused"},
      {"Timepiece", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false,
       "Timepiece.cfg is not a plain file; refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".cfg");
    c.make(path);
    ParmStream s;
    EXPECT_EQ(OpenParmFile(s, c.name), c.read);  // a FIFO with no writer would block a plain read
    if (!c.read) {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_NE(testkit::ReadFile(dir / "Parm.log").find(c.logged), std::string::npos);
    }
  }
}

// A width or height is taken only from 1 to 8192; outside that range the call returns false and
// the value keeps its 77. A word that is no number returns true but changes nothing.
TEST(WindowSideTest, TakesOnlySizesAScreenHolds) {
  testkit::ScratchDir dir;
  OpenLog("Side.log");
  struct Case {
    const char* word;
    bool taken;
    int side;
  };
  const Case
      cases[] = {{"1", true, 1},      {"600", true, 600},     {"8192", true, 8192},
                 {"8193", false, 77}, {"1000000", false, 77}, {"0", false, 77},
                 {"-600", false, 77}, {"wide", true, 77}};  // no number: the value stays, as for every number keyword
  for (const Case& c : cases) {
    int side = 77;
    EXPECT_EQ(WindowSide("Mapscope", "width", c.word, side), c.taken) << c.word;
    EXPECT_EQ(side, c.side) << c.word;
  }
  EXPECT_NE(testkit::ReadFile(dir / "Side.log").find("Mapscope.cfg: width -600 refused; a window is 1 to 8192 pixels"),
            std::string::npos);
}

// The old target becomes the backup, replacing the older one, and the scratch text takes its place
// while the scratch file is removed. Because the configuration directory exists, nothing is
// written to the working directory.
TEST_F(ParmFileTest, SaveKeepsTheOldFileAsBackup) {
  testkit::MakeDirectory(ConfigDir());
  testkit::WriteFile(ConfigDir() + "/Attiscope.cfg", "old\n");
  testkit::WriteFile(ConfigDir() + "/Attiscope-backup.cfg", "older\n");
  testkit::WriteFile(dir / "Attiscope-parmout.txt", "new\n");
  ASSERT_TRUE(SaveParmFile("Attiscope"));
  EXPECT_EQ(testkit::ReadFile(ConfigDir() + "/Attiscope.cfg"), "new\n");
  EXPECT_EQ(testkit::ReadFile(ConfigDir() + "/Attiscope-backup.cfg"), "old\n");
  EXPECT_FALSE(testkit::FileExists(dir / "Attiscope-parmout.txt"));
  EXPECT_FALSE(testkit::FileExists(dir / "Attiscope.cfg"));
}

// With no earlier parameter file there is nothing to back up, and a backup left from before is
// removed as well, in whichever directory the file is saved.
TEST_F(ParmFileTest, SaveWithoutEarlierFileLeavesNoBackup) {
  struct Case {
    const char* what;
    bool configDirectory;
    bool staleBackup;  // a backup left from before the parameter file went missing
  };
  const Case cases[] = {
      {"working directory", false, false},
      {"working directory, stale backup", false, true},
      {"configuration directory, stale backup", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir fresh;
    OpenLog("Parm.log");
    // The configuration directory lives under the root and the working directory at the path; the
    // scratch file is always written to the working directory.
    const std::string where = c.configDirectory ? fresh.root() + "/OrvaneConfigs" : fresh.path();
    if (c.configDirectory) testkit::MakeDirectory(where);
    if (c.staleBackup) testkit::WriteFile(where + "/Timepiece-backup.cfg", "winx 1\n");
    testkit::WriteFile(fresh / "Timepiece-parmout.txt", "winx 5\n");
    ASSERT_TRUE(SaveParmFile("Timepiece"));
    EXPECT_EQ(testkit::ReadFile(where + "/Timepiece.cfg"), "winx 5\n");
    EXPECT_FALSE(testkit::FileExists(where + "/Timepiece-backup.cfg"));
    EXPECT_FALSE(testkit::FileExists(fresh / "Timepiece-parmout.txt"));
  }
}

TEST_F(ParmFileTest, SaveAcrossFilesystemsStillLandsTheFile) {
  // The configuration root on tmpfs, the working directory (the scratch file) elsewhere: a plain
  // rename of the scratch file into place would fail here.
  struct stat shm {
  }, cwd{};
  ASSERT_EQ(stat("/dev/shm", &shm), 0);
  ASSERT_EQ(stat(".", &cwd), 0);
  if (shm.st_dev == cwd.st_dev) GTEST_SKIP() << "/dev/shm and the scratch directory share a filesystem";
  std::string root = "/dev/shm/qelroot." + std::to_string(getpid());
  testkit::MakeDirectory(root + "/OrvaneConfigs");
  // QEL_ROOT moves the configuration root into /dev/shm, onto a different filesystem from the
  // working directory.
  setenv("QEL_ROOT", root.c_str(), 1);
  testkit::WriteFile(root + "/OrvaneConfigs/Gaugewall.cfg", "old\n");
  testkit::WriteFile(dir / "Gaugewall-parmout.txt", "new\n");
  bool saved = SaveParmFile("Gaugewall");
  std::string now = testkit::ReadFile(root + "/OrvaneConfigs/Gaugewall.cfg");
  std::string backup = testkit::ReadFile(root + "/OrvaneConfigs/Gaugewall-backup.cfg");
  // The results are read and the tree removed before any check, so a failing check still leaves
  // nothing behind in /dev/shm.
  std::filesystem::remove_all(root);
  EXPECT_TRUE(saved);
  EXPECT_EQ(now, "new\n");
  EXPECT_EQ(backup, "old\n");
}

// Each way a save can fail must leave the target, the backup and the scratch file as they were, so
// the save can be tried again. Each failure must also log why.
TEST_F(ParmFileTest, FailedSaveKeepsEverythingAsItWas) {
  struct Case {
    const char* what;
    bool writeScratch;
    bool targetIsDirectory;
    bool stagingBlocked;
    bool noTarget = false;  // only a backup is left: a failed save must not take it
  };
  const Case cases[] = {
      {"no scratch file", false, false, false},
      {"target cannot be replaced", true, true, false},
      {"new file cannot be written beside the target", true, false, true},
      {"no earlier file, new file cannot be written", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir fresh;
    OpenLog("Parm.log");
    if (c.targetIsDirectory) {
      // A directory with something inside cannot be replaced by a file.
      testkit::MakeDirectory(fresh / "Chimebox.cfg/keep");
    } else if (!c.noTarget) {
      testkit::WriteFile(fresh / "Chimebox.cfg", "precious\n");
    }
    testkit::WriteFile(fresh / "Chimebox-backup.cfg", "old backup\n");
    if (c.writeScratch) testkit::WriteFile(fresh / "Chimebox-parmout.txt", "new\n");
    // A directory under the name Chimebox.cfg.new makes it impossible to write the new file beside
    // the target.
    if (c.stagingBlocked) testkit::MakeDirectory(fresh / "Chimebox.cfg.new/x");

    EXPECT_FALSE(SaveParmFile("Chimebox"));
    if (c.noTarget) {
      EXPECT_FALSE(testkit::FileExists(fresh / "Chimebox.cfg"));
    } else if (!c.targetIsDirectory) {
      EXPECT_EQ(testkit::ReadFile(fresh / "Chimebox.cfg"), "precious\n");
    }
    EXPECT_EQ(testkit::ReadFile(fresh / "Chimebox-backup.cfg"), "old backup\n");
    EXPECT_EQ(testkit::FileExists(fresh / "Chimebox-parmout.txt"), c.writeScratch);
    EXPECT_NE(testkit::ReadFile(fresh / "Parm.log").find("SaveParmFile() - Unable"), std::string::npos);
  }
}

// SkipWhiteSpace steps past the first word and the blanks after it, then points at what follows. A
// line break or the end of the text before another word gives null. With leading blanks the first
// word is empty, so "  10" gives "10".
TEST(SkipWhiteSpaceTest, FindsTheNextTokenOnTheLine) {
  struct Case {
    const char* text;
    const char* expected;  // null: no next token
  };
  const Case cases[] = {
      {"winx   10", "10"},    {"winx", nullptr},     {"winx \n", nullptr},
      {"winx \r\n", nullptr}, {"winx\n10", nullptr}, {"winx\t\t10 20", "10 20"},
      {"", nullptr},          {"  10", "10"},        {"ip 127.0.0.1", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    const char* got = SkipWhiteSpace(c.text);
    if (c.expected) {
      ASSERT_NE(got, nullptr) << c.text;
      EXPECT_STREQ(got, c.expected) << c.text;
      // The result points into the text passed in, not into a copy.
      EXPECT_GE(got, c.text);  // a pointer into the same text
    } else {
      EXPECT_EQ(got, nullptr) << c.text;
    }
  }
}

TEST(SkipWhiteSpaceTest, NullIsLogged) {
  testkit::ScratchDir dir;
  OpenLog("Skip.log");
  EXPECT_EQ(SkipWhiteSpace(nullptr), nullptr);
  EXPECT_NE(testkit::ReadFile(dir / "Skip.log").find("SkipWhiteSpace() - Entered with NULL pointer\n"),
            std::string::npos);
}

TEST(LowerCaseStringTest, LowersInPlace) {
  char text[] = "WinX 10 DEBUG";
  LowerCaseString(text);
  EXPECT_STREQ(text, "winx 10 debug");
  std::string s = "BezeL";
  LowerCaseString(s);
  EXPECT_EQ(s, "bezel");
  // A null pointer is accepted and left alone.
  LowerCaseString(static_cast<char*>(nullptr));
}

}  // namespace

namespace {

// The scratch text goes first to a .tmp file, which then replaces the scratch file. A shorter text
// therefore leaves no tail of the longer one, and no .tmp file remains.
TEST_F(ParmFileTest, TheScratchFileIsWrittenWholeOrNotAtAll) {
  testkit::WriteFile(dir / "Timepiece-parmout.txt", "old text, longer than the new\n");
  ASSERT_TRUE(WriteParmScratch("Timepiece", "winx 5\n"));
  EXPECT_EQ(testkit::ReadFile(dir / "Timepiece-parmout.txt"), "winx 5\n");
  EXPECT_FALSE(testkit::FileExists(dir / "Timepiece-parmout.txt.tmp"));
  ASSERT_TRUE(SaveParmFile("Timepiece"));
  EXPECT_EQ(testkit::ReadFile(dir / "Timepiece.cfg"), "winx 5\n");

  // When the temporary file cannot be made, the last scratch file stays as it was.
  testkit::WriteFile(dir / "Timepiece-parmout.txt", "kept\n");
  // A directory in place of the .tmp file makes the write fail before the scratch file is touched.
  testkit::MakeDirectory(dir / "Timepiece-parmout.txt.tmp/x");
  EXPECT_FALSE(WriteParmScratch("Timepiece", "winx 6\n"));
  EXPECT_EQ(testkit::ReadFile(dir / "Timepiece-parmout.txt"), "kept\n");
}

TEST(ParmFileLeftovers, ASaveCutShortLeavesNothingForTheNextStart) {
  testkit::RunIsolated([] {  // a process that has not opened the file yet, as at a start
    testkit::ScratchDir dir;
    OpenLog("Parm.log");
    const char* leftovers[] = {"Clockwork.cfg.new", "Clockwork-backup.cfg.new", "Clockwork-parmout.txt",
                               "Clockwork-parmout.txt.tmp", "parmout.txt"};  // the last, shared by earlier versions
    // The first open removes every file a save of Clockwork could leave half written, along with
    // the scratch name shared by earlier versions. Another program's scratch file is kept.
    for (const char* f : leftovers) testkit::WriteFile(dir / f, "half\n");
    testkit::WriteFile(dir / "Clockwork.cfg", "winx 3\n");
    testkit::WriteFile(dir / "Other-parmout.txt", "another program's\n");
    ParmStream s;
    ASSERT_TRUE(OpenParmFile(s, "Clockwork"));
    EXPECT_EQ(s.str(), "winx 3\n");
    for (const char* f : leftovers) EXPECT_FALSE(testkit::FileExists(dir / f)) << f;
    EXPECT_TRUE(testkit::FileExists(dir / "Other-parmout.txt"));
    EXPECT_NE(testkit::ReadFile(dir / "Parm.log").find("Clockwork.cfg.new, left by a save that did not finish"),
              std::string::npos);
    // Only at the start: a scratch file written later is the program's own.
    ASSERT_TRUE(WriteParmScratch("Clockwork", "winx 4\n"));
    // A second open in the same process clears nothing, so the scratch file just written survives.
    ASSERT_TRUE(OpenParmFile(s, "Clockwork"));
    EXPECT_TRUE(testkit::FileExists(dir / "Clockwork-parmout.txt"));
  });
}

// Each program has its own scratch file, so two saves in one directory each land their own text.
TEST_F(ParmFileTest, ProgramsSavingInOneFolderNeverTakeEachOthersText) {
  ASSERT_TRUE(WriteParmScratch("Mapscope", "width 500\n"));
  ASSERT_TRUE(WriteParmScratch("Attiscope", "width 600\n"));
  ASSERT_TRUE(SaveParmFile("Mapscope"));
  ASSERT_TRUE(SaveParmFile("Attiscope"));
  EXPECT_EQ(testkit::ReadFile(dir / "Mapscope.cfg"), "width 500\n");
  EXPECT_EQ(testkit::ReadFile(dir / "Attiscope.cfg"), "width 600\n");
}

}  // namespace

namespace {

// A pid no process can have: one past the largest the kernel hands out.
pid_t NoSuchProcess() {
  long max = 4194304;
  if (std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
    // A file that cannot be parsed falls back to the same value as one that cannot be opened.
    if (std::fscanf(f, "%ld", &max) != 1) max = 4194304;
    std::fclose(f);
  }
  return static_cast<pid_t>(max + 1);
}

// WriteFileAtomically names its temporary files <target>.<pid>.tmp. A save removes and logs one
// whose process is gone, and keeps one whose process still runs, here the test's parent. It
// ignores names for another target, names without a pid and names whose pid is not a number.
TEST_F(ParmFileTest, ASaveTakesAwayWhatAKilledWriterLeftOfTheSameFile) {
  const std::string gone = "plan.fpl." + std::to_string(NoSuchProcess()) + ".tmp";
  const std::string live = "plan.fpl." + std::to_string(getppid()) + ".tmp";  // a writer still running
  const char* others[] = {"other.fpl.1.tmp", "plan.fpl.tmp", "plan.fpl.x1.tmp"};
  for (const std::string& f : {gone, live}) testkit::WriteFile(dir / f, "half\n");
  for (const char* f : others) testkit::WriteFile(dir / f, "not a leftover of this save\n");

  ASSERT_TRUE(WriteFileAtomically(dir / "plan.fpl", "whole\n"));
  EXPECT_EQ(testkit::ReadFile(dir / "plan.fpl"), "whole\n");
  EXPECT_FALSE(testkit::FileExists(dir / gone));
  EXPECT_TRUE(testkit::FileExists(dir / live));
  for (const char* f : others) EXPECT_TRUE(testkit::FileExists(dir / f)) << f;
  EXPECT_NE(testkit::ReadFile(dir / "Parm.log").find(gone + ", left by a save that did not finish"), std::string::npos);
}

}  // namespace
