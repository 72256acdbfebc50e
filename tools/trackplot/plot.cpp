/*
 * Lays out and paints a PNG of a flown track against a plan: a north-up map above an altitude
 * profile. Arrange is the layout pass. It projects positions to pixels, picks graticule and tick
 * steps, and places every label, the legend and the scale bar. To do so it uses Placer, which
 * scores candidate boxes by collisions and by the line samples they cover. Paint then draws the
 * resulting Picture back to front with cairo, texts last. DrawPlot runs both on a fresh image,
 * checks the drawing status, and writes the PNG under a temporary name before renaming it.
 */
#include "tools/trackplot/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "common/navmath.h"
#include "tools/art/canvas.h"

namespace trackplot {

namespace {

constexpr art::Rgb Magenta{190, 0, 190}, Green{0, 140, 60}, DarkGreen{0, 95, 40}, Ink{25, 25, 25};
constexpr art::Rgb Grey{100, 100, 100}, Frame{190, 190, 190}, Paper{250, 250, 250}, White{255, 255, 255};
constexpr art::Rgb GridLine{226, 226, 226};

// Serves as the cost of a rejected box and as the seed for minimum and maximum searches.
constexpr double Infinite = std::numeric_limits<double>::infinity();
// The half-height of each constraint band, so ±200 ft. It also widens the profile's altitude
// range.
constexpr double ConstraintBandFt = 200;
constexpr double LegendRow = 21, LegendSwatch = 30, LegendPad = 10;

// ---- fonts ---------------------------------------------------------------------------------

// A context and the faces to measure and draw texts with.
struct Pen {
  cairo_t* cr;
  const Fonts& fonts;
};

void Select(const Pen& pen, Font font) {
  struct Style {
    bool bold;
    double size;
  };
  // The table is indexed by the Font value, so its rows must follow the order of Font's
  // enumerators, one row each.
  constexpr Style styles[] = {{true, 22}, {false, 14}, {true, 14}, {false, 13}, {false, 12}};
  const Style s = styles[static_cast<int>(font)];
  art::SetFont(pen.cr, s.bold ? pen.fonts.bold.get() : pen.fonts.regular.get(), s.size);
}

// The ink box of `text` at the origin.
Text Measure(const Pen& pen, const std::string& text, Font font) {
  Select(pen, font);
  const art::Ink ink = art::MeasureInk(pen.cr, text);
  Text t{text, font, {0, ink.y, ink.width, ink.height}};
  // ascent is how far the ink rises above the baseline, which lets Put turn a baseline into the
  // box's top edge.
  t.ascent = -ink.y;
  return t;
}

// `text` starting at x on the baseline; texts of one row share their baseline whatever
// their letters.
Text Put(const Pen& pen, const std::string& text, Font font, double x, double baseline, bool halo = false) {
  Text t = Measure(pen, text, font);
  t.box.x = x;
  // The top of the ink is the baseline minus the ascent. A baseline of 34 with an ascent of 16
  // puts the box's top at 18.
  t.box.y = baseline - t.ascent;
  t.halo = halo;
  return t;
}

// The ink height of "H". Labels are centred on a grid line by putting their baseline at line +
// cap/2.
double CapHeight(const Pen& pen, Font font) { return Measure(pen, "H", font).box.height; }

// ---- geometry ------------------------------------------------------------------------------

double Elapsed(const std::vector<TrackPoint>& track, std::size_t i) {
  // Minutes since the first point, from whole seconds: 90 s after the start gives 1.5.
  return (track[i].seconds - track.front().seconds) / 60.0;
}

// Equirectangular about the middle latitude, north up, with the same scale both ways.
struct Projection {
  // cosine turns longitude degrees into NM at latitude0. centre is the area's pixel centre, and
  // middle is the plane point drawn there.
  double latitude0 = 0, longitude0 = 0, cosine = 1;
  double scale = 1;  // pixels per NM
  double centreX = 0, centreY = 0, middleX = 0, middleY = 0;

