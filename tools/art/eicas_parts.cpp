// "EICASParts" and "EICASPartsAlt": every sprite the engine pages cut out by rectangle,
// each painted in window units about the centre of the quad the pages stretch it over,
// inside the rectangle engine/parts.h gives it, a clear margin round it.
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "engine/parts.h"
#include "tools/art/eicas.h"
#include "tools/art/eicas_layout.h"
#include "tools/art/pfd_layout.h"

namespace art::eicas {

namespace {

using pfd::BeginSubRect;
using pfd::Stroke;
using pfd::SubRect;
using PaintFn = void (*)(cairo_t*);

const Rgb kWhite = pfd::kWhite, kRed = pfd::kRed, kAmber = pfd::kAmber, kGreen = pfd::kGreen;
const Rgb kMagenta = pfd::kMagenta;
const Rgb kCyan{0, 230, 255};
const Rgb kBlack{0, 0, 0};
constexpr double kSectorGrey = 0.34;  // the reading's filled sector

struct PaintedPart {
  engine::parts::Rect rect;
  double quadW, quadH;
  PaintFn paint;
};

SubRect Rect(const PaintedPart& p) { return {p.rect.u, p.rect.w, p.rect.v, p.rect.h, p.quadW, p.quadH}; }

double Radians(double degrees) { return degrees * kPi / 180; }

// A needle's sector: from its direction (angle 0) counter-clockwise, back towards zero,
// between two radii (a disc's sector from 0).
void Sector(cairo_t* cr, double x, double y, double inner, double outer, double degrees) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, outer, 0, Radians(degrees));
  if (inner > 0)
    cairo_arc_negative(cr, x, y, inner, Radians(degrees), 0);
  else
    cairo_line_to(cr, x, y);
  cairo_close_path(cr);
  SetGrey(cr, kSectorGrey);
  cairo_fill(cr);
}

// A white needle along +x from `inner` to `outer` out of (x, y), tapering to its tip.
void Needle(cairo_t* cr, double x, double y, double inner, double outer, double width) {
  Polygon(cr, {{x + inner, y - width / 2},
               {x + outer - width, y - width / 2},
               {x + outer, y},
               {x + outer - width, y + width / 2},
               {x + inner, y + width / 2}});
  Fill(cr, kWhite);
}

// A rounded outline inset from a quad of w x h about the origin.
void Frame(cairo_t* cr, double w, double h, double inset, double radius, Rgb colour, double line) {
  RoundedRect(cr, -w / 2 + inset, -h / 2 + inset, w - 2 * inset, h - 2 * inset, radius);
  Outline(cr, colour, line);
}

// ---------------------------------------------------------------- the round dial

// The dial's needle pointing right (zero), its pivot kNeedleLift under the quad's centre,
// with the reading's sector three quarters round behind it.
void DialNeedle(cairo_t* cr) {
  constexpr double y = -kNeedleLift;
  Sector(cr, 0, y, 0, kFillRadius, kSectorDegrees);
  Needle(cr, 0, y, 0, kNeedleLength, 0.0042);
  Circle(cr, 0, y, 0.0035);
  Fill(cr, kWhite);
}

void BlackSquare(cairo_t* cr) {
  cairo_rectangle(cr, -0.05, -0.05, 0.1, 0.1);
  Fill(cr, kBlack);
}

// The point of the dial at `percent` and `radius` from its centre, in the face's quad.
struct Point {
  double x, y;
};
Point OnDial(double percent, double radius) {
  const double a = Radians(percent * kDegreesPerPercent);
  return {-kFaceX + radius * std::cos(a), -kFaceY + radius * std::sin(a)};
}

