// The standby window: the masks each layout writes, where layout 1 puts its four
// instruments and layout 2 its large attitude, the standby's own filters, the guards
// against what the network may send, then both layouts drawn with the real pack and read
// back.
#include "pfd/standby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "pfd/tests/box_reader.h"
#include "pfd/tests/ladder_ink.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

namespace gfx = platform::gfx;
using display::kGreen;
using display::kWhite;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kW = 350, kH = 350;

// Texture indexes a picture names; the numbers mean nothing but differ.
PfdTextures Textures() {
  PfdTextures t;
  int next = 1;
  for (const TextureName& n : kTextureNames) t.*n.slot = next++;
  return t;
}

// Every texture placed at (0.4, 0.6) with size (0.2, 0.1), so that a sprite's size and place
// tell the scale and shift it was drawn with.
PackPlace Placed(int) { return {0.4f, 0.6f, 0.2f, 0.1f}; }

const Sprite* FindSprite(const std::vector<StandbyLayer>& layers, int texture, int* stencil = nullptr) {
  for (const StandbyLayer& l : layers)
    for (const Sprite& s : l.sprites)
      if (s.texture == texture) {
        if (stencil) *stencil = l.stencil;
        return &s;
      }
  return nullptr;
}

const Text* FindText(const std::vector<StandbyLayer>& layers, const std::string& text, float scale) {
  for (const StandbyLayer& l : layers)
    for (const Text& t : l.texts)
      if (t.text == text && t.scale == scale) return &t;
  return nullptr;
}

TEST(StandbyMasks, EachLayoutWritesItsShapesAtItsScalesOnce) {
  const PfdTextures t = Textures();
  struct Mask {
    int reference;
    int PfdTextures::*slot;
    float scaleX, scaleY, x, y;  // x, y as fractions of the window
  };
  // The pack places each at (0.4, 0.6): the horizon's shifted 0.015 w right, the compass's
  // 0.016 w, the speed tape's placed at 0.14 w, the altitude tape's 0.06 w like its tape;
  // the roller windows round the rollers (0.19 w, 0.505 h and 0.9 w, 0.507 h).
  const Mask group[] = {
      {8, &PfdTextures::horizonStencil, 1.26f, 1.5f, 0.415f, 0.6f},
      {13, &PfdTextures::compassStencil, 1.148f, 1.7f, 0.416f, 0.6f},
      {9, &PfdTextures::speedStencil, 1.7f, 1.7f, 0.14f, 0.6f},
      {10, &PfdTextures::speedBoxStencil, 1.7f, 1.7f, 0.19f, 0.505f},
      {11, &PfdTextures::altitudeTapeStencil, 1.7f, 1.7f, 0.46f, 0.6f},
      {12, &PfdTextures::altitudeBoxStencil, 1.7f, 1.7f, 0.9f, 0.507f},
  };
  const Mask large[] = {{14, &PfdTextures::horizonStencil, 2.35f, 2.35f, 0.415f, 0.6f}};
  const auto check = [&](StandbyLayout layout, std::span<const Mask> want) {
    const std::vector<StandbyLayer> got = ComposeStandbyMasks(layout, t, Placed, kW, kH);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].reference);
      EXPECT_EQ(got[i].stencil, want[i].reference);
      ASSERT_EQ(got[i].sprites.size(), 1u);
      const Sprite& s = got[i].sprites[0];
      EXPECT_EQ(s.texture, t.*want[i].slot);
      EXPECT_NEAR(s.sizeX, 0.2 * kW * want[i].scaleX, 1e-3);
      EXPECT_NEAR(s.sizeY, 0.1 * kH * want[i].scaleY, 1e-3);
      EXPECT_NEAR(s.x, want[i].x * kW, 1e-3);
      EXPECT_NEAR(s.y, want[i].y * kH, 1e-3);
    }
  };
  check(kStandbyGroup, group);
  check(kStandbyAttitude, large);
  EXPECT_TRUE(ComposeStandbyMasks(kStandbyNone, t, Placed, kW, kH).empty());
}

StandbyInputs Flying() {
  StandbyInputs in;
  in.attitude.linkConnected = true;
  in.attitude.interfaceConnected = in.attitude.simConnected = 1;
  in.attitude.autopilot = 1;
  in.attitude.bank = 20;
  in.attitude.pitch = 5;
  in.altitude.altitude = 5000;
  in.altitude.radioAltitude = 1200;
  in.altitude.altimeterInHg = 29.92;
  in.speed.airspeed = 250;
  in.heading.heading = 10;
  in.heading.selectedHeading = 80;
  return in;
}

