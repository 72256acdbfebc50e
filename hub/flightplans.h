// Where the hub's flight manager receives the plans the control display unit sends. The
// hub forwards every plan message to the navigation displays and the charts whatever the
// flight manager makes of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hub {

// Hands one FlightPlan message (whole datagram) to the flight manager.
void FlightManagerReceivePlan(const uint8_t* message, size_t length);

// Sends a copy of the message, From 2, to whichever of nodes 3, 4 and 18 are connected.
void ForwardFlightPlan(const uint8_t* message, size_t length);

}  // namespace hub
