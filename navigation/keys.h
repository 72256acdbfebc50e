// The keyboard of the navigation display: the mode, range and map-option keys of a window
// in normal mode, and what its window procedure does with keys around them (Ctrl, set-up
// mode and the restart after it).
#pragma once

#include <cstdint>

#include "display/context.h"
#include "navigation/settings.h"
#include "navigation/side.h"
#include "navigation/window.h"

namespace navigation {

inline constexpr int kKeyCtrl = 17, kKeyEscape = 27, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
inline constexpr int kKeyF2 = 113;
inline constexpr int kModeCount = 8, kMaxRangeCode = 7;
// Left and Right show the mode they chose this long, whatever the mode variable says.
inline constexpr std::int64_t kModeHoldSeconds = 2;

enum class KeyAction { None, Quit, Restart };

// One key of a window in normal mode. `ctrl`: Ctrl is held; `now`: the wall-clock second.
KeyAction HandleNavKey(int key, display::WindowRecord& w, const Side& side, LocalMode& mode, bool ctrl,
                       std::int64_t now);

// One key event of a window (virtual-key code, pressed or released): Ctrl's flag, normal
// mode through HandleNavKey, set-up mode through the framework's handler. Leaving set-up
// with F2 redraws the stencil mask, and restarts when the set-up changed the window.
KeyAction NavKey(NavWindow& window, const Side& side, LocalMode& mode, int key, bool down, std::int64_t now);

}  // namespace navigation