TEST(StandbyGroup, FourInstrumentsWhereTheLayoutPutsThem) {
  const PfdTextures t = Textures();
  StandbyState s;
  const StandbyInputs in = Flying();
  StepStandby(s, in, {}, 0, 0);  // at 0 frames a second the filters reach their targets
  const std::vector<StandbyLayer> pic = ComposeStandby(kStandbyGroup, s, in, t, Placed, kW, kH, false);

  // Horizon: 1.5 times its size about (0.503 w, 0.5 h), turned by -bank, the pitch
  // displacement 6.2 x pitch moving it h / 500 a unit (as far as its ladder reads) across
  // itself (along the turned vertical).
  int stencil = 0;
  const Sprite* horizon = FindSprite(pic, t.horizon, &stencil);
  ASSERT_TRUE(horizon);
  EXPECT_EQ(stencil, 8);
  const double push = 5 * 6.2 * kH / 500, turn = -20 * std::numbers::pi / 180;
  EXPECT_NEAR(horizon->degrees, -20, 1e-4);
  EXPECT_NEAR(horizon->sizeX, 0.2 * kW * 1.5, 1e-3);
  EXPECT_NEAR(horizon->x, 0.503 * kW - std::sin(turn) * push, 1e-3);
  EXPECT_NEAR(horizon->y, 0.5 * kH + std::cos(turn) * push, 1e-3);
  // The bank scale 1.5 x 1.7 times its size at (0.505 w, 0.7 h), and a second copy.
  const Sprite* scale = FindSprite(pic, t.bankScale);
  ASSERT_TRUE(scale);
  EXPECT_NEAR(scale->sizeX, 0.2 * kW * 1.5, 1e-3);
  EXPECT_NEAR(scale->sizeY, 0.1 * kH * 1.7, 1e-3);
  EXPECT_NEAR(scale->x, 0.505 * kW, 1e-3);
  EXPECT_NEAR(scale->y, 0.7 * kH, 1e-3);

  struct Want {
    const char* text;
    float scale, x, y;
    int code;
  };
  // The status word 0.08 w right of its main place at 0.883 h; the altitude 5000 on the
  // box row at 0.507 h: "5" thousands at 0.814 w and "0" hundreds at 0.85 w;
  // the radio altitude and baro setting at 0.26 h; the tens of 250 kt at (0.156 w,
  // 0.505 h); "MAG" and the selected heading under the card.
  const Want texts[] = {
      {"A/P", 0.04f, 0.485f + 0.08f, 0.883f, -kGreen},
      {" 5", 0.048f, 0.814f, 0.507f, kWhite},
      {"0", 0.048f, 0.85f, 0.507f, kWhite},
      {"1200", 0.042f, 0.388f, 0.26f, kGreen},
      {"29.92", 0.042f, 0.708f, 0.26f, kGreen},
      {" 25", 0.047f, 0.156f, 0.505f, kWhite},
      {"MAG", 0.035f, 0.626f, 0.09f, kGreen},
      {"080H", 0.039f, 0.466f, 0.09f, kGreen},
  };
  for (const Want& w : texts) {
    SCOPED_TRACE(w.text);
    const Text* got = FindText(pic, w.text, w.scale);
    ASSERT_TRUE(got);
    EXPECT_FLOAT_EQ(got->scale, w.scale);
    EXPECT_NEAR(got->x, w.x * kW, 1e-3);
    EXPECT_NEAR(got->y, w.y * kH, 1e-3);
    EXPECT_EQ(got->code, w.code);
  }
  // The tape's labels: 200-ft rows 0.22 h apart right-aligned at 0.925 w, thousands 0.09 w
  // further left at scale 0.045; 5200 one row pair above the box, shown up to 0.96 h.
  const Text* hundreds = FindText(pic, "  200", 0.038f);
  const Text* thousands = FindText(pic, " 5", 0.045f);
  ASSERT_TRUE(hundreds && thousands);
  EXPECT_NEAR(hundreds->x, 0.925 * kW, 1e-3);
  EXPECT_NEAR(hundreds->y, (0.507 + 0.22) * kH, 1e-3);
  EXPECT_NEAR(thousands->x, (0.925 - 0.09) * kW, 1e-3);
  // Speed labels every 20 kt, 0.0908 h apart, right-aligned at 0.16 w at scale 0.042.
  const Text* speed = FindText(pic, "  260", 0.042f);
  ASSERT_TRUE(speed);
  EXPECT_NEAR(speed->x, 0.16 * kW, 1e-3);
  EXPECT_NEAR(speed->y, (0.036 - 0.0908 + 7 * 0.0908) * kH, 1e-3);

  // The card 1.7 times its size about (0.501 w, -0.35 h) inside the compass mask; the
  // roller of the ones at 0.19 w inside the speed box's mask; the bezel always last.
  const Sprite* card = FindSprite(pic, t.compassA, &stencil);
  ASSERT_TRUE(card);
  EXPECT_EQ(stencil, 13);
  EXPECT_NEAR(card->x, 0.501 * kW, 1e-3);
  EXPECT_NEAR(card->y, -0.35 * kH, 1e-3);
  const Sprite* ones = FindSprite(pic, t.speedNumbers, &stencil);
  ASSERT_TRUE(ones);
  EXPECT_EQ(stencil, 10);
  EXPECT_NEAR(ones->x, 0.19 * kW, 1e-3);
  EXPECT_NEAR(ones->y, 0.837 * kH, 1e-3);  // 250 kt: the roller not turned
  ASSERT_FALSE(pic.empty());
  ASSERT_EQ(pic.back().sprites.size(), 1u);
  EXPECT_EQ(pic.back().sprites[0].texture, t.bezel);
}

