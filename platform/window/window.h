// The instrument displays' windows: borderless SDL windows at a fixed screen position that
// show a gfx::Target as it is, the keyboard and mouse input the programs react to (as the
// virtual-key codes they were written for), and a control channel through which tests and
// scripts type keys, click, take frame dumps and ask for the end.
//
// Without a display (or with QEL_HEADLESS set) everything runs headless: no SDL video at
// all, presents succeed and keep the frame, and input comes from the control channel only.
//
// Threads: SDL wants its video calls on one thread, so Init, Shutdown and every call that
// takes a Window, as well as PollEvent and WaitEvent, belong to the thread that called
// Init. PostQuit, QuitPosted and FeedControlLine may be called from any thread.
//
// Environment, read once by Init:
//   QEL_HEADLESS  non-empty and not "0": headless even when a display exists.
//   QEL_DUMP      "<frame>:<path.png>": the frame-th present (1-based, counted per window)
//                 is written as PNG; the second window created writes "<path>-1.png", the
//                 third "<path>-2.png" and so on.
//   QEL_CONTROL   path of the control FIFO (made, mode 0600, when missing). One command a
//                 line: "key <vk> down", "key <vk> up", "press <vk> [<n>]" (to the n-th
//                 window opened, 0 the first), "click <x> <y>" (on the first window),
//                 "text <path>" (a Text event carrying the path, for a program that writes
//                 what it shows as text),
//                 "dump <path.png>" (the first window's next presented frame; each other
//                 window's next one beside it, named as for QEL_DUMP), "quit". Lines are
//                 read by PollEvent and WaitEvent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/renderer.h"

namespace platform::window {

// Decides the mode (see above) and opens the control channel. Calling it again before
// Shutdown changes nothing. False when QEL_DUMP or QEL_CONTROL cannot be honoured (bad
// value, control path that is not a FIFO): the reason is logged and nothing is left
// initialised. A failing SDL start is not a failure: the run goes on headless.
bool Init();
// Destroys the SDL objects of windows still open (their WindowPtr may be dropped later),
// stops SDL, closes the control channel and removes a FIFO that Init made. Posted quits
// and queued control lines are forgotten.
void Shutdown();
// True unless SDL video is running (also before Init).
bool Headless();

struct Window;
struct WindowDeleter {
  void operator()(Window* w) const;
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

// Borderless window with its client area at (x, y), width x height. Null (and logged)
// for a size below 1x1 or when SDL cannot make the window or its surface.
WindowPtr CreateWindow(std::string_view title, int x, int y, int width, int height);
// Moves and resizes at run time; false for a size below 1x1.
bool MoveWindow(Window& w, int x, int y, int width, int height);
// Minimises the window to the desktop's task bar; false headless, where there is none.
bool MinimiseWindow(Window& w);

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
// The client area as SDL reports it; headless, the last size given.
Size ClientSize(const Window& w);
// SDL's id of the window (0 headless), for tools and tests that talk to SDL directly.
std::uint32_t SdlWindowId(const Window& w);

// Present results, in the form the display code checks them.
inline constexpr std::uint32_t kPresentOk = 0;
// The window is hidden or minimised: nothing drawn, the frame not counted. Not an error.
inline constexpr std::uint32_t kPresentOccluded = 0x087A0001;
// The target is empty or its pixel count does not match its size.
inline constexpr std::uint32_t kPresentInvalidCall = 0x887A0001;
// SDL failed to upload or show the frame, or the window's SDL objects are gone (Shutdown).
inline constexpr std::uint32_t kPresentDeviceRemoved = 0x887A0005;

// Shows the target stretched over the client area. The target's alpha is not used on
// screen. Counts the frame and writes the dumps that are due (the picture as shown: opaque,
// whatever the target's alpha).
std::uint32_t Present(Window& w, const gfx::Target& target);

// The last presented frame: read back from the window on screen (client-area size, alpha
// 255; on X from the server, so the window must be mapped and not covered) or, headless,
// the kept target (alpha kept). So compare only RGB across modes. False when nothing was
// presented yet or the read fails. After MoveWindow changes the size, present again
// before reading back.
bool ReadBackFrame(Window& w, gfx::Target& out);
// A headless window keeps a copy of each frame it presents for ReadBackFrame only from
// this call on: a program never reads its frames back, and the copy would cost it a
// whole frame's memory and a copy a frame. (On screen the display server holds it.)
void KeepFramesForReadBack(Window& w);

struct Event {
  enum class Kind { None, KeyDown, KeyUp, Click, FocusGained, FocusLost, Quit, Text };
  Kind kind = Kind::None;
  int key = 0;                     // virtual-key code (KeyDown, KeyUp)
  int x = 0, y = 0;                // client coordinates (Click)
  const Window* window = nullptr;  // null when the source names no open window
  std::string path;                // the path of a "text" command (Text)
};

// Next event without waiting. Order: a posted quit first, then control-channel commands,
// then SDL input. Auto-repeat gives further KeyDowns; only left-button presses are clicks;
// closing a window gives Quit for that window; keys without a virtual-key code are dropped.
bool PollEvent(Event& e);
// As PollEvent, waiting up to timeoutMs (below 0: without limit) for an event to come.
bool WaitEvent(Event& e, int timeoutMs);

// Any thread. The next PollEvent or WaitEvent returns Quit, once however often PostQuit
// was called before it; a WaitEvent that is blocked wakes up.
void PostQuit();
// Whether quit was asked for, by PostQuit or a "quit" control line, since Shutdown.
bool QuitPosted();

// Any thread. Hands one control-channel line (without its newline) to the window thread,
// as if read from the FIFO; it is acted on by the next PollEvent or WaitEvent. Lines over
// kMaxControlLine bytes and lines that are not a command are logged and dropped.
void FeedControlLine(std::string_view line);
inline constexpr std::size_t kMaxControlLine = 256;

// The virtual-key code of an SDL keycode, 0 for keys the programs have no code for.
int VirtualKeyFor(int sdlKeycode);

}  // namespace platform::window
