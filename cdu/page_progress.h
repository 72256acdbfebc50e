// The PROGRESS pages: the next waypoint with its distance and arrival time, the time,
// speeds and altitudes and the arrival at the destination (page 1/2), and the radios the
// aircraft has tuned (page 2/2). They only read the catalogue and the plan.
#pragma once

#include "cdu/grid.h"

namespace cdu {

PageGrid DisplayProgress();
PageGrid DisplayProgressRadios();

}  // namespace cdu
