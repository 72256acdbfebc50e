#include "hub/guidance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/records.h"
#include "hub/flightmanager.h"
#include "hub/fmc_store.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"

namespace hub {

GuidanceState Guidance;

void ResetGuidance() { Guidance = GuidanceState{}; }

namespace {

using namespace common;
using namespace fmc;

struct ProfileLimits {
  int32_t id, maxClimb, maxDescend;
};
ProfileLimits Limits() {
  std::lock_guard lock(HubStateMutex);  // the block decoder changes the profile under it
  return {CurrentProfile.ProfileId, CurrentProfile.MaxClimb, CurrentProfile.MaxDescend};
}

// The leg the laws may read: a slot still waiting for its leg is no leg at all.
const FlightPlanLeg* LegAt(int32_t a) { return StepLegPresent(a) ? &StepPlan().Legs[a] : nullptr; }

// The whole-number part as a command value; none when it is no number or out of range,
// so that a damaged value never becomes a command.
std::optional<int32_t> WholePart(double x) {
  if (!std::isfinite(x) || x <= -2147483648.0 || x >= 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(std::trunc(x));
}

// Sends a selected heading unless the autopilot already holds its whole degrees.
void SendHeading(double heading) {
  const std::optional<int32_t> whole = WholePart(heading);
  if (!whole) return;
  // The simulator keeps the heading in 1/65536 of a turn: 351 comes back as 350.997, whose
  // whole part would differ for ever and resend the same heading every step.
  const double selected = ReadDouble(VarMcpHeading);
  if (static_cast<int32_t>(std::trunc(selected + 0.01)) % 360 == *whole % 360) return;
  constexpr int64_t kOverdueSeconds = 10;  // a write lost on the way is sent again after this
  const FmcTiming& timing = CurrentFmcTiming();
  const int64_t now = timing.realSeconds ? timing.realSeconds() : timing.nowSeconds();
  if (*whole == Guidance.LastHeadingSent && selected == Guidance.McpHeadingAtSend && now >= Guidance.LastHeadingAt &&
      now - Guidance.LastHeadingAt < kOverdueSeconds)
    return;
  Guidance.LastHeadingSent = *whole;
  Guidance.LastHeadingAt = now;
  Guidance.McpHeadingAtSend = selected;
  SetAndSend(VarMcpHeadingSet, *whole);
  Pause();
}

// The mode steps that LNAV and the way-point recovery share; false when the law stops.
bool LateralModes(int32_t a) {
  const bool armed = ReadInt(VarLnavArmed) != 0;
  if (a < 0) {
    if (armed) {
      SetAndSend(VarLnavArmed, 0);
      SetAndSend(VarLnavEngaged, 0);
    }
    return false;
  }
  if (!armed) return false;
  if (ReadInt(VarLnavEngaged) == 0 && ReadDouble(VarHeightAboveGround) > 52.0) {
    SetAndSend(VarLnavEngaged, 1);
    Pause();
    SetAndSend(VarHeadingHold, 1);
    Pause();
  }
  return true;
}

// A step with the lateral error beyond its limit; the alarm goes with the first such step.
void NoteExcess(double error) {
  const bool plus = error > 0;
  if (Guidance.ExcessCount == 0) SendAlarmText(AlarmBadMessage, plus ? "Bearing Plus Excess" : "Bearing Minus Excess");
  ++Guidance.ExcessCount;
  if (plus) {
    WriteLogF("Bearing plus excessive: %f\n", error);
  } else {
    WriteLogF("Bearing minus excessive: %f\n", error);
  }
}

}  // namespace

double LawBearing(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = DegToRad(lat1);
  const double p2 = DegToRad(lat2);
  const double dl = DegToRad(lon2 - lon1);
  const double theta =
      std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
  return Wrap360(theta * 180.0 / NavPi);
}

uint16_t EncodeBcd4(int32_t value) {
  if (value < 0) return 0;  // no frequency has a sign; the callers send only positive ones
  uint16_t word = 0;
  for (int shift = 0; shift < 16; shift += 4) {
    word = static_cast<uint16_t>(word | ((value % 10) << shift));
    value /= 10;
  }
  return word;
}

void ProcessNavigation() {
  const int32_t a = ActiveLeg();
  ProcessRadios(a);
  if (ReadInt(VarApproachHold) != 0) return;  // the simulator's approach mode has the aircraft
  ProcessLegMode(a);
  if (ReadInt(VarApproachPointActive) != 0) {
    ProcessWayPointRecovery(a);
  } else {
    ProcessLNAV(a);
  }
}

void ProcessLNAV(int32_t a) {
  if (!LateralModes(a)) return;
  const FlightPlanLeg* leg = LegAt(a);
  if (!leg) return;

  const double actual = LawBearing(ReadDouble(VarLatitude), ReadDouble(VarLongitude), leg->Latitude, leg->Longitude);
  if (!std::isfinite(actual)) return;
  // Without the leg being flown (its slot still missing) there is no course to hold: the
  // aircraft is aimed straight at the point.
  double reference = actual;
  if (a == 0) {
    reference = Sequencer.InitialBearing;
  } else if (a == Sequencer.DirectLeg) {
    reference = Sequencer.DirectBearing;  // a direct-to flies from where it was asked
  } else if (const FlightPlanLeg* flown = LegAt(a - 1)) {
    reference = flown->CourseToNext;
  }
  if (!std::isfinite(reference)) return;

  double error = CalcAngle(reference, actual);
  if (error == -180.0) error = 180.0;
  double limited = error;
  if (error > 30.0) {
    limited = 30.0;
    NoteExcess(error);
  } else if (error < -30.0) {
    limited = -30.0;
    NoteExcess(error);
  } else if (Guidance.ExcessCount > 0) {
    --Guidance.ExcessCount;
  }

  SendHeading(Wrap360(actual + 1.5 * limited - ReadDouble(VarMagneticVariation)));
}

void ProcessWayPointRecovery(int32_t a) {
  if (!LateralModes(a)) return;
  const double bearing = LawBearing(ReadDouble(VarLatitude), ReadDouble(VarLongitude),
                                    ReadDouble(VarApproachPointLatitude), ReadDouble(VarApproachPointLongitude));
  // Normalised like every other heading the laws send: a bearing just east of north
  // less an easterly variation is a heading just west of north, not a negative one.
  SendHeading(Wrap360(bearing - ReadDouble(VarMagneticVariation)));
}

void ProcessLegMode(int32_t a) {
  const bool armed = ReadInt(VarVnavArmed) != 0;
  const bool engaged = ReadInt(VarVnavEngaged) != 0;
  if (a < 0) {
    if (armed) {
      SetAndSend(VarVnavArmed, 0);
      SetAndSend(VarVnavEngaged, 0);
    }
    return;
  }
  if (armed && !engaged && ReadDouble(VarHeightAboveGround) > 420.0) {
    SetAndSend(VarVnavEngaged, 1);
    Pause();
    Pause();
    SetAndSend(VarAltitudeHold, ReadString(VarAircraftType) == "B77L" ? 0 : 1);
    Pause();
  }
  ProcessAltitude(a);
  if (engaged) ProcessSpeed(a);
  ProcessVerticalPath(a);
}

void ProcessAltitude(int32_t a) {
  if (Limits().id < 0) return;
  if (ReadInt(VarVnavArmed) == 0) {
    Guidance.AltitudeArmedSeen = false;
    return;
  }
  if (!Guidance.AltitudeArmedSeen || a != Guidance.LastAltitudeLeg) {
    Guidance.AltitudeArmedSeen = true;
    Guidance.AltitudeSends = 0;
    Guidance.LastAltitudeLeg = a;
  }
  const FlightPlanLeg* leg = LegAt(a);
  if (!leg) return;
  const std::optional<int32_t> target = WholePart(leg->AltitudeConstraint);
  if (!target || *target < 1) return;
  if (std::fabs(*target - ReadDouble(VarAltitude)) < 200.0) return;
  if (Guidance.AltitudeSends >= 3) return;
  ++Guidance.AltitudeSends;
  if (std::trunc(ReadDouble(VarMcpAltitude) + 0.001) == *target) return;
  SetAndSend(VarMcpAltitudeSet, *target);
  Pause();
  if (Options.console) {
    WriteLogF("ProcessAltitude() - Setting Altitude: %d\n", *target);
    ConsolePrint("ProcessAltitude() - Setting Altitude: %d\n", *target);
  }
}

void ProcessVerticalPath(int32_t a) {
  const ProfileLimits profile = Limits();
  if (profile.id < 0) return;
  if (a < 0) {
    Guidance.LastVerticalLeg = -1;
    Guidance.VerticalSends = 0;
    return;
  }
  if (ReadInt(VarVnavArmed) == 0) {
    Guidance.VerticalSends = 0;
    return;
  }
  if (a != Guidance.LastVerticalLeg) {
    Guidance.VerticalSends = 0;
    Guidance.LastVerticalLeg = a;
  }
  // A leg still missing gives no rate: like the other laws, this one waits for it.
  const FlightPlanLeg* leg = LegAt(a);
  if (!leg) return;
  const double diff = std::trunc(ReadDouble(VarMcpAltitude) + 0.001) - ReadDouble(VarAltitude);
  if (!(std::fabs(diff) >= 200.0)) return;  // the dead band, and no altitude to go by
  if (Guidance.VerticalSends > 3) {
    const int32_t current = ReadInt(VarMcpVerticalSpeed);
    if ((diff < 0 && current < 0) || (diff > 0 && current > 0)) return;
    Guidance.VerticalSends = 0;
  }
  ++Guidance.VerticalSends;

  // A profile value of 0 or less is "not given": the profile files leave -1 there, which
  // would otherwise climb with a descent rate and descend with a climb rate. A leg's own rate
  // is flown, held to the profile's limit.
  const int32_t legRate = std::abs(static_cast<int32_t>(leg->VerticalSpeed));
  const int32_t given = diff < 0 ? profile.maxDescend : profile.maxClimb;
  int32_t rate = given > 0 ? given : DefaultVerticalRate;
  if (legRate > 0) rate = given > 0 ? std::min(legRate, given) : legRate;
  if (diff < 0) rate = -rate;
  if (ReadInt(VarMcpVerticalSpeed) != rate) SetAndSend(VarMcpVerticalSpeed, rate);
}

void ProcessSpeed(int32_t a) {
  if (ReadInt(VarVnavEngaged) == 0) {
    if (ReadInt(VarVnavArmed) != 0) WriteLogF("ProcessSpeed() - VNAV on, VNAV armed off.\n");
    return;
  }
  if (a != Guidance.LastSpeedLeg) {
    Guidance.SpeedSends = 0;
    Guidance.LastSpeedLeg = a;
  } else if (Guidance.SpeedSends > 3) {
    return;
  }
  const FlightPlanLeg* leg = LegAt(a);
  if (!leg) return;  // its sends are kept for when the leg arrives
  ++Guidance.SpeedSends;
  const std::optional<int32_t> speed = WholePart(leg->SpeedConstraint);
  if (!speed || *speed <= 50) return;
  if (*speed == std::trunc(ReadDouble(VarMcpSpeed) + 0.001)) return;
  SetAndSend(VarMcpSpeedSet, *speed);
  Pause();
}

void ProcessLegCourse(int32_t a) {
  const FlightPlanLeg* leg = LegAt(a);
  if (!leg) return;
  // An Obs is an angle: 400 is the course 40, and only 0..359 goes to the course selectors.
  const auto send = [](int16_t obs, int course, int command) {
    if (obs < 0) return;  // no course
    const int wrapped = obs % 360;
    if (wrapped != std::trunc(ReadDouble(course) + 0.0001)) SetAndSend(command, wrapped);
  };
  send(leg->Obs1, VarCourse1, VarCourse1Set);
  send(leg->Obs2, VarCourse2, VarCourse2Set);
}

void ProcessRadios(int32_t a) {
  if (a < 0) {
    Guidance.LastRadioLeg = -1;
    return;
  }
  if (a != Guidance.LastRadioLeg) {
    Guidance.LastRadioLeg = a;
    Guidance.RadioSends = 0;
  }
  const FlightPlanLeg* leg = LegAt(a);
  if (!leg) return;  // its three steps are kept for when the leg arrives
  if (Guidance.RadioSends >= 3) return;
  ++Guidance.RadioSends;
  // The unit writes -1 for "no radio"; only a real frequency is tuned.
  if (leg->Adf1 > 0) SetAndSend(VarAdf1Frequency, leg->Adf1);
  if (leg->Adf2 > 0) SetAndSend(VarAdf2Frequency, leg->Adf2);
  if (leg->Nav1 > 0) SetAndSend(VarNav1FrequencySet, EncodeBcd4(leg->Nav1));
  if (leg->Nav2 > 0) SetAndSend(VarNav2FrequencySet, EncodeBcd4(leg->Nav2));
}

void ProcessApproachHold() {
  const int32_t hold = ReadInt(VarApproachHold);
  if (hold == Guidance.LastApproachHold) return;
  if (hold == 0) {
    Guidance.LastApproachHold = 0;
    return;
  }
  if (const std::optional<int32_t> altitude = WholePart(ReadDouble(VarAltitude))) {
    SetAndSend(VarMcpAltitudeSet, *altitude);
    Pause();
  }
  StoreInt(VarApproachPointActive, 0);
  for (auto [index, value] :
       {std::pair{VarVnavEngaged, 0}, std::pair{VarLnavEngaged, 0}, std::pair{VarVnavArmed, 0},
        std::pair{VarLnavArmed, 0}, std::pair{VarActivePointSet, 0}, std::pair{VarActiveLeg, -1}}) {
    SetAndSend(index, value);
    Pause();
  }
  Guidance.LastApproachHold = hold;
}

void ProcessTOGA() {
  if (!Guidance.TogaReady) {
    Guidance.TogaReady = true;
    Guidance.LastAutothrottle = ReadInt(VarSpeedHold);
    Guidance.LastToga = ReadInt(VarTogaEngaged);
    return;
  }
  const int32_t toga = ReadInt(VarTogaEngaged);
  if (toga != Guidance.LastToga) {
    Guidance.LastToga = toga;
    if (toga == 0) {
      Guidance.TogaThrustCommanded = false;  // the crew took TO/GA off: the thrust is theirs
    } else if (ReadDouble(VarGroundSpeed) < 80.0) {
      if (ReadInt(VarSpeedHold) != 0) {
        SetAndSend(VarSpeedHold, 0);
        Pause();
      }
      SetAndSend(VarThrottleSet, TogaThrottle);
      Guidance.TogaThrustCommanded = true;
      Pause();
    }
  } else if (toga != 0) {
    if (ReadDouble(VarThrustPercent) < 80.0) {
      SetAndSend(VarThrottleSet, TogaThrottle);
      Guidance.TogaThrustCommanded = true;
      Pause();
    }
    if (ReadDouble(VarHeightAboveGround) > 400.0) {
      SetAndSend(VarTogaEngaged, 0);
      Pause();
      SetAndSend(VarSpeedHold, 1);
      Guidance.TogaThrustCommanded = false;
    }
  }
  const int32_t autothrottle = ReadInt(VarSpeedHold);
  if (autothrottle != Guidance.LastAutothrottle && autothrottle != 0) {
    SetAndSend(VarTogaEngaged, 0);
    Guidance.TogaThrustCommanded = false;
  }
  Guidance.LastAutothrottle = autothrottle;
}

}  // namespace hub
