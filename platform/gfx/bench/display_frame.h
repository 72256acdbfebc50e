// One frame shaped like a primary flight display at 1024x768: four window-sized textured
// quads (background, the turned attitude ball inside a stencil mask, the pitch ladder
// through the ball's destination alpha, the bezel), 300 glyph-sized sprites and 1500
// lines (3000 line-list vertices). The benchmark times it; the renderer tests hash its
// pixels, so the scene is shared and every pass can be varied to reach the other paths.
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "platform/gfx/renderer.h"

namespace platform::gfx::frame {

constexpr int kW = 1024, kH = 768;

inline Texture Procedural(int w, int h, auto&& texel) {
  std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba8 c = texel(x, y);
      std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  return MakeTexture(w, h, px);
}

// How a frame departs from the benchmark's. The defaults draw the benchmark frame.
struct Variation {
  // Blend state of each pass: background, stencil window, ball, ladder, bezel, glyphs, lines.
  std::array<int, 7> blends = {1, 2, 4, 3, 1, 1, 1};
  float displayTurn = 0, customSize = 1, customOffset = 1;  // the sprite projection's
  // Depth bound for the whole frame, the default depth state outside the stencil passes
  // and every pass at its own depth (lines run through the near and far planes).
  bool depthTested = false;
  std::array<float, 4> glyphColour = {0.2f, 1.0f, 0.2f, 1.0f};
  bool shadedLines = false;  // colour and alpha ramps along the lines instead of flat green
  float glyphShift = 0;      // moves every glyph off the pixel grid by this much
};

struct Scene {
  Device dev = MakeDevice(kW, kH);
  Texture background = Procedural(kW, kH, [](int x, int y) {
    return Rgba8{std::uint8_t(20 + x / 16), std::uint8_t(20 + y / 16), 40, 255};
  });
  Texture ball = Procedural(1024, 1024, [](int x, int y) {
    const bool sky = y < 512;
    const bool tick = (y % 64) < 2 && std::abs(x - 512) < 120;
    if (tick) return Rgba8{255, 255, 255, 255};
    return sky ? Rgba8{40, 110, 220, 255} : Rgba8{140, 90, 30, 255};
  });
  Texture ladder = Procedural(512, 384, [](int x, int y) {
    const bool bar = (y % 48) < 3 && std::abs(x - 256) < 80;
    return bar ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 0, 0};
  });
  Texture bezel = Procedural(kW, kH, [](int x, int y) {
    const bool edge = x < 40 || y < 40 || x >= kW - 40 || y >= kH - 40;
    return edge ? Rgba8{60, 60, 60, 255} : Rgba8{0, 0, 0, 0};
  });
  Texture font = Procedural(256, 128, [](int x, int y) {
    const int gx = x % 21, gy = y % 32;
    const bool ink = (gx > 3 && gx < 7) || (gy > 4 && gy < 8) || (gy > 24 && gy < 28);
    return ink ? Rgba8{255, 255, 255, 255} : Rgba8{255, 255, 255, 0};
  });
  Texture clear = Procedural(1, 1, [](int, int) { return Rgba8{0, 0, 0, 0}; });
  Variation var;
  std::vector<ColourVertex> lines;
  std::vector<Sprite> glyphs;

  explicit Scene(const Variation& v = {}) : var(v) {
    dev.spriteProjection = SpriteProjection(kW, kH, var.displayTurn, var.customSize, var.customOffset);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-0.95f, 0.95f), len(0.02f, 0.3f), ang(0, 2 * std::numbers::pi_v<float>);
    for (int i = 0; i < 1500; ++i) {
      const float x = pos(rng), y = pos(rng), l = len(rng), a = ang(rng);
      ColourVertex p{x, y, 0, 0, 1, 0, 1}, q{x + l * std::cos(a), y + l * std::sin(a), 0, 0, 1, 0, 1};
      if (var.shadedLines) {
        p = {p.x, p.y, -0.2f + 0.001f * float(i % 7), 1, 0.5f, 0, 0.25f};
        q = {q.x, q.y, 1.3f - 0.002f * float(i % 5), 0, 1, 0.75f, 1};
      } else if (var.depthTested) {
        p.z = -0.1f;
        q.z = 1.2f;
      }
      lines.push_back(p);
      lines.push_back(q);
    }
    std::uniform_int_distribution<int> gx(60, kW - 60), gy(60, kH - 60), cell(0, 47);
    for (int i = 0; i < 300; ++i) {
      Sprite s;
      s.texture = &font;
      const int c = cell(rng);
      s.u = float(c % 12) * 21.0f / 256.0f;
      s.v = float(c / 12) * 32.0f / 128.0f;
      s.w = 21.0f / 256.0f;
      s.h = 32.0f / 128.0f;
      s.colour = var.glyphColour;
      const float z = var.depthTested ? 1.5f + 0.01f * float(i % 50) : 1.0f;
      s.world = Multiply(Scaling(12, 16, 1),
                         Translation(float(gx(rng)) + var.glyphShift, float(gy(rng)) + var.glyphShift, z));
      glyphs.push_back(s);
    }
  }

  Sprite Full(const Texture& t, float w, float h, float angle = 0, float z = 1) const {
    Sprite s;
    s.texture = &t;
    s.world = Multiply(Multiply(Scaling(w, h, 1), RotationZ(angle)), Translation(kW / 2.0f, kH / 2.0f, z));
    return s;
  }

  void Frame() {
    Device& d = dev;
    const auto& b = var.blends;
    const bool depth = var.depthTested;
    // Depth-tested passes go from far to near so the default LESS test lets each through.
    const auto z = [&](float at) { return depth ? at : 1.0f; };
    ClearTarget(d);
    BindTargetWithDepth(d);
    ClearDepthStencil(d);
    if (!depth) BindTargetNoDepth(d);
    SelectBlendState(d, b[0]);
    DrawSprite(d, Full(background, kW, kH, 0, z(6)));

    // Stencil pass: the attitude window, then the ball turned by the bank angle inside it.
    BindTargetWithDepth(d);
    SelectBlendState(d, b[1]);
    SelectDepthStencilState(d, 1, 1);
    Sprite window = Full(clear, 700, 520);
    DrawSprite(d, window);
    // State 4 also leaves the ball's alpha behind: the mask the ladder is drawn through.
    SelectBlendState(d, b[2]);
    SelectDepthStencilState(d, 2, 1);
    DrawSprite(d, Full(ball, 1400, 1400, 0.2f));
    SelectDepthStencilState(d, 0, 0);
    if (!depth) BindTargetNoDepth(d);

    SelectBlendState(d, b[3]);
    DrawSprite(d, Full(ladder, kW, kH, 0.2f, z(4)));

    SelectBlendState(d, b[4]);
    DrawSprite(d, Full(bezel, kW, kH, 0, z(3)));
    SelectBlendState(d, b[5]);
    for (const Sprite& g : glyphs) DrawSprite(d, g);
    SelectBlendState(d, b[6]);
    DrawLines(d, lines);
  }
};

}  // namespace platform::gfx::frame
