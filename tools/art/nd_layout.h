// Where the navigation display draws each texture, as fractions of the window (x from the
// left, y up from the bottom; the window is square by default, so one unit across equals
// one unit up), and the sizes of the quads it stretches the symbol cells over. The
// painting helpers are the flight display's: window units about a quad's centre.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "navigation/parts.h"
#include "tools/art/canvas.h"
#include "tools/art/pfd_layout.h"

namespace art::nd {

using pfd::Canvas;
using pfd::SubRect;

// ---------------------------------------------------------------- expanded pages

// The expanded rose turns about the aircraft point; symbols sit distance / range x 0.62
// from it, so that is the radius of the rose's circle. Ticks stand outside it, the
// heading numbers inside; the selected-heading marker rides 0.64 out.
inline constexpr double kRoseX = 0.515, kRoseY = 0.243, kRoseRadius = 0.62;
inline constexpr double kMarkerRadius = 0.64;
// The rose image's side: the circle, its ticks and a little room.
inline constexpr double kRoseSide = 1.32;

// ---------------------------------------------------------------- centred pages

// "FullCompass" and "FullMapCompass" are stretched to 0.87 w x 0.655 h about (0.515 w,
// 0.45 h), scaled before they are turned: painted squashed by that stretch, they show
// round on a square window. Their circle: the centred map's range ring.
inline constexpr double kFullX = 0.515, kFullY = 0.45, kFullW = 0.87, kFullH = 0.655;
inline constexpr double kFullRadius = 0.29;

// ---------------------------------------------------------------- the frame

// The bezel's opening, inset this far from each edge, its corners rounded.
inline constexpr double kOpeningInset = 0.04, kOpeningCorner = 0.06;
// The program lays the stencil 0.014 w left of its placement.
inline constexpr double kStencilShift = 0.014;

// ---------------------------------------------------------------- quads of our own cells

// The quads (window fractions) the pages stretch our own "Parts" cells over, each centred
// on the point named. The aircraft symbols' apex is the aircraft point, at the quad's
// centre; the lubber mark's tip touches the top of the expanded rose.
inline constexpr double kAircraftQuadW = navigation::cells::kAircraftQuad.w;
inline constexpr double kAircraftQuadH = navigation::cells::kAircraftQuad.h;
inline constexpr double kLubberQuadW = navigation::cells::kLubberQuad.w;
inline constexpr double kLubberQuadH = navigation::cells::kLubberQuad.h;
inline constexpr double kLubberY = navigation::cells::kLubberY;
inline constexpr double kNorthQuadW = navigation::cells::kNorthMarkQuad.w;
inline constexpr double kNorthQuadH = navigation::cells::kNorthMarkQuad.h;
// The quads the program gives: heading line 0.03 x 0.61, heading marker 0.1 x 0.06.
inline constexpr double kHeadingLineQuadW = 0.03, kHeadingLineQuadH = 0.61;
inline constexpr double kMarkerQuadW = 0.1, kMarkerQuadH = 0.06;
// Map symbols are drawn 0.025..0.036 across, a little wider than tall: painted for this
// quad they keep their shape near enough at every size.
inline constexpr double kSymbolQuadW = 0.032, kSymbolQuadH = 0.028;

// ---------------------------------------------------------------- radio textures

// "NDVor" and "CenteredVOR": course pointers with their deviation dots, placed on the
// rose's centre and turned about it; "VorMark" the deviation bar moved across them (its
// placement 0.22 long, for the expanded pointer's gap). Dots every step either side of the
// pointer: two dots are full deviation.
inline constexpr double kVorDotStep = navigation::cells::kExpandedDotStep;
inline constexpr double kCentredDotStep = navigation::cells::kCentredDotStep;
inline constexpr double kVorBarLength = navigation::cells::kExpandedBarQuad.h;

// ---------------------------------------------------------------- standby window

// The card is drawn at its size factors times 0.87 w x 0.67 h, the border at theirs times
// 1.66 w x 1.24 h, both about (0.5 w, 0.52 h): factors that make both round.
inline constexpr double kStbyX = 0.5, kStbyY = 0.52;
inline constexpr double kStbyCardRadius = 0.335, kStbyBorderRadius = 0.42;

// ---------------------------------------------------------------- colours

inline const Rgb kWhite = pfd::kWhite;
inline const Rgb kMagenta = pfd::kMagenta;
inline const Rgb kGreen = pfd::kGreen;
inline const Rgb kCyan{0, 230, 255};
inline const Rgb kAmber = pfd::kAmber;
inline const Rgb kRed = pfd::kRed;

// ---------------------------------------------------------------- the set

struct NdTexture {
  std::string name;
  Surface image;
  Placement place;
};

std::vector<NdTexture> PaintNdTextures();

// Painters, by file.
void AddCompassTextures(std::vector<NdTexture>& out);
void AddPartTextures(std::vector<NdTexture>& out);
void AddRadioTextures(std::vector<NdTexture>& out);

}  // namespace art::nd
