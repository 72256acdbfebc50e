// The shared symbol images of the navigation display: "Parts" (heading marker and line,
// aircraft symbols, lubber, north mark) and "PartsHalf" (the map symbols), each symbol
// painted in window units about the centre of the quad the pages stretch its cell over,
// inside the cell navigation/parts.h gives; and the plan page's aircraft mark.
#include <array>
#include <cmath>

#include "navigation/parts.h"
#include "tools/art/nd_layout.h"

namespace art::nd {

namespace {

namespace cells = navigation::cells;
using pfd::BeginSubRect;
using pfd::LocalCanvas;
using pfd::Stroke;
using PaintFn = void (*)(cairo_t*);

struct PaintedCell {
  cells::Cell cell;
  double quadW, quadH;
  PaintFn paint;
};

SubRect Rect(const PaintedCell& p) { return {p.cell.u, p.cell.w, p.cell.v, p.cell.h, p.quadW, p.quadH}; }

// The aircraft: a white triangle, its apex at the aircraft point (the quad's centre).
void AircraftTriangle(cairo_t* cr) {
  Polygon(cr, {{0, 0}, {0.017, -0.046}, {-0.017, -0.046}});
  Outline(cr, kWhite, 0.0035);
}

// The VOR symbol: a hexagon about a dot.
void Hexagon(cairo_t* cr, Rgb colour, double r, double line) {
  cairo_new_sub_path(cr);
  for (int k = 0; k < 6; ++k) cairo_line_to(cr, r * std::cos(k * kPi / 3), r * std::sin(k * kPi / 3));
  cairo_close_path(cr);
  Outline(cr, colour, line);
  Circle(cr, 0, 0, line * 0.8);
  Fill(cr, colour);
}

constexpr double kSymbolLine = 0.0026;

const std::array<PaintedCell, 6> kPartCells = {{
    // Selected-heading line: magenta dashes from the aircraft out to the rose.
    {cells::kHeadingLine, kHeadingLineQuadW, kHeadingLineQuadH,
     [](cairo_t* cr) {
       const double dash[] = {0.018, 0.012};
       cairo_set_dash(cr, dash, 2, 0);
       SetColour(cr, kMagenta);
       Stroke(cr, 0, -0.3, 0, 0.3, 0.003);
     }},
    // Selected-heading marker: an open box on the rose's circle, notched where it points
    // at the centre.
    {cells::kHeadingMarker, kMarkerQuadW, kMarkerQuadH,
     [](cairo_t* cr) {
       constexpr double kBottom = kRoseRadius - kMarkerRadius, kTop = kBottom + 0.036, kHalf = 0.017;
       Polygon(cr, {{-kHalf, kBottom},
                    {-0.0065, kBottom},
                    {0, kBottom + 0.009},
                    {0.0065, kBottom},
                    {kHalf, kBottom},
                    {kHalf, kTop},
                    {-kHalf, kTop}});
       Outline(cr, kMagenta, 0.0035);
     }},
    {cells::kAircraft, kAircraftQuadW, kAircraftQuadH, AircraftTriangle},
    {cells::kAircraftCentred, kAircraftQuadW, kAircraftQuadH, AircraftTriangle},
    // Lubber: a white wedge pointing down at the top of the rose.
    {cells::kLubber, kLubberQuadW, kLubberQuadH,
     [](cairo_t* cr) {
       Polygon(cr, {{0, -0.017}, {0.0065, 0.018}, {-0.0065, 0.018}});
       Fill(cr, kWhite);
     }},
    // North mark beside the plan page's "N": a green arrow pointing up.
    {cells::kNorthMark, kNorthQuadW, kNorthQuadH,
     [](cairo_t* cr) {
       SetColour(cr, kGreen);
       Stroke(cr, 0, -0.018, 0, 0.006, 0.003);
       Polygon(cr, {{0, 0.019}, {0.0075, 0.003}, {-0.0075, 0.003}});
       Fill(cr, kGreen);
     }},
}};

const std::array<PaintedCell, 7> kHalfCells = {{
    // VORTAC: the VOR hexagon with the three TACAN lobes on alternate sides.
    {cells::kVortac, kSymbolQuadW, kSymbolQuadH,
     [](cairo_t* cr) {
       constexpr double r = 0.0076;
       Hexagon(cr, kCyan, r, kSymbolLine);
       for (double side : {-60.0, 60.0, 180.0}) {  // the sides facing 30, 150 and 270 degrees
         cairo_save(cr);
         cairo_rotate(cr, side * kPi / 180);
         cairo_rectangle(cr, -r / 2, r * std::sqrt(3.0) / 2, r, 0.0032);
         Fill(cr, kCyan);
         cairo_restore(cr);
       }
     }},
    // NDB: a ring of dots about a dot.
    {cells::kNdb, kSymbolQuadW, kSymbolQuadH,
     [](cairo_t* cr) {
       for (int k = 0; k < 8; ++k) Circle(cr, 0.0088 * std::cos(k * kPi / 4), 0.0088 * std::sin(k * kPi / 4), 0.0019);
       Circle(cr, 0, 0, 0.0025);
       Fill(cr, kCyan);
     }},
    // DME: a square about a dot.
    {cells::kDme, kSymbolQuadW, kSymbolQuadH,
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.0072, -0.0072, 0.0144, 0.0144);
       Outline(cr, kCyan, kSymbolLine);
       Circle(cr, 0, 0, 0.002);
       Fill(cr, kCyan);
     }},
    // Other navaids and airports: a circle.
    {cells::kStation, kSymbolQuadW, kSymbolQuadH,
     [](cairo_t* cr) {
       Circle(cr, 0, 0, 0.0078);
       Outline(cr, kCyan, kSymbolLine);
     }},
    // Waypoint: a four-pointed star.
    {cells::kWaypoint, kSymbolQuadW, kSymbolQuadH,
     [](cairo_t* cr) {
       constexpr double a = 0.0098, b = 0.0029;
       Polygon(cr, {{0, a}, {b, b}, {a, 0}, {b, -b}, {0, -a}, {-b, -b}, {-a, 0}, {-b, b}});
       // Mitred, the sharp points would reach far past the star.
       SetColour(cr, kCyan);
       cairo_set_line_width(cr, kSymbolLine);
       cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
       cairo_stroke(cr);
     }},
    // One runway: a white bar along the cell.
    {cells::kRunway, 0.064, 0.01,
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.029, -0.0025, 0.058, 0.005);
       Fill(cr, kWhite);
     }},
    // The station a receiver is tuned to: the VOR symbol in green.
    {cells::kTunedStation, kSymbolQuadW, kSymbolQuadH, [](cairo_t* cr) { Hexagon(cr, kGreen, 0.0085, kSymbolLine); }},
}};

