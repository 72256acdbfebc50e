// Frame pacing of the instrument programs: frames are counted per wall-clock second, and a
// pause per frame grows or shrinks by 1 ms a second to hold the rate between 18 and 22.
#pragma once

#include <ctime>
#include <functional>

#include "platform/window/window.h"

namespace display {

inline constexpr int kMinFramesPerSecond = 18, kMaxFramesPerSecond = 22;

struct FramePacing {
  int frames = 0;           // counted in the current wall-clock second
  int framesPerSecond = 0;  // of the last whole second
  int delayMs = 0;          // each program starts it where its frames settle soonest
  std::time_t second = 0;
};

// Counts one frame at wall-clock second `now`; the pause this frame waits, in ms.
int PaceFrame(FramePacing& p, std::time_t now);

// Answers input until `delayMs` is over: every event already waiting, then each as it
// comes. False as soon as `onEvent` says the program is to end.
bool PauseAndListen(int delayMs, const std::function<bool(const platform::window::Event&)>& onEvent);

}  // namespace display
