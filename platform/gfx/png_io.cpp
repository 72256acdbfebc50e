// PNG dump and load through libpng's simplified interface; the target's packed pixels
// are spelt out byte by byte so the file is right on any byte order.
#include <png.h>

#include <algorithm>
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

// Finishes a read begun by either source.
std::optional<Image> FinishRead(png_image& img, int maxSide) {
  img.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = int(img.width);
  out.height = int(img.height);
  if (out.width <= 0 || out.height <= 0 || out.width > maxSide || out.height > maxSide) {
    png_image_free(&img);
    return std::nullopt;
  }
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  png_image_free(&img);
  return out;
}

}  // namespace

std::optional<Image> ReadPng(const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  return FinishRead(img, 16384);
}

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, int maxSide) {
  if (bytes.size() < 8) return std::nullopt;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
  return FinishRead(img, std::min(maxSide, 16384));
}

}  // namespace platform::gfx
