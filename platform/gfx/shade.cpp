#include "platform/gfx/shade.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>

#include "platform/gfx/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gfx::shade {

namespace {

// The blend state whose arithmetic a shading state uses.
template <int B>
inline constexpr int kArith = B == kOverClearAlpha ? 1 : B;

// True when texel c leaves any destination pixel as it is under shading state B.
template <int B>
[[gnu::always_inline]] inline bool Leaves(std::uint32_t c) {
  if constexpr (B == kOverClearAlpha)
    return (c >> 24) == 0;
  else
    return blend::LeavesDest<B>(c);
}

// ---------------------------------------------------------------- per-pixel reference

[[gnu::always_inline]] inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const std::uint32_t ga = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return rb | ga;
}

// Bilinear sample at 16.16 texel coordinates (texel centres at whole numbers), clamped.
[[gnu::always_inline]] inline std::uint32_t Sample(const MipLevel& L, std::int32_t fx, std::int32_t fy) {
  const int x0 = fx >> 16, y0 = fy >> 16;
  const std::uint32_t wx = std::uint32_t(fx >> 8) & 0xFF, wy = std::uint32_t(fy >> 8) & 0xFF;
  const int xa = std::clamp(x0, 0, L.width - 1), xb = std::clamp(x0 + 1, 0, L.width - 1);
  const int ya = std::clamp(y0, 0, L.height - 1), yb = std::clamp(y0 + 1, 0, L.height - 1);
  const std::uint32_t* r0 = L.Row(ya);
  const std::uint32_t* r1 = L.Row(yb);
  const std::uint32_t a = r0[xa], b = r0[xb], c = r1[xa], d = r1[xb];
  if (a == b && a == c && a == d) return a;  // flat: every weighting gives the texel itself
  const std::uint32_t top = Lerp(a, b, wx);
  if (wy == 0) return top;
  return Lerp(top, Lerp(c, d, wx), wy);
}

// Bilinear sample without clamping, for runs known to stay inside the level.
[[gnu::always_inline]] inline std::uint32_t SampleInside(const MipLevel& L, std::int32_t fx, std::int32_t fy) {
  const std::uint32_t wx = std::uint32_t(fx >> 8) & 0xFF, wy = std::uint32_t(fy >> 8) & 0xFF;
  const std::uint32_t* p = L.Row(fy >> 16) + (fx >> 16);
  const std::uint32_t* q = L.Row((fy >> 16) + 1) + (fx >> 16);
  const std::uint32_t a = p[0], b = p[1], c = q[0], d = q[1];
  if (a == b && a == c && a == d) return a;  // flat: every weighting gives the texel itself
  const std::uint32_t top = Lerp(a, b, wx);
  if (wy == 0) return top;
  return Lerp(top, Lerp(c, d, wx), wy);
}

// With only the baseline vector instructions the compiler's vectorised form of this loop
// (32-bit multiplies emulated, every branch turned into both sides) is slower than the
// scalar loop with its opaque and transparent shortcuts, so it stays scalar.
#if defined(__GNUC__) && !defined(__clang__)
#define QEL_GFX_SCALAR_LOOP __attribute__((optimize("no-tree-vectorize")))
#else
#define QEL_GFX_SCALAR_LOOP
#endif

// The coordinates step in unsigned arithmetic: a run long enough to wrap them is
// clamped (or out of the level) anyway, and the wrap is then defined.
template <int B, Fetch F, bool Mod>
QEL_GFX_SCALAR_LOOP void ScalarRun(const MipLevel& L, const Modulate& mod, const Run& r) {
  std::uint32_t fx = std::uint32_t(r.fx), fy = std::uint32_t(r.fy);
  const std::uint32_t dfx = std::uint32_t(r.dfx), dfy = std::uint32_t(r.dfy);
  const std::uint32_t* row = nullptr;
  if constexpr (F == Fetch::Aligned) row = L.Row(r.fy >> 16) + (r.fx >> 16);
  for (int k = 0; k < r.n; ++k, fx += dfx, fy += dfy) {
    std::uint32_t c;
    if constexpr (F == Fetch::Single)
      c = L.Row(0)[0];
    else if constexpr (F == Fetch::Aligned)
      c = row[k];
    else if constexpr (F == Fetch::Clamped)
      c = Sample(L, std::int32_t(fx), std::int32_t(fy));
    else
      c = SampleInside(L, std::int32_t(fx), std::int32_t(fy));
    if constexpr (Mod) c = mod(c);
    if (Leaves<B>(c)) continue;
    std::uint32_t p = r.px[k];
    for (int t = 0; t < r.times; ++t) p = blend::BlendFast<kArith<B>>(c, p);
    r.px[k] = p;
  }
}

// ---------------------------------------------------------------- four pixels at a time

#if defined(__SSE2__)

// The run from its k-th pixel on.
Run Rest(const Run& r, int k) {
  const auto at = [k](std::int32_t v, std::int32_t dv) {
    return std::int32_t(std::uint32_t(v) + std::uint32_t(k) * std::uint32_t(dv));
  };
  return {r.px + k, r.n - k, at(r.fx, r.dfx), at(r.fy, r.dfy), r.dfx, r.dfy, r.times};
}

// Every step below is the scalar arithmetic on 16-bit lanes, one channel a lane, with
// no intermediate above 65535, so the results are the same to the bit.
using V = __m128i;

[[gnu::always_inline]] inline V Lo16(V v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
[[gnu::always_inline]] inline V Hi16(V v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
[[gnu::always_inline]] inline bool All(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
[[gnu::always_inline]] inline V Load2(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const V*>(p)); }
[[gnu::always_inline]] inline V Load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }

// (a (256 - w) + b w) >> 8, the scalar Lerp: at most 255 x 256.
[[gnu::always_inline]] inline V Lerp16(V a, V b, V w, V iw) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), 8);
}

// round(x / 255) for x up to 255 x 255, as blend::Div255Lanes.
[[gnu::always_inline]] inline V Div255(V x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha lane copied to its four lanes.
[[gnu::always_inline]] inline V AlphaLanes(V p16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, 0xFF), 0xFF); }

// (c x m + 128) >> 8 per channel, as Modulate: at most 255 x 256 + 128.
[[gnu::always_inline]] inline V Modulate4(V c, V m16) {
  const V half = _mm_set1_epi16(128);
  const V lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Lo16(c), m16), half), 8);
  const V hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Hi16(c), m16), half), 8);
  return _mm_packus_epi16(lo, hi);
}

