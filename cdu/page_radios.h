// The RADIOS page of one leg: the two COM, NAV and ADF frequencies and the two OBS courses
// that the hub tunes when the leg becomes active, shown and entered from the Scratchpad.
//
// ADF frequencies: a leg holds kHz x 10 (as the hub and the records expect); this page
// shows and takes kHz and converts at this edge.
#pragma once

#include "cdu/grid.h"
#include "cdu/pages.h"

namespace cdu {

// The page of leg `radiosLeg`; a leg the plan does not have draws nothing and goes to LEGS.
PageGrid DisplayRadios(PageState& s);
// Keys 2-5 (COM 1, COM 2, NAV 1, NAV 2) and 8-11 (ADF 1, ADF 2, OBS 1, OBS 2) take the
// Scratchpad; key 6 returns to LEGS.
void ProcessRadiosKey(PageState& s, int key);

}  // namespace cdu
