// Bitmap-font text over the font atlases of the texture pack.
#include "display/text.h"

#include <cstdlib>
#include <numbers>

#include "display/textures.h"

namespace display {

namespace {

// Per-glyph spacing that replaces the default factor of 1: backStep is read when walking
// right-aligned text and advance when walking left-aligned text, each multiplied by draw width
// times scale.
struct Factors {
  int glyph;
  float backStep, advance;
};

// Glyphs whose spacing is not the plain quad width.
constexpr Factors kFactors[] = {
    {0, 1.0f, 1.1f},   {1, 0.9f, 0.9f},  {2, 1.05f, 1.05f}, {3, 1.0f, 1.05f}, {4, 0.9f, 1.0f},   {5, 0.9f, 0.9f},
    {6, 1.1f, 1.1f},   {8, 0.5f, 0.5f},  {11, 0.9f, 0.9f},  {12, 1.1f, 1.1f}, {14, 1.1f, 1.15f}, {15, 0.9f, 1.0f},
    {16, 1.2f, 1.1f},  {17, 1.0f, 1.1f}, {18, 0.9f, 1.0f},  {19, 0.9f, 0.9f}, {21, 1.1f, 1.1f},  {22, 1.3f, 1.2f},
    {23, 1.2f, 1.15f}, {26, 0.8f, 0.8f}, {27, 0.6f, 0.6f},  {28, 0.8f, 0.8f}, {29, 0.7f, 0.8f},  {30, 0.7f, 0.8f},
    {31, 0.7f, 0.8f},  {32, 0.7f, 0.8f}, {33, 0.7f, 0.8f},  {34, 0.7f, 0.8f}, {35, 0.8f, 0.8f},  {36, 0.3f, 0.3f},
    {37, 0.5f, 0.5f},  {38, 0.5f, 0.5f}, {39, 0.5f, 0.5f},  {40, 0.7f, 0.5f}, {41, 0.4f, 0.5f},
};

// Lays the 48 glyphs out as a 12-column atlas grid: glyph i sits at column i % 12 and row i / 12,
// so glyph 13 gets u = 0.075 + 0.073 = 0.148 and v = 0.214 + 0.091 = 0.305, all sharing a 0.045 x
// 0.078 cell until the overrides below.
constexpr std::array<GlyphMetric, kGlyphCount> BuildMetrics() {
  std::array<GlyphMetric, kGlyphCount> m{};
  for (int i = 0; i < kGlyphCount; ++i)
    m[std::size_t(i)] = {float(i % 12) * 0.075f + 0.073f, float(i / 12) * 0.214f + 0.091f, 0.045f, 0.078f, 1.0f, 1.0f};
  m[22].width = 0.06f;  // W
  for (const Factors& f : kFactors) {
    m[std::size_t(f.glyph)].backStep = f.backStep;
    m[std::size_t(f.glyph)].advance = f.advance;
  }
  return m;
}

// Evaluated at compile time, so every draw reads a fixed table.
constexpr std::array<GlyphMetric, kGlyphCount> kMetrics = BuildMetrics();

constexpr std::array<const char*, 6> kColours = {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"};
constexpr std::array<const char*, 3> kSizes = {"Small", "Medium", "Large"};

// Slots 1..18 hold atlas texture indices as InitFonts fills them; slots 0 and 19 stay -1, and -1
// means nothing is drawn.
std::array<int, kFontSlots> g_Slots = [] {
  std::array<int, kFontSlots> s{};
  s.fill(-1);
  return s;
}();
int g_Size = 0;  // 0 small, 1 medium, 2 large: one choice for every colour

// Colour code to colour 0..5 (white … cyan), yellow for anything unknown.
int ColourOf(int code) {
  // The sign only picks the number of passes, so -4 and 4 are both red (colour 3); 0, 7 or any
  // other code falls to yellow (4).
  code = std::abs(code);
  return code >= 1 && code <= 6 ? code - 1 : 4;
}

// Works on a copy of the atlas sprite, so the record's own sub-rectangle and world matrix stay
// unchanged; an invalid index or a record without a texture draws nothing.
void DrawGlyph(int context, int texture, int glyph, const gfx::Matrix& world, int times) {
  TextureRecord* rec = GetTextureRecord(context, texture);
  if (!rec || !rec->sprite.sprite.texture) return;
  const GlyphMetric& g = kMetrics[std::size_t(glyph)];
  gfx::Sprite s = rec->sprite.sprite;
  s.u = g.u;
  // Glyph 41 (',' and 'b') is read 0.01 lower in the atlas than its grid cell.
  s.v = glyph == 41 ? g.v + 0.01f : g.v;
  s.w = g.width;
  s.h = g.height;
  s.world = world;
  // Drawn over itself to thicken the anti-aliased edges, as the atlases expect.
  gfx::DrawSpriteTimes(GetDisplayContext(context).device, s, times);
}

void Draw(const WindowRecord& w, std::string_view text, float scale, float x, float y, int code, bool left) {
  if (text.empty()) return;
  // The size choice uses windowWidth, while the placement below uses drawWidth.
  SelectFontSizeByScale(w.windowWidth, scale);
  const int texture = FontSlot(CurrentSlotFor(code));
  if (texture < 0) return;
  const float dw = float(w.drawWidth), dh = float(w.drawHeight);
  const gfx::Matrix scaling = gfx::Scaling(dw * scale, dh * scale * 0.9f, 1);
  // A negative colour code draws each glyph three times instead of two.
  const int times = code < 0 ? 3 : 2;
  const int context = w.contextIndex;
  if (left) {
    for (char ch : text) {
      const int glyph = GlyphOf(ch);
      DrawGlyph(context, texture, glyph, gfx::Multiply(scaling, gfx::Translation(x, y, 1)), times);
      x += dw * scale * kMetrics[std::size_t(glyph)].advance;
    }
    return;
  }
  // Right-aligned: the last character sits at x and each earlier one steps back by its own
  // backStep. With a draw width of 600 and scale 0.02 (12 pixels per unit), "A1" puts '1' at x and
  // 'A' at x - 12.
  for (std::size_t i = text.size(); i-- > 0;) {
    const int glyph = GlyphOf(text[i]);
    if (i != text.size() - 1) x -= dw * scale * kMetrics[std::size_t(glyph)].backStep;
    DrawGlyph(context, texture, glyph, gfx::Multiply(scaling, gfx::Translation(x, y, 1)), times);
  }
}

}  // namespace

const std::array<GlyphMetric, kGlyphCount>& GlyphMetrics() { return kMetrics; }

int GlyphOf(char c) {
  // Going through unsigned char sends bytes above 127 to the default case.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return u - 'A';
  if (u >= '0' && u <= '9') return 26 + (u - '0');
  switch (u) {
    case '.':
      return 36;
    case '-':
      return 37;
    case '=':
      return 38;
    case '/':
      return 39;
    case '+':
    // Lowercase a to g share glyphs with the specials; any other lowercase letter becomes glyph 0.
    case 'a':
      return 40;
    case ',':
    case 'b':
      return 41;
    case '<':
    case 'c':
      return 42;
    case '>':
    case 'd':
      return 43;
    case 'e':
      return 44;
    case 'f':
      return 45;
    case 'g':
      return 46;
    case ' ':
      return 47;
    default:
      return 0;
  }
}

// Slots follow 1 + colour * 3 + size: red (3) medium (1) is slot 11, looked up as "FontRedMedium",
// matching CurrentSlotFor.
int InitFonts() {
  g_Slots.fill(-1);
  for (std::size_t c = 0; c < kColours.size(); ++c)
    for (std::size_t s = 0; s < kSizes.size(); ++s) {
      const std::string name = std::string("Font") + kColours[c] + kSizes[s];
      g_Slots[1 + c * 3 + s] = FindTextureByName(0, name.c_str());
    }
  return 1;
}

int FontSlot(int n) { return n >= 0 && n < kFontSlots ? g_Slots[std::size_t(n)] : -1; }

int CurrentSlotFor(int code) { return 1 + ColourOf(code) * 3 + g_Size; }

// The comparisons are strict, so exactly 700 gives medium and exactly 500 small.
void SelectFontSizeByHeight(int pixels) { g_Size = pixels > 700 ? 2 : pixels > 500 ? 1 : 0; }

void SelectFontSizeByScale(int windowWidth, float scale) {
  const float product = float(windowWidth) * scale;
  // Window width 600 at scale 0.02 gives 12, not above 12, so small.
  g_Size = product > 16 ? 2 : product > 12 ? 1 : 0;
}

void DrawString(const WindowRecord& w, std::string_view text, float scale, float x, float y, int code) {
  Draw(w, text, scale, x, y, code, false);
}

void DrawStringLeft(const WindowRecord& w, std::string_view text, float scale, float x, float y, int code) {
  Draw(w, text, scale, x, y, code, true);
}

void DrawStringRotated(const WindowRecord& w, std::string_view text, float scale, float x, float y, int slot,
                       float angle) {
  // The slot is taken directly, by magnitude, not through a colour code or the current size.
  const int texture = FontSlot(std::abs(slot));
  if (text.empty() || texture < 0) return;
  const float dw = float(w.drawWidth), dh = float(w.drawHeight);
  const gfx::Matrix scaling = gfx::Scaling(dw * scale, dh * scale * 0.9f, 1);
  const gfx::Matrix turn =
      gfx::Multiply(gfx::RotationZ(angle * std::numbers::pi_v<float> / 180.0f), gfx::Translation(x, y, 1));
  float step = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    const int glyph = GlyphOf(text[i]);
    // As the upright text steps: a step of scale x back-step x 45 pixels (about one pixel at
    // the sizes in use) piled the glyphs on each other.
    if (i != text.size() - 1) step -= dw * scale * kMetrics[std::size_t(glyph)].backStep;
    // Scales the glyph, shifts it along its own baseline, then turns it about the origin and moves
    // it to (x, y), so the glyphs follow the turned line.
    const gfx::Matrix world = gfx::Multiply(gfx::Multiply(scaling, gfx::Translation(step, 0, 1)), turn);
    DrawGlyph(w.contextIndex, texture, glyph, world, 3);
  }
}

}  // namespace display
