// The angle-of-attack dial at the upper right: a needle over an arc from -6 to 21 degrees,
// the flap reference mark, and the angle as a number.
//
// Computed, then painted: StepAoa moves the needle one frame, ComposeAoa turns it into
// sprites and the readout in pixels, DrawAngleOfAttackDial draws those.
#pragma once

#include <optional>
#include <vector>

#include "display/context.h"
#include "pfd/picture.h"
#include "pfd/texture_set.h"

namespace pfd {

// What the dial reads each frame, already made safe.
struct AoaInputs {
  double angleOfAttack = 0;  // radians
  double groundSpeed = 0;    // knots
  double flapsPosition = 0;  // 0 up .. 1 fully down
  int showFrameStats = 0, showNetStats = 0;
};
AoaInputs ReadAoaInputs();

// The angle shown, degrees: none below 80 kt on the ground speed (the vane is not to be
// trusted), and within the dial's -6..21.
double ShownAngleOfAttack(double radians, double groundSpeed);
// Where the needle points for that angle, degrees counter-clockwise from the right.
double AoaNeedleAngle(double shownDegrees);

struct AoaState {
  double needle = AoaNeedleAngle(0);  // at rest
};
void StepAoa(AoaState& s, const AoaInputs& in, int framesPerSecond);

struct AoaPicture {
  bool shown = false;           // not while the frame or network counters stand there
  std::vector<Sprite> sprites;  // dial, flap mark (when shown), needle
  std::optional<Sprite> flapMark;
  Text readout;
};
// `flightPhase` is the speed tape's: the flap mark is for the approach, not the climb.
AoaPicture ComposeAoa(const AoaState& s, const AoaInputs& in, int flightPhase, const PfdTextures& t, float width,
                      float height);

void DrawAngleOfAttackDial(display::WindowRecord& w, AoaState& s, const PfdTextures& t, const AoaInputs& in,
                           int flightPhase, int framesPerSecond);

}  // namespace pfd
