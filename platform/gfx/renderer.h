// The software renderer the displays draw through: one RGBA8 colour target (alpha kept),
// a 24-bit depth / 8-bit stencil buffer, the fixed blend and depth-stencil states the
// instruments select by number, aliased line lists in device coordinates and textured
// sprites (unit quad under a world matrix and the sprite projection).
//
// The interface is plain data plus free functions so that a second backend can offer
// the same calls without the display code changing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::gfx {

// One line-list vertex: position in device coordinates (-1..1, y up), then colour.
struct ColourVertex {
  float x, y, z;
  float r, g, b, a;
};
static_assert(sizeof(ColourVertex) == 28, "the vertex layout is 28 bytes");

// 4x4 matrix, row-major, row-vector convention: a point is multiplied on the left,
// so in A x B the transform A acts first.
using Matrix = std::array<float, 16>;

Matrix Identity();
Matrix Multiply(const Matrix& a, const Matrix& b);
Matrix Scaling(float sx, float sy, float sz);
Matrix Translation(float x, float y, float z);
Matrix RotationZ(float radians);
// Left-handed orthographic projection of the box [l,r] x [b,t] x [zn,zf] onto x,y -1..1, z 0..1.
Matrix OrthoOffCenter(float l, float r, float b, float t, float zn, float zf);
// The sprite projection: pixels, origin lower-left, y up, near 0.1, far 10; then the
// display rotation, the custom size (below 0.99 only) and custom offset (below 0.5 only).
Matrix SpriteProjection(int width, int height, float rotation = 0.0f, float customSize = 1.0f,
                        float customOffset = 0.0f);

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// Packed pixel: r in bits 0-7, g 8-15, b 16-23, a 24-31.
constexpr std::uint32_t Pack(Rgba8 c) {
  return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24;
}
constexpr Rgba8 Unpack(std::uint32_t p) {
  return {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)};
}

// Colour target; rows are stored top row first, as an image is.
struct Target {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Reads pixel (x, row) with row 0 the top row.
Rgba8 PixelAt(const Target& t, int x, int row);

struct DepthStencil {
  int width = 0;
  int height = 0;                    // each buffer below is empty until a draw or a clear first needs it
  std::vector<std::uint32_t> depth;  // 24-bit unsigned normalised
  std::vector<std::uint8_t> stencil;
  // What every pixel of a buffer not yet made holds: the last clear's value. A display
  // that tests only the stencil never makes the depth buffer (4 bytes a pixel).
  std::uint32_t depthFill = 0xFFFFFF;
  std::uint8_t stencilFill = 0;
};

// Straight-alpha RGBA8 image: rows top first, 4 bytes a pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct MipLevel {
  int width = 0;
  int height = 0;
  // Packed as Pack(): the rows in order, or with `rowAt` each distinct row once.
  std::vector<std::uint32_t> texels;
  // Where row y starts in `texels`, when a row that repeats (plain sky, the empty space
  // between a font's lines) is stored once; empty when the rows lie in order.
  std::vector<std::uint32_t> rowAt;
  const std::uint32_t* Row(int y) const {
    return texels.data() + (rowAt.empty() ? std::size_t(y) * std::size_t(width) : std::size_t(rowAt[std::size_t(y)]));
  }
};
// Every texel of the level, rows in order.
std::vector<std::uint32_t> AllTexels(const MipLevel& level);
// The level with each distinct row stored once.
MipLevel ShareRepeatedRows(const MipLevel& level);

struct ResolvedDraws;

// A texture's image kept encoded; each level is decoded when a draw first asks for it and
// kept from then on (its repeated rows stored once), so a texture holds only the levels
// it is drawn at. Filled from the one drawing thread.
struct EncodedImage {
  std::vector<std::uint8_t> png;
  std::vector<MipLevel> decoded;  // one per level, texels empty until first drawn
  // Per level, which of its 8x8 tiles are plain, found as draws ask (the decoded levels
  // never change, so the findings hold for every later draw).
  std::vector<std::vector<std::uint64_t>> plainTiles;
  // The samples of a window-wide draw made again frame after frame at one place (a bezel),
  // kept once worked out.
  std::shared_ptr<ResolvedDraws> resolved;
};

struct Texture {
  std::vector<MipLevel> levels;  // level 0 is the full image; sizes only when `encoded` is set
  std::shared_ptr<EncodedImage> encoded;
  int Width() const { return levels.empty() ? 0 : levels[0].width; }
  int Height() const { return levels.empty() ? 0 : levels[0].height; }
};

// Copies w*h*4 bytes of straight-alpha RGBA; with `mips` the chain down to 1x1 is built
// by 2x2 box filtering. Empty texture when the size or the data does not fit.
Texture MakeTexture(int width, int height, std::span<const std::uint8_t> rgba, bool mips = true);
Texture MakeTexture(const Image& image, bool mips = true);
// A texture with the full mip chain that keeps the PNG and decodes a level on first use;
// the image is decoded once here to check it. Empty texture when it cannot be decoded or
// is wider or taller than maxSide. Every level draws exactly as MakeTexture's would.
Texture MakeTextureOnUse(std::vector<std::uint8_t> png, int maxSide = 16384);
// Level li with its texels, decoded now when the texture keeps its image encoded; null
// when there is no such level or it cannot be decoded.
const MipLevel* LevelTexels(const Texture& t, std::size_t li);
// Bytes of texels and encoded image the texture holds.
std::size_t HeldBytes(const Texture& t);

enum class Blend : std::uint8_t { Zero, One, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha };
enum class BlendOp : std::uint8_t { Add, Max };

