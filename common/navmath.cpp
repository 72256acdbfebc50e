#include "common/navmath.h"

#include <atomic>
#include <cmath>

#include "common/log.h"

namespace common {

namespace {

// A NaN or an infinity would loop for ever in the normalisations or poison every later
// value; it is reported once per run and read as 0.
double Finite(double x, const char* caller) {
  if (std::isfinite(x)) return x;
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    WriteLogF("%s - Non-finite angle treated as 0 (further ones not logged)\n", caller);
  }
  return 0.0;
}

// Same result as taking off or adding 360 until the angle lies in 0..360 (a positive
// multiple of 360 ends at 360), without a loop that huge values would never finish.
double Wrap360(double a) {
  if (a > 360.0) {
    double r = std::fmod(a, 360.0);
    return r == 0.0 ? 360.0 : r;
  }
  if (a < 0.0) {
    double r = std::fmod(a, 360.0);
    return r < 0.0 ? r + 360.0 : 0.0;
  }
  return a;
}

}  // namespace

double NormalizeAngle(double a) { return Wrap360(Finite(a, "NormalizeAngle()")); }

double CalcBearing(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = DegToRad(Finite(lat1, "CalcBearing()"));
  const double p2 = DegToRad(Finite(lat2, "CalcBearing()"));
  const double dl = DegToRad(Finite(lon2, "CalcBearing()") - Finite(lon1, "CalcBearing()"));
  const double theta =
      std::atan2(std::sin(dl) * std::cos(p2), std::sin(p2) * std::cos(p1) - std::sin(p1) * std::cos(p2) * std::cos(dl));
  double deg = theta * 180.0 / NavPi;
  if (deg < 0.0) deg += 360.0;
  if (deg > 360.0) deg -= 360.0;
  return deg;
}

double CalcDistance(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = DegToRad(Finite(lat1, "CalcDistance()"));
  const double p2 = DegToRad(Finite(lat2, "CalcDistance()"));
  const double l1 = DegToRad(Finite(lon1, "CalcDistance()"));
  const double l2 = DegToRad(Finite(lon2, "CalcDistance()"));
  const double sdl = std::sin((l1 - l2) / 2.0);
  const double sdp = std::sin((p1 - p2) / 2.0);
  double a = std::cos(p2) * std::cos(p1) * sdl * sdl + sdp * sdp;
  // Rounding can push the term just outside 0..1 (near antipodes), where sqrt gives NaN.
  a = std::fmin(1.0, std::fmax(0.0, a));
  return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * EarthRadiusNm;
}

double CalcAngle(double from, double to) {
  from = Wrap360(Finite(from, "CalcAngle()"));
  to = Wrap360(Finite(to, "CalcAngle()"));
  if ((from <= 180.0 && to <= 180.0) || (from >= 180.0 && to >= 180.0)) return to - from;
  if (from <= 180.0) {  // to above 180
    double r = to - from - 360.0;
    return r < -180.0 ? r + 360.0 : r;
  }
  double r = to + 360.0 - from;  // from above 180, to below 180
  return r > 180.0 ? r - 360.0 : r;
}

}  // namespace common
