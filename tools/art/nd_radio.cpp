// The radio pages' textures: the course pointers of the expanded and centred VOR pages
// with their deviation dots, the deviation bar laid across them, and a navaid symbol.
#include <cmath>

#include "tools/art/nd_layout.h"

namespace art::nd {

namespace {

using pfd::LocalCanvas;
using pfd::Stroke;

struct Pointer {
  double length;   // from the centre to the arrow's tip
  double gap;      // half the gap the deviation bar moves in
  double dotStep;  // between the deviation dots
  double line;
};

// A magenta course pointer through the rose's centre, its head up, a gap about the centre
// for the deviation bar, and two white dots either side.
void PaintPointer(cairo_t* cr, const Pointer& p) {
  const double head = 0.055 * p.length / kRoseRadius + 0.02;
  const double halfHead = head * 0.32;
  SetColour(cr, kMagenta);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  Stroke(cr, 0, p.gap, 0, p.length - head + 0.002, p.line);
  Stroke(cr, 0, -p.gap, 0, -p.length, p.line);
  Polygon(cr, {{0, p.length}, {halfHead, p.length - head}, {-halfHead, p.length - head}});
  Fill(cr, kMagenta);
  // A cross bar across the tail, as on the head.
  Stroke(cr, -halfHead * 0.8, -p.length + 0.004, halfHead * 0.8, -p.length + 0.004, p.line);
  for (int k : {-2, -1, 1, 2}) {
    Circle(cr, k * p.dotStep, 0, p.dotStep * 0.14);
    Outline(cr, kWhite, p.line * 0.75);
  }
}

Surface PaintCoursePointer(int width, int height, double sizeW, double sizeH, const Pointer& p) {
  Canvas c = LocalCanvas(width, height, sizeW, sizeH);
  PaintPointer(c.cr(), p);
  CheckStatus(c.cr(), "course pointer");
  return std::move(c.image);
}

// The deviation bar: magenta, with a dark edge that keeps it apart from the dots.
Surface PaintDeviationBar() {
  Canvas c = LocalCanvas(32, 512, 0.012, kVorBarLength);
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, -0.0042, -kVorBarLength / 2 + 0.002, 0.0084, kVorBarLength - 0.004);
  SetGrey(cr, 0.05);
  cairo_fill(cr);
  cairo_rectangle(cr, -0.003, -kVorBarLength / 2 + 0.0032, 0.006, kVorBarLength - 0.0064);
  Fill(cr, kMagenta);
  CheckStatus(cr, "deviation bar");
  return std::move(c.image);
}

// A navaid as the map shows it: the VOR hexagon about a dot, in cyan.
Surface PaintNavAid() {
  Canvas c = LocalCanvas(128, 128, 0.04, 0.04);
  cairo_t* cr = c.cr();
  cairo_new_sub_path(cr);
  for (int k = 0; k < 6; ++k) cairo_line_to(cr, 0.012 * std::cos(k * kPi / 3), 0.012 * std::sin(k * kPi / 3));
  cairo_close_path(cr);
  Outline(cr, kCyan, 0.003);
  Circle(cr, 0, 0, 0.0025);
  Fill(cr, kCyan);
  CheckStatus(cr, "navaid");
  return std::move(c.image);
}

}  // namespace

void AddRadioTextures(std::vector<NdTexture>& out) {
  // Both pointers are placed on their rose's centre: drawn at their placement and turned
  // about it by the course, they cross the rose through the aircraft.
  constexpr double kVorW = 0.4, kVorH = 2 * (kRoseRadius + 0.01);
  out.push_back({"NDVor",
                 PaintCoursePointer(256, 1024, kVorW, kVorH, {kRoseRadius - 0.04, 0.13, kVorDotStep, 0.005}),
                 {kRoseX, kRoseY, kVorW, kVorH}});
  constexpr double kCentredW = 0.32, kCentredH = 2 * (kFullRadius + 0.01);
  out.push_back(
      {"CenteredVOR",
       PaintCoursePointer(256, 512, kCentredW, kCentredH, {kFullRadius - 0.025, 0.095, kCentredDotStep, 0.0042}),
       {kFullX, kFullY, kCentredW, kCentredH}});
  out.push_back({"VorMark", PaintDeviationBar(), {kRoseX, kRoseY, 0.012, kVorBarLength}});
  out.push_back({"NavAid", PaintNavAid(), {0.5, 0.5, 0.04, 0.04}});
}

}  // namespace art::nd
