// The vector colour runs against the plain per-pixel ones, and the plain-tile answers
// against the texels themselves.
#include "platform/gfx/shade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "platform/gfx/blend.h"

namespace platform::gfx::shade {
namespace {

// Random pixel leaning on the values the shortcuts look for: alpha 0, 1, 127, 128, 254,
// 255, the all-zero pixel and white.
std::uint32_t EdgePixel(std::mt19937& rng) {
  static constexpr std::uint32_t kAlphas[] = {0, 1, 127, 128, 254, 255};
  const std::uint32_t r = std::uint32_t(rng());
  switch (rng() % 8) {
    case 0:
      return 0;
    case 1:
      return 0xFFFFFFFFu;
    case 2:
    case 3:
      return (r & 0x00FFFFFFu) | kAlphas[rng() % 6] << 24;
    default:
      return r;
  }
}

// w x h level: the left half one plain value; on the right a band all zero, a band
// transparent in random colours, then random texels; so a long run crosses plain tiles,
// mixed tiles and the borders between them.
MipLevel PatchyLevel(int w, int h, std::mt19937& rng) {
  MipLevel L{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h)), {}};
  const std::uint32_t plain = EdgePixel(rng);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      L.texels[std::size_t(y * w + x)] = x < w / 2   ? plain
                                         : y < h / 4 ? 0
                                         : y < h / 2 ? std::uint32_t(rng()) & 0x00FFFFFFu
                                                     : EdgePixel(rng);
  return L;
}

Modulate Colour(std::mt19937& rng) {
  Modulate m;
  m.on = rng() % 3 != 0;
  static constexpr std::uint32_t kFactors[] = {0, 1, 128, 255, 256};
  for (std::uint32_t& f : m.m) f = m.on ? (rng() % 2 ? kFactors[rng() % 5] : std::uint32_t(rng() % 257)) : 256;
  return m;
}

// A run of n pixels fit for `fetch` over L: the inside kinds keep every sample inside.
Run RunFor(Fetch fetch, const MipLevel& L, int n, std::mt19937& rng) {
  const auto inside = [&](int size) { return std::int32_t(rng() % std::uint32_t((size - 1) << 16)); };
  Run r;
  r.n = n;
  switch (fetch) {
    case Fetch::Aligned:
    case Fetch::ConstantWeights: {
      const int x = int(rng() % std::uint32_t(L.width - n));  // x + n - 1 <= width - 2
      const std::int32_t frac = fetch == Fetch::Aligned ? 0 : std::int32_t(rng() & 0xFFFF);
      r.fx = (x << 16) | frac;
      r.fy = fetch == Fetch::Aligned ? std::int32_t(rng() % std::uint32_t(L.height - 1)) << 16 : inside(L.height);
      r.dfx = 65536;
      break;
    }
    case Fetch::Inside: {
      // Between two inside points the samples stay inside; the step rounds towards the start.
      r.fx = inside(L.width);
      r.fy = inside(L.height);
      const int steps = std::max(n - 1, 1);
      r.dfx = (inside(L.width) - r.fx) / steps;
      r.dfy = (inside(L.height) - r.fy) / steps;
      if (rng() % 4 == 0) r.dfy = 0;  // a row of the level, as text is drawn
      break;
    }
    case Fetch::Clamped:
    case Fetch::Single:
      r.fx = std::int32_t(rng() % (std::uint32_t(L.width + 8) << 16)) - (4 << 16);
      r.fy = std::int32_t(rng() % (std::uint32_t(L.height + 8) << 16)) - (4 << 16);
      r.dfx = std::int32_t(rng() % 200000) - 100000;
      r.dfy = std::int32_t(rng() % 200000) - 100000;
      break;
  }
  return r;
}

struct FetchCase {
  const char* name;
  Fetch fetch;
  int width, height;
};

class VectorRun : public ::testing::TestWithParam<FetchCase> {};