TEST(StandbyAttitude, LargeHorizonAndSymbolWithoutStatusWord) {
  const PfdTextures t = Textures();
  StandbyState s;
  const StandbyInputs in = Flying();
  StepStandby(s, in, {}, 0, 0);
  for (bool bezel : {false, true}) {
    const std::vector<StandbyLayer> pic = ComposeStandby(kStandbyAttitude, s, in, t, Placed, kW, kH, bezel);
    int stencil = 0;
    const Sprite* horizon = FindSprite(pic, t.horizon, &stencil);
    ASSERT_TRUE(horizon);
    EXPECT_EQ(stencil, 14);
    const double push = 5 * 6.2 * kH / 375, turn = -20 * std::numbers::pi / 180;
    EXPECT_NEAR(horizon->sizeX, 0.2 * kW * 2, 1e-3);
    EXPECT_NEAR(horizon->x, 0.503 * kW - std::sin(turn) * push, 1e-3);
    EXPECT_NEAR(horizon->y, 0.5 * kH + std::cos(turn) * push, 1e-3);
    const Sprite* symbol = FindSprite(pic, t.horizRef);
    ASSERT_TRUE(symbol);
    EXPECT_NEAR(symbol->sizeX, 0.2 * kW * 1.8, 1e-3);
    EXPECT_NEAR(symbol->sizeY, 0.1 * kH * 1.9, 1e-3);
    EXPECT_NEAR(symbol->x, 0.505 * kW, 1e-3);
    EXPECT_NEAR(symbol->y, 0.49 * kH, 1e-3);
    for (const StandbyLayer& l : pic) EXPECT_TRUE(l.texts.empty()) << "no status word, no tapes";
    EXPECT_FALSE(FindSprite(pic, t.speedTape) || FindSprite(pic, t.altitudeTape) || FindSprite(pic, t.compassA));
    EXPECT_EQ(FindSprite(pic, t.bezel) != nullptr, bezel);
  }
}

// The standby keeps filters of its own: the main window's move once a main frame.
TEST(StandbyFilters, OwnStateFollowsAtTheMainWindowsRate) {
  StandbyState s;
  StandbyInputs in = Flying();
  StepStandby(s, in, {}, 3, 0);  // a quarter of the way at 3 frames a second
  EXPECT_NEAR(s.attitude.bank, -20 / 4.0, 1e-9);
  EXPECT_NEAR(s.attitude.pitch, 5 * 6.2 / 4, 1e-9);
  EXPECT_NEAR(s.altitude.tape, 5000 / 4.0, 1e-9);
  EXPECT_NEAR(s.speed.speed, 250 / 4.0, 1e-9);
  // The autoland flag as the main attitude takes it, from the published ILS flags.
  in.attitude.approachHold = 1;
  in.attitude.heightAboveGround = 800;
  StepStandby(s, in, {true, true}, 3, 0);
  EXPECT_TRUE(s.attitude.autoland);
  StepStandby(s, in, {true, false}, 3, 0);
  EXPECT_FALSE(s.attitude.autoland);
}

TEST(StandbyInputsFromTheNetwork, NumbersThatAreNoneOrHugeLeaveEveryPlaceFinite) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    const PfdTextures t = Textures();
    for (double bad : {kNaN, kInf, -kInf, 1e300, -1e300}) {
      SCOPED_TRACE(bad);
      for (int index :
           {common::VarBank, common::VarPitch, common::VarAltitude, common::VarIndicatedAirspeed, common::VarHeading,
            common::VarMcpHeading, common::VarRadioAltitude, common::VarAltimeterSetting})
        common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = bad;
      const StandbyInputs in{ReadAttitudeInputs(), ReadAltitudeInputs(kCaptain), ReadSpeedInputs(),
                             ReadHeadingInputs()};
      StandbyState s;
      for (int frame = 0; frame < 3; ++frame) StepStandby(s, in, {}, 20, frame);
      for (StandbyLayout layout : {kStandbyGroup, kStandbyAttitude})
        for (const StandbyLayer& l : ComposeStandby(layout, s, in, t, Placed, kW, kH, true)) {
          for (const Sprite& sprite : l.sprites)
            EXPECT_TRUE(std::isfinite(sprite.x) && std::isfinite(sprite.y) && std::isfinite(sprite.degrees));
          for (const Text& text : l.texts) {
            EXPECT_TRUE(std::isfinite(text.x) && std::isfinite(text.y));
            EXPECT_LE(text.text.size(), 8u) << text.text;
          }
        }
    }
  });
}

