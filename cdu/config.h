// The routepad's parameter file "QelRoutepad.cfg": pairs of words, keyword and value, both
// read in lower case; "//" starts a comment to the end of its line. Set-up mode saves the
// window's place, size and bezel back into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "display/context.h"

namespace cdu {

inline constexpr const char* kParmFile = "QelRoutepad";  // named without ".cfg"

// A word longer than this is cut to it; the rest of the word is dropped.
inline constexpr std::size_t kMaxWord = 200;

struct RoutepadConfig {
  int rot = 0;  // 0 upright, 1 "ccw", 2 "cw", 3 "invert"
  float customSize = 1.0f, customOffset = 0.0f;
  bool debugProfileId = false;
  bool debugConsole = false;
  std::string ip, mask;  // the node's own address and mask
};

// Reads the words of a parameter file: position, size and bezel into `w`, the rest into
// `config`. False, after its message box, on a bad "rot" or "debug" value; unknown
// keywords are skipped with their value.
bool ReadParmText(std::string_view text, display::WindowRecord& w, RoutepadConfig& config);

// Reads "QelRoutepad.cfg" (the parameter-file folder rule applies). Without a file the
// window goes to (10, 15) at 679 x 1150 without its bezel, and the read succeeds.
bool ReadParameterFile(display::WindowRecord& w, RoutepadConfig& config);

// The face keeps its proportions: the window's width follows from its height (1150 gives
// 790, 400 gives 275).
int WidthFromHeight(int height);

// Writes the window's place, size and bezel into "QelRoutepad.cfg", keeping its other
// lines; 0, or -1 with the file left as it was.
int SaveParameterFile(const display::WindowRecord& w);

}  // namespace cdu
