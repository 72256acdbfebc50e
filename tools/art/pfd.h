// The primary flight display's textures: attitude, tapes, compass, annunciator panel, the
// shared parts images and the bezel.
#pragma once

#include <filesystem>

#include "tools/art/canvas.h"

namespace art {

// The 31 textures the display program looks up, with their placements.
void AddPfdSet(PackFolder& pack);

// A whole display composed through the renderer as the program draws it on a square window
// of `size` pixels, for checking the layout by eye: a climbing turn (10 degrees of bank, 5
// of pitch, tapes, compass, annunciator, bezel) or, with `approach`, the end of an ILS
// approach (deviation scales, ground and minimums markers, speed bands).
void PreviewPfd(const std::filesystem::path& out, int size, bool approach = false);

}  // namespace art
