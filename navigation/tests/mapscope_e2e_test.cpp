// Both navigation displays as a pilot starts them: headless, in a network namespace of the
// test's own, with the hub (the real one, or a fake one that records what each key sends),
// driven through their control channels.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/messages.h"
#include "navigation/side.h"
#include "navigation/tests/test_pack.h"
#include "platform/gfx/renderer.h"
#include "platform/instance/instance.h"
#include "testkit/dumps.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
// Generous: other suites build and test on the same cores.
constexpr auto kStartTimeout = 45s;
const std::string kLoopbackConfig = "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\n";

struct Build {
  const char* program;
  const navigation::Side* side;
};
const Build kBuilds[] = {{MAPSCOPE_PATH, &navigation::kCaptain}, {MAPSCOPEFO_PATH, &navigation::kFirstOfficer}};

bool Contains(const std::string& path, const std::string& text) {
  return testkit::ReadFile(path).find(text) != std::string::npos;
}

// A display's working directory: its parameter file, the navigation database and a pack.
void PrepareDisplay(const std::string& dir, const navigation::Side& side, const std::string& config = kLoopbackConfig,
                    std::string_view leaveOut = {}) {
  testkit::MakeDirectory(dir);
  testkit::WriteFile(dir + "/" + side.mainParmFile + ".cfg", config);
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir + "/QelData.dat", tools::navdb::DemoDatabase()));
  ASSERT_TRUE(navigation::testpack::WritePack(dir + "/" + side.pack, leaveOut));
}

std::string LogOf(const std::string& dir, const navigation::Side& side) { return dir + "/" + side.logFile; }

void Control(const std::string& dir, const std::string& line) {
  std::ofstream fifo(dir + "/control");
  fifo << line << '\n';
}

// Starts a display in `dir` with its control channel there.
std::unique_ptr<Process> Start(const char* program, const std::string& dir, std::vector<std::string> args = {}) {
  setenv("QEL_CONTROL", (dir + "/control").c_str(), 1);
  auto p = std::make_unique<Process>(program, args, dir);
  unsetenv("QEL_CONTROL");
  return p;
}

class MapscopeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    setenv("QEL_HEADLESS", "1", 1);
  }
  testkit::ScratchDir dir;
};

TEST_F(MapscopeE2E, BothSidesStartRegisterWithTheHubAndEndOnItsShutdown) {
  testkit::MakeDirectory(dir / "hub");
  testkit::WriteFile(dir / "hub/QelCom.cfg", "ipaddress 127.0.0.1\n");
  auto hub = std::make_unique<Process>(HUBKEEPER_PATH, std::vector<std::string>{"-nochk"}, dir / "hub");
  ASSERT_TRUE(WaitUntil([&] { return Contains(dir / "hub/QelMgr.log", "Port Number"); }, 5s));

  std::vector<std::unique_ptr<Process>> displays;
  for (const Build& b : kBuilds) {
    PrepareDisplay(dir / b.side->mainParmFile, *b.side);
    displays.push_back(Start(b.program, dir / b.side->mainParmFile));
  }
  for (const Build& b : kBuilds) {
    const std::string log = LogOf(dir / b.side->mainParmFile, *b.side);
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, kStartTimeout)) << testkit::ReadFile(log);
    EXPECT_TRUE(Contains(log, std::string("QELNav (") + b.side->sideWord + ") Ver. 1.")) << testkit::ReadFile(log);
    EXPECT_FALSE(Contains(log, "This is a reload"));
  }
  // Each side once: a second captain's display stops at once.
  PrepareDisplay(dir / "second", navigation::kCaptain);
  {
    Process second(MAPSCOPE_PATH, {}, dir / "second");
    EXPECT_EQ(second.Wait(10s), 777 & 0xFF);
  }
  // The hub going down says Shutdown: both end by themselves, cleanly.
  hub->Signal(SIGTERM);
  EXPECT_EQ(hub->Wait(5s), 0);
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const std::string log = LogOf(dir / kBuilds[i].side->mainParmFile, *kBuilds[i].side);
    EXPECT_EQ(displays[i]->Wait(20s), 0) << testkit::ReadFile(log);
    EXPECT_TRUE(Contains(log, "Main() - exiting")) << log;
  }
}

