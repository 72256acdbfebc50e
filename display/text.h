// Bitmap-font text: 18 font atlases (six colours, three sizes) of 48 glyphs each, drawn
// glyph by glyph as sprites, right-aligned at an anchor unless asked otherwise.
#pragma once

#include <array>
#include <string_view>

#include "display/context.h"

namespace display {

// Colour codes of DrawString; any other code is yellow, a negative code draws each glyph
// once more.
enum TextColour { kWhite = 1, kGreen = 2, kMagenta = 3, kRed = 4, kYellow = 5, kCyan = 6 };

struct GlyphMetric {
  float u, v, width, height;  // sub-rectangle in the atlas
  float backStep;             // used walking right-aligned text
  float advance;              // used walking left-aligned text
};

inline constexpr int kGlyphCount = 48;
inline constexpr int kFontSlots = 20;

const std::array<GlyphMetric, kGlyphCount>& GlyphMetrics();
// The glyph of a character: A-Z 0-25, 0-9 26-35, then . - = / + , < > and a-g specials,
// blank 47; anything else is glyph 0.
int GlyphOf(char c);

// Looks the 18 atlases up in context 0 ("FontWhiteSmall" … "FontCyanLarge"); slots of
// missing ones stay -1 and text in them draws nothing. Returns non-zero.
int InitFonts();
// Texture index in font-table slot n (1..18), -1 when missing or outside the table.
int FontSlot(int n);
// The slot text of colour code `code` uses now (size chosen last).
int CurrentSlotFor(int code);

// Above 700 pixels large, above 500 medium, otherwise small.
void SelectFontSizeByHeight(int pixels);
// windowWidth x scale above 16 large, above 12 medium, otherwise small.
void SelectFontSizeByScale(int windowWidth, float scale);

void DrawString(const WindowRecord& w, std::string_view text, float scale, float x, float y, int code);
void DrawStringLeft(const WindowRecord& w, std::string_view text, float scale, float x, float y, int code);
// Right-aligned text turned by `angle` degrees about (x, y); `slot` is a font-table slot.
void DrawStringRotated(const WindowRecord& w, std::string_view text, float scale, float x, float y, int slot,
                       float angle);

}  // namespace display
