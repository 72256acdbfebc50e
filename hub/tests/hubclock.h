// A hand-moved clock for the hub's timing: tests step time instead of sleeping, so a hold
// or an interval is tested at its exact edges however loaded the machine is.
#pragma once

#include <atomic>
#include <cstdint>

#include "hub/store.h"

namespace hubtest {

inline std::atomic<int64_t> FakeNowMs{0};
inline int64_t FakeNow() { return FakeNowMs.load(); }

// Puts the hand-moved clock in for its lifetime, starting at `startMs` (a whole second, so
// second-based rules start at a second's edge).
class FakeHubClock {
 public:
  explicit FakeHubClock(int64_t startMs = 1'000'000) {
    FakeNowMs = startMs;
    hub::SetHubClock(FakeNow);
  }
  ~FakeHubClock() { hub::SetHubClock(nullptr); }
  FakeHubClock(const FakeHubClock&) = delete;
  FakeHubClock& operator=(const FakeHubClock&) = delete;

  void Advance(int64_t ms) { FakeNowMs += ms; }
  int64_t Now() const { return FakeNowMs.load(); }
};

}  // namespace hubtest
