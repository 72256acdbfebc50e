// The flight mode annunciator's place in the frame: it draws nothing yet.
#pragma once

#include "display/context.h"
#include "pfd/attitude.h"
#include "pfd/texture_set.h"

namespace pfd {

// The flight mode annunciator's column states, set up once at start.
void InitFmaState();

void DrawFlightModeAnnunciator(display::WindowRecord& w, const PfdTextures& t);

}  // namespace pfd
