#include "platform/window/window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/log.h"
#include "platform/window/window_state.h"

namespace platform::window {

namespace detail {

State& GetState() {
  static State* const state = new State;
  return *state;
}

}  // namespace detail

namespace {

using detail::GetState;
using detail::State;

// gfx packs r in bits 0-7 up to a in bits 24-31 of a 32-bit word: that is SDL's ABGR8888
// whatever the byte order (RGBA32 on little-endian machines).
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ABGR8888;

bool IsSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool WantsHeadless() {
  const char* forced = std::getenv("QEL_HEADLESS");
  if (forced && *forced && std::string_view(forced) != "0") return true;
  return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

// "<frame>:<path>", frame from 1.
bool ParseDump(std::string_view value, int& frame, std::string& path) {
  const auto colon = value.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view number = value.substr(0, colon);
  const char* end = number.data() + number.size();
  const auto [p, ec] = std::from_chars(number.data(), end, frame);
  if (ec != std::errc() || p != end || frame < 1) return false;
  path = value.substr(colon + 1);
  return !path.empty();
}

// The first window writes `path`; window n writes "-n" before the ".png".
std::string DumpPathFor(const std::string& path, int index) {
  if (index == 0) return path;
  constexpr std::string_view kPng = ".png";
  const bool png = path.size() > kPng.size() && path.ends_with(kPng);
  std::string out = png ? path.substr(0, path.size() - kPng.size()) : path;
  out += '-';
  out += std::to_string(index);
  if (png) out += kPng;
  return out;
}

void WriteDump(const gfx::Target& t, int frame, const std::string& path) {
  // The picture as the screen shows it: the target's alpha is not part of it. Written
  // beside its place and renamed into it, so a reader finds the whole picture or none (or
  // the one before).
  const std::string staged = path + "." + std::to_string(getpid()) + ".tmp";
  const bool written = gfx::WritePng(t, staged, true) && std::rename(staged.c_str(), path.c_str()) == 0;
  if (!written) std::remove(staged.c_str());
  if (written) {
    common::WriteLogF("Present() - frame %d written to %s\n", frame, path.c_str());
  } else {
    common::WriteLogF("Present() - frame %d could not be written to %s\n", frame, path.c_str());
  }
}

// A "dump" command writes the first window's next frame to its path and every other
// window's next frame after that beside it ("-n" before ".png").
void WriteDueDumps(State& s, Window& w, const gfx::Target& t) {
  if (s.dumpFrame == w.frames) WriteDump(t, w.frames, DumpPathFor(s.dumpPath, w.index));
  for (const std::string& path : std::exchange(w.dumps, {})) WriteDump(t, w.frames, path);
  if (s.pendingDumps.empty() || s.windows.empty() || s.windows.front() != &w) return;
  for (const std::string& path : s.pendingDumps) {
    WriteDump(t, w.frames, path);
    for (Window* other : s.windows)
      if (other != &w) other->dumps.push_back(DumpPathFor(path, other->index));
  }
  s.pendingDumps.clear();
}

// SDL's hints for this program; SDL_Quit clears them, so each start sets them again.
void SetSdlHints(const std::string& drivers) {
  // Signals belong to the program (its shutdown path), and behave as they do headless.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window's close request already gives Quit; SDL's extra one would be a second.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The first click on an instrument that lacks focus is a click too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  // The window surface goes to the display server as is, not through a GL texture: no GL
  // driver underneath, the same path on Xvfb as on a desktop, and the surface that
  // ReadBackFrame reads is what the server was sent.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

void StartSdl(State& s) {
  // Only drivers that put windows on a screen: left to itself SDL ends up on its offscreen
  // driver when the display cannot be reached. SDL_VIDEODRIVER set by hand still wins.
  std::string drivers = IsSet("DISPLAY") ? "x11" : "";
  if (IsSet("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  // A display server that is there but refuses a connection for a moment (busy, still
  // starting, as at a cockpit's boot) is asked again before the program goes headless for good.
  int attempts = drivers.empty() ? 1 : 10;
  for (;;) {
    SetSdlHints(drivers);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) break;
    if (--attempts == 0) {
      common::WriteLogF("Init() - SDL video unavailable: %s\n", SDL_GetError());
      SDL_Quit();
      return;
    }
    SDL_Quit();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11")
    detail::EndOnDisplayLoss();
  const Uint32 wake = SDL_RegisterEvents(1);
  std::lock_guard lock(s.mutex);
  s.wakeEventType = wake == Uint32(-1) ? Uint32(SDL_USEREVENT) : wake;
  s.sdlRunning = true;
  s.headless = false;
}

bool Fail(Window& w, const char* what) {
  if (!w.failureLogged) {
    common::WriteLogF("Present() - SDL %s failed: %s\n", what, SDL_GetError());
    w.failureLogged = true;
  }
  return false;
}

bool Show(Window& w, const gfx::Target& t) {
  if (w.onX) {
    Size size;
    SDL_GetWindowSize(w.sdlWindow.get(), &size.width, &size.height);
    return detail::XPresent(*w.onX, t, size.width, size.height) || Fail(w, "X image put");
  }
  SDL_Surface* screen = SDL_GetWindowSurface(w.sdlWindow.get());
  if (screen == nullptr) return Fail(w, "window surface");
  // The target's alpha is the instruments' bookkeeping (blend states write it): the
  // screen shows the colour as is.
  if (screen->w == t.width && screen->h == t.height) {
    if (SDL_ConvertPixels(t.width, t.height, kPixelFormat, t.pixels.data(), t.width * 4, screen->format->format,
                          screen->pixels, screen->pitch) != 0)
      return Fail(w, "copy");
  } else {
    // A window of another size than the frame (just resized) shows it stretched.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> frame(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(t.pixels.data()), t.width, t.height, 32,
                                           t.width * 4, kPixelFormat),
        SDL_FreeSurface);
    if (!frame || SDL_SetSurfaceBlendMode(frame.get(), SDL_BLENDMODE_NONE) != 0 ||
        SDL_BlitScaled(frame.get(), nullptr, screen, nullptr) != 0)
      return Fail(w, "copy");
  }
  if (SDL_UpdateWindowSurface(w.sdlWindow.get()) != 0) return Fail(w, "update");
  return true;
}

}  // namespace

bool Init() {
  State& s = GetState();
  if (s.initialised) return true;

  int dumpFrame = 0;
  std::string dumpPath;
  if (const char* dump = std::getenv("QEL_DUMP"); dump && *dump && !ParseDump(dump, dumpFrame, dumpPath)) {
    common::WriteLogF("Init() - bad QEL_DUMP value (want <frame>:<path.png>): %s\n", dump);
    return false;
  }
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    common::WriteLog("Init() - no wake-up descriptor\n");
    return false;
  }
  if (const char* control = std::getenv("QEL_CONTROL"); control && *control && !OpenControl(s, control)) {
    close(wake);
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
    s.wakeFd = wake;
  }
  s.headless = true;
  if (!WantsHeadless()) StartSdl(s);
  s.dumpFrame = dumpFrame;
  s.dumpPath = dumpPath;
  s.windowsCreated = 0;
  s.initialised = true;
  return true;
}

void Shutdown() {
  State& s = GetState();
  for (Window* w : s.windows) {
    w->onX.reset();
    w->sdlWindow.reset();
    w->sdlId = 0;
    w->closed = true;
  }
  s.windows.clear();
  detail::CloseControl(s);
  bool sdl = false;
  {
    std::lock_guard lock(s.mutex);
    sdl = s.sdlRunning;
    s.sdlRunning = false;
    s.fedLines.clear();
    if (s.wakeFd >= 0) close(s.wakeFd);
    s.wakeFd = -1;
  }
  if (sdl) SDL_Quit();
  s.quitPending = false;
  s.quitPosted = false;
  s.events.clear();
  s.pendingDumps.clear();
  s.dumpFrame = 0;
  s.dumpPath.clear();
  s.headless = true;
  s.initialised = false;
}

bool Headless() { return GetState().headless; }

void WindowDeleter::operator()(Window* w) const {
  std::erase(GetState().windows, w);
  delete w;
}

WindowPtr CreateWindow(std::string_view title, int x, int y, int width, int height) {
  constexpr int kMaxSide = 8192;  // wider than any screen a cockpit spans; as the programs hold their sizes
  State& s = GetState();
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    common::WriteLogF("CreateWindow() - bad size %dx%d\n", width, height);
    return nullptr;
  }
  WindowPtr w(new Window);
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  w->headless = s.headless;
  if (!s.headless) {
    const std::string name(title);
    w->sdlWindow.reset(SDL_CreateWindow(name.c_str(), x, y, width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN));
    if (!w->sdlWindow) {
      common::WriteLogF("CreateWindow() - SDL window failed: %s\n", SDL_GetError());
      return nullptr;
    }
    // On X the frames go through Xlib; elsewhere through the window surface, which keeps
    // the shown frame where ReadBackFrame finds it.
    w->onX = detail::MakeXPresenter(w->sdlWindow.get());
    if (!w->onX && SDL_GetWindowSurface(w->sdlWindow.get()) == nullptr) {
      common::WriteLogF("CreateWindow() - SDL window surface failed: %s\n", SDL_GetError());
      return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdlWindow.get());
  }
  w->index = s.windowsCreated++;
  s.windows.push_back(w.get());
  return w;
}

bool MoveWindow(Window& w, int x, int y, int width, int height) {
  if (width < 1 || height < 1) return false;
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  if (w.sdlWindow) {
    SDL_SetWindowPosition(w.sdlWindow.get(), x, y);
    SDL_SetWindowSize(w.sdlWindow.get(), width, height);
  }
  return true;
}

bool MinimiseWindow(Window& w) {
  if (!w.sdlWindow) return false;
  SDL_MinimizeWindow(w.sdlWindow.get());
  return true;
}

Size ClientSize(const Window& w) {
  if (!w.sdlWindow) return {w.width, w.height};
  Size size;
  SDL_GetWindowSize(w.sdlWindow.get(), &size.width, &size.height);
  return size;
}

std::uint32_t SdlWindowId(const Window& w) { return w.sdlId; }

std::uint32_t Present(Window& w, const gfx::Target& t) {
  if (t.width < 1 || t.height < 1 || t.pixels.size() != std::size_t(t.width) * std::size_t(t.height)) {
    return kPresentInvalidCall;
  }
  if (w.closed) return kPresentDeviceRemoved;
  if (w.headless) {
    if (w.keepFrames) {
      w.kept.width = t.width;
      w.kept.height = t.height;
      w.kept.pixels.assign(t.pixels.begin(), t.pixels.end());
    }
  } else {
    if (SDL_GetWindowFlags(w.sdlWindow.get()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
      return kPresentOccluded;
    }
    if (!Show(w, t)) return kPresentDeviceRemoved;
  }
  ++w.frames;
  WriteDueDumps(GetState(), w, t);
  return kPresentOk;
}

void KeepFramesForReadBack(Window& w) { w.keepFrames = true; }

bool ReadBackFrame(Window& w, gfx::Target& out) {
  if (w.frames == 0 || w.closed) return false;
  if (w.headless) {
    if (w.kept.pixels.empty()) return false;
    out = w.kept;
    return true;
  }
  if (w.onX) {
    const Size size = ClientSize(w);
    return detail::XReadBack(*w.onX, size.width, size.height, out);
  }
  SDL_Surface* screen = SDL_GetWindowSurface(w.sdlWindow.get());
  if (screen == nullptr || screen->w < 1 || screen->h < 1) return false;
  const int width = screen->w, height = screen->h;
  out.width = width;
  out.height = height;
  out.pixels.assign(std::size_t(width) * std::size_t(height), 0);
  if (SDL_ConvertPixels(width, height, screen->format->format, screen->pixels, screen->pitch, kPixelFormat,
                        out.pixels.data(), width * 4) != 0) {
    common::WriteLogF("ReadBackFrame() - SDL read failed: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace platform::window
