// Bitmap-font text: character table, size selection, colour codes, where each glyph is
// anchored right- and left-aligned, rotation, and text without fonts.
#include "display/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/log.h"
#include "display/context.h"
#include "display/textures.h"
#include "testkit/testkit.h"

namespace display {
namespace {

TEST(Glyphs, CharactersMapToTheirAtlasCells) {
  const struct {
    char c;
    int glyph;
  } cases[] = {{'A', 0},  {'Z', 25}, {'0', 26}, {'9', 35}, {'.', 36}, {'-', 37}, {'=', 38}, {'/', 39},
               {'+', 40}, {'a', 40}, {',', 41}, {'b', 41}, {'<', 42}, {'c', 42}, {'>', 43}, {'d', 43},
               {'e', 44}, {'f', 45}, {'g', 46}, {' ', 47}, {'?', 0},  {'%', 0},  {'h', 0},  {'\xE9', 0}};
  for (const auto& c : cases) EXPECT_EQ(GlyphOf(c.c), c.glyph) << int(static_cast<unsigned char>(c.c));
  const GlyphMetric& w = GlyphMetrics()[22];
  EXPECT_FLOAT_EQ(w.width, 0.06f);
  const GlyphMetric& nine = GlyphMetrics()[35];  // column 11, row 2
  EXPECT_FLOAT_EQ(nine.u, 11 * 0.075f + 0.073f);
  EXPECT_FLOAT_EQ(nine.v, 2 * 0.214f + 0.091f);
}

TEST(FontSize, ChosenByScaleOrHeightForEveryColour) {
  const struct {
    int width;
    float scale;
    int whiteSlot;
  } byScale[] = {{400, 0.035f, 2}, {400, 0.045f, 3}, {400, 0.03f, 1}, {400, 0.04f, 2}, {1000, 0.0161f, 3}};
  for (const auto& c : byScale) {
    SelectFontSizeByScale(c.width, c.scale);
    EXPECT_EQ(CurrentSlotFor(kWhite), c.whiteSlot) << c.width << " x " << c.scale;
  }
  const struct { int pixels, whiteSlot; } byHeight[] = {{701, 3}, {700, 2}, {501, 2}, {500, 1}, {0, 1}};
  for (const auto& c : byHeight) {
    SelectFontSizeByHeight(c.pixels);
    EXPECT_EQ(CurrentSlotFor(kWhite), c.whiteSlot) << c.pixels;
  }
  SelectFontSizeByHeight(600);  // medium
  const struct {
    int code, slot;
  } colours[] = {{1, 2}, {2, 5}, {3, 8}, {4, 11}, {5, 14}, {6, 17}, {0, 14}, {7, 14}, {-2, 5}, {-6, 17}};
  for (const auto& c : colours) EXPECT_EQ(CurrentSlotFor(c.code), c.slot) << c.code;
}

// A window of 400x400 with every atlas loaded: a solid 8x8 texture of a colour per atlas.
struct Fonts {
  testkit::ScratchDir dir;
  WindowRecord w;
  explicit Fonts(bool withFonts = true) {
    common::OpenLog("Text.log");
    InitWindowRecord(w, 400, 400);
    EXPECT_EQ(InitDirect3D(w), 0);
    BindTargetNoDepth(0);
    DisplayContext& c = GetDisplayContext(0);
    const char* colours[] = {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"};
    const char* sizes[] = {"Small", "Medium", "Large"};
    if (withFonts) {
      for (int i = 0; i < 18; ++i) {
        TextureRecord& rec = c.textures[std::size_t(i)];
        const std::string name = std::string("Font") + colours[i / 3] + sizes[i % 3];
        std::strncpy(rec.name.data(), name.c_str(), rec.name.size() - 1);
        const std::uint8_t v = std::uint8_t(10 * (i + 1));
        const std::vector<std::uint8_t> px(8 * 8 * 4, v);
        rec.texture = gfx::MakeTexture(8, 8, px, false);
        rec.sprite.sprite.texture = &rec.texture;
        rec.sprite.sprite.colour = {1, 1, 1, 1};
      }
      c.textureCount = 18;
    }
    EXPECT_NE(InitFonts(), 0);
    ClearTarget(0);
  }
  gfx::Rgba8 At(int x, int row) const { return gfx::PixelAt(GetDisplayContext(0).device.target, x, row); }
  bool Lit(int x, int row) const { return At(x, row).a != 0; }
  int LitCount() const {
    int n = 0;
    for (std::uint32_t p : GetDisplayContext(0).device.target.pixels) n += p != 0;
    return n;
  }
};

struct AnchorCase {
  const char* name;
  const char* text;
  bool left;
  float x;
  std::vector<int> lit, dark;  // columns on the anchor's row
};

TEST(Text, GlyphsAreAnchoredAndSteppedByTheirFactors) {
  // Scale 0.05 on 400 pixels: quads 20 wide; glyph i of a right-aligned string sits
  // back-step x 20 left of the one after it, left-aligned ones advance x 20 apart.
  const AnchorCase cases[] = {
      {"right: '1' at the anchor, 'A' a full step left", "A1", false, 200, {172, 189, 191, 208}, {168, 212}},
      {"right: the step is the earlier glyph's back-step", "1A", false, 200, {179, 208}, {177, 212}},
      {"left: 'A' at the anchor, '1' 1.1 steps right", "A1", true, 100, {91, 109, 113, 131}, {88, 111, 133}},
      {"empty string draws nothing", "", false, 200, {}, {170, 190, 200, 210}},
  };
  for (const AnchorCase& c : cases) {
    testkit::RunIsolated([&] {
      Fonts f;
      if (c.left)
        DrawStringLeft(f.w, c.text, 0.05f, c.x, 200, kWhite);
      else
        DrawString(f.w, c.text, 0.05f, c.x, 200, kWhite);
      for (int x : c.lit) EXPECT_TRUE(f.Lit(x, 200)) << c.name << " column " << x;
      for (int x : c.dark) EXPECT_FALSE(f.Lit(x, 200)) << c.name << " column " << x;
      // Quads are 0.9 x 20 = 18 pixels tall about y 200 (row 200).
      if (!c.lit.empty()) {
        EXPECT_TRUE(f.Lit(c.lit[0], 192));
        EXPECT_FALSE(f.Lit(c.lit[0], 211));
      }
    });
  }
}

TEST(Text, ColourCodeChoosesTheAtlas) {
  testkit::RunIsolated([] {
    Fonts f;
    const struct {
      int code;
      std::uint8_t value;  // the atlas's texel value: 10 x (slot)
    } cases[] = {{3, 10 * 8}, {0, 10 * 14}, {7, 10 * 14}, {-6, 10 * 17}, {1, 10 * 2}};
    for (const auto& c : cases) {
      ClearTarget(0);
      DrawString(f.w, "8", 0.035f, 200, 200, c.code);  // 400 x 0.035 = 14: medium
      EXPECT_EQ(f.At(200, 200).r, c.value) << c.code;
    }
  });
}

TEST(Text, RotatedTextTurnsAboutItsAnchorAndSlotsAreChecked) {
  testkit::RunIsolated([] {
    Fonts f;
    DrawStringRotated(f.w, "B", 0.05f, 200, 200, 1, 0);
    EXPECT_TRUE(f.Lit(191, 200));  // 20 wide upright
    ClearTarget(0);
    DrawStringRotated(f.w, "B", 0.05f, 200, 200, -1, 90);  // negative slot taken as positive
    EXPECT_FALSE(f.Lit(190, 200));                         // 18 wide turned
    EXPECT_TRUE(f.Lit(200, 191));                          // and 20 tall
    ClearTarget(0);
    for (int slot : {0, 19, 20, 1000}) DrawStringRotated(f.w, "B", 0.05f, 200, 200, slot, 0);
    EXPECT_EQ(f.LitCount(), 0);
  });
}

// A word turned by a right angle spreads along its turned baseline as far as it spreads
// upright, glyph beside glyph rather than piled on one place.
TEST(Text, RotatedWordsSpreadLikeUprightOnes) {
  testkit::RunIsolated([] {
    Fonts f;
    const auto extent = [&](bool alongX) {
      int low = 400, high = -1;
      for (int a = 0; a < 400; ++a)
        for (int b = 150; b < 250; ++b)
          if (alongX ? f.Lit(a, b) : f.Lit(b, a)) low = std::min(low, a), high = std::max(high, a);
      return high - low;
    };
    DrawString(f.w, "BBBB", 0.05f, 200, 200, kWhite);
    const int upright = extent(true);
    ClearTarget(0);
    DrawStringRotated(f.w, "BBBB", 0.05f, 200, 200, 1, 0);
    EXPECT_NEAR(extent(true), upright, 2);
    ClearTarget(0);
    DrawStringRotated(f.w, "BBBB", 0.05f, 200, 200, 1, 90);
    EXPECT_NEAR(extent(false), upright, 2);
    EXPECT_GT(upright, 60);  // four glyphs of about 20 pixels
  });
}

TEST(Text, WithoutFontsNothingIsDrawnAndNothingFails) {
  testkit::RunIsolated([] {
    Fonts f(false);
    for (int n = 1; n <= 18; ++n) EXPECT_EQ(FontSlot(n), -1);
    DrawString(f.w, "NO FONTS", 0.05f, 200, 200, kGreen);
    DrawStringLeft(f.w, "NO FONTS", 0.05f, 200, 200, kGreen);
    DrawStringRotated(f.w, "NO FONTS", 0.05f, 200, 200, 4, 30);
    EXPECT_EQ(f.LitCount(), 0);
  });
}

}  // namespace
}  // namespace display
