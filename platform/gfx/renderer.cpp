#include "platform/gfx/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/gfx/blend.h"
#include "platform/gfx/shade.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::gfx {

// ---------------------------------------------------------------- matrices

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  return r;
}

Matrix Scaling(float sx, float sy, float sz) { return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1}; }

Matrix Translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

Matrix RotationZ(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix OrthoOffCenter(float l, float r, float b, float t, float zn, float zf) {
  return {2 / (r - l),    0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r), (t + b) / (b - t),
          zn / (zn - zf), 1};
}

Matrix SpriteProjection(int width, int height, float rotation, float customSize, float customOffset) {
  Matrix p = OrthoOffCenter(0, float(width), 0, float(height), 0.1f, 10.0f);
  p = Multiply(p, RotationZ(rotation));
  if (customSize < 0.99f) p = Multiply(p, Scaling(customSize, customSize, 1));
  if (customOffset < 0.5f) p = Multiply(p, Translation(customOffset, 0, 0));
  return p;
}

// ---------------------------------------------------------------- targets and textures

Rgba8 PixelAt(const Target& t, int x, int row) {
  if (x < 0 || row < 0 || x >= t.width || row >= t.height) return {};
  return Unpack(t.pixels[std::size_t(row) * std::size_t(t.width) + std::size_t(x)]);
}

namespace {

constexpr int kMaxSize = 16384;  // keeps 16.16 texel stepping inside 32 bits

std::uint32_t Average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  std::uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const std::uint32_t s = ((a >> sh) & 0xFF) + ((b >> sh) & 0xFF) + ((c >> sh) & 0xFF) + ((d >> sh) & 0xFF);
    out |= ((s + 2) / 4) << sh;
  }
  return out;
}

MipLevel Downsample(const MipLevel& src) {
  MipLevel dst;
  dst.width = std::max(1, src.width / 2);
  dst.height = std::max(1, src.height / 2);
  dst.texels.resize(std::size_t(dst.width) * std::size_t(dst.height));
  for (int y = 0; y < dst.height; ++y) {
    const int y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
    for (int x = 0; x < dst.width; ++x) {
      const int x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
      const auto at = [&](int xx, int yy) { return src.Row(yy)[xx]; };
      dst.texels[std::size_t(y) * std::size_t(dst.width) + std::size_t(x)] =
          Average4(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1));
    }
  }
  return dst;
}

// Keeps rows as they come, each distinct row once.
class RowStore {
 public:
  RowStore(MipLevel& level) : level_(level) {
    level_.texels.clear();
    level_.rowAt.clear();
    level_.rowAt.reserve(std::size_t(level_.height));
  }
  void Add(const std::uint32_t* row) {
    const std::size_t w = std::size_t(level_.width);
    const std::string_view bytes(reinterpret_cast<const char*>(row), w * sizeof(std::uint32_t));
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    for (auto [it, end] = seen_.equal_range(hash); it != end; ++it)
      if (std::memcmp(level_.texels.data() + it->second, row, w * sizeof(std::uint32_t)) == 0) {
        level_.rowAt.push_back(it->second);
        return;
      }
    const std::uint32_t at = std::uint32_t(level_.texels.size());
    level_.texels.insert(level_.texels.end(), row, row + w);
    seen_.emplace(hash, at);
    level_.rowAt.push_back(at);
  }
  // Drops the spare capacity once every row is in.
  void Finish() {
    level_.texels.shrink_to_fit();
    level_.rowAt.shrink_to_fit();
  }

 private:
  MipLevel& level_;
  std::unordered_multimap<std::size_t, std::uint32_t> seen_;
};

// The images decoded on the way to a level are dropped at once; the allocator is asked
// to hand their pages back rather than keep them resident for allocations that may never
// come.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

std::vector<std::uint32_t> AllTexels(const MipLevel& level) {
  if (level.rowAt.empty()) return level.texels;
  std::vector<std::uint32_t> all;
  all.reserve(std::size_t(level.width) * std::size_t(level.height));
  for (int y = 0; y < level.height; ++y) all.insert(all.end(), level.Row(y), level.Row(y) + level.width);
  return all;
}

MipLevel ShareRepeatedRows(const MipLevel& level) {
  MipLevel shared{level.width, level.height, {}, {}};
  RowStore store(shared);
  for (int y = 0; y < level.height; ++y) store.Add(level.Row(y));
  store.Finish();
  return shared;
}

Texture MakeTexture(int width, int height, std::span<const std::uint8_t> rgba, bool mips) {
  Texture t;
  if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize) return t;
  const std::size_t n = std::size_t(width) * std::size_t(height);
  if (rgba.size() < n * 4) return t;
  MipLevel base{width, height, std::vector<std::uint32_t>(n), {}};
  for (std::size_t i = 0; i < n; ++i)
    base.texels[i] = Pack({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]});
  t.levels.push_back(std::move(base));
  while (mips && (t.levels.back().width > 1 || t.levels.back().height > 1))
    t.levels.push_back(Downsample(t.levels.back()));
  return t;
}

Texture MakeTexture(const Image& image, bool mips) { return MakeTexture(image.width, image.height, image.rgba, mips); }

namespace {

// Builds level `li` of an image as its rows come, each level below the image made from
// two rows of the one above as they arrive, with Downsample's arithmetic: only two rows
// a level are held, never the whole image. For li 0 the rows are kept as they come.
class LevelCascade {
 public:
  explicit LevelCascade(std::size_t li) : li_(li) {}
  // The image's size, before the first row.
  void Begin(int width, int height) {
    widths_.assign(li_ + 1, width);
    heights_.assign(li_ + 1, height);
    for (std::size_t k = 1; k <= li_; ++k) {
      widths_[k] = std::max(1, widths_[k - 1] / 2);
      heights_[k] = std::max(1, heights_[k - 1] / 2);
    }
    pending_.assign(li_ + 1, {});
    rowOf_.assign(li_ + 1, 0);
    out_ = {widths_[li_], heights_[li_], {}, {}};
    store_.emplace(out_);
  }
  // Row y of level k (rows come in order).
  void Row(std::size_t k, const std::uint32_t* row) {
    const int y = rowOf_[k]++;
    if (k == li_) {
      if (y < heights_[k]) store_->Add(row);
      return;
    }
    const int w = widths_[k], h = heights_[k];
    const int dw = widths_[k + 1];
    // A level one row high pairs its row with itself; past the last pair rows are left out.
    const bool single = h == 1;
    if (!single && y >= 2 * heights_[k + 1]) return;
    if (!single && y % 2 == 0) {
      pending_[k].assign(row, row + w);
      return;
    }
    const std::uint32_t* above = single ? row : pending_[k].data();
    std::vector<std::uint32_t> next(std::size_t(dw), 0);
    for (int x = 0; x < dw; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      next[std::size_t(x)] = Average4(above[x0], above[x1], row[x0], row[x1]);
    }
    Row(k + 1, next.data());
  }
  MipLevel Take() {
    store_->Finish();
    store_.reset();
    return std::move(out_);
  }
  bool Complete() const { return out_.rowAt.size() == std::size_t(out_.height); }