// dst alpha x (255 - src alpha) / 255 in the alpha byte, as blend::FadeAlpha; the
// product sits in the low half of each pixel, the high half stays 0.
[[gnu::always_inline]] inline V Fade4(V src, V dst) {
  const V sa = _mm_srli_epi32(src, 24), da = _mm_srli_epi32(dst, 24);
  return _mm_slli_epi32(Div255(_mm_mullo_epi16(da, _mm_sub_epi32(_mm_set1_epi32(255), sa))), 24);
}

template <int B>
[[gnu::always_inline]] inline V Blend4(V src, V dst) {
  const V rgb = _mm_set1_epi32(0x00FFFFFF);
  if constexpr (B == 1 || B == 4) {
    const V k255 = _mm_set1_epi16(255);
    const V s0 = Lo16(src), s1 = Hi16(src), d0 = Lo16(dst), d1 = Hi16(dst);
    const V a0 = AlphaLanes(s0), a1 = AlphaLanes(s1);
    const V c0 = Div255(_mm_add_epi16(_mm_mullo_epi16(s0, a0), _mm_mullo_epi16(d0, _mm_sub_epi16(k255, a0))));
    const V c1 = Div255(_mm_add_epi16(_mm_mullo_epi16(s1, a1), _mm_mullo_epi16(d1, _mm_sub_epi16(k255, a1))));
    const V c = _mm_and_si128(_mm_packus_epi16(c0, c1), rgb);
    if constexpr (B == 1)
      return c;
    else
      return _mm_or_si128(c, _mm_andnot_si128(rgb, _mm_max_epu8(src, dst)));
  } else if constexpr (B == 2) {
    return _mm_or_si128(_mm_and_si128(dst, rgb), Fade4(src, dst));
  } else if constexpr (B == 3) {
    // dst + src x dst alpha, saturating: the adds saturate at 255 as the scalar min does.
    const V add0 = Div255(_mm_mullo_epi16(Lo16(src), AlphaLanes(Lo16(dst))));
    const V add1 = Div255(_mm_mullo_epi16(Hi16(src), AlphaLanes(Hi16(dst))));
    const V c = _mm_adds_epu8(dst, _mm_packus_epi16(add0, add1));
    return _mm_or_si128(_mm_and_si128(c, rgb), Fade4(src, dst));
  } else {
    return src;
  }
}

// The sprite colour's factors, a channel a lane, for Modulate4.
inline V ModulateLanes(const Modulate& mod) {
  const auto f = [&](int k) { return short(mod.m[std::size_t(k)]); };
  return _mm_setr_epi16(f(0), f(1), f(2), f(3), f(0), f(1), f(2), f(3));
}

// Blends four samples into px[0..3] `times` times over (once without Repeat), sparing
// the loads and stores the state makes needless. The shortcuts give the same pixels
// however often they are taken, so they are taken once; a blend keeps the pixels in a
// register between the times.
template <int B, bool Repeat>
[[gnu::always_inline]] inline void PutTimes(std::uint32_t* px, V src, int times) {
  if constexpr (Repeat) {
    if (times <= 0) return;
  }
  V* p = reinterpret_cast<V*>(px);
  if constexpr (B == 0) {
    _mm_storeu_si128(p, src);
  } else {
    const V alpha = _mm_set1_epi32(int(0xFF000000u));
    const V a = _mm_and_si128(src, alpha);
    if constexpr (B == 1 || B == 4 || B == kOverClearAlpha) {
      if (All(_mm_cmpeq_epi32(a, alpha))) {  // opaque: the source colour as it is
        _mm_storeu_si128(p, B == 4 ? src : _mm_andnot_si128(alpha, src));
        return;
      }
    }
    if constexpr (B == 2 || B == 4 || B == kOverClearAlpha) {
      if (All(_mm_cmpeq_epi32(a, _mm_setzero_si128()))) return;
    }
    if constexpr (B == 3) {
      if (All(_mm_cmpeq_epi32(src, _mm_setzero_si128()))) return;
    }
    V dst = _mm_loadu_si128(p);
    if constexpr (B == 1) {
      if (All(_mm_cmpeq_epi32(a, _mm_setzero_si128()))) {  // transparent: colour kept, alpha 0
        _mm_storeu_si128(p, _mm_andnot_si128(alpha, dst));
        return;
      }
    }
    dst = Blend4<kArith<B>>(src, dst);
    if constexpr (Repeat) {
      for (int t = 1; t < times; ++t) dst = Blend4<kArith<B>>(src, dst);
    }
    _mm_storeu_si128(p, dst);
  }
}

// Given the OR of every texel under four pixels: true when their blend is settled
// without sampling. Under states 2 and 4 transparent texels (state 3: zero texels) leave
// the pixels as they are; under state 1 transparent ones keep the colour and zero the
// alpha, whatever the colour sampled, which is done here.
template <int B>
[[gnu::always_inline]] inline bool SkipOrClear(V any, std::uint32_t* px) {
  if constexpr (B == 1 || B == 2 || B == 3 || B == 4 || B == kOverClearAlpha) {
    const V alpha = _mm_set1_epi32(int(0xFF000000u));
    const V keep = B == 3 ? _mm_set1_epi32(-1) : alpha;
    if (!All(_mm_cmpeq_epi32(_mm_and_si128(any, keep), _mm_setzero_si128()))) return false;
    if constexpr (B == 1) {
      V* p = reinterpret_cast<V*>(px);
      _mm_storeu_si128(p, _mm_andnot_si128(alpha, _mm_loadu_si128(p)));
    }
    return true;
  }
  return false;
}

