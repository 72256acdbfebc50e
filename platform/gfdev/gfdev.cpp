/*
 * Implements the panel library's calls over one process-wide State guarded by its mutex. Count and
 * control-value queries read that State, and output calls change a unit's shown state and append a
 * line to a bounded log. Input given by the simulation is queued for a library thread that calls
 * the registered callback. GFDev_Init starts that thread, tagged with a fresh generation number,
 * and the control socket. GFDev_Terminate and Reset both go through StopAll, which moves the
 * generation on so the thread exits, settles every waiting ticket and joins what it can. Init,
 * Terminate and Reset are serialised by the Lifecycle mutex, taken before the State mutex; calls
 * made from inside the callback skip waiting and joining, since the library thread cannot wait on
 * itself.
 */
#include "platform/gfdev/gfdev.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/gfdev/state.h"

namespace platform::gfdev {

namespace detail {

// Allocated on first use and never deleted, so it is not destroyed during static destruction and a
// thread still running at exit can keep using it.
State& Shared() {
  static State* state = new State;
  return *state;
}

// Serialises GFDev_Init, GFDev_Terminate and Reset, and is leaked like the State. It is always
// taken before the State mutex, never while holding it.
std::mutex& Lifecycle() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Also true on a library thread that stopped itself from its callback, because StopAll leaves
// libraryId set in that case.
bool OnLibraryThread() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.libraryId == std::this_thread::get_id();
}

// Keeps at most MaxLogLines lines by dropping the oldest first.
void Record(State& state, std::string line) {
  if (state.log.size() >= MaxLogLines) state.log.pop_front();
  state.log.push_back(std::move(line));
}

// Eight hex digits after 0x, so 255 gives 0x000000ff; the ten characters fit the 16-byte buffer.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Wraps the text in double quotes and backslash-escapes quotes and backslashes. Each control or
// non-ASCII byte is written as \xNN, so the result is one printable line; a tab becomes \x09.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// The library's own thread: every input event reaches the callback from here, one at a time
// and in the order queued, as the real library calls back on a thread of its own.
void LibraryLoop(uint64_t generation) {
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  for (;;) {
    // Wakes for a new event or a generation change. It exits as soon as the generation differs
    // from its own, even with events still queued, because StopAll has already settled their
    // tickets.
    s.changed.wait(lock, [&] { return s.generation != generation || !s.queue.empty(); });
    if (s.generation != generation) return;
    Event event = std::move(s.queue.front());
    s.queue.pop_front();
    // The callback pointer is read under the lock but called without it. The callback may then
    // call back into this library, such as GetControlVals or an output call, and those take the
    // same mutex.
    const InputCallback callback = s.callback;
    lock.unlock();
    if (callback) {
      // Passes a pointer to whichever controls struct the event holds, which matches its device
      // kind.
      std::visit([&](const auto& controls) { callback(event.kind, event.unit, &controls); }, event.controls);
    }
    lock.lock();
    // The ticket lives on the stack of the Deliver call waiting for it, and marking it done under
    // the lock is what lets that caller return. Events queued from inside the callback carry no
    // ticket.
    if (event.ticket) {
      event.ticket->done = true;
      event.ticket->delivered = callback != nullptr;
    }
    s.changed.notify_all();
  }
}

}  // namespace

// Must be called with the State mutex held through `lock`. While the library is stopped or no
// callback is registered, it refuses without queuing anything.
bool Deliver(std::unique_lock<std::mutex>& lock, Event event) {
  State& s = Shared();
  if (!s.running || s.callback == nullptr) return false;
  if (std::this_thread::get_id() == s.libraryId) {
    // Input given from inside the callback: waiting here would wait on ourselves.
    s.queue.push_back(std::move(event));
    s.changed.notify_all();
    // True here means only that the event is queued; it runs after the current callback returns.
    return true;
  }
  Ticket ticket;
  event.ticket = &ticket;
  s.queue.push_back(std::move(event));
  s.changed.notify_all();
  // Releases the mutex while waiting. Either the library thread running the callback or StopAll
  // dropping the event sets done.
  s.changed.wait(lock, [&] { return ticket.done; });
  return ticket.delivered;
}

// Settles every waiting ticket before joining, because a Deliver caller left waiting would never
// return.
void StopAll() {
  State& s = Shared();
  std::thread library;
  bool self = false;
  {
    std::lock_guard lock(s.mutex);
    // A new generation makes LibraryLoop return at its next wake-up.
    ++s.generation;
    s.running = false;
    for (Event& event : s.queue) {
      if (event.ticket) event.ticket->done = true;  // not delivered
    }
    s.queue.clear();
    s.changed.notify_all();
    // Inside the callback the thread cannot join itself. It stays in s.library for the next
    // GFDev_Init to join, and libraryId keeps naming it.
    self = s.libraryId == std::this_thread::get_id();
    if (!self) library = std::move(s.library);
  }
  SignalControlStop();
  if (self) return;
  // Joined outside the lock, because the exiting loop needs that lock.
  if (library.joinable()) library.join();
  {
    std::lock_guard lock(s.mutex);
    // Clears the id only if no newer thread has been stored since.
    if (!s.library.joinable()) s.libraryId = {};
  }
  // The control thread was signalled above; this waits for it to close its connections and remove
  // its socket file.
  JoinControl();
}

}  // namespace detail

