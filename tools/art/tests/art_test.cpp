// The clock's texture pack as the displays read it: every name there, glyphs inside the
// cells the text code samples (how they space out in words: text_spacing_test.cpp), and
// the clock's parts where its program draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "display/context.h"
#include "display/textures.h"
#include "testkit/testkit.h"
#include "tools/art/tests/loaded_pack.h"

namespace {

namespace gfx = platform::gfx;

struct Loaded : LoadedPack {
  Loaded() : LoadedPack(QEL_CLOCK_PACK, "Art.log") {}
};

// Level 0 of a texture in the pack, with texel lookups in texture coordinates.
struct Texels {
  const gfx::MipLevel* level = nullptr;
  int width() const { return level->width; }
  int height() const { return level->height; }
  gfx::Rgba8 At(int x, int y) const {
    return gfx::Unpack(level->texels[std::size_t(y) * std::size_t(level->width) + std::size_t(x)]);
  }
  gfx::Rgba8 AtUv(double u, double v) const {
    return At(std::clamp(int(u * width()), 0, width() - 1), std::clamp(int(v * height()), 0, height() - 1));
  }
};

Texels Find(const std::string& name) {
  const int t = display::FindTextureByName(0, name.c_str());
  const display::TextureRecord* rec = display::GetTextureRecord(0, t);
  if (t < 0 || !rec || rec->texture.levels.empty()) {
    ADD_FAILURE() << name << " is not in the pack";
    return {};
  }
  return {&rec->texture.levels[0]};
}

struct Rect {
  double u, v, w, h;
  bool Holds(double x, double y) const { return x >= u && x <= u + w && y >= v && y <= v + h; }
};

// Where the text code samples glyph i.
Rect GlyphRect(int i) {
  Rect r{(i % 12) * 0.075 + 0.073, (i / 12) * 0.214 + 0.091, i == 22 ? 0.06 : 0.045, 0.078};
  if (i == 41) r.v += 0.01;
  return r;
}

// Inked texels (alpha above half) of a rectangle: their count and bounding box in texels.
struct InkBox {
  int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
InkBox InkIn(const Texels& t, const Rect& r) {
  InkBox b;
  for (int y = int(r.v * t.height()); y < int(std::ceil((r.v + r.h) * t.height())); ++y)
    for (int x = int(r.u * t.width()); x < int(std::ceil((r.u + r.w) * t.width())); ++x)
      if (t.At(x, y).a > 127) {
        ++b.count;
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

const char* const kColours[] = {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"};
const char* const kSizes[] = {"Small", "Medium", "Large"};

TEST(ArtPack, HoldsEveryTextureAtItsPlacementAndSize) {
  testkit::RunIsolated([] {
    Loaded pack;
    struct Expected {
      std::string name;
      int width, height;
    };
    std::vector<Expected> expected = {
        {"Clock", 1040, 800}, {"ClockLocal", 1040, 800}, {"ClockParts", 512, 512}, {"ClockBezel", 1024, 1024}};
    for (const char* c : kColours) {
      expected.push_back({std::string("Font") + c + "Small", 512, 256});
      expected.push_back({std::string("Font") + c + "Medium", 1024, 512});
      expected.push_back({std::string("Font") + c + "Large", 2048, 1024});
    }
    EXPECT_EQ(display::GetDisplayContext(0).textureCount, int(expected.size()));
    for (const Expected& e : expected) {
      const int t = display::FindTextureByName(0, e.name.c_str());
      ASSERT_GE(t, 0) << e.name;
      const display::TextureRecord* rec = display::GetTextureRecord(0, t);
      EXPECT_EQ(rec->texture.Width(), e.width) << e.name;
      EXPECT_EQ(rec->texture.Height(), e.height) << e.name;
      EXPECT_FLOAT_EQ(rec->translateX, 0.5f) << e.name;
      EXPECT_FLOAT_EQ(rec->translateY, 0.5f) << e.name;
      EXPECT_FLOAT_EQ(rec->sizeX, 1.0f) << e.name;
      EXPECT_FLOAT_EQ(rec->sizeY, 1.0f) << e.name;
    }
  });
}

TEST(ArtPack, FontGlyphsFillTheirCellsAndNothingElse) {
  testkit::RunIsolated([] {
    Loaded pack;
    const struct {
      const char* colour;
      gfx::Rgba8 rgb;
    } colours[] = {{"White", {255, 255, 255, 0}}, {"Green", {0, 230, 0, 0}},    {"Magenta", {255, 64, 255, 0}},
                   {"Red", {255, 40, 40, 0}},     {"Yellow", {255, 230, 0, 0}}, {"Cyan", {0, 230, 255, 0}}};
    // Capitals and digits share a height; punctuation only needs ink.
    const struct {
      int index;
      const char* glyph;
      bool fullHeight;
    } glyphs[] = {{0, "A", true},   {22, "W", true},  {26, "0", true},       {34, "8", true},  {36, ".", false},
                  {37, "-", false}, {41, ",", false}, {44, "degree", false}, {45, "up", true}, {46, "down", true}};
    for (const auto& c : colours)
      for (const char* size : kSizes) {
        const std::string name = std::string("Font") + c.colour + size;
        const Texels t = Find(name);
        if (!t.level) continue;
        for (const auto& g : glyphs) {
          const Rect cell = GlyphRect(g.index);
          const InkBox ink = InkIn(t, cell);
          ASSERT_GT(ink.count, 0) << name << " " << g.glyph;
          if (!g.fullHeight) continue;
          EXPECT_NEAR((ink.y1 - ink.y0 + 1) / (cell.h * t.height()), 0.75, 0.07) << name << " " << g.glyph;
        }
        EXPECT_EQ(InkIn(t, GlyphRect(47)).count, 0) << name << " blank";
        // No ink outside the cells, and one colour throughout, transparent texels too, so
        // filtering never darkens an edge.
        int stray = 0, offColour = 0;
        for (int y = 0; y < t.height(); ++y)
          for (int x = 0; x < t.width(); ++x) {
            const gfx::Rgba8 p = t.At(x, y);
            offColour += p.r != c.rgb.r || p.g != c.rgb.g || p.b != c.rgb.b;
            if (p.a == 0) continue;
            const double u = (x + 0.5) / t.width(), v = (y + 0.5) / t.height();
            bool inside = false;
            for (int i = 0; i < 48 && !inside; ++i) inside = GlyphRect(i).Holds(u, v);
            stray += !inside;
          }
        EXPECT_EQ(stray, 0) << name;
        EXPECT_EQ(offColour, 0) << name;
      }
  });
}

// The program draws the face, digits and hand about a point 0.015 window widths right of
// the window's centre; the bezel in place.
constexpr double kPivotX = 0.515, kPivotY = 0.5;

// A point of the window (x from the left, y up) in the face image: the program stretches
// the face to 1.3 window widths about the pivot.
gfx::Rgba8 FaceAt(const Texels& face, double x, double y) { return face.AtUv(0.5 + (x - kPivotX) / 1.3, 1 - y); }

// The window point `r` window heights from the pivot towards second `s` (60 at the top).
std::pair<double, double> Polar(double s, double r) {
  const double a = s / 60 * 2 * std::numbers::pi;
  return {kPivotX + r * std::sin(a), kPivotY + r * std::cos(a)};
}

TEST(ArtPack, ClockFacesPutTheirMarkingsWhereTheProgramDraws) {
  testkit::RunIsolated([] {
    Loaded pack;
    enum Look { Clear, Dark, Bright };
    struct Point {
      const char* what;
      std::pair<double, double> at;
      Look look;
    };
    const Point points[] = {
        {"centre", {kPivotX, kPivotY}, Dark},
        {"dial between the windows", {0.3, 0.5}, Dark},
        {"long tick at 60", Polar(0, 0.30), Bright},
        {"long tick at 15", Polar(15, 0.35), Bright},
        {"short tick at 1", Polar(1, 0.32), Bright},
        {"short tick at 59", Polar(59, 0.35), Bright},
        {"between ticks", Polar(0.5, 0.33), Dark},
        {"inside the short ticks", Polar(1, 0.30), Dark},
        {"upper window", {0.415, 0.60}, Dark},
        // Hours right-aligned at 0.475 and minutes at 0.595 on quads 0.049 wide leave
        // the gap between the pairs about 0.505.
        {"upper colon", {0.505, 0.624}, Bright},
        {"lower window", {0.62, 0.37}, Dark},
        {"lower colon", {0.505, 0.376}, Bright},
        {"under the bezel's edge", Polar(20, 0.46), Dark},
        {"outside the dial", Polar(7, 0.5), Clear},
        {"image corner top left", {-0.15, 0.999}, Clear},
        {"image corner bottom right", {1.15, 0.001}, Clear},
    };
    for (const char* name : {"Clock", "ClockLocal"}) {
      const Texels face = Find(name);
      if (!face.level) continue;
      for (const Point& p : points) {
        const gfx::Rgba8 c = FaceAt(face, p.at.first, p.at.second);
        const int grey = std::max({c.r, c.g, c.b});
        switch (p.look) {
          case Clear:
            EXPECT_EQ(c.a, 0) << name << " " << p.what;
            break;
          case Dark:
            EXPECT_TRUE(c.a == 255 && grey < 60) << name << " " << p.what << " grey " << grey;
            break;
          case Bright:
            EXPECT_TRUE(c.a == 255 && grey > 200) << name << " " << p.what << " grey " << grey;
            break;
        }
      }
      // A numeral every five seconds, outside the ticks.
      for (int s = 5; s <= 60; s += 5) {
        const auto [x, y] = Polar(s, 0.4);
        const Rect box{0.5 + (x - 0.03 - kPivotX) / 1.3, 1 - y - 0.03, 0.06 / 1.3, 0.06};
        EXPECT_GT(InkIn(face, box).count, 0) << name << " numeral " << s;
      }
    }
    // The two faces differ only in the legend by the upper window.
    const Texels sim = Find("Clock"), local = Find("ClockLocal");
    ASSERT_TRUE(sim.level && local.level);
    int differ = 0, elsewhere = 0;
    for (int y = 0; y < sim.height(); ++y)
      for (int x = 0; x < sim.width(); ++x)
        if (sim.At(x, y) != local.At(x, y)) {
          ++differ;
          const double windowY = 1 - (y + 0.5) / sim.height();
          elsewhere += windowY < 0.56 || windowY > 0.68;
        }
    EXPECT_GT(differ, 0);
    EXPECT_EQ(elsewhere, 0);
  });
}

TEST(ArtPack, BezelOpensOnTheDialAndPartsSitInTheirRectangles) {
  testkit::RunIsolated([] {
    Loaded pack;
    const Texels bezel = Find("ClockBezel");
    ASSERT_TRUE(bezel.level);
    const struct {
      double x, y;
      bool opaque;
    } bezelPoints[] = {// Open on the dial about the pivot; closed from its rim outwards.
                       {kPivotX, kPivotY, false},
                       {kPivotX, kPivotY + 0.44, false},
                       {kPivotX + 0.44, kPivotY, false},
                       {kPivotX - 0.44, kPivotY, false},
                       {kPivotX, kPivotY - 0.44, false},
                       {kPivotX, kPivotY + 0.47, true},
                       {kPivotX + 0.47, kPivotY, true},
                       {kPivotX - 0.47, kPivotY, true},
                       {0.03, 0.03, true},
                       {0.97, 0.97, true},
                       {0.5, 0.005, true},
                       {0.0, 0.0, false}};
    for (const auto& p : bezelPoints)
      EXPECT_EQ(bezel.AtUv(p.x, 1 - p.y).a, p.opaque ? 255 : 0) << "bezel at " << p.x << "," << p.y;

    const Texels parts = Find("ClockParts");
    ASSERT_TRUE(parts.level);
    const Rect hand{0.4, 0.05, 0.2, 0.74}, cap{0.445, 0.79, 0.11, 0.11};
    // The needle runs unbroken from the pivot (0.02 of the quad's 0.33 above its foot) to
    // near the top of its rectangle.
    const double pivotV = hand.v + hand.h * (1 - 0.02 / 0.33);
    const int middle = parts.width() / 2;  // the needle's axis runs between two texel columns
    for (double v = pivotV; v > hand.v + 0.03; v -= 0.005) {
      const int y = int(v * parts.height());
      EXPECT_GT(std::max(parts.At(middle - 1, y).a, parts.At(middle, y).a), 127) << "needle at v " << v;
    }
    EXPECT_GT(InkIn(parts, {0.45, pivotV, 0.1, hand.v + hand.h - pivotV}).count, 0) << "tail below the pivot";
    EXPECT_EQ(parts.AtUv(0.5, hand.v + 0.005).a, 0) << "tip inside the rectangle";
    EXPECT_EQ(parts.AtUv(0.5, cap.v + cap.h / 2).a, 255) << "cap";
    int stray = 0;
    for (int y = 0; y < parts.height(); ++y)
      for (int x = 0; x < parts.width(); ++x) {
        const double u = (x + 0.5) / parts.width(), v = (y + 0.5) / parts.height();
        stray += parts.At(x, y).a != 0 && !hand.Holds(u, v) && !cap.Holds(u, v);
      }
    EXPECT_EQ(stray, 0);
  });
}

}  // namespace
