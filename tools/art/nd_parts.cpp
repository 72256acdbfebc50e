// The shared symbol images of the navigation display: "Parts" (heading marker and line,
// aircraft symbols, lubber, north mark, bearing pointers, glide-slope scale) and
// "PartsHalf" (the map symbols), each symbol painted in window units about the centre of
// the quad the pages stretch its cell over, inside the cell navigation/parts.h gives; and
// the plan page's aircraft mark.
#include <array>
#include <cmath>
#include <span>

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
       constexpr double kTip = kRoseY + kRoseRadius - kLubberY;  // on the rose's circle
       Polygon(cr, {{0, kTip}, {0.0065, kTip + 0.035}, {-0.0065, kTip + 0.035}});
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

// ---------------------------------------------------------------- cells of later drawing

// The route, radio, traffic and standby drawing cut these at fixed places, on quads of
// the sizes given with each.
constexpr cells::Cell kActivePoint{0.54f, 0.578f, 0.066f, 0.077f}, kRoutePoint{0.54f, 0.71f, 0.066f, 0.077f};
constexpr cells::Cell kTrafficOther{0.453f, 0.18f, 0.07f, 0.086f}, kTrafficProximate{0.453f, 0.056f, 0.07f, 0.086f};
constexpr cells::Cell kTrafficAdvisory{0.453f, 0.305f, 0.07f, 0.086f}, kTrafficResolution{0.453f, 0.43f, 0.07f, 0.086f};
constexpr cells::Cell kClimbArrow{0.453f, 0.545f, 0.07f, 0.086f}, kDescentArrow{0.453f, 0.747f, 0.07f, 0.086f};
constexpr cells::Cell kNeedle1{0.036f, 0.08f, 0.1f, 0.4f}, kNeedle2{0.112f, 0.086f, 0.1f, 0.48f};
constexpr cells::Cell kFlag1{0.332f, 0.62f, 0.07f, 0.357f}, kFlag2{0.165f, 0.62f, 0.07f, 0.357f};
constexpr cells::Cell kLeftKnob{0.046f, 0.58f, 0.08f, 0.16f}, kRightKnob{0.046f, 0.78f, 0.08f, 0.16f};
constexpr cells::Cell kCentreCap{0.545f, 0.855f, 0.063f, 0.085f};

constexpr double kTraffic = 0.025, kNeedleW = 0.12, kNeedleH = 0.53, kFlagW = 0.06, kFlagH = 0.45;
constexpr double kKnobW = 0.14, kKnobH = 0.23;

