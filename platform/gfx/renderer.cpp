#include "platform/gfx/renderer.h"

#include "platform/gfx/blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  return {2 / (r - l),       0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0,
          (l + r) / (l - r), (t + b) / (b - t),     zn / (zn - zf), 1};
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
      const auto at = [&](int xx, int yy) { return src.texels[std::size_t(yy) * std::size_t(src.width) + std::size_t(xx)]; };
      dst.texels[std::size_t(y) * std::size_t(dst.width) + std::size_t(x)] =
          Average4(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1));
    }
  }
  return dst;
}

}  // namespace

Texture MakeTexture(int width, int height, std::span<const std::uint8_t> rgba, bool mips) {
  Texture t;
  if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize) return t;
  const std::size_t n = std::size_t(width) * std::size_t(height);
  if (rgba.size() < n * 4) return t;
  MipLevel base{width, height, std::vector<std::uint32_t>(n)};
  for (std::size_t i = 0; i < n; ++i)
    base.texels[i] = Pack({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]});
  t.levels.push_back(std::move(base));
  while (mips && (t.levels.back().width > 1 || t.levels.back().height > 1))
    t.levels.push_back(Downsample(t.levels.back()));
  return t;
}

Texture MakeTexture(const Image& image, bool mips) { return MakeTexture(image.width, image.height, image.rgba, mips); }

// ---------------------------------------------------------------- state tables

namespace {

constexpr std::array<BlendDesc, 5> kBlendStates = {{
    {},  // renderer default: blending off
    {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero, Blend::Zero, BlendOp::Add},
    {true, Blend::Zero, Blend::One, BlendOp::Add, Blend::Zero, Blend::InvSrcAlpha, BlendOp::Add},
    {true, Blend::DestAlpha, Blend::One, BlendOp::Add, Blend::Zero, Blend::InvSrcAlpha, BlendOp::Add},
    {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Max},
}};

constexpr StencilFace kWriteFace{StencilOp::Keep, StencilOp::Keep, StencilOp::Replace, Compare::Always};
constexpr StencilFace kEqualFace{StencilOp::Keep, StencilOp::Keep, StencilOp::Keep, Compare::Equal};

constexpr std::array<DepthStencilDesc, 3> kDepthStencilStates = {{
    {},
    {false, false, Compare::Always, true, 0xFF, 0xFF, kWriteFace, kWriteFace},
    {false, false, Compare::Always, true, 0xFF, 0xFF, kEqualFace, kWriteFace},
}};

}  // namespace

const BlendDesc& BlendStateDesc(int n) { return kBlendStates[std::size_t(std::clamp(n, 0, 4))]; }

const DepthStencilDesc& DepthStencilStateDesc(int n) {
  return kDepthStencilStates[std::size_t(std::clamp(n, 0, 2))];
}

// ---------------------------------------------------------------- device

Device MakeDevice(int width, int height) {
  Device d;
  width = std::clamp(width, 1, kMaxSize);
  height = std::clamp(height, 1, kMaxSize);
  const std::size_t n = std::size_t(width) * std::size_t(height);
  d.target = {width, height, std::vector<std::uint32_t>(n, 0)};
  d.depthStencil = {width, height, std::vector<std::uint32_t>(n, 0xFFFFFF), std::vector<std::uint8_t>(n, 0)};
  d.spriteProjection = SpriteProjection(width, height);
  return d;
}

void BindTargetNoDepth(Device& d) { d.depthBound = false; }
void BindTargetWithDepth(Device& d) { d.depthBound = true; }

void ClearTarget(Device& d, Rgba8 colour) { std::fill(d.target.pixels.begin(), d.target.pixels.end(), Pack(colour)); }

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
  std::fill(d.depthStencil.depth.begin(), d.depthStencil.depth.end(), ToDepth24(depth));
  std::fill(d.depthStencil.stencil.begin(), d.depthStencil.stencil.end(), stencil);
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

