/*
 * Turns straight RGBA bytes and PNG files into premultiplied ARGB32 cairo images and reads single
 * pixels back unpremultiplied. Both loaders check the size with SizeAllowed before creating any
 * surface, and on refusal fill `why` and return an empty Image. LoadPng reads the whole file into
 * memory and checks the signature and the IHDR width and height. Only then does it let cairo
 * decode that same buffer through ReadPngBytes, and it converts non-ARGB32 results by painting
 * them onto a new ARGB32 surface. Raw pixel writes are bracketed by cairo_surface_flush and
 * cairo_surface_mark_dirty.
 */
#include "platform/canvas/image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform::canvas {
namespace {

// Takes 64-bit sizes so the product of two int sizes fits without overflow.
bool SizeAllowed(std::int64_t width, std::int64_t height, std::int64_t maxPixels, std::string& why) {
  if (width < 1 || height < 1) {
    why = "image size " + std::to_string(width) + "x" + std::to_string(height) + " is empty";
    return false;
  }
  // For example, 10000x10000 is 100,000,000 pixels, above the default 67,108,864, and is refused.
  if (width * height > maxPixels) {
    why = "image size " + std::to_string(width) + "x" + std::to_string(height) + " exceeds the limit of " +
          std::to_string(maxPixels) + " pixels";
    return false;
  }
  return true;
}

// A read cursor over the in-memory PNG that cairo's stream callback advances.
struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // `at` only grows by lengths already checked here, so the subtraction never wraps. A short read
  // returns READ_ERROR, which cairo reports through the surface status.
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// PNG stores its numbers most significant byte first.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

Image FromPixels(int width, int height, std::span<const std::uint8_t> rgba, std::string& why, std::int64_t maxPixels) {
  if (!SizeAllowed(width, height, maxPixels, why)) return {};
  // Computed in size_t, so a valid int size cannot overflow the expected count of 4 bytes per
  // pixel.
  if (rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
    why = "pixel data does not match the image size";
    return {};
  }
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(cairo_surface_status(s.get()));
    return {};
  }
  cairo_surface_flush(s.get());
  unsigned char* base = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(y) * stride);
    const std::uint8_t* in = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
    for (int x = 0; x < width; ++x, in += 4) {
      const std::uint32_t a = in[3];
      // Premultiplies with rounding. For example, c 200 and a 128 give (25600 + 127) / 255 = 100.
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // Built as a native 32-bit value with alpha in the top byte, which is cairo's native-endian
      // ARGB32 layout.
      row[x] = a << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(s.get());
  return Image{std::move(s)};
}

Image LoadPng(const std::string& path, std::string& why, std::int64_t maxPixels) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path;
    return {};
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Signature, then the IHDR chunk with the size, which must come first.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes cover the 8-byte signature, the 4-byte chunk length, the type at offset 12, and the
  // width and height at offsets 16 and 20.
  if (bytes.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()) ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    why = path + " is not a PNG file";
    return {};
  }
  if (!SizeAllowed(BigEndian32(bytes.data() + 16), BigEndian32(bytes.data() + 20), maxPixels, why)) return {};
  PngReader reader{bytes};
  // Decoding from the same buffer guarantees that the header just checked is the one cairo
  // decodes.
  SurfacePtr s(cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
    why = path + ": " + cairo_status_to_string(cairo_surface_status(s.get()));
    return {};
  }
  // cairo hands 1-bit and greyscale PNGs back as A8/A1/RGB24; draw code expects ARGB32.
  if (cairo_image_surface_get_format(s.get()) != CAIRO_FORMAT_ARGB32) {
    SurfacePtr argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s.get()),
                                               cairo_image_surface_get_height(s.get())));
    cairo_t* cr = cairo_create(argb.get());
    cairo_set_source_surface(cr, s.get(), 0, 0);
    // SOURCE copies each pixel as it is rather than blending it over the new surface's transparent
    // start.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // Any failure in creating or painting the surface shows up in the context status, which is
    // checked before the result is used.
    const cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    if (st != CAIRO_STATUS_SUCCESS) {
      why = path + ": " + cairo_status_to_string(st);
      return {};
    }
    // Move assignment frees the original surface through its deleter.
    s = std::move(argb);
  }
  return Image{std::move(s)};
}

Rgba PixelAt(cairo_surface_t* surface, int x, int y) {
  // A null surface or a point outside it yields all-zero Rgba.
  if (!surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
      y >= cairo_image_surface_get_height(surface))
    return {};
  cairo_surface_flush(surface);
  const unsigned char* base = cairo_image_surface_get_data(surface);
  const std::uint32_t p =
      reinterpret_cast<const std::uint32_t*>(base + std::ptrdiff_t(y) * cairo_image_surface_get_stride(surface))[x];
  const std::uint32_t a = p >> 24;
  // Reverses premultiplication with rounding, clamped to 255. A zero alpha gives black, since its
  // colour cannot be recovered.
  auto un = [a](std::uint32_t c) {
    return std::uint8_t(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {un(p >> 16 & 0xFF), un(p >> 8 & 0xFF), un(p & 0xFF), std::uint8_t(a)};
}

Rgba PixelAt(const Image& image, int x, int y) { return PixelAt(image.surface.get(), x, y); }

}  // namespace platform::canvas
