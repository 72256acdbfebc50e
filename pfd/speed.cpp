// The speed tape, its bugs and bands, the readouts beside it and the flight phase.
#include "pfd/speed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/attitude.h"

namespace pfd {

namespace {

using namespace display;

// Limits of what the network may tell us, well past anything a flight shows.
constexpr double kSpeedLimit = 2000.0;  // knots
constexpr double kTemperatureLimit = 1000.0;
constexpr double kHeightLimit = 100000.0;

// The column's pack textures (tape, box, roller and the covers over the tape ends) are drawn
// this much right of their placement; the texts and sprites stand where they are given.
constexpr float kColumnShift = 0.06f;

// The tape shows S - 63.5 to S + 64.5 kt between 0.18 h and 0.861 h; markers stand one knot
// low and are drawn from 68.5 kt below to 69.5 kt above S.
constexpr double kBelow = 63.5, kAbove = 64.5, kSpan = 128.0;
constexpr double kTapeBottom = 0.18, kTapeHeight = 0.681;
constexpr double kMarkerBelow = 68.5, kMarkerAbove = 69.5;

// Labels every 10 kt (printed on multiples of 20), 14 of them, 0.05354 h apart.
constexpr int kLabelRows = 14;
constexpr double kLabelStep = 0.05354, kFirstLabel = 0.245 - kLabelStep;

// Reference speeds and bugs stand inside the bands by these margins.
constexpr double kAboveMinimum = 13, kBelowMaximum = 15;
constexpr double kBandStep = 5;
// Below this height the minimum-speed band is not shown (nor is V1's label, below 30 VR's).
constexpr double kMinBandHeight = 40, kVrHeight = 30;
constexpr double kGroundSpeedForMach = 150;

// Rectangles of "PFDParts" (u, width, v, height).
struct Rect {
  float u, w, v, h;
};
constexpr Rect kBugRect{0.85f, 0.12f, 0.59f, 0.18f};
constexpr Rect kBandRect{0.23f, 0.06f, 0.2f, 0.07f};
constexpr Rect kBandEndRect{0.23f, 0.06f, 0.3f, 0.12f};
constexpr Rect kMarkRect{0.623f, 0.057f, 0.57f, 0.028f};

double TapeY(double v, double s) { return kTapeBottom + (v - (s - kBelow)) / kSpan * kTapeHeight; }
double MarkerY(double v, double s) { return TapeY(v - 1, s); }
bool InMarkerRange(double v, double s) { return v >= s - kMarkerBelow && v <= s + kMarkerAbove; }

std::string FormatInt(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Where everything of one frame goes, in pixels: fractions of the width and height.
struct Frame {
  float w, h;
  CutSprite Cut(Rect r, double sizeX, double sizeY, double x, double y) const {
    return {r.u, r.w, r.v, r.h, float(sizeX) * w, float(sizeY) * h, float(x) * w, float(y) * h};
  }
  SpeedText Text(std::string text, float scale, double x, double y, int code, bool left = false) const {
    return {std::move(text), scale, float(x) * w, float(y) * h, code, left};
  }
};

// The band speeds every 5 kt from `band` away from it (step +5 up, -5 down) that fall in the
// marker range: the marks fill the band from its start, or from the range's end when the
// band starts beyond it, to the other end of the range, which lies under the covers at
// the tape's ends.
std::vector<double> BandMarks(double band, double step, double S) {
  std::vector<double> marks;
  const double nearEnd = step > 0 ? S - kMarkerBelow : S + kMarkerAbove;
  double k = std::max(0.0, std::ceil((nearEnd - band) / step));
  for (double v = band + step * k; InMarkerRange(v, S); v = band + step * ++k) marks.push_back(v);
  return marks;
}

void AddBands(SpeedPicture& pic, const SpeedState& s, const SpeedInputs& in, const Frame& f) {
  const double S = s.speed;
  // Maximum: from the band speed upwards, the end 0.045 h below its first mark. The end is
  // drawn whenever the first mark is in the marker range, so its line still shows inside the
  // tape while the band starts just above it.
  for (const double v : BandMarks(s.maxBand, kBandStep, S))
    pic.marks.push_back(f.Cut(kBandRect, 0.02, 0.02, 0.218, MarkerY(v, S)));
  if (InMarkerRange(s.maxBand, S))
    pic.marks.push_back(f.Cut(kBandEndRect, 0.02, 0.06, 0.218, MarkerY(s.maxBand, S) - 0.045));
  if (in.heightAboveGround < kMinBandHeight) return;
  // Minimum: from the band speed downwards, a little larger and 0.02 h lower, the end 0.05 h
  // above its first mark.
  for (const double v : BandMarks(s.minBand, -kBandStep, S))
    pic.marks.push_back(f.Cut(kBandRect, 0.025, 0.025, 0.218, MarkerY(v, S) - 0.02));
  if (InMarkerRange(s.minBand, S))
    pic.marks.push_back(f.Cut(kBandEndRect, 0.02, 0.06, 0.218, MarkerY(s.minBand, S) - 0.02 + 0.05));
}

// Labels beside the tape are read against it: each stays wholly between the tape's ends
// (beyond them the covers would cut it) and clear of the selected speed above the tape and,
// while shown, the ILS lines over the attitude.
struct LabelRoom {
  float bottom, top;              // pixels
  std::vector<TextArea> clearOf;  // pixels
  TextArea Extent(const SpeedText& t, const Frame& f) const {
    return TextExtent(t.text, t.scale, t.x, t.y, t.left, f.w, f.h);
  }
  bool Fits(const SpeedText& t, const Frame& f) const {
    const TextArea a = Extent(t, f);
    if (a.y0 < bottom || a.y1 > top) return false;
    return std::none_of(clearOf.begin(), clearOf.end(), [&](const TextArea& c) { return c.Overlaps(a); });
  }
  // Moves a label down until it fits (or leaves the tape); false when it cannot.
  bool Lower(SpeedText& t, const Frame& f) const {
    for (int tries = 0; tries < 4 && !Fits(t, f); ++tries) {
      const TextArea a = Extent(t, f);
      float below = std::max(0.0f, a.y1 - top);
      for (const TextArea& c : clearOf)
        if (c.Overlaps(a)) below = std::max(below, a.y1 - c.y0);
      t.y -= below + 0.004f * f.h;  // and a little air
    }
    return Fits(t, f);
  }
};

LabelRoom RoomForLabels(const SpeedInputs& in, const Frame& f, const SpeedText& selected) {
  LabelRoom room{float(kTapeBottom) * f.h, float(kTapeBottom + kTapeHeight) * f.h, {}};
  room.clearOf.push_back(room.Extent(selected, f));
  if (in.ilsShown) room.clearOf.push_back(IlsTextArea(f.w, f.h));
  return room;
}

void AddReferenceSpeeds(SpeedPicture& pic, const SpeedState& s, const SpeedInputs& in, const common::AircraftProfile& p,
                        const Frame& f, const LabelRoom& room) {
  const double S = s.speed;
  const double low = s.minBand + kAboveMinimum, high = s.maxBand - kBelowMaximum;
  const auto shown = [&](double v) { return v >= low && v <= high && InMarkerRange(v, S); };
  // The label stands 0.033 h right of the mark: a fraction of the height across.
  const double labelX = 0.2 + 0.033 * f.h / f.w;
  const auto reference = [&](double v, const char* label, double nudge = 0) {
    pic.marks.push_back(f.Cut(kMarkRect, 0.025, 0.01, 0.2, MarkerY(v, S)));
    SpeedText text = f.Text(label, 0.018f, labelX + nudge, MarkerY(v, S), kGreen, true);
    if (room.Fits(text, f)) pic.markLabels.push_back(std::move(text));
  };

  const double v1 = p.V1, vr = p.Vr, v2 = p.V2;
  const bool v1Above = v1 > S + 62.5;
  if (v1Above) {
    // V1's value stands for no place on the tape: it moves down clear rather than go.
    pic.marks.push_back(f.Cut(kMarkRect, 0.025, 0.01, 0.2, 0.85));
    SpeedText text = f.Text(FormatInt("%3ld", p.V1), 0.018f, labelX, 0.85 - 0.02, kGreen, true);
    if (room.Lower(text, f)) pic.markLabels.push_back(std::move(text));
  }
  const int phase = s.phase.phase;
  if (phase == kAscending) {
    if (!v1Above && in.heightAboveGround < kMinBandHeight && shown(v1)) reference(v1, "V1");
    if (in.heightAboveGround < kVrHeight && shown(vr)) reference(vr, "VR");
    if (in.flapsDetent != 0 && shown(v2)) reference(v2, "V2");
  }
  if (S >= 40 && phase == kDescending && in.flapsDetent != 0 && shown(p.Vref)) reference(p.Vref, "RF");
  if (in.flapsDetent != 0 && shown(p.Vfup)) reference(p.Vfup, "UP", 0.004);
}

void AddFlapBugs(SpeedPicture& pic, const SpeedState& s, const common::AircraftProfile& p, const Frame& f,
                 const LabelRoom& room) {
  const double low = s.minBand + kAboveMinimum, high = s.maxBand - kBelowMaximum;
  for (int i = 0; i < FlapRowsInUse(p); ++i) {
    const common::FlapEntry& e = p.Flaps[i];
    const double v = e.SpeedLimit;
    if (e.SpeedLimit == 0 || v < low || v > high || !InMarkerRange(v, s.speed)) continue;
    pic.marks.push_back(f.Cut(kMarkRect, 0.025, 0.01, 0.2, MarkerY(v, s.speed)));
    SpeedText text = f.Text(FlapLabel(e), 0.02f, 0.218, MarkerY(v, s.speed), kGreen, true);
    if (room.Fits(text, f)) pic.markLabels.push_back(std::move(text));
  }
}

// Draws a column texture at its placement moved right by the column's shift, then by (dx, dy)
// pixels.
void DrawColumnTexture(const WindowRecord& w, int texture, float dx, float dy) {
  const TextureRecord* rec = GetTextureRecord(w.contextIndex, texture);
  if (!rec) return;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  LoadIdentity();
  Scale(fw * rec->sizeX, fh * rec->sizeY, 1);
  Translate(fw * (rec->translateX + kColumnShift) + dx, fh * rec->translateY + dy, 1);
  DrawTextureSprite(w.contextIndex, texture);
}

void DrawCut(const WindowRecord& w, int texture, const CutSprite& p) {
  SetTextureRect(w.contextIndex, texture, p.u, p.w, p.v, p.h);
  LoadIdentity();
  Scale(p.sizeX, p.sizeY, 1);
  Translate(p.x, p.y, 1);
  DrawTextureSprite(w.contextIndex, texture);
}

void DrawText(const WindowRecord& w, const SpeedText& t) {
  if (t.left)
    DrawStringLeft(w, t.text, t.scale, t.x, t.y, t.code);
  else
    DrawString(w, t.text, t.scale, t.x, t.y, t.code);
}

}  // namespace

SpeedInputs ReadSpeedInputs() {
  using namespace common;
  SpeedInputs in;
  in.airspeed = Sane(GetCRd(VarIndicatedAirspeed), kSpeedLimit);
  in.selectedSpeed = Sane(GetCRd(VarMcpSpeed), kSpeedLimit);
  in.groundSpeed = Sane(GetCRd(VarGroundSpeed), kSpeedLimit);
  in.trueAirspeed = Sane(GetCRd(VarTrueAirspeed), kSpeedLimit);
  in.outsideAirTemp = Sane(GetCRd(VarOutsideAirTemp), kTemperatureLimit);
  in.flapsPosition = Sane(GetCRd(VarFlapsPosition), 1.0);
  in.heightAboveGround = Sane(GetCRd(VarHeightAboveGround), kHeightLimit);
  in.altitude = Sane(GetCRd(VarAltitude), kHeightLimit);
  in.flapsDetent = GetCRi(VarFlapsDetent);
  in.engineType = GetCRi(VarEngineType);
  in.ilsShown = IlsTextShown(GetCRi(VarNav1LocalizerValid), GetCRi(VarNav2LocalizerValid));
  return in;
}

bool SpeedBugsShown(int engineType) { return engineType == 0 || engineType == 1 || engineType == 5; }

bool ReferenceSpeedsShown(int engineType, double altitude) { return SpeedBugsShown(engineType) && altitude <= 20000; }

const char* FlightPhaseWord(int phase) {
  switch (phase) {
    case kAscending:
      return "ASCENDING";
    case kDescending:
      return "DESCENDING";
    case kLevel:
      return "LEVEL";
    default:
      return "UNKNOWN";
  }
}

void EvaluateFlightPhase(FlightPhaseState& p, double groundSpeed, double heightAboveGround, double altitude) {
  if (groundSpeed < 20) p.groundReference = heightAboveGround;
  const double d = p.haveAltitude ? altitude - p.lastAltitude : 0.0;
  p.lastAltitude = altitude;
  p.haveAltitude = true;
  // Each phase is taken from its sixth (level: eighth) second on, and every second that
  // confirms it again clears the other counts: stray seconds spread over a long climb or a
  // cruise never add up to a change.
  if (heightAboveGround < p.groundReference + 10) {
    if (++p.groundCount >= kPhaseSeconds) {
      p.phase = kAscending;
      p.groundCount = kPhaseSeconds - 1;
      p.levelCount = p.climbCount = p.descentCount = 0;
    }
  } else if (d < -5) {
    if (++p.descentCount >= kPhaseSeconds) {
      p.phase = kDescending;
      p.groundReference = -1000;
      p.levelCount = p.groundCount = p.climbCount = 0;
    }
  } else if (d > 5) {
    if (++p.climbCount >= kPhaseSeconds) {
      p.phase = kAscending;
      p.descentCount = p.levelCount = p.groundCount = 0;
    }
  } else if (++p.levelCount >= kLevelSeconds) {
    p.phase = kLevel;
    p.groundCount = p.climbCount = p.descentCount = 0;
  }
}

bool UpdateFlightPhase(FlightPhaseState& p, std::time_t second, double groundSpeed, double heightAboveGround,
                       double altitude) {
  if (p.haveAltitude && second == p.second) return false;
  p.second = second;
  EvaluateFlightPhase(p, groundSpeed, heightAboveGround, altitude);
  return true;
}

void StepSpeedState(SpeedState& s, const SpeedInputs& in, const common::AircraftProfile& p, int framesPerSecond,
                    std::time_t second) {
  const double gain = SmoothingGain(1.0, framesPerSecond);
  s.speed = std::max(0.0, s.speed + gain * (in.airspeed - s.speed));
  s.selected += SmoothingGain(1.7, framesPerSecond) * (in.selectedSpeed - s.selected);

  // The trend: how much the speed changed over the last wall-clock second, 0.22 kt or more
  // being a full arrow.
  if (!s.haveSecondAgo || second != s.trendSecond) {
    if (s.haveSecondAgo) {
      const double change = s.speed - s.speedSecondAgo;
      s.trendTarget = std::min(std::abs(change) * 50.0, 11.0) / 11.0;
      if (change != 0) s.trendDirection = change > 0 ? 1 : -1;
    }
    s.haveSecondAgo = true;
    s.speedSecondAgo = s.speed;
    s.trendSecond = second;
  }
  s.trend += SmoothingGain(0.5, framesPerSecond) * (s.trendTarget - s.trend);

  const double flaps = in.flapsPosition;
  const double maxTarget = p.FlapsUpHigh - (double(p.FlapsUpHigh) - p.FlapsDownHigh) * flaps;
  s.maxBand += gain * (maxTarget - s.maxBand);
  if (in.heightAboveGround < kMinBandHeight) {
    s.minBand = 0;
  } else {
    const double minTarget = p.FlapsUpLow - (double(p.FlapsUpLow) - p.FlapsDownLow) * flaps;
    s.minBand += gain * (minTarget - s.minBand);
  }

  if (ReferenceSpeedsShown(in.engineType, in.altitude))
    UpdateFlightPhase(s.phase, second, in.groundSpeed, in.heightAboveGround, in.altitude);
}

int FlapRowsInUse(const common::AircraftProfile& p) { return std::clamp(int(p.FlapCount), 0, common::MAX_FLAPS); }

std::string FlapLabel(const common::FlapEntry& e) {
  const char* end = static_cast<const char*>(std::memchr(e.Label, '\0', 3));
  return std::string(e.Label, end ? std::size_t(end - e.Label) : 3);
}

std::optional<double> MachNumber(double trueAirspeed, double outsideAirTemp) {
  const double kelvin = outsideAirTemp + 273.15;
  if (!(kelvin > 0)) return std::nullopt;
  const double mach = trueAirspeed / (38.967854 * std::sqrt(kelvin));
  if (!std::isfinite(mach)) return std::nullopt;
  return mach;
}

std::string MachText(double mach) {
  char text[48];
  std::snprintf(text, sizeof text, "%4.3f", mach);
  // Only a leading zero goes: Mach 1.234 keeps its "1".
  if (text[0] == '0') text[0] = ' ';
  return text;
}

std::vector<SpeedText> SpeedTapeLabels(double S, const SpeedLabelRows& rows, float width, float height, float down) {
  const Frame f{width, height};
  const long tens = long(10 * std::floor(S / 10));
  std::vector<SpeedText> labels;
  for (int i = 0; i < kLabelRows; ++i) {
    const long value = tens - 60 + 10 * i;
    if (value < 0 || value % 20 != 0) continue;
    SpeedText label = f.Text(FormatInt("%5ld", value), rows.scale, rows.x, rows.first + i * rows.step, -kWhite);
    label.y -= down;
    labels.push_back(std::move(label));
  }
  return labels;
}

SpeedPicture ComposeSpeedColumn(const SpeedState& s, const SpeedInputs& in, const common::AircraftProfile& p,
                                const SpeedLayout& l) {
  const Frame f{l.width, l.height};
  const double S = s.speed;
  SpeedPicture pic;

  // The tape and its labels move down by the part of 10 kt above the last whole ten.
  const double tens = 10 * std::floor(S / 10);
  const double ones = S - tens;
  pic.tapeDown = float(ones / 10 * l.height * 0.054 / (l.tapeSizeY > 0 ? l.tapeSizeY : 1.0f));
  pic.tapeLabels = SpeedTapeLabels(S, {kFirstLabel, kLabelStep, 0.16, 0.025f}, l.width, l.height, pic.tapeDown);

  const double Q = s.selected;
  const double bugY = Q > S + 63 ? 0.85 : Q < S - 62 ? 0.18 : 0.18 + (Q - (S - 62)) / 125 * 0.67;
  pic.bug = f.Cut(kBugRect, 0.11, 0.11, 0.215, bugY);

  if (const long shownTens = std::lround(S) / 10; shownTens > 0)
    pic.tens = f.Text(FormatInt("%3ld", shownTens), 0.03f, 0.13, 0.51, kWhite);

  const double T = s.trend;
  if (T >= 0.18 && s.trendDirection > 0)
    pic.trend = f.Cut({0.33f, 0.035f, 0.19f, float(0.37 * T)}, 0.03, 0.24 * T, 0.19, 0.55 + (T - 0.18) * 0.09);
  else if (T >= 0.18 && s.trendDirection < 0)
    pic.trend = f.Cut({0.296f, 0.035f, float(0.61 - 0.41 * T), float(0.41 * T)}, 0.03, 0.22 * T, 0.19,
                      0.483 - (T - 0.17) * 0.1);

  SpeedText selected = f.Text(FormatInt("%ld", std::lround(in.selectedSpeed)), 0.029f, 0.19, 0.87, -kMagenta);
  if (SpeedBugsShown(in.engineType)) {
    const LabelRoom room = RoomForLabels(in, f, selected);
    if (p.ProfileId >= 0) AddBands(pic, s, in, f);
    if (ReferenceSpeedsShown(in.engineType, in.altitude)) {
      AddReferenceSpeeds(pic, s, in, p, f, room);
      if (l.showPhase) pic.readouts.push_back(f.Text(FlightPhaseWord(s.phase.phase), 0.021f, 0.46, 0.25, kGreen));
    }
    AddFlapBugs(pic, s, p, f, room);
  }

  pic.readouts.push_back(std::move(selected));
  if (in.groundSpeed < kGroundSpeedForMach) {
    pic.readouts.push_back(f.Text("GS", 0.02f, 0.128, 0.155, l.focused ? kGreen : kWhite));
    pic.readouts.push_back(f.Text(FormatInt("%3ld", long(in.groundSpeed)), 0.026f, 0.198, 0.155, kWhite));
  } else if (const std::optional<double> mach = MachNumber(in.trueAirspeed, in.outsideAirTemp)) {
    pic.readouts.push_back(f.Text(MachText(*mach), 0.029f, 0.18, 0.155, kWhite));
  }

  pic.rollerDown = float(ones * l.height * 0.036);
  return pic;
}

void DrawSpeedGroup(WindowRecord& w, SpeedState& s, const PfdTextures& t, const SpeedInputs& in,
                    const common::AircraftProfile& p, const SpeedFrame& f) {
  StepSpeedState(s, in, p, f.framesPerSecond, f.second);
  const int ctx = w.contextIndex;
  const TextureRecord* tape = GetTextureRecord(ctx, t.speedTape);
  const SpeedPicture pic = ComposeSpeedColumn(
      s, in, p, {float(w.drawWidth), float(w.drawHeight), tape ? tape->sizeY : 1.0f, f.focused, f.showPhase});

  BindTargetWithDepth(ctx);
  SelectDepthStencilState(ctx, 2, 3);
  DrawColumnTexture(w, t.speedTape, 0, -pic.tapeDown);
  for (const SpeedText& label : pic.tapeLabels) DrawText(w, label);
  SelectDepthStencilState(ctx, 0, 0);
  BindTargetNoDepth(ctx);

  DrawCut(w, t.parts, pic.bug);
  DrawColumnTexture(w, t.speedBox, 0, 0);
  if (pic.tens) DrawText(w, *pic.tens);
  if (pic.trend) DrawCut(w, t.parts, *pic.trend);
  for (const CutSprite& m : pic.marks) DrawCut(w, t.parts, m);
  for (const SpeedText& label : pic.markLabels) DrawText(w, label);
  DrawColumnTexture(w, t.blackSpeedTop, 0, 0);
  DrawColumnTexture(w, t.blackSpeedBottom, 0, 0);
  for (const SpeedText& text : pic.readouts) DrawText(w, text);

  BindTargetWithDepth(ctx);
  SelectDepthStencilState(ctx, 2, 4);
  DrawColumnTexture(w, t.speedNumbers, 0, -pic.rollerDown);
  DrawColumnTexture(w, t.speedNumbers, 0.02f, 0.02f - pic.rollerDown);
  SelectDepthStencilState(ctx, 0, 0);
  BindTargetNoDepth(ctx);
}

}  // namespace pfd
