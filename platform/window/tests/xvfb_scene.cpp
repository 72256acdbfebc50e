// Draws one fixed scene with the software renderer, presents it and writes what the window
// gives back as PNG, so that a run in a real window can be compared with a headless one.
//
//   window_xvfb_scene [--windowed] <out.png>   (--windowed: fail unless a real window shows it)
//   window_xvfb_scene --compare <a.png> <b.png> (0: same RGB everywhere; 1: they differ)
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/renderer.h"
#include "platform/window/window.h"

// SDL's video start opens D-Bus, whose library keeps an allocation to the end of the
// process. Read by LeakSanitizer in the sanitizer build; it matches that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace gfx = platform::gfx;
namespace win = platform::window;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// An 8x8 texture: four colour quadrants with a light diagonal, so orientation and
// filtering both show.
gfx::Texture PatternTexture() {
  constexpr int n = 8;
  std::vector<std::uint8_t> rgba;
  for (int row = 0; row < n; ++row) {
    for (int x = 0; x < n; ++x) {
      const bool right = x >= n / 2, bottom = row >= n / 2;
      std::uint8_t r = right ? 240 : 30, g = bottom ? 200 : 40, b = right == bottom ? 220 : 20;
      if (x == row) r = g = b = 250;
      rgba.insert(rgba.end(), {r, g, b, 255});
    }
  }
  return gfx::MakeTexture(n, n, rgba, false);
}

gfx::Texture SolidTexture(gfx::Rgba8 c) {
  const std::uint8_t px[4] = {c.r, c.g, c.b, c.a};
  return gfx::MakeTexture(1, 1, px, false);
}

gfx::Sprite Quad(const gfx::Texture& t, float cx, float cy, float w, float h) {
  gfx::Sprite s;
  s.texture = &t;
  s.world = gfx::Multiply(gfx::Scaling(w, h, 1), gfx::Translation(cx, cy, 1));
  return s;
}

gfx::Target DrawScene() {
  gfx::Device d = gfx::MakeDevice(kWidth, kHeight);
  gfx::ClearTarget(d, {20, 40, 70, 255});

  const gfx::ColourVertex lines[] = {
      // frame just inside the edges (white)
      {-0.95f, -0.95f, 0.5f, 1, 1, 1, 1},
      {0.95f, -0.95f, 0.5f, 1, 1, 1, 1},
      {0.95f, -0.95f, 0.5f, 1, 1, 1, 1},
      {0.95f, 0.95f, 0.5f, 1, 1, 1, 1},
      {0.95f, 0.95f, 0.5f, 1, 1, 1, 1},
      {-0.95f, 0.95f, 0.5f, 1, 1, 1, 1},
      {-0.95f, 0.95f, 0.5f, 1, 1, 1, 1},
      {-0.95f, -0.95f, 0.5f, 1, 1, 1, 1},
      // red diagonal, green horizon, yellow-to-cyan vertical
      {-0.9f, -0.9f, 0.5f, 1, 0, 0, 1},
      {0.9f, 0.9f, 0.5f, 1, 0, 0, 1},
      {-0.9f, 0.0f, 0.5f, 0, 1, 0, 1},
      {0.9f, 0.0f, 0.5f, 0, 1, 0, 1},
      {0.5f, -0.9f, 0.5f, 1, 1, 0, 1},
      {0.5f, 0.9f, 0.5f, 0, 1, 1, 1},
  };
  gfx::DrawLines(d, lines);

  const gfx::Texture pattern = PatternTexture();
  gfx::DrawSprite(d, Quad(pattern, 100, 120, 96, 96));

  // Blend state 1: translucent magenta over the pattern, the lines and the background.
  const gfx::Texture glass = SolidTexture({255, 0, 255, 128});
  gfx::SelectBlendState(d, 1);
  gfx::DrawSprite(d, Quad(glass, 160, 100, 140, 60));
  return d.target;
}

int Compare(const std::string& pathA, const std::string& pathB) {
  const auto a = gfx::ReadPng(pathA), b = gfx::ReadPng(pathB);
  if (!a || !b) {
    std::fprintf(stderr, "cannot read %s\n", !a ? pathA.c_str() : pathB.c_str());
    return 1;
  }
  if (a->width != b->width || a->height != b->height) {
    std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a->width, a->height, b->width, b->height);
    return 1;
  }
  for (int row = 0; row < a->height; ++row) {
    for (int x = 0; x < a->width; ++x) {
      const std::size_t i = (std::size_t(row) * std::size_t(a->width) + std::size_t(x)) * 4;
      const std::uint8_t* p = &a->rgba[i];
      const std::uint8_t* q = &b->rgba[i];
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
        std::fprintf(stderr, "first difference at x %d, row %d: (%d,%d,%d) and (%d,%d,%d)\n", x, row, p[0], p[1], p[2],
                     q[0], q[1], q[2]);
        return 1;
      }
    }
  }
  std::printf("same RGB, %dx%d\n", a->width, a->height);
  return 0;
}

int Run(const std::string& outPath, bool needWindow) {
  if (!win::Init()) {
    std::fprintf(stderr, "Init failed\n");
    return 2;
  }
  const bool headless = win::Headless();
  std::printf("mode: %s\n", headless ? "headless" : "window");
  if (needWindow && headless) {
    std::fprintf(stderr, "no window: SDL video did not start\n");
    win::Shutdown();
    return 2;
  }
  int status = 0;
  {
    win::WindowPtr w = win::CreateWindow("scene", 40, 30, kWidth, kHeight);
    if (w) win::KeepFramesForReadBack(*w);
    gfx::Target frame;
    win::Event e;
    while (w && win::PollEvent(e)) {
      // let the window system finish showing the window first
    }
    if (!w) {
      std::fprintf(stderr, "no window\n");
      status = 2;
    } else if (const std::uint32_t hr = win::Present(*w, DrawScene()); hr != win::kPresentOk) {
      std::fprintf(stderr, "Present: 0x%08X\n", static_cast<unsigned>(hr));
      status = 2;
    } else if (!win::ReadBackFrame(*w, frame) || !gfx::WritePng(frame, outPath)) {
      std::fprintf(stderr, "cannot read back the frame or write %s\n", outPath.c_str());
      status = 2;
    }
  }
  win::Shutdown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--compare") return Compare(argv[2], argv[3]);
  if (args.size() == 2 && args[0] == "--windowed") return Run(argv[2], true);
  if (args.size() == 1 && !args[0].starts_with("--")) return Run(argv[1], false);
  std::fprintf(stderr,
               "usage: window_xvfb_scene [--windowed] <out.png>\n"
               "       window_xvfb_scene --compare <a.png> <b.png>\n");
  return 2;
}
