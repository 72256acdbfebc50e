// The standby window: in layout 1 a standby instrument group (attitude with the autopilot
// status word, altimeter, airspeed and a heading arc under the bezel), in layout 2 a large
// attitude alone. Both are the main window's pieces drawn larger into the standby window.
//
// Computed, then painted: StepStandby moves the standby's own filters one frame,
// ComposeStandby turns them into layers of sprites and texts in pixels, PaintStandby draws
// those and nothing else.
#pragma once

#include <ctime>
#include <functional>
#include <vector>

#include "display/context.h"
#include "pfd/altitude.h"
#include "pfd/attitude.h"
#include "pfd/heading.h"
#include "pfd/picture.h"
#include "pfd/speed.h"
#include "pfd/texture_set.h"

namespace pfd {

// The layouts the "stby" keyword chooses.
enum StandbyLayout : int { kStandbyNone = 0, kStandbyGroup = 1, kStandbyAttitude = 2 };

// The stencil references of the standby's masks: layout 1's horizon, speed tape, speed box,
// altitude tape, altitude box and compass; layout 2's horizon.
inline constexpr int kStbyHorizonRef = 8, kStbySpeedRef = 9, kStbySpeedBoxRef = 10, kStbyAltitudeRef = 11,
                     kStbyAltitudeBoxRef = 12, kStbyCompassRef = 13, kStbyLargeHorizonRef = 14;

// What the standby reads each frame, already made safe.
struct StandbyInputs {
  AttitudeInputs attitude;
  AltitudeInputs altitude;
  SpeedInputs speed;
  HeadingInputs heading;
};

// The standby's own filters: moving the main window's once more per standby frame would
// make the main instruments follow twice as fast as their gains say.
struct StandbyState {
  AttitudeState attitude;
  AltitudeState altitude;
  SpeedState speed;
  HeadingState heading;
};

// One frame of every filter at F frames a second (the main window's figure).
void StepStandby(StandbyState& s, const StandbyInputs& in, const IlsFlags& ils, int framesPerSecond,
                 std::time_t second);

// Sprites and texts drawn with one blend state, inside the stencil reference `stencil`
// (0: unmasked, without depth).
struct StandbyLayer {
  int stencil = 0;
  int blend = 1;
  std::vector<Sprite> sprites;
  std::vector<Text> texts;
};

// Where the pack places a texture; sizes 0 when it is missing.
using PlaceOf = std::function<PackPlace(int texture)>;

// The masks of a layout as sprites, each with its stencil reference in `stencil`.
std::vector<StandbyLayer> ComposeStandbyMasks(StandbyLayout layout, const PfdTextures& t, const PlaceOf& place,
                                              float width, float height);

// One frame of a layout, in drawing order, the bezel last when it is on.
std::vector<StandbyLayer> ComposeStandby(StandbyLayout layout, const StandbyState& s, const StandbyInputs& in,
                                         const PfdTextures& t, const PlaceOf& place, float width, float height,
                                         bool bezel);

// Draws the layers into the window's context: a masked layer with depth and stencil state
// 2, a mask layer (`writeMasks`) with state 1.
void PaintStandby(const display::WindowRecord& w, const std::vector<StandbyLayer>& layers, bool writeMasks = false);

}  // namespace pfd
