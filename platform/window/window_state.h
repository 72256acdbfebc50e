// Internal to platform_window: the one state struct both source files share.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace platform::window::detail {

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// x11_present.cpp: a window's frames put on its X window in bands (no window surface).
struct XPresenter;
struct XPresenterDeleter {
  void operator()(XPresenter* p) const;
};
using XPresenterPtr = std::unique_ptr<XPresenter, XPresenterDeleter>;
// Null when the window is not an X window or its visual is one SDL cannot convert to.
XPresenterPtr MakeXPresenter(SDL_Window* sdlWindow);
// Shows the target on the window's width x height, stretched when the sizes differ, and
// waits for the server to have it. False on failure.
bool XPresent(XPresenter& p, const gfx::Target& t, int width, int height);
// Reads width x height of the window as the server holds it; false when it cannot.
bool XReadBack(XPresenter& p, int width, int height, gfx::Target& out);
// Once SDL is on X: a lost connection to the X server ends the program plainly (a line on
// stderr, exit 1). Xlib's own way out is exit(), whose static destructors meet the
// program's threads still running and abort it.
void EndOnDisplayLoss();

}  // namespace platform::window::detail

namespace platform::window {

struct Window {
  int index = 0;  // creation order since Init; names the window's dump file
  int x = 0, y = 0, width = 0, height = 0;
  // Frames go to the display server without a further copy of the frame: on X through
  // `x` a band at a time, elsewhere through the window's surface (no renderer, no texture).
  std::unique_ptr<SDL_Window, detail::SdlWindowDeleter> sdlWindow;
  detail::XPresenterPtr onX;  // after sdlWindow: let go before the window and its connection
  std::uint32_t sdlId = 0;
  bool headless = true;
  bool closed = false;             // Shutdown took its SDL objects
  bool failureLogged = false;      // one log line per window, not one per frame
  int frames = 0;                  // presented frames
  bool keepFrames = false;         // headless: keep each presented frame (KeepFramesForReadBack)
  gfx::Target kept;                // headless: the last presented frame, when kept
  std::vector<std::string> dumps;  // a "dump" command's copy for this window's next frame
};

}  // namespace platform::window

namespace platform::window::detail {

struct State {
  // ---- any thread, under `mutex`
  std::mutex mutex;
  std::vector<std::string> fedLines;
  int wakeFd = -1;          // eventfd that wakes a headless WaitEvent
  bool sdlRunning = false;  // written by the window thread under the mutex
  std::uint32_t wakeEventType = 0;
  // ---- any thread, lock-free
  std::atomic<bool> quitPending{false};  // a PostQuit not yet returned as an event
  std::atomic<bool> quitPosted{false};

  // ---- window thread only
  bool initialised = false;
  bool headless = true;
  int controlFd = -1;      // read end of the control FIFO
  int controlKeepFd = -1;  // our own write end: writers closing never leave us at EOF
  std::string controlPath;
  bool controlCreated = false;
  std::string partialLine;  // FIFO bytes after the last newline
  bool discardingLine = false;
  std::deque<Event> events;  // from control lines, not yet returned
  int dumpFrame = 0;         // QEL_DUMP; 0: none
  std::string dumpPath;
  std::vector<std::string> pendingDumps;  // "dump" commands for the next frame
  std::vector<Window*> windows;           // open, in creation order
  int windowsCreated = 0;
};

// Made on first use and never destroyed: PostQuit may come from a thread that outlives
// static destruction.
State& GetState();

// events.cpp: closes the control channel and forgets queued input (Shutdown).
void CloseControl(State& s);
// events.cpp: opens the control channel for QEL_CONTROL; false (logged) on failure.
bool OpenControl(State& s, const std::string& path);

}  // namespace platform::window::detail
