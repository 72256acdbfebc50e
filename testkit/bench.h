// What the frame benchmarks share.
#pragma once

#include <sched.h>

namespace testkit {

// Pins the calling thread to the core it runs on, so a frame's figures are not spread
// over core moves.
inline void StayOnThisCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace testkit
