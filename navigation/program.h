// The navigation display program: start-up, the frame loop with its pacing, the keys,
// the parameter files and the restart.
#pragma once

#include "navigation/side.h"

namespace navigation {

// The whole program; its exit code.
int Run(const Side& side, int argc, char** argv);

}  // namespace navigation
