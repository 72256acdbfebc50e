// Degrees as the display shows them: the pages and the radio logic wrap their angles and
// texts the same way.
#pragma once

#include <cmath>

#include "common/navmath.h"

namespace navigation {

// Degrees wrapped into 0..360 (360 itself as 0); 0 for a value that is no number.
inline double Wrap360(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? (d + 360.0 < 360.0 ? d + 360.0 : 0.0) : d;
}

// A true bearing as a page draws it: unchanged on a north-up page, else relative to the
// heading and less the magnetic variation; 0..360.
inline double PageBearing(double trueBearing, bool northUp, double heading, double variation) {
  return northUp ? Wrap360(trueBearing) : Wrap360(common::CalcAngle(heading, trueBearing) - variation);
}

// The point `pixels` from (x, y) along a page bearing (degrees clockwise from up, y up).
struct PagePoint {
  float x, y;
};
inline PagePoint AlongPageBearing(float x, float y, double degrees, float pixels) {
  const float r = float(degrees) * 3.14159265f / 180.0f;
  return {x + std::sin(r) * pixels, y + std::cos(r) * pixels};
}

}  // namespace navigation
