// The speed and altitude tapes, their readout boxes and digit rollers, the black covers
// over the tape ends, and the masks of the tapes, boxes and vertical speed scale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/art/pfd_layout.h"

namespace art::pfd {

namespace {

constexpr double kTick = 0.003;  // tick and rim line width

// Screen rectangle (left, right, bottom, top) to a placement moved left by `shift`: what
// the program moves right by that much then lands on the rectangle.
Placement Rect(double left, double right, double bottom, double top, double shift = 0) {
  return {(left + right) / 2 - shift, (bottom + top) / 2, right - left, top - bottom};
}

// A canvas whose units are screen positions for an image the program draws `shift` to the
// right of its placement.
Canvas ScreenCanvas(int width, int height, Placement place, double shift) {
  place.x += shift;
  return WindowCanvas(width, height, place);
}

// Grey with a white tick on the right edge at every label row (10 kt); the rows repeat
// with the program's scroll step, so the wrap after each 10 kt cannot be seen.
Surface PaintSpeedTape(Placement place) {
  Canvas c = ScreenCanvas(256, 2048, place, kSpeedPackShift);
  cairo_t* cr = c.cr();
  SetColour(cr, kTapeGrey);
  cairo_paint(cr);
  SetColour(cr, kWhite);
  const double lo = place.y - place.height / 2 - kSpeedStep, hi = place.y + place.height / 2 + kSpeedStep;
  for (double y = kSpeedLineY + std::floor((lo - kSpeedLineY) / kSpeedStep) * kSpeedStep; y < hi; y += kSpeedStep)
    Stroke(cr, kSpeedRight - 0.017, y, kSpeedRight + 0.01, y, kTick);
  CheckStatus(cr, "speed tape");
  return std::move(c.image);
}

// The speed readout: a black box with a white rim round the tens, a taller window for the
// rolling ones digit, and a pointer at the tape's ticks.
struct SpeedBoxShape {
  double left = kSpeedTensX - 0.052, right = kSpeedDrumX + 0.016;
  double windowLeft = kSpeedDrumX - 0.014;
  double half = 0.027, windowHalf = 0.04, tip = right + 0.013;
};

void OutlineBox(cairo_t* cr, double left, double right, double windowLeft, double windowRight, double y, double half,
                double windowHalf, double pointerTip) {
  // Clockwise from the lower left; the pointer sits on the side it points from.
  const bool pointerLeft = pointerTip < left;
  cairo_move_to(cr, left, y - half);
  cairo_line_to(cr, windowLeft, y - half);
  cairo_line_to(cr, windowLeft, y - windowHalf);
  cairo_line_to(cr, windowRight, y - windowHalf);
  if (!pointerLeft) {
    cairo_line_to(cr, right, y - 0.011);
    cairo_line_to(cr, pointerTip, y);
    cairo_line_to(cr, right, y + 0.011);
  }
  cairo_line_to(cr, windowRight, y + windowHalf);
  cairo_line_to(cr, windowLeft, y + windowHalf);
  cairo_line_to(cr, windowLeft, y + half);
  cairo_line_to(cr, left, y + half);
  if (pointerLeft) {
    cairo_line_to(cr, left, y + 0.011);
    cairo_line_to(cr, pointerTip, y);
    cairo_line_to(cr, left, y - 0.011);
  }
  cairo_close_path(cr);
}

void FillAndRim(cairo_t* cr) {
  SetGrey(cr, 0);
  cairo_fill_preserve(cr);
  SetColour(cr, kWhite);
  cairo_set_line_width(cr, kTick);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
}

Surface PaintSpeedBox(Placement place) {
  const SpeedBoxShape b;
  Canvas c = ScreenCanvas(512, int(std::lround(512 * place.height / place.width)), place, kSpeedPackShift);
  OutlineBox(c.cr(), b.left, b.right, b.windowLeft, b.right, kSpeedBoxY, b.half, b.windowHalf, b.tip);
  FillAndRim(c.cr());
  CheckStatus(c.cr(), "speed box");
  return std::move(c.image);
}

// A vertical strip of digits `step` apart, value `first` at `y0`, the value growing upwards
// by `increment` (modulo `modulo`), printed with `format`.
Surface PaintRoller(Placement place, double shift, int pixelsW, int pixelsH, double y0, double step, int from, int to,
                    int increment, int modulo, const char* format, double cap) {
  Canvas c = ScreenCanvas(pixelsW, pixelsH, place, shift);
  cairo_t* cr = c.cr();
  const FontFace font = B612(true);
  SetColour(cr, kWhite);
  for (int k = from; k <= to; ++k) {
    char text[8];
    std::snprintf(text, sizeof text, format, ((k * increment) % modulo + modulo) % modulo);
    Label(cr, font.get(), text, place.x + shift, y0 + k * step, cap, 1.12);
  }
  CheckStatus(cr, "digit roller");
  return std::move(c.image);
}

// Grey with a short white tick on the left edge at every 100 ft, the program's scroll
// step, clear of the labels beside it.
Surface PaintAltitudeTape(Placement drawn) {
  Canvas c = WindowCanvas(256, 2048, drawn);
  cairo_t* cr = c.cr();
  SetColour(cr, kTapeGrey);
  cairo_paint(cr);
  SetColour(cr, kWhite);
  for (int k = -7; k <= 7; ++k)
    Stroke(cr, kAltLeft - 0.01, kAltLineY + k * kAltStep, kAltTickRight, kAltLineY + k * kAltStep, kTick);
  CheckStatus(cr, "altitude tape");
  return std::move(c.image);
}

// The altitude readout: thousands and hundreds in the box, a taller window on the right
// for the rolling last two digits, the pointer on the left at the tape's ticks.
constexpr double kAltBoxLeft = 0.738, kAltBoxRight = 0.858, kAltWindowLeft = 0.826;
constexpr double kAltBoxHalf = 0.028, kAltWindowHalf = 0.04, kAltBoxTip = 0.7245;

Surface PaintAltitudeBox(Placement place) {
  Canvas c = ScreenCanvas(512, int(std::lround(512 * place.height / place.width)), place, -kAltBoxShift);
  OutlineBox(c.cr(), kAltBoxLeft, kAltBoxRight, kAltWindowLeft, kAltBoxRight, kAltLineY, kAltBoxHalf, kAltWindowHalf,
             kAltBoxTip);
  FillAndRim(c.cr());
  CheckStatus(c.cr(), "altitude box");
  return std::move(c.image);
}

}  // namespace

void AddTapeTextures(std::vector<PfdTexture>& out) {
  // Speed: the tape's rows fall on the label rows; the stencil is the tape window.
  const Placement speedTape{(kSpeedLeft + kSpeedRight) / 2 - kSpeedPackShift, kSpeedLineY, kSpeedRight - kSpeedLeft,
                            kSpeedTapeHeight};
  out.push_back({"SpeedTape", PaintSpeedTape(speedTape), speedTape});
  // The masks are written at their placement as it stands, without the column's shift.
  out.push_back({"SpeedStencil", SolidMask(), Rect(kSpeedLeft, kSpeedRight, kTapeBottom, kTapeTop)});
  const SpeedBoxShape box;
  // Centred where the standby's larger box meets the main one: its roller window then
  // lies round the standby's roller.
  const double boxX = StandbyFixedPoint((box.windowLeft + box.right) / 2, kStbySpeedDrumX, kStbyScale);
  const double boxY = StandbyFixedPoint(kSpeedBoxY, kStbySpeedY, kStbyScale);
  const double boxHalfW = std::max(boxX - (box.left - 0.006), box.tip + 0.006 - boxX);
  const double boxHalfH = std::max(boxY - (kSpeedBoxY - 0.052), kSpeedBoxY + 0.052 - boxY);
  const Placement speedBox = Rect(boxX - boxHalfW, boxX + boxHalfW, boxY - boxHalfH, boxY + boxHalfH, kSpeedPackShift);
  out.push_back({"SpeedBox", PaintSpeedBox(speedBox), speedBox});
  out.push_back({"SpeedBoxStencil", SolidMask(),
                 Rect(box.windowLeft + 0.002, box.right - 0.002, kSpeedBoxY - box.windowHalf + 0.002,
                      kSpeedBoxY + box.windowHalf - 0.002)});
  // Ones digits 0.036 apart, 0 at the box's centre when the speed is a multiple of ten;
  // the program moves the strip down by up to 0.36, so it runs from 9 below to 1 above.
  // The "0" stands as far below the image's centre as puts it level with the standby's
  // tens when the standby draws the strip 1.7 times larger about 0.837 h.
  const double onesCentre = kSpeedBoxY - (kStbySpeedY - kStbySpeedDrumCentreY) / kStbyScale;
  const double onesHalf = onesCentre - (kSpeedBoxY - 0.07);
  const Placement ones =
      Rect(kSpeedDrumX - 0.015, kSpeedDrumX + 0.015, onesCentre - onesHalf, onesCentre + onesHalf, kSpeedPackShift);
  out.push_back({"SpeedNumbers",
                 PaintRoller(ones, kSpeedPackShift, 64, 1024, kSpeedBoxY, kSpeedDigitStep, -1, 11, 1, 10, "%d", 0.02),
                 ones});
  // Covers over the tape ends, wide enough for the bugs, bands and their labels.
  out.push_back({"BlackSpeedTop", SolidMask(),
                 Rect(kSpeedLeft - 0.01, kSpeedRight + 0.077, kTapeTop, kTapeTop + 0.045, kSpeedPackShift)});
  out.push_back({"BlackSpeedBottom", SolidMask(),
                 Rect(kSpeedLeft - 0.01, kSpeedRight + 0.077, kTapeBottom - 0.06, kTapeBottom, kSpeedPackShift)});

  // Altitude: drawn 0.058 higher than placed, the 100-ft rows on the program's rows. The
  // image's centre lies as far above a row as puts a row on the standby's readout when the
  // standby draws the tape 1.4 times taller about 0.568 h.
  const double rowBelowCentre =
      std::fmod(kStbyAltTapeY - kStbyAltY, kStbyAltTapeScaleY * kAltStep) / kStbyAltTapeScaleY;
  const Placement drawn{(kAltLeft + kAltRight) / 2, kAltLineY + rowBelowCentre, kAltRight - kAltLeft, kAltTapeHeight};
  Placement altTape = drawn;
  altTape.y -= kAltTapeLift;
  out.push_back({"AltitudeTape", PaintAltitudeTape(drawn), altTape});
  out.push_back({"AltitudeTapeStencil", SolidMask(), Rect(kAltLeft, kAltRight, kTapeBottom, kTapeTop)});
  // The tape is not masked: these cover it beyond the window, top and bottom. The top one
  // reaches a little lower than the speed tape's window, so that a label scrolling out
  // stays clear of the selected altitude printed just above.
  constexpr double kAltCoverTop = kTapeTop - 0.008;
  out.push_back({"BlackBox3", SolidMask(), Rect(0.70, 0.858, kAltCoverTop, 0.98, -kAltBoxShift)});
  out.push_back({"BlackBox4", SolidMask(), Rect(0.70, 0.858, 0.0, kTapeBottom, -kAltBoxShift)});
  // Centred where the standby's larger box meets the main one, as the speed box.
  const double altX = StandbyFixedPoint((kAltWindowLeft + kAltBoxRight) / 2, kStbyAltDrumX, kStbyScale,
                                        kAltBoxShift - kStbyAltBoxShift);
  const double altY = StandbyFixedPoint(kAltLineY, kStbyAltY, kStbyScale);
  const double altHalfW = std::max(altX - 0.72, 0.862 - altX);
  const double altHalfH = std::max(altY - (kAltLineY - 0.055), kAltLineY + 0.055 - altY);
  const Placement altBox = Rect(altX - altHalfW, altX + altHalfW, altY - altHalfH, altY + altHalfH, -kAltBoxShift);
  out.push_back({"AltitudeBox", PaintAltitudeBox(altBox), altBox});
  out.push_back({"AltitudeBoxStencil", SolidMask(),
                 Rect(kAltWindowLeft + 0.002, kAltBoxRight - 0.002, kAltLineY - kAltWindowHalf + 0.002,
                      kAltLineY + kAltWindowHalf - 0.002)});
  // Last two digits every 20 ft, 0.0246 apart ("00" level with the hundreds digit); the
  // program moves the strip down by up to 0.123 per 100 ft.
  // The "00" stands as far below the image's centre as puts it on the standby's readout.
  const double tensCentre = kAltDrumY + (kStbyAltDrumLift + kAltDrumY - kStbyAltY) / (kStbyAltDrumScaleY - 1);
  const double tensHalf = std::max(tensCentre - 0.44, 0.72 - tensCentre);
  const Placement tens = Rect(kAltDrumX - 0.017, kAltDrumX + 0.017, tensCentre - tensHalf, tensCentre + tensHalf);
  out.push_back({"AltBoxNumbers",
                 PaintRoller(tens, 0, 128, 1024, kAltDrumY, kAltDrumStep, -2, 8, 20, 100, "%02d", 0.0145), tens});
  out.push_back({"VSIStencil", SolidMask(), Rect(0.876, 0.935, 0.29, 0.73)});
}

}  // namespace art::pfd
