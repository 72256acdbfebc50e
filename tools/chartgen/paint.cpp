// Painting one chart. Everything is placed by latitude and longitude, and the terrain and
// water are functions of position alone, so a place looks the same on every chart and set.
// Symbols and text keep a fixed pixel size whatever the scale, as on paper charts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

#include "tools/chartgen/chartgen.h"

namespace tools::chartgen {

namespace cv = platform::canvas;

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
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
constexpr std::array<SetLook, 4> kLooks{{{5, 13, 60}, {10, 10, 46}, {15, 8, 38}, {30, 7, 32}}};

struct Lake {
  double lat, lon, radiusNm;
};
constexpr Lake kLakes[] = {
    {38.262, -104.745, 1.6}, {39.545, -105.062, 0.9}, {39.640, -104.858, 0.9}, {39.945, -104.752, 1.0},
    {39.865, -105.122, 0.7}, {40.330, -105.212, 0.7}, {38.175, -103.720, 1.6}, {38.935, -105.495, 1.7},
    {38.990, -105.890, 1.3}, {39.000, -105.680, 1.0}, {40.385, -104.085, 0.9}, {40.430, -103.385, 1.1},
    {38.250, -103.265, 1.7}, {37.960, -104.840, 0.8}, {39.180, -103.900, 0.6},
};

struct GeoPoint {
  double lat, lon;
};
constexpr GeoPoint kArkansas[] = {{38.56, -106.02}, {38.52, -105.75}, {38.44, -105.24}, {38.36, -105.00},
                                  {38.27, -104.76}, {38.26, -104.60}, {38.24, -104.30}, {38.10, -103.90},
                                  {38.05, -103.60}, {37.98, -103.50}, {38.07, -103.00}};
constexpr GeoPoint kSouthPlatte[] = {{39.05, -105.80}, {39.40, -105.20}, {39.55, -105.05}, {39.75, -104.99},
                                     {39.95, -104.85}, {40.15, -104.75}, {40.40, -104.60}, {40.30, -104.00},
                                     {40.25, -103.80}, {40.42, -103.20}, {40.55, -103.00}};
constexpr GeoPoint kFountainCreek[] = {{39.00, -104.92}, {38.83, -104.82}, {38.55, -104.65}, {38.26, -104.60}};
constexpr std::span<const GeoPoint> kRivers[] = {kArkansas, kSouthPlatte, kFountainCreek};

// Made-up elevation in feet: plains climbing gently westward, the mountains west of the
// Front Range, and a few rolling hills everywhere.
double Elevation(double lat, double lon) {
  const double plains = 3600 + 2200 * std::clamp((-103.0 - lon) / 2.0, 0.0, 1.0);
  const double front = std::clamp((-104.90 - lon) / 0.35, 0.0, 1.0);
  const double ridges = 3400 + 1700 * std::sin(lat * 9.0 + lon * 4.0) * std::cos(lon * 7.0 - lat * 2.0) +
                        900 * std::sin(lat * 23.0) * std::sin(lon * 19.0);
  const double hills = 260 * std::sin(lat * 31.0 + 1.3) * std::cos(lon * 27.0) + 180 * std::sin(lon * 53.0 + lat * 11);
  return plains + front * front * (3 - 2 * front) * ridges + hills;
}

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
      auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * f)); };
      const cv::Rgb &a = kStops[i - 1].colour, &b = kStops[i].colour;
      return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }
  }
  return kStops[std::size(kStops) - 1].colour;
}

struct Frame {
  cv::Canvas& canvas;
  const charts::Bounds& chart;
  double width, height;
  double pixelsPerNm;  // north-south
  const SetLook& look;
  bool showRunways;

  cv::Point At(double lat, double lon) const {
    return {(lon - chart.West) / (chart.East - chart.West) * width,
            (chart.North - lat) / (chart.North - chart.South) * height};
  }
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
  const cv::Image tint = cv::FromPixels(w, h, rgba, why);
  if (tint.Empty()) return;
  cv::BlitStretched(f.canvas, tint, {0, 0, w, h}, {0, 0, w * kStep, h * kStep});
}

