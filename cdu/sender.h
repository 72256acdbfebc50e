// Sending the unit's activated plan to the hub: one FlightPlan message per leg, whenever the
// plan version changes and again every 11 s, so that the hub's flight manager and the
// navigation displays hold the same plan. A cleared plan goes the same way as the message
// without a leg, LegCount 0 under its new version, which empties the receivers' plan.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "common/messages.h"
#include "common/records.h"

namespace cdu {

// A FlightPlan message that carries one leg: 136 bytes on the wire.
struct FlightPlanLegMessage {
  common::MsgHeader Header;
  common::FlightPlanHeader Plan;
  common::FlightPlanLeg Leg;
};
static_assert(sizeof(FlightPlanLegMessage) == 136 && offsetof(FlightPlanLegMessage, Plan) == 36 &&
              offsetof(FlightPlanLegMessage, Leg) == 48);

// A FlightPlan message without a leg: 48 bytes on the wire.
struct FlightPlanHeadMessage {
  common::MsgHeader Header;
  common::FlightPlanHeader Plan;
};
static_assert(sizeof(FlightPlanHeadMessage) == 48 && offsetof(FlightPlanHeadMessage, Plan) == 36);

inline constexpr int kTimedResendSeconds = 11;

// What the sending thread reads the time with and waits with; real ones by default, a
// stepped clock in tests. `now` is in whole seconds of the wall clock; `sleep` returns early
// once `stop` is requested. `sent` (optional) hears of every leg handed to the link with the
// link's answer (0 sent, -1 no hub, -2 send error).
struct SenderTiming {
  std::function<std::int64_t()> now;
  std::function<void(std::chrono::milliseconds, std::stop_token)> sleep;
  std::function<void(const common::FlightPlanLeg&, int result)> sent;
};
SenderTiming RealTiming();

// The message for leg `index` of `plan` (which must lie in 0..29), From 24, with `serial`.
FlightPlanLegMessage BuildFlightPlanLeg(const common::FlightPlanRecord& plan, int index, std::int32_t serial);

// The leg-less message of `plan`'s header, From 24, with `serial`.
FlightPlanHeadMessage BuildFlightPlanHead(const common::FlightPlanRecord& plan, std::int32_t serial);

// Whether the plan is a cleared one (no legs, a version of its own): sent as its header.
bool PlanCleared(const common::FlightPlanHeader& head);

// Sends leg `index` of the working plan with the node link's next serial, then waits 10 ms.
// Without a hub connection nothing is sent (and no serial taken): the leg is lost. The
// caller holds "CDU Mutex". The link's answer.
int SendFlightPlanLeg(int index, const SenderTiming& timing = RealTiming());
// Sends the working plan's header alone, as SendFlightPlanLeg sends a leg.
int SendFlightPlanHead(const SenderTiming& timing = RealTiming());

// The sending thread's state and one pass of its loop (after its one-second sleep).
struct SenderState {
  std::int32_t LastSentVersion = -1;
  std::int64_t LastTimedSend = 0;
};
void SendFlightPlanPass(SenderState& state, const SenderTiming& timing, std::stop_token stop = {});

// The thread body (std::jthread passes the stop token): 1 s once, then a pass every second
// until stop is requested.
void SendFlightPlanThread(std::stop_token stop, SenderTiming timing = RealTiming());

}  // namespace cdu
