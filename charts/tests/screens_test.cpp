// The splash and set-up screens: every line present, inside the window and clear of the
// others at the smallest, the default and a large window, and drawn where laid out.
#include "charts/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace charts {
namespace {

namespace pc = platform::canvas;

// Width and height of a window size that the screens are laid out and checked at.
struct Size {
  int width, height;
};
// Covers the smallest allowed window, the default 400 square, a large landscape window, and two
// extreme shapes (1600x400 wide and short, 300x900 tall and narrow), so a layout that leans on
// only one axis fails in one of them.
constexpr Size kSizes[] = {{MinWindowSize, MinWindowSize}, {400, 400}, {1024, 768}, {1600, 400}, {300, 900}};

struct ScreensTest : ::testing::Test {
  // Runs after each test, so font caches built by one test are released before the next test
  // starts.
  void TearDown() override { pc::ReleaseFontCaches(); }
};

// Measures each text at its laid-out position and style on this canvas; box i belongs to texts[i],
// which CheckFits and CheckInk rely on.
std::vector<pc::TextBox> Boxes(pc::Canvas& c, const std::vector<ScreenText>& texts) {
  std::vector<pc::TextBox> boxes;
  for (const ScreenText& t : texts) boxes.push_back(pc::MeasureText(c, t.Text, t.X, t.Y, t.Style));
  return boxes;
}

// Treats boxes as half-open, so boxes that only touch do not count: a box at x 0 with width 10 and
// one at x 10 give 10 < 10, which is false, so there is no overlap.
bool Overlap(const pc::TextBox& a, const pc::TextBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Inside the window with a margin, no two texts on one another, and the text grows with
// the window rather than staying at a size that is unreadable on a large one.
void CheckFits(pc::Canvas& c, const std::vector<ScreenText>& texts) {
  // The 4-pixel margin applies on all four sides, so at 400x400 a box must end at or before 396 in
  // both directions.
  const std::vector<pc::TextBox> boxes = Boxes(c, texts);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const pc::TextBox& b = boxes[i];
    SCOPED_TRACE(texts[i].Text);
    EXPECT_GE(b.x, 4);
    EXPECT_GE(b.y, 4);
    EXPECT_LE(b.x + b.width, c.Width() - 4);
    EXPECT_LE(b.y + b.height, c.Height() - 4);
    // Canvases narrower than 400 are exempt from the size floor, since tiny windows may need
    // smaller text.
    if (c.Width() >= 400) {
      EXPECT_GE(texts[i].Style.size, 9);  // legible from the default window up
    }
    // Starts j at i + 1, so each pair is checked once and a box is never compared with itself.
    for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(Overlap(b, boxes[j])) << texts[j].Text;
  }
}

// Keeps the layout's order, so comparing with this list checks order and count as well as content.
std::vector<std::string> Texts(const std::vector<ScreenText>& texts) {
  std::vector<std::string> out;
  for (const ScreenText& t : texts) out.push_back(t.Text);
  return out;
}

TEST_F(ScreensTest, SplashShowsNameVersionAndAttribution) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    pc::Canvas c = pc::MakeCanvas(s.width, s.height);
    const std::vector<ScreenText> texts = LayoutSplash(c, Version{2, 7});
    const std::vector<std::string> lines = Texts(texts);
    // The version line is matched exactly, trailing space included: Version{2, 7} must give "VER.
    // 2.7 ".
    for (const char* line : {"ATLASVIEW", "VER. 2.7 ", "Data are available under open database license.",
                             "Cartography licensed under Creative", "Commons Attribution-ShareAlike 2.0"}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    CheckFits(c, texts);
  }
}

