// The engine display's parameter file "Gaugewall.cfg": pairs of words, keyword and value,
// both read in lower case; "//" starts a comment to the end of its line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "display/context.h"

namespace engine {

inline constexpr const char* kParmFile = "Gaugewall";  // named without ".cfg"

// A word longer than this is cut to it; the rest of the word is dropped.
inline constexpr std::size_t kMaxWord = 299;

struct EicasConfig {
  int rot = 0;  // 0 upright, 1 "ccw", 2 "cw", 3 "invert"
  float brightness = 1.0f;
  float customSize = 1.0f, customOffset = 0.0f;
  bool debugProfileId = false;  // the profile id always shown
  bool debugConsole = false;
  std::string ip, mask;
};

// Reads the words of a parameter file: position, size and bezel into `w`, the rest into
// `config`. False, after its message box, on a bad "rot" or "debug" value; unknown
// keywords are skipped with their value.
bool ReadParmText(std::string_view text, display::WindowRecord& w, EicasConfig& config);

// Reads "Gaugewall.cfg" (the parameter-file folder rule applies). Without a file the window
// goes to (10, 15) at 400 x 400 with its bezel, and the read succeeds.
bool ReadParmFile(display::WindowRecord& w, EicasConfig& config);

}  // namespace engine
