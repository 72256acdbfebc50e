// What the panel library's calls (gfdev.cpp) and the simulated panels (simulated.cpp) share:
// one state under one mutex, the library's callback thread and the control socket.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform/gfdev/gfdev.h"
#include "platform/gfdev/simulated.h"

namespace platform::gfdev::detail {

inline constexpr int MaxUnits = 16;
// A bridge that runs for days must not grow without end; tests look at far fewer lines.
inline constexpr size_t MaxLogLines = 65536;

// Lets a caller wait until its event has been handed to the callback.
struct Ticket {
  bool done = false;
  bool delivered = false;
};

struct Event {
  int kind = 0;
  int unit = 0;
  std::variant<MCPProControls, EFISControls, GF166Controls, WCPControls> controls;
  Ticket* ticket = nullptr;  // null: nobody waits
};

struct McpUnit {
  sim::McpShown shown;
  uint32_t held = 0;
};
struct EfisUnit {
  uint16_t held = 0;
  uint8_t selector = 0;
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;  // an event queued or finished, or the library stopped

  sim::Counts counts;
  bool countsSet = false;  // by Reset: GFDev_Init then leaves them
  std::array<McpUnit, MaxUnits> mcp{};
  std::array<EfisUnit, MaxUnits> efis{};
  std::array<sim::Gf166Shown, MaxUnits> gf166{};
  std::array<sim::WcpShown, MaxUnits> wcp{};
  std::deque<std::string> log;

  InputCallback callback = nullptr;
  bool initialised = false;
  bool terminated = false;

  // The callback thread runs while `running`; it leaves once `generation` moves on from the
  // value it started with, so a thread told to stop never delivers again, even if the
  // library is started anew before it has gone.
  bool running = false;
  uint64_t generation = 0;
  std::deque<Event> queue;
  std::thread library;
  std::thread::id libraryId;
};

// Never destroyed: the threads may outlive static destruction when a program exits
// without GFDev_Terminate.
State& Shared();
// Serialises starting and stopping (GFDev_Init, GFDev_Terminate, Reset); taken before the
// state's mutex, never by the callback thread.
std::mutex& Lifecycle();
bool OnLibraryThread();

// Takes the lock-held state and an event whose controls are filled in; queues it for the
// callback thread and waits until the callback has returned (the callback thread itself
// does not wait). False when the library is not running or no callback is registered.
bool Deliver(std::unique_lock<std::mutex>& lock, Event event);

// Stops delivery and the control socket and joins their threads; the caller holds
// Lifecycle (or is the callback thread, which then leaves the joining to the next start or
// stop: it may be the very thread the control socket waits on).
void StopAll();

// The counts named by the environment (simulated.cpp); none when the variable is unset.
std::optional<sim::Counts> CountsFromEnvironment(std::string& error);

// The control socket (simulated.cpp): opened by GFDev_Init, stopped by StopAll.
bool StartControl(const std::string& path, std::string& error);
void SignalControlStop();  // safe from any thread, even the callback thread
void JoinControl();

inline bool Valid(int unit, uint16_t count) { return unit >= 0 && unit < count; }

// One output call as a log line.
void Record(State& state, std::string line);
std::string Quote(const std::string& text);
std::string Hex32(uint32_t value);  // "0x%08x"

}  // namespace platform::gfdev::detail