  Point Plane(double latitude, double longitude) const {
    // Plane coordinates in NM: a degree of latitude is 60 NM, and a degree of longitude is 60 ×
    // cosine.
    return {(longitude - longitude0) * 60 * cosine, (latitude - latitude0) * 60};
  }
  Point ToPixel(double latitude, double longitude) const {
    const Point p = Plane(latitude, longitude);
    // y is flipped because pixel rows grow downward while north grows upward.
    return {centreX + (p[0] - middleX) * scale, centreY - (p[1] - middleY) * scale};
  }
  // Latitude and Longitude invert ToPixel, to find the coordinates at the area's edges.
  double Latitude(double y) const { return latitude0 + ((centreY - y) / scale + middleY) / 60; }
  double Longitude(double x) const { return longitude0 + ((x - centreX) / scale + middleX) / (60 * cosine); }
};

Projection Project(const std::vector<TrackPoint>& track, const std::vector<PlanPoint>& plan, const Box& area) {
  // The seeds start inverted, so the first point sets both ends of each range.
  double south = 90, north = -90, west = 180, east = -180;
  auto take = [&](double latitude, double longitude) {
    south = std::min(south, latitude), north = std::max(north, latitude);
    west = std::min(west, longitude), east = std::max(east, longitude);
  };
  for (const TrackPoint& t : track) take(t.latitude, t.longitude);
  for (const PlanPoint& p : plan) take(p.latitude, p.longitude);
  Projection pr;
  pr.latitude0 = (south + north) / 2;
  pr.longitude0 = (west + east) / 2;
  // Clamped at 0.05 so longitude near the poles neither collapses to no width nor divides by zero
  // in Longitude.
  pr.cosine = std::max(0.05, std::cos(pr.latitude0 * art::kPi / 180));
  double left = Infinite, right = -Infinite, bottom = Infinite, top = -Infinite;
  auto extend = [&](Point p, double radius) {
    left = std::min(left, p[0] - radius), right = std::max(right, p[0] + radius);
    bottom = std::min(bottom, p[1] - radius), top = std::max(top, p[1] + radius);
  };
  for (const TrackPoint& t : track) extend(pr.Plane(t.latitude, t.longitude), 0);
  // Plan points widen the bounds by their reach radius so the circles fit on the map. The first
  // point uses FirstReachNm.
  for (std::size_t i = 0; i < plan.size(); ++i)
    extend(pr.Plane(plan[i].latitude, plan[i].longitude), i == 0 ? FirstReachNm : ReachNm);
  // Each extent is at least 1 NM, so a single point cannot make the scale infinite, and then 8% is
  // added: 20 × 10 NM becomes 21.6 × 10.8.
  const double width = std::max(right - left, 1.0) * 1.08, height = std::max(top - bottom, 1.0) * 1.08;
  // The smaller of the two fits keeps one scale both ways. The slack on the other axis is split
  // evenly by centring.
  pr.scale = std::min(area.width / width, area.height / height);
  pr.middleX = (left + right) / 2;
  pr.middleY = (bottom + top) / 2;
  pr.centreX = area.x + area.width / 2;
  pr.centreY = area.y + area.height / 2;
  return pr;
}

// The smallest step of 1, 2, 2.5 or 5 times a power of ten that keeps the marks at least
// `minimum` pixels apart.
double NiceStep(double unitsPerPixel, double minimum) {
  const double wanted = unitsPerPixel * minimum;
  // This is the power of ten at or below wanted. With wanted 0.034 the power is 0.01, so 0.01,
  // 0.02 and 0.025 fall short and 0.05 is returned.
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  for (const double m : {1.0, 2.0, 2.5, 5.0})
    if (m * power >= wanted) return m * power;
  // Reached only when wanted lies between 5 and 10 times the power.
  return 10 * power;
}

std::string Degrees(double value, double step, char positive, char negative) {
  int decimals = 0;
  // Adds decimals until the step is shown exactly, at most four. 0.25 needs two, and 1 needs none.
  while (decimals < 4 &&
         std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  char text[32];
  // The sign becomes the hemisphere letter: −1.5 with step 0.5 prints as 1.5°W for a longitude.
  std::snprintf(text, sizeof text, "%.*f\u00b0%c", decimals, std::fabs(value), value < 0 ? negative : positive);
  return text;
}

std::string Thousands(long value) {
  const std::string digits = std::to_string(std::labs(value));
  std::string text = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each group of three digits counted from the right: 11000 gives 11,000,
    // and −1500 gives -1,500.
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string Minutes(double value) {
  char text[32];
  // %g drops trailing zeros: 2.5 prints as 2.5, and 10 prints as 10.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Points every `spacing` pixels along a polyline: what a label should not cover.
void Sample(const std::vector<Point>& line, double spacing, std::vector<Point>& out) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i == 0) {
      out.push_back(line[0]);
      continue;
    }
    const double dx = line[i][0] - line[i - 1][0], dy = line[i][1] - line[i - 1][1];
    // Each segment gets at least one sample, so short segments still add their end. A 10 px
    // segment at spacing 4 gives samples at 5 and 10 px.
    const int n = std::max(1, static_cast<int>(std::hypot(dx, dy) / spacing));
    // k starts at 1 because k = 0 is the previous segment's end, which is already added.
    for (int k = 1; k <= n; ++k) out.push_back({line[i - 1][0] + dx * k / n, line[i - 1][1] + dy * k / n});
  }
}

Box Grow(const Box& b, double by) { return {b.x - by, b.y - by, b.width + 2 * by, b.height + 2 * by}; }

// Places boxes where they overlap nothing placed before, inside their bounds, covering as
// few of the drawn lines as it can.
struct Placer {
  std::vector<Box> taken;
  std::vector<Point> lines;
  std::vector<Point> faint;  // dashed lines: better clear, but a label may cross them

  double Cost(const Box& b, const Box& bounds) const {
    // The hard limits come first: a box outside the bounds, or within 3 px of a placed box, can
    // never be chosen.
    if (!b.Inside(bounds)) return Infinite;
    const Box clear = Grow(b, 3);
    for (const Box& t : taken)
      if (clear.Overlaps(t)) return Infinite;
    const auto in = [&](const Point& p) {
      return p[0] >= clear.x && p[0] <= clear.Right() && p[1] >= clear.y && p[1] <= clear.Bottom();
    };
    double covered = 0;
    // Each solid-line sample under the box costs 1 and each faint sample 0.2, so 3 track samples
    // and 5 circle samples cost 3 + 1 = 4.
    for (const Point& p : lines) covered += in(p) ? 1 : 0;
    for (const Point& p : faint) covered += in(p) ? 0.2 : 0;
    return covered;
  }
  // The cheapest of the candidates (earlier ones win ties); none when every one collides.
  // Each further group of `group` candidates costs `farther` more: labels stay near their
  // marks unless that covers much.
  std::optional<Box> Choose(const std::vector<Box>& candidates, const Box& bounds, std::size_t group = 1,
                            double farther = 0) const {
    double best = Infinite;
    std::optional<Box> chosen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // With group 8 and farther 6, candidates 8 to 15 pay 6 more and candidates 16 to 23 pay 12
      // more.
      const double cost = Cost(candidates[i], bounds) + static_cast<double>(i / group) * farther;
      // Strict less-than keeps the earliest of equal costs. An infinite cost never beats the
      // infinite seed, so when every candidate is rejected the result is nullopt.
      if (cost < best) best = cost, chosen = candidates[i];
    }
    return chosen;
  }
};

// Boxes of this size around a mark at `at`, `gap` pixels from it, in the order tried.
std::vector<Box> Around(Point at, double width, double height, double gap) {
  const double x = at[0], y = at[1];
  std::vector<Box> out;
  // There are three rings of eight boxes each, which matches Choose's group of 8 when callers
  // penalise distance.
  for (const double g : {gap, gap * 2.2, gap * 3.6}) {
    const Box ring[] = {
        {x + g, y - g - height, width, height},                // north-east
        {x - g - width, y - g - height, width, height},        // north-west
        {x + g, y + g, width, height},                         // south-east
        {x - g - width, y + g, width, height},                 // south-west
        {x + g * 1.3, y - height / 2, width, height},          // east
        {x - g * 1.3 - width, y - height / 2, width, height},  // west
        {x - width / 2, y - g * 1.3 - height, width, height},  // north
        {x - width / 2, y + g * 1.3, width, height},           // south
    };
    out.insert(out.end(), std::begin(ring), std::end(ring));
  }
  return out;
}

// The texts of a block stacked and left-aligned (or centred) in `box`.
void Stack(std::vector<Text>& block, const Box& box, double lineGap, bool centred) {
  double y = box.y;
  for (Text& t : block) {
    // A centred line gets half the leftover width on each side. Otherwise it sits flush left.
    t.box.x = centred ? box.x + (box.width - t.box.width) / 2 : box.x;
    t.box.y = y;
    y += t.box.height + lineGap;
  }
}

Box BlockSize(const std::vector<Text>& block, double lineGap) {
  Box b;
  for (const Text& t : block) {
    b.width = std::max(b.width, t.box.width);
    b.height += t.box.height + (b.height > 0 ? lineGap : 0);
  }
  return b;
}

}  // namespace

