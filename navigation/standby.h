// The standby compass window: a compass card turned with the main window's card, two
// bearing needles on the EFIS selectors' sources, warning flags that slide in over a needle
// with nothing to point at, the selector knobs and the centre cap, in a window and display
// context of its own.
//
// Computed, then painted: StepStby moves the needles and flags one frame, ComposeStby turns
// them into sprites in pixels, RenderStby draws the window's frame with them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/navdata.h"
#include "navigation/parts.h"
#include "navigation/radios.h"
#include "navigation/texture_set.h"
#include "navigation/window.h"

namespace navigation {

struct NavDisplay;

namespace cells {
// "Parts" cells of the standby instrument.
inline constexpr Cell kStbyNeedle1{0.036f, 0.08f, 0.1f, 0.4f};
inline constexpr Cell kStbyNeedle2{0.112f, 0.086f, 0.1f, 0.48f};
inline constexpr Cell kStbyFlag1{0.332f, 0.62f, 0.07f, 0.357f};
inline constexpr Cell kStbyFlag2{0.165f, 0.62f, 0.07f, 0.357f};
inline constexpr Cell kStbyLeftKnob{0.046f, 0.58f, 0.08f, 0.16f};
inline constexpr Cell kStbyRightKnob{0.046f, 0.78f, 0.08f, 0.16f};
inline constexpr Cell kStbyCentreCap{0.545f, 0.855f, 0.063f, 0.085f};
}  // namespace cells

// The flags' places across the window (fractions of the width): hidden under the border,
// fully in view over the card; a flag moves kFlagStep a frame.
inline constexpr float kFlag1Hidden = 0.14f, kFlag1Shown = 0.23f;
inline constexpr float kFlag2Hidden = 0.85f, kFlag2Shown = 0.77f;
inline constexpr float kFlagStep = 0.01f;
// Where a needle without a source points, clockwise from the nose: each toward its flag.
inline constexpr double kNeedle1Parked = 270.0, kNeedle2Parked = 90.0;

enum class NeedleSource { Parked, Adf, Vor };
// What needle 1 or 2 shows: its ADF while that selector is set (parked when the ADF has no
// station), else its VOR receiver when that is a VOR receiver, else nothing.
NeedleSource NeedleSourceOf(const RadioInputs& in, int needle, bool adfHasStation);

// What the standby reads each frame.
struct StbyInputs {
  bool power = false;  // battery and avionics masters both on
  double heading = 0;  // the main window's displayed heading
  double framesPerSecond = 0;
  RadioInputs radio;
  std::array<std::optional<common::NavAidRecord>, 2> adf;  // ADF 1 and 2's station
};

// The side's variables, ADF stations and frame rate, and the main window's card heading.
StbyInputs ReadStbyInputs(const NavDisplay& d);

struct StbyState {
  // Degrees counter-clockwise, as drawn: each needle follows minus its target.
  std::array<double, 2> needle{};
  std::array<float, 2> flag{kFlag1Hidden, kFlag2Hidden};
  // The standby's own pointer filters: stepping the main window's once more per standby
  // frame would swing the main display's pointers faster while the standby is open.
  RadioFilters pointers;
};

// Needle 1 or 2's target, clockwise from the nose (one frame of its pointer filter), or
// nothing when it is parked.
std::optional<double> NeedleTarget(RadioFilters& f, const StbyInputs& in, int needle);
// One frame of a needle toward minus its target: 1 / (frames + 1) of the shorter way.
double StepNeedle(double angle, double target, double framesPerSecond);
// One frame of flag 1 or 2 toward its shown or hidden place.
float StepFlag(float position, int flag, bool shown);
// One frame of both needles and both flags.
void StepStby(StbyState& s, const StbyInputs& in);

// One sprite in pixels, y up: the whole texture or a cell of it, turned counter-clockwise
// about its centre.
struct StbySprite {
  int texture = -1;
  std::optional<cells::Cell> cell;
  float sizeX = 0, sizeY = 0, x = 0, y = 0, degrees = 0;
};
// A texture's size factors in the pack; {0, 0} when it is missing.
using SizeFactors = std::function<std::array<float, 2>(int texture)>;

struct StbyLook {
  double heading = 0;  // the card's turn
  bool bezel = true, knobs = false;
  bool leftKnobAdf = false, rightKnobAdf = false;  // the ADF selectors of pointer 1 and 2
};
// The instrument in drawing order: card, needles, flags in view, border, knobs, cap.
std::vector<StbySprite> ComposeStby(const StbyState& s, const StbyLook& look, const NavTextures& t,
                                    const SizeFactors& size, float width, float height);

// The standby window's drawing between the frame's clear and its present: the stencil at
// the first frame, then the splash or move hint at a first start (unless `reload`), the
// instrument while powered, the bezel; in set-up mode the set-up screen and the bezel.
void RenderStby(NavWindow& window, StbyState& s, const StbyInputs& in, const NavTextures& t, bool showKnobs,
                bool reload);

// The standby window's frame, after each frame of the main window.
void StbyFrame(NavDisplay& d);

}  // namespace navigation