// ---------------------------------------------------------------------------------------
// Both layouts drawn with the real pack, 350 x 350, and read back.

enum class Colour { Sky, Ground, Tape, Card, Green, White, Black, Other };

Colour Classify(gfx::Rgba8 p) {
  const auto near = [&](int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
  };
  if (p.b > p.r + 60 && p.b > 150) return Colour::Sky;
  if (p.r > p.b + 60 && p.g < 0.75 * p.r && p.r < 200) return Colour::Ground;
  if (near(74, 76, 80, 10)) return Colour::Tape;
  if (near(58, 60, 64, 8)) return Colour::Card;
  if (p.g > 150 && p.r < 100 && p.b < 100) return Colour::Green;
  if (p.r > 200 && p.g > 200 && p.b > 200) return Colour::White;
  if (p.r < 20 && p.g < 20 && p.b < 20) return Colour::Black;
  return Colour::Other;
}

struct StandbyScene {
  testkit::ScratchDir dir;
  display::WindowRecord w;
  PfdTextures textures;
  StandbyScene() {
    common::OpenLog("Attiscope.log");
    display::InitWindowRecord(w, int(kW), int(kH));
    EXPECT_EQ(display::InitDirect3D(w), 0);
    EXPECT_TRUE(display::ReadResFile(0, w, PFD_PACK, display::kMaxTextures)) << PFD_PACK;
    EXPECT_EQ(InitTextureIndexes(textures), 0);
    display::InitFonts();
  }
  static PackPlace Place(int texture) {
    const display::TextureRecord* r = display::GetTextureRecord(0, texture);
    return r ? PackPlace{r->translateX, r->translateY, r->sizeX, r->sizeY} : PackPlace{0, 0, 0, 0};
  }
  // The layers of a frame, the filters settled.
  std::vector<StandbyLayer> Compose(StandbyLayout layout, const StandbyInputs& in) const {
    StandbyState s;
    StepStandby(s, in, {}, 0, 0);
    return ComposeStandby(layout, s, in, textures, Place, kW, kH, true);
  }
  // A frame, its layers changed by `edit` before they are painted.
  const gfx::Target& Draw(StandbyLayout layout, const StandbyInputs& in,
                          const std::function<void(std::vector<StandbyLayer>&)>& edit = {}) {
    display::SelectFontSizeByHeight(int(kW));
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    display::ClearDepthStencil(0);
    PaintStandby(w, ComposeStandbyMasks(layout, textures, Place, kW, kH), true);
    std::vector<StandbyLayer> layers = Compose(layout, in);
    if (edit) edit(layers);
    display::BindTargetNoDepth(0);
    PaintStandby(w, layers);
    return display::GetDisplayContext(0).device.target;
  }
  // Only the given layers, unmasked, on black.
  const gfx::Target& Alone(std::vector<StandbyLayer> layers) {
    display::SelectFontSizeByHeight(int(kW));
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    display::BindTargetNoDepth(0);
    for (StandbyLayer& l : layers) l.stencil = 0;
    PaintStandby(w, layers);
    return display::GetDisplayContext(0).device.target;
  }
};

// The pixel at fractions (x, y) of the window, y up.
gfx::Rgba8 At(const gfx::Target& t, double x, double y) {
  return gfx::PixelAt(t, int(x * kW), int(kH) - 1 - int(y * kH));
}

// Where a column crosses from sky to ground, fraction of the height (y up); -1 when it
// does not.
double HorizonAt(const gfx::Target& t, double x) {
  int lastSky = -1;
  for (int row = 0; row < int(kH); ++row) {
    const Colour c = Classify(gfx::PixelAt(t, int(x * kW), row));
    if (c == Colour::Sky) lastSky = row;
    if (c == Colour::Ground && lastSky >= 0) return 1 - (lastSky + row + 1) / 2.0 / kH;
  }
  return -1;
}