using detail::Hex32;
using detail::Shared;
using detail::State;
using detail::Valid;

namespace {

// Return codes: 0 for success, NoSuchUnit for a unit outside the kind's count, and BadArgument for
// a refused argument or for GFDev_Init called from inside the callback.
constexpr int NoSuchUnit = -1;
constexpr int BadArgument = -2;
constexpr size_t DisplayChars = 16;

// Reads at most DisplayChars bytes, so the text need not end within them, and null gives an empty
// string; an 18-character text keeps its first 16.
std::string Text(const char* text) { return text ? std::string(text, strnlen(text, DisplayChars)) : std::string(); }

// Reads one count through a pointer to its Counts member.
uint16_t Count(uint16_t sim::Counts::*kind) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.counts.*kind;
}

// One output call: `write` changes the unit's state and answers the log line. Refused,
// without a trace, for a unit the kind does not have.
template <typename Write>
int Output(uint16_t sim::Counts::*kind, int unit, Write write) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  // The write lambda runs only after this check, so it may index the unit arrays directly.
  if (!Valid(unit, s.counts.*kind)) return NoSuchUnit;
  detail::Record(s, write(s));
  return 0;
}

// `display` 0..5 stands for displays A..F. For example, unit 0, display 2 and text ALT log mcp 0 C
// "ALT".
int SetMcpText(int unit, int display, const char* text) {
  return Output(&sim::Counts::mcp, unit, [&](State& s) {
    const std::string shown = Text(text);
    s.mcp[unit].shown.displays[display] = shown;
    return "mcp " + std::to_string(unit) + " " + static_cast<char>('A' + display) + " " + detail::Quote(shown);
  });
}

int SetRadioText(int unit, bool left, const char* text) {
  return Output(&sim::Counts::gf166, unit, [&](State& s) {
    const std::string shown = Text(text);
    (left ? s.gf166[unit].left : s.gf166[unit].right) = shown;
    return "radio " + std::to_string(unit) + (left ? " left " : " right ") + detail::Quote(shown);
  });
}

}  // namespace

int GFDev_Init(void* /*instance*/) {
  // From the callback the old thread could not be replaced; the real library refuses too.
  if (detail::OnLibraryThread()) return BadArgument;
  std::lock_guard life(detail::Lifecycle());
  State& s = Shared();
  bool readCounts = false;
  {
    std::lock_guard lock(s.mutex);
    // A second GFDev_Init does nothing and returns 0. Counts are read from the environment only
    // when Reset has not set them.
    if (s.initialised) return 0;
    readCounts = !s.countsSet;
  }
  int result = 0;
  sim::Counts counts;
  // Read outside the State mutex because it may read a file. On failure the library still starts,
  // with default counts, and returns 1.
  if (readCounts) {
    std::string error;
    if (auto read = detail::CountsFromEnvironment(error)) {
      counts = *read;
    } else {
      std::fprintf(stderr, "panel library: %s: %s; no panels\n", sim::PanelsVariable, error.c_str());
      result = 1;
    }
  }
  // A thread stopped from its own callback may still be finishing it.
  std::thread old;
  {
    std::lock_guard lock(s.mutex);
    old = std::move(s.library);
  }
  // Must be joined, because a joinable std::thread going out of scope ends the program; joining
  // also keeps a single library thread calling back.
  if (old.joinable()) old.join();
  detail::JoinControl();
  {
    std::lock_guard lock(s.mutex);
    if (readCounts) s.counts = counts;
    s.running = true;
    // The thread runs until the generation moves past the value passed here.
    s.library = std::thread(detail::LibraryLoop, ++s.generation);
    s.libraryId = s.library.get_id();
    s.initialised = true;
    s.terminated = false;
  }
  // The control socket is optional. Its failure returns 2 but leaves the library running, and it
  // does not replace an earlier 1.
  const char* path = std::getenv(sim::ControlVariable);
  if (path && *path) {
    std::string error;
    if (!detail::StartControl(path, error)) {
      std::fprintf(stderr, "panel library: control socket %s: %s\n", path, error.c_str());
      if (result == 0) result = 2;
    }
  }
  return result;
}

void GFDev_Terminate() {
  State& s = Shared();
  const auto finish = [&] {
    std::lock_guard lock(s.mutex);
    s.initialised = false;
    s.terminated = true;
  };
  // Inside the callback Lifecycle is not taken. Reset or GFDev_Terminate on another thread may
  // hold it while StopAll joins this very thread, which would deadlock.
  if (detail::OnLibraryThread()) {
    detail::StopAll();
    finish();
    return;
  }
  std::lock_guard life(detail::Lifecycle());
  detail::StopAll();
  finish();
}

