// The engine display's texture pack as its program reads it: every texture it looks up in
// its order, every part of engine/parts.h inside its texture with ink and a clear margin
// and no two parts on the same texels; and, drawn through the renderer as the pages draw
// them, needles that point where the pages turn them, masks that hide the rest, a flaps
// bar that uncovers its scale from the top, and the bezel open in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/parts.h"
#include "engine/textures.h"
#include "tools/art/tests/eicas_scene.h"
#include "tools/art/tests/part_ink.h"

namespace {

namespace gfx = platform::gfx;
namespace parts = engine::parts;
using eicasscene::Scene;

TEST(EicasArt, PackHoldsEveryTextureTheProgramLooksUpInItsOrder) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_EICAS_PACK, "EicasArt.log");
    int last = -1;
    for (std::string_view name : engine::kTextureNames) {
      const int t = display::FindTextureByName(0, std::string(name).c_str());
      EXPECT_GT(t, last) << name;
      last = t;
    }
    for (const char* colour : {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"})
      for (const char* size : {"Small", "Medium", "Large"})
        EXPECT_GE(display::FindTextureByName(0, (std::string("Font") + colour + size).c_str()), 0) << colour << size;
    EXPECT_EQ(display::GetDisplayContext(0).textureCount, int(engine::kTextureNames.size()) + 18);
  });
}

struct NamedPart {
  const char* texture;
  parts::Rect rect;
  const char* what;
};

const NamedPart kParts[] = {
    {"EICASParts", parts::DialNeedle, "dial needle"},
    {"EICASParts", parts::ArcPiece, "arc piece"},
    {"EICASParts", parts::DialFace, "dial face"},
    {"EICASParts", parts::ReadoutBox, "readout box"},
    {"EICASParts", parts::N1Mark, "N1 mark"},
    {"EICASParts", parts::EgtMarkA, "EGT mark A"},
    {"EICASParts", parts::EgtMarkB, "EGT mark B"},
    {"EICASParts", parts::FlapsScale, "flaps scale"},
    {"EICASParts", parts::FlapsBar, "flaps bar"},
    {"EICASParts", parts::FlapsCover, "flaps cover"},
    {"EICASParts", parts::LeverMarkOnDetent, "lever mark on a detent"},
    {"EICASParts", parts::LeverMarkBetween, "lever mark between detents"},
    {"EICASParts", parts::GearFrame, "gear frame"},
    {"EICASParts", parts::GearMovingLamp, "gear moving lamp"},
    {"EICASParts", parts::FuelTotalBack, "fuel total background"},
    {"EICASParts", parts::FuelNeedle, "fuel needle"},
    {"EICASParts", parts::FuelLowMark, "fuel low mark"},
    {"EICASParts", parts::FuelCap, "fuel cap"},
    {"EICASParts", parts::FuelPanel, "fuel panel"},
    {"EICASParts", parts::LowOilLamp, "low oil pressure lamp"},
    {"EICASParts", parts::IndicatorLamp, "indicator lamp"},
    {"EICASPartsAlt", parts::FuelPanel, "low fuel panel"},
};

bool Overlap(const parts::Rect& a, const parts::Rect& b) {
  return a.u < b.u + b.w && b.u < a.u + a.w && a.v < b.v + b.h && b.v < a.v + a.h;
}

// Level 0 of a pack texture.
const gfx::MipLevel* Level(const char* name) {
  const display::TextureRecord* rec = display::GetTextureRecord(0, display::FindTextureByName(0, name));
  if (!rec || rec->texture.levels.empty()) {
    ADD_FAILURE() << name << " is not in the pack";
    return nullptr;
  }
  return gfx::LevelTexels(rec->texture, 0);
}

