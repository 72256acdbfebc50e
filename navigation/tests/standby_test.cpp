// The standby compass: which source each needle shows, the needles' and flags' motion, the
// sprites of the instrument, and frames drawn headless over a plain-coloured pack and read
// back (power, needle direction, card turn, splash and set-up).
#include "navigation/standby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/keys.h"
#include "navigation/program.h"
#include "navigation/proximity.h"
#include "testkit/pack.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace navigation {
namespace {

namespace gfx = platform::gfx;
using testkit::Put;

// ---------------------------------------------------------------- logic

// An aircraft heading north at (39, -104.7); NAV1 and NAV2 receiving VORs, both pointers on
// VOR, no ADF selected.
RadioInputs Radios() {
  RadioInputs in;
  in.aircraft = {39.0, -104.7};
  for (NavReceiver& r : in.nav) r.receiving = true;
  in.pointer1Vor = in.pointer2Vor = true;
  return in;
}

common::NavAidRecord StationAt(double latitude, double longitude) {
  common::NavAidRecord r{};
  r.Head.Latitude = latitude;
  r.Head.Longitude = longitude;
  return r;
}

TEST(StbyNeedles, EachNeedleTakesItsAdfElseItsVorReceiverElseItParks) {
  struct Case {
    const char* what;
    void (*change)(RadioInputs&);
    bool adfStation;
    NeedleSource needle1;
  };
  const Case cases[] = {
      {"VOR selector, VOR received", [](RadioInputs&) {}, false, NeedleSource::Vor},
      {"ADF selector with a station", [](RadioInputs& in) { in.pointer1Adf = true; }, true, NeedleSource::Adf},
      {"ADF selector without a station, VOR received", [](RadioInputs& in) { in.pointer1Adf = true; }, false,
       NeedleSource::Parked},
      {"VOR selector, nothing received", [](RadioInputs& in) { in.nav[0].receiving = false; }, false,
       NeedleSource::Parked},
      {"VOR selector, a localizer received", [](RadioInputs& in) { in.nav[0].codeFlags = 0x80; }, false,
       NeedleSource::Parked},
      {"VOR selector, code flags without the localizer bit", [](RadioInputs& in) { in.nav[0].codeFlags = 0x7F; }, false,
       NeedleSource::Vor},
      {"no selector", [](RadioInputs& in) { in.pointer1Vor = false; }, true, NeedleSource::Parked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needle 2 reads pointer 2's selectors and NAV2: the same case mirrored.
    RadioInputs one = Radios();
    c.change(one);
    RadioInputs two = Radios();
    two.pointer2Vor = one.pointer1Vor;
    two.pointer2Adf = one.pointer1Adf;
    two.nav[1] = one.nav[0];
    two.pointer1Vor = false;  // needle 1's inputs must not count for needle 2
    two.nav[0].receiving = false;
    EXPECT_EQ(NeedleSourceOf(one, 1, c.adfStation), c.needle1);
    EXPECT_EQ(NeedleSourceOf(two, 2, c.adfStation), c.needle1);
    EXPECT_EQ(NeedleSourceOf(two, 1, c.adfStation), NeedleSource::Parked);
  }
}

// At 0 frames a second every filter lands on its target in one frame.
TEST(StbyNeedles, TargetsPointAtTheStationAndParkTowardTheirFlags) {
  StbyInputs in;
  in.power = true;
  in.radio = Radios();
  in.radio.heading = 30;
  in.radio.nav[0].radial = 90;  // east of NAV1's station: it lies at 270, 240 off the nose
  in.radio.nav[1].receiving = false;
  StbyState s;
  StepStby(s, in);
  EXPECT_NEAR(s.needle[0], 360 - 240, 1e-9);  // drawn counter-clockwise
  EXPECT_NEAR(s.needle[1], 360 - kNeedle2Parked, 1e-9);
  EXPECT_FLOAT_EQ(s.flag[0], kFlag1Hidden);
  EXPECT_FLOAT_EQ(s.flag[1], kFlag2Hidden + -kFlagStep);

  // ADF 1 on a station due north of the aircraft: straight ahead less the heading.
  in.radio.pointer1Adf = true;
  in.adf[0] = StationAt(39.5, -104.7);
  StepStby(s, in);
  EXPECT_NEAR(s.needle[0], 30, 1e-6);
  // Without its station it parks at 270 off the nose.
  in.adf[0].reset();
  StepStby(s, in);
  EXPECT_NEAR(s.needle[0], 360 - kNeedle1Parked, 1e-9);
  EXPECT_FLOAT_EQ(s.flag[0], kFlag1Hidden + kFlagStep);
}

TEST(StbyNeedles, ANeedleMovesAFrameRateShareOfTheShorterWayToMinusItsTarget) {
  struct Case {
    double angle, target, framesPerSecond, expected;
  };
  const Case cases[] = {
      {0, 90, 19, 355.5},    // toward -90 = 270: 1/20 of 90 degrees, the short way round
      {0, 270, 19, 4.5},     // toward -270 = 90
      {10, 150, 9, 354},     // -150 = 210 is 160 back: a tenth of that
      {350, 20, 4, 348},     // toward 340
      {123, 0, 0, 0},        // one frame a second or less: straight there
      {123, 0, -5, 0},       // a rate that makes no sense moves like 0
      {NAN, 90, 19, 355.5},  // an angle that is no number starts again from 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_NEAR(StepNeedle(c.angle, c.target, c.framesPerSecond), c.expected, 1e-9);
  }
}

// Needle 1 goes from an ADF with its station to a VOR receiver that receives nothing: it
// parks at 270 off the nose, and its flag slides in over nine frames and stays; back on a
// source the flag slides out and, hidden, is not drawn.
TEST(StbyNeedles, AFlagSlidesInOverNineFramesAndOutAgain) {
  StbyInputs in;
  in.power = true;
  in.framesPerSecond = 20;
  in.radio = Radios();
  in.radio.pointer1Adf = true;
  in.radio.nav[1].receiving = false;
  in.adf[0] = StationAt(39.5, -104.7);
  StbyState s;
  for (int i = 0; i < 5; ++i) StepStby(s, in);
  EXPECT_FLOAT_EQ(s.flag[0], kFlag1Hidden);

  in.radio.pointer1Adf = false;
  in.radio.nav[0].receiving = false;
  for (int frame = 1; frame <= 9; ++frame) {
    StepStby(s, in);
    EXPECT_NEAR(s.flag[0], kFlag1Hidden + float(frame) * kFlagStep, 1e-5) << frame;
  }
  EXPECT_EQ(s.flag[0], kFlag1Shown);
  StepStby(s, in);
  EXPECT_EQ(s.flag[0], kFlag1Shown);
  for (int i = 0; i < 200; ++i) StepStby(s, in);
  EXPECT_NEAR(s.needle[0], 90, 0.01);

  const NavTextures t{.parts = 7, .stbyBorder = 8, .stbyCompass = 9};
  const auto size = [](int) { return std::array<float, 2>{1, 1}; };
  const auto flags = [&] {
    int n = 0;
    for (const StbySprite& sprite : ComposeStby(s, {}, t, size, 350, 350))
      n += sprite.cell && (sprite.cell->u == cells::kStbyFlag1.u || sprite.cell->u == cells::kStbyFlag2.u);
    return n;
  };
  EXPECT_EQ(flags(), 2);  // needle 2 has had no source all along

  in.radio.nav[0].receiving = true;
  for (int frame = 1; frame <= 8; ++frame) StepStby(s, in);
  EXPECT_GT(s.flag[0], kFlag1Hidden);
  StepStby(s, in);
  EXPECT_EQ(s.flag[0], kFlag1Hidden);
  EXPECT_EQ(flags(), 1);
}

TEST(StbyNeedles, FlagsStayBetweenTheirPlaces) {
  EXPECT_EQ(StepFlag(0.5f, 1, true), kFlag1Shown);
  EXPECT_EQ(StepFlag(0.0f, 1, false), kFlag1Hidden);
  EXPECT_NEAR(StepFlag(NAN, 2, true), kFlag2Hidden - kFlagStep, 1e-6);  // from hidden
  EXPECT_NEAR(StepFlag(kFlag2Hidden, 2, true), kFlag2Hidden - kFlagStep, 1e-6);
}

// ---------------------------------------------------------------- sprites

const StbySprite* Find(const std::vector<StbySprite>& sprites, int texture, const cells::Cell* cell = nullptr) {
  for (const StbySprite& s : sprites)
    if (s.texture == texture && (cell ? s.cell && s.cell->u == cell->u && s.cell->v == cell->v : !s.cell)) return &s;
  return nullptr;
}

TEST(StbySprites, CardAndBorderBySizeFactorsAndBezelKnobsByTheirSelectors) {
  const NavTextures t{.parts = 7, .stbyBorder = 8, .stbyCompass = 9};
  const auto size = [](int texture) {
    return texture == 9   ? std::array<float, 2>{0.5f, 2.0f}
           : texture == 8 ? std::array<float, 2>{2.0f, 0.5f}
                          : std::array<float, 2>{1.0f, 1.0f};
  };
  StbyState s;
  s.needle = {33, 210};
  struct Case {
    StbyLook look;
    float cardW, cardH, borderW, borderH;
    float leftX, leftY, leftTurn, rightX, rightY, rightTurn;
  };
  const Case cases[] = {
      {{.heading = 42, .bezel = true, .knobs = true},
       0.87f * 0.5f,
       0.67f * 2,
       1.66f * 2,
       1.24f * 0.5f,
       0.12f,
       0.24f,
       0,
       0.873f,
       0.24f,
       0},
      {{.heading = 42, .bezel = false, .knobs = true, .leftKnobAdf = true},
       0.9f * 0.5f,
       0.7f * 2,
       1.72f * 2,
       1.29f * 0.5f,
       0.18f,
       0.18f - 0.02f,
       -90,
       0.873f,
       0.24f - 0.02f,
       0},
      {{.heading = 42, .bezel = true, .knobs = true, .rightKnobAdf = true},
       0.87f * 0.5f,
       0.67f * 2,
       1.66f * 2,
       1.24f * 0.5f,
       0.12f,
       0.24f,
       0,
       0.817f,
       0.18f,
       90},
  };
  const float w = 350, h = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look.bezel * 4 + c.look.leftKnobAdf * 2 + c.look.rightKnobAdf);
    const auto sprites = ComposeStby(s, c.look, t, size, w, h);
    const StbySprite* card = Find(sprites, 9);
    const StbySprite* border = Find(sprites, 8);
    ASSERT_TRUE(card && border);
    EXPECT_NEAR(card->sizeX, c.cardW * w, 1e-3);
    EXPECT_NEAR(card->sizeY, c.cardH * h, 1e-3);
    EXPECT_NEAR(card->degrees, 42, 1e-6);
    EXPECT_NEAR(card->x, 0.5f * w, 1e-3);
    EXPECT_NEAR(card->y, 0.52f * h, 1e-3);
    EXPECT_NEAR(border->sizeX, c.borderW * w, 1e-3);
    EXPECT_NEAR(border->sizeY, c.borderH * h, 1e-3);
    EXPECT_EQ(border->degrees, 0);
    const StbySprite* left = Find(sprites, 7, &cells::kStbyLeftKnob);
    const StbySprite* right = Find(sprites, 7, &cells::kStbyRightKnob);
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(left->x, c.leftX * w, 1e-3);
    EXPECT_NEAR(left->y, c.leftY * h + (c.look.bezel ? 0 : 0.02f * h - 0.02f * w), 1e-3);
    EXPECT_EQ(left->degrees, c.leftTurn);
    EXPECT_NEAR(right->x, c.rightX * w, 1e-3);
    EXPECT_NEAR(right->y, c.rightY * h + (c.look.bezel ? 0 : 0.02f * h - 0.02f * w), 1e-3);
    EXPECT_EQ(right->degrees, c.rightTurn);
    EXPECT_NEAR(left->sizeX, 0.14f * w, 1e-3);
    EXPECT_NEAR(left->sizeY, 0.23f * h, 1e-3);
  }
  // The order: card, needle 1, needle 2, border, knobs, cap; no flags while they are hidden.
  const auto sprites = ComposeStby(s, {.knobs = true}, t, size, w, h);
  ASSERT_EQ(sprites.size(), 7u);
  EXPECT_EQ(sprites[0].texture, 9);
  EXPECT_EQ(sprites[1].cell->u, cells::kStbyNeedle1.u);
  EXPECT_EQ(sprites[1].degrees, 33);
  EXPECT_EQ(sprites[2].cell->u, cells::kStbyNeedle2.u);
  EXPECT_EQ(sprites[2].degrees, 210);
  EXPECT_EQ(sprites[3].texture, 8);
  EXPECT_EQ(sprites[6].cell->u, cells::kStbyCentreCap.u);
  EXPECT_NEAR(sprites[6].y, 0.525f * h, 1e-3);
  // Without "showknobs", no knobs.
  EXPECT_EQ(ComposeStby(s, {.knobs = false}, t, size, w, h).size(), 5u);
}

