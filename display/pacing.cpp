#include "display/pacing.h"

#include <algorithm>

namespace display {

int PaceFrame(FramePacing& p, std::time_t now) {
  ++p.frames;
  if (now != p.second) {
    p.second = now;
    p.framesPerSecond = p.frames;
    p.frames = 0;
    if (p.framesPerSecond > kMaxFramesPerSecond) ++p.delayMs;
    if (p.framesPerSecond < kMinFramesPerSecond) p.delayMs = std::max(0, p.delayMs - 1);
  }
  return p.delayMs;
}

}  // namespace display
