// The speed tape on the left of the flight display: the filtered airspeed on a scrolling
// tape with a rolling last digit, the selected-speed bug, the trend arrow, the maximum and
// minimum speed bands, the flap-speed bugs and the take-off and approach reference speeds
// from the aircraft profile, the selected speed and the ground speed or Mach number; and
// the flight-phase detector that decides which reference speeds are shown.
//
// Computed, then painted: StepSpeedState moves the filters and the phase one frame,
// ComposeSpeedColumn turns them into sprites and texts in pixels, DrawSpeedGroup draws
// those and nothing else.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "display/context.h"
#include "pfd/texture_set.h"

namespace pfd {

// What the speed tape reads each frame, already made safe.
struct SpeedInputs {
  double airspeed = 0, selectedSpeed = 0, groundSpeed = 0, trueAirspeed = 0;
  double outsideAirTemp = 0;  // degrees C
  double flapsPosition = 0;   // 0 up .. 1 fully down
  double heightAboveGround = 0, altitude = 0;
  int flapsDetent = 0, engineType = 0;
  bool ilsShown = false;  // the ILS lines over the attitude, which the labels keep clear of
};
SpeedInputs ReadSpeedInputs();

// Bands, bugs and reference speeds are for aeroplanes (engine types 0, 1 and 5), the
// reference speeds only up to 20000 ft; the flight phase is followed while they show.
bool SpeedBugsShown(int engineType);
bool ReferenceSpeedsShown(int engineType, double altitude);

enum FlightPhase : int { kAscending = 1, kDescending = 2, kLevel = 3 };
const char* FlightPhaseWord(int phase);

// A phase is taken after this many consecutive seconds that show it.
inline constexpr int kPhaseSeconds = 6, kLevelSeconds = 8;

struct FlightPhaseState {
  int phase = kAscending;  // on the ground, or climbing
  double groundReference = 0;
  int groundCount = 0, climbCount = 0, descentCount = 0, levelCount = 0;
  bool haveAltitude = false;  // the first evaluation has no altitude to compare with
  double lastAltitude = 0;
  std::time_t second = 0;  // of the last evaluation
};

// One second's evaluation: on the ground (height within 10 ft of the ground reference),
// descending or climbing (more than 5 ft since the last evaluation), or level.
void EvaluateFlightPhase(FlightPhaseState& p, double groundSpeed, double heightAboveGround, double altitude);
// Evaluates once in each new wall-clock second; true when it did.
bool UpdateFlightPhase(FlightPhaseState& p, std::time_t second, double groundSpeed, double heightAboveGround,
                       double altitude);

// What the speed tape keeps from frame to frame.
struct SpeedState {
  double speed = 0;     // S: the tape's centre
  double selected = 0;  // Q: where the bug is
  double maxBand = 0, minBand = 0;
  double trend = 0;        // T, 0..1
  double trendTarget = 0;  // what T moves to, taken once a second
  int trendDirection = 0;  // +1 faster, -1 slower
  bool haveSecondAgo = false;
  double speedSecondAgo = 0;
  std::time_t trendSecond = 0;
  FlightPhaseState phase;
};

// One frame of every filter at F frames a second; `second` is the wall-clock second that
// paces the trend arrow and the flight phase.
void StepSpeedState(SpeedState& s, const SpeedInputs& in, const common::AircraftProfile& p, int framesPerSecond,
                    std::time_t second);

// The profile as the network gave it, made safe: no more flap rows than the table holds,
// and a label of at most three characters whether or not the sender ended it.
int FlapRowsInUse(const common::AircraftProfile& p);
std::string FlapLabel(const common::FlapEntry& e);

// true airspeed / (38.967854 x sqrt(temperature + 273.15)); none at or below absolute zero.
std::optional<double> MachNumber(double trueAirspeed, double outsideAirTemp);
// "%4.3f" without its leading "0": " .785", but "1.234" whole.
std::string MachText(double mach);

// A sprite cut from "PFDParts": its rectangle (u, width, v, height), the quad's size and
// centre, in pixels with y up.
struct CutSprite {
  float u, w, v, h;
  float sizeX, sizeY, x, y;
};

// A text, right-aligned at x unless `left`; `code` is the colour code of the text code.
struct SpeedText {
  std::string text;
  float scale, x, y;
  int code;
  bool left = false;
};

// What one frame of the speed column shows, in drawing order.
struct SpeedPicture {
  float tapeDown = 0;                 // pixels the tape and its labels move down
  std::vector<SpeedText> tapeLabels;  // inside the tape's mask
  CutSprite bug{};
  std::optional<SpeedText> tens;  // in the box
  std::optional<CutSprite> trend;
  std::vector<CutSprite> marks;       // bands, their ends, flap and reference marks
  std::vector<SpeedText> markLabels;  // beside the marks
  std::vector<SpeedText> readouts;    // selected speed, ground speed or Mach, phase word
  float rollerDown = 0;               // pixels the ones digits move down
};

// The tape's labels: 14 rows from 60 kt below the speed's tens upwards, 10 kt apart, the
// multiples of 20 printed "%5d"; the first row at `first` (fraction of the height), the
// rows `step` apart, right-aligned at `x`, all moved down `down` pixels with the tape.
struct SpeedLabelRows {
  double first, step, x;
  float scale;
};
std::vector<SpeedText> SpeedTapeLabels(double S, const SpeedLabelRows& rows, float width, float height, float down);

struct SpeedLayout {
  float width, height;  // drawing size
  float tapeSizeY;      // the tape texture's pack size y: its scroll is 0.054 h / that per 10 kt
  bool focused;         // the window has the keyboard: "GS" in green
  bool showPhase;       // the attitude debug switch
};

SpeedPicture ComposeSpeedColumn(const SpeedState& s, const SpeedInputs& in, const common::AircraftProfile& p,
                                const SpeedLayout& l);

struct SpeedFrame {
  int framesPerSecond = 0;
  std::time_t second = 0;
  bool focused = false;
  bool showPhase = false;
};

// One frame of the speed column into the window's context.
void DrawSpeedGroup(display::WindowRecord& w, SpeedState& s, const PfdTextures& t, const SpeedInputs& in,
                    const common::AircraftProfile& p, const SpeedFrame& f);

}  // namespace pfd
