// The flight display program: start-up, the frame of each window with its pacing, the
// keys, and the thread that keeps a private copy of the aircraft profile.
#pragma once

#include <ctime>
#include <mutex>
#include <thread>

#include "common/records.h"
#include "display/context.h"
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

// The frame rate is held between these by a pause that grows or shrinks by 1 ms a second.
inline constexpr int kMinFramesPerSecond = 18, kMaxFramesPerSecond = 22;

struct FramePacing {
  int frames = 0;           // counted in the current wall-clock second
  int framesPerSecond = 0;  // of the last whole second
  // A frame takes a few ms: starting near 20 fps keeps the first minute from running
  // flat out while the 1 ms-a-second adjustment finds its level.
  int delayMs = 40;
  std::time_t second = 0;
};
// Counts one frame at wall-clock second `now`; the pause this frame waits, in ms.
int PaceFrame(FramePacing& p, std::time_t now);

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

// Keeps the private copy of the aircraft profile the speed tape reads, refreshed every
// second by a thread of its own. The copy is locked: the frame reads it while the thread
// writes it.
class ProfileCopier {
 public:
  ProfileCopier();
  // Starts the thread; it ends with the object.
  void Start();
  // One refresh; false (the copy unchanged) when the node library's lock could not be had.
  bool CopyNow();
  common::AircraftProfile Profile() const;
  int LastProfileId() const;

 private:
  mutable std::mutex mutex_;
  common::AircraftProfile copy_{};
  int lastProfileId_ = -1;
  std::jthread thread_;
};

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
  FramePacing pacing;
  ProfileCopier profile;  // what the speed tape reads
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
