// One full 1024x768 charts frame, laid out and painted: a 2048x1536 chart, 50 airport,
// navaid and waypoint symbols with labels, a 50-point track, the aircraft, status bars and
// the shipped bezel. And one 2048x1536 map package read from disk and decoded, as the
// program does each time it changes chart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "charts/frame.h"
#include "charts/package.h"
#include "testkit/testkit.h"

namespace charts {
namespace {

namespace pc = platform::canvas;

pc::Image Painted(int w, int h, pc::Rgb (*paint)(int, int)) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const pc::Rgb c = paint(x, y);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
  std::string why;
  return pc::FromPixels(w, h, rgba, why);
}

pc::Rgb Terrain(int x, int y) {
  return {static_cast<std::uint8_t>(150 + (x / 7) % 60), static_cast<std::uint8_t>(170 + (y / 5) % 50), 140};
}
pc::Rgb Dot(int x, int y) {
  return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 900 ? pc::Rgb{20, 40, 200} : pc::Rgb{0, 0, 0};
}
pc::Rgb Plane(int x, int y) {
  return std::abs(x - 80) < 12 || std::abs(y - 70) < 10 ? pc::Rgb{240, 240, 240} : pc::Rgb{};
}

void BM_ChartFrame(benchmark::State& state) {
  // Eight by six quarter-degree tiles from 48N 123W: 1024 pixels a degree.
  MapRecord r;
  r.Chart = {48.0, 46.5, -123.0, -121.0};
  for (int c = 0; c < 8; ++c)
    for (int row = 0; row < 6; ++row)
      r.Tiles.push_back({48.0 - row * 0.25, 48.0 - (row + 1) * 0.25, -123.0 + c * 0.25, -123.0 + (c + 1) * 0.25});
  r.Width = 2048;
  r.Height = 1536;
  r.Rows = 6;
  r.Columns = 8;
  r.Available = r.Loaded = true;
  r.Set = 2;
  r.Index = 0;
  Selection sel;
  sel.Maps.Sets[2] = {r};
  sel.CurrentSet = 2;
  sel.CurrentIndex = 0;

  std::vector<Place> airports, navaids, waypoints;
  for (int i = 0; i < 50; ++i) {
    std::string ident = std::to_string(100 + i);
    ident.insert(ident.begin(), 'P');  // not "P" + string: GCC 12 warns wrongly on that
    const Place p{ident, 47.25 + ((i * 61) % 700) / 1024.0, -122.0 + ((i * 97) % 1000 - 500) / 1024.0};
    (i % 3 == 0 ? airports : i % 3 == 1 ? navaids : waypoints).push_back(p);
  }
  std::vector<TrackPoint> track;
  for (int i = 0; i < 50; ++i) track.push_back({47.25 + (i % 7) * 0.002, -122.3 + i * 0.004});

  FrameInputs in;
  in.ClientWidth = 1024;
  in.ClientHeight = 768;
  in.ChartImage = true;
  in.Linked = in.InterfaceConnected = in.SimConnected = true;
  in.Latitude = 47.25;
  in.Longitude = -122.0;
  in.Altitude = 3500;
  in.AirSpeed = 120;
  in.Captain = {true, true, true};
  in.Airports = airports;
  in.Navaids = navaids;
  in.Waypoints = waypoints;
  in.Track = track;

  const pc::Image chart = Painted(2048, 1536, Terrain);
  SymbolImages symbols;
  symbols.Aircraft = Painted(160, 160, Plane);
  symbols.Airport = Painted(64, 64, Dot);
  symbols.Navaid = Painted(64, 64, Dot);
  symbols.Waypoint = Painted(64, 64, Dot);
  std::string why;
  const pc::Image bezel = pc::LoadPng(std::string(QEL_CHART_ART_DIR) + "/bcmtz.rls", why);
  if (bezel.Empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  in.Bezel = true;
  pc::Canvas canvas = pc::MakeCanvas(1024, 768);
  FrameState frameState;
  for (auto _ : state) {
    in.TrueHeading += 7;
    const FrameLayout f = LayOutFrame(sel, in, frameState);
    PaintFrame(canvas, f, chart, symbols, &bezel, sel);
    benchmark::DoNotOptimize(pc::PixelAt(canvas, 512, 384));
  }
}
BENCHMARK(BM_ChartFrame)->Unit(benchmark::kMillisecond);

// A chart with the detail that makes a JPEG large: tinted terrain with relief shading, a
// grid, water, airports with runways, navaid roses and names.
pc::Canvas PaintedChart(int w, int h) {
  pc::Canvas c = pc::MakeCanvas(w, h);
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) {
      const double relief = std::sin(x * 0.013) * std::cos(y * 0.017) + 0.5 * std::sin((x + y) * 0.041);
      const auto tint = static_cast<std::uint8_t>(std::clamp(190 + 40 * relief, 0.0, 255.0));
      pc::FillRect(c, {x, y, 4, 4}, {tint, static_cast<std::uint8_t>(std::min(255, tint + 15)), 150});
    }
  pc::FillCircle(c, {600, 500}, 180, {150, 190, 230});
  for (int x = 0; x < w; x += 128) pc::Line(c, {x + 0.5, 0}, {x + 0.5, double(h)}, 1, {120, 120, 160});
  for (int y = 0; y < h; y += 128) pc::Line(c, {0, y + 0.5}, {double(w), y + 0.5}, 1, {120, 120, 160});
  for (int i = 0; i < 40; ++i) {
    const double x = 100 + (i * 379) % (w - 200), y = 100 + (i * 241) % (h - 200);
    pc::StrokeCircle(c, {x, y}, 40, 1.5, {20, 60, 160});
    pc::Line(c, {x - 20, y - 8}, {x + 20, y + 8}, 4, {80, 0, 80});
    std::string name = std::to_string(1000 + i);
    name.insert(name.begin(), 'K');
    pc::DrawText(c, name, x + 44, y - 6, {.size = 12, .colour = {30, 30, 30}});
  }
  return c;
}

void BM_LoadPackage(benchmark::State& state) {
  testkit::ScratchDir dir;
  constexpr int columns = 8, rows = 6;
  const Bounds chart{48.0, 46.5, -123.0, -121.0};
  std::vector<Bounds> tiles;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r)
      tiles.push_back({48.0 - r * 0.25, 48.0 - (r + 1) * 0.25, -123.0 + c * 0.25, -123.0 + (c + 1) * 0.25});
  std::string why;
  const std::vector<std::uint8_t> jpeg = pc::EncodeJpeg(PaintedChart(columns * TilePixels, rows * TilePixels), 80, why);
  const std::string path = dir / "02Bench.mpak";
  if (jpeg.empty() || !WritePackage(path, {"02Bench.map", chart}, tiles, jpeg)) {
    state.SkipWithError(jpeg.empty() ? why.c_str() : "unable to write the package");
    return;
  }
  for (auto _ : state) {
    const auto package = ReadPackage(path, true);
    if (!package) {
      state.SkipWithError("package refused");
      return;
    }
    const pc::Image image = pc::DecodeJpeg(package->Image, why, MaxImagePixels);
    if (image.Empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    benchmark::DoNotOptimize(image.surface.get());
  }
  state.counters["package_bytes"] = static_cast<double>(jpeg.size() + TilesOffset + tiles.size() * TileRecordSize + 4);
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace charts

BENCHMARK_MAIN();
