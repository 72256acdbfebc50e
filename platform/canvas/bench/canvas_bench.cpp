// One full 1024x768 chart frame: the chart copied in, 50 keyed symbols at a fifth of their
// size, the aircraft turned and blended, 50 track and route lines, 20 labels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

namespace platform::canvas {
namespace {

// Builds an opaque image from a per-pixel colour function by filling straight RGBA bytes with
// alpha 255 and passing them to FromPixels under the default pixel limit. The refusal reason is
// discarded, so a refused size yields an empty image.
Image Painted(int w, int h, Rgb (*paint)(int, int)) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = paint(x, y);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
  std::string why;
  return FromPixels(w, h, rgba, why);
}

Rgb Terrain(int x, int y) { return {std::uint8_t(150 + (x / 7) % 60), std::uint8_t(170 + (y / 5) % 50), 140}; }
// A blue disc of radius 30 (900 is 30 squared) on opaque black, which is exactly the key colour
// passed to BlitKeyed below, so only the disc is drawn.
Rgb Dot(int x, int y) { return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 900 ? Rgb{20, 40, 200} : Rgb{0, 0, 0}; }
// A white cross on opaque black; with alpha 255 everywhere, BlitRotated blends the black square as
// well as the cross.
Rgb Plane(int x, int y) { return std::abs(x - 80) < 12 || std::abs(y - 70) < 10 ? Rgb{240, 240, 240} : Rgb{}; }

void BM_ChartFrame(benchmark::State& state) {
  const Image chart = Painted(2048, 1536, Terrain);
  const Image dot = Painted(64, 64, Dot);
  const Image plane = Painted(160, 160, Plane);
  Canvas c = MakeCanvas(1024, 768);
  const TextStyle label{.size = 13, .colour = {0, 0, 160}};
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("WPT" + std::to_string(100 + i));
  double heading = 0;
  for (auto _ : state) {
    // The 1024x768 source rect at (300, 200) lies wholly inside the 2048x1536 chart, so nothing is
    // clipped and the whole canvas is replaced, wiping the previous iteration's drawing.
    Blit(c, chart, {300, 200, 1024, 768}, 0, 0);
    for (int i = 0; i < 50; ++i) {
      // Positions reach x 999 and y 739, so some 13x13 symbols run past the right edge and are cut
      // off by cairo's clip.
      const int x = (i * 97) % 1000, y = (i * 61) % 740;
      BlitKeyed(c, dot, {0, 0, 64, 64}, {x, y, 13, 13}, {0, 0, 0});
    }
    for (int i = 0; i < 50; ++i)
      Line(c, {100.0 + i * 15, 300.0 + (i % 7) * 9}, {115.0 + i * 15, 300.0 + ((i + 1) % 7) * 9}, 2, {200, 0, 0});
    for (int i = 0; i < 20; ++i) DrawText(c, names[std::size_t(i)], 40.0 + (i % 5) * 200, 60.0 + (i / 5) * 150, label);
    // At scale 0.2 the 160-pixel image covers 32 pixels; heading grows by 7 degrees each
    // iteration, so successive frames use different rotations.
    BlitRotated(c, plane, 512, 384, heading, 0.2, 200);
    heading += 7;
    benchmark::DoNotOptimize(PixelAt(c, 512, 384));
  }
  std::string why;
  // Saves only the last frame, after timing ends; a write failure is ignored.
  WritePng(c, "/tmp/canvas_bench_frame.png", why);
}
BENCHMARK(BM_ChartFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform::canvas

BENCHMARK_MAIN();
