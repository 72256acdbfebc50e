#include "tools/art/clock.h"

#include <array>
#include <cmath>
#include <string>

#include "tools/art/fonts.h"

namespace art {

namespace {

// ---------------------------------------------------------------- where the program draws

// The program draws the face, the digits and the hand about a point 0.015 window widths
// right of the window's centre, but the bezel in place: the dial is centred on that point,
// and so is the bezel's opening.
constexpr double kPivotX = 0.515, kPivotY = 0.5;

// The face image and how the program stretches it: 1.3 window widths by one height.
constexpr int kFaceWidth = 1040, kFaceHeight = 800;
constexpr double kFaceStretch = 1.3;
// Face pixels per window height; the same across, so the dial stays round.
constexpr double kFaceUnit = kFaceHeight;

// A window point (x from the left, y up from the bottom) to face pixels.
constexpr double FaceX(double x) { return (0.5 + (x - kPivotX) / kFaceStretch) * kFaceWidth; }
constexpr double FaceY(double y) { return (0.5 - (y - kPivotY)) * kFaceHeight; }

// Dial geometry, in window heights from the pivot. The hand's tip reaches 0.31.
constexpr double kTickInner = 0.31, kLongTickInner = 0.29, kTickOuter = 0.36;
constexpr double kNumeralRadius = 0.398, kNumeralCap = 0.035;
constexpr double kDialRadius = 0.447;
constexpr double kOpeningRadius = 0.455;  // the bezel's, just outside the dial's rim
constexpr double kLipRadius = 0.47;       // the face reaches on under the bezel

// The digit windows. The program writes the hours right-aligned at 0.475 and the minutes
// at 0.595 on quads 0.049 (0.05 below) wide; each window is centred on its four digits,
// the colon in the gap between the pairs, the legends over each pair.
constexpr double kWindowHalfWidth = 0.125, kWindowHalfHeight = 0.04;
constexpr double kTimeWindowY = 0.615, kElapsedWindowY = 0.385;
constexpr double kLegendFromWindow = 0.047;  // the mode legend's centre left of the window
constexpr double kHoursAnchor = 0.475, kMinutesAnchor = 0.595;
constexpr double kTimeScale = 0.049, kElapsedScale = 0.05;

// Where a pair of digits' ink lies (window widths): right-aligned at `anchor`, the first
// digit stepped back by its share of the quad. "00" stands for the widest pairs.
struct Span {
  double left, right;
  double Centre() const { return (left + right) / 2; }
};
Span PairInk(double anchor, double scale) {
  const int zero = display::GlyphOf('0');
  const InkSpan ink = GlyphInk(zero);
  const double lastLeft = anchor - scale / 2 + ink.start * scale;
  return {lastLeft - display::GlyphMetrics()[std::size_t(zero)].backStep * scale, lastLeft + ink.width * scale};
}
struct DigitLayout {
  Span hours = PairInk(kHoursAnchor, kTimeScale), minutes = PairInk(kMinutesAnchor, kTimeScale);
  double centre = (hours.left + minutes.right) / 2;
  double colon = (hours.right + minutes.left) / 2;
};

// Where the program samples the hand and the cap in the parts image (texture coordinates)
// and the quads it draws them on (window widths and heights).
constexpr int kPartsSize = 512;
constexpr double kHandU = 0.4, kHandV = 0.05, kHandW = 0.2, kHandH = 0.74;
constexpr double kHandQuadW = 0.15, kHandQuadH = 0.33, kHandQuadBelow = 0.02;
constexpr double kCapU = 0.445, kCapV = 0.79, kCapSide = 0.11;
constexpr double kCapQuadW = 0.1, kCapQuadH = 0.08;

constexpr int kBezelSize = 1024;

const Rgb kMarkings{242, 242, 242};

// ---------------------------------------------------------------- face

double Radians(double seconds) { return seconds / 60.0 * 2 * kPi; }

struct Point {
  double x, y;
};

// Face pixels `radius` window heights from the pivot, towards second `s` (60 at the top).
Point Polar(double s, double radius) {
  return {FaceX(kPivotX) + radius * kFaceUnit * std::sin(Radians(s)),
          FaceY(kPivotY) - radius * kFaceUnit * std::cos(Radians(s))};
}

void PaintDial(cairo_t* cr) {
  const double cx = FaceX(kPivotX), cy = FaceY(kPivotY);
  // The case's inner wall, seen past the dial's edge.
  Circle(cr, cx, cy, kLipRadius * kFaceUnit);
  SetGrey(cr, 0.02);
  cairo_fill(cr);
  // Matte black dial, a shade lighter towards the upper left where the light comes from.
  Pattern dial = Radial(cx - 0.12 * kFaceUnit, cy - 0.15 * kFaceUnit, 0, cx, cy, kDialRadius * kFaceUnit);
  AddStop(dial.get(), 0, 0.115);
  AddStop(dial.get(), 0.7, 0.085);
  AddStop(dial.get(), 1, 0.06);
  Circle(cr, cx, cy, kDialRadius * kFaceUnit);
  cairo_set_source(cr, dial.get());
  cairo_fill(cr);
  // The dial's rim: a thin turned edge, bright above and dark below.
  Pattern rim = Linear(0, cy - kDialRadius * kFaceUnit, 0, cy + kDialRadius * kFaceUnit);
  AddStop(rim.get(), 0, 0.55);
  AddStop(rim.get(), 0.5, 0.3);
  AddStop(rim.get(), 1, 0.16);
  Circle(cr, cx, cy, kDialRadius * kFaceUnit - 1.5);
  cairo_set_source(cr, rim.get());
  cairo_set_line_width(cr, 3.0);
  cairo_stroke(cr);
}

void PaintTicks(cairo_t* cr) {
  SetColour(cr, kMarkings);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int s = 0; s < 60; ++s) {
    const bool major = s % 5 == 0;
    const Point inner = Polar(s, major ? kLongTickInner : kTickInner), outer = Polar(s, kTickOuter);
    cairo_move_to(cr, inner.x, inner.y);
    cairo_line_to(cr, outer.x, outer.y);
    cairo_set_line_width(cr, (major ? 0.0095 : 0.0042) * kFaceUnit);
    cairo_stroke(cr);
  }
}

void PaintNumerals(cairo_t* cr, cairo_font_face_t* font) {
  SetFont(cr, font, SizeForCapHeight(cr, font, kNumeralCap * kFaceUnit));
  SetColour(cr, kMarkings);
  for (int s = 5; s <= 60; s += 5) {
    const Point at = Polar(s, kNumeralRadius);
    TextCentred(cr, std::to_string(s), at.x, at.y);
  }
}

// A recessed LCD window in a thin grey frame, with the colon between hours and minutes.
void PaintDigitWindow(cairo_t* cr, double centreY) {
  const DigitLayout digits;
  const double x = FaceX(digits.centre - kWindowHalfWidth), w = FaceX(digits.centre + kWindowHalfWidth) - x;
  const double y = FaceY(centreY + kWindowHalfHeight), h = FaceY(centreY - kWindowHalfHeight) - y;
  constexpr double kFrame = 3.5, kCorner = 5.0;

  Pattern frame = Linear(0, y - kFrame, 0, y + h + kFrame);
  AddStop(frame.get(), 0, 0.30);
  AddStop(frame.get(), 1, 0.52);
  RoundedRect(cr, x - kFrame, y - kFrame, w + 2 * kFrame, h + 2 * kFrame, kCorner + kFrame);
  cairo_set_source(cr, frame.get());
  cairo_fill(cr);

  // The glass sits below the dial: darkest under the upper edge, as if shaded by it.
  Pattern glass = Linear(0, y, 0, y + h);
  AddStop(glass.get(), 0, 0.0);
  AddStop(glass.get(), 0.25, 0.035);
  AddStop(glass.get(), 1, 0.06);
  RoundedRect(cr, x, y, w, h, kCorner);
  cairo_set_source(cr, glass.get());
  cairo_fill(cr);

  // The program's digits are white: so is the colon it does not draw.
  SetColour(cr, kMarkings);
  for (double dy : {-0.009, 0.009}) Circle(cr, FaceX(digits.colon), FaceY(centreY + dy), 0.0042 * kFaceUnit);
  cairo_fill(cr);
}

void PaintLegends(cairo_t* cr, cairo_font_face_t* font, std::string_view mode) {
  SetFont(cr, font, SizeForCapHeight(cr, font, 0.017 * kFaceUnit));
  SetColour(cr, kMarkings);
  const double above = kTimeWindowY + kWindowHalfHeight + 0.024;
  const double below = kElapsedWindowY - kWindowHalfHeight - 0.024;
  const DigitLayout digits;
  for (double y : {above, below}) {
    TextCentred(cr, "HR", FaceX(digits.hours.Centre()), FaceY(y));
    TextCentred(cr, "MIN", FaceX(digits.minutes.Centre()), FaceY(y));
  }
  const double legendX = digits.centre - kWindowHalfWidth - kLegendFromWindow;
  TextCentred(cr, mode, FaceX(legendX), FaceY(kTimeWindowY + 0.0135));
  TextCentred(cr, "TIME", FaceX(legendX), FaceY(kTimeWindowY - 0.0135));
  TextCentred(cr, "ET", FaceX(legendX), FaceY(kElapsedWindowY));
}

// ---------------------------------------------------------------- bezel

// A cross-head screw at (x, y) in bezel units, its slots turned by `turn` radians.
void PaintScrew(cairo_t* cr, double x, double y, double turn) {
  constexpr double r = 0.02;
  // Countersink: a shadowed ring round the head.
  Pattern sink = Linear(x - r, y - r, x + r, y + r);
  AddStop(sink.get(), 0, 0.06);
  AddStop(sink.get(), 1, 0.34);
  Circle(cr, x, y, r * 1.22);
  cairo_set_source(cr, sink.get());
  cairo_fill(cr);
  Pattern head = Radial(x - 0.35 * r, y - 0.4 * r, 0.05 * r, x, y, r);
  AddStop(head.get(), 0, 0.72);
  AddStop(head.get(), 0.6, 0.46);
  AddStop(head.get(), 1, 0.26);
  Circle(cr, x, y, r);
  cairo_set_source(cr, head.get());
  cairo_fill(cr);

  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, turn);
  for (int i = 0; i < 2; ++i) {
    // Lit lower lip first, then the dark slot slightly above it.
    cairo_rectangle(cr, -0.68 * r, -0.09 * r + 0.03 * r, 1.36 * r, 0.18 * r);
    SetGrey(cr, 0.8, 0.5);
    cairo_fill(cr);
    cairo_rectangle(cr, -0.68 * r, -0.09 * r, 1.36 * r, 0.18 * r);
    SetGrey(cr, 0.07);
    cairo_fill(cr);
    cairo_rotate(cr, kPi / 2);
  }
  cairo_restore(cr);
}

}  // namespace

