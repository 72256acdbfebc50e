// The keys of the unit's face and the scratchpad they type into.
#include "cdu/keypad.h"

#include <algorithm>
#include <cmath>

#include "common/registry.h"

namespace cdu {

namespace {

// Key positions as fractions of the client width (columns) and height (rows), measured on
// the face's picture.
constexpr std::array<double, 2> kLineColumns = {0.045454545, 0.88181818};
// Columns and rows are the left and top edges of each key's cell, as fractions that MakeCell
// scales to pixels; the six rows match the six line pairs.
constexpr std::array<double, 6> kLineRows = {0.125, 0.18125, 0.2375, 0.29625, 0.3525, 0.41};
constexpr double kLineCellWidth = 0.069090909, kLineCellHeight = 0.03;

// Function keys 1-5 lie on the first row and 6-10 on the second; keys 11-15 are placed one by one
// below.
constexpr std::array<double, 5> kFunctionColumns = {0.14545455, 0.26727273, 0.38545455, 0.50545455, 0.62545455};
constexpr std::array<double, 2> kFunctionRows = {0.5075, 0.55875};
struct FractionPoint {
  double x, y;
};
constexpr std::array<FractionPoint, 5> kFunctionKeys11To15 = {
    {{0.14545455, 0.60625}, {0.26727273, 0.60625}, {0.14545455, 0.655}, {0.26727273, 0.655}, {0.77272727, 0.55875}}};
constexpr double kFunctionCellWidth = (0.77272727 - 0.14545455) / 6, kFunctionCellHeight = (0.655 - 0.5075) / 4;

// Three columns by four rows, filled row by row in kNumericLabels order.
constexpr std::array<double, 3> kNumericColumns = {0.14909091, 0.23636364, 0.32727273};
constexpr std::array<double, 4> kNumericRows = {0.72875, 0.78375, 0.84875, 0.90375};
constexpr double kNumericCellWidth = (0.32727273 - 0.14909091) / 3, kNumericCellHeight = (0.90375 - 0.72875) / 4;

// Five columns by six rows give the 30 cells that kAlphaLabels' 30 characters need.
constexpr std::array<double, 5> kAlphaColumns = {0.43818182, 0.52727273, 0.61818182, 0.70909091, 0.79454545};
constexpr std::array<double, 6> kAlphaRows = {0.61625, 0.67625, 0.73625, 0.795, 0.855, 0.915};
constexpr double kAlphaCellWidth = 0.06, kAlphaCellHeight = 0.04;

struct FractionRegion {
  double left, top, right, bottom;
};
// Regions are tested before cells, so a point in a region but on none of its cells gives that
// block with key 0. Function keys 11-14 lie below the main rows, hence the second function region.
constexpr FractionRegion kAlphaRegion = {0.43636364, 0.6175, 0.85818182, 0.95625};
constexpr FractionRegion kNumericRegion = {0.14909091, 0.72625, 0.39090909, 0.94625};
constexpr FractionRegion kFunctionRegion = {0.14545455, 0.50875, 0.87818182, 0.60375};
constexpr FractionRegion kFunctionLowRegion = {0.14545455, 0.60625, 0.37272727, 0.695};
constexpr FractionRegion kLineRegion = {0.045454545, 0.125, 0.95454545, 0.44};
constexpr FractionRegion kMinimiseRegion = {0.94181818, 0.93625, 0.98909091, 0.97};

// int() truncates: at width 550, 0.14545455 * 550 = 80.0000025 gives a left edge of 80.
KeyCell MakeCell(double column, double row, double cellWidth, double cellHeight, int w, int h) {
  return {int(column * w), int(row * h), int(cellWidth * w), int(cellHeight * h)};
}

Region MakeRegion(const FractionRegion& r, int w, int h) {
  return {int(r.left * w), int(r.top * h), int(r.right * w), int(r.bottom * h)};
}

// Region bounds count as inside but cell edges do not, so a click on a cell's border lands in its
// block with key 0.
bool Inside(const Region& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool Inside(const KeyCell& c, int x, int y) {
  return c.left < x && x < c.left + c.width && c.top < y && y < c.top + c.height;
}

// The 1-based number of the cell that holds the point, 0 for none.
template <std::size_t N>
int FindCell(const std::array<KeyCell, N>& cells, int x, int y) {
  for (std::size_t i = 0; i < N; ++i)
    if (Inside(cells[i], x, y)) return int(i) + 1;
  return 0;
}

void Type(Unit& u, char c) {
  // Characters past kScratchpadChars are dropped without a message.
  if (u.Scratchpad.size() < kScratchpadChars) u.Scratchpad.push_back(c);
}

// CLR: a message goes first, then the scratchpad a character at a time.
void Clear(Unit& u) {
  if (!u.MessageLine.empty())
    u.MessageLine.clear();
  else if (!u.Scratchpad.empty())
    u.Scratchpad.pop_back();
}

// Whatever was typed is replaced by "DELETE", which a page such as FIX reads on a line key as a
// request to delete.
void Delete(Unit& u) {
  u.MessageLine.clear();
  u.Scratchpad = "DELETE";
}

}  // namespace

KeyLayout BuildKeyLayout(int width, int height) {
  KeyLayout k;
  k.width = width;
  k.height = height;
  // Line keys go column by column at index col * 6 + row: the left column holds keys 1-6 from the
  // top and the right column 7-12, so the third right key is index 8, key 9.
  for (std::size_t col = 0; col < kLineColumns.size(); ++col)
    for (std::size_t row = 0; row < kLineRows.size(); ++row)
      k.line[col * kLineRows.size() + row] =
          MakeCell(kLineColumns[col], kLineRows[row], kLineCellWidth, kLineCellHeight, width, height);
  for (std::size_t row = 0; row < kFunctionRows.size(); ++row)
    for (std::size_t col = 0; col < kFunctionColumns.size(); ++col)
      k.function[row * kFunctionColumns.size() + col] =
          MakeCell(kFunctionColumns[col], kFunctionRows[row], kFunctionCellWidth, kFunctionCellHeight, width, height);
  for (std::size_t i = 0; i < kFunctionKeys11To15.size(); ++i)
    k.function[10 + i] = MakeCell(kFunctionKeys11To15[i].x, kFunctionKeys11To15[i].y, kFunctionCellWidth,
                                  kFunctionCellHeight, width, height);
  // Index 10, the '0' key, lands in column 10 % 3 = 1 and row 10 / 3 = 3.
  for (std::size_t i = 0; i < k.numeric.size(); ++i)
    k.numeric[i] = MakeCell(kNumericColumns[i % kNumericColumns.size()], kNumericRows[i / kNumericColumns.size()],
                            kNumericCellWidth, kNumericCellHeight, width, height);
  for (std::size_t i = 0; i < k.alpha.size(); ++i)
    k.alpha[i] = MakeCell(kAlphaColumns[i % kAlphaColumns.size()], kAlphaRows[i / kAlphaColumns.size()],
                          kAlphaCellWidth, kAlphaCellHeight, width, height);
  k.alphaRegion = MakeRegion(kAlphaRegion, width, height);
  k.numericRegion = MakeRegion(kNumericRegion, width, height);
  k.functionRegion = MakeRegion(kFunctionRegion, width, height);
  k.functionLowRegion = MakeRegion(kFunctionLowRegion, width, height);
  k.lineRegion = MakeRegion(kLineRegion, width, height);
  k.minimiseRegion = MakeRegion(kMinimiseRegion, width, height);
  return k;
}

// The first region holding the point decides the block, tested in the order alpha, numeric,
// function, line, minimise. A point in none of them gives block None.
KeyHit FindKey(const KeyLayout& k, int x, int y) {
  if (Inside(k.alphaRegion, x, y)) {
    const int key = FindCell(k.alpha, x, y);
    // Key k's label is character k - 1, so key 27 is the blank (SP); key 0 gets no label.
    return {KeyBlock::Alpha, key, key ? kAlphaLabels[std::size_t(key - 1)] : char(0)};
  }
  if (Inside(k.numericRegion, x, y)) {
    const int key = FindCell(k.numeric, x, y);
    return {KeyBlock::Numeric, key, key ? kNumericLabels[std::size_t(key - 1)] : char(0)};
  }
  // A function key of 0 reaches ChooseFunctionKey as INOP, so a gap in this block answers "INOP".
  if (Inside(k.functionRegion, x, y) || Inside(k.functionLowRegion, x, y))
    return {KeyBlock::Function, FindCell(k.function, x, y), 0};
  if (Inside(k.lineRegion, x, y)) return {KeyBlock::Line, FindCell(k.line, x, y), 0};
  if (Inside(k.minimiseRegion, x, y)) return {KeyBlock::Minimise, 0, 0};
  return {};
}

// A size of 0 or less, kRotNone or an unknown rotation gives the point back unchanged.
ClickPoint UnturnClick(int x, int y, int width, int height, int rot) {
  if (width <= 0 || height <= 0 || rot < kRotCcw || rot > kRotInvert) return {x, y};
  // Centred and scaled to -1 .. 1 on both axes, y down, as the face is turned.
  const double u = (x + 0.5) * 2 / width - 1, v = (y + 0.5) * 2 / height - 1;
  double fu = u, fv = v;
  switch (rot) {
    case kRotCcw:  // the face's (fu, fv) shows at (fv, -fu)
      fu = -v;
      fv = u;
      break;
    case kRotCw:  // shows at (-fv, fu)
      fu = v;
      fv = -u;
      break;
    default:  // kRotInvert: shows at (-fu, -fv)
      fu = -u;
      fv = -v;
      break;
  }
  // At 100 by 200, kRotInvert maps (10, 20) through u = -0.79 and v = -0.795 to floor(1.79 * 50) =
  // 89 and floor(1.795 * 100) = 179, the mirrored pixel.
  return {int(std::floor((fu + 1) * width / 2)), int(std::floor((fv + 1) * height / 2))};
}

KeyHit FindKeyTurned(const KeyLayout& layout, int x, int y, int rot) {
  const ClickPoint p = UnturnClick(x, y, layout.width, layout.height, rot);
  return FindKey(layout, p.x, p.y);
}

ClickPoint UnscaleClick(int x, int y, int width, int height, float customSize, float customOffset) {
  // The same conditions as the framework's device transform: NaN applies neither.
  const bool scaled = customSize < 0.99f, shifted = customOffset < 0.5f;
  if (width <= 0 || height <= 0 || (!scaled && !shifted)) return {x, y};
  // A size of 0 or less gives (-1, -1), which lies left of every region.
  if (scaled && !(customSize > 0)) return {-1, -1};
  // Device units: -1 .. 1 across, y down here (the scale is the same both ways).
  double u = (x + 0.5) * 2 / width - 1, v = (y + 0.5) * 2 / height - 1;
  if (shifted) u -= customOffset;
  // At width 200 with size 0.5 and offset 0, x = 125 gives u = 0.26, then 0.52, so pixel
  // floor(1.52 * 100) = 152 of the unscaled face.
  if (scaled) u /= customSize, v /= customSize;
  // Far outside stays far outside without overflowing an int.
  u = std::clamp(u, -4.0, 4.0);
  v = std::clamp(v, -4.0, 4.0);
  return {int(std::floor((u + 1) * width / 2)), int(std::floor((v + 1) * height / 2))};
}

KeyHit FindKeyOnFace(const KeyLayout& layout, int x, int y, const FaceView& view) {
  // The framework turns first, then scales and shifts: undo in the reverse order.
  const ClickPoint p = UnscaleClick(x, y, layout.width, layout.height, view.customSize, view.customOffset);
  return FindKeyTurned(layout, p.x, p.y, view.rot);
}

// Letter keys clear the message before typing; CLR and DEL handle the message themselves.
void ProcessAlphaKey(Unit& u, char c) {
  if (c == 'b') return Delete(u);
  if (c == 'd') return Clear(u);
  u.MessageLine.clear();
  Type(u, c);
}

// A digit leaves a message in place, and while it stays ScratchpadLine shows the message instead
// of the typed text.
void ProcessNumericKey(Unit& u, char c) { Type(u, c); }

// The view points into the unit's strings and holds only until they change. Longer text is cut to
// kScratchpadChars.
std::string_view ScratchpadLine(const Unit& u) {
  const std::string_view line = u.MessageLine.empty() ? u.Scratchpad : u.MessageLine;
  return line.substr(0, kScratchpadChars);
}

// Letters arrive only as upper-case codes, so 'b' and 'd' never reach ProcessAlphaKey from here.
// Any key not listed does nothing.
KeyboardAction ProcessKeyboard(Unit& u, int key) {
  if (key >= 'A' && key <= 'Z') {
    ProcessAlphaKey(u, char(key));
  } else if (key >= '0' && key <= '9') {
    Type(u, char(key));
  } else if (key == kVkSpace) {
    u.MessageLine.clear();
    Type(u, ' ');
  } else if (key == kVkBackspace) {
    Clear(u);
  } else if (key == kVkDelete) {
    Delete(u);
  } else if (key == kVkEscape) {
    return KeyboardAction::Quit;
  } else if (key == kVkF2) {
    return KeyboardAction::SetupMode;
  }
  return KeyboardAction::None;
}

FunctionKeyChoice ChooseFunctionKey(int key) {
  using A = FunctionKeyAction;
  // By key number; the pages by their ids (1 INIT/REF INDEX, 6 LEGS, 7 RTE, 9 PROGRESS,
  // 10 MENU, 18 the private waypoint page).
  constexpr std::array<FunctionKeyChoice, kFunctionKeys + 1> kChoices = {{
      {A::Inop, 0},  // no key
      {A::OpenPage, 1},
      {A::OpenPage, 7},
      {A::Inop, 0},
      {A::Inop, 0},
      {A::Inop, 0},  // 1-5
      {A::OpenPage, 10},
      {A::OpenPage, 6},
      {A::Inop, 0},
      {A::Inop, 0},
      {A::OpenPage, 9},  // 6-10
      {A::Inop, 0},
      {A::OpenPage, 18},
      {A::PrevPage, 0},
      {A::NextPage, 0},
      {A::Exec, 0},  // 11-15
  }};
  // The table index is the key number. Out-of-range keys get the default, INOP with page 0; key 3,
  // for example, is INOP.
  if (key < 0 || key > kFunctionKeys) return {};
  return kChoices[std::size_t(key)];
}

FunctionKeyChoice ProcessFunctionKey(Unit& u, int key) {
  u.MessageLine.clear();
  const FunctionKeyChoice choice = ChooseFunctionKey(key);
  // Page-turn keys keep the selected leg. Any other key resets it to -1, writing only while the
  // stored value is 0 or more.
  if (choice.action != FunctionKeyAction::PrevPage && choice.action != FunctionKeyAction::NextPage &&
      common::GetCRi(common::VarCduSelectedLeg) >= 0)
    common::SetCRi(common::VarCduSelectedLeg, -1);
  if (choice.action == FunctionKeyAction::Inop) u.MessageLine = "INOP";
  return choice;
}

// Calling this again also empties what was typed and restarts the plan; BuildKeyLayout alone only
// rebuilds the cells.
KeyLayout InitKeyLayout(int width, int height) {
  Unit& u = TheUnit();
  u.Scratchpad.clear();
  u.MessageLine.clear();
  KeyLayout layout = BuildKeyLayout(width, height);
  ResetFlightPlan(true);
  return layout;
}

// Line keys and the minimise corner are only reported. For blocks other than Function, the
// result's function keeps its default INOP choice, so only block and key carry meaning; pad gaps
// (key 0) type nothing.
ClickResult ProcessMouseClick(Unit& u, const KeyLayout& layout, int x, int y, const FaceView& view) {
  const KeyHit hit = FindKeyOnFace(layout, x, y, view);
  ClickResult result{hit.block, hit.key, {}};
  switch (hit.block) {
    case KeyBlock::Alpha:
      if (hit.key) ProcessAlphaKey(u, hit.label);
      break;
    case KeyBlock::Numeric:
      if (hit.key) ProcessNumericKey(u, hit.label);
      break;
    case KeyBlock::Function:
      result.function = ProcessFunctionKey(u, hit.key);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace cdu
