// JPEG decoding with libjpeg. Its error handler must not return, and the default one calls
// exit(); ours jumps back to the decoder with setjmp/longjmp. The jump skips destructors, so
// between setjmp and the end of Decode only C objects live, and the caller builds the C++
// result from what Decode hands back.
#include <csetjmp>
#include <cstdio>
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

// libjpeg-turbo writes cairo's ARGB32 layout directly, alpha set to 255.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr J_COLOR_SPACE kCairoOrder = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kCairoOrder = JCS_EXT_ARGB;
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

}  // namespace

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