// ---------------------------------------------------------------- frames

constexpr int kSize = 350;
constexpr gfx::Rgba8 kCardFace{40, 40, 40, 255}, kCardNorth{230, 40, 40, 255};
constexpr gfx::Rgba8 kBorderRing{120, 80, 40, 255}, kBezel{90, 90, 90, 255};
constexpr gfx::Rgba8 kNeedle1Head{0, 255, 255, 255}, kNeedle2Head{255, 255, 0, 255};
constexpr gfx::Rgba8 kFlag1{255, 0, 0, 255}, kFlag2{200, 0, 100, 255}, kKnob{0, 0, 255, 255}, kCap{255, 128, 0, 255};
constexpr gfx::Rgba8 kBlack{0, 0, 0, 255};

bool In(const cells::Cell& c, float u, float v) { return u >= c.u && u < c.u + c.w && v >= c.v && v < c.v + c.h; }

// A needle's cell: the middle of its head half (the top of the picture), the tail clear.
bool Head(const cells::Cell& c, float u, float v) {
  return std::fabs(u - (c.u + c.w / 2)) < 0.2f * c.w && v > c.v + 0.05f * c.h && v < c.v + 0.45f * c.h;
}

// The program's textures in plain colours: the card a grey disc with a red dot at north,
// the border a brown ring round it, the needles' heads, flags, knobs and cap each in a
// colour of its own, the bezel a grey frame; the stencil black as the real one.
std::vector<testkit::pack::Entry> Pack() {
  using testkit::pack::kClear;
  using testkit::pack::Painter;
  const auto card = [](float u, float v) {
    if (std::hypot(u - 0.5f, v - 0.1f) < 0.05f) return kCardNorth;
    return std::hypot(u - 0.5f, v - 0.5f) < 0.5f ? kCardFace : kClear;
  };
  const auto border = [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    return r > 0.42f && r < 0.5f ? kBorderRing : kClear;
  };
  const auto parts = [](float u, float v) {
    if (Head(cells::kStbyNeedle1, u, v)) return kNeedle1Head;
    if (Head(cells::kStbyNeedle2, u, v)) return kNeedle2Head;
    if (In(cells::kStbyFlag1, u, v)) return kFlag1;
    if (In(cells::kStbyFlag2, u, v)) return kFlag2;
    if (In(cells::kStbyLeftKnob, u, v) || In(cells::kStbyRightKnob, u, v)) return kKnob;
    if (In(cells::kStbyCentreCap, u, v)) return kCap;
    return kClear;
  };
  // The card 0.67 h across and the border 0.84 h at the window's sizes, as the art has them.
  const std::vector<testkit::pack::Entry> painted = {
      {"StbyCompass", {0.5f, 0.52f, 0.67f / 0.87f, 1.0f}, 256, 256, card},
      {"StbyBorder", {0.5f, 0.52f, 0.84f / 1.66f, 0.84f / 1.24f}, 256, 256, border},
      {"Parts", testkit::pack::kWhole, 512, 512, parts},
      {"NDBezel", testkit::pack::kWhole, 100, 100, testkit::pack::Frame(kBezel, 0.03f)},
      {"Stencil", {0.5f, 0.5f, 0.9f, 0.9f}, 16, 16, testkit::pack::Solid(kBlack)},
  };
  std::vector<testkit::pack::Entry> e;
  for (const TextureName& n : kTextureNames) {
    const auto it = std::find_if(painted.begin(), painted.end(), [&](const auto& p) { return p.name == n.name; });
    e.push_back(it != painted.end()
                    ? *it
                    : testkit::pack::Entry{n.name, testkit::pack::kWhole, 16, 16, testkit::pack::Solid(kClear)});
  }
  testkit::pack::AddFonts(e, 64, {0.5f, 0.5f, 0.1f, 0.1f});
  return e;
}

