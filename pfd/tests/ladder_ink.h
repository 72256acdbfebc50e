// Reads the pitch ladder's numbers in a frame against the ladder drawn alone and unclipped:
// each number is drawn whole or not at all, never cut to another.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pfd/attitude.h"
#include "platform/gfx/renderer.h"

namespace pfd::ladderink {

inline bool IsInk(platform::gfx::Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }
inline bool Same(platform::gfx::Rgba8 a, platform::gfx::Rgba8 b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 30;
}

// The frames a number is read from, all of one size.
struct Frames {
  const platform::gfx::Target& frame;    // as drawn
  const platform::gfx::Target& without;  // the same, the ladder left out
  const platform::gfx::Target& horizon;  // the horizon alone, unmasked
  const platform::gfx::Target& alone;    // the horizon and the ladder alone, unmasked
};

struct NumberInk {
  int seen = 0;        // ink of the number drawn alone where the frame would show it bare
  int shown = 0;       // of that ink, what the frame adds
  int alone = 0;       // ink of the number drawn alone
  int around = 0;      // ink of the ladder alone in the box grown by a quarter
  bool inside = true;  // the box lies within the frame
};

// The ink in the number's turned box (grown by a quarter for `around`), pixel centres
// tested, y up. Where something else covers the horizon (the aircraft symbol, the bank
// scale) the number's ink is not counted as seen.
inline NumberInk Read(const Frames& f, const LadderNumber& n) {
  using platform::gfx::PixelAt;
  const int width = f.alone.width, height = f.alone.height;
  const double a = n.degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double reach = 1.25 * std::hypot(n.halfW, n.halfH) + 1;
  NumberInk ink;
  ink.inside = n.x - reach >= 0 && n.x + reach < width && n.y - reach >= 0 && n.y + reach < height;
  for (int x = std::max(0, int(n.x - reach)); x <= std::min(width - 1, int(n.x + reach)); ++x)
    for (int yUp = std::max(0, int(n.y - reach)); yUp <= std::min(height - 1, int(n.y + reach)); ++yUp) {
      const double dx = x + 0.5 - n.x, dy = yUp + 0.5 - n.y;
      const double along = dx * c + dy * s, across = -dx * s + dy * c;
      const double fx = std::abs(along) / n.halfW, fy = std::abs(across) / n.halfH;
      if (fx > 1.25 || fy > 1.25) continue;
      const int row = height - 1 - yUp;
      if (!IsInk(PixelAt(f.alone, x, row))) continue;
      ++ink.around;
      if (fx > 1 || fy > 1) continue;
      ++ink.alone;
      if (!Same(PixelAt(f.without, x, row), PixelAt(f.horizon, x, row))) continue;
      ++ink.seen;
      ink.shown += !Same(PixelAt(f.frame, x, row), PixelAt(f.without, x, row));
    }
  return ink;
}

// Every number within the frame has its ink inside its box and, where nothing else covers
// it, shows all of it or none; returns how many show.
inline int ExpectWholeOrNone(const Frames& f, const std::vector<LadderNumber>& numbers) {
  int shown = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const NumberInk ink = Read(f, numbers[i]);
    if (!ink.inside) continue;
    SCOPED_TRACE(testing::Message() << "number " << i << " at (" << numbers[i].x << ", " << numbers[i].y << ")");
    // The box is where the number is: it holds the number's ink and nothing grows round it.
    EXPECT_GT(ink.alone, 12);
    EXPECT_LE(ink.around - ink.alone, 2);
    if (ink.seen < 12) continue;  // mostly covered
    const double part = double(ink.shown) / ink.seen;
    EXPECT_TRUE(part < 0.1 || part > 0.9) << ink.shown << " of " << ink.seen << " ink pixels shown";
    shown += part > 0.9;
  }
  return shown;
}

}  // namespace pfd::ladderink
