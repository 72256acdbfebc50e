// The PFD's texture pack as its program reads it: every name there, the masks solid, ink in
// every rectangle the program cuts out, and the pieces drawn at their placements where the
// program's fixed positions and scroll steps expect them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/log.h"
#include "display/context.h"
#include "display/textures.h"
#include "testkit/testkit.h"
#include "tools/art/tests/loaded_pack.h"

namespace {

namespace gfx = platform::gfx;

struct Loaded : LoadedPack {
  Loaded() : LoadedPack(QEL_PFD_PACK, "PfdArt.log") {}
};

// Level 0 of a pack texture with its placement: lookups by texture coordinates or by the
// window point it covers when drawn at its placement moved by (dx, dy).
struct Tex {
  const gfx::MipLevel* level = nullptr;
  const display::TextureRecord* rec = nullptr;
  double dx = 0, dy = 0;

  int width() const { return level->width; }
  int height() const { return level->height; }
  gfx::Rgba8 At(int x, int y) const {
    return gfx::Unpack(level->texels[std::size_t(y) * std::size_t(level->width) + std::size_t(x)]);
  }
  gfx::Rgba8 AtUv(double u, double v) const {
    return At(std::clamp(int(u * width()), 0, width() - 1), std::clamp(int(v * height()), 0, height() - 1));
  }
  double U(double x) const { return 0.5 + (x - rec->translateX - dx) / rec->sizeX; }
  double V(double y) const { return 0.5 - (y - rec->translateY - dy) / rec->sizeY; }
  gfx::Rgba8 AtWindow(double x, double y) const { return AtUv(U(x), V(y)); }
  // Texels with alpha over half in a texture rectangle (u, width, v, height).
  int InkIn(double u, double w, double v, double h) const {
    int n = 0;
    for (int y = int(v * height()); y < int(std::ceil((v + h) * height())); ++y)
      for (int x = int(u * width()); x < int(std::ceil((u + w) * width())); ++x)
        n += y >= 0 && x >= 0 && y < height() && x < width() && At(x, y).a > 127;
    return n;
  }
  // The same round a window point, `half` window units either way.
  int InkNear(double x, double y, double half) const {
    const double u0 = U(x - half), u1 = U(x + half), v0 = V(y + half), v1 = V(y - half);
    return InkIn(u0, u1 - u0, v0, v1 - v0);
  }
};

Tex Find(const std::string& name, double dx = 0, double dy = 0) {
  const int t = display::FindTextureByName(0, name.c_str());
  const display::TextureRecord* rec = display::GetTextureRecord(0, t);
  if (t < 0 || !rec || rec->texture.levels.empty()) {
    ADD_FAILURE() << name << " is not in the pack";
    return {};
  }
  return {&rec->texture.levels[0], rec, dx, dy};
}

const char* const kNames[] = {"Horizon",
                              "HorizonText",
                              "HorizonStencil",
                              "EFISBezel",
                              "HorizonCorners",
                              "PFDCompass",
                              "PFDCompassA",
                              "PFDCompassB",
                              "HorizRef",
                              "SpeedTape",
                              "SpeedStencil",
                              "SpeedBox",
                              "SpeedNumbers",
                              "AltitudeTape",
                              "AltitudeBox",
                              "SpeedBoxStencil",
                              "AltitudeTapeStencil",
                              "AltBoxNumbers",
                              "AltitudeBoxStencil",
                              "CompassStencil",
                              "PFDParts",
                              "VSIStencil",
                              "BankScale",
                              "BankBack",
                              "BlackBox3",
                              "BlackBox4",
                              "VsiAndAnnun",
                              "BlackSpeedTop",
                              "BlackSpeedBottom",
                              "PFDPartsHalf",
                              "VsiAndAnnunHalf"};

const char* const kMasks[] = {"HorizonStencil",      "CompassStencil",     "SpeedStencil", "SpeedBoxStencil",
                              "AltitudeTapeStencil", "AltitudeBoxStencil", "VSIStencil"};

TEST(PfdArt, BothPacksHoldEveryTextureTheProgramLooksUp) {
  testkit::RunIsolated([] {
    Loaded pack;
    for (const char* name : kNames) EXPECT_GE(display::FindTextureByName(0, name), 0) << name;
    for (const char* colour : {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"})
      for (const char* size : {"Small", "Medium", "Large"})
        EXPECT_GE(display::FindTextureByName(0, (std::string("Font") + colour + size).c_str()), 0) << colour << size;
    EXPECT_EQ(display::GetDisplayContext(0).textureCount, 31 + 18);
    const std::string captain = testkit::ReadFile(QEL_PFD_PACK);
    EXPECT_FALSE(captain.empty());
    EXPECT_TRUE(captain == testkit::ReadFile(QEL_PFD_FO_PACK)) << "the two packs differ";
  });
}

// The renderer writes the stencil wherever a quad covers, alpha or not: each mask is a
// solid rectangle, and the horizon's may not be cut by a mask written after it.
TEST(PfdArt, MasksAreSolidRectanglesAndTheHorizonsStandsAlone) {
  testkit::RunIsolated([] {
    Loaded pack;
    for (const char* name : kMasks) {
      const Tex t = Find(name);
      if (!t.level) continue;
      int notOpaque = 0;
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) notOpaque += t.At(x, y).a != 255;
      EXPECT_EQ(notOpaque, 0) << name;
    }
    const auto box = [](const char* name) {
      const display::TextureRecord* r = display::GetTextureRecord(0, display::FindTextureByName(0, name));
      return std::array<double, 4>{r->translateX - r->sizeX / 2, r->translateX + r->sizeX / 2,
                                   r->translateY - r->sizeY / 2, r->translateY + r->sizeY / 2};
    };
    const auto horizon = box("HorizonStencil");
    for (const char* other : kMasks) {
      if (std::string(other) == "HorizonStencil") continue;
      const auto o = box(other);
      const bool apart = o[1] <= horizon[0] || o[0] >= horizon[1] || o[3] <= horizon[2] || o[2] >= horizon[3];
      EXPECT_TRUE(apart) << other << " overlaps the horizon mask";
    }
    // The drum windows lie inside the boxes' masks of the tapes they belong to.
    const auto speed = box("SpeedStencil"), speedBox = box("SpeedBoxStencil");
    EXPECT_TRUE(speedBox[0] > speed[0] && speedBox[1] < speed[1] && speedBox[2] > speed[2] && speedBox[3] < speed[3]);
  });
}

struct Rect {
  const char* texture;
  double u, w, v, h;
  const char* what;
};

// Every rectangle the program cuts out of a shared image, as it gives them (u, width, v,
// height), trend arrows at full length and at their shortest.
const Rect kRects[] = {
    {"PFDParts", 0.61, 0.08, 0.62, 0.09, "bank pointer"},
    {"PFDParts", 0.61, 0.08, 0.75, 0.035, "slip"},
    {"PFDParts", 0.56, 0.37, 0.044, 0.013, "director pitch bar"},
    {"PFDParts", 0.812, 0.015, 0.18, 0.5, "director roll bar"},
    {"PFDParts", 0.22, 0.19, 0.74, 0.074, "radio altitude box"},
    {"PFDParts", 0.85, 0.12, 0.59, 0.18, "speed bug"},
    {"PFDParts", 0.33, 0.035, 0.19, 0.37, "trend up"},
    {"PFDParts", 0.33, 0.035, 0.19, 0.37 * 0.18, "trend up, head"},
    {"PFDParts", 0.296, 0.035, 0.61 - 0.41, 0.41, "trend down"},
    {"PFDParts", 0.296, 0.035, 0.61 - 0.41 * 0.18, 0.41 * 0.18, "trend down, head"},
    {"PFDParts", 0.23, 0.06, 0.2, 0.07, "speed band mark"},
    {"PFDParts", 0.23, 0.06, 0.3, 0.12, "speed band end"},
    {"PFDParts", 0.623, 0.057, 0.57, 0.028, "speed reference mark"},
    {"PFDParts", 0.34, 0.12, 0.06, 0.038, "thousands bar"},
    {"PFDParts", 0.2, 0.162, 0.64, 0.071, "ground"},
    {"PFDParts", 0.407, 0.162, 0.64, 0.071, "ground mark"},
    {"PFDParts", 0.388, 0.162, 0.64, 0.071, "ground mark, second"},
    {"PFDParts", 0.84, 0.12, 0.2, 0.2, "altitude bug"},
    {"PFDParts", 0.105, 0.08, 0.035, 0.085, "minimums pointer"},
    {"PFDParts", 0.3, 0.08, 0.009, 0.038, "minimums line"},
    {"PFDParts", 0.225, 0.1, 0.145, 0.01, "vertical speed needle"},
    {"PFDParts", 0.6, 0.055, 0.4, 0.071, "altitude filler"},
    {"PFDParts", 0.705, 0.04, 0.5, 0.2, "heading pointer"},
    {"PFDParts", 0.468, 0.064, 0.066, 0.086, "heading index"},
    {"PFDParts", 0.868, 0.09, 0.108, 0.046, "heading bug"},
    {"PFDParts", 0.889, 0.047, 0.77, 0.06, "deviation dot"},
    {"PFDParts", 0.625, 0.047, 0.473, 0.06, "expanded localizer mark"},
    {"PFDParts", 0.635, 0.03, 0.21, 0.074, "localizer centre"},
    {"PFDParts", 0.623, 0.057, 0.113, 0.074, "deviation pointer"},
    {"PFDParts", 0.623, 0.057, 0.31, 0.028, "glideslope centre"},
    {"PFDParts", 0.05, 0.14, 0.145, 0.187, "AOA dial"},
    {"PFDParts", 0.18, 0.015, 0.44, 0.065, "flap mark"},
    {"PFDParts", 0.08, 0.075, 0.47, 0.011, "AOA needle"},
    {"HorizRef", 0.21, 0.58, 0.43, 0.16, "aircraft symbol"},
    {"HorizRef", 0.33, 0.34, 0.69, 0.23, "highlight box"},
    {"VsiAndAnnun", 0.16, 0.455, 0.856, 0.087, "annunciator panel"},
    {"VsiAndAnnunHalf", 0.44, 0.12, 0.19, 0.62, "vertical speed scale"},
};

TEST(PfdArt, EveryRectangleTheProgramCutsOutHasInk) {
  testkit::RunIsolated([] {
    Loaded pack;
    for (const Rect& r : kRects) {
      const Tex t = Find(r.texture);
      if (!t.level) continue;
      EXPECT_GT(t.InkIn(r.u, r.w, r.v, r.h), 0) << r.texture << " " << r.what;
    }
    // The half-size twins hold the same parts.
    for (const Rect& r : kRects) {
      const std::string twin = std::string(r.texture) == "PFDParts"          ? "PFDPartsHalf"
                               : std::string(r.texture) == "VsiAndAnnunHalf" ? "VsiAndAnnun"
                                                                             : "";
      if (twin.empty()) continue;
      const Tex t = Find(twin);
      if (!t.level) continue;
      EXPECT_GT(t.InkIn(r.u, r.w, r.v, r.h), 0) << twin << " " << r.what;
    }
  });
}

enum Look { Clear, Opaque, Black, White, Sky, Ground };

bool Matches(gfx::Rgba8 c, Look look) {
  switch (look) {
    case Clear:
      return c.a == 0;
    case Opaque:
      return c.a == 255;
    case Black:
      return c.a == 255 && std::max({c.r, c.g, c.b}) < 30;
    case White:
      return c.a > 200 && std::min({c.r, c.g, c.b}) > 200;
    case Sky:
      return c.a == 255 && c.b > 180 && c.b > c.r + 100 && c.g > c.r;
    case Ground:
      return c.a == 255 && c.r > 100 && c.r > c.g && c.g > c.b && c.b < 60;
  }
  return false;
}

struct Point {
  const char* texture;
  double dx, dy;  // how the program moves it from its placement
  double x, y;    // window point
  Look look;
  const char* what;
};

constexpr double kHx = 0.465, kHy = 0.51;  // horizon centre

// Pieces drawn at their placements where the program's fixed positions expect them.
const Point kPoints[] = {
    {"Horizon", 0.015, 0, kHx, kHy + 0.05, Sky, "sky above the centre"},
    {"Horizon", 0.015, 0, kHx, kHy + 0.7, Sky, "sky at the top"},
    {"Horizon", 0.015, 0, kHx, kHy - 0.05, Ground, "ground below the centre"},
    {"Horizon", 0.015, 0, kHx - 0.7, kHy - 0.7, Ground, "ground in the corner"},
    {"Horizon", 0.015, 0, kHx + 0.3, kHy, White, "horizon line"},
    {"BankBack", 0, 0, kHx, kHy, Clear, "ladder shows at the centre"},
    {"BankBack", 0, 0, kHx + 0.08, kHy + 0.12, Clear, "ladder shows up to 15 degrees"},
    {"BankBack", 0, 0, kHx, kHy + 0.2, Opaque, "ladder hidden under the bank scale"},
    {"BankBack", 0, 0, kHx, 0.3, Opaque, "ladder hidden at the bottom"},
    {"HorizonCorners", 0, 0, 0.2605, 0.2855, Black, "lower left corner"},
    {"HorizonCorners", 0, 0, 0.6695, 0.7415, Black, "upper right corner"},
    {"HorizonCorners", 0, 0, kHx, kHy, Clear, "centre"},
    {"HorizonCorners", 0, 0, 0.262, kHy, Clear, "left edge"},
    {"SpeedBox", 0.06, 0, 0.13, 0.51, Black, "under the tens"},
    {"SpeedBox", 0.06, 0, 0.152, 0.55, Black, "roller window"},
    {"SpeedBox", 0.06, 0, 0.06, 0.51, Clear, "left of the box"},
    {"AltitudeBox", -0.01, 0, 0.797, 0.51, Black, "under the thousands"},
    {"AltitudeBox", -0.01, 0, 0.8415, 0.54, Black, "roller window"},
    {"AltitudeBox", -0.01, 0, 0.70, 0.51, Clear, "left of the pointer"},
    {"EFISBezel", 0, 0, 0.5, 0.5, Clear, "opening"},
    {"EFISBezel", 0, 0, 0.05, 0.05, Clear, "opening's corner"},
    {"EFISBezel", 0, 0, 0.008, 0.5, Opaque, "frame"},
    {"EFISBezel", 0, 0, 0.5, 0.992, Opaque, "frame top"},
};

TEST(PfdArt, PiecesSitWhereTheProgramDrawsThem) {
  testkit::RunIsolated([] {
    Loaded pack;
    for (const Point& p : kPoints) {
      const Tex t = Find(p.texture, p.dx, p.dy);
      if (!t.level) continue;
      const gfx::Rgba8 c = t.AtWindow(p.x, p.y);
      EXPECT_TRUE(Matches(c, p.look)) << p.texture << " " << p.what << ": " << int(c.r) << "," << int(c.g) << ","
                                      << int(c.b) << "," << int(c.a);
    }
    // The bank scale's arc runs 0.215 about the horizon centre, where the pointer's tip
    // turns; inside it, where the pointer moves, the scale is clear.
    const Tex scale = Find("BankScale");
    ASSERT_TRUE(scale.level);
    for (double a = -55; a <= 55; a += 5) {
      const double r = a * std::numbers::pi / 180, s = std::sin(r), c = std::cos(r);
      EXPECT_GT(scale.InkNear(kHx + 0.215 * s, kHy + 0.215 * c, 0.001), 0) << "arc at " << a;
      EXPECT_EQ(scale.InkNear(kHx + 0.19 * s, kHy + 0.19 * c, 0.004), 0) << "inside the arc at " << a;
    }
  });
}

// The ladder is added by colour wherever the horizon left alpha: only its lines may carry
// colour, and they move with the horizon at 6.2 / 750 window heights a degree.
TEST(PfdArt, LadderIsBlackButForItsLinesEveryTwoAndAHalfDegrees) {
  testkit::RunIsolated([] {
    Loaded pack;
    const Tex ladder = Find("HorizonText", 0.015, 0);
    ASSERT_TRUE(ladder.level);
    int coloured = 0;
    for (int y = 0; y < ladder.height(); ++y)
      for (int x = 0; x < ladder.width(); ++x) {
        const gfx::Rgba8 c = ladder.At(x, y);
        coloured += std::max({c.r, c.g, c.b}) > c.a;
      }
    EXPECT_EQ(coloured, 0) << "texels with more colour than alpha";
    constexpr double kDegree = 6.2 / 750;
    for (int q = -32; q <= 32; ++q) {
      const double y = kHy + q * 2.5 * kDegree;
      EXPECT_EQ(ladder.InkNear(kHx + 0.01, y, 0.0005) > 0, q != 0) << "line at " << q * 2.5;
      EXPECT_EQ(ladder.InkNear(kHx + 0.01, y + 1.25 * kDegree, 0.0015), 0) << "between lines at " << q * 2.5;
    }
  });
}

// The box round a changed status word is drawn from "HorizRef" (0.33, 0.34, 0.69, 0.23) on a
// quad 0.21 w by 0.045 h about (0.454 w, 0.76 h); the word's glyphs are scale x 0.9 = 0.0243 h
// tall about 0.76 h. The box must stay off the attitude window below it and round the word.
TEST(PfdArt, StatusBoxSitsRoundTheWordAndAboveTheAttitudeWindow) {
  testkit::RunIsolated([] {
    Loaded pack;
    const Tex ref = Find("HorizRef");
    const Tex mask = Find("HorizonStencil");
    ASSERT_TRUE(ref.level && mask.level);
    constexpr double u0 = 0.33, uw = 0.34, v0 = 0.69, vh = 0.23;
    constexpr double kX = 0.454, kY = 0.76, kW = 0.21, kH = 0.045;
    constexpr double kCellBottom = kY - 0.027 * 0.9 / 2, kCellTop = kY + 0.027 * 0.9 / 2;
    const double attitudeTop = mask.rec->translateY + mask.rec->sizeY / 2;
    double lowest = 1, highest = 0;
    int inCell = 0;
    for (int y = int(v0 * ref.height()); y < int((v0 + vh) * ref.height()); ++y)
      for (int x = int(u0 * ref.width()); x < int((u0 + uw) * ref.width()); ++x) {
        if (ref.At(x, y).a == 0) continue;
        // The texel's window extent, y up.
        const double top = kY + kH * (0.5 - (y / double(ref.height()) - v0) / vh);
        const double bottom = top - kH / (vh * ref.height());
        const double wx = kX + kW * ((x + 0.5) / double(ref.width()) - u0 - uw / 2) / uw;
        lowest = std::min(lowest, bottom);
        highest = std::max(highest, top);
        inCell += ref.At(x, y).a > 127 && std::abs(wx - kX) < 0.09 && top > kCellBottom && bottom < kCellTop;
      }
    EXPECT_GT(lowest, attitudeTop + 1.0 / 600) << "the box reaches down to the attitude window";
    EXPECT_LT(lowest, kCellBottom) << "the box's lower line is not below the word";
    EXPECT_GT(highest, kCellTop) << "the box's upper line is not above the word";
    EXPECT_EQ(inCell, 0) << "box texels across the word";
    // The bank scale's zero index under it stays inside the window, apart from its top edge.
    const Tex scale = Find("BankScale");
    ASSERT_TRUE(scale.level);
    EXPECT_GT(scale.InkNear(kHx, attitudeTop - 0.008, 0.0045), 0) << "no zero index";
    EXPECT_EQ(scale.InkNear(kHx, attitudeTop - 0.0015, 0.0015), 0) << "the zero index reaches the window's top";
  });
}

// At level pitch the 20 degree lines, and in a 25 degree bank either way the 10 degree lines,
// show whole with their numbers: every texel of ink in their band of the ladder, turned and
// placed as the program draws it, falls where the horizon mask lets it through, where
// "BankBack" leaves the ladder's alpha and away from the corners of "HorizonCorners".
TEST(PfdArt, LadderNumbersShowWholeAtLevelPitchAndInA25DegreeBank) {
  testkit::RunIsolated([] {
    Loaded pack;
    const Tex ladder = Find("HorizonText", 0.015, 0);
    const Tex back = Find("BankBack");
    const Tex corners = Find("HorizonCorners");
    const Tex mask = Find("HorizonStencil");
    ASSERT_TRUE(ladder.level && back.level && corners.level && mask.level);
    const auto* m = mask.rec;
    const double left = m->translateX - m->sizeX / 2, right = m->translateX + m->sizeX / 2;
    const double bottom = m->translateY - m->sizeY / 2, top = m->translateY + m->sizeY / 2;
    constexpr double kDegree = 6.2 / 750;
    const struct { double pitch, bank; } cases[] = {{20, 0}, {-20, 0}, {10, 25}, {10, -25}, {-10, 25}, {-10, -25}};
    for (const auto& c : cases) {
      const double line = c.pitch * kDegree, a = c.bank * std::numbers::pi / 180;
      const double size = ladder.rec->sizeX;
      int leftLabel = 0, rightLabel = 0, hidden = 0;
      for (int y = 0; y < ladder.height(); ++y) {
        const double ly = size / 2 - (y + 0.5) / ladder.height() * size;
        if (std::abs(ly - line) > 0.012) continue;
        for (int x = 0; x < ladder.width(); ++x) {
          if (ladder.At(x, y).a <= 127) continue;
          const double lx = (x + 0.5) / ladder.width() * size - size / 2;
          leftLabel += lx < -0.07;
          rightLabel += lx > 0.07;
          const double wx = kHx + lx * std::cos(a) - ly * std::sin(a), wy = kHy + lx * std::sin(a) + ly * std::cos(a);
          const bool shows = wx > left && wx < right && wy > bottom && wy < top && back.AtWindow(wx, wy).a < 64 &&
                             corners.AtWindow(wx, wy).a < 64;
          hidden += !shows;
        }
      }
      EXPECT_GT(leftLabel, 0) << "no number left of the " << c.pitch << " degree line";
      EXPECT_GT(rightLabel, 0) << "no number right of the " << c.pitch << " degree line";
      EXPECT_EQ(hidden, 0) << "ink of the " << c.pitch << " degree line cut off in a " << c.bank << " degree bank";
    }
  });
}

// Tapes and rollers repeat at the program's scroll steps: ticks on the label rows, digits
// where the roller's shift brings them into the box.
TEST(PfdArt, TapesAndRollersFollowTheScrollSteps) {
  testkit::RunIsolated([] {
    Loaded pack;
    const Tex speed = Find("SpeedTape", 0.06, 0);
    ASSERT_TRUE(speed.level);
    EXPECT_NEAR(0.054 / speed.rec->sizeY, 0.05354, 1e-5) << "10 kt of scroll is one label step";
    const double speedLine = 0.245 + 5 * 0.05354;  // where the label of the speed itself is drawn
    for (int k = -6; k <= 6; ++k) {
      EXPECT_TRUE(Matches(speed.AtWindow(0.192, speedLine + k * 0.05354), White)) << "speed tick " << k;
      EXPECT_TRUE(Matches(speed.AtWindow(0.192, speedLine + (k + 0.5) * 0.05354), Opaque)) << "speed tape " << k;
      EXPECT_FALSE(Matches(speed.AtWindow(0.192, speedLine + (k + 0.5) * 0.05354), White)) << "speed gap " << k;
    }
    const Tex altitude = Find("AltitudeTape", 0, 0.058);
    ASSERT_TRUE(altitude.level);
    EXPECT_NEAR(0.072 / altitude.rec->sizeY, 0.08, 1e-5) << "100 ft of scroll is one row";
    for (int k = -4; k <= 4; ++k) {
      EXPECT_TRUE(Matches(altitude.AtWindow(0.728, 0.51 + k * 0.08), White)) << "altitude tick " << k;
      EXPECT_FALSE(Matches(altitude.AtWindow(0.728, 0.55 + k * 0.08), White)) << "altitude gap " << k;
    }
    const Tex ones = Find("SpeedNumbers", 0.06, 0);
    ASSERT_TRUE(ones.level);
    for (int k = -1; k <= 11; ++k) {
      EXPECT_GT(ones.InkNear(0.152, 0.5125 + k * 0.036, 0.006), 0) << "speed digit " << k;
      if (k == 11) continue;
      EXPECT_EQ(ones.InkNear(0.152, 0.5125 + (k + 0.5) * 0.036, 0.003), 0) << "after digit " << k;
    }
    const Tex tens = Find("AltBoxNumbers");
    ASSERT_TRUE(tens.level);
    for (int k = -2; k <= 8; ++k) {
      EXPECT_GT(tens.InkNear(0.8415, 0.508 + k * 0.0246, 0.004), 0) << "altitude digits " << k;
      if (k == 8) continue;
      EXPECT_EQ(tens.InkNear(0.8415, 0.508 + (k + 0.5) * 0.0246, 0.002), 0) << "after digits " << k;
    }
  });
}

// The cards turn 1.3 degrees per degree of heading about the point 0.35 below the heading
// bug's place: a tick every 10 degrees at the rim, "A" round north and "B" round south.
TEST(PfdArt, CompassCardsMarkEveryTenDegreesOfTheExpandedArc) {
  testkit::RunIsolated([] {
    Loaded pack;
    for (const auto& [name, middle] : {std::pair{"PFDCompassA", 0}, std::pair{"PFDCompassB", 180}}) {
      const Tex card = Find(name, 0.016, 0);
      if (!card.level) continue;
      // The program draws the card 0.7 h across per unit of pack size.
      const double k = 0.7;
      const auto at = [&](double offset, double r) {
        const double a = 1.3 * offset * std::numbers::pi / 180;
        return card.AtUv(0.5 + r * std::sin(a) / (card.rec->sizeX * k), 0.5 - r * std::cos(a) / (card.rec->sizeY * k));
      };
      for (int offset = -130; offset <= 130; offset += 10) {
        EXPECT_TRUE(Matches(at(offset, 0.33), White)) << name << " tick at " << middle + offset;
        EXPECT_FALSE(Matches(at(offset + 2.5, 0.333), White)) << name << " between ticks at " << middle + offset;
        EXPECT_EQ(at(offset, 0.2).a, 255) << name << " card at " << middle + offset;
      }
    }
  });
}

}  // namespace
