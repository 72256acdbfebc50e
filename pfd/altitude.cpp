// The altitude tape, baro setting and vertical speed indicator.
#include "pfd/altitude.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/attitude.h"

namespace pfd {

namespace {

using namespace display;

// Limits of what the network may tell us, well past anything a flight shows.
constexpr double kHeightLimit = 100000.0;       // ft
constexpr double kVerticalSpeedLimit = 1000.0;  // ft/s
constexpr double kAltimeterLimit = 100.0;       // inHg

constexpr double kFeetPerRowStep = 0.0008;  // of the height per foot
constexpr double kRowStep = 0.08;           // 100 ft
constexpr double kFirstRowY = 0.11;
constexpr double kWindowBottom = 0.12, kWindowTop = 0.87;  // where labels and bars may show
// The labels stand right-aligned at 0.831 w, the larger thousands 0.054 w further left:
// two thousands digits then keep clear of the tape's ticks, which the pack stops short of
// them, and the hundreds stay inside the tape.
constexpr float kLabelRight = 0.831f, kThousandsLeft = 0.054f;
// The drum shows the last two digits every 20 ft; the box reads the value nearest its
// centre, so the hundreds and thousands turn where the drum is halfway from 80 to 00.
constexpr double kDrumStepFeet = 20;
constexpr double kNeedleTop = 600, kNeedleBottom = -599;
constexpr double kSelectedVsLimit = 6000;  // ft/min
constexpr double kHpaPerInHg = 33.8639;

struct Rect {
  float u, w, v, h;
};
constexpr Rect kBar{0.34f, 0.12f, 0.06f, 0.038f};
constexpr Rect kGround{0.2f, 0.162f, 0.64f, 0.071f};
constexpr Rect kGroundMarkA{0.407f, 0.162f, 0.64f, 0.071f};
constexpr Rect kGroundMarkB{0.388f, 0.162f, 0.64f, 0.071f};
constexpr Rect kBug{0.84f, 0.12f, 0.2f, 0.2f};
constexpr Rect kMinimumsPointer{0.105f, 0.08f, 0.035f, 0.085f};
constexpr Rect kMinimumsLine{0.3f, 0.08f, 0.009f, 0.038f};
constexpr Rect kVsiScale{0.44f, 0.12f, 0.19f, 0.62f};
constexpr Rect kNeedle{0.225f, 0.1f, 0.145f, 0.01f};
constexpr Rect kFiller{0.6f, 0.055f, 0.4f, 0.071f};

std::string FormatInt(const char* format, long a) {
  char text[32];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// A sprite of size (sx, sy) pixels turned by `degrees` about its centre and put at (x, y).
void Place(int ctx, int texture, float sx, float sy, float degrees, float x, float y) {
  LoadIdentity();
  Scale(sx, sy, 1);
  if (degrees != 0.0f) RotateZ(degrees * std::numbers::pi_v<float> / 180.0f);
  Translate(x, y, 1);
  DrawTextureSprite(ctx, texture);
}

// A rectangle of "PFDParts" of size (sw, sh) centred at (x, y), all fractions of the window.
void PlacePart(const WindowRecord& w, int texture, Rect r, float sw, float sh, float x, float y, float degrees = 0) {
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  SetTextureRect(w.contextIndex, texture, r.u, r.w, r.v, r.h);
  Place(w.contextIndex, texture, sw * fw, sh * fh, degrees, x * fw, y * fh);
}

// A pack texture at its placement moved by (dx, dy) pixels.
void PlaceMoved(const WindowRecord& w, int texture, float dx, float dy) {
  const TextureRecord* rec = GetTextureRecord(w.contextIndex, texture);
  if (!rec) return;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  SetTextureRect(w.contextIndex, texture, 0, 1, 0, 1);
  Place(w.contextIndex, texture, fw * rec->sizeX, fh * rec->sizeY, 0, fw * rec->translateX + dx,
        fh * rec->translateY + dy);
}

}  // namespace

// clang-format off
const std::array<VsiRow, 13> kVsiRows = {{
    {600, 0.92, 0.66, -67, 0.277},
    {400, 0.925, 0.637, -63, 0.3},
    {200, 0.93, 0.618, -58, 0.324},
    {150, 0.94, 0.587, -45, 0.362},
    {100, 0.945, 0.557, -33, 0.4},
    {50, 0.955, 0.535, -16, 0.44},
    {0, 0.96, 0.511, 0, 0.478},
    {-50, 0.955, 0.487, 16, 0.516},
    {-100, 0.945, 0.465, 33, 0.556},
    {-150, 0.94, 0.435, 45, 0.594},
    {-200, 0.93, 0.404, 58, 0.632},
    {-400, 0.925, 0.385, 63, 0.656},
    {-600, 0.92, 0.362, 67, 0.679},
}};
// clang-format on

int VsiSegment(double value) {
  for (int d = 0; d < 11; ++d)
    if (value >= kVsiRows[std::size_t(d) + 1].breakpoint) return d;
  return 11;
}

VsiRow InterpolateVsi(double value) {
  const std::size_t d = std::size_t(VsiSegment(value));
  const VsiRow &hi = kVsiRows[d], &lo = kVsiRows[d + 1];
  const double t = (value - lo.breakpoint) / (hi.breakpoint - lo.breakpoint);
  const auto mix = [t](double a, double b) { return a + t * (b - a); };
  return {value, mix(lo.x, hi.x), mix(lo.y, hi.y), mix(lo.degrees, hi.degrees), mix(lo.markerY, hi.markerY)};
}

VsReadout VerticalSpeedReadout(double needle) {
  // The filter approaches its target from one side: 400 ft/min reached within a
  // millionth of a foot counts as 400.
  constexpr double kSlack = 1e-6;
  const double fpm = needle * 10;
  if (std::abs(fpm) < 400 - kSlack) return {};
  const long tens = long(std::floor(std::abs(fpm) / 10 + kSlack)) * 10;
  return {FormatInt("%ld", tens), fpm > 0 ? 0.74 : 0.277};
}

AltitudeLabel LabelOfRow(long row) {
  if (row < 0) return {FormatInt(" %3ld", row), ""};
  if (row % 200 != 0 || row > 99900) return {};
  if (row < 1000) return {FormatInt("%5ld", row), ""};
  return {FormatInt("  %03ld", row % 1000), FormatInt("%2ld", row / 1000)};
}

BaroText BaroSetting(double inchesOfMercury, bool hectopascals) {
  const double inHg = Sane(inchesOfMercury, kAltimeterLimit);
  if (hectopascals) return {FormatInt("%4ld MB", std::lround(inHg * kHpaPerInHg)), 0.9};
  char text[32];
  std::snprintf(text, sizeof text, "%5.2f", inHg);
  return {text, 0.82};
}

AltitudeInputs ReadAltitudeInputs(const Side& side) {
  using namespace common;
  AltitudeInputs in;
  in.altitude = Sane(GetCRd(VarAltitude), kHeightLimit);
  in.mcpAltitude = Sane(GetCRd(VarMcpAltitude), kHeightLimit);
  in.heightAboveGround = Sane(GetCRd(VarHeightAboveGround), kHeightLimit);
  in.radioAltitude = Sane(GetCRd(VarRadioAltitude), kHeightLimit);
  in.altimeterInHg = Sane(GetCRd(VarAltimeterSetting), kAltimeterLimit);
  in.verticalSpeed = Sane(GetCRd(VarVerticalSpeed), kVerticalSpeedLimit);
  in.mcpVerticalSpeed = GetCRi(VarMcpVerticalSpeed);
  in.minimums = std::clamp(GetCRi(VarMinimums), -int(kHeightLimit), int(kHeightLimit));
  in.hectopascals = (GetCRi(VarBaroHpaBits) & BaroMask(side)) != 0;
  return in;
}

double StepAltitudeTape(AltitudeState& s, double altitude, int framesPerSecond) {
  s.tape = std::max(0.0, s.tape + SmoothingGain(1.0, framesPerSecond) * (altitude - s.tape));
  return s.tape;
}

std::array<TapeRow, 11> AltitudeRows(double A, const AltitudeRowGeometry& g) {
  const double hundreds = 100 * std::floor(A / 100);
  const double rolled = (A - hundreds) / 100 * g.step;
  std::array<TapeRow, 11> rows;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    TapeRow& r = rows[j];
    r.value = long(hundreds) - 500 + 100 * long(j);
    r.y = g.first + g.step * double(j) - rolled;
    r.shown = r.y > g.bottom && r.y < g.top;
    if (!r.shown) continue;
    r.bars = r.value > 0 && r.value % 1000 == 0;
    r.label = LabelOfRow(r.value);
  }
  return rows;
}

AltitudeFrame ComputeAltitude(AltitudeState& s, const AltitudeInputs& in, int framesPerSecond) {
  const double gain = SmoothingGain(1.0, framesPerSecond);
  AltitudeFrame f;

  // Tape, rows, labels and bars: the altitude itself on the fifth row, at 0.51.
  const double A = StepAltitudeTape(s, in.altitude, framesPerSecond);
  f.tapeFeet = A - 100 * std::floor(A / 100);
  f.rows = AltitudeRows(A, {kFirstRowY, kRowStep, kWindowBottom, kWindowTop});

  // Ground marker, filtered only while it shows.
  f.ground = in.radioAltitude <= 1500;
  if (f.ground) {
    s.radio += gain * (in.radioAltitude - s.radio);
    f.groundDown = s.radio * kFeetPerRowStep;
  }

  // Selected-altitude bug: parked at an end of the tape, or easing towards its place.
  if (in.mcpAltitude - A > 420) {
    s.bugY = 0.861;
  } else if (A - in.mcpAltitude > 410) {
    s.bugY = 0.18;
  } else {
    s.bugY += (0.18 + (in.mcpAltitude - (A - 410)) / 850 * 0.681 - s.bugY) / 10;
  }
  f.bugY = s.bugY;

  // Minimums marker.
  const double aboveMinimums = in.heightAboveGround - in.minimums;
  s.minimums += gain * (aboveMinimums - s.minimums);
  f.minimums = std::abs(aboveMinimums) <= 460;
  f.minimumsY = 0.514 - s.minimums * kFeetPerRowStep;

  // Needle, marker and readout.
  s.needle += gain * (in.verticalSpeed * 6 - s.needle);
  f.needle = InterpolateVsi(std::clamp(s.needle, kNeedleBottom, kNeedleTop));
  const double selected = std::clamp(in.mcpVerticalSpeed, -kSelectedVsLimit, kSelectedVsLimit);
  // The marker's gain of 2 overshoots below one frame a second; capped it cannot.
  s.selectedVs += SmoothingGain(2.0, framesPerSecond) * (selected - s.selectedVs);
  f.markerY = InterpolateVsi(5 - s.selectedVs / 10).markerY;

  for (const TapeRow& r : f.rows) {
    if (!r.shown) continue;
    if (!r.label.hundreds.empty()) f.labels.push_back({r.label.hundreds, 0.023f, kLabelRight, float(r.y), -kWhite});
    if (!r.label.thousands.empty())
      f.labels.push_back({r.label.thousands, 0.028f, kLabelRight - kThousandsLeft, float(r.y), -kWhite});
  }

  auto& texts = f.texts;

  // The readout in the box, the altitude the drum beside it shows; the filler stands where
  // a ten-thousands digit would.
  const long shown = long(A + kDrumStepFeet / 2);
  texts.push_back({FormatInt("%1ld", (shown / 100) % 10), 0.024f, 0.817f, 0.507f, kWhite});
  texts.push_back({FormatInt("%2ld", shown / 1000), 0.035f, 0.797f, 0.51f, kWhite});
  f.filler = shown < 10000;

  texts.push_back({"=", 0.023f, 0.89f, float(f.markerY + 0.037), -kMagenta});
  // The readout tells the vertical speed itself; only the needle stops at the scale's end.
  if (VsReadout r = VerticalSpeedReadout(s.needle); !r.text.empty())
    texts.push_back({r.text, 0.02f, 0.9f, float(r.y), kWhite});

  const long m = long(std::max(0.0, in.mcpAltitude) + 0.5);
  if (m < 1000) {
    texts.push_back({FormatInt("%ld", m), 0.029f, 0.825f, 0.87f, kMagenta});
  } else {
    const long thousands = m / 1000;
    const float left = thousands == 1 ? 0.063f : thousands == 7 ? 0.066f : 0.07f;
    texts.push_back({FormatInt("%03ld", m % 1000), 0.029f, 0.835f, 0.87f, -kMagenta});
    texts.push_back({FormatInt("%ld", thousands), 0.035f, 0.835f - left, 0.874f, -kMagenta});
  }

  const BaroText baro = BaroSetting(in.altimeterInHg, in.hectopascals);
  texts.push_back({baro.text, 0.029f, float(baro.x), 0.15f, kGreen});
  return f;
}

void DrawAltitude(WindowRecord& w, AltitudeState& s, const PfdTextures& t, const AltitudeInputs& in,
                  int framesPerSecond) {
  const AltitudeFrame f = ComputeAltitude(s, in, framesPerSecond);
  const int ctx = w.contextIndex;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);

