/*
 * Tests the call-out player from outside: each case runs in a fresh process with a scratch sound
 * folder, a log and a clock that moves only when the test moves it. Update messages built by the
 * test go through the same parser as hub traffic, so their values reach the catalogue. Each worker
 * step then runs the call-outs once and advances the clock by 300 ms. The tests check two things:
 * the recorder's list of sounds started, with their times, and the lines written to the log.
 * Because each step reads what was fed before it, every test feeds first and steps after.
 */
#include "plugin/callouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "platform/audio/audio.h"
#include "platform/audio/probe.h"
#include "plugin/simtap.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"
#include "tools/soundgen/soundgen.h"

namespace plugin {
namespace {

using namespace common;

// Every sound the call-outs look up at start, 26 names. With only four present, the start-up
// lookup logs 4 "(true)" and 22 "(false)" lines, and with all present it logs 26 "(true)" lines.
const std::vector<std::string> kAllSounds = {
    "80kts.wav",         "v1.wav",       "rotate.wav", "gearup.wav",   "geardn.wav",    "flapsup.wav",
    "flapsdown.wav",     "2500ft.wav",   "1000ft.wav", "500ft.wav",    "400ft.wav",     "300ft.wav",
    "200ft.wav",         "100ft.wav",    "50ft.wav",   "40ft.wav",     "30ft.wav",      "20ft.wav",
    "10ft.wav",          "horn.wav",     "annun.wav",  "minimums.wav", "aprchmins.wav", "autothrust.wav",
    "autothrustoff.wav", "autopilot.wav"};

// Only the countdown and minimums sounds, so the descent cases hear nothing else. Take-off and
// configuration call-outs that come due find no file.
const std::vector<std::string> kHeightSounds = {"2500ft.wav", "1000ft.wav", "500ft.wav",    "400ft.wav",    "300ft.wav",
                                                "200ft.wav",  "100ft.wav",  "50ft.wav",     "40ft.wav",     "30ft.wav",
                                                "20ft.wav",   "10ft.wav",   "minimums.wav", "aprchmins.wav"};

// One clock for the module's time and the recorder's time stamps. Step adds 0.3 s, and the tests
// also set it directly to jump over silences.
double g_Clock = 0;

// A catalogue, a log, a sound folder holding `files`, the recorder and a clock held still;
// the call-outs prepared and their start-up silence over. Runs in a fresh process.
void WithCallouts(const std::vector<std::string>& files, const std::function<void(testkit::ScratchDir&)>& body) {
  // The fresh process keeps module state, catalogue values and the log from one case out of the
  // next, which is why the table-driven tests call WithCallouts once per case.
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(OpenLog("QelLocal.log"));
    ASSERT_EQ(InitDB(), 293);
    ASSERT_TRUE(CreateLibraryLocks());
    testkit::MakeDirectory(dir / "Simtap");
    // One 64-sample all-zero wave is written under every listed name, so each counts as found at
    // start. Tests that need real lengths overwrite these files afterwards.
    const std::string tiny = soundgen::PcmWav(std::vector<int16_t>(64, 0));
    for (const std::string& name : files) testkit::WriteFile(dir / ("Simtap/" + name), tiny);
    Module().basePath = dir.path();
    Module().nowSeconds = [] { return g_Clock; };
    Module().profile.V1 = 140;
    Module().profile.Vr = 150;
    // The recorder stands in for playback and stamps each sound with g_Clock. A sound's start time
    // can therefore be matched to the step that started it.
    platform::audio::UseRecorder({}, [] { return g_Clock; });
    g_Clock = 1000;
    // The start-up lookup and the start of the silence both happen here, at clock 1000. Adding 15
    // s puts the clock at 1015, where call-outs may play; the silence test shows 14.9 s is still
    // silent.
    InitCallouts();
    g_Clock += 15;
    body(dir);
  });
}

void Feed(const testkit::UpdateBuilder& update) {
  const std::vector<uint8_t> message = update.Build();
  // Parsing writes the update's values into the catalogue, where the next RunCallouts reads them.
  ParseStdUpdate(message.data(), message.size());
}

// One worker step, 300 ms after the last.
void Step() {
  // The call-outs run before the clock moves, so a sound started in this step carries this step's
  // time. The countdown test's heightAt map depends on that, since it is keyed by the clock read
  // before Step.
  RunCallouts();
  g_Clock += 0.3;
}