// The bilinear samples of four pixels from their footprints: top01 = a0 b0 a1 b1 (the
// upper texel pair of pixels 0 and 1), bot01 = c0 d0 c1 d1, the same for pixels 2 and 3;
// the weights are the fractions of the 16.16 coordinates fx, fy.
[[gnu::always_inline]] inline V Bilinear4(V top01, V top23, V bot01, V bot23, V fx, V fy) {
  const V byte = _mm_set1_epi32(0xFF);
  const V k256 = _mm_set1_epi16(256);
  // top01 = a0 b0 a1 b1, bot01 = c0 d0 c1 d1; the same for pixels 2 and 3.
  const V ab01 = _mm_shuffle_epi32(top01, _MM_SHUFFLE(3, 1, 2, 0)),
          ab23 = _mm_shuffle_epi32(top23, _MM_SHUFFLE(3, 1, 2, 0));
  const V flat01 = _mm_and_si128(_mm_cmpeq_epi32(top01, bot01),
                                 _mm_cmpeq_epi32(top01, _mm_shuffle_epi32(top01, _MM_SHUFFLE(2, 3, 0, 1))));
  const V flat23 = _mm_and_si128(_mm_cmpeq_epi32(top23, bot23),
                                 _mm_cmpeq_epi32(top23, _mm_shuffle_epi32(top23, _MM_SHUFFLE(2, 3, 0, 1))));
  V src;
  if (All(_mm_and_si128(flat01, flat23))) {
    src = _mm_unpacklo_epi64(ab01, ab23);  // flat footprints: the texels themselves
  } else {
    const V w = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(fx, 8), byte), _mm_and_si128(_mm_srli_epi32(fy, 8), byte));
    const V iw = _mm_sub_epi16(k256, w);
    const V wx = _mm_unpacklo_epi16(w, w), iwx = _mm_unpacklo_epi16(iw, iw);
    const V wy = _mm_unpackhi_epi16(w, w), iwy = _mm_unpackhi_epi16(iw, iw);
    const V cd01 = _mm_shuffle_epi32(bot01, _MM_SHUFFLE(3, 1, 2, 0)),
            cd23 = _mm_shuffle_epi32(bot23, _MM_SHUFFLE(3, 1, 2, 0));
    const auto bilerp = [](V ab, V cd, V wx2, V iwx2, V wy2, V iwy2) {
      return Lerp16(Lerp16(Lo16(ab), Hi16(ab), wx2, iwx2), Lerp16(Lo16(cd), Hi16(cd), wx2, iwx2), wy2, iwy2);
    };
    const V r01 = bilerp(ab01, cd01, _mm_unpacklo_epi32(wx, wx), _mm_unpacklo_epi32(iwx, iwx),
                         _mm_unpacklo_epi32(wy, wy), _mm_unpacklo_epi32(iwy, iwy));
    const V r23 = bilerp(ab23, cd23, _mm_unpackhi_epi32(wx, wx), _mm_unpackhi_epi32(iwx, iwx),
                         _mm_unpackhi_epi32(wy, wy), _mm_unpackhi_epi32(iwy, iwy));
    src = _mm_packus_epi16(r01, r23);
  }
  return src;
}

// Bilinear samples of the first n (a multiple of 4) pixels of an inside run, four at a time.
template <int B, bool Mod, bool Repeat>
void InsideGroups(const MipLevel& L, V m16, const Run& r, int n) {
  const std::ptrdiff_t W = L.width;
  const std::uint32_t* T = L.texels.data();
  // Four pixels' coordinates side by side; they stay inside the level, so none wraps.
  const std::uint32_t ux = std::uint32_t(r.fx), uy = std::uint32_t(r.fy);
  const std::uint32_t udx = std::uint32_t(r.dfx), udy = std::uint32_t(r.dfy);
  V fx = _mm_setr_epi32(int(ux), int(ux + udx), int(ux + 2 * udx), int(ux + 3 * udx));
  V fy = _mm_setr_epi32(int(uy), int(uy + udy), int(uy + 2 * udy), int(uy + 3 * udy));
  const V stepX = _mm_set1_epi32(int(4 * udx)), stepY = _mm_set1_epi32(int(4 * udy));
  // Texel index y W + x in one multiply-add: x in the low half of each lane, y in the
  // high half, both below 2^14 as the level is.
  const V rowCol = _mm_set1_epi32(int((std::uint32_t(W) << 16) | 1u));
  const V highHalf = _mm_set1_epi32(int(0xFFFF0000u));
  // A level whose repeated rows are stored once finds each row through its table.
  const std::uint32_t* rowAt = L.rowAt.empty() ? nullptr : L.rowAt.data();
  for (int k = 0; k < n; k += 4, fx = _mm_add_epi32(fx, stepX), fy = _mm_add_epi32(fy, stepY)) {
    std::array<const std::uint32_t*, 4> top, bottom;
    if (rowAt == nullptr) {
      alignas(16) std::int32_t at[4];
      _mm_store_si128(reinterpret_cast<V*>(at),
                      _mm_madd_epi16(_mm_or_si128(_mm_and_si128(fy, highHalf), _mm_srli_epi32(fx, 16)), rowCol));
      for (std::size_t i = 0; i < 4; ++i) {
        top[i] = T + at[i];
        bottom[i] = top[i] + W;
      }
    } else {
      alignas(16) std::int32_t xs[4], ys[4];
      _mm_store_si128(reinterpret_cast<V*>(xs), _mm_srli_epi32(fx, 16));
      _mm_store_si128(reinterpret_cast<V*>(ys), _mm_srli_epi32(fy, 16));
      for (std::size_t i = 0; i < 4; ++i) {
        top[i] = T + rowAt[ys[i]] + xs[i];
        bottom[i] = T + rowAt[ys[i] + 1] + xs[i];
      }
    }
    const V top01 = _mm_unpacklo_epi64(Load2(top[0]), Load2(top[1]));
    const V top23 = _mm_unpacklo_epi64(Load2(top[2]), Load2(top[3]));
    const V bot01 = _mm_unpacklo_epi64(Load2(bottom[0]), Load2(bottom[1]));
    const V bot23 = _mm_unpacklo_epi64(Load2(bottom[2]), Load2(bottom[3]));
    if (SkipOrClear<B>(_mm_or_si128(_mm_or_si128(top01, top23), _mm_or_si128(bot01, bot23)), r.px + k)) continue;
    V src = Bilinear4(top01, top23, bot01, bot23, fx, fy);
    if constexpr (Mod) src = Modulate4(src, m16);
    PutTimes<B, Repeat>(r.px + k, src, r.times);
  }
}

