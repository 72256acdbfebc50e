// JPEG decoding and encoding with libjpeg. Its error handler must not return, and the
// default one calls exit(); ours jumps back to the caller with setjmp/longjmp. The jump skips
// destructors, so between setjmp and the end of Decode and Compress only C objects live, and
// the caller builds the C++ result from what they hand back.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/canvas/image.h"

// clang-format off
#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t declared
// clang-format on

namespace platform::canvas {
namespace {

struct Failure {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr c) {
  auto* f = reinterpret_cast<Failure*>(c->err);
  (*c->err->format_message)(c, f->message);
  std::longjmp(f->jump, 1);
}

// Level -1 is a warning about corrupt or missing data; libjpeg would go on with invented
// pixels. Trace messages (0 and up) are ignored.
void OnMessage(j_common_ptr c, int level) {
  if (level < 0) Fail(c);
}

void OnProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (c->is_decompressor && d->input_scan_number > kMaxJpegScans) {
    auto* f = reinterpret_cast<Failure*>(c->err);
    std::snprintf(f->message, sizeof f->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(f->jump, 1);
  }
}

// libjpeg-turbo writes cairo's ARGB32 layout directly, alpha set to 255, and reads it
// back ignoring the alpha byte.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr J_COLOR_SPACE kCairoOrder = JCS_EXT_BGRA;
constexpr J_COLOR_SPACE kCairoOrderIn = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kCairoOrder = JCS_EXT_ARGB;
constexpr J_COLOR_SPACE kCairoOrderIn = JCS_EXT_XRGB;
#endif

// The decoded surface, or null with `message` filled.
cairo_surface_t* Decode(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                        char (&message)[JMSG_LENGTH_MAX]) {
  jpeg_decompress_struct info;
  Failure failure;
  jpeg_progress_mgr progress;
  cairo_surface_t* volatile surface = nullptr;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = Fail;
  failure.manager.emit_message = OnMessage;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    std::memcpy(message, failure.message, sizeof message);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  progress.progress_monitor = OnProgress;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Checked before libjpeg allocates anything of the image's size (a progressive image
  // keeps all its coefficients, as large as the picture).
  if (std::int64_t(info.image_width) * std::int64_t(info.image_height) > maxPixels) {
    std::snprintf(message, sizeof message, "image size %ux%u exceeds the limit of %lld pixels", info.image_width,
                  info.image_height, static_cast<long long>(maxPixels));
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  info.out_color_space = kCairoOrder;
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::snprintf(message, sizeof message, "%s", cairo_status_to_string(cairo_surface_status(surface)));
    cairo_surface_destroy(surface);
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* base = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = base + std::ptrdiff_t(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The malloc'ed JPEG bytes (the caller frees them), or null with `message` filled. Cairo's
// pixels are premultiplied: a part-transparent pixel comes out as its colour over black.
unsigned char* Compress(cairo_surface_t* image, int quality, unsigned long& size, char (&message)[JMSG_LENGTH_MAX]) {
  jpeg_compress_struct info;
  Failure failure;
  unsigned char* volatile buffer = nullptr;
  size = 0;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = Fail;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    std::memcpy(message, failure.message, sizeof message);
    return nullptr;
  }
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(image));
  info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(image));
  info.input_components = 4;
  info.in_color_space = kCairoOrderIn;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  unsigned char* base = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = base + std::ptrdiff_t(info.next_scanline) * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  buffer = out;
  jpeg_destroy_compress(&info);
  return buffer;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(cairo_surface_t* image, int quality, std::string& why) {
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
      (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32 &&
       cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24) ||
      cairo_image_surface_get_width(image) < 1 || cairo_image_surface_get_height(image) < 1) {
    why = "JPEG encoding failed: not a non-empty ARGB32 or RGB24 image";
    return {};
  }
  cairo_surface_flush(image);
  char message[JMSG_LENGTH_MAX] = {};
  unsigned long size = 0;
  unsigned char* bytes = Compress(image, quality, size, message);
  if (!bytes) {
    why = std::string("JPEG encoding failed: ") + message;
    return {};
  }
  std::vector<std::uint8_t> out(bytes, bytes + size);
  std::free(bytes);
  return out;
}

Image DecodeJpeg(std::span<const std::uint8_t> bytes, std::string& why, std::int64_t maxPixels) {
  char message[JMSG_LENGTH_MAX] = {};
  cairo_surface_t* s = Decode(bytes.data(), bytes.size(), maxPixels, message);
  if (!s) {
    why = std::string("JPEG refused: ") + message;
    return {};
  }
  return Image{SurfacePtr(s)};
}

}  // namespace platform::canvas
