// The shared parts images: "PFDParts" (with its half-size twin) holds every small sprite
// the program cuts out by rectangle, "VsiAndAnnun" (and twin) the vertical speed scale and
// the annunciator panel. Each part is painted in window units about the centre of the
// quad the program stretches it over, so it shows undistorted whatever its rectangle.
#include <array>
#include <cmath>
#include <string>

#include "tools/art/pfd_layout.h"

namespace art::pfd {

namespace {

using PaintFn = void (*)(cairo_t*);

struct PaintedRect {
  SubRect rect;
  PaintFn paint;
};

// A flat bar in magenta with a thin dark edge, so it stays apart from the white ladder.
void DirectorBar(cairo_t* cr, double halfW, double halfH) {
  cairo_rectangle(cr, -halfW, -halfH, 2 * halfW, 2 * halfH);
  SetGrey(cr, 0.05);
  cairo_fill(cr);
  cairo_rectangle(cr, -halfW + 0.0008, -halfH + 0.0008, 2 * halfW - 0.0016, 2 * halfH - 0.0016);
  Fill(cr, kMagenta);
}

// The AOA dial turns about a point just off its quad's centre (0.621, 0.805 against 0.62,
// 0.81): the arc is drawn about that point.
constexpr double kAoaPivotX = 0.0005, kAoaPivotY = -0.0055;
double AoaAngle(double aoa) { return (9 * aoa - 45) * kPi / 180; }

constexpr std::array<PaintedRect, 30> kRects = {{
    // Bank pointer: turned with the horizon, its tip on the bank scale's arc. Its base
    // stops short of the quad's foot, where the slip bar's top reaches.
    {{0.61, 0.08, 0.62, 0.09, 0.04, 0.03},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.012, -0.0105}, {0.012, -0.0105}, {0, 0.0145}});
       Fill(cr, kWhite);
     }},
    // Slip bar under the pointer (its quad rides 0.018 lower), a gap between them.
    {{0.61, 0.08, 0.75, 0.035, 0.039, 0.013},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.012, 0.002}, {0.012, 0.002}, {0.0155, -0.0055}, {-0.0155, -0.0055}});
       Fill(cr, kWhite);
     }},
    // Flight director bars.
    {{0.56, 0.37, 0.044, 0.013, 0.32, 0.005}, [](cairo_t* cr) { DirectorBar(cr, 0.156, 0.0023); }},
    {{0.812, 0.015, 0.18, 0.5, 0.008, 0.31}, [](cairo_t* cr) { DirectorBar(cr, 0.0023, 0.151); }},
    // Radio altitude box.
    {{0.22, 0.19, 0.74, 0.074, 0.08, 0.04},
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.037, -0.017, 0.074, 0.034);
       SetGrey(cr, 0);
       cairo_fill_preserve(cr);
       SetGrey(cr, 0.7);
       cairo_set_line_width(cr, 0.002);
       cairo_stroke(cr);
     }},
    // Selected-speed bug: its notch on the tape's right edge, 0.017 left of the centre.
    {{0.85, 0.12, 0.59, 0.18, 0.11, 0.11},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.017, 0.013}, {0.004, 0.013}, {0.004, -0.013}, {-0.017, -0.013}, {-0.017, -0.005},
                    {-0.009, 0}, {-0.017, 0.005}});
       Outline(cr, kMagenta, 0.0028);
     }},
    // Speed trend arrows: the program shows the part from the head back, in proportion.
    {{0.33, 0.035, 0.19, 0.37, 0.03, 0.24},
     [](cairo_t* cr) {
       SetColour(cr, kGreen);
       Stroke(cr, 0, -0.12, 0, 0.1, 0.0025);
       Polygon(cr, {{0, 0.117}, {0.0065, 0.098}, {-0.0065, 0.098}});
       Fill(cr, kGreen);
     }},
    {{0.296, 0.035, 0.20, 0.41, 0.03, 0.22},
     [](cairo_t* cr) {
       SetColour(cr, kGreen);
       Stroke(cr, 0, 0.11, 0, -0.091, 0.0025);
       Polygon(cr, {{0, -0.107}, {0.0065, -0.088}, {-0.0065, -0.088}});
       Fill(cr, kGreen);
     }},
    // Speed band mark (red over black, stacked every 5 kt) and the band's end line.
    {{0.23, 0.06, 0.2, 0.07, 0.02, 0.02},
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.005, -0.0095, 0.01, 0.0095);
       SetGrey(cr, 0);
       cairo_fill(cr);
       cairo_rectangle(cr, -0.005, 0, 0.01, 0.0095);
       Fill(cr, kRed);
     }},
    {{0.23, 0.06, 0.3, 0.12, 0.02, 0.06},
     [](cairo_t* cr) {
       SetColour(cr, kAmber);
       Stroke(cr, 0, -0.029, 0, 0.029, 0.0025);
     }},
    // Reference speed and flap marks.
    {{0.623, 0.057, 0.57, 0.028, 0.025, 0.01},
     [](cairo_t* cr) {
       SetColour(cr, kGreen);
       Stroke(cr, -0.0115, 0, 0.0115, 0, 0.0028);
     }},
    // Thousands bar of the altitude tape, across the label side (the quad sits 0.849 w).
    {{0.34, 0.12, 0.06, 0.038, 0.2, 0.02},
     [](cairo_t* cr) {
       SetColour(cr, kWhite);
       Stroke(cr, 0.745 - 0.849, 0, kAltRight - 0.849, 0, 0.0025);
     }},
    // Ground: an amber line over hatching, across the altitude tape (the quad at 0.77 w,
    // its top at the altitude itself when the radio altitude is 0).
    {{0.2, 0.162, 0.64, 0.071, 0.139, 0.06},
     [](cairo_t* cr) {
       const double l = kAltLeft - 0.77, r = kAltRight - 0.77, top = 0.027;
       SetColour(cr, kAmber);
       cairo_save(cr);
       cairo_rectangle(cr, l, -0.028, r - l, top + 0.028);
       cairo_clip(cr);
       for (double x = l - 0.06; x < r; x += 0.011) Stroke(cr, x, -0.03, x + 0.06, top + 0.03, 0.0018);
       cairo_restore(cr);
       Stroke(cr, l, top, r, top, 0.003);
     }},
    // Height marks along the tape's inner edge; the program cuts them out at u 0.388 and
    // 0.407, so the bar sits where both rectangles hold it.
    {{0.407, 0.162, 0.64, 0.071, 0.139, 0.06},
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.0065, -0.026, 0.008, 0.052);
       Fill(cr, kAmber);
     }},
    // Selected-altitude bug, outside the tape's left edge (0.007 left of the centre).
    {{0.84, 0.12, 0.2, 0.2, 0.14, 0.14},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.021, 0.028}, {-0.007, 0.028}, {-0.007, 0.006}, {-0.014, 0}, {-0.007, -0.006},
                    {-0.007, -0.028}, {-0.021, -0.028}});
       Outline(cr, kMagenta, 0.0028);
     }},
    // Minimums: a pointer at the tape's edge and a line across it.
    {{0.105, 0.08, 0.035, 0.085, 0.023, 0.035},
     [](cairo_t* cr) {
       Polygon(cr, {{0.009, 0}, {-0.009, 0.012}, {-0.009, -0.012}});
       Fill(cr, kGreen);
     }},
    {{0.3, 0.08, 0.009, 0.038, 0.115, 0.015},
     [](cairo_t* cr) {
       SetColour(cr, kGreen);
       Stroke(cr, -0.057, 0, 0.057, 0, 0.0025);
     }},
    // Vertical speed needle (the mask shows only its part over the scale).
    {{0.225, 0.1, 0.145, 0.01, 0.13, 0.007},
     [](cairo_t* cr) {
       SetColour(cr, kWhite);
       Stroke(cr, -0.064, 0, 0.064, 0, 0.003);
     }},
    // Filler for the ten-thousands digit below 10000 ft: a green hatched box level with
    // the readout (the quad's centre is 0.015 lower).
    {{0.6, 0.055, 0.4, 0.071, 0.04, 0.059},
     [](cairo_t* cr) {
       constexpr double x = -0.0085, y = 0.003, w = 0.017, h = 0.024;
       SetColour(cr, kGreen);
       cairo_save(cr);
       cairo_rectangle(cr, x, y, w, h);
       cairo_clip(cr);
       for (double k = x - h; k < x + w; k += 0.0055) Stroke(cr, k, y, k + h, y + h, 0.0015);
       cairo_restore(cr);
       cairo_rectangle(cr, x, y, w, h);
       cairo_set_line_width(cr, 0.0016);
       cairo_stroke(cr);
     }},
    // Heading pointer: a line up the middle of the card, stopping short of its labels.
    {{0.705, 0.04, 0.5, 0.2, 0.04, 0.14},
     [](cairo_t* cr) {
       SetColour(cr, kWhite);
       Stroke(cr, 0, -0.068, 0, -0.004, 0.0025);
       Polygon(cr, {{0, 0.006}, {0.005, -0.006}, {-0.005, -0.006}});
       Fill(cr, kWhite);
     }},
    // Heading index over the card's top.
    {{0.468, 0.064, 0.066, 0.086, 0.03, 0.029},
     [](cairo_t* cr) {
       Polygon(cr, {{0, -0.0135}, {0.0095, 0.0125}, {-0.0095, 0.0125}});
       Fill(cr, kWhite);
     }},
    // Heading bug, its notch towards the card.
    {{0.868, 0.09, 0.108, 0.046, 0.06, 0.025},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.014, -0.0095}, {-0.005, -0.0095}, {0, -0.002}, {0.005, -0.0095}, {0.014, -0.0095},
                    {0.014, 0.0095}, {-0.014, 0.0095}});
       Outline(cr, kMagenta, 0.0026);
     }},
    // Deviation scales: dots, the expanded scale's marks, centre lines, the pointer.
    {{0.889, 0.047, 0.77, 0.06, 0.025, 0.025},
     [](cairo_t* cr) {
       Circle(cr, 0, 0, 0.0055);
       Outline(cr, kWhite, 0.0022);
     }},
    {{0.625, 0.047, 0.473, 0.06, 0.025, 0.025},
     [](cairo_t* cr) {
       cairo_rectangle(cr, -0.002, -0.0055, 0.004, 0.011);
       Outline(cr, kWhite, 0.002);
     }},
    {{0.635, 0.03, 0.21, 0.074, 0.01, 0.025},
     [](cairo_t* cr) {
       SetColour(cr, kWhite);
       Stroke(cr, 0, -0.011, 0, 0.011, 0.0028);
     }},
    {{0.623, 0.057, 0.113, 0.074, 0.035, 0.025},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.0135, 0}, {0, 0.0095}, {0.0135, 0}, {0, -0.0095}});
       Fill(cr, kMagenta);
     }},
    {{0.623, 0.057, 0.31, 0.028, 0.025, 0.01},
     [](cairo_t* cr) {
       SetColour(cr, kWhite);
       Stroke(cr, -0.011, 0, 0.011, 0, 0.0028);
     }},
    // Angle-of-attack dial: an arc from -6 to 21 degrees, open at the lower left where the
    // readout stands, ticks every 5, red from 17.
    {{0.05, 0.14, 0.145, 0.187, 0.09, 0.09},
     [](cairo_t* cr) {
       constexpr double r = 0.036;
       cairo_new_sub_path(cr);
       cairo_arc(cr, kAoaPivotX, kAoaPivotY, r, AoaAngle(-6), AoaAngle(17));
       Outline(cr, kWhite, 0.0024);
       cairo_new_sub_path(cr);
       cairo_arc(cr, kAoaPivotX, kAoaPivotY, r, AoaAngle(17), AoaAngle(21));
       Outline(cr, kRed, 0.0036);
       SetColour(cr, kWhite);
       for (int aoa = 0; aoa <= 20; aoa += 5) {
         const double a = AoaAngle(aoa), c = std::cos(a), s = std::sin(a);
         Stroke(cr, kAoaPivotX + r * c, kAoaPivotY + r * s, kAoaPivotX + (r + 0.006) * c, kAoaPivotY + (r + 0.006) * s,
                0.002);
       }
     }},
    // Flap reference mark, 0.045 out from the pivot, pointing in at the arc.
    {{0.18, 0.015, 0.44, 0.065, 0.015, 0.04},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.006, 0}, {0.005, 0.006}, {0.005, -0.006}});
       Fill(cr, kGreen);
     }},
    // AOA needle, 0.021 out from the pivot, its point outwards.
    {{0.08, 0.075, 0.47, 0.011, 0.034, 0.007},
     [](cairo_t* cr) {
       Polygon(cr, {{-0.017, 0.0012}, {0.012, 0.0012}, {0.0165, 0}, {0.012, -0.0012}, {-0.017, -0.0012}});
       Fill(cr, kWhite);
     }},
}};