// The face: the white scale arc from zero clockwise to full, ticks every tenth inside it
// (longer at zero, half and full), and the red line at the limit. Its middle stays clear:
// the needle and its sector, drawn before, show through.
void DialFace(cairo_t* cr) {
  SetColour(cr, kWhite);
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, -kFaceX, -kFaceY, kArcRadius, 0, Radians(100 * kDegreesPerPercent));
  cairo_set_line_width(cr, 0.0034);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
  for (int p = 0; p <= 100; p += 10) {
    const double inner = p % 50 == 0 ? kArcRadius - 0.011 : kArcRadius - 0.0065;
    const Point a = OnDial(p, inner), b = OnDial(p, kArcRadius);
    Stroke(cr, a.x, a.y, b.x, b.y, 0.0026);
  }
  SetColour(cr, kRed);
  const Point a = OnDial(kRedlinePercent, kArcRadius - 0.009), b = OnDial(kRedlinePercent, kArcRadius + 0.011);
  Stroke(cr, a.x, a.y, b.x, b.y, 0.0042);
}

// The digital readout's box: black, outlined in white.
void ReadoutBox(cairo_t* cr) {
  RoundedRect(cr, -kBoxW / 2 + 0.0025, -kBoxH / 2 + 0.0025, kBoxW - 0.005, kBoxH - 0.005, 0.003);
  Fill(cr, kBlack);
  Frame(cr, kBoxW, kBoxH, 0.003, 0.003, kWhite, 0.0022);
}

// The N1 reference mark: a green caret pointing at the dial's centre.
void N1Mark(cairo_t* cr) {
  Polygon(cr, {{0.0095, 0}, {-0.0075, 0.008}, {-0.0045, 0}, {-0.0075, -0.008}});
  Fill(cr, kGreen);
}

// An EGT limit: a radial tick across the arc (the centre lies to the right).
void EgtTick(cairo_t* cr, Rgb colour) {
  SetColour(cr, colour);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  Stroke(cr, -0.006, 0, 0.0125, 0, 0.0042);
}

// ---------------------------------------------------------------- flaps

// The scale: the column that the bar uncovers from the top as the flaps run out.
void FlapsScale(cairo_t* cr) {
  cairo_rectangle(cr, -kColumnHalfWidth, kColumnBottom, 2 * kColumnHalfWidth, kColumnTop - kColumnBottom);
  SetGrey(cr, 0.92);
  cairo_fill(cr);
}

// The bar: black below its top edge, narrow enough to hide nothing but the column.
void FlapsBar(cairo_t* cr) {
  cairo_rectangle(cr, -kColumnHalfWidth - 0.0035, -kBarH / 2 + 0.004, 2 * kColumnHalfWidth + 0.007,
                  kBarTop + kBarH / 2 - 0.004);
  Fill(cr, kBlack);
}

// The cover: the column's white frame, with a tick at its top (up) and foot (full).
void FlapsCover(cairo_t* cr) {
  constexpr double x = kColumnHalfWidth + 0.0025, top = kColumnTop + 0.0025, bottom = kColumnBottom - 0.0025;
  cairo_rectangle(cr, -x, bottom, 2 * x, top - bottom);
  Outline(cr, kWhite, 0.0028);
  SetColour(cr, kWhite);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (double y : {top, bottom}) Stroke(cr, -x - 0.007, y, -x, y, 0.0028);
}

// The lever mark: a line across the column and a pointer beside it, pointing at it.
void LeverMark(cairo_t* cr, Rgb colour) {
  SetColour(cr, colour);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  const double left = -kLeverX - kColumnHalfWidth - 0.003, right = -kLeverX + kColumnHalfWidth + 0.004;
  Stroke(cr, left, 0, right, 0, 0.0026);
  Polygon(cr, {{right + 0.001, 0}, {right + 0.013, 0.0058}, {right + 0.013, -0.0058}});
  Fill(cr, colour);
}

// ---------------------------------------------------------------- gear

// The frame round "UP" or "DN".
void GearFrame(cairo_t* cr) { Frame(cr, kGearFrameW, kGearFrameH, 0.007, 0.004, kWhite, 0.0024); }

