// The keys of the unit's face: where each pictured key lies in the window, which key a
// click falls on, and what the keys and the PC keyboard do to the scratchpad and the
// message line. The window thread calls all of it; tests call it without a window.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cdu/plan.h"

namespace cdu {

// ---- geometry

// A key's cell in client pixels. A click hits it when left < x < left + width and
// top < y < top + height.
struct KeyCell {
  int left = 0, top = 0, width = 0, height = 0;
};

// A block's click region in client pixels, bounds included.
struct Region {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr int kLineKeys = 12;
inline constexpr int kFunctionKeys = 15;
inline constexpr std::string_view kNumericLabels = "123456789.0Z";
// "b" is DEL, "d" is CLR, the blank is SP.
inline constexpr std::string_view kAlphaLabels = "ABCDEFGHIJKLMNOPQRSTUVWXYZ b/d";

// The cells and regions for one client size; built again whenever the size changes.
struct KeyLayout {
  int width = 0, height = 0;
  std::array<KeyCell, kLineKeys> line{};          // keys 1-12
  std::array<KeyCell, kFunctionKeys> function{};  // keys 1-15
  std::array<KeyCell, kNumericLabels.size()> numeric{};
  std::array<KeyCell, kAlphaLabels.size()> alpha{};
  Region alphaRegion, numericRegion, functionRegion, functionLowRegion, lineRegion, minimiseRegion;
};

KeyLayout BuildKeyLayout(int width, int height);

enum class KeyBlock : std::uint8_t { None, Line, Function, Numeric, Alpha, Minimise };

// What a click hit. Inside a block's region but on none of its cells, key is 0.
struct KeyHit {
  KeyBlock block = KeyBlock::None;
  int key = 0;     // line and function keys 1-based; pad keys 1-based in label order
  char label = 0;  // the pad key's character
};

KeyHit FindKey(const KeyLayout& layout, int x, int y);

// The face's rotation: 0 none, 1 "ccw", 2 "cw", 3 "invert".
inline constexpr int kRotNone = 0, kRotCcw = 1, kRotCw = 2, kRotInvert = 3;

struct ClickPoint {
  int x = 0, y = 0;
};

// The point of the upright face under a click on the turned face. The face is turned
// about the window's centre in the window's own proportions, so keys are found where the
// eye sees them. An unknown rotation is taken as none.
ClickPoint UnturnClick(int x, int y, int width, int height, int rot);

// The key under a click, with the face turned by `rot`.
KeyHit FindKeyTurned(const KeyLayout& layout, int x, int y, int rot);

// How the face is shown: turned by `rot`, then, as the display framework draws it, scaled
// about the centre by customSize when below 0.99 and shifted along the screen's x by
// customOffset (device units, 2 = the width) when below 0.5.
struct FaceView {
  int rot = kRotNone;
  float customSize = 1.0f, customOffset = 0.0f;
};

// The point of the turned face under a click on the scaled and shifted one. A size of 0
// or less shows no face: the point then lies outside the window.
ClickPoint UnscaleClick(int x, int y, int width, int height, float customSize, float customOffset);

// The key under a click on the face shown as `view` shows it.
KeyHit FindKeyOnFace(const KeyLayout& layout, int x, int y, const FaceView& view);

// ---- the scratchpad and the message line (at most kScratchpadChars, in plan.h)

// The pictured alpha pad's keys ("b" DEL, "d" CLR, anything else typed).
void ProcessAlphaKey(Unit& u, char c);
// The pictured numeric pad's keys: typed; the message stays.
void ProcessNumericKey(Unit& u, char c);
// The line the screen shows under the page: the message while there is one.
std::string_view ScratchpadLine(const Unit& u);

// PC keyboard virtual-key codes the unit answers.
inline constexpr int kVkBackspace = 8, kVkEscape = 27, kVkSpace = 32, kVkDelete = 46, kVkF2 = 113;

enum class KeyboardAction : std::uint8_t { None, Quit, SetupMode };

// A PC key in normal mode: letters and digits typed, space, Backspace (CLR), Delete
// (DEL); Esc and F2 are the window's to act on.
KeyboardAction ProcessKeyboard(Unit& u, int virtualKey);

// ---- function keys

enum class FunctionKeyAction : std::uint8_t { OpenPage, PrevPage, NextPage, Exec, Inop };

struct FunctionKeyChoice {
  FunctionKeyAction action = FunctionKeyAction::Inop;
  std::int32_t page = 0;  // the page OpenPage opens
};

// What function key `key` does; 0 and unknown keys are INOP.
FunctionKeyChoice ChooseFunctionKey(int key);

// A function key press: the message line emptied, the selected leg dropped unless the key
// turns pages, and "INOP" shown for a dead key. Returns the choice the page dispatcher
// carries out (Exec: ExecKey).
FunctionKeyChoice ProcessFunctionKey(Unit& u, int key);

// ---- clicks

// Empties the scratchpad and the message line of the process's unit, starts its plan
// afresh and returns the key layout for a client of width x height.
KeyLayout InitKeyLayout(int width, int height);

// What a click left for the window to finish.
struct ClickResult {
  KeyBlock block = KeyBlock::None;
  int key = 0;                 // Line: the key for the page dispatcher (0: none)
  FunctionKeyChoice function;  // Function: the choice for the page dispatcher
};

// A click on the face shown as `view`: pad keys are typed here, a function key is
// processed and its choice returned, a line key or the minimise corner returned. Clicks
// on a pad's gaps do nothing; a function key gap answers "INOP".
ClickResult ProcessMouseClick(Unit& u, const KeyLayout& layout, int x, int y, const FaceView& view);

}  // namespace cdu
