// Keeping the texts of a page apart: every text drawn notes the box it covers, the
// aircraft symbol's box is noted before anything else, then the page's fixed blocks over
// its map, the lines and marks drawn over the map (route legs, the altitude arc, the
// selected-heading and course lines), then the traffic's symbols and altitude tags, which
// always show (a tag takes the place beside its target that covers
// least when none is free). The labels beside route points, tuned stations and map
// symbols take the first place beside their symbol that lands on nothing noted. The map
// symbols' labels come last, as they are the most and the least needed; a label with no
// free place beside its symbol is left out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/registry.h"
#include "display/text.h"
#include "navigation/page_parts.h"
#include "navigation/radios.h"
#include "navigation/traffic.h"

namespace navigation::page {

namespace {

// The glyph quads the text drawer lays: each size x width across, size x height x 0.9 up,
// centred on the glyph's place.
float GlyphWidth(const Page& p, float size) { return p.width * size; }
float GlyphHeight(const Page& p, float size) { return p.height * size * 0.9f; }

// How far the glyphs that show (blanks draw nothing) reach left and right of the anchor,
// as TextLeft steps them forward (advances) or Text steps back from the last glyph
// (back-steps). A glyph's ink is as wide as its advance, never wider than its quad: the
// narrow ones ("1", "-", ".") leave their quad's sides clear. False when nothing shows.
bool InkReach(const Page& p, std::string_view text, float size, bool left, float& from, float& to) {
  const auto& metrics = display::GlyphMetrics();
  const float gw = GlyphWidth(p, size);
  bool any = false;
  const auto note = [&](char c, float at) {
    if (c == ' ') return;
    const float half = std::min(metrics[std::size_t(display::GlyphOf(c))].advance, 1.0f) * gw / 2;
    from = any ? std::min(from, at - half) : at - half;
    to = any ? std::max(to, at + half) : at + half;
    any = true;
  };
  float at = 0;
  if (left) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      note(text[i], at);
      at += metrics[std::size_t(display::GlyphOf(text[i]))].advance * gw;
    }
  } else {
    for (std::size_t i = text.size(); i-- > 0;) {
      if (i != text.size() - 1) at -= metrics[std::size_t(display::GlyphOf(text[i]))].backStep * gw;
      note(text[i], at);
    }
  }
  return any;
}

// The expanded pages' map shows through the compass mask only: inside the rose's circle
// and above its floor (0.2 h at the sides, 0.13 h under the aircraft), as our pack paints it.
constexpr float kMaskSideFloor = 0.2f, kMaskMiddleFloor = 0.13f, kMaskMiddleHalf = 0.17f;

}  // namespace

bool InExpandedMap(const Page& p, const LabelBox& b) {
  const float cx = kExpandedFrame.x * p.width, cy = kExpandedFrame.y * p.height;
  const float r = kExpandedFrame.perRange * p.height;
  for (const float x : {b.x0, b.x1})
    for (const float y : {b.y0, b.y1})
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) return false;
  const bool middle = b.x0 >= cx - kMaskMiddleHalf * p.width && b.x1 <= cx + kMaskMiddleHalf * p.width;
  return b.y0 >= (middle ? kMaskMiddleFloor : kMaskSideFloor) * p.height;
}

namespace {

// Whether the segment crosses the box grown by its half width (the part of the segment
// within the box's x and y ranges is not empty).
bool Crosses(const TakenBoxes::Line& l, const LabelBox& b) {
  float t0 = 0, t1 = 1;
  const float dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  const auto clip = [&](float d, float from, float low, float high) {
    if (d == 0) return from >= low && from <= high;
    float a = (low - from) / d, c = (high - from) / d;
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a), t1 = std::min(t1, c);
    return t0 <= t1;
  };
  return clip(dx, l.x0, b.x0 - l.halfWidth, b.x1 + l.halfWidth) &&
         clip(dy, l.y0, b.y0 - l.halfWidth, b.y1 + l.halfWidth);
}

