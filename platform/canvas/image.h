// Images the canvas draws from: cairo ARGB32 surfaces (premultiplied, native-endian) that
// free themselves. Every loader refuses an image larger than the caller's pixel limit before
// anything of its size is allocated, so a hostile file cannot make us ask for gigabytes, and
// reports why it refused instead of crashing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::canvas {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// 64 Mpixel: far beyond any chart tile or symbol, and 256 MB once decoded.
inline constexpr std::int64_t kDefaultMaxPixels = std::int64_t{64} * 1024 * 1024;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Owned image; empty (no surface) when a loader refused.
struct Image {
  SurfacePtr surface;
  bool Empty() const { return !surface; }
  int Width() const { return surface ? cairo_image_surface_get_width(surface.get()) : 0; }
  int Height() const { return surface ? cairo_image_surface_get_height(surface.get()) : 0; }
};

// Straight (not premultiplied) RGBA, 4 bytes a pixel, rows top first. Empty when the size is
// below 1x1, above maxPixels, or the bytes do not match it.
Image FromPixels(int width, int height, std::span<const std::uint8_t> rgba, std::string& why,
                 std::int64_t maxPixels = kDefaultMaxPixels);
// A PNG file; the size in its header is checked against maxPixels before decoding.
Image LoadPng(const std::string& path, std::string& why, std::int64_t maxPixels = kDefaultMaxPixels);
// A baseline or progressive JPEG (grey or colour) held in memory, decoded opaque. Corrupt or
// truncated data is refused: libjpeg's warnings count as failures here, since a warned image
// is filled with made-up pixels. Also refused: more than kMaxJpegScans progressive scans,
// which would only cost time.
Image DecodeJpeg(std::span<const std::uint8_t> bytes, std::string& why, std::int64_t maxPixels = kDefaultMaxPixels);
inline constexpr int kMaxJpegScans = 200;

// The image as a baseline JPEG of the given quality (1..100); empty, with `why`, when it is
// not a non-empty ARGB32 or RGB24 image or libjpeg fails. A part-transparent pixel is
// encoded as its colour over black.
std::vector<std::uint8_t> EncodeJpeg(cairo_surface_t* image, int quality, std::string& why);
inline std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality, std::string& why) {
  return EncodeJpeg(image.surface.get(), quality, why);
}

// Pixel (x, y) unpremultiplied; zero outside the image.
Rgba PixelAt(const Image& image, int x, int y);
Rgba PixelAt(cairo_surface_t* surface, int x, int y);

}  // namespace platform::canvas
