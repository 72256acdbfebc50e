// A stand-in texture pack for the navigation display's tests and benchmark: every texture
// the program looks up and the 18 font atlases, in plain colours a test can look for.
// Cards are rings with a dot at north; the symbol sheets paint each cell the pages use in a
// colour of its own; the bezels are frames along the window's edges; text comes out as
// solid blocks of its colour.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/gfx/renderer.h"

namespace navigation::testpack {

namespace gfx = platform::gfx;

// The cards: a ring and, at north, a dot of the card's own colour.
inline constexpr gfx::Rgba8 kRing{255, 255, 255, 255};
inline constexpr gfx::Rgba8 kExpandedNorth{230, 40, 40, 255};  // "PFDCompass"
inline constexpr gfx::Rgba8 kFullNorth{40, 40, 230, 255};      // "FullCompass"
inline constexpr gfx::Rgba8 kFullMapNorth{40, 160, 230, 255};  // "FullMapCompass"
// Ring radius and the dot's distance from the centre, as fractions of the card's size.
inline constexpr float kRingRadius = 0.477f, kNorthDot = 0.46f;
// "PFDCompass" placement: centred on the card's centre, 1.3 x the window.
inline constexpr float kExpandedX = 0.515f, kExpandedY = 0.243f, kExpandedSize = 1.3f;

// "Parts" cells.
inline constexpr gfx::Rgba8 kMarker{255, 0, 160, 255};
inline constexpr gfx::Rgba8 kMarkerLine{128, 0, 128, 255};
inline constexpr gfx::Rgba8 kAircraft{255, 160, 0, 255};
inline constexpr gfx::Rgba8 kLubber{200, 255, 200, 255};
inline constexpr gfx::Rgba8 kNorthMark{100, 100, 255, 255};
// "Parts" traffic cells: the symbols of alert levels 1..4 and the trend arrows.
inline constexpr gfx::Rgba8 kOtherSymbol{160, 220, 255, 255};
inline constexpr gfx::Rgba8 kProximateSymbol{210, 210, 210, 255};
inline constexpr gfx::Rgba8 kAdvisorySymbol{240, 190, 60, 255};
inline constexpr gfx::Rgba8 kResolutionSymbol{220, 30, 30, 255};
inline constexpr gfx::Rgba8 kTrendUp{60, 255, 60, 255};
inline constexpr gfx::Rgba8 kTrendDown{60, 60, 200, 255};
// "Parts" radio cells: the course line, the bearing pointers' heads and tails, the
// glide-slope scale's dots, middle bar and pointer.
inline constexpr gfx::Rgba8 kCourseLine{120, 200, 60, 255};
inline constexpr gfx::Rgba8 kPointer1Head{0, 255, 255, 255};
inline constexpr gfx::Rgba8 kPointer1Tail{90, 200, 120, 255};
inline constexpr gfx::Rgba8 kPointer2Head{120, 255, 255, 255};
inline constexpr gfx::Rgba8 kPointer2Tail{60, 90, 160, 255};
inline constexpr gfx::Rgba8 kGlideslopeDot{200, 200, 90, 255};
inline constexpr gfx::Rgba8 kGlideslopeBar{140, 140, 60, 255};
inline constexpr gfx::Rgba8 kGlideslopePointer{255, 90, 90, 255};
// The course pointers "NDVor" and "CenteredVOR": a line from the centre to the head only,
// at the art's placements; "VorMark", the deviation bar, solid.
inline constexpr gfx::Rgba8 kCoursePointer{180, 60, 220, 255};
inline constexpr gfx::Rgba8 kDeviationBar{250, 120, 200, 255};
inline constexpr std::array<float, 4> kNdVorPlace{0.515f, 0.243f, 0.4f, 1.26f};
inline constexpr std::array<float, 4> kCentredVorPlace{0.515f, 0.45f, 0.32f, 0.6f};
// "PartsHalf" cells.
inline constexpr gfx::Rgba8 kStation{0, 200, 255, 255};  // other navaids, airports
inline constexpr gfx::Rgba8 kVortac{0, 150, 255, 255};
inline constexpr gfx::Rgba8 kNdb{150, 100, 255, 255};
inline constexpr gfx::Rgba8 kDme{0, 255, 150, 255};
inline constexpr gfx::Rgba8 kWaypoint{255, 120, 0, 255};
inline constexpr gfx::Rgba8 kRunway{200, 90, 140, 255};
inline constexpr gfx::Rgba8 kTunedStation{60, 180, 120, 255};
// Fonts.
inline constexpr gfx::Rgba8 kWhiteText{255, 255, 255, 255};
inline constexpr gfx::Rgba8 kGreenText{0, 230, 0, 255};
inline constexpr gfx::Rgba8 kMagentaText{255, 0, 255, 255};
inline constexpr gfx::Rgba8 kYellowText{255, 230, 0, 255};
inline constexpr gfx::Rgba8 kRedText{255, 0, 0, 255};

// The bezels' frame colours: "NDBezel" grey, "BlackBezel" a dark blue a test can tell from
// nothing drawn.
inline constexpr gfx::Rgba8 kBezel{90, 90, 90, 255};
inline constexpr gfx::Rgba8 kBlackBezel{0, 0, 60, 255};
// Every texture covers the window but "Stencil", which covers its middle half.
inline constexpr float kStencilSize = 0.5f;

// Writes the pack to `path`, leaving out the texture named `leaveOut` (if any). False when
// a file cannot be written.
bool WritePack(const std::string& path, std::string_view leaveOut = {});

}  // namespace navigation::testpack