void Star(cairo_t* cr, Rgb colour) {
  constexpr double a = 0.011, b = 0.0033;
  Polygon(cr, {{0, a}, {b, b}, {a, 0}, {b, -b}, {0, -a}, {-b, -b}, {-a, 0}, {-b, b}});
  SetColour(cr, colour);
  cairo_set_line_width(cr, 0.0028);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void Arrow(cairo_t* cr, double direction) {
  SetColour(cr, kWhite);
  Stroke(cr, 0, -0.009 * direction, 0, 0.003 * direction, 0.0026);
  Polygon(cr, {{0, 0.0105 * direction}, {0.0048, 0.002 * direction}, {-0.0048, 0.002 * direction}});
  Fill(cr, kWhite);
}

// A red warning flag with its needle's number.
void Flag(cairo_t* cr, const char* number) {
  RoundedRect(cr, -0.022, -0.2, 0.044, 0.4, 0.006);
  Fill(cr, kRed);
  const FontFace font = B612(true);
  SetColour(cr, kWhite);
  pfd::Label(cr, font.get(), number, 0, 0.16, 0.022);
}

// A selector knob: a knurled grey dome with one index line (left knob) or two (right).
void Knob(cairo_t* cr, int lines) {
  constexpr double r = 0.05;
  for (int k = 0; k < 36; ++k) {
    const double a = k * kPi / 18;
    Circle(cr, r * std::cos(a), r * std::sin(a), 0.0035);
  }
  SetGrey(cr, 0.18);
  cairo_fill(cr);
  Pattern dome = Radial(-0.015, 0.015, 0.004, 0, 0, r);
  AddStop(dome.get(), 0, 0.55);
  AddStop(dome.get(), 1, 0.2);
  Circle(cr, 0, 0, r);
  cairo_set_source(cr, dome.get());
  cairo_fill(cr);
  SetColour(cr, kWhite);
  for (int i = 0; i < lines; ++i) {
    const double x = lines == 1 ? 0 : (i == 0 ? -0.005 : 0.005);
    Stroke(cr, x, 0.008, x, r - 0.006, 0.0035);
  }
}

// The needles' centre cap.
void CentreCap(cairo_t* cr) {
  Pattern dome = Radial(-0.008, 0.008, 0.002, 0, 0, 0.028);
  AddStop(dome.get(), 0, 0.5);
  AddStop(dome.get(), 1, 0.1);
  Circle(cr, 0, 0, 0.028);
  cairo_set_source(cr, dome.get());
  cairo_fill(cr);
}

const std::array<PaintedCell, 16> kLaterCells = {{
    // Route points: the active one magenta, the others white.
    {kActivePoint, 0.03, 0.03, [](cairo_t* cr) { Star(cr, kMagenta); }},
    {kRoutePoint, 0.03, 0.03, [](cairo_t* cr) { Star(cr, kWhite); }},
    // A receiver's course line through its station, green as the station and its labels.
    {cells::kCourseLine, cells::kCourseLineQuad.w, cells::kCourseLineQuad.h,
     [](cairo_t* cr) {
       SetColour(cr, kGreen);
       Stroke(cr, 0, -cells::kCourseLineHalf, 0, cells::kCourseLineHalf, 0.0032);
     }},
    // Traffic: other (hollow white diamond), proximate (filled), advisory (amber circle),
    // resolution advisory (red square); the climb and descent arrows.
    {kTrafficOther, kTraffic, kTraffic,
     [](cairo_t* cr) {
       Polygon(cr, {{0, 0.0085}, {0.0085, 0}, {0, -0.0085}, {-0.0085, 0}});
       Outline(cr, kWhite, 0.0022);
     }},
    {kTrafficProximate, kTraffic, kTraffic,
     [](cairo_t* cr) {
       Polygon(cr, {{0, 0.0095}, {0.0095, 0}, {0, -0.0095}, {-0.0095, 0}});
       Fill(cr, kWhite);
     }},
    {kTrafficAdvisory, kTraffic, kTraffic,
     [](cairo_t* cr) {
       Circle(cr, 0, 0, 0.0072);
       Fill(cr, kAmber);
     }},
    {kTrafficResolution, kTraffic, kTraffic,
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.0068, -0.0068, 0.0136, 0.0136);
       Fill(cr, kRed);
     }},
    {kClimbArrow, kTraffic, kTraffic, [](cairo_t* cr) { Arrow(cr, 1); }},
    {kDescentArrow, kTraffic, kTraffic, [](cairo_t* cr) { Arrow(cr, -1); }},
    // Standby needles, their heads up: number 1 a single bar, number 2 a double one.
    {kNeedle1, kNeedleW, kNeedleH,
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.004, -0.245, 0.008, 0.44);
       Fill(cr, kWhite);
       Polygon(cr, {{0, 0.255}, {0.015, 0.19}, {-0.015, 0.19}});
       Fill(cr, kWhite);
       SetColour(cr, kWhite);
       Stroke(cr, -0.012, -0.24, 0.012, -0.24, 0.005);
     }},
    {kNeedle2, kNeedleW, kNeedleH,
     [](cairo_t* cr) {
       SetColour(cr, kWhite);
       for (double x : {-0.009, 0.009}) Stroke(cr, x, -0.245, x, 0.184, 0.004);
       Polygon(cr, {{0, 0.247}, {0.019, 0.182}, {-0.019, 0.182}});
       Outline(cr, kWhite, 0.004);
       Stroke(cr, -0.016, -0.24, 0.016, -0.24, 0.005);
     }},
    {kFlag1, kFlagW, kFlagH, [](cairo_t* cr) { Flag(cr, "1"); }},
    {kFlag2, kFlagW, kFlagH, [](cairo_t* cr) { Flag(cr, "2"); }},
    {kLeftKnob, kKnobW, kKnobH, [](cairo_t* cr) { Knob(cr, 1); }},
    {kRightKnob, kKnobW, kKnobH, [](cairo_t* cr) { Knob(cr, 2); }},
    {kCentreCap, 0.1, 0.1, CentreCap},
}};

// ---------------------------------------------------------------- radio symbols

// The bearing pointers, cyan, drawn about the card's radius with the outside up: pointer 1
// a single line, pointer 2 a double one; heads with an arrow, tails with a feathered end.
constexpr double kPointerLine = 0.003, kPointerTip = cells::kPointerOuter, kPointerEnd = -cells::kPointerInner;
constexpr double kTwin = 0.0045;  // pointer 2's lines either side of the middle

