#include "common/records.h"

namespace common {

bool IsFlightPlanComplete(const FlightPlanRecord& plan) {
  const int count = plan.Header.LegCount;
  if (count < 0 || count > MAX_LEGS) return false;
  for (int i = 0; i < count; ++i) {
    const FlightPlanLeg& leg = plan.Legs[i];
    if (leg.LegNumber != i && leg.VersionStamp != plan.Header.PlanVersion) return false;
  }
  return true;
}

}  // namespace common