// A captain's display with its standby window (the only window here, so context 0), the
// stand-in pack read, powered, heading north, NAV1 receiving east of its VOR, NAV2 nothing,
// 20 frames a second.
struct Standby {
  testkit::ScratchDir dir;
  NavDisplay d;
  long now = 1000;
  explicit Standby(bool reload = true) {
    common::OpenLog("Mapscope.log");
    common::InitDB();
    display::SetupClock() = [this] { return now; };
    display::InitWindowRecord(d.standby.rec, kSize, kSize);
    d.standby.kind = WindowKind::Standby;
    d.settings.standby = true;
    d.settings.showKnobs = true;
    d.reload = reload;
    d.pacing.framesPerSecond = 20;
    EXPECT_EQ(display::InitDirect3D(d.standby.rec), 0);
    const std::string pack = dir / "mapscope.dat";
    EXPECT_TRUE(testkit::pack::Write(pack, Pack()));
    EXPECT_TRUE(display::ReadResFile(0, d.standby.rec, pack, display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(d.textures), 0);
    display::InitFonts();
    using namespace common;
    for (int var : {VarBatteryMaster, VarAvionicsMaster, VarNav1SignalValid}) Put(var, 1);
    for (int var : {VarNav2SignalValid, VarNav1CodeFlags, kCaptain.pointer1Adf, kCaptain.pointer2Adf}) Put(var, 0);
    for (int var : {kCaptain.pointer1Vor, kCaptain.pointer2Vor}) Put(var, 1);
    Put(VarHeading, 0.0);
    Put(VarNav1Radial, 90.0);
  }
  const gfx::Target& Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) StbyFrame(d);
    return display::GetDisplayContext(0).device.target;
  }
  // The pixel at (x, y), y up.
  gfx::Rgba8 At(float x, float y) const {
    return gfx::PixelAt(display::GetDisplayContext(0).device.target, int(std::lround(x)), int(std::lround(kSize - y)));
  }
  // The centre of a colour's pixels, y up, and how many there are.
  int Centroid(gfx::Rgba8 c, float& x, float& y) const {
    const gfx::Target& t = display::GetDisplayContext(0).device.target;
    double sx = 0, sy = 0;
    int n = 0;
    for (int row = 0; row < t.height; ++row)
      for (int col = 0; col < t.width; ++col) {
        const gfx::Rgba8 p = gfx::PixelAt(t, col, row);
        if (std::abs(p.r - c.r) < 12 && std::abs(p.g - c.g) < 12 && std::abs(p.b - c.b) < 12)
          sx += col + 0.5, sy += kSize - row - 0.5, ++n;
      }
    if (n > 0) x = float(sx / n), y = float(sy / n);
    return n;
  }
  // Where a colour lies seen from the instrument's centre: degrees clockwise from up.
  double Bearing(gfx::Rgba8 c) const {
    float x = 0, y = 0;
    EXPECT_GT(Centroid(c, x, y), 20);
    return common::NormalizeAngle(std::atan2(x - 0.5f * kSize, y - 0.52f * kSize) * 180 / std::numbers::pi);
  }
  void Save(const std::string& name) const {
    const char* folder = std::getenv("ND_PNG_DIR");
    if (!folder || !*folder) return;
    gfx::Target opaque = display::GetDisplayContext(0).device.target;
    for (std::uint32_t& p : opaque.pixels) p |= 0xFF000000u;
    gfx::WritePng(opaque, std::string(folder) + "/" + name + ".png");
  }
};