// Each part lies inside its texture, holds ink, and none in its outer two texels (the
// renderer filters across a part's edge); no two parts share texels, so that each shows
// only its own picture.
TEST(EicasArt, EveryPartLiesInsideItsTextureWithInkAndAClearMargin) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_EICAS_PACK, "EicasArt.log");
    for (const NamedPart& p : kParts) {
      const parts::Rect& r = p.rect;
      EXPECT_TRUE(r.u >= 0 && r.v >= 0 && r.w > 0 && r.h > 0 && r.u + r.w <= 1 && r.v + r.h <= 1) << p.what;
      const gfx::MipLevel* level = Level(p.texture);
      if (!level) continue;
      const PartInk ink = InkOf(*level, r.u, r.w, r.v, r.h);
      EXPECT_GT(ink.ink, 20) << p.what;
      EXPECT_EQ(ink.margin, 0) << p.what << ": ink at the part's edge";
    }
    for (const NamedPart& a : kParts)
      for (const NamedPart& b : kParts)
        if (&a < &b && std::string(a.texture) == b.texture) {
          EXPECT_FALSE(Overlap(a.rect, b.rect)) << a.what << " and " << b.what;
        }
  });
}

constexpr int kSize = 500;

bool White(gfx::Rgba8 c) { return std::min({c.r, c.g, c.b}) > 200; }
bool Black(gfx::Rgba8 c) { return std::max({c.r, c.g, c.b}) < 20; }
// The reading's sector: a mid grey.
bool Grey(gfx::Rgba8 c) { return c.r > 60 && c.r < 140 && c.r == c.g && c.g == c.b; }

// Whether a white pixel lies on the line from (x0, y0) to (x1, y1): for thin strokes.
bool WhiteOn(const Scene& s, double x0, double y0, double x1, double y1) {
  for (int i = 0; i <= 20; ++i)
    if (White(s.Pixel(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20))) return true;
  return false;
}

// A pixel `d` out from (cx, cy) at `degrees` counter-clockwise from pointing right.
gfx::Rgba8 At(const Scene& s, double cx, double cy, double degrees, double d) {
  const double a = degrees * std::numbers::pi / 180;
  return s.Pixel(cx + d * std::cos(a), cy + d * std::sin(a));
}

// The needle turns clockwise from 3 o'clock by 2.23 degrees a percent; the grey sector runs
// back from it to zero and no further; the readout box stands in the upper right.
TEST(EicasArt, DialNeedlePointsWhereThePagesTurnItAndTheMasksHideTheRest) {
  testkit::RunIsolated([] {
    Scene s(kSize);
    constexpr double cx = 0.5, cy = 0.5;
    for (double percent : {30.0, 60.0, 95.0}) {
      const std::string at = std::to_string(percent) + " percent";
      s.Clear();
      s.Dial(cx, cy, percent, 4);
      const double needle = -2.23 * percent;
      EXPECT_TRUE(White(At(s, cx, cy, needle, 0.05))) << at << ": no needle";
      EXPECT_TRUE(White(At(s, cx, cy, needle, 0.07))) << at << ": needle short of the arc";
      EXPECT_TRUE(Grey(At(s, cx, cy, needle / 2, 0.04))) << at << ": no sector behind the needle";
      EXPECT_TRUE(Black(At(s, cx, cy, needle - 12, 0.04))) << at << ": sector ahead of the needle";
      // Beyond zero, where the needle's picture reaches but the masks lie.
      for (double beyond : {45.0, 120.0, 150.0, 200.0})
        if (needle + 270 > beyond) {
          EXPECT_TRUE(Black(At(s, cx, cy, beyond, 0.04))) << at << ": sector beyond zero at " << beyond;
        }
      // The arc, white where no mark lies on it, and the box.
      EXPECT_TRUE(White(At(s, cx, cy, -2.23 * 45, 0.072))) << at << ": no arc";
      EXPECT_TRUE(Black(s.Pixel(cx + 0.04, cy + 0.024))) << at << ": readout box not black";
      EXPECT_TRUE(WhiteOn(s, cx + 0.037, cy + 0.038, cx + 0.037, cy + 0.046)) << at << ": readout box's top edge";
    }
    // The red line at full scale.
    const gfx::Rgba8 red = At(s, cx, cy, -223, 0.074);
    EXPECT_GT(red.r, 180);
    EXPECT_LT(red.g, 80);
  });
}