TEST(StandbyFrame, LargeAttitudeTiltsAndMovesItsHorizon) {
  testkit::RunIsolated([] {
    StandbyScene scene;
    struct Case {
      double bank, pitch;
    };
    // Outside the aircraft symbol (0.199 w to 0.811 w) and the bank scale, 0.7 w apart.
    constexpr double kLeft = 0.15, kRight = 0.85;
    for (const Case c : {Case{0, 0}, Case{20, 0}, Case{-20, 0}, Case{0, 4}, Case{-10, -3}, Case{-40, 4}}) {
      SCOPED_TRACE(testing::Message() << "bank " << c.bank << " pitch " << c.pitch);
      StandbyInputs in = Flying();
      in.attitude.bank = c.bank;
      in.attitude.pitch = c.pitch;
      const gfx::Target& t = scene.Draw(kStandbyAttitude, in);
      const double left = HorizonAt(t, kLeft), right = HorizonAt(t, kRight);
      ASSERT_GT(left, 0);
      ASSERT_GT(right, 0);
      // Turned by -bank (counter-clockwise positive), its centre at (0.503 w, 0.5 h) moved
      // 6.2 x pitch x h / 375 along the turned vertical.
      const double degrees = std::atan2((right - left) * kH, (kRight - kLeft) * kW) * 180 / std::numbers::pi;
      EXPECT_NEAR(degrees, -c.bank, 1.5);
      const double a = -c.bank * std::numbers::pi / 180, push = 6.2 * c.pitch / 375;
      const double cx = 0.503 - std::sin(a) * push * kH / kW, cy = 0.5 + std::cos(a) * push;
      const double mid = (left + right) / 2, midX = (kLeft + kRight) / 2;
      EXPECT_NEAR(mid, cy + std::tan(a) * (midX - cx), 2.5 / kH);
    }
  });
}

TEST(StandbyFrame, GroupShowsItsFourInstrumentsInTheirPlaces) {
  testkit::RunIsolated([] {
    StandbyScene scene;
    StandbyInputs in = Flying();
    in.attitude.bank = 0;
    in.attitude.pitch = 0;
    const gfx::Target& t = scene.Draw(kStandbyGroup, in);
    struct Probe {
      const char* what;
      double x, y;
      Colour want;
    };
    // 5000 ft puts altitude rows at 0.507 h + k 0.11 h; 250 kt speed rows at 0.49 h +
    // k 0.0908 h: the probes on the tapes stand between rows, clear of the labels.
    const Probe probes[] = {
        {"speed tape, above the box", 0.05, 0.49 + 2.5 * 0.0908, Colour::Tape},
        {"speed tape, below the box", 0.05, 0.49 - 2.5 * 0.0908, Colour::Tape},
        {"altitude tape, above the box", 0.8, 0.507 + 1.5 * 0.11, Colour::Tape},
        {"altitude tape, below the box", 0.8, 0.507 - 2.5 * 0.11, Colour::Tape},
        {"sky over the level horizon", 0.4, 0.6, Colour::Sky},
        {"ground under it", 0.4, 0.4, Colour::Ground},
        {"sky does not reach the speed tape", 0.2, 0.6, Colour::Tape},
        {"card under the attitude", 0.3, 0.06, Colour::Card},
        {"black above the card", 0.27, 0.29, Colour::Black},
        {"speed box left of the tens", 0.08, 0.505, Colour::Black},
    };
    for (const Probe& p : probes) EXPECT_EQ(Classify(At(t, p.x, p.y)), p.want) << p.what;
    EXPECT_NEAR(HorizonAt(t, 0.45), 0.5, 2.5 / kH) << "the level horizon through 0.5 h";

    // Texts: green status word at 0.883 h, white digits in both boxes and green radio
    // altitude and baro setting at 0.26 h; counted in their bands.
    const auto count = [&](double x0, double x1, double y0, double y1, Colour c) {
      int n = 0;
      for (double y = y0; y <= y1; y += 1 / kH)
        for (double x = x0; x <= x1; x += 1 / kW) n += Classify(At(t, x, y)) == c;
      return n;
    };
    EXPECT_GT(count(0.45, 0.65, 0.86, 0.91, Colour::Green), 20) << "A/P";
    EXPECT_GT(count(0.08, 0.156, 0.48, 0.53, Colour::White), 20) << "the tens 25";
    EXPECT_GT(count(0.17, 0.21, 0.48, 0.53, Colour::White), 10) << "the ones roller";
    EXPECT_GT(count(0.77, 0.85, 0.48, 0.53, Colour::White), 20) << "5 and 0 in the box";
    EXPECT_GT(count(0.87, 0.93, 0.48, 0.53, Colour::White), 10) << "the roller of the last two digits";
    EXPECT_GT(count(0.28, 0.39, 0.24, 0.28, Colour::Green), 20) << "radio altitude";
    EXPECT_GT(count(0.58, 0.71, 0.24, 0.28, Colour::Green), 20) << "baro setting";
  });
}

