// The cockpit clock: its parameter file, the time it shows (simulator or local), the
// elapsed counter, the status word, one frame of drawing and its keys.
#pragma once

#include <string>

#include "display/context.h"

namespace clockapp {

// The start values before the file is read; a file that lacks a key leaves its value.
struct ClockConfig {
  int x = 100, y = 100, width = 400, height = 400;
  bool bezel = true;
  int rot = 0;  // 0 none, 1 ccw, 2 cw, 3 invert
  float customSize = 1.0f, customOffset = 0.0f;
  std::string ip, mask;
  bool fileFound = false;
};

// Reads "Timepiece.cfg" into `config`. Without a file the window goes to (10, 15). False,
// after its message box, on a bad "rot" or "debug" value.
bool ReadClockConfig(ClockConfig& config);

struct ClockState {
  int mode = 1;  // 1 normal, 2 set-up
  int elapsedHours = 0, elapsedMinutes = 0, elapsedSeconds = 0;
  int hour = 0, minute = 0, second = 0;
  int lastSimMinute = -1;
  bool reload = false;
};

// One second of the elapsed counter: seconds, minutes and hours roll over; 24 h is 0.
void AdvanceElapsed(ClockState& s);

// Sets hour, minute and second for this frame. In simulator time the minutes of the day
// come from the simulator (taken modulo a day) and the seconds are counted here.
void UpdateShownTime(ClockState& s, bool simTime, int simMinutes, int localHour, int localMinute, int localSecond);

// "NO COM", "NO INT", "NO SIM" or null when the link is complete.
const char* StatusWord(bool connected, int interfaceConnected, int simConnected);

struct ClockTextures {
  int bezel = -1, face = -1, parts = -1, faceLocal = -1;
};
// Finds the four textures; 0, or -1..-4 for the first missing one.
int InitTextureIndexes(ClockTextures& t);

// One frame into the window's context (not presented). Battery or avionics off: nothing.
void DrawClockFrame(display::WindowRecord& w, ClockState& s, const ClockTextures& t);

// What a key did in normal mode.
enum class KeyResult { None, Quit, EnterSetup };
KeyResult NormalModeKey(int key);

}  // namespace clockapp
