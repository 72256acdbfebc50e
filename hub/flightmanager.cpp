#include "hub/flightmanager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "hub/flightplans.h"
#include "hub/fmc_store.h"
#include "hub/guidance.h"
#include "hub/server.h"
#include "hub/store.h"

namespace hub {

using namespace common;
using namespace fmc;

SequencerState Sequencer;

namespace {

FlightPlanRecord g_StepPlan = EmptyReceivedFlightPlan();
FmcTiming g_Timing = RealFmcTiming();
std::atomic<int32_t> g_ShownSerial{0};
std::atomic<int32_t> g_ShownIndex{0};
std::jthread g_Thread;

// The flight-manager thread's stop: its pauses end as soon as it is requested.
thread_local std::stop_token t_Stop;

// Radii within which a point counts as reached, NM: leg 0 is usually joined from the
// runway at an angle, so it gets the wider one.
constexpr double kFirstLegReach = 6.1;
constexpr double kLegReach = 3.6;
constexpr double kApproachPointReach = 2.0;

double DistanceFromAircraft(double lat, double lon) {
  return CalcDistance(ReadDouble(VarLatitude), ReadDouble(VarLongitude), lat, lon);
}

int TurnDelaySeconds(double indicatedAirspeed) {
  if (indicatedAirspeed > 250) return 8;
  if (indicatedAirspeed > 150) return 12;
  if (indicatedAirspeed > 100) return 14;
  if (indicatedAirspeed > 35) return 20;
  return 2;
}

}  // namespace

FmcTiming RealFmcTiming(double timeFactor) {
  const double factor = std::max(timeFactor, 1.0);
  const auto start = std::chrono::steady_clock::now();
  const int64_t startCalendar = std::time(nullptr);
  FmcTiming t;
  t.nowSeconds = [=] {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return startCalendar + static_cast<int64_t>(elapsed * factor);
  };
  t.realSeconds = [=] {
    return static_cast<int64_t>(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  t.pause = [=](int ms) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, t_Stop, std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 / factor)),
                [] { return false; });
  };
  return t;
}

void SetFmcTiming(FmcTiming timing) { g_Timing = std::move(timing); }
const FmcTiming& CurrentFmcTiming() { return g_Timing; }

FlightPlanRecord& StepPlan() { return g_StepPlan; }
int StepLegCount() { return std::clamp(g_StepPlan.Header.LegCount, 0, MAX_LEGS); }
bool StepLegPresent(int32_t leg) { return PlanLegPresent(g_StepPlan, leg); }

int32_t ActiveLeg() {
  std::lock_guard lock(HubStateMutex);
  const int32_t a = GetHubInt(VarActiveLeg);
  return a >= 0 && a < StepLegCount() ? a : -1;
}

FlightManagerStatus FlightManagerShown() { return {g_ShownSerial.load(), g_ShownIndex.load()}; }

void FMCThread(std::stop_token stop) {
  t_Stop = stop;
  Pause(1000);
  for (int index : {VarTogaEngaged, VarLnavEngaged, VarVnavEngaged, VarLnavArmed, VarVnavArmed}) {
    if (stop.stop_requested()) return;
    SetAndSend(index, 0);
    Pause(200);
  }
  while (!stop.stop_requested()) {
    Pause(1000);
    if (stop.stop_requested()) break;
    ProcessFMC();
  }
}

void StartFlightManager() {
  if (g_Thread.joinable()) return;
  g_Thread = std::jthread(FMCThread);
}

void StopFlightManager() {
  if (!g_Thread.joinable()) return;
  g_Thread.request_stop();
  g_Thread.join();
  g_Thread = std::jthread();
}

