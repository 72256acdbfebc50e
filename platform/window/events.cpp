// Input: SDL events mapped to what the programs expect, the control channel, and the
// quit that any thread may post.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/window/window.h"
#include "platform/window/window_state.h"

namespace platform::window {

namespace {

using detail::GetState;
using detail::State;

// ------------------------------------------------------------------ key table

struct KeyCode {
  SDL_Keycode sdl;
  int vk;
};

// Runs of SDL keycodes that map onto runs of virtual keys.
struct KeyRun {
  SDL_Keycode first, last;
  int vk;
};

// VirtualKeyFor adds a key's distance from `first` to `vk`; for example SDLK_q gives 65 + 16 = 81,
// and SDLK_F12 gives 112 + 11 = 123.
constexpr KeyRun kKeyRuns[] = {
    {SDLK_a, SDLK_z, 65},        // letters: the upper-case code whatever the shift state
    {SDLK_0, SDLK_9, 48},        // top-row digits
    {SDLK_KP_1, SDLK_KP_9, 97},  // keypad digits (keypad 0 is below: SDL puts it after 9)
    {SDLK_F1, SDLK_F12, 112},
};
// These asserts check that each run is contiguous in SDL's numbering, which the offset arithmetic
// in VirtualKeyFor relies on.
static_assert(SDLK_z - SDLK_a == 25 && SDLK_9 - SDLK_0 == 9);
static_assert(SDLK_KP_9 - SDLK_KP_1 == 8 && SDLK_F12 - SDLK_F1 == 11);

// Single codes are searched only after no run matched. Left and right Shift share one code, and so
// do left and right Ctrl.
constexpr KeyCode kKeyCodes[] = {
    {SDLK_KP_0, 96},      {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},     {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},  // one Enter code for both keys, as the programs expect
    {SDLK_LSHIFT, 16},    {SDLK_RSHIFT, 16},   {SDLK_LCTRL, 17},  {SDLK_RCTRL, 17},
    {SDLK_ESCAPE, 27},    {SDLK_SPACE, 32},    {SDLK_LEFT, 37},   {SDLK_UP, 38},
    {SDLK_RIGHT, 39},     {SDLK_DOWN, 40},     {SDLK_DELETE, 46}, {SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, 109}, {SDLK_EQUALS, 187},  {SDLK_COMMA, 188}, {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190},   {SDLK_SLASH, 191},
};

// ------------------------------------------------------------------ control lines

constexpr int kMaxVirtualKey = 254;

// Lines go to the log with anything unprintable shown as '?'.
void LogBadLine(std::string_view line, bool overLong) {
  // An over-long line is cut to its first 64 bytes before it is logged.
  std::string shown(line.substr(0, overLong ? 64 : line.size()));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  if (overLong) shown += "... (over " + std::to_string(kMaxControlLine) + " bytes)";
  common::WriteLogF("PollEvent() - bad control line: %s\n", shown.c_str());
}

// Splits on spaces and tabs only. Runs of blanks produce no empty words, so a blank line gives an
// empty vector; each word is a view into `line`.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// from_chars rejects leading blanks and '+'. Requiring `p == end` rejects trailing text, so "0x41"
// fails after parsing the 0. Values that do not fit in int return result_out_of_range and fail
// too.
std::optional<int> Number(std::string_view word, int low, int high) {
  int value = 0;
  const char* end = word.data() + word.size();
  const auto [p, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || p != end || value < low || value > high) return std::nullopt;
  return value;
}

Event KeyEvent(Event::Kind kind, int vk) {
  Event e;
  e.kind = kind;
  e.key = vk;
  return e;
}

// Queues the events of one command; false when the line is not one.
bool ParseCommand(State& s, std::string_view line) {
  // HandleLine calls this only for lines with at least one word, so w[0] exists.
  const std::vector<std::string_view> w = Words(line);
  const std::string_view verb = w[0];
  // Exactly three words are required, so "key 65" and "key 65 down now" are both refused.
  if (verb == "key" && w.size() == 3) {
    const auto vk = Number(w[1], 1, kMaxVirtualKey);
    if (!vk || (w[2] != "down" && w[2] != "up")) return false;
    s.events.push_back(KeyEvent(w[2] == "down" ? Event::Kind::KeyDown : Event::Kind::KeyUp, *vk));
    return true;
  }
  if (verb == "press" && (w.size() == 2 || w.size() == 3)) {
    const auto vk = Number(w[1], 1, kMaxVirtualKey);
    if (!vk) return false;
    Event down = KeyEvent(Event::Kind::KeyDown, *vk), up = KeyEvent(Event::Kind::KeyUp, *vk);
    // The third word is matched against Window::index, not against a position in s.windows, so
    // "press 13 2" fails when only windows 0 and 1 exist.
    if (w.size() == 3) {  // to the n-th window opened (0 the first)
      const auto n = Number(w[2], 0, INT_MAX);
      if (!n) return false;
      const auto at = std::find_if(s.windows.begin(), s.windows.end(), [&](Window* x) { return x->index == *n; });
      if (at == s.windows.end()) return false;
      down.window = up.window = *at;
    }
    s.events.push_back(down);
    s.events.push_back(up);
    return true;
  }
  if (verb == "click" && w.size() == 3) {
    const auto x = Number(w[1], 0, INT_MAX), y = Number(w[2], 0, INT_MAX);
    if (!x || !y) return false;
    Event e;
    e.kind = Event::Kind::Click;
    e.x = *x;
    e.y = *y;
    // A command-line click always goes to the front window, or to no window if none is open.
    e.window = s.windows.empty() ? nullptr : s.windows.front();
    s.events.push_back(e);
    return true;
  }
  if ((verb == "dump" || verb == "text") && w.size() >= 2) {
    // The path is the rest of the line, blanks inside it kept.
    const std::size_t from = static_cast<std::size_t>(w[1].data() - line.data());
    const std::size_t to = static_cast<std::size_t>(w.back().data() + w.back().size() - line.data());
    if (verb == "dump") {
      s.pendingDumps.emplace_back(line.substr(from, to - from));
    } else {
      Event e;
      e.kind = Event::Kind::Text;
      e.path = std::string(line.substr(from, to - from));
      s.events.push_back(e);
    }
    return true;
  }
  if (verb == "quit" && w.size() == 1) {
    Event e;
    e.kind = Event::Kind::Quit;
    s.events.push_back(e);
    // Setting quitPosted here lets QuitPosted report a quit that came through the control channel
    // as well as one from PostQuit.
    s.quitPosted = true;
    return true;
  }
  return false;
}

void HandleLine(State& s, std::string_view line) {
  // The size test comes before the '\r' is stripped, so a trailing carriage return counts toward
  // the limit.
  if (line.size() > kMaxControlLine) {
    LogBadLine(line, true);
    return;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (Words(line).empty()) return;  // blank lines are allowed
  // A line holding a NUL is logged and dropped even when its words would parse.
  if (line.find('\0') != std::string_view::npos || !ParseCommand(s, line)) LogBadLine(line, false);
}

// Reads what the FIFO holds, a bounded amount per call so a writer cannot hold us here.
void ReadControl(State& s) {
  if (s.controlFd < 0) return;
  char buf[4096];
  // At most 16 reads of 4096 bytes per call. EINTR retries still count toward the 16. A result of
  // 0, or an error such as EAGAIN on an empty FIFO, ends the call.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = read(s.controlFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (const char c : std::string_view(buf, static_cast<std::size_t>(n))) {
      if (c == '\n') {
        // The newline that ends a discarded line is not handled; it only ends the discarding, and
        // the next byte starts a fresh line.
        if (!s.discardingLine) HandleLine(s, s.partialLine);
        s.discardingLine = false;
        s.partialLine.clear();
      } else if (!s.discardingLine) {
        if (s.partialLine.size() < kMaxControlLine) {
          s.partialLine += c;
        } else {
          // This runs when a byte arrives after kMaxControlLine bytes are already buffered, so the
          // line is logged once and the rest up to its newline is skipped.
          LogBadLine(s.partialLine, true);
          s.discardingLine = true;
          s.partialLine.clear();
        }
      }
    }
  }
}

// Everything that arrived outside SDL: wake-ups, FIFO lines and fed lines.
void TakeInput(State& s) {
  // The count read here is not used; reading it only clears the pending wake before the new input
  // is taken.
  if (s.wakeFd >= 0) {
    std::uint64_t count = 0;
    (void)!read(s.wakeFd, &count, sizeof count);
  }
  ReadControl(s);
  std::vector<std::string> lines;
  {
    std::lock_guard lock(s.mutex);
    // Swapping under the lock keeps feeders blocked only for the swap. The lines are parsed
    // afterwards, outside the lock, on the thread that polls.
    lines.swap(s.fedLines);
  }
  for (const std::string& line : lines) HandleLine(s, line);
}

// Caller holds s.mutex.
void WakeLocked(State& s) {
  // Both wake paths are tried, so whichever one Block is waiting on returns: poll on wakeFd, or
  // SDL_WaitEventTimeout when SDL is running.
  if (s.wakeFd >= 0) {
    const std::uint64_t one = 1;
    (void)!write(s.wakeFd, &one, sizeof one);
  }
  if (s.sdlRunning) {
    SDL_Event e{};
    e.type = s.wakeEventType;
    SDL_PushEvent(&e);
  }
}

const Window* FindWindow(const State& s, Uint32 sdlId) {
  for (const Window* w : s.windows) {
    // A windowID of 0 never matches, even though headless windows have sdlId 0.
    if (sdlId != 0 && w->sdlId == sdlId) return w;
  }
  return nullptr;
}

bool Translate(const State& s, const SDL_Event& in, Event& e) {
  e = Event{};
  switch (in.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Keys with no mapping give 0 and are dropped, as in the "f13" and "leftAlt" test cases.
      e.key = VirtualKeyFor(in.key.keysym.sym);
      if (e.key == 0) return false;
      e.kind = in.type == SDL_KEYDOWN ? Event::Kind::KeyDown : Event::Kind::KeyUp;
      e.window = FindWindow(s, in.key.windowID);
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // Only the left button is passed on; other buttons and releases are dropped.
      if (in.button.button != SDL_BUTTON_LEFT) return false;
      e.kind = Event::Kind::Click;
      e.x = in.button.x;
      e.y = in.button.y;
      e.window = FindWindow(s, in.button.windowID);
      return true;
    case SDL_WINDOWEVENT:
      e.window = FindWindow(s, in.window.windowID);
      switch (in.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          e.kind = Event::Kind::FocusGained;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.kind = Event::Kind::FocusLost;
          return true;
        case SDL_WINDOWEVENT_CLOSE:
          // Closing any window is reported as Quit, with that window set on the event.
          e.kind = Event::Kind::Quit;
          return true;
        default:
          return false;
      }
    case SDL_QUIT:
      e.kind = Event::Kind::Quit;
      return true;
    default:
      return false;
  }
}

// Sleeps until input may have come or `ms` (below 0: no limit) has passed.
void Block(State& s, int ms) {
  if (s.sdlRunning) {
    // SDL cannot watch the FIFO: with a control channel, look at it every 10 ms.
    if (s.controlFd >= 0 && (ms < 0 || ms > 10)) ms = 10;
    SDL_WaitEventTimeout(nullptr, ms);
    return;
  }
  // Before Init nothing can wake us: look again every 10 ms.
  if (s.wakeFd < 0 && (ms < 0 || ms > 10)) ms = 10;
  // A negative fd is skipped by poll, so before Init, with both fds at -1, this is only a sleep of
  // at most 10 ms.
  pollfd fds[2] = {{s.wakeFd, POLLIN, 0}, {s.controlFd, POLLIN, 0}};  // poll skips fd -1
  (void)poll(fds, 2, ms);
}

}  // namespace