// The comparisons are strict, so boxes that only share an edge do not overlap.
bool Box::Overlaps(const Box& o) const { return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom(); }

// Edges may coincide, so a box equal to its bounds counts as inside.
bool Box::Inside(const Box& o) const { return x >= o.x && y >= o.y && Right() <= o.Right() && Bottom() <= o.Bottom(); }

std::vector<Pass> ClosestPasses(const std::vector<TrackPoint>& track, const std::vector<PlanPoint>& plan) {
  std::vector<Pass> passes;
  // Each search starts at the previous point's closest index, so passes follow the flight order.
  // Two points may share one index.
  std::size_t from = 0;
  for (const PlanPoint& p : plan) {
    Pass best{from, 0, Infinite};
    for (std::size_t i = from; i < track.size(); ++i) {
      const double d = common::CalcDistance(p.latitude, p.longitude, track[i].latitude, track[i].longitude);
      // Strict less-than keeps the earliest of equally close points.
      if (d < best.distanceNm) best = {i, 0, d};
    }
    // With no track the distance drops from infinity to 0, and the index and minutes stay 0.
    if (track.empty())
      best.distanceNm = 0;
    else
      best.minutes = Elapsed(track, best.trackIndex);
    passes.push_back(best);
    from = best.trackIndex;
  }
  return passes;
}

