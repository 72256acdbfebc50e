// The flight manager's guidance laws: each step ends by setting the autopilot's selected
// heading, altitude, vertical speed and speed, tuning the radios and courses from the
// active leg, engaging LNAV and VNAV, and running the take-off/go-around thrust logic.
// All run on the flight-manager thread inside the step, on the step's copy of the plan.
#pragma once

#include <cstdint>

namespace hub {

// Per-leg counters and remembered inputs of the laws.
struct GuidanceState {
  int32_t LastRadioLeg = -1, RadioSends = 0;
  int32_t LastSpeedLeg = -1, SpeedSends = 0;
  int32_t LastAltitudeLeg = -1, AltitudeSends = 0;
  bool AltitudeArmedSeen = false;
  int32_t LastVerticalLeg = -1, VerticalSends = 0;
  int32_t ExcessCount = 0;
  bool TogaReady = false;
  int32_t LastToga = 0, LastAutothrottle = 0;
  int32_t LastApproachHold = 0;
  // TO/GA thrust this manager commanded and has not yet handed over; only that is
  // cancelled when a new plan arrives.
  bool TogaThrustCommanded = false;
  // The heading LNAV sent last, when (wall-clock seconds) and the selected heading read then: the
  // simulator's answer takes a while to come round, and the same heading is not sent again
  // while the selected one still reads as it did (unless the answer is long overdue).
  int32_t LastHeadingSent = -1;
  int64_t LastHeadingAt = 0;
  double McpHeadingAtSend = 0;
};
extern GuidanceState Guidance;

// Puts every counter and remembered input back to its start value (tests, hub start).
void ResetGuidance();

// The throttle command of TO/GA: 90 % of 16384.
inline constexpr int32_t TogaThrottle = 14744;
// The vertical speed used when neither the leg nor the profile gives one, ft/min.
inline constexpr int32_t DefaultVerticalRate = 600;

void ProcessNavigation();
void ProcessLNAV(int32_t a);
void ProcessWayPointRecovery(int32_t a);
void ProcessLegMode(int32_t a);
void ProcessAltitude(int32_t a);
void ProcessVerticalPath(int32_t a);
void ProcessSpeed(int32_t a);
void ProcessLegCourse(int32_t a);
void ProcessRadios(int32_t a);
void ProcessApproachHold();
void ProcessTOGA();

// The four low decimal digits of `value` as a BCD word (thousands in bits 12-15).
uint16_t EncodeBcd4(int32_t value);

// The great-circle initial bearing from (lat1, lon1) to (lat2, lon2) as the laws take it
// (pi as 3.14159), brought into 0..360.
double LawBearing(double lat1, double lon1, double lat2, double lon2);

}  // namespace hub