// The altimeter's box: the thousands and hundreds read inside its rims left of the drum,
// the drum in its window.
boxread::BoxReader StandbyBoxReader(StandbyScene& scene) {
  const boxread::BoxPlaces places{{int(kW)},
                                  {"", 0.048f, 0.814f, 0.507f, kWhite},
                                  {"", 0.048f, 0.85f, 0.507f, kWhite},
                                  {0.754, 0.818, 0.48, 0.538},
                                  {0.823, 0.866, 0.48, 0.538},
                                  {0.878, 0.921, 0.45, 0.566},
                                  0.899,
                                  0.507};
  return boxread::BoxReader(
      places,
      [&](const std::vector<TextItem>& items) -> const gfx::Target& {
        StandbyLayer texts;
        for (const TextItem& i : items) texts.texts.push_back({i.text, i.scale, i.x * kW, i.y * kH, i.code});
        return scene.Alone({texts});
      },
      [&](double altitude) -> const gfx::Target& {
        StandbyInputs in = Flying();
        in.altitude.altitude = altitude;
        return scene.Draw(kStandbyGroup, in);
      });
}

TEST(StandbyFrame, AltimeterBoxReadsTheAltitudeAsItsDrumRoundsIt) {
  testkit::RunIsolated([] {
    StandbyScene scene;
    const boxread::BoxReader reader = StandbyBoxReader(scene);
    // The drum shows every 20 ft; the box reads the altitude rounded to that, halfway up,
    // as the main window's does.
    const double altitudes[] = {9985,  9989, 9990, 9991, 9994, 9995,  9999,  10000, 10005, 10009,
                                10011, 8489, 8490, 8494, 8495, 35140, 35150, 35390, 35400, 0,
                                5,     11,   95,   -30,  480,  500,   505,   99880};
    for (double altitude : altitudes) {
      StandbyInputs in = Flying();
      in.altitude.altitude = altitude;
      EXPECT_EQ(reader.Read(scene.Draw(kStandbyGroup, in)), boxread::DrumRounded(altitude)) << altitude;
    }
  });
}

// The altimeter's tape layer: the one with the tape strip.
StandbyLayer& TapeLayer(std::vector<StandbyLayer>& layers, const PfdTextures& t) {
  for (StandbyLayer& l : layers)
    for (const Sprite& s : l.sprites)
      if (s.texture == t.altitudeTape) return l;
  ADD_FAILURE() << "no altitude tape";
  return layers.front();
}

// The columns of a target's ink in rows row0..row1: {first, last}, {-1, -1} for none.
std::pair<int, int> InkColumns(const gfx::Target& t, int row0, int row1) {
  std::pair<int, int> span{-1, -1};
  for (int row = std::max(row0, 0); row <= std::min(row1, t.height - 1); ++row)
    for (int x = 0; x < t.width; ++x)
      if (boxread::IsInk(gfx::PixelAt(t, x, row))) {
        if (span.first < 0 || x < span.first) span.first = x;
        span.second = std::max(span.second, x);
      }
  return span;
}