namespace {

// A mark at each whole minute since the first point, placed between the seconds around it.
std::vector<Point> MinuteMarks(const std::vector<TrackPoint>& track, const std::vector<Point>& line) {
  std::vector<Point> marks;
  for (std::size_t i = 0, minute = 0; i < track.size(); ++i) {
    // Emits every whole minute up to this point's elapsed time. The 1e-9 lets a minute that falls
    // exactly on a second count despite rounding.
    for (; static_cast<double>(minute) <= Elapsed(track, i) + 1e-9; ++minute) {
      const double m = static_cast<double>(minute);
      // The first point takes minute 0, and a minute equal to this point's time sits on it.
      if (i == 0 || Elapsed(track, i) <= m) {
        marks.push_back(line[i]);
        continue;
      }
      // Interpolates linearly between the points around the minute: at 0.95 and 1.05 min, minute 1
      // gives f = 0.5.
      const double f = (m - Elapsed(track, i - 1)) / (Elapsed(track, i) - Elapsed(track, i - 1));
      marks.push_back(
          {line[i - 1][0] + (line[i][0] - line[i - 1][0]) * f, line[i - 1][1] + (line[i][1] - line[i - 1][1]) * f});
    }
  }
  return marks;
}

// Graticule lines far enough apart for their labels, labelled outside the map's left and
// bottom edges.
void ArrangeGraticule(const Pen& pen, const Projection& pr, double cap, Picture& pic) {
  const Box& area = pic.mapArea;
  // A pixel spans 1/(60 × scale) degrees of latitude, so parallels end up at least 56 px apart.
  const double latStep = NiceStep(1 / (60 * pr.scale), 56);
  const double lonWidest = Measure(pen, "000.00\u00b0W", Font::Label).box.width;
  // Meridian spacing leaves room for the widest expected label plus 28 px.
  const double lonStep = NiceStep(1 / (60 * pr.cosine * pr.scale), lonWidest + 28);
  // Starts at the first multiple of the step at or above the bottom edge's latitude and walks
  // north to the top edge.
  for (double lat = std::ceil(pr.Latitude(area.Bottom()) / latStep) * latStep; lat <= pr.Latitude(area.y);
       lat += latStep) {
    const double y = pr.ToPixel(lat, pr.longitude0)[1];
    pic.parallels.push_back(y);
    Text t = Put(pen, Degrees(lat, latStep, 'N', 'S'), Font::Label, 0, y + cap / 2);
    t.box.x = area.x - 8 - t.box.width;
    // A label is kept only when it stays within 2 px of the area vertically. The parallel is kept
    // either way.
    if (t.box.y >= area.y - 2 && t.box.Bottom() <= area.Bottom() + 2) pic.texts.push_back(t);
  }
  for (double lon = std::ceil(pr.Longitude(area.x) / lonStep) * lonStep; lon <= pr.Longitude(area.Right());
       lon += lonStep) {
    const double x = pr.ToPixel(pr.latitude0, lon)[0];
    pic.meridians.push_back(x);
    Text t = Put(pen, Degrees(lon, lonStep, 'E', 'W'), Font::Label, 0, area.Bottom() + 9 + cap);
    t.box.x = x - t.box.width / 2;
    // A label that would pass the frame's 4 px inset is dropped, but the meridian stays.
    if (t.box.x >= pic.mapFrame.x + 4 && t.box.Right() <= pic.mapFrame.Right() - 4) pic.texts.push_back(t);
  }
}

// The four corners of the map, inset, for a box of this size.
std::vector<Box> Corners(const Box& area, double width, double height) {
  // Insets by 8 px. The order is north-east, north-west, south-east, south-west, so ties go to the
  // top right.
  const Box inner = Grow(area, -8);
  return {{inner.Right() - width, inner.y, width, height},
          {inner.x, inner.y, width, height},
          {inner.Right() - width, inner.Bottom() - height, width, height},
          {inner.x, inner.Bottom() - height, width, height}};
}

// The legend, in the corner of the map the flight leaves most empty.
void ArrangeLegend(const Pen& pen, double cap, Placer& map, Picture& pic) {
  using Kind = Picture::LegendEntry::Kind;
  struct Entry {
    Kind kind;
    const char* text;
  };
  constexpr Entry entries[] = {
      {Kind::PlanLeg, "plan legs"},
      {Kind::PlanPoint, "plan point: ident, closest pass"},
      {Kind::Reach, "reach circle, 3.6 NM (first point 6.1 NM)"},
      {Kind::Track, "flown track"},
      {Kind::Minute, "each minute flown (every fifth numbered)"},
      {Kind::Constraint, "altitude constraint \u00b1200 ft, at the closest pass"},
      {Kind::ClosestPass, "closest pass to a point"},
  };
  double widest = 0;
  for (const Entry& e : entries) widest = std::max(widest, Measure(pen, e.text, Font::Label).box.width);
  const double width = LegendPad * 2 + LegendSwatch + 10 + widest;
  // Rows are 21 px apart but the last swatch is only 14 px tall, so 7 px are taken off: 20 + 7 ×
  // 21 − 7 = 160.
  const double height = LegendPad * 2 + LegendRow * std::size(entries) - (LegendRow - 14);
  const std::vector<Box> corners = Corners(pic.mapArea, width, height);
  // When every corner collides, the legend goes in the top right anyway. Either way it is then
  // taken for all later labels.
  pic.legend = map.Choose(corners, pic.mapArea).value_or(corners[0]);
  map.taken.push_back(pic.legend);
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const double rowY = pic.legend.y + LegendPad + LegendRow * static_cast<double>(i);
    pic.legendEntries.push_back({entries[i].kind, {pic.legend.x + LegendPad, rowY, LegendSwatch, 14}});
    // The baseline centres the text on the 14 px swatch: row top + 7 + half the cap height.
    pic.texts.push_back(
        Put(pen, entries[i].text, Font::Label, pic.legend.x + LegendPad + LegendSwatch + 10, rowY + 7 + cap / 2));
  }
}

// A scale bar of a round number of NM, about a fifth of the map wide, with the north arrow
// beside it, in the emptiest corner left.
void ArrangeScale(const Pen& pen, const Projection& pr, Placer& map, Picture& pic) {
  const Box& area = pic.mapArea;
  double barNm = 0.5;
  // Keeps the largest length no wider than 22% of the map, or 0.5 NM if none fits. At 40 px/NM on
  // a 1000 px map, 5 NM (200 px) is chosen.
  for (const double nm : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
    if (nm * pr.scale <= area.width * 0.22) barNm = nm;
  const double barPixels = barNm * pr.scale;
  char barText[32];
  std::snprintf(barText, sizeof barText, "%g NM", barNm);
  Text label = Measure(pen, barText, Font::Label);
  // Wide enough for the bar or its label, whichever is wider, plus 44 px for the north arrow.
  const std::vector<Box> corners = Corners(area, std::max(barPixels, label.box.width) + 44, 48);
  const Box group = map.Choose(corners, area).value_or(corners[3]);
  map.taken.push_back(group);
  // The bar is 6 px tall, 4 px in from the group's left edge and 10 px above its bottom. Its label
  // is centred 7 px above it.
  pic.scaleBar = {group.x + 4, group.Bottom() - 10, barPixels, 6};
  label.box.x = pic.scaleBar.x + (barPixels - label.box.width) / 2;
  label.box.y = pic.scaleBar.y - 7 - label.box.height;
  pic.texts.push_back(label);
  pic.northArrow = {group.Right() - 24, group.y + 20, 14, 26};
  Text north = Measure(pen, "N", Font::Ident);
  north.box.x = pic.northArrow.x + (pic.northArrow.width - north.box.width) / 2;
  north.box.y = group.y + 2;
  pic.texts.push_back(north);
}

// Each point's ident and how close the flight came, beside its symbol; every fifth minute
// numbered where there is room.
void ArrangeMapLabels(const Pen& pen, const std::vector<PlanPoint>& plan, const std::vector<Pass>& passes, Placer& map,
                      Picture& pic) {
  for (std::size_t i = 0; i < plan.size(); ++i) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.1f NM", passes[i].distanceNm);
    // A two-line block: the ident, then the closest-pass distance in a smaller, muted font.
    std::vector<Text> block = {Measure(pen, plan[i].ident, Font::Ident), Measure(pen, distance, Font::Small)};
    block[1].tone = Tone::Muted;
    const Box size = BlockSize(block, 4);
    // Rings start 10 px from the star, and each ring further out costs 6 more.
    const std::optional<Box> at = map.Choose(Around(pic.planLine[i], size.width, size.height, 10), pic.mapArea, 8, 6);
    if (!at) continue;  // no room anywhere near: the profile still names it
    Stack(block, *at, 4, false);
    map.taken.push_back(*at);
    pic.texts.insert(pic.texts.end(), block.begin(), block.end());
  }
  // minuteMarks[m] is minute m, so counting from 5 in steps of 5 numbers minutes 5, 10 and on.
  for (std::size_t m = 5; m < pic.minuteMarks.size(); m += 5) {
    Text t = Measure(pen, std::to_string(m), Font::Small);
    t.tone = Tone::Track;
    // Minute numbers are placed after the idents, so idents win contested spots. Their rings are
    // closer, and each ring out costs only 3.
    const std::optional<Box> at =
        map.Choose(Around(pic.minuteMarks[m], t.box.width, t.box.height, 5), pic.mapArea, 8, 3);
    if (!at) continue;
    t.box.x = at->x, t.box.y = at->y;
    map.taken.push_back(*at);
    pic.texts.push_back(t);
  }
}

