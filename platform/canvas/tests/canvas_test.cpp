// Each drawing operation checked on the pixels it leaves.
#include "platform/canvas/canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace platform::canvas {
namespace {

// Pure primaries plus magenta: magenta doubles as the colour key, and its red channel lets the
// scaled-key test spot any leaked key pixel.
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kMagenta{255, 0, 255};

// Font caches freed at the end, for the leak checker.
struct FontCacheRelease : ::testing::Environment {
  // googletest calls this once after every test has run, so it frees caches shared by all of them.
  void TearDown() override { ReleaseFontCaches(); }
};
[[maybe_unused]] ::testing::Environment* const kFontCacheRelease =
    ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

Rgba Opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

bool Near(Rgba a, Rgba b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

// Builds the RGBA bytes row by row (y outer, x inner) at alpha 255; a refusal fails the current
// test with the reason but still returns the empty image.
Image Painted(int w, int h, const std::function<Rgb(int, int)>& paint) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = paint(x, y);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
  std::string why;
  Image image = FromPixels(w, h, rgba, why);
  EXPECT_FALSE(image.Empty()) << why;
  return image;
}

// A different colour for every pixel up to 12 x 12 (12 * 20 = 240 still fits a byte), so a
// misplaced blit shows; Gradient(2, 3) is {40, 60, 100}.
Rgb Gradient(int x, int y) { return {std::uint8_t(x * 20), std::uint8_t(y * 20), 100}; }

TEST(canvasBlit, PlacesTheRegionAndLeavesTheRest) {
  Canvas c = MakeCanvas(100, 100);
  ASSERT_FALSE(c.Empty());
  Clear(c, kGreen);
  const Image image = Painted(10, 10, Gradient);
  // Region {2, 3, 5, 4} is 5 wide and 4 high starting at source (2, 3), so canvas (50 + i, 60 + j)
  // must hold Gradient(2 + i, 3 + j).
  Blit(c, image, {2, 3, 5, 4}, 50, 60);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PixelAt(c, 50 + i, 60 + j), Opaque(Gradient(2 + i, 3 + j))) << i << "," << j;
  for (auto [x, y] : {std::pair{49, 60}, {55, 60}, {50, 59}, {50, 64}}) EXPECT_EQ(PixelAt(c, x, y), Opaque(kGreen));
}

TEST(canvasBlit, ClipsARegionReachingOutsideTheImage) {
  Canvas c = MakeCanvas(20, 20);
  Clear(c, kGreen);
  const Image image = Painted(10, 10, Gradient);
  // Only a 2 x 2 corner of the 5 x 5 region lies inside the 10 x 10 image, so only canvas (0, 0)
  // to (1, 1) change.
  Blit(c, image, {8, 8, 5, 5}, 0, 0);
  EXPECT_EQ(PixelAt(c, 0, 0), Opaque(Gradient(8, 8)));
  EXPECT_EQ(PixelAt(c, 1, 1), Opaque(Gradient(9, 9)));
  EXPECT_EQ(PixelAt(c, 2, 2), Opaque(kGreen));
  EXPECT_EQ(PixelAt(c, 2, 0), Opaque(kGreen));
}

TEST(canvasBlit, ColourKeyLeavesTheTarget) {
  Canvas c = MakeCanvas(20, 20);
  Clear(c, kGreen);
  const Image checker = Painted(4, 4, [](int x, int y) { return (x + y) % 2 ? kMagenta : kRed; });
  BlitKeyed(c, checker, {0, 0, 4, 4}, {5, 5, 4, 4}, kMagenta);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(PixelAt(c, 5 + x, 5 + y), Opaque((x + y) % 2 ? kGreen : kRed)) << x << "," << y;
}