Surface PaintClockFace(std::string_view mode) {
  Surface image = NewImage(kFaceWidth, kFaceHeight);
  Context cr = NewContext(image.get());
  const FontFace font = B612(true);
  PaintDial(cr.get());
  PaintTicks(cr.get());
  PaintNumerals(cr.get(), font.get());
  PaintDigitWindow(cr.get(), kTimeWindowY);
  PaintDigitWindow(cr.get(), kElapsedWindowY);
  PaintLegends(cr.get(), font.get(), mode);
  CheckStatus(cr.get(), "clock face");
  return image;
}

Surface PaintClockParts() {
  Surface image = NewImage(kPartsSize, kPartsSize);
  Context c = NewContext(image.get());
  cairo_t* cr = c.get();

  // The hand in window units, y up from the pivot. The sub-rectangle is stretched onto its
  // quad differently across and along, so both scales are undone here.
  cairo_save(cr);
  const double pivotV = kHandV + kHandH * (1.0 - kHandQuadBelow / kHandQuadH);
  cairo_translate(cr, (kHandU + kHandW / 2) * kPartsSize, pivotV * kPartsSize);
  cairo_scale(cr, kHandW * kPartsSize / kHandQuadW, -kHandH * kPartsSize / kHandQuadH);
  constexpr double kTip = kHandQuadH - kHandQuadBelow - 0.005;  // inside the sub-rectangle
  constexpr double kTail = kHandQuadBelow - 0.003;
  // Needle tapering to the tip; counterweight below the pivot; the boss round it.
  const std::array<void (*)(cairo_t*), 3> shapes = {
      [](cairo_t* c) {
        cairo_move_to(c, -0.0052, 0);
        cairo_line_to(c, -0.0022, kTip - 0.012);
        cairo_line_to(c, 0, kTip);
        cairo_line_to(c, 0.0022, kTip - 0.012);
        cairo_line_to(c, 0.0052, 0);
        cairo_close_path(c);
      },
      [](cairo_t* c) { RoundedRect(c, -0.011, -kTail, 0.022, kTail + 0.01, 0.006); },
      [](cairo_t* c) { Circle(c, 0, 0, 0.014); },
  };
  // A dark edge first, so the hand stays distinct where it crosses the white ticks.
  for (auto shape : shapes) {
    shape(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);  // line width in pixels: the hand's scales differ
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetGrey(cr, 0.05, 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  SetGrey(cr, 0.97);
  for (auto shape : shapes) {
    shape(cr);
    cairo_fill(cr);
  }
  cairo_restore(cr);

  // The cap, in window units about its own centre; round once stretched onto its quad.
  cairo_save(cr);
  cairo_translate(cr, (kCapU + kCapSide / 2) * kPartsSize, (kCapV + kCapSide / 2) * kPartsSize);
  cairo_scale(cr, kCapSide * kPartsSize / kCapQuadW, kCapSide * kPartsSize / kCapQuadH);
  Pattern ring = Linear(0, -0.035, 0, 0.035);
  AddStop(ring.get(), 0, 0.85);
  AddStop(ring.get(), 1, 0.38);
  Circle(cr, 0, 0, 0.034);
  cairo_set_source(cr, ring.get());
  cairo_fill(cr);
  Pattern disc = Radial(-0.008, -0.01, 0.002, 0, 0, 0.027);
  AddStop(disc.get(), 0, 1.0);
  AddStop(disc.get(), 1, 0.78);
  Circle(cr, 0, 0, 0.0265);
  cairo_set_source(cr, disc.get());
  cairo_fill(cr);
  Circle(cr, 0, 0, 0.0105);
  SetGrey(cr, 0.1);
  cairo_fill(cr);
  Circle(cr, -0.002, -0.003, 0.0035);
  SetGrey(cr, 0.45);
  cairo_fill(cr);
  cairo_restore(cr);

  CheckStatus(cr, "clock parts");
  return image;
}

Surface PaintClockBezel() {
  Surface image = NewImage(kBezelSize, kBezelSize);
  Context c = NewContext(image.get());
  cairo_t* cr = c.get();
  cairo_scale(cr, kBezelSize, kBezelSize);  // bezel units: the window is 0..1 both ways
  constexpr double kEdge = 0.004, kCorner = 0.065;

  const double ox = kPivotX, oy = 1 - kPivotY;  // the opening's centre

  // Case front with the dial opening cut out.
  RoundedRect(cr, kEdge, kEdge, 1 - 2 * kEdge, 1 - 2 * kEdge, kCorner);
  Circle(cr, ox, oy, kOpeningRadius);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  Pattern body = Linear(0, 0, 1, 1);
  AddStop(body.get(), 0, 0.27);
  AddStop(body.get(), 1, 0.15);
  cairo_set_source(cr, body.get());
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

  // Rounded outer edge: catches the light above and to the left.
  Pattern edge = Linear(0, 0, 1, 1);
  AddStop(edge.get(), 0, 0.55, 0.9);
  AddStop(edge.get(), 0.5, 0.25, 0.5);
  AddStop(edge.get(), 1, 0.02, 0.9);
  RoundedRect(cr, kEdge + 0.005, kEdge + 0.005, 1 - 2 * kEdge - 0.01, 1 - 2 * kEdge - 0.01, kCorner - 0.005);
  cairo_set_source(cr, edge.get());
  cairo_set_line_width(cr, 0.008);
  cairo_stroke(cr);

  // Chamfer down to the opening: in shadow above, lit below.
  constexpr double kChamfer = 0.016;
  Pattern chamfer = Linear(0, oy - kOpeningRadius, 0, oy + kOpeningRadius);
  AddStop(chamfer.get(), 0, 0.04);
  AddStop(chamfer.get(), 0.55, 0.13);
  AddStop(chamfer.get(), 1, 0.36);
  Circle(cr, ox, oy, kOpeningRadius + kChamfer / 2);
  cairo_set_source(cr, chamfer.get());
  cairo_set_line_width(cr, kChamfer);
  cairo_stroke(cr);
  Pattern lip = Linear(0, oy - kOpeningRadius, 0, oy + kOpeningRadius);
  AddStop(lip.get(), 0, 0.5);
  AddStop(lip.get(), 1, 0.12);
  Circle(cr, ox, oy, kOpeningRadius + kChamfer);
  cairo_set_source(cr, lip.get());
  cairo_set_line_width(cr, 0.0025);
  cairo_stroke(cr);

  // Deep in the corners: the program's status word stands near the upper right one.
  constexpr double kScrew = 0.05;
  PaintScrew(cr, kScrew, kScrew, 0.35);
  PaintScrew(cr, 1 - kScrew, kScrew, 1.1);
  PaintScrew(cr, kScrew, 1 - kScrew, -0.2);
  PaintScrew(cr, 1 - kScrew, 1 - kScrew, 0.7);

  CheckStatus(cr, "clock bezel");
  return image;
}

void AddClockSet(PackFolder& pack) {
  pack.Add("Clock", PaintClockFace("SIM").get());
  pack.Add("ClockLocal", PaintClockFace("LOCAL").get());
  pack.Add("ClockParts", PaintClockParts().get());
  pack.Add("ClockBezel", PaintClockBezel().get());
}

void PreviewClock(const std::filesystem::path& out, int size) {
  const double s = size;
  Surface image = NewImage(size, size);
  Context c = NewContext(image.get());
  cairo_t* cr = c.get();
  SetGrey(cr, 0);
  cairo_paint(cr);
  const double px = kPivotX * s, py = (1 - kPivotY) * s;  // the pivot in preview pixels

  const Surface face = PaintClockFace("SIM");
  DrawQuad(cr, face.get(), 0, 0, 1, 1, px - s * kFaceStretch / 2, 0, s * kFaceStretch, s);

  // Digits as the text code lays them out: right-aligned at the anchor on quads `scale`
  // windows wide and 0.9 of that tall, each digit left of the last stepped back by its
  // own share of a quad.
  const Surface atlas = PaintFontAtlas(1024, 512);
  const auto digits = [&](const char* pair, double anchor, double y, double scale) {
    const double w = s * scale, h = w * 0.9;
    double x = anchor * s;
    for (int i = 1; i >= 0; --i) {
      if (pair[i] == ' ') break;
      const int glyph = display::GlyphOf(pair[i]);
      if (i == 0) x -= w * display::GlyphMetrics()[std::size_t(glyph)].backStep;
      const GlyphRect g = GlyphCell(glyph);
      DrawQuad(cr, atlas.get(), g.u, g.v, g.width, g.height, x - w / 2, (1 - y) * s - h / 2, w, h);
    }
  };
  digits("12", kHoursAnchor, kTimeWindowY, kTimeScale);
  digits("34", kMinutesAnchor, kTimeWindowY, kTimeScale);
  digits(" 1", kHoursAnchor, kElapsedWindowY, kElapsedScale);
  digits("05", kMinutesAnchor, kElapsedWindowY, kElapsedScale);

  const Surface parts = PaintClockParts();
  cairo_save(cr);
  cairo_translate(cr, px, py);
  cairo_rotate(cr, Radians(40));
  DrawQuad(cr, parts.get(), kHandU, kHandV, kHandW, kHandH, -kHandQuadW / 2 * s, -(kHandQuadH - kHandQuadBelow) * s,
           kHandQuadW * s, kHandQuadH * s);
  cairo_restore(cr);
  DrawQuad(cr, parts.get(), kCapU, kCapV, kCapSide, kCapSide, px - kCapQuadW / 2 * s, py - kCapQuadH / 2 * s,
           kCapQuadW * s, kCapQuadH * s);

  const Surface bezel = PaintClockBezel();
  DrawQuad(cr, bezel.get(), 0, 0, 1, 1, 0, 0, s, s);
  CheckStatus(cr, "clock preview");
  WritePreview(image.get(), out);
}

}  // namespace art
