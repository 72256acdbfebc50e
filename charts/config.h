// The charts program's parameter file "QelMaps.cfg": pairs of words, a key and its value,
// both lower-cased before the test, "//" skipping the rest of its line. Without a file the
// window is 400 x 400 at 10,15 with the bezel on. The set-up mode moves and sizes the
// window from the keyboard and writes the new values back.
#pragma once

#include <string>
#include <string_view>

namespace charts {

inline constexpr std::string_view ParameterFileName = "QelMaps";
inline constexpr int ExitParameterFile = 50;

// A window smaller than this has no room for the set-up screen or the status bars; larger
// than the biggest frame the canvas makes, it could not be drawn at all.
inline constexpr int MinWindowSize = 200, MaxWindowSize = 8192;

// The keys the set-up mode takes besides digits and letters (virtual-key codes).
inline constexpr int KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40;
inline constexpr int KeyPlus = 187, KeyMinus = 189, KeyPadPlus = 107, KeyPadMinus = 109;
inline constexpr int KeyF2 = 113, KeyF3 = 114;

// "rot": the frame turned before it is shown.
inline constexpr int RotNone = 0, RotCcw = 1, RotCw = 2, RotInvert = 3;

struct Parameters {
  int WinX = 10, WinY = 15;
  int Width = 400, Height = 400;  // client area
  int Rot = RotNone;
  double Brightness = 1.0;  // 0.0..2.0; kept, not used for drawing
  bool Bezel = true;
  double HBasis = 0, WBasis = 0;
  int WidthMargin = 0, HeightMargin = 0;  // Width x WBasis, Height x HBasis
  std::string Ip, Mask;
  bool LogSelection = false;  // "debug mapselection"
  friend bool operator==(const Parameters&, const Parameters&) = default;
};

// Why a parameter file was refused: the message box's title and text ("Note" /
// "Invalid rot parameter: %s", "Input Error" / "Unknown symbol in paramter file: %s\n").
struct ParmError {
  std::string Title, Text;
};

// Reads the text of a parameter file into `p` (starting from its current values). False
// at the first refused pair, with `error` filled; the caller ends the program. A key
// without its value is refused ("Missing value in parameter file: %s\n", "Input Error").
// Sizes are held to MinWindowSize..MaxWindowSize, the bases to 0..1.
bool ParseParameters(std::string_view text, Parameters& p, ParmError& error);

// ReadParameters ("QelMaps"): the file through the library's parameter-file rule; no file
// leaves the defaults and is not an error. A refused file is printed, logged and shown,
// and false is returned: the caller raises "Parameter File Error", logs "Error in
// parameter file, exiting\n" and exits with ExitParameterFile.
bool ReadParameters(std::string_view name, Parameters& p);

// The new parameter file's text: `original` (may be empty) line by line with the values of
// "winx", "winy", "width", "height" and "bezel" replaced by the current ones, comments kept
// as "// %s\n" and other pairs as "%s %s\n"; any of the five the original lacks is added
// at the end (without an original, just the five lines). Empty when the original ends in a
// key without its value: such a file is not rewritten.
std::string ComposeParameters(std::string_view original, const Parameters& p);

// SaveParameters ("QelMaps"): writes "QelMaps-parmout.txt" and installs it through the library's
// rule. A failure shows "Unable to save parameter file: %s" (title "Error") and gives false.
bool SaveParameters(std::string_view name, const Parameters& p);

// Set-up mode: the step in pixels and the key trace.
struct SetupState {
  int Step = 1;  // 1..9
  bool KeyTrace = false;
};

enum class SetupAction { None, Move, Resize, Bezel, Trace, Save };

// One key in set-up mode (virtual-key codes: digits, arrows, A/D/W/S, plus and minus on
// the main keys and the keypad, B, Z, F3). Changes `p` or `s` and says what the window has
// to do; Save has already written the file (SaveParameters). With the trace on, each key
// first shows "KEY: %d\n" in a box titled "KEY".
SetupAction SetupKey(SetupState& s, Parameters& p, int key);

}  // namespace charts