TEST_P(VectorRun, MatchesThePerPixelRunForEveryStateColourAndLength) {
  const FetchCase& c = GetParam();
  std::mt19937 rng(int(c.fetch) + 11);
  const MipLevel L = PatchyLevel(c.width, c.height, rng);
  TileCache tiles(L);
  // The same level with its repeated rows (the top quarter) stored once samples alike.
  const MipLevel S = ShareRepeatedRows(L);
  if (c.height >= 8) {
    ASSERT_LT(S.texels.size(), L.texels.size());
  }
  TileCache sharedTiles(S);
  // Lengths around the four-pixel groups and the 32-pixel chunks.
  const int lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 31, 32, 33, 35, 36, 63, 64, 65, 97, 100};
  // State 1 over a target whose alpha is all 0 must draw exactly as state 1 does there.
  for (int blend = 0; blend <= kOverClearAlpha; ++blend)
    for (int n : lengths)
      for (int trial = 0; trial < 12; ++trial) {
        const Modulate mod = Colour(rng);
        // Inside runs take any length (a small level then is drawn magnified).
        shade::Run r = RunFor(c.fetch, L, c.fetch == Fetch::Inside ? n : std::min(n, c.width - 2), rng);
        std::vector<std::uint32_t> want(std::size_t(r.n) + 2), got;
        for (std::uint32_t& p : want) p = EdgePixel(rng) & (blend == kOverClearAlpha ? 0x00FFFFFFu : ~0u);
        got = want;
        r.px = want.data() + 1;
        // Every third trial blends each sample twice over; the plain reading does the run twice.
        const bool twice = trial % 3 == 2;
        const int reference = blend == kOverClearAlpha ? 1 : blend;
        ShadeRunScalar(reference, c.fetch, L, mod, r);
        if (twice) ShadeRunScalar(reference, c.fetch, L, mod, r);
        r.px = got.data() + 1;
        r.times = twice ? 2 : 1;
        const bool shared = trial % 4 >= 2;
        ShadeRun(blend, c.fetch, shared ? S : L, mod, r, trial % 2 ? (shared ? &sharedTiles : &tiles) : nullptr);
        ASSERT_EQ(got, want) << "state " << blend << " n " << r.n << " at " << r.fx << "," << r.fy << " step " << r.dfx
                             << "," << r.dfy << " colour " << mod.on << " shared rows " << shared;
      }
}

