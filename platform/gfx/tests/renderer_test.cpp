#include "platform/gfx/renderer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "platform/gfx/blend.h"

namespace platform::gfx {

// Found by the test framework through the argument's namespace; failures then show channels.
void PrintTo(const Rgba8& c, std::ostream* os) {
  *os << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
}

namespace {

// Pixel with y counted upward from the bottom row, as sprites are placed.
Rgba8 Up(const Device& d, int x, int y) { return PixelAt(d.target, x, d.target.height - 1 - y); }

Texture Solid(Rgba8 c) {
  const std::uint8_t px[4] = {c.r, c.g, c.b, c.a};
  return MakeTexture(1, 1, px, false);
}

// Sprite covering w x h pixels centred on (cx, cy), y up, at depth z.
Sprite Quad(const Texture& t, float cx, float cy, float w, float h, float z = 1) {
  Sprite s;
  s.texture = &t;
  s.world = Multiply(Scaling(w, h, 1), Translation(cx, cy, z));
  return s;
}

Sprite FullScreen(const Device& d, const Texture& t) {
  return Quad(t, d.target.width / 2.0f, d.target.height / 2.0f, float(d.target.width), float(d.target.height));
}

int CountWhere(const Device& d, Rgba8 c) {
  int n = 0;
  for (std::uint32_t p : d.target.pixels) n += p == Pack(c);
  return n;
}

// ------------------------------------------------------------------ blend states

struct BlendCase {
  int state;
  Rgba8 src, dst, expected;
};

class BlendTable : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendTable, FullScreenSpriteBlendsEveryPixelTheSame) {
  const BlendCase& c = GetParam();
  Device d = MakeDevice(8, 8);
  ClearTarget(d, c.dst);
  ASSERT_TRUE(SelectBlendState(d, c.state));
  const Texture t = Solid(c.src);
  DrawSprite(d, FullScreen(d, t));
  EXPECT_EQ(PixelAt(d.target, 0, 0), c.expected);
  EXPECT_EQ(PixelAt(d.target, 5, 6), c.expected);
  EXPECT_EQ(CountWhere(d, c.expected), 64);
}

INSTANTIATE_TEST_SUITE_P(States, BlendTable,
                         ::testing::Values(
                             // 0: no blending, source written as is.
                             BlendCase{0, {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 4}},
                             // 1: colour over by source alpha; alpha always becomes 0.
                             BlendCase{1, {255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 0}},
                             BlendCase{1, {10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 0}},
                             BlendCase{1, {255, 255, 255, 0}, {1, 2, 3, 200}, {1, 2, 3, 0}},
                             // 2: colour untouched; destination alpha scaled by 1 - source alpha (erases a mask).
                             BlendCase{2, {255, 255, 255, 255}, {10, 20, 30, 200}, {10, 20, 30, 0}},
                             BlendCase{2, {255, 255, 255, 64}, {10, 20, 30, 200}, {10, 20, 30, 150}},
                             BlendCase{2, {255, 255, 255, 0}, {10, 20, 30, 200}, {10, 20, 30, 200}},
                             // 3: source colour weighted by destination alpha and added; alpha as in 2.
                             BlendCase{3, {200, 100, 50, 255}, {10, 20, 30, 255}, {210, 120, 80, 0}},
                             BlendCase{3, {200, 100, 50, 255}, {10, 20, 30, 0}, {10, 20, 30, 0}},
                             BlendCase{3, {200, 100, 50, 0}, {10, 20, 30, 128}, {110, 70, 55, 128}},
                             BlendCase{3, {255, 255, 255, 255}, {200, 200, 200, 255}, {255, 255, 255, 0}},
                             // 4: colour as in 1; alpha is the larger of the two (writes a mask).
                             BlendCase{4, {255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
                             BlendCase{4, {255, 0, 0, 200}, {0, 0, 255, 50}, {200, 0, 55, 200}},
                             BlendCase{4, {255, 0, 0, 0}, {0, 0, 255, 50}, {0, 0, 255, 50}}));

// The hand-folded inner-loop blend must agree with the plain reading of each state's table.
template <int N>
void ExpectFastMatchesTable() {
  const BlendDesc& desc = BlendStateDesc(N);
  std::mt19937 rng(N);
  const std::uint8_t edges[] = {0, 1, 127, 128, 254, 255};
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t src = std::uint32_t(rng()), dst = std::uint32_t(rng());
    if (i % 4 == 0) src = (src & 0x00FFFFFFu) | std::uint32_t(edges[rng() % 6]) << 24;
    if (i % 4 == 1) dst = (dst & 0x00FFFFFFu) | std::uint32_t(edges[rng() % 6]) << 24;
    if (i % 4 == 2) src = dst = 0xFFFFFFFFu * (rng() & 1);
    ASSERT_EQ(blend::BlendFast<N>(src, dst), blend::BlendTable(desc, src, dst))
        << "state " << N << std::hex << " src " << src << " dst " << dst;
  }
}

TEST(BlendStates, InnerLoopBlendMatchesTheStateTables) {
  ExpectFastMatchesTable<0>();
  ExpectFastMatchesTable<1>();
  ExpectFastMatchesTable<2>();
  ExpectFastMatchesTable<3>();
  ExpectFastMatchesTable<4>();
}

TEST(BlendStates, OutOfRangeNumbersAreRefused) {
  Device d = MakeDevice(4, 4);
  ASSERT_TRUE(SelectBlendState(d, 3));
  EXPECT_FALSE(SelectBlendState(d, 5));
  EXPECT_FALSE(SelectBlendState(d, -1));
  EXPECT_EQ(d.blendState, 3);
}

TEST(BlendStates, MaskWrittenByState4LimitsState3ToTheMask) {
  Device d = MakeDevice(16, 16);
  ClearTarget(d, {0, 0, 0, 0});
  SelectBlendState(d, 4);
  const Texture mask = Solid({50, 50, 50, 255});
  DrawSprite(d, Quad(mask, 4, 8, 8, 16));  // left half
  SelectBlendState(d, 3);
  const Texture ladder = Solid({100, 100, 100, 255});
  DrawSprite(d, FullScreen(d, ladder));
  EXPECT_EQ(Up(d, 2, 8), (Rgba8{150, 150, 150, 0}));
  EXPECT_EQ(Up(d, 12, 8), (Rgba8{0, 0, 0, 0}));
}

TEST(BlendStates, LinesBlendLikeSprites) {
  Device d = MakeDevice(4, 4);
  ClearTarget(d, {0, 0, 255, 255});
  SelectBlendState(d, 1);
  const ColourVertex v[2] = {{-1, 0.25f, 0, 1, 0, 0, 128 / 255.0f}, {1, 0.25f, 0, 1, 0, 0, 128 / 255.0f}};
  DrawLines(d, v);
  EXPECT_EQ(PixelAt(d.target, 0, 1), (Rgba8{128, 0, 127, 0}));
  EXPECT_EQ(PixelAt(d.target, 3, 1), (Rgba8{128, 0, 127, 0}));
  EXPECT_EQ(PixelAt(d.target, 0, 2), (Rgba8{0, 0, 255, 255}));
}

// ------------------------------------------------------------------ depth and stencil

struct StencilFixture : ::testing::Test {
  Device d = MakeDevice(16, 16);
  Texture white = Solid({255, 255, 255, 255});
  Texture red = Solid({255, 0, 0, 255});

  void SetUp() override {
    BindTargetWithDepth(d);
    ClearDepthStencil(d);
    ClearTarget(d, {0, 0, 0, 0});
    // Mask the left half with reference 1, leaving the colour as it is.
    SelectBlendState(d, 2);
    ASSERT_TRUE(SelectDepthStencilState(d, 1, 1));
    DrawSprite(d, Quad(white, 4, 8, 8, 16));
    SelectBlendState(d, 0);
  }
  void DrawRedInside(std::uint8_t ref) {
    ASSERT_TRUE(SelectDepthStencilState(d, 2, ref));
    DrawSprite(d, FullScreen(d, red));
  }
};

TEST_F(StencilFixture, State1WritesTheReferenceWhereDrawn) {
  EXPECT_EQ(d.depthStencil.stencil[0], 1);      // top-left
  EXPECT_EQ(d.depthStencil.stencil[8], 0);      // top row, right half
  EXPECT_EQ(CountWhere(d, {0, 0, 0, 0}), 256);  // blend 2 kept the colour
}

TEST_F(StencilFixture, State2DrawsOnlyInsideTheMask) {
  DrawRedInside(1);
  EXPECT_EQ(Up(d, 3, 5), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(Up(d, 12, 5), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 128);
}

TEST_F(StencilFixture, OtherReferenceDrawsOnlyOutsideWhereItMatches) {
  DrawRedInside(0);
  EXPECT_EQ(Up(d, 3, 5), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(Up(d, 12, 5), (Rgba8{255, 0, 0, 255}));
}

TEST_F(StencilFixture, WithoutTheDepthViewNothingIsClipped) {
  BindTargetNoDepth(d);
  DrawRedInside(1);
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 256);
}

TEST_F(StencilFixture, MaskSurvivesTheNextFrameUntilCleared) {
  ClearTarget(d, {0, 0, 0, 0});
  DrawRedInside(1);
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 128);
  ClearTarget(d, {0, 0, 0, 0});
  ClearDepthStencil(d);
  DrawRedInside(1);
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 0);
}

TEST_F(StencilFixture, MirroredSpriteUnderState2TakesTheBackFaceRule) {
  // Back faces of state 2 keep state 1's rule: always drawn, reference written.
  ASSERT_TRUE(SelectDepthStencilState(d, 2, 3));
  Sprite s = FullScreen(d, red);
  s.world = Multiply(Scaling(-16, 16, 1), Translation(8, 8, 1));
  DrawSprite(d, s);
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 256);
  EXPECT_EQ(d.depthStencil.stencil[15], 3);
}

