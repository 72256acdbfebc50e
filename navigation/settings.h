// What the navigation display keeps between frames outside the pages: the settings of its
// parameter files, the mode chosen by key, and the frame pacing.
#pragma once

#include <cstdint>
#include <string>

namespace navigation {

// From the parameter files; everything starts off.
struct NdSettings {
  bool standby = false;  // main file: open the standby compass window
  bool showKnobs = false;
  bool showData = false;  // map symbols in expanded VOR and APP too
  bool smoothing = false;
  bool sound = false;
  bool debugTraffic = false;
  bool debugConsole = false;
  bool debugFrames = false;  // log the frames and the drawing time they take, every 10 s
  int syncInterval = 0;
  int swapFlags = 0;
  bool showAltDelta = false;
  bool showLocCentre = false;
  std::string ip, mask;
};

// The mode last chosen by key, and the wall-clock second until which it overrides the
// mode variable (Left and Right hold it 2 s; the number keys do not).
struct LocalMode {
  int mode = 0;
  std::int64_t overrideUntil = 0;
};

// 18 to 22 frames a second, held by a pause that moves 1 ms a second.
struct FramePacing {
  int frames = 0;              // counted in the current wall-clock second
  std::int64_t second = 0;     // the second being counted
  double framesPerSecond = 0;  // of the last whole second; the filters divide by it + 1
  double delayMs = 0;
};

}  // namespace navigation
