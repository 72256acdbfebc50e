// Where each small symbol lies in the "Parts" and "PartsHalf" images: the sub-rectangle
// (u, v origin from the top-left, width and height, all fractions of the image) the
// display draws and the art paints. Some cells the drawing code has always used at fixed
// places; the others are laid out here, clear of those, and of the cells the route,
// radio, traffic and standby drawing will take.
#pragma once

namespace navigation::cells {

struct Cell {
  float u, v, w, h;
};

// ---------------------------------------------------------------- "Parts"
// The selected-heading marker: its dashed line from the aircraft, and the marker itself
// on the compass arc.
inline constexpr Cell kHeadingLine{0.753f, 0.2f, 0.02f, 0.5f};
inline constexpr Cell kHeadingMarker{0.864f, 0.245f, 0.1f, 0.08f};
// Our own layout: the aircraft symbols of the expanded and centred pages, the lubber
// mark at the top of the card, the plan page's north mark.
inline constexpr Cell kAircraft{0.62f, 0.02f, 0.1f, 0.12f};
inline constexpr Cell kAircraftCentred{0.62f, 0.30f, 0.1f, 0.12f};
inline constexpr Cell kLubber{0.63f, 0.16f, 0.04f, 0.1f};
inline constexpr Cell kNorthMark{0.80f, 0.40f, 0.06f, 0.08f};

// The quads (fractions of the window) those cells are painted for and drawn over: the
// aircraft symbols' apex is the aircraft point, at the quad's centre; the lubber mark sits
// at kLubberY, its tip on the expanded card's circle.
struct Quad {
  float w, h;
};
inline constexpr Quad kAircraftQuad{0.05f, 0.1f};
inline constexpr Quad kLubberQuad{0.02f, 0.05f};
inline constexpr float kLubberY = 0.243f + 0.62f + 0.017f;
inline constexpr Quad kNorthMarkQuad{0.03f, 0.045f};

// Taken by later drawing (route points, course line, traffic, standby needles, flags,
// knobs, centre cap): the art leaves them to those, the map pages never draw them.
inline constexpr Cell kReserved[] = {
    {0.54f, 0.578f, 0.066f, 0.21f},   {0.264f, 0.2f, 0.02f, 0.5f},     {0.453f, 0.056f, 0.07f, 0.777f},
    {0.036f, 0.08f, 0.176f, 0.486f},  {0.165f, 0.62f, 0.237f, 0.357f}, {0.046f, 0.58f, 0.08f, 0.36f},
    {0.545f, 0.855f, 0.063f, 0.085f},
};

// ---------------------------------------------------------------- "PartsHalf"
// Map symbols, each 0.045 x 0.056 of the image.
inline constexpr float kSymbolW = 0.045f, kSymbolH = 0.056f;
inline constexpr Cell kVortac{0.89f, 0.17f, kSymbolW, kSymbolH};          // navaid kind 3
inline constexpr Cell kNdb{0.89f, 0.82f, kSymbolW, kSymbolH};             // navaid kind 4
inline constexpr Cell kDme{0.891f, 0.352f, kSymbolW, kSymbolH};           // navaid kind 7
inline constexpr Cell kStation{0.89f, 0.072f, kSymbolW, kSymbolH};        // other navaids; airports
inline constexpr Cell kWaypoint{0.662f, 0.072f, kSymbolW, kSymbolH};      //
inline constexpr Cell kRunway{0.648f, 0.163f, 0.08f, 0.025f};             // one runway bar
inline constexpr Cell kTunedStation{0.345f, 0.515f, kSymbolW, kSymbolH};  // taken by radio drawing

}  // namespace navigation::cells