namespace {

void StartPlanOver() {
  Sequencer.ResumePending = false;
  MasterReset();
  Sequencer.FirstLegPending = StepLegCount() >= 1;
}

bool StepPlanWhole() {
  for (int32_t leg = 0; leg < StepLegCount(); ++leg)
    if (!StepLegPresent(leg)) return false;
  return true;
}

// Where the new plan holds the point of the leg being flown: same ident, same position.
std::optional<int32_t> FlownPointInPlan() {
  for (int32_t leg = 0; leg < StepLegCount(); ++leg) {
    if (!StepLegPresent(leg)) continue;
    const FlightPlanLeg& l = g_StepPlan.Legs[leg];
    if (std::strncmp(l.Ident, Sequencer.FlownIdent, sizeof l.Ident) == 0 &&
        std::fabs(l.Latitude - Sequencer.FlownLatitude) < 1e-6 &&
        std::fabs(l.Longitude - Sequencer.FlownLongitude) < 1e-6)
      return leg;
  }
  return std::nullopt;
}

// A plan executed again in flight that still holds the point being flown goes on with it:
// the modes stay armed and the aircraft does not turn back to the departure.
void ResumeAtLeg(int32_t leg) {
  Sequencer.ResumePending = false;
  Sequencer.FirstLegPending = false;
  Sequencer.TurnTime = -1;
  Sequencer.ReachedLeg = -1;
  Sequencer.DirectLeg = -1;
  Guidance.LastSpeedLeg = -1;
  Guidance.LastAltitudeLeg = -1;
  Guidance.LastRadioLeg = -1;
  Guidance.LastVerticalLeg = -1;  // the new plan's leg may carry a rate of its own
  StoreInt(VarApproachPointActive, 0);
  const FlightPlanLeg* before = leg > 0 && StepLegPresent(leg - 1) ? &g_StepPlan.Legs[leg - 1] : nullptr;
  const double reference = before ? Wrap360(before->CourseToNext) : Sequencer.InitialBearing;
  WriteLogF("ProcessFMC() - New plan holds the point being flown: leg %d goes on\n", leg);
  ActivateFlightPoint(leg, reference);
}

}  // namespace

bool ProcessFMC() {
  {
    // The step runs on a copy: its pauses would otherwise hold the receipt off for seconds
    // and plan messages would be dropped.
    ResourceLock lock(FlightPlanLock(), "ProcessFMC()");
    if (!lock.held()) return false;
    g_StepPlan = HubFlightPlan;
  }
  const int32_t version = g_StepPlan.Header.PlanVersion;
  if (version < 0) return true;  // no plan message yet
  g_ShownSerial = version;
  g_ShownIndex = ReadInt(VarActiveLeg);

  const int32_t directTo = ReadInt(VarDirectToLeg);
  if (directTo >= 0) {
    StoreInt(VarDirectToLeg, -1);
    if (ApproachPointAhead(directTo)) {
      CalcApproachPoint(directTo);
      StoreInt(VarApproachPointActive, 1);
    } else {
      DirectFromHere(directTo);
    }
  }

  const int32_t resets = ReadInt(VarSimResetCounter);
  if (resets != Sequencer.StepResetCount) {
    Sequencer.StepResetCount = resets;
    MasterReset();
    return true;
  }

  if (version != Sequencer.StepPlanVersion) {
    const bool flying = Sequencer.StepPlanVersion >= 0 && Sequencer.FlownKnown && ReadInt(VarActiveLeg) >= 0;
    Sequencer.StepPlanVersion = version;
    if (flying) {
      Sequencer.ResumePending = true;  // decided below, once the new plan's legs are in
    } else {
      StartPlanOver();
    }
    // The unit's FP CLEAR: whatever was flown has ended with the reset.
    if (StepLegCount() == 0) WriteLogF("ProcessFMC() - Plan %d has no legs: no plan is flown\n", version);
  }
  if (Sequencer.ResumePending) {
    const std::optional<int32_t> same = FlownPointInPlan();
    if (same) {
      ResumeAtLeg(*same);
    } else if (StepPlanWhole()) {
      StartPlanOver();
    } else {
      return true;  // the legs that may hold the point are still coming
    }
  }
  if (Sequencer.FirstLegPending && StepLegPresent(0)) {
    Sequencer.FirstLegPending = false;
    const FlightPlanLeg& first = g_StepPlan.Legs[0];
    Sequencer.InitialBearing =
        CalcBearing(ReadDouble(VarLatitude), ReadDouble(VarLongitude), first.Latitude, first.Longitude);
    ActivateFlightPoint(0, Sequencer.InitialBearing);
  }

  if (StepLegCount() > 0) LookForNextLeg();
  ProcessNavigation();
  ProcessApproachHold();
  ProcessTOGA();
  return true;
}