// The gear in transit: an amber box with amber hatching.
void GearMovingLamp(cairo_t* cr) {
  constexpr double w = kGearFrameW - 0.014, h = kGearFrameH - 0.014;
  cairo_save(cr);
  cairo_rectangle(cr, -w / 2, -h / 2, w, h);
  cairo_clip(cr);
  SetColour(cr, kAmber, 0.85);
  for (double x = -w / 2 - h; x < w / 2; x += 0.009) Stroke(cr, x, -h / 2, x + h, h / 2, 0.0016);
  cairo_restore(cr);
  RoundedRect(cr, -w / 2, -h / 2, w, h, 0.004);
  Outline(cr, kAmber, 0.0028);
}

// ---------------------------------------------------------------- lamps

// An amber lamp: a box with one or two lines of text.
void Lamp(cairo_t* cr, std::string_view top, std::string_view bottom) {
  Frame(cr, kLampW, kLampH, 0.005, 0.004, kAmber, 0.0024);
  const FontFace font = B612(true);
  SetColour(cr, kAmber);
  constexpr double kCap = 0.0125;
  if (bottom.empty()) {
    pfd::Label(cr, font.get(), top, 0, 0, kCap);
  } else {
    pfd::Label(cr, font.get(), top, 0, 0.0105, kCap);
    pfd::Label(cr, font.get(), bottom, 0, -0.0105, kCap);
  }
}

// ---------------------------------------------------------------- fuel

// The fuel total's three tank boxes under their captions, each a box round a figure
// right-aligned on the quad's line.
void FuelTotalBack(cairo_t* cr) {
  constexpr std::array<std::string_view, 3> kCaptions = {"LEFT", "CTR", "RIGHT"};
  const FontFace font = B612(true);
  const double y = kTotalFigureY - kTotalY;
  for (std::size_t i = 0; i < 3; ++i) {
    const double right = kTotalFigureX[i] - kTotalX + 0.015, left = right - 0.091;
    RoundedRect(cr, left, y - 0.016, right - left, 0.032, 0.003);
    Fill(cr, kBlack);
    RoundedRect(cr, left, y - 0.016, right - left, 0.032, 0.003);
    Outline(cr, kWhite, 0.0018);
    SetColour(cr, kCyan);
    pfd::Label(cr, font.get(), kCaptions[i], (left + right) / 2, y + 0.0265, 0.012);
  }
}

// A fuel dial's needle pointing right (full), with the reading's half ring behind it.
void FuelNeedle(cairo_t* cr) {
  Sector(cr, kFuelPivotX, kFuelPivotY, kFuelRingInner, kFuelRingOuter, kFuelSectorDegrees);
  Needle(cr, kFuelPivotX, kFuelPivotY, kFuelNeedleInner, kFuelNeedleOuter, 0.0036);
}

void BlackBox(cairo_t* cr, double w, double h) {
  cairo_rectangle(cr, -w / 2, -h / 2, w, h);
  Fill(cr, kBlack);
}

// The cap: black below its dial, within reach of the pivot above it only.
void FuelCap(cairo_t* cr) {
  Circle(cr, 0, kCapPivotY, kCapReach);
  cairo_clip(cr);
  BlackBox(cr, kCapW, kCapH);
}

// A tank's frame: straight sides and bottom round the figure, an arch over the dial.
void FuelPanel(cairo_t* cr, Rgb colour) {
  constexpr double kCorner = 0.006, r = kPanelArch;
  constexpr double bottom = -kPanelH / 2 + 0.0055;
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, kPanelPivotY, r, 0, kPi);
  cairo_arc(cr, -r + kCorner, bottom + kCorner, kCorner, kPi, 1.5 * kPi);
  cairo_arc(cr, r - kCorner, bottom + kCorner, kCorner, 1.5 * kPi, 2 * kPi);
  cairo_close_path(cr);
  Outline(cr, colour, 0.0026);
}

