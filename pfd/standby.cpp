// The standby window's two layouts.
#include "pfd/standby.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"

namespace pfd {

namespace {

using namespace display;

// A rectangle of "PFDParts" or "HorizRef" (u, width, v, height).
struct Rect {
  float u, w, v, h;
};
constexpr Rect kSymbol{0.21f, 0.58f, 0.43f, 0.16f};
constexpr Rect kAltitudeBar{0.34f, 0.12f, 0.06f, 0.038f};
constexpr Rect kFiller{0.6f, 0.055f, 0.4f, 0.071f};
constexpr Rect kHeadingPointer{0.705f, 0.04f, 0.5f, 0.2f};

// The main window's pieces are shifted right by these (fractions of the width) from their
// pack placement; the standby shifts its masks alike.
constexpr float kHorizonShift = 0.015f, kCompassShift = 0.016f, kColumnShift = 0.06f;

// Layout 1's horizon: 1.5 times the pack size about (0.503 w, 0.5 h); layout 2's twice the
// size. The pitch moves each as far as its own ladder reads, the main window's h / 750 a
// unit at that scale: any other rate puts the horizon off the ladder's numbers.
constexpr float kHorizonX = 0.503f, kHorizonY = 0.5f;
constexpr float kMainPitchDivisor = 750.0f;
constexpr HorizonPlace kGroupHorizon{0, 0, 1.5f, 1.5f, kMainPitchDivisor / 1.5f};
constexpr HorizonPlace kLargeHorizon{0, 0, 2.0f, 2.0f, kMainPitchDivisor / 2.0f};

// The airspeed: the tape 1.7 times its size, labels on 14 rows 0.0908 h apart; the tens
// at 0.505 h and the ones roller at 0.19 w.
constexpr float kSpeedScale = 1.7f;
constexpr float kSpeedReadoutY = 0.505f, kSpeedDrumX = 0.19f;
constexpr SpeedLabelRows kSpeedLabels{0.036 - 0.0908, 0.0908, 0.16, 0.042f};
// The tape's rows are its label rows: the speed's own tens (the seventh row) is where the
// tape's centre is drawn.
constexpr double kSpeedTapeY = 0.036 + 5 * 0.0908;

// The altimeter: the tape 1.7 x 1.4 times its size, 0.11 h per 100 ft; its labels shown
// between 0.05 h and 0.96 h, the altitude's own row (the sixth) level with the box.
constexpr float kAltitudeTapeY = 0.51f + 0.058f;
constexpr double kAltitudeRowStep = 0.11, kAltitudeBoxY = 0.507;
constexpr AltitudeRowGeometry kAltitudeRows{kAltitudeBoxY - 5 * kAltitudeRowStep, kAltitudeRowStep, 0.05, 0.96};
constexpr float kAltitudeDrumX = 0.9f;
// The labels' hundreds stand right-aligned at 0.925 w, the larger thousands 0.09 w further
// left: closer, their last digit runs into the hundreds' first.
constexpr float kLabelRight = 0.925f, kThousandsLeft = 0.09f;
// The thousands bars stand round the label of a whole thousand, as wide as it: at 0.94 w
// they end inside the tape and, on the box's row, under the box; further right they stick
// out of both.
constexpr double kBarBelow = 0.033, kBarAbove = 0.032;
constexpr float kBarX = 0.94f;
// The drum shows the last two digits every 20 ft, as the main box's does; the readout
// turns where the drum is halfway from 80 to 00, so both read the same altitude.
constexpr double kDrumStepFeet = 20;
// The main drum rolls 0.00123 h a foot, a pair of digits every 20 ft; drawn 1.9 times as
// tall, the standby's rolls 1.9 times as far. Any other rate drifts off its art: 0.00236
// left the pairs a pixel from where the next hundred puts them.
constexpr double kDrumRollPerFoot = 1.9 * 0.00123;
constexpr float kInsidePixels = 4;

std::string FormatLong(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Builds the sprites of one window size.
struct Frame {
  float w, h;
  const PlaceOf& place;

  // A whole pack texture at (sx, sy) times its pack size with its centre at (x, y),
  // fractions of the window.
  Sprite Whole(int texture, float sx, float sy, float x, float y) const {
    const PackPlace p = place(texture);
    return {texture, 0, 1, 0, 1, p.sizeX * w * sx, p.sizeY * h * sy, x * w, y * h};
  }
  // The same at its pack placement moved right by `dx` (fraction of the width).
  Sprite AtPack(int texture, float sx, float sy, float dx = 0) const {
    const PackPlace p = place(texture);
    return Whole(texture, sx, sy, p.translateX + dx, p.translateY);
  }
  Sprite Cut(int texture, Rect r, float sizeX, float sizeY, float x, float y) const {
    return {texture, r.u, r.w, r.v, r.h, sizeX * w, sizeY * h, x * w, y * h};
  }
  Text Say(std::string text, float scale, float x, float y, int code) const {
    return {std::move(text), scale, x * w, y * h, code};
  }
};

// The copy drawn a fraction of a pixel right and up thickens thin lines a little.
Sprite Nudged(Sprite s, float by) {
  s.x += by;
  s.y += by;
  return s;
}

// Horizon, ladder and bank scale inside the horizon mask `stencil`.
void AddAttitude(std::vector<StandbyLayer>& out, const StandbyState& s, const PfdTextures& t, const Frame& f,
                 HorizonPlace at, int stencil) {
  at.x = kHorizonX * f.w;
  at.y = kHorizonY * f.h;
  const auto turned = [&](int texture) {
    const PackPlace p = f.place(texture);
    return HorizonSprite(texture, p.sizeX * f.w, p.sizeY * f.h, s.attitude, at, f.h);
  };
  out.push_back({stencil, 4, {turned(t.horizon)}, {}});
  const Sprite back = f.Whole(t.bankBack, 1.5f, 1.5f, 0.505f, 0.7f);
  const Sprite ladder = turned(t.horizonText);
  const PackPlace horizon = f.place(t.horizon);
  const LadderWindow window =
      LadderWindowOf(back, f.place(t.bankBack), horizon.translateX + kHorizonShift, horizon.translateY);
  StandbyLayer backing{stencil, 2, {back}, {}};
  for (const Sprite& block : LadderNumberBlocks(ladder, window, t.bankBack)) backing.sprites.push_back(block);
  out.push_back(std::move(backing));
  out.push_back({stencil, 3, {ladder}, {}});
  const Sprite scale = f.Whole(t.bankScale, 1.5f, 1.7f, 0.505f, 0.7f);
  out.push_back({stencil, 1, {scale, Nudged(scale, 0.03f)}, {}});
}

Sprite Symbol(const PfdTextures& t, const Frame& f, float sx, float sy, float y) {
  const PackPlace p = f.place(t.horizRef);
  return f.Cut(t.horizRef, kSymbol, p.sizeX * sx, p.sizeY * sy, 0.505f, y);
}

void AddAltimeter(std::vector<StandbyLayer>& out, const StandbyState& s, const StandbyInputs& in, const PfdTextures& t,
                  const Frame& f) {
  const double A = s.altitude.tape;
  const double feet = A - 100 * std::floor(A / 100);
  StandbyLayer tape;
  const PackPlace tapePlace = f.place(t.altitudeTape);
  Sprite strip = f.Whole(t.altitudeTape, 1.7f, 1.4f, tapePlace.translateX + kColumnShift, kAltitudeTapeY);
  if (tapePlace.sizeY > 0) strip.y -= float(feet / 100 * f.h * 0.1 / tapePlace.sizeY);
  tape.sprites.push_back(strip);
  for (const TapeRow& r : AltitudeRows(A, kAltitudeRows)) {
    if (!r.shown) continue;
    if (r.bars)
      for (double y : {r.y - kBarBelow, r.y + kBarAbove})
        if (y * f.h > kInsidePixels && y * f.h < f.h - kInsidePixels)
          tape.sprites.push_back(f.Cut(t.parts, kAltitudeBar, 0.34f, 0.054f, kBarX, float(y)));
    if (!r.label.hundreds.empty())
      tape.texts.push_back(f.Say(r.label.hundreds, 0.038f, kLabelRight, float(r.y), -kWhite));
    if (!r.label.thousands.empty())
      tape.texts.push_back(f.Say(r.label.thousands, 0.045f, kLabelRight - kThousandsLeft, float(r.y), -kWhite));
  }
  out.push_back(std::move(tape));
  // The box over the labels: the altitude's own row hides under it.
  out.push_back({0, 1, {f.AtPack(t.altitudeBox, 1.7f, 1.7f, -0.011f)}, {}});

  StandbyLayer drum{kStbyAltitudeBoxRef, 1, {}, {}};
  Sprite digits = f.Whole(t.altBoxNumbers, 2.0f, 1.9f, kAltitudeDrumX, f.place(t.altBoxNumbers).translateY + 0.042f);
  digits.y -= float(feet * f.h * kDrumRollPerFoot);
  drum.sprites = {digits, Nudged(digits, 0.02f)};
  out.push_back(std::move(drum));

  StandbyLayer readout;
  const long shown = long(A + kDrumStepFeet / 2);
  const float y = float(kAltitudeBoxY);
  readout.texts.push_back(f.Say(FormatLong("%1ld", (shown / 100) % 10), 0.048f, 0.85f, y, kWhite));
  readout.texts.push_back(f.Say(FormatLong("%2ld", shown / 1000), 0.048f, 0.814f, y, kWhite));
  if (shown < 10000) readout.sprites.push_back(f.Cut(t.parts, kFiller, 0.04f * 2.2f, 0.059f * 2.2f, 0.765f, 0.475f));
  const double radio = in.altitude.radioAltitude;
  if (radio > 1 && radio < 2500)
    readout.texts.push_back(f.Say(FormatLong("%ld", long(radio)), 0.042f, 0.388f, 0.26f, kGreen));
  readout.texts.push_back(
      f.Say(BaroSetting(in.altitude.altimeterInHg, in.altitude.hectopascals).text, 0.042f, 0.708f, 0.26f, kGreen));
  out.push_back(std::move(readout));
}

void AddAirspeed(std::vector<StandbyLayer>& out, const StandbyState& s, const PfdTextures& t, const Frame& f) {
  const double S = s.speed.speed;
  const double ones = S - 10 * std::floor(S / 10);
  const PackPlace tapePlace = f.place(t.speedTape);
  // The main tape's scroll, 1.7 times as far.
  const float down = kSpeedScale * float(ones / 10 * f.h * 0.054 / (tapePlace.sizeY > 0 ? tapePlace.sizeY : 1.0f));
  StandbyLayer tape{kStbySpeedRef, 1, {}, {}};
  Sprite strip = f.Whole(t.speedTape, kSpeedScale, kSpeedScale, tapePlace.translateX + kColumnShift, kSpeedTapeY);
  strip.y -= down;
  tape.sprites.push_back(strip);
  for (const SpeedText& label : SpeedTapeLabels(S, kSpeedLabels, f.w, f.h, down))
    tape.texts.push_back({label.text, label.scale, label.x, label.y, label.code});
  out.push_back(std::move(tape));

  StandbyLayer box;
  box.sprites.push_back(f.AtPack(t.speedBox, kSpeedScale, kSpeedScale, kColumnShift));
  if (const long tens = std::lround(S) / 10; tens > 0)
    box.texts.push_back(f.Say(FormatLong("%3ld", tens), 0.047f, 0.156f, kSpeedReadoutY, kWhite));
  out.push_back(std::move(box));

  StandbyLayer drum{kStbySpeedBoxRef, 1, {}, {}};
  Sprite digits = f.Whole(t.speedNumbers, kSpeedScale, kSpeedScale, kSpeedDrumX, 0.837f);
  digits.y -= float(ones * f.h * 0.061);
  drum.sprites = {digits, Nudged(digits, 0.02f)};
  out.push_back(std::move(drum));
}

void AddHeading(std::vector<StandbyLayer>& out, const StandbyState& s, const StandbyInputs& in, const PfdTextures& t,
                const Frame& f) {
  StandbyLayer arc{kStbyCompassRef, 1, {}, {}};
  const HeadingLayout layout{f.w, f.h, f.place(t.compassA), f.place(t.compassB)};
  arc.sprites.push_back(CompassCard(s.heading, t, layout, {1.7f, true, 0.501f * f.w, -0.35f * f.h}));
  const Sprite pointer = f.Cut(t.parts, kHeadingPointer, 0.15f, 0.18f, 0.502f, 0.125f);
  arc.sprites.push_back(pointer);
  arc.sprites.push_back(Nudged(pointer, 0.03f));
  arc.texts.push_back(f.Say("MAG", 0.035f, 0.626f, 0.09f, kGreen));
  char selected[16];
  std::snprintf(selected, sizeof selected, "%03dH", int(std::lround(WrapHeading(in.heading.selectedHeading))) % 360);
  arc.texts.push_back(f.Say(selected, 0.039f, 0.466f, 0.09f, kGreen));
  out.push_back(std::move(arc));
}

}  // namespace

void StepStandby(StandbyState& s, const StandbyInputs& in, const IlsFlags& ils, int framesPerSecond,
                 std::time_t second) {
  StepHorizon(s.attitude, in.attitude, framesPerSecond);
  StepAltitudeTape(s.altitude, in.altitude.altitude, framesPerSecond);
  common::AircraftProfile none{};
  none.ProfileId = -1;
  StepSpeedState(s.speed, in.speed, none, framesPerSecond, second);
  StepHeading(s.heading, in.heading, framesPerSecond);
  const AttitudeInputs& a = in.attitude;
  s.attitude.autoland = AutolandFlag(ils.localizerValid, ils.glideslopeValid, a.approachHold, a.autopilot,
                                     a.headingHold, a.altitudeHold, a.heightAboveGround);
}

std::vector<StandbyLayer> ComposeStandbyMasks(StandbyLayout layout, const PfdTextures& t, const PlaceOf& place,
                                              float width, float height) {
  const Frame f{width, height, place};
  if (layout == kStandbyAttitude)
    return {{kStbyLargeHorizonRef, 1, {f.AtPack(t.horizonStencil, 2.35f, 2.35f, kHorizonShift)}, {}}};
  if (layout != kStandbyGroup) return {};
  const PackPlace speed = place(t.speedStencil);
  return {
      {kStbyHorizonRef, 1, {f.AtPack(t.horizonStencil, 1.26f, 1.5f, kHorizonShift)}, {}},
      {kStbyCompassRef, 1, {f.AtPack(t.compassStencil, 1.148f, 1.7f, kCompassShift)}, {}},
      {kStbySpeedRef, 1, {f.Whole(t.speedStencil, 1.7f, 1.7f, 0.14f, speed.translateY)}, {}},
      // The main window writes the roller windows where its own rollers are, unshifted:
      // moved 0.06 w they would miss the standby's rollers, so they go round those.
      {kStbySpeedBoxRef, 1, {f.Whole(t.speedBoxStencil, 1.7f, 1.7f, kSpeedDrumX, kSpeedReadoutY)}, {}},
      {kStbyAltitudeRef, 1, {f.AtPack(t.altitudeTapeStencil, 1.7f, 1.7f, kColumnShift)}, {}},
      {kStbyAltitudeBoxRef, 1, {f.Whole(t.altitudeBoxStencil, 1.7f, 1.7f, kAltitudeDrumX, float(kAltitudeBoxY))}, {}},
  };
}

std::vector<StandbyLayer> ComposeStandby(StandbyLayout layout, const StandbyState& s, const StandbyInputs& in,
                                         const PfdTextures& t, const PlaceOf& place, float width, float height,
                                         bool bezel) {
  const Frame f{width, height, place};
  std::vector<StandbyLayer> out;
  if (layout == kStandbyGroup) {
    AddAttitude(out, s, t, f, kGroupHorizon, kStbyHorizonRef);
    // The aircraft symbol the horizon is read against, at the horizon's scale.
    out.push_back({0, 1, {Symbol(t, f, 1.5f, 1.5f, kHorizonY - 0.005f * 1.5f)}, {}});
    const AttitudeInputs& a = in.attitude;
    const AfdsWord word = SelectAfdsWord(a.linkConnected, a.interfaceConnected, a.simConnected, s.attitude.autoland,
                                         a.autopilot, a.flightDirectorOn);
    out.push_back({0, 1, {}, {StatusWordText(word, width, height, true)}});
    AddAltimeter(out, s, in, t, f);
    AddAirspeed(out, s, t, f);
    AddHeading(out, s, in, t, f);
    bezel = true;  // the group's instruments end under the bezel
  } else if (layout == kStandbyAttitude) {
    AddAttitude(out, s, t, f, kLargeHorizon, kStbyLargeHorizonRef);
    out.push_back({0, 1, {Symbol(t, f, 1.8f, 1.9f, 0.49f)}, {}});
  } else {
    return out;
  }
  if (bezel) out.push_back({0, 1, {f.Whole(t.bezel, 1, 1, place(t.bezel).translateX, place(t.bezel).translateY)}, {}});
  return out;
}

void PaintStandby(const WindowRecord& w, const std::vector<StandbyLayer>& layers, bool writeMasks) {
  const int ctx = w.contextIndex;
  for (const StandbyLayer& layer : layers) {
    if (writeMasks || layer.stencil != 0) {
      BindTargetWithDepth(ctx);
      SelectDepthStencilState(ctx, writeMasks ? 1 : 2, std::uint8_t(layer.stencil));
    }
    SelectBlendState(ctx, layer.blend);
    for (const Sprite& s : layer.sprites) DrawSprite(w, s);
    for (const Text& text : layer.texts) DrawText(w, text);
    if (writeMasks || layer.stencil != 0) {
      SelectDepthStencilState(ctx, 0, 0);
      BindTargetNoDepth(ctx);
    }
  }
  SelectBlendState(ctx, 1);
}

}  // namespace pfd
