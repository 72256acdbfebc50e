// The engine display program `gaugewall`: start-up in its fixed order, the paced frame
// loop, the keys, and the thread that keeps the copy of the aircraft profile.
#pragma once

#include <cstdint>

#include "common/profilecopy.h"
#include "display/context.h"
#include "display/pacing.h"
#include "engine/config.h"
#include "engine/eicas.h"
#include "platform/window/window.h"

namespace engine {

// How the engine display shows up on the network and on the machine.
inline constexpr std::int16_t kNodeId = 16;
inline constexpr std::uint16_t kMonitorPort = 9025;
inline constexpr const char* kWindowClass = "Gaugewall";  // one copy of it runs on a machine
inline constexpr const char* kTitle = "EICAS Main";
inline constexpr const char* kLogFile = "Gaugewall.log";
inline constexpr const char* kPack = "gaugewall.dat";
inline constexpr int kVersionMajor = 1, kVersionMinor = 150430;

// The window before the parameter file is read.
inline constexpr int kStartX = 100, kStartY = 100, kStartSize = 650;
// A frame takes a few ms: starting the pause here puts the first seconds near 20 frames
// a second while the 1 ms-a-second adjustment finds its level.
inline constexpr int kStartDelayMs = 15;

// Start-up stops and their exit codes.
inline constexpr int kExitParameterFile = 10, kExitWindow = 112, kExitPack = 848, kExitFonts = 777;
// Direct3D that cannot be started ends the program with this code, not with 0: the launcher
// and the log must not take a display that never showed for one that quit as asked.
inline constexpr int kExitGraphics = 11;

struct GaugeDisplay {
  EicasConfig config;
  bool reload = false;  // started with "-rx": no splash, no move hint
  display::WindowRecord rec;
  platform::window::WindowPtr handle;
  platform::window::Size clientSize;  // as last read from the window
  bool ctrl = false;                  // Ctrl held
  bool focused = false;               // the window has the keyboard
  display::FramePacing pacing{.delayMs = kStartDelayMs};
  common::ProfileCopier profile;  // ProfileId -1 until the first copy
  EicasState state;               // its textures found at start-up
};

enum class KeyAction { None, Quit, Restart };
// One key (virtual-key code, pressed or released). Ctrl is tracked in both modes. In normal
// mode Esc quits, G moves the gear lever, F2 enters set-up mode, F6 and F7 ask the hub for
// an engine display page (1 and 3 with Ctrl held, else 2 and 4). In set-up mode F2 leaves it
// (Restart when the set-up moved or resized the window); the other keys move and size it.
KeyAction HandleKey(GaugeDisplay& d, int key, bool down);

// What the frames' state takes from the program once, after the textures are found.
void InitFrameState(GaugeDisplay& d);

// The window's client area may have changed: its size is read again and the splash is due
// again.
void OnResize(GaugeDisplay& d);

// One frame from the clear to the present, at `now` seconds of a steady clock.
void DrawFrame(GaugeDisplay& d, double now);

// The frame's pause (answering input meanwhile), then the frame. False when the program is
// to end.
bool RenderFrame(GaugeDisplay& d, int argc, char** argv);

// The whole program; its exit code.
int Run(int argc, char** argv);

}  // namespace engine