// Takes effect for the next event taken off the queue; a null callback makes Deliver refuse new
// input.
void GFDev_RegisterInputCallback(InputCallback callback) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  s.callback = callback;
}

uint16_t GFEFIS_GetNumDevices() { return Count(&sim::Counts::efis); }
uint16_t GFMCPPro_GetNumDevices() { return Count(&sim::Counts::mcp); }
uint16_t GF166_GetNumDevices() { return Count(&sim::Counts::gf166); }
uint16_t GFWCP_GetNumDevices() { return Count(&sim::Counts::wcp); }

// Asked outside an event, a panel has no steps to report: they went with their events. The
// switch word is what is held now; buttons are up again.
int GFMCPPro_GetControlVals(int unit, int16_t* courseLeft, int16_t* speed, int16_t* heading, int16_t* altitude,
                            int16_t* verticalSpeed, int16_t* courseRight, uint32_t* switches) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  if (!Valid(unit, s.counts.mcp)) return NoSuchUnit;
  // Encoder steps exist only inside an event, so they always read zero here.
  for (int16_t* steps : {courseLeft, speed, heading, altitude, verticalSpeed, courseRight}) {
    if (steps) *steps = 0;
  }
  // Only held switches are reported; bits given through PressMcp lived only in their own event.
  if (switches) *switches = s.mcp[unit].held;
  return 0;
}

int GFEFIS_GetControlVals(int unit, int16_t* dhKnob, int16_t* baroKnob, uint16_t* switches, uint8_t* selector) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  if (!Valid(unit, s.counts.efis)) return NoSuchUnit;
  if (dhKnob) *dhKnob = 0;
  if (baroKnob) *baroKnob = 0;
  if (switches) *switches = s.efis[unit].held;
  if (selector) *selector = s.efis[unit].selector;
  return 0;
}

int GFWCP_GetControlVals(int unit, uint32_t* buttons) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  if (!Valid(unit, s.counts.wcp)) return NoSuchUnit;
  // The WCP keeps no held state, so its buttons always read 0 here.
  if (buttons) *buttons = 0;
  return 0;
}

int GFMCPPro_SetADisplayText(int unit, const char* text) { return SetMcpText(unit, 0, text); }
int GFMCPPro_SetBDisplayText(int unit, const char* text) { return SetMcpText(unit, 1, text); }
int GFMCPPro_SetCDisplayText(int unit, const char* text) { return SetMcpText(unit, 2, text); }
int GFMCPPro_SetDDisplayText(int unit, const char* text) { return SetMcpText(unit, 3, text); }
int GFMCPPro_SetEDisplayText(int unit, const char* text) { return SetMcpText(unit, 4, text); }
int GFMCPPro_SetFDisplayText(int unit, const char* text) { return SetMcpText(unit, 5, text); }

int GFMCPPro_SetIndicators(int unit, uint32_t mask) {
  return Output(&sim::Counts::mcp, unit, [&](State& s) {
    s.mcp[unit].shown.indicators = mask;
    return "mcp " + std::to_string(unit) + " indicators " + Hex32(mask);
  });
}

int GF166_SetLDisplayText(int unit, const char* text) { return SetRadioText(unit, true, text); }
int GF166_SetRDisplayText(int unit, const char* text) { return SetRadioText(unit, false, text); }

int GF166_SetIndicators(int unit, uint32_t mask) {
  return Output(&sim::Counts::gf166, unit, [&](State& s) {
    s.gf166[unit].indicators = mask;
    return "radio " + std::to_string(unit) + " indicators " + Hex32(mask);
  });
}

// Brightness and colour values are stored and logged as given, with no range check.
int GF166_SetBrightness(int unit, int level) {
  return Output(&sim::Counts::gf166, unit, [&](State& s) {
    s.gf166[unit].brightness = level;
    return "radio " + std::to_string(unit) + " brightness " + std::to_string(level);
  });
}

int GFWCP_SetIndColorValue(int unit, int indicator, int colour) {
  // The indicator is checked before the unit, so a bad indicator returns BadArgument even for a
  // unit that does not exist. Index 0 of colours is never written here.
  if (indicator < 1 || indicator > 6) return BadArgument;
  return Output(&sim::Counts::wcp, unit, [&](State& s) {
    s.wcp[unit].colours[indicator] = colour;
    return "wcp " + std::to_string(unit) + " colour " + std::to_string(indicator) + " " + std::to_string(colour);
  });
}

int GFWCP_SetBrightness(int unit, int level) {
  return Output(&sim::Counts::wcp, unit, [&](State& s) {
    s.wcp[unit].brightness = level;
    return "wcp " + std::to_string(unit) + " brightness " + std::to_string(level);
  });
}

}  // namespace platform::gfdev
