// Keeping the texts of a page apart: every text drawn notes the box it covers, the
// aircraft symbol's box is noted before anything else, and the labels beside map symbols,
// route points, traffic and tuned stations take the first place beside their symbol that
// lands on nothing noted. The map symbols' labels come last, as they are the most and the
// least needed; a label with no free place beside its symbol is left out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/text.h"
#include "navigation/page_parts.h"

namespace navigation::page {

namespace {

// The glyph quads the text drawer lays: each size x width across, size x height x 0.9 up,
// centred on the glyph's place.
float GlyphWidth(const Page& p, float size) { return p.width * size; }
float GlyphHeight(const Page& p, float size) { return p.height * size * 0.9f; }

// From the first glyph's centre to the last's as TextLeft steps them (advances) or as Text
// steps back from the last (back-steps).
float Span(const Page& p, std::string_view text, float size, bool left) {
  const auto& metrics = display::GlyphMetrics();
  float span = 0;
  if (text.size() < 2) return 0;
  if (left) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) span += metrics[std::size_t(display::GlyphOf(text[i]))].advance;
  } else {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) span += metrics[std::size_t(display::GlyphOf(text[i]))].backStep;
  }
  return span * GlyphWidth(p, size);
}

// The expanded pages' map shows through the compass mask only: inside the rose's circle
// and above its floor (0.2 h at the sides, 0.13 h under the aircraft), as our pack paints it.
constexpr float kMaskSideFloor = 0.2f, kMaskMiddleFloor = 0.13f, kMaskMiddleHalf = 0.17f;

bool InExpandedMap(const Page& p, const LabelBox& b) {
  const float cx = kExpandedFrame.x * p.width, cy = kExpandedFrame.y * p.height;
  const float r = kExpandedFrame.perRange * p.height;
  for (const float x : {b.x0, b.x1})
    for (const float y : {b.y0, b.y1})
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) return false;
  const bool middle = b.x0 >= cx - kMaskMiddleHalf * p.width && b.x1 <= cx + kMaskMiddleHalf * p.width;
  return b.y0 >= (middle ? kMaskMiddleFloor : kMaskSideFloor) * p.height;
}

bool OnPage(const Page& p, const LabelBox& b) { return b.x0 >= 0 && b.y0 >= 0 && b.x1 <= p.width && b.y1 <= p.height; }

}  // namespace

LabelBox TextBox(const Page& p, std::string_view text, float size, float x, float y, bool left) {
  const float gw = GlyphWidth(p, size) / 2, gh = GlyphHeight(p, size) / 2;
  const float span = Span(p, text, size, left);
  const float first = left ? x : x - span, last = left ? x + span : x;
  return {first - gw, y - gh, last + gw, y + gh};
}

void TakeBox(const Page& p, const LabelBox& b) {
  TakenBoxes& t = p.s.taken;
  if (t.count >= TakenBoxes::kCapacity) {
    t.full = true;
    return;
  }
  t.boxes[std::size_t(t.count++)] = b;
}

bool BoxFree(const Page& p, const LabelBox& b) {
  const TakenBoxes& t = p.s.taken;
  if (t.full) return false;
  for (int i = 0; i < t.count; ++i)
    if (t.boxes[std::size_t(i)].Overlaps(b)) return false;
  return true;
}

void StartLabels(Page& p) {
  p.s.taken.count = 0;
  p.s.taken.full = false;
  p.s.queuedLabels.count = 0;
  const int mode = p.s.pageMode;
  if (mode < 0 || mode > 6) return;  // the PLAN page's aircraft is placed with its route
  const MapFrame& at = mode <= 3 ? kExpandedFrame : kCentredFrame;
  const cells::Extent& e = cells::kAircraftExtent;
  const float x = at.x * p.width, y = at.y * p.height;
  TakeBox(p, {x + e.left * p.width, y + e.bottom * p.height, x + e.right * p.width, y + e.top * p.height});
}

bool PlaceLabel(const Page& p, std::string_view text, float size, std::span<const LabelSpot> spots, int colour,
                bool (*inside)(const Page&, const LabelBox&)) {
  if (text.empty()) return false;
  for (const LabelSpot& s : spots) {
    const LabelBox b = TextBox(p, text, size, s.x, s.y, s.left);
    if (!OnPage(p, b) || (inside && !inside(p, b)) || !BoxFree(p, b)) continue;
    if (s.left)
      TextLeft(p, text, size, s.x, s.y, colour);
    else
      Text(p, text, size, s.x, s.y, colour);
    return true;
  }
  return false;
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
               expanded ? InExpandedMap : nullptr);
  }
  q.count = 0;
}

}  // namespace navigation::page
