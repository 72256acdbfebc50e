// The hub's flight manager: its own copy of the plan the control display unit sends, and a
// step once a second that picks the active leg, sees a point reached, waits the turn delay
// and ends the plan. The commands each step then gives the autopilot are in guidance.h.
//
// Commands leave as hub variables: "store and send" writes the hub store and sends the one
// variable to the simulator interface (SendVarToSim), "set and send" is SetHubIntAndSend,
// "store" writes the store only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "common/records.h"
#include "common/resource.h"

namespace hub {

// The hub's plan and its lock "InitDBFlightPlan()". In the hub's copy byte 0 of the flags
// (HasRoute) is the hub's own "complete" mark.
extern common::FlightPlanRecord HubFlightPlan;
common::ResourceHandle FlightPlanLock();

// Registers the lock (once) and empties the plan: LegCount 0, PlanVersion -1, no leg
// present; the receipt and the sequencer start over.
void InitDBFlightPlan();

// One FlightPlan message (whole datagram, version already checked) into the plan.
void ReceiveDBFlightPlan(const uint8_t* message, size_t length);
// The PlanVersion of the plan being assembled (-1 at start); guarded by the plan lock.
extern int32_t ReceivedVersion;

// Time as the flight manager sees it. The real clock, or one that runs `timeFactor` times
// faster so that a simulator flying faster than real time is flown at its own pace.
struct FmcTiming {
  std::function<int64_t()> nowSeconds;    // calendar time in whole seconds
  std::function<void(int ms)> pause;      // the pauses between commands, and the step's sleep
  std::function<void(int pausedMs)> log;  // optional: told of each pause (tests count them)
  // Optional: wall-clock seconds, unscaled by the pace, for what takes real time whatever the
  // simulator's pace (its answer to a write); nowSeconds stands in when not set.
  std::function<int64_t()> realSeconds;
};
FmcTiming RealFmcTiming(double timeFactor = 1.0);
// The timing ProcessFMC and the laws use; tests put their own in.
void SetFmcTiming(FmcTiming timing);
const FmcTiming& CurrentFmcTiming();

// What the Flight Manager window shows: the plan version ("Serial") and the active leg
// ("Index") of the last step. The hub runs without windows; a window that wants them
// reads them here.
struct FlightManagerStatus {
  int32_t serial = 0;
  int32_t index = 0;
};
FlightManagerStatus FlightManagerShown();

// The thread body: after a second, clears the mode variables, then steps once a second
// while a plan has arrived, until `stop`.
void FMCThread(std::stop_token stop);
// Starts and ends the thread (hub start-up and shut-down).
void StartFlightManager();
void StopFlightManager();

// One step; false when the plan lock could not be had (the step is skipped).
bool ProcessFMC();

// Step helpers, on the step's copy of the plan.
void MasterReset();
void ActivateFlightPoint(int32_t leg, double referenceBearing);
void LookForNextLeg();
void CalcApproachPoint(int32_t leg);
// Whether a direct-to `leg` is joined through its approach point: false when the aircraft is
// not more than the approach point's 5 NM before the point along the inbound course (beside
// it, beyond it, or close), where it would fly past the point and circle back.
bool ApproachPointAhead(int32_t leg);
// A direct-to flown straight from the aircraft's position to the point of `leg`.
void DirectFromHere(int32_t leg);

// The sequencer's state, for the laws and for tests.
struct SequencerState {
  int32_t StepPlanVersion = -1;
  int32_t StepResetCount = -1;
  int32_t ReachedLeg = -1;
  int64_t TurnTime = -1;
  int32_t SearchPhase = 0;
  double InitialBearing = 0;
  // A new plan whose leg 0 has not arrived yet: it is activated on the step that has it.
  bool FirstLegPending = false;
  // The point of the leg last activated, so that a plan executed again in flight goes on
  // with the leg being flown when it still holds that point.
  bool FlownKnown = false;
  char FlownIdent[10] = {};
  double FlownLatitude = 0, FlownLongitude = 0;
  // A new plan while a leg was being flown: decided once its legs are in.
  bool ResumePending = false;
  // A direct-to flown straight from where it was asked (no approach point): the leg, and
  // the bearing its lateral law holds.
  int32_t DirectLeg = -1;
  double DirectBearing = 0;
};
extern SequencerState Sequencer;

// The copy of the plan the current step works on (taken under the plan lock at its start;
// tests fill it directly).
common::FlightPlanRecord& StepPlan();
// Number of legs the step may use: LegCount held within 0..30.
int StepLegCount();
// Whether slot n of the step's copy holds a leg that arrived for the plan being flown
// (PlanLegPresent); a missing leg is waited for, never flown.
bool StepLegPresent(int32_t leg);
// `VarActiveLeg` as the step and the laws take it: any node may write the variable, so a
// value outside the step's legs means no active leg (-1).
int32_t ActiveLeg();

}  // namespace hub
