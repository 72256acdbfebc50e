// Painting one chart. Everything is placed by latitude and longitude, and the terrain and
// water are functions of position alone, so a place looks the same on every chart and set.
// Symbols and text keep a fixed pixel size whatever the scale, as on paper charts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "charts/frame.h"
#include "tools/chartgen/chartgen.h"

namespace tools::chartgen {

namespace cv = platform::canvas;

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
// Converts runway lengths and the 150-foot runway width from feet to nautical miles, which
// pixelsPerNm then turns into pixels.
constexpr double kFeetPerNm = 6076.12;

constexpr cv::Rgb kAirportColour{176, 28, 140};
constexpr cv::Rgb kNavaidColour{32, 82, 178};
constexpr cv::Rgb kNdbColour{140, 60, 40};
constexpr cv::Rgb kWaypointColour{40, 40, 90};
constexpr cv::Rgb kGridColour{96, 112, 132};
constexpr cv::Rgb kWaterFill{168, 204, 236};
constexpr cv::Rgb kWaterEdge{72, 132, 198};
constexpr cv::Rgb kLabelBack{252, 252, 248};

// Per set: grid spacing (minutes), airport circle radius, smallest rose radius (pixels).
struct SetLook {
  int gridMinutes;
  double airportRadius;
  double roseMin;
};
// Indexed by set, 0 to 3; FrameFor clamps the set before indexing. For set 0, grid lines fall
// every 5 minutes, the airport circle has a 13-pixel radius and a rose is at least 60 pixels.
// PaintVor draws 5-degree ticks only on roses of 60 pixels or more, so set 0 roses always get
// them.
constexpr std::array<SetLook, 4> kLooks{{{5, 13, 60}, {10, 10, 46}, {15, 8, 38}, {30, 7, 32}}};

struct Lake {
  double lat, lon, radiusNm;
};
// Each lake is a centre in degrees and a radius in nautical miles. PaintWater turns each into a
// wobbly ellipse and skips it when it lies far off the chart.
constexpr Lake kLakes[] = {
    {38.262, -104.745, 1.6}, {39.545, -105.062, 0.9}, {39.640, -104.858, 0.9}, {39.945, -104.752, 1.0},
    {39.865, -105.122, 0.7}, {40.330, -105.212, 0.7}, {38.175, -103.720, 1.6}, {38.935, -105.495, 1.7},
    {38.990, -105.890, 1.3}, {39.000, -105.680, 1.0}, {40.385, -104.085, 0.9}, {40.430, -103.385, 1.1},
    {38.250, -103.265, 1.7}, {37.960, -104.840, 0.8}, {39.180, -103.900, 0.6},
};

struct GeoPoint {
  double lat, lon;
};
// Rivers are joined point to point in list order, so order matters. Points may lie off the chart,
// where the drawing is clipped. Fountain Creek ends on a point that is also in the Arkansas list,
// so the two lines meet.
constexpr GeoPoint kArkansas[] = {{38.56, -106.02}, {38.52, -105.75}, {38.44, -105.24}, {38.36, -105.00},
                                  {38.27, -104.76}, {38.26, -104.60}, {38.24, -104.30}, {38.10, -103.90},
                                  {38.05, -103.60}, {37.98, -103.50}, {38.07, -103.00}};
constexpr GeoPoint kSouthPlatte[] = {{39.05, -105.80}, {39.40, -105.20}, {39.55, -105.05}, {39.75, -104.99},
                                     {39.95, -104.85}, {40.15, -104.75}, {40.40, -104.60}, {40.30, -104.00},
                                     {40.25, -103.80}, {40.42, -103.20}, {40.55, -103.00}};
constexpr GeoPoint kFountainCreek[] = {{39.00, -104.92}, {38.83, -104.82}, {38.55, -104.65}, {38.26, -104.60}};
// A span per river lets one loop in PaintWater walk arrays of different lengths.
constexpr std::span<const GeoPoint> kRivers[] = {kArkansas, kSouthPlatte, kFountainCreek};

// Made-up elevation in feet: plains climbing gently westward, the mountains west of the
// Front Range, and a few rolling hills everywhere.
double Elevation(double lat, double lon) {
  // The plains are 3600 ft at longitude -103 and east, and rise linearly to 5800 ft at -105 and
  // west. For example, at -104 the clamp gives 0.5, so the plains are 4700 ft.
  const double plains = 3600 + 2200 * std::clamp((-103.0 - lon) / 2.0, 0.0, 1.0);
  // The blend is 0 east of -104.90 and 1 west of -105.25, so the ridges appear only across and
  // beyond that band.
  const double front = std::clamp((-104.90 - lon) / 0.35, 0.0, 1.0);
  const double ridges = 3400 + 1700 * std::sin(lat * 9.0 + lon * 4.0) * std::cos(lon * 7.0 - lat * 2.0) +
                        900 * std::sin(lat * 23.0) * std::sin(lon * 19.0);
  const double hills = 260 * std::sin(lat * 31.0 + 1.3) * std::cos(lon * 27.0) + 180 * std::sin(lon * 53.0 + lat * 11);
  // front²(3−2·front) is a smoothstep, so the ridges fade in without a visible edge. At lon
  // -105.075, front is 0.5 and the smoothstep is also 0.5, so half the ridge height is added. The
  // hills apply everywhere.
  return plains + front * front * (3 - 2 * front) * ridges + hills;
}

// Interpolates linearly between neighbouring stops; heights below the first stop or above the last
// take that stop's colour. For 4250 ft, f = (4250−3500)/1500 = 0.5, so red mixes 210 and 226 to
// 218.
cv::Rgb TerrainTint(double feet) {
  struct Stop {
    double feet;
    cv::Rgb colour;
  };
  static constexpr Stop kStops[] = {{3500, {210, 231, 200}}, {5000, {226, 235, 204}}, {6000, {238, 232, 200}},
                                    {7500, {232, 216, 182}}, {9500, {220, 200, 170}}, {11500, {214, 204, 192}},
                                    {13000, {240, 238, 236}}};
  if (feet <= kStops[0].feet) return kStops[0].colour;
  for (size_t i = 1; i < std::size(kStops); ++i) {
    if (feet <= kStops[i].feet) {
      const double f = (feet - kStops[i - 1].feet) / (kStops[i].feet - kStops[i - 1].feet);
      // (b - a) is computed in int, so falling channels get a negative step. The result lies
      // between a and b, so the uint8_t cast cannot wrap.
      auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * f)); };
      const cv::Rgb &a = kStops[i - 1].colour, &b = kStops[i].colour;
      return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }
  }
  return kStops[std::size(kStops) - 1].colour;
}

