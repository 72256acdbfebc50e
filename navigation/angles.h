// Degrees as the display shows them: the pages and the radio logic wrap their angles and
// texts the same way.
#pragma once

#include <cmath>

namespace navigation {

// Degrees wrapped into 0..360 (360 itself as 0); 0 for a value that is no number.
inline double Wrap360(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? (d + 360.0 < 360.0 ? d + 360.0 : 0.0) : d;
}

}  // namespace navigation
