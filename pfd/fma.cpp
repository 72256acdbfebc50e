// The flight mode annunciator.
#include "pfd/fma.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"

namespace pfd {

namespace {

using namespace display;

// Limits of what the network may tell us, well past anything a flight shows.
constexpr double kSpeedLimit = 10000.0;    // kt
// Bounds handed to Sane for the network's values.
constexpr double kThrustLimit = 1000.0;    // percent
constexpr double kHeightLimit = 100000.0;  // ft
// Vertical speed is an integer, so it is clamped directly in ReadFmaInputs rather than through
// Sane.
constexpr int kVerticalSpeedLimit = 100000;

// Scales of the engaged and armed rows. The eight-letter pitch words below use their own smaller
// scales.
constexpr float kEngagedScale = 0.021f, kArmedScale = 0.019f;

// Thrust column.
constexpr FmaWord kThrustRefWord{"THR REF", 0.37f, kEngagedScale};
constexpr FmaWord kHoldWord{"HOLD", 0.33f, kEngagedScale};
constexpr FmaWord kIdleWord{"IDLE", 0.33f, kEngagedScale};
constexpr FmaWord kSpeedWord{"SPD", 0.33f, kEngagedScale};
constexpr FmaWord kVnavThrustWord{"THR", 0.33f, kEngagedScale};
// Two "THR" words with different anchors: kVnavThrustWord is shown under VNAV SPD and kThrustWord
// under level change.
constexpr FmaWord kThrustWord{"THR", 0.34f, kEngagedScale};
// Roll column.
constexpr FmaWord kHeadingSelectWord{"HDG SEL", 0.54f, kEngagedScale};
constexpr FmaWord kRollTogaWord{"TO/GA", 0.51f, kEngagedScale};
constexpr FmaWord kLocalizerWord{"LOC", 0.49f, kEngagedScale};
constexpr FmaWord kRolloutWord{"ROLLOUT", 0.529f, kEngagedScale};
constexpr FmaWord kLocalizerArmedWord{"LOC", 0.5f, kArmedScale};
constexpr FmaWord kRolloutArmedWord{"ROLLOUT", 0.528f, kArmedScale};
constexpr FmaWord kLnavArmedWord{"LNAV", 0.505f, kArmedScale};
// Pitch column.
constexpr FmaWord kVnavSpeedWord{"VNAV SPD", 0.706f, 0.01995f};
constexpr FmaWord kVnavPathWord{"VNAV PTH", 0.705f, 0.01995f};
constexpr FmaWord kPitchTogaWord{"TO/GA", 0.675f, kEngagedScale};
constexpr FmaWord kFlareWord{"FLARE", 0.68f, kEngagedScale};
constexpr FmaWord kGlideslopeWord{"G/S", 0.66f, kEngagedScale};
constexpr FmaWord kLevelChangeWord{"FLCH SPD", 0.7f, 0.018f};
constexpr FmaWord kVerticalSpeedWord{"V/S", 0.66f, kEngagedScale};
constexpr FmaWord kAltitudeWord{"ALT", 0.66f, kEngagedScale};
constexpr FmaWord kGlideslopeArmedWord{"G/S", 0.658f, kArmedScale};
constexpr FmaWord kFlareArmedWord{"FLARE", 0.675f, kArmedScale};
constexpr FmaWord kAltHoldArmedWord{"ALT HLD", 0.665f, kArmedScale};
constexpr FmaWord kVnavArmedWord{"VNAV", 0.665f, kArmedScale};

// Layout, fractions of the window: every text and box stands 0.01 w left of its anchor.
constexpr float kShift = 0.01f;
constexpr float kEngagedY = 0.915f, kArmedY = 0.885f;
// Anchors across for the columns, indexed by FmaColumn: thrust, roll, pitch. The boxes are centred
// on these less kShift.
constexpr std::array<float, kFmaColumns> kColumnX = {0.308f, 0.475f, 0.639f};
constexpr float kBoxY = 0.913f, kBoxW = 0.185f, kBoxH = 0.04f;
constexpr float kPanelX = 0.475f, kPanelY = 0.9f, kPanelW = 0.5f, kPanelH = 0.07f;

struct Rect {
  float u, w, v, h;
};
constexpr Rect kPanel{0.16f, 0.455f, 0.856f, 0.087f};
constexpr Rect kBox{0.33f, 0.34f, 0.69f, 0.23f};

// Engaged gives a mode with a green word and no armed word. Blank still carries a mode,
// kModeBlank, so switching to blank counts as a change and boxes the column.
FmaColumnChoice Engaged(int mode, FmaWord word) { return {mode, word, std::nullopt}; }
FmaColumnChoice Blank() { return {kModeBlank, std::nullopt, std::nullopt}; }

// Both words must be zero: either one on keeps the strip live.
bool AllOff(const FmaInputs& in) { return in.autopilot == 0 && in.flightDirector == 0; }

// Every column is blank, armed row included, with autopilot and flight director both off:
// nothing is engaged or armed then.
FmaColumnChoice RollColumn(const FmaInputs& in) {
  // Priority: HDG SEL, then TO/GA, then without autoland LOC (or TO/GA with no localizer). With
  // autoland it is ROLLOUT below 12 ft, else LOC with ROLLOUT armed. LOC shows armed only under
  // heading hold with approach hold on and no localizer yet.
  if (AllOff(in)) return Blank();
  FmaColumnChoice c;
  if (in.headingHold != 0) {
    c = Engaged(kHeadingSelect, kHeadingSelectWord);
    if (in.approachHold != 0 && !in.localizerValid) c.armed = kLocalizerArmedWord;
  } else if (in.toga != 0) {
    c = Engaged(kTakeoffGoAround, kRollTogaWord);
  } else if (!in.autoland) {
    c = in.localizerValid ? Engaged(kLocalizer, kLocalizerWord) : Engaged(kTakeoffGoAround, kRollTogaWord);
  } else if (in.radioAltitude < 12) {
    c = Engaged(kRollout, kRolloutWord);
  } else {
    c = Engaged(kLocalizer, kLocalizerWord);
    c.armed = kRolloutArmedWord;
  }
  // The armed row holds one word: two would print over each other.
  if (!c.armed && in.lnavArmed != 0 && in.lnavEngaged == 0) c.armed = kLnavArmedWord;
  return c;
}

FmaColumnChoice PitchColumn(const FmaInputs& in) {
  if (AllOff(in)) return Blank();
  FmaColumnChoice c;
  const int vs = in.mcpVerticalSpeed;
  // MCP vertical speeds of exactly 5 or -5 skip VNAV altogether. Beyond ±5 gives VNAV SPD and
  // inside gives VNAV PTH: 1000 shows VNAV SPD, 0 shows VNAV PTH.
  if (in.vnavEngaged != 0 && vs != 5 && vs != -5) {
    c = vs > 5 || vs < -5 ? Engaged(kVnavSpeed, kVnavSpeedWord) : Engaged(kVnavPath, kVnavPathWord);
    if (in.approachHold != 0 && !in.glideslopeValid) c.armed = kGlideslopeArmedWord;
  } else if (in.toga != 0) {
    c = Engaged(kTakeoffGoAround, kPitchTogaWord);
  } else if (in.autoland && in.radioAltitude < 55) {
    c = Engaged(kFlare, kFlareWord);
  } else if (in.approachHold != 0 && in.localizerValid && in.radioAltitude < 12) {
    // On the localizer below 12 ft with approach hold, the pitch column goes blank. Being a mode
    // change, that boxes the column.
    c = Blank();
  } else if (in.glideslopeValid) {
    c = Engaged(kGlideslope, kGlideslopeWord);
    if (in.autoland) c.armed = kFlareArmedWord;
  } else if (in.levelChange != 0) {
    c = Engaged(kLevelChangeSpeed, kLevelChangeWord);
  } else if (in.verticalSpeedHold != 0) {
    c = Engaged(kVerticalSpeedMode, kVerticalSpeedWord);
  } else if (in.altitudeHold != 0) {
    c = Engaged(kAltitudeMode, kAltitudeWord);
  } else {
    c = Engaged(kTakeoffGoAround, kPitchTogaWord);
  }
  // An armed word chosen above (G/S or FLARE) wins. Otherwise ALT HLD comes before VNAV.
  if (!c.armed) {
    if (in.altHoldArmed != 0)
      c.armed = kAltHoldArmedWord;
    else if (in.vnavArmed != 0 && in.vnavEngaged == 0)
      c.armed = kVnavArmedWord;
  }
  return c;
}

// The thrust column follows the pitch mode chosen in the same frame, so the two columns
// change together rather than the thrust word a frame after the pitch word.
FmaColumnChoice ThrustColumn(const FmaInputs& in, std::optional<int> pitchMode) {
  if (AllOff(in)) return Blank();
  // Under TO/GA: THR REF below 80 kt ground speed, HOLD from 80 kt. At 60 kt it shows THR REF, at
  // 120 kt HOLD.
  if (in.toga != 0)
    return in.groundSpeed < 80 ? Engaged(kThrustReference, kThrustRefWord) : Engaged(kThrustHold, kHoldWord);
  if (in.approachHold != 0 && in.localizerValid && in.radioAltitude < 12) return Engaged(kThrustIdle, kIdleWord);
  const double thrust = in.thrustPercent;
  // Below 19 % thrust any of these words gives way to IDLE.
  const auto idleOr = [&](int mode, FmaWord word) {
    return thrust < 19 ? Engaged(kThrustIdle, kIdleWord) : Engaged(mode, word);
  };
  // Under VNAV SPD: 10 % shows IDLE, 45 % THR, 80 % THR REF. Under VNAV PTH only below 60 %. At 60
  // % and above it falls through to the speed and level-change tests.
  if (pitchMode == kVnavSpeed)
    return thrust < 60 ? idleOr(kThrustMode, kVnavThrustWord) : Engaged(kThrustReference, kThrustRefWord);
  if (pitchMode == kVnavPath && thrust < 60) return idleOr(kSpeedMode, kSpeedWord);
  if (in.speedHold != 0) return idleOr(kSpeedMode, kSpeedWord);
  if (in.levelChange != 0) return Engaged(kThrustMode, kThrustWord);
  // No mode and no words: the column keeps its last mode, shows nothing and is not boxed anew.
  return {};
}

// A height the network gave as no number is taken as far above the ground: a failed radio
// altimeter must not announce a flare, a rollout or idle thrust.
double SaneHeight(double feet) {
  // NaN and both infinities all read as kHeightLimit. Finite heights are clamped to ±kHeightLimit.
  return std::isfinite(feet) ? std::clamp(feet, -kHeightLimit, kHeightLimit) : kHeightLimit;
}

// A rectangle of a texture of size (sw, sh) centred at (x, y), all fractions of the window.
void PlacePart(const WindowRecord& w, int texture, Rect r, float sw, float sh, float x, float y) {
  // The transform is rebuilt from identity on each call, so one placement never carries into the
  // next. The texture rectangle is set before the draw that uses it.
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  SetTextureRect(w.contextIndex, texture, r.u, r.w, r.v, r.h);
  LoadIdentity();
  Scale(sw * fw, sh * fh, 1);
  Translate(x * fw, y * fh, 1);
  DrawTextureSprite(w.contextIndex, texture);
}

}  // namespace

FmaInputs ReadFmaInputs(const IlsFlags& ils, bool autoland) {
  using namespace common;
  FmaInputs in;
  in.autopilot = GetCRi(VarAutopilotEngaged);
  in.flightDirector = GetCRi(VarFlightDirectorOn);
  in.toga = GetCRi(VarTogaEngaged);
  in.groundSpeed = Sane(GetCRd(VarGroundSpeed), kSpeedLimit);
  in.thrustPercent = Sane(GetCRd(VarThrustPercent), kThrustLimit);
  in.speedHold = GetCRi(VarSpeedHold);
  in.levelChange = GetCRi(VarLevelChangeEngaged);
  in.headingHold = GetCRi(VarHeadingHold);
  in.approachHold = GetCRi(VarApproachHold);
  in.lnavEngaged = GetCRi(VarLnavEngaged);
  in.lnavArmed = GetCRi(VarLnavArmed);
  in.vnavEngaged = GetCRi(VarVnavEngaged);
  in.vnavArmed = GetCRi(VarVnavArmed);
  in.mcpVerticalSpeed = std::clamp(GetCRi(VarMcpVerticalSpeed), -kVerticalSpeedLimit, kVerticalSpeedLimit);
  in.verticalSpeedHold = GetCRi(VarVerticalSpeedHold);
  in.altitudeHold = GetCRi(VarAltitudeHold);
  in.altHoldArmed = GetCRi(VarAltHoldArmed);
  // SaneHeight rather than Sane: a height that is no number must read as high, not as zero.
  in.radioAltitude = SaneHeight(GetCRd(VarRadioAltitude));
  // These come from the ILS flags passed in, so they are as fresh as the last deviation step
  // before this call.
  in.localizerValid = ils.localizerValid;
  in.glideslopeValid = ils.glideslopeValid;
  in.autoland = autoland;
  return in;
}

FmaChoice DecideFmaModes(const FmaInputs& in) {
  FmaChoice choice;
  choice[kRollColumn] = RollColumn(in);
  choice[kPitchColumn] = PitchColumn(in);
  // Pitch is decided before thrust because the thrust column reads the pitch column's mode. Roll
  // depends on neither.
  choice[kThrustColumn] = ThrustColumn(in, choice[kPitchColumn].mode);
  return choice;
}

FmaState InitFmaState() {
  using namespace common;
  FmaState s;
  // Recorded once at start-up.
  s.startedBelow20Knots = Sane(GetCRd(VarGroundSpeed), kSpeedLimit) < 20;
  s.startAutopilot = GetCRi(VarAutopilotEngaged);
  s.startFlightDirector = GetCRi(VarFlightDirectorOn);
  return s;
}

void NoteModeChange(FmaState& s, int column, double now) {
  // A column out of range returns before the counter is touched.
  if (column < 0 || column >= kFmaColumns) return;
  using namespace common;
  // Wraps rather than overflows: the sound node chimes on any new value.
  const auto next = std::int32_t(std::uint32_t(GetCRi(VarFmaChangeCounter)) + 1u);
  SetCRi(VarFmaChangeCounter, next);
  FmaColumnState& c = s.columns[std::size_t(column)];
  c.changedAt = now;
  c.highlight = true;
}

void StepFma(FmaState& s, const FmaChoice& choice, double now) {
  for (int k = 0; k < kFmaColumns; ++k) {
    FmaColumnState& c = s.columns[std::size_t(k)];
    // The expiry test is strict, so a box still shows at exactly 10 s. It runs before the change
    // test, so a column that changes this frame keeps its box.
    if (c.highlight && now - c.changedAt > kFmaHighlightSeconds) c.highlight = false;
    const std::optional<int>& mode = choice[std::size_t(k)].mode;
    // Columns start at kNoMode, so every column given a mode on the first frame counts as changed.
    // Each changed column raises the counter once, up to three times a frame.
    if (mode && *mode != c.mode) {
      NoteModeChange(s, k, now);
      c.mode = *mode;
    }
  }
}

FmaPicture ComposeFma(const FmaChoice& choice, const FmaState& s) {
  FmaPicture p;
  for (std::size_t k = 0; k < kColumnX.size(); ++k)
    if (s.columns[k].highlight) p.boxes.push_back(kColumnX[k] - kShift);
  for (const FmaColumnChoice& c : choice) {
    if (c.engaged)
      p.texts.push_back({c.engaged->text, c.engaged->scale, c.engaged->anchor - kShift, kEngagedY, -kGreen});
    if (c.armed) p.texts.push_back({c.armed->text, c.armed->scale, c.armed->anchor - kShift, kArmedY, -kWhite});
  }
  return p;
}

void DrawFma(WindowRecord& w, FmaState& s, const PfdTextures& t, const FmaInputs& in, double now) {
  const FmaChoice choice = DecideFmaModes(in);
  StepFma(s, choice, now);
  const FmaPicture p = ComposeFma(choice, s);
  // The panel is drawn first, so the boxes and texts lie over it.
  PlacePart(w, t.vsiAndAnnun, kPanel, kPanelW, kPanelH, kPanelX - kShift, kPanelY);
  for (const float x : p.boxes) PlacePart(w, t.horizRef, kBox, kBoxW, kBoxH, x, kBoxY);
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  // Fractions of the window become pixels here, with the drawing width and height.
  for (const FmaText& text : p.texts) DrawString(w, text.text, text.scale, text.x * fw, text.y * fh, text.code);
}

}  // namespace pfd
