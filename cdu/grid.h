// The unit's page grid as data: what a page shows (title, page counter, the label and data
// lines of the six line pairs, and the few texts off the grid), and the list of texts that
// drawing it takes. The window draws that list with the display framework's text calls; a
// test reads the same page as text. Positions are fractions of the screen area, measured
// from its left and bottom edges.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cdu {

// The page shown; 0 shows none until a key opens one.
enum PageId : std::int32_t {
  kPageNone = 0,
  kPageInitRef = 1,
  kPagePosInit = 2,
  kPagePerfInit = 3,
  kPageIdent = 4,
  kPageNavData = 5,
  kPageLegs = 6,
  kPageRte = 7,
  kPageFlightPlans = 8,
  kPageProgress = 9,
  kPageMenu = 10,
  kPageOptions = 11,
  kPageSelectWayPoint = 12,
  kPageRadios = 13,
  kPageReview = 14,
  kPageDirect = 15,
  kPageSimPlans = 17,
  kPageFix = 18,
};

// Colour codes as the text call takes them.
inline constexpr int kTextWhite = -1;
inline constexpr int kTextMagenta = -3;

// The grid.
inline constexpr float kTitleY = 0.92f;
inline constexpr float kCounterX = 0.75272727f;
inline constexpr float kLeftDataX = 0.18f;
inline constexpr float kLeftLabelX = 0.20f;
inline constexpr float kRightDataX = 0.82363635f;
inline constexpr float kRightLabelX = 0.8036364f;
inline constexpr float kRowStep = 0.0575f;
inline constexpr float kLabelRise = 0.023f;
inline constexpr float kDataHeight = 0.021f;
inline constexpr float kLabelHeight = 0.019f;
inline constexpr int kLinePairs = 6;

// Line pair n (1 to 6).
constexpr float DataY(int n) { return kTitleY - kRowStep * static_cast<float>(n); }
constexpr float LabelY(int n) { return DataY(n) + kLabelRise; }
// A title of `chars` characters centred on the screen.
constexpr float CentredTitleX(std::size_t chars) { return 0.5f - 0.009f * static_cast<float>(chars); }

struct Cell {
  std::string text;
  int colour = kTextWhite;
};

// One text to draw: left-aligned texts start at x, right-aligned ones end there.
struct DrawCall {
  std::string text;
  float x = 0, y = 0, height = kDataHeight;
  bool left = true;
  int colour = kTextWhite;
  bool operator==(const DrawCall&) const = default;
};

struct PageGrid {
  std::string title;
  float titleX = 0;
  std::string counter;
  bool counterLeft = true;
  // Index 0 is line pair 1.
  std::array<Cell, kLinePairs> leftLabel, leftData, rightLabel, rightData;
  std::vector<DrawCall> extra;  // texts off the grid (LEGS courses, constraints, positions)
};

// The texts of a page in drawing order; empty cells are left out.
std::vector<DrawCall> Layout(const PageGrid& grid);

// The page as lines of text for tests and scripts: "TITLE|counter", then per line pair
// "nL label|data" and "nR label|data", then the texts off the grid as "x,y: text".
std::string Describe(const PageGrid& grid);

// ---- the common value formats
// "%c%df%3.2f": hemisphere letter (`positive` or `negative`), whole degrees, minutes.
std::string AngleText(double value, char positive, char negative);
std::string LatitudeText(double latitude);
std::string LongitudeText(double longitude);
// "%02d%02dZ" of a time of day in minutes.
std::string TimeOfDayText(int minutes);
// The whole part of a value, held inside the int range (NaN gives 0).
int WholePart(double value);

}  // namespace cdu
