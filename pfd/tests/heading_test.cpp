// The heading display: the card's filter through north, the card chosen and its turn, the
// bug's offset and place on its circle, the selected heading's readout, the guards against
// what the network may send, then the card drawn with the real pack and read back.
#include "pfd/heading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

namespace gfx = platform::gfx;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDegree = std::numbers::pi / 180;

// Texture indexes a picture names; the numbers mean nothing but differ.
PfdTextures Textures() {
  PfdTextures t;
  t.compassA = 11;
  t.compassB = 12;
  t.parts = 13;
  return t;
}

// The cards placed as the pack places them: centred 0.35 h below the bug circle's top.
constexpr PackPlace kCardPlace{0.446f, -0.145f, 1.0f, 1.0f};
constexpr HeadingLayout kLayout{600, 600, kCardPlace, kCardPlace};

TEST(HeadingCard, MovesTheShortWayThroughNorth) {
  struct Case {
    double card, heading;
    int framesPerSecond;
    double expected;
  };
  // C += (target - C) / (F + 1), the target taken round north when that is nearer.
  const Case cases[] = {
      {359, 1, 1, 0},      // 2 degrees through north, not 358 back
      {1, 359, 1, 0},      // and the other way
      {350, 10, 3, 355},   // (370 - 350) / 4
      {10, 350, 3, 5},     // (-10 - 10) / 4
      {100, 120, 1, 110},  // away from north, plainly
      {200, 100, 4, 180},  // (100 - 200) / 5
      {359, 1, 0, 1},      // at 0 frames a second the card is where the heading is
      {300, 30, 1, 345},   // 90 through north is shorter than 270 back round south
      {30, 300, 1, 345},
  };
  for (const Case& c : cases) {
    HeadingState s;
    s.card = c.card;
    StepHeading(s, {c.heading, c.heading}, c.framesPerSecond);
    EXPECT_NEAR(s.card, c.expected, 1e-9) << c.card << " -> " << c.heading << " at " << c.framesPerSecond;
  }
  // Frame after frame, 359 to 1 never passes through the south.
  HeadingState s;
  s.card = 359;
  for (int frame = 0; frame < 200; ++frame) {
    StepHeading(s, {1, 1}, 20);
    EXPECT_TRUE(s.card >= 359 || s.card <= 1) << s.card;
  }
  EXPECT_NEAR(s.card, 1, 0.01);
}

TEST(HeadingCard, NorthCardAwayFromSouthTurned1Point3DegreesPerDegree) {
  struct Case {
    double card;
    bool north;  // "PFDCompassA", else "PFDCompassB"
    double degrees;
  };
  const Case cases[] = {{0, true, 0},    {10, true, 13},    {89, true, 115.7},      {90, false, -117},
                        {180, false, 0}, {270, false, 117}, {270.5, true, -116.35}, {359, true, -1.3}};
  const PfdTextures t = Textures();
  for (const Case& c : cases) {
    HeadingState s;
    s.card = c.card;
    const HeadingPicture p = ComposeHeading(s, {c.card, c.card}, t, kLayout);
    ASSERT_FALSE(p.sprites.empty());
    const Sprite& card = p.sprites.front();
    EXPECT_EQ(card.texture, c.north ? t.compassA : t.compassB) << c.card;
    EXPECT_NEAR(card.degrees, c.degrees, 1e-3) << c.card;
    // Pack size x 0.7 h, at the pack placement moved right by 0.016 w.
    EXPECT_NEAR(card.sizeX, 420, 1e-3);
    EXPECT_NEAR(card.sizeY, 420, 1e-3);
    EXPECT_NEAR(card.x, 0.462 * 600, 1e-3);
    EXPECT_NEAR(card.y, -0.145 * 600, 1e-3);
  }
}

