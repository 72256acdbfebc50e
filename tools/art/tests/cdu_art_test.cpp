// The control display unit's texture pack as its window reads it: every name it looks up,
// each key painted on the cell where a click finds it with panel between the keys, the
// screen black for the pages, and the EXEC lamp's two images where the window samples them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cdu/face.h"
#include "cdu/keypad.h"
#include "tools/art/cdu.h"
#include "tools/art/tests/loaded_pack.h"

namespace {

namespace gfx = platform::gfx;
namespace face = cdu::face;

// Level 0 of a pack texture, read at fractions of its width and height (v down).
struct Tex {
  const gfx::MipLevel* level = nullptr;
  gfx::Rgba8 At(double u, double v) const {
    const int x = std::clamp(int(u * level->width), 0, level->width - 1);
    const int y = std::clamp(int(v * level->height), 0, level->height - 1);
    return gfx::Unpack(level->texels[std::size_t(y) * std::size_t(level->width) + std::size_t(x)]);
  }
};

Tex Find(const char* name) {
  const int t = display::FindTextureByName(0, name);
  const display::TextureRecord* rec = display::GetTextureRecord(0, t);
  if (t < 0 || !rec || rec->texture.levels.empty()) {
    ADD_FAILURE() << name << " is not in the pack";
    return {};
  }
  return {gfx::LevelTexels(rec->texture, 0)};
}

bool Near(gfx::Rgba8 c, art::Rgb want, int tolerance) {
  return c.a == 255 && std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
         std::abs(c.b - want.b) <= tolerance;
}
bool KeyColour(gfx::Rgba8 c) { return Near(c, art::kCduKey, 16); }
bool PanelColour(gfx::Rgba8 c) { return Near(c, art::kCduPanel, 10); }

// The face texel under a window point: the face fills the window, centred right of the middle.
struct Face {
  Tex tex;
  int width, height;
  gfx::Rgba8 At(double x, double y) const { return tex.At(x / width - (face::kCentreX - 0.5), y / height); }
};

TEST(CduArt, PackHoldsEveryTextureTheUnitLooksUp) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_CDU_PACK, "CduArt.log");
    for (const char* name : {"CDU", "CDUExtras", "CDUBezel"}) EXPECT_GE(display::FindTextureByName(0, name), 0) << name;
    for (const char* colour : {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"})
      for (const char* size : {"Small", "Medium", "Large"})
        EXPECT_GE(display::FindTextureByName(0, (std::string("Font") + colour + size).c_str()), 0) << colour << size;
    EXPECT_LT(display::GetDisplayContext(0).textureCount, 200);
  });
}

struct Block {
  const char* name;
  std::vector<cdu::KeyCell> cells;
  bool rows = true;  // keys side by side (the line keys have the screen between)
};

std::vector<Block> Blocks(const cdu::KeyLayout& k) {
  return {{"line key", {k.line.begin(), k.line.end()}, false},
          {"function key", {k.function.begin(), k.function.end()}},
          {"numeric key", {k.numeric.begin(), k.numeric.end()}},
          {"alpha key", {k.alpha.begin(), k.alpha.end()}}};
}

// At the program's default size and at its smallest usual one: a key cap round the middle
// of every cell, and bare panel halfway to the next key on the right and below, so a click
// that finds a key lands on its picture and one in a gap lands on none.
TEST(CduArt, KeysArePaintedOnTheCellsClicksFind) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_CDU_PACK, "CduArt.log");
    const Tex tex = Find("CDU");
    ASSERT_TRUE(tex.level);
    for (const auto& [w, h] : {std::pair{790, 1150}, {275, 400}}) {
      const Face f{tex, w, h};
      const cdu::KeyLayout k = cdu::BuildKeyLayout(w, h);
      for (const Block& b : Blocks(k))
        for (std::size_t i = 0; i < b.cells.size(); ++i) {
          const cdu::KeyCell& c = b.cells[i];
          const std::string what = std::string(b.name) + " " + std::to_string(i + 1) + " at " + std::to_string(w);
          // The legend covers some of the middle; the cap shows through round it.
          int cap = 0, total = 0;
          for (double fy = 0.3; fy <= 0.7; fy += 0.1)
            for (double fx = 0.3; fx <= 0.7; fx += 0.1, ++total)
              cap += KeyColour(f.At(c.left + fx * c.width, c.top + fy * c.height));
          EXPECT_GE(cap, total / 3) << what << ": no key cap in the middle of its cell";
          // The nearest key to the right in the same row, and below in the same column.
          const cdu::KeyCell* right = nullptr;
          const cdu::KeyCell* below = nullptr;
          for (const cdu::KeyCell& o : b.cells) {
            if (b.rows && o.top == c.top && o.left > c.left + c.width && (!right || o.left < right->left)) right = &o;
            if (o.left == c.left && o.top > c.top + c.height && (!below || o.top < below->top)) below = &o;
          }
          if (right) {
            const double x = (c.left + c.width + right->left) / 2.0, y = c.top + c.height / 2.0;
            EXPECT_TRUE(PanelColour(f.At(x, y))) << what << ": no panel before the key on its right";
          }
          if (below) {
            const double x = c.left + c.width / 2.0, y = (c.top + c.height + below->top) / 2.0;
            EXPECT_TRUE(PanelColour(f.At(x, y))) << what << ": no panel above the key below";
          }
        }
    }
  });
}

// Everything in the screen's rectangle is opaque black, whatever the pages draw.
TEST(CduArt, ScreenIsBlack) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_CDU_PACK, "CduArt.log");
    const Tex tex = Find("CDU");
    ASSERT_TRUE(tex.level);
    const Face f{tex, tex.level->width, tex.level->height};
    const double w = f.width, h = f.height;
    int lit = 0;
    for (double y = face::kScreenTop * h + 1; y < face::kScreenBottom * h - 1; y += 1)
      for (double x = face::kScreenLeft * w + 1; x < face::kScreenRight * w - 1; x += 1) {
        const gfx::Rgba8 c = f.At(x, y);
        lit += c.a != 255 || std::max({c.r, c.g, c.b}) > 2;
      }
    EXPECT_EQ(lit, 0);
    // And the screen is the panel's opening: panel round it.
    EXPECT_TRUE(PanelColour(f.At(w / 2, (face::kScreenTop - 0.02) * h)));
  });
}

// The lamp's rectangles, and two texels beyond, are opaque: lit bright, unlit dark.
TEST(CduArt, ExecLampImagesFillTheirRectangles) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_CDU_PACK, "CduArt.log");
    const Tex tex = Find("CDUExtras");
    ASSERT_TRUE(tex.level);
    const double texel = 1.0 / tex.level->width;
    for (const auto& [v, lit] : {std::pair{face::kLampLitV, true}, {face::kLampUnlitV, false}})
      for (double fv = -2 * texel; fv <= face::kLampUvHeight + 2 * texel; fv += texel / 2)
        for (double fu = -2 * texel; fu <= face::kLampUvWidth + 2 * texel; fu += texel / 2) {
          const gfx::Rgba8 c = tex.At(face::kLampU + fu, v + fv);
          const int low = std::min({c.r, c.g, c.b}), high = std::max({c.r, c.g, c.b});
          ASSERT_EQ(c.a, 255) << (lit ? "lit" : "unlit") << " at " << fu << ", " << fv;
          if (lit)
            ASSERT_GT(low, 180) << "lit lamp dim at " << fu << ", " << fv;
          else
            ASSERT_LT(high, 80) << "unlit lamp bright at " << fu << ", " << fv;
        }
  });
}

}  // namespace
