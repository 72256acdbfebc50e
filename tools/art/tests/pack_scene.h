// A display's pack drawn through the display library as its pages draw it: textures at
// their placements or turned about a point, rectangles of a parts image on quads, text;
// and the pixels that come out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "platform/gfx/renderer.h"
#include "tools/art/tests/loaded_pack.h"

namespace packscene {

namespace gfx = platform::gfx;

class Scene {
 public:
  Scene(const char* pack, const char* log, int size) : pack_(pack, log, size), size_(size) {
    display::InitFonts();
    display::SelectFontSizeByHeight(size);
  }

  int Texture(const char* name) const {
    const int t = display::FindTextureByName(0, name);
    EXPECT_GE(t, 0) << name;
    return t;
  }

  void Clear(gfx::Rgba8 colour = {}) {
    gfx::Device& d = Device();
    gfx::ClearTarget(d, colour);
    display::ClearDepthStencil(0);
    display::BindTargetNoDepth(0);
    display::SelectBlendState(0, 1);
  }

  void Pack(const char* name) { display::DrawTexture(0, pack_.w, Texture(name)); }

  // Scaled to w x h of the window (0: the pack's size factors; with `timesPack` the pack's
  // factors times w x h), turned by `degrees` and moved to (x, y).
  void Turned(const char* name, double degrees, double x, double y, double w = 0, double h = 0,
              bool timesPack = false) {
    const int t = Texture(name);
    const display::TextureRecord* r = display::GetTextureRecord(0, t);
    const double sw = w == 0 ? r->sizeX : timesPack ? w * r->sizeX : w;
    const double sh = h == 0 ? r->sizeY : timesPack ? h * r->sizeY : h;
    Quad(t, sw, sh, degrees, x, y);
  }

  // The rectangle (u, w, v, h) of an image on a quad of w x h, its centre (liftX, liftY)
  // from the pivot, turned by `degrees` about the pivot, the pivot put at (x, y).
  void Part(const char* name, float u, float w, float v, float h, double quadW, double quadH, double x, double y,
            double degrees = 0, double liftX = 0, double liftY = 0) {
    const int t = Texture(name);
    display::SetTextureRect(0, t, u, w, v, h);
    display::LoadIdentity();
    display::Scale(float(size_ * quadW), float(size_ * quadH), 1);
    if (liftX != 0 || liftY != 0) display::Translate(float(size_ * liftX), float(size_ * liftY), 0);
    display::RotateZ(float(degrees * std::numbers::pi / 180));
    display::Translate(float(size_ * x), float(size_ * y), 1);
    display::DrawTextureSprite(0, t);
    display::SetTextureRect(0, t, 0, 1, 0, 1);
  }

  void Text(std::string_view text, double scale, double x, double y, int colour) {
    display::DrawString(pack_.w, text, float(scale), float(x * size_), float(y * size_), colour);
  }
  void TextLeft(std::string_view text, double scale, double x, double y, int colour) {
    display::DrawStringLeft(pack_.w, text, float(scale), float(x * size_), float(y * size_), colour);
  }

  gfx::Rgba8 Pixel(double x, double y) const {
    const int px = std::clamp(int(x * size_), 0, size_ - 1), row = std::clamp(int((1 - y) * size_), 0, size_ - 1);
    return gfx::PixelAt(Target(), px, row);
  }
  // Whether the 3 x 3 pixels round the point d out from (cx, cy) at `angle` (radians,
  // clockwise from the top) hold a white one, or are all dark.
  bool WhiteNear(double cx, double cy, double angle, double d) const {
    return Around(
        cx, cy, angle, d,
        [](gfx::Rgba8 c) {
          return std::min({c.r, c.g, c.b}) > 150;
        },
        true);
  }
  bool DarkNear(double cx, double cy, double angle, double d) const {
    return !Around(
        cx, cy, angle, d,
        [](gfx::Rgba8 c) {
          return std::max({c.r, c.g, c.b}) >= 60;
        },
        true);
  }

  bool Write(const std::string& path) const {
    gfx::Target t = Target();
    for (std::uint32_t& p : t.pixels) p |= 0xFF000000u;
    return gfx::WritePng(t, path);
  }

 protected:
  gfx::Device& Device() { return display::GetDisplayContext(0).device; }
  const gfx::Target& Target() const { return display::GetDisplayContext(0).device.target; }

  void Quad(int t, double w, double h, double degrees, double x, double y) {
    display::LoadIdentity();
    display::Scale(float(size_ * w), float(size_ * h), 1);
    display::RotateZ(float(degrees * std::numbers::pi / 180));
    display::Translate(float(size_ * x), float(size_ * y), 1);
    display::DrawTextureSprite(0, t);
  }

  template <typename Test>
  bool Around(double cx, double cy, double angle, double d, Test test, bool any) const {
    const int px = int(std::lround((cx + d * std::sin(angle)) * size_));
    const int row = int(std::lround((1 - cy - d * std::cos(angle)) * size_));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = std::clamp(px + dx, 0, size_ - 1), r = std::clamp(row + dy, 0, size_ - 1);
        if (test(gfx::PixelAt(Target(), x, r)) == any) return any;
      }
    return !any;
  }

  LoadedPack pack_;
  int size_;
};

}  // namespace packscene
