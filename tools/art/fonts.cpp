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

constexpr int kPeriod = 36, kMinus = 37, kEquals = 38, kPlus = 40, kComma = 41, kDegree = 44, kUpArrow = 45,
              kDownArrow = 46;
// The same three cells in the unit's atlases: "e", "f" and "g".
constexpr int kEmptyFieldBox = 44, kUnitDegree = 45, kEntryBox = 46;
constexpr double kLowered = 0.01;  // "," is sampled this much lower than its row

// How a glyph meets the width it is given: letters and digits are widened or narrowed to
// fill it; signs are widened but never narrowed, so they stay readable when their width is
// small (the hyphen is at least as long as the font's minus sign: its own length reads as a
// dot at instrument sizes); dots and the degree ring keep their own shape.
enum class Fit { Fill, AtLeastOwnWidth, OwnShape };
constexpr Fit FitOf(int glyph, SpecialGlyphs specials) {
  if (specials == SpecialGlyphs::Unit && glyph == kUnitDegree) return Fit::OwnShape;
  switch (glyph) {
    case kMinus:
    case kEquals:
    case kPlus:
      return Fit::AtLeastOwnWidth;
    case kPeriod:
    case kComma:
    case kDegree:
      return Fit::OwnShape;
    default:
      return Fit::Fill;
  }
}

// Capitals fill this much of the cell's height; the rest is split above and below.
constexpr double kCapFill = 0.75;
// The text code draws every cell on a quad 0.9 as tall as it is wide (on a square
// window), whatever the cell's own shape in the atlas.
constexpr double kQuadAspect = 0.9;
// The text code steps each glyph on by its own factor of the quad width. Ink that starts
// kLead into the cell and ends kGap short of that step leaves the same space between any
// two glyphs. Its width is the mean of the back-step and the advance, so right- and
// left-aligned text are off by at most half their difference.
constexpr double kLead = 0.02, kGap = 0.27;
// How far a glyph may be widened or narrowed from its own proportions to fill its width;
// beyond that it keeps the nearest and the space beside it gives.
constexpr double kMinStretch = 0.45, kMaxStretch = 1.6;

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

// The width of glyph i's ink, in quad widths.
double InkWidth(int glyph) {
  const display::GlyphMetric& m = display::GlyphMetrics()[std::size_t(glyph)];
  return (m.backStep + m.advance) / 2 - kGap;
}

// The horizontal scale (atlas pixels per font unit) that keeps a glyph's own proportions
// on screen, for vertical scale k in a cell cw x ch pixels.
double NaturalScaleX(double k, double cw, double ch) { return k * kQuadAspect * cw / ch; }

// Where ink starts in a cell cw pixels wide: at least a pixel in, so no edge pixel of a
// glyph lies outside its cell however the cell falls on the pixel grid.
double Lead(double cw) { return std::max(kLead * cw, 1.0); }

