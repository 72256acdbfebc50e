// The unit's sending thread and the FlightPlan messages it builds.
#include "cdu/sender.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "cdu/plan.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "common/resource.h"

namespace cdu {

namespace {

using namespace std::chrono_literals;

constexpr auto kLegSpacing = 10ms;  // receivers handle one leg per datagram
constexpr auto kPassPeriod = 1000ms;
constexpr const char* kCaller = "SendFlightPlanThread";

void SleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stop, duration, [] { return false; });
}

// Sends the whole plan when it is a route and activated, or its header when it was cleared;
// the caller holds "CDU Mutex".
void SendPlan(SenderState& state, const SenderTiming& timing, std::stop_token stop) {
  const common::FlightPlanHeader& head = TheUnit().plan.Header;
  if (PlanCleared(head)) {
    SendFlightPlanHead(timing);
  } else if (head.HasRoute && head.Activated) {
    // A count out of range would read past the legs; nothing the editing does makes one.
    const int count = head.LegCount < 0 ? 0 : (head.LegCount > common::MAX_LEGS ? common::MAX_LEGS : head.LegCount);
    for (int i = 0; i < count; ++i) {
      if (stop.stop_requested()) return;
      SendFlightPlanLeg(i, timing);
    }
  } else {
    return;
  }
  state.LastSentVersion = head.PlanVersion;
}

}  // namespace

SenderTiming RealTiming() {
  SenderTiming t;
  t.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  t.sleep = SleepUnlessStopped;
  return t;
}

FlightPlanLegMessage BuildFlightPlanLeg(const common::FlightPlanRecord& plan, int index, std::int32_t serial) {
  FlightPlanLegMessage m;
  std::memset(&m, 0, sizeof m);
  m.Header.MsgClass = common::MsgClassData;
  m.Header.MsgType = common::MsgTypeFlightPlan;
  m.Header.Serial = serial;
  m.Header.Count = 1;
  m.Header.From = common::NodeCdu;
  m.Plan.LegCount = plan.Header.LegCount;
  m.Plan.PlanVersion = plan.Header.PlanVersion;
  m.Plan.HasRoute = plan.Header.HasRoute;
  m.Plan.Activated = plan.Header.Activated;
  m.Leg = plan.Legs[index];
  return m;
}

FlightPlanHeadMessage BuildFlightPlanHead(const common::FlightPlanRecord& plan, std::int32_t serial) {
  FlightPlanHeadMessage m;
  std::memset(&m, 0, sizeof m);
  const FlightPlanLegMessage withLeg = BuildFlightPlanLeg(plan, 0, serial);
  m.Header = withLeg.Header;
  m.Plan = withLeg.Plan;
  return m;
}

// Only a clear empties a plan that has a version: a new origin starts over from version -1.
bool PlanCleared(const common::FlightPlanHeader& head) { return head.LegCount == 0 && head.PlanVersion >= 0; }

int SendFlightPlanHead(const SenderTiming& timing) {
  int result = -1;
  if (common::ConnectedFlag) {
    FlightPlanHeadMessage m = BuildFlightPlanHead(TheUnit().plan, common::NextMessageSerial());
    result = common::SendUpdateMessage(&m, sizeof m);
  }
  timing.sleep(kLegSpacing, {});
  return result;
}

int SendFlightPlanLeg(int index, const SenderTiming& timing) {
  if (index < 0 || index >= common::MAX_LEGS) return -1;
  int result = -1;
  // Without a hub the leg is lost; taking no serial for it keeps the hub's count of the
  // unit's messages free of gaps, as SetCRi does.
  if (common::ConnectedFlag) {
    FlightPlanLegMessage m = BuildFlightPlanLeg(TheUnit().plan, index, common::NextMessageSerial());
    result = common::SendUpdateMessage(&m, sizeof m);
  }
  if (timing.sent) timing.sent(TheUnit().plan.Legs[index], result);
  timing.sleep(kLegSpacing, {});
  return result;
}

void SendFlightPlanPass(SenderState& state, const SenderTiming& timing, std::stop_token stop) {
  {
    // The version is read under the lock too: the window thread writes it under the lock.
    common::ResourceLock lock(CduLock(), kCaller);
    if (!lock.held()) return;
    if (state.LastSentVersion != TheUnit().plan.Header.PlanVersion) {
      SendPlan(state, timing, stop);
      return;
    }
  }
  const std::int64_t now = timing.now();
  // A clock that went back counts as not yet.
  if (now < state.LastTimedSend || now - state.LastTimedSend < kTimedResendSeconds) return;
  {
    common::ResourceLock lock(CduLock(), kCaller);
    if (!lock.held()) return;
    SendPlan(state, timing, stop);
  }
  std::fputs("Sending background FP\n", stdout);
  std::fflush(stdout);
  state.LastTimedSend = now;
}

void SendFlightPlanThread(std::stop_token stop, SenderTiming timing) {
  SenderState state;
  timing.sleep(kPassPeriod, stop);
  while (!stop.stop_requested()) {
    timing.sleep(kPassPeriod, stop);
    if (stop.stop_requested()) break;
    SendFlightPlanPass(state, timing, stop);
  }
}

}  // namespace cdu