TEST(canvasBlit, ColourKeyDoesNotBleedWhenScaled) {
  Canvas c = MakeCanvas(20, 20);
  Clear(c, kGreen);
  // A blue square in a ring of the key colour, drawn twice its size.
  const Image ringed = Painted(4, 4, [](int x, int y) { return x % 3 && y % 3 ? kBlue : kMagenta; });
  // Source pixels 1 and 2 on each axis are blue, so at scale 2 the blue covers canvas 4 to 7, and
  // the ring at 2 to 3 and 8 to 9 must stay green.
  BlitKeyed(c, ringed, {0, 0, 4, 4}, {2, 2, 8, 8}, kMagenta);
  EXPECT_EQ(PixelAt(c, 5, 5), Opaque(kBlue));
  EXPECT_EQ(PixelAt(c, 2, 2), Opaque(kGreen));
  // Green and blue have no red, so any red anywhere means the key colour, or a filtered blend of
  // it, reached the canvas.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(PixelAt(c, x, y).r, 0) << "key colour at " << x << "," << y;
}

TEST(canvasBlit, StretchScalesTheRegion) {
  Canvas c = MakeCanvas(30, 30);
  Clear(c, kBlack);
  const Rgb quad[4] = {kRed, kGreen, kBlue, kMagenta};
  const Image image = Painted(2, 2, [&](int x, int y) { return quad[y * 2 + x]; });
  // The red, green, blue and magenta quadrants each become a 10 x 10 block, 5 to 14 and 15 to 24,
  // so 7 and 22 sit inside the blocks and 4 and 25 just outside.
  BlitStretched(c, image, {0, 0, 2, 2}, {5, 5, 20, 20});
  EXPECT_EQ(PixelAt(c, 7, 7), Opaque(kRed));
  EXPECT_EQ(PixelAt(c, 22, 7), Opaque(kGreen));
  EXPECT_EQ(PixelAt(c, 7, 22), Opaque(kBlue));
  EXPECT_EQ(PixelAt(c, 22, 22), Opaque(kMagenta));
  EXPECT_EQ(PixelAt(c, 4, 4), Opaque(kBlack));
  EXPECT_EQ(PixelAt(c, 25, 25), Opaque(kBlack));
}

TEST(canvasBlit, RotationByNinetyDegreesTurnsClockwise) {
  Canvas c = MakeCanvas(100, 100);
  Clear(c, kBlack);
  // The nose (top centre) marked red on a blue symbol.
  const Image symbol = Painted(21, 21, [](int x, int y) { return x == 10 && y == 0 ? kRed : kBlue; });
  // Centre 50.5 is the middle of pixel 50, where symbol pixel 10 lands; the nose, 10 pixels up,
  // must end 10 pixels to the right at (60, 50).
  BlitRotated(c, symbol, 50.5, 50.5, 90, 1.0, 255);
  EXPECT_TRUE(Near(PixelAt(c, 60, 50), Opaque(kRed), 2));
  // Ten above the centre now shows what was the symbol's left edge, blue.
  EXPECT_TRUE(Near(PixelAt(c, 50, 40), Opaque(kBlue), 2));
  EXPECT_TRUE(Near(PixelAt(c, 45, 50), Opaque(kBlue), 2));
  // Twelve above the centre lies beyond the half-size of 10.5, so nothing is drawn there.
  EXPECT_EQ(PixelAt(c, 50, 38), Opaque(kBlack));
}

TEST(canvasBlit, ConstantAlphaBlendsAndScaleShrinks) {
  Canvas c = MakeCanvas(100, 100);
  Clear(c, {0, 0, 200});
  const Image solid = Painted(40, 40, [](int, int) { return Rgb{200, 0, 0}; });
  // Scale 0.5 makes the 40 x 40 square 20 x 20 around (50, 50); alpha 128 of 255 gives about 200 *
  // 128 / 255 = 100 red and 200 * 127 / 255 = 100 blue.
  BlitRotated(c, solid, 50, 50, 0, 0.5, 128);
  EXPECT_TRUE(Near(PixelAt(c, 50, 50), {100, 0, 100, 255}, 2));
  EXPECT_TRUE(Near(PixelAt(c, 32, 50), {0, 0, 200, 255}, 0));  // outside the 20-pixel square
}

// Painted points need red of at least 200, allowing for anti-aliasing; untouched points must stay
// exactly black.
struct ShapeCase {
  const char* name;
  std::function<void(Canvas&)> draw;
  std::vector<std::pair<int, int>> painted, untouched;
};