// The call-outs step `h` being the height the countdown sees (the radio altimeter reads 9 ft more).
void StepAtHeight(int h) {
  // The radio altimeter is fed 9 ft above the wanted height: StepAtHeight(990) feeds 999.
  Feed(testkit::UpdateBuilder{}.Double(VarHeightAboveGround, h + 9));
  Step();
}

void StepAtSpeed(double knots) {
  Feed(testkit::UpdateBuilder{}.Double(VarIndicatedAirspeed, knots));
  Step();
}

// The file names the recorder listed, in order.
std::vector<std::string> Played() {
  std::vector<std::string> names;
  // Only the last path part is kept. That part is the file as found on disk, so a call-out played
  // as "Aprchmins.wav" is listed as "aprchmins.wav".
  for (const auto& p : platform::audio::RecordedSounds()) names.push_back(p.path.substr(p.path.rfind('/') + 1));
  return names;
}

std::string Log() { return testkit::ReadFile(LogPath()); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search restarts one character past each match, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CalloutsTest, EveryFileIsLookedUpOnceRegardlessOfCase) {
  // The minimums call-outs are played as "Aprchmins.wav" and "Minimums.wav"; the files are
  // named in lower case, and others may come in any case.
  WithCallouts({"aprchmins.wav", "minimums.wav", "V1.WAV", "1000ft.wav"}, [](testkit::ScratchDir& dir) {
    const std::string log = Log();
    // Each looked-up name is logged right-aligned with its result. "V1.WAV" on disk shows here as
    // "v1.wav", so the lookup ignores case.
    EXPECT_NE(log.find("    aprchmins.wav  (true)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("     minimums.wav  (true)\n"), std::string::npos);
    EXPECT_NE(log.find("           v1.wav  (true)\n"), std::string::npos);
    EXPECT_NE(log.find("        80kts.wav  (false)\n"), std::string::npos);
    EXPECT_EQ(Count(log, "  (true)\n"), 4u);
    EXPECT_EQ(Count(log, "  (false)\n"), 22u);
    EXPECT_EQ(SoundFolder(), dir.path() + "/Simtap/");
    // The query ignores case as well: "Minimums.wav" finds minimums.wav.
    EXPECT_TRUE(WavExists("Minimums.wav"));
    EXPECT_FALSE(WavExists("rotate.wav"));

    // Found once: a file arriving later is still absent.
    testkit::WriteFile(dir / "Simtap/500ft.wav", testkit::ReadFile(dir / "Simtap/1000ft.wav"));
    Feed(testkit::UpdateBuilder{}.Int(VarMinimums, 200));
    for (int h : {1200, 300, 225, 199, 199}) StepAtHeight(h);
    EXPECT_EQ(Played(), (std::vector<std::string>{"1000ft.wav", "aprchmins.wav", "minimums.wav"}));
    const std::string after = Log();
    EXPECT_NE(after.find("Play() - Aprchmins.wav\n"), std::string::npos);
    EXPECT_NE(after.find("Play() - Minimums.wav\n"), std::string::npos);
    EXPECT_NE(after.find("Play() - File: 500ft.wav does not exist\n"), std::string::npos);
  });
}

TEST(CalloutsTest, TheBuiltSoundsAreAllFoundAndPlayable) {
  WithCallouts({}, [](testkit::ScratchDir&) {
    // The lookup is run again against the built share folder, and every built file must then be
    // found and probe as a wave.
    Module().basePath = QEL_SHARE_DIR;
    InitCallouts();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "  (true)\n"), kAllSounds.size()) << log;
    for (const std::string& name : kAllSounds) {
      EXPECT_EQ(platform::audio::ProbeSoundFile(SoundFolder() + name), platform::audio::SoundFormat::Wav) << name;
    }
  });
}

// One step of a descent: the height, and the call-out that step plays ("" for none).
struct HeightStep {
  int height;
  std::string played;
};

struct DescentCase {
  const char* name;
  int minimums;
  std::vector<HeightStep> steps;
};