// A device made without its depth-stencil buffer holds none until a draw tests depth or
// stencil or a clear asks for it, and then draws exactly as one that had it from the start.
TEST(DepthStencil, BufferMadeWhenFirstNeededDrawsAsOneMadeAtOnce) {
  Texture white = Solid({255, 255, 255, 255}), red = Solid({255, 0, 0, 255});
  for (const bool clearFirst : {false, true}) {
    SCOPED_TRACE(clearFirst);
    Device lazy = MakeDevice(16, 16, false), eager = MakeDevice(16, 16);
    EXPECT_TRUE(lazy.depthStencil.depth.empty());
    EXPECT_TRUE(lazy.depthStencil.stencil.empty());
    for (Device* d : {&lazy, &eager}) {
      DrawSprite(*d, FullScreen(*d, red));  // nothing bound: no buffer wanted
      EXPECT_EQ(d == &lazy, d->depthStencil.depth.empty());
      BindTargetWithDepth(*d);
      if (clearFirst) ClearDepthStencil(*d);
      ASSERT_TRUE(SelectDepthStencilState(*d, 1, 3));
      DrawSprite(*d, Quad(white, 4, 8, 8, 16));
      ASSERT_TRUE(SelectDepthStencilState(*d, 0, 0));
      DrawSprite(*d, Quad(red, 8, 8, 8, 16));  // depth test against the cleared depth
    }
    EXPECT_EQ(lazy.target.pixels, eager.target.pixels);
    EXPECT_EQ(lazy.depthStencil.stencil, eager.depthStencil.stencil);
    EXPECT_EQ(lazy.depthStencil.depth, eager.depthStencil.depth);
  }
}

