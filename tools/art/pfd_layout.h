// Where the primary flight display draws each texture, as fractions of the window (x from
// the left, y up from the bottom), and the painting helpers that work in those units. The
// program hard-codes most positions; the textures it draws "at their pack placement" are
// placed here so that they line up with them. The window is square by default, so one
// unit across equals one unit up.
#pragma once

#include <string>
#include <vector>

#include "tools/art/canvas.h"

namespace art::pfd {

// ---------------------------------------------------------------- attitude

// The program draws the horizon and the ladder at their placement moved right by 0.015:
// that point is the horizon centre, about which the bank pointer and the bars also turn.
inline constexpr double kHorizonShift = 0.015;
inline constexpr double kCentreX = 0.465, kCentreY = 0.51;
// Pitch displacement: 6.2 x pitch, then h / 750 per unit.
inline constexpr double kPitchUnit = 6.2 / 750.0;
// Horizon and ladder images, square: big enough to cover the attitude window to about
// 50 degrees of pitch at any bank, and the ladder to 90.
inline constexpr double kBallSize = 1.5;

// The attitude window (the horizon mask) between the speed tape and the glideslope scale,
// above the localizer scale and below the status word: the word's capitals reach down to
// 0.75 and the box round it to 0.7447, so the window stops short of that. Its corners are
// rounded only slightly.
inline constexpr double kAttLeft = 0.26, kAttRight = 0.67, kAttBottom = 0.285, kAttTop = 0.742;
inline constexpr double kAttCorner = 0.012;

// The bank pointer's centre rides 0.2 from the centre, 0.03 tall: its tip, and so the
// scale's arc, lies 0.215 out. (The slip bar rides a circle about a point 0.018 lower,
// just under the pointer.)
inline constexpr double kPointerRadius = 0.2, kPointerH = 0.03;
inline constexpr double kArcRadius = kPointerRadius + kPointerH / 2;

// The window the ladder shows through (the rest of "BankBack" takes it away): wide enough
// for the 10 degree lines with their numbers in a 25 degree bank, tall enough for the 20
// degree ones at level pitch, its top just under the slip bar of wings level, and inside a
// circle about the horizon centre that keeps the ladder off the bank scale.
inline constexpr double kLadderHalfWidth = 0.13, kLadderHalfHeight = 0.1755, kLadderRadius = 0.198;

// The standby window draws "BankBack" and "BankScale" 1.5 and 1.7 times their size with
// their centres 0.2 above the horizon centre: at the main size that is 0.2 / 1.5 and
// 0.2 / 1.7 above it.
inline constexpr double kBankBackY = kCentreY + 0.2 / 1.5;
inline constexpr double kBankScaleY = kCentreY + 0.2 / 1.7;

// The aircraft symbol's quad: the standby draws it 0.01 below its horizon centre at 1.9
// times the size, so it sits a hair low here too.
inline constexpr double kSymbolY = kCentreY - 0.005, kSymbolW = 0.34, kSymbolH = 0.07;

// ---------------------------------------------------------------- speed column

// The program moves the speed column's pack textures (tape, box, roller, covers) right by
// 0.06 w; its masks it writes as placed. Its texts and sprites it draws at their fixed
// positions, unshifted (labels right-aligned at 0.16 w, bands at 0.218 w): moved with the
// textures, the bands and reference labels would fall on the aircraft symbol's wing and the
// director bar (from 0.295 w) and the tape would hide the ILS line's first digit. So the
// tape ends at 0.198 w and its bugs, bands and labels stand in the strip before the attitude.
inline constexpr double kSpeedPackShift = 0.06;
inline constexpr double kSpeedTextShift = 0.0;
inline constexpr double kSpeedLabelX = 0.16 + kSpeedTextShift;
inline constexpr double kSpeedLeft = kSpeedLabelX - 0.09, kSpeedRight = kSpeedLabelX + 0.038;
inline constexpr double kTapeBottom = 0.18, kTapeTop = 0.861;
// Labels every 10 kt (printed on multiples of 20) 0.05354 apart; the tape moves
// 0.054 / size-y per 10 kt, so that size keeps ticks and labels together.
inline constexpr double kSpeedStep = 0.05354;
inline constexpr double kSpeedTapeHeight = 0.054 / kSpeedStep;
// Where the label of the speed itself falls: 0.245 - one step, six steps up.
inline constexpr double kSpeedLineY = 0.245 - kSpeedStep + 6 * kSpeedStep;
// The readout box: tens right-aligned at 0.13 w (+ shift), the rolling ones digit beside.
inline constexpr double kSpeedTensX = 0.13 + kSpeedTextShift, kSpeedBoxY = 0.5125;
inline constexpr double kSpeedDrumX = kSpeedTensX + 0.022;
inline constexpr double kSpeedDigitStep = 0.036;  // the roller moves 0.036 h per knot

// ---------------------------------------------------------------- altitude column

inline constexpr double kAltLeft = 0.722, kAltRight = 0.838;
inline constexpr double kAltStep = 0.08;                    // per 100 ft
inline constexpr double kAltTapeHeight = 0.072 / kAltStep;  // the tape moves 0.072 / size-y per 100 ft
inline constexpr double kAltLineY = 0.51;                   // rows are 0.11 + 0.08 k: the altitude itself at 0.51
inline constexpr double kAltTapeLift = 0.058;               // the program draws the tape this much higher
inline constexpr double kAltBoxShift = 0.01;                // ... and its boxes this much further left
inline constexpr double kAltDrumX = 0.8415, kAltDrumY = 0.508, kAltDrumStep = 0.123 / 5;
// The program right-aligns the labels at 0.831 w and the thousands 0.054 w further left,
// larger: two thousands digits reach left to about 0.74 w. The ticks stop well short of
// that, so "35400" never reads "-35400".
inline constexpr double kAltTickRight = kAltLeft + 0.009;

// ---------------------------------------------------------------- standby window

// The standby window draws the readout boxes and rollers larger, each about its own
// placement (the pack's centre of the image), with its readouts at fixed places. An image
// whose centre is the point that stays put between the two windows lines up in both: for a
// point at `main` in the main window and `standby` in the standby window, drawn `scale`
// times larger there and moved `shift` further, that centre is:
constexpr double StandbyFixedPoint(double main, double standby, double scale, double shift = 0) {
  return (scale * main + shift - standby) / (scale - 1);
}
inline constexpr double kStbyScale = 1.7;
// Speed: the ones roller at 0.19 w, its "0" level with the tens at 0.505 h when the roller
// is drawn about 0.837 h.
inline constexpr double kStbySpeedDrumX = 0.19, kStbySpeedY = 0.505, kStbySpeedDrumCentreY = 0.837;
// Altitude: the roller at 0.9 w (2 x 1.9 times its size, 0.042 h above its placement), the
// readout at 0.507 h; the box 0.011 w left of its placement; the tape drawn about
// 0.568 h at 1.4 times its height.
inline constexpr double kStbyAltDrumX = 0.9, kStbyAltY = 0.507, kStbyAltDrumScaleY = 1.9, kStbyAltDrumLift = 0.042;
inline constexpr double kStbyAltBoxShift = 0.011, kStbyAltTapeY = 0.568, kStbyAltTapeScaleY = 1.4;

// ---------------------------------------------------------------- heading

// The card turns about (0.446 w + 0.016, 0.205 h - 0.35 h): its placement moved right by
// 0.016. The program draws it at 0.7 of its pack size (in window heights), so a pack size
// of 1 puts the image's edge 0.35 out, where the heading bug rides.
inline constexpr double kCardX = 0.462, kCardY = 0.205 - 0.35, kCardShift = 0.016;
inline constexpr double kCardDraw = 0.7;
inline constexpr double kCardRim = 0.34;
inline constexpr double kCardExpand = 1.3;  // degrees of card per degree of heading

// ---------------------------------------------------------------- the textures

// The sub-rectangle of a texture the program samples (u, width, v, height, as it gives
// them) and the size of the quad it stretches it over (window fractions).
struct SubRect {
  double u, w, v, h;
  double quadW, quadH;
};

// Everything the set holds: the image, where the pack places it, and whether its colour is
// stored multiplied by alpha (the ladder: the renderer adds it by colour alone).
struct PfdTexture {
  std::string name;
  Surface image;
  Placement place;
  bool premultiplied = false;
};

std::vector<PfdTexture> PaintPfdTextures();

// Painters, by file.
void AddAttitudeTextures(std::vector<PfdTexture>& out);
void AddTapeTextures(std::vector<PfdTexture>& out);
void AddCompassTextures(std::vector<PfdTexture>& out);
void AddPartTextures(std::vector<PfdTexture>& out);

// A mask: opaque black over its whole quad. The renderer writes the stencil wherever a
// quad covers, whatever the alpha, so a mask's shape is its placement rectangle.
Surface SolidMask();

// ---------------------------------------------------------------- painting helpers

inline const Rgb kWhite{255, 255, 255};
inline const Rgb kMagenta{255, 64, 255};
inline const Rgb kGreen{0, 230, 0};
inline const Rgb kAmber{255, 176, 0};
inline const Rgb kYellow{255, 214, 0};
inline const Rgb kRed{230, 30, 30};
inline const Rgb kTapeGrey{74, 76, 80};

// A transparent image whose drawing units are window fractions (y up) over the window
// rectangle `place`: what is painted at a window point shows there once the program
// stretches the image over its placement.
struct Canvas {
  Surface image;
  Context context;
  cairo_t* cr() const { return context.get(); }
};
Canvas WindowCanvas(int width, int height, Placement place);
// The same with the window point (0, 0) at the image's centre: for images the program turns
// and moves about their centre.
Canvas LocalCanvas(int width, int height, double sizeW, double sizeH);

// Sets `cr` up to paint one part of a shared image: units are window fractions about the
// quad's centre (y up), clipped to the part's rectangle. Undo with cairo_restore.
void BeginSubRect(cairo_t* cr, int imageW, int imageH, const SubRect& p);

// Filled text with its ink centred on (x, y) and capitals `cap` tall, upright in y-up units,
// `widen` times its natural width (the text atlases widen B612 a little too).
void Label(cairo_t* cr, cairo_font_face_t* face, std::string_view text, double x, double y, double cap,
           double widen = 1.0);

// A display's frame moulding round the glass, in window units (y up): the body shaded
// from the lit upper left to the lower right, a line along its outer edge catching the
// light, and the opening's lip in shadow above and lit below. Grey levels 0..1.
struct Moulding {
  double outerCorner;                    // the window's own corners
  double inset, corner;                  // the opening: in from the window's edge, its corners
  double bodyLit, bodyDark;              // the body
  double edgeLit, edgeDark;              // the edge line (at 0.9 alpha)
  double edgeAt, edgeCorner, edgeWidth;  // in from the window's edge, its corners, its width
  double lipDark, lipLit;                // the lip, above and below
};
// The moulding's outline with the opening cut out of it (even-odd fill rule).
void MouldingPath(cairo_t* cr, const Moulding& m);
void PaintMoulding(cairo_t* cr, const Moulding& m);

// A compass card's label for a heading in whole tens: the cardinal letter, else the tens.
std::string HeadingLabel(int heading);

// A straight stroke in the current units.
void Stroke(cairo_t* cr, double x0, double y0, double x1, double y1, double width);

}  // namespace art::pfd
