#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>

#include "platform/canvas/canvas.h"

namespace platform::canvas {
namespace {

// fontconfig quietly substitutes a missing family, so ask which family it really gives.
bool Installed(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool same = false;
  FcChar8* got = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch)
    same = std::strcmp(reinterpret_cast<const char*>(got), family) == 0;
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return same;
}

void Select(cairo_t* cr, const TextStyle& style) {
  cairo_select_font_face(cr, TextFamily(), CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
}

// Box of the text anchored at (x, y); the baseline is at y + ascent.
TextBox Place(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& style, double& ascent) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  TextBox box{x, y, ext.x_advance, font.ascent + font.descent};
  if (style.h == HAlign::Centre) box.x -= box.width / 2;
  if (style.h == HAlign::Right) box.x -= box.width;
  switch (style.v) {
    case VAlign::Top:
      break;
    case VAlign::Middle:
      box.y -= box.height / 2;
      break;
    case VAlign::Baseline:
      box.y -= font.ascent;
      break;
    case VAlign::Bottom:
      box.y -= box.height;
      break;
  }
  ascent = font.ascent;
  return box;
}

// Text from the network, the navigation database or a package may hold any bytes. Cairo
// takes only well-formed UTF-8, and a bad string leaves its context in an error state
// that no later call clears: the canvas would never draw again. So every byte that does
// not start a well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short) is
// shown as '?', and the text ends at a NUL as cairo would read it.
std::string WellFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    if (b == 0) break;
    std::size_t length = 0;
    unsigned lowest = 0;
    if (b < 0x80)
      length = 1;
    else if (b >= 0xC2 && b <= 0xDF)
      length = 2, lowest = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
      length = 3, lowest = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
      length = 4, lowest = 0x10000;
    bool good = length > 0 && i + length <= text.size();
    unsigned code = length == 1 ? b : b & (0x7Fu >> length);
    for (std::size_t k = 1; good && k < length; ++k) {
      good = (byte(i + k) & 0xC0) == 0x80;
      code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (good && length > 1) good = code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

}  // namespace

const char* TextFamily() {
  static const char* const family = Installed("Liberation Sans") ? "Liberation Sans" : "Sans";
  return family;
}

void ReleaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

TextBox MeasureText(Canvas& c, std::string_view utf8, double x, double y, const TextStyle& style) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  Select(cr, style);
  double ascent = 0;
  const TextBox box = Place(cr, WellFormed(utf8), x, y, style, ascent);
  cairo_restore(cr);
  return box;
}

TextBox DrawText(Canvas& c, std::string_view utf8, double x, double y, const TextStyle& style) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  Select(cr, style);
  double ascent = 0;
  const std::string text = WellFormed(utf8);
  const TextBox box = Place(cr, text, x, y, style, ascent);
  cairo_set_source_rgb(cr, style.colour.r / 255.0, style.colour.g / 255.0, style.colour.b / 255.0);
  cairo_move_to(cr, box.x, box.y + ascent);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
  return box;
}

}  // namespace platform::canvas