// The fuel needle points right when full and turns to the lower left as the tank empties,
// its half ring behind it, the cap and the low mark hiding what lies beyond empty.
TEST(EicasArt, FuelNeedlePointsWhereThePageTurnsIt) {
  testkit::RunIsolated([] {
    Scene s(kSize);
    constexpr double px = 0.68, py = 0.151;
    for (double percent : {20.0, 45.0, 75.0, 98.0}) {
      const std::string at = std::to_string(percent) + " percent";
      s.Clear();
      s.FuelDial(0, percent);
      const double needle = 225 - percent * 2.3;
      EXPECT_TRUE(White(At(s, px, py, needle, 0.05))) << at << ": no needle";
      EXPECT_TRUE(Grey(At(s, px, py, (needle + 225) / 2, 0.046))) << at << ": no ring behind the needle";
      EXPECT_TRUE(Black(At(s, px, py, needle - 15, 0.046))) << at << ": ring ahead of the needle";
      for (double below : {235.0, 260.0, 300.0, 340.0})
        for (double d : {0.025, 0.039, 0.046, 0.053})
          EXPECT_TRUE(Black(At(s, px, py, below, d))) << at << ": ring below empty";
    }
  });
}

// The bar uncovers the scale's column from the top down as the fill falls from 1 (up) to 0
// (full); the frame stays; the lever mark lies across the column at the lever's place.
TEST(EicasArt, FlapsBarUncoversTheScaleFromTheTop) {
  testkit::RunIsolated([] {
    Scene s(800);
    constexpr double gx = 0.5, gy = 0.5;
    for (double fill : {1.0, 0.5, 0.0}) {
      s.Clear();
      s.Flaps(gx, gy, fill, 0.5, true);
      const std::string at = "fill " + std::to_string(fill);
      const double edge = gy - 0.107 + fill * 0.212;  // where the fill ends
      for (double y = gy - 0.1; y < gy + 0.1; y += 0.02) {
        if (std::abs(y - edge) < 0.01 || std::abs(y - (gy - 0.0025)) < 0.01) continue;  // the edge, the lever mark
        EXPECT_EQ(White(s.Pixel(gx, y)), y > edge) << at << " at " << y;
      }
      EXPECT_TRUE(WhiteOn(s, gx - 0.016, gy + 0.05, gx - 0.008, gy + 0.05)) << at << ": no frame";
      EXPECT_TRUE(Black(s.Pixel(gx - 0.02, gy - 0.2))) << at << ": the bar shows beside the gauge";
      const gfx::Rgba8 mark = s.Pixel(gx + 0.02, gy - 0.0025);
      EXPECT_GT(mark.g, 180) << at << ": no green lever mark";
      EXPECT_LT(mark.r, 60) << at;
    }
  });
}

struct Look {
  const char* texture;
  double x, y;
  int alpha;
  const char* what;
};

const Look kLooks[] = {
    {"EICASBezel", 0.5, 0.5, 0, "opening"},        {"EICASBezel", 0.04, 0.5, 0, "opening's left edge"},
    {"EICASBezel", 0.5, 0.96, 0, "opening's top"}, {"EICASBezel", 0.008, 0.5, 255, "frame left"},
    {"EICASBezel", 0.5, 0.992, 255, "frame top"},  {"EICASBezel", 0.02, 0.02, 255, "frame corner"},
};

TEST(EicasArt, BezelIsOpenInTheMiddle) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_EICAS_PACK, "EicasArt.log");
    const int t = display::FindTextureByName(0, "EICASBezel");
    const display::TextureRecord* rec = display::GetTextureRecord(0, t);
    ASSERT_TRUE(rec && !rec->texture.levels.empty());
    EXPECT_FLOAT_EQ(rec->sizeX, 1);
    EXPECT_FLOAT_EQ(rec->sizeY, 1);
    const gfx::MipLevel* level = gfx::LevelTexels(rec->texture, 0);
    for (const Look& l : kLooks) {
      const int x = std::clamp(int(l.x * level->width), 0, level->width - 1);
      const int y = std::clamp(int((1 - l.y) * level->height), 0, level->height - 1);
      EXPECT_EQ(int(gfx::Unpack(level->texels[std::size_t(y) * std::size_t(level->width) + std::size_t(x)]).a), l.alpha)
          << l.what;
    }
  });
}

}  // namespace
