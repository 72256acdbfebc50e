// The unit's face: every pictured key found under its centre at two window sizes and with
// the face turned, clicks between keys finding none, and what the pads, the PC keyboard
// and the function keys do to the scratchpad, the message line and the page.
#include "cdu/keypad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/registry.h"

namespace cdu {
namespace {

// The face's keys as fractions of the client size, as measured on its picture.
struct KeySpot {
  // The pad the key sits in; key numbers count from 1 within each pad.
  KeyBlock block;
  int key;
  // The character the key types, 0 for line and function keys, which type none.
  char label;
  double left, top, width, height;
};

// Twelve line keys, fifteen function keys, twelve numeric and thirty alpha keys, 69 in all, each
// as a left, top, width and height fraction of the client size.
std::vector<KeySpot> AllKeys() {
  std::vector<KeySpot> keys;
  const double lineCols[] = {0.045454545, 0.88181818};
  const double lineRows[] = {0.125, 0.18125, 0.2375, 0.29625, 0.3525, 0.41};
  // The left column holds line keys 1 to 6 and the right column 7 to 12, numbered down each
  // column.
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 6; ++r)
      keys.push_back({KeyBlock::Line, c * 6 + r + 1, 0, lineCols[c], lineRows[r], 0.069090909, 0.03});
  // One function key is a sixth of the span from the first function column to key 15's left edge
  // (about 0.1045 of the width). It is a quarter of the span of its rows (0.036875 of the height).
  const double fw = (0.77272727 - 0.14545455) / 6, fh = (0.655 - 0.5075) / 4;
  const double fnCols[] = {0.14545455, 0.26727273, 0.38545455, 0.50545455, 0.62545455};
  const double fnRows[] = {0.5075, 0.55875};
  // The two upper rows hold keys 1 to 10, five a row. Keys 11 to 14 sit in the first two columns
  // below them, and key 15 sits right of the second row.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) keys.push_back({KeyBlock::Function, r * 5 + c + 1, 0, fnCols[c], fnRows[r], fw, fh});
  keys.push_back({KeyBlock::Function, 11, 0, 0.14545455, 0.60625, fw, fh});
  keys.push_back({KeyBlock::Function, 12, 0, 0.26727273, 0.60625, fw, fh});
  keys.push_back({KeyBlock::Function, 13, 0, 0.14545455, 0.655, fw, fh});
  keys.push_back({KeyBlock::Function, 14, 0, 0.26727273, 0.655, fw, fh});
  keys.push_back({KeyBlock::Function, 15, 0, 0.77272727, 0.55875, fw, fh});
  const double numCols[] = {0.14909091, 0.23636364, 0.32727273};
  const double numRows[] = {0.72875, 0.78375, 0.84875, 0.90375};
  // Read three to a row, so key 10 is '.', 11 is '0' and 12 is 'Z'.
  const std::string numeric = "123456789.0Z";
  for (int i = 0; i < 12; ++i)
    keys.push_back({KeyBlock::Numeric, i + 1, numeric[std::size_t(i)], numCols[i % 3], numRows[i / 3],
                    (0.32727273 - 0.14909091) / 3, (0.90375 - 0.72875) / 4});
  const double alphaCols[] = {0.43818182, 0.52727273, 0.61818182, 0.70909091, 0.79454545};
  const double alphaRows[] = {0.61625, 0.67625, 0.73625, 0.795, 0.855, 0.915};
  // Five to a row over six rows. After Z come a blank (SP, key 27), 'b' for DEL, '/', and 'd' for
  // CLR as key 30; the scratchpad cases press these same labels.
  const std::string alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZ b/d";
  for (int i = 0; i < 30; ++i)
    keys.push_back({KeyBlock::Alpha, i + 1, alpha[std::size_t(i)], alphaCols[i % 5], alphaRows[i / 5], 0.06, 0.04});
  return keys;
}

struct Pixels {
  int left, top, right, bottom;  // the cell's inside is left < x < right, top < y < bottom
};

// Each edge is truncated. Alpha A at 275 by 400 starts at int(120.5) = 120 and int(246.5) = 246
// and spans 16 by 16 pixels to 136, 262.
Pixels CellOf(const KeySpot& k, int w, int h) {
  const int left = int(k.left * w), top = int(k.top * h);
  return {left, top, left + int(k.width * w), top + int(k.height * h)};
}

// Where the eye sees the face's pixel (x, y) with the face turned by `rot`.
ClickPoint Turn(int x, int y, int w, int h, int rot) {
  // The pixel's centre in -1..1 across the face: pixel 0 of 275 gives u = 1/275 - 1, about
  // -0.9964, and pixel 274 gives +0.9964.
  const double u = (x + 0.5) * 2 / w - 1, v = (y + 0.5) * 2 / h - 1;
  double su = u, sv = v;
  if (rot == kRotCcw) su = v, sv = -u;      // top-left to bottom-left
  if (rot == kRotCw) su = -v, sv = u;       // top-left to top-right
  if (rot == kRotInvert) su = -u, sv = -v;  // upside down
  // Back to pixels with floor. The turn is taken on the normalised square, so a face taller than
  // wide is stretched over the same window rather than swapped to its other shape.
  return {int(std::floor((su + 1) * w / 2)), int(std::floor((sv + 1) * h / 2))};
}

std::string Describe(const KeyHit& k) {
  return "block " + std::to_string(int(k.block)) + " key " + std::to_string(k.key) + " label '" +
         std::string(1, k.label ? k.label : '-') + "'";
}

// Both sizes keep the face's proportion: 400 and 1150 are the heights WidthFromHeight turns into
// 275 and 790.
constexpr int kSizes[][2] = {{275, 400}, {790, 1150}};

TEST(CduKeyGeometry, EveryKeyUnderItsCentreAtTwoSizesAndEveryTurn) {
  const std::vector<KeySpot> keys = AllKeys();
  ASSERT_EQ(keys.size(), 12u + 15u + 12u + 30u);
  for (const auto& size : kSizes) {
    const int w = size[0], h = size[1];
    const KeyLayout layout = BuildKeyLayout(w, h);
    for (const KeySpot& k : keys) {
      const Pixels p = CellOf(k, w, h);
      // The integer midpoint of the cell, which lies inside it since the smallest cell here is
      // about 12 pixels each way.
      const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + Describe({k.block, k.key, k.label}));
      for (int rot : {kRotNone, kRotCcw, kRotCw, kRotInvert}) {
        // The centre as the viewer sees it with the face turned; FindKeyTurned must undo the turn
        // and find the same key, label included.
        const ClickPoint seen = Turn(cx, cy, w, h, rot);
        const KeyHit hit = FindKeyTurned(layout, seen.x, seen.y, rot);
        EXPECT_EQ(hit.block, k.block) << "rot " << rot << ": " << Describe(hit);
        EXPECT_EQ(hit.key, k.key) << "rot " << rot;
        EXPECT_EQ(hit.label, k.label) << "rot " << rot;
      }
      // The cell's edges belong to no key.
      for (const ClickPoint edge :
           {ClickPoint{p.left, cy}, ClickPoint{p.right, cy}, ClickPoint{cx, p.top}, ClickPoint{cx, p.bottom}}) {
        // FindKey works on the upright face. An edge may fall in a neighbour or a gap, but not in
        // this key, since a cell's inside excludes its border.
        const KeyHit hit = FindKey(layout, edge.x, edge.y);
        EXPECT_FALSE(hit.block == k.block && hit.key == k.key) << "edge " << edge.x << "," << edge.y;
      }
    }
  }
}

