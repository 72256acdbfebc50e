#include "hub/guidance.h"

namespace hub {

GuidanceState Guidance;

void ResetGuidance() { Guidance = GuidanceState{}; }

void ProcessNavigation() {}
void ProcessApproachHold() {}
void ProcessTOGA() {}

}  // namespace hub
