#include "common/records.h"

namespace common {

FlightPlanRecord EmptyReceivedFlightPlan() {
  FlightPlanRecord plan{};
  for (FlightPlanLeg& leg : plan.Legs) leg.LegNumber = -1;
  return plan;
}

bool IsFlightPlanComplete(const FlightPlanRecord& plan) {
  const int count = plan.Header.LegCount;
  if (count < 0 || count > MAX_LEGS) return false;
  for (int i = 0; i < count; ++i) {
    const FlightPlanLeg& leg = plan.Legs[i];
    // Only the leg number proves that the leg arrived: a slot never written, or written by an
    // earlier run of the unit, may carry a stamp equal to the current version.
    if (leg.LegNumber != i) return false;
  }
  return true;
}

}  // namespace common
