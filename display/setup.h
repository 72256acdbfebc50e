// Set-up mode (move and resize a window with keys, save the place into the parameter
// file), the start-up status lines, the version splash and the move hint.
#pragma once

#include <functional>
#include <string_view>

#include "display/context.h"

namespace display {

struct SetupState {
  int step = 5;          // pixels per key press
  bool moved = false;    // position or bezel changed since the last save
  bool resized = false;  // size changed since the last save
  bool restart = false;  // leaving set-up must restart the program
  bool keyDisplay = false;
};
SetupState& SetupModeState();

// Whole seconds of the wall clock; tests may put their own clock in.
std::function<long()>& SetupClock();

inline constexpr int kMinWindowSize = 50;  // "-" stops here: a window never shrinks to nothing

// A start-up progress line in the client area at (20, y), blue on black, before the
// device is up (drawn with a small built-in font; nothing happens without a window).
void ShowStatusLine(platform::window::Window* window, int y, std::string_view text);
// Lets go of the window's start-up picture: the frames have taken over the window.
void DropStatusScreen(platform::window::Window* window);

void SetupKeyHandler(WindowRecord& w, int key);
void DrawSetupScreen(const WindowRecord& w);
bool DrawSplash(WindowRecord& w);
bool DrawSplashBold(WindowRecord& w);
bool DrawMoveHint(WindowRecord& w);
bool DrawMoveHintLarge(WindowRecord& w);
// The start of a display program: one copy per window class runs on a machine (a second
// copy adds "ExitCode: 777" to the running one's log and ends; a reload waits up to 5 s
// for the copy that started it to let go), and its log is opened, or continued with
// "This is a reload" by a copy started with "-rx" so that the log tells why. A program whose
// start line comes before that line gives it as `startLine`.
void OpenDisplayLog(std::string_view windowClass, const char* logFile, bool reload, std::string_view startLine = {});

// Saves position, size and bezel into w.parmFile; 0 on success, -1 on failure.
int WriteParmFile(const WindowRecord& w);
// What F3 saves with: WriteParmFile unless a program whose files hold more puts its own in.
std::function<int(const WindowRecord&)>& ParmFileWriter();

}  // namespace display