// Altitude against elapsed minutes, with each constraint's bar and band at the closest pass
// and each point's ident beside it.
void ArrangeProfile(const Pen& pen, double cap, const std::vector<TrackPoint>& track,
                    const std::vector<PlanPoint>& plan, const std::vector<Pass>& passes, Picture& pic) {
  const Box& pa = pic.profileArea;
  // At least one minute, so a very short track still has a time axis to divide.
  const double totalMinutes = std::max(Elapsed(track, track.size() - 1), 1.0);
  // Ticks are at least 64 px apart and never finer than half a minute.
  const double timeStep = std::max(NiceStep(totalMinutes / pa.width, 64), 0.5);
  // The axis ends at the next whole step, and the 1e-9 keeps an exact multiple from moving one
  // step further. 6.2 min with a step of 2 ends at 8.
  const double timeEnd = std::ceil(totalMinutes / timeStep - 1e-9) * timeStep;
  double low = Infinite, high = -Infinite;
  for (const TrackPoint& t : track) low = std::min(low, t.altitude), high = std::max(high, t.altitude);
  for (const PlanPoint& p : plan) {
    // An altitude of zero or below is no constraint, so it neither widens the range nor gets a
    // band.
    if (p.altitude <= 0) continue;
    low = std::min(low, p.altitude - ConstraintBandFt), high = std::max(high, p.altitude + ConstraintBandFt);
  }
  // Ticks are at least 30 px apart and never under 100 ft. The +1 keeps a flat profile from asking
  // NiceStep for log10 of zero.
  const double altStep = std::max(NiceStep((high - low + 1) / pa.height, 30), 100.0);
  const double altLow = std::floor(low / altStep) * altStep;
  // The range is at least one step, so Y never divides by zero.
  const double altHigh = std::max(std::ceil(high / altStep) * altStep, altLow + altStep);
  const auto X = [&](double minutes) { return pa.x + minutes / timeEnd * pa.width; };
  const auto Y = [&](double feet) { return pa.Bottom() - (feet - altLow) / (altHigh - altLow) * pa.height; };

  for (std::size_t i = 0; i < track.size(); ++i)
    pic.profileLine.push_back({X(Elapsed(track, i)), Y(track[i].altitude)});
  // The epsilon keeps the tick at timeEnd despite summing error.
  for (double t = 0; t <= timeEnd + 1e-9; t += timeStep) {
    pic.timeTicks.push_back({X(t), Minutes(t)});
    Text label = Put(pen, Minutes(t), Font::Label, 0, pa.Bottom() + 8 + cap);
    label.box.x = X(t) - label.box.width / 2;
    pic.texts.push_back(label);
  }
  for (double a = altLow; a <= altHigh + 1e-9; a += altStep) {
    pic.altitudeTicks.push_back({Y(a), Thousands(std::lround(a))});
    Text label = Put(pen, Thousands(std::lround(a)), Font::Label, 0, Y(a) + cap / 2);
    label.box.x = pa.x - 8 - label.box.width;
    pic.texts.push_back(label);
  }
  Text timeTitle = Put(pen, "elapsed time (min)", Font::Label, 0, pa.Bottom() + 32 + cap);
  timeTitle.box.x = pa.x + (pa.width - timeTitle.box.width) / 2;
  pic.texts.push_back(timeTitle);

  Placer profile;
  // The profile line is sampled every 3 px so that ident labels avoid covering it.
  Sample(pic.profileLine, 3, profile.lines);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    Picture::ConstraintMark mark;
    mark.x = X(passes[i].minutes);
    mark.halfWidth = 22;
    if (plan[i].altitude > 0) {
      mark.y = Y(plan[i].altitude);
      mark.bandTop = Y(plan[i].altitude + ConstraintBandFt);
      mark.bandBottom = Y(plan[i].altitude - ConstraintBandFt);
      // Every band is reserved before any ident is placed, so no ident lands on another point's
      // band.
      profile.taken.push_back(
          {mark.x - mark.halfWidth, mark.bandTop, 2 * mark.halfWidth, mark.bandBottom - mark.bandTop});
    }
    pic.constraints.push_back(mark);
  }
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Picture::ConstraintMark& mark = pic.constraints[i];
    Text t = Measure(pen, plan[i].ident, Font::Ident);
    const double w = t.box.width, h = t.box.height;
    std::vector<Box> candidates;
    // Only a constrained point has mark.y. Its ident tries above and below the band, then right
    // and left of the bar.
    if (mark.y) {
      candidates = {{mark.x - w / 2, mark.bandTop - 6 - h, w, h},
                    {mark.x - w / 2, mark.bandBottom + 6, w, h},
                    {mark.x + mark.halfWidth + 6, *mark.y - h / 2, w, h},
                    {mark.x - mark.halfWidth - 6 - w, *mark.y - h / 2, w, h}};
    }
    // Otherwise beside the pass line, in rows from the top or the bottom.
    for (double row = 0; row < 4; ++row) {
      candidates.push_back({mark.x + 5, pa.y + 6 + row * (h + 8), w, h});
      candidates.push_back({mark.x - 5 - w, pa.y + 6 + row * (h + 8), w, h});
      candidates.push_back({mark.x + 5, pa.Bottom() - 6 - h - row * (h + 8), w, h});
    }
    const std::optional<Box> at = profile.Choose(candidates, pa);
    // An ident with no free candidate is left out rather than drawn over something.
    if (!at) continue;
    t.box.x = at->x, t.box.y = at->y;
    profile.taken.push_back(*at);
    pic.texts.push_back(t);
  }
}

}  // namespace