TEST_F(ScreensTest, SetupShowsTheWindowTheStepAndTheKeys) {
  Parameters p;
  // A negative X checks that the sign is shown; "-1234" must appear as its own text.
  p.WinX = -1234;
  p.WinY = 56;
  p.Width = 1024;
  p.Height = 768;
  const SetupState st{.Step = 7};
  for (const Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    pc::Canvas c = pc::MakeCanvas(s.width, s.height);
    const std::vector<ScreenText> texts = LayoutSetup(c, p, st);
    const std::vector<std::string> want = {"SETUP",
                                           "XLOC",
                                           "-1234",
                                           "YLOC",
                                           "56",
                                           "WIDTH",
                                           "1024",
                                           "HEIGHT",
                                           "768",
                                           "STEP",
                                           "7",
                                           "Move Left",
                                           "Left Arrow",
                                           "Move Right",
                                           "Right Arrow",
                                           "Move Down",
                                           "Down Arrow",
                                           "Move Up",
                                           "Up Arrow",
                                           "Smaller Window",
                                           "-",
                                           "Larger Window",
                                           "+",
                                           "Done",
                                           "F2",
                                           "Save Parameters",
                                           "F3",
                                           "TO TERMINATE PROGRAM: EXIT SETUP",
                                           "THEN PRESS ESCAPE"};
    // Compares the whole vector, so each label must come right before its value and nothing may be
    // added or dropped.
    EXPECT_EQ(Texts(texts), want);
    CheckFits(c, texts);
  }
  pc::Canvas small = pc::MakeCanvas(400, 400), large = pc::MakeCanvas(1024, 768);
  // Checks that the first text, the "SETUP" title, at 1024x768 is more than 1.5 times its size at
  // 400x400.
  EXPECT_GT(LayoutSetup(large, p, st)[0].Style.size, 1.5 * LayoutSetup(small, p, st)[0].Style.size);
}

// Every lit pixel lies in a laid-out text's box (a pixel's slack for antialiasing), and each
// box has ink: the painter draws exactly the layout, on black.
void CheckInk(const pc::Canvas& c, const std::vector<pc::TextBox>& boxes) {
  // inked[i] counts lit pixels that fall in box i; stray counts lit pixels that fall in no box.
  std::vector<int> inked(boxes.size(), 0);
  int stray = 0;
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      const pc::Rgba px = pc::PixelAt(c, x, y);
      // A channel sum under 60 counts as dark. The red fill used below sums to 200, so any pixel
      // the painter leaves uncleared is seen as lit.
      if (px.r + px.g + px.b < 60) continue;
      bool inside = false;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const pc::TextBox& b = boxes[i];
        // Allows one pixel of slack on each side for antialiasing. A pixel inside two boxes counts
        // toward both.
        if (x >= b.x - 1 && x <= b.x + b.width + 1 && y >= b.y - 1 && y <= b.y + b.height + 1) {
          inside = true;
          ++inked[i];
        }
      }
      if (!inside) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_GT(inked[i], 0) << i;
}

TEST_F(ScreensTest, PaintersDrawTheLayoutOnBlack) {
  for (const Size s : {Size{400, 400}, Size{1024, 768}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    pc::Canvas c = pc::MakeCanvas(s.width, s.height);
    // Prefills with red, so the check fails unless the painter paints the whole background black
    // itself.
    pc::Clear(c, {200, 0, 0});  // whatever was there before
    PaintSetup(c, Parameters{}, SetupState{});
    CheckInk(c, Boxes(c, LayoutSetup(c, Parameters{}, SetupState{})));
    pc::Clear(c, {200, 0, 0});
    PaintSplash(c, Version{1, 3});
    CheckInk(c, Boxes(c, LayoutSplash(c, Version{1, 3})));
  }
}

// Checks that the status line paints only its own text and leaves the rest of the canvas
// untouched.
TEST_F(ScreensTest, StatusLineDrawsOverWhatIsThere) {
  pc::Canvas c = pc::MakeCanvas(400, 400);
  pc::Clear(c, {0, 0, 255});
  PaintStatusLine(c, 20, "Starting Chart");
  int ink = 0, leftOf20 = 0, blueLeft = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const pc::Rgba px = pc::PixelAt(c, x, y);
      // The lit test needs both red and green above 128, so the pure blue background never counts
      // as lit.
      const bool lit = px.r > 128 && px.g > 128;
      if (!lit) continue;
      // The 19 instead of 20 allows one pixel of antialiasing to the left of column 20.
      if (x < 19) ++leftOf20;
      if (y >= 20 && y < 44) ++ink;
    }
  }
  // Column 5 lies left of the text, so it must stay exactly the fill colour (with full alpha) on
  // every row.
  for (int y = 0; y < 400; ++y) blueLeft += pc::PixelAt(c, 5, y) == pc::Rgba{0, 0, 255, 255};
  EXPECT_GT(ink, 50);
  EXPECT_EQ(leftOf20, 0);
  EXPECT_EQ(blueLeft, 400);  // the rest stays as it was
}

}  // namespace
}  // namespace charts
