// Where the hub's flight manager receives the plans the control display unit sends. The
// hub forwards every plan message to the navigation displays and the charts whatever the
// flight manager makes of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/planbounds.h"
#include "common/records.h"

namespace hub {

// Hands one FlightPlan message (whole datagram) to the flight manager.
void FlightManagerReceivePlan(const uint8_t* message, size_t length);

// Sends a copy of the message, From 2, to whichever of nodes 3, 4 and 18 are connected.
void ForwardFlightPlan(const uint8_t* message, size_t length);

// Whether slot `leg` (below min(LegCount, 30)) holds a leg that arrived for the plan being
// assembled. Only its own LegNumber proves that: every slot loses its number when a new
// version starts, while a version stamp may match a slot never written (the unit's first
// plan is version 0, as is an empty slot's stamp) or one left by an earlier run of the unit.
bool PlanLegPresent(const common::FlightPlanRecord& plan, int32_t leg);

// Whether a leg's numbers can be flown: finite, a position on the globe, constraints an
// aircraft can be given (the bounds the control display unit shares).
using common::LegValuesSound;

}  // namespace hub