// Stencil-only draws make no depth buffer; a clear before either buffer is made is kept
// as its value, so the buffer made later holds it and draws as an eager device's does.
TEST(DepthStencil, StencilOnlyDrawsMakeNoDepthBufferAndAClearWaitsForIt) {
  Texture white = Solid({255, 255, 255, 255}), red = Solid({255, 0, 0, 255});
  for (const float clearDepth : {0.0f, 1.0f}) {
    SCOPED_TRACE(clearDepth);
    Device lazy = MakeDevice(16, 16, false), eager = MakeDevice(16, 16);
    for (Device* d : {&lazy, &eager}) {
      BindTargetWithDepth(*d);
      ClearDepthStencil(*d, clearDepth, 2);
      EXPECT_EQ(d == &lazy, d->depthStencil.stencil.empty());
      ASSERT_TRUE(SelectDepthStencilState(*d, 2, 2));  // passes where the clear left 2
      DrawSprite(*d, Quad(white, 8, 4, 16, 8));
      ASSERT_TRUE(SelectDepthStencilState(*d, 1, 5));
      DrawSprite(*d, Quad(white, 4, 12, 8, 8));
      EXPECT_EQ(d == &lazy, d->depthStencil.depth.empty());
      ASSERT_TRUE(SelectDepthStencilState(*d, 0, 0));
      DrawSprite(*d, Quad(red, 8, 8, 8, 8));  // drawn only where the clear left depth 1
    }
    EXPECT_EQ(CountWhere(lazy, {255, 0, 0, 255}), clearDepth == 1.0f ? 64 : 0);
    EXPECT_EQ(lazy.target.pixels, eager.target.pixels);
    EXPECT_EQ(lazy.depthStencil.stencil, eager.depthStencil.stencil);
    EXPECT_EQ(lazy.depthStencil.depth, eager.depthStencil.depth);
  }
}

TEST(DepthStencil, OutOfRangeStateIsRefused) {
  Device d = MakeDevice(4, 4);
  ASSERT_TRUE(SelectDepthStencilState(d, 2, 7));
  EXPECT_FALSE(SelectDepthStencilState(d, 3, 0));
  EXPECT_FALSE(SelectDepthStencilState(d, -1, 0));
  EXPECT_EQ(d.depthStencilState, 2);
  EXPECT_EQ(d.stencilRef, 7);
}

struct DepthCase {
  bool bound;
  float firstZ, secondZ;
  bool secondVisible;
};

class DefaultDepthState : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DefaultDepthState, LessTestWithWritesOnlyWhenBound) {
  const DepthCase& c = GetParam();
  Device d = MakeDevice(8, 8);
  if (c.bound) BindTargetWithDepth(d);
  ClearDepthStencil(d);
  const Texture red = Solid({255, 0, 0, 255}), green = Solid({0, 255, 0, 255});
  DrawSprite(d, Quad(red, 4, 4, 8, 8, c.firstZ));
  DrawSprite(d, Quad(green, 4, 4, 8, 8, c.secondZ));
  EXPECT_EQ(Up(d, 3, 3), c.secondVisible ? (Rgba8{0, 255, 0, 255}) : (Rgba8{255, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultDepthState,
                         ::testing::Values(DepthCase{true, 1, 5, false}, DepthCase{true, 5, 1, true},
                                           DepthCase{true, 1, 1, false}, DepthCase{false, 1, 5, true},
                                           DepthCase{false, 1, 1, true}));

TEST(DepthStencil, SpriteOutsideTheDepthRangeIsClipped) {
  Device d = MakeDevice(8, 8);
  const Texture red = Solid({255, 0, 0, 255});
  DrawSprite(d, Quad(red, 4, 4, 8, 8, 0.0f));   // in front of the near plane
  DrawSprite(d, Quad(red, 4, 4, 8, 8, 10.5f));  // beyond the far plane
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 0);
}

// Stored values other than 0 and the reference, and a quad whose rows start and end off
// any 16-pixel boundary: state 2 colours exactly where the value equals the reference
// and leaves every value as it was.
TEST(DepthStencil, State2ColoursExactlyWhereTheStoredValueIsTheReference) {
  Device d = MakeDevice(45, 7);
  BindTargetWithDepth(d);
  ClearDepthStencil(d);
  ClearTarget(d, {0, 0, 0, 0});
  std::mt19937 rng(3);
  for (std::uint8_t& v : d.depthStencil.stencil) v = std::uint8_t(rng() % 3 == 0 ? 5 : rng() % 256);
  const std::vector<std::uint8_t> before = d.depthStencil.stencil;
  ASSERT_TRUE(SelectDepthStencilState(d, 2, 5));
  const Texture red = Solid({255, 0, 0, 255});
  DrawSprite(d, Quad(red, 23.5f, 3.5f, 41, 7));  // columns 3 to 43
  for (int row = 0; row < 7; ++row)
    for (int x = 0; x < 45; ++x) {
      const std::size_t i = std::size_t(row * 45 + x);
      const bool inside = x >= 3 && x < 44;
      const bool red = PixelAt(d.target, x, row) == Rgba8{255, 0, 0, 255};
      EXPECT_EQ(red, inside && before[i] == 5) << x << "," << row;
    }
  EXPECT_EQ(d.depthStencil.stencil, before);
}

// A quad whose depth runs from before the near plane to beyond the far one across its
// width is cut to the columns inside the range; under state 2 the stencil test applies
// on top of that.
class TiltedSprite : public ::testing::TestWithParam<bool> {};

TEST_P(TiltedSprite, ClippedToTheDepthRangeAndTheStencil) {
  const bool stencilled = GetParam();
  Device d = MakeDevice(40, 8);
  ClearTarget(d, {0, 0, 0, 0});
  std::mt19937 rng(9);
  for (std::uint8_t& v : d.depthStencil.stencil) v = std::uint8_t(rng() % 2 ? 2 : rng() % 256);
  if (stencilled) {
    BindTargetWithDepth(d);
    ASSERT_TRUE(SelectDepthStencilState(d, 2, 2));
  }
  const Texture red = Solid({255, 0, 0, 255});
  Sprite s = Quad(red, 20, 4, 40, 8, 5.05f);
  s.world[2] = 20;  // world z = 5.05 + 20 s: inside 0.1..10 for pixel centres 10.5 to 29.5
  DrawSprite(d, s);
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 40; ++x) {
      const bool inRange = x >= 10 && x < 30;
      const bool passes = !stencilled || d.depthStencil.stencil[std::size_t(row * 40 + x)] == 2;
      const bool drawn = PixelAt(d.target, x, row) == Rgba8{255, 0, 0, 255};
      EXPECT_EQ(drawn, inRange && passes) << x << "," << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TiltedSprite, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "stencilled" : "no_depth_view"); });

