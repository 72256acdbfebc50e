// A drawing target for the map windows: an ARGB32 cairo image of a fixed size and the
// operations their frames are made of (image copies plain, colour-keyed, stretched and
// rotated, lines and shapes, text). Coordinates are pixels, origin top-left, y down; a whole
// pixel (x, y) covers x..x+1, so a 1-pixel line along its centre lies at x + 0.5.
//
// One thread draws on a canvas at a time.
#pragma once

#include <cairo.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/canvas/image.h"
#include "platform/gfx/renderer.h"

namespace platform::canvas {

struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

struct Canvas {
  SurfacePtr surface;
  ContextPtr cr;
  bool Empty() const { return !surface; }
  int Width() const { return surface ? cairo_image_surface_get_width(surface.get()) : 0; }
  int Height() const { return surface ? cairo_image_surface_get_height(surface.get()) : 0; }
};

// Opaque black; empty for a size below 1x1 or above maxPixels.
Canvas MakeCanvas(int width, int height, std::int64_t maxPixels = kDefaultMaxPixels);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Point {
  double x = 0, y = 0;
};

void Clear(Canvas& c, Rgb colour);

// Copies the src part of the image (clipped to the image) with its top-left at (x, y),
// replacing what was there.
void Blit(Canvas& c, const Image& image, Rect src, int x, int y);
// The src part scaled over dst (smoothly when the sizes differ), replacing what was there.
void BlitStretched(Canvas& c, const Image& image, Rect src, Rect dst);
// As BlitStretched, but pixels of the key colour leave the canvas as it was. The key is
// applied before scaling, so it does not bleed into the edges of what is drawn.
void BlitKeyed(Canvas& c, const Image& image, Rect src, Rect dst, Rgb key);
// The whole image scaled by `scale`, turned clockwise by `degrees` about its centre, with its
// centre at (cx, cy), blended over the canvas with the constant alpha (255 opaque) times
// the image's own.
void BlitRotated(Canvas& c, const Image& image, double cx, double cy, double degrees, double scale, std::uint8_t alpha);

void Line(Canvas& c, Point from, Point to, double width, Rgb colour);
void Polyline(Canvas& c, std::span<const Point> points, double width, Rgb colour);
void FillRect(Canvas& c, Rect r, Rgb colour);
// Drawn inside r: the outline's outer edge is r's edge.
void StrokeRect(Canvas& c, Rect r, double width, Rgb colour);
void FillCircle(Canvas& c, Point centre, double radius, Rgb colour);
void StrokeCircle(Canvas& c, Point centre, double radius, double width, Rgb colour);

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Baseline, Bottom };
struct TextStyle {
  double size = 12;  // pixels, the font's em
  Rgb colour{};
  bool bold = false;
  HAlign h = HAlign::Left;
  VAlign v = VAlign::Top;
};
// The text's box: its advance wide, the font's ascent plus descent high.
struct TextBox {
  double x = 0, y = 0, width = 0, height = 0;
};
// The box the text would take when drawn at (x, y) with the style's alignment.
TextBox MeasureText(Canvas& c, std::string_view utf8, double x, double y, const TextStyle& style);
// Draws UTF-8 text anchored at (x, y) by the alignment; returns its box.
TextBox DrawText(Canvas& c, std::string_view utf8, double x, double y, const TextStyle& style);
// The font family text is drawn in: "Liberation Sans" when fontconfig has it, else "Sans".
const char* TextFamily();
// Frees the font caches cairo and fontconfig keep for the life of the process, so that a
// sanitised build's leak checker sees only real leaks. For the end of a program or test
// run: no text may be drawn afterwards.
void ReleaseFontCaches();

// Pixel (x, y) unpremultiplied; zero outside.
Rgba PixelAt(const Canvas& c, int x, int y);

// A copy turned clockwise by quarterTurns times 90 degrees (negative turns go
// counterclockwise); an odd count swaps width and height. Pixels are moved, not resampled.
Canvas Rotated(const Canvas& c, int quarterTurns);

// The canvas as a baseline JPEG (see the image overload).
inline std::vector<std::uint8_t> EncodeJpeg(const Canvas& c, int quality, std::string& why) {
  return EncodeJpeg(c.surface.get(), quality, why);
}

// Written under a temporary name in the same folder, then renamed into place, so a reader
// never sees half a file.
bool WritePng(const Canvas& c, const std::string& path, std::string& why);

// The frame as the window layer takes it: packed RGBA (r in the low byte), rows top first,
// unpremultiplied.
void CopyToTarget(const Canvas& c, gfx::Target& out);

}  // namespace platform::canvas