TEST(StandbyFrame, TapeLabelsAndThousandsBarsStandClear) {
  testkit::RunIsolated([] {
    StandbyScene scene;
    const boxread::Grid grid{int(kW)};
    const int boxRow = grid.Row(0.507);
    // FL350 with its bars under the box and below it, low altitudes with negative rows and
    // the first thousand, and thousands ending in every digit beside each hundreds.
    const double altitudes[] = {35000, 35140, 35300, 80,    500,   1140,  9994,  10000, 21300,
                                43700, 54000, 66500, 77200, 88800, 99400, 99880, 32900};
    for (double altitude : altitudes) {
      SCOPED_TRACE(altitude);
      StandbyInputs in = Flying();
      in.altitude.altitude = altitude;
      std::vector<StandbyLayer> layers = scene.Compose(kStandbyGroup, in);
      const StandbyLayer& tape = TapeLayer(layers, scene.textures);
      StandbyLayer thousands, hundreds, bars;
      for (const Text& text : tape.texts) (text.scale == 0.045f ? thousands : hundreds).texts.push_back(text);
      for (const Sprite& s : tape.sprites)
        if (s.texture == scene.textures.parts) bars.sprites.push_back(s);
      const gfx::Target drawn = scene.Draw(kStandbyGroup, in);
      const gfx::Target unbarred = scene.Draw(kStandbyGroup, in, [&](std::vector<StandbyLayer>& l) {
        std::erase_if(TapeLayer(l, scene.textures).sprites,
                      [&](const Sprite& s) { return s.texture == scene.textures.parts; });
      });
      const gfx::Target thousandsAlone = scene.Alone({thousands});
      const gfx::Target hundredsAlone = scene.Alone({hundreds});
      const gfx::Target barsAlone = scene.Alone({bars});

      // The tape's grey: its columns on rows clear of the box, labels and bars, from its
      // middle out.
      int tapeLeft = int(kW), tapeRight = -1;
      for (int row = 0; row < int(kH); ++row) {
        if (std::abs(row - boxRow) < 0.1 * kH) continue;
        bool clear = true;
        for (int x = 0; x < int(kW) && clear; ++x)
          for (const gfx::Target* t : {&thousandsAlone, &hundredsAlone, &barsAlone})
            clear = clear && !boxread::IsInk(gfx::PixelAt(*t, x, row));
        const auto grey = [&](int x) { return Classify(gfx::PixelAt(drawn, x, row)) == Colour::Tape; };
        int left = grid.Column(0.85), right = left;
        if (!clear || !grey(left)) continue;
        while (left > 0 && grey(left - 1)) --left;
        while (right + 1 < int(kW) && grey(right + 1)) ++right;
        tapeLeft = std::min(tapeLeft, left);
        tapeRight = std::max(tapeRight, right);
      }
      EXPECT_EQ(tapeRight, grid.Column(0.939)) << "the tape's right edge";
      ASSERT_LT(tapeLeft, tapeRight);

      // Each label: its thousands end two blank columns or more before its hundreds begin.
      int labels = 0;
      for (const Text& h : hundreds.texts) {
        const int row0 = grid.Row(h.y / kH + 0.03), row1 = grid.Row(h.y / kH - 0.03);
        const auto [hundredsLeft, hundredsRight] = InkColumns(hundredsAlone, row0, row1);
        const auto [thousandsLeft, thousandsRight] = InkColumns(thousandsAlone, row0, row1);
        if (hundredsLeft < 0) continue;  // off the window
        ++labels;
        EXPECT_LE(hundredsRight, tapeRight) << h.text;
        if (thousandsLeft < 0) continue;
        EXPECT_GE(hundredsLeft - thousandsRight - 1, 2) << h.text << ": the thousands run into the hundreds";
      }
      EXPECT_GE(labels, 2);

      // The bars: inside the tape's grey, round the label's width, clear of its ink; where
      // the box covers their row, hidden by it, nothing sticking out to its right.
      for (int row = 0; row < int(kH); ++row) {
        const auto [left, right] = InkColumns(barsAlone, row, row);
        if (left < 0) continue;
        EXPECT_GT(left, tapeLeft) << "bar row " << row;
        EXPECT_LT(right, tapeRight) << "bar row " << row;
      }
      for (const Text& h : hundreds.texts)
        if (h.y < 0.96f * kH && h.y > 0.05f * kH && h.text.ends_with("000")) {
          const int row0 = grid.Row(h.y / kH + 0.06), row1 = grid.Row(h.y / kH - 0.06);
          const auto [barLeft, barRight] = InkColumns(barsAlone, row0, row1);
          const auto [labelLeft, ignored] = InkColumns(thousandsAlone, row0, row1);
          const int labelRight = InkColumns(hundredsAlone, row0, row1).second;
          if (barLeft < 0) continue;  // too near the window's edge
          EXPECT_LE(barLeft, labelLeft + 3) << "bars as wide as the label";
          EXPECT_GE(barRight, labelRight - 3) << "bars as wide as the label";
        }
      for (int row = 1; row + 1 < int(kH); ++row)
        for (int x = 1; x + 1 < int(kW); ++x) {
          if (!boxread::IsInk(gfx::PixelAt(barsAlone, x, row))) continue;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              for (const gfx::Target* t : {&thousandsAlone, &hundredsAlone})
                ASSERT_FALSE(boxread::IsInk(gfx::PixelAt(*t, x + dx, row + dy))) << "a bar touches a label at " << x;
        }
      int shown = 0, outside = 0;
      for (int row = 0; row < int(kH); ++row)
        for (int x = 0; x < int(kW); ++x)
          if (gfx::PixelAt(drawn, x, row) != gfx::PixelAt(unbarred, x, row)) {
            ++shown;
            outside += x < tapeLeft || x > tapeRight;
          }
      EXPECT_EQ(outside, 0) << "bar pixels off the tape";
      if (altitude == 35000) {
        EXPECT_EQ(shown, 0) << "the bars of FL350 show beside the box";
      }

      // No label touches a tick: the ink joined to the ticks' column holds no label's.
      const int tickColumn = grid.Column(0.745), margin = int(0.1 * kH);
      std::vector<std::pair<int, int>> ticks;
      for (int row = 0; row < int(kH); ++row)
        if (std::abs(row - boxRow) > margin && boxread::IsInk(gfx::PixelAt(drawn, tickColumn, row)))
          ticks.push_back({tickColumn, row});
      EXPECT_GE(ticks.size(), 5u) << "the tape's ticks";
      // Above the box and below it: the box's edges join the ticks to what it covers.
      for (const auto& [row0, row1] : {std::pair{0, boxRow - margin}, std::pair{boxRow + margin, int(kH) - 1}})
        for (const auto& [x, row] : boxread::InkJoinedTo(drawn, ticks, tapeLeft, tapeRight, row0, row1))
          ASSERT_FALSE(boxread::IsInk(gfx::PixelAt(thousandsAlone, x, row)) ||
                       boxread::IsInk(gfx::PixelAt(hundredsAlone, x, row)))
              << "a label touches a tick at (" << x << ", " << row << ")";
    }
  });
}