// Points between keys fall in a pad's region and give its block with key 0, while points off every
// pad give KeyBlock::None. The face's screen counts as the line-key region, and the lower right
// corner as Minimise.
TEST(CduKeyGeometry, ClicksBetweenKeysHitNone) {
  // Points between two neighbours, as (fraction of W, fraction of H) and the block they lie in.
  struct Gap {
    const char* name;
    double x, y;
    KeyBlock block;  // the region that takes the click, with key 0
  };
  const Gap gaps[] = {
      {"between line keys 1 and 2", 0.08, 0.168, KeyBlock::Line},
      {"between line keys 7 and 8", 0.915, 0.168, KeyBlock::Line},
      {"between the line key columns", 0.5, 0.14, KeyBlock::Line},
      {"between function keys 1 and 2", 0.2586, 0.525, KeyBlock::Function},
      {"between function keys 1 and 6", 0.2, 0.547, KeyBlock::Function},
      {"between function keys 5 and 15", 0.75, 0.575, KeyBlock::Function},
      {"between function keys 11 and 13", 0.2, 0.6475, KeyBlock::Function},
      {"between numeric keys 1 and 2", 0.2224, 0.75, KeyBlock::Numeric},
      {"between numeric keys 1 and 4", 0.18, 0.7775, KeyBlock::Numeric},
      {"between alpha keys A and B", 0.5127, 0.636, KeyBlock::Alpha},
      {"between alpha keys A and F", 0.468, 0.6665, KeyBlock::Alpha},
      {"the face's screen", 0.5, 0.3, KeyBlock::Line},
      {"the minimise corner", 0.96, 0.95, KeyBlock::Minimise},
      {"the face's top edge", 0.5, 0.05, KeyBlock::None},
      {"below the numeric pad", 0.25, 0.98, KeyBlock::None},
      {"left of the pads", 0.05, 0.8, KeyBlock::None},
  };
  for (const auto& size : kSizes) {
    const int w = size[0], h = size[1];
    const KeyLayout layout = BuildKeyLayout(w, h);
    for (const Gap& g : gaps) {
      SCOPED_TRACE(std::string(g.name) + " at " + std::to_string(w) + "x" + std::to_string(h));
      for (int rot : {kRotNone, kRotCcw, kRotCw, kRotInvert}) {
        // The gap point is truncated to a pixel and turned, and FindKeyTurned must bring it back
        // to the same region for every turn.
        const ClickPoint seen = Turn(int(g.x * w), int(g.y * h), w, h, rot);
        const KeyHit hit = FindKeyTurned(layout, seen.x, seen.y, rot);
        EXPECT_EQ(hit.block, g.block) << "rot " << rot << ": " << Describe(hit);
        EXPECT_EQ(hit.key, 0) << "rot " << rot;
      }
    }
  }
}

