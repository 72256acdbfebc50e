// The splash and set-up screens: a column of lines, some of them label and value pairs,
// laid out once per paint so the text grows with the window and never leaves it.
#include "charts/screens.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace charts {

namespace pc = platform::canvas;

namespace {

constexpr pc::Rgb Black{0, 0, 0};
constexpr pc::Rgb White{255, 255, 255};
constexpr pc::Rgb Amber{255, 191, 0};
constexpr pc::Rgb Cyan{0, 220, 255};
constexpr pc::Rgb Grey{170, 170, 170};

// A line of the column: one text centred, or a pair about the centre (label to the left
// of it, value to the right). Height is in lines of the body text; an empty row is a gap.
struct Row {
  std::string left, right;
  bool pair = false;
  double height = 1.0;  // the font relative to the body text
  bool bold = false;
  pc::Rgb colour = White, valueColour = White;
};

constexpr double kReference = 100;  // the body size the fit starts from
constexpr double kLeading = 1.3;    // line pitch over the font size
constexpr double kFill = 0.88;      // of the window the column may take, each way
constexpr double kPairGap = 0.8;    // between a pair's halves, in font sizes (either side)
constexpr double kGapUnder = 1.12;  // least pitch over a text's measured height

pc::TextStyle Style(const Row& r, double size) { return {.size = r.height * size, .bold = r.bold}; }

// A row's width and the height it takes in the column at body size `size`. Small fonts are
// hinted to whole pixels, so rows are measured at the size they are drawn at.
struct Extent {
  double width = 0, pitch = 0;
};
Extent Measure(pc::Canvas& c, const Row& r, double size) {
  const pc::TextStyle style = Style(r, size);
  Extent e{0, kLeading * style.size};
  if (r.left.empty()) return e;
  const pc::TextBox left = pc::MeasureText(c, r.left, 0, 0, style);
  e.pitch = std::max(e.pitch, kGapUnder * left.height);
  e.width = left.width;
  if (r.pair) {
    const double right = pc::MeasureText(c, r.right, 0, 0, style).width;
    e.width = 2 * (std::max(left.width, right) + kPairGap * style.size);
  }
  return e;
}

// The body text's size at which the column fits the window both ways: first as if text
// scaled exactly with its size, then shrunk until the rows as drawn fit.
double FitSize(pc::Canvas& c, const std::vector<Row>& rows) {
  const double roomX = kFill * c.Width(), roomY = kFill * c.Height();
  double size = kReference;
  for (int round = 0; round < 12; ++round) {
    double widest = 0, total = 0;
    for (const Row& r : rows) {
      const Extent e = Measure(c, r, size);
      widest = std::max(widest, e.width);
      total += e.pitch;
    }
    const double shrink = std::min(roomX / std::max(widest, 1.0), roomY / std::max(total, 1.0));
    if (round > 0 && shrink >= 1) break;
    size *= round == 0 ? shrink : shrink * 0.98;
  }
  return size;
}

std::vector<ScreenText> Lay(pc::Canvas& c, const std::vector<Row>& rows) {
  const double size = FitSize(c, rows);
  std::vector<double> pitches;
  double total = 0;
  for (const Row& r : rows) total += pitches.emplace_back(Measure(c, r, size).pitch);
  const double centre = c.Width() / 2.0;
  double y = (c.Height() - total) / 2;
  std::vector<ScreenText> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const double middle = y + pitches[i] / 2;
    const double font = r.height * size;
    if (r.pair) {
      const double gap = kPairGap * font;
      out.push_back({r.left, centre - gap, middle, {font, r.colour, r.bold, pc::HAlign::Right, pc::VAlign::Middle}});
      out.push_back(
          {r.right, centre + gap, middle, {font, r.valueColour, r.bold, pc::HAlign::Left, pc::VAlign::Middle}});
    } else if (!r.left.empty()) {
      // Centred on its ink: a trailing blank ("VER. %d.%d ") would pull the line left.
      const pc::TextStyle style{.size = font, .bold = r.bold};
      const std::string_view ink = std::string_view(r.left).substr(0, r.left.find_last_not_of(' ') + 1);
      const double blank = pc::MeasureText(c, r.left, 0, 0, style).width - pc::MeasureText(c, ink, 0, 0, style).width;
      out.push_back(
          {r.left, centre + blank / 2, middle, {font, r.colour, r.bold, pc::HAlign::Centre, pc::VAlign::Middle}});
    }
    y += pitches[i];
  }
  return out;
}

