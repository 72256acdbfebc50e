// Named resource locks: every shared record of a program is guarded by one, taken with a
// fixed 2500 ms wait whose failure is logged with the caller's name.
//
// RegisterResource makes a process-private lock; OpenSystemResource opens one of the
// system-wide locks ("DATAMUTEX", "XMTMUTEX", "FLIGHTMUTEX", "PROFILEMUTEX") that every
// node on this PC shares. Both are recursive for the owning thread, and a lock whose
// owner died is handed to the next taker as acquired.
#pragma once

#include <chrono>
#include <string_view>

namespace common {

struct Resource;
using ResourceHandle = Resource*;

inline constexpr std::chrono::milliseconds ResourceWait{2500};

// Never returns null: a lock that cannot be made ends the program (7765).
ResourceHandle RegisterResource(std::string_view name);

// Null when the system-wide lock cannot be opened; `alreadyExisted` tells whether another
// process (or an earlier call) had made it.
ResourceHandle OpenSystemResource(std::string_view name, bool* alreadyExisted = nullptr);

// Waits up to 2500 ms. False on a time-out (logged with the caller's name).
bool GetResource(ResourceHandle handle, std::string_view caller);
// Waits for ever; for the few paths that must not give up.
bool GetResourceNoTimeout(ResourceHandle handle, std::string_view caller);
// False (and logged) when the calling thread does not hold the lock.
bool ReleaseResource(ResourceHandle handle, std::string_view caller);

// RAII for the common case: held() tells whether the wait succeeded.
class ResourceLock {
 public:
  ResourceLock(ResourceHandle handle, std::string_view caller)
      : handle_(handle), caller_(caller), held_(GetResource(handle, caller)) {}
  ~ResourceLock() {
    if (held_) ReleaseResource(handle_, caller_);
  }
  bool held() const { return held_; }
  ResourceLock(const ResourceLock&) = delete;
  ResourceLock& operator=(const ResourceLock&) = delete;

 private:
  ResourceHandle handle_;
  std::string_view caller_;
  bool held_;
};

}  // namespace common
