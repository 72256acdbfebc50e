// The module inside simhost, with the hub, the simulator interface and a display-side node,
// each a real program in a network namespace of the test's own: cockpit switches and
// catalogue variables kept in step both ways, and the call-outs of a descent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "testkit/cast.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

// The scale knob of a set of EFIS switches.
struct ScaleKnob {
  int rangeAt4;                // the range the scale knob at 4 selects
  std::array<int, 2> atRange;  // where ranges 2 and 3 set on the display turn it
};

class SimtapE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    testkit::WriteFile(dir / "sim/Simtap.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n");
  }
  void TearDown() override {
    display.reset();
    cast.reset();
    unsetenv("QEL_AUDIO_RECORD");
  }
  // The hub, the interface and a navigation display's node (3); true once it is connected.
  void StartTheRest() {
    ASSERT_TRUE(cast->StartHub());
    cast->StartOrvane();
    testkit::MakeDirectory(dir / "display");
    display = std::make_unique<Process>(TESTNODE_PATH, std::vector<std::string>{"3", "9020"}, dir / "display");
    ASSERT_TRUE(display->WaitForLine("ready", 10s));
    ASSERT_TRUE(WaitUntil([&] { return display->Ask("connected") == "1"; }, 30s)) << cast->HubLog();
  }
  std::string ModuleLog() const { return testkit::ReadFile(dir / "sim/QelLocal.log"); }
  bool ModuleLogHas(const std::string& text) const { return ModuleLog().find(text) != std::string::npos; }
  int Geti(int index) { return std::atoi(display->Ask("geti " + std::to_string(index)).c_str()); }
  void ExpectKnobStays(const std::string& knob, int mode, const ScaleKnob& scale);

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> display;
};

TEST_F(SimtapE2E, ACockpitSwitchReachesADisplayThroughTheHubAndADisplayMovesTheSwitch) {
  ASSERT_TRUE(cast->StartSim({"--module", SIMTAP_PATH}));
  StartTheRest();
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("New airplane type: B738\n"); }, 60s)) << ModuleLog();
  testkit::SimControl sim(9190);
  auto lvar = [&](const std::string& name) { return sim.Ask("lvar get " + name); };

  // The pilot turns the mode switch from MAP to PLAN, the centred switch off: mode 7.
  ASSERT_EQ(lvar("EFIS Mode"), "2");
  ASSERT_EQ(sim.Ask("lvar set EFIS Mode 3"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptNdMode) == 7; }, 30s)) << ModuleLog();
  // The range selector and the pointer switch the same way.
  ASSERT_EQ(sim.Ask("lvar set Display Scale 5"), "ok");
  ASSERT_EQ(sim.Ask("lvar set EFIS VORADF1 2"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptNdRange) == 5; }, 30s));
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptPointer1Adf) == 1; }, 30s));
  EXPECT_EQ(Geti(common::VarCaptPointer1Vor), 0);

  // The display selects centred VOR (mode 5): the centred switch goes on, the mode switch
  // to VOR.
  ASSERT_EQ(display->Ask("set " + std::to_string(common::VarCaptNdMode) + " 5"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return lvar("MFD Centered") == "1" && lvar("EFIS Mode") == "2"; }, 30s))
      << lvar("MFD Centered") << " " << lvar("EFIS Mode") << "\n"
      << ModuleLog();
  ASSERT_EQ(display->Ask("set " + std::to_string(common::VarCaptNdRange) + " 1"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return lvar("Display Scale") == "1"; }, 30s));
}

// A knob the pilot turns stays where it was left once its hold-off is over. Nothing marks
// the end of a hold-off from outside, so the test waits on the scale knob: turned after the
// mode knob, its hold-off ends no earlier, and every pass bridges the scale just before the
// mode. Two ranges set on the display, each followed by the scale knob, take at least one
// whole pass with the mode knob's hold-off over.
void SimtapE2E::ExpectKnobStays(const std::string& knob, int mode, const ScaleKnob& scale) {
  testkit::SimControl sim(9190);
  auto lvar = [&](const std::string& name) { return sim.Ask("lvar get " + name); };
  ASSERT_EQ(sim.Ask("lvar set " + knob + " 3"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptNdMode) == mode; }, 30s)) << ModuleLog();
  ASSERT_EQ(sim.Ask("lvar set Display Scale 4"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptNdRange) == scale.rangeAt4; }, 30s)) << ModuleLog();
  for (int range : {2, 3}) {
    // The hub keeps the module's value for a moment against the display's, as it does for
    // any writer of higher priority: the display sets its range again until it holds.
    const std::string set = "set " + std::to_string(common::VarCaptNdRange) + " " + std::to_string(range);
    const std::string position = std::to_string(scale.atRange[std::size_t(range - 2)]);
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (Geti(common::VarCaptNdRange) != range) display->Ask(set);
          return lvar("Display Scale") == position;
        },
        30s))
        << "range " << range << ": scale " << lvar("Display Scale") << "\n"
        << ModuleLog();
  }
  EXPECT_EQ(lvar(knob), "3") << ModuleLog();
  EXPECT_EQ(Geti(common::VarCaptNdMode), mode);
}