// The same for pixels whose footprints may leave the level: each coordinate clamped to
// it as Sample() does (the weights stay those of the unclamped coordinates, and a
// footprint folded onto one column or row weighs a texel against itself).
template <int B, bool Mod, bool Repeat>
void ClampedGroups(const MipLevel& L, V m16, const Run& r, int n) {
  std::uint32_t ux = std::uint32_t(r.fx), uy = std::uint32_t(r.fy);
  const std::uint32_t udx = std::uint32_t(r.dfx), udy = std::uint32_t(r.dfy);
  const int wLast = L.width - 1, hLast = L.height - 1;
  for (int k = 0; k < n; k += 4) {
    alignas(16) std::uint32_t top[4][2], bottom[4][2], cx[4], cy[4];
    for (int i = 0; i < 4; ++i, ux += udx, uy += udy) {
      const int x0 = std::int32_t(ux) >> 16, y0 = std::int32_t(uy) >> 16;
      const int xa = std::clamp(x0, 0, wLast), xb = std::clamp(x0 + 1, 0, wLast);
      const std::uint32_t* r0 = L.Row(std::clamp(y0, 0, hLast));
      const std::uint32_t* r1 = L.Row(std::clamp(y0 + 1, 0, hLast));
      top[i][0] = r0[xa];
      top[i][1] = r0[xb];
      bottom[i][0] = r1[xa];
      bottom[i][1] = r1[xb];
      cx[i] = ux;
      cy[i] = uy;
    }
    const V top01 = Load4(&top[0][0]), top23 = Load4(&top[2][0]);
    const V bot01 = Load4(&bottom[0][0]), bot23 = Load4(&bottom[2][0]);
    if (SkipOrClear<B>(_mm_or_si128(_mm_or_si128(top01, top23), _mm_or_si128(bot01, bot23)), r.px + k)) continue;
    V src = Bilinear4(top01, top23, bot01, bot23, Load4(cx), Load4(cy));
    if constexpr (Mod) src = Modulate4(src, m16);
    PutTimes<B, Repeat>(r.px + k, src, r.times);
  }
}

// One texel row of a block weighted in x: per four pixels their samples from that row
// alone, and the OR of the texels read (for the shortcuts that look at texels only).
struct XRow {
  int y = -1;
  V mixed[kBlockWidth / 4], any[kBlockWidth / 4];
};

// The bilinear sample is the x blends of its two texel rows blended in y, with the
// scalar Lerp's arithmetic at each step, so the rows of an upright block, which share
// their columns and weights, blend each texel row in x once. Rows of weight 0 in y take
// the upper row as it is, as the scalar sample does.
template <int B, bool Mod, bool Repeat>
void InsideBlock(const MipLevel& L, const Modulate& mod, V m16, const Block& b) {
  const int n4 = b.n & ~3, groups = n4 / 4;
  // The texel column and x weight of each pixel, as the run's 16.16 steps give them.
  std::array<std::int32_t, kBlockWidth> col{};
  V wx[kBlockWidth / 2], iwx[kBlockWidth / 2];  // pixels 0-1 and 2-3 of each group, a channel a lane
  const std::uint32_t ux = std::uint32_t(b.fx), udx = std::uint32_t(b.dfx);
  const V k256 = _mm_set1_epi16(256);
  for (int k = 0; k < n4; k += 2) {
    const std::uint32_t f0 = ux + std::uint32_t(k) * udx, f1 = f0 + udx;
    col[std::size_t(k)] = std::int32_t(f0 >> 16);
    col[std::size_t(k) + 1] = std::int32_t(f1 >> 16);
    const short w0 = short((f0 >> 8) & 0xFF), w1 = short((f1 >> 8) & 0xFF);
    wx[k / 2] = _mm_setr_epi16(w0, w0, w0, w0, w1, w1, w1, w1);
    iwx[k / 2] = _mm_sub_epi16(k256, wx[k / 2]);
  }
  // One texel a pixel (the sprite drawn at its own size), and then perhaps on the texel
  // columns: every x weight 0, where the blend in x gives the left texel itself.
  const bool unit = udx == 65536, unweighted = unit && ((ux >> 8) & 0xFF) == 0;
  const auto fill = [&](XRow& row, int y) {
    row.y = y;
    const std::uint32_t* t = L.Row(y);
    for (int g = 0; g < groups; ++g) {
      const std::int32_t* c = col.data() + 4 * g;
      if (unit) {  // the columns follow one another: two overlapping loads
        const V a = Load4(t + c[0]), b = Load4(t + c[0] + 1);
        row.any[g] = _mm_or_si128(a, b);
        row.mixed[g] = unweighted ? a
                                  : _mm_packus_epi16(Lerp16(Lo16(a), Lo16(b), wx[2 * g], iwx[2 * g]),
                                                     Lerp16(Hi16(a), Hi16(b), wx[2 * g + 1], iwx[2 * g + 1]));
        continue;
      }
      const V top01 = _mm_unpacklo_epi64(Load2(t + c[0]), Load2(t + c[1]));
      const V top23 = _mm_unpacklo_epi64(Load2(t + c[2]), Load2(t + c[3]));
      const V any = _mm_or_si128(top01, top23);
      row.any[g] = any;
      if (All(_mm_cmpeq_epi32(any, _mm_setzero_si128()))) {
        row.mixed[g] = any;  // all zero: so is every blend of them
        continue;
      }
      // top01 = a0 b0 a1 b1: the left texels, then the right ones.
      const V ab01 = _mm_shuffle_epi32(top01, _MM_SHUFFLE(3, 1, 2, 0));
      const V ab23 = _mm_shuffle_epi32(top23, _MM_SHUFFLE(3, 1, 2, 0));
      const int h = 2 * g;
      row.mixed[g] = _mm_packus_epi16(Lerp16(Lo16(ab01), Hi16(ab01), wx[h], iwx[h]),
                                      Lerp16(Lo16(ab23), Hi16(ab23), wx[h + 1], iwx[h + 1]));
    }
  };
  // The last two texel rows weighted; a pixel row needs its own and the one below.
  std::array<XRow, 2> rows;
  const auto get = [&](int y, int keepY) -> const XRow& {
    for (XRow& r : rows)
      if (r.y == y) return r;
    XRow& r = rows[0].y == keepY ? rows[1] : rows[0];
    fill(r, y);
    return r;
  };
  for (int k = 0; k < b.rows; ++k) {
    const std::int32_t fy = b.fy[k];
    std::uint32_t* px = b.px + std::ptrdiff_t(k) * b.stride;
    const short wy = short((fy >> 8) & 0xFF);
    if (groups > 0) {
      const int y = fy >> 16;
      const XRow& top = get(y, y + 1);
      const XRow* bottom = wy != 0 ? &get(y + 1, y) : nullptr;
      const V wy16 = _mm_set1_epi16(wy), iwy16 = _mm_set1_epi16(short(256 - wy));
      for (int g = 0; g < groups; ++g) {
        const int gi = g;
        V src = top.mixed[gi];
        if (bottom == nullptr) {
          if (SkipOrClear<B>(top.any[gi], px + 4 * g)) continue;
        } else {
          if (SkipOrClear<B>(_mm_or_si128(top.any[gi], bottom->any[gi]), px + 4 * g)) continue;
          const V c = bottom->mixed[gi];
          src = _mm_packus_epi16(Lerp16(Lo16(src), Lo16(c), wy16, iwy16), Lerp16(Hi16(src), Hi16(c), wy16, iwy16));
        }
        if constexpr (Mod) src = Modulate4(src, m16);
        PutTimes<B, Repeat>(px + 4 * g, src, b.times);
      }
    }
    if (n4 < b.n) ScalarRun<B, Fetch::Inside, Mod>(L, mod, Rest({px, b.n, b.fx, fy, b.dfx, 0, b.times}, n4));
  }
}