void Feather(cairo_t* cr, double half) {
  for (double y : {kPointerTip - 0.012, kPointerTip - 0.003}) {
    Stroke(cr, -half, y + 0.009, 0, y, kPointerLine);
    Stroke(cr, 0, y, half, y + 0.009, kPointerLine);
  }
}

const std::array<PaintedCell, 7> kRadioCells = {{
    {cells::kPointer1Head, cells::kPointerQuad.w, cells::kPointerQuad.h,
     [](cairo_t* cr) {
       SetColour(cr, kCyan);
       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
       Stroke(cr, 0, kPointerEnd, 0, kPointerTip - 0.001, kPointerLine);
       Stroke(cr, -0.0085, kPointerTip - 0.017, 0, kPointerTip - 0.001, kPointerLine);
       Stroke(cr, 0, kPointerTip - 0.001, 0.0085, kPointerTip - 0.017, kPointerLine);
     }},
    {cells::kPointer1Tail, cells::kPointerQuad.w, cells::kPointerQuad.h,
     [](cairo_t* cr) {
       SetColour(cr, kCyan);
       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
       Stroke(cr, 0, kPointerEnd, 0, kPointerTip - 0.003, kPointerLine);
       Feather(cr, 0.0075);
     }},
    {cells::kPointer2Head, cells::kPointerQuad.w, cells::kPointerQuad.h,
     [](cairo_t* cr) {
       SetColour(cr, kCyan);
       for (double x : {-kTwin, kTwin}) Stroke(cr, x, kPointerEnd, x, kPointerTip - 0.017, kPointerLine);
       Polygon(cr, {{0, kPointerTip - 0.001}, {0.011, kPointerTip - 0.018}, {-0.011, kPointerTip - 0.018}});
       Outline(cr, kCyan, kPointerLine);
     }},
    {cells::kPointer2Tail, cells::kPointerQuad.w, cells::kPointerQuad.h,
     [](cairo_t* cr) {
       SetColour(cr, kCyan);
       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
       for (double x : {-kTwin, kTwin}) Stroke(cr, x, kPointerEnd, x, kPointerTip - 0.005, kPointerLine);
       Feather(cr, 0.011);
     }},
    // The glide-slope scale: white rings for the dots, a white bar at the middle, the
    // magenta diamond of the pointer.
    {cells::kGlideslopeDot, cells::kGlideslopeDotQuad.w, cells::kGlideslopeDotQuad.h,
     [](cairo_t* cr) {
       Circle(cr, 0, 0, 0.0072);
       Outline(cr, kWhite, 0.0024);
     }},
    {cells::kGlideslopeBar, cells::kGlideslopeBarQuad.w, cells::kGlideslopeBarQuad.h,
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.0095, -0.0015, 0.019, 0.003);
       Fill(cr, kWhite);
     }},
    {cells::kGlideslopePointer, cells::kGlideslopePointerQuad.w, cells::kGlideslopePointerQuad.h,
     [](cairo_t* cr) {
       Polygon(cr, {{0, 0.0125}, {0.0085, 0}, {0, -0.0125}, {-0.0085, 0}});
       Fill(cr, kMagenta);
     }},
}};

void PaintList(cairo_t* cr, int width, int height, std::span<const PaintedCell> list) {
  for (const PaintedCell& p : list) {
    BeginSubRect(cr, width, height, Rect(p));
    p.paint(cr);
    cairo_restore(cr);
  }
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
  Surface parts = NewImage(1024, 1024), half = NewImage(1024, 512);
  {
    Context c = NewContext(parts.get());
    PaintList(c.get(), 1024, 1024, kPartCells);
    PaintList(c.get(), 1024, 1024, kLaterCells);
    PaintList(c.get(), 1024, 1024, kRadioCells);
    CheckStatus(c.get(), "parts");
    Context h = NewContext(half.get());
    PaintList(h.get(), 1024, 512, kHalfCells);
    CheckStatus(h.get(), "map symbols");
  }
  out.push_back({"Parts", std::move(parts), {}});
  out.push_back({"PartsHalf", std::move(half), {}});
  out.push_back({"PlanPlane", PaintPlanPlane(), {0.5, 0.5, 0.065, 0.13}});
}

}  // namespace art::nd