// The frame (the bezel, or its plain black stand-in) covers the page's edges: a label shows
// whole only inside its opening, 0.04 of the window in from each side with corners rounded
// 0.06, as our pack paints it.
constexpr float kOpeningInset = 0.04f, kOpeningCorner = 0.06f;

bool OnPage(const Page& p, const LabelBox& b) {
  const float ix = kOpeningInset * p.width, iy = kOpeningInset * p.height;
  if (b.x0 < ix || b.y0 < iy || b.x1 > p.width - ix || b.y1 > p.height - iy) return false;
  // Within a corner's square a point must lie inside its rounding.
  const float rx = kOpeningCorner * p.width, ry = kOpeningCorner * p.height;
  for (const float x : {b.x0, b.x1})
    for (const float y : {b.y0, b.y1}) {
      const float cx = std::clamp(x, ix + rx, p.width - ix - rx), cy = std::clamp(y, iy + ry, p.height - iy - ry);
      const float dx = (x - cx) / rx, dy = (y - cy) / ry;
      if (dx * dx + dy * dy > 1) return false;
    }
  return true;
}

// The page's fixed blocks that lie where its map may show (fractions of the window, with
// room for their longest texts): the map's symbols and labels keep off them. The centred
// MAP page shows its map below its heading box (the heading box and the speed, wind and
// active-waypoint blocks above it); the receiver blocks and "TFC" stand in its lower
// corners. The expanded pages' mask hides the map under their top and bottom blocks but
// for "TFC", and on the VOR and APP pages "TRAFFIC", at the side of the rose.
struct Block {
  float x0, y0, x1, y1;
};
constexpr Block kCentredTop{0, 0.795f, 1, 1};
constexpr Block kReceiverBlocks[] = {{0, 0, 0.3f, 0.18f}, {0.75f, 0, 1, 0.18f}};  // left, right
constexpr Block kTfc{0.08f, 0.2f, 0.17f, 0.24f};
constexpr Block kCentredTraffic{0.75f, 0.64f, 1, 0.68f}, kExpandedRadioTraffic{0.75f, 0.61f, 1, 0.65f};
// The legend's column, from its first row's top down to its rows' count.
constexpr float kLegendX0 = 0.08f, kLegendX1 = 0.2f, kLegendTop = 0.535f, kLegendRow = 0.025f, kLegendHalf = 0.015f;

// Calls `fn` with each of the page's fixed blocks over its map, pixels.
template <class Fn>
void ForEachBlock(const Page& p, Fn&& fn) {
  const int mode = p.s.pageMode;
  if (mode < 0 || mode > 5 || mode == 4) return;  // the centred VOR page has no map
  const auto px = [&](const Block& b) {
    return LabelBox{b.x0 * p.width, b.y0 * p.height, b.x1 * p.width, b.y1 * p.height, true};
  };
  fn(px(kTfc));
  if (mode == 5) {
    fn(px(kCentredTop));
    const RadioInputs in = ReadRadioInputs(p.side);
    for (const int side : {1, 2})
      if (HasLowerBlock(in, side) || AdfSelected(in, side)) fn(px(kReceiverBlocks[side - 1]));
  }
  if (p.s.trafficAlert == kTrafficAdvisory || p.s.trafficAlert == kResolutionAdvisory) {  // last frame's
    if (mode == 5) fn(px(kCentredTraffic));
    if (mode == 2 || mode == 3) fn(px(kExpandedRadioTraffic));
  }
  if (mode == 0 || mode == 1 || mode == 5) {
    int rows = 0;
    for (const int var : {p.side.showAirports, p.side.showWaypoints, p.side.showStations})
      rows += common::GetCRi(var) != 0;
    if (rows > 0)
      fn(px({kLegendX0, kLegendTop - kLegendRow * float(rows - 1) - 2 * kLegendHalf, kLegendX1, kLegendTop}));
  }
}

// The centred MAP page's card is drawn over its map: its ring at the full range with its
// ticks just outside, its numbers every 30 degrees just inside, turned with the heading,
// and the dashed ring at half the range. A label keeps off the ring, its ticks and its
// numbers (as off the page's texts) and where it can off the dashed ring (as off a line).
constexpr float kRingInside = 0.006f, kTicksOutside = 0.02f, kNumbersIn = 0.035f, kNumberHalf = 0.025f;
constexpr float kDashedHalf = 0.004f;  // of the height