 private:
  std::size_t li_;
  std::vector<int> widths_, heights_, rowOf_;
  std::vector<std::vector<std::uint32_t>> pending_;
  MipLevel out_;
  std::optional<RowStore> store_;
};

// Level li straight from the image's rows; nullopt when the image cannot be streamed (it
// is then decoded whole) or is not width x height.
std::optional<MipLevel> StreamLevel(std::span<const std::uint8_t> png, std::size_t li, int width, int height,
                                    bool& streamable) {
  LevelCascade cascade(li);
  int w = 0, h = 0;
  const int result = StreamPngRows(png, kMaxSize, w, h, [&](int row, const std::uint32_t* texels) {
    if (row < 0) {
      if (w != width || h != height) return false;
      cascade.Begin(w, h);
      return true;
    }
    cascade.Row(0, texels);
    return true;
  });
  streamable = result != 1;
  if (result != 0 || !cascade.Complete()) return std::nullopt;
  return cascade.Take();
}

}  // namespace

Texture MakeTextureOnUse(std::vector<std::uint8_t> png, int maxSide) {
  Texture t;
  int width = 0, height = 0;
  // The image is read through once to check it, a row at a time where it can be.
  const int streamed =
      StreamPngRows(png, std::min(maxSide, kMaxSize), width, height, [](int, const std::uint32_t*) { return true; });
  if (streamed < 0) return t;
  if (streamed == 1) {
    std::optional<MipLevel> base = DecodePngLevel(png, std::min(maxSide, kMaxSize));
    if (!base) return t;
    width = base->width;
    height = base->height;
    base.reset();
    ReturnFreedMemory();
  }
  // The sizes of the chain MakeTexture builds.
  t.levels.push_back({width, height, {}, {}});
  while (t.levels.back().width > 1 || t.levels.back().height > 1)
    t.levels.push_back({std::max(1, t.levels.back().width / 2), std::max(1, t.levels.back().height / 2), {}, {}});
  t.encoded = std::make_shared<EncodedImage>(EncodedImage{std::move(png), t.levels, {}, {}});
  return t;
}

const MipLevel* LevelTexels(const Texture& t, std::size_t li) {
  if (li >= t.levels.size()) return nullptr;
  if (!t.encoded) return &t.levels[li];
  std::vector<MipLevel>& decoded = t.encoded->decoded;
  if (!decoded[li].texels.empty()) return &decoded[li];
  // Down from the nearest finer level at hand, else from the image; the steps in between
  // are dropped as soon as the next is made.
  std::size_t from = li;
  while (from > 0 && decoded[from - 1].texels.empty()) --from;
  MipLevel level;
  if (from > 0) {
    level = Downsample(decoded[from - 1]);
  } else {
    bool streamable = false;
    if (std::optional<MipLevel> streamed =
            StreamLevel(t.encoded->png, li, t.levels[0].width, t.levels[0].height, streamable)) {
      decoded[li] = std::move(*streamed);
      return &decoded[li];
    }
    if (streamable) return nullptr;  // a streamable image that cannot be read
    std::optional<MipLevel> base = DecodePngLevel(t.encoded->png, kMaxSize);
    if (!base || base->width != t.levels[0].width || base->height != t.levels[0].height) return nullptr;
    level = std::move(*base);
  }
  for (; from < li; ++from) level = Downsample(level);
  decoded[li] = ShareRepeatedRows(level);
  level = MipLevel{};
  ReturnFreedMemory();
  return &decoded[li];
}

std::size_t HeldBytes(const Texture& t) {
  std::size_t n = 0;
  const auto levelBytes = [](const MipLevel& l) { return (l.texels.size() + l.rowAt.size()) * sizeof(std::uint32_t); };
  for (const MipLevel& l : t.levels) n += levelBytes(l);
  if (t.encoded) {
    n += t.encoded->png.size();
    for (const MipLevel& l : t.encoded->decoded) n += levelBytes(l);
  }
  return n;
}

// ---------------------------------------------------------------- state tables

namespace {

constexpr StencilFace kWriteFace{StencilOp::Keep, StencilOp::Keep, StencilOp::Replace, Compare::Always};
constexpr StencilFace kEqualFace{StencilOp::Keep, StencilOp::Keep, StencilOp::Keep, Compare::Equal};

constexpr std::array<DepthStencilDesc, 3> kDepthStencilStates = {{
    {},
    {false, false, Compare::Always, true, 0xFF, 0xFF, kWriteFace, kWriteFace},
    {false, false, Compare::Always, true, 0xFF, 0xFF, kEqualFace, kWriteFace},
}};

}  // namespace

const BlendDesc& BlendStateDesc(int n) { return blend::kStates[std::size_t(std::clamp(n, 0, 4))]; }

const DepthStencilDesc& DepthStencilStateDesc(int n) { return kDepthStencilStates[std::size_t(std::clamp(n, 0, 2))]; }

// ---------------------------------------------------------------- device

Device MakeDevice(int width, int height, bool depthStencilNow) {
  Device d;
  width = std::clamp(width, 1, kMaxSize);
  height = std::clamp(height, 1, kMaxSize);
  const std::size_t n = std::size_t(width) * std::size_t(height);
  d.target = {width, height, std::vector<std::uint32_t>(n, 0)};
  d.depthStencil = {width, height, {}, {}};
  if (depthStencilNow) EnsureDepthStencil(d);
  d.spriteProjection = SpriteProjection(width, height);
  return d;
}

namespace {

std::size_t DepthStencilPixels(const DepthStencil& ds) { return std::size_t(ds.width) * std::size_t(ds.height); }

void EnsureDepth(DepthStencil& ds) {
  if (ds.depth.size() != DepthStencilPixels(ds)) ds.depth.assign(DepthStencilPixels(ds), ds.depthFill);
}

void EnsureStencil(DepthStencil& ds) {
  if (ds.stencil.size() != DepthStencilPixels(ds)) ds.stencil.assign(DepthStencilPixels(ds), ds.stencilFill);
}

}  // namespace

void EnsureDepthStencil(Device& d) {
  EnsureDepth(d.depthStencil);
  EnsureStencil(d.depthStencil);
}

void BindTargetNoDepth(Device& d) { d.depthBound = false; }
void BindTargetWithDepth(Device& d) { d.depthBound = true; }

