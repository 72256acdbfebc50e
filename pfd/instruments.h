// The instruments the flight display draws after the attitude, in drawing order. Only
// their places in the frame exist so far: each draws nothing yet.
#pragma once

#include "display/context.h"
#include "pfd/attitude.h"
#include "pfd/texture_set.h"

namespace pfd {

// The deviation scales are not drawn yet, but whether a localizer and a glideslope are
// received is published already: the autopilot status word needs it.
void DrawDeviationScales(display::WindowRecord& w, const PfdTextures& t, IlsFlags& ils);
void DrawAngleOfAttackDial(display::WindowRecord& w, const PfdTextures& t);
void DrawHeadingDisplay(display::WindowRecord& w, const PfdTextures& t);

}  // namespace pfd
