// The navigation display program: start-up, the frame loop with its pacing, the keys,
// the parameter files and the restart.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "common/resource.h"
#include "navigation/pages.h"
#include "navigation/settings.h"
#include "navigation/side.h"
#include "navigation/standby.h"
#include "navigation/texture_set.h"
#include "navigation/window.h"

namespace navigation {

// The frame rate is held between these by a pause that moves 1 ms a second.
inline constexpr int kMinFramesPerSecond = 18, kMaxFramesPerSecond = 22;
// The pause the first frames take: about 20 frames a second for any frame of up to 9 ms, so
// the first minute does not run flat out while the 1 ms-a-second steps would find it.
inline constexpr double kStartDelayMs = 45;

// Counts one frame at wall-clock second `now`; the whole milliseconds this frame pauses.
int PaceFrame(FramePacing& p, std::int64_t now);

// With "debug frames": the main window's frames and the processor time their drawing took,
// logged every kFrameLogSeconds.
inline constexpr int kFrameLogSeconds = 10;
struct FrameTimes {
  std::int64_t since = 0;  // wall-clock second the span began; 0 before the first frame
  int frames = 0;
  double cpuMs = 0, mostMs = 0;
};
// Counts one frame that took `cpuMs` at wall-clock second `now`; when the span is over, the
// log line that tells it (and a new span begins), else an empty text.
std::string CountFrameTime(FrameTimes& t, double cpuMs, std::int64_t now);

struct NavDisplay {
  const Side* side = &kCaptain;
  NdSettings settings;
  bool reload = false;  // started with "-rx": no splash, no move hint
  NavWindow main, standby;
  StbyState standbyState;
  NavTextures textures;
  PageState pages;
  LocalMode mode;
  FramePacing pacing{.delayMs = kStartDelayMs};
  FrameTimes frameTimes;
  // The start values (range 40 NM, 227 or 226 at 2) reach the hub only over a link that is
  // up; when the hub was not there yet they are sent again once it is.
  bool startValuesSent = false;
  std::jthread flightPlanCopy;
};

// Sets the side's start values; true when they went to the hub.
bool SetStartValues(const Side& side);

// The range in NM the side's range variable selects.
int GetRangeNm(const Side& side);

// Draws the "Stencil" texture into the stencil buffer (reference 1): the pages draw only
// inside it. The standby window draws it with state 0, reference 0.
void DrawStencilMask(NavWindow& window, const NavTextures& t, int state = 1, std::uint8_t reference = 1);
// What the main window shows this frame: the splash or the move hint at start, else the
// page or the set-up screen, then the bezel.
void DrawNavFrame(NavDisplay& d);
// The main window's frame from the clear to the present (the pause is RenderFrame's).
void DrawMainFrame(NavDisplay& d);
// The standby window's frame.
void DrawStandbyFrame(NavDisplay& d);
// One paced frame of the main window: the pause (answering input meanwhile), then the
// frame. False when the program is to end.
bool RenderFrame(NavDisplay& d);

// Keeps the program's copy of the flight plan for the route drawing (TheRouteCopy) and
// the side's per-second values, once a second; ends on `stop`.
void GetFlightPlanCopy(std::stop_token stop, const Side& side);

// The locks registered at start-up: "DBMutex" (station look-up and radio update) and
// "FltPlnMutex" (the program's flight-plan copy); null before.
common::ResourceHandle DatabaseLock();
common::ResourceHandle FlightPlanLock();

// Starts this program again with "-rx" and ends this copy. Every failure after which the
// display restarts ends here.
[[noreturn]] void Restart();

// The whole program; its exit code.
int Run(const Side& side, int argc, char** argv);

}  // namespace navigation
