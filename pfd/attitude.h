// The centre of the flight display: the horizon with pitch ladder, bank scale and pointer,
// slip indicator, aircraft symbol and flight director bars, all inside the horizon mask;
// above it the autopilot status word (or what is missing of the link), the radio altitude
// and minimums, the ILS frequency, course and DME, and the diagnostic counters.
#pragma once

#include <string_view>
#include <vector>

#include "display/context.h"
#include "display/values.h"
#include "pfd/heading.h"
#include "pfd/picture.h"
#include "pfd/texture_set.h"

namespace pfd {

// Numbers from the network made safe, and the smoothing gain of a frame: the display
// framework's, shared by every display.
using display::Sane;
using display::SmoothingGain;

// The status word over the attitude, where it ends (right-aligned, fraction of the
// width) and its colour code.
struct AfdsWord {
  const char* text;
  float x;
  int code;
};
AfdsWord SelectAfdsWord(bool linkConnected, int interfaceConnected, int simConnected, bool autoland, int autopilot,
                        int flightDirector);

// The word as drawn: in the main window at y 0.76 h, scale 0.027; in the standby window
// at y 0.883 h, scale 0.04 and 0.08 w further right.
Text StatusWordText(const AfdsWord& word, float width, float height, bool standby);

bool AutolandFlag(bool localizerValid, bool glideslopeValid, int approachHold, int autopilot, int headingHold,
                  int altitudeHold, double heightAboveGround);

// The minimums readout blinks when the radio altitude goes below the minimums: it starts
// off, toggles every 15 frames and stays on after the 9th toggle; back above, it re-arms.
struct MinimumsBlink {
  bool armed = true;
  bool active = false;
  bool on = true;
  int framesLeft = 0;
  int togglesLeft = 0;
};
inline constexpr int kBlinkFrames = 15, kBlinkToggles = 9;
// One frame of the blink; true when the readout shows this frame.
bool StepMinimumsBlink(MinimumsBlink& b, bool belowMinimums);

// At or below this radio altitude the aircraft is on the ground (no height is shown).
inline constexpr double kOnGroundRadioAltitude = 1.0;

// The ILS course shown: the localizer heading less the magnetic variation, 0..359.
int IlsCourse(double ilsHeading, double magneticVariation);
// Where the "frequency/course" text ends, as a fraction of the width.
float IlsTextX(int course);

// The rectangle a text covers as the text code draws it (each glyph a quad of scale x the
// width by 0.9 x scale x the height about its place), in pixels with y up.
struct TextArea {
  float x0, y0, x1, y1;
  bool Overlaps(const TextArea& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
TextArea TextExtent(std::string_view text, float scale, float x, float y, bool left, float width, float height);

// The ILS frequency, course and DME lines show while either receiver has a localizer.
bool IlsTextShown(int nav1LocalizerValid, int nav2LocalizerValid);
// What those lines can cover at their widest, in pixels: labels beside them keep clear.
TextArea IlsTextArea(float width, float height);

// Whether a localizer and a glideslope are received: the deviation scales publish them
// each frame and the autoland flag uses the previous frame's.
struct IlsFlags {
  bool localizerValid = false;
  bool glideslopeValid = false;
};

// What the attitude reads each frame, already made safe.
struct AttitudeInputs {
  double bank = 0, pitch = 0, fdPitch = 0, fdBank = 0, sideslip = 0;
  int flightDirectorOn = 0, autopilot = 0, approachHold = 0, headingHold = 0, altitudeHold = 0;
  double heightAboveGround = 0, radioAltitude = 0;
  int minimums = 0;
  bool linkConnected = false;
  int interfaceConnected = 0, simConnected = 0;
  int nav1LocalizerValid = 0, nav2LocalizerValid = 0;
  double nav1Frequency = 0, nav2Frequency = 0, nav1IlsHeading = 0, nav2IlsHeading = 0;
  double magneticVariation = 0, nav1Dme = 0, nav2Dme = 0;
  int showFrameStats = 0, showNetStats = 0, missedMessages = 0, totalMessages = 0;
};
AttitudeInputs ReadAttitudeInputs();

struct FrameFigures {
  int framesPerSecond = 0;
  int delayMs = 0;
};

// What the attitude keeps from frame to frame.
struct AttitudeState {
  double bank = 0;   // shown bank, sign inverted (degrees)
  double pitch = 0;  // pitch displacement
  double fdPitch = 0, fdBank = 0;
  double slip = 0;
  std::string_view shownWord;     // the status word of the last frame
  double wordChangedAt = -1.0e9;  // seconds, on the caller's clock
  bool autoland = false;
  MinimumsBlink blink;
  // Been at or above the minimums since last on the ground: only then is being below them
  // a descent through them.
  bool minimumsArmed = false;
};

// The minimums alert (yellow, blinking at first) is for descending through them: below the
// minimums after having been at or above them since the aircraft was last on the ground.
// Parked before take-off, and again after touch-down, the minimums stay green.
bool MinimumsAlert(AttitudeState& s, double radioAltitude, int minimums);

inline constexpr double kHighlightSeconds = 10.0;

// Moves the shown bank and the pitch displacement one frame towards the aircraft's.
void StepHorizon(AttitudeState& s, const AttitudeInputs& in, int framesPerSecond);

// Where a window puts the horizon and the ladder: the horizon centre in pixels, the
// image's pack size times (scaleX, scaleY), and the pitch displacement moving it
// h / pitchDivisor a unit.
struct HorizonPlace {
  float x, y;
  float scaleX, scaleY;
  float pitchDivisor;
};
// The horizon or the ladder, turned by the shown bank and pushed along by the pitch; its
// pack size is (sizeX, sizeY) pixels in a window `height` pixels high.
Sprite HorizonSprite(int texture, float sizeX, float sizeY, const AttitudeState& s, const HorizonPlace& p,
                     float height);
// The horizon or the ladder, turned by the shown bank and pushed along by the pitch.
void DrawHorizonTurned(const display::WindowRecord& w, int texture, const AttitudeState& s, const HorizonPlace& p);

// A number of the pitch ladder as the turned ladder draws it: its centre and half sizes in
// pixels, turned `degrees` with the ladder.
struct LadderNumber {
  float x, y, halfW, halfH, degrees;
};
// The ladder's numbers, 10 to 80 degrees up and down on either side, of a ladder sprite.
std::vector<LadderNumber> LadderNumbers(const Sprite& ladder);

// The window of the bank backing the ladder shows through, in pixels: an upright
// rectangle about its centre inside an ellipse (a circle in a square window).
struct LadderWindow {
  float cx, cy, halfW, halfH, radiusX, radiusY;
  // Whether all four corners of the number's turned box lie inside.
  bool Holds(const LadderNumber& n) const;
};
// The window of the backing `back` as drawn, given its pack placement and the main
// window's horizon centre (fractions of the window) the window is cut about.
LadderWindow LadderWindowOf(const Sprite& back, const PackPlace& backPack, float centreX, float centreY);

// A number the window would cut could read as another ("20" as "0"): each such number is
// covered, before the ladder is added, by a block of the backing's opaque border that
// takes the alpha away in blend state 2, so a number is drawn whole or not at all. The
// ladder's lines stay as the window cuts them.
std::vector<Sprite> LadderNumberBlocks(const Sprite& ladder, const LadderWindow& window, int backTexture);

// The status word over the attitude (in the second window larger, lower and further
// right); a change of word starts its highlight time.
void DrawStatusWord(const display::WindowRecord& w, AttitudeState& s, const AttitudeInputs& in, double now);

// One frame of the attitude into the window's context. `now` is in seconds on any steady
// clock; it times the status word's highlight.
void DrawAttitude(display::WindowRecord& w, AttitudeState& s, const PfdTextures& t, const AttitudeInputs& in,
                  const IlsFlags& ils, const FrameFigures& f, double now);

}  // namespace pfd
