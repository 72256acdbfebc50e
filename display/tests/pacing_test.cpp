// The frame pacing every display program shares.
#include "display/pacing.h"

#include <gtest/gtest.h>

#include <utility>

namespace display {
namespace {

TEST(Pacing, PauseGrowsAbove22AndShrinksBelow18ByOneMsASecond) {
  FramePacing p;
  std::time_t t = 1000;
  EXPECT_EQ(PaceFrame(p, t), 0);  // opens the first second
  // Frames in a second, and the pause once the next second's first frame has counted them.
  const std::pair<int, int> seconds[] = {{30, 1}, {30, 2}, {23, 3}, {22, 3}, {20, 3}, {18, 3},
                                         {17, 2}, {5, 1},  {5, 0},  {5, 0},  {40, 1}};
  for (const auto& [frames, pause] : seconds) {
    for (int i = 1; i < frames; ++i) EXPECT_EQ(PaceFrame(p, t), p.delayMs);  // steady within a second
    const int delay = PaceFrame(p, ++t);
    EXPECT_EQ(p.framesPerSecond, frames);
    EXPECT_EQ(delay, pause) << frames << " frames";
  }
}

}  // namespace
}  // namespace display
