/*
 * Turns FlightPlan datagrams into the hub's own plan and forwards them to the display nodes.
 * ReceiveDBFlightPlan checks the size, takes the plan lock and hands the message to TakeMessage,
 * which copies the header, clears every slot when the PlanVersion changes, and keeps the leg only
 * if its number and values pass. The complete mark in HasRoute is then recomputed from the slots.
 * InitDBFlightPlan empties the plan, the sequencer, the step's copy and the guidance under the
 * same lock.
 */
#include "hub/flightplans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "common/planbounds.h"
#include "common/resource.h"
#include "hub/flightmanager.h"
#include "hub/guidance.h"
#include "hub/server.h"

namespace hub {

using namespace common;

FlightPlanRecord HubFlightPlan = EmptyReceivedFlightPlan();
// -1 until a header arrives, so any first PlanVersion, 0 included, counts as new and clears the
// slots.
int32_t ReceivedVersion = -1;

namespace {

// A message carries either the header alone or the header followed by exactly one leg; no other
// payload size is accepted.
constexpr size_t kHeadPayload = sizeof(FlightPlanHeader);
constexpr size_t kLegPayload = kHeadPayload + sizeof(FlightPlanLeg);

ResourceHandle g_PlanLock = nullptr;
std::once_flag g_PlanLockOnce;

// The hub's "complete" mark: every leg of a non-empty plan present.
uint8_t CompleteMark(const FlightPlanRecord& plan) {
  // A LegCount below 0 or above MAX_LEGS is held in range; a count of 0 gives mark 0.
  const int count = std::clamp(plan.Header.LegCount, 0, MAX_LEGS);
  for (int i = 0; i < count; ++i) {
    if (!PlanLegPresent(plan, i)) return 0;
  }
  return count > 0 ? 1 : 0;
}

// The message's header, and its leg when it has a sound one, into the plan; the caller
// holds the plan lock.
void TakeMessage(const uint8_t* message, size_t payload) {
  FlightPlanHeader head;
  std::memcpy(&head, message + sizeof(MsgHeader), sizeof head);
  FlightPlanRecord& plan = HubFlightPlan;
  plan.Header = head;
  if (head.PlanVersion != ReceivedVersion) {
    // A new version invalidates every slot, so legs of the earlier plan never count as present.
    for (FlightPlanLeg& leg : plan.Legs) leg.LegNumber = -1;
    ReceivedVersion = head.PlanVersion;
  }
  // A header with no legs still replaces the header; there is no leg to take.
  if (head.LegCount <= 0) return;
  if (payload != kLegPayload) {
    SendAlarmText(AlarmFault, "Invalid Size for FP Message");
    WriteLog("GetUdpMsg() - Invalid data byte size for flight plan message\n");
    return;
  }
  FlightPlanLeg leg;
  std::memcpy(&leg, message + sizeof(MsgHeader) + kHeadPayload, sizeof leg);
  const int n = leg.LegNumber;
  if (n < 0 || n >= MAX_LEGS || n >= head.LegCount) {
    SendAlarmText(AlarmBadMessage, "Invalid Leg Number");
    WriteLog("GetUdpMsg() - Invalid leg number received in flight plan leg\n");
    return;
  }
  if (!LegValuesSound(leg)) {
    WriteLogF("GetUdpMsg() - Unsound position or constraint in flight plan leg %d; leg dropped\n", n);
    return;
  }
  plan.Legs[n] = leg;
}

}  // namespace

ResourceHandle FlightPlanLock() {
  std::call_once(g_PlanLockOnce, [] { g_PlanLock = RegisterResource("InitDBFlightPlan()"); });
  return g_PlanLock;
}

void InitDBFlightPlan() {
  // Waits without a timeout, so the reset can never be skipped the way a refused receive is.
  GetResourceNoTimeout(FlightPlanLock(), "InitDBFlightPlan()");
  HubFlightPlan = EmptyReceivedFlightPlan();
  HubFlightPlan.Header.PlanVersion = -1;
  ReceivedVersion = -1;
  Sequencer = SequencerState{};
  StepPlan() = HubFlightPlan;
  ResetGuidance();
  ReleaseResource(FlightPlanLock(), "InitDBFlightPlan()");
}

bool PlanLegPresent(const FlightPlanRecord& plan, int32_t leg) {
  return leg >= 0 && leg < std::clamp(plan.Header.LegCount, 0, MAX_LEGS) && plan.Legs[leg].LegNumber == leg;
}

void ReceiveDBFlightPlan(const uint8_t* message, size_t length) {
  // A datagram shorter than MsgHeader gives payload 0, which matches neither size and is refused.
  const size_t payload = length >= sizeof(MsgHeader) ? length - sizeof(MsgHeader) : 0;
  if (payload != kHeadPayload && payload != kLegPayload) {
    SendAlarmText(AlarmFault, "Flight Plan Size Mismatch");
    WriteLog("GetUDPMsg() - Flight Plan size mismatch\n");
    return;
  }
  ResourceLock lock(FlightPlanLock(), "ReceiveDBFlightPlan()");
  if (!lock.held()) {
    WriteLog("GetUpdMsg() - Unable to get FlightMutex.\n");
    return;
  }
  TakeMessage(message, payload);
  // The header copy brought the sender's byte where the hub keeps its own mark, so the mark
  // is worked out on every path, refused legs included.
  HubFlightPlan.Header.HasRoute = CompleteMark(HubFlightPlan);
}

void FlightManagerReceivePlan(const uint8_t* message, size_t length) { ReceiveDBFlightPlan(message, length); }

void ForwardFlightPlan(const uint8_t* message, size_t length) {
  if (length < sizeof(MsgHeader)) return;
  for (int node : {common::NodeNavRight, common::NodeNavLeft, common::NodeCharts}) {
    if (!IsConnected(node)) continue;
    // Each node gets a fresh copy with From rewritten to the hub; the caller's buffer is left
    // unchanged.
    std::vector<uint8_t> copy(message, message + length);
    common::MsgHeader h;
    std::memcpy(&h, copy.data(), sizeof h);
    h.From = common::NodeHub;
    std::memcpy(copy.data(), &h, sizeof h);
    UDPSend(node, copy.data(), copy.size());
  }
}

}  // namespace hub