// ------------------------------------------------------------------ sprites

// 2x2 image: top-left red, top-right green, bottom-left blue, bottom-right white.
Texture Corners() {
  const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return MakeTexture(2, 2, px, false);
}
constexpr Rgba8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

struct PlacementCase {
  const char* name;
  Matrix world;
  int left, bottom, width, height;  // covered pixels, y up
  Rgba8 bottomLeft, topLeft, bottomRight, topRight;
};

class SpritePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SpritePlacement, CoversItsRectangleWithTheImageTurnedAsExpected) {
  const PlacementCase& c = GetParam();
  Device d = MakeDevice(64, 64);
  const Texture t = Corners();
  Sprite s;
  s.texture = &t;
  s.world = c.world;
  DrawSprite(d, s);
  const int r = c.left + c.width - 1, top = c.bottom + c.height - 1;
  EXPECT_EQ(Up(d, c.left, c.bottom), c.bottomLeft);
  EXPECT_EQ(Up(d, c.left, top), c.topLeft);
  EXPECT_EQ(Up(d, r, c.bottom), c.bottomRight);
  EXPECT_EQ(Up(d, r, top), c.topRight);
  EXPECT_EQ(Up(d, c.left - 1, c.bottom).a, 0);
  EXPECT_EQ(Up(d, r + 1, top).a, 0);
  EXPECT_EQ(Up(d, c.left, c.bottom - 1).a, 0);
  EXPECT_EQ(Up(d, r, top + 1).a, 0);
  EXPECT_EQ(64 * 64 - CountWhere(d, {0, 0, 0, 0}), c.width * c.height);
}

const float kQuarter = std::numbers::pi_v<float> / 2;

INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePlacement,
    ::testing::Values(PlacementCase{"upright", Multiply(Scaling(16, 16, 1), Translation(20, 30, 1)), 12, 22, 16, 16,
                                    kBlue, kRed, kWhite, kGreen},
                      PlacementCase{"stretched", Multiply(Scaling(24, 8, 1), Translation(40, 10, 1)), 28, 6, 24, 8,
                                    kBlue, kRed, kWhite, kGreen},
                      PlacementCase{"turned_left",
                                    Multiply(Multiply(Scaling(16, 8, 1), RotationZ(kQuarter)), Translation(32, 32, 1)),
                                    28, 24, 8, 16, kRed, kGreen, kBlue, kWhite},
                      PlacementCase{"turned_right",
                                    Multiply(Multiply(Scaling(16, 8, 1), RotationZ(-kQuarter)), Translation(32, 32, 1)),
                                    28, 24, 8, 16, kWhite, kBlue, kGreen, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpriteProjection, InvertedDisplayTurnsThePictureUpsideDown) {
  Device d = MakeDevice(32, 32);
  d.spriteProjection = SpriteProjection(32, 32, std::numbers::pi_v<float>);
  const Texture t = Corners();
  Sprite s;
  s.texture = &t;
  s.world = Multiply(Scaling(8, 8, 1), Translation(8, 8, 1));  // lower-left area
  DrawSprite(d, s);
  // Lands upper right, red (image top-left) now at the bottom right.
  EXPECT_EQ(Up(d, 27, 20), kRed);
  EXPECT_EQ(Up(d, 20, 27), kWhite);
  EXPECT_EQ(Up(d, 8, 8).a, 0);
}

// 12x12 image of 3x3 blocks, each 4x4 texels of one colour.
Texture Blocks() {
  std::vector<std::uint8_t> px(12 * 12 * 4);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const int bx = x / 4, by = y / 4;
      std::uint8_t* p = &px[std::size_t(y * 12 + x) * 4];
      p[0] = std::uint8_t(10 + bx * 100);
      p[1] = std::uint8_t(20 + by * 100);
      p[2] = std::uint8_t(5 * (bx + 3 * by));
      p[3] = 255;
    }
  return MakeTexture(12, 12, px, true);
}

struct SubRectCase {
  int bx, by;
};
class SpriteSubRect : public ::testing::TestWithParam<SubRectCase> {};

TEST_P(SpriteSubRect, SelectsOneBlockWithoutBleeding) {
  const auto [bx, by] = GetParam();
  Device d = MakeDevice(16, 16);
  const Texture t = Blocks();
  Sprite s = Quad(t, 8, 8, 4, 4);
  s.u = bx / 3.0f;
  s.v = by / 3.0f;
  s.w = s.h = 1 / 3.0f;
  DrawSprite(d, s);
  const Rgba8 want{std::uint8_t(10 + bx * 100), std::uint8_t(20 + by * 100), std::uint8_t(5 * (bx + 3 * by)), 255};
  EXPECT_EQ(CountWhere(d, want), 16);
  EXPECT_EQ(Up(d, 6, 6), want);
  EXPECT_EQ(Up(d, 9, 9), want);
}

INSTANTIATE_TEST_SUITE_P(AllBlocks, SpriteSubRect,
                         ::testing::Values(SubRectCase{0, 0}, SubRectCase{1, 0}, SubRectCase{2, 0}, SubRectCase{0, 1},
                                           SubRectCase{1, 1}, SubRectCase{2, 1}, SubRectCase{0, 2}, SubRectCase{1, 2},
                                           SubRectCase{2, 2}));