Surface PaintParts(int size) {
  Surface image = NewImage(size, size);
  Context c = NewContext(image.get());
  for (const PaintedRect& p : kRects) {
    BeginSubRect(c.get(), size, size, p.rect);
    p.paint(c.get());
    cairo_restore(c.get());
  }
  CheckStatus(c.get(), "parts");
  return image;
}

// ---------------------------------------------------------------- VSI and annunciator

// Needle rows as the program interpolates them: breakpoint (tens of ft/min), x, y, angle.
struct VsiRow {
  int breakpoint;
  double x, y, degrees;
};
constexpr std::array<VsiRow, 13> kVsiRows = {{{600, 0.92, 0.66, -67},
                                              {400, 0.925, 0.637, -63},
                                              {200, 0.93, 0.618, -58},
                                              {150, 0.94, 0.587, -45},
                                              {100, 0.945, 0.557, -33},
                                              {50, 0.955, 0.535, -16},
                                              {0, 0.96, 0.511, 0},
                                              {-50, 0.955, 0.487, 16},
                                              {-100, 0.945, 0.465, 33},
                                              {-150, 0.94, 0.435, 45},
                                              {-200, 0.93, 0.404, 58},
                                              {-400, 0.925, 0.385, 63},
                                              {-600, 0.92, 0.362, 67}}};