Picture Arrange(cairo_t* cr, const Fonts& fonts, const std::vector<TrackPoint>& track,
                const std::vector<PlanPoint>& plan, const std::string& title, const std::string& subtitle) {
  Picture pic;
  // Nothing is arranged then. Everything below needs at least one point of each.
  if (track.empty() || plan.empty()) return pic;
  const Pen pen{cr, fonts};
  constexpr double Side = 16, LeftLabels = 82, Caption = 30;

  // Title band; the two panels with their captions.
  pic.texts.push_back(Put(pen, title, Font::Title, Side + 4, 34));
  pic.texts.push_back(Put(pen, subtitle, Font::Subtitle, Side + 4, 60));
  // The map frame is 532 px tall under the title band. The profile frame takes the rest of the
  // height, less a 10 px margin.
  pic.mapFrame = {Side, 74, PictureWidth - 2 * Side, 532};
  // The map area leaves 82 px on the left for latitude labels, 30 px on top for the caption and 32
  // px below for longitude labels.
  pic.mapArea = {pic.mapFrame.x + LeftLabels, pic.mapFrame.y + Caption, pic.mapFrame.width - LeftLabels - 12,
                 pic.mapFrame.height - Caption - 32};
  pic.profileFrame = {Side, pic.mapFrame.Bottom() + 14, PictureWidth - 2 * Side, 0};
  pic.profileFrame.height = PictureHeight - 10 - pic.profileFrame.y;
  // The area keeps 54 px below it for tick labels and the time axis title.
  pic.profileArea = {pic.profileFrame.x + LeftLabels, pic.profileFrame.y + Caption + 10,
                     pic.profileFrame.width - LeftLabels - 12, pic.profileFrame.height - Caption - 10 - 54};
  pic.texts.push_back(Put(pen, "Map, north up", Font::Ident, pic.mapFrame.x + 10, pic.mapFrame.y + 21));
  const Text profileCaption =
      Put(pen, "Altitude profile", Font::Ident, pic.profileFrame.x + 10, pic.profileFrame.y + 21);
  pic.texts.push_back(profileCaption);
  // Starts at the caption's measured right edge, so the two texts never meet whatever the font.
  Text axes = Put(pen, "altitude (ft) against elapsed time", Font::Label, profileCaption.box.Right() + 14,
                  pic.profileFrame.y + 21);
  axes.tone = Tone::Muted;
  pic.texts.push_back(axes);
  const double cap = CapHeight(pen, Font::Label);

  const Projection pr = Project(track, plan, pic.mapArea);
  for (const PlanPoint& p : plan) pic.planLine.push_back(pr.ToPixel(p.latitude, p.longitude));
  // The reach radius in pixels is the radius in NM times pixels per NM.
  for (std::size_t i = 0; i < plan.size(); ++i)
    pic.planMarks.push_back({pic.planLine[i], (i == 0 ? FirstReachNm : ReachNm) * pr.scale});
  for (const TrackPoint& t : track) pic.trackLine.push_back(pr.ToPixel(t.latitude, t.longitude));
  // The marks are taken from the projected track, so they lie on the drawn line.
  pic.minuteMarks = MinuteMarks(track, pic.trackLine);
  // Graticule labels sit outside the map area, so the Placer never needs them.
  ArrangeGraticule(pen, pr, cap, pic);

  // What labels on the map keep clear of: the lines, the symbols, and less so the circles.
  Placer map;
  Sample(pic.trackLine, 4, map.lines);
  Sample(pic.planLine, 4, map.lines);
  // An 18 px square over each star keeps labels off the symbols entirely.
  for (const Point& p : pic.planLine) map.taken.push_back({p[0] - 9, p[1] - 9, 18, 18});
  for (const Picture::PlanMark& m : pic.planMarks) {
    // About one sample per 4 px of circumference, between 8 and 2000: a radius of 50 px gives 78.
    const int n = std::clamp(static_cast<int>(2 * art::kPi * m.reachPixels / 4), 8, 2000);
    for (int k = 0; k < n; ++k) {
      const double a = 2 * art::kPi * k / n;
      map.faint.push_back({m.at[0] + m.reachPixels * std::cos(a), m.at[1] + m.reachPixels * std::sin(a)});
    }
  }
  // The order sets priority: the legend, then the scale bar, then idents and minute numbers, each
  // avoiding what came before it.
  ArrangeLegend(pen, cap, map, pic);
  ArrangeScale(pen, pr, map, pic);
  // Passes are computed before the map labels and the profile because both use them.
  const std::vector<Pass> passes = ClosestPasses(track, plan);
  ArrangeMapLabels(pen, plan, passes, map, pic);
  // The profile has its own Placer, since its boxes lie in a different area.
  ArrangeProfile(pen, cap, track, plan, passes, pic);
  return pic;
}

