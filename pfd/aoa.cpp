// The angle-of-attack dial.
#include "pfd/aoa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/text.h"
#include "pfd/attitude.h"
#include "pfd/speed.h"

namespace pfd {

namespace {

constexpr double kDegreesPerRadian = 57.324840764331206;
constexpr double kSpeedLimit = 2000, kAngleLimit = 10;  // radians: far past any flight
constexpr double kMinSpeed = 80, kFlapMarkSpeed = 50, kFlapMarkFlaps = 0.499;

// A sprite moved `out` pixels along x from (cx, cy), then turned by `degrees` about it.
Sprite Spoke(Sprite s, double out, double degrees, double cx, double cy) {
  const double a = degrees * std::numbers::pi / 180;
  s.x = float(cx + out * std::cos(a));
  s.y = float(cy + out * std::sin(a));
  s.degrees = float(degrees);
  return s;
}

}  // namespace

AoaInputs ReadAoaInputs() {
  using namespace common;
  AoaInputs in;
  in.angleOfAttack = Sane(GetCRd(VarAngleOfAttack), kAngleLimit);
  in.groundSpeed = Sane(GetCRd(VarGroundSpeed), kSpeedLimit);
  in.flapsPosition = Sane(GetCRd(VarFlapsPosition), 1.0);
  in.showFrameStats = GetCRi(VarShowFrameStats);
  in.showNetStats = GetCRi(VarShowNetStats);
  return in;
}

double ShownAngleOfAttack(double radians, double groundSpeed) {
  // The negated test also yields 0 when the ground speed is NaN, because every comparison with NaN
  // is false.
  if (!(groundSpeed >= kMinSpeed)) return 0.0;
  // + 0.0: a minus zero would print as "-0.0".
  return std::clamp(Sane(radians, kAngleLimit) * kDegreesPerRadian, -6.0, 21.0) + 0.0;
}

// Maps the dial's range onto the needle's angle: -6 gives -99, 0 gives -45 and 21 gives 144, so
// the arc spans 243 degrees.
double AoaNeedleAngle(double shownDegrees) { return 9 * shownDegrees - 45; }

void StepAoa(AoaState& s, const AoaInputs& in, int framesPerSecond) {
  const double target = AoaNeedleAngle(ShownAngleOfAttack(in.angleOfAttack, in.groundSpeed));
  // The needle eases towards its target rather than jumping; the text readout in ComposeAoa uses
  // the unsmoothed angle instead.
  s.needle += SmoothingGain(1.0, framesPerSecond) * (target - s.needle);
}

AoaPicture ComposeAoa(const AoaState& s, const AoaInputs& in, int flightPhase, const PfdTextures& t, float w, float h) {
  AoaPicture pic;
  // With either counter on, the dial is left out entirely, and the picture comes back empty and
  // not shown.
  if (in.showFrameStats != 0 || in.showNetStats != 0) return pic;
  pic.shown = true;
  pic.sprites.push_back({t.parts, 0.05f, 0.14f, 0.145f, 0.187f, 0.09f * w, 0.09f * h, 0.62f * w, 0.81f * h});
  const double flaps = in.flapsPosition;
  // The mark's angle is 70 times flaps minus 30: flaps at 0.5 put it at 5 degrees, and fully down
  // puts it at 40.
  if (flightPhase != kAscending && flaps >= kFlapMarkFlaps && in.groundSpeed >= kFlapMarkSpeed) {
    pic.flapMark = Spoke({t.parts, 0.18f, 0.015f, 0.44f, 0.065f, 0.015f * w, 0.04f * h}, 0.045 * w, 70 * flaps - 30,
                         0.62 * w, 0.804 * h);
    // Sprites are drawn in vector order, so the mark goes over the dial and the needle, pushed
    // last, goes over both.
    pic.sprites.push_back(*pic.flapMark);
  }
  pic.sprites.push_back(Spoke({t.parts, 0.08f, 0.075f, 0.47f, 0.011f, 0.034f * w, 0.007f * h}, 0.021 * w, s.needle,
                              0.621 * w, 0.805 * h));
  char text[32];
  // For example, 3.14 degrees prints as " 3.1".
  std::snprintf(text, sizeof text, "%4.1f", ShownAngleOfAttack(in.angleOfAttack, in.groundSpeed));
  pic.readout = {text, 0.02f, 0.606f * w, 0.805f * h, -display::kWhite};
  return pic;
}

void DrawAngleOfAttackDial(display::WindowRecord& w, AoaState& s, const PfdTextures& t, const AoaInputs& in,
                           int flightPhase, int framesPerSecond) {
  // The step runs even while the dial is hidden, so the needle is already in place when the
  // counters go off.
  StepAoa(s, in, framesPerSecond);
  const AoaPicture pic = ComposeAoa(s, in, flightPhase, t, float(w.drawWidth), float(w.drawHeight));
  if (!pic.shown) return;
  for (const Sprite& sprite : pic.sprites) DrawSprite(w, sprite);
  DrawText(w, pic.readout);
}

}  // namespace pfd
