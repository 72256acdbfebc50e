#include "tools/art/fonts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace art {

namespace {

// Glyph order as the text code indexes it: letters, digits, punctuation, then the degree
// sign and the two arrows; the last cell stays empty (a space).
constexpr std::array<std::string_view, kGlyphCount> kGlyphs = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",      "N", "O", "P",
    "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2",      "3", "4", "5",
    "6", "7", "8", "9", ".", "-", "=", "/", "+", ",", "<", ">", "\u00B0", "",  "",  ""};

constexpr int kLoweredGlyph = 41;  // "," is sampled a little lower than its row
constexpr int kUpArrow = 45, kDownArrow = 46;
constexpr double kLowered = 0.01;

// Capitals fill this much of the cell's height; the rest is split above and below.
constexpr double kCapFill = 0.75;
// The text code steps most glyphs a whole quad apart: B612 a little widened fills its
// cells closer to that rhythm. Ink wider than kMaxInkWidth of the cell is narrowed so
// neighbours never touch.
constexpr double kWiden = 1.15;
constexpr double kMaxInkWidth = 0.78;

struct AtlasSize {
  const char* name;
  int width, height;
};
// About 2:1 so a cell's shape matches the quad the text code draws it on.
constexpr std::array<AtlasSize, 3> kSizes = {{{"Small", 512, 256}, {"Medium", 1024, 512}, {"Large", 2048, 1024}}};

struct FontColour {
  const char* name;
  Rgb rgb;
};
constexpr std::array<FontColour, 6> kColours = {{{"White", {255, 255, 255}},
                                                 {"Green", {0, 230, 0}},
                                                 {"Magenta", {255, 64, 255}},
                                                 {"Red", {255, 40, 40}},
                                                 {"Yellow", {255, 230, 0}},
                                                 {"Cyan", {0, 230, 255}}}};

// One glyph fitted into its cell (pixels): capitals on a common baseline, ink centred
// across, anything taller than the cell's clear height scaled down and moved inside.
// `squeeze`: how much narrower than its cell the glyph ends up on screen (the text code
// draws every cell on a quad of the same width).
void PaintGlyph(cairo_t* cr, std::string_view text, double x0, double y0, double cw, double ch, double squeeze) {
  const Ink ink = MeasureInk(cr, text);
  if (ink.width <= 0 || ink.height <= 0) return;
  const double cap = kCapFill * ch;
  const double margin = std::max(1.0, 0.05 * ch);
  const double lo = y0 + margin, hi = y0 + ch - margin;
  double k = std::min(1.0, (hi - lo) / ink.height);
  const double kx = k * std::min(kWiden * squeeze, kMaxInkWidth * cw / (k * ink.width));
  const double baseline = y0 + (ch + cap) / 2;
  const double top = baseline + k * ink.y, bottom = top + k * ink.height;
  const double shift = top < lo ? lo - top : (bottom > hi ? hi - bottom : 0.0);
  const std::string s(text);
  cairo_save(cr);
  cairo_translate(cr, x0 + cw / 2, baseline + shift);
  cairo_scale(cr, kx, k);
  cairo_move_to(cr, -ink.x - ink.width / 2, 0);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

// The font's own arrows are light and short beside its bold capitals: these are drawn
// with the capitals' height and stem.
void PaintArrow(cairo_t* cr, bool up, double stem, double x0, double y0, double cw, double ch) {
  const double cap = kCapFill * ch;
  const double head = 0.45 * cap, half = 0.36 * cap;
  cairo_save(cr);
  cairo_translate(cr, x0 + cw / 2, y0 + ch / 2);
  if (!up) cairo_scale(cr, 1, -1);
  cairo_move_to(cr, 0, -cap / 2);
  cairo_line_to(cr, half, -cap / 2 + head);
  cairo_line_to(cr, stem / 2, -cap / 2 + head);
  cairo_line_to(cr, stem / 2, cap / 2);
  cairo_line_to(cr, -stem / 2, cap / 2);
  cairo_line_to(cr, -stem / 2, -cap / 2 + head);
  cairo_line_to(cr, -half, -cap / 2 + head);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

GlyphRect GlyphCell(int glyph) {
  // The text code's own table: the atlas is painted where it samples.
  const display::GlyphMetric& m = display::GlyphMetrics()[std::size_t(glyph)];
  GlyphRect r{m.u, m.v, m.width, m.height};
  if (glyph == kLoweredGlyph) r.v += kLowered;
  return r;
}

Surface PaintFontAtlas(int width, int height) {
  Surface image = NewImage(width, height);
  Context cr = NewContext(image.get());
  const FontFace face = B612(true);
  const double cellHeight = GlyphCell(0).height * height;
  SetFont(cr.get(), face.get(), SizeForCapHeight(cr.get(), face.get(), kCapFill * cellHeight));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  const double stem = MeasureInk(cr.get(), "I").width;
  for (int i = 0; i < kGlyphCount; ++i) {
    const GlyphRect r = GlyphCell(i);
    const double x = r.u * width, y = r.v * height, w = r.width * width, h = r.height * height;
    if (i == kUpArrow || i == kDownArrow)
      PaintArrow(cr.get(), i == kUpArrow, stem, x, y, w, h);
    else
      PaintGlyph(cr.get(), kGlyphs[std::size_t(i)], x, y, w, h, r.width / GlyphCell(0).width);
  }
  CheckStatus(cr.get(), "font atlas");
  return image;
}

void AddFontAtlases(PackFolder& pack) {
  for (const AtlasSize& size : kSizes) {
    const Surface atlas = PaintFontAtlas(size.width, size.height);
    for (const FontColour& colour : kColours)
      pack.Add(std::string("Font") + colour.name + size.name, atlas.get(), {}, colour.rgb);
  }
}

}  // namespace art
