// The display frame of display_frame.h, and its parts alone to see where the time goes.
#include <benchmark/benchmark.h>

#include "platform/gfx/bench/display_frame.h"

namespace platform::gfx {
namespace {

using frame::kH;
using frame::kW;
using frame::Scene;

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

// The attitude window written to the stencil, then the turned ball tested against it.
void BM_StencilledBall(benchmark::State& state) {
  Scene& sc = Parts();
  Device& d = sc.dev;
  BindTargetWithDepth(d);
  for (auto _ : state) {
    SelectBlendState(d, 2);
    SelectDepthStencilState(d, 1, 1);
    DrawSprite(d, sc.Full(sc.clear, 700, 520));
    SelectBlendState(d, 4);
    SelectDepthStencilState(d, 2, 1);
    DrawSprite(d, sc.Full(sc.ball, 1400, 1400, 0.2f));
  }
  SelectDepthStencilState(d, 0, 0);
  BindTargetNoDepth(d);
}
BENCHMARK(BM_StencilledBall)->Unit(benchmark::kMillisecond);

// The ladder as the frame draws it: mostly transparent texels added by destination alpha.
void BM_LadderThroughMask(benchmark::State& state) {
  Scene& sc = Parts();
  SelectBlendState(sc.dev, 3);
  for (auto _ : state) DrawSprite(sc.dev, sc.Full(sc.ladder, kW, kH, 0.2f));
}
BENCHMARK(BM_LadderThroughMask)->Unit(benchmark::kMillisecond);

void BM_Glyphs300(benchmark::State& state) {
  Scene& sc = Parts();
  SelectBlendState(sc.dev, 1);
  for (auto _ : state)
    for (const Sprite& g : sc.glyphs) DrawSprite(sc.dev, g);
}
BENCHMARK(BM_Glyphs300)->Unit(benchmark::kMillisecond);

// 1500 lines: the frame's 3000 line-list vertices.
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