  if (const TextureRecord* tape = GetTextureRecord(ctx, t.altitudeTape); tape && tape->sizeY > 0)
    PlaceMoved(w, t.altitudeTape, 0, 0.058f * fh - float(f.tapeFeet / 100) * fh * 0.072f / tape->sizeY);
  for (const TapeRow& r : f.rows) {
    if (!r.bars) continue;
    PlacePart(w, t.parts, kBar, 0.2f, 0.02f, 0.849f, float(r.y) - 0.02f);
    PlacePart(w, t.parts, kBar, 0.2f, 0.02f, 0.849f, float(r.y) + 0.016f);
  }
  // The labels go with the tape, under the boxes drawn later.
  for (const TextItem& i : f.labels) DrawString(w, i.text, i.scale, i.x * fw, i.y * fh, i.code);

  if (f.ground) {
    const float down = float(f.groundDown);
    PlacePart(w, t.parts, kGround, 0.139f, 0.06f, 0.77f, 0.485f - down);
    PlacePart(w, t.parts, kGroundMarkA, 0.139f, 0.06f, 0.715f, 0.71f - down);
    PlacePart(w, t.parts, kGroundMarkB, 0.139f, 0.06f, 0.715f, 1.11f - down);
  }
  PlacePart(w, t.parts, kBug, 0.14f, 0.14f, 0.729f, float(f.bugY));
  if (f.minimums) {
    PlacePart(w, t.parts, kMinimumsPointer, 0.023f, 0.035f, 0.714f, float(f.minimumsY));
    PlacePart(w, t.parts, kMinimumsLine, 0.115f, 0.015f, 0.78f, float(f.minimumsY));
  }