constexpr SubRect kFmaPart{0.16, 0.455, 0.856, 0.087, 0.5, 0.07};
constexpr SubRect kVsiPart{0.44, 0.12, 0.19, 0.62, 0.09, 0.45};
constexpr double kVsiX = 0.89, kVsiY = 0.51;  // where the program centres the scale

// The scale's background and its marks where the needle's tip points at each breakpoint
// (the needle is 0.13 long about its centre, drawn 0.01 left of the table's x).
void PaintVsi(cairo_t* cr, cairo_font_face_t* font) {
  cairo_translate(cr, -kVsiX, -kVsiY);  // window units from here on
  Polygon(cr, {{0.86, 0.29}, {0.905, 0.29}, {0.935, 0.40}, {0.935, 0.62}, {0.905, 0.73}, {0.86, 0.73}});
  Fill(cr, {62, 64, 68});
  SetColour(cr, kWhite);
  for (const VsiRow& row : kVsiRows) {
    const double a = row.degrees * kPi / 180;
    const double tipY = row.y - 0.065 * std::sin(a);
    const int feet = std::abs(row.breakpoint) * 10;
    const bool major = feet == 0 || feet == 1000 || feet == 2000 || feet == 6000;
    Stroke(cr, feet == 0 ? 0.868 : major ? 0.875 : 0.879, tipY, 0.887, tipY, feet == 0 ? 0.0035 : 0.0025);
    if (major && feet != 0) Label(cr, font, std::to_string(feet / 1000), 0.8685, tipY, 0.012);
  }
}

