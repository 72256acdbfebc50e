// The sound thread's triggers flown on an injected clock: passes through an altitude or a
// height in each direction, run-time sounds, and the hold after a reset or a jump.
#include "sound/triggers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace sound {
namespace {

using std::chrono::milliseconds;

const TimePoint kEpoch = TimePoint{} + std::chrono::hours(100);

SoundSlot Slot(int32_t altitude, int32_t height, int32_t direction, int32_t time) {
  SoundSlot s;
  s.Altitude = altitude;
  s.Height = height;
  s.Direction = direction;
  s.Time = time;
  s.Armed = altitude >= 0 || height >= 0;
  s.Present = true;
  return s;
}

struct Launch {
  int slot;
  int ms;  // since the thread started
  bool operator==(const Launch&) const = default;
};

// Runs the thread as it runs in the program: start, 3 s, then a step every 200 ms. The
// caller's part is played too: a named slot is marked playing in its step, and its sound
// ends (done) at the next.
std::vector<Launch> Fly(const std::vector<SoundSlot>& slots, const std::function<LinkValues(double)>& flight,
                        int untilMs, TriggerState* state = nullptr) {
  Config cfg;
  for (const SoundSlot& s : slots) cfg.Slots[static_cast<std::size_t>(cfg.Count++)] = s;
  TriggerState local;
  TriggerState& s = state ? *state : local;
  std::vector<Launch> launched;
  StartTriggers(s, flight(0), kEpoch);
  StartRunClock(s, kEpoch + StartDelay);
  for (int ms = 3000; ms <= untilMs; ms += int(StepPeriod.count())) {
    for (SoundSlot& slot : cfg.Slots) {
      if (slot.Playing) {
        slot.Playing = false;
        slot.Done = true;
      }
    }
    const StepResult r = TriggerStep(s, cfg, flight(ms / 1000.0), kEpoch + milliseconds(ms));
    for (int i : r.Launch) {
      cfg.Slots[static_cast<std::size_t>(i)].Playing = true;
      launched.push_back({i, ms});
    }
  }
  return launched;
}

LinkValues At(double altitude, double height, double groundSpeed = 150, int32_t connected = 1, int32_t reset = 0) {
  return {reset, connected, altitude, height, groundSpeed};
}

TEST(ChimeboxTriggers, FlownPasses) {
  struct Case {
    const char* what;
    std::vector<SoundSlot> slots;
    std::function<LinkValues(double)> flight;  // the link's values at t seconds
    std::vector<Launch> expected;
  };
  const std::vector<Case> cases = {
      // Within 50 ft (exclusive) of 5000 from 4951: 4700 + 20 t > 4950 first at 12.6 s.
      {"a climb through an altitude plays once, in the band",
       {Slot(5000, -1, 1, -1)},
       [](double t) { return At(4700 + 20 * t, 400 + 20 * t); },
       {{0, 12600}}},
      {"level within the band plays nothing", {Slot(5000, -1, 1, -1)}, [](double) { return At(5020, 500); }, {}},
      {"a descent plays the down sound, not the up one",
       {Slot(5000, -1, 1, -1), Slot(5000, -1, -1, -1)},
       [](double t) { return At(5300 - 20 * t, 2000 - 20 * t); },
       {{1, 12600}}},
      {"a climb plays no down sound", {Slot(5000, -1, -1, -1)}, [](double t) { return At(4700 + 20 * t, 2000); }, {}},
      // The height trigger with the altitude's trend: 1300 - 15 t < 1050 first at 16.8 s.
      {"a descent through a height of 1000 at 15 ft/s plays",
       {Slot(-1, 1000, -1, -1)},
       [](double t) { return At(1800 - 15 * t, 1300 - 15 * t); },
       {{0, 16800}}},
      {"at 11 ft/s it is a descent",
       {Slot(-1, 1000, -1, -1)},
       [](double t) { return At(1800 - 11 * t, 1300 - 11 * t); },
       {{0, 22800}}},
      {"at 10 ft/s it is level: nothing",
       {Slot(-1, 1000, -1, -1)},
       [](double t) { return At(1800 - 10 * t, 1300 - 10 * t); },
       {}},
      {"level at the height plays nothing", {Slot(-1, 1000, -1, -1)}, [](double) { return At(1500, 1000); }, {}},
      {"not connected: no altitude or height sound",
       {Slot(5000, 1000, 1, -1)},
       [](double t) { return At(4700 + 20 * t, 700 + 20 * t, 150, 0); },
       {}},
      // Run second 12 is 3 s + 12 s after the start.
      {"a time sound at its second, connected or not",
       {Slot(-1, -1, 1, 12), Slot(-1, -1, 1, 0)},
       [](double t) { return At(3000, 3000, 150, t < 10 ? 1 : 0); },
       {{0, 15000}}},
      {"a time already passed when the hold ends plays at once",
       {Slot(-1, -1, 1, 2)},
       [](double) { return At(3000, 3000); },
       {{0, 7200}}},
      {"a reset at 6 s holds until more than 7 s later",
       {Slot(-1, -1, 1, 5)},
       [](double t) { return At(3000, 3000, 150, 1, t >= 6 ? 1 : 0); },
       {{0, 13200}}},
      {"a height jump of 450 ft holds again",
       {Slot(-1, -1, 1, 10)},
       [](double t) { return At(3000, t >= 11 ? 1450 : 1000); },
       {{0, 18200}}},
      {"a height step of 400 ft is no jump",
       {Slot(-1, -1, 1, 10)},
       [](double t) { return At(3000, t >= 11 ? 1400 : 1000); },
       {{0, 13000}}},
      {"a ground speed jump of 60 kt holds again",
       {Slot(-1, -1, 1, 10)},
       [](double t) { return At(3000, 1000, t >= 11 ? 210 : 150); },
       {{0, 18200}}},
      {"a ground speed step of 50 kt is no jump",
       {Slot(-1, -1, 1, 10)},
       [](double t) { return At(3000, 1000, t >= 11 ? 200 : 150); },
       {{0, 13000}}},
      // 10 ft and 1 kt a step, far more than a jump in all, but never between two samples.
      {"a slow drift of the height and ground speed never holds",
       {Slot(-1, -1, 1, 30)},
       [](double t) { return At(3000, 1000 + 50 * t, 100 + 5 * t); },
       {{0, 33000}}},
      {"a slow acceleration alone never holds",
       {Slot(-1, -1, 1, 20)},
       [](double t) { return At(3000, 1000, 100 + 5 * t); },
       {{0, 23000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Launch> launched = Fly(c.slots, c.flight, 40000);
    ASSERT_EQ(launched.size(), c.expected.size());
    for (std::size_t i = 0; i < launched.size(); ++i) {
      EXPECT_EQ(launched[i].slot, c.expected[i].slot);
      EXPECT_EQ(launched[i].ms, c.expected[i].ms);
    }
  }
}

// A sound plays at most once while the program runs: a simulator reset (a new flight) and
// a second climb through its altitude do not play it again.
TEST(ChimeboxTriggers, ASoundPlayedBeforeASimulatorResetStaysPlayed) {
  const auto flight = [](double t) {
    // Up through 5000 ft, then reset to 4700 ft at 25 s and up through it again from 30 s.
    if (t < 25) return At(4700 + 20 * t, 400 + 20 * t);
    return At(4700 + 20 * std::max(0.0, t - 30), 400 + 20 * std::max(0.0, t - 30), 150, 1, 1);
  };
  EXPECT_EQ(Fly({Slot(5000, -1, 1, -1)}, flight, 70000), (std::vector<Launch>{{0, 12600}}));
}

TEST(ChimeboxTriggers, JumpRestartsTheHoldAndClearsTheBaseline) {
  TriggerState s;
  Fly(
      {}, [](double t) { return At(3000, t >= 11 ? 1450 : 1000); }, 11000, &s);
  EXPECT_EQ(s.HoldStart, kEpoch + milliseconds(11000));
  EXPECT_FALSE(s.HasBaseline);
  EXPECT_EQ(s.BaselineHeight, -1);

  TriggerState drift;
  Fly(
      {}, [](double t) { return At(3000, 1000 + 50 * t, 100 + 5 * t); }, 30000, &drift);
  EXPECT_EQ(drift.HoldStart, kEpoch);               // the start's hold, never again
  EXPECT_EQ(drift.BaselineHeight, 1000 + 50 * 30);  // the last sample
  EXPECT_EQ(drift.BaselineGroundSpeed, 100 + 5 * 30);
}

TEST(ChimeboxTriggers, AClimbThroughAResetHoldIsNoJump) {
  // 70 ft a second (4200 ft a minute): some 500 ft pass during the hold after a reset at
  // 15 s. The first sample after it starts a new baseline rather than counting as a jump.
  TriggerState s;
  Fly(
      {}, [](double t) { return At(3000, 1000 + 70 * t, 150, 1, t >= 15 ? 1 : 0); }, 40000, &s);
  EXPECT_EQ(s.HoldStart, kEpoch + milliseconds(15000));
  EXPECT_TRUE(s.HasBaseline);
}

TEST(ChimeboxTriggers, StatusEachSecondAndRedrawOnConnection) {
  TriggerState s;
  Config cfg;
  StartTriggers(s, At(1000, 1000, 0, 0), kEpoch);
  StartRunClock(s, kEpoch + StartDelay);
  auto step = [&](int ms, LinkValues v) { return TriggerStep(s, cfg, v, kEpoch + milliseconds(ms)); };

  StepResult r = step(3000, At(1000, 1000, 0, 0));
  EXPECT_TRUE(r.SecondTick);
  EXPECT_FALSE(r.Redraw);
  EXPECT_EQ(r.RunSeconds, 0);
  EXPECT_EQ(r.AltitudeTrend, Trend::Level);  // no earlier second to compare with

  r = step(3200, At(1100, 1000, 0, 1));
  EXPECT_TRUE(r.Redraw);
  EXPECT_TRUE(r.Connected);
  EXPECT_FALSE(r.SecondTick);
  EXPECT_EQ(r.AltitudeTrend, Trend::Level);  // only a new second changes the trend

  r = step(3400, At(1100, 1000, 0, 1));
  EXPECT_FALSE(r.Redraw);

  r = step(4000, At(1011, 1000, 0, 1));
  EXPECT_TRUE(r.SecondTick);
  EXPECT_EQ(r.RunSeconds, 1);
  EXPECT_EQ(r.AltitudeTrend, Trend::Ascending);
  EXPECT_STREQ(TrendText(r.AltitudeTrend), "Ascending");

  r = step(5000, At(1000, 1000, 0, 0));
  EXPECT_TRUE(r.Redraw);
  EXPECT_FALSE(r.Connected);
  EXPECT_EQ(r.AltitudeTrend, Trend::Descending);
  EXPECT_STREQ(TrendText(r.AltitudeTrend), "Descending");

  r = step(6000, At(990, 1000, 0, 0));
  EXPECT_EQ(r.AltitudeTrend, Trend::Level);
  EXPECT_STREQ(TrendText(r.AltitudeTrend), "Level");

  RestartRunClock(s, kEpoch + milliseconds(6500));
  r = step(7600, At(990, 1000, 0, 0));
  EXPECT_TRUE(r.SecondTick);
  EXPECT_EQ(r.RunSeconds, 1);
}

TEST(ChimeboxTriggers, ASlotIsNamedOnceAStepAndNotWhilePlayingOrDone) {
  Config cfg;
  cfg.Count = 1;
  cfg.Slots[0] = Slot(5000, -1, 1, 1);  // due by time and in the band while climbing
  TriggerState s;
  StartTriggers(s, At(4900, 1000), kEpoch);
  StartRunClock(s, kEpoch + StartDelay);
  for (int ms = 3000; ms < 8000; ms += 1000)
    TriggerStep(s, cfg, At(4900 + (ms - 3000) / 50, 1000), kEpoch + milliseconds(ms));
  const LinkValues v = At(5000, 1000);
  StepResult r = TriggerStep(s, cfg, v, kEpoch + milliseconds(8000));
  ASSERT_EQ(r.AltitudeTrend, Trend::Ascending);
  EXPECT_EQ(r.Launch, std::vector<int>{0});
  // Not marked by the caller: named again at the next step.
  r = TriggerStep(s, cfg, v, kEpoch + milliseconds(8200));
  EXPECT_EQ(r.Launch, std::vector<int>{0});
  cfg.Slots[0].Playing = true;
  EXPECT_TRUE(TriggerStep(s, cfg, v, kEpoch + milliseconds(8400)).Launch.empty());
  cfg.Slots[0].Playing = false;
  cfg.Slots[0].Done = true;
  EXPECT_TRUE(TriggerStep(s, cfg, v, kEpoch + milliseconds(8600)).Launch.empty());
}

TEST(ChimeboxTriggers, BrokenLinkValuesAreHeldInRange) {
  Config cfg;
  cfg.Count = 1;
  cfg.Slots[0] = Slot(1000000, 1000000, 1, -1);
  TriggerState s;
  StartTriggers(s, At(0, 0), kEpoch);
  StartRunClock(s, kEpoch + StartDelay);
  const double huge = 1e300, nan = std::nan("");
  for (int ms = 3000; ms < 20000; ms += 200) {
    const double v = (ms / 200) % 3 == 0 ? huge : (ms / 200) % 3 == 1 ? -huge : nan;
    const StepResult r = TriggerStep(s, cfg, At(v, v, v), kEpoch + milliseconds(ms));
    EXPECT_TRUE(r.Launch.empty());
  }
}

}  // namespace
}  // namespace sound
