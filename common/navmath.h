// Great-circle helpers shared by the hub, the displays, the control display unit and the
// charts. All angles are degrees. Pi is taken as 3.14159, as every program has always
// drawn with it, so positions computed by different programs agree to the pixel.
#pragma once

namespace common {

inline constexpr double NavPi = 3.14159;
inline constexpr double EarthRadiusNm = 3440.0;

inline double DegToRad(double x) { return x * NavPi / 180.0; }

// Initial bearing from point 1 to point 2, 0..360.
double CalcBearing(double lat1, double lon1, double lat2, double lon2);
// Distance in nautical miles.
double CalcDistance(double lat1, double lon1, double lat2, double lon2);
// Signed heading difference to - from, -180..180.
double CalcAngle(double from, double to);
// Brought into 0..360 (360 itself stays 360).
double NormalizeAngle(double a);

}  // namespace common
