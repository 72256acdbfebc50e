/*
 * Keeps one process per class name by holding a non-blocking exclusive flock on a lock file named
 * per user, prefix and class. Acquire records each path with its open descriptor in a map guarded
 * by g_HeldMutex, and nothing here removes an entry, so the lock lasts until the process ends and
 * the kernel drops it. AcquireWaiting calls Acquire every 50 ms until a deadline. IsRunning checks
 * the map first, then probes the file with a shared non-blocking lock.
 */
#include "platform/instance/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/sync/mutex.h"

namespace platform::instance {

namespace {
std::mutex g_HeldMutex;
std::map<std::string, int> g_Held;  // lock file path -> descriptor kept open

int OpenLockFile(const std::string& path, bool create) {
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  // Mode 0600 applies only when the file is created, so only its owner can open a new lock file.
  return open(path.c_str(), flags, 0600);
}
}  // namespace

std::string LockFilePath(std::string_view className) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  // With XDG_RUNTIME_DIR=/run/user/1000, uid 1000, no prefix and class "a/b", the result is
  // "/run/user/1000/qel-1000-a_b.lock".
  path += "/qel-" + std::to_string(getuid()) + "-" + sync::NamePrefix();
  for (char c : className) path += (c == '/' ? '_' : c);
  return path + ".lock";
}

bool Acquire(std::string_view className) {
  const std::string path = LockFilePath(className);
  std::lock_guard lock(g_HeldMutex);
  // Without this check a second open of the same file would get its own open file description, and
  // flock would refuse it against our own lock.
  if (g_Held.count(path)) return true;
  // Close-on-exec: a program the launcher starts must not inherit the launcher's lock.
  int fd = OpenLockFile(path, true);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  g_Held.emplace(path, fd);
  return true;
}

bool AcquireWaiting(std::string_view className, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (Acquire(className)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool IsRunning(std::string_view className) {
  const std::string path = LockFilePath(className);
  {
    std::lock_guard lock(g_HeldMutex);
    if (g_Held.count(path)) return true;
  }
  int fd = OpenLockFile(path, false);
  if (fd < 0) return false;  // never created: nobody runs
  // A shared lock conflicts only with an exclusive holder, so EWOULDBLOCK means taken; any other
  // failure counts as not running.
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // also drops the shared lock if we got it
  return held;
}

}  // namespace platform::instance
