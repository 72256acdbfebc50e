// PNG dump and load through libpng's simplified interface; the target's packed pixels
// are spelt out byte by byte so the file is right on any byte order.
#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/gfx/renderer.h"

namespace platform::gfx {

bool WritePng(const Target& t, const std::string& path) {
  if (t.width <= 0 || t.height <= 0 || t.pixels.size() != std::size_t(t.width) * std::size_t(t.height)) return false;
  std::vector<std::uint8_t> bytes(t.pixels.size() * 4);
  for (std::size_t i = 0; i < t.pixels.size(); ++i) {
    const Rgba8 c = Unpack(t.pixels[i]);
    bytes[i * 4] = c.r;
    bytes[i * 4 + 1] = c.g;
    bytes[i * 4 + 2] = c.b;
    bytes[i * 4 + 3] = c.a;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(t.width);
  img.height = png_uint_32(t.height);
  img.format = PNG_FORMAT_RGBA;
  const int ok = png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0, nullptr);
  png_image_free(&img);
  return ok != 0;
}

namespace {

// Finishes a read begun by either source into `out` (an Image or a MipLevel), whose
// pixel vector `pixels` gets the RGBA bytes.
template <typename Out, typename Pixels>
std::optional<Out> FinishRead(png_image& img, int maxSide, Pixels Out::*pixels) {
  img.format = PNG_FORMAT_RGBA;
  Out out;
  out.width = int(img.width);
  out.height = int(img.height);
  if (out.width <= 0 || out.height <= 0 || out.width > maxSide || out.height > maxSide) {
    png_image_free(&img);
    return std::nullopt;
  }
  Pixels& p = out.*pixels;
  const std::size_t bytes = PNG_IMAGE_SIZE(img);
  p.resize(bytes / sizeof(p[0]));
  if (!png_image_finish_read(&img, nullptr, p.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  png_image_free(&img);
  return out;
}

bool BeginRead(png_image& img, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return false;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  return png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()) != 0;
}

}  // namespace

std::optional<Image> ReadPng(const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  return FinishRead(img, 16384, &Image::rgba);
}

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, int maxSide) {
  png_image img;
  if (!BeginRead(img, bytes)) return std::nullopt;
  return FinishRead(img, std::min(maxSide, 16384), &Image::rgba);
}

std::optional<MipLevel> DecodePngLevel(std::span<const std::uint8_t> bytes, int maxSide) {
  png_image img;
  if (!BeginRead(img, bytes)) return std::nullopt;
  std::optional<MipLevel> level = FinishRead(img, std::min(maxSide, 16384), &MipLevel::texels);
  // The bytes land r, g, b, a in memory; Pack() puts r in the low byte.
  if (level && std::endian::native == std::endian::big)
    for (std::uint32_t& t : level->texels) t = t >> 24 | (t >> 8 & 0xFF00u) | (t << 8 & 0xFF0000u) | t << 24;
  return level;
}

}  // namespace platform::gfx
