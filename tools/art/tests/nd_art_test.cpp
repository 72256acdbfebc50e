// The navigation display's texture pack as its program reads it: every name it looks up,
// ink in every symbol cell the pages draw and a clear margin round it, the roses round and
// turning the right way once drawn through the renderer as the pages draw them, the bezel
// open in the middle, the stencil under all of its opening, and the compass mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "display/geometry.h"
#include "navigation/parts.h"
#include "navigation/texture_set.h"
#include "tools/art/tests/loaded_pack.h"
#include "tools/art/tests/nd_scene.h"
#include "tools/art/tests/part_ink.h"

namespace {

namespace gfx = platform::gfx;
namespace cells = navigation::cells;
using ndscene::Scene;

TEST(NdArt, BothPacksHoldEveryTextureTheProgramLooksUp) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_ND_PACK, "NdArt.log");
    navigation::NavTextures t;
    EXPECT_EQ(navigation::InitTextureIndexes(t, [](const char* n) { return display::FindTextureByName(0, n); }), 0);
    for (const char* colour : {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"})
      for (const char* size : {"Small", "Medium", "Large"})
        EXPECT_GE(display::FindTextureByName(0, (std::string("Font") + colour + size).c_str()), 0) << colour << size;
    EXPECT_EQ(display::GetDisplayContext(0).textureCount, 16 + 18);
    const std::string captain = testkit::ReadFile(QEL_ND_PACK);
    EXPECT_FALSE(captain.empty());
    EXPECT_TRUE(captain == testkit::ReadFile(QEL_ND_FO_PACK)) << "the two packs differ";
  });
}

// Level 0 of a pack texture.
struct Tex {
  const gfx::MipLevel* level = nullptr;
  const display::TextureRecord* rec = nullptr;
  int width() const { return level->width; }
  int height() const { return level->height; }
  gfx::Rgba8 At(int x, int y) const {
    return gfx::Unpack(level->texels[std::size_t(y) * std::size_t(level->width) + std::size_t(x)]);
  }
  // Where the texel lands when the texture is drawn at its placement moved by (dx, dy).
  double WindowX(int x, double dx = 0) const { return rec->translateX + dx + ((x + 0.5) / width() - 0.5) * rec->sizeX; }
  double WindowY(int y) const { return rec->translateY + (0.5 - (y + 0.5) / height()) * rec->sizeY; }
  gfx::Rgba8 AtWindow(double x, double y) const {
    const double u = 0.5 + (x - rec->translateX) / rec->sizeX, v = 0.5 - (y - rec->translateY) / rec->sizeY;
    return At(std::clamp(int(u * width()), 0, width() - 1), std::clamp(int(v * height()), 0, height() - 1));
  }
};

Tex Find(const char* name) {
  const int t = display::FindTextureByName(0, name);
  const display::TextureRecord* rec = display::GetTextureRecord(0, t);
  if (t < 0 || !rec || rec->texture.levels.empty()) {
    ADD_FAILURE() << name << " is not in the pack";
    return {};
  }
  return {gfx::LevelTexels(rec->texture, 0), rec};
}

struct NamedCell {
  const char* texture;
  cells::Cell cell;
  const char* what;
};

// Every cell the map and radio pages draw.
const NamedCell kCells[] = {
    {"Parts", cells::kHeadingLine, "heading line"},
    {"Parts", cells::kHeadingMarker, "heading marker"},
    {"Parts", cells::kAircraft, "aircraft"},
    {"Parts", cells::kAircraftCentred, "centred aircraft"},
    {"Parts", cells::kLubber, "lubber"},
    {"Parts", cells::kNorthMark, "north mark"},
    {"PartsHalf", cells::kVortac, "VORTAC"},
    {"PartsHalf", cells::kNdb, "NDB"},
    {"PartsHalf", cells::kDme, "DME"},
    {"PartsHalf", cells::kStation, "station"},
    {"PartsHalf", cells::kWaypoint, "waypoint"},
    {"PartsHalf", cells::kRunway, "runway"},
    {"PartsHalf", cells::kTunedStation, "tuned station"},
    {"Parts", cells::kPointer1Head, "pointer 1 head"},
    {"Parts", cells::kPointer1Tail, "pointer 1 tail"},
    {"Parts", cells::kPointer2Head, "pointer 2 head"},
    {"Parts", cells::kPointer2Tail, "pointer 2 tail"},
    {"Parts", cells::kGlideslopeDot, "glide-slope dot"},
    {"Parts", cells::kGlideslopeBar, "glide-slope middle bar"},
    {"Parts", cells::kGlideslopePointer, "glide-slope pointer"},
};

