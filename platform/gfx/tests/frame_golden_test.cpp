// The benchmark's display frame and variations of it that reach the renderer's other
// paths, each pinned by a hash of every colour, stencil and depth value. The hashes were
// taken from the per-pixel renderer, so a faster path that moves one pixel by one step
// fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/gfx/bench/display_frame.h"

namespace platform::gfx {
namespace {

// FNV-1a, 64 bit, byte by byte; colour spelt out as r, g, b, a so the hash does not
// depend on the byte order.
struct Fnv1a {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void Byte(std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void Word(std::uint32_t w) {
    for (int sh = 0; sh < 32; sh += 8) Byte(std::uint8_t(w >> sh));
  }
};

std::uint64_t HashDevice(const Device& d) {
  Fnv1a f;
  for (std::uint32_t p : d.target.pixels) f.Word(p);  // Pack(): r is the low byte
  for (std::uint8_t s : d.depthStencil.stencil) f.Byte(s);
  for (std::uint32_t z : d.depthStencil.depth) f.Word(z);
  return f.h;
}

struct GoldenCase {
  const char* name;
  frame::Variation var;
  std::uint64_t hash;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class DisplayFrame : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DisplayFrame, EveryPixelAsTheReferenceRendererDrewIt) {
  const GoldenCase& c = GetParam();
  frame::Scene scene(c.var);
  scene.Frame();
  EXPECT_EQ(HashDevice(scene.dev), c.hash) << std::hex << "0x" << HashDevice(scene.dev);
  // Drawing the same frame again over the last one gives the same frame.
  scene.Frame();
  EXPECT_EQ(HashDevice(scene.dev), c.hash);
}

frame::Variation Blends(std::array<int, 7> b) {
  frame::Variation v;
  v.blends = b;
  return v;
}

frame::Variation Projected(float turn, float size, float offset) {
  frame::Variation v;
  v.displayTurn = turn;
  v.customSize = size;
  v.customOffset = offset;
  return v;
}

frame::Variation DepthTested() {
  frame::Variation v;
  v.depthTested = true;
  return v;
}

frame::Variation ShadedGlyphsAndLines(float glyphShift) {
  frame::Variation v;
  v.shadedLines = true;
  v.glyphColour = {1.0f, 0.5f, 0.25f, 0.6f};
  v.glyphShift = glyphShift;
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Golden, DisplayFrame,
    ::testing::Values(GoldenCase{"benchmark", {}, 0xeb3b1d4b5278b4e4},
                      // Every quad turned or scaled off the texel grid: bilinear and clamped paths only.
                      GoldenCase{"turned_display", Projected(0.3f, 1, 1), 0x68a8ddd99de65e49},
                      GoldenCase{"shrunk_and_offset", Projected(0, 0.93f, 0.0013f), 0xbc53d724287f9360},
                      GoldenCase{"inverted_display", Projected(std::numbers::pi_v<float>, 1, 1), 0x414e01c0b0661de0},
                      // The passes through the other blend states, each state on a window-sized quad.
                      GoldenCase{"blends_a", Blends({0, 4, 3, 1, 4, 2, 4}), 0x38d0c3b3d5f55624},
                      GoldenCase{"blends_b", Blends({3, 1, 2, 0, 3, 4, 2}), 0x18dfb03d07570a5},
                      GoldenCase{"blends_c", Blends({4, 0, 1, 2, 0, 3, 3}), 0x94b829656d75fdc9},
                      GoldenCase{"depth_tested", DepthTested(), 0xd7d20d9693819916},
                      GoldenCase{"shaded_off_grid", ShadedGlyphsAndLines(0.37f), 0xb4c204222e961d78},
                      GoldenCase{"shaded_half_pixel", ShadedGlyphsAndLines(0.5f), 0xea36f82dfe288277}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::gfx