// True when a source of alpha 0 leaves the destination as it is, so the write can be skipped.
constexpr bool ZeroAlphaIsNoOp(const BlendDesc& d) {
  if (!d.enable) return false;
  const auto srcGone = [](Blend f) { return f == Blend::Zero || f == Blend::SrcAlpha; };
  const auto destKept = [](Blend f) { return f == Blend::One || f == Blend::InvSrcAlpha; };
  const bool colour = d.colourOp == BlendOp::Add && srcGone(d.srcColour) && destKept(d.destColour);
  const bool alpha = d.alphaOp == BlendOp::Max || (srcGone(d.srcAlpha) && destKept(d.destAlpha));
  return colour && alpha;
}

// True when a fully zero source (colour and alpha) leaves the destination as it is.
constexpr bool ZeroTexelIsNoOp(const BlendDesc& d) {
  if (!d.enable) return false;
  const auto destKept = [](Blend f) { return f == Blend::One || f == Blend::InvSrcAlpha; };
  return d.colourOp == BlendOp::Add && destKept(d.destColour) &&
         (d.alphaOp == BlendOp::Max || destKept(d.destAlpha));
}

template <int B>
[[gnu::always_inline]] inline bool SkipSource(std::uint32_t c) {
  if constexpr (ZeroAlphaIsNoOp(kBlendStates[B])) {
    if ((c >> 24) == 0) return true;
  }
  if constexpr (ZeroTexelIsNoOp(kBlendStates[B])) {
    if (c == 0) return true;
  }
  return false;
}

bool Test(Compare f, std::uint32_t a, std::uint32_t b) {
  switch (f) {
    case Compare::Never: return false;
    case Compare::Less: return a < b;
    case Compare::Equal: return a == b;
    case Compare::LessEqual: return a <= b;
    case Compare::Greater: return a > b;
    case Compare::NotEqual: return a != b;
    case Compare::GreaterEqual: return a >= b;
    case Compare::Always: return true;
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
  std::array<bool, 256> stencilPass{};
  std::array<std::uint8_t, 256> onFail{}, onDepthFail{}, onPass{};
  bool failWrites = false, passWrites = false;  // false: the op is KEEP, no store needed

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
};

DepthStencilStage Resolve(Device& d, bool frontFacing) {
  DepthStencilStage s;
  if (!d.depthBound) return s;
  const DepthStencilDesc& desc = DepthStencilStateDesc(d.depthStencilState);
  s.active = desc.depthEnable || desc.stencilEnable;
  s.depthTest = desc.depthEnable;
  s.depthWrite = desc.depthEnable && desc.depthWrite;
  s.depthFunc = desc.depthFunc;
  s.stencil = desc.stencilEnable;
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
  }
  return s;
}

std::uint8_t ToUnorm8(float c) { return std::uint8_t(RoundToInt(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// ---------------------------------------------------------------- lines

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
    const bool flat = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    const std::uint32_t flatColour = Pack({ToUnorm8(a.r), ToUnorm8(a.g), ToUnorm8(a.b), ToUnorm8(a.a)});
    const double inv = 1.0 / dm;
    for (int i = i0; i != i1; i += step) {
      const double f = (i + 0.5 - M0) * inv;
      const int n = FloorToInt(N0 + f * (N1 - N0));
      if (n < 0 || n >= minorExtent) continue;
      const double z = a.z + f * (double(b.z) - a.z);
      if (!(z >= 0.0 && z <= 1.0)) continue;  // outside the depth range: clipped
      const int x = xMajor ? i : n, row = xMajor ? n : i;
      const std::size_t idx = std::size_t(row) * std::size_t(t.width) + std::size_t(x);
      if (!ds.Pass(idx, ToDepth24(z))) continue;
      std::uint32_t src = flatColour;
      if (!flat) {
        const auto mix = [f](float p, float q) { return ToUnorm8(float(p + f * (double(q) - p))); };
        src = Pack({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)});
      }
      if (SkipSource<B>(src)) continue;
      t.pixels[idx] = BlendPixel<B>(src, t.pixels[idx]);
    }
  }
}