bool Is(gfx::Rgba8 p, gfx::Rgba8 c) {
  return std::abs(p.r - c.r) < 12 && std::abs(p.g - c.g) < 12 && std::abs(p.b - c.b) < 12;
}

// NAV1 east of its station: needle 1's head points west on the card (270); needle 2 has no
// source, parks pointing east (090) and its flag shows; the card turns with the heading.
TEST(StbyFrames, TheNeedlesPointAtTheirStationsOnTheTurnedCard) {
  testkit::RunIsolated([] {
    Standby stby;
    stby.Frame(200);  // the pointer filters and the needles' settle
    stby.Save("standby-north");
    EXPECT_NEAR(stby.Bearing(kCardNorth), 0, 3);
    EXPECT_NEAR(stby.Bearing(kNeedle1Head), 270, 3);
    EXPECT_NEAR(stby.Bearing(kNeedle2Head), 90, 3);
    EXPECT_TRUE(Is(stby.At(kFlag2Shown * kSize, 0.43f * kSize), kFlag2));
    EXPECT_TRUE(Is(stby.At(kFlag1Shown * kSize, 0.43f * kSize), kCardFace));
    EXPECT_TRUE(Is(stby.At(0.5f * kSize, 0.525f * kSize), kCap));
    EXPECT_TRUE(Is(stby.At(0.12f * kSize, 0.24f * kSize), kKnob));
    EXPECT_TRUE(Is(stby.At(2, 0.5f * kSize), kBezel));

    // Heading 090 turns the card a quarter to the left; the station stays where it is, so
    // needle 1 now points 180 off the nose, at the card's 270 all the same.
    Put(common::VarHeading, 90.0);
    stby.d.pages.heading = 90;  // the main window's card
    stby.Frame(200);
    stby.Save("standby-east");
    EXPECT_NEAR(stby.Bearing(kCardNorth), 270, 3);
    EXPECT_NEAR(stby.Bearing(kNeedle1Head), 180, 3);
  });
}

