// The flight mode annunciator: the strip over the attitude with the autothrottle, roll and
// pitch columns, each with its engaged mode in green, an armed mode in white beneath it,
// and a box round the column for 10 seconds after its mode changes. Every change raises
// the shared change counter the sound node chimes on. It reads autopilot variables only.
//
// Computed, then painted: DecideFmaModes turns the frame's values into each column's mode
// and texts, StepFma takes that into the kept states (noting the changes), ComposeFma
// lays the strip out and DrawFma draws that and nothing else.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "display/context.h"
#include "pfd/attitude.h"
#include "pfd/texture_set.h"

namespace pfd {

// A column's mode, numbered alike in all three columns (the thrust column follows the
// pitch column's). 0 is no mode yet, so the first mode shown counts as a change.
enum FmaMode : int {
  kNoMode = 0,
  kModeBlank = 1,  // autopilot and flight director off, or nothing to show
  kThrustReference = 2,
  kThrustHold = 3,
  kThrustIdle = 4,
  kSpeedMode = 5,
  kThrustMode = 6,
  kLnavMode = 7,  // never chosen: nothing engages it
  kHeadingSelect = 8,
  kTakeoffGoAround = 9,
  kRollout = 10,
  kLocalizer = 11,
  kVnavPath = 12,
  kFlare = 13,
  kGlideslope = 14,
  kLevelChangeSpeed = 15,
  kVerticalSpeedMode = 16,
  kAltitudeMode = 17,
  kVnavSpeed = 18,
};

enum FmaColumn : int { kThrustColumn = 0, kRollColumn = 1, kPitchColumn = 2 };
inline constexpr int kFmaColumns = 3;

// What the annunciator reads each frame, already made safe. The localizer, glideslope and
// autoland flags are what the deviation scales and the status word found last.
struct FmaInputs {
  int autopilot = 0, flightDirector = 0, toga = 0;
  double groundSpeed = 0;    // kt
  double thrustPercent = 0;  // of full thrust
  int speedHold = 0, levelChange = 0, headingHold = 0, approachHold = 0;
  int lnavEngaged = 0, lnavArmed = 0, vnavEngaged = 0, vnavArmed = 0;
  int mcpVerticalSpeed = 0;  // ft/min
  int verticalSpeedHold = 0, altitudeHold = 0, altHoldArmed = 0;
  double radioAltitude = 0;  // ft
  bool localizerValid = false, glideslopeValid = false, autoland = false;
};
FmaInputs ReadFmaInputs(const IlsFlags& ils, bool autoland);

// A word of the strip: its right end (fraction of the width, before the strip's shift of
// 0.01 w to the left) and its scale.
struct FmaWord {
  std::string_view text;
  float anchor;
  float scale;
};

// One column's choice for a frame. Without a mode the column keeps the one it has and
// shows nothing.
struct FmaColumnChoice {
  std::optional<int> mode;
  std::optional<FmaWord> engaged;  // green, upper row
  std::optional<FmaWord> armed;    // white, lower row
};
using FmaChoice = std::array<FmaColumnChoice, kFmaColumns>;

// The decision rules of all three columns for one frame.
FmaChoice DecideFmaModes(const FmaInputs& in);

inline constexpr double kFmaHighlightSeconds = 10.0;

struct FmaColumnState {
  int mode = kNoMode;
  double changedAt = 0;  // seconds, on the caller's clock
  bool highlight = false;
};

// What the annunciator keeps from frame to frame.
struct FmaState {
  std::array<FmaColumnState, kFmaColumns> columns;
  // How the display found the aircraft at start; no rule reads them.
  bool startedBelow20Knots = false;
  int startAutopilot = 0, startFlightDirector = 0;
};

// The state at start-up: the aircraft as it is now, and no column with a mode yet.
FmaState InitFmaState();

// A column's mode changed at `now`: the shared change counter goes up by one through the
// hub and the column's box shows.
void NoteModeChange(FmaState& s, int column, double now);

// Takes the frame's choice into the kept state: a column whose mode differs from the one
// it has notes the change; a box more than 10 seconds old goes.
void StepFma(FmaState& s, const FmaChoice& choice, double now);

// A text of the strip as DrawString takes it: right-aligned at (x, y), fractions of the
// window.
struct FmaText {
  std::string_view text;
  float scale, x, y;
  int code;
};

// What one frame of the strip shows, in drawing order: the panel, the boxes, then each
// column's texts.
struct FmaPicture {
  std::vector<float> boxes;  // centres across, fractions of the width
  std::vector<FmaText> texts;
};
FmaPicture ComposeFma(const FmaChoice& choice, const FmaState& s);

// One frame of the strip into the window's context; `now` is in seconds on any steady
// clock.
void DrawFma(display::WindowRecord& w, FmaState& s, const PfdTextures& t, const FmaInputs& in, double now);

}  // namespace pfd