// ---------------------------------------------------------------- sprites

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
  const std::uint32_t* r0 = L.texels.data() + std::size_t(ya) * std::size_t(L.width);
  const std::uint32_t* r1 = L.texels.data() + std::size_t(yb) * std::size_t(L.width);
  const std::uint32_t a = r0[xa], b = r0[xb], c = r1[xa], d = r1[xb];
  if (a == b && a == c && a == d) return a;  // flat: every weighting gives the texel itself
  const std::uint32_t top = Lerp(a, b, wx);
  if (wy == 0) return top;
  return Lerp(top, Lerp(c, d, wx), wy);
}

struct Modulate {
  bool on = false;
  std::array<std::uint32_t, 4> m{};  // 0..256 per channel
  [[gnu::always_inline]] std::uint32_t operator()(std::uint32_t c) const {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= ((((c >> (8 * k)) & 0xFF) * m[std::size_t(k)] + 128) >> 8) << (8 * k);
    return out;
  }
};

struct SpanSetup {
  const MipLevel* level = nullptr;
  Modulate mod;
  double sx = 0, sdx = 0, sdy = 0;  // level texel x at the screen origin and per pixel step
  double tx = 0, tdx = 0, tdy = 0;  // level texel y
  double z0 = 0, zdx = 0, zdy = 0;  // depth
  bool clipZ = false;
};

