// Reading an altitude box and tape from a drawn frame, shared by the main window's tests and
// the standby's: both draw the same pack's drum and digits, at their own places and sizes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pfd/altitude.h"
#include "platform/gfx/renderer.h"

namespace pfd::boxread {

namespace gfx = platform::gfx;

// A square window of `size` pixels: fractions of it (y up) as columns and rows (row 0 on top).
struct Grid {
  int size = 0;
  int Column(double xFraction) const { return int(xFraction * size); }
  int Row(double yFraction) const { return size - int(yFraction * size); }
};

inline bool IsWhite(gfx::Rgba8 p) { return p.r > 160 && p.g > 160 && p.b > 160; }
// Bright enough over the tape's grey (74, 76, 80) to be ink, anti-aliased edges included.
inline bool IsInk(gfx::Rgba8 p) { return p.r + p.g + p.b > 3 * 110; }

// Pixels of a window rectangle (fractions: left, right, bottom, top) as a mask of `is`.
inline std::vector<bool> Mask(const Grid& g, const gfx::Target& t, double x0, double x1, double y0, double y1,
                              bool (*is)(gfx::Rgba8)) {
  std::vector<bool> m;
  for (int row = g.Row(y1); row <= g.Row(y0); ++row)
    for (int x = g.Column(x0); x <= g.Column(x1); ++x) m.push_back(is(gfx::PixelAt(t, x, row)));
  return m;
}

// Of the pixels set in either mask, the share set in only one.
inline double Mismatch(const std::vector<bool>& a, const std::vector<bool>& b) {
  int either = 0, one = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    either += a[i] || b[i];
    one += a[i] != b[i];
  }
  return either == 0 ? 0.0 : double(one) / either;
}

// The pixels (x, row) of the ink joined, 8-neighbour, to the seeds, inside the columns
// [x0, x1] and rows [row0, row1].
inline std::vector<std::pair<int, int>> InkJoinedTo(const gfx::Target& t, std::vector<std::pair<int, int>> seeds,
                                                    int x0, int x1, int row0, int row1) {
  std::vector<bool> seen(std::size_t(t.width) * std::size_t(t.height));
  std::vector<std::pair<int, int>> joined;
  while (!seeds.empty()) {
    const auto [x, row] = seeds.back();
    seeds.pop_back();
    if (x < x0 || x > x1 || row < row0 || row > row1) continue;
    const std::size_t at = std::size_t(row) * std::size_t(t.width) + std::size_t(x);
    if (seen[at] || !IsInk(gfx::PixelAt(t, x, row))) continue;
    seen[at] = true;
    joined.push_back({x, row});
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) seeds.push_back({x + dx, row + dy});
  }
  return joined;
}

// The altitude a box reads as its drum rounds it: the drum shows every 20 ft, the box the
// altitude rounded to that, halfway up; nothing below 0.
inline long DrumRounded(double feet) { return long(20 * std::floor((std::max(feet, 0.0) + 10) / 20)); }

// A rectangle of the window, fractions.
struct Area {
  double left, right, bottom, top;
};

// Where a window puts its box: the thousands and hundreds texts (their text unused), the
// areas they are read in, inside the rims left of the drum, and the drum's window with the
// right edge of its tens column.
struct BoxPlaces {
  Grid grid;
  TextItem thousands, hundreds;
  Area thousandsAt, hundredsAt, drum;
  double tensRight;
  double centreY;  // the box's centre line
};

// Reads the altitude box of a frame as a pilot does: the thousands and the hundreds beside
// the drum, each the text that matches best, and the last two digits the drum shows nearest
// the box's centre line, matched against the drum standing still on each.
class BoxReader {
 public:
  // Draws the given texts alone on black; draws the window's frame at an altitude.
  using DrawTexts = std::function<const gfx::Target&(const std::vector<TextItem>&)>;
  using DrawAt = std::function<const gfx::Target&(double altitude)>;

  BoxReader(const BoxPlaces& places, const DrawTexts& texts, const DrawAt& draw) : p_(places) {
    const auto alone = [&](const TextItem& at, const std::string& text) {
      TextItem item = at;
      item.text = text;
      return texts({item});
    };
    for (int n = 0; n <= 99; ++n) thousands_.push_back(Read(alone(p_.thousands, Format("%2d", n)), p_.thousandsAt));
    for (int n = 0; n <= 9; ++n) hundreds_.push_back(Read(alone(p_.hundreds, Format("%d", n)), p_.hundredsAt));
    // At a whole hundred and 20, 40, ... feet above, the drum stands still on 00, 20, ...
    for (int tens = 0; tens < 100; tens += 20) {
      const gfx::Target& t = draw(1000 + tens);
      const std::vector<Run> runs = Runs(t);
      EXPECT_FALSE(runs.empty()) << tens;
      if (runs.empty()) return;
      // The centre line: the middle of the pair standing still at a whole hundred.
      if (tens == 0) centre_ = runs[Nearest(runs, p_.grid.Row(p_.centreY) + 0.5)].centre();
      const Run& still = runs[Nearest(runs, centre_)];
      drum_.push_back(Grey(t, still.top, still.bottom));
    }
  }

