// PNG dump and load through libpng's simplified interface; the target's packed pixels
// are spelt out byte by byte so the file is right on any byte order.
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/gfx/renderer.h"

namespace platform::gfx {

namespace {

struct WriteStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes the rows through `row`, one at a time (no copy of the whole picture is made).
bool WriteRows(WriteStruct& ws, std::FILE* f, const Target& t, bool opaque, std::uint8_t* row) {
  if (setjmp(png_jmpbuf(ws.png))) return false;
  png_init_io(ws.png, f);
  png_set_IHDR(ws.png, ws.info, png_uint_32(t.width), png_uint_32(t.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(ws.png, ws.info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(ws.png, ws.info);
  for (int y = 0; y < t.height; ++y) {
    const std::uint32_t* p = t.pixels.data() + std::size_t(y) * std::size_t(t.width);
    for (int x = 0; x < t.width; ++x) {
      const Rgba8 c = Unpack(p[x]);
      std::uint8_t* b = row + std::size_t(x) * 4;
      b[0] = c.r;
      b[1] = c.g;
      b[2] = c.b;
      b[3] = opaque ? 255 : c.a;
    }
    png_write_row(ws.png, row);
  }
  png_write_end(ws.png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const Target& t, const std::string& path, bool opaque) {
  if (t.width <= 0 || t.height <= 0 || t.pixels.size() != std::size_t(t.width) * std::size_t(t.height)) return false;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  WriteStruct ws;
  ws.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!ws.png) return false;
  ws.info = png_create_info_struct(ws.png);
  if (!ws.info) return false;
  // The row buffer is made before the write can jump back, so nothing is left behind.
  std::vector<std::uint8_t> row(std::size_t(t.width) * 4);
  if (!WriteRows(ws, f.get(), t, opaque, row.data())) return false;
  return std::fclose(f.release()) == 0;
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

namespace {

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size, at;
};

void ReadFromMemory(png_structp png, png_bytep to, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (n > r->size - r->at) png_error(png, "read past the end");
  std::memcpy(to, r->data + r->at, n);
  r->at += n;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng's state for one read, freed however the read ends.
struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The rows of a streamable image: 8-bit RGBA, not interlaced, no gamma of its own (sRGB's
// or none), which the simplified reader hands over byte for byte as they are stored.
// 0 when done, 1 when the image is of another kind, -1 when it cannot be decoded.
int StreamRows(ReadStruct& rs, MemoryReader& reader, int maxSide, int& width, int& height, std::uint32_t* row,
               std::size_t rowCapacity, const PngRowSink& sink) {
  if (setjmp(png_jmpbuf(rs.png))) return -1;
  png_set_read_fn(rs.png, &reader, ReadFromMemory);
  png_read_info(rs.png, rs.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(rs.png, rs.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  // A gamma other than sRGB's would have the simplified reader convert the colours.
  png_fixed_point gamma = 0;
  const bool ownGamma = png_get_gAMA_fixed(rs.png, rs.info, &gamma) != 0 && gamma != 45455;
  if (depth != 8 || colour != PNG_COLOR_TYPE_RGB_ALPHA || interlace != PNG_INTERLACE_NONE || ownGamma) return 1;
  if (w == 0 || h == 0 || w > png_uint_32(maxSide) || h > png_uint_32(maxSide) || w > rowCapacity) return -1;
  width = int(w);
  height = int(h);
  if (!sink(-1, nullptr)) return -1;  // the size is known: the sink may refuse it
  for (int y = 0; y < height; ++y) {
    png_read_row(rs.png, reinterpret_cast<png_bytep>(row), nullptr);
    if constexpr (std::endian::native == std::endian::big)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t t = row[x];
        row[x] = t >> 24 | (t >> 8 & 0xFF00u) | (t << 8 & 0xFF0000u) | t << 24;
      }
    if (!sink(y, row)) return -1;
  }
  return 0;
}

}  // namespace

int StreamPngRows(std::span<const std::uint8_t> bytes, int maxSide, int& width, int& height, const PngRowSink& sink) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return -1;
  maxSide = std::min(maxSide, 16384);
  ReadStruct rs;
  rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (!rs.png) return -1;
  rs.info = png_create_info_struct(rs.png);
  if (!rs.info) return -1;
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  // The row buffer is made before the read can jump back, so nothing is left behind.
  std::vector<std::uint32_t> row(static_cast<std::size_t>(maxSide));
  return StreamRows(rs, reader, maxSide, width, height, row.data(), row.size(), sink);
}

}  // namespace platform::gfx
