// The compass roses of the navigation display: the expanded rose about the aircraft point,
// the two full roses of the centred pages (painted squashed, as the program stretches
// them), the mask that keeps map symbols inside the expanded rose, and the standby
// window's card and border.
#include <cmath>
#include <string>

#include "tools/art/nd_layout.h"

namespace art::nd {

namespace {

using pfd::HeadingLabel;
using pfd::Label;
using pfd::LocalCanvas;
using pfd::Stroke;
using pfd::WindowCanvas;

constexpr int kRosePixels = 1024;

struct RoseStyle {
  double radius;
  double tenTick, fiveTick;  // lengths, outwards from the circle
  double labelRadius, cap;   // heading numbers, inside the circle
  double line;               // circle and tick width
};

// The expanded rose: 10-degree ticks 0.025 long, numbers every 30 degrees.
constexpr RoseStyle kExpanded{kRoseRadius, 0.025, 0.013, kRoseRadius - 0.036, 0.03, 0.0032};
// The full roses are smaller on screen; their marks a little finer.
constexpr RoseStyle kFull{kFullRadius, 0.02, 0.011, kFullRadius - 0.028, 0.022, 0.0028};

// A white rose about the current origin (window units, y up): the circle, a tick every
// 5 degrees standing out of it, and the heading in tens every 30 degrees, upright along
// its radius so it turns with the rose.
void PaintRose(cairo_t* cr, cairo_font_face_t* font, const RoseStyle& s) {
  SetColour(cr, kWhite);
  Circle(cr, 0, 0, s.radius);
  cairo_set_line_width(cr, s.line);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int heading = 0; heading < 360; heading += 5) {
    const double a = heading * kPi / 180;  // clockwise from the top
    const double sn = std::sin(a), cs = std::cos(a);
    // From a hair inside the circle, so tick and circle join without a seam.
    const double from = s.radius - s.line / 2, to = s.radius + (heading % 10 == 0 ? s.tenTick : s.fiveTick);
    Stroke(cr, from * sn, from * cs, to * sn, to * cs, s.line);
    if (heading % 30 != 0) continue;
    cairo_save(cr);
    cairo_translate(cr, s.labelRadius * sn, s.labelRadius * cs);
    cairo_rotate(cr, -a);
    Label(cr, font, std::to_string(heading / 10), 0, 0, s.cap);
    cairo_restore(cr);
  }
}

Surface PaintExpandedRose() {
  Canvas c = LocalCanvas(kRosePixels, kRosePixels, kRoseSide, kRoseSide);
  const FontFace font = B612(true);
  PaintRose(c.cr(), font.get(), kExpanded);
  CheckStatus(c.cr(), "expanded rose");
  return std::move(c.image);
}

// The full rose in window units about its centre over its 0.87 x 0.655 quad: squashed in
// the image, round on screen. The map's rose also carries the half-range ring, dashed.
Surface PaintFullRose(bool halfRangeRing) {
  Canvas c = LocalCanvas(1024, 768, kFullW, kFullH);
  cairo_t* cr = c.cr();
  const FontFace font = B612(true);
  PaintRose(cr, font.get(), kFull);
  if (halfRangeRing) {
    const double dash[] = {0.012, 0.012};
    cairo_set_dash(cr, dash, 2, 0);
    Circle(cr, 0, 0, kFullRadius / 2);
    SetColour(cr, kWhite);
    cairo_set_line_width(cr, 0.0022);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  CheckStatus(cr, "full rose");
  return std::move(c.image);
}

// Black over the whole window but inside the expanded rose's circle, down to 0.2 at the
// sides and 0.13 in the middle under the aircraft: map symbols beyond the rose never
// reach the corners or the text rows along the top.
Surface PaintCompassMask() {
  Canvas c = WindowCanvas(512, 512, {0.5, 0.5, 1, 1});
  cairo_t* cr = c.cr();
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  Circle(cr, kRoseX, kRoseY, kRoseRadius);
  cairo_clip(cr);
  Polygon(cr, {{-0.1, 0.2},
               {kRoseX - 0.23, 0.2},
               {kRoseX - 0.17, 0.13},
               {kRoseX + 0.17, 0.13},
               {kRoseX + 0.23, 0.2},
               {1.1, 0.2},
               {1.1, 1.1},
               {-0.1, 1.1}});
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
  CheckStatus(cr, "compass mask");
  return std::move(c.image);
}

// The standby card: black, ticks in from its rim every 5 degrees, the cardinal letters
// and the headings in tens every 30 degrees.
Surface PaintStandbyCard() {
  constexpr double kSide = 2 * kStbyCardRadius;
  Canvas c = LocalCanvas(512, 512, kSide, kSide);
  cairo_t* cr = c.cr();
  const FontFace font = B612(true);
  Circle(cr, 0, 0, kStbyCardRadius - 0.001);
  SetGrey(cr, 0.02);
  cairo_fill(cr);
  SetColour(cr, kWhite);
  constexpr double kRim = kStbyCardRadius - 0.006;
  for (int heading = 0; heading < 360; heading += 5) {
    const double a = heading * kPi / 180, sn = std::sin(a), cs = std::cos(a);
    const double inner = kRim - (heading % 10 == 0 ? 0.03 : 0.017);
    Stroke(cr, inner * sn, inner * cs, kRim * sn, kRim * cs, heading % 10 == 0 ? 0.005 : 0.0035);
    if (heading % 30 != 0) continue;
    cairo_save(cr);
    cairo_translate(cr, 0.262 * sn, 0.262 * cs);
    cairo_rotate(cr, -a);
    Label(cr, font.get(), HeadingLabel(heading), 0, 0, heading % 90 == 0 ? 0.045 : 0.038);
    cairo_restore(cr);
  }
  CheckStatus(cr, "standby card");
  return std::move(c.image);
}

// The ring round the standby card: a dark moulding lit from above, a white index at the
// top and short marks every 45 degrees.
Surface PaintStandbyBorder() {
  constexpr double kSide = 2 * kStbyBorderRadius;
  Canvas c = LocalCanvas(512, 512, kSide, kSide);
  cairo_t* cr = c.cr();
  Circle(cr, 0, 0, kStbyBorderRadius - 0.002);
  Circle(cr, 0, 0, kStbyCardRadius);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  Pattern body = Linear(0, kStbyBorderRadius, 0, -kStbyBorderRadius);
  AddStop(body.get(), 0, 0.30);
  AddStop(body.get(), 1, 0.12);
  cairo_set_source(cr, body.get());
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  Circle(cr, 0, 0, kStbyCardRadius + 0.002);
  SetGrey(cr, 0.05);
  cairo_set_line_width(cr, 0.004);
  cairo_stroke(cr);
  SetColour(cr, kWhite);
  for (int k = 1; k < 8; ++k) {
    const double a = k * kPi / 4, sn = std::sin(a), cs = std::cos(a);
    Stroke(cr, (kStbyCardRadius + 0.008) * sn, (kStbyCardRadius + 0.008) * cs, (kStbyCardRadius + 0.04) * sn,
           (kStbyCardRadius + 0.04) * cs, 0.007);
  }
  Polygon(cr, {{0, kStbyCardRadius + 0.004}, {-0.022, kStbyCardRadius + 0.046}, {0.022, kStbyCardRadius + 0.046}});
  Fill(cr, kWhite);
  CheckStatus(cr, "standby border");
  return std::move(c.image);
}

}  // namespace

void AddCompassTextures(std::vector<NdTexture>& out) {
  out.push_back({"PFDCompass", PaintExpandedRose(), {kRoseX, kRoseY, kRoseSide, kRoseSide}});
  // The program stretches the full roses to their quad whatever the pack says; the pack
  // gives the same.
  const Placement full{kFullX, kFullY, kFullW, kFullH};
  out.push_back({"FullCompass", PaintFullRose(false), full});
  out.push_back({"FullMapCompass", PaintFullRose(true), full});
  out.push_back({"CompassMask", PaintCompassMask(), {0.5, 0.5, 1, 1}});
  // Factors that make the card 0.67 h across and the border 0.84 h, both round.
  const double card = 2 * kStbyCardRadius, border = 2 * kStbyBorderRadius;
  out.push_back({"StbyCompass", PaintStandbyCard(), {kStbyX, kStbyY, card / 0.87, card / 0.67}});
  out.push_back({"StbyBorder", PaintStandbyBorder(), {kStbyX, kStbyY, border / 1.66, border / 1.24}});
}

}  // namespace art::nd