void ClearTarget(Device& d, Rgba8 colour) {
  std::fill(d.target.pixels.begin(), d.target.pixels.end(), Pack(colour));
  d.alphaClear = colour.a == 0;
}

namespace {

// Inline rounding and flooring (the library calls cost more than the pixel work); the
// clamp keeps the conversion defined for any input.
inline std::int64_t RoundToInt(double v) {
  v = std::clamp(v, -1e15, 1e15);
  return std::int64_t(v + (v >= 0 ? 0.5 : -0.5));
}
inline int FloorToInt(double v) {
  v = std::clamp(v, -1e9, 1e9);
  const int i = int(v);
  return i - (v < i);
}
// 16.16 fixed point, kept inside 32 bits.
inline std::int32_t ToFixed(double v) { return std::int32_t(RoundToInt(std::clamp(v, -32767.0, 32767.0) * 65536.0)); }

std::uint32_t ToDepth24(double z) { return std::uint32_t(RoundToInt(std::clamp(z, 0.0, 1.0) * 16777215.0)); }

}  // namespace

void ClearDepthStencil(Device& d, float depth, std::uint8_t stencil) {
  // A buffer not made yet only notes the value: it is filled with it when made.
  DepthStencil& ds = d.depthStencil;
  ds.depthFill = ToDepth24(depth);
  ds.stencilFill = stencil;
  std::fill(ds.depth.begin(), ds.depth.end(), ds.depthFill);
  std::fill(ds.stencil.begin(), ds.stencil.end(), ds.stencilFill);
}

bool SelectBlendState(Device& d, int n) {
  if (n < 0 || n > 4) return false;
  d.blendState = n;
  return true;
}

bool SelectDepthStencilState(Device& d, int n, std::uint8_t stencilRef) {
  if (n < 0 || n > 2) return false;
  d.depthStencilState = n;
  d.stencilRef = stencilRef;
  return true;
}

// ---------------------------------------------------------------- per-pixel stages

namespace {

template <int N>
[[gnu::always_inline]] inline std::uint32_t BlendPixel(std::uint32_t src, std::uint32_t dst) {
  return blend::BlendFast<N>(src, dst);
}

bool Test(Compare f, std::uint32_t a, std::uint32_t b) {
  switch (f) {
    case Compare::Never:
      return false;
    case Compare::Less:
      return a < b;
    case Compare::Equal:
      return a == b;
    case Compare::LessEqual:
      return a <= b;
    case Compare::Greater:
      return a > b;
    case Compare::NotEqual:
      return a != b;
    case Compare::GreaterEqual:
      return a >= b;
    case Compare::Always:
      return true;
  }
  return false;
}

// The depth-stencil work of one draw, resolved once from the bound state. The stencil
// test and its three outcomes are tables over the stored value, so the loop has no switch.
struct DepthStencilStage {
  bool active = false;  // false: no view bound, every pixel passes and nothing is written
  bool depthTest = false, depthWrite = false, stencil = false;
  Compare depthFunc = Compare::Always;
  std::uint32_t* depth = nullptr;
  std::uint8_t* stencilBuf = nullptr;
  // Filled by Resolve() only when the stencil is on, and read only then: a draw without
  // it does not pay for clearing a kilobyte of tables.
  std::array<bool, 256> stencilPass;
  std::array<std::uint8_t, 256> onFail, onDepthFail, onPass;
  bool failWrites = false, passWrites = false;  // false: the op is KEEP, no store needed
  // Whole-span shortcuts for a stencil test without depth work.
  bool stencilOnly = false;
  bool passAll = false;    // every stored value passes
  bool equalTest = false;  // passes exactly where (v & eqMask) == eqValue
  std::uint8_t eqMask = 0, eqValue = 0;
  int passFill = -1;       // >= 0: the pass op stores this value whatever was there
  bool equalOnly = false;  // stencil-only equality test that never writes the stencil

  // Runs the tests for pixel i at depth z24; true when the colour is to be written.
  [[gnu::always_inline]] bool Pass(std::size_t i, std::uint32_t z24) const {
    if (!active) return true;
    const std::uint8_t v = stencil ? stencilBuf[i] : 0;
    if (stencil && !stencilPass[v]) {
      if (failWrites) stencilBuf[i] = onFail[v];
      return false;
    }
    if (depthTest && !Test(depthFunc, z24, depth[i])) {
      if (stencil) stencilBuf[i] = onDepthFail[v];
      return false;
    }
    if (depthWrite) depth[i] = z24;
    if (passWrites) stencilBuf[i] = onPass[v];
    return true;
  }

  // The tests of pixels [x0, x1) of the row starting at rowBase, the depth along the row
  // being zr + zdx (x + 0.5). Leaves pass[k] = 1 where pixel x0 + k is to be coloured, 0
  // elsewhere; returns true instead when every pixel is.
  bool Span(std::size_t rowBase, int x0, int x1, double zr, double zdx, bool clipZ, std::uint8_t* pass) const {
    const std::size_t n = std::size_t(x1 - x0);
    if (stencilOnly && !clipZ) {
      std::uint8_t* st = stencilBuf + rowBase + std::size_t(x0);
      if (passAll) {
        if (passFill >= 0)
          std::memset(st, passFill, n);
        else if (passWrites)
          for (std::size_t k = 0; k < n; ++k) st[k] = onPass[st[k]];
        return true;
      }
      if (equalTest && !failWrites && !passWrites) {
        std::size_t k = 0;
        bool all = true;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi8(char(eqMask)), value = _mm_set1_epi8(char(eqValue));
        const __m128i one = _mm_set1_epi8(1);
        __m128i every = _mm_set1_epi8(-1);
        for (; k + 16 <= n; k += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + k));
          const __m128i eq = _mm_cmpeq_epi8(_mm_and_si128(v, mask), value);
          every = _mm_and_si128(every, eq);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(pass + k), _mm_and_si128(eq, one));
        }
        all = _mm_movemask_epi8(every) == 0xFFFF;
#endif
        for (; k < n; ++k) all &= (pass[k] = (st[k] & eqMask) == eqValue) != 0;
        return all;
      }
    }
    const bool needZ = depthTest || clipZ;
    for (int x = x0; x < x1; ++x) {
      std::uint8_t& p = pass[x - x0];
      std::uint32_t z24 = 0;
      if (needZ) {
        const double z = zr + zdx * (x + 0.5);
        if (clipZ && !(z >= 0.0 && z <= 1.0)) {
          p = 0;
          continue;
        }
        z24 = ToDepth24(z);
      }
      p = Pass(rowBase + std::size_t(x), z24);
    }
    return false;
  }
};