// One glyph fitted into its cell (pixels): capitals on a common baseline, anything taller
// than the cell's clear height scaled down and moved inside; across, its ink starts a lead
// into the cell and meets `width` of it (a fraction) as `fit` says; `least` is the narrowest
// ink (font units) a sign may have.
void PaintGlyph(cairo_t* cr, std::string_view text, double x0, double y0, double cw, double ch, double width, Fit fit,
                double least) {
  const Ink ink = MeasureInk(cr, text);
  if (ink.width <= 0 || ink.height <= 0) return;
  const double cap = kCapFill * ch;
  const double margin = std::max(1.0, 0.05 * ch);
  const double lo = y0 + margin, hi = y0 + ch - margin;
  const double k = std::min(1.0, (hi - lo) / ink.height);
  const double natural = NaturalScaleX(k, cw, ch);
  const double fill = std::clamp(width * cw / ink.width, kMinStretch * natural, kMaxStretch * natural);
  double kx = fit == Fit::OwnShape          ? natural
              : fit == Fit::AtLeastOwnWidth ? std::max(fill, natural * std::max(1.0, least / ink.width))
                                            : fill;
  const double lead = Lead(cw);
  kx = std::min(kx, (cw - 2 * lead) / ink.width);  // never past the cell's right edge
  const double baseline = y0 + (ch + cap) / 2;
  const double top = baseline + k * ink.y, bottom = top + k * ink.height;
  const double shift = top < lo ? lo - top : (bottom > hi ? hi - bottom : 0.0);
  const std::string s(text);
  cairo_save(cr);
  cairo_translate(cr, x0 + lead, baseline + shift);
  cairo_scale(cr, kx, k);
  cairo_move_to(cr, -ink.x, 0);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

// The font's own arrows are light and short beside its bold capitals: these are drawn
// with the capitals' height and stem, starting a lead into the cell like the glyphs.
void PaintArrow(cairo_t* cr, bool up, double stem, double x0, double y0, double cw, double ch) {
  const double cap = kCapFill * ch;
  const double head = 0.45 * cap, half = 0.36 * cap;
  const double across = NaturalScaleX(1, cw, ch);
  cairo_save(cr);
  cairo_translate(cr, x0 + Lead(cw) + half * across, y0 + ch / 2);
  cairo_scale(cr, across, up ? 1 : -1);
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

// The unit's boxes, open and thinner than a stem so that a row of them reads as fields
// still to fill rather than as letters: across the glyph's ink width, standing on the
// capitals' baseline, `tall` of the capitals' height.
void PaintBox(cairo_t* cr, double tall, double line, double x0, double y0, double cw, double ch, double width) {
  const double cap = kCapFill * ch;
  const double baseline = y0 + (ch + cap) / 2;
  const double w = width * cw, h = tall * cap;
  cairo_save(cr);
  cairo_set_line_width(cr, line);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_rectangle(cr, x0 + Lead(cw) + line / 2, baseline - h + line / 2, w - line, h - line);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// What a cell shows, as text of the font; empty for the cells painted as shapes.
std::string_view GlyphText(int glyph, SpecialGlyphs specials) {
  if (specials == SpecialGlyphs::Unit && glyph >= kEmptyFieldBox && glyph <= kEntryBox)
    return glyph == kUnitDegree ? "\u00B0" : "";
  return kGlyphs[std::size_t(glyph)];
}

}  // namespace

GlyphRect GlyphCell(int glyph) {
  // The text code's own table: the atlas is painted where it samples.
  const display::GlyphMetric& m = display::GlyphMetrics()[std::size_t(glyph)];
  GlyphRect r{m.u, m.v, m.width, m.height};
  if (glyph == kComma) r.v += kLowered;
  return r;
}

InkSpan GlyphInk(int glyph) { return {kLead, InkWidth(glyph)}; }

Surface PaintFontAtlas(int width, int height, SpecialGlyphs specials) {
  Surface image = NewImage(width, height);
  Context cr = NewContext(image.get());
  const FontFace face = B612(true);
  const double cellHeight = GlyphCell(0).height * height;
  SetFont(cr.get(), face.get(), SizeForCapHeight(cr.get(), face.get(), kCapFill * cellHeight));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  const double stem = MeasureInk(cr.get(), "I").width;
  const double minus = MeasureInk(cr.get(), "\u2212").width;
  const bool unit = specials == SpecialGlyphs::Unit;
  for (int i = 0; i < kGlyphCount; ++i) {
    const GlyphRect r = GlyphCell(i);
    const double x = r.u * width, y = r.v * height, w = r.width * width, h = r.height * height;
    if (unit && (i == kEmptyFieldBox || i == kEntryBox))
      PaintBox(cr.get(), i == kEntryBox ? 1.0 : 0.6, std::max(1.0, 0.6 * stem), x, y, w, h, InkWidth(i));
    else if (!unit && (i == kUpArrow || i == kDownArrow))
      PaintArrow(cr.get(), i == kUpArrow, stem, x, y, w, h);
    else
      PaintGlyph(cr.get(), GlyphText(i, specials), x, y, w, h, InkWidth(i), FitOf(i, specials),
                 i == kMinus ? minus : 0.0);
  }
  CheckStatus(cr.get(), "font atlas");
  return image;
}

void AddFontAtlases(PackFolder& pack, SpecialGlyphs specials) {
  for (const AtlasSize& size : kSizes) {
    const Surface atlas = PaintFontAtlas(size.width, size.height, specials);
    for (const FontColour& colour : kColours)
      pack.Add(std::string("Font") + colour.name + size.name, atlas.get(), {}, colour.rgb);
  }
}

}  // namespace art