// Whether the box reaches into the ring from radius r0 to r1 (pixels) about (cx, cy).
bool InRing(const LabelBox& b, float cx, float cy, float r0, float r1) {
  const float nx = std::max({b.x0 - cx, 0.0f, cx - b.x1}), ny = std::max({b.y0 - cy, 0.0f, cy - b.y1});
  const float fx = std::max(std::fabs(b.x0 - cx), std::fabs(b.x1 - cx));
  const float fy = std::max(std::fabs(b.y0 - cy), std::fabs(b.y1 - cy));
  return nx * nx + ny * ny <= r1 * r1 && fx * fx + fy * fy >= r0 * r0;
}
// On the centred MAP page, whether the box lies on the card's numbers, or (`ring`) its ring
// or ticks.
bool OnCardBand(const Page& p, const LabelBox& b, bool ring = true) {
  if (p.s.pageMode != 5) return false;
  const float h = p.height, r = kCentredFrame.perRange * h, cx = kCentredFrame.x * p.width, cy = kCentredFrame.y * h;
  const float numbersAt = r - kNumbersIn * h, half = kNumberHalf * h;
  if (!InRing(b, cx, cy, numbersAt - half, r + kTicksOutside * h)) return false;
  if (ring && InRing(b, cx, cy, r - kRingInside * h, r + kTicksOutside * h)) return true;
  constexpr float kDegree = 3.14159265f / 180;
  for (int k = 0; k < 12; ++k) {
    const float a = (float(30 * k) - float(p.s.heading)) * kDegree;
    const float x = cx + std::sin(a) * numbersAt, y = cy + std::cos(a) * numbersAt;
    if (b.x0 < x + half && x - half < b.x1 && b.y0 < y + half && y - half < b.y1) return true;
  }
  return false;
}
bool OnDashedRing(const Page& p, const LabelBox& b) {
  if (p.s.pageMode != 5) return false;
  const float r = kCentredFrame.perRange / 2 * p.height, half = kDashedHalf * p.height;
  return InRing(b, kCentredFrame.x * p.width, kCentredFrame.y * p.height, r - half, r + half);
}

// Whether the segment is one of the legs that end at a label's own symbol (it reaches the
// symbol's neighbourhood `own`).
bool OwnLine(const TakenBoxes::Line& l, const LabelBox* own) { return own && Crosses(l, *own); }

bool Free(const Page& p, const LabelBox& b, bool acrossLines, bool offMapSymbols, const LabelBox* own) {
  const TakenBoxes& t = p.s.taken;
  if (t.full) return false;
  for (int i = 0; i < t.count; ++i)
    if (t.boxes[std::size_t(i)].Overlaps(b)) return false;
  // The card's numbers as a text, its ring and ticks as a line (one across its own lines
  // may lie over them); its dashed ring PlaceLabel weighs itself.
  if (OnCardBand(p, b, !own)) return false;
  for (int i = 0; acrossLines && i < t.lineCount; ++i)
    if (!OwnLine(t.lines[std::size_t(i)], own) && Crosses(t.lines[std::size_t(i)], b)) return false;
  return !(offMapSymbols && SymbolsCover(p, b));
}

}  // namespace

float MapTop(const Page& p) { return p.s.pageMode == 5 ? kCentredTop.y0 * p.height : p.height; }

bool OverFixedBlock(const Page& p, const LabelBox& b) {
  const TakenBoxes& t = p.s.taken;
  for (int i = 0; i < t.blockCount; ++i)
    if (t.blocks[std::size_t(i)].Overlaps(b)) return true;
  return false;
}

LabelBox TextBox(const Page& p, std::string_view text, float size, float x, float y, bool left) {
  const float gh = GlyphHeight(p, size) / 2;
  float from = 0, to = 0;
  if (!InkReach(p, text, size, left, from, to)) return {x, y, x, y};  // nothing shows
  return {x + from, y - gh, x + to, y + gh};
}