// Each case starts from a fresh process with its own minimums, and every step is checked for
// exactly one or no new call-out. For example, 1000 plays at 990 ft, stays quiet on the way back
// up to 1050, and is armed again only once the height goes above 1100 (1101 here).
TEST(CalloutsTest, HeightCountdown) {
  const DescentCase cases[] = {
      {"1000 once, again only after climbing above 1100",
       0,
       {{1200, ""},
        {1050, ""},
        {990, "1000ft.wav"},
        {980, ""},
        {900, ""},
        {1050, ""},
        {990, ""},
        {1101, ""},
        {999, "1000ft.wav"}}},
      {"a fast descent plays one call-out a step, the highest first",
       0,
       {{1200, ""}, {350, "1000ft.wav"}, {350, "500ft.wav"}, {350, "400ft.wav"}, {350, ""}}},
      {"2500 arms above 2600", 0, {{2700, ""}, {2499, "2500ft.wav"}, {2400, ""}, {2601, ""}, {2499, "2500ft.wav"}}},
      {"2500 never armed below 2600", 0, {{2600, ""}, {2400, ""}}},
      {"down to the ground with minimums 200",
       200,
       {{3000, ""},
        {2400, "2500ft.wav"},
        {900, "1000ft.wav"},
        {450, "500ft.wav"},
        {350, "400ft.wav"},
        {250, "300ft.wav"},
        {229, "aprchmins.wav"},
        {199, "minimums.wav"},
        {199, "200ft.wav"},
        {150, ""},
        {99, "100ft.wav"},
        {49, "50ft.wav"},
        {39, "40ft.wav"},
        {29, "30ft.wav"},
        {19, "20ft.wav"},
        {9, "10ft.wav"},
        {0, ""},
        {0, ""}}},
      {"approaching minimums re-arms above minimums + 50",
       500,
       {{700, ""}, {520, "aprchmins.wav"}, {540, ""}, {551, ""}, {520, "aprchmins.wav"}}},
  };
  // The trace names the failing case, because the same expectation lines run for every case.
  for (const DescentCase& c : cases) {
    SCOPED_TRACE(c.name);
    WithCallouts(kHeightSounds, [&](testkit::ScratchDir&) {
      Feed(testkit::UpdateBuilder{}.Int(VarMinimums, c.minimums));
      size_t seen = 0;
      for (const HeightStep& step : c.steps) {
        StepAtHeight(step.height);
        const std::vector<std::string> played = Played();
        std::vector<std::string> expected;
        if (!step.played.empty()) expected.push_back(step.played);
        EXPECT_EQ(
            std::vector<std::string>(played.begin() + static_cast<long>(std::min(seen, played.size())), played.end()),
            expected)
            << "at " << step.height << " ft";
        seen = played.size();
      }
    });
  }
}

struct TakeOffCase {
  const char* name;
  std::vector<std::string> files;
  int v1, vr;
  Adjustments adjust;
  std::vector<double> speeds;
  std::vector<std::string> played;
};

TEST(CalloutsTest, TakeOffSpeeds) {
  // The three take-off sounds, in the order a take-off plays them.
  const std::vector<std::string> all = {"80kts.wav", "v1.wav", "rotate.wav"};
  const TakeOffCase cases[] = {
      {"in order", all, 140, 150, {}, {0, 79.9, 80, 120, 139.5, 140, 149, 150, 180, 0}, all},
      {"a jump past all three plays them one a step", all, 140, 150, {}, {160, 160, 160, 160}, all},
      {"adjusted",
       all,
       140,
       150,
       {.rotateAdjust = 2, .eightyKnotsAdjust = 5, .v1Adjust = -3},
       {84, 85, 136, 137, 151, 152},
       all},
      {"v1.wav missing: only V1 left out",
       {"80kts.wav", "rotate.wav"},
       140,
       150,
       {},
       {85, 145, 155, 160},
       {"80kts.wav", "rotate.wav"}},
      {"V1 of 0 never called", all, 0, 150, {}, {85, 145, 155, 160}, {"80kts.wav", "rotate.wav"}},
      {"V1 of 1 never called", all, 1, 150, {}, {85, 145, 155, 160}, {"80kts.wav", "rotate.wav"}},
      {"Vr of 1 never called", all, 140, 1, {}, {85, 145, 155, 160}, {"80kts.wav", "v1.wav"}},
  };
  for (const TakeOffCase& c : cases) {
    SCOPED_TRACE(c.name);
    WithCallouts(c.files, [&](testkit::ScratchDir&) {
      Module().profile.V1 = c.v1;
      Module().profile.Vr = c.vr;
      Module().adjust = c.adjust;
      for (double knots : c.speeds) StepAtSpeed(knots);
      EXPECT_EQ(Played(), c.played);
      const std::string log = Log();
      size_t at = 0;
      for (const std::string& name : c.played) {
        const std::string line = name == "80kts.wav" ? "TakeOffCallouts() - 80 knots\n"
                                 : name == "v1.wav"  ? "TakeOffCallouts() - V1\n"
                                                     : "TakeOffCallouts() - Rotate\n";
        // Each call-out's log line must follow the previous one's, so the log shows them in the
        // order played.
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
      }
      EXPECT_EQ(Count(log, "TakeOffCallouts() - "), c.played.size());
      // A missing take-off sound leaves no "File: " line at all. The speed check skips it instead
      // of trying to play it.
      for (const char* name : {"80kts.wav", "v1.wav", "rotate.wav"})  // absent ones are not even tried
        EXPECT_EQ(Count(log, std::string("File: ") + name), 0u) << name;
    });
  }
}

