// Any bytes as a track file and as a plan file: each reader refuses with a message naming
// the file, or gives points within its limits, every value finite and in range, seconds
// rising and idents printable.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/trackplot/trackfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::vector<trackplot::TrackPoint> track;
  if (trackplot::ParseTrack(text, "fuzz.track", track, error)) {
    if (track.empty() || track.size() > trackplot::MaxTrackPoints) __builtin_trap();
    for (size_t i = 0; i < track.size(); ++i) {
      const trackplot::TrackPoint& p = track[i];
      if (p.seconds < 0) __builtin_trap();
      for (double v :
           {p.latitude, p.longitude, p.altitude, p.heading, p.indicatedAirspeed, p.groundSpeed, p.verticalSpeed}) {
        if (!std::isfinite(v)) __builtin_trap();
      }
      if (std::fabs(p.latitude) > 90 || std::fabs(p.longitude) > 180) __builtin_trap();
      if (i > 0 && !(p.seconds > track[i - 1].seconds)) __builtin_trap();
    }
  } else if (error.rfind("fuzz.track", 0) != 0) {
    __builtin_trap();
  }

  std::vector<trackplot::PlanPoint> plan;
  error.clear();
  if (trackplot::ParsePlan(text, "fuzz.plan", plan, error)) {
    if (plan.empty() || plan.size() > trackplot::MaxPlanPoints) __builtin_trap();
    for (const trackplot::PlanPoint& p : plan) {
      if (p.ident.empty() || p.ident.size() > trackplot::MaxIdentLength) __builtin_trap();
      for (const char c : p.ident)
        if (c <= 0x20 || c >= 0x7F) __builtin_trap();
      if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || !std::isfinite(p.altitude)) __builtin_trap();
      if (std::fabs(p.latitude) > 90 || std::fabs(p.longitude) > 180 || p.altitude < 0) __builtin_trap();
    }
  } else if (error.rfind("fuzz.plan", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
