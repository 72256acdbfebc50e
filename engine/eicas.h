// The engine display's pages and gauges: what the program's frame hands them, the state
// they keep between frames, and the drawing functions of each page. Positions are
// fractions of the client width W and height H, x from the left and y from the bottom.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/records.h"
#include "display/context.h"
#include "display/values.h"
#include "engine/textures.h"

namespace engine {

// One dial, kept between frames.
struct DialRecord {
  double needle = 0, readout = 0;              // smoothed
  double needleTarget = 0, readoutTarget = 0;  // needle in percent of full scale
  float cx = 0, cy = 0;                        // centre, pixels from the bottom-left
  int32_t kind = 0;                            // 1 RPM, 2 EGT, 3 CHT, 4 N1, 5 piston EGT
  int32_t variable = 0;                        // catalogue index (piston dials)
};

// The flaps gauge and its caption: the smoothed fill, the label of the detent, and the
// hiding of the gauge once the flaps have been up for a while.
struct FlapsState {
  double z = 0;  // smoothed scale value, 0 up .. 1 full
  int lastDetent = -1;
  std::string label;    // the profile's label of the detent
  double upSince = -1;  // seconds (EicasState::now) the gauge first showed flaps up
  bool hidden = false;
  double captionZ = 0;  // the caption's own smoothing of 1 - lever
  double captionUpSince = -1;
  bool captionHidden = false;
  bool captionStarted = false;  // the caption's smoothing starts from the gauge's fill
};

struct GearState {
  bool seenMoving = false;  // the frame stays while the gear has been seen moving
  double upSince = -1;      // seconds the gear has been fully up (the frame goes after 9 s)
};

// What one frame of a page works with; the program fills it before each frame.
struct EicasState {
  display::WindowRecord* rec = nullptr;  // W = rec->drawWidth, H = rec->drawHeight
  int context = 0;
  float framesPerSecond = 20;  // of the last whole second: every smoothing uses it
  double now = 0;              // seconds, monotonic: the hiding timers (tests set it)
  common::AircraftProfile profile{};
  std::string model;          // the profile's ModelName, read bounded
  bool focused = false;       // the window has the keyboard
  bool overlayShown = false;  // set by DrawDebugOverlay this frame
  float customSize = 1, customOffset = 0;
  EicasTextures textures;
  bool reload = false;               // started with "-rx": no splash, no move hint
  bool alwaysShowProfileId = false;  // the parameter file's "debug profileid"
  float sleepMs = 0;                 // the pause per frame, for the frame overlay
  // Tests only: shown every text a page is about to draw (right-aligned unless `left`);
  // false leaves it undrawn.
  std::function<bool(std::string_view text, float scale, float x, float y, int code, bool left)> textSeen;

  std::array<DialRecord, 4> n1{}, egt{};
  bool jetDialsPlaced = false;
  std::array<DialRecord, 12> piston{};    // rows CHT, RPM, EGT; engines 1 to 4
  int pistonWidth = 0, pistonHeight = 0;  // the size the piston dials were placed for
  FlapsState flaps;
  GearState gear;
  int lastEngineCount = -1;  // for the "ONOE" log line
  int lastProfileId = -2;
  double profileIdShownSince = -1;

  // The B738 engine boxes, worked out on their first frame: x1, y1, x2, y2 as the line
  // list takes them.
  std::array<std::array<float, 4>, 12> engineBoxes{};
  bool engineBoxesComputed = false;
};

// ---- the page choice (program) ------------------------------------------------------------

enum class Page { None, Jet, Piston };
struct PageChoice {
  Page page = Page::None;
  int engines = 0;  // 1..4
};
// Battery, avionics, engine type and count: which page, for how many engines.
PageChoice ChoosePage(int battery, int avionics, int engineType, int engineCount);

// The profile's aircraft model: its 10 bytes up to the first NUL, whether or not one comes.
std::string ModelName(const common::AircraftProfile& profile);

// "NO COM" (no hub), "NO INT" (no simulator interface), "NO SIM", or null when all is linked.
const char* StatusText(bool linkConnected, int interfaceConnected, int simConnected);

// How long the profile id shows after it changed, in seconds.
inline constexpr double kProfileIdSeconds = 6;
// Notes a change of the profile id at s.now; whether the id shows this frame.
bool ProfileIdShown(EicasState& s);

// The whole display for one frame: page, bezel, profile id, status text.
void DrawEicas(EicasState& s);
// "FPS"/"PAUSE" or "TOT"/"MISSED" when asked for; sets s.overlayShown.
void DrawDebugOverlay(EicasState& s);

// ---- pages --------------------------------------------------------------------------------

void DrawJetPage(EicasState& s, int engines);
void DrawPistonPage(EicasState& s);

// ---- gauges -------------------------------------------------------------------------------

// Position of the flaps on the profile's scale, 0 up .. 1 full; guarded against equal
// positions and held within 0..1.
double GaugeScaleLookup(const common::AircraftProfile& profile, double position);

void PlaceJetDials(EicasState& s);  // once, on the first frame
void UpdateJetDialTargets(EicasState& s, int engines);
void DrawEngineDial(EicasState& s, DialRecord& d);
void DrawJetDialReadouts(EicasState& s, int engines);  // readouts and captions
void DrawFlapsGauge(EicasState& s, int engines);
void DrawFlapsCaption(EicasState& s, int engines);
void DrawGearPanel(EicasState& s, int engines);
void DrawGearText(EicasState& s, int engines);
void DrawEngineColumns(EicasState& s, int engines);  // value rows, cabin and temperature lines
void DrawTemperature(EicasState& s, int colour);
void DrawPressurisation(EicasState& s);
void DrawFuelTotal(EicasState& s);

// A temperature as the page prints it: "+5C", "-12C", "-3C", "+15C".
std::string TemperatureText(double celsius);

// ---- what the gauges compute before they draw ----------------------------------------------

// How far a smoothed value moves towards its target in one frame (the framework's rule).
using display::SmoothingGain;
// One frame of a dial: both values smoothed (k 0.6), the needle held within 0..110.
void StepDial(DialRecord& d, float framesPerSecond);
// The needle's turn in degrees, clockwise negative: 100 percent is -223.
double NeedleAngle(double needle);
// An integer format ("%4d") of a value the catalogue keeps as a double: NaN prints as 0 and
// the value is held within +-999999 first, so the conversion is always defined.
std::string IntText(const char* format, double value);

}  // namespace engine
