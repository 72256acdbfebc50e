// The right side of the flight display: the altitude tape with its labels, bars and box,
// the rolling last two digits, the selected altitude and its bug, the minimums and ground
// markers, the baro setting, and the vertical speed needle on its non-linear scale with
// the selected vertical speed and the digital readout.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "display/context.h"
#include "pfd/side.h"
#include "pfd/texture_set.h"

namespace pfd {

// One row of the vertical speed scale: where the needle sits and how it is turned at a
// breakpoint (tens of ft/min), and where the selected-speed marker sits there (x and y as
// fractions of the drawing width and height).
struct VsiRow {
  double breakpoint, x, y, degrees, markerY;
};
extern const std::array<VsiRow, 13> kVsiRows;

// The row pair a value (tens of ft/min) lies between: d for rows d and d + 1, 0..11.
int VsiSegment(double value);
// Every column interpolated inside the value's segment (beyond the ends the end segment
// goes on straight).
VsiRow InterpolateVsi(double value);

// The digital readout of the needle value N (tens of ft/min): at 400 ft/min or more above
// the scale, at -400 or less below it, the size rounded down to tens; empty in between.
struct VsReadout {
  std::string text;
  double y = 0;  // fraction of the height
};
VsReadout VerticalSpeedReadout(double needle);

// The tape's label of a 100-ft row: the part right of the thousands (or the whole number
// below 1000 and below 0) and the thousands drawn larger beside it; both blank on rows
// that carry none.
struct AltitudeLabel {
  std::string hundreds, thousands;
};
AltitudeLabel LabelOfRow(long row);

// The baro setting's text and where it ends: hPa ("%4d MB") when this side's bit is set,
// inHg otherwise.
struct BaroText {
  std::string text;
  double x = 0;
};
BaroText BaroSetting(double inchesOfMercury, bool hectopascals);

// What the altitude group reads each frame, already made safe.
struct AltitudeInputs {
  double altitude = 0, mcpAltitude = 0, heightAboveGround = 0, radioAltitude = 0;
  double altimeterInHg = 29.92;
  double verticalSpeed = 0;     // ft/s
  double mcpVerticalSpeed = 0;  // ft/min
  int minimums = 0;
  bool hectopascals = false;  // this side's bit of the baro unit variable
};
AltitudeInputs ReadAltitudeInputs(const Side& side);

// What the group keeps from frame to frame.
struct AltitudeState {
  double tape = 0;        // A, the tape's centre altitude
  double minimums = 0;    // D, height above the minimums
  double radio = 0;       // R, the ground marker's radio altitude
  double bugY = 0.18;     // the selected-altitude bug, fraction of the height
  double needle = 0;      // N, tens of ft/min
  double selectedVs = 0;  // ft/min
};

// A text as DrawString takes it: right-aligned at (x, y), fractions of the window.
struct TextItem {
  std::string text;
  float scale, x, y;
  int code;
};

// A 100-ft row of the tape: where it falls, its label, and whether the thousands bars show.
struct TapeRow {
  long value = 0;
  double y = 0;
  bool shown = false;  // inside the window the labels and bars may use
  bool bars = false;
  AltitudeLabel label;
};

// Moves the tape's altitude A one frame towards the aircraft's (never below 0); A.
double StepAltitudeTape(AltitudeState& s, double altitude, int framesPerSecond);

// Where a window puts the tape's 100-ft rows (fractions of the height): the first row at
// `first`, the rows `step` apart and rolled down with the tape; labels and bars only
// between `bottom` and `top`.
struct AltitudeRowGeometry {
  double first, step, bottom, top;
};
// The 11 rows from 500 ft below A's hundreds upwards.
std::array<TapeRow, 11> AltitudeRows(double A, const AltitudeRowGeometry& g);

// Everything one frame of the group draws, positions as fractions of the window.
struct AltitudeFrame {
  double tapeFeet = 0;  // A - 100 floor(A / 100): how far the tape and drum have rolled
  std::array<TapeRow, 11> rows;
  bool ground = false;
  double groundDown = 0;  // how far the ground marker's parts move down
  double bugY = 0;
  bool minimums = false;
  double minimumsY = 0;
  VsiRow needle{};  // clamped value's place and angle
  double markerY = 0;
  bool filler = false;           // below 10000 ft, beside the thousands
  std::vector<TextItem> labels;  // on the tape, under the boxes
  std::vector<TextItem> texts;   // readouts, over everything
};

// One frame's worth of filtering and layout at F frames a second.
AltitudeFrame ComputeAltitude(AltitudeState& s, const AltitudeInputs& in, int framesPerSecond);

// The group into the window's context, in the drawing order of the instrument pass.
void DrawAltitude(display::WindowRecord& w, AltitudeState& s, const PfdTextures& t, const AltitudeInputs& in,
                  int framesPerSecond);

}  // namespace pfd