namespace {

void ShowText(const Pen& pen, const Text& t, art::Rgb colour) {
  cairo_t* cr = pen.cr;
  Select(pen, t.font);
  // Measured again so the ink lands at t.box. The pen starts at the box corner minus the ink's
  // offset from the origin.
  const art::Ink ink = art::MeasureInk(cr, t.text);
  cairo_move_to(cr, t.box.x - ink.x, t.box.y - ink.y);
  // A halo strokes a 3.5 px near-white outline under the fill so the text stays readable over
  // lines.
  if (t.halo) {
    cairo_text_path(cr, t.text.c_str());
    art::SetColour(cr, White, 0.9);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    art::SetColour(cr, colour);
    cairo_fill(cr);
  } else {
    art::SetColour(cr, colour);
    cairo_show_text(cr, t.text.c_str());
  }
}

void Polyline(cairo_t* cr, const std::vector<Point>& points) {
  // A fresh path: the first line_to with no current point acts as a move_to.
  cairo_new_path(cr);
  for (const Point& p : points) cairo_line_to(cr, p[0], p[1]);
}

void Stroke(cairo_t* cr, art::Rgb colour, double width, double alpha = 1) {
  art::SetColour(cr, colour, alpha);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void Rectangle(cairo_t* cr, const Box& b) { cairo_rectangle(cr, b.x, b.y, b.width, b.height); }

// The plan point's symbol: a four-pointed star, white inside.
void Star(cairo_t* cr, Point at, double size) {
  // Eight vertices alternate between tips at `size` and inner corners at 0.3 × size. The shape is
  // filled white, then outlined.
  const double x = at[0], y = at[1], s = size, w = size * 0.3;
  art::Polygon(
      cr,
      {{x, y - s}, {x + w, y - w}, {x + s, y}, {x + w, y + w}, {x, y + s}, {x - w, y + w}, {x - s, y}, {x - w, y - w}});
  art::SetColour(cr, White);
  cairo_fill_preserve(cr);
  Stroke(cr, Magenta, 2);
}

void MinuteMark(cairo_t* cr, Point at) {
  art::Circle(cr, at[0], at[1], 3.4);
  art::SetColour(cr, DarkGreen);
  cairo_fill_preserve(cr);
  Stroke(cr, White, 1);
}

void ConstraintBand(cairo_t* cr, double x0, double x1, double top, double bottom, double y) {
  cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
  art::SetColour(cr, Magenta, 0.16);
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x1, y);
  Stroke(cr, Magenta, 3);
}

void PassLine(cairo_t* cr, double x, double top, double bottom) {
  const double dash[] = {2, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_new_path(cr);
  cairo_move_to(cr, x, top);
  cairo_line_to(cr, x, bottom);
  Stroke(cr, Grey, 1.2);
  // The dash is reset so later strokes are solid.
  cairo_set_dash(cr, nullptr, 0, 0);
}

void PaintSwatch(cairo_t* cr, const Picture::LegendEntry& e) {
  const Box& b = e.swatch;
  const double midY = b.y + b.height / 2;
  // save and restore keep each swatch's dash and colour from reaching the next one.
  cairo_save(cr);
  switch (e.kind) {
    case Picture::LegendEntry::PlanLeg:
      Polyline(cr, {{b.x, midY}, {b.Right(), midY}});
      Stroke(cr, Magenta, 2.5);
      break;
    case Picture::LegendEntry::PlanPoint:
      Star(cr, {b.x + b.width / 2, midY}, 7);
      break;
    case Picture::LegendEntry::Reach: {
      const double dash[] = {5, 4};
      cairo_set_dash(cr, dash, 2, 0);
      cairo_new_path(cr);
      // A short arc of a circle centred below the swatch suggests a reach circle.
      cairo_arc(cr, b.x + b.width / 2, midY + 14, 17, -2.2, -0.94);
      Stroke(cr, Magenta, 1.3, 0.85);
      break;
    }
    case Picture::LegendEntry::Track:
      Polyline(cr, {{b.x, midY}, {b.Right(), midY}});
      Stroke(cr, Green, 2.5);
      break;
    case Picture::LegendEntry::Minute:
      Polyline(cr, {{b.x, midY}, {b.Right(), midY}});
      Stroke(cr, Green, 2.5);
      MinuteMark(cr, {b.x + b.width / 2, midY});
      break;
    case Picture::LegendEntry::Constraint:
      ConstraintBand(cr, b.x + 2, b.Right() - 2, b.y, b.Bottom(), midY);
      break;
    case Picture::LegendEntry::ClosestPass:
      PassLine(cr, b.x + b.width / 2, b.y - 2, b.Bottom() + 2);
      break;
  }
  cairo_restore(cr);
}

}  // namespace

void Paint(cairo_t* cr, const Fonts& fonts, const Picture& pic) {
  const Pen pen{cr, fonts};
  art::SetColour(cr, White);
  // Fills the whole surface white before anything else is drawn.
  cairo_paint(cr);
  for (const Box& frame : {pic.mapFrame, pic.profileFrame}) {
    Rectangle(cr, frame);
    art::SetColour(cr, Paper);
    cairo_fill_preserve(cr);
    Stroke(cr, Frame, 1);
  }
  for (const Box& area : {pic.mapArea, pic.profileArea}) {
    Rectangle(cr, area);
    art::SetColour(cr, White);
    cairo_fill(cr);
  }

  // Map, clipped to its area.
  cairo_save(cr);
  Rectangle(cr, pic.mapArea);
  // Everything up to the matching restore is clipped to the map area, so lines that leave it are
  // cut at its edge.
  cairo_clip(cr);
  for (const double x : pic.meridians)
    Polyline(cr, {{x, pic.mapArea.y}, {x, pic.mapArea.Bottom()}}), Stroke(cr, GridLine, 1);
  for (const double y : pic.parallels)
    Polyline(cr, {{pic.mapArea.x, y}, {pic.mapArea.Right(), y}}), Stroke(cr, GridLine, 1);
  {
    const double dash[] = {7, 5};
    cairo_set_dash(cr, dash, 2, 0);
    for (const Picture::PlanMark& m : pic.planMarks) {
      cairo_new_path(cr);
      cairo_arc(cr, m.at[0], m.at[1], m.reachPixels, 0, 2 * art::kPi);
      Stroke(cr, Magenta, 1.3, 0.85);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  // The plan goes under the track. Minute marks go over the track, and stars go on top.
  Polyline(cr, pic.planLine);
  Stroke(cr, Magenta, 2.5);
  Polyline(cr, pic.trackLine);
  Stroke(cr, Green, 2.5);
  for (const Point& p : pic.minuteMarks) MinuteMark(cr, p);
  for (const Picture::PlanMark& m : pic.planMarks) Star(cr, m.at, 8);

  // Scale bar in black and white halves, and the north arrow.
  const Box& bar = pic.scaleBar;
  Rectangle(cr, bar);
  art::SetColour(cr, White);
  cairo_fill_preserve(cr);
  Stroke(cr, Ink, 1);
  // The left half is filled dark over the white bar.
  cairo_rectangle(cr, bar.x, bar.y, bar.width / 2, bar.height);
  art::SetColour(cr, Ink);
  cairo_fill(cr);
  const Box& n = pic.northArrow;
  art::Polygon(
      cr, {{n.x + n.width / 2, n.y}, {n.Right(), n.Bottom()}, {n.x + n.width / 2, n.Bottom() - 7}, {n.x, n.Bottom()}});
  art::SetColour(cr, Ink);
  cairo_fill(cr);

  // Legend.
  Rectangle(cr, pic.legend);
  art::SetColour(cr, White, 0.94);
  cairo_fill_preserve(cr);
  Stroke(cr, Frame, 1);
  for (const Picture::LegendEntry& e : pic.legendEntries) PaintSwatch(cr, e);
  // The clip is lifted before the map border is stroked, so the border keeps its full width.
  cairo_restore(cr);
  Rectangle(cr, pic.mapArea);
  Stroke(cr, Frame, 1);

  // Profile.
  const Box& pa = pic.profileArea;
  cairo_save(cr);
  Rectangle(cr, pa);
  cairo_clip(cr);
  for (const Tick& t : pic.timeTicks)
    Polyline(cr, {{t.position, pa.y}, {t.position, pa.Bottom()}}), Stroke(cr, GridLine, 1);
  for (const Tick& t : pic.altitudeTicks)
    Polyline(cr, {{pa.x, t.position}, {pa.Right(), t.position}}), Stroke(cr, GridLine, 1);
  for (const Picture::ConstraintMark& m : pic.constraints) PassLine(cr, m.x, pa.y, pa.Bottom());
  // The band beneath the track, the bar over it.
  for (const Picture::ConstraintMark& m : pic.constraints) {
    if (!m.y) continue;
    cairo_rectangle(cr, m.x - m.halfWidth, m.bandTop, 2 * m.halfWidth, m.bandBottom - m.bandTop);
    art::SetColour(cr, Magenta, 0.16);
    cairo_fill(cr);
  }
  Polyline(cr, pic.profileLine);
  Stroke(cr, Green, 2.2);
  for (const Picture::ConstraintMark& m : pic.constraints)
    if (m.y) Polyline(cr, {{m.x - m.halfWidth, *m.y}, {m.x + m.halfWidth, *m.y}}), Stroke(cr, Magenta, 3, 0.9);
  cairo_restore(cr);
  Rectangle(cr, pa);
  Stroke(cr, Frame, 1);
  // The tick stubs lie outside the area, so they are drawn after the clip is lifted.
  for (const Tick& t : pic.timeTicks)
    Polyline(cr, {{t.position, pa.Bottom()}, {t.position, pa.Bottom() + 4}}), Stroke(cr, Grey, 1);
  for (const Tick& t : pic.altitudeTicks)
    Polyline(cr, {{pa.x - 4, t.position}, {pa.x, t.position}}), Stroke(cr, Grey, 1);

  // Texts come last so labels sit over every line. The tone picks the colour.
  for (const Text& t : pic.texts)
    ShowText(pen, t, t.tone == Tone::Track ? DarkGreen : t.tone == Tone::Muted ? Grey : Ink);
}

bool DrawPlot(const std::vector<TrackPoint>& track, const std::vector<PlanPoint>& plan, const std::string& title,
              const std::string& subtitle, const std::string& pngPath, std::string& error) {
  // An exception from the fonts, the surface, the context, the status check or the write becomes
  // the error text, and the result is false.
  try {
    const Fonts fonts;
    art::Surface image = art::NewImage(PictureWidth, PictureHeight);
    art::Context cr = art::NewContext(image.get());
    const Picture picture = Arrange(cr.get(), fonts, track, plan, title, subtitle);
    Paint(cr.get(), fonts, picture);
    // Drawing errors are checked before any file is written.
    art::CheckStatus(cr.get(), "drawing the plot");
    // Under a name of its own in the same folder first, so a reader never sees half a picture.
    const std::string temp = pngPath + ".part";
    const bool written = cairo_surface_write_to_png(image.get(), temp.c_str()) == CAIRO_STATUS_SUCCESS &&
                         std::rename(temp.c_str(), pngPath.c_str()) == 0;
    // A failed encode or rename removes the partial file and reports the PNG path.
    if (!written) {
      std::remove(temp.c_str());
      throw std::runtime_error("cannot write " + pngPath);
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace trackplot