struct BlendDesc {
  bool enable = false;
  Blend srcColour = Blend::One, destColour = Blend::Zero;
  BlendOp colourOp = BlendOp::Add;
  Blend srcAlpha = Blend::One, destAlpha = Blend::Zero;
  BlendOp alphaOp = BlendOp::Add;
};

// State 0 is the renderer's own default (no blending, source written as is); 1..4 are
// the instruments' states. Max ignores both factors, as the op is defined.
const BlendDesc& BlendStateDesc(int n);

enum class Compare : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOp : std::uint8_t { Keep, Zero, Replace };

struct StencilFace {
  StencilOp fail = StencilOp::Keep, depthFail = StencilOp::Keep, pass = StencilOp::Keep;
  Compare func = Compare::Always;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWrite = true;
  Compare depthFunc = Compare::Less;
  bool stencilEnable = false;
  std::uint8_t readMask = 0xFF, writeMask = 0xFF;
  StencilFace front, back;
};

// 0: the default state (depth test LESS with writes, no stencil); 1: write the
// reference where shapes are drawn; 2: draw only where the stencil equals the reference.
const DepthStencilDesc& DepthStencilStateDesc(int n);

struct Device {
  Target target;
  DepthStencil depthStencil;
  bool depthBound = false;  // whether the depth-stencil view is bound with the target
  int blendState = 0;
  // Every target pixel's alpha is 0: a clear to alpha 0 makes it so, and blend state 1
  // writes alpha 0, so it holds until a draw under another state (or a direct write).
  // Transparent texels under state 1 then leave the target as it is, and are skipped.
  bool alphaClear = false;
  int depthStencilState = 0;
  std::uint8_t stencilRef = 0;
  Matrix spriteProjection = Identity();
};

// A device of width x height with the sprite projection for that size; depth not bound.
// Without `depthStencilNow` the depth buffer and the stencil buffer are each made (filled
// with the last clear's value, at first depth 1 and stencil 0) only when a draw first
// tests or writes it: a display that never tests depth does not hold a depth buffer, one
// that tests neither holds neither.
Device MakeDevice(int width, int height, bool depthStencilNow = true);
// Makes the depth and the stencil buffer, each filled with its pending clear value, when
// they are not there yet.
void EnsureDepthStencil(Device& d);

void BindTargetNoDepth(Device& d);
void BindTargetWithDepth(Device& d);
void ClearTarget(Device& d, Rgba8 colour = {});
void ClearDepthStencil(Device& d, float depth = 1.0f, std::uint8_t stencil = 0);
// False (and nothing changes) for n outside 0..4.
bool SelectBlendState(Device& d, int n);
// False (and nothing changes) for n outside 0..2; the caller decides how to end.
bool SelectDepthStencilState(Device& d, int n, std::uint8_t stencilRef);

// Line list: vertices 0-1, 2-3, ...; a trailing odd vertex is ignored. Aliased, the first
// pixel drawn and the last left out, colour and depth interpolated along the line; lines
// are front faces, and depth outside 0..1 is clipped.
void DrawLines(Device& d, std::span<const ColourVertex> vertices);

// A textured unit quad (-0.5..0.5) under `world` then the device's sprite projection.
// (u, v, w, h) is the texture sub-rectangle in texture coordinates (0..1, v down the
// image); the image's top edge is drawn at the quad's +y edge. The texel is multiplied
// by `colour`. Bilinear, clamped, one mip level picked by the on-screen size. Points whose
// projected depth falls outside 0..1 are clipped: the sprite projection keeps world z
// 0.1..10, so sprites are placed at z 1 as the text path does. A mirrored quad is a back
// face (it matters only to depth-stencil state 2).
struct Sprite {
  Matrix world = Identity();
  float u = 0, v = 0, w = 1, h = 1;
  std::array<float, 4> colour = {1, 1, 1, 1};
  const Texture* texture = nullptr;
};
void DrawSprite(Device& d, const Sprite& s);
// The same pixels as DrawSprite() called `times` times in a row (text is drawn over itself
// to thicken its edges), each texel sampled once where the depth-stencil state lets the
// draws be folded.
void DrawSpriteTimes(Device& d, const Sprite& s, int times);

// PNG dump of the colour target, alpha kept (or, `opaque`, written 255 as a screen shows
// it), a row at a time. False on any failure.
bool WritePng(const Target& t, const std::string& path, bool opaque = false);
// Any PNG converted to straight-alpha RGBA8; nullopt on failure.
std::optional<Image> ReadPng(const std::string& path);
// The same from a PNG held in memory; images wider or taller than maxSide are refused
// before any pixel memory is taken.
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, int maxSide = 16384);
// The same straight into packed texels (no second copy of the image).
std::optional<MipLevel> DecodePngLevel(std::span<const std::uint8_t> bytes, int maxSide = 16384);
// Called once with (-1, null) when the size is known, then with each row top first
// (`width` packed texels); false stops the read.
using PngRowSink = std::function<bool(int row, const std::uint32_t* texels)>;
// Reads an 8-bit RGBA, non-interlaced PNG without a gamma of its own (the kind the packs
// hold) a row at a time, with the texels DecodePngLevel gives, so that no whole image is
// held: 0 when every row went to the sink, 1 when the image is of another kind (decode it
// whole), -1 when it cannot be decoded, is larger than maxSide or the sink stopped.
int StreamPngRows(std::span<const std::uint8_t> bytes, int maxSide, int& width, int& height, const PngRowSink& sink);

}  // namespace platform::gfx
