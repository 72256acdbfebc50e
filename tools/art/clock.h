// The panel clock: its dial (one for simulator time, one for the computer's local time),
// the sweep hand and centre cap, and the bezel round it.
#pragma once

#include <filesystem>
#include <string_view>

#include "tools/art/canvas.h"

namespace art {

// The dial, 1040x800: the program stretches it to 1.3 window widths by one window height
// about the window's centre, so the dial is round in this image. `mode` names the upper
// window's time ("SIM" or "LOCAL").
Surface PaintClockFace(std::string_view mode);
// Sweep hand and centre cap, 512x512, in the sub-rectangles the program samples.
Surface PaintClockParts();
// The square case round the dial, drawn over the whole window, 1024x1024.
Surface PaintClockBezel();

void AddClockSet(PackFolder& pack);

// Everything composed as the clock program draws it on a square window of `size` pixels
// (digits "12 34" and "01 05", the hand at 40 s): for checking the layout by eye.
void PreviewClock(const std::filesystem::path& out, int size);

}  // namespace art