void Paint(pc::Canvas& c, const std::vector<ScreenText>& texts) {
  pc::Clear(c, Black);
  for (const ScreenText& t : texts) pc::DrawText(c, t.Text, t.X, t.Y, t.Style);
}

Row Gap(double height = 0.6) {
  Row r;
  r.height = height;
  return r;
}

Row Line(std::string text, pc::Rgb colour = White, double height = 1.0, bool bold = false) {
  Row r;
  r.left = std::move(text);
  r.colour = colour;
  r.height = height;
  r.bold = bold;
  return r;
}

Row Pair(std::string label, std::string value, pc::Rgb labelColour, pc::Rgb valueColour) {
  Row r;
  r.left = std::move(label);
  r.right = std::move(value);
  r.pair = true;
  r.colour = labelColour;
  r.valueColour = valueColour;
  return r;
}

std::string Number(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

}  // namespace

std::vector<ScreenText> LayoutSplash(pc::Canvas& c, Version v) {
  char version[32];
  std::snprintf(version, sizeof version, "VER. %d.%d ", v.Major, v.Minor);
  const std::vector<Row> rows = {
      Line("ATLASVIEW", Amber, 2.2, true),
      Line(version, White, 1.1),
      Line("Moving Map", White, 1.1),
      Gap(1.2),
      Line("Data are available under open database license.", Grey),
      Line("Cartography licensed under Creative", Grey),
      Line("Commons Attribution-ShareAlike 2.0", Grey),
      Gap(),
      Line("Licence terms can be read at", Grey),
      Line("opendatacommons.org and creativecommons.org", Grey),
  };
  return Lay(c, rows);
}

std::vector<ScreenText> LayoutSetup(pc::Canvas& c, const Parameters& p, const SetupState& s) {
  const auto value = [](const char* label, int v) { return Pair(label, Number(v), Cyan, White); };
  const auto key = [](const char* what, const char* key) { return Pair(what, key, White, Amber); };
  const std::vector<Row> rows = {
      Line("SETUP", Amber, 1.6, true),
      Gap(0.4),
      value("XLOC", p.WinX),
      value("YLOC", p.WinY),
      value("WIDTH", p.Width),
      value("HEIGHT", p.Height),
      value("STEP", s.Step),
      Gap(),
      key("Move Left", "Left Arrow"),
      key("Move Right", "Right Arrow"),
      key("Move Down", "Down Arrow"),
      key("Move Up", "Up Arrow"),
      key("Smaller Window", "-"),
      key("Larger Window", "+"),
      key("Done", "F2"),
      key("Save Parameters", "F3"),
      Gap(),
      Line("TO TERMINATE PROGRAM: EXIT SETUP", White, 1.0, true),
      Line("THEN PRESS ESCAPE", White, 1.0, true),
  };
  return Lay(c, rows);
}

void PaintSplash(pc::Canvas& c, Version v) { Paint(c, LayoutSplash(c, v)); }

void PaintSetup(pc::Canvas& c, const Parameters& p, const SetupState& s) { Paint(c, LayoutSetup(c, p, s)); }

void PaintStatusLine(pc::Canvas& c, int y, std::string_view text) {
  pc::DrawText(c, text, 20, y, {.size = 16, .colour = White});
}

}  // namespace charts
