// The flight display's parameter files: the main window's and, when the main file asks
// for a standby window, the standby window's. Both take the same keywords.
#pragma once

#include <string>
#include <string_view>

#include "display/context.h"

namespace pfd {

struct PfdConfig {
  int standbyMode = 0;      // 0 none, 1 "mode1", 2 "mode2"
  int rot = 0;              // 0 upright, 1 "ccw", 2 "cw", 3 "invert"
  float brightness = 1.0f;  // 0..2
  bool debugConsole = false, debugAttitude = false, debugSyslog = false;
  std::string ip, mask;
};

// Reads "<name>.cfg" (the parameter-file folder rule applies): position, size and bezel
// into `w`, everything else into `config`. Without a file the window gets the stand-in
// place (10, 15) and size 400 x 400 and the read succeeds. False, after its message box,
// on a bad "rot" or "debug" value or an unknown keyword.
bool ReadParmFile(std::string_view name, display::WindowRecord& w, PfdConfig& config);

}  // namespace pfd
