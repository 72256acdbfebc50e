// How a part of a parts image is inked: the renderer filters across a part's edge, so a
// part must hold ink and leave its outer two rows and columns of texels clear, lest its
// neighbours bleed in.
#pragma once

#include <cmath>
#include <cstddef>

#include "platform/gfx/renderer.h"

struct PartInk {
  int ink = 0;     // texels of alpha above 200
  int margin = 0;  // texels of the outer two rows and columns holding anything
};

// The rectangle (u, w, v, h: fractions of the texture, v from the top) in level `level`.
inline PartInk InkOf(const platform::gfx::MipLevel& level, double u, double w, double v, double h) {
  const int x0 = int(std::ceil(u * level.width)), x1 = int((u + w) * level.width);
  const int y0 = int(std::ceil(v * level.height)), y1 = int((v + h) * level.height);
  PartInk p;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int a = platform::gfx::Unpack(level.texels[std::size_t(y) * std::size_t(level.width) + std::size_t(x)]).a;
      const bool edge = x < x0 + 2 || x >= x1 - 2 || y < y0 + 2 || y >= y1 - 2;
      p.ink += a > 200;
      p.margin += edge && a > 0;
    }
  return p;
}
