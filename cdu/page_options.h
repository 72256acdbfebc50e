// The ORVANE OPTIONS page (11), opened from MENU: the suite's own commands beside the
// unit's pages (clear, review, export and import the plan, the hub's lateral and vertical
// guidance, the window style, and ending the program).
#pragma once

#include "cdu/grid.h"
#include "cdu/pages.h"

namespace cdu {

// The window style asked for when the window is made: a framed window when set, a borderless
// one when clear. Toggling it does not make the window again.
bool& RegularWindow();

// What EXIT> does: the program sets it to end its message loop (exit code 0); without one
// the process ends at once with code 0.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

PageGrid DisplayOptions();
// Line keys 1 to 12.
void ProcessOptionsKey(PageState& s, int key);

}  // namespace cdu