// Holds references to the canvas, the plan's bounds and a kLooks entry, so it must not outlive
// them. Everything that paints or places reads positions and sizes through it.
struct Frame {
  cv::Canvas& canvas;
  const charts::Bounds& chart;
  double width, height;
  // One minute of latitude is one nautical mile. For example, 1024 pixels over 0.5° gives 1024/30
  // ≈ 34.1 pixels per nautical mile.
  double pixelsPerNm;  // north-south
  const SetLook& look;
  bool showRunways;

  // Linear in both axes: West maps to x = 0 and North to y = 0. A point halfway between West and
  // East lands at width/2.
  cv::Point At(double lat, double lon) const {
    return {(lon - chart.West) / (chart.East - chart.West) * width,
            (chart.North - lat) / (chart.North - chart.South) * height};
  }
  // The margin reaches beyond the chart's edges, so things centred just off the chart still count
  // when their drawing or names could spill onto it.
  bool Near(double lat, double lon, double marginPixels) const {
    const cv::Point p = At(lat, lon);
    return p.x > -marginPixels && p.y > -marginPixels && p.x < width + marginPixels && p.y < height + marginPixels;
  }
  cairo_t* Cr() const { return canvas.cr.get(); }
};

void SetColour(cairo_t* cr, cv::Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The tint is computed on a grid eight times coarser and stretched smoothly over the chart:
// a fraction of the cost of every pixel, and the terrain has no detail finer than that.
void PaintTerrain(const Frame& f) {
  // Samples are taken at the centre of each 8-pixel cell. The +1 adds one more cell to cover the
  // partial cell at the right and bottom edges. For a 1024-pixel width, w = 129 covers 1032
  // pixels, and the extra 8 fall off the canvas.
  constexpr int kStep = 8;
  const int w = static_cast<int>(f.width) / kStep + 1, h = static_cast<int>(f.height) / kStep + 1;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    const double lat = f.chart.North - (y + 0.5) * kStep / f.height * (f.chart.North - f.chart.South);
    for (int x = 0; x < w; ++x) {
      const double lon = f.chart.West + (x + 0.5) * kStep / f.width * (f.chart.East - f.chart.West);
      const cv::Rgb c = TerrainTint(Elevation(lat, lon));
      uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  }
  std::string why;
  // If the small image cannot be made, the chart keeps going without a tint instead of failing.
  const cv::Image tint = cv::FromPixels(w, h, rgba, why);
  if (tint.Empty()) return;
  cv::BlitStretched(f.canvas, tint, {0, 0, w, h}, {0, 0, w * kStep, h * kStep});
}

void PaintWater(const Frame& f) {
  cairo_t* cr = f.Cr();
  for (const Lake& lake : kLakes) {
    // The radius in nautical miles becomes pixels, so a lake keeps its ground size on every set.
    const double r = lake.radiusNm * f.pixelsPerNm;
    if (!f.Near(lake.lat, lake.lon, r * 1.5)) continue;
    const cv::Point c = f.At(lake.lat, lake.lon);
    // The seed comes from the lake's own position, so each lake has its own outline and that
    // outline is the same on every chart.
    const double seed = lake.lat * 17 + lake.lon * 5;
    cairo_new_path(cr);
    // There are 36 vertices, one every 10 degrees. The radius wobbles with 3- and 5-lobed terms,
    // then x is stretched by 1.3 and y squashed by 0.8 into a rough ellipse.
    for (int k = 0; k < 36; ++k) {
      const double a = k * 10 * kDegToRad;
      const double rr = r * (1 + 0.28 * std::sin(3 * a + seed) + 0.14 * std::cos(5 * a - seed));
      cairo_line_to(cr, c.x + rr * std::cos(a) * 1.3, c.y + rr * std::sin(a) * 0.8);
    }
    cairo_close_path(cr);
    SetColour(cr, kWaterFill);
    cairo_fill_preserve(cr);
    SetColour(cr, kWaterEdge);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
  // The line width follows the scale but stays between 1.5 and 3.5 pixels. At 34 pixels per
  // nautical mile it is 2.04.
  const double width = std::clamp(f.pixelsPerNm * 0.06, 1.5, 3.5);
  for (std::span<const GeoPoint> river : kRivers) {
    std::vector<cv::Point> points;
    for (const GeoPoint& g : river) points.push_back(f.At(g.lat, g.lon));
    cv::Polyline(f.canvas, points, width, kWaterEdge);
  }
}

void PaintGrid(const Frame& f) {
  const double step = f.look.gridMinutes / 60.0;
  // Starts at the first multiple of the step at or above South. With South 38.1 and a 0.25° step,
  // ceil(152.4) = 153 gives 38.25.
  for (double lat = std::ceil(f.chart.South / step) * step; lat <= f.chart.North; lat += step) {
    // Rounding to a whole pixel and adding 0.5 puts a 1-pixel line on a single pixel row instead
    // of blurring it across two. PlaceNames repeats this formula so the figures sit on the lines.
    const double y = std::round(f.At(lat, f.chart.West).y) + 0.5;
    cv::Line(f.canvas, {0, y}, {f.width, y}, 1, kGridColour);
  }
  for (double lon = std::ceil(f.chart.West / step) * step; lon <= f.chart.East; lon += step) {
    const double x = std::round(f.At(f.chart.North, lon).x) + 0.5;
    cv::Line(f.canvas, {x, 0}, {x, f.height}, 1, kGridColour);
  }
}

// Runways from their thresholds (the database's runway position) along their heading.
std::vector<std::pair<cv::Point, cv::Point>> RunwayLines(const Frame& f, const common::AirportRecord& a) {
  // Each runway runs from its threshold along its heading, using a flat-earth step. Latitude moves
  // cos(heading)/60 degrees per nautical mile, and longitude is widened by 1/cos(latitude). A
  // 6076-ft runway heading 90° at 39° gives dLat = 0 and dLon ≈ 1/(60·0.777) ≈ 0.0215°.
  std::vector<std::pair<cv::Point, cv::Point>> runways;
  // The count is clamped to [0, MAX_RUNWAYS] so that a bad count cannot index past Runways.
  for (int k = 0; k < std::clamp(a.RunwayCount, 0, common::MAX_RUNWAYS); ++k) {
    const common::RunwayEntry& rw = a.Runways[k];
    const double lengthNm = rw.Length / kFeetPerNm, h = rw.Heading * kDegToRad;
    const double dLat = lengthNm * std::cos(h) / 60,
                 dLon = lengthNm * std::sin(h) / (60 * std::cos(rw.Latitude * kDegToRad));
    runways.push_back({f.At(rw.Latitude, rw.Longitude), f.At(rw.Latitude + dLat, rw.Longitude + dLon)});
  }
  return runways;
}

// On the most detailed charts a field drawn larger than its symbol shows its runways as
// they lie; `extent` is how far they reach from the reference point.
bool RunwaysDrawn(const Frame& f, double extent) { return f.showRunways && extent > 2.5 * f.look.airportRadius; }

void PaintAirport(const Frame& f, const common::AirportRecord& a) {
  const cv::Point c = f.At(a.RefLatitude, a.RefLongitude);
  const double r = f.look.airportRadius;
  const auto runways = RunwayLines(f, a);
  double extent = 0;
  for (const auto& [p, q] : runways)
    for (const cv::Point& e : {p, q}) extent = std::max(extent, std::hypot(e.x - c.x, e.y - c.y));
  if (RunwaysDrawn(f, extent)) {
    // The width is 150 ft in pixels, but never under 6. At 34 pixels per nautical mile, 150 ft is
    // about 0.84 pixels, so 6 is used.
    const double width = std::max(6.0, 150 / kFeetPerNm * f.pixelsPerNm);
    // Every backing line goes down before any coloured line. That way crossing runways keep their
    // colour at the crossing, and each runway gets a 1.5-pixel pale rim.
    for (const auto& [p, q] : runways) cv::Line(f.canvas, p, q, width + 3, kLabelBack);
    for (const auto& [p, q] : runways) cv::Line(f.canvas, p, q, width, kAirportColour);
    return;
  }
  cv::FillCircle(f.canvas, c, r, kLabelBack);
  cv::StrokeCircle(f.canvas, c, r, 2.5, kAirportColour);
  // The symbol's bars keep the runways' directions at a length that fits the circle.
  for (int k = 0; k < std::clamp(a.RunwayCount, 0, common::MAX_RUNWAYS); ++k) {
    // Headings are clockwise from north and canvas y grows downward, hence sin for x and −cos for
    // y. At heading 90 the bar is horizontal, 1.4 radii long.
    const double h = a.Runways[k].Heading * kDegToRad, half = r * 0.7;
    const cv::Point d{half * std::sin(h), -half * std::cos(h)};
    cv::Line(f.canvas, {c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}, 2.5, kAirportColour);
  }
}

void PaintVor(const Frame& f, const common::NavAidRecord& n) {
  const cv::Point c = f.At(n.Head.Latitude, n.Head.Longitude);
  // The rose is 4 nautical miles in pixels, clamped between the set's minimum and 120. For set 1
  // at 10 pixels per nautical mile, 40 becomes 46.
  const double r = std::clamp(4.0 * f.pixelsPerNm, f.look.roseMin, 120.0);
  constexpr double kVariation = 8.0;  // east; the rose points at magnetic north
  cv::StrokeCircle(f.canvas, c, r, 1.3, kNavaidColour);
  for (int deg = 0; deg < 360; deg += 5) {
    if (r < 60 && deg % 10 != 0) continue;
    const double a = (deg + kVariation) * kDegToRad;
    // Tick lengths are 12 pixels at 0, 90, 180 and 270 degrees, 8 every 30, 5 every 10, and 3
    // every 5. Ticks every 30 degrees are also drawn thicker.
    const double len = deg % 90 == 0 ? 12 : deg % 30 == 0 ? 8 : deg % 10 == 0 ? 5 : 3;
    const cv::Point out{c.x + r * std::sin(a), c.y - r * std::cos(a)};
    const cv::Point in{c.x + (r - len) * std::sin(a), c.y - (r - len) * std::cos(a)};
    cv::Line(f.canvas, out, in, deg % 30 == 0 ? 1.6 : 1.0, kNavaidColour);
  }
  // The north arrow.
  const double a = kVariation * kDegToRad;
  // The arrow's tip sits 9 pixels beyond the ring. Its base is two points on the ring, 0.07 rad
  // either side of north.
  const cv::Point tip{c.x + (r + 9) * std::sin(a), c.y - (r + 9) * std::cos(a)};
  cairo_t* cr = f.Cr();
  cairo_new_path(cr);
  cairo_move_to(cr, tip.x, tip.y);
  cairo_line_to(cr, c.x + r * std::sin(a - 0.07), c.y - r * std::cos(a - 0.07));
  cairo_line_to(cr, c.x + r * std::sin(a + 0.07), c.y - r * std::cos(a + 0.07));
  cairo_close_path(cr);
  SetColour(cr, kNavaidColour);
  cairo_fill(cr);
  // The station: a hexagon with a centre dot.
  cairo_new_path(cr);
  // A fixed 7-pixel hexagon. It is stroked in the navaid colour set for the arrow, because
  // cairo_fill keeps the source.
  for (int k = 0; k < 6; ++k)
    cairo_line_to(cr, c.x + 7 * std::cos(k * 60 * kDegToRad), c.y + 7 * std::sin(k * 60 * kDegToRad));
  cairo_close_path(cr);
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
  cv::FillCircle(f.canvas, c, 1.8, kNavaidColour);
}

// Three rings of dots at radii 4, 7.5 and 11 pixels, with 12, 18 and 24 dots, plus a centre dot.
// The 11-pixel outer ring is why PlaceNames reserves 12 pixels around an NDB.
void PaintNdb(const Frame& f, const common::NavAidRecord& n) {
  const cv::Point c = f.At(n.Head.Latitude, n.Head.Longitude);
  for (int ring = 0; ring < 3; ++ring) {
    const double r = 4.0 + ring * 3.5;
    for (int k = 0; k < 12 + ring * 6; ++k) {
      const double a = 2 * std::numbers::pi * k / (12 + ring * 6);
      cv::FillCircle(f.canvas, {c.x + r * std::cos(a), c.y + r * std::sin(a)}, 0.9, kNdbColour);
    }
  }
  cv::FillCircle(f.canvas, c, 2.2, kNdbColour);
}

// The apex is 6 pixels up and the base 3 pixels down and 10.4 wide. This fits the 12 by 11 box
// PlaceNames reserves for each waypoint.
void PaintWaypoint(const Frame& f, const common::WaypointRecord& w) {
  const cv::Point c = f.At(w.Head.Latitude, w.Head.Longitude);
  cairo_t* cr = f.Cr();
  cairo_new_path(cr);
  cairo_move_to(cr, c.x, c.y - 6);
  cairo_line_to(cr, c.x + 5.2, c.y + 3);
  cairo_line_to(cr, c.x - 5.2, c.y + 3);
  cairo_close_path(cr);
  SetColour(cr, kLabelBack);
  cairo_fill_preserve(cr);
  SetColour(cr, kWaypointColour);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// Only navaids these two accept are named and painted. Any other Kind still gets its overlay
// reservation in PlaceNames.
bool IsVor(const common::NavAidRecord& n) { return n.Kind == 1 || n.Kind == 3 || n.Kind == 7; }
bool IsNdb(const common::NavAidRecord& n) { return n.Kind == 4; }

// What the chart leaves wholly to the moving map, symbol and name alike: the kinds its
// overlays name at this scale. A symbol the chart painted would stand bare, frequency box
// and all, whenever the pilot turns that overlay off.
bool LeftToMap(charts::SymbolKind kind, int set) { return charts::ShowFor(kind, set).Labels; }

// Names on the chart. Each is placed where nothing taken lies: the names placed before it,
// the symbols, and where the moving map will draw its own overlay symbols and identifiers
// at this scale. A name with no free place is left off, and its symbol with it. What the
// overlays name at this scale (see LeftToMap) is not painted at all, so no name shows twice.
struct Name {
  // None has no backing. Pale gets a fill padded 2 pixels. Framed gets a fill padded 4 pixels, a
  // box one pixel taller on each side, and a stroked frame in the text colour.
  enum class Back : uint8_t { None, Pale, Framed };
  Name(std::string t, const cv::TextStyle& s, Back b = Back::None) : text(std::move(t)), style(s), back(b) {}
  std::string text, second;  // second: a navaid box's identifier line
  cv::TextStyle style, secondStyle;
  double x = 0, y = 0;  // where `text` is drawn; `second` goes right under it
  cv::TextBox box;      // everything it covers, backing and frame included
  Back back = Back::None;
  // PaintChart matches this address against each record to decide what to paint. The title and
  // grid figures leave it null, so they never make a symbol appear.
  const void* place = nullptr;  // the database record it names, if any
};

struct Box {
  double x, y, w, h;
};
// Strict comparisons mean boxes that only share an edge do not overlap.
bool Overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// First come, first served: a box once taken is never given back, so the order of Take and Place
// calls in PlaceNames sets every priority.
class Placer {
 public:
  explicit Placer(const Frame& f) : f_(f) {}
  void Take(const Box& b) { taken_.push_back(b); }
  void TakeAround(cv::Point c, double half) { Take({c.x - half, c.y - half, 2 * half, 2 * half}); }
  // The first candidate whose box (with a pixel to spare) is free and on the chart.
  bool Place(Name n, std::span<const cv::Point> anchors, std::vector<Name>& out) {
    for (const cv::Point& at : anchors) {
      Name tried = n;
      tried.x = at.x, tried.y = at.y;
      tried.box = Measure(tried);
      const Box b{tried.box.x - 1, tried.box.y - 1, tried.box.width + 2, tried.box.height + 2};
      if (b.x < 0 || b.y < 0 || b.x + b.w > f_.width || b.y + b.h > f_.height) continue;
      if (std::any_of(taken_.begin(), taken_.end(), [&](const Box& t) { return Overlaps(t, b); })) continue;
      Take(b);
      out.push_back(std::move(tried));
      return true;
    }
    return false;
  }

 private:
  // Takes the union of both lines' boxes, then pads it by backing. For Framed with pad 4, the box
  // becomes x−4, y−3, width+8, height+6.
  cv::TextBox Measure(const Name& n) const {
    cv::TextBox b = cv::MeasureText(f_.canvas, n.text, n.x, n.y, n.style);
    if (!n.second.empty()) {
      const cv::TextBox s = cv::MeasureText(f_.canvas, n.second, n.x, n.y, n.secondStyle);
      const double right = std::max(b.x + b.width, s.x + s.width), bottom = std::max(b.y + b.height, s.y + s.height);
      b.x = std::min(b.x, s.x), b.y = std::min(b.y, s.y);
      b.width = right - b.x, b.height = bottom - b.y;
    }
    const double pad = n.back == Name::Back::Framed ? 4 : n.back == Name::Back::Pale ? 2 : 0;
    return {b.x - pad, b.y - pad / 2 - (n.back == Name::Back::Framed ? 1 : 0), b.width + 2 * pad,
            b.height + pad + (n.back == Name::Back::Framed ? 2 : 0)};
  }
  const Frame& f_;
  std::vector<Box> taken_;
};

// How far an airport's drawing reaches from its reference point: its runways where they
// are drawn, else its symbol.
double AirportReach(const Frame& f, const common::AirportRecord& a) {
  double extent = 0;
  const cv::Point c = f.At(a.RefLatitude, a.RefLongitude);
  for (const auto& [p, q] : RunwayLines(f, a))
    for (const cv::Point& e : {p, q}) extent = std::max(extent, std::hypot(e.x - c.x, e.y - c.y));
  // The +2 keeps names clear of the runway ends. When only the circle is drawn, its radius already
  // bounds the bars inside it.
  return RunwaysDrawn(f, extent) ? extent + 2 : f.look.airportRadius;
}

// Priorities in order: overlay symbols and identifier boxes, the chart's own symbols, the title,
// then airport, VOR, NDB and waypoint names, and the grid figures last. Each later name only gets
// what is still free.
std::vector<Name> PlaceNames(const Frame& f, const ChartPlan& plan, const common::NavDatabase& db) {
  using charts::ShowFor;
  using charts::SymbolKind;
  Placer placer(f);
  std::vector<Name> names;
  // Records up to 200 pixels off the chart still reserve room, because their symbols or
  // identifiers can reach onto it.
  const auto near = [&f](double lat, double lon) { return f.Near(lat, lon, 200); };

  // What the moving map draws over this chart: its symbols, and the boxes it may give the
  // identifiers it writes, either side of the point and, for a flight plan's point, above
  // and left of it. A plan's idents it writes only for points the chart does not name,
  // which is where these boxes lie.
  const auto overlay = [&](SymbolKind kind, double lat, double lon, const char* ident) {
    const charts::ListShow show = ShowFor(kind, plan.Set);
    if (!show.Symbols) return;
    const cv::Point c = f.At(lat, lon);
    // The overlay symbol gets a 16-pixel square whether or not its identifier is shown.
    placer.TakeAround(c, 8);
    if (!show.Labels) return;
    const double w = static_cast<double>(std::strlen(ident) * charts::LabelCharWidth);
    // One strip, 11 pixels plus the text's width either side of the point, covers an identifier
    // written left or right. For a 3-character ident, w = 3·LabelCharWidth.
    placer.Take({c.x - w - 11, c.y - charts::LabelHeight / 2.0 - 2, 2 * w + 22, charts::LabelHeight + 4.0});
    // A second box up and to the left of the point covers a flight plan point's identifier.
    placer.Take({c.x - 17, c.y - 14, w + 4, charts::LabelHeight + 4.0});
  };
  const auto overlayNamed = [&](SymbolKind kind) { return LeftToMap(kind, plan.Set); };
  for (int i = 0; i < db.AirportCount; ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    if (near(a.RefLatitude, a.RefLongitude)) overlay(SymbolKind::Airport, a.RefLatitude, a.RefLongitude, a.Head.Ident);
  }
  for (int i = 0; i < db.NavAidCount; ++i) {
    const auto& n = db.NavAids[static_cast<size_t>(i)];
    if (near(n.Head.Latitude, n.Head.Longitude))
      overlay(SymbolKind::Navaid, n.Head.Latitude, n.Head.Longitude, n.Head.Ident);
  }
  for (int i = 0; i < db.WaypointCount; ++i) {
    const auto& w = db.Waypoints[static_cast<size_t>(i)];
    if (near(w.Head.Latitude, w.Head.Longitude))
      overlay(SymbolKind::Waypoint, w.Head.Latitude, w.Head.Longitude, w.Head.Ident);
  }

  // The chart's own symbols.
  for (int i = 0; i < db.AirportCount && !overlayNamed(SymbolKind::Airport); ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    if (near(a.RefLatitude, a.RefLongitude)) placer.TakeAround(f.At(a.RefLatitude, a.RefLongitude), AirportReach(f, a));
  }
  for (int i = 0; i < db.NavAidCount && !overlayNamed(SymbolKind::Navaid); ++i) {
    const auto& n = db.NavAids[static_cast<size_t>(i)];
    if (near(n.Head.Latitude, n.Head.Longitude) && (IsVor(n) || IsNdb(n)))
      placer.TakeAround(f.At(n.Head.Latitude, n.Head.Longitude), IsVor(n) ? 8 : 12);
  }

  for (int i = 0; i < db.WaypointCount && !overlayNamed(SymbolKind::Waypoint); ++i) {
    const auto& w = db.Waypoints[static_cast<size_t>(i)];
    if (!near(w.Head.Latitude, w.Head.Longitude)) continue;
    const cv::Point c = f.At(w.Head.Latitude, w.Head.Longitude);
    placer.Take({c.x - 6, c.y - 7, 12, 11});  // the triangle
  }

  // The title first, in its corner.
  {
    // The title is the chart name minus its 4-character suffix, plus the set number. It tries the
    // bottom-right corner, then two spots 24 and 48 pixels higher.
    char text[160];
    std::snprintf(text, sizeof text, "%s  \u2022  SCALE SET %d  \u2022  DEMO ONLY, NOT FOR NAVIGATION",
                  plan.Name.substr(0, plan.Name.size() - 4).c_str(), plan.Set);
    Name n(text, {12, {30, 30, 30}, true, cv::HAlign::Right, cv::VAlign::Bottom}, Name::Back::Pale);
    const cv::Point at[] = {{f.width - 8, f.height - 6}, {f.width - 8, f.height - 30}, {f.width - 8, f.height - 54}};
    placer.Place(n, at, names);
  }

  for (int i = 0; i < db.AirportCount && !overlayNamed(SymbolKind::Airport); ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    if (!near(a.RefLatitude, a.RefLongitude)) continue;
    const cv::Point c = f.At(a.RefLatitude, a.RefLongitude);
    const double r = AirportReach(f, a);
    Name n(a.Head.Ident, {12, kAirportColour, true, cv::HAlign::Left, cv::VAlign::Middle}, Name::Back::Pale);
    n.place = &a;
    // Tries right, left, above, then below. Alignment changes between tries, so each anchor is
    // tried alone.
    const cv::Point right[] = {{c.x + r + 4, c.y}};
    if (placer.Place(n, right, names)) continue;
    n.style.h = cv::HAlign::Right;
    const cv::Point left[] = {{c.x - r - 4, c.y}};
    if (placer.Place(n, left, names)) continue;
    n.style.h = cv::HAlign::Centre;
    n.style.v = cv::VAlign::Bottom;
    const cv::Point above[] = {{c.x, c.y - r - 3}};
    if (placer.Place(n, above, names)) continue;
    n.style.v = cv::VAlign::Top;
    const cv::Point below[] = {{c.x, c.y + r + 3}};
    if (placer.Place(n, below, names)) continue;
    // Off the corners last.
    const double d = r * 0.72 + 3;
    n.style.h = cv::HAlign::Left;
    const cv::Point belowRight[] = {{c.x + d, c.y + d}};
    if (placer.Place(n, belowRight, names)) continue;
    n.style.v = cv::VAlign::Bottom;
    const cv::Point aboveRight[] = {{c.x + d, c.y - d}};
    if (placer.Place(n, aboveRight, names)) continue;
    n.style.h = cv::HAlign::Right;
    const cv::Point aboveLeft[] = {{c.x - d, c.y - d}};
    if (placer.Place(n, aboveLeft, names)) continue;
    n.style.v = cv::VAlign::Top;
    const cv::Point belowLeft[] = {{c.x - d, c.y + d}};
    placer.Place(n, belowLeft, names);
  }

  for (int i = 0; i < db.NavAidCount && !overlayNamed(SymbolKind::Navaid); ++i) {
    const auto& v = db.NavAids[static_cast<size_t>(i)];
    if (!near(v.Head.Latitude, v.Head.Longitude) || !IsVor(v)) continue;
    const cv::Point c = f.At(v.Head.Latitude, v.Head.Longitude);
    char frequency[16];
    // The stored frequency is in hundredths, so 11280 prints as "112.80".
    std::snprintf(frequency, sizeof frequency, "%.2f", v.Frequency / 100.0);
    Name n(frequency, {12, kNavaidColour, false, cv::HAlign::Left, cv::VAlign::Bottom}, Name::Back::Framed);
    n.place = &v;
    n.second = v.Head.Ident;
    n.secondStyle = {13, kNavaidColour, true, cv::HAlign::Left, cv::VAlign::Top};
    // The box's size, to set it off each corner of the rose and of the station.
    const cv::TextBox a = cv::MeasureText(f.canvas, n.text, 0, 0, n.style);
    const double w =
        std::max(a.width, n.second.empty() ? 0.0 : cv::MeasureText(f.canvas, n.second, 0, 0, n.secondStyle).width);
    const double top = a.height,
                 bottom = n.second.empty() ? 0.0 : cv::MeasureText(f.canvas, n.second, 0, 0, n.secondStyle).height;
    // Candidates go first just off the rose at 0.72 of its radius plus 8 pixels, then 14 pixels
    // from the station.
    const double rose = std::clamp(4.0 * f.pixelsPerNm, f.look.roseMin, 120.0) * 0.72 + 8;
    std::vector<cv::Point> at;
    for (const double d : {rose, 14.0}) {
      // The frequency line is bottom-aligned and the identifier top-aligned at the same y. So a
      // north anchor lifts the box's bottom to d above the station, and a south anchor drops its
      // top to d below it. West anchors put its right edge d to the left.
      at.push_back({c.x + d, c.y - d - bottom});      // north-east
      at.push_back({c.x + d, c.y + d + top});         // south-east
      at.push_back({c.x - d - w, c.y - d - bottom});  // north-west
      at.push_back({c.x - d - w, c.y + d + top});     // south-west
    }
    placer.Place(n, at, names);
  }

  for (int i = 0; i < db.NavAidCount && !overlayNamed(SymbolKind::Navaid); ++i) {
    const auto& b = db.NavAids[static_cast<size_t>(i)];
    if (!near(b.Head.Latitude, b.Head.Longitude) || !IsNdb(b)) continue;
    const cv::Point c = f.At(b.Head.Latitude, b.Head.Longitude);
    char text[32];
    // The frequency is printed as stored, then the identifier; for example, 365 becomes "365 "
    // followed by the ident.
    std::snprintf(text, sizeof text, "%u %s", b.Frequency, b.Head.Ident);
    Name n(text, {11, kNdbColour, true, cv::HAlign::Left, cv::VAlign::Top}, Name::Back::Pale);
    n.place = &b;
    const cv::Point below[] = {{c.x + 15, c.y + 8}, {c.x - 15, c.y + 8}};
    // Each anchor in the array is tried on its own, because the alignment changes between the two
    // tries.
    if (placer.Place(n, std::span(below).first(1), names)) continue;
    n.style.h = cv::HAlign::Right;
    if (placer.Place(n, std::span(below).last(1), names)) continue;
    n.style.v = cv::VAlign::Bottom;
    const cv::Point above[] = {{c.x - 15, c.y - 8}};
    if (placer.Place(n, above, names)) continue;
    n.style.h = cv::HAlign::Left;
    const cv::Point aboveRight[] = {{c.x + 15, c.y - 8}};
    placer.Place(n, aboveRight, names);
  }

  for (int i = 0; i < db.WaypointCount && !overlayNamed(SymbolKind::Waypoint); ++i) {
    const auto& w = db.Waypoints[static_cast<size_t>(i)];
    if (!near(w.Head.Latitude, w.Head.Longitude)) continue;
    const cv::Point c = f.At(w.Head.Latitude, w.Head.Longitude);
    // Tries below the triangle centred, then right, then left. Waypoint names have no backing.
    Name n(w.Head.Ident, {10, kWaypointColour, false, cv::HAlign::Centre, cv::VAlign::Top});
    n.place = &w;
    const cv::Point below[] = {{c.x, c.y + 6}};
    if (placer.Place(n, below, names)) continue;
    n.style.h = cv::HAlign::Left;
    n.style.v = cv::VAlign::Middle;
    const cv::Point right[] = {{c.x + 8, c.y}};
    if (placer.Place(n, right, names)) continue;
    n.style.h = cv::HAlign::Right;
    const cv::Point left[] = {{c.x - 8, c.y}};
    placer.Place(n, left, names);
  }

  // The grid's figures last, each where it finds room along its line.
  const double step = f.look.gridMinutes / 60.0;
  char text[32];
  for (double lat = std::ceil(f.chart.South / step) * step; lat <= f.chart.North; lat += step) {
    const double y = std::round(f.At(lat, f.chart.West).y) + 0.5;
    // Latitude is rounded to whole minutes; 38.25 becomes 2295, which prints "38°15'N".
    const int minutes = static_cast<int>(std::lround(lat * 60));
    std::snprintf(text, sizeof text, "%d\u00b0%02d'N", minutes / 60, minutes % 60);
    const Name n(text, {11, kGridColour, true, cv::HAlign::Left, cv::VAlign::Bottom});
    // Every 512 pixels along a line, three spots 128 pixels apart are tried, so a long line can
    // get several figures.
    for (double x = 6; x < f.width; x += 512) {
      const cv::Point at[] = {{x, y - 2}, {x + 128, y - 2}, {x + 256, y - 2}};
      placer.Place(n, at, names);
    }
  }
  for (double lon = std::ceil(f.chart.West / step) * step; lon <= f.chart.East; lon += step) {
    const double x = std::round(f.At(f.chart.North, lon).x) + 0.5;
    // Longitude is negated before printing with W; -104.5 becomes 6270, which prints "104°30'W".
    const int minutes = static_cast<int>(std::lround(-lon * 60));
    std::snprintf(text, sizeof text, "%d\u00b0%02d'W", minutes / 60, minutes % 60);
    const Name n(text, {11, kGridColour, true, cv::HAlign::Left, cv::VAlign::Top});
    for (double y = 4; y < f.height; y += 512) {
      const cv::Point at[] = {{x + 3, y}, {x + 3, y + 128}, {x + 3, y + 256}};
      placer.Place(n, at, names);
    }
  }
  return names;
}

// Draws the backing, then the frame, then the text, so each name covers the symbols beneath it.
void PaintNames(const Frame& f, const std::vector<Name>& names) {
  cairo_t* cr = f.Cr();
  for (const Name& n : names) {
    if (n.back != Name::Back::None) {
      cairo_rectangle(cr, n.box.x, n.box.y, n.box.width, n.box.height);
      SetColour(cr, kLabelBack);
      cairo_fill(cr);
    }
    if (n.back == Name::Back::Framed) {
      // The frame is inset half a pixel so its 1.2-pixel line stays inside the filled box.
      cairo_rectangle(cr, n.box.x + 0.5, n.box.y + 0.5, n.box.width - 1, n.box.height - 1);
      SetColour(cr, n.style.colour);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
    cv::DrawText(f.canvas, n.text, n.x, n.y, n.style);
    if (!n.second.empty()) cv::DrawText(f.canvas, n.second, n.x, n.y, n.secondStyle);
  }
}

}  // namespace

namespace {

// Size comes from the plan's tile counts, not from the canvas. That is why ChartNames can place
// names on a 1-pixel canvas and get PaintChart's own layout. Runway drawing is enabled only for
// set 0.
Frame FrameFor(cv::Canvas& canvas, const ChartPlan& plan) {
  const charts::Bounds& b = plan.Chart;
  const double width = plan.Columns * charts::TilePixels, height = plan.Rows * charts::TilePixels;
  return {canvas,
          b,
          width,
          height,
          height / ((b.North - b.South) * 60),
          kLooks[static_cast<size_t>(std::clamp(plan.Set, 0, 3))],
          plan.Set == 0};
}

}  // namespace

std::vector<ChartName> ChartNames(const ChartPlan& plan, const common::NavDatabase& db) {
  cv::Canvas scratch = cv::MakeCanvas(1, 1);  // for measuring text only
  std::vector<ChartName> out;
  if (scratch.Empty()) return out;
  // Only text measurement uses the scratch canvas; PlaceNames draws nothing.
  for (const Name& n : PlaceNames(FrameFor(scratch, plan), plan, db)) {
    // A navaid's two lines are reported as one string joined by a blank, as ChartName documents.
    const std::string text = n.second.empty() ? n.text : n.text + " " + n.second;
    out.push_back({text, n.box.x, n.box.y, n.box.width, n.box.height});
  }
  return out;
}

cv::Canvas PaintChart(const ChartPlan& plan, const common::NavDatabase& db) {
  cv::Canvas canvas = cv::MakeCanvas(plan.Columns * charts::TilePixels, plan.Rows * charts::TilePixels);
  // An empty canvas goes back unchanged, so callers must check it before use.
  if (canvas.Empty()) return canvas;
  const Frame f = FrameFor(canvas, plan);
  // Terrain, water and grid go first, so symbols and names lie on top of them.
  PaintTerrain(f);
  PaintWater(f);
  PaintGrid(f);
  // Only what has found room for its name: a symbol without one tells a pilot nothing.
  // The kinds the overlays name are left to the moving map.
  const std::vector<Name> names = PlaceNames(f, plan, db);
  // Matches by address, so the records must be the same db objects PlaceNames saw. The search is
  // linear in the number of names for each record.
  const auto named = [&](const void* place) {
    return std::any_of(names.begin(), names.end(), [&](const Name& n) { return n.place == place; });
  };
  // Waypoints go down first, then navaids, then airports, so airports cover the others where they
  // meet. The names come last of all.
  for (int i = 0; i < db.WaypointCount; ++i) {
    const auto& w = db.Waypoints[static_cast<size_t>(i)];
    if (named(&w)) PaintWaypoint(f, w);
  }
  for (int i = 0; i < db.NavAidCount; ++i) {
    const auto& n = db.NavAids[static_cast<size_t>(i)];
    if (!named(&n)) continue;
    if (IsVor(n)) PaintVor(f, n);
    if (IsNdb(n)) PaintNdb(f, n);
  }
  for (int i = 0; i < db.AirportCount; ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    if (named(&a)) PaintAirport(f, a);
  }
  PaintNames(f, names);
  // Flushes pending drawing so the surface's pixels are complete before the canvas is read, saved
  // or packed.
  cairo_surface_flush(canvas.surface.get());
  return canvas;
}

}  // namespace tools::chartgen
