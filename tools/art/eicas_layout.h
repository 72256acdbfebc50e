// How the engine display puts its parts together, in window fractions (x from the left,
// y up; the window is square by default, so one unit across equals one unit up): the
// quads each part is stretched over and the geometry inside them that the pages' turning
// and moving depend on. The painter and the art tests share it; it needs no cairo.
#pragma once

namespace art::eicas {

// ---------------------------------------------------------------- the round dial

// The needle is drawn 0.164 square, its centre 0.002 above the pivot before it is turned,
// by -2.23 degrees per percent: clockwise, from pointing right (3 o'clock) at 0. The arc
// pieces, black squares laid unturned over the upper right quadrant always, the upper left
// while the needle is short of -175 degrees and the lower left short of -85, hide whatever
// of the needle's picture lies beyond zero: so the needle carries the filled sector of the
// reading behind it, three quarters round.
inline constexpr double kNeedleQuad = 0.164, kNeedleLift = 0.002;
inline constexpr double kDegreesPerPercent = -2.23;
inline constexpr double kSectorDegrees = 270;
inline constexpr double kArcPieceQuad = 0.1;
// The face, 0.219 x 0.17, is drawn 0.0005 left of and 0.0055 below the dial's centre.
inline constexpr double kFaceW = 0.219, kFaceH = 0.17, kFaceX = -0.0005, kFaceY = -0.0055;
inline constexpr double kArcRadius = 0.072;     // the white scale arc, 0 to 100 percent
inline constexpr double kFillRadius = 0.066;    // the reading's sector, inside the arc
inline constexpr double kNeedleLength = 0.077;  // from the pivot, a little past the arc
inline constexpr double kRedlinePercent = 100;
// The readout box, 0.09 x 0.04 at (+0.037, +0.024): in the quadrant the needle never
// reaches.
inline constexpr double kBoxW = 0.09, kBoxH = 0.04;
// The N1 reference mark, 0.03 square at (-0.088, -0.0055), pointing at the centre; the EGT
// marks (taken as the same size) at (-0.082, +0.009) turned -10 degrees and (-0.076,
// +0.035) turned -25: radial ticks across the arc, drawn pointing right.
inline constexpr double kMarkQuad = 0.03;

// ---------------------------------------------------------------- flaps

// The scale and its cover, 0.05 x 0.23 at the anchor; the bar, 0.2 x 0.29, moves from
// 0.23 below the anchor (fill 0, flaps full) to 0.018 below it (fill 1, flaps up). It is a
// black mask whose top edge, kBarTop above its centre, uncovers the scale's column from the
// top down as the flaps run out: the column spans the bar's travel.
inline constexpr double kScaleW = 0.05, kScaleH = 0.23;
inline constexpr double kBarW = 0.2, kBarH = 0.29;
inline constexpr double kBarTop = 0.123;
inline constexpr double kColumnTop = -0.018 + kBarTop, kColumnBottom = -0.23 + kBarTop;
inline constexpr double kColumnHalfWidth = 0.008;
// The lever mark, 0.065 x 0.018, rides 0.008 right of the anchor from 0.105 above it
// (lever up) to 0.11 below (lever full): a line across the column, a pointer beside it.
inline constexpr double kLeverW = 0.065, kLeverH = 0.018, kLeverX = 0.008;

// ---------------------------------------------------------------- gear and lamps

inline constexpr double kGearFrameW = 0.08, kGearFrameH = 0.07;
inline constexpr double kGearLampW = 0.073, kGearLampH = 0.068;
inline constexpr double kLampW = 0.14, kLampH = 0.06;

// ---------------------------------------------------------------- fuel

// The fuel total's background, 0.31 x 0.1 about (0.77, 0.137), under figures right-aligned
// at 0.7, 0.8 and 0.9 on the line 0.15.
inline constexpr double kTotalW = 0.31, kTotalH = 0.1, kTotalX = 0.77, kTotalY = 0.137;
inline constexpr double kTotalFigureY = 0.15;
inline constexpr double kTotalFigureX[3] = {0.7, 0.8, 0.9};

// A fuel dial of the full page: the needle quad 0.147 x 0.124 with its centre (-0.001,
// +0.012) from the pivot before it is turned by 225 - percent x 2.3 degrees: pointing right
// at full, at the lower left when empty. Like the round dial's, the needle carries the
// reading behind it, here half a ring round the figure; the cap (0.13 x 0.06, 0.056 below the
// pivot, always drawn) and the low mark (0.07 x 0.1 at (+0.04, +0.009), drawn below half)
// are black masks over what of it lies beyond the empty end: under the dial and over its
// right half. The ring starts far enough out that the cap hides all of it below the empty
// end. The panel, 0.15 x 0.11, stands 0.019 above the pivot with the tank's figure on the
// pivot's line, and is drawn over it all. Its frame arches over the dial about the pivot,
// clear of the needle's tip: a box to the quad's top corners crossed the "LBS" that the
// page writes between the two tanks' panels, just under the centre tank's.
inline constexpr double kFuelNeedleW = 0.147, kFuelNeedleH = 0.124;
inline constexpr double kFuelPivotX = 0.001, kFuelPivotY = -0.012;  // in the needle's quad
inline constexpr double kFuelSectorDegrees = 180, kFuelRingInner = 0.037, kFuelRingOuter = 0.055;
// The needle starts on the ring, not inside it: from further in it touched the caption
// ("CTR", "1", "2") that the page writes inside the ring.
inline constexpr double kFuelNeedleInner = 0.04, kFuelNeedleOuter = 0.059;
inline constexpr double kPanelW = 0.15, kPanelH = 0.11;
inline constexpr double kPanelPivotY = -0.019;  // the dial's pivot, from the panel's centre
inline constexpr double kPanelArch = 0.064;     // the frame's radius about it
static_assert(kPanelArch > kFuelNeedleOuter && kPanelArch < kPanelW / 2 && kPanelPivotY + kPanelArch < kPanelH / 2,
              "the arch clears the needle and stays inside the panel's quad");
inline constexpr double kLowMarkW = 0.07, kLowMarkH = 0.1;
inline constexpr double kCapW = 0.13, kCapH = 0.06;
// The cap blacks out only what lies within kCapReach of the pivot it sits under: the
// centre tank's cap, the lowest of the three, reached over the top of tank 1's ring and cut
// a notch in it. The reach covers the centre's own needle, whose cap sits 0.01 off it.
inline constexpr double kCapPivotY = 0.056, kCapReach = 0.07;
static_assert(kCapReach > kFuelNeedleOuter + 0.011, "the centre tank's cap still covers its own needle's sweep");

}  // namespace art::eicas