const std::array<PaintedPart, 21> kParts = {{
    {engine::parts::DialNeedle, kNeedleQuad, kNeedleQuad, DialNeedle},
    {engine::parts::ArcPiece, kArcPieceQuad, kArcPieceQuad, BlackSquare},
    {engine::parts::DialFace, kFaceW, kFaceH, DialFace},
    {engine::parts::ReadoutBox, kBoxW, kBoxH, ReadoutBox},
    {engine::parts::N1Mark, kMarkQuad, kMarkQuad, N1Mark},
    {engine::parts::EgtMarkA, kMarkQuad, kMarkQuad, [](cairo_t* cr) { EgtTick(cr, kAmber); }},
    {engine::parts::EgtMarkB, kMarkQuad, kMarkQuad, [](cairo_t* cr) { EgtTick(cr, kRed); }},
    {engine::parts::FlapsScale, kScaleW, kScaleH, FlapsScale},
    {engine::parts::FlapsBar, kBarW, kBarH, FlapsBar},
    {engine::parts::FlapsCover, kScaleW, kScaleH, FlapsCover},
    {engine::parts::LeverMarkOnDetent, kLeverW, kLeverH, [](cairo_t* cr) { LeverMark(cr, kGreen); }},
    {engine::parts::LeverMarkBetween, kLeverW, kLeverH, [](cairo_t* cr) { LeverMark(cr, kMagenta); }},
    {engine::parts::GearFrame, kGearFrameW, kGearFrameH, GearFrame},
    {engine::parts::GearMovingLamp, kGearLampW, kGearLampH, GearMovingLamp},
    {engine::parts::FuelTotalBack, kTotalW, kTotalH, FuelTotalBack},
    {engine::parts::FuelNeedle, kFuelNeedleW, kFuelNeedleH, FuelNeedle},
    {engine::parts::FuelLowMark, kLowMarkW, kLowMarkH, [](cairo_t* cr) { BlackBox(cr, kLowMarkW, kLowMarkH); }},
    {engine::parts::FuelCap, kCapW, kCapH, FuelCap},
    {engine::parts::FuelPanel, kPanelW, kPanelH, [](cairo_t* cr) { FuelPanel(cr, kCyan); }},
    {engine::parts::LowOilLamp, kLampW, kLampH, [](cairo_t* cr) { Lamp(cr, "LOW OIL", "PRESSURE"); }},
    {engine::parts::IndicatorLamp, kLampW, kLampH, [](cairo_t* cr) { Lamp(cr, "START VALVE", "OPEN"); }},
}};

// "EICASPartsAlt" holds only the low-fuel panel, amber, at the same rectangle.
const std::array<PaintedPart, 1> kAltParts = {{
    {engine::parts::FuelPanel, kPanelW, kPanelH, [](cairo_t* cr) { FuelPanel(cr, kAmber); }},
}};

// Keeps every part a little inside its rectangle: the renderer filters across a part's
// edge, and what lies beyond it must not bleed in.
constexpr double kMarginTexels = 3.5;

Surface Paint(std::span<const PaintedPart> parts, int size, const char* what) {
  Surface image = NewImage(size, size);
  Context c = NewContext(image.get());
  for (const PaintedPart& p : parts) {
    SubRect r = Rect(p);
    const double mu = kMarginTexels / size, mv = kMarginTexels / size;
    cairo_save(c.get());
    cairo_rectangle(c.get(), (r.u + mu) * size, (r.v + mv) * size, (r.w - 2 * mu) * size, (r.h - 2 * mv) * size);
    cairo_clip(c.get());
    BeginSubRect(c.get(), size, size, r);
    p.paint(c.get());
    cairo_restore(c.get());
    cairo_restore(c.get());
  }
  CheckStatus(c.get(), what);
  return image;
}

}  // namespace

void AddPartTextures(std::vector<EicasTexture>& out) {
  // The pages draw these by rectangle only: the placements are never used.
  out.push_back({"EICASParts", Paint(kParts, kPartsSize, "parts"), {}});
  out.push_back({"EICASPartsAlt", Paint(kAltParts, kPartsSize, "alternate parts"), {}});
}

}  // namespace art::eicas
