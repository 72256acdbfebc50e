// Mutexes with the semantics the programs were written for: recursive for the owning
// thread, timed waits, a refused release by a thread that does not own it, and an owner
// that died reported as "abandoned" (the waiter then owns the lock).
//
// A named mutex is system-wide: it lives in a POSIX shared-memory segment per name, so
// every program on this PC that opens "DATAMUTEX" waits on the same lock. The last program
// to close it removes the segment. The environment
// variable QEL_SYNC_PREFIX is put in front of every system-wide name, so tests running
// in parallel do not share their locks.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sync {

enum class WaitResult { Acquired, Abandoned, TimedOut, Failed };

struct MutexState;  // the pthread mutex, on the heap or in shared memory

class Mutex {
 public:
  // A process-private mutex.
  static std::unique_ptr<Mutex> CreateLocal();
  // Opens the system-wide mutex `name`, creating it when no process has it yet.
  // `alreadyExisted` tells which of the two happened. Null on failure (errno set).
  static std::unique_ptr<Mutex> OpenNamed(std::string_view name, bool* alreadyExisted = nullptr);

  // No timeout: wait for ever.
  WaitResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // False when the calling thread does not own the mutex.
  bool Release();

  const std::string& Name() const { return name_; }

  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

 private:
  Mutex() = default;
  MutexState* state_ = nullptr;
  int fd_ = -1;  // a named mutex's segment, under a shared lock while open
  std::string name_;
  std::string object_;
};

// The shared-memory object name used for a system-wide name, prefix applied.
std::string SystemObjectName(std::string_view name);
// The prefix from QEL_SYNC_PREFIX, reduced to characters safe in a file name.
std::string NamePrefix();

}  // namespace platform::sync
