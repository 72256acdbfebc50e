// The colour work of a sprite: a run of target pixels that passed the depth-stencil
// stage, each sampled from one mip level, multiplied by the sprite colour and blended.
// ShadeRunScalar() is the plain per-pixel reading; ShadeRun() does the same with the
// baseline vector instructions where they exist. The tests hold the two equal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/renderer.h"

namespace platform::gfx::shade {

// The sprite colour as channel factors 0..256 (r, g, b, a); off when it is white.
struct Modulate {
  bool on = false;
  std::array<std::uint32_t, 4> m{};
  [[gnu::always_inline]] std::uint32_t operator()(std::uint32_t c) const {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= ((((c >> (8 * k)) & 0xFF) * m[std::size_t(k)] + 128) >> 8) << (8 * k);
    return out;
  }
};

// How a run reads its level. Texel coordinates are 16.16 with texel centres at whole
// numbers. All but Clamped and Single need every sample of the run inside the level:
// 0 <= x < width - 1 and 0 <= y < height - 1 (the 2x2 footprint stays in the level).
enum class Fetch : std::uint8_t {
  Aligned,          // one texel a pixel, step exactly +1 texel in x: weights all zero
  ConstantWeights,  // step exactly +1 texel in x, same fractions on every pixel
  Inside,           // bilinear, any step
  Clamped,          // bilinear with the coordinates clamped to the level
  Single,           // a 1x1 level
};

struct Run {
  std::uint32_t* px = nullptr;  // first target pixel
  int n = 0;
  std::int32_t fx = 0, fy = 0;    // texel coordinates at the first pixel
  std::int32_t dfx = 0, dfy = 0;  // and their step a pixel
  int times = 1;                  // each sample is blended this many times over, as the run drawn again
};

// Which 8x8 tiles of a level hold one value throughout, worked out as a draw first asks
// (a large sprite over plain areas then skips the sampling there). Tiles are examined
// eight abreast, so the texels are read in long rows. Nothing is allocated until the
// first question. With `keep`, the findings go there and are used again by later caches
// given the same vector: only for a level whose texels do not change.
class TileCache {
 public:
  explicit TileCache(const MipLevel& level, std::vector<std::uint64_t>* keep = nullptr)
      : level_(level), tiles_(keep != nullptr ? *keep : own_) {}
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;
  // True, with c set, only when every texel of [x0, x1] x [y0, y1] (inside the level)
  // holds c; false too when a tile the box touches holds more than one value.
  bool Uniform(int x0, int x1, int y0, int y1, std::uint32_t& c);
  // The same from the coarse table alone (areas of 8 x 8 tiles): cheap for a large box,
  // and false wherever an area the box touches holds more than one value.
  bool UniformCoarse(int x0, int x1, int y0, int y1, std::uint32_t& c);
  // Along tile rows ty0 and ty1 (the same row or the next) from tile column tx on: the
  // last column through which every tile of both rows is plain with one value c, or -1
  // when tile tx is not (or the level has no table).
  int PlainThrough(int ty0, int ty1, int tx, std::uint32_t& c);
  // The last column from tx on through which no tile of the two rows' columns is wholly
  // plain in both (at least tx).
  int MixedThrough(int ty0, int ty1, int tx);
  // False when the level is too large for the table.
  bool Ready();
  // For texel rows y and y + 1 (both inside the level), per column x of [x0, x1] (x1
  // below width - 1): whether the footprint x, x + 1 in both rows holds one value (kFlat),
  // and in the low bits the first column after x where that changes, or at most x1 + 1.
  // Indexed by column; worked out once and kept while the draw asks for the same pair
  // within the same columns.
  static constexpr std::uint32_t kFlat = 0x80000000u;
  const std::uint32_t* FlatRuns(int y, int x0, int x1);

 private:
  void Examine(int ty, int tx0);  // tiles tx0 .. tx0 + 7 of tile row ty
  std::uint64_t At(int ty, int tx);
  std::uint64_t Area(int ay, int ax);  // area ay, ax of 8 x 8 tiles, examined on first use

  const MipLevel& level_;
  std::vector<std::uint64_t> own_;
  std::vector<std::uint64_t>& tiles_;          // per tile, then per area: 0 not examined, else its state and value
  int runsY_ = -1, runsX0_ = 0, runsX1_ = -1;  // the row pair and columns FlatRuns() last worked out
};

// Blends the run's samples into the target under blend state 0..4. `tiles`, for the
// same level, lets long runs skip sampling where the level is plain.
// Blend state 1 over a target whose alpha is all 0 (the device keeps track): the same
// colours, but a transparent texel leaves its pixel untouched and is skipped.
inline constexpr int kOverClearAlpha = 5;

void ShadeRun(int blend, Fetch fetch, const MipLevel& level, const Modulate& mod, const Run& run,
              TileCache* tiles = nullptr);

// Rows of an upright sprite, one under the other, that sample the same texel columns:
// row k is the inside run {px + k stride, n, fx, fy[k], dfx, 0, times}. Small sprites
// (text, symbols) are drawn as blocks so that each texel row is read and weighted in x
// once for the rows that share it.
struct Block {
  std::uint32_t* px = nullptr;  // first pixel of the first row
  std::ptrdiff_t stride = 0;    // target pixels from one row to the next
  int n = 0;                    // pixels a row, at most kBlockWidth
  std::int32_t fx = 0, dfx = 0;
  const std::int32_t* fy = nullptr;  // texel y of each row
  int rows = 0;
  int times = 1;
};
inline constexpr int kBlockWidth = 64;

// The same pixels as ShadeRun(blend, Fetch::Inside, ...) on each row of the block.
void ShadeInsideBlock(int blend, const MipLevel& level, const Modulate& mod, const Block& block);
void ShadeRunScalar(int blend, Fetch fetch, const MipLevel& level, const Modulate& mod, const Run& run);

}  // namespace platform::gfx::shade
