/*
 * Refreshes a locked private copy of the received aircraft profile: the thread started by Start
 * calls CopyNow once a second until a stop is requested, and readers take the same mutex.
 */
#include "common/profilecopy.h"

#include <chrono>
#include <condition_variable>

#include "common/nodelink.h"

namespace common {

using namespace std::chrono_literals;

ProfileCopier::ProfileCopier() { copy_.ProfileId = -1; }

void ProfileCopier::Start() {
  thread_ = std::jthread([this](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any wake;
    for (;;) {
      std::unique_lock lock(m);
      // The predicate is never true, so the wait ends on the one-second timeout or at once on a
      // stop request.
      wake.wait_for(lock, stop, 1000ms, [] { return false; });
      if (stop.stop_requested()) return;
      CopyNow();
    }
  });
}

bool ProfileCopier::CopyNow() {
  AircraftProfile fresh{};
  if (!GetProfileCopy(&fresh, sizeof fresh)) return false;
  std::lock_guard lock(mutex_);
  copy_ = fresh;
  if (fresh.ProfileId >= 0) lastProfileId_ = fresh.ProfileId;
  return true;
}

AircraftProfile ProfileCopier::Profile() const {
  std::lock_guard lock(mutex_);
  return copy_;
}

int ProfileCopier::LastProfileId() const {
  std::lock_guard lock(mutex_);
  return lastProfileId_;
}

}  // namespace common