// Where the eye sees the face's pixel (x, y) with the face shown as `view` shows it: turned,
// then scaled about the centre and shifted along x in device units, as the framework draws.
ClickPoint Show(int x, int y, int w, int h, const FaceView& view) {
  // Scaling applies only when customSize is below 0.99, and shifting only when customOffset is
  // below 0.5, so view {kRotCw, 1.0, 0.7} is drawn as it is. With offset 0.1 the face's centre (u
  // = 0) shows one twentieth of the width right of the window's centre.
  const ClickPoint t = Turn(x, y, w, h, view.rot);
  double u = (t.x + 0.5) * 2 / w - 1, v = (t.y + 0.5) * 2 / h - 1;
  if (view.customSize < 0.99f) u *= view.customSize, v *= view.customSize;
  if (view.customOffset < 0.5f) u += view.customOffset;
  return {int(std::floor((u + 1) * w / 2)), int(std::floor((v + 1) * h / 2))};
}

TEST(CduKeyGeometry, ClicksFollowTheFaceScaledAndShifted) {
  const FaceView views[] = {
      {kRotNone, 0.8f, 0.1f},
      {kRotCcw, 0.6f, -0.2f},
      {kRotInvert, 0.95f, 0.0f},
      {kRotCw, 1.0f, 0.7f},  // neither applies: the framework draws the face as it is
  };
  const std::vector<KeySpot> keys = AllKeys();
  for (const auto& size : kSizes) {
    const int w = size[0], h = size[1];
    const KeyLayout layout = BuildKeyLayout(w, h);
    for (const FaceView& view : views) {
      for (const KeySpot& k : keys) {
        const Pixels p = CellOf(k, w, h);
        const ClickPoint seen = Show((p.left + p.right) / 2, (p.top + p.bottom) / 2, w, h, view);
        // FindKeyOnFace must carry the shown point back through the shift, the scale and the turn
        // to the key it started from.
        const KeyHit hit = FindKeyOnFace(layout, seen.x, seen.y, view);
        EXPECT_TRUE(hit.block == k.block && hit.key == k.key)
            << w << "x" << h << " rot " << view.rot << " size " << view.customSize << " offset " << view.customOffset
            << ": wanted " << Describe({k.block, k.key, k.label}) << ", got " << Describe(hit);
      }
    }
  }
  // A shrunken face leaves the window's edge bare: a click there finds nothing.
  const KeyLayout layout = BuildKeyLayout(275, 400);
  // At half size the face covers the middle half of the window. Pixel (2, 398) lies at u ≈ -0.98,
  // v ≈ 0.99, which unscaled is about -1.96, 1.99, off the face.
  EXPECT_EQ(FindKeyOnFace(layout, 2, 398, {kRotNone, 0.5f, 0.0f}).block, KeyBlock::None);
  // A face of no size, or one the framework would not scale (NaN), is handled without
  // dividing by zero.
  EXPECT_EQ(FindKeyOnFace(layout, 137, 200, {kRotNone, 0.0f, 0.0f}).block, KeyBlock::None);
  // A NaN size and offset leave the click where it was, as Show draws them: both threshold tests
  // compare false for NaN.
  EXPECT_EQ(UnscaleClick(30, 40, 275, 400, std::nanf(""), std::nanf("")).x, 30);
}

