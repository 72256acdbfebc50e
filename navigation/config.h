// The navigation display's parameter files: the main window's and, when the main file
// enables it, the standby window's. Both take the same keywords, but for a few that
// belong to one window only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "display/context.h"
#include "navigation/settings.h"
#include "navigation/window.h"

namespace navigation {

// The words of a parameter file, one at a time, each cut at kMaxToken characters.
inline constexpr std::size_t kMaxToken = 100;
// A comment is kept up to this many characters.
inline constexpr std::size_t kMaxCommentText = 99;
// The address texts of the network settings.
inline constexpr std::size_t kMaxAddressText = 511;

struct ParmTokens {
  std::string_view text;
  std::size_t at = 0;
  // The next blank-separated word, across line ends; false at the end of the text.
  bool Next(std::string& token);
  // What is left of the current line, without its line end.
  std::string RestOfLine();
};

// Skips the value after a keyword: true when there was one.
bool SkipParameter(ParmTokens& in);

// Reads "<w.parmFile>.cfg" into the record (position, size, bezel) and `s`. Without a
// file the window goes to (10, 15) at 400 x 400 with its bezel. An unknown keyword is
// reported and reading goes on. Always 0.
int ReadParmFile(display::WindowRecord& w, WindowKind kind, NdSettings& s);

// Writes the file again with the record's place and size and the settings the set-up
// can change, keeping the other lines and comments in their order; 0, or -1 (nothing
// replaced) when the file cannot be written or a keyword lacks its value.
int WriteParmFile(const display::WindowRecord& w, WindowKind kind, const NdSettings& s);

}  // namespace navigation