// And those the route, traffic and standby drawing and the course lines cut out of "Parts".
const NamedCell kLaterCells[] = {
    {"Parts", {0.54f, 0.578f, 0.066f, 0.077f}, "active route point"},
    {"Parts", {0.54f, 0.71f, 0.066f, 0.077f}, "route point"},
    {"Parts", cells::kCourseLine, "course line"},
    {"Parts", {0.453f, 0.18f, 0.07f, 0.086f}, "other traffic"},
    {"Parts", {0.453f, 0.056f, 0.07f, 0.086f}, "proximate traffic"},
    {"Parts", {0.453f, 0.305f, 0.07f, 0.086f}, "traffic advisory"},
    {"Parts", {0.453f, 0.43f, 0.07f, 0.086f}, "resolution advisory"},
    {"Parts", {0.453f, 0.545f, 0.07f, 0.086f}, "climb arrow"},
    {"Parts", {0.453f, 0.747f, 0.07f, 0.086f}, "descent arrow"},
    {"Parts", {0.036f, 0.08f, 0.1f, 0.4f}, "needle 1"},
    {"Parts", {0.112f, 0.086f, 0.1f, 0.48f}, "needle 2"},
    {"Parts", {0.332f, 0.62f, 0.07f, 0.357f}, "flag 1"},
    {"Parts", {0.165f, 0.62f, 0.07f, 0.357f}, "flag 2"},
    {"Parts", {0.046f, 0.78f, 0.08f, 0.16f}, "right knob"},
    {"Parts", {0.046f, 0.58f, 0.08f, 0.16f}, "left knob"},
    {"Parts", {0.545f, 0.855f, 0.063f, 0.085f}, "centre cap"},
};

bool Overlap(const cells::Cell& a, const cells::Cell& b) {
  return a.u < b.u + b.w && b.u < a.u + a.w && a.v < b.v + b.h && b.v < a.v + a.h;
}

// Ink inside each cell, and none in its outer two texels: the renderer filters across the
// cell's edge, and the neighbouring cells must not bleed in. The map's cells keep clear of
// each other and of the cells later drawing takes.
TEST(NdArt, EveryCellThePagesDrawHasInkAndAClearMargin) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_ND_PACK, "NdArt.log");
    std::vector<NamedCell> all(std::begin(kCells), std::end(kCells));
    all.insert(all.end(), std::begin(kLaterCells), std::end(kLaterCells));
    for (const NamedCell& c : all) {
      const Tex t = Find(c.texture);
      if (!t.level) continue;
      const PartInk p = InkOf(*t.level, c.cell.u, c.cell.w, c.cell.v, c.cell.h);
      EXPECT_GT(p.ink, 20) << c.what;
      EXPECT_EQ(p.margin, 0) << c.what << ": ink at the cell's edge";
    }
    for (const NamedCell& a : kCells)
      for (const NamedCell& b : kCells)
        if (&a < &b && std::string(a.texture) == b.texture) {
          EXPECT_FALSE(Overlap(a.cell, b.cell)) << a.what << " and " << b.what;
        }
    for (const NamedCell& a : kCells)
      for (const cells::Cell& r : cells::kReserved)
        if (std::string(a.texture) == "Parts") {
          EXPECT_FALSE(Overlap(a.cell, r)) << a.what << " in a reserved cell";
        }
  });
}

struct Rose {
  const char* name;
  double x, y;       // centre
  double w, h;       // drawn size; 0: the pack's
  double radius;     // of the circle, in window heights
  double five, ten;  // tick lengths
};

const Rose kRoses[] = {
    {"PFDCompass", 0.515, 0.243, 0, 0, 0.62, 0.013, 0.025},
    {"FullCompass", 0.515, 0.45, 0.87, 0.655, 0.29, 0.011, 0.02},
    {"FullMapCompass", 0.515, 0.45, 0.87, 0.655, 0.29, 0.011, 0.02},
};