TEST(canvasShapes, PaintWhereTheyShouldAndNowhereElse) {
  const Point corner[] = {{10.5, 10.5}, {40.5, 10.5}, {40.5, 40.5}};
  const std::vector<ShapeCase> cases = {
      {"line",
       [](Canvas& c) {
         // Width 1 along y = 20.5 fills row 20 exactly, leaving rows 18 and 22 black.
         Line(c, {10, 20.5}, {50, 20.5}, 1, kRed);
       },
       {{10, 20}, {30, 20}, {49, 20}},
       {{30, 22}, {30, 18}, {52, 20}}},
      {"thick line",
       [](Canvas& c) {
         Line(c, {10, 20}, {50, 20}, 4, kRed);
       },
       {{30, 18}, {30, 21}},
       {{30, 23}, {30, 16}}},
      {"polyline", [&](Canvas& c) { Polyline(c, corner, 1, kRed); }, {{20, 10}, {40, 30}}, {{20, 30}, {30, 12}}},
      {"filled rectangle",
       [](Canvas& c) {
         FillRect(c, {5, 5, 10, 10}, kRed);
       },
       {{5, 5}, {14, 14}, {10, 10}},
       {{15, 15}, {4, 5}, {5, 15}}},
      {"outlined rectangle",
       [](Canvas& c) {
         StrokeRect(c, {5, 5, 10, 10}, 1, kRed);
       },
       {{5, 5}, {14, 14}, {5, 10}},
       {{10, 10}, {15, 15}, {6, 6}}},
      {"filled circle",
       [](Canvas& c) {
         // Radius 10 about the centre of pixel 50: (58, 50) is inside, while (42, 42), about 11
         // away, is outside.
         FillCircle(c, {50.5, 50.5}, 10, kRed);
       },
       {{50, 50}, {58, 50}, {50, 42}},
       {{50, 62}, {42, 42}}},
      {"outlined circle",
       [](Canvas& c) {
         StrokeCircle(c, {50.5, 50.5}, 10, 1, kRed);
       },
       {{60, 50}, {50, 40}},
       {{50, 50}, {50, 62}}},
  };
  for (const ShapeCase& sc : cases) {
    Canvas c = MakeCanvas(100, 100);
    Clear(c, kBlack);
    sc.draw(c);
    for (auto [x, y] : sc.painted) EXPECT_GE(PixelAt(c, x, y).r, 200) << sc.name << " should paint " << x << "," << y;
    for (auto [x, y] : sc.untouched) EXPECT_EQ(PixelAt(c, x, y), Opaque(kBlack)) << sc.name << " " << x << "," << y;
  }
}

TEST(canvasText, DrawsInsideItsBox) {
  Canvas c = MakeCanvas(200, 80);
  Clear(c, kBlack);
  const TextStyle style{.size = 20, .colour = {255, 255, 255}};
  const TextBox measured = MeasureText(c, "KLAX 118.5", 20, 20, style);
  const TextBox box = DrawText(c, "KLAX 118.5", 20, 20, style);
  EXPECT_EQ(box.x, measured.x);
  EXPECT_EQ(box.width, measured.width);
  EXPECT_GT(box.width, 50);
  EXPECT_GT(box.height, 15);
  int inked = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) {
      if (PixelAt(c, x, y).r == 0) continue;
      ++inked;
      EXPECT_TRUE(x >= box.x - 1 && x <= box.x + box.width + 1 && y >= box.y - 1 && y <= box.y + box.height + 1)
          << "ink at " << x << "," << y;
    }
  EXPECT_GT(inked, 50);
}

