// The moving map's images as its program loads them: PNGs of the sizes it divides by
// five, on paper that is transparent black, and a bezel whose opening is the see-through
// colour while the frame itself never is.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "platform/gfx/renderer.h"

namespace {

namespace gfx = platform::gfx;

struct Expected {
  const char* file;
  int width, height;
};

constexpr Expected kImages[] = {
    {"Airplane.png", 140, 140}, {"AirportDot.png", 60, 60}, {"WaypointDot.png", 40, 40},
    {"NavAidDot.png", 60, 60},  {"bcmtz.rls", 877, 843},
};

struct Pixel {
  int r, g, b, a;
};

Pixel At(const gfx::Image& im, int x, int y) {
  const std::size_t i = (std::size_t(y) * std::size_t(im.width) + std::size_t(x)) * 4;
  return {im.rgba[i], im.rgba[i + 1], im.rgba[i + 2], im.rgba[i + 3]};
}

std::optional<gfx::Image> Load(const char* file) { return gfx::ReadPng(std::string(QEL_CHART_ART_DIR) + "/" + file); }

bool IsKey(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }

TEST(ChartArt, EveryImageIsAPngOfItsSizeWithKeyedPaperAndNoBlackInk) {
  for (const Expected& e : kImages) {
    SCOPED_TRACE(e.file);
    const std::optional<gfx::Image> im = Load(e.file);
    ASSERT_TRUE(im) << "not a readable PNG";
    EXPECT_EQ(im->width, e.width);
    EXPECT_EQ(im->height, e.height);
    if (im->width != e.width || im->height != e.height) continue;
    int transparent = 0, blackInk = 0, hidden = 0;
    for (int y = 0; y < im->height; ++y)
      for (int x = 0; x < im->width; ++x) {
        const Pixel p = At(*im, x, y);
        if (p.a == 0) {
          ++transparent;
          if (!IsKey(p)) ++hidden;  // a loader keying on black would show these
        } else if (p.a == 255 && p.r == 0 && p.g == 0 && p.b == 0) {
          ++blackInk;  // would be punched out as see-through
        }
      }
    EXPECT_GT(transparent, 0);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(blackInk, 0);
  }
}

TEST(ChartArt, SymbolsAreInkedAtTheCentreOnTransparentCorners) {
  for (const Expected& e : kImages) {
    if (std::string(e.file) == "bcmtz.rls") continue;
    SCOPED_TRACE(e.file);
    const std::optional<gfx::Image> im = Load(e.file);
    ASSERT_TRUE(im);
    EXPECT_EQ(At(*im, im->width / 2, im->height / 2).a, 255);
    for (const auto& [x, y] :
         {std::pair{0, 0}, {im->width - 1, 0}, {0, im->height - 1}, {im->width - 1, im->height - 1}})
      EXPECT_TRUE(IsKey(At(*im, x, y))) << x << "," << y;
  }
}

// The aircraft turns with its heading: nothing may lie outside the circle it turns in.
TEST(ChartArt, AircraftFitsItsTurningCircle) {
  const std::optional<gfx::Image> im = Load("Airplane.png");
  ASSERT_TRUE(im);
  const double c = (im->width - 1) / 2.0, r = im->width / 2.0;
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x) {
      if ((x - c) * (x - c) + (y - c) * (y - c) > r * r) {
        ASSERT_EQ(At(*im, x, y).a, 0) << x << "," << y;
      }
    }
}

// The program crops 26 pixels left and right, 6 top and 12 bottom, and stretches the rest
// over the window: the opening must be see-through and every cropped edge solid frame.
TEST(ChartArt, BezelOpensInTheMiddleAndFramesEveryEdgeAfterTheCrop) {
  const std::optional<gfx::Image> im = Load("bcmtz.rls");
  ASSERT_TRUE(im);
  ASSERT_EQ(im->width, 877);
  ASSERT_EQ(im->height, 843);
  const int left = 26, right = im->width - 27, top = 6, bottom = im->height - 13;
  EXPECT_TRUE(IsKey(At(*im, im->width / 2, im->height / 2)));
  EXPECT_TRUE(IsKey(At(*im, left + 100, top + 100)));
  EXPECT_TRUE(IsKey(At(*im, right - 100, bottom - 100)));
  for (int x = left; x <= right; ++x) {
    EXPECT_EQ(At(*im, x, top).a, 255) << x;
    EXPECT_EQ(At(*im, x, bottom).a, 255) << x;
  }
  for (int y = top; y <= bottom; ++y) {
    EXPECT_EQ(At(*im, left, y).a, 255) << y;
    EXPECT_EQ(At(*im, right, y).a, 255) << y;
  }
}

}  // namespace
