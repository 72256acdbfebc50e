// Where each small symbol lies in the "Parts" and "PartsHalf" images: the sub-rectangle
// (u, v origin from the top-left, width and height, all fractions of the image) the
// display draws and the art paints. Some cells the drawing code has always used at fixed
// places; the others are laid out here, clear of those, and of the cells the route,
// traffic and standby drawing take.
#pragma once

namespace navigation {

// Where each page puts the aircraft and how far one range reaches from it, fractions of
// the window (x of the width, y and the range of the height). Everything a page lays on
// its map (symbols, route, traffic, tuned stations, rings) and its aircraft symbol, card,
// lubber and pointers use the one point, so the map and the aircraft always agree: the
// expanded pages about the rose's centre, the centred pages about the full card's, whose
// ring is the range; the PLAN page about the window's centre, where its range circles are.
struct MapFrame {
  float x, y, perRange;
};
inline constexpr MapFrame kExpandedFrame{0.515f, 0.243f, 0.62f};
inline constexpr MapFrame kCentredFrame{0.515f, 0.45f, 0.29f};
inline constexpr MapFrame kPlanFrame{0.5f, 0.5f, 0.35f};

}  // namespace navigation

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
// What the aircraft symbol covers about the aircraft point (its apex), fractions of the
// window: no text is laid over it.
struct Extent {
  float left, bottom, right, top;
};
inline constexpr Extent kAircraftExtent{-0.021f, -0.05f, 0.021f, 0.008f};  // the apex's mitre too
inline constexpr Quad kLubberQuad{0.02f, 0.05f};
inline constexpr float kLubberY = 0.243f + 0.62f + 0.017f;
inline constexpr Quad kNorthMarkQuad{0.03f, 0.045f};

// A receiver's course line through its station, drawn over kCourseLineQuad; the line runs
// kCourseLineHalf either side of the quad's centre.
inline constexpr Cell kCourseLine{0.264f, 0.2f, 0.02f, 0.5f};
inline constexpr Quad kCourseLineQuad{0.03f, 0.81f};
inline constexpr float kCourseLineHalf = 0.398f;

// Our own layout of the radio symbols. Bearing pointers, heads and tails of pointer 1
// (single line) and pointer 2 (double line), over kPointerQuad centred on the radius the
// pages give, the head's tip and the tail's end reaching kPointerOuter beyond it and
// their lines kPointerInner in.
inline constexpr Cell kPointer1Head{0.29f, 0.02f, 0.04f, 0.2f};
inline constexpr Cell kPointer1Tail{0.29f, 0.24f, 0.04f, 0.2f};
inline constexpr Cell kPointer2Head{0.345f, 0.02f, 0.04f, 0.2f};
inline constexpr Cell kPointer2Tail{0.345f, 0.24f, 0.04f, 0.2f};
inline constexpr Quad kPointerQuad{0.04f, 0.2f};
inline constexpr float kPointerOuter = 0.014f, kPointerInner = 0.085f;
// The glide-slope scale: its dots, the bar at its middle and the pointer, over the quads
// the pages give them.
inline constexpr Cell kGlideslopeDot{0.40f, 0.02f, 0.04f, 0.04f};
inline constexpr Cell kGlideslopeBar{0.40f, 0.08f, 0.04f, 0.016f};
inline constexpr Cell kGlideslopePointer{0.40f, 0.12f, 0.04f, 0.056f};
inline constexpr Quad kGlideslopeDotQuad{0.028f, 0.028f};
inline constexpr Quad kGlideslopeBarQuad{0.025f, 0.01f};
inline constexpr Quad kGlideslopePointerQuad{0.025f, 0.035f};

// Taken by later drawing (route points, course line, traffic, standby needles, flags,
// knobs, centre cap): the art leaves them to those, the map pages never draw them.
inline constexpr Cell kReserved[] = {
    {0.54f, 0.578f, 0.066f, 0.21f},   {0.264f, 0.2f, 0.02f, 0.5f},     {0.453f, 0.056f, 0.07f, 0.777f},
    {0.036f, 0.08f, 0.176f, 0.486f},  {0.165f, 0.62f, 0.237f, 0.357f}, {0.046f, 0.58f, 0.08f, 0.36f},
    {0.545f, 0.855f, 0.063f, 0.085f},
};

// ---------------------------------------------------------------- course pointers
// "NDVor" and "CenteredVOR" carry their deviation dots this far apart (fractions of the
// width) either side of the pointer; "VorMark", the deviation bar, is drawn across them
// at the sizes given, two dots out at full deviation.
inline constexpr float kExpandedDotStep = 0.08f, kCentredDotStep = 0.06f;
inline constexpr Quad kExpandedBarQuad{0.012f, 0.22f}, kCentredBarQuad{0.012f, 0.16f};

// ---------------------------------------------------------------- "PartsHalf"
// Map symbols, each 0.045 x 0.056 of the image.
inline constexpr float kSymbolW = 0.045f, kSymbolH = 0.056f;
inline constexpr Cell kVortac{0.89f, 0.17f, kSymbolW, kSymbolH};          // navaid kind 7, VORTAC
inline constexpr Cell kNdb{0.89f, 0.82f, kSymbolW, kSymbolH};             // navaid kind 4, NDB
inline constexpr Cell kDme{0.891f, 0.352f, kSymbolW, kSymbolH};           // navaid kind 6, TACAN (distance)
inline constexpr Cell kStation{0.89f, 0.072f, kSymbolW, kSymbolH};        // other navaids (VOR); airports
inline constexpr Cell kWaypoint{0.662f, 0.072f, kSymbolW, kSymbolH};      //
inline constexpr Cell kRunway{0.648f, 0.163f, 0.08f, 0.025f};             // one runway bar
inline constexpr Cell kTunedStation{0.345f, 0.515f, kSymbolW, kSymbolH};  // taken by radio drawing

}  // namespace navigation::cells