bool ApproachPointAhead(int32_t leg) {
  if (leg <= 0 || leg >= StepLegCount() || !StepLegPresent(leg) || !StepLegPresent(leg - 1)) return true;
  // The approach point lies 5 NM back along the inbound course. It is ahead only for an
  // aircraft more than that far before the point, measured along that course: from beside
  // or beyond the point (or nearer), flying to it means passing the point and circling back.
  constexpr double kApproachDistanceNm = 5.0;
  const FlightPlanLeg& point = g_StepPlan.Legs[leg];
  const double back = Wrap360(g_StepPlan.Legs[leg - 1].CourseToNext + 180.0);
  const double toAircraft =
      CalcBearing(point.Latitude, point.Longitude, ReadDouble(VarLatitude), ReadDouble(VarLongitude));
  const double before =
      DistanceFromAircraft(point.Latitude, point.Longitude) * std::cos(DegToRad(CalcAngle(back, toAircraft)));
  return !std::isfinite(before) || before > kApproachDistanceNm;
}

void DirectFromHere(int32_t leg) {
  if (leg < 0 || leg >= StepLegCount() || !StepLegPresent(leg)) return;
  const FlightPlanLeg& point = g_StepPlan.Legs[leg];
  const double bearing =
      CalcBearing(ReadDouble(VarLatitude), ReadDouble(VarLongitude), point.Latitude, point.Longitude);
  if (!std::isfinite(bearing)) return;
  StoreInt(VarApproachPointActive, 0);
  Sequencer.TurnTime = -1;
  Sequencer.DirectLeg = leg;
  Sequencer.DirectBearing = bearing;
  ActivateFlightPoint(leg, bearing);
}

void MasterReset() {
  Sequencer.TurnTime = -1;
  for (int index : {VarTogaEngaged, VarLnavEngaged, VarLnavArmed, VarVnavEngaged, VarVnavArmed}) {
    SetAndSend(index, 0);
    Pause(200);
  }
  // Only thrust this manager set for TO/GA is taken back: idle thrust on every new plan
  // would cut the engines of an aircraft the crew is flying by hand.
  if (Guidance.TogaThrustCommanded) {
    Guidance.TogaThrustCommanded = false;
    SetAndSend(VarThrottleSet, 0);
    Pause(200);
  }
  SetAndSend(VarActivePointSet, 0);
  Pause(200);
  Guidance.LastSpeedLeg = -1;
  Guidance.LastAltitudeLeg = -1;
  Guidance.LastRadioLeg = -1;
  Sequencer.DirectLeg = -1;
  Sequencer.FlownKnown = false;
  StoreInt(VarApproachPointActive, 0);
  StoreInt(VarActiveLeg, StepLegCount() < 1 ? -1 : 0);
}

void ActivateFlightPoint(int32_t leg, double referenceBearing) {
  if (leg < 0) {
    StoreInt(VarApproachPointActive, 0);
    return;
  }
  if (!StepLegPresent(leg)) return;  // the callers wait for a leg that has not arrived
  const FlightPlanLeg& l = g_StepPlan.Legs[leg];
  if (leg != Sequencer.DirectLeg) Sequencer.DirectLeg = -1;  // a direct-to ends with its leg
  Sequencer.FlownKnown = true;
  std::memcpy(Sequencer.FlownIdent, l.Ident, sizeof Sequencer.FlownIdent);
  Sequencer.FlownLatitude = l.Latitude;
  Sequencer.FlownLongitude = l.Longitude;
  StoreAndSendDouble(VarActiveLegSpeed, l.SpeedConstraint);
  StoreAndSendDouble(VarActiveLegAltitude, l.AltitudeConstraint);
  StoreAndSendDouble(VarActiveWaypointLatitude, l.Latitude);
  StoreAndSendDouble(VarActiveWaypointLongitude, l.Longitude);
  SetAndSend(VarActivePointSet, 1);
  StoreAndSendDouble(VarBearingToActive, referenceBearing);
  SetAndSend(VarActiveLeg, leg);
  ProcessLegCourse(leg);
  Guidance.RadioSends = 0;
  ProcessRadios(leg);
  ProcessSpeed(leg);
  ProcessAltitude(leg);
  const std::string ident(l.Ident, strnlen(l.Ident, sizeof l.Ident));
  WriteLogF("ActivateFlightPoint() - Leg %d %s active\n", leg, ident.c_str());
}