// For a stencil-only equality test without stencil writes: narrows [x0, x1) of the row at
// rowBase to its first and last passing pixel, or returns false when none passes. Pixels
// outside fail and change nothing, so the span need look no further.
bool EqualOnlyBounds(const DepthStencilStage& ds, std::size_t rowBase, int& x0, int& x1) {
  const std::uint8_t* st = ds.stencilBuf + rowBase;
  const auto hit = [&](int x) { return (st[x] & ds.eqMask) == ds.eqValue; };
  int a = x0, b = x1;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi8(char(ds.eqMask)), value = _mm_set1_epi8(char(ds.eqValue));
  const auto hits16 = [&](int x) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + x));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), value)));
  };
  for (; a + 16 <= b; a += 16)
    if (const unsigned m = hits16(a); m != 0) {
      a += std::countr_zero(m);
      break;
    }
#endif
  while (a < b && !hit(a)) ++a;
  if (a == b) return false;
#if defined(__SSE2__)
  for (; b - 16 >= a; b -= 16)
    if (const unsigned m = hits16(b - 16); m != 0) {
      b -= std::countl_zero(m) - 16;  // 32-bit count: the 16 unused top bits come first
      break;
    }
#endif
  while (!hit(b - 1)) --b;
  x0 = a;
  x1 = b;
  return true;
}

DepthStencilStage Resolve(Device& d, bool frontFacing) {
  DepthStencilStage s;
  if (!d.depthBound) return s;
  const DepthStencilDesc& desc = DepthStencilStateDesc(d.depthStencilState);
  s.active = desc.depthEnable || desc.stencilEnable;
  s.depthTest = desc.depthEnable;
  s.depthWrite = desc.depthEnable && desc.depthWrite;
  s.depthFunc = desc.depthFunc;
  s.stencil = desc.stencilEnable;
  if (s.depthTest) EnsureDepth(d.depthStencil);
  if (s.stencil) EnsureStencil(d.depthStencil);
  s.depth = d.depthStencil.depth.data();
  s.stencilBuf = d.depthStencil.stencil.data();
  if (s.stencil) {
    const StencilFace& face = frontFacing ? desc.front : desc.back;
    const std::uint8_t ref = d.stencilRef, rm = desc.readMask, wm = desc.writeMask;
    for (unsigned v = 0; v < 256; ++v) {
      const auto after = [&](StencilOp op) {
        if (op == StencilOp::Keep) return std::uint8_t(v);
        const std::uint8_t n = op == StencilOp::Replace ? ref : 0;
        return std::uint8_t((v & ~unsigned(wm)) | (n & wm));
      };
      s.stencilPass[v] = Test(face.func, ref & rm, v & rm);
      s.onFail[v] = after(face.fail);
      s.onDepthFail[v] = after(face.depthFail);
      s.onPass[v] = after(face.pass);
    }
    s.failWrites = face.fail != StencilOp::Keep;
    s.passWrites = face.pass != StencilOp::Keep;
    s.stencilOnly = !s.depthTest;
    s.passAll = std::all_of(s.stencilPass.begin(), s.stencilPass.end(), [](bool p) { return p; });
    s.equalTest = face.func == Compare::Equal;
    s.eqMask = rm;
    s.eqValue = ref & rm;
    if (s.passWrites && std::all_of(s.onPass.begin(), s.onPass.end(), [&](std::uint8_t v) { return v == s.onPass[0]; }))
      s.passFill = s.onPass[0];
    s.equalOnly = s.stencilOnly && !s.passAll && s.equalTest && !s.failWrites && !s.passWrites;
  }
  return s;
}

std::uint8_t ToUnorm8(float c) { return std::uint8_t(RoundToInt(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// ---------------------------------------------------------------- lines

// One line, i over the major axis from i0 up to (not including) i1.
struct LineWalk {
  int i0, i1, step;
  double M0, inv, N0, N1;
  int minorExtent;
  std::size_t majorStride, minorStride;  // index step of the target per major / minor pixel
  double z0, dz;
  bool zFlat;  // dz is 0: every pixel has depth z0, tested once for the line
};

// Tests = false: no depth-stencil work; Flat: one colour for the line; Fixed: the
// blended result does not depend on the destination (written without reading it).
template <int B, bool Tests, bool Flat, bool Fixed>
void WalkLine(std::uint32_t* px, const DepthStencilStage& ds, const LineWalk& w, const ColourVertex& a,
              const ColourVertex& b, std::uint32_t flatColour) {
  const std::uint32_t fixedResult = BlendPixel<B>(flatColour, 0);
  const std::uint32_t z24Flat = w.zFlat ? ToDepth24(w.z0) : 0;
  for (int i = w.i0; i != w.i1; i += w.step) {
    const double f = (i + 0.5 - w.M0) * w.inv;
    const int n = FloorToInt(w.N0 + f * (w.N1 - w.N0));
    if (n < 0 || n >= w.minorExtent) continue;
    std::uint32_t z24 = z24Flat;
    if (!w.zFlat) {
      const double z = w.z0 + f * w.dz;
      if (!(z >= 0.0 && z <= 1.0)) continue;  // outside the depth range: clipped
      if constexpr (Tests) z24 = ToDepth24(z);
    }
    const std::size_t idx = std::size_t(i) * w.majorStride + std::size_t(n) * w.minorStride;
    if constexpr (Tests) {
      if (!ds.Pass(idx, z24)) continue;
    }
    if constexpr (Fixed) {
      px[idx] = fixedResult;
      continue;
    }
    std::uint32_t src = flatColour;
    if constexpr (!Flat) {
      const auto mix = [f](float p, float q) { return ToUnorm8(float(p + f * (double(q) - p))); };
      src = Pack({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)});
    }
    if (blend::LeavesDest<B>(src)) continue;
    px[idx] = BlendPixel<B>(src, px[idx]);
  }
}

template <int B>
void DrawLinesT(Device& d, std::span<const ColourVertex> v) {
  Target& t = d.target;
  const DepthStencilStage ds = Resolve(d, true);  // lines have no back face
  const double W = t.width, H = t.height;
  for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
    const ColourVertex& a = v[k];
    const ColourVertex& b = v[k + 1];
    const double X0 = (double(a.x) + 1) * W / 2, Y0 = (1 - double(a.y)) * H / 2;
    const double X1 = (double(b.x) + 1) * W / 2, Y1 = (1 - double(b.y)) * H / 2;
    if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1)) continue;
    const bool xMajor = std::abs(X1 - X0) >= std::abs(Y1 - Y0);
    const double M0 = xMajor ? X0 : Y0, M1 = xMajor ? X1 : Y1;
    const double N0 = xMajor ? Y0 : X0, N1 = xMajor ? Y1 : X1;
    const double dm = M1 - M0;
    if (dm == 0) continue;
    const int extent = xMajor ? t.width : t.height, minorExtent = xMajor ? t.height : t.width;
    // Pixel centres c with (c - M0) / dm in [0, 1): first pixel in, last one out.
    int i0, i1, step;
    if (dm > 0) {
      i0 = int(std::clamp(std::ceil(M0 - 0.5), 0.0, double(extent)));
      i1 = int(std::clamp(std::ceil(M1 - 0.5), 0.0, double(extent)));
      step = 1;
    } else {
      i0 = int(std::clamp(std::floor(M0 - 0.5), -1.0, double(extent - 1)));
      i1 = int(std::clamp(std::floor(M1 - 0.5), -1.0, double(extent - 1)));
      step = -1;
    }
    if (i0 == i1) continue;
    const bool flat = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    const std::uint32_t flatColour = Pack({ToUnorm8(a.r), ToUnorm8(a.g), ToUnorm8(a.b), ToUnorm8(a.a)});
    const std::size_t rowStride = std::size_t(t.width);
    LineWalk w{i0,
               i1,
               step,
               M0,
               1.0 / dm,
               N0,
               N1,
               minorExtent,
               xMajor ? 1 : rowStride,
               xMajor ? rowStride : 1,
               double(a.z),
               double(b.z) - a.z,
               false};
    // A pixel only runs when its centre lies on the line, so f = (centre - M0) / dm is
    // finite there and f x 0 adds nothing: a line of one depth is tested once.
    w.zFlat = w.dz == 0;
    if (w.zFlat && !(w.z0 >= 0.0 && w.z0 <= 1.0)) continue;
    std::uint32_t* px = t.pixels.data();
    if (ds.active) {
      if (flat)
        WalkLine<B, true, true, false>(px, ds, w, a, b, flatColour);
      else
        WalkLine<B, true, false, false>(px, ds, w, a, b, flatColour);
    } else if (flat) {
      if (blend::LeavesDest<B>(flatColour)) continue;
      // States 0, 1 and 4 write an opaque colour without regard to what was there.
      const bool fixed = B == 0 || ((B == 1 || B == 4) && (flatColour >> 24) == 255);
      if (fixed)
        WalkLine<B, false, true, true>(px, ds, w, a, b, flatColour);
      else
        WalkLine<B, false, true, false>(px, ds, w, a, b, flatColour);
    } else {
      WalkLine<B, false, false, false>(px, ds, w, a, b, flatColour);
    }
  }
}