std::size_t UpdateCount(const testkit::FakeHub& hub, int index, int from) {
  return testkit::IntUpdates(hub, index, from).size();
}

TEST_F(MapscopeE2E, EachBuildsKeysReachTheHubAsItsSidesVariables) {
  testkit::FakeHub hub;
  for (const Build& b : kBuilds) {
    const navigation::Side& s = *b.side;
    SCOPED_TRACE(s.tag);
    const std::string where = dir / s.mainParmFile;
    PrepareDisplay(where, s);
    auto display = Start(b.program, where, {"-rx"});
    const std::string log = LogOf(where, s);
    ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, kStartTimeout)) << testkit::ReadFile(log);
    ASSERT_TRUE(WaitUntil([&] { return testkit::FileExists(where + "/control"); }, kStartTimeout));

    struct Press {
      std::vector<const char*> lines;
      int index, sent;
      std::size_t updates = 1;  // how many Updates the lines send
    };
    // Once linked the display sets its start range, 40 NM, and 227 (226) to 2.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return testkit::LastIntUpdate(hub, s.rangeVar, s.nodeId) == 3 &&
                 testkit::LastIntUpdate(hub, s.var227, s.nodeId) == 2;
        },
        10s));
    const int own = navigation::BitMask(s.thinningBit);
    // The fake hub sends no values: the start range and the catalogue's own are where the
    // keys start from.
    const Press presses[] = {
        {std::vector<const char*>(8, "press 40"), s.rangeVar, 0, 8},
        {{"press 40"}, s.rangeVar, 0},                              // Down stops at 0
        {{"press 38"}, s.rangeVar, 1},                              // Up
        {{"key 17 down", "press 82", "key 17 up"}, s.rangeVar, 2},  // Ctrl R
        {{"press 82"}, s.rangeVar, 1},                              // R
        {std::vector<const char*>(6, "press 38"), s.rangeVar, 7, 6},
        {{"press 38"}, s.rangeVar, 7},  // Up stops at 7
        {{"press 56"}, s.modeVar, 7},   // '8'
        {{"press 37"}, s.modeVar, 0},   // Left at 7
        {{"press 37"}, s.modeVar, 1},
        {{"press 39"}, s.modeVar, 0},  // Right
        {{"press 39"}, s.modeVar, 7},
        {{"press 50"}, s.modeVar, 1},       // '2'
        {{"press 65"}, s.showAirports, 0},  // shown at start
        {{"press 83"}, s.showStations, 0},
        {{"press 87"}, s.showWaypoints, 1},
        {{"press 90"}, common::VarNdOptionBits, own},
        {{"press 68"}, common::VarNdOptionBits, own | 0x30, 2},
        {{"press 69"}, common::VarNdOptionBits, own | 0x3C, 2},
        {{"press 70"}, common::VarNdOptionBits, own | 0x3F, 2},
        {{"press 68"}, common::VarNdOptionBits, own | 0x0F, 2},
        {{"press 90"}, common::VarNdOptionBits, 0x0F},
    };
    for (const Press& p : presses) {
      SCOPED_TRACE(p.lines.front());
      hub.SendKeepAlive(s.monitorPort);
      hub.ClearReceived();
      for (const char* line : p.lines) Control(where, line);
      EXPECT_TRUE(WaitUntil(
          [&] {
            return UpdateCount(hub, p.index, s.nodeId) == p.updates &&
                   testkit::LastIntUpdate(hub, p.index, s.nodeId) == p.sent;
          },
          10s))
          << "the hub got " << testkit::LastIntUpdate(hub, p.index, s.nodeId).value_or(-1);
    }
    Control(where, "press 27");  // Esc
    EXPECT_EQ(display->Wait(20s), 0) << testkit::ReadFile(log);
  }
}

