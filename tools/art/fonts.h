// The text atlases every display draws its characters from: 48 glyphs of B612 in a fixed
// grid, one atlas per colour and size.
#pragma once

#include <string>

#include "display/text.h"
#include "tools/art/canvas.h"

namespace art {

using display::kGlyphCount;

// Where the text code samples glyph i, in texture coordinates (v down from the top).
struct GlyphRect {
  double u = 0, v = 0, width = 0, height = 0;
};
GlyphRect GlyphCell(int glyph);

// Where the ink of a letter or digit lies across the quad the text code draws it on, in
// fractions of the quad's width from its left edge.
struct InkSpan {
  double start = 0, width = 0;
};
InkSpan GlyphInk(int glyph);

// What the cells of "e", "f" and "g" hold. The instruments have a degree sign and an up and
// a down arrow there; the control display unit's pages write "e" for an empty field, "f"
// for the degree sign and "g" for a field that must be filled, and its pack has an
// empty-field box, the degree sign and an entry box there.
enum class SpecialGlyphs { Instruments, Unit };

// The glyphs in white on transparent, for an atlas of width x height pixels.
Surface PaintFontAtlas(int width, int height, SpecialGlyphs specials = SpecialGlyphs::Instruments);

// The 18 atlases "Font<colour><size>" (six colours, Small/Medium/Large).
void AddFontAtlases(PackFolder& pack, SpecialGlyphs specials = SpecialGlyphs::Instruments);

}  // namespace art