// Each rose drawn at 600 x 600 as the pages draw it (scaled, turned by the heading, moved
// to its centre) shows its circle at the same radius all round, a long tick every 10
// degrees where the heading puts it, short ones between, and nothing beyond.
TEST(NdArt, RosesAreRoundAndTurnWithTheHeading) {
  testkit::RunIsolated([] {
    constexpr int kSize = 600;
    Scene s(kSize);
    for (const Rose& r : kRoses)
      for (double heading : {0.0, 37.0, 90.0, 211.5}) {
        s.Clear();
        s.Turned(r.name, heading, r.x, r.y, r.w, r.h);
        // Only where the window shows the rose: the expanded one runs off its sides.
        const auto inside = [&](double a, double d) {
          const double x = r.x + d * std::sin(a), y = r.y + d * std::cos(a);
          return x > 0.01 && x < 0.99 && y > 0.01 && y < 0.99;
        };
        int circle = 0, ticks = 0, tens = 0, checked = 0;
        for (int mark = 0; mark < 360; mark += 5) {
          // Screen angle, clockwise from the top, of this heading's mark.
          const double a = (mark - heading) * std::numbers::pi / 180;
          const double between = a + 2.5 * std::numbers::pi / 180;
          if (!inside(a, r.radius + r.ten + 0.01) || !inside(between, r.radius + r.ten + 0.01)) continue;
          ++checked;
          const std::string at =
              std::string(r.name) + " heading " + std::to_string(heading) + " mark " + std::to_string(mark);
          circle += s.WhiteNear(r.x, r.y, between, r.radius);
          EXPECT_TRUE(s.WhiteNear(r.x, r.y, between, r.radius)) << at << ": no circle";
          EXPECT_TRUE(s.DarkNear(r.x, r.y, between, r.radius + 0.008)) << at << ": ink between the ticks";
          EXPECT_TRUE(s.DarkNear(r.x, r.y, a, r.radius + r.ten + 0.008)) << at << ": ink beyond the ticks";
          EXPECT_TRUE(s.WhiteNear(r.x, r.y, a, r.radius + r.five * 0.6)) << at << ": no tick";
          const double longTick = r.radius + (r.five + r.ten) / 2 + 0.002;
          tens += mark % 10 == 0;
          if (mark % 10 == 0)
            ticks += s.WhiteNear(r.x, r.y, a, longTick);
          else
            EXPECT_TRUE(s.DarkNear(r.x, r.y, a, longTick)) << at << ": the short tick is long";
        }
        EXPECT_GT(checked, 10) << r.name;
        EXPECT_EQ(circle, checked) << r.name;
        EXPECT_EQ(ticks, tens) << r.name << " heading " << heading << ": long ticks missing";
      }
  });
}

struct Look {
  const char* texture;
  double x, y;
  int alpha;
  bool black;
  const char* what;
};

const Look kLooks[] = {
    {"NDBezel", 0.5, 0.5, 0, false, "opening"},
    {"NDBezel", 0.06, 0.5, 0, false, "opening's left edge"},
    {"NDBezel", 0.5, 0.955, 0, false, "opening's top"},
    {"NDBezel", 0.01, 0.5, 255, false, "frame left"},
    {"NDBezel", 0.5, 0.985, 255, false, "frame top"},
    {"NDBezel", 0.045, 0.045, 255, false, "frame corner"},
    {"BlackBezel", 0.5, 0.5, 0, false, "opening"},
    {"BlackBezel", 0.01, 0.5, 255, true, "frame left"},
    {"BlackBezel", 0.5, 0.985, 255, true, "frame top"},
    {"BlackBezel", 0.045, 0.045, 255, true, "frame corner"},
    // The mask: open inside the rose and under the aircraft, black round it and along
    // the text rows at the top.
    {"CompassMask", 0.515, 0.243, 0, false, "aircraft"},
    {"CompassMask", 0.515, 0.84, 0, false, "inside the top of the rose"},
    {"CompassMask", 0.515, 0.14, 0, false, "below the aircraft"},
    {"CompassMask", 0.08, 0.45, 0, false, "left inside the rose"},
    {"CompassMask", 0.95, 0.45, 0, false, "right inside the rose"},
    {"CompassMask", 0.515, 0.88, 255, true, "beyond the top of the rose"},
    {"CompassMask", 0.44, 0.92, 255, true, "heading box"},
    {"CompassMask", 0.3, 0.92, 255, true, "speeds"},
    {"CompassMask", 0.1, 0.895, 255, true, "wind"},
    {"CompassMask", 0.1, 0.15, 255, true, "lower left corner"},
    {"CompassMask", 0.9, 0.15, 255, true, "lower right corner"},
};