TEST(CalloutsTest, ConfigurationEvents) {
  // Every sound is present, so each event's call-outs play. The first event already shows two due
  // at once: the gear is down from the start with its flag set, while autothrust off and flaps up
  // are due.
  WithCallouts(kAllSounds, [](testkit::ScratchDir&) {
    struct Event {
      testkit::UpdateBuilder update;
      std::vector<std::string> played;
    };
    // At the start: autothrust off, flaps up, gear down (its flag starts set: no call-out).
    const Event events[] = {
        {testkit::UpdateBuilder{}.Double(VarGearPosition, 100), {"autothrustoff.wav", "flapsup.wav"}},
        {testkit::UpdateBuilder{}.Int(VarFmaChangeCounter, 1), {"annun.wav"}},
        {testkit::UpdateBuilder{}.Int(VarFmaChangeCounter, 1), {}},
        {testkit::UpdateBuilder{}.Int(VarTrafficAlertCounter, 7), {"horn.wav"}},
        {testkit::UpdateBuilder{}.Int(VarFmaChangeCounter, 2).Int(VarTrafficAlertCounter, 6),
         {"annun.wav", "horn.wav"}},
        {testkit::UpdateBuilder{}.Int(VarSpeedHold, 1), {"autothrust.wav"}},
        {testkit::UpdateBuilder{}.Int(VarSpeedHold, 3), {}},
        {testkit::UpdateBuilder{}.Int(VarSpeedHold, 0), {"autothrustoff.wav"}},
        {testkit::UpdateBuilder{}.Int(VarAutopilotEngaged, 1), {"autopilot.wav"}},
        {testkit::UpdateBuilder{}.Int(VarAutopilotEngaged, 2), {}},
        {testkit::UpdateBuilder{}.Int(VarAutopilotEngaged, 0), {}},
        {testkit::UpdateBuilder{}.Int(VarAutopilotEngaged, 1), {"autopilot.wav"}},
        {testkit::UpdateBuilder{}.Double(VarFlapsPosition, 0.5), {}},
        {testkit::UpdateBuilder{}.Double(VarFlapsPosition, 0.95), {"flapsdown.wav"}},
        {testkit::UpdateBuilder{}.Double(VarFlapsPosition, 0.9), {}},
        {testkit::UpdateBuilder{}.Double(VarFlapsPosition, 0.91), {"flapsdown.wav"}},
        {testkit::UpdateBuilder{}.Double(VarFlapsPosition, 0.04), {"flapsup.wav"}},
        {testkit::UpdateBuilder{}.Double(VarGearPosition, 50), {}},
        {testkit::UpdateBuilder{}.Double(VarGearPosition, 1), {"gearup.wav"}},
        {testkit::UpdateBuilder{}.Double(VarGearPosition, 50), {}},
        {testkit::UpdateBuilder{}.Double(VarGearPosition, 1.5), {}},
        {testkit::UpdateBuilder{}.Double(VarGearPosition, 99), {"geardn.wav"}},
    };
    size_t seen = 0;
    for (size_t i = 0; i < std::size(events); ++i) {
      Feed(events[i].update);
      // Two call-outs due at once play one after the other: the second at the next step.
      Step();
      // The second step gives a second call-out, due in the same event, its turn before the next
      // event is fed.
      Step();
      const std::vector<std::string> played = Played();
      EXPECT_EQ(
          std::vector<std::string>(played.begin() + static_cast<long>(std::min(seen, played.size())), played.end()),
          events[i].played)
          << "event " << i;
      seen = played.size();
    }
    const std::string log = Log();
    EXPECT_EQ(Count(log, "CheckCallouts() - Autopilot\n"), 2u);
    EXPECT_EQ(Count(log, "CheckCallouts() - Flaps Up\n"), 2u);
    EXPECT_EQ(Count(log, "CheckCallouts() - Flaps Down\n"), 2u);
    EXPECT_EQ(Count(log, "CheckCallouts() - Gear Up\n"), 1u);
    EXPECT_EQ(Count(log, "CheckCallouts() - Gear Down\n"), 1u);
    EXPECT_EQ(Count(log, "Play() - annun.wav\n"), 2u);
  });
}