void TakeBox(const Page& p, const LabelBox& b) {
  TakenBoxes& t = p.s.taken;
  if (t.count >= TakenBoxes::kCapacity) {
    t.full = true;
    return;
  }
  t.boxes[std::size_t(t.count++)] = b;
}

void TakeLine(const Page& p, float x0, float y0, float x1, float y1, float halfWidth, bool under) {
  TakenBoxes& t = p.s.taken;
  if (t.lineCount < TakenBoxes::kLineCapacity) t.lines[std::size_t(t.lineCount++)] = {x0, y0, x1, y1, halfWidth, under};
}

bool BoxFree(const Page& p, const LabelBox& b, bool acrossLines, bool offMapSymbols) {
  return Free(p, b, acrossLines, offMapSymbols, nullptr);
}

void StartLabels(Page& p) {
  p.s.taken.count = 0;
  p.s.taken.lineCount = 0;
  p.s.taken.full = false;
  p.s.queuedLabels.count = 0;
  // The aircraft symbol first; the PLAN page's aircraft is noted with its route.
  const int mode = p.s.pageMode;
  if (mode >= 0 && mode <= 6) {
    const MapFrame& at = mode <= 3 ? kExpandedFrame : kCentredFrame;
    const cells::Extent& e = cells::kAircraftExtent;
    const float x = at.x * p.width, y = at.y * p.height;
    TakeBox(p, {x + e.left * p.width, y + e.bottom * p.height, x + e.right * p.width, y + e.top * p.height, true});
  }
  // The page's fixed blocks over its map, then the lines and marks drawn over the map.
  p.s.taken.blockCount = 0;
  ForEachBlock(p, [&](const LabelBox& block) {
    TakenBoxes& t = p.s.taken;
    if (t.blockCount < TakenBoxes::kBlockCapacity) t.blocks[std::size_t(t.blockCount++)] = block;
    TakeBox(p, block);
  });
  ReserveSelectedHeadingLine(p);
  ReserveCentredRangeMarks(p);
  ReserveCourseLineMarks(p);
  ReserveRoute(p);
  ReserveAltitudeArc(p);
  // The traffic's tags before every label that may be left out: a pilot must see them.
  ReserveTraffic(p);
}

bool PlaceLabel(const Page& p, std::string_view text, float size, std::span<const LabelSpot> spots, int colour,
                bool (*inside)(const Page&, const LabelBox&), bool offMapSymbols, const LabelBox* own) {
  if (text.empty()) return false;
  // A label that may cover map symbols still takes a place clear of them first, across its
  // own symbol's lines before over another symbol; one whose own lines leave it no place
  // lies across them rather than not at all.
  for (const bool clear : {true, offMapSymbols}) {
    for (const LabelBox* ignored : {static_cast<const LabelBox*>(nullptr), own}) {
      // A spot across the centred card's dashed ring only where no spot of the pass is clear of it.
      const LabelSpot* found = nullptr;
      for (const LabelSpot& spot : spots) {
        const LabelBox b = TextBox(p, text, size, spot.x, spot.y, spot.left);
        if (!OnPage(p, b) || (inside && !inside(p, b)) || !Free(p, b, true, clear, ignored)) continue;
        const bool onRing = OnDashedRing(p, b);
        if (!found || !onRing) found = &spot;
        if (!onRing) break;
      }
      if (found) {
        const LabelSpot& s = *found;
        if (s.left)
          TextLeft(p, text, size, s.x, s.y, colour);
        else
          Text(p, text, size, s.x, s.y, colour);
        TakenBoxes& t = p.s.taken;
        if (t.count > 0 && !t.full) t.boxes[std::size_t(t.count - 1)].label = true;
        return true;
      }
      if (!own) break;
    }
    if (clear == offMapSymbols) break;
  }
  return false;
}