TEST(Sprites, ColourModulatesEveryChannel) {
  Device d = MakeDevice(4, 4);
  const Texture t = Solid({200, 100, 50, 255});
  Sprite s = FullScreen(d, t);
  s.colour = {0.5f, 1.0f, 0.0f, 0.5f};
  DrawSprite(d, s);
  EXPECT_EQ(PixelAt(d.target, 1, 1), (Rgba8{100, 100, 0, 128}));
}

TEST(Sprites, BilinearAtTexelCentresAndBetween) {
  // Black and white texels stretched over 8 pixels: clamped at both ends, ramp between.
  const std::uint8_t px[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  const Texture t = MakeTexture(2, 1, px, false);
  Device d = MakeDevice(8, 1);
  DrawSprite(d, FullScreen(d, t));
  const int want[8] = {0, 0, 32, 96, 159, 223, 255, 255};  // 255 x (texel position), rounded
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    const Rgba8 p = PixelAt(d.target, x, 0);
    EXPECT_NEAR(p.r, want[x], 1);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.a, 255);
  }
}

// A linear ramp stays linear under bilinear filtering, so every covered pixel of a turned,
// scaled ramp can be checked against the inverse transform (clamped at the border).
struct RampCase {
  float angle, size, cx, cy;
};
class TurnedRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(TurnedRamp, EveryPixelSamplesWhereTheInverseTransformPoints) {
  const RampCase& c = GetParam();
  std::vector<std::uint8_t> px(32 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = &px[std::size_t(y * 32 + x) * 4];
      p[0] = std::uint8_t(8 * x);
      p[1] = std::uint8_t(8 * y);
      p[2] = 0;
      p[3] = 255;
    }
  const Texture t = MakeTexture(32, 32, px);
  Device d = MakeDevice(64, 64);
  Sprite s;
  s.texture = &t;
  s.world = Multiply(Multiply(Scaling(c.size, c.size, 1), RotationZ(c.angle)), Translation(c.cx, c.cy, 1));
  DrawSprite(d, s);
  int checked = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double dx = x + 0.5 - c.cx, dy = y + 0.5 - c.cy;
      const double ls = (dx * std::cos(c.angle) + dy * std::sin(c.angle)) / c.size;
      const double lt = (-dx * std::sin(c.angle) + dy * std::cos(c.angle)) / c.size;
      const Rgba8 p = Up(d, x, y);
      if (std::abs(ls) > 0.51 || std::abs(lt) > 0.51) {
        EXPECT_EQ(p.a, 0) << x << "," << y;
        continue;
      }
      if (std::abs(ls) > 0.49 || std::abs(lt) > 0.49) continue;  // on the edge: either way
      ASSERT_EQ(p.a, 255) << x << "," << y;
      const double tx = std::clamp((ls + 0.5) * 32 - 0.5, 0.0, 31.0), ty = std::clamp((0.5 - lt) * 32 - 0.5, 0.0, 31.0);
      EXPECT_NEAR(p.r, 8 * tx, 2.0) << x << "," << y;
      EXPECT_NEAR(p.g, 8 * ty, 2.0) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 900);  // the test itself looked at a real area
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnedRamp,
                         ::testing::Values(RampCase{0.0f, 40, 32, 32}, RampCase{0.2f, 40, 32, 32},
                                           RampCase{1.0f, 36, 30, 33}, RampCase{-2.5f, 44, 33, 31},
                                           RampCase{3.1f, 50, 32, 32}, RampCase{0.7f, 70, 40, 20}));

TEST(Sprites, MipChainHalvesDownToOnePixel) {
  std::vector<std::uint8_t> px(5 * 3 * 4, 255);
  const Texture t = MakeTexture(5, 3, px);
  ASSERT_EQ(t.levels.size(), 3u);
  EXPECT_EQ(t.levels[1].width, 2);
  EXPECT_EQ(t.levels[1].height, 1);
  EXPECT_EQ(t.levels[2].width, 1);
  EXPECT_TRUE(MakeTexture(0, 3, px).levels.empty());
  EXPECT_TRUE(MakeTexture(5, 3, std::span(px).first(10)).levels.empty());
}

