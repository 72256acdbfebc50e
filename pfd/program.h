// The flight display program: start-up, the frame of each window with its pacing, the
// keys, and the thread that keeps a private copy of the aircraft profile.
#pragma once

#include "common/profilecopy.h"
#include "display/context.h"
#include "display/pacing.h"
#include "pfd/altitude.h"
#include "pfd/aoa.h"
#include "pfd/attitude.h"
#include "pfd/config.h"
#include "pfd/deviation.h"
#include "pfd/fma.h"
#include "pfd/heading.h"
#include "pfd/side.h"
#include "pfd/speed.h"
#include "pfd/standby.h"
#include "pfd/texture_set.h"
#include "platform/window/window.h"

namespace pfd {

// Starting near 20 frames a second keeps the first minute from running flat out while the
// 1 ms-a-second adjustment finds its level.
inline constexpr int kStartDelayMs = 40;

struct PfdWindow {
  display::WindowRecord rec;
  platform::window::WindowPtr handle;
  bool stencilDone = false;  // the mask shapes are written once, again after set-up
  bool ctrl = false;
  bool focused = false;  // has the keyboard
};

inline constexpr int kMaxMcpAltitude = 90000;
// The selected altitude after one Up (+100) or Down (-100) press, whole feet in 0..90000.
int SteppedMcpAltitude(double current, int step);

enum class KeyAction { None, Quit, Restart };
// One key of a window (virtual-key code, pressed or released). In normal mode Esc quits,
// Up and Down move the selected altitude, "M" switches this side's baro unit and F2
// enters set-up mode; in set-up mode F2 leaves it (Restart when the size changed) and the
// other keys move and size the window.
KeyAction HandleKey(const Side& side, PfdWindow& window, int key, bool down);

struct PfdDisplay {
  const Side* side = &kCaptain;
  PfdConfig config;
  bool reload = false;  // started with "-rx": no splash, no move hint
  PfdWindow main, standby;
  PfdTextures textures;
  AttitudeState attitude;
  AltitudeState altitude;
  IlsFlags ils;
  SpeedState speed;
  DeviationState deviation;
  AoaState aoa;
  HeadingState heading;
  FmaState fma;
  StandbyState standbyState;  // the standby window's own filters
  display::FramePacing pacing{.delayMs = kStartDelayMs};
  common::ProfileCopier profile;  // what the speed tape reads
};

// Writes the mask shapes into the window's stencil buffer (references 1..7).
void WriteStencilMasks(PfdWindow& window, const PfdTextures& t);
// One frame of each window, from the clear to the present (the pause is the caller's).
// `now` is in seconds on a steady clock.
void RenderMainFrame(PfdDisplay& d, double now);
void RenderStandbyFrame(PfdDisplay& d, double now);

// The whole program; its exit code.
int Run(const Side& side, int argc, char** argv);

}  // namespace pfd
