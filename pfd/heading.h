// The heading display under the attitude: an arc of the compass card turned to the
// filtered heading, the pointer and index over it, the selected-heading bug riding the
// card's edge, and the selected heading's readout.
//
// Computed, then painted: StepHeading moves the card and the bug one frame,
// ComposeHeading turns them into sprites and texts in pixels, DrawHeadingDisplay draws
// those and nothing else.
#pragma once

#include <vector>

#include "display/context.h"
#include "pfd/picture.h"
#include "pfd/texture_set.h"

namespace pfd {

// What the heading display reads each frame, already made safe: both in 0..360.
struct HeadingInputs {
  double heading = 0, selectedHeading = 0;
};
HeadingInputs ReadHeadingInputs();

// Degrees wrapped into 0..360 (360 itself excluded); 0 for a value that is no number.
double WrapHeading(double degrees);

// What the display keeps from frame to frame.
struct HeadingState {
  double card = 0;  // C, the heading the card shows
  double bug = 0;   // B, the bug's offset from the top, degrees of heading
};

// The card is expanded: it turns this much per degree of heading. The bug stops at the
// ends of the arc, this many degrees of heading either side of the top.
inline constexpr double kCardExpand = 1.3;
inline constexpr double kBugLimit = 32;

// One frame of the card and the bug at F frames a second. The card always takes the short
// way round, through north when that is shorter.
void StepHeading(HeadingState& s, const HeadingInputs& in, int framesPerSecond);

// Where the pack puts a texture (fractions of the window) and its size there.
struct PackPlace {
  float translateX = 0, translateY = 0, sizeX = 1, sizeY = 1;
};

struct HeadingLayout {
  float width, height;  // drawing size
  PackPlace cardA, cardB;
};

// The card turned to the shown heading: `scale` times its size, centred at its pack
// placement moved right by 0.016 w or, when `fixed`, at (x, y) pixels.
struct CardPlace {
  float scale = 1;
  bool fixed = false;
  float x = 0, y = 0;
};
Sprite CompassCard(const HeadingState& s, const PfdTextures& t, const HeadingLayout& l, const CardPlace& at);

// What one frame shows, in drawing order: the card, the pointer, the index, the bug, then
// the readouts.
struct HeadingPicture {
  std::vector<Sprite> sprites;
  std::vector<Text> texts;
};
HeadingPicture ComposeHeading(const HeadingState& s, const HeadingInputs& in, const PfdTextures& t,
                              const HeadingLayout& l);

// One frame of the heading display into the window's context, inside the compass mask.
void DrawHeadingDisplay(display::WindowRecord& w, HeadingState& s, const PfdTextures& t, const HeadingInputs& in,
                        int framesPerSecond);

}  // namespace pfd
