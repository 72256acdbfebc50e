// The module's parameter file and the worker's step, in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "plugin/module.h"
#include "plugin/switches.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace {

// One parameter-file case: the text written, the three adjustments and the ip expected after
// reading, and a log line to look for.
struct ParmCase {
  const char* name;
  const char* text;
  plugin::Adjustments want;
  const char* ip;
  const char* logged;  // a line the reading logs, or ""
};

TEST(SimtapParmFile, ReadsTheThreeAdjustmentsAndStopsAtAnUnknownKey) {
  // Keys and values are whitespace-separated words, so pairs may cross lines, and key case does
  // not matter. An unknown key stops the reading but keeps values read before it. A non-number
  // reads as 0 without a log line.
  const ParmCase cases[] = {
      {"all three", "rotateadjust 5\n80ktsadjust -3\nv1adjust 2\n", {5, -3, 2}, "", ""},
      {"upper case keys", "RotateAdjust 7\nV1ADJUST 4\n", {7, 0, 4}, "", ""},
      {"pairs across lines", "rotateadjust\n6 v1adjust 1", {6, 0, 1}, "", ""},
      {"network keys", "ip 127.0.0.1\nmask 255.0.0.0\nv1adjust 3\n", {0, 0, 3}, "127.0.0.1", ""},
      {"unknown key first",
       "volume 3\nrotateadjust 5\nv1adjust 2\n",
       {0, 0, 0},
       "",
       "ParmFile: volume not recognized.\n"},
      {"unknown key later",
       "v1adjust 2\n// comment\nrotateadjust 5\n",
       {0, 0, 2},
       "",
       "ParmFile: // not recognized.\n"},
      {"not a number", "rotateadjust fast\n", {0, 0, 0}, "", ""},
  };
  // Each case gets its own directory, log and fresh settings, so no value carries from one case to
  // the next.
  for (const ParmCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    common::OpenLog("parm.log");
    testkit::WriteFile(dir / "Simtap.cfg", c.text);
    plugin::ModuleSettings settings;
    plugin::ReadParmFile(dir / "Simtap.cfg", settings);
    EXPECT_EQ(settings.adjust.rotateAdjust, c.want.rotateAdjust);
    EXPECT_EQ(settings.adjust.eightyKnotsAdjust, c.want.eightyKnotsAdjust);
    EXPECT_EQ(settings.adjust.v1Adjust, c.want.v1Adjust);
    EXPECT_EQ(settings.ip, c.ip);
    // An empty expected line skips the log check.
    if (*c.logged) {
      EXPECT_NE(testkit::ReadFile(dir / "parm.log").find(c.logged), std::string::npos);
    }
  }
}

// A value set before the read survives when the file is absent, and the log names the full path.
TEST(SimtapParmFile, AMissingFileKeepsTheDefaultsAndSaysSo) {
  testkit::ScratchDir dir;
  common::OpenLog("parm.log");
  plugin::ModuleSettings settings;
  settings.adjust.v1Adjust = 9;
  plugin::ReadParmFile(dir / "Simtap.cfg", settings);
  EXPECT_EQ(settings.adjust.v1Adjust, 9);
  EXPECT_NE(testkit::ReadFile(dir / "parm.log").find("ParmFile: " + (dir / "Simtap.cfg") + " not found.\n"),
            std::string::npos);
}

// The worker's step with the hub connected and no host: switch look-ups fail quietly.
class WorkerStepTest : public ::testing::Test {
 protected:
  // No host, a hub that always answers and a clock fixed at 1000 s; PrepareWorker runs last, after
  // the module is set up.
  void SetUp() override {
    common::OpenLog("worker.log");
    common::InitDB();
    ASSERT_TRUE(common::CreateLibraryLocks());
    plugin::Module().host = nullptr;
    plugin::Module().basePath = dir_.path();
    plugin::Module().hubConnected = [] { return true; };
    plugin::Module().nowSeconds = [] { return 1000.0; };
    plugin::Module().stop = false;
    plugin::PrepareWorker();
  }
  // The hooks are cleared so no later test calls these lambdas.
  void TearDown() override {
    plugin::Module().hubConnected = nullptr;
    plugin::Module().nowSeconds = nullptr;
  }
  // Writes the type into both tables, at most 9 characters, so the worker finds it in whichever
  // copy it reads.
  static void SetType(const char* type) {
    for (common::VarTable* table : {&common::LiveTable, &common::ReaderCopy}) {
      std::strncpy((*table)[common::VarAircraftType].StringValue, type, 9);
    }
  }
  std::string Log() const { return testkit::ReadFile(dir_ / "worker.log"); }
  // Counts overlapping occurrences too, since each search resumes one character past the last
  // match.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  testkit::ScratchDir dir_;
};

TEST_F(WorkerStepTest, ANewAircraftTypeResetsTheSwitchRecordsOnce) {
  SetType("B738");
  ASSERT_TRUE(plugin::WorkerStep());
  EXPECT_EQ(plugin::LastAircraftType(), "B738");
  plugin::SwitchRecords[1].lastValue = 4;
  plugin::SwitchRecords[1].holdOff = 2200;
  ASSERT_TRUE(plugin::WorkerStep());
  EXPECT_EQ(plugin::SwitchRecords[1].lastValue, 4) << "the same type keeps the records";
  EXPECT_EQ(plugin::SwitchRecords[1].holdOff, 1900) << "each step lowers the hold-off by 300";

  // The step that first sees A321 lowers 1900 to 1600 and then resets to 0; the next step lowers
  // 0, and it stays 0.
  SetType("A321");
  ASSERT_TRUE(plugin::WorkerStep());
  ASSERT_TRUE(plugin::WorkerStep());
  EXPECT_EQ(plugin::SwitchRecords[1].lastValue, -1);
  EXPECT_EQ(plugin::SwitchRecords[1].holdOff, 0);
  const std::string log = Log();
  // Each type is logged once, on the step that first sees it.
  EXPECT_EQ(Count(log, "New airplane type: B738\n"), 1u);
  EXPECT_EQ(Count(log, "New airplane type: A321\n"), 1u);
}

// With the hub away the step still returns true, but no type is taken or logged.
TEST_F(WorkerStepTest, NothingIsBridgedWhileTheHubIsAway) {
  plugin::Module().hubConnected = [] { return false; };
  SetType("B738");
  ASSERT_TRUE(plugin::WorkerStep());
  EXPECT_EQ(plugin::LastAircraftType(), "");
  EXPECT_EQ(Log().find("New airplane type"), std::string::npos);
}

// b738Limit is recomputed on every step from the panel variable, so it drops as well as rises.
TEST_F(WorkerStepTest, TheLimitFlagFollowsThePanelsBothWays) {
  testkit::Put(common::VarEfisPanelPresent, 1);
  ASSERT_TRUE(plugin::WorkerStep());
  EXPECT_TRUE(plugin::Module().b738Limit);
  testkit::Put(common::VarEfisPanelPresent, 0);
  ASSERT_TRUE(plugin::WorkerStep());
  EXPECT_FALSE(plugin::Module().b738Limit) << "unplugged panels give the cockpit switches back";
}

// A stop makes the step log and return false; the flag is cleared for the tests that follow.
TEST_F(WorkerStepTest, AStopEndsTheWorkerAtItsNextStep) {
  plugin::Module().stop = true;
  EXPECT_FALSE(plugin::WorkerStep());
  EXPECT_NE(Log().find("Worker thread stopped\n"), std::string::npos);
  plugin::Module().stop = false;
}

}  // namespace