// ---------------------------------------------------------------- sprites

struct SpanSetup {
  const MipLevel* level = nullptr;
  shade::Modulate mod;
  double sx = 0, sdx = 0, sdy = 0;  // level texel x at the screen origin and per pixel step
  double tx = 0, tdx = 0, tdy = 0;  // level texel y
  double z0 = 0, zdx = 0, zdy = 0;  // depth
  bool clipZ = false;
  int times = 1;  // draws folded into this one
};

// Narrows [kLo, kHi) to the steps k with 0 <= v + dv k < m (exact integer arithmetic,
// the same sums the span loop accumulates).
inline void InsideSteps(std::int64_t v, std::int64_t dv, std::int64_t m, std::int64_t& kLo, std::int64_t& kHi) {
  const auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  const auto ceilDiv = [&](std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); };
  if (m <= 0) {
    kHi = kLo;
    return;
  }
  if (dv == 0) {
    if (v < 0 || v >= m) kHi = kLo;
    return;
  }
  if (dv > 0) {
    kLo = std::max(kLo, v >= 0 ? std::int64_t(0) : ceilDiv(-v, dv));
    kHi = std::min(kHi, v >= m ? std::int64_t(0) : ceilDiv(m - v, dv));
  } else {
    kLo = std::max(kLo, v < m ? std::int64_t(0) : floorDiv(v - m, -dv) + 1);
    kHi = std::min(kHi, v < 0 ? std::int64_t(0) : floorDiv(v, -dv) + 1);
  }
}

// Calls f(a, b) for each run [a, b) of ones in pass[0..n), which holds only 0 and 1.
template <typename F>
void ForEachRun(const std::uint8_t* pass, int n, F&& f) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const auto skip = [&](int k, std::uint8_t v) {
    const std::uint64_t all = v ? kOnes : 0;
    for (std::uint64_t w; k + 8 <= n && (std::memcpy(&w, pass + k, 8), w == all);) k += 8;
    while (k < n && pass[k] == v) ++k;
    return k;
  };
  for (int k = skip(0, 0); k < n;) {
    const int end = skip(k, 1);
    f(k, end);
    k = skip(end, 0);
  }
}

// Where a span samples: the texel coordinates at its first pixel and their step a
// pixel; [xa, xb) samples with `inner`, the pixels either side of it clamped.
struct SpanPlan {
  std::int32_t fx = 0, fy = 0, dfx = 0, dfy = 0;
  int xa = 0, xb = 0;
  shade::Fetch inner = shade::Fetch::Single;
};

inline std::int32_t StepAt(std::int32_t v, std::int32_t dv, std::int64_t k) { return std::int32_t(v + dv * k); }

// The fetch for [xa, xb) given the steps k in [kLo, kHi) of n that sample inside.
inline void PickInner(SpanPlan& p, int x0, std::int64_t n, std::int64_t kLo, std::int64_t kHi) {
  if (kLo >= kHi) kLo = kHi = n;
  p.xa = x0 + int(kLo);
  p.xb = x0 + int(kHi);
  const bool unitStep = p.dfx == 65536 && p.dfy == 0;
  const bool onTexels = (StepAt(p.fx, p.dfx, kLo) & 0xFFFF) == 0 && (StepAt(p.fy, p.dfy, kLo) & 0xFFFF) == 0;
  p.inner = !unitStep ? shade::Fetch::Inside : onTexels ? shade::Fetch::Aligned : shade::Fetch::ConstantWeights;
}