#endif  // __SSE2__

}  // namespace

// ---------------------------------------------------------------- plain tiles

namespace {
// A tile's entry: 0 until examined, then kMixed, or its value << 32 | kPlain.
constexpr std::uint64_t kMixed = 1, kPlain = 2;
constexpr std::size_t kMaxTiles = 512 * 512;
}  // namespace

void TileCache::Examine(int ty, int tx0) {
  const MipLevel& L = level_;
  const int cols = (L.width + 7) / 8;
  const int tx1 = std::min(tx0 + 8, cols);
  const int y0 = 8 * ty, y1 = std::min(y0 + 8, L.height);
  const std::uint32_t* top = L.Row(y0);
  std::array<std::uint32_t, 8> first{};
  std::array<bool, 8> same{};
  for (int t = tx0; t < tx1; ++t) {
    first[std::size_t(t - tx0)] = top[8 * t];
    same[std::size_t(t - tx0)] = true;
  }
#if defined(__SSE2__)
  V firstV[8], eq[8];
  for (int t = tx0; t < tx1; ++t) {
    firstV[t - tx0] = _mm_set1_epi32(int(first[std::size_t(t - tx0)]));
    eq[t - tx0] = _mm_set1_epi32(-1);
  }
#endif
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* row = L.Row(y);
    for (int t = tx0; t < tx1; ++t) {
      const std::size_t k = std::size_t(t - tx0);
      const int x0 = 8 * t, x1 = std::min(x0 + 8, L.width);
#if defined(__SSE2__)
      if (x1 - x0 == 8) {
        const V both =
            _mm_and_si128(_mm_cmpeq_epi32(Load4(row + x0), firstV[k]), _mm_cmpeq_epi32(Load4(row + x0 + 4), firstV[k]));
        eq[k] = _mm_and_si128(eq[k], both);
        continue;
      }
#endif
      for (int x = x0; x < x1; ++x) same[k] = same[k] && row[x] == first[k];
    }
  }
  for (int t = tx0; t < tx1; ++t) {
    const std::size_t k = std::size_t(t - tx0);
#if defined(__SSE2__)
    same[k] = same[k] && All(eq[k]);
#endif
    tiles_[std::size_t(ty) * std::size_t(cols) + std::size_t(t)] =
        same[k] ? std::uint64_t(first[k]) << 32 | kPlain : kMixed;
  }
}

bool TileCache::Ready() {
  if (!tiles_.empty()) return true;
  // Past 4096 x 4096 texels the table (8 bytes a tile) grows too large to pay; such
  // levels are sampled as they are.
  const std::size_t n = std::size_t((level_.width + 7) / 8) * std::size_t((level_.height + 7) / 8);
  if (n > kMaxTiles) return false;
  const std::size_t areas = std::size_t((level_.width + 63) / 64) * std::size_t((level_.height + 63) / 64);
  tiles_.assign(n + areas, 0);
  return true;
}

std::uint64_t TileCache::Area(int ay, int ax) {
  const int cols = (level_.width + 7) / 8, rows = (level_.height + 7) / 8;
  const std::size_t first = std::size_t(cols) * std::size_t(rows);
  std::uint64_t& e = tiles_[first + std::size_t(ay) * std::size_t((cols + 7) / 8) + std::size_t(ax)];
  if (e != 0) return e;
  std::uint64_t want = 0;
  for (int ty = 8 * ay; ty < std::min(8 * ay + 8, rows); ++ty)
    for (int tx = 8 * ax; tx < std::min(8 * ax + 8, cols); ++tx) {
      const std::uint64_t v = At(ty, tx);
      if (want == 0) want = v;
      if (v != want || v == kMixed) return e = kMixed;
    }
  return e = want;
}

bool TileCache::UniformCoarse(int x0, int x1, int y0, int y1, std::uint32_t& c) {
  if (!Ready()) return false;
  std::uint64_t want = 0;
  for (int ay = y0 >> 6; ay <= y1 >> 6; ++ay)
    for (int ax = x0 >> 6; ax <= x1 >> 6; ++ax) {
      const std::uint64_t v = Area(ay, ax);
      if (want == 0) want = v;
      if (v != want || v == kMixed) return false;
    }
  c = std::uint32_t(want >> 32);
  return true;
}

std::uint64_t TileCache::At(int ty, int tx) {
  std::uint64_t& e = tiles_[std::size_t(ty) * std::size_t((level_.width + 7) / 8) + std::size_t(tx)];
  if (e == 0) Examine(ty, tx & ~7);
  return e;
}

int TileCache::PlainThrough(int ty0, int ty1, int tx, std::uint32_t& c) {
  if (!Ready()) return -1;
  const int cols = (level_.width + 7) / 8;
  const std::uint64_t want = At(ty0, tx);
  if (want == kMixed || At(ty1, tx) != want) return -1;
  int t = tx;
  while (t + 1 < cols && At(ty0, t + 1) == want && At(ty1, t + 1) == want) ++t;
  c = std::uint32_t(want >> 32);
  return t;
}

int TileCache::MixedThrough(int ty0, int ty1, int tx) {
  if (!Ready()) return tx;
  const int cols = (level_.width + 7) / 8;
  int t = tx;
  while (t + 1 < cols) {
    const std::uint64_t a = At(ty0, t + 1);
    if (a != kMixed && At(ty1, t + 1) == a) break;
    ++t;
  }
  return t;
}