TEST(StbyFrames, WithBatteryOrAvionicsOffOnlyTheBezelIsDrawn) {
  for (const int var : {common::VarBatteryMaster, common::VarAvionicsMaster})
    testkit::RunIsolated([var] {
      Standby stby;
      Put(var, 0);
      const gfx::Target& t = stby.Frame(3);
      int bezel = 0, other = 0;
      for (int row = 0; row < t.height; ++row)
        for (int col = 0; col < t.width; ++col) {
          const bool inside = row > 15 && row < kSize - 15 && col > 15 && col < kSize - 15;
          const gfx::Rgba8 p = gfx::PixelAt(t, col, row);
          if (Is(p, kBezel))
            ++bezel;
          else if (inside && p.r + p.g + p.b != 0)
            ++other;
        }
      EXPECT_GT(bezel, 1000);
      EXPECT_EQ(other, 0);
      // Power back: the instrument is there.
      Put(var, 1);
      stby.Frame();
      EXPECT_TRUE(Is(stby.At(0.5f * kSize, 0.525f * kSize), kCap));
    });
}

TEST(StbyFrames, WithoutTheBezelNeitherBezelNorBlackBezel) {
  testkit::RunIsolated([] {
    Standby stby;
    stby.d.standby.rec.bezel = 0;
    stby.Frame();
    EXPECT_TRUE(Is(stby.At(2, 0.5f * kSize), kBlack));
    EXPECT_TRUE(Is(stby.At(0.5f * kSize, 0.525f * kSize), kCap));
  });
}

