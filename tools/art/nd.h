// The navigation display's textures: roses, masks, symbol images, radio pointers, the
// standby card and the bezel.
#pragma once

#include "tools/art/canvas.h"

namespace art {

// The 16 textures the navigation display looks up, with their placements.
void AddNdSet(PackFolder& pack);

}  // namespace art
