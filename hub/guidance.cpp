#include "hub/guidance.h"

namespace hub {

GuidanceState Guidance;

void ResetGuidance() { Guidance = GuidanceState{}; }

void ProcessNavigation() {}
void ProcessApproachHold() {}
void ProcessTOGA() {}

}  // namespace hub

namespace hub {

void ProcessLegCourse(int32_t) {}
void ProcessRadios(int32_t) {}
void ProcessSpeed(int32_t) {}
void ProcessAltitude(int32_t) {}

}  // namespace hub
