#include "hub/flightplans.h"

#include <cstring>
#include <vector>

#include "common/messages.h"
#include "hub/server.h"

namespace hub {

void FlightManagerReceivePlan(const uint8_t*, size_t) {
  // The flight manager takes plans from here once it exists; until then the hub only
  // forwards them.
}

void ForwardFlightPlan(const uint8_t* message, size_t length) {
  if (length < sizeof(common::MsgHeader)) return;
  for (int node : {common::NodeNavRight, common::NodeNavLeft, common::NodeCharts}) {
    if (!IsConnected(node)) continue;
    std::vector<uint8_t> copy(message, message + length);
    common::MsgHeader h;
    std::memcpy(&h, copy.data(), sizeof h);
    h.From = common::NodeHub;
    std::memcpy(copy.data(), &h, sizeof h);
    UDPSend(node, copy.data(), copy.size());
  }
}

}  // namespace hub