TEST(HeadingBug, OffsetWithinThe32DegreeArcOnItsCircle) {
  struct Case {
    double heading, selected;
    double offset;  // D = heading - selected, wrapped and limited to -32..32
  };
  const Case cases[] = {{0, 90, -32},    // 90 right parks at the arc's right end
                        {90, 0, 32},     // and 90 left at its left end
                        {10, 350, 20},   // through north
                        {350, 10, -20},  // the other way
                        {100, 110, -10}, {180, 0, 32}, {45, 45, 0}};
  const PfdTextures t = Textures();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heading << " selected " << c.selected);
    HeadingState s;
    // The bug moves 8 percent of the way each frame, whatever the frame rate.
    StepHeading(s, {c.heading, c.selected}, 0);
    EXPECT_NEAR(s.bug, 0.08 * c.offset, 1e-9);
    for (int frame = 0; frame < 400; ++frame) StepHeading(s, {c.heading, c.selected}, 20);
    EXPECT_NEAR(s.bug, c.offset, 1e-6);
    const HeadingPicture p = ComposeHeading(s, {c.heading, c.selected}, t, kLayout);
    ASSERT_EQ(p.sprites.size(), 4u);
    const Sprite& bug = p.sprites[3];
    // a = B x 1.3, on the circle of 0.35 h about (0.446 w + 0.016 h, 0.205 h - 0.35 h).
    const double a = c.offset * 1.3;
    EXPECT_NEAR(bug.degrees, a, 1e-4);
    EXPECT_NEAR(bug.x, 0.462 * 600 - std::sin(a * kDegree) * 0.35 * 600, 1e-3);
    EXPECT_NEAR(bug.y, -0.145 * 600 + std::cos(a * kDegree) * 0.35 * 600, 1e-3);
    EXPECT_NEAR(bug.sizeX, 36, 1e-3);
    EXPECT_NEAR(bug.sizeY, 15, 1e-3);
  }
  // The pointer and the index stand still.
  const HeadingPicture p = ComposeHeading(HeadingState{}, {}, t, kLayout);
  EXPECT_NEAR(p.sprites[1].x, 0.462 * 600, 1e-3);
  EXPECT_NEAR(p.sprites[1].y, 0.125 * 600, 1e-3);
  EXPECT_NEAR(p.sprites[2].x, 0.446 * 600 + 0.016 * 600, 1e-3);
  EXPECT_NEAR(p.sprites[2].y, 0.205 * 600, 1e-3);
}

TEST(HeadingReadout, SelectedHeadingInWholeDegreesThenHAndMag) {
  struct Case {
    double selected;
    const char* text;
  };
  // 91 from the panel arrives as 16566 / 182.044 = 90.9998: it is 091, not 090.
  const Case cases[] = {{5, "005"}, {90.9998, "091"}, {359.2, "359"}, {359.7, "000"}, {0, "000"}, {123.4, "123"}};
  for (const Case& c : cases) {
    const HeadingPicture p = ComposeHeading(HeadingState{}, {0, c.selected}, Textures(), kLayout);
    ASSERT_EQ(p.texts.size(), 3u);
    EXPECT_EQ(p.texts[0].text, c.text) << c.selected;
  }
  const HeadingPicture p = ComposeHeading(HeadingState{}, {0, 5}, Textures(), kLayout);
  struct Expected {
    const char* text;
    float scale, x;
    int code;
  };
  const Expected expected[] = {{"005", 0.026f, 0.416f, -display::kMagenta},
                               {"H", 0.025f, 0.434f, -display::kMagenta},
                               {"MAG", 0.024f, 0.536f, -display::kGreen}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.texts[i].text, expected[i].text);
    EXPECT_FLOAT_EQ(p.texts[i].scale, expected[i].scale);
    EXPECT_NEAR(p.texts[i].x, expected[i].x * 600, 1e-3);
    EXPECT_NEAR(p.texts[i].y, 0.105 * 600, 1e-3);
    EXPECT_EQ(p.texts[i].code, expected[i].code);
  }
}

TEST(HeadingInputsFromTheNetwork, WrappedIntoTheCircleAndNeverANumberThatIsNone) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog("Attiscope.log");
    common::InitDB();
    struct Case {
      double heading, selected;
      double wantHeading, wantSelected;
    };
    const Case cases[] = {{kNaN, kInf, 0, 0},
                          {725, -10, 5, 350},
                          {-kInf, 1e300, 0, std::fmod(1e300, 360.0)},
                          {360, -360, 0, 0},
                          {-1e-20, 359.5, 0, 359.5}};
    for (const Case& c : cases) {
      for (const auto& [index, value] :
           {std::pair{common::VarHeading, c.heading}, std::pair{common::VarMcpHeading, c.selected}})
        common::ReaderCopy[std::size_t(index)].DoubleValue = common::LiveTable[std::size_t(index)].DoubleValue = value;
      const HeadingInputs in = ReadHeadingInputs();
      EXPECT_NEAR(in.heading, c.wantHeading, 1e-9) << c.heading;
      EXPECT_NEAR(in.selectedHeading, c.wantSelected, 1e-9) << c.selected;
      EXPECT_GE(in.heading, 0);
      EXPECT_LT(in.heading, 360);
      EXPECT_GE(in.selectedHeading, 0);
      EXPECT_LT(in.selectedHeading, 360);
      HeadingState s;
      StepHeading(s, in, 20);
      const HeadingPicture p = ComposeHeading(s, in, Textures(), kLayout);
      for (const Sprite& sprite : p.sprites) EXPECT_TRUE(std::isfinite(sprite.x) && std::isfinite(sprite.y));
    }
  });
}