TEST(NdArt, BezelAndMaskLieWhereThePagesNeedThem) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_ND_PACK, "NdArt.log");
    for (const Look& l : kLooks) {
      const Tex t = Find(l.texture);
      if (!t.level) continue;
      const gfx::Rgba8 c = t.AtWindow(l.x, l.y);
      EXPECT_EQ(int(c.a), l.alpha) << l.texture << " " << l.what;
      // The frame is dark grey, its twin black.
      if (c.a == 255) {
        EXPECT_EQ(std::max({c.r, c.g, c.b}) < 10, l.black) << l.texture << " " << l.what;
      }
    }
    // The mask's edge is the rose's circle.
    const Tex mask = Find("CompassMask");
    ASSERT_TRUE(mask.level);
    for (double deg = -60; deg <= 60; deg += 10) {
      const double a = deg * std::numbers::pi / 180;
      const auto at = [&](double d) { return mask.AtWindow(0.515 + d * std::sin(a), 0.243 + d * std::cos(a)).a; };
      if (std::abs(0.63 * std::sin(a)) > 0.48) continue;  // off the window's side
      EXPECT_EQ(at(0.61), 0) << deg;
      EXPECT_EQ(at(0.63), 255) << deg;
    }
  });
}

// The renderer writes the stencil wherever the quad lands, whatever its alpha: the quad,
// drawn where the program puts it, must reach under every texel the bezel leaves open.
TEST(NdArt, StencilCoversTheWholeFaceInsideTheBezel) {
  testkit::RunIsolated([] {
    LoadedPack pack(QEL_ND_PACK, "NdArt.log");
    const Tex stencil = Find("Stencil"), bezel = Find("NDBezel");
    ASSERT_TRUE(stencil.level && bezel.level);
    const auto* s = stencil.rec;
    const double left = s->translateX - 0.014 - s->sizeX / 2, right = left + s->sizeX;
    const double bottom = s->translateY - s->sizeY / 2, top = bottom + s->sizeY;
    int open = 0, uncovered = 0;
    for (int y = 0; y < bezel.height(); ++y)
      for (int x = 0; x < bezel.width(); ++x) {
        const double wx = bezel.WindowX(x), wy = bezel.WindowY(y);
        // The frame's outer corners are rounded off: nothing is drawn there.
        const bool corner = std::min(wx, 1 - wx) < 0.032 && std::min(wy, 1 - wy) < 0.032;
        if (bezel.At(x, y).a == 255 || corner) continue;
        ++open;
        uncovered += wx < left || wx > right || wy < bottom || wy > top;
      }
    EXPECT_GT(open, bezel.width() * bezel.height() / 2);
    EXPECT_EQ(uncovered, 0);
    // It stops under the frame: the pages draw nothing outside the window's face.
    EXPECT_GT(left, 0.0);
    EXPECT_LT(right, 1.0);
    for (int y = 0; y < stencil.height(); ++y)
      for (int x = 0; x < stencil.width(); ++x) ASSERT_EQ(stencil.At(x, y).a, 255);
  });
}

// The standby card and its border ring, drawn at their size factors times the window's
// stretch and turned, are round: each edge at one radius all round.
TEST(NdArt, StandbyCardAndBorderAreRound) {
  testkit::RunIsolated([] {
    constexpr int kSize = 350;
    Scene s(kSize);
    const gfx::Rgba8 backdrop{0, 0, 255, 255};  // the card and the border hide it
    for (double heading : {0.0, 45.0, 123.0}) {
      s.Clear(backdrop);
      s.Turned("StbyCompass", heading, 0.5, 0.52, 0.87, 0.67, true);
      s.Turned("StbyBorder", 0, 0.5, 0.52, 1.66, 1.24, true);
      for (double deg = 0; deg < 360; deg += 22.5) {
        const double a = deg * std::numbers::pi / 180;
        const auto at = [&](double d) { return s.Pixel(0.5 + d * std::sin(a), 0.52 + d * std::cos(a)); };
        EXPECT_LT(std::max({at(0.2).r, at(0.2).g, at(0.2).b}), 15) << "card's face at " << deg;
        EXPECT_NE(at(0.38).b, 255) << "border at " << deg;
        EXPECT_EQ(at(0.44).b, 255) << "outside the border at " << deg;
      }
    }
  });
}

}  // namespace