SpanPlan PlanSpan(const SpanSetup& s, int row, int x0, int x1) {
  SpanPlan p;
  const double yc = row + 0.5, xc = x0 + 0.5;
  p.fx = ToFixed(s.sx + s.sdx * xc + s.sdy * yc);
  p.fy = ToFixed(s.tx + s.tdx * xc + s.tdy * yc);
  p.dfx = ToFixed(s.sdx);
  p.dfy = ToFixed(s.tdx);
  p.xa = x0;
  p.xb = x1;
  const MipLevel& L = *s.level;
  if (L.width == 1 && L.height == 1) return p;
  // The steps k in [kLo, kHi) whose samples sit inside [0, size - 1) in both directions
  // need no clamping; the ends of the span (the quad's border) take the clamped sampler.
  const std::int64_t n = x1 - x0;
  const std::int64_t mx = std::int64_t(L.width - 1) << 16, my = std::int64_t(L.height - 1) << 16;
  const std::int64_t ex = p.fx + (n - 1) * std::int64_t(p.dfx), ey = p.fy + (n - 1) * std::int64_t(p.dfy);
  std::int64_t kLo = 0, kHi = n;
  // Most spans lie wholly inside: both ends inside means every sample between is.
  const bool allInside = std::min<std::int64_t>(p.fx, ex) >= 0 && std::max<std::int64_t>(p.fx, ex) < mx &&
                         std::min<std::int64_t>(p.fy, ey) >= 0 && std::max<std::int64_t>(p.fy, ey) < my;
  if (!allInside) {
    InsideSteps(p.fx, p.dfx, mx, kLo, kHi);
    InsideSteps(p.fy, p.dfy, my, kLo, kHi);
  }
  PickInner(p, x0, n, kLo, kHi);
  return p;
}

// Shades [a, b) of a planned span: the clamped ends and the inner part.
void ShadeSpan(const SpanSetup& s, int blend, std::uint32_t* px, int x0, int x1, const SpanPlan& p, int a, int b,
               shade::TileCache& tiles) {
  const auto part = [&](int lo, int hi, shade::Fetch f) {
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    if (lo >= hi) return;
    const std::int64_t k = lo - x0;
    shade::ShadeRun(blend, f, *s.level, s.mod,
                    {px + lo, hi - lo, StepAt(p.fx, p.dfx, k), StepAt(p.fy, p.dfy, k), p.dfx, p.dfy, s.times}, &tiles);
  };
  part(x0, p.xa, shade::Fetch::Clamped);
  part(p.xa, p.xb, p.inner);
  part(p.xb, x1, shade::Fetch::Clamped);
}

int ShadeState(const Device& d) { return d.blendState == 1 && d.alphaClear ? shade::kOverClearAlpha : d.blendState; }

void DrawSpan(Device& d, const DepthStencilStage& ds, const SpanSetup& s, int row, int x0, int x1, std::uint8_t* pass,
              shade::TileCache& tiles) {
  const std::size_t rowBase = std::size_t(row) * std::size_t(d.target.width);
  // [p0, p1): the pixels the depth-stencil stage has to look at.
  int p0 = x0, p1 = x1;
  if (ds.equalOnly && !s.clipZ && !EqualOnlyBounds(ds, rowBase, p0, p1)) return;
  const SpanPlan plan = PlanSpan(s, row, x0, x1);
  std::uint32_t* px = d.target.pixels.data() + rowBase;
  const int blend = ShadeState(d);
  const auto shadeRange = [&](int a, int b) { ShadeSpan(s, blend, px, x0, x1, plan, a, b, tiles); };
  if (!ds.active && !s.clipZ) return shadeRange(x0, x1);
  const double yc = row + 0.5;
  if (ds.Span(rowBase, p0, p1, s.z0 + s.zdy * yc, s.zdx, s.clipZ, pass)) return shadeRange(p0, p1);
  ForEachRun(pass, p1 - p0, [&](int a, int b) { shadeRange(p0 + a, p0 + b); });
}

// The plan of each row of an upright sprite's [x0, x1): texel x does not change down the
// screen and texel y not along a row (s.sdy and s.tdx are 0), so every row samples the same
// texel columns with the same clamped ends; only texel y, and with it whether the row
// samples inside the level, is worked out a row. PlanSpan's planning, with the terms that
// are 0 left as they are.
struct UprightPlan {
  const SpanSetup& s;
  int x0;
  SpanPlan first;
  std::int64_t n, my, kLoX = 0, kHiX;
  UprightPlan(const SpanSetup& setup, int r0, int x0In, int x1)
      : s(setup),
        x0(x0In),
        first(PlanSpan(setup, r0, x0In, x1)),
        n(x1 - x0In),
        my(std::int64_t(setup.level->height - 1) << 16),
        kHiX(n) {
    InsideSteps(first.fx, first.dfx, std::int64_t(s.level->width - 1) << 16, kLoX, kHiX);
  }
  SpanPlan Row(int row) const {
    SpanPlan p = first;
    p.fy = ToFixed(s.tx + s.tdx * (x0 + 0.5) + s.tdy * (row + 0.5));
    if (s.level->width > 1 || s.level->height > 1) {
      const bool inY = p.fy >= 0 && p.fy < my;
      PickInner(p, x0, n, inY ? kLoX : n, inY ? kHiX : n);
    }
    return p;
  }
};

// The rows of an upright sprite with no depth-stencil work, planned by UprightPlan. Rows
// sampled inside the level go to the shader a block at a time.
template <typename Shows>
void DrawUprightRows(Device& d, const SpanSetup& s, int blend, int r0, int r1, int x0, int x1, Shows&& shows,
                     shade::TileCache& tiles) {
  const MipLevel& L = *s.level;
  const UprightPlan plan(s, r0, x0, x1);
  std::array<std::int32_t, 64> fys;
  shade::Block block;
  int blockRow = 0;
  const auto flush = [&] {
    shade::ShadeInsideBlock(blend, L, s.mod, block);
    block.rows = 0;
  };
  for (int row = r0; row < r1; ++row) {
    if (!shows(row)) continue;
    const SpanPlan p = plan.Row(row);
    std::uint32_t* px = d.target.pixels.data() + std::size_t(row) * std::size_t(d.target.width);
    // Every inside fetch samples as the bilinear one does; the block takes them all.
    if (p.inner == shade::Fetch::Single || p.xb - p.xa > shade::kBlockWidth || p.xa == p.xb) {
      ShadeSpan(s, blend, px, x0, x1, p, x0, x1, tiles);
      continue;
    }
    ShadeSpan(s, blend, px, x0, x1, p, x0, p.xa, tiles);
    ShadeSpan(s, blend, px, x0, x1, p, p.xb, x1, tiles);
    if (block.rows > 0 && (row != blockRow + block.rows || block.rows == int(fys.size()))) flush();
    if (block.rows == 0) {
      blockRow = row;
      block = {px + p.xa, d.target.width, p.xb - p.xa, StepAt(p.fx, p.dfx, p.xa - x0), p.dfx, fys.data(), 0, s.times};
    }
    fys[std::size_t(block.rows++)] = p.fy;
  }
  if (block.rows > 0) flush();
}

// ---------------------------------------------------------------- resolved draws

}  // namespace

