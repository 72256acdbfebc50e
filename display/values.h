// What every display does with numbers from the network and with its frame rate.
#pragma once

#include <algorithm>
#include <cmath>

namespace display {

// A value from the network, finite and within -limit..limit; anything else is 0.
inline double Sane(double value, double limit) {
  if (!std::isfinite(value)) return 0.0;
  return std::clamp(value, -limit, limit);
}

// How far a smoothed value moves towards its target in one frame at this many frames a
// second: k / (frames + 1), and never past the target, whatever the rate (a rate that is
// negative or not a number counts as 0).
inline double SmoothingGain(double k, double framesPerSecond) {
  const double f = framesPerSecond > 0 ? framesPerSecond : 0.0;
  return std::min(1.0, k / (f + 1.0));
}

}  // namespace display