const std::uint32_t* TileCache::FlatRuns(int y, int x0, int x1) {
  // One buffer for every draw on this thread: it holds the pair of the cache that last
  // asked, and a new cache starts with no pair.
  static thread_local std::vector<std::uint32_t> runs;
  static thread_local const TileCache* owner = nullptr;
  if (owner == this && runsY_ == y && x0 >= runsX0_ && x1 <= runsX1_) return runs.data();
  owner = this;
  runsY_ = y;
  runsX0_ = x0;
  runsX1_ = x1;
  if (runs.size() < std::size_t(level_.width)) runs.resize(std::size_t(level_.width));
  const std::uint32_t* t0 = level_.Row(y);
  const std::uint32_t* t1 = level_.Row(y + 1);
  std::uint32_t end = std::uint32_t(x1 + 1);
  bool nextFlat = false;
  for (int x = x1; x >= x0; --x) {
    const bool flat = t0[x] == t0[x + 1] && t1[x] == t1[x + 1] && t0[x] == t1[x];
    if (x < x1 && flat != nextFlat) end = std::uint32_t(x + 1);
    runs[std::size_t(x)] = end | (flat ? kFlat : 0);
    nextFlat = flat;
  }
  return runs.data();
}

bool TileCache::Uniform(int x0, int x1, int y0, int y1, std::uint32_t& c) {
  const MipLevel& L = level_;
  const int cols = (L.width + 7) / 8;
  if (!Ready()) return false;
  std::uint64_t want = 0;
  for (int ty = y0 >> 3; ty <= y1 >> 3; ++ty) {
    const std::uint64_t* row = tiles_.data() + std::size_t(ty) * std::size_t(cols);
    for (int tx = x0 >> 3; tx <= x1 >> 3; ++tx) {
      if (row[tx] == 0) Examine(ty, tx & ~7);
      if (want == 0) want = row[tx];
      if (row[tx] != want || want == kMixed) return false;
    }
  }
  c = std::uint32_t(want >> 32);
  return true;
}

