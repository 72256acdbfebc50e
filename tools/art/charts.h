// The moving-map program's own images: the aircraft and the three overlay symbols, and
// the bezel framed round its window. Plain PNG files in one folder, not a pack.
#pragma once

#include <filesystem>

#include "tools/art/canvas.h"

namespace art {

// The program draws every symbol at a fifth of its size, the aircraft rotated by its
// heading, so the aircraft is square and stays inside its inscribed circle. Paper is
// transparent black, and no ink is pure black, so a loader may key on black instead.
Surface PaintAirplane();     // 140x140
Surface PaintAirportDot();   // 60x60
Surface PaintWaypointDot();  // 40x40
Surface PaintNavAidDot();    // 60x60
// 877x843: the program crops 26 pixels left and right, 6 at the top and 12 at the bottom
// and stretches the rest over the window with black as the see-through colour, so the
// opening is transparent black and the frame itself never pure black.
Surface PaintChartBezel();

// Writes the five files into `folder`, each under a temporary name renamed into place.
void WriteChartArt(const std::filesystem::path& folder);

}  // namespace art