  // The whole reading in feet; -1 when a part matches no digit well.
  long Read(const gfx::Target& t) const {
    const long th = Best(thousands_, Read(t, p_.thousandsAt));
    const long hu = Best(hundreds_, Read(t, p_.hundredsAt));
    const std::vector<Run> runs = Runs(t);
    if (th < 0 || hu < 0 || runs.empty() || drum_.size() != 5) return -1;
    // The pair's grey against each still pair's, the best of a few rows' shift: its edges
    // fall between pixels otherwise.
    const Run& shown = runs[Nearest(runs, centre_)];
    long tens = -1;
    double least = 0.3;
    for (std::size_t k = 0; k < drum_.size(); ++k) {
      const int rows = int(drum_[k].size()) / Columns();
      for (int shift = -2; shift <= 2; ++shift)
        if (const double d = Difference(Grey(t, shown.top + shift, shown.top + shift + rows - 1), drum_[k]); d < least)
          least = d, tens = long(k) * 20;
    }
    if (tens < 0) return -1;
    return th * 1000 + hu * 100 + tens;
  }

 private:
  // A pair of drum digits: the rows it takes, top to bottom.
  struct Run {
    int top = 0, bottom = 0;
    double centre() const { return (top + bottom) / 2.0 + 0.5; }
  };

  // The white of an area.
  std::vector<bool> Read(const gfx::Target& t, const Area& a) const {
    return Mask(p_.grid, t, a.left, a.right, a.bottom, a.top, IsWhite);
  }

  static std::string Format(const char* format, int n) {
    char text[8];
    std::snprintf(text, sizeof text, format, n);
    return text;
  }

  int Columns() const { return p_.grid.Column(p_.tensRight) - p_.grid.Column(p_.drum.left) + 1; }

  // The brightness of the drum's tens (its ones are always 0), rows row0..row1.
  std::vector<int> Grey(const gfx::Target& t, int row0, int row1) const {
    std::vector<int> g;
    for (int row = row0; row <= row1; ++row)
      for (int x = p_.grid.Column(p_.drum.left); x <= p_.grid.Column(p_.tensRight); ++x) {
        const gfx::Rgba8 p = gfx::PixelAt(t, x, row);
        g.push_back(std::min({int(p.r), int(p.g), int(p.b)}));
      }
    return g;
  }

  // How unlike two greys are: the brightness in one only, of the brightness in either.
  static double Difference(const std::vector<int>& a, const std::vector<int>& b) {
    long apart = 0, either = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      apart += std::abs(a[i] - b[i]);
      either += std::max(a[i], b[i]);
    }
    return either == 0 ? 1.0 : double(apart) / double(either);
  }

  // The drum's digit pairs: runs of rows with ink, blank rows between them.
  std::vector<Run> Runs(const gfx::Target& t) const {
    std::vector<Run> runs;
    bool inRun = false;
    for (int row = p_.grid.Row(p_.drum.top); row <= p_.grid.Row(p_.drum.bottom); ++row) {
      bool ink = false;
      for (int x = p_.grid.Column(p_.drum.left); x <= p_.grid.Column(p_.drum.right); ++x)
        ink = ink || IsWhite(gfx::PixelAt(t, x, row));
      if (ink && !inRun) runs.push_back({row, row});
      if (ink) runs.back().bottom = row;
      inRun = ink;
    }
    return runs;
  }

  // The run nearest a row; halfway between two, the upper one, as a drum halfway from 80
  // to 00 is read 00 of the next hundred.
  static std::size_t Nearest(const std::vector<Run>& runs, double row) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < runs.size(); ++k)
      if (std::abs(runs[k].centre() - row) < std::abs(runs[best].centre() - row) - 1.0) best = k;
    return best;
  }

  static long Best(const std::vector<std::vector<bool>>& candidates, const std::vector<bool>& shown) {
    long best = -1;
    double least = 0.15;
    for (std::size_t k = 0; k < candidates.size(); ++k)
      if (const double m = Mismatch(candidates[k], shown); m < least) least = m, best = long(k);
    return best;
  }

  BoxPlaces p_;
  std::vector<std::vector<bool>> thousands_, hundreds_;
  std::vector<std::vector<int>> drum_;
  double centre_ = 0;
};

}  // namespace pfd::boxread
