// Fuzz targets run in a scratch directory of their own (their log and files land there),
// removed when the fuzzer exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

inline void EnterFuzzScratchDirectory() {
  // A plain array: it must outlive the static destructors, which run before atexit handlers
  // registered earlier.
  static char dir[] = "/tmp/qelfuzz.XXXXXX";
  static const bool entered = [] {
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    setenv("QEL_ROOT", dir, 1);
    setenv("QEL_SYNC_PREFIX", dir + 5, 1);  // system-wide locks of its own
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        if (entry.path().filename().string().find(dir + 5) != std::string::npos) {
          std::filesystem::remove(entry.path(), ec);
        }
      }
    });
    return true;
  }();
  (void)entered;
}
