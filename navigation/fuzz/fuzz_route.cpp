// Any bytes as a received flight-plan record, with a view and leg choices from the bytes
// past it: whatever the counts, positions and identifiers, the route stays within its 30
// legs and the active-waypoint texts stay short.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "navigation/route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  common::FlightPlanRecord plan{};
  std::memcpy(&plan, data, std::min(size, sizeof plan));
  struct Extra {
    double latitude, longitude, heading, range, groundSpeed;
    std::int32_t selected, active, minutes;
  } x{40, -105, 0, 40, 250, -1, 0, 720};
  if (size > sizeof plan) std::memcpy(&x, data + sizeof plan, std::min(size - sizeof plan, sizeof x));

  const bool valid = navigation::IsPlanValid(plan);
  const int centre = navigation::PlanCentreLeg(plan, x.selected, x.active);
  if (valid && (centre < 0 || centre >= plan.Header.LegCount)) std::abort();

  navigation::RouteTable t;
  const navigation::RouteView v{x.latitude, x.longitude, x.heading, 0, x.range, 1024, 768};
  const int placed = navigation::PlaceRoute(plan, v, navigation::kExpandedRoute, t.points);
  if (placed < 0 || placed > navigation::kMaxRouteLegs || (placed > 0) != valid) std::abort();
  const auto line =
      navigation::RouteLine(std::span(t.points).first(std::size_t(placed)), navigation::CornerCutPixels(1024, 2));
  if (line.size() > std::size_t(16 * navigation::kMaxRouteLegs)) std::abort();

  const auto block =
      navigation::ActiveWaypointBlock(plan, valid, x.active, x.latitude, x.longitude, x.groundSpeed, x.minutes);
  if (block && (block->ident.size() > 10 || block->eta.size() != 7 || block->distance.size() > 20)) std::abort();
  return 0;
}