// A wide upright draw made again and again with the same placement over a target whose
// alpha is all 0 (a display's bezel, drawn last every frame): its samples are worked out on
// the second such draw and kept in runs, so later draws copy the opaque ones and blend the
// rest from memory read in order, rather than reading the texture's rows a page apart.
struct ResolvedDraws {
  struct Key {
    Matrix m;
    float u, v, w, h;
    std::array<float, 4> colour;
    std::size_t level;
    int width, height;  // the target's
    bool operator==(const Key&) const = default;
  };
  struct Run {
    int row, x, n;
    bool opaque;  // every sample opaque: the pixels become the samples without their alpha
  };
  struct Draw {
    Key key;
    bool resolved = false;  // seen once only, or its runs worked out
    bool kept = false;      // its runs are few enough to be worth keeping
    std::vector<Run> runs;
    std::vector<std::uint32_t> samples;  // the runs' in order; the opaque ones already without alpha
  };
  std::array<Draw, 2> draws;  // the latest first
};

namespace {

// Wide and tall enough that reading its texels costs more than keeping its samples.
constexpr int kResolvedMinSide = 256;

// The draw of `key` in the texture's kept draws, made the latest; null when it was not seen
// before (it is then noted, so its next draw resolves it).
ResolvedDraws::Draw* SeenDraw(EncodedImage& image, const ResolvedDraws::Key& key) {
  if (!image.resolved) image.resolved = std::make_shared<ResolvedDraws>();
  auto& draws = image.resolved->draws;
  if (draws[0].key == key) return &draws[0];
  if (draws[1].key == key) {
    std::swap(draws[0], draws[1]);
    return &draws[0];
  }
  std::swap(draws[0], draws[1]);
  draws[0] = ResolvedDraws::Draw{key, false, false, {}, {}};
  return nullptr;
}

// Blends the kept runs over the target as the draw would (state 1 over alpha 0).
void ReplayDraw(Device& d, const ResolvedDraws::Draw& r, int times) {
  const std::uint32_t* sample = r.samples.data();
  for (const ResolvedDraws::Run& run : r.runs) {
    std::uint32_t* px = d.target.pixels.data() + std::size_t(run.row) * std::size_t(d.target.width) + run.x;
    if (run.opaque) {
      std::memcpy(px, sample, std::size_t(run.n) * sizeof(std::uint32_t));
    } else {
      for (int k = 0; k < run.n; ++k) {
        std::uint32_t p = px[k];
        for (int t = 0; t < times; ++t) p = blend::BlendFast<1>(sample[k], p);
        px[k] = p;
      }
    }
    sample += run.n;
  }
}

// Works out the samples the rows of an upright draw take, as DrawUprightRows plans them,
// and keeps them in runs; a draw whose samples cover most of its box is not kept.
template <typename Shows>
void ResolveDraw(ResolvedDraws::Draw& r, const SpanSetup& s, int r0, int r1, int x0, int x1, int width, Shows&& shows,
                 shade::TileCache& tiles) {
  const UprightPlan plan(s, r0, x0, x1);
  const std::size_t most = std::size_t(x1 - x0) * std::size_t(r1 - r0) / 2;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  r.resolved = true;
  r.runs.clear();
  r.samples.clear();
  for (int y = r0; y < r1; ++y) {
    if (!shows(y)) continue;
    const SpanPlan p = plan.Row(y);
    ShadeSpan(s, 0, row.data(), x0, x1, p, x0, x1, tiles);  // state 0: the samples themselves
    for (int x = x0; x < x1;) {
      const std::uint32_t a = row[std::size_t(x)] >> 24;
      if (a == 0) {  // leaves the pixel as it is
        ++x;
        continue;
      }
      int e = x;
      while (e < x1 && (row[std::size_t(e)] >> 24) != 0 && ((row[std::size_t(e)] >> 24) == 255) == (a == 255)) ++e;
      r.runs.push_back({y, x, e - x, a == 255});
      for (int k = x; k < e; ++k)
        r.samples.push_back(a == 255 ? row[std::size_t(k)] & 0x00FFFFFFu : row[std::size_t(k)]);
      x = e;
    }
    if (r.samples.size() > most) break;
  }
  r.kept = r.samples.size() <= most;
  if (!r.kept) {
    r.runs = {};
    r.samples = {};
  }
}

// Draws the sprite `times` times over; false, having drawn nothing, when the depth-stencil
// state writes a buffer (a later draw would then test against what an earlier one left).
bool DrawSpriteImpl(Device& d, const Sprite& sp, int times = 1) {
  const Texture& tex = *sp.texture;
  const Matrix m = Multiply(sp.world, d.spriteProjection);
  const double W = d.target.width, H = d.target.height;
  // Screen position (x right, y down, pixels) of quad point (s, t): s*A + t*Bv + C.
  const double ax = m[0] * W / 2, ay = -m[1] * H / 2;
  const double bx = m[4] * W / 2, by = -m[5] * H / 2;
  const double cx = (m[12] + 1.0) * W / 2, cy = (1.0 - m[13]) * H / 2;
  const double det = ax * by - bx * ay;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return true;
  // An unmirrored quad turns counter-clockwise with y up, which is y down clockwise: det < 0.
  const bool front = det < 0;
  const double dsdx = by / det, dsdy = -bx / det, dtdx = -ay / det, dtdy = ax / det;
  const auto sAt = [&](double X, double Y) { return dsdx * (X - cx) + dsdy * (Y - cy); };
  const auto tAt = [&](double X, double Y) { return dtdx * (X - cx) + dtdy * (Y - cy); };

  // The quad's box on the screen; one wholly off it (a symbol past the edge) is not set up.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (double cs : {-0.5, 0.5})
    for (double ct : {-0.5, 0.5}) {
      const double x = cs * ax + ct * bx + cx, y = cs * ay + ct * by + cy;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  const int r0 = int(std::clamp(std::floor(minY), 0.0, H));
  const int r1 = int(std::clamp(std::ceil(maxY), 0.0, H));
  if (r0 >= r1 || maxX < -1.0 || minX > W + 1.0) return true;

  // Level-0 texel coordinates: X = (u + (s + 0.5) w) TW, Y = (v + (0.5 - t) h) TH.
  const double TW = tex.Width(), TH = tex.Height();
  const double gxdx = sp.w * TW * dsdx, gxdy = sp.w * TW * dsdy;
  const double gydx = -sp.h * TH * dtdx, gydy = -sp.h * TH * dtdy;
  const double rho = std::max(std::hypot(gxdx, gydx), std::hypot(gxdy, gydy));
  std::size_t li = 0;
  if (rho > 1.0) {
    const double lod = std::log2(rho);
    li = std::size_t(std::clamp(std::floor(lod + 0.5), 0.0, double(tex.levels.size() - 1)));
  }
  SpanSetup s;
  s.level = LevelTexels(tex, li);
  if (s.level == nullptr) return true;
  const double kx = s.level->width / TW, ky = s.level->height / TH;
  // Texel x in level space as an affine function of the screen position.
  const double gx0 = (sp.u + (sAt(0, 0) + 0.5) * sp.w) * TW;
  const double gy0 = (sp.v + (0.5 - tAt(0, 0)) * sp.h) * TH;
  s.sx = gx0 * kx - 0.5;
  s.sdx = gxdx * kx;
  s.sdy = gxdy * kx;
  s.tx = gy0 * ky - 0.5;
  s.tdx = gydx * ky;
  s.tdy = gydy * ky;
  const double zs = m[2], zt = m[6], zc = m[14];
  s.z0 = zs * sAt(0, 0) + zt * tAt(0, 0) + zc;
  s.zdx = zs * dsdx + zt * dtdx;
  s.zdy = zs * dsdy + zt * dtdy;
  for (double cs : {-0.5, 0.5})
    for (double ct : {-0.5, 0.5}) {
      const double z = zs * cs + zt * ct + zc;
      if (!(z >= 0.0 && z <= 1.0)) s.clipZ = true;
    }
  const auto& col = sp.colour;
  s.mod.on = col[0] != 1.0f || col[1] != 1.0f || col[2] != 1.0f || col[3] != 1.0f;
  for (std::size_t k = 0; k < 4; ++k) s.mod.m[k] = std::uint32_t(std::lround(std::clamp(col[k], 0.0f, 1.0f) * 256.0f));

  const DepthStencilStage ds = Resolve(d, front);
  if (times > 1 && ds.active && (ds.depthTest || ds.depthWrite || ds.failWrites || ds.passWrites)) return false;
  s.times = times;
  // The per-pixel outcome of the depth-stencil stage along a row; one buffer serves every
  // draw, grown to the widest target seen, rather than a new one a sprite.
  static thread_local std::vector<std::uint8_t> pass;
  if ((ds.active || s.clipZ) && pass.size() < std::size_t(d.target.width)) pass.resize(std::size_t(d.target.width));
  std::vector<std::uint64_t>* keep = nullptr;
  if (tex.encoded) {
    std::vector<std::vector<std::uint64_t>>& plain = tex.encoded->plainTiles;
    if (plain.size() < tex.levels.size()) plain.resize(tex.levels.size());
    keep = &plain[li];
  }
  shade::TileCache tiles(*s.level, keep);
  // Narrow [lo, hi) to the screen x where base + slope * x lies in [-0.5, 0.5).
  const auto narrow = [](double& lo, double& hi, bool& empty, double base, double slope) {
    if (slope > 0) {
      lo = std::max(lo, (-0.5 - base) / slope);
      hi = std::min(hi, (0.5 - base) / slope);
    } else if (slope < 0) {
      lo = std::max(lo, (0.5 - base) / slope);
      hi = std::min(hi, (-0.5 - base) / slope);
    } else if (!(base >= -0.5 && base < 0.5)) {
      empty = true;
    }
  };
  // An upright quad (text, map symbols) covers the same columns on every row: s does not
  // change down the screen (its y term is a zero), so its bounds are worked out once.
  const bool upright = dsdy == 0 && dtdx == 0;
  double uprightLo = -1e300, uprightHi = 1e300;
  bool uprightEmpty = false;
  if (upright) narrow(uprightLo, uprightHi, uprightEmpty, sAt(0, r0 + 0.5), dsdx);
  if (upright && s.sdy == 0 && s.tdx == 0 && !ds.active && !s.clipZ) {
    if (uprightEmpty || !(uprightLo < uprightHi)) return true;
    const int x0 = int(std::clamp(std::ceil(uprightLo - 0.5), 0.0, W));
    const int x1 = int(std::clamp(std::ceil(uprightHi - 0.5), 0.0, W));
    if (x0 >= x1) return true;
    const auto shows = [&](int row) {
      double lo = uprightLo, hi = uprightHi;
      bool empty = false;
      narrow(lo, hi, empty, tAt(0, row + 0.5), dtdx);
      return !empty && lo < hi;
    };
    if (tex.encoded && ShadeState(d) == shade::kOverClearAlpha && x1 - x0 >= kResolvedMinSide &&
        r1 - r0 >= kResolvedMinSide) {
      const ResolvedDraws::Key key{m, sp.u, sp.v, sp.w, sp.h, sp.colour, li, d.target.width, d.target.height};
      if (ResolvedDraws::Draw* r = SeenDraw(*tex.encoded, key)) {
        if (!r->resolved) ResolveDraw(*r, s, r0, r1, x0, x1, d.target.width, shows, tiles);
        if (r->kept) {
          ReplayDraw(d, *r, times);
          return true;
        }
      }
    }
    DrawUprightRows(d, s, ShadeState(d), r0, r1, x0, x1, shows, tiles);
    return true;
  }
  for (int row = r0; row < r1; ++row) {
    const double yc = row + 0.5;
    double lo = uprightLo, hi = uprightHi;
    bool empty = uprightEmpty;
    if (!upright) narrow(lo, hi, empty, sAt(0, yc), dsdx);
    narrow(lo, hi, empty, tAt(0, yc), dtdx);
    if (empty || !(lo < hi)) continue;
    const int x0 = int(std::clamp(std::ceil(lo - 0.5), 0.0, W));
    const int x1 = int(std::clamp(std::ceil(hi - 0.5), 0.0, W));
    if (x0 < x1) DrawSpan(d, ds, s, row, x0, x1, pass.data(), tiles);
  }
  return true;
}

}  // namespace

void DrawLines(Device& d, std::span<const ColourVertex> vertices) {
  if (d.blendState != 1) d.alphaClear = false;
  switch (d.blendState) {
    case 1:
      return DrawLinesT<1>(d, vertices);
    case 2:
      return DrawLinesT<2>(d, vertices);
    case 3:
      return DrawLinesT<3>(d, vertices);
    case 4:
      return DrawLinesT<4>(d, vertices);
    default:
      return DrawLinesT<0>(d, vertices);
  }
}

void DrawSprite(Device& d, const Sprite& s) {
  if (s.texture == nullptr || s.texture->levels.empty()) return;
  if (d.blendState != 1) d.alphaClear = false;
  DrawSpriteImpl(d, s);
}

void DrawSpriteTimes(Device& d, const Sprite& s, int times) {
  if (s.texture == nullptr || s.texture->levels.empty() || times <= 0) return;
  if (d.blendState != 1) d.alphaClear = false;
  if (DrawSpriteImpl(d, s, times)) return;
  for (int k = 0; k < times; ++k) DrawSpriteImpl(d, s);
}

}  // namespace platform::gfx