void PaintWater(const Frame& f) {
  cairo_t* cr = f.Cr();
  for (const Lake& lake : kLakes) {
    const double r = lake.radiusNm * f.pixelsPerNm;
    if (!f.Near(lake.lat, lake.lon, r * 1.5)) continue;
    const cv::Point c = f.At(lake.lat, lake.lon);
    const double seed = lake.lat * 17 + lake.lon * 5;
    cairo_new_path(cr);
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
  const double width = std::clamp(f.pixelsPerNm * 0.06, 1.5, 3.5);
  for (std::span<const GeoPoint> river : kRivers) {
    std::vector<cv::Point> points;
    for (const GeoPoint& g : river) points.push_back(f.At(g.lat, g.lon));
    cv::Polyline(f.canvas, points, width, kWaterEdge);
  }
}

void PaintGrid(const Frame& f) {
  const double step = f.look.gridMinutes / 60.0;
  const cv::TextStyle latStyle{11, kGridColour, true, cv::HAlign::Left, cv::VAlign::Bottom};
  const cv::TextStyle lonStyle{11, kGridColour, true, cv::HAlign::Left, cv::VAlign::Top};
  char text[32];
  for (double lat = std::ceil(f.chart.South / step) * step; lat <= f.chart.North; lat += step) {
    const double y = std::round(f.At(lat, f.chart.West).y) + 0.5;
    cv::Line(f.canvas, {0, y}, {f.width, y}, 1, kGridColour);
    const int minutes = static_cast<int>(std::lround(lat * 60));
    std::snprintf(text, sizeof text, "%d\u00b0%02d'N", minutes / 60, minutes % 60);
    for (double x = 6; x < f.width; x += 512) cv::DrawText(f.canvas, text, x, y - 2, latStyle);
  }
  for (double lon = std::ceil(f.chart.West / step) * step; lon <= f.chart.East; lon += step) {
    const double x = std::round(f.At(f.chart.North, lon).x) + 0.5;
    cv::Line(f.canvas, {x, 0}, {x, f.height}, 1, kGridColour);
    const int minutes = static_cast<int>(std::lround(-lon * 60));
    std::snprintf(text, sizeof text, "%d\u00b0%02d'W", minutes / 60, minutes % 60);
    for (double y = 4; y < f.height; y += 512) cv::DrawText(f.canvas, text, x + 3, y, lonStyle);
  }
}

// Text on a pale box, so that it stays readable over any tint.
void Label(const Frame& f, const std::string& text, double x, double y, const cv::TextStyle& style) {
  const cv::TextBox box = cv::MeasureText(f.canvas, text, x, y, style);
  cairo_t* cr = f.Cr();
  cairo_rectangle(cr, box.x - 2, box.y - 1, box.width + 4, box.height + 2);
  SetColour(cr, kLabelBack);
  cairo_fill(cr);
  cv::DrawText(f.canvas, text, x, y, style);
}

void PaintAirport(const Frame& f, const common::AirportRecord& a) {
  const cv::Point c = f.At(a.RefLatitude, a.RefLongitude);
  const double r = f.look.airportRadius;
  // Runway ends, in pixels; on the most detailed charts a field drawn larger than its symbol
  // shows its runways as they lie.
  std::vector<std::pair<cv::Point, cv::Point>> runways;
  double extent = 0;
  for (int k = 0; k < std::clamp(a.RunwayCount, 0, common::MAX_RUNWAYS); ++k) {
    const common::RunwayEntry& rw = a.Runways[k];
    const double halfNm = rw.Length / 2 / kFeetPerNm, h = rw.Heading * kDegToRad;
    const double dLat = halfNm * std::cos(h) / 60,
                 dLon = halfNm * std::sin(h) / (60 * std::cos(rw.Latitude * kDegToRad));
    const cv::Point p = f.At(rw.Latitude - dLat, rw.Longitude - dLon),
                    q = f.At(rw.Latitude + dLat, rw.Longitude + dLon);
    runways.push_back({p, q});
    for (const cv::Point& e : {p, q}) extent = std::max(extent, std::hypot(e.x - c.x, e.y - c.y));
  }
  double labelX = c.x + r + 4;
  if (f.showRunways && extent > 2.5 * r) {
    const double width = std::max(6.0, 150 / kFeetPerNm * f.pixelsPerNm);
    for (const auto& [p, q] : runways) cv::Line(f.canvas, p, q, width + 3, kLabelBack);
    for (const auto& [p, q] : runways) cv::Line(f.canvas, p, q, width, kAirportColour);
    labelX = c.x + extent + 6;
  } else {
    cv::FillCircle(f.canvas, c, r, kLabelBack);
    cv::StrokeCircle(f.canvas, c, r, 2.5, kAirportColour);
    // The symbol's bars keep the runways' directions at a length that fits the circle.
    for (int k = 0; k < std::clamp(a.RunwayCount, 0, common::MAX_RUNWAYS); ++k) {
      const double h = a.Runways[k].Heading * kDegToRad, half = r * 0.7;
      const cv::Point d{half * std::sin(h), -half * std::cos(h)};
      cv::Line(f.canvas, {c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}, 2.5, kAirportColour);
    }
  }
  Label(f, a.Head.Ident, labelX, c.y, {12, kAirportColour, true, cv::HAlign::Left, cv::VAlign::Middle});
}

void PaintVor(const Frame& f, const common::NavAidRecord& n) {
  const cv::Point c = f.At(n.Head.Latitude, n.Head.Longitude);
  const double r = std::clamp(4.0 * f.pixelsPerNm, f.look.roseMin, 120.0);
  constexpr double kVariation = 8.0;  // east; the rose points at magnetic north
  cv::StrokeCircle(f.canvas, c, r, 1.3, kNavaidColour);
  for (int deg = 0; deg < 360; deg += 5) {
    if (r < 60 && deg % 10 != 0) continue;
    const double a = (deg + kVariation) * kDegToRad;
    const double len = deg % 90 == 0 ? 12 : deg % 30 == 0 ? 8 : deg % 10 == 0 ? 5 : 3;
    const cv::Point out{c.x + r * std::sin(a), c.y - r * std::cos(a)};
    const cv::Point in{c.x + (r - len) * std::sin(a), c.y - (r - len) * std::cos(a)};
    cv::Line(f.canvas, out, in, deg % 30 == 0 ? 1.6 : 1.0, kNavaidColour);
  }
  // The north arrow.
  const double a = kVariation * kDegToRad;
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
  for (int k = 0; k < 6; ++k)
    cairo_line_to(cr, c.x + 7 * std::cos(k * 60 * kDegToRad), c.y + 7 * std::sin(k * 60 * kDegToRad));
  cairo_close_path(cr);
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
  cv::FillCircle(f.canvas, c, 1.8, kNavaidColour);

  char frequency[16];
  std::snprintf(frequency, sizeof frequency, "%.2f", n.Frequency / 100.0);
  const double x = c.x + r * 0.72 + 4, y = c.y - r * 0.72 - 4;
  const cv::TextStyle top{12, kNavaidColour, false, cv::HAlign::Left, cv::VAlign::Bottom};
  const cv::TextStyle bottom{13, kNavaidColour, true, cv::HAlign::Left, cv::VAlign::Top};
  const cv::TextBox a1 = cv::MeasureText(f.canvas, frequency, x, y, top);
  const cv::TextBox b1 = cv::MeasureText(f.canvas, n.Head.Ident, x, y, bottom);
  const cv::Rect box{static_cast<int>(x) - 4, static_cast<int>(a1.y) - 3,
                     static_cast<int>(std::max(a1.width, b1.width)) + 9, static_cast<int>(a1.height + b1.height) + 6};
  cv::FillRect(f.canvas, box, kLabelBack);
  cv::StrokeRect(f.canvas, box, 1.2, kNavaidColour);
  cv::DrawText(f.canvas, frequency, x, y, top);
  cv::DrawText(f.canvas, n.Head.Ident, x, y, bottom);
}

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
  char text[32];
  std::snprintf(text, sizeof text, "%u %s", n.Frequency, n.Head.Ident);
  Label(f, text, c.x + 15, c.y + 8, {11, kNdbColour, true, cv::HAlign::Left, cv::VAlign::Top});
}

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
  // The name goes under the triangle: the moving map writes a plan's idents above and to
  // the left of their points and its own labels to the right, so neither lands on it.
  cv::DrawText(f.canvas, w.Head.Ident, c.x, c.y + 5, {10, kWaypointColour, false, cv::HAlign::Centre, cv::VAlign::Top});
}