namespace {

#if defined(__SSE2__)

// The number of pixels k (from 0, at most n4) of a run starting at fx and stepping dfx whose
// footprint starts left of texel column `limit`.
inline int PixelsBefore(std::int64_t fx, std::int64_t dfx, int n4, std::int64_t limit) {
  const std::int64_t a = limit * 65536 - fx;
  return a <= 0 ? 0 : int(std::min<std::int64_t>((a + dfx - 1) / dfx, n4));
}

// Pixels k .. k + m (m a multiple of 4) of the run all sample the one value c.
template <int B, bool Mod, bool Repeat>
void PutPlain(const Modulate& mod, std::uint32_t c, const Run& r, int k, int m) {
  if constexpr (Mod) c = mod(c);
  if (Leaves<B>(c)) return;
  const V src = _mm_set1_epi32(int(c));
  for (int j = 0; j < m; j += 4) PutTimes<B, Repeat>(r.px + k + j, src, r.times);
}

// The first n4 pixels (a multiple of 4) of an inside run with dfy 0 and dfx > 0, by
// stretches: where the footprints lie in tiles plain with one value the samples are that
// value; the rest, pixels [k, k + m), goes to mixed(k, m). Returns n4.
template <int B, bool Mod, bool Repeat, typename Mixed>
int UprightStretches(const Modulate& mod, const Run& r, int n4, TileCache& tiles, Mixed&& mixed) {
  const int y = r.fy >> 16;
  const int ty0 = y >> 3, ty1 = (y + 1) >> 3;
  const std::int64_t fx = r.fx, dfx = r.dfx;
  const auto before = [&](std::int64_t limit) { return PixelsBefore(fx, dfx, n4, limit); };
  int k = 0;
  while (k < n4) {
    const int x = int((fx + k * dfx) >> 16);
    std::uint32_t c = 0;
    if (const int last = tiles.PlainThrough(ty0, ty1, x >> 3, c); last >= 0) {
      // The footprint x, x + 1 stays in the stretch while x <= 8 last + 6.
      const int m = (before(8 * std::int64_t(last) + 7) - k) & ~3;
      if (m > 0) {
        PutPlain<B, Mod, Repeat>(mod, c, r, k, m);
        k += m;
        continue;
      }
    }
    const int last = tiles.MixedThrough(ty0, ty1, x >> 3);
    const int m = std::min(std::max((before(8 * std::int64_t(last) + 8) - k + 3) & ~3, 4), n4 - k);
    mixed(k, m);
    k += m;
  }
  return k;
}

// The first n4 pixels of a run one texel a pixel along a texel row (an upright sprite at
// its own width): plain stretches as UprightStretches finds them, the rest by `fetch`. A
// window-sized sprite (a bezel) is mostly clear, and reading its every texel costs more
// than the whole of the rest of its draw.
template <int B, bool Mod, bool Repeat, typename Fetcher>
void UnitStretches(const Modulate& mod, const Run& r, int n4, TileCache* tiles, Fetcher&& fetch) {
  if (tiles != nullptr && n4 >= 16 && tiles->Ready())
    UprightStretches<B, Mod, Repeat>(mod, r, n4, *tiles, fetch);
  else
    fetch(0, n4);
}

// A step of at most a quarter texel a pixel: below that a row pair serves too few rows
// to repay working out its flat stretches.
constexpr std::int32_t kMagnified = 16384;

// The first n4 pixels (a multiple of 4) of an inside run with dfy 0 and 0 < dfx: a pixel
// whose footprint is flat samples its texel; the rest goes to InsideGroups. Returns n4.
template <int B, bool Mod, bool Repeat>
int MagnifiedStretches(const MipLevel& L, const Modulate& mod, V m16, const Run& r, int n4, TileCache& tiles) {
  const std::int64_t last = r.fx + std::int64_t(n4 - 1) * r.dfx;
  const std::uint32_t* runs = tiles.FlatRuns(r.fy >> 16, r.fx >> 16, int(last >> 16));
  const std::uint32_t* t0 = L.Row(r.fy >> 16);
  const std::int64_t fx = r.fx, dfx = r.dfx;
  const auto before = [&](std::int64_t limit) { return PixelsBefore(fx, dfx, n4, limit); };
  int k = 0;
  while (k < n4) {
    const int x = int((fx + k * dfx) >> 16);
    const std::uint32_t run = runs[x];
    const int end = before(run & ~TileCache::kFlat);
    if (run & TileCache::kFlat) {
      const int m = (end - k) & ~3;
      if (m > 0) {
        std::uint32_t c = t0[x];
        PutPlain<B, Mod, Repeat>(mod, c, r, k, m);
        k += m;
        continue;
      }
    }
    // Through the end of the stretch (a flat one too short for a group of four).
    const int m = std::min(std::max((end - k + 3) & ~3, 4), n4 - k);
    InsideGroups<B, Mod, Repeat>(L, m16, Rest(r, k), m);
    k += m;
  }
  return k;
}

template <int B, Fetch F, bool Mod, bool Repeat>
void VectorRun(const MipLevel& L, const Modulate& mod, const Run& r, [[maybe_unused]] TileCache* tiles) {
  const int n4 = r.n & ~3;
  const V m16 = Mod ? ModulateLanes(mod) : _mm_setzero_si128();
  if constexpr (F == Fetch::Clamped) {
    // A quad's border over a plain part of the level (the edge of a clear or plain sprite)
    // samples one value: the run's footprints lie in the box of its first and last ones
    // clamped, while the coordinates do not wrap.
    std::uint32_t c = 0;
    const std::int64_t ex = r.fx + std::int64_t(r.n - 1) * r.dfx, ey = r.fy + std::int64_t(r.n - 1) * r.dfy;
    const auto span = [](std::int64_t a, std::int64_t b, int last, int& lo, int& hi) {
      if (std::max(a, b) > INT32_MAX || std::min(a, b) < INT32_MIN) return false;
      lo = std::clamp(int(std::min(a, b) >> 16), 0, last);
      hi = std::clamp(int(std::max(a, b) >> 16) + 1, 0, last);
      return true;
    };
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (tiles != nullptr && n4 >= 8 && span(r.fx, ex, L.width - 1, x0, x1) && span(r.fy, ey, L.height - 1, y0, y1) &&
        tiles->Uniform(x0, x1, y0, y1, c)) {
      if constexpr (Mod) c = mod(c);
      if (Leaves<B>(c)) return;
      const V src = _mm_set1_epi32(int(c));
      for (int k = 0; k < r.n; k += 4) {
        if (r.n - k < 4) return ScalarRun<B, F, Mod>(L, mod, Rest(r, k));
        PutTimes<B, Repeat>(r.px + k, src, r.times);
      }
      return;
    }
    ClampedGroups<B, Mod, Repeat>(L, m16, r, n4);
  } else if constexpr (F == Fetch::Single) {
    std::uint32_t c = L.Row(0)[0];
    if constexpr (Mod) c = mod(c);
    if (Leaves<B>(c)) return;
    const V src = _mm_set1_epi32(int(c));
    for (int k = 0; k < n4; k += 4) PutTimes<B, Repeat>(r.px + k, src, r.times);
  } else if constexpr (F == Fetch::Aligned) {
    const std::uint32_t* t = L.Row(r.fy >> 16) + (r.fx >> 16);
    const auto aligned = [&](int from, int m) {
      for (int k = from; k < from + m; k += 4) {
        V src = Load4(t + k);
        if constexpr (Mod) src = Modulate4(src, m16);
        PutTimes<B, Repeat>(r.px + k, src, r.times);
      }
    };
    UnitStretches<B, Mod, Repeat>(mod, r, n4, tiles, aligned);
  } else if constexpr (F == Fetch::ConstantWeights) {
    const std::uint32_t* t0 = L.Row(r.fy >> 16) + (r.fx >> 16);
    const std::uint32_t* t1 = L.Row((r.fy >> 16) + 1) + (r.fx >> 16);
    const short wx = short((r.fx >> 8) & 0xFF), wy = short((r.fy >> 8) & 0xFF);
    const V wx16 = _mm_set1_epi16(wx), iwx16 = _mm_set1_epi16(short(256 - wx));
    const V wy16 = _mm_set1_epi16(wy), iwy16 = _mm_set1_epi16(short(256 - wy));
    const auto weighted = [&](int from, int m) {
      for (int k = from; k < from + m; k += 4) {
        const V a = Load4(t0 + k), b = Load4(t0 + k + 1), c = Load4(t1 + k), d = Load4(t1 + k + 1);
        if (SkipOrClear<B>(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), r.px + k)) continue;
        V src;
        if (All(_mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(a, b), _mm_cmpeq_epi32(a, c)), _mm_cmpeq_epi32(a, d)))) {
          src = a;  // flat footprints: every weighting gives the texel itself
        } else {
          const V lo =
              Lerp16(Lerp16(Lo16(a), Lo16(b), wx16, iwx16), Lerp16(Lo16(c), Lo16(d), wx16, iwx16), wy16, iwy16);
          const V hi =
              Lerp16(Lerp16(Hi16(a), Hi16(b), wx16, iwx16), Lerp16(Hi16(c), Hi16(d), wx16, iwx16), wy16, iwy16);
          src = _mm_packus_epi16(lo, hi);
        }
        if constexpr (Mod) src = Modulate4(src, m16);
        PutTimes<B, Repeat>(r.px + k, src, r.times);
      }
    };
    UnitStretches<B, Mod, Repeat>(mod, r, n4, tiles, weighted);
  } else if constexpr (F == Fetch::Inside) {
    int k = 0;
    if (tiles != nullptr && r.dfy == 0 && r.dfx > 0 && r.dfx <= kMagnified && n4 >= 16) {
      // Magnified, a texel spans pixels and the row pair is read once for many rows: the
      // flat stretches are found texel by texel.
      k = MagnifiedStretches<B, Mod, Repeat>(L, mod, m16, r, n4, *tiles);
    } else if (tiles != nullptr && r.dfy == 0 && r.dfx > 0 && n4 >= 16 && tiles->Ready()) {
      // A row along the level (an upright sprite): its footprints stay in two texel rows,
      // so the plain stretches of those rows' tiles are found by walking the table once
      // and every pixel whose footprint lies in one takes its value.
      k = UprightStretches<B, Mod, Repeat>(mod, r, n4, *tiles,
                                           [&](int j, int m) { InsideGroups<B, Mod, Repeat>(L, m16, Rest(r, j), m); });
    }
    // Long runs go by chunks first: where the texels under a whole chunk hold one value,
    // every sample there is that value (an empty stretch of ladder, plain sky, ...). The
    // samples lie on a line, so the box of the chunk's first and last footprints holds them.
    constexpr int kChunk = 32;
    const std::int64_t boxW = ((std::abs(std::int64_t(r.dfx)) * (kChunk - 1)) >> 16) + 2;
    const std::int64_t boxH = ((std::abs(std::int64_t(r.dfy)) * (kChunk - 1)) >> 16) + 2;
    if (k == 0 && tiles != nullptr && n4 >= kChunk && boxW <= 64 && boxH <= 64) {
      // The box of the footprints of pixels [from, to).
      const auto box = [&](int from, int to, int& x0, int& x1, int& y0, int& y1) {
        const Run a = Rest(r, from), b = Rest(r, to - 1);
        x0 = std::min(a.fx, b.fx) >> 16;
        x1 = (std::max(a.fx, b.fx) >> 16) + 1;
        y0 = std::min(a.fy, b.fy) >> 16;
        y1 = (std::max(a.fy, b.fy) >> 16) + 1;
      };
      for (int m = kChunk; k + kChunk <= n4; k += m) {
        int x0, x1, y0, y1;
        box(k, k + kChunk, x0, x1, y0, y1);
        std::uint32_t c;
        m = kChunk;
        if (!tiles->Uniform(x0, x1, y0, y1, c)) {
          InsideGroups<B, Mod, Repeat>(L, m16, Rest(r, k), kChunk);
          continue;
        }
        // A turned sprite's plain middle (the inside of a compass rose) spans many chunks:
        // take as many as the coarse table shows plain with the same value at once.
        const auto plainThrough = [&](int to) {
          std::uint32_t more;
          box(k, to, x0, x1, y0, y1);
          return tiles->UniformCoarse(x0, x1, y0, y1, more) && more == c;
        };
        while (k + 2 * m <= n4 && plainThrough(k + 2 * m)) m *= 2;
        if constexpr (Mod) c = mod(c);
        if (Leaves<B>(c)) continue;
        const V src = _mm_set1_epi32(int(c));
        for (int j = 0; j < m; j += 4) PutTimes<B, Repeat>(r.px + k + j, src, r.times);
      }
    }
    InsideGroups<B, Mod, Repeat>(L, m16, Rest(r, k), n4 - k);
  }
  if (n4 < r.n) ScalarRun<B, F, Mod>(L, mod, Rest(r, n4));
}

