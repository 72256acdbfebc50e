// One copy per program: a program holds an advisory lock on a file named after its class
// name for its whole run; another copy (or the launcher, before it starts one) finds the
// lock taken. The lock goes with the process, however it ends.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform::instance {

// Takes the class lock for the life of the process. False when another process holds it
// (or the lock file cannot be made). Taking it again in the same process is true.
bool Acquire(std::string_view className);

// As Acquire, trying again for up to `wait`: a program that restarts itself starts its new
// copy before the old one has let go of the class.
bool AcquireWaiting(std::string_view className, std::chrono::milliseconds wait);

// True when some process holds the class lock; takes nothing.
bool IsRunning(std::string_view className);

// Where the lock file of a class lives ($XDG_RUNTIME_DIR or /tmp, QEL_SYNC_PREFIX applied).
std::string LockFilePath(std::string_view className);

}  // namespace platform::instance