TEST(canvasText, MalformedBytesAreShownAndTheCanvasDrawsOn) {
  // Callsigns and idents come from the network and from files: any bytes at all.
  const TextStyle style{.size = 20, .colour = {255, 255, 255}};
  // Malformed byte strings of several kinds; each must still be drawn as replacement marks.
  for (const std::string_view bad :
       {std::string_view("\xff\xfe"), std::string_view("AB\xc3"), std::string_view("\xed\xa0\x80"),
        std::string_view("\xc0\xaf"), std::string_view("\xf4\x90\x80\x80Z")}) {
    Canvas c = MakeCanvas(200, 80);
    Clear(c, kBlack);
    const TextBox box = DrawText(c, bad, 10, 10, style);
    EXPECT_GT(box.width, 5) << "replacement marks are drawn";
    // The context must not be left in an error state, which would stop all later drawing.
    EXPECT_EQ(cairo_status(c.cr.get()), CAIRO_STATUS_SUCCESS);
    FillRect(c, {150, 50, 10, 10}, kRed);
    EXPECT_EQ(PixelAt(c, 155, 55), Opaque(kRed)) << "the canvas still draws";
  }
  // Well-formed text passes unchanged: the same width as itself.
  Canvas c = MakeCanvas(200, 80);
  // A well-formed two-byte character followed by ASCII; measuring and drawing give the same width.
  EXPECT_EQ(MeasureText(c, "\xC2\xA9 OSM", 0, 0, style).width, DrawText(c, "\xC2\xA9 OSM", 0, 0, style).width);
  // Kept as one character, the two-byte sequence is narrower than the two '?' it would become if
  // each byte were replaced.
  EXPECT_LT(MeasureText(c, "\xC2\xA9", 0, 0, style).width, MeasureText(c, "??", 0, 0, style).width);
}

TEST(canvasText, AlignsOnTheAnchor) {
  Canvas c = MakeCanvas(200, 80);
  TextStyle style{.size = 16};
  style.h = HAlign::Right;
  style.v = VAlign::Bottom;
  TextBox b = MeasureText(c, "Hdg: 270", 150, 60, style);
  EXPECT_DOUBLE_EQ(b.x + b.width, 150);
  EXPECT_DOUBLE_EQ(b.y + b.height, 60);
  style.h = HAlign::Centre;
  style.v = VAlign::Middle;
  b = MeasureText(c, "Hdg: 270", 100, 40, style);
  EXPECT_DOUBLE_EQ(b.x + b.width / 2, 100);
  EXPECT_DOUBLE_EQ(b.y + b.height / 2, 40);
  // TextFamily falls back to Sans when fontconfig does not really provide Liberation Sans.
  EXPECT_TRUE(std::string(TextFamily()) == "Liberation Sans" || std::string(TextFamily()) == "Sans");
}

TEST(canvasRotated, TurnsByQuarterTurns) {
  // 4 x 2 with the top-left pixel red and the top-right green.
  Canvas c = MakeCanvas(4, 2);
  FillRect(c, {0, 0, 1, 1}, kRed);
  FillRect(c, {3, 0, 1, 1}, kGreen);
  struct Case {
    int turns, width, height;
    int redX, redY, greenX, greenY;
  };
  // A clockwise quarter turn sends (x, y) of the 4 x 2 canvas to (1 - y, x): red (0, 0) goes to
  // (1, 0) and green (3, 0) to (1, 3); -1 acts as 3 and 5 as 1.
  const Case cases[] = {
      {0, 4, 2, 0, 0, 3, 0}, {1, 2, 4, 1, 0, 1, 3},  {2, 4, 2, 3, 1, 0, 1},
      {3, 2, 4, 0, 3, 0, 0}, {-1, 2, 4, 0, 3, 0, 0}, {5, 2, 4, 1, 0, 1, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.turns);
    const Canvas r = Rotated(c, k.turns);
    ASSERT_EQ(r.Width(), k.width);
    ASSERT_EQ(r.Height(), k.height);
    EXPECT_EQ(PixelAt(r, k.redX, k.redY), Opaque(kRed));
    EXPECT_EQ(PixelAt(r, k.greenX, k.greenY), Opaque(kGreen));
    int black = 0;
    for (int y = 0; y < k.height; ++y)
      for (int x = 0; x < k.width; ++x) black += PixelAt(r, x, y) == Opaque(kBlack);
    // Eight pixels less the red and the green one leave six black, so no other pixel changed.
    EXPECT_EQ(black, 6);
  }
  EXPECT_TRUE(Rotated(Canvas{}, 1).Empty());
}

TEST(canvasMake, RefusesEmptyAndOversizedTargets) {
  EXPECT_TRUE(MakeCanvas(0, 10).Empty());
  EXPECT_TRUE(MakeCanvas(10, -1).Empty());
  EXPECT_TRUE(MakeCanvas(100, 100, 9999).Empty());
  EXPECT_EQ(PixelAt(MakeCanvas(4, 4), 0, 0), Opaque(kBlack));
}

}  // namespace
}  // namespace platform::canvas
