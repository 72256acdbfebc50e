// The two files trackplot reads.
//
// A track, as simhost --track writes it: lines starting with "#" are comments, every other
// non-blank line is
//   seconds latitude longitude altitude heading indicatedAirspeed groundSpeed verticalSpeed onGround
// (whole seconds, rising; degrees north and east, feet, degrees, knots, knots, feet per
// minute, 0 or 1).
//
// A plan: one line per point, in the order flown,
//   ident latitude longitude altitudeConstraint
// (an identifier of 1 to 12 characters, degrees north and east, feet; 0 means no
// constraint); "#" starts a comment anywhere on a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/simhost/trackpoint.h"

namespace trackplot {

using simhost::TrackPoint;

struct PlanPoint {
  std::string ident;
  double latitude = 0, longitude = 0;
  double altitude = 0;  // feet; 0: no constraint
};

// Sixteen hours of seconds; a plan the size of a long route.
inline constexpr std::size_t MaxTrackPoints = 16 * 3600;
inline constexpr std::size_t MaxPlanPoints = 100;
inline constexpr std::size_t MaxIdentLength = 12;

// Each reads the whole text; on the first bad line it returns false with `error` naming
// `name` and the line ("track.txt line 7: ..."). `out` is filled only on success.
bool ParseTrack(std::string_view text, const std::string& name, std::vector<TrackPoint>& out, std::string& error);
bool ParsePlan(std::string_view text, const std::string& name, std::vector<PlanPoint>& out, std::string& error);

// The same from a file; a file that cannot be read is an error naming it.
bool ReadTrackFile(const std::string& path, std::vector<TrackPoint>& out, std::string& error);
bool ReadPlanFile(const std::string& path, std::vector<PlanPoint>& out, std::string& error);

}  // namespace trackplot
