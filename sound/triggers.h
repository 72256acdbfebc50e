// The master's sound thread, as steps on an injected clock: every 200 ms the link's values
// go in and the slots to launch come out. A simulator reset or a sudden jump of the height
// above ground or the ground speed holds every trigger for 7 s; after that a sound plays
// when the run clock reaches its time, or (while the simulator is connected) when the
// aircraft passes within 50 ft of its altitude or height in its direction.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/config.h"

namespace sound {

using TriggerClock = std::chrono::steady_clock;
using TimePoint = TriggerClock::time_point;

inline constexpr std::chrono::milliseconds StartDelay{3000};
inline constexpr std::chrono::milliseconds StepPeriod{200};
inline constexpr std::chrono::seconds HoldTime{7};
inline constexpr int TriggerBand = 50;      // feet, exclusive
inline constexpr int TrendThreshold = 10;   // feet a second
inline constexpr int JumpHeight = 400;      // feet between samples
inline constexpr int JumpGroundSpeed = 50;  // knots between samples

// What the sound thread reads from the node link each step.
struct LinkValues {
  int32_t ResetCounter = 0;  // VarSimResetCounter
  int32_t SimConnected = 0;  // VarSimConnected
  double Altitude = 0;       // VarAltitude, feet
  double Height = 0;         // VarHeightAboveGround, feet
  double GroundSpeed = 0;    // VarGroundSpeed, knots
};

enum class Trend : int { Ascending = 1, Descending = 2, Level = 3 };

struct TriggerState {
  TimePoint RunStart{}, HoldStart{};
  int32_t LastResetCounter = 0;
  int32_t LastSimConnected = 0;
  Trend AltitudeTrend = Trend::Level;
  int32_t LastAltitude = 0;
  int64_t LastWholeSecond = -1;
  int32_t BaselineHeight = -1, BaselineGroundSpeed = -1;  // -1 unset
  // Whether the baseline is set: a height or ground speed of -1 is a real sample too.
  bool HasBaseline = false;
};

// What a step asks of the window and the launcher.
struct StepResult {
  std::vector<int> Launch;  // slot indexes, in slot order
  bool Redraw = false;      // the connection changed
  bool SecondTick = false;  // a new whole run second: the status texts below are new
  bool Connected = false;
  Trend AltitudeTrend = Trend::Level;
  int64_t RunSeconds = 0;
};

// Step 1 of the thread: the state starts afresh, the reset counter is taken and the hold
// starts at `now`. The thread then waits StartDelay and calls StartRunClock.
void StartTriggers(TriggerState& s, const LinkValues& v, TimePoint now);
void StartRunClock(TriggerState& s, TimePoint now);

// One 200 ms step. Slots to launch are only named here: the caller launches them (and
// marks them playing), under the slots' lock it holds for the step. A slot is named at
// most once a step; it is named again at the next step unless the caller has marked it
// playing (or done) by then. The altitude and height triggers use the trend of the last
// whole run second. The height and ground speed are compared with the previous checked
// sample, so only a sudden jump holds the triggers, never a steady climb or acceleration.
// Values from the link are taken as whole numbers held within +-10,000,000 (not a number
// counts as 0).
StepResult TriggerStep(TriggerState& s, const Config& cfg, const LinkValues& v, TimePoint now);

// The reset button: the run clock restarts at `now`.
void RestartRunClock(TriggerState& s, TimePoint now);

const char* TrendText(Trend t);  // "Ascending", "Descending", "Level"

}  // namespace sound
