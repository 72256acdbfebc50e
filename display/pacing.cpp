#include "display/pacing.h"

#include <algorithm>
#include <chrono>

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

bool PauseAndListen(int delayMs, const std::function<bool(const platform::window::Event&)>& onEvent) {
  namespace win = platform::window;
  win::Event e;
  while (win::PollEvent(e))
    if (!onEvent(e)) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    if (win::WaitEvent(e, int(left.count())) && !onEvent(e)) return false;
  }
}

}  // namespace display