TEST(CalloutsTest, AbsentConfigurationSoundIsLoggedNotPlayed) {
  // Only annun.wav exists. The horn and the flaps-up call-out, due from the start, come due in the
  // same step, are logged as missing and are not played.
  WithCallouts({"annun.wav"}, [](testkit::ScratchDir&) {
    Feed(testkit::UpdateBuilder{}.Int(VarTrafficAlertCounter, 1).Int(VarFmaChangeCounter, 1));
    Step();
    EXPECT_EQ(Played(), (std::vector<std::string>{"annun.wav"}));
    const std::string log = Log();
    EXPECT_NE(log.find("Play() - File: horn.wav does not exist\n"), std::string::npos);
    EXPECT_NE(log.find("Play() - File: flapsup.wav does not exist\n"), std::string::npos);
    EXPECT_NE(log.find("CheckCallouts() - Flaps Up\n"), std::string::npos);
  });
}

// The clock is jumped instead of stepped, to put the calls just before and just at the end of the
// 15 s start silence.
TEST(CalloutsTest, SilenceAfterStartAndAfterANewSituation) {
  WithCallouts(kAllSounds, [](testkit::ScratchDir&) {
    // WithCallouts has waited out the start-up silence; start again to watch it.
    g_Clock = 2000;
    InitCallouts();
    Feed(testkit::UpdateBuilder{}.Double(VarGearPosition, 100).Int(VarSpeedHold, 1));
    // This is 14.9 s after the new start, so the due call-outs are only logged as received during
    // silence. They count as played and are not heard later.
    g_Clock = 2014.9;
    StepAtHeight(1200);
    EXPECT_TRUE(Played().empty());
    EXPECT_NE(Log().find("Play() - File: autothrust.wav received during silence\n"), std::string::npos);
    EXPECT_NE(Log().find("Play() - File: flapsup.wav received during silence\n"), std::string::npos);
    g_Clock = 2015;
    Feed(testkit::UpdateBuilder{}.Int(VarAutopilotEngaged, 1));
    StepAtHeight(1200);
    // Only the autopilot, newly due at 2015, plays. Autothrust and flaps up were spent during the
    // silence.
    EXPECT_EQ(Played(), (std::vector<std::string>{"autopilot.wav"}));  // the others count as played

    // A new situation: flags cleared, 10 s of silence, and nothing else that step.
    platform::audio::ClearRecordedSounds();
    // A change of the sim-reset counter marks a new situation. Flags are cleared and 10 s of
    // silence begins, and the FMA change fed with it is not even logged that step.
    Feed(testkit::UpdateBuilder{}.Int(VarSimResetCounter, 4).Int(VarFmaChangeCounter, 1));
    StepAtHeight(990);
    EXPECT_EQ(Count(Log(), "Play() - File: annun.wav"), 0u);
    StepAtHeight(1200);  // re-arms 1000; annunciator, autopilot, autothrust, flaps due
    StepAtHeight(990);   // 1000 due
    EXPECT_TRUE(Played().empty());
    const std::string log = Log();
    for (const char* name : {"annun.wav", "autopilot.wav", "autothrust.wav", "flapsup.wav", "1000ft.wav"})
      EXPECT_NE(log.find(std::string("Play() - File: ") + name + " received during silence\n"), std::string::npos)
          << name;
    EXPECT_EQ(Count(log, "CheckCallouts() - Autopilot\n"), 2u);

    // The 10 s silence is over. The call-outs it swallowed stay spent, and only a fresh crossing
    // of 1000 (up to 1150, down to 990) is heard.
    g_Clock += 10;
    StepAtHeight(980);
    EXPECT_TRUE(Played().empty());  // all of them behave as played
    StepAtHeight(1150);
    StepAtHeight(990);
    EXPECT_EQ(Played(), (std::vector<std::string>{"1000ft.wav"}));
  });
}