namespace detail {

bool OpenControl(State& s, const std::string& path) {
  // An existing path is accepted only after the stat check below. A FIFO made by this call is
  // marked so that CloseControl removes it.
  bool created = mkfifo(path.c_str(), 0600) == 0;
  if (!created && errno != EEXIST) {
    common::WriteLogF("Init() - control FIFO %s cannot be made: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // Anything but a FIFO would read as endless end-of-file and keep WaitEvent spinning.
  struct stat st {};
  if (!created && (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))) {
    common::WriteLogF("Init() - control path %s is not a FIFO\n", path.c_str());
    return false;
  }
  // The read end is opened first. A non-blocking read open succeeds with no writer, but a
  // non-blocking write open fails unless a reader exists.
  const int readFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Holding a write end open means that when outside writers close, reads give EAGAIN instead of
  // end-of-file, and a new writer is still heard.
  const int keepFd = readFd >= 0 ? open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (keepFd < 0) {
    common::WriteLogF("Init() - control FIFO %s cannot be opened: %s\n", path.c_str(), std::strerror(errno));
    if (readFd >= 0) close(readFd);
    // Only a FIFO made by this call is removed; a FIFO that existed beforehand is left in place.
    if (created) unlink(path.c_str());
    return false;
  }
  s.controlFd = readFd;
  s.controlKeepFd = keepFd;
  s.controlPath = path;
  s.controlCreated = created;
  return true;
}

void CloseControl(State& s) {
  if (s.controlFd >= 0) close(s.controlFd);
  if (s.controlKeepFd >= 0) close(s.controlKeepFd);
  // The path is unlinked only when OpenControl created it. The partial-line state is reset so that
  // a later OpenControl does not resume an old line.
  if (s.controlCreated) unlink(s.controlPath.c_str());
  s.controlFd = s.controlKeepFd = -1;
  s.controlCreated = false;
  s.controlPath.clear();
  s.partialLine.clear();
  s.discardingLine = false;
}

}  // namespace detail

int VirtualKeyFor(int sdlKeycode) {
  for (const KeyRun& run : kKeyRuns) {
    if (sdlKeycode >= run.first && sdlKeycode <= run.last) return run.vk + (sdlKeycode - run.first);
  }
  const auto* hit =
      std::find_if(std::begin(kKeyCodes), std::end(kKeyCodes), [&](const KeyCode& k) { return k.sdl == sdlKeycode; });
  return hit == std::end(kKeyCodes) ? 0 : hit->vk;
}

bool PollEvent(Event& e) {
  State& s = GetState();
  TakeInput(s);
  // exchange clears the flag, so two PostQuit calls before a poll give one Quit. It is returned
  // ahead of any queued control events.
  if (s.quitPending.exchange(false)) {
    e = Event{};
    e.kind = Event::Kind::Quit;
    return true;
  }
  if (!s.events.empty()) {
    e = s.events.front();
    s.events.pop_front();
    return true;
  }
  if (s.sdlRunning) {
    SDL_Event in;
    // SDL events that Translate drops are used up here, and the loop continues until one maps or
    // the SDL queue is empty.
    while (SDL_PollEvent(&in)) {
      if (Translate(s, in, e)) return true;
    }
  }
  return false;
}

bool WaitEvent(Event& e, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A timeout of 0 still polls once, then returns false once the deadline has passed. A negative
  // timeout leaves `left` at -1, so Block waits with no limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  State& s = GetState();
  for (;;) {
    if (PollEvent(e)) return true;
    int left = -1;
    if (timeoutMs >= 0) {
      // Rounding up means that, for example, 0.4 ms remaining gives a 1 ms block instead of 0.
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (rest <= 0) return false;
      left = static_cast<int>(rest);
    }
    Block(s, left);
  }
}

void PostQuit() {
  State& s = GetState();
  s.quitPosted = true;
  // The flags are set before the lock is taken; only the wake itself needs the mutex.
  s.quitPending = true;
  std::lock_guard lock(s.mutex);
  WakeLocked(s);
}

bool QuitPosted() { return GetState().quitPosted; }

void FeedControlLine(std::string_view line) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  // One byte over the limit is enough for the window thread to see the line is too long.
  s.fedLines.emplace_back(line.substr(0, kMaxControlLine + 1));
  WakeLocked(s);
}

}  // namespace platform::window