// A first start shows the version, then the move hint, three seconds each, and nothing of
// the instrument meanwhile; set-up mode shows its screen inside the bezel.
TEST(StbyFrames, SplashAndMoveHintFirstAndTheSetUpScreen) {
  testkit::RunIsolated([] {
    Standby stby(false);
    const auto instrument = [&] { return Is(stby.At(0.5f * kSize, 0.525f * kSize), kCap); };
    stby.Frame();
    EXPECT_FALSE(instrument());
    EXPECT_FALSE(Is(stby.At(2, 0.5f * kSize), kBezel));
    stby.now += 3;
    stby.Frame();
    EXPECT_FALSE(instrument());
    stby.now += 3;
    stby.Frame();
    EXPECT_TRUE(instrument());

    stby.d.standby.rec.normalMode = 2;
    const gfx::Target& t = stby.Frame();
    EXPECT_FALSE(instrument());
    EXPECT_TRUE(Is(stby.At(2, 0.5f * kSize), kBezel));
    int green = 0;
    for (int row = 0; row < kSize; ++row)
      for (int x = 30; x < kSize - 30; ++x) green += gfx::PixelAt(t, x, row).g > 150;
    EXPECT_GT(green, 100);
  });
}

// The stencil mask is laid at the first frame and again after set-up, with state 0 (no
// stencil written): the standby's drawing is never clipped.
TEST(StbyFrames, TheFirstFrameLaysTheMaskOnceAndLeavesTheStencilAlone) {
  testkit::RunIsolated([] {
    Standby stby;
    EXPECT_FALSE(stby.d.standby.firstFrameDone);
    stby.Frame();
    EXPECT_TRUE(stby.d.standby.firstFrameDone);
    for (std::uint8_t s : display::GetDisplayContext(0).device.depthStencil.stencil) ASSERT_EQ(s, 0);
  });
}