// A wave of silence `seconds` long.
std::string Lasting(double seconds) {
  // At 16-bit mono, Lasting(0.5) holds 22050 sample bytes, the total the damaged-file case
  // reports.
  return soundgen::PcmWav(std::vector<int16_t>(static_cast<size_t>(seconds * soundgen::SampleRate), 0));
}

// No recorded sound was cut short: each starts after the one before it ended.
void ExpectEachWholeAndNoneOverlapping() {
  const std::vector<platform::audio::PlayedSound> played = platform::audio::RecordedSounds();
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_TRUE(played[i].whole) << played[i].path;
    if (i > 0) {
      // Each sound must start no earlier than the previous one ended, so no call-out interrupted
      // another.
      EXPECT_GE(played[i].seconds, played[i - 1].endSeconds) << played[i].path;
    }
  }
}

struct QueueCase {
  const char* name;
  std::vector<std::pair<std::string, double>> sounds;  // file and length in seconds
  int minimums;
  std::vector<testkit::UpdateBuilder> steps;  // fed before each 300 ms step
  std::vector<std::string> played;
  std::vector<std::pair<std::string, std::string>> dropped;  // as logged, and why
};

// This uses the same 9 ft offset as StepAtHeight, but returns the builder so one step can carry
// other values as well.
testkit::UpdateBuilder AtHeight(int h) { return testkit::UpdateBuilder{}.Double(VarHeightAboveGround, h + 9); }

// The sounds here have real lengths, so a call-out due while another plays has to wait. A waiting
// call-out can be dropped for three logged reasons: it waited over a second ("too late"), a newer
// one of its kind waits, or its condition passed ("no longer true").
TEST(CalloutsTest, CallOutsWaitTheirTurnAndOnesNoLongerTrueAreDropped) {
  const QueueCase cases[] = {
      {"minimums heard whole before two hundred, both after approaching minimums",
       {{"aprchmins.wav", 1.2}, {"minimums.wav", 0.88}, {"200ft.wav", 0.5}},
       200,
       {AtHeight(300), AtHeight(229), AtHeight(225), AtHeight(221), AtHeight(217), AtHeight(213), AtHeight(209),
        AtHeight(205), AtHeight(201), AtHeight(199), AtHeight(195), AtHeight(191), AtHeight(187), AtHeight(183),
        AtHeight(179), AtHeight(175)},
       {"aprchmins.wav", "minimums.wav", "200ft.wav"},
       {}},
      {"a height figure that waited over a second is dropped as too late",
       {{"horn.wav", 1.4}, {"50ft.wav", 0.45}},
       0,
       {AtHeight(100), AtHeight(60).Int(VarTrafficAlertCounter, 1), AtHeight(49), AtHeight(45), AtHeight(45),
        AtHeight(45), AtHeight(45), AtHeight(45), AtHeight(45)},
       {"horn.wav"},
       {{"50ft.wav", "too late"}}},
      {"a chime due again while it waits: the newer one plays",
       {{"horn.wav", 1.4}, {"annun.wav", 0.5}},
       0,
       {AtHeight(3000).Int(VarTrafficAlertCounter, 1), AtHeight(3000).Int(VarFmaChangeCounter, 1),
        AtHeight(3000).Int(VarFmaChangeCounter, 2), AtHeight(3000), AtHeight(3000), AtHeight(3000), AtHeight(3000)},
       {"horn.wav", "annun.wav"},
       {{"annun.wav", "a newer one waits"}}},
      {"a figure passed while it waited is dropped for the next",
       {{"100ft.wav", 0.55}, {"50ft.wav", 0.45}, {"40ft.wav", 0.45}, {"30ft.wav", 0.45}},
       0,
       {AtHeight(200), AtHeight(99), AtHeight(49), AtHeight(39), AtHeight(35), AtHeight(33), AtHeight(29), AtHeight(27),
        AtHeight(25)},
       {"100ft.wav", "40ft.wav", "30ft.wav"},
       {{"50ft.wav", "no longer true"}}},
      {"a height due after approaching minimums, which went first, is passed",
       {{"300ft.wav", 0.5}, {"aprchmins.wav", 0.5}},
       200,
       {AtHeight(400), AtHeight(229), AtHeight(228), AtHeight(227)},
       {"aprchmins.wav"},
       {{"300ft.wav", "no longer true"}}},
      {"the autopilot let go again before its turn is not called",
       {{"horn.wav", 1.0}, {"autopilot.wav", 0.6}},
       0,
       {AtHeight(3000).Int(VarTrafficAlertCounter, 1).Int(VarAutopilotEngaged, 1),
        AtHeight(3000).Int(VarAutopilotEngaged, 0), AtHeight(3000), AtHeight(3000), AtHeight(3000)},
       {"horn.wav"},
       {{"autopilot.wav", "no longer true"}}},
      {"a go-around before its turn drops the height called",
       {{"100ft.wav", 0.9}, {"50ft.wav", 0.45}},
       0,
       {AtHeight(200), AtHeight(99), AtHeight(49), AtHeight(55), AtHeight(70), AtHeight(90), AtHeight(110)},
       {"100ft.wav"},
       {{"50ft.wav", "no longer true"}}},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> files;
    for (const auto& [file, seconds] : c.sounds) files.push_back(file);
    WithCallouts(files, [&](testkit::ScratchDir& dir) {
      // These files are rewritten after the start-up lookup. The lookup saw the tiny files, while
      // playback uses these lengths.
      for (const auto& [file, seconds] : c.sounds) testkit::WriteFile(dir / ("Simtap/" + file), Lasting(seconds));
      Feed(testkit::UpdateBuilder{}.Int(VarMinimums, c.minimums));
      for (const testkit::UpdateBuilder& update : c.steps) {
        Feed(update);
        Step();
      }
      EXPECT_EQ(Played(), c.played);
      ExpectEachWholeAndNoneOverlapping();
      const std::string log = Log();
      for (const auto& [name, why] : c.dropped)
        EXPECT_NE(log.find("Play() - " + name + " dropped: " + why + "\n"), std::string::npos) << name << "\n" << log;
      // The number of drop lines must match the table, so no other call-out was dropped unseen.
      EXPECT_EQ(Count(log, " dropped: "), c.dropped.size()) << log;
    });
  }
}