// Bilinear sample without clamping, for spans known to stay inside the level.
[[gnu::always_inline]] inline std::uint32_t SampleInside(const MipLevel& L, std::int32_t fx, std::int32_t fy) {
  const std::uint32_t wx = std::uint32_t(fx >> 8) & 0xFF, wy = std::uint32_t(fy >> 8) & 0xFF;
  const std::uint32_t* p = L.texels.data() + std::size_t(fy >> 16) * std::size_t(L.width) + std::size_t(fx >> 16);
  const std::uint32_t a = p[0], b = p[1], c = p[L.width], d = p[L.width + 1];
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

// Path 0: texel-aligned one-to-one inside the level (every weight zero, so a plain read),
// 1: bilinear inside, 2: bilinear clamped, 3: one-texel level.
// Tests = false: no depth-stencil work and no depth clipping; Mod = false: white colour.
template <int B, int Path, bool Tests, bool Mod>
QEL_GFX_SCALAR_LOOP inline void SpanLoop(std::uint32_t* px, const DepthStencilStage& ds, const SpanSetup& s, std::size_t rowBase,
                     double zr, int x0, int x1, std::int32_t fx, std::int32_t fy, std::int32_t dfx, std::int32_t dfy) {
  const MipLevel& L = *s.level;
  const bool needZ = Tests && (ds.depthTest || s.clipZ);
  const std::uint32_t* texel = nullptr;  // Path 0 walks the texels one by one
  if constexpr (Path == 0)
    texel = L.texels.data() + std::size_t(fy >> 16) * std::size_t(L.width) + std::size_t(fx >> 16) - std::size_t(x0);
  for (int x = x0; x < x1; ++x, fx += dfx, fy += dfy) {
    std::uint32_t z24 = 0;
    if (needZ) {
      const double z = zr + s.zdx * (x + 0.5);
      if (s.clipZ && !(z >= 0.0 && z <= 1.0)) continue;
      z24 = ToDepth24(z);
    }
    if (Tests && ds.active && !ds.Pass(rowBase + std::size_t(x), z24)) continue;
    std::uint32_t c;
    if constexpr (Path == 3)
      c = L.texels[0];
    else if constexpr (Path == 0)
      c = texel[x];
    else if constexpr (Path == 1)
      c = SampleInside(L, fx, fy);
    else
      c = Sample(L, fx, fy);
    if constexpr (Mod) c = s.mod(c);
    if (SkipSource<B>(c)) continue;
    px[x] = BlendPixel<B>(c, px[x]);
  }
}

template <int B, int Path>
inline void SpanDispatch(std::uint32_t* px, const DepthStencilStage& ds, const SpanSetup& s, std::size_t rowBase,
                         double zr, int x0, int x1, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                         std::int32_t dfy) {
  const bool tests = ds.active || s.clipZ;
  if (tests && s.mod.on) return SpanLoop<B, Path, true, true>(px, ds, s, rowBase, zr, x0, x1, fx, fy, dfx, dfy);
  if (tests) return SpanLoop<B, Path, true, false>(px, ds, s, rowBase, zr, x0, x1, fx, fy, dfx, dfy);
  if (s.mod.on) return SpanLoop<B, Path, false, true>(px, ds, s, rowBase, zr, x0, x1, fx, fy, dfx, dfy);
  SpanLoop<B, Path, false, false>(px, ds, s, rowBase, zr, x0, x1, fx, fy, dfx, dfy);
}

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

template <int B>
void DrawSpan(Device& d, const DepthStencilStage& ds, const SpanSetup& s, int row, int x0, int x1) {
  const double yc = row + 0.5, xc = x0 + 0.5;
  const std::int32_t fx = ToFixed(s.sx + s.sdx * xc + s.sdy * yc);
  const std::int32_t fy = ToFixed(s.tx + s.tdx * xc + s.tdy * yc);
  const std::int32_t dfx = ToFixed(s.sdx);
  const std::int32_t dfy = ToFixed(s.tdx);
  const double zr = s.z0 + s.zdy * yc;
  std::uint32_t* px = d.target.pixels.data() + std::size_t(row) * std::size_t(d.target.width);
  const std::size_t rowBase = std::size_t(row) * std::size_t(d.target.width);
  const MipLevel& L = *s.level;
  if (L.width == 1 && L.height == 1) return SpanDispatch<B, 3>(px, ds, s, rowBase, zr, x0, x1, fx, fy, dfx, dfy);
  // The steps k in [kLo, kHi) whose samples sit inside [0, size - 1) in both directions
  // need no clamping; the ends of the span (the quad's border) take the clamped sampler.
  const std::int64_t n = x1 - x0;
  const std::int64_t mx = std::int64_t(L.width - 1) << 16, my = std::int64_t(L.height - 1) << 16;
  const std::int64_t ex = fx + (n - 1) * std::int64_t(dfx), ey = fy + (n - 1) * std::int64_t(dfy);
  std::int64_t kLo = 0, kHi = n;
  // Most spans lie wholly inside: both ends inside means every sample between is.
  const bool allInside = std::min<std::int64_t>(fx, ex) >= 0 && std::max<std::int64_t>(fx, ex) < mx &&
                         std::min<std::int64_t>(fy, ey) >= 0 && std::max<std::int64_t>(fy, ey) < my;
  if (!allInside) {
    InsideSteps(fx, dfx, mx, kLo, kHi);
    InsideSteps(fy, dfy, my, kLo, kHi);
  }
  if (kLo >= kHi) return SpanDispatch<B, 2>(px, ds, s, rowBase, zr, x0, x1, fx, fy, dfx, dfy);
  const int xa = x0 + int(kLo), xb = x0 + int(kHi);
  const auto at = [](std::int32_t v, std::int32_t dv, std::int64_t k) { return std::int32_t(v + dv * k); };
  if (xa > x0) SpanDispatch<B, 2>(px, ds, s, rowBase, zr, x0, xa, fx, fy, dfx, dfy);
  const std::int32_t fxa = at(fx, dfx, kLo), fya = at(fy, dfy, kLo);
  if (dfx == 65536 && dfy == 0 && (fxa & 0xFFFF) == 0 && (fya & 0xFFFF) == 0)
    SpanDispatch<B, 0>(px, ds, s, rowBase, zr, xa, xb, fxa, fya, dfx, dfy);
  else
    SpanDispatch<B, 1>(px, ds, s, rowBase, zr, xa, xb, fxa, fya, dfx, dfy);
  if (xb < x1) SpanDispatch<B, 2>(px, ds, s, rowBase, zr, xb, x1, at(fx, dfx, kHi), at(fy, dfy, kHi), dfx, dfy);
}

template <int B>
void DrawSpriteT(Device& d, const Sprite& sp) {
  const Texture& tex = *sp.texture;
  const Matrix m = Multiply(sp.world, d.spriteProjection);
  const double W = d.target.width, H = d.target.height;
  // Screen position (x right, y down, pixels) of quad point (s, t): s*A + t*Bv + C.
  const double ax = m[0] * W / 2, ay = -m[1] * H / 2;
  const double bx = m[4] * W / 2, by = -m[5] * H / 2;
  const double cx = (m[12] + 1.0) * W / 2, cy = (1.0 - m[13]) * H / 2;
  const double det = ax * by - bx * ay;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return;
  // An unmirrored quad turns counter-clockwise with y up, which is y down clockwise: det < 0.
  const bool front = det < 0;
  const double dsdx = by / det, dsdy = -bx / det, dtdx = -ay / det, dtdy = ax / det;
  const auto sAt = [&](double X, double Y) { return dsdx * (X - cx) + dsdy * (Y - cy); };
  const auto tAt = [&](double X, double Y) { return dtdx * (X - cx) + dtdy * (Y - cy); };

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
  s.level = &tex.levels[li];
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
  for (std::size_t k = 0; k < 4; ++k)
    s.mod.m[k] = std::uint32_t(std::lround(std::clamp(col[k], 0.0f, 1.0f) * 256.0f));

  double minY = 1e300, maxY = -1e300;
  for (double cs : {-0.5, 0.5})
    for (double ct : {-0.5, 0.5}) {
      const double y = cs * ay + ct * by + cy;
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  const int r0 = int(std::clamp(std::floor(minY), 0.0, H));
  const int r1 = int(std::clamp(std::ceil(maxY), 0.0, H));
  const DepthStencilStage ds = Resolve(d, front);
  for (int row = r0; row < r1; ++row) {
    const double yc = row + 0.5;
    double lo = -1e300, hi = 1e300;
    bool empty = false;
    // Narrow [lo, hi) to the screen x where base + slope * x lies in [-0.5, 0.5).
    const auto narrow = [&](double base, double slope) {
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
    narrow(sAt(0, yc), dsdx);
    narrow(tAt(0, yc), dtdx);
    if (empty || !(lo < hi)) continue;
    const int x0 = int(std::clamp(std::ceil(lo - 0.5), 0.0, W));
    const int x1 = int(std::clamp(std::ceil(hi - 0.5), 0.0, W));
    if (x0 < x1) DrawSpan<B>(d, ds, s, row, x0, x1);
  }
}

}  // namespace

void DrawLines(Device& d, std::span<const ColourVertex> vertices) {
  switch (d.blendState) {
    case 1: return DrawLinesT<1>(d, vertices);
    case 2: return DrawLinesT<2>(d, vertices);
    case 3: return DrawLinesT<3>(d, vertices);
    case 4: return DrawLinesT<4>(d, vertices);
    default: return DrawLinesT<0>(d, vertices);
  }
}

void DrawSprite(Device& d, const Sprite& s) {
  if (s.texture == nullptr || s.texture->levels.empty()) return;
  switch (d.blendState) {
    case 1: return DrawSpriteT<1>(d, s);
    case 2: return DrawSpriteT<2>(d, s);
    case 3: return DrawSpriteT<3>(d, s);
    case 4: return DrawSpriteT<4>(d, s);
    default: return DrawSpriteT<0>(d, s);
  }
}

}  // namespace platform::gfx