// The first layer drawn in the given blend state: the attitude's horizon (4) and ladder (3).
std::size_t LayerOf(const std::vector<StandbyLayer>& layers, int blend) {
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].blend == blend) return i;
  return layers.size();
}

// In a bank the window the ladder shows through cuts its lines, but each number is drawn
// whole or not at all, in both layouts.
TEST(StandbyFrame, LadderNumbersAreWholeOrAbsentInABank) {
  testkit::RunIsolated([] {
    StandbyScene scene;
    for (const StandbyLayout layout : {kStandbyGroup, kStandbyAttitude})
      for (const double bank : {30.0, -30.0, 60.0, -25.0}) {
        SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " bank " << bank);
        StandbyInputs in = Flying();
        in.attitude.bank = bank;
        in.attitude.pitch = 1;
        const std::vector<StandbyLayer> layers = scene.Compose(layout, in);
        const std::size_t horizonLayer = LayerOf(layers, 4), ladderLayer = LayerOf(layers, 3);
        ASSERT_LT(ladderLayer, layers.size());
        ASSERT_EQ(layers[ladderLayer].sprites.size(), 1u);
        const Sprite ladder = layers[ladderLayer].sprites[0];
        const gfx::Target frame = scene.Draw(layout, in);
        const gfx::Target without =
            scene.Draw(layout, in, [&](std::vector<StandbyLayer>& l) { l[ladderLayer].sprites.clear(); });
        const gfx::Target horizon = scene.Alone({layers[horizonLayer]});
        const gfx::Target& alone = scene.Alone({layers[horizonLayer], layers[ladderLayer]});
        // The large layout's ladder is twice the size, its window only 1.5 times: fewer stay.
        EXPECT_GE(ladderink::ExpectWholeOrNone({frame, without, horizon, alone}, LadderNumbers(ladder)),
                  layout == kStandbyGroup ? 2 : 1);
      }
  });
}

// The white run in column x nearest the given row (y up, fractions), as a fraction of the
// height; -1 when the column has none.
double InkNearest(const gfx::Target& t, double x, double y) {
  double best = -1;
  int runStart = -1;
  for (int row = 0; row <= int(kH); ++row) {
    const bool ink = row < int(kH) && ladderink::IsInk(gfx::PixelAt(t, int(x * kW), row));
    if (ink && runStart < 0) runStart = row;
    if (!ink && runStart >= 0) {
      const double middle = 1 - (runStart + row) / 2.0 / kH;
      if (best < 0 || std::abs(middle - y) < std::abs(best - y)) best = middle;
      runStart = -1;
    }
  }
  return best;
}

// At 10 degrees up or down the horizon stands as far from where it stands level as the
// ladder puts its 10 degree line from the horizon: the line is at the aircraft symbol and
// the instrument reads the pitch.
TEST(StandbyFrame, HorizonReadsThePitchOnItsOwnLadder) {
  testkit::RunIsolated([] {
    StandbyScene scene;
    struct Case {
      StandbyLayout layout;
      double scale;  // of the ladder: its 10 degree lines reach 0.06 x this either side
      double side;   // a column clear of the ladder
    };
    for (const Case c : {Case{kStandbyGroup, 1.5, 0.2}, Case{kStandbyAttitude, 2.0, 0.3}}) {
      // The ten degree lines reach further out than the five and the shorter ones.
      const double column = 0.503 + 0.045 * c.scale;
      const auto frame = [&](double pitch) -> const gfx::Target& {
        StandbyInputs in = Flying();
        in.attitude.bank = 0;
        in.attitude.pitch = pitch;
        // Without the aircraft symbol, which covers the ladder's middle.
        return scene.Draw(c.layout, in, [&](std::vector<StandbyLayer>& layers) {
          for (StandbyLayer& l : layers)
            std::erase_if(l.sprites, [&](const Sprite& s) { return s.texture == scene.textures.horizRef; });
        });
      };
      const double level = HorizonAt(frame(0), 0.503 - c.side);
      ASSERT_GT(level, 0);
      for (const double pitch : {10.0, -10.0}) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " pitch " << pitch);
        const gfx::Target& t = frame(pitch);
        const double horizon = HorizonAt(t, 0.503 - c.side);
        ASSERT_GT(horizon, 0);
        const double line = InkNearest(t, column, level);
        ASSERT_GT(line, 0);
        EXPECT_GT(std::abs(horizon - level) * kH, 30);
        EXPECT_NEAR(std::abs(horizon - level) * kH, std::abs(line - horizon) * kH, 1.5);
        EXPECT_NEAR(line * kH, level * kH, 1.5);
      }
    }
  });
}

}  // namespace
}  // namespace pfd