// An approach's last hundred feet at 700 ft a minute, 3.5 ft a step, with the sounds as long
// as the built ones and an annunciator chime due in the very step each figure comes due:
// the figures go first, each heard before the aircraft reaches the next lower one, and the
// chime waits (a newer one replacing it) for a gap in the countdown.
TEST(CalloutsTest, TheCountdownGoesBeforeChimesDueWithItAndNoFigureIsHeardLate) {
  // The sound lengths match the built ones. At 3.5 ft per 300 ms step the descent is 700 ft a
  // minute.
  const std::vector<std::pair<std::string, double>> sounds = {
      {"100ft.wav", 1.03}, {"50ft.wav", 0.75}, {"40ft.wav", 0.76}, {"30ft.wav", 0.75},
      {"20ft.wav", 0.80},  {"10ft.wav", 0.64}, {"annun.wav", 0.90}};
  std::vector<std::string> files;
  for (const auto& [file, seconds] : sounds) files.push_back(file);
  WithCallouts(files, [&](testkit::ScratchDir& dir) {
    for (const auto& [file, seconds] : sounds) testkit::WriteFile(dir / ("Simtap/" + file), Lasting(seconds));
    // Minimums of -100 keep the minimums call-outs out of the way of the countdown.
    Feed(testkit::UpdateBuilder{}.Int(VarMinimums, -100));  // no minimums call-out in the way
    const std::vector<int> figures = {100, 50, 40, 30, 20, 10};
    std::map<double, int> heightAt;  // the countdown's height at each step's time
    int chimes = 0;
    int lastDue = 1000;
    for (double h = 170; h > -20; h -= 3.5) {
      const int height = static_cast<int>(std::floor(h));
      testkit::UpdateBuilder update = AtHeight(height);
      // A chime with every figure that comes due this step.
      const bool figureDue =
          std::any_of(figures.begin(), figures.end(), [&](int f) { return height < f && lastDue >= f; });
      if (figureDue) update.Int(VarFmaChangeCounter, ++chimes);
      lastDue = height;
      // This is keyed by the clock before Step, which is the start time the recorder gives any
      // sound started in this step.
      heightAt[g_Clock] = height;
      Feed(update);
      Step();
    }
    // Eight steps (2.4 s) on the ground let the waiting chime play after the last figure.
    for (int i = 0; i < 8; ++i) StepAtHeight(-20);
    ExpectEachWholeAndNoneOverlapping();
    std::vector<std::string> heard;
    for (const auto& p : platform::audio::RecordedSounds()) {
      const std::string name = p.path.substr(p.path.rfind('/') + 1);
      if (name == "annun.wav") continue;
      heard.push_back(name);
      // Heard before the aircraft is below the next lower figure (the ground below ten).
      const int figure = std::stoi(name);
      const auto next = std::find(figures.begin(), figures.end(), figure) + 1;
      // The limit is the next lower figure, and 0 for ten. For example, 50 must be heard at 40 ft
      // or above.
      const int floor = next == figures.end() ? 0 : *next;
      ASSERT_TRUE(heightAt.count(p.seconds)) << name;
      EXPECT_GE(heightAt[p.seconds], floor) << name << " heard late, at " << heightAt[p.seconds] << " ft";
    }
    EXPECT_EQ(heard,
              (std::vector<std::string>{"100ft.wav", "50ft.wav", "40ft.wav", "30ft.wav", "20ft.wav", "10ft.wav"}))
        << Log();
    // The chime is heard in the long gap below a hundred feet and once the countdown is over;
    // each one it replaced while it waited is said so.
    const std::vector<std::string> played = Played();
    const auto chimesHeard = std::count(played.begin(), played.end(), "annun.wav");
    EXPECT_EQ(played.back(), "annun.wav");
    // Each chime fed is accounted for, either heard or logged as replaced by a newer one.
    EXPECT_EQ(chimesHeard + static_cast<long>(Count(Log(), "Play() - annun.wav dropped: a newer one waits\n")), chimes)
        << Log();
  });
}