int ReserveLabel(const Page& p, std::string_view text, float size, std::span<const LabelSpot> spots, std::size_t group,
                 bool (*inside)(const Page&, const LabelBox&), int coverableFrom, LabelBox& box) {
  if (spots.empty() || text.empty()) return -1;
  const TakenBoxes& t = p.s.taken;
  // What a spot clear of every text and the aircraft symbol covers; -1 when it lands on one.
  // A symbol or a line drawn over the label counts two, a line it is drawn over (a route
  // leg, the altitude arc) one: the label still reads across that.
  const auto cover = [&](const LabelBox& b) {
    if (t.full) return -1;
    int n = 0;
    for (int i = 0; i < t.count; ++i) {
      const LabelBox& o = t.boxes[std::size_t(i)];
      if (!o.Overlaps(b)) continue;
      if (!o.symbol || i == 0 || i < coverableFrom) return -1;
      n += 2;
    }
    for (int i = 0; i < t.lineCount; ++i) {
      const TakenBoxes::Line& l = t.lines[std::size_t(i)];
      if (Crosses(l, b)) n += l.under ? 1 : 2;
    }
    n += (OnCardBand(p, b) ? 2 : 0) + (OnDashedRing(p, b) ? 1 : 0);  // the card drawn over, its dashed ring
    return n + (SymbolsCover(p, b) ? 2 : 0);
  };
  if (group == 0) group = spots.size();
  int chosen = -1;
  // Within `inside` first (the expanded map's mask hides what lies past it), then anywhere
  // on the page; a group at a time, nearest first: a free spot in order, else the one that
  // covers least.
  for (const bool within : {true, false}) {
    if (!within && !inside) break;
    for (std::size_t from = 0; chosen < 0 && from < spots.size(); from += group) {
      int bestCover = 0;
      for (std::size_t i = from; i < std::min(from + group, spots.size()); ++i) {
        const LabelBox b = TextBox(p, text, size, spots[i].x, spots[i].y, spots[i].left);
        if (!OnPage(p, b) || (within && inside && !inside(p, b))) continue;
        const int n = cover(b);
        if (n == 0) {
          chosen = int(i);
          break;
        }
        if (n > 0 && (chosen < 0 || n < bestCover)) chosen = int(i), bestCover = n;
      }
    }
    if (chosen >= 0) break;
  }
  if (chosen < 0) chosen = 0;
  const LabelSpot& s = spots[std::size_t(chosen)];
  box = TextBox(p, text, size, s.x, s.y, s.left);
  box.label = true;
  TakeBox(p, box);
  return chosen;
}

std::array<LabelSpot, 4> BesideSymbol(float x, float y, float hw, float hh) {
  // The usual place has the first glyph's centre a symbol's size right of and below the
  // symbol's centre; the others mirror it.
  return {LabelSpot{x + 2 * hw, y - 2 * hh, true}, LabelSpot{x + 2 * hw, y + 2 * hh, true},
          LabelSpot{x - 2 * hw, y - 2 * hh, false}, LabelSpot{x - 2 * hw, y + 2 * hh, false}};
}

void QueueMapLabel(const Page& p, std::string_view text, float size, float x, float y, float hw, float hh, int colour) {
  QueuedLabels& q = p.s.queuedLabels;
  if (q.count >= QueuedLabels::kCapacity || text.empty()) return;
  QueuedLabel& l = q.labels[std::size_t(q.count++)];
  l.length = std::uint8_t(std::min(text.size(), l.text.size()));
  std::memcpy(l.text.data(), text.data(), l.length);
  l.colour = colour;
  l.size = size;
  l.x = x, l.y = y, l.halfW = hw, l.halfH = hh;
}

void PlaceMapLabels(Page& p) {
  QueuedLabels& q = p.s.queuedLabels;
  const bool expanded = p.s.pageMode >= 0 && p.s.pageMode <= 3;
  for (int i = 0; i < q.count; ++i) {
    const QueuedLabel& l = q.labels[std::size_t(i)];
    const auto spots = BesideSymbol(l.x, l.y, l.halfW, l.halfH);
    PlaceLabel(p, std::string_view(l.text.data(), l.length), l.size, spots, l.colour,
               expanded ? InExpandedMap : nullptr, true);
  }
  q.count = 0;
}

}  // namespace navigation::page