void LookForNextLeg() {
  const int64_t now = CurrentFmcTiming().nowSeconds();
  if (ReadInt(VarApproachPointActive) != 0) {
    const double distance =
        DistanceFromAircraft(ReadDouble(VarApproachPointLatitude), ReadDouble(VarApproachPointLongitude));
    if (!(distance < kApproachPointReach)) return;  // an unknown position reaches nothing
    StoreInt(VarApproachPointActive, 0);
    Sequencer.TurnTime = -1;
  } else if (Sequencer.TurnTime != -1) {
    if (now <= Sequencer.TurnTime) return;
    const int32_t reached = Sequencer.ReachedLeg;
    if (reached + 1 < StepLegCount()) {
      // A successor that has not arrived is waited for; the turn stays due.
      if (reached < 0 || !StepLegPresent(reached + 1)) return;
      Sequencer.TurnTime = -1;
      ActivateFlightPoint(reached + 1, Wrap360(g_StepPlan.Legs[reached].CourseToNext));
      return;
    }
    // The plan was cut short behind the reached point: no successor can come, so the turn
    // is dropped and the search below ends the plan at the reached, now last, leg.
    Sequencer.TurnTime = -1;
  }

  if (++Sequencer.SearchPhase < 2) return;
  Sequencer.SearchPhase = 0;
  const int32_t a = ActiveLeg();
  if (a < 0) return;
  Sequencer.ReachedLeg = -1;
  if (!StepLegPresent(a)) return;
  const FlightPlanLeg& leg = g_StepPlan.Legs[a];
  const double distance = DistanceFromAircraft(leg.Latitude, leg.Longitude);
  if (!(distance < (a == 0 ? kFirstLegReach : kLegReach))) return;

  Sequencer.ReachedLeg = a;
  if (a == StepLegCount() - 1) {
    if (ReadInt(VarActiveLeg) == -1) return;
    for (int index : {VarActivePointSet, VarVnavEngaged, VarLnavEngaged, VarVnavArmed, VarLnavArmed}) {
      SetAndSend(index, 0);
    }
    SetAndSend(VarActiveLeg, -1);
    StoreInt(VarApproachPointActive, 0);
    WriteLog("LookForNextLeg() - End of flight plan\n");
    return;
  }
  if (ReadInt(VarActiveLeg) == a + 1 && ReadInt(VarActivePointSet) != 0) return;
  const int delay = TurnDelaySeconds(ReadDouble(VarIndicatedAirspeed));
  if (ReadInt(VarActiveLeg) >= 0) Sequencer.TurnTime = now + delay;
}

void CalcApproachPoint(int32_t leg) {
  if (leg <= 0 || leg >= StepLegCount() || !StepLegPresent(leg) || !StepLegPresent(leg - 1)) return;
  // The constants are the ones the approach point has always been drawn with.
  constexpr double kPi = 3.14159265359;
  constexpr double kTwoPi = 6.28318530718;
  constexpr double kDistance = 0.0014544410433287036;  // 5 NM as an angle on the sphere
  const FlightPlanLeg& point = g_StepPlan.Legs[leg];
  const double course = Wrap360(g_StepPlan.Legs[leg - 1].CourseToNext - 180.0);
  const double lat1 = point.Latitude * kPi / 180;
  const double lon1 = -point.Longitude * kPi / 180;  // west positive
  const double tc = course * 3.14159 / 180;
  const double lat = std::asin(std::clamp(
      std::sin(lat1) * std::cos(kDistance) + std::cos(lat1) * std::sin(kDistance) * std::cos(tc), -1.0, 1.0));
  const double dlon = std::asin(std::clamp(std::sin(tc) * std::sin(kDistance) / std::cos(lat), -1.0, 1.0));
  double x = lon1 - dlon + kPi;
  x = x - std::trunc(x / kTwoPi) * kTwoPi;
  if (x < 0) x += kTwoPi;
  const double lon = x - kPi;
  if (!std::isfinite(lat) || !std::isfinite(lon)) return;  // a point at a pole has no course to it
  std::lock_guard lock(HubStateMutex);
  SetHubDoubleDirect(VarApproachPointLatitude, lat * 180 / kPi);
  SetHubDoubleDirect(VarApproachPointLongitude, -(lon * 180 / kPi));
}

}  // namespace hub
