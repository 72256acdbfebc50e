// The attitude: horizon, pitch ladder, the backing that hides the ladder round the bank
// scale, the bank scale, the window's corners and mask, and the aircraft symbol image.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/art/pfd_layout.h"

namespace art::pfd {

namespace {

constexpr int kBallPixels = 1024;
const Rgb kSkyHigh{30, 120, 210}, kSkyLow{60, 140, 220};
const Rgb kGroundHigh{140, 90, 40}, kGroundLow{122, 74, 30};

void AddStopRgb(cairo_pattern_t* p, double offset, Rgb c) {
  cairo_pattern_add_color_stop_rgb(p, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Sky over ground, the horizon line through the centre; opaque everywhere, so the
// program's blend sets the destination alpha the ladder is later added through.
Surface PaintHorizon() {
  Canvas c = LocalCanvas(kBallPixels, kBallPixels, kBallSize, kBallSize);
  cairo_t* cr = c.cr();
  const double half = kBallSize / 2;
  Pattern sky = Linear(0, 0, 0, 0.45);
  AddStopRgb(sky.get(), 0, kSkyLow);
  AddStopRgb(sky.get(), 1, kSkyHigh);
  cairo_rectangle(cr, -half, 0, kBallSize, half);
  cairo_set_source(cr, sky.get());
  cairo_fill(cr);
  Pattern ground = Linear(0, 0, 0, -0.45);
  AddStopRgb(ground.get(), 0, kGroundHigh);
  AddStopRgb(ground.get(), 1, kGroundLow);
  cairo_rectangle(cr, -half, -half, kBallSize, half);
  cairo_set_source(cr, ground.get());
  cairo_fill(cr);
  SetColour(cr, kWhite);
  Stroke(cr, -half, 0, half, 0, 0.0034);
  CheckStatus(cr, "horizon");
  return std::move(c.image);
}

// White lines every 2.5 degrees (long ones with their numbers every 10) on black: the
// program adds this image's colour where the horizon left alpha, so nothing but the
// lines may have colour.
Surface PaintLadder() {
  Canvas c = LocalCanvas(kBallPixels, kBallPixels, kBallSize, kBallSize);
  cairo_t* cr = c.cr();
  const FontFace font = B612(true);
  SetColour(cr, kWhite);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int quarter = -32; quarter <= 32; ++quarter) {  // 80 degrees either way
    if (quarter == 0) continue;
    const double pitch = quarter * 2.5, y = pitch * kPitchUnit;
    const bool ten = quarter % 4 == 0, five = quarter % 2 == 0;
    const double half = ten ? 0.06 : five ? 0.03 : 0.015;
    Stroke(cr, -half, y, half, y, 0.0028);
    if (!ten) continue;
    const std::string number = std::to_string(std::abs(int(pitch)));
    for (double side : {-1.0, 1.0}) Label(cr, font.get(), number, side * (half + 0.022), y, 0.0145);
  }
  CheckStatus(cr, "ladder");
  return std::move(c.image);
}

// Opaque (it takes the alpha away) everywhere but the window in which the ladder shows; it
// reaches down to the bottom of the attitude window.
Surface PaintBankBack(Placement place) {
  Canvas c = WindowCanvas(1536, int(std::lround(1536 * place.height / place.width)), place);
  cairo_t* cr = c.cr();
  SetGrey(cr, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  Circle(cr, kCentreX, kCentreY, kLadderRadius);
  cairo_clip(cr);
  RoundedRect(cr, kCentreX - kLadderHalfWidth, kCentreY - kLadderHalfHeight, 2 * kLadderHalfWidth,
              2 * kLadderHalfHeight, 0.008);
  cairo_fill(cr);
  cairo_reset_clip(cr);
  CheckStatus(cr, "bank backing");
  return std::move(c.image);
}

// The fixed scale the pointer turns under: an arc 0.215 about the horizon centre from 60
// degrees left to 60 right, ticks outwards at 10, 20, 30, 45 and 60, and the zero index.
Surface PaintBankScale(Placement place) {
  Canvas c = WindowCanvas(1024, int(std::lround(1024 * place.height / place.width)), place);
  cairo_t* cr = c.cr();
  SetColour(cr, kWhite);
  constexpr double kLine = 0.0032;
  cairo_new_sub_path(cr);
  cairo_arc(cr, kCentreX, kCentreY, kArcRadius, 30 * kPi / 180, 150 * kPi / 180);
  cairo_set_line_width(cr, kLine);
  cairo_stroke(cr);
  const struct { double degrees, length; } ticks[] = {{10, 0.014}, {20, 0.014}, {30, 0.03}, {45, 0.014}, {60, 0.02}};
  for (const auto& t : ticks)
    for (double side : {-1.0, 1.0}) {
      const double a = side * t.degrees * kPi / 180, s = std::sin(a), co = std::cos(a);
      const double r0 = kArcRadius - kLine / 2, r1 = kArcRadius + t.length;
      Stroke(cr, kCentreX + r0 * s, kCentreY + r0 * co, kCentreX + r1 * s, kCentreY + r1 * co, kLine);
    }
  // Kept clear of the attitude window's top edge.
  const double apex = kCentreY + kArcRadius + 0.0015, base = apex + 0.011;
  cairo_move_to(cr, kCentreX, apex);
  cairo_line_to(cr, kCentreX + 0.0095, base);
  cairo_line_to(cr, kCentreX - 0.0095, base);
  cairo_close_path(cr);
  cairo_fill(cr);
  CheckStatus(cr, "bank scale");
  return std::move(c.image);
}

Placement AttitudeWindow() {
  return {(kAttLeft + kAttRight) / 2, (kAttBottom + kAttTop) / 2, kAttRight - kAttLeft, kAttTop - kAttBottom};
}

// Black in the four corners of the attitude window, which the mask leaves square.
Surface PaintCorners() {
  const Placement w = AttitudeWindow();
  Canvas c = WindowCanvas(1024, int(std::lround(1024 * w.height / w.width)), w);
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, kAttLeft - 0.01, kAttBottom - 0.01, w.width + 0.02, w.height + 0.02);
  RoundedRect(cr, kAttLeft, kAttBottom, w.width, w.height, kAttCorner);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  SetGrey(cr, 0);
  cairo_fill(cr);
  CheckStatus(cr, "attitude corners");
  return std::move(c.image);
}

// The symbol's image also holds the white box the program puts round a changed status
// word or annunciator column.
constexpr SubRect kSymbolPart{0.21, 0.58, 0.43, 0.16, kSymbolW, kSymbolH};
constexpr SubRect kHighlightPart{0.33, 0.34, 0.69, 0.23, 0.21, 0.045};

// Two L-shaped wings and the centre square, yellow edged in black, drawn about the
// symbol's quad centre (the horizon centre is 0.005 above it).
void PaintSymbol(cairo_t* cr) {
  const double cy = kCentreY - kSymbolY;
  const auto shapes = [&](cairo_t* c) {
    for (double side : {-1.0, 1.0}) {
      cairo_move_to(c, side * 0.15, cy + 0.006);
      cairo_line_to(c, side * 0.055, cy + 0.006);
      cairo_line_to(c, side * 0.055, cy - 0.03);
      cairo_line_to(c, side * 0.067, cy - 0.03);
      cairo_line_to(c, side * 0.067, cy - 0.006);
      cairo_line_to(c, side * 0.15, cy - 0.006);
      cairo_close_path(c);
    }
    cairo_rectangle(c, -0.0065, cy - 0.0065, 0.013, 0.013);
  };
  shapes(cr);
  SetGrey(cr, 0);
  cairo_set_line_width(cr, 0.005);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
  shapes(cr);
  SetColour(cr, kYellow);
  cairo_fill(cr);
}

Surface PaintHorizRef() {
  constexpr int kSize = 1024;
  Surface image = NewImage(kSize, kSize);
  Context c = NewContext(image.get());
  cairo_t* cr = c.get();
  BeginSubRect(cr, kSize, kSize, kSymbolPart);
  PaintSymbol(cr);
  cairo_restore(cr);
  BeginSubRect(cr, kSize, kSize, kHighlightPart);
  // The same box rings the status word here and, drawn 0.881 times as wide and 0.889
  // times as tall, a column of the mode annunciator (its centres 0.298, 0.465 and 0.629
  // w, 0.913 h). Sized and set off centre so that it holds the widest word of either
  // ("LAND 3"; "ROLLOUT", "VNAV PTH") with the roll and pitch boxes meeting at the
  // annunciator's separator, and its lower line stays above the attitude window.
  constexpr double kLine = 0.0026;
  constexpr double w = 0.1925, h = 0.032, dx = -0.00425, dy = 0.0012;
  cairo_rectangle(cr, dx - w / 2, dy - h / 2, w, h);
  SetColour(cr, kWhite);
  cairo_set_line_width(cr, kLine);
  cairo_stroke(cr);
  cairo_restore(cr);
  CheckStatus(cr, "aircraft symbol");
  return image;
}

}  // namespace

void AddAttitudeTextures(std::vector<PfdTexture>& out) {
  const Placement ball{kCentreX - kHorizonShift, kCentreY, kBallSize, kBallSize};
  out.push_back({"Horizon", PaintHorizon(), ball});
  out.push_back({"HorizonText", PaintLadder(), ball, true});
  out.push_back({"HorizonStencil", SolidMask(), AttitudeWindow()});
  out.push_back({"HorizonCorners", PaintCorners(), AttitudeWindow()});
  // Far larger than the attitude window: the standby's large attitude draws the ladder
  // twice its size but this only 1.5 times, and the ladder must not show beyond it.
  const Placement back{kCentreX, kBankBackY, 1.4, 2 * (kBankBackY + 0.45)};
  out.push_back({"BankBack", PaintBankBack(back), back});
  const Placement scale{kCentreX, kBankScaleY, 0.46, 0.2875};
  out.push_back({"BankScale", PaintBankScale(scale), scale});
  out.push_back({"HorizRef", PaintHorizRef(), {kCentreX, kSymbolY, kSymbolW, kSymbolH}});
}

}  // namespace art::pfd
