#include "sound/triggers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sound {

namespace {

// A link value as a whole number; the range keeps every difference below well inside int64
// and a value from a broken link from being undefined to convert.
int64_t Whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -1e7, 1e7));
}

bool Within(int64_t target, int64_t value) { return target >= 0 && std::llabs(target - value) < TriggerBand; }

bool InDirection(const SoundSlot& slot, Trend trend) {
  return (slot.Direction == 1 && trend == Trend::Ascending) || (slot.Direction == -1 && trend == Trend::Descending);
}

int64_t RunSecondsAt(const TriggerState& s, TimePoint now) {
  return std::chrono::floor<std::chrono::seconds>(now - s.RunStart).count();
}

// The sample is the new baseline when it passes, so the baseline follows the aircraft and
// only a jump between two checks (a reposition, a slew) holds the triggers.
bool Jumped(TriggerState& s, int64_t height, int64_t groundSpeed, TimePoint now) {
  if (s.HasBaseline && (std::llabs(height - s.BaselineHeight) > JumpHeight ||
                        std::llabs(groundSpeed - s.BaselineGroundSpeed) > JumpGroundSpeed)) {
    s.HasBaseline = false;
    s.BaselineHeight = s.BaselineGroundSpeed = -1;
    s.HoldStart = now;
    return true;
  }
  s.HasBaseline = true;
  s.BaselineHeight = static_cast<int32_t>(height);
  s.BaselineGroundSpeed = static_cast<int32_t>(groundSpeed);
  return false;
}

void CheckTriggers(TriggerState& s, const Config& cfg, const LinkValues& v, TimePoint now, StepResult& r) {
  const int64_t height = Whole(v.Height);
  if (Jumped(s, height, Whole(v.GroundSpeed), now)) return;

  const int count = std::clamp(cfg.Count, 0, MaxSounds);
  std::array<bool, MaxSounds> named{};
  for (int i = 0; i < count; ++i) {
    const SoundSlot& slot = cfg.Slots[static_cast<std::size_t>(i)];
    if (slot.Time > 0 && r.RunSeconds >= slot.Time && !slot.Playing && !slot.Done) {
      named[static_cast<std::size_t>(i)] = true;
    }
  }
  if (v.SimConnected != 0) {
    const int64_t altitude = Whole(v.Altitude);
    for (int i = 0; i < count; ++i) {
      const SoundSlot& slot = cfg.Slots[static_cast<std::size_t>(i)];
      if (!slot.Armed || slot.Playing || slot.Done) continue;
      if ((Within(slot.Height, height) || Within(slot.Altitude, altitude)) && InDirection(slot, s.AltitudeTrend)) {
        named[static_cast<std::size_t>(i)] = true;
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    if (named[static_cast<std::size_t>(i)]) r.Launch.push_back(i);
  }
}

}  // namespace

void StartTriggers(TriggerState& s, const LinkValues& v, TimePoint now) {
  s = TriggerState{};
  s.LastResetCounter = v.ResetCounter;
  s.HoldStart = now;
  s.RunStart = now;
}

void StartRunClock(TriggerState& s, TimePoint now) { s.RunStart = now; }

void RestartRunClock(TriggerState& s, TimePoint now) { s.RunStart = now; }

StepResult TriggerStep(TriggerState& s, const Config& cfg, const LinkValues& v, TimePoint now) {
  StepResult r;
  if (v.ResetCounter != s.LastResetCounter) {
    s.LastResetCounter = v.ResetCounter;
    s.HoldStart = now;
    // The first sample after the hold starts a new baseline: one from before it is too
    // old to tell a jump from a steady climb.
    s.HasBaseline = false;
  }
  if (v.SimConnected != s.LastSimConnected) {
    s.LastSimConnected = v.SimConnected;
    r.Redraw = true;
  }

  r.RunSeconds = RunSecondsAt(s, now);
  if (r.RunSeconds != s.LastWholeSecond) {
    const int64_t altitude = Whole(v.Altitude);
    // The first second has no earlier altitude to compare with.
    const int64_t climb = s.LastWholeSecond < 0 ? 0 : altitude - s.LastAltitude;
    s.AltitudeTrend = climb > TrendThreshold    ? Trend::Ascending
                      : climb < -TrendThreshold ? Trend::Descending
                                                : Trend::Level;
    s.LastAltitude = static_cast<int32_t>(altitude);
    s.LastWholeSecond = r.RunSeconds;
    r.SecondTick = true;
  }
  r.Connected = s.LastSimConnected != 0;
  r.AltitudeTrend = s.AltitudeTrend;

  if (now - s.HoldStart > HoldTime) CheckTriggers(s, cfg, v, now, r);
  return r;
}

const char* TrendText(Trend t) {
  switch (t) {
    case Trend::Ascending:
      return "Ascending";
    case Trend::Descending:
      return "Descending";
    case Trend::Level:
      break;
  }
  return "Level";
}

}  // namespace sound