// The start values go to the hub even when it comes up after the display: a pilot who
// starts the displays first still gets the 40 NM map.
TEST_F(MapscopeE2E, StartValuesReachAHubThatComesUpLate) {
  const navigation::Side& s = navigation::kCaptain;
  const std::string where = dir / s.mainParmFile;
  PrepareDisplay(where, s);
  auto display = Start(MAPSCOPE_PATH, where, {"-rx"});
  const std::string log = LogOf(where, s);
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, "Airport Manager started"); }, kStartTimeout))
      << testkit::ReadFile(log);
  EXPECT_FALSE(Contains(log, kConnected));
  testkit::FakeHub hub;
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, kStartTimeout)) << testkit::ReadFile(log);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return testkit::LastIntUpdate(hub, s.rangeVar, s.nodeId) == 3 &&
               testkit::LastIntUpdate(hub, s.var227, s.nodeId) == 2;
      },
      10s));
  Control(where, "press 27");
  EXPECT_EQ(display->Wait(20s), 0) << testkit::ReadFile(log);
}

// With "stby yes" in the main file the standby window opens at the size of its own file,
// with the pack in a context of its own, and its keys go to the same handler.
TEST_F(MapscopeE2E, TheStandbyWindowHasItsOwnFileContextAndTheSameKeys) {
  testkit::FakeHub hub;
  const navigation::Side& s = navigation::kFirstOfficer;
  const std::string where = dir / "fo";
  PrepareDisplay(where, s, kLoopbackConfig + "stby yes\n");
  testkit::WriteFile(where + "/MapscopeFoStby.cfg", kLoopbackConfig + "width 300\nheight 300\nstby no\n");
  auto display = Start(MAPSCOPEFO_PATH, where, {"-rx"});
  const std::string log = LogOf(where, s);
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, kConnected); }, kStartTimeout)) << testkit::ReadFile(log);
  ASSERT_TRUE(WaitUntil([&] { return testkit::FileExists(where + "/control"); }, kStartTimeout));
  Control(where, "dump " + where + "/shot.png");
  ASSERT_TRUE(
      WaitUntil([&] { return testkit::DumpWritten(testkit::ReadFile(log), where + "/shot-1.png"); }, kStartTimeout))
      << testkit::ReadFile(log);
  const auto main = platform::gfx::ReadPng(where + "/shot.png");
  const auto standby = platform::gfx::ReadPng(where + "/shot-1.png");
  ASSERT_TRUE(main && standby);
  EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(600, 600));
  EXPECT_EQ(std::make_pair(standby->width, standby->height), std::make_pair(300, 300));
  std::size_t loads = 0;
  const std::string text = testkit::ReadFile(log);
  for (auto at = text.find("Textures ver."); at != std::string::npos; at = text.find("Textures ver.", at + 1)) ++loads;
  EXPECT_EQ(loads, 2u) << text;

  // Up on the standby window (the second opened) raises this side's range.
  hub.SendKeepAlive(s.monitorPort);
  Control(where, "press 38 1");
  EXPECT_TRUE(WaitUntil([&] { return UpdateCount(hub, s.rangeVar, s.nodeId) == 1; }, 10s));
  Control(where, "press 27 1");  // Esc
  EXPECT_EQ(display->Wait(20s), 0) << testkit::ReadFile(log);
}

// Set-up mode saves the main file with the program's keywords; a new size restarts it.
TEST_F(MapscopeE2E, SetUpSavesTheFileAndANewSizeRestartsWithReload) {
  const navigation::Side& s = navigation::kCaptain;
  const std::string where = dir / "cpt";
  PrepareDisplay(where, s);
  auto display = Start(MAPSCOPE_PATH, where);
  const std::string log = LogOf(where, s);
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, "InitDirect3D() - Size  W: 600  H: 600"); }, kStartTimeout))
      << testkit::ReadFile(log);
  ASSERT_TRUE(WaitUntil([&] { return testkit::FileExists(where + "/control"); }, kStartTimeout));
  // F2, a step of 9, "=" (wider and as high), F3 saves, F2 leaves: a new copy at the new size.
  for (const char* key : {"press 113", "press 57", "press 187", "press 114", "press 113"}) Control(where, key);
  EXPECT_EQ(display->Wait(30s), 0) << testkit::ReadFile(log);
  EXPECT_EQ(testkit::ReadFile(where + "/Mapscope.cfg"),
            "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 100\nwiny 100\nwidth 609\nheight 609\n"
            "showloccntr  no\nstby  no\nbezel yes\n");
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, "This is a reload"); }, 20s)) << testkit::ReadFile(log);
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, "InitDirect3D() - Size  W: 609  H: 609"); }, kStartTimeout))
      << testkit::ReadFile(log);
  Control(where, "quit");  // the new copy is not this test's child: it is asked to go
  EXPECT_TRUE(WaitUntil([&] { return !platform::instance::IsRunning(s.mainClass); }, 30s));
}