// The standby's card turns with the main window's displayed heading, which follows the
// heading on every page, the plan page too.
TEST(StbyFrames, TheCardFollowsTheMainWindowsHeadingOnThePlanPage) {
  testkit::RunIsolated([] {
    Standby stby;
    RegisterListLocks();
    Put(kCaptain.modeVar, 7);
    Put(common::VarHeading, 90.0);
    stby.d.pacing.framesPerSecond = 0;
    PageFrame f;
    f.wallSecond = 1000;
    RenderNavNormal(stby.d.standby.rec, stby.d.pages, stby.d.mode, kCaptain, stby.d.settings, stby.d.textures, f);
    EXPECT_NEAR(ReadStbyInputs(stby.d).heading, 90, 1e-9);
  });
}

// Keys on the standby window go to the same handler with its own record and Ctrl: F2 puts
// it into set-up; leaving set-up after a resize restarts, without the main window's alarm.
TEST(StbyKeys, TheStandbyWindowHasTheMainWindowsKeysOnItsOwnRecord) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog(kCaptain.logFile);
    common::InitDB();
    NavWindow stby;
    stby.kind = WindowKind::Standby;
    display::InitWindowRecord(stby.rec, kSize, kSize);
    stby.firstFrameDone = true;
    LocalMode mode;
    const auto key = [&](int k, bool down = true) { return NavKey(stby, kCaptain, mode, k, down, 100); };
    common::SetCRi(kCaptain.rangeVar, 3);
    EXPECT_EQ(key(kKeyCtrl), KeyAction::None);
    EXPECT_TRUE(stby.ctrl);
    EXPECT_EQ(key('R'), KeyAction::None);
    EXPECT_EQ(common::GetCRi(kCaptain.rangeVar), 4);
    EXPECT_EQ(key(kKeyCtrl, false), KeyAction::None);
    EXPECT_EQ(key(kKeyF2), KeyAction::None);
    EXPECT_EQ(stby.rec.normalMode, 2);
    EXPECT_EQ(key(187), KeyAction::None);  // "=": wider
    EXPECT_EQ(key(kKeyF2), KeyAction::Restart);
    EXPECT_EQ(stby.rec.normalMode, 1);
    EXPECT_FALSE(stby.firstFrameDone);
  });
}

}  // namespace
}  // namespace navigation
