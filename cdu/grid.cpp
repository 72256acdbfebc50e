// The page grid and the common value formats.
#include "cdu/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cdu {

// Cells go out in a fixed order: title, counter, then per line pair its left label, left data,
// right label and right data, then the extras. Empty texts are dropped, extras included.
std::vector<DrawCall> Layout(const PageGrid& grid) {
  std::vector<DrawCall> calls;
  auto add = [&calls](const std::string& text, float x, float y, float height, bool left, int colour) {
    if (!text.empty()) calls.push_back({text, x, y, height, left, colour});
  };
  add(grid.title, grid.titleX, kTitleY, kDataHeight, true, kTextWhite);
  add(grid.counter, kCounterX, kTitleY, kDataHeight, grid.counterLeft, kTextWhite);
  // n is 1-based for DataY and LabelY, so pair 1's data sits at 0.92 - 0.0575 = 0.8625 and its
  // label 0.023 higher. Right cells pass left = false, so their text ends at x.
  for (int n = 1; n <= kLinePairs; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    add(grid.leftLabel[i].text, kLeftLabelX, LabelY(n), kLabelHeight, true, grid.leftLabel[i].colour);
    add(grid.leftData[i].text, kLeftDataX, DataY(n), kDataHeight, true, grid.leftData[i].colour);
    add(grid.rightLabel[i].text, kRightLabelX, LabelY(n), kLabelHeight, false, grid.rightLabel[i].colour);
    add(grid.rightData[i].text, kRightDataX, DataY(n), kDataHeight, false, grid.rightData[i].colour);
  }
  for (const DrawCall& c : grid.extra) add(c.text, c.x, c.y, c.height, c.left, c.colour);
  return calls;
}

// Unlike Layout, empty cells still give their lines, and colours are left out.
std::string Describe(const PageGrid& grid) {
  std::string out = grid.title + "|" + grid.counter + "\n";
  char buf[96];
  for (int n = 1; n <= kLinePairs; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    out += std::to_string(n) + "L " + grid.leftLabel[i].text + "|" + grid.leftData[i].text + "\n";
    out += std::to_string(n) + "R " + grid.rightLabel[i].text + "|" + grid.rightData[i].text + "\n";
  }
  for (const DrawCall& c : grid.extra) {
    // An extra at (0.5, 0.25) starts "0.5000,0.2500: ".
    std::snprintf(buf, sizeof buf, "%.4f,%.4f: ", static_cast<double>(c.x), static_cast<double>(c.y));
    out += buf + c.text + "\n";
  }
  return out;
}

int WholePart(double value) {
  // NaN is the only value unequal to itself.
  if (!(value == value)) return 0;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  // Both int limits are exact as doubles, so 3e9 gives the int maximum; inside the range the cast
  // truncates toward zero (-2.7 gives -2).
  if (value <= lo) return std::numeric_limits<int>::min();
  if (value >= hi) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

// The minutes are rounded to the shown hundredths before the degrees are taken, so a value
// just below a whole degree reads as the next degree, never as 60.00 minutes.
std::string AngleText(double value, char positive, char negative) {
  const char hemisphere = value < 0 ? negative : positive;
  // For -12.5 this gives 75000 hundredths of a minute: 12 degrees and (75000 - 72000) / 100 =
  // 30.00 minutes, with the negative letter.
  double hundredths = std::round(std::fabs(value) * 6000.0);
  // NaN or infinite input shows as zero degrees.
  if (!std::isfinite(hundredths)) hundredths = 0;
  // Anything beyond 360 degrees reads as 360 and 0.00 minutes.
  hundredths = std::min(hundredths, 360.0 * 6000.0);
  const int degrees = static_cast<int>(hundredths / 6000.0);
  const double minutes = (hundredths - degrees * 6000.0) / 100.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%df%3.2f", hemisphere, degrees, minutes);
  return buf;
}

std::string LatitudeText(double latitude) { return AngleText(latitude, 'N', 'S'); }
std::string LongitudeText(double longitude) { return AngleText(longitude, 'E', 'W'); }

std::string TimeOfDayText(int minutes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02dZ", minutes / 60, minutes % 60);
  return buf;
}

}  // namespace cdu