// When the new copy cannot be started the display says so and ends with a failure.
TEST_F(MapscopeE2E, ARestartThatCannotStartTheNewCopyEndsWithAFailure) {
  const navigation::Side& s = navigation::kFirstOfficer;
  const std::string where = dir / "fo";
  PrepareDisplay(where, s);
  const std::string program = where + "/mapscopefo";
  std::filesystem::copy_file(MAPSCOPEFO_PATH, program);
  auto display = Start(program.c_str(), where);
  const std::string log = LogOf(where, s);
  ASSERT_TRUE(WaitUntil([&] { return testkit::FileExists(where + "/control"); }, kStartTimeout));
  ASSERT_TRUE(WaitUntil([&] { return Contains(log, "NAVMutex has been registered"); }, kStartTimeout));
  ASSERT_TRUE(std::filesystem::remove(program));
  for (const char* key : {"press 113", "press 187", "press 113"}) Control(where, key);
  EXPECT_EQ(display->Wait(30s), 100) << testkit::ReadFile(log);
  EXPECT_TRUE(Contains(log, "Restart() - Unable to start the new copy\n")) << testkit::ReadFile(log);
  EXPECT_TRUE(Contains(log, "ExitCode: 100\n"));
}

// Start-up stops, each with its lines in the log and its exit code.
TEST_F(MapscopeE2E, StartUpStopsWithTheirCodes) {
  struct Case {
    const char* name;
    std::string leaveOut;  // a texture the pack lacks
    bool pack, database;
    int code;
    std::vector<const char*> logged;
    std::string config = kLoopbackConfig, standby = "";  // the main file; the standby file, if any
  };
  const Case cases[] = {
      // No window of a size no screen holds: each window's failure has its own code.
      {"window",
       "",
       true,
       true,
       6,
       {"Mapscope.cfg: width 0 refused", "main() - Error initializing main window.\n",
        "Unable to create main window. Exiting"},
       kLoopbackConfig + "width 0\n"},
      {"huge window",
       "",
       true,
       true,
       6,
       {"Mapscope.cfg: width 1000000 refused", "main() - Error initializing main window.\n"},
       kLoopbackConfig + "width 1000000\nheight 1000000\n"},
      {"standby",
       "",
       true,
       true,
       7,
       {"MapscopeStby.cfg: height 0 refused"},
       kLoopbackConfig + "stby on\n",
       kLoopbackConfig + "height 0\n"},
      {"texture", "Stencil", true, true, 100, {"InitTextureIndexes() failed\n", "Failure to initialize textures"}},
      {"bezel", "StbyCompass", true, true, 100, {"InitTextureIndexes() failed\n"}},
      {"pack", "", false, true, 100, {"Unable to load main textures, exiting", "Main() - ReadResFile() failed\n"}},
      {"database", "", true, false, 123, {"Unable to open QelData.dat file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const navigation::Side& s = navigation::kCaptain;
    const std::string where = dir / c.name;
    PrepareDisplay(where, s, c.config, c.leaveOut);
    if (!c.standby.empty()) testkit::WriteFile(where + "/MapscopeStby.cfg", c.standby);
    if (!c.pack) std::filesystem::remove(where + "/" + s.pack);
    if (!c.database) std::filesystem::remove(where + "/QelData.dat");
    // A pack beside the program would stand in for the missing one.
    if (!c.pack && testkit::FileExists((std::filesystem::path(MAPSCOPE_PATH).parent_path() / s.pack).string()))
      continue;
    Process display(MAPSCOPE_PATH, {}, where);
    EXPECT_EQ(display.Wait(60s), c.code);
    const std::string log = testkit::ReadFile(LogOf(where, s));
    for (const char* line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Only the library's fatal exits log their code; the window failures end at once.
    if (c.code > 9) {
      EXPECT_NE(log.find("ExitCode: " + std::to_string(c.code) + "\n"), std::string::npos) << log;
    }
  }
}

}  // namespace