// Separators between the thrust, roll and pitch columns, in the narrow gaps their widest
// words leave ("THR REF" and "ROLLOUT"; "HDG SEL" and "VNAV PTH"), where the highlight
// boxes of neighbouring columns meet; the panel is otherwise left clear so it hides
// nothing drawn before it.
void PaintFma(cairo_t* cr) {
  SetGrey(cr, 0.75);
  for (double x : {0.3778, 0.5405}) Stroke(cr, x - kCentreX, -0.029, x - kCentreX, 0.029, 0.002);
}

Surface PaintVsiAndAnnun(int size) {
  Surface image = NewImage(size, size);
  Context c = NewContext(image.get());
  const FontFace font = B612(true);
  BeginSubRect(c.get(), size, size, kVsiPart);
  PaintVsi(c.get(), font.get());
  cairo_restore(c.get());
  BeginSubRect(c.get(), size, size, kFmaPart);
  PaintFma(c.get());
  cairo_restore(c.get());
  CheckStatus(c.get(), "vsi and annunciator");
  return image;
}

}  // namespace

void AddPartTextures(std::vector<PfdTexture>& out) {
  // The program draws these by rectangle only: the placements are never used.
  out.push_back({"PFDParts", PaintParts(1024), {}});
  out.push_back({"PFDPartsHalf", PaintParts(512), {}});
  out.push_back({"VsiAndAnnun", PaintVsiAndAnnun(1024), {}});
  out.push_back({"VsiAndAnnunHalf", PaintVsiAndAnnun(512), {}});
}

}  // namespace art::pfd