TEST_F(SimtapE2E, TheA321ModeKnobStaysOnItsSecondCentredMapPosition) {
  testkit::WriteFile(dir / "a321.txt",
                     "latitude 38.85\nlongitude -104.3\nheading 90\naltitude 12000\nspeed 250\nmodel A321\n");
  ASSERT_TRUE(cast->StartSim({"--module", SIMTAP_PATH, "--scenario", dir / "a321.txt"}));
  StartTheRest();
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("New airplane type: A321\n"); }, 60s)) << ModuleLog();
  // The knob on 2 selects the centred map, and so does 3.
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptNdMode) == 5; }, 30s)) << ModuleLog();
  ExpectKnobStays("Display Mode", 5, {5, {1, 2}});
}

TEST_F(SimtapE2E, TheB738ModeKnobStaysOnPlanWithTheCentringSwitchOn) {
  ASSERT_TRUE(cast->StartSim({"--module", SIMTAP_PATH}));
  StartTheRest();
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("New airplane type: B738\n"); }, 60s)) << ModuleLog();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask("lvar set MFD Centered 1"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Geti(common::VarCaptNdMode) == 5; }, 30s)) << ModuleLog();
  ExpectKnobStays("EFIS Mode", 7, {4, {2, 3}});
  EXPECT_EQ(sim.Ask("lvar get MFD Centered"), "1");
}

// The file names of the height call-outs in a recorder list, in the order played.
std::vector<std::string> HeightCallouts(const std::string& listPath) {
  static const std::vector<std::string> heights = {
      "2500ft.wav", "1000ft.wav", "500ft.wav", "400ft.wav", "300ft.wav", "200ft.wav",    "100ft.wav",
      "50ft.wav",   "40ft.wav",   "30ft.wav",  "20ft.wav",  "10ft.wav",  "minimums.wav", "aprchmins.wav"};
  std::vector<std::string> played;
  for (const std::string& line : testkit::ReadLines(listPath)) {
    const std::string name = std::filesystem::path(line.substr(line.find(' ') + 1)).filename().string();
    if (std::find(heights.begin(), heights.end(), name) != heights.end()) played.push_back(name);
  }
  return played;
}

TEST_F(SimtapE2E, ADescentToTheGroundCallsEveryHeightInOrder) {
  std::filesystem::copy(SIMTAP_SOUNDS, dir / "sim/Simtap");
  setenv("QEL_AUDIO_RECORD", (dir / "sim/played.txt").c_str(), 1);
  ASSERT_TRUE(cast->StartSim(
      {"--module", SIMTAP_PATH, "--scenario", SCENARIO_DIR "/plains-descent.txt", "--time-factor", "8"}));
  testkit::SimControl sim(9190);
  // The aircraft waits, high above the ground, until the module has joined and its start-up
  // silence has begun.
  ASSERT_EQ(sim.Ask("hold on"), "ok");
  StartTheRest();
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("New airplane type: B738\n"); }, 60s)) << ModuleLog();
  ASSERT_EQ(sim.Ask("hold off"), "ok");

  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("Play() - 10ft.wav\n"); }, 180s)) << ModuleLog();
  std::vector<std::string> played = HeightCallouts(dir / "sim/played.txt");
  // Twenty-five hundred comes first when the start-up silence was over in time.
  if (!played.empty() && played.front() == "2500ft.wav") played.erase(played.begin());
  // Approaching minimums and minimums come before the height due in the same step, so
  // where they fall among the heights depends on how far the aircraft sank between steps.
  EXPECT_EQ(std::count(played.begin(), played.end(), "aprchmins.wav"), 1);
  EXPECT_EQ(std::count(played.begin(), played.end(), "minimums.wav"), 1);
  EXPECT_LT(std::find(played.begin(), played.end(), "aprchmins.wav"),
            std::find(played.begin(), played.end(), "minimums.wav"));
  std::erase_if(played, [](const std::string& name) { return name == "aprchmins.wav" || name == "minimums.wav"; });
  const std::vector<std::string> expected = {"1000ft.wav", "500ft.wav", "400ft.wav", "300ft.wav",
                                             "200ft.wav",  "100ft.wav", "50ft.wav",  "40ft.wav",
                                             "30ft.wav",   "20ft.wav",  "10ft.wav"};
  EXPECT_EQ(played, expected) << ModuleLog();
}

}  // namespace