#endif  // __SSE2__

template <int B, Fetch F, bool Mod, bool Vector>
void Kernel(const MipLevel& L, const Modulate& mod, const Run& r, [[maybe_unused]] TileCache* tiles) {
#if defined(__SSE2__)
  if constexpr (Vector) {
    if (r.times == 1) return VectorRun<B, F, Mod, false>(L, mod, r, tiles);
    return VectorRun<B, F, Mod, true>(L, mod, r, tiles);
  }
#endif
  ScalarRun<B, F, Mod>(L, mod, r);
}

template <int B, bool Vector>
void ShadeState(Fetch fetch, const MipLevel& L, const Modulate& mod, const Run& r, TileCache* tiles) {
  const auto pick = [&]<Fetch F>() {
    if (mod.on)
      Kernel<B, F, true, Vector>(L, mod, r, tiles);
    else
      Kernel<B, F, false, Vector>(L, mod, r, tiles);
  };
  switch (fetch) {
    case Fetch::Aligned:
      return pick.template operator()<Fetch::Aligned>();
    case Fetch::ConstantWeights:
      return pick.template operator()<Fetch::ConstantWeights>();
    case Fetch::Inside:
      return pick.template operator()<Fetch::Inside>();
    case Fetch::Clamped:
      return pick.template operator()<Fetch::Clamped>();
    case Fetch::Single:
      return pick.template operator()<Fetch::Single>();
  }
}

template <bool Vector>
void Shade(int blend, Fetch fetch, const MipLevel& L, const Modulate& mod, const Run& r, TileCache* tiles) {
  if (r.n <= 0) return;
  switch (blend) {
    case 1:
      return ShadeState<1, Vector>(fetch, L, mod, r, tiles);
    case 2:
      return ShadeState<2, Vector>(fetch, L, mod, r, tiles);
    case 3:
      return ShadeState<3, Vector>(fetch, L, mod, r, tiles);
    case 4:
      return ShadeState<4, Vector>(fetch, L, mod, r, tiles);
    case kOverClearAlpha:
      return ShadeState<kOverClearAlpha, Vector>(fetch, L, mod, r, tiles);
    default:
      return ShadeState<0, Vector>(fetch, L, mod, r, tiles);
  }
}

}  // namespace

void ShadeRun(int blend, Fetch fetch, const MipLevel& level, const Modulate& mod, const Run& run, TileCache* tiles) {
  Shade<true>(blend, fetch, level, mod, run, tiles);
}

void ShadeRunScalar(int blend, Fetch fetch, const MipLevel& level, const Modulate& mod, const Run& run) {
  Shade<false>(blend, fetch, level, mod, run, nullptr);
}

namespace {

template <int B>
void BlockState(const MipLevel& L, const Modulate& mod, const Block& b) {
#if defined(__SSE2__)
  const V m16 = ModulateLanes(mod);
  if (mod.on)
    return b.times == 1 ? InsideBlock<B, true, false>(L, mod, m16, b) : InsideBlock<B, true, true>(L, mod, m16, b);
  return b.times == 1 ? InsideBlock<B, false, false>(L, mod, m16, b) : InsideBlock<B, false, true>(L, mod, m16, b);
#else
  for (int k = 0; k < b.rows; ++k)
    ShadeRun(B, Fetch::Inside, L, mod, {b.px + std::ptrdiff_t(k) * b.stride, b.n, b.fx, b.fy[k], b.dfx, 0, b.times});
#endif
}

}  // namespace

void ShadeInsideBlock(int blend, const MipLevel& level, const Modulate& mod, const Block& block) {
  if (block.n <= 0 || block.rows <= 0) return;
  if (block.n > kBlockWidth) {
    for (int k = 0; k < block.rows; ++k)
      ShadeRun(
          blend, Fetch::Inside, level, mod,
          {block.px + std::ptrdiff_t(k) * block.stride, block.n, block.fx, block.fy[k], block.dfx, 0, block.times});
    return;
  }
  switch (blend) {
    case 1:
      return BlockState<1>(level, mod, block);
    case 2:
      return BlockState<2>(level, mod, block);
    case 3:
      return BlockState<3>(level, mod, block);
    case 4:
      return BlockState<4>(level, mod, block);
    case kOverClearAlpha:
      return BlockState<kOverClearAlpha>(level, mod, block);
    default:
      return BlockState<0>(level, mod, block);
  }
}

}  // namespace platform::gfx::shade
