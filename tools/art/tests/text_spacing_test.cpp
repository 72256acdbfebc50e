// Words drawn through the text code with the font atlases of the built pack: at every size
// and in every colour the letters of a word stand evenly apart, whichever way it is aligned.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "display/text.h"
#include "tools/art/tests/loaded_pack.h"

namespace {

namespace gfx = platform::gfx;

constexpr int kWindow = 400;
constexpr float kRow = 200;

// A 400 x 400 window (so atlas size and quad width follow from the scale alone) with the
// clock's pack read and the fonts looked up.
struct Window : LoadedPack {
  Window() : LoadedPack(QEL_CLOCK_PACK, "TextSpacing.log", kWindow) {
    display::BindTargetNoDepth(0);
    display::SelectBlendState(0, 1);
    EXPECT_NE(display::InitFonts(), 0);
  }
};

// Columns of the frame that hold ink, merged into runs: one run a glyph when glyphs stand
// apart and none falls into pieces.
struct InkRun {
  int first, last;
};

std::vector<InkRun> InkRuns(float quad) {
  const gfx::Target& target = display::GetDisplayContext(0).device.target;
  std::vector<int> column(kWindow, 0);
  for (int x = 0; x < kWindow; ++x)
    for (int row = int(kRow - quad); row <= int(kRow + quad); ++row) {
      const gfx::Rgba8 p = gfx::PixelAt(target, x, row);
      column[std::size_t(x)] = std::max({column[std::size_t(x)], int(p.r), int(p.g), int(p.b)});
    }
  const int peak = *std::max_element(column.begin(), column.end());
  std::vector<InkRun> runs;
  for (int x = 0; x < kWindow; ++x) {
    if (peak == 0 || 2 * column[std::size_t(x)] <= peak) continue;
    if (!runs.empty() && runs.back().last == x - 1)
      runs.back().last = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

std::string Describe(const std::vector<InkRun>& runs) {
  std::ostringstream out;
  for (const InkRun& r : runs) out << " [" << r.first << ".." << r.last << "]";
  return out.str();
}

TEST(TextSpacing, LettersOfAWordStandEvenlyApartAtEverySizeAndColour) {
  testkit::RunIsolated([] {
    Window window;
    // On 400 pixels: 0.025 and 0.03 draw from the small atlas, 0.035 and 0.04 from the
    // medium one, 0.045 and 0.1 from the large one; the quad is 400 x scale pixels wide.
    const float scales[] = {0.025f, 0.03f, 0.035f, 0.04f, 0.045f, 0.1f};
    const char* const words[] = {"WIDTH", "HEIGHT", "A/P", "RADIO", "1812", "WINDOW", "SETUP", "XLOC", "2047"};
    for (int colour = display::kWhite; colour <= display::kCyan; ++colour)
      for (const float scale : scales)
        for (const char* word : words)
          for (const bool left : {false, true}) {
            display::ClearTarget(0);
            if (left)
              display::DrawStringLeft(window.w, word, scale, 40, kRow, colour);
            else
              display::DrawString(window.w, word, scale, kWindow - 40, kRow, colour);
            const float quad = kWindow * scale;
            const std::vector<InkRun> runs = InkRuns(quad);
            const std::string what = std::string(word) + (left ? " left-aligned" : " right-aligned") + ", colour " +
                                     std::to_string(colour) + ", quad " + std::to_string(quad) +
                                     " px:" + Describe(runs);
            // Every letter stands alone: touching letters would merge into one run.
            EXPECT_EQ(runs.size(), std::string(word).size()) << what;
            if (runs.size() != std::string(word).size()) continue;
            std::vector<int> gaps;
            for (std::size_t i = 1; i < runs.size(); ++i) gaps.push_back(runs[i].first - runs[i - 1].last - 1);
            const auto [narrowest, widest] = std::minmax_element(gaps.begin(), gaps.end());
            // A gap wider than the others by more than 0.15 of a quad already reads as a break
            // in the word ("W IDTH"); a pixel at either edge is allowed for where the edges
            // fall on the pixel grid.
            EXPECT_LE(*widest - *narrowest, 0.15f * quad + 2) << what;
            EXPECT_GE(*narrowest, 1) << what;
          }
  });
}

}  // namespace