INSTANTIATE_TEST_SUITE_P(Fetches, VectorRun,
                         ::testing::Values(FetchCase{"aligned", Fetch::Aligned, 130, 40},
                                           FetchCase{"constant_weights", Fetch::ConstantWeights, 130, 40},
                                           FetchCase{"inside", Fetch::Inside, 90, 70},
                                           FetchCase{"inside_wide_steps", Fetch::Inside, 500, 300},
                                           FetchCase{"inside_magnified", Fetch::Inside, 20, 18},
                                           FetchCase{"clamped", Fetch::Clamped, 37, 23},
                                           FetchCase{"single", Fetch::Single, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Long turned runs across a level that is plain but for a ring (a compass rose): the plain
// middle and corners are taken many chunks at a time from the coarse table, and every
// pixel still comes out as the per-pixel run draws it.
TEST(VectorRun, LongTurnedRunsAcrossAPlainMiddleMatchThePerPixelRun) {
  std::mt19937 rng(29);
  constexpr int kSide = 300;
  MipLevel L{kSide, kSide, std::vector<std::uint32_t>(std::size_t(kSide) * kSide), {}};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double d = std::hypot(x - 150.0, y - 150.0);
      L.texels[std::size_t(y * kSide + x)] = d > 110 && d < 125 ? EdgePixel(rng) : 0u;
    }
  TileCache tiles(L);
  for (int blend = 0; blend <= kOverClearAlpha; ++blend)
    for (int trial = 0; trial < 40; ++trial) {
      const double turn = std::uniform_real_distribution<double>(-0.6, 0.6)(rng);
      const int n = 200 + int(rng() % 400);
      const double len = (kSide - 2) * std::uniform_real_distribution<double>(0.5, 1.0)(rng);
      const double step = len / n, cx = 150, cy = 20 + double(rng() % 260);
      shade::Run r;
      r.n = n;
      r.dfx = std::int32_t(std::cos(turn) * step * 65536);
      r.dfy = std::int32_t(std::sin(turn) * step * 65536);
      r.fx = std::int32_t((cx - std::cos(turn) * len / 2) * 65536);
      r.fy = std::int32_t(std::clamp(cy - std::sin(turn) * len / 2, 1.0, kSide - 2.0) * 65536);
      const std::int64_t endY = std::int64_t(r.fy) + std::int64_t(n - 1) * r.dfy;
      if (endY < 0 || endY >= std::int64_t(kSide - 1) << 16) continue;  // stays inside, as the fetch needs
      const Modulate mod = Colour(rng);
      std::vector<std::uint32_t> want(static_cast<std::size_t>(n)), got;
      for (std::uint32_t& p : want) p = EdgePixel(rng) & (blend == kOverClearAlpha ? 0x00FFFFFFu : ~0u);
      got = want;
      r.px = want.data();
      ShadeRunScalar(blend == kOverClearAlpha ? 1 : blend, Fetch::Inside, L, mod, r);
      r.px = got.data();
      ShadeRun(blend, Fetch::Inside, L, mod, r, &tiles);
      ASSERT_EQ(got, want) << "state " << blend << " n " << n << " turn " << turn;
    }
}

// A block of rows drawn at once against its rows drawn one by one: widths around the
// four-pixel groups, columns a texel apart or not, rows stepping down the level by less
// than, about and more than a texel, upwards (a mirrored sprite), repeating a row, and on
// whole texel rows.
TEST(InsideBlock, MatchesItsRowsDrawnOneByOne) {
  std::mt19937 rng(23);
  const MipLevel L = PatchyLevel(90, 70, rng);
  const auto inside = [&](int size) { return std::int32_t(rng() % std::uint32_t((size - 1) << 16)); };
  const int widths[] = {1, 3, 4, 5, 8, 13, 31, 32, 33, 63, kBlockWidth};
  const std::int32_t steps[] = {0, 30000, 65536, 70000, 100000, -50000};
  for (int blend = 0; blend <= kOverClearAlpha; ++blend)
    for (int n : widths)
      for (std::int32_t step : steps)
        for (int trial = 0; trial < 4; ++trial) {
          const Modulate mod = Colour(rng);
          const int rows = 1 + int(rng() % 20);
          std::int32_t fx = inside(L.width);
          std::int32_t dfx = (inside(L.width) - fx) / std::max(n - 1, 1);
          if (trial >= 2) {  // a texel a pixel, the last trial on the texel columns
            dfx = 65536;
            fx = std::int32_t(rng() % std::uint32_t((L.width - n) << 16));
            if (trial == 3) fx &= ~0xFFFF;
          }
          std::vector<std::int32_t> fy(static_cast<std::size_t>(rows));
          std::int32_t y = inside(L.height);
          if (trial % 2 == 1) y &= ~0xFFFF;  // on whole texel rows
          for (std::int32_t& v : fy) {
            v = std::clamp<std::int32_t>(y, 0, ((L.height - 1) << 16) - 1);
            y += step;
          }
          const int stride = n + 3;
          std::vector<std::uint32_t> want(std::size_t(stride * rows) + 2), got;
          for (std::uint32_t& p : want) p = EdgePixel(rng) & (blend == kOverClearAlpha ? 0x00FFFFFFu : ~0u);
          got = want;
          const bool twice = trial % 2 == 1;
          const int reference = blend == kOverClearAlpha ? 1 : blend;
          for (int k = 0; k < rows; ++k) {
            const shade::Run r{want.data() + 1 + k * stride, n, fx, fy[std::size_t(k)], dfx, 0, 1};
            ShadeRunScalar(reference, Fetch::Inside, L, mod, r);
            if (twice) ShadeRunScalar(reference, Fetch::Inside, L, mod, r);
          }
          ShadeInsideBlock(blend, L, mod, {got.data() + 1, stride, n, fx, dfx, fy.data(), rows, twice ? 2 : 1});
          ASSERT_EQ(got, want) << "state " << blend << " n " << n << " at " << fx << "," << fy[0] << " step " << dfx
                               << "," << step << " rows " << rows << " colour " << mod.on;
        }
}

// The vector fade divides by 255 the way the blend word arithmetic does; the two readings
// must agree on every product of two bytes.
TEST(VectorArithmetic, RoundedDivisionBy255AgreesForEveryProductOfTwoBytes) {
  for (std::uint32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(blend::Div255Lanes(x), blend::Div255(x)) << x;
}

// ------------------------------------------------------------------ plain tiles

// 21 x 19: value A everywhere but one odd texel in the tile at (1, 0) and value C on the
// partial corner tile; tiles at the right and bottom edges are cut short.
struct TileLevel {
  static constexpr std::uint32_t A = 0x80402010u, B = 0x80402011u, C = 0u;
  MipLevel L{21, 19, std::vector<std::uint32_t>(21 * 19, A), {}};
  TileLevel() {
    L.texels[3 * 21 + 9] = B;
    for (int y = 16; y < 19; ++y)
      for (int x = 16; x < 21; ++x) L.texels[std::size_t(y * 21 + x)] = C;
  }
};

struct BoxCase {
  const char* name;
  int x0, x1, y0, y1;
  bool plain;
  std::uint32_t value;
};

class PlainTiles : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PlainTiles, AnswerFromTheTilesTheBoxTouches) {
  const BoxCase& c = GetParam();
  const TileLevel t;
  std::vector<std::uint64_t> kept;
  // The second answer comes from what the first found, the third from a later cache
  // handed the findings.
  for (int cache = 0; cache < 2; ++cache) {
    TileCache tiles(t.L, &kept);
    for (int again = 0; again < 2 - cache; ++again) {
      std::uint32_t v = 12345;
      EXPECT_EQ(tiles.Uniform(c.x0, c.x1, c.y0, c.y1, v), c.plain) << cache;
      if (c.plain) {
        EXPECT_EQ(v, c.value);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, PlainTiles,
                         ::testing::Values(BoxCase{"one_tile", 0, 7, 0, 7, true, TileLevel::A},
                                           BoxCase{"two_tiles", 0, 15, 8, 15, true, TileLevel::A},
                                           BoxCase{"touches_the_odd_texel_tile", 0, 9, 0, 7, false, 0},
                                           BoxCase{"cut_corner_tile", 16, 20, 16, 18, true, TileLevel::C},
                                           BoxCase{"edge_column", 16, 20, 8, 15, true, TileLevel::A},
                                           BoxCase{"two_plain_values", 12, 17, 12, 17, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainTiles, NeverClaimABoxThatHoldsTwoValues) {
  std::mt19937 rng(5);
  MipLevel L{67, 45, std::vector<std::uint32_t>(67 * 45), {}};
  // Plain 8x8 blocks of two values, a few single texels flipped.
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 67; ++x) L.texels[std::size_t(y * 67 + x)] = ((x / 8 + y / 8) % 3 == 0) ? 7u : 9u;
  for (int k = 0; k < 6; ++k) L.texels[rng() % L.texels.size()] = 8u;
  TileCache tiles(L);
  int plain = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int x0 = int(rng() % 67), y0 = int(rng() % 45);
    const int x1 = std::min(66, x0 + int(rng() % 20)), y1 = std::min(44, y0 + int(rng() % 12));
    std::uint32_t v = 0;
    if (!tiles.Uniform(x0, x1, y0, y1, v)) continue;
    ++plain;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) ASSERT_EQ(L.texels[std::size_t(y * 67 + x)], v) << x << "," << y;
  }
  EXPECT_GT(plain, 300);  // the check above looked at real answers
}

// The coarse table (areas of 8 x 8 tiles) on boxes many tiles wide: plain areas of two
// values, one area with a single odd texel, areas cut short at the edges.
TEST(PlainTiles, CoarseAnswersNeverClaimABoxThatHoldsTwoValues) {
  std::mt19937 rng(6);
  constexpr int kW = 300, kH = 200;
  MipLevel L{kW, kH, std::vector<std::uint32_t>(std::size_t(kW) * kH), {}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) L.texels[std::size_t(y * kW + x)] = x < 192 ? 7u : 9u;
  L.texels[std::size_t(100 * kW + 70)] = 8u;
  TileCache tiles(L);
  int plain = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int x0 = int(rng() % kW), y0 = int(rng() % kH);
    const int x1 = std::min(kW - 1, x0 + int(rng() % 150)), y1 = std::min(kH - 1, y0 + int(rng() % 90));
    std::uint32_t v = 0;
    if (!tiles.UniformCoarse(x0, x1, y0, y1, v)) continue;
    ++plain;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) ASSERT_EQ(L.texels[std::size_t(y * kW + x)], v) << x << "," << y;
  }
  EXPECT_GT(plain, 300);
}

}  // namespace
}  // namespace platform::gfx::shade
