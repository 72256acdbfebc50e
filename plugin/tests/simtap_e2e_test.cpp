// The module inside simhost, with the hub, the simulator interface and a display-side node,
// each a real program in a network namespace of the test's own: cockpit switches and
// catalogue variables kept in step both ways, the call-outs of a descent, and those of an
// ILS approach heard as a pilot hears them: each whole, one after the other, in order.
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

// One line of the recorder's list: "START END PATH".
struct Heard {
  double start = 0, end = 0;
  std::string name;
};

std::vector<Heard> HeardSounds(const std::string& listPath) {
  std::vector<Heard> heard;
  for (const std::string& line : testkit::ReadLines(listPath)) {
    std::istringstream in(line);
    Heard h;
    std::string path;
    in >> h.start >> h.end;
    std::getline(in >> std::ws, path);
    h.name = std::filesystem::path(path).filename().string();
    heard.push_back(h);
  }
  return heard;
}

std::string Shown(const std::vector<Heard>& heard) {
  std::string shown;
  for (const Heard& h : heard) shown += std::to_string(h.start) + " " + std::to_string(h.end) + " " + h.name + "\n";
  return shown;
}

// Every sound, call-out or chime, starts only once the one before has ended: none is cut
// short, none plays over another.
void ExpectEachWholeInTurn(const std::vector<Heard>& heard, const std::string& moduleLog) {
  for (size_t i = 1; i < heard.size(); ++i) {
    EXPECT_GE(heard[i].start, heard[i - 1].end) << heard[i].name << " cuts " << heard[i - 1].name << "\n"
                                                << Shown(heard);
  }
  for (const Heard& h : heard) EXPECT_GT(h.end, h.start) << h.name;
  EXPECT_EQ(moduleLog.find("failed to play"), std::string::npos) << moduleLog;
}

// The countdown as heard: in its order, from the top down, every call-out left out said to
// be no longer true or too late, and the ones in `mustHave` heard. With minimums 200 ft, approaching
// minimums and minimums come before two hundred.
void ExpectCountdownInOrder(const std::vector<Heard>& heard, const std::string& moduleLog,
                            const std::vector<std::string>& mustHave) {
  const std::vector<std::string> order = {"2500ft.wav",    "1000ft.wav",   "500ft.wav", "400ft.wav", "300ft.wav",
                                          "aprchmins.wav", "minimums.wav", "200ft.wav", "100ft.wav", "50ft.wav",
                                          "40ft.wav",      "30ft.wav",     "20ft.wav",  "10ft.wav"};
  std::vector<std::string> countdown;
  for (const Heard& h : heard)
    if (std::find(order.begin(), order.end(), h.name) != order.end()) countdown.push_back(h.name);
  ASSERT_FALSE(countdown.empty()) << moduleLog;
  // Where the countdown starts depends on the height the module first saw after its silence.
  auto next = std::find(order.begin(), order.end(), countdown.front());
  for (const std::string& name : countdown) {
    const auto at = std::find(next, order.end(), name);
    ASSERT_NE(at, order.end()) << name << " out of order\n" << Shown(heard);
    for (auto skipped = next; skipped != at; ++skipped) {
      const std::string played = *skipped == "aprchmins.wav"  ? "Aprchmins.wav"
                                 : *skipped == "minimums.wav" ? "Minimums.wav"
                                                              : *skipped;
      const bool told = moduleLog.find("Play() - " + played + " dropped: no longer true\n") != std::string::npos ||
                        moduleLog.find("Play() - " + played + " dropped: too late\n") != std::string::npos;
      EXPECT_TRUE(told) << *skipped << " left out without a word\n" << Shown(heard);
    }
    next = at + 1;
  }
  for (const std::string& name : mustHave)
    EXPECT_NE(std::find(countdown.begin(), countdown.end(), name), countdown.end()) << name << "\n" << Shown(heard);
}

// Eight times the real pace, far faster than the call-outs can be spoken: those whose height
// is passed before their turn are dropped, and what is heard is whole and in order.
TEST_F(SimtapE2E, ADescentToTheGroundCallsItsHeightsInOrderNoneCutShort) {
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
  const std::vector<Heard> heard = HeardSounds(dir / "sim/played.txt");
  const std::string log = ModuleLog();
  ExpectEachWholeInTurn(heard, log);
  ExpectCountdownInOrder(heard, log, {"1000ft.wav", "10ft.wav"});
}

TEST_F(SimtapE2E, AnIlsApproachCallsEachHeightWholeOneAfterTheOtherInOrder) {
  std::filesystem::copy(SIMTAP_SOUNDS, dir / "sim/Simtap");
  const std::string list = dir / "sim/played.txt";
  setenv("QEL_AUDIO_RECORD", list.c_str(), 1);
  // Minimums 200 ft, as simhost starts; the first part of the approach flown twice as fast.
  ASSERT_TRUE(
      cast->StartSim({"--module", SIMTAP_PATH, "--scenario", DEMO_DIR "/ils-approach.txt", "--time-factor", "2"}));
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask("hold on"), "ok");
  StartTheRest();
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("New airplane type: "); }, 60s)) << ModuleLog();
  ASSERT_EQ(sim.Ask("hold off"), "ok");
  ASSERT_EQ(sim.Ask("seti 0x3123 1 2"), "ok");  // the ILS made NAV1's active frequency
  // From a thousand feet down at the real pace, where the call-outs come close together.
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("Play() - 1000ft.wav\n"); }, 180s)) << ModuleLog();
  ASSERT_EQ(sim.Ask("timefactor 1"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return ModuleLogHas("Play() - 10ft.wav\n"); }, 240s)) << ModuleLog();

  const std::vector<Heard> heard = HeardSounds(list);
  const std::string log = ModuleLog();
  ExpectEachWholeInTurn(heard, log);
  // At this pace every call-out from a thousand feet down has its turn.
  ExpectCountdownInOrder(heard, log,
                         {"1000ft.wav", "500ft.wav", "400ft.wav", "300ft.wav", "aprchmins.wav", "minimums.wav",
                          "200ft.wav", "100ft.wav", "50ft.wav", "40ft.wav", "30ft.wav", "20ft.wav", "10ft.wav"});
}

}  // namespace