TEST(CalloutsTest, ADamagedFileIsReportedAtStartAndNeverPlayed) {
  const std::string whole = Lasting(0.5);  // 16-bit mono: the samples start at byte 44
  std::string noSamples = whole.substr(0, 44);
  // Zeroing bytes 40-43 empties the header's data-size field, so the header stays but declares no
  // samples.
  noSamples.replace(40, 4, std::string(4, '\0'));
  const struct {
    const char* name;
    std::string bytes;
    std::string problem;
  } cases[] = {
      {"cut short", whole.substr(0, 1044), "its samples are cut short: 1000 of 22050 bytes"},
      {"no samples", noSamples, "it holds no samples"},
      {"empty", "", "neither a wave nor an MP3 file"},
      {"a web page", "<html><body>Not Found</body></html>\n", "neither a wave nor an MP3 file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WithCallouts({"1000ft.wav", "minimums.wav"}, [&](testkit::ScratchDir& dir) {
      testkit::WriteFile(dir / "Simtap/minimums.wav", c.bytes);
      // The lookup runs again so it meets the damaged file. The 15 s that follow wait out the
      // silence that starts again with it.
      InitCallouts();
      g_Clock += 15;
      const std::string log = Log();
      EXPECT_NE(log.find("WavExists() - Error: " + dir.path() + "/Simtap/minimums.wav is damaged (" + c.problem +
                         ") and will not be played\n"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("     minimums.wav  (false)\n"), std::string::npos);
      EXPECT_FALSE(WavExists("Minimums.wav"));
      Feed(testkit::UpdateBuilder{}.Int(VarMinimums, 500));
      // With minimums at 500, 1200 arms the countdown and 990 plays 1000. At 499 approaching
      // minimums finds no file, and the next 499 comes to the damaged minimums file, which is
      // logged and not played.
      for (int h : {1200, 990, 499, 499}) StepAtHeight(h);  // approaching minimums (absent), then minimums
      EXPECT_EQ(Played(), (std::vector<std::string>{"1000ft.wav"}));
      EXPECT_NE(Log().find("Play() - File: Minimums.wav is damaged, not played\n"), std::string::npos);
      EXPECT_EQ(Count(Log(), "Play() - Minimums.wav\n"), 0u);
    });
  }
}

}  // namespace
}  // namespace plugin