// ---------------------------------------------------------------------------------------
// The card drawn with the real pack, 600 x 600, and read back.

constexpr int kSize = 600;

bool IsWhite(gfx::Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }

struct CardScene {
  testkit::ScratchDir dir;
  PfdWindow window;
  PfdTextures textures;
  CardScene() {
    common::OpenLog("Attiscope.log");
    display::InitWindowRecord(window.rec, kSize, kSize);
    EXPECT_EQ(display::InitDirect3D(window.rec), 0);
    EXPECT_TRUE(display::ReadResFile(0, window.rec, PFD_PACK, display::kMaxTextures)) << PFD_PACK;
    EXPECT_EQ(InitTextureIndexes(textures), 0);
    display::InitFonts();
    WriteStencilMasks(window, textures);
  }
  // One frame of the heading display alone on a cleared frame.
  const gfx::Target& Draw(HeadingState& s, double heading, int framesPerSecond) {
    display::SelectFontSizeByHeight(kSize);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    DrawHeadingDisplay(window.rec, s, textures, {heading, heading}, framesPerSecond);
    return display::GetDisplayContext(0).device.target;
  }
};

// The white under the pointer where the label of the heading at the top stands: between the
// pointer's tip (0.131 h) and the card's ticks, 25 px either side of the centre line.
struct Glyph {
  std::vector<bool> mask;
  double column = -1, row = -1;  // centroid
};
Glyph TopLabel(const gfx::Target& t) {
  Glyph g;
  long sx = 0, sy = 0, n = 0;
  const int cx = int(std::lround(0.462 * kSize));
  for (int row = kSize - int(0.167 * kSize); row <= kSize - int(0.135 * kSize); ++row)
    for (int x = cx - 25; x <= cx + 25; ++x) {
      const bool white = IsWhite(gfx::PixelAt(t, x, row));
      g.mask.push_back(white);
      if (white) sx += x, sy += row, ++n;
    }
  if (n > 0) g.column = double(sx) / n, g.row = double(sy) / n;
  return g;
}

double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0.0 : double(both) / either;
}

TEST(HeadingFrame, CardTurnsFrom359To1ThroughNorth) {
  testkit::RunIsolated([] {
    CardScene scene;
    const auto alone = [&](double heading) {
      HeadingState s;
      return TopLabel(scene.Draw(s, heading, 0));
    };
    const Glyph north = alone(0), south = alone(180);
    ASSERT_GT(std::count(north.mask.begin(), north.mask.end(), true), 20) << "no N at the top";
    ASSERT_GT(std::count(south.mask.begin(), south.mask.end(), true), 20) << "no S at the top";
    EXPECT_LT(Overlap(north.mask, south.mask), 0.5);
    // N under the pointer, on the centre line.
    EXPECT_NEAR(north.column, 0.462 * kSize, 1.5);

    // At 359 the card has N 1.3 degrees right of the top; at 1, 1.3 degrees left. Halfway
    // (1 frame at 1 frame a second) from 359 to 1 the card shows north, not south.
    HeadingState s;
    const Glyph at359 = TopLabel(scene.Draw(s, 359, 0));
    const Glyph halfway = TopLabel(scene.Draw(s, 1, 1));
    EXPECT_NEAR(s.card, 0, 1e-9);
    EXPECT_GT(Overlap(halfway.mask, north.mask), 0.9);
    EXPECT_LT(Overlap(halfway.mask, south.mask), 0.5);
    const Glyph at1 = TopLabel(scene.Draw(s, 1, 0));

    // The label rides a circle about the card's turning point (0.462 w, 0.205 h - 0.35 h):
    // 1.3 degrees of card per degree of heading move it r x sin(1.3) sideways.
    const double radius = (kSize - (0.205 - 0.35) * kSize) - north.row;
    const double step = radius * std::sin(1.3 * kDegree);
    EXPECT_GT(step, 3.0);
    EXPECT_NEAR(at359.column - north.column, step, 1.5);
    EXPECT_NEAR(north.column - at1.column, step, 1.5);
  });
}

}  // namespace
}  // namespace pfd