void PaintTitle(const Frame& f, const ChartPlan& plan) {
  char text[160];
  std::snprintf(text, sizeof text, "%s  \u2022  SCALE SET %d  \u2022  DEMO ONLY, NOT FOR NAVIGATION",
                plan.Name.substr(0, plan.Name.size() - 4).c_str(), plan.Set);
  const cv::TextStyle style{12, {30, 30, 30}, true, cv::HAlign::Right, cv::VAlign::Bottom};
  Label(f, text, f.width - 8, f.height - 6, style);
}

}  // namespace

cv::Canvas PaintChart(const ChartPlan& plan, const common::NavDatabase& db) {
  cv::Canvas canvas = cv::MakeCanvas(plan.Columns * charts::TilePixels, plan.Rows * charts::TilePixels);
  if (canvas.Empty()) return canvas;
  const charts::Bounds& b = plan.Chart;
  const Frame f{canvas,
                b,
                static_cast<double>(canvas.Width()),
                static_cast<double>(canvas.Height()),
                canvas.Height() / ((b.North - b.South) * 60),
                kLooks[static_cast<size_t>(std::clamp(plan.Set, 0, 3))],
                plan.Set == 0};
  PaintTerrain(f);
  PaintWater(f);
  PaintGrid(f);
  for (int i = 0; i < db.WaypointCount; ++i) {
    const auto& w = db.Waypoints[static_cast<size_t>(i)];
    if (f.Near(w.Head.Latitude, w.Head.Longitude, 60)) PaintWaypoint(f, w);
  }
  for (int i = 0; i < db.NavAidCount; ++i) {
    const auto& n = db.NavAids[static_cast<size_t>(i)];
    if (!f.Near(n.Head.Latitude, n.Head.Longitude, 200)) continue;
    if (n.Kind == 1 || n.Kind == 3 || n.Kind == 7) PaintVor(f, n);
    if (n.Kind == 4) PaintNdb(f, n);
  }
  for (int i = 0; i < db.AirportCount; ++i) {
    const auto& a = db.Airports[static_cast<size_t>(i)];
    if (f.Near(a.RefLatitude, a.RefLongitude, 200)) PaintAirport(f, a);
  }
  PaintTitle(f, plan);
  cairo_surface_flush(canvas.surface.get());
  return canvas;
}

}  // namespace tools::chartgen
