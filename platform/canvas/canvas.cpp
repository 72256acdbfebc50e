/*
 * Implements the canvas operations on a cairo ARGB32 image surface paired with a cairo context.
 * Every drawing call brackets its work in cairo_save/cairo_restore, so the operator, source, clip
 * and transform it sets never carry over to the next call. Image copies first clip the source rect
 * to the image with ClipToImage, then go through PaintScaled; BlitKeyed first builds a temporary
 * copy with the key pixels made transparent. Code that touches raw pixels (BlitKeyed, Rotated,
 * CopyToTarget) flushes cairo before reading and marks the surface dirty after writing.
 */
#include "platform/canvas/canvas.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace platform::canvas {
namespace {

// cairo takes colour channels as doubles in 0..1, so each byte is divided by 255; for example 128
// becomes about 0.502.
void SetColour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// src limited to the image; false when nothing is left.
bool ClipToImage(const Image& image, Rect& src) {
  // Intersects src with the image bounds. For example, src {-10, 5, 30, 20} on a 16x16 image gives
  // x0 0, y0 5, x1 16, y1 16, so src becomes {0, 5, 16, 11}.
  const int x0 = std::max(src.x, 0), y0 = std::max(src.y, 0);
  const int x1 = std::min(src.x + src.w, image.Width()), y1 = std::min(src.y + src.h, image.Height());
  if (image.Empty() || x1 <= x0 || y1 <= y0) return false;
  src = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// Paints `source` (already positioned at the src origin 0,0 of size w x h) scaled over dst.
void PaintScaled(cairo_t* cr, cairo_surface_t* source, double sx, double sy, int w, int h, Rect dst,
                 cairo_operator_t op) {
  // Clips to dst, then maps source space onto it: (0, 0) lands on dst's corner and w x h stretches
  // to dst.w x dst.h. Offsetting the source by -sx, -sy puts the src origin at (0, 0).
  cairo_save(cr);
  cairo_rectangle(cr, dst.x, dst.y, dst.w, dst.h);
  cairo_clip(cr);
  cairo_translate(cr, dst.x, dst.y);
  cairo_scale(cr, double(dst.w) / w, double(dst.h) / h);
  cairo_set_source_surface(cr, source, -sx, -sy);
  cairo_pattern_t* p = cairo_get_source(cr);
  // Equal sizes use nearest filtering, so an unscaled copy moves pixels exactly without any
  // smoothing.
  const bool same = dst.w == w && dst.h == h;
  cairo_pattern_set_filter(p, same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // PAD repeats the image's edge pixels beyond its bounds, so filtering at the image border does
  // not fade into transparency.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, op);
  // This w x h rectangle in source space is dst after scaling; the earlier clip keeps the fill
  // inside dst.
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

Canvas MakeCanvas(int width, int height, std::int64_t maxPixels) {
  // The 64-bit product cannot overflow for int sizes, so the limit check is exact.
  if (width < 1 || height < 1 || std::int64_t(width) * height > maxPixels) return {};
  Canvas c;
  c.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // cairo returns an error surface rather than null on failure; returning {} drops it through the
  // deleter.
  if (cairo_surface_status(c.surface.get()) != CAIRO_STATUS_SUCCESS) return {};
  c.cr.reset(cairo_create(c.surface.get()));
  // ARGB32 starts transparent; painting opaque black makes the new canvas opaque.
  Clear(c, {});
  return c;
}

void Clear(Canvas& c, Rgb colour) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  // SOURCE replaces each pixel, alpha included, instead of blending over what was there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetColour(cr, colour);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Blit(Canvas& c, const Image& image, Rect src, int x, int y) {
  // The offset is taken before clipping so that surviving pixels keep their positions. For
  // example, src.x -5 and x 10 give dx 15, and after clipping src.x 0 is drawn at 15.
  const int dx = x - src.x, dy = y - src.y;
  if (!ClipToImage(image, src)) return;
  PaintScaled(c.cr.get(), image.surface.get(), src.x, src.y, src.w, src.h, {src.x + dx, src.y + dy, src.w, src.h},
              CAIRO_OPERATOR_SOURCE);
}

void BlitStretched(Canvas& c, const Image& image, Rect src, Rect dst) {
  // Checking dst and clipping src first keeps PaintScaled from dividing by a zero size. If src is
  // clipped, the remaining part is still stretched over the whole dst.
  if (dst.w < 1 || dst.h < 1 || !ClipToImage(image, src)) return;
  PaintScaled(c.cr.get(), image.surface.get(), src.x, src.y, src.w, src.h, dst, CAIRO_OPERATOR_SOURCE);
}

void BlitKeyed(Canvas& c, const Image& image, Rect src, Rect dst, Rgb key) {
  if (dst.w < 1 || dst.h < 1 || !ClipToImage(image, src)) return;
  // Only the clipped src area is copied, at its own size, so the key is applied before any
  // scaling.
  SurfacePtr keyed(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.w, src.h));
  if (cairo_surface_status(keyed.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_t* from = image.surface.get();
  cairo_surface_flush(from);
  cairo_surface_flush(keyed.get());
  const unsigned char* in = cairo_image_surface_get_data(from);
  unsigned char* out = cairo_image_surface_get_data(keyed.get());
  const int inStride = cairo_image_surface_get_stride(from), outStride = cairo_image_surface_get_stride(keyed.get());
  // Packs the key as 0x00RRGGBB to compare against whole 32-bit pixels. For example, key {0, 0, 0}
  // matches only 0xFF000000, and each match becomes 0, which is fully transparent.
  const std::uint32_t keyBits = std::uint32_t(key.r) << 16 | std::uint32_t(key.g) << 8 | key.b;
  for (int y = 0; y < src.h; ++y) {
    // Stride is in bytes, so the row is located in bytes first and then indexed by src.x in 32-bit
    // pixels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(in + std::ptrdiff_t(src.y + y) * inStride) + src.x;
    auto* to = reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(y) * outStride);
    // Only opaque pixels can match: in premultiplied form their colour is the colour.
    for (int x = 0; x < src.w; ++x) to[x] = row[x] == (0xFF000000u | keyBits) ? 0 : row[x];
  }
  // Tells cairo the raw data changed, so the next paint reads the new pixels.
  cairo_surface_mark_dirty(keyed.get());
  // The keyed copy starts at (0, 0); OVER leaves the canvas untouched where the key made pixels
  // transparent.
  PaintScaled(c.cr.get(), keyed.get(), 0, 0, src.w, src.h, dst, CAIRO_OPERATOR_OVER);
}

void BlitRotated(Canvas& c, const Image& image, double cx, double cy, double degrees, double scale,
                 std::uint8_t alpha) {
  // Written as !(scale > 0) so that a NaN scale is rejected as well as zero and negative values.
  if (image.Empty() || !(scale > 0)) return;
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  // cairo applies these transforms to the image in reverse: the image is centred on the origin,
  // scaled, rotated, then moved to (cx, cy). With y pointing down, positive radians turn
  // clockwise.
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, degrees * std::numbers::pi / 180.0);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, image.surface.get(), -image.Width() / 2.0, -image.Height() / 2.0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // The constant alpha multiplies the image's own alpha; for example, 200 gives about 0.78.
  cairo_paint_with_alpha(cr, alpha / 255.0);
  cairo_restore(cr);
}

void Line(Canvas& c, Point from, Point to, double width, Rgb colour) {
  const Point pts[] = {from, to};
  Polyline(c, pts, width, colour);
}

void Polyline(Canvas& c, std::span<const Point> points, double width, Rgb colour) {
  // Fewer than two points give no path to stroke, so nothing is drawn.
  if (points.size() < 2) return;
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (const Point& p : points.subspan(1)) cairo_line_to(cr, p.x, p.y);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetColour(cr, colour);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void FillRect(Canvas& c, Rect r, Rgb colour) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  SetColour(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

void StrokeRect(Canvas& c, Rect r, double width, Rgb colour) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  // The path is inset by half the width so the stroke's outer edge meets r. For example, r {0, 0,
  // 10, 10} with width 2 strokes the path {1, 1, 8, 8}, covering 0..2 and 8..10.
  const double h = width / 2;
  cairo_rectangle(cr, r.x + h, r.y + h, r.w - width, r.h - width);
  cairo_set_line_width(cr, width);
  SetColour(cr, colour);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void FillCircle(Canvas& c, Point centre, double radius, Rgb colour) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  SetColour(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

void StrokeCircle(Canvas& c, Point centre, double radius, double width, Rgb colour) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  // A new sub-path stops the arc from starting with a line from any existing current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  cairo_set_line_width(cr, width);
  SetColour(cr, colour);
  cairo_stroke(cr);
  cairo_restore(cr);
}

Rgba PixelAt(const Canvas& c, int x, int y) { return PixelAt(c.surface.get(), x, y); }

Canvas Rotated(const Canvas& c, int quarterTurns) {
  if (c.Empty()) return {};
  // Maps any count into 0..3; for example, -1 becomes 3 and 5 becomes 1.
  const int turns = ((quarterTurns % 4) + 4) % 4;
  const int w = c.Width(), h = c.Height();
  // The limit is exactly w*h, so a canvas that already exists is never refused for its size.
  Canvas out = turns % 2 == 0 ? MakeCanvas(w, h, std::int64_t(w) * h) : MakeCanvas(h, w, std::int64_t(w) * h);
  if (out.Empty()) return {};
  cairo_surface_flush(c.surface.get());
  cairo_surface_flush(out.surface.get());
  const unsigned char* in = cairo_image_surface_get_data(c.surface.get());
  unsigned char* to = cairo_image_surface_get_data(out.surface.get());
  const int inStride = cairo_image_surface_get_stride(c.surface.get());
  const int outStride = cairo_image_surface_get_stride(out.surface.get());
  auto put = [&](int x, int y, std::uint32_t p) {
    reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y) * outStride)[x] = p;
  };
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(in + std::ptrdiff_t(y) * inStride);
    switch (turns) {
      case 0:
        std::copy(row, row + w, reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y) * outStride));
        break;
      case 1:  // clockwise: the left column becomes the top row
        // Pixel (x, y) moves to (h-1-y, x). For example, with w 3 and h 2, (0, 1) goes to (0, 0)
        // and (0, 0) goes to (1, 0).
        for (int x = 0; x < w; ++x) put(h - 1 - y, x, row[x]);
        break;
      case 2:
        for (int x = 0; x < w; ++x) put(w - 1 - x, h - 1 - y, row[x]);
        break;
      default:  // counterclockwise: the top row becomes the left column
        // Pixel (x, y) moves to (y, w-1-x).
        for (int x = 0; x < w; ++x) put(y, w - 1 - x, row[x]);
        break;
    }
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

bool WritePng(const Canvas& c, const std::string& path, std::string& why) {
  if (c.Empty()) {
    why = "nothing to write";
    return false;
  }
  // The temporary name sits beside the target so the rename stays within one file system; the
  // process id keeps two writers from sharing a temporary name.
  const std::string staged = path + ".tmp" + std::to_string(getpid());
  cairo_surface_flush(c.surface.get());
  const cairo_status_t st = cairo_surface_write_to_png(c.surface.get(), staged.c_str());
  // The rename is attempted only after a successful write, because || short-circuits.
  if (st != CAIRO_STATUS_SUCCESS || std::rename(staged.c_str(), path.c_str()) != 0) {
    why = st != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(st) : "cannot rename into " + path;
    std::remove(staged.c_str());
    return false;
  }
  return true;
}

void CopyToTarget(const Canvas& c, gfx::Target& out) {
  out.width = c.Width();
  out.height = c.Height();
  // Resizing before the Empty check makes an empty canvas produce a 0x0 target with no pixels.
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  if (c.Empty()) return;
  cairo_surface_flush(c.surface.get());
  const unsigned char* base = cairo_image_surface_get_data(c.surface.get());
  const int stride = cairo_image_surface_get_stride(c.surface.get());
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(base + std::ptrdiff_t(y) * stride);
    std::uint32_t* to = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
    for (int x = 0; x < out.width; ++x) {
      const std::uint32_t p = row[x], a = p >> 24;
      if (a == 255) {
        // Opaque pixels need no division; only red and blue swap. For example, 0xFF112233 becomes
        // 0xFF332211, putting red in the low byte.
        to[x] = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
      } else {
        // Unpremultiplies with rounding and clamps to 255. For example, a 128 and v 64 give (16320
        // + 64) / 128 = 128.
        auto un = [a](std::uint32_t v) { return a == 0 ? 0u : std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
        to[x] = un(p >> 16 & 0xFF) | un(p >> 8 & 0xFF) << 8 | un(p & 0xFF) << 16 | a << 24;
      }
    }
  }
}

}  // namespace platform::canvas