TEST(CduKeyGeometry, UnturnedClickOutsideTheWindowStaysOutside) {
  const KeyLayout layout = BuildKeyLayout(275, 400);
  for (int rot : {kRotNone, kRotCcw, kRotCw, kRotInvert}) {
    // These points lie many window widths away; each turn must keep them off the face rather than
    // fold them back onto a key.
    EXPECT_EQ(FindKeyTurned(layout, -5000, -5000, rot).block, KeyBlock::None) << rot;
    EXPECT_EQ(FindKeyTurned(layout, 100000, 3, rot).block, KeyBlock::None) << rot;
  }
  // An empty window turns nothing.
  EXPECT_EQ(UnturnClick(7, 9, 0, 0, kRotInvert).x, 7);
}

// ---- the scratchpad and the message line

enum class From { Alpha, Numeric, Keyboard };
// One press: `key` is the character for the two pads and the virtual-key code for the PC keyboard.
struct Press {
  From from;
  int key;
};
Press A(char c) { return {From::Alpha, c}; }
Press N(char c) { return {From::Numeric, c}; }
Press K(int vk) { return {From::Keyboard, vk}; }

// n copies of one press, for filling the scratchpad past its limit.
std::vector<Press> Many(Press p, int n) { return std::vector<Press>(std::size_t(n), p); }
std::vector<Press> Then(std::vector<Press> a, const std::vector<Press>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case starts from the given pad and message, replays its presses, then checks the pad, the
// message and the line shown.
TEST(CduScratchpad, KeySequences) {
  struct Case {
    const char* name;
    std::string pad, message;  // before
    std::vector<Press> presses;
    std::string wantPad, wantMessage, shown;
  };
  // A full scratchpad of kScratchpadChars letters; the case names take that as 29.
  const std::string max(kScratchpadChars, 'W');
  // Letters, blanks and DEL clear the message line, while digits leave it. CLR or Backspace with a
  // message clears only the message, and a further press removes a character. While a message is
  // set the line shows it instead of the pad, cut to 29 characters. A full pad refuses more
  // characters until CLR frees a place, and unknown keyboard codes change nothing.
  const Case cases[] = {
      {"letters and digits from the pads",
       "",
       "",
       {A('K'), A('J'), N('1'), N('.'), N('Z'), A('/')},
       "KJ1.Z/",
       "",
       "KJ1.Z/"},
      {"letters and digits from the keyboard",
       "",
       "",
       {K('E'), K('G'), K('7'), K(kVkSpace), K('0')},
       "EG7 0",
       "",
       "EG7 0"},
      {"SP types a blank", "AB", "", {A(' '), A('C')}, "AB C", "", "AB C"},
      {"CLR removes the last character", "KJFK", "", {A('d')}, "KJF", "", "KJF"},
      {"CLR on an empty pad does nothing", "", "", {A('d'), K(kVkBackspace)}, "", "", ""},
      {"CLR with a message clears only the message", "KJFK", "INOP", {A('d')}, "KJFK", "", "KJFK"},
      {"Backspace: the message first, then a character",
       "KJFK",
       "INOP",
       {K(kVkBackspace), K(kVkBackspace)},
       "KJF",
       "",
       "KJF"},
      {"DEL puts DELETE in the pad", "KJFK", "INOP", {A('b')}, "DELETE", "", "DELETE"},
      {"the Delete key likewise", "", "UNKNOWN AIRPORT", {K(kVkDelete)}, "DELETE", "", "DELETE"},
      {"a letter clears the message", "", "INOP", {A('X')}, "X", "", "X"},
      {"a space clears the message", "A", "INOP", {K(kVkSpace)}, "A ", "", "A "},
      {"a pad digit leaves the message", "", "INOP", {N('5')}, "5", "INOP", "INOP"},
      {"a keyboard digit leaves the message", "", "INOP", {K('5')}, "5", "INOP", "INOP"},
      {"30 letters keep 29", "", "", Many(A('W'), 30), max, "", max},
      {"30 digits keep 29", "", "", Many(N('9'), 30), std::string(kScratchpadChars, '9'), "", std::string(29, '9')},
      {"a full pad takes no blank", max, "", {K(kVkSpace), A(' ')}, max, "", max},
      {"a full pad still clears", max, "", {A('d'), A('Q')}, max.substr(0, 28) + "Q", "", max.substr(0, 28) + "Q"},
      {"keys the unit does not know are ignored",
       "AB",
       "MSG",
       {K(190), K(191), K(112), K(13), K(9)},
       "AB",
       "MSG",
       "MSG"},
      {"an over-long pad is shown cut", std::string(40, 'L'), "", {}, std::string(40, 'L'), "", std::string(29, 'L')},
      {"an over-long message is shown cut",
       "",
       std::string(35, 'M'),
       {},
       "",
       std::string(35, 'M'),
       std::string(29, 'M')},
      {"typing after overflow and CLR", "", "", Then(Many(K('A'), 31), {K(kVkBackspace), K('B'), K('C')}),
       std::string(28, 'A') + "B", "", std::string(28, 'A') + "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit u;
    u.Scratchpad = c.pad;
    u.MessageLine = c.message;
    for (const Press& p : c.presses) {
      if (p.from == From::Alpha) ProcessAlphaKey(u, char(p.key));
      if (p.from == From::Numeric) ProcessNumericKey(u, char(p.key));
      if (p.from == From::Keyboard) {
        // None of these keys asks the window for anything; only Esc and F2 do, in the next test.
        EXPECT_EQ(ProcessKeyboard(u, p.key), KeyboardAction::None);
      }
    }
    EXPECT_EQ(u.Scratchpad, c.wantPad);
    EXPECT_EQ(u.MessageLine, c.wantMessage);
    EXPECT_EQ(ScratchpadLine(u), c.shown);
  }
}

// Esc and F2 only return an action for the window and leave the scratchpad as it was.
TEST(CduScratchpad, EscAndF2AreTheWindows) {
  Unit u;
  u.Scratchpad = "AB";
  EXPECT_EQ(ProcessKeyboard(u, kVkEscape), KeyboardAction::Quit);
  EXPECT_EQ(ProcessKeyboard(u, kVkF2), KeyboardAction::SetupMode);
  EXPECT_EQ(u.Scratchpad, "AB");
}

// ---- function keys

TEST(CduFunctionKeys, PageChoiceInopAndSelectedLeg) {
  // InitDB runs before the shared variable VarCduSelectedLeg is set and read for each key.
  common::OpenLog("keypad_test.log");
  common::InitDB();
  using A = FunctionKeyAction;
  struct Case {
    int key;
    A action;
    int page;
    bool keepsSelectedLeg;
  };
  // Keys 1, 2, 6, 7, 10 and 12 open pages 1, 7, 10, 6, 9 and 18. Only 13 and 14 keep the selected
  // leg at 3; every other key sets it to -1. Key 15 is EXEC, and keys outside 1 to 15 are INOP.
  // INOP writes the message line and every other key clears it; none touches the scratchpad.
  const Case cases[] = {
      {1, A::OpenPage, 1, false}, {2, A::OpenPage, 7, false},  {3, A::Inop, 0, false},     {4, A::Inop, 0, false},
      {5, A::Inop, 0, false},     {6, A::OpenPage, 10, false}, {7, A::OpenPage, 6, false}, {8, A::Inop, 0, false},
      {9, A::Inop, 0, false},     {10, A::OpenPage, 9, false}, {11, A::Inop, 0, false},    {12, A::OpenPage, 18, false},
      {13, A::PrevPage, 0, true}, {14, A::NextPage, 0, true},  {15, A::Exec, 0, false},    {0, A::Inop, 0, false},
      {-1, A::Inop, 0, false},    {16, A::Inop, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    Unit u;
    u.MessageLine = "UNKNOWN AIRPORT";
    u.Scratchpad = "KJFK";
    common::SetCRi(common::VarCduSelectedLeg, 3);
    const FunctionKeyChoice choice = ProcessFunctionKey(u, c.key);
    EXPECT_EQ(choice.action, c.action);
    EXPECT_EQ(choice.page, c.page);
    EXPECT_EQ(u.MessageLine, c.action == A::Inop ? "INOP" : "");
    EXPECT_EQ(u.Scratchpad, "KJFK");
    EXPECT_EQ(common::GetCRi(common::VarCduSelectedLeg), c.keepsSelectedLeg ? 3 : -1);
  }
}

// ---- clicks

TEST(CduClicks, EachBlockThroughTheClickWithAndWithoutTurn) {
  common::OpenLog("keypad_test.log");
  common::InitDB();
  constexpr int w = 275, h = 400;
  const KeyLayout layout = BuildKeyLayout(w, h);
  using A = FunctionKeyAction;
  struct Case {
    const char* name;
    double x, y;  // fractions of the client size on the upright face
    KeyBlock block;
    int key;
    A action;
    std::string pad, message;  // afterwards, from "KJ" with "INOP" shown
  };
  // Each point is a key's top-left fraction plus a small step into its cell. Alpha key 11 (row 2,
  // column 0) types K and clears INOP, and CLR clears only the message. The numeric 0 adds a digit
  // and keeps the message, and function keys clear it. Line keys, gaps, Minimise and points off
  // the keys change nothing.
  const Case cases[] = {
      {"alpha K", 0.43818182 + 0.03, 0.73625 + 0.02, KeyBlock::Alpha, 11, A::Inop, "KJK", ""},
      {"alpha CLR", 0.79454545 + 0.03, 0.915 + 0.02, KeyBlock::Alpha, 30, A::Inop, "KJ", ""},
      {"between alpha keys", 0.5127, 0.636, KeyBlock::Alpha, 0, A::Inop, "KJ", "INOP"},
      {"numeric 0", 0.23636364 + 0.03, 0.90375 + 0.02, KeyBlock::Numeric, 11, A::Inop, "KJ0", "INOP"},
      {"between numeric keys", 0.2224, 0.75, KeyBlock::Numeric, 0, A::Inop, "KJ", "INOP"},
      {"function key 7 LEGS", 0.26727273 + 0.05, 0.55875 + 0.018, KeyBlock::Function, 7, A::OpenPage, "KJ", ""},
      {"function key 15 EXEC", 0.77272727 + 0.05, 0.55875 + 0.018, KeyBlock::Function, 15, A::Exec, "KJ", ""},
      {"between function keys", 0.2586, 0.525, KeyBlock::Function, 0, A::Inop, "KJ", "INOP"},
      {"line key 3", 0.045454545 + 0.035, 0.2375 + 0.015, KeyBlock::Line, 3, A::Inop, "KJ", "INOP"},
      {"between line keys", 0.08, 0.168, KeyBlock::Line, 0, A::Inop, "KJ", "INOP"},
      {"the minimise corner", 0.96, 0.95, KeyBlock::Minimise, 0, A::Inop, "KJ", "INOP"},
      {"off the keys", 0.5, 0.05, KeyBlock::None, 0, A::Inop, "KJ", "INOP"},
  };
  for (const Case& c : cases) {
    for (int rot : {kRotNone, kRotCcw, kRotCw, kRotInvert}) {
      SCOPED_TRACE(std::string(c.name) + " rot " + std::to_string(rot));
      Unit u;
      u.Scratchpad = "KJ";
      u.MessageLine = "INOP";
      const ClickPoint seen = Turn(int(c.x * w), int(c.y * h), w, h, rot);
      const ClickResult r = ProcessMouseClick(u, layout, seen.x, seen.y, {rot});
      EXPECT_EQ(r.block, c.block);
      EXPECT_EQ(r.key, c.key);
      // Only function keys carry an action; for other blocks it is not checked.
      if (c.block == KeyBlock::Function) {
        EXPECT_EQ(r.function.action, c.action);
      }
      EXPECT_EQ(u.Scratchpad, c.pad);
      EXPECT_EQ(u.MessageLine, c.message);
    }
  }
}

// InitKeyLayout builds the layout for the size and, as the checks below show, also empties
// TheUnit's scratchpad, message line and plan.
TEST(CduClicks, LayoutStartsTheUnitAfresh) {
  TheUnit().Scratchpad = "KJFK";
  TheUnit().MessageLine = "INOP";
  TheUnit().plan.Header.LegCount = 3;
  const KeyLayout layout = InitKeyLayout(790, 1150);
  EXPECT_EQ(layout.width, 790);
  EXPECT_EQ(layout.height, 1150);
  // The layout truncates as CellOf does: int(0.43818182 * 790) = int(346.16) = 346.
  EXPECT_EQ(layout.alpha[0].left, int(0.43818182 * 790));
  EXPECT_TRUE(TheUnit().Scratchpad.empty());
  EXPECT_TRUE(TheUnit().MessageLine.empty());
  EXPECT_EQ(TheUnit().plan.Header.LegCount, 0);
}

}  // namespace
}  // namespace cdu
