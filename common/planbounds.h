// What a flight-plan leg may hold for the hub to fly it: a position on the globe and
// constraints an aircraft can be given. The hub drops a leg beyond these on every resend,
// and stops sequencing at the leg before it; so the control display unit refuses the same
// values where they are typed, loaded or imported, and every leg it shows is one the hub
// flies.
#pragma once

#include <cmath>

#include "common/records.h"

namespace common {

inline constexpr double kMaxLatitude = 90;    // degrees north or south
inline constexpr double kMaxLongitude = 180;  // degrees east or west
// Negative constraints mean "none" to the guidance laws.
inline constexpr double kMaxSpeedConstraint = 1000;       // knots
inline constexpr double kMaxAltitudeConstraint = 100000;  // feet

// Finite and within -bound .. bound.
inline bool WithinBound(double value, double bound) { return std::isfinite(value) && std::fabs(value) <= bound; }

inline bool LatitudeSound(double degrees) { return WithinBound(degrees, kMaxLatitude); }
inline bool LongitudeSound(double degrees) { return WithinBound(degrees, kMaxLongitude); }
inline bool SpeedConstraintSound(double knots) { return WithinBound(knots, kMaxSpeedConstraint); }
inline bool AltitudeConstraintSound(double feet) { return WithinBound(feet, kMaxAltitudeConstraint); }

// A leg the hub flies: on the globe, its constraints within the bounds, its course and
// distance numbers.
inline bool LegValuesSound(const FlightPlanLeg& leg) {
  return LatitudeSound(leg.Latitude) && LongitudeSound(leg.Longitude) && SpeedConstraintSound(leg.SpeedConstraint) &&
         AltitudeConstraintSound(leg.AltitudeConstraint) && std::isfinite(leg.CourseToNext) &&
         std::isfinite(leg.DistanceToNext);
}

}  // namespace common
