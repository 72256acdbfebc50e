// The localizer and glideslope scales.
#include "pfd/deviation.h"

#include <algorithm>
#include <cmath>

#include "common/catalogue.h"
#include "common/registry.h"

namespace pfd {

namespace {

// A needle's full throw: the sender pins its deviations here.
constexpr double kNeedleLimit = 127;
// Bound on the radio altitude handed to Sane, the same bound the annunciator uses for its heights.
constexpr double kHeightLimit = 100000;
// Needle units per dot, and the dot is what the pointers are kept in. The localizer's divisor is
// negative, so the sign flips: a NAV1 needle of -100 gives L = 2 dots, and 25 gives -0.5.
constexpr double kPerDotAcross = -50, kPerDotUpDown = 55;
// The glideslope pointer moves a fixed fifth of the way each frame whatever the frame rate, unlike
// the localizer's SmoothingGain. From 0 towards a target of 1 it reads 0.2, then 0.36.
constexpr double kGlideslopeGain = 0.2;

// Localizer scale: x0 .. x0 + 0.42 w at 0.265 h. Glideslope scale: y0 .. y0 + 0.43 h at 0.695 w.
constexpr float kLocLeft = 0.255f, kLocWidth = 0.42f, kLocY = 0.265f;
constexpr float kGsBottom = 0.305f, kGsHeight = 0.43f, kGsX = 0.695f, kGsPointerX = 0.697f;

// A rectangle of the parts texture in the order Sprite takes it: u and its width, then v and its
// height.
struct Rect {
  float u, w, v, h;
};
constexpr Rect kDot{0.889f, 0.047f, 0.77f, 0.06f};
constexpr Rect kHalfDotMark{0.625f, 0.047f, 0.473f, 0.06f};
constexpr Rect kLocCentre{0.635f, 0.03f, 0.21f, 0.074f};
constexpr Rect kGsCentre{0.623f, 0.057f, 0.31f, 0.028f};
constexpr Rect kPointer{0.623f, 0.057f, 0.113f, 0.074f};

// Callers pass sizes and positions already multiplied by the drawing width and height, so the
// sprite is in pixels.
Sprite Part(int texture, Rect r, float sizeX, float sizeY, float x, float y) {
  return {texture, r.u, r.w, r.v, r.h, sizeX, sizeY, x, y};
}

}  // namespace

// The four validity words are kept as read. Each deviation and the radio altitude goes through
// Sane with its own limit.
DeviationInputs ReadDeviationInputs() {
  using namespace common;
  DeviationInputs in;
  in.nav1LocalizerValid = GetCRi(VarNav1LocalizerValid);
  in.nav2LocalizerValid = GetCRi(VarNav2LocalizerValid);
  in.nav1GlideslopeValid = GetCRi(VarNav1GlideslopeValid);
  in.nav2GlideslopeValid = GetCRi(VarNav2GlideslopeValid);
  in.nav1Localizer = Sane(GetCRd(VarNav1LocalizerDeviation), kNeedleLimit);
  in.nav2Localizer = Sane(GetCRd(VarNav2LocalizerDeviation), kNeedleLimit);
  in.nav1Glideslope = Sane(GetCRd(VarNav1GlideslopeDeviation), kNeedleLimit);
  in.nav2Glideslope = Sane(GetCRd(VarNav2GlideslopeDeviation), kNeedleLimit);
  in.radioAltitude = Sane(GetCRd(VarRadioAltitude), kHeightLimit);
  return in;
}

// Any nonzero word counts as valid. NAV1 wins when both receivers have the beam.
int ScaleReceiver(int nav1Valid, int nav2Valid) { return nav1Valid != 0 ? 1 : nav2Valid != 0 ? 2 : 0; }

// This takes the smoothed pointer L, not the raw needle. At 150 ft the scale is expanded whatever
// L is. At 500 ft, L = 0.6 is expanded and L = 0.7 is not.
bool ExpandedLocalizerScale(double radioAltitude, double localizerDots) {
  return radioAltitude < 200 || std::abs(localizerDots) <= 0.625;
}

// A scale whose receivers both lose the beam leaves its pointer where it was and only clears the
// flag, so the pointer starts from its old value when the beam returns.
void StepDeviation(DeviationState& s, const DeviationInputs& in, int framesPerSecond, IlsFlags& flags) {
  const int loc = ScaleReceiver(in.nav1LocalizerValid, in.nav2LocalizerValid);
  flags.localizerValid = loc != 0;
  if (loc != 0) {
    const double target = Sane(loc == 1 ? in.nav1Localizer : in.nav2Localizer, kNeedleLimit) / kPerDotAcross;
    s.localizer += SmoothingGain(1.0, framesPerSecond) * (target - s.localizer);
  }
  const int gs = ScaleReceiver(in.nav1GlideslopeValid, in.nav2GlideslopeValid);
  flags.glideslopeValid = gs != 0;
  if (gs != 0) {
    const double target = Sane(gs == 1 ? in.nav1Glideslope : in.nav2Glideslope, kNeedleLimit) / kPerDotUpDown;
    s.glideslope += kGlideslopeGain * (target - s.glideslope);
  }
}

// In the normal scale, dots i = 0, 1, 3 and 4 sit at 0.042, 0.126, 0.294 and 0.378 w from x0. i =
// 2 would fall at 0.21 w, where the centre line (span / 2) goes.
DeviationPicture ComposeDeviation(const DeviationState& s, const DeviationInputs& in, const IlsFlags& flags,
                                  const PfdTextures& t, float w, float h) {
  DeviationPicture pic;
  const float dotW = 0.025f * w, dotH = 0.025f * h;
  if (flags.localizerValid) {
    pic.localizer = true;
    const double L = s.localizer;
    const float x0 = kLocLeft * w, span = kLocWidth * w, y = kLocY * h;
    pic.expanded = ExpandedLocalizerScale(in.radioAltitude, L);
    if (pic.expanded) {
      for (const float x : {0.105f, 0.315f})
        pic.sprites.push_back(Part(t.parts, kHalfDotMark, dotW, dotH, x0 + x * w, y));
    } else {
      for (const int i : {0, 1, 3, 4})
        pic.sprites.push_back(Part(t.parts, kDot, dotW, dotH, x0 + (0.042f + i * 0.084f) * w, y));
    }
    pic.sprites.push_back(Part(t.parts, kLocCentre, 0.01f * w, dotH, x0 + span / 2, y));
    // The fraction of the span is `at`. Expanded: L is clamped to ±1 and (1 - L) / 2 puts L = 1 at
    // the left end and 0 at the middle. Normal: (2.5 - L) / 5 puts ±2.5 dots at the ends and is
    // not clamped.
    const double at = pic.expanded ? (1 - std::clamp(L, -1.0, 1.0)) * 0.5 : (2.5 - L) / 5;
    pic.sprites.push_back(Part(t.parts, kPointer, 0.035f * w, dotH, float(x0 + at * span), y));
  }
  if (flags.glideslopeValid) {
    pic.glideslope = true;
    const float y0 = kGsBottom * h, x = kGsX * w;
    // The glideslope dots run the same way down from y0 in steps of 0.086 h. The centre mark at i
    // = 2 is 0.215 h, half of kGsHeight. The pointer reaches y0 at G = 2.5 and y0 + 0.43 h at G =
    // -2.5.
    for (const int i : {0, 1, 3, 4})
      pic.sprites.push_back(Part(t.parts, kDot, dotW, dotH, x, y0 + (0.043f + i * 0.086f) * h));
    pic.sprites.push_back(Part(t.parts, kGsCentre, dotW, 0.01f * h, x, y0 + (0.043f + 2 * 0.086f) * h));
    pic.sprites.push_back(Part(t.parts, kPointer, dotW, 0.035f * h, kGsPointerX * w,
                               float(y0 + (2.5 - s.glideslope) / 5 * kGsHeight * h)));
  }
  return pic;
}

void DrawDeviationScales(display::WindowRecord& w, DeviationState& s, const PfdTextures& t, const DeviationInputs& in,
                         int framesPerSecond, IlsFlags& flags) {
  // The step runs first, so the flags and the picture both reflect this frame's pointers. The
  // flags are written even when neither scale is drawn.
  StepDeviation(s, in, framesPerSecond, flags);
  const DeviationPicture pic = ComposeDeviation(s, in, flags, t, float(w.drawWidth), float(w.drawHeight));
  for (const Sprite& sprite : pic.sprites) DrawSprite(w, sprite);
}

}  // namespace pfd