template <std::size_t N>
Surface PaintCells(int width, int height, const std::array<PaintedCell, N>& list, const char* what) {
  Surface image = NewImage(width, height);
  Context c = NewContext(image.get());
  for (const PaintedCell& p : list) {
    BeginSubRect(c.get(), width, height, Rect(p));
    p.paint(c.get());
    cairo_restore(c.get());
  }
  CheckStatus(c.get(), what);
  return image;
}

// The plan page's aircraft mark, turned about its apex (the aircraft) at the quad's centre.
Surface PaintPlanPlane() {
  Canvas c = LocalCanvas(128, 256, 0.065, 0.13);
  Polygon(c.cr(), {{0, 0}, {0.018, -0.05}, {-0.018, -0.05}});
  Outline(c.cr(), kWhite, 0.004);
  CheckStatus(c.cr(), "plan aircraft");
  return std::move(c.image);
}

}  // namespace

void AddPartTextures(std::vector<NdTexture>& out) {
  // The pages draw these by cell only: the placements are never used.
  out.push_back({"Parts", PaintCells(1024, 1024, kPartCells, "parts"), {}});
  out.push_back({"PartsHalf", PaintCells(1024, 512, kHalfCells, "map symbols"), {}});
  out.push_back({"PlanPlane", PaintPlanPlane(), {0.5, 0.5, 0.065, 0.13}});
}

}  // namespace art::nd
