// One frame shaped like a primary flight display at 1024x768: four window-sized textured
// quads (background, the turned attitude ball inside a stencil mask, the pitch ladder
// through the ball's destination alpha, the bezel), 300 glyph-sized sprites and 1500 lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "platform/gfx/renderer.h"

namespace platform::gfx {
namespace {

constexpr int kW = 1024, kH = 768;

Texture Procedural(int w, int h, auto&& texel) {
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
  std::vector<ColourVertex> lines;
  std::vector<Sprite> glyphs;

  Scene() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-0.95f, 0.95f), len(0.02f, 0.3f), ang(0, 2 * std::numbers::pi_v<float>);
    for (int i = 0; i < 1500; ++i) {
      const float x = pos(rng), y = pos(rng), l = len(rng), a = ang(rng);
      lines.push_back({x, y, 0, 0, 1, 0, 1});
      lines.push_back({x + l * std::cos(a), y + l * std::sin(a), 0, 0, 1, 0, 1});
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
      s.colour = {0.2f, 1.0f, 0.2f, 1.0f};
      s.world = Multiply(Scaling(12, 16, 1), Translation(float(gx(rng)), float(gy(rng)), 1));
      glyphs.push_back(s);
    }
  }

  Sprite Full(const Texture& t, float w, float h, float angle = 0) const {
    Sprite s;
    s.texture = &t;
    s.world = Multiply(Multiply(Scaling(w, h, 1), RotationZ(angle)), Translation(kW / 2.0f, kH / 2.0f, 1));
    return s;
  }

  void Frame() {
    Device& d = dev;
    ClearTarget(d);
    BindTargetWithDepth(d);
    ClearDepthStencil(d);
    BindTargetNoDepth(d);
    SelectBlendState(d, 1);
    DrawSprite(d, Full(background, kW, kH));

    // Stencil pass: the attitude window, then the ball turned by the bank angle inside it.
    BindTargetWithDepth(d);
    SelectBlendState(d, 2);
    SelectDepthStencilState(d, 1, 1);
    Sprite window = Full(clear, 700, 520);
    DrawSprite(d, window);
    // State 4 also leaves the ball's alpha behind: the mask the ladder is drawn through.
    SelectBlendState(d, 4);
    SelectDepthStencilState(d, 2, 1);
    DrawSprite(d, Full(ball, 1400, 1400, 0.2f));
    SelectDepthStencilState(d, 0, 0);
    BindTargetNoDepth(d);

    SelectBlendState(d, 3);
    DrawSprite(d, Full(ladder, kW, kH, 0.2f));

    SelectBlendState(d, 1);
    DrawSprite(d, Full(bezel, kW, kH));
    for (const Sprite& g : glyphs) DrawSprite(d, g);
    DrawLines(d, lines);
  }
};

void BM_FlightDisplayFrame(benchmark::State& state) {
  static Scene scene;
  static bool dumped = false;
  if (!dumped) {
    scene.Frame();
    // The window shows colour only (state 1 leaves alpha 0), so the dump is made opaque.
    Target view = scene.dev.target;
    for (std::uint32_t& p : view.pixels) p |= 0xFF000000u;
    WritePng(view, "/tmp/gfx_bench_scene.png");
    dumped = true;
  }
  for (auto _ : state) {
    scene.Frame();
    benchmark::DoNotOptimize(scene.dev.target.pixels.data());
  }
}
BENCHMARK(BM_FlightDisplayFrame)->Unit(benchmark::kMillisecond);

// The frame's parts alone, to see where the time goes.
Scene& Parts() {
  static Scene scene;
  return scene;
}

void BM_AlignedWindowQuad(benchmark::State& state) {
  Scene& sc = Parts();
  SelectBlendState(sc.dev, 1);
  for (auto _ : state) DrawSprite(sc.dev, sc.Full(sc.background, kW, kH));
}
BENCHMARK(BM_AlignedWindowQuad)->Unit(benchmark::kMillisecond);

void BM_TurnedWindowQuad(benchmark::State& state) {
  Scene& sc = Parts();
  SelectBlendState(sc.dev, 1);
  for (auto _ : state) DrawSprite(sc.dev, sc.Full(sc.ladder, kW, kH, 0.2f));
}
BENCHMARK(BM_TurnedWindowQuad)->Unit(benchmark::kMillisecond);

void BM_Glyphs300(benchmark::State& state) {
  Scene& sc = Parts();
  SelectBlendState(sc.dev, 1);
  for (auto _ : state)
    for (const Sprite& g : sc.glyphs) DrawSprite(sc.dev, g);
}
BENCHMARK(BM_Glyphs300)->Unit(benchmark::kMillisecond);

void BM_Lines1500(benchmark::State& state) {
  Scene& sc = Parts();
  SelectBlendState(sc.dev, 1);
  for (auto _ : state) DrawLines(sc.dev, sc.lines);
}
BENCHMARK(BM_Lines1500)->Unit(benchmark::kMillisecond);

void BM_Clears(benchmark::State& state) {
  Scene& sc = Parts();
  for (auto _ : state) {
    ClearTarget(sc.dev);
    ClearDepthStencil(sc.dev);
  }
}
BENCHMARK(BM_Clears)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform::gfx

BENCHMARK_MAIN();