  for (int box : {t.blackBox3, t.blackBox4, t.altitudeBox}) PlaceMoved(w, box, -0.01f * fw, 0);
  PlacePart(w, t.vsiAndAnnunHalf, kVsiScale, 0.09f, 0.45f, 0.89f, 0.51f);

  BindTargetWithDepth(ctx);
  SelectDepthStencilState(ctx, 2, 7);
  PlacePart(w, t.parts, kNeedle, 0.13f, 0.007f, float(f.needle.x) - 0.01f, float(f.needle.y), float(f.needle.degrees));
  SelectDepthStencilState(ctx, 2, 6);
  const float roll = -float(f.tapeFeet) * fh * 0.00123f;
  PlaceMoved(w, t.altBoxNumbers, 0, roll);
  PlaceMoved(w, t.altBoxNumbers, 0.02f, roll + 0.02f);
  SelectDepthStencilState(ctx, 0, 0);
  BindTargetNoDepth(ctx);

  for (const TextItem& i : f.texts) DrawString(w, i.text, i.scale, i.x * fw, i.y * fh, i.code);
  if (f.filler)
    for (int k = 0; k < 2; ++k) PlacePart(w, t.parts, kFiller, 0.04f, 0.059f, 0.765f, 0.495f);
}

}  // namespace pfd