TEST(Sprites, SmallDrawReadsAFilteredLevel) {
  // A one-texel checkerboard shrunk 16 times must come out grey, not black or white.
  std::vector<std::uint8_t> px(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &px[std::size_t(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = ((x + y) & 1) ? 255 : 0;
      p[3] = 255;
    }
  const Texture t = MakeTexture(64, 64, px);
  Device d = MakeDevice(4, 4);
  DrawSprite(d, FullScreen(d, t));
  for (std::uint32_t p : d.target.pixels) EXPECT_NEAR(Unpack(p).r, 128, 2);
}

// ------------------------------------------------------------------ lines

// Pixel centre (x + 0.5, row + 0.5) of a 16x16 target in device coordinates.
ColourVertex At(float x, float row, float r = 1, float g = 1, float b = 1) {
  return {(x + 0.5f) / 8.0f - 1.0f, 1.0f - (row + 0.5f) / 8.0f, 0, r, g, b, 1};
}

struct LineCase {
  const char* name;
  float x0, r0, x1, r1;
  std::vector<std::pair<int, int>> lit;  // (x, row) expected drawn; nothing else
};

class LinePixels : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinePixels, DrawsFromTheFirstEndpointUpToTheLast) {
  const LineCase& c = GetParam();
  Device d = MakeDevice(16, 16);
  const ColourVertex v[2] = {At(c.x0, c.r0), At(c.x1, c.r1)};
  DrawLines(d, v);
  for (auto [x, row] : c.lit) EXPECT_EQ(PixelAt(d.target, x, row), kWhite) << x << "," << row;
  EXPECT_EQ(CountWhere(d, kWhite), int(c.lit.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinePixels,
    ::testing::Values(LineCase{"right", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
                      LineCase{"left", 6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
                      LineCase{"down", 1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}}},
                      LineCase{"diagonal", 2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}}},
                      LineCase{"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
                      LineCase{"off_target", -30, -5, 40, -5, {}}, LineCase{"zero_length", 4, 4, 4, 4, {}},
                      LineCase{"clipped_both_ends",
                               -100,
                               15,
                               100,
                               15,
                               {{0, 15},
                                {1, 15},
                                {2, 15},
                                {3, 15},
                                {4, 15},
                                {5, 15},
                                {6, 15},
                                {7, 15},
                                {8, 15},
                                {9, 15},
                                {10, 15},
                                {11, 15},
                                {12, 15},
                                {13, 15},
                                {14, 15},
                                {15, 15}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lines, ColourRunsFromOneEndToTheOther) {
  Device d = MakeDevice(16, 16);
  const ColourVertex v[2] = {At(0, 0, 0, 0, 1), At(8, 0, 1, 0, 0)};
  DrawLines(d, v);
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    const Rgba8 p = PixelAt(d.target, x, 0);
    EXPECT_EQ(p.r, std::lround(255.0 * x / 8));
    EXPECT_EQ(p.b, std::lround(255.0 * (8 - x) / 8));
    EXPECT_EQ(p.a, 255);
  }
}

TEST(Lines, ListPairsVerticesAndIgnoresAnOddLastOne) {
  Device d = MakeDevice(16, 16);
  const ColourVertex v[5] = {At(0, 0), At(2, 0), At(0, 5), At(3, 5), At(9, 9)};
  DrawLines(d, v);
  EXPECT_EQ(CountWhere(d, kWhite), 5);
  EXPECT_EQ(PixelAt(d.target, 2, 5), kWhite);
}

TEST(Lines, StencilState2ClipsLines) {
  Device d = MakeDevice(16, 16);
  BindTargetWithDepth(d);
  ClearDepthStencil(d);
  SelectDepthStencilState(d, 1, 1);
  const Texture t = Solid({0, 0, 0, 0});
  SelectBlendState(d, 2);
  DrawSprite(d, Quad(t, 4, 8, 8, 16));
  SelectBlendState(d, 0);
  SelectDepthStencilState(d, 2, 1);
  const ColourVertex v[2] = {At(0, 7), At(16, 7)};
  DrawLines(d, v);
  EXPECT_EQ(CountWhere(d, kWhite), 8);
  EXPECT_EQ(PixelAt(d.target, 7, 7), kWhite);
  EXPECT_EQ(PixelAt(d.target, 8, 7).a, 0);
}

struct LineDepthCase {
  const char* name;
  float z0, z1;
  int first, count;  // the lit pixels of the row: first and how many
};

class LineDepth : public ::testing::TestWithParam<LineDepthCase> {};

TEST_P(LineDepth, PixelsOutsideTheDepthRangeAreClipped) {
  const LineDepthCase& c = GetParam();
  Device d = MakeDevice(16, 16);
  ColourVertex v[2] = {At(0, 3), At(16, 3)};  // f = x / 16 at pixel x
  v[0].z = c.z0;
  v[1].z = c.z1;
  DrawLines(d, v);
  EXPECT_EQ(CountWhere(d, kWhite), c.count);
  for (int x = c.first; x < c.first + c.count; ++x) EXPECT_EQ(PixelAt(d.target, x, 3), kWhite) << x;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineDepth,
    ::testing::Values(LineDepthCase{"middle", 0.5f, 0.5f, 0, 16}, LineDepthCase{"near_plane", 0.0f, 0.0f, 0, 16},
                      LineDepthCase{"far_plane", 1.0f, 1.0f, 0, 16}, LineDepthCase{"beyond_far", 1.5f, 1.5f, 0, 0},
                      LineDepthCase{"before_near", -0.25f, -0.25f, 0, 0},
                      LineDepthCase{"through_both", -0.5f, 1.5f, 4, 9}, LineDepthCase{"into_far", 0.5f, 1.5f, 0, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lines, OneDepthLineTestsEachPixelAgainstTheDepthBuffer) {
  Device d = MakeDevice(16, 16);
  BindTargetWithDepth(d);
  ClearDepthStencil(d);
  ColourVertex near[2] = {At(0, 3, 1, 0, 0), At(8, 3, 1, 0, 0)};  // red over the left half at 0.25
  near[0].z = near[1].z = 0.25f;
  DrawLines(d, near);
  ColourVertex far[2] = {At(0, 3), At(16, 3)};  // white along the row at 0.5: LESS fails on the left
  far[0].z = far[1].z = 0.5f;
  DrawLines(d, far);
  EXPECT_EQ(CountWhere(d, {255, 0, 0, 255}), 8);
  EXPECT_EQ(CountWhere(d, kWhite), 8);
  EXPECT_EQ(PixelAt(d.target, 8, 3), kWhite);
}

// ------------------------------------------------------------------ PNG

TEST(Png, RoundTripKeepsEveryByteIncludingAlpha) {
  Device d = MakeDevice(7, 5);
  for (std::size_t i = 0; i < d.target.pixels.size(); ++i)
    d.target.pixels[i] =
        Pack({std::uint8_t(i * 37), std::uint8_t(i * 11 + 3), std::uint8_t(255 - i), std::uint8_t(i * 7)});
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gfx_rt_" + std::to_string(getpid()) + ".png")).string();
  ASSERT_TRUE(WritePng(d.target, path));
  const auto img = ReadPng(path);
  std::remove(path.c_str());
  ASSERT_TRUE(img.has_value());
  ASSERT_EQ(img->width, 7);
  ASSERT_EQ(img->height, 5);
  const Texture t = MakeTexture(*img, false);
  EXPECT_EQ(t.levels[0].texels, d.target.pixels);
}

// A sprite drawn over itself in one call leaves what the separate draws leave: colour,
// stencil and depth, under every blend state and with the depth-stencil states that
// write (which cannot be folded) as well as the one that only tests.
TEST(Sprites, DrawnSeveralTimesInOneCallAsInSeparateDraws) {
  std::mt19937 rng(3);
  std::vector<std::uint8_t> rgba(40 * 24 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = (i / 4) % 7 < 3 ? std::uint8_t(i % 4 == 3 ? 0 : 90) : rng();
  const Texture tex = MakeTexture(40, 24, rgba);
  struct Setup {
    const char* name;
    bool depth;
    int state;
  };
  constexpr Setup kSetups[] = {
      {"no depth view", false, 0}, {"depth test", true, 0}, {"stencil write", true, 1}, {"stencil test", true, 2}};
  for (const Setup& setup : kSetups)
    for (int blend = 0; blend <= 4; ++blend)
      for (int times : {1, 2, 3}) {
        SCOPED_TRACE(std::string(setup.name) + " state " + std::to_string(blend) + " x" + std::to_string(times));
        Device a = MakeDevice(64, 48), b = MakeDevice(64, 48);
        for (Device* d : {&a, &b}) {
          for (std::size_t i = 0; i < d->target.pixels.size(); ++i)
            d->target.pixels[i] = std::uint32_t(i * 2654435761u);
          for (std::size_t i = 0; i < d->depthStencil.stencil.size(); ++i)
            d->depthStencil.stencil[i] = std::uint8_t((i / 64 + i % 64) % 5 == 0 ? 2 : 1);
          if (setup.depth) BindTargetWithDepth(*d);
          SelectDepthStencilState(*d, setup.state, 1);
          SelectBlendState(*d, blend);
        }
        Sprite s;
        s.texture = &tex;
        s.world = Multiply(Multiply(Scaling(50, 30, 1), RotationZ(0.4f)), Translation(31.3f, 22.6f, 1));
        s.colour = {0.8f, 1, 0.6f, 0.9f};
        for (int k = 0; k < times; ++k) DrawSprite(a, s);
        DrawSpriteTimes(b, s, times);
        EXPECT_EQ(a.target.pixels, b.target.pixels);
        EXPECT_EQ(a.depthStencil.stencil, b.depthStencil.stencil);
        EXPECT_EQ(a.depthStencil.depth, b.depthStencil.depth);
      }
}

// PNG bytes of an image made by `paint` (x, y) -> pixel.
template <typename Paint>
std::vector<std::uint8_t> PngOf(int w, int h, Paint&& paint) {
  Device d = MakeDevice(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.target.pixels[std::size_t(y * w + x)] = paint(x, y);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gfx_paint_" + std::to_string(getpid()) + ".png")).string();
  EXPECT_TRUE(WritePng(d.target, path));
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(std::uint8_t(c));
    std::fclose(f);
  }
  std::remove(path.c_str());
  return bytes;
}

// A random image with plain stretches, written as PNG and read back as bytes.
std::vector<std::uint8_t> NoisyPng(int w, int h) {
  std::mt19937 rng(7);
  int i = 0;
  return PngOf(w, h, [&](int, int) { return i++ / 5 % 3 == 0 ? Pack({10, 200, 30, 255}) : std::uint32_t(rng()); });
}

// A window's bezel is drawn last every frame at one place over a target whose alpha is 0;
// from its second draw its samples are kept and copied. Every frame must come out as the
// same draws of a texture that keeps nothing: over different pictures, drawn once and
// twice over, tinted, at a second place between, and for a texture mostly opaque (whose
// samples are not kept).
TEST(Sprites, ABezelDrawnFrameAfterFrameDrawsAsTheWholeTextureDoes) {
  constexpr int kW = 300, kH = 260;
  std::mt19937 rng(3);
  // An opaque frame shaded across, a semi-transparent lip inside it, a clear opening.
  const std::vector<std::uint8_t> bezel = PngOf(kW, kH, [&](int x, int y) -> std::uint32_t {
    const int edge = std::min({x, y, kW - 1 - x, kH - 1 - y});
    if (edge < 20) return Pack({std::uint8_t(60 + x / 3), std::uint8_t(50 + y / 4), 70, 255});
    if (edge < 24) return Pack({200, 180, 90, std::uint8_t(40 * (24 - edge))});
    return (x * 7 + y * 3) % 97 == 0 ? Pack({255, 255, 255, 128}) : 0u;
  });
  const std::vector<std::uint8_t> opaque = PngOf(kW, kH, [&](int, int) { return std::uint32_t(rng()) | 0xFF000000u; });
  for (const std::vector<std::uint8_t>* png : {&bezel, &opaque}) {
    const std::optional<Image> image = DecodePng(*png);
    ASSERT_TRUE(image.has_value());
    const Texture whole = MakeTexture(*image);
    const Texture onUse = MakeTextureOnUse(*png);
    Device a = MakeDevice(kW, kH), b = MakeDevice(kW, kH);
    for (int frame = 0; frame < 6; ++frame) {
      SCOPED_TRACE(frame);
      const std::uint32_t seed = std::uint32_t(rng());
      for (Device* d : {&a, &b}) {
        ClearTarget(*d, {0, 0, 0, 0});
        SelectBlendState(*d, 1);
        std::mt19937 picture(seed);  // the same picture under the bezel on both
        for (std::uint32_t& p : d->target.pixels) p = std::uint32_t(picture()) & 0x00FFFFFFu;
        Sprite s = FullScreen(*d, d == &a ? whole : onUse);
        if (frame == 3) s.colour = {0.8f, 1, 0.6f, 0.9f};
        if (frame == 4) {
          Sprite elsewhere = s;
          elsewhere.world = Multiply(s.world, Translation(0.5f, -0.25f, 0));
          DrawSprite(*d, elsewhere);
        }
        DrawSpriteTimes(*d, s, frame % 2 + 1);
      }
      ASSERT_EQ(a.target.pixels, b.target.pixels);
    }
  }
}

TEST(Png, TextureDecodedOnUseDrawsEveryLevelAsTheWholeChain) {
  const std::vector<std::uint8_t> png = NoisyPng(75, 41);
  const std::optional<Image> image = DecodePng(png);
  ASSERT_TRUE(image.has_value());
  const Texture whole = MakeTexture(*image);
  Texture onUse = MakeTextureOnUse(png);
  ASSERT_EQ(onUse.levels.size(), whole.levels.size());
  for (std::size_t k = 0; k < whole.levels.size(); ++k) {
    EXPECT_EQ(onUse.levels[k].width, whole.levels[k].width);
    EXPECT_EQ(onUse.levels[k].height, whole.levels[k].height);
  }
  EXPECT_EQ(HeldBytes(onUse), png.size());  // nothing decoded yet
  // Sizes that pick each level in turn, level 3 first so that a finer one comes later;
  // turned and tinted so that every sampler runs.
  for (const float size : {9.0f, 75.0f, 140.0f, 33.0f, 18.0f, 4.0f, 1.5f}) {
    SCOPED_TRACE(size);
    Device a = MakeDevice(90, 60), b = MakeDevice(90, 60);
    for (Device* d : {&a, &b}) {
      SelectBlendState(*d, 1);
      Sprite s;
      s.texture = d == &a ? &whole : &onUse;
      s.world = Multiply(Multiply(Scaling(size, size * 0.6f, 1), RotationZ(0.3f)), Translation(45, 30, 1));
      s.colour = {0.9f, 1, 0.5f, 0.8f};
      DrawSprite(*d, s);
      s.world = Multiply(Scaling(size, size * 41 / 75, 1), Translation(20.5f, 15, 1));
      s.u = 0.25f;
      s.w = 0.5f;
      s.colour = {1, 1, 1, 1};
      DrawSprite(*d, s);
    }
    EXPECT_EQ(a.target.pixels, b.target.pixels);
  }
  std::size_t held = png.size();
  for (std::size_t k = 0; k < whole.levels.size(); ++k) {
    const MipLevel* level = LevelTexels(onUse, k);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(AllTexels(*level), whole.levels[k].texels) << k;
    held += (level->texels.size() + level->rowAt.size()) * 4;
  }
  EXPECT_EQ(HeldBytes(onUse), held);
  EXPECT_EQ(LevelTexels(onUse, whole.levels.size()), nullptr);
  std::size_t chain = 0;
  for (const MipLevel& l : whole.levels) chain += l.texels.size() * 4;
  EXPECT_EQ(HeldBytes(whole), chain);
}

// The same picture as PNG of another kind (grey and alpha): decoded whole, not row by row.
std::vector<std::uint8_t> GreyPng(int w, int h) {
  std::vector<std::uint8_t> grey(std::size_t(w) * std::size_t(h) * 2);
  std::mt19937 rng(11);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = (i / 7) % 4 == 0 ? 255 : std::uint8_t(rng());
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_GA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, grey.data(), 0, nullptr));
  std::vector<std::uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, bytes.data(), &size, 0, grey.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

// Each level asked for first (the image read a row at a time, the levels between made as
// the rows come, or the image decoded whole when it is of another kind) holds exactly
// the texels of the chain MakeTexture builds, for sizes even, odd and one texel wide.
TEST(Png, EachLevelDecodedFirstIsTheWholeChainsLevel) {
  const struct {
    int w, h;
    bool grey;
  } cases[] = {{1, 1, false},   {1, 9, false},  {9, 1, false},   {2, 3, false},  {75, 41, false},
               {64, 64, false}, {33, 2, false}, {130, 7, false}, {75, 41, true}, {1, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.grey ? " grey" : ""));
    const std::vector<std::uint8_t> png = c.grey ? GreyPng(c.w, c.h) : NoisyPng(c.w, c.h);
    const std::optional<Image> image = DecodePng(png);
    ASSERT_TRUE(image.has_value());
    const Texture whole = MakeTexture(*image);
    int w = 0, h = 0;
    EXPECT_EQ(StreamPngRows(png, 16384, w, h, [](int, const std::uint32_t*) { return true; }), c.grey ? 1 : 0);
    for (std::size_t k = 0; k < whole.levels.size(); ++k) {
      const Texture onUse = MakeTextureOnUse(png);  // nothing decoded: level k comes from the image
      const MipLevel* level = LevelTexels(onUse, k);
      ASSERT_NE(level, nullptr) << k;
      EXPECT_EQ(level->width, whole.levels[k].width) << k;
      EXPECT_EQ(level->height, whole.levels[k].height) << k;
      EXPECT_EQ(AllTexels(*level), whole.levels[k].texels) << k;
      // Only that level is kept, each of its distinct rows once.
      EXPECT_EQ(HeldBytes(onUse), png.size() + (level->texels.size() + level->rowAt.size()) * 4) << k;
      EXPECT_EQ(level->texels.size(), ShareRepeatedRows(whole.levels[k]).texels.size()) << k;
    }
  }
}

TEST(Png, TextureDecodedOnUseRefusesWhatCannotBeDrawn) {
  std::vector<std::uint8_t> png = NoisyPng(20, 10);
  EXPECT_TRUE(MakeTextureOnUse(png, 19).levels.empty());  // wider than allowed
  EXPECT_FALSE(MakeTextureOnUse(png, 20).levels.empty());
  png.resize(png.size() / 2);  // the image data cut short
  EXPECT_TRUE(MakeTextureOnUse(png).levels.empty());
  EXPECT_TRUE(MakeTextureOnUse({}).levels.empty());
}

TEST(Png, FailuresAreReported) {
  EXPECT_FALSE(ReadPng("/nonexistent/dir/none.png").has_value());
  Device d = MakeDevice(2, 2);
  EXPECT_FALSE(WritePng(d.target, "/nonexistent/dir/out.png"));
  EXPECT_FALSE(WritePng(Target{}, "/tmp/never.png"));
}

}  // namespace
}  // namespace platform::gfx
