// The compass cards under the heading display and its mask. The program turns the card 1.3
// degrees per degree of heading, so one card cannot hold the whole circle: "PFDCompassA"
// carries the headings round north, "PFDCompassB" those round south (the program turns it
// by heading - 180). "PFDCompass" is a plain card, one degree per degree.
#include <cmath>
#include <string>

#include "tools/art/pfd_layout.h"

namespace art::pfd {

std::string HeadingLabel(int heading) {
  switch (heading) {
    case 0:
      return "N";
    case 90:
      return "E";
    case 180:
      return "S";
    case 270:
      return "W";
    default:
      return std::to_string(heading / 10);
  }
}

namespace {

constexpr int kCardPixels = 1024;
const Rgb kCardGrey{58, 60, 64};

// A card about its own centre, in window units as drawn: `expand` degrees of card per
// degree of heading, `middle` the heading at the top, headings `reach` either side.
Surface PaintCard(double expand, int middle, int reach) {
  Canvas c = LocalCanvas(kCardPixels, kCardPixels, kCardDraw, kCardDraw);
  cairo_t* cr = c.cr();
  const FontFace font = B612(true);
  Circle(cr, 0, 0, kCardRim);
  SetColour(cr, kCardGrey);
  cairo_fill(cr);
  SetColour(cr, kWhite);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int offset = -reach; offset <= reach; offset += 5) {
    if (offset == 180) break;  // the same mark as -180
    const int heading = ((middle + offset) % 360 + 360) % 360;
    const double a = expand * offset * kPi / 180;  // clockwise from the top
    const double s = std::sin(a), co = std::cos(a);
    const bool ten = heading % 10 == 0;
    const double inner = kCardRim - (ten ? 0.024 : 0.013);
    Stroke(cr, inner * s, inner * co, (kCardRim + 0.002) * s, (kCardRim + 0.002) * co, 0.0028);
    if (!ten) continue;
    const bool major = heading % 30 == 0;
    const double r = major ? 0.296 : 0.302;
    cairo_save(cr);
    cairo_translate(cr, r * s, r * co);
    cairo_rotate(cr, -a);  // upright along the radius
    Label(cr, font.get(), HeadingLabel(heading), 0, 0, major ? 0.019 : 0.0135);
    cairo_restore(cr);
  }
  CheckStatus(cr, "compass card");
  return std::move(c.image);
}

}  // namespace

void AddCompassTextures(std::vector<PfdTexture>& out) {
  // A pack size of 1 is drawn 0.7 h across: the image's edge lies 0.35 from the centre.
  const Placement card{kCardX - kCardShift, kCardY, 1.0, 1.0};
  // 138 degrees of heading fill the 180 of card either side.
  out.push_back({"PFDCompass", PaintCard(1.0, 0, 180), card});
  out.push_back({"PFDCompassA", PaintCard(kCardExpand, 0, 135), card});
  out.push_back({"PFDCompassB", PaintCard(kCardExpand, 180, 135), card});
  // The lower part of the window between the tapes, up to just over the card's top.
  out.push_back({"CompassStencil", SolidMask(), {0.4625, 0.113, 0.495, 0.226}});
}

}  // namespace art::pfd
