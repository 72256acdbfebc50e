// The gauges every engine page is made of: the round dials, the flaps gauge that follows
// the profile's detents, the gear indicators, the engine value rows and the temperature,
// cabin and fuel lines.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/gauge_draw.h"
#include "engine/textures.h"

namespace engine {

using namespace draw;

namespace {

constexpr float kPi = 3.14159265f;

// Limits of what the network may tell us, well past anything an engine shows.
constexpr double kPercentLimit = 1000;
constexpr double kTemperatureLimit = 10000;
constexpr double kValueLimit = 1e6;

// Dials: 100 percent of full scale turns the needle 223 degrees clockwise; it stops at 110.
constexpr double kDialGain = 0.6;
constexpr double kFullScaleDegrees = -223;
constexpr double kNeedleStop = 110;
constexpr double kEgtFullScale = 999;
constexpr float kDialX[4] = {0.2f, 0.4f, 0.6f, 0.8f};
constexpr float kN1Y = 0.8f, kEgtY = 0.6f;
constexpr float kReadoutX = 0.066f, kReadoutY = 0.024f, kReferenceY = 0.057f, kReadoutScale = 0.022f;
constexpr float kCaptionScale = 0.023f;
// The fixed reference figure printed above each N1 readout.
constexpr double kN1Reference = 88.7;

constexpr std::array<int, 4> kN1 = {common::VarEngine1N1, common::VarEngine2N1, common::VarEngine3N1,
                                    common::VarEngine4N1};
constexpr std::array<int, 4> kEgt = {common::VarEngine1Egt, common::VarEngine2Egt, common::VarEngine3Egt,
                                     common::VarEngine4Egt};
constexpr std::array<int, 4> kN2 = {common::VarEngine1N2, common::VarEngine2N2, common::VarEngine3N2,
                                    common::VarEngine4N2};
constexpr std::array<int, 4> kFuelFlow = {common::VarEngine1FuelFlow, common::VarEngine2FuelFlow,
                                          common::VarEngine3FuelFlow, common::VarEngine4FuelFlow};
constexpr std::array<int, 4> kOilPressure = {common::VarEngine1OilPressure, common::VarEngine2OilPressure,
                                             common::VarEngine3OilPressure, common::VarEngine4OilPressure};
constexpr std::array<int, 4> kOilTemp = {common::VarEngine1OilTemp, common::VarEngine2OilTemp,
                                         common::VarEngine3OilTemp, common::VarEngine4OilTemp};
constexpr std::array<int, 4> kOilQuantity = {common::VarEngine1OilQuantity, common::VarEngine2OilQuantity,
                                             common::VarEngine3OilQuantity, common::VarEngine4OilQuantity};
constexpr std::array<int, 4> kVibration = {common::VarEngine1Vibration, common::VarEngine2Vibration,
                                           common::VarEngine3Vibration, common::VarEngine4Vibration};

// Flaps gauge.
constexpr double kFlapsGain = 5, kCaptionGain = 0.3;
constexpr double kFlapsUp = 0.99;    // a fill above this is flaps up
constexpr double kHideAfter = 10;    // seconds flaps up before the gauge goes
constexpr double kOnDetent = 0.005;  // the lever mark and label show "on the detent" this close
constexpr int kLastDetent = 14;      // higher detents draw nothing
constexpr double kCrjDetent1Position = 0.05;

// Gear.
constexpr double kGearUp = 2, kGearDown = 98, kGearTravelEnd = 99.9;
constexpr double kGearFrameFor = 9;  // seconds the frame stays once the gear is up

struct Anchor {
  std::string_view model;
  float x, y;  // fractions of W and H
};

// Flaps gauge by model, below 3 engines. The piston models' places are fractions of the
// height like every other: read as fractions of the width they put the gauge too high or
// too low on any window that is not square.
constexpr Anchor kFlapsByModel[] = {
    {"B738", 0.826f, 0.535f}, {"C172", 0.626f, 0.635f}, {"BE58", 0.755f, 0.5f}, {"B350", 0.73f, 0.5f}};
constexpr Anchor kFlapsOther{"", 0.826f, 0.535f};
constexpr Anchor kFlaps3{"", 0.82f, 0.535f};
constexpr Anchor kFlaps4{"", 0.81f, 0.335f};

// Gear lamp and text by model, below 4 engines; "C172" has none.
constexpr Anchor kGearByModel[] = {{"B738", 0.665f, 0.58f}, {"BE58", 0.753f, 0.75f}, {"B350", 0.733f, 0.75f}};
constexpr Anchor kGearOther{"", 0.83f, 0.765f};
constexpr Anchor kGear3{"", 0.82f, 0.75f};

float Radians(double degrees) { return float(degrees) * kPi / 180.0f; }

const Anchor& FlapsAnchor(const EicasState& s, int engines) {
  if (engines == 4) return kFlaps4;
  if (engines == 3) return kFlaps3;
  for (const Anchor& a : kFlapsByModel)
    if (Is(s, a.model)) return a;
  return kFlapsOther;
}

std::optional<Anchor> GearAnchor(const EicasState& s, int engines) {
  if (engines == 4 || Is(s, "C172")) return std::nullopt;
  if (engines == 3) return kGear3;
  for (const Anchor& a : kGearByModel)
    if (Is(s, a.model)) return a;
  return kGearOther;
}

int FlapRows(const common::AircraftProfile& p) { return std::clamp(int(p.FlapCount), 0, common::MAX_FLAPS); }

// A detent's label: at most the three characters the record holds, whether or not they end
// in a NUL.
std::string FlapLabel(const common::AircraftProfile& p, int detent) {
  const char* label = p.Flaps[detent].Label;
  return std::string(label, strnlen(label, sizeof p.Flaps[detent].Label - 1));
}

// The detent the flaps gauge shows, or none when there is no gauge this frame.
std::optional<int> GaugeDetent(const EicasState& s) {
  if (s.profile.ProfileId < 0 || FlapRows(s.profile) == 0) return std::nullopt;
  const int d = common::GetCRi(common::VarFlapsDetent);
  if (d < 0 || d > kLastDetent) return std::nullopt;
  return d;
}

// The position the gauge shows: the simulator reports another than the profile's for the
// first detent of one model.
double GaugePosition(const EicasState& s, int detent) {
  if (Is(s, "CRJ700") && detent == 1) return kCrjDetent1Position;
  return Sane(common::GetCRd(common::VarFlapsPosition), kValueLimit);
}

double Lever() { return Sane(common::GetCRd(common::VarFlapsLever), kValueLimit); }

float LeverMarkY(const EicasState& s, const Anchor& a) {
  const Size f = SizeOf(s);
  const float lo = a.y * f.h - 0.11f * f.h, hi = a.y * f.h + 0.105f * f.h;
  return lo + float(1 - std::clamp(Lever(), 0.0, 1.0)) * (hi - lo);
}

bool OnDetent(const EicasState& s, int detent, double position) {
  return std::abs(position - s.profile.Flaps[detent].Position) <= kOnDetent;
}

// Hides after `kHideAfter` seconds of flaps up; anything else shows at once.
bool StepHiding(double fill, double now, double& upSince) {
  if (!(fill > kFlapsUp)) {
    upSince = -1;
    return false;
  }
  if (upSince < 0) upSince = now;
  return now - upSince >= kHideAfter;
}

// The gear frame stays while the gear has been seen moving, until it has been up 9 s.
void StepGear(EicasState& s, double g) {
  GearState& gear = s.gear;
  if (g > 0 && g < kGearTravelEnd) {
    gear.seenMoving = true;
    gear.upSince = -1;
  } else if (g <= 0) {
    if (gear.upSince < 0) gear.upSince = s.now;
    if (s.now - gear.upSince >= kGearFrameFor) gear.seenMoving = false;
  } else {
    gear.upSince = -1;
  }
}

double GearPosition() { return Sane(common::GetCRd(common::VarGearPosition), kValueLimit); }

// Where the value rows put their texts: engine n's column and the row caption.
struct Columns {
  std::array<float, 4> x;
  float caption;
};
Columns ColumnsFor(int engines) {
  if (engines == 2) return {{0.21f, 0.45f, 0.55f, 0.65f}, 0.32f};
  return {{0.35f, 0.45f, 0.55f, 0.65f}, 0.2f};
}

int CaptionColour(const EicasState& s) { return Is(s, "B738") ? kBoldCyan : kBoldWhite; }

}  // namespace

// ---------------------------------------------------------------- shared drawing

namespace draw {

int EngineSlots(int engines) { return std::clamp(engines, 1, 4); }

Size SizeOf(const EicasState& s) {
  if (!s.rec) return {0, 0};
  return {float(s.rec->drawWidth), float(s.rec->drawHeight)};
}

// The program finds the textures once at start-up; a page drawn without it (tests) looks
// them up by name.
int PartsTexture(const EicasState& s) {
  return s.textures.parts >= 0 ? s.textures.parts : display::FindTextureByName(s.context, kTextureNames[0].data());
}
int PartsAltTexture(const EicasState& s) {
  return s.textures.partsAlt >= 0 ? s.textures.partsAlt
                                  : display::FindTextureByName(s.context, kTextureNames[1].data());
}

void Sprite(const EicasState& s, int texture, parts::Rect r, float sizeX, float sizeY, float x, float y, float degrees,
            float lift, float shift) {
  if (texture < 0 || !display::GetTextureRecord(s.context, texture)) return;
  display::SetTextureRect(s.context, texture, r.u, r.w, r.v, r.h);
  display::LoadIdentity();
  display::Scale(sizeX, sizeY, 1);
  if (lift != 0 || shift != 0) display::Translate(shift, lift, 0);
  if (degrees != 0) display::RotateZ(Radians(degrees));
  display::Translate(x, y, 1);
  display::DrawTextureSprite(s.context, texture);
}

void Text(const EicasState& s, std::string_view text, float scale, float x, float y, int code) {
  if (s.textSeen && !s.textSeen(text, scale, x, y, code, false)) return;
  if (s.rec) display::DrawString(*s.rec, text, scale, x, y, code);
}

void TextLeft(const EicasState& s, std::string_view text, float scale, float x, float y, int code) {
  if (s.textSeen && !s.textSeen(text, scale, x, y, code, true)) return;
  if (s.rec) display::DrawStringLeft(*s.rec, text, scale, x, y, code);
}

}  // namespace draw

// ---------------------------------------------------------------- computed values

void StepDial(DialRecord& d, float framesPerSecond) {
  const double g = SmoothingGain(kDialGain, framesPerSecond);
  const double needle = Sane(d.needle, kValueLimit), readout = Sane(d.readout, kValueLimit);
  d.needle = needle + g * (Sane(d.needleTarget, kValueLimit) - needle);
  d.readout = readout + g * (Sane(d.readoutTarget, kValueLimit) - readout);
  d.needle = std::clamp(d.needle, 0.0, kNeedleStop);
}

double NeedleAngle(double needle) { return needle / 100 * kFullScaleDegrees; }

std::string IntText(const char* format, double value) { return Format(format, int(Sane(value, 999999))); }

std::string TemperatureText(double celsius) {
  const double t = Sane(celsius, 999);
  const int i = int(t);
  if (t >= 0 && t < 10) return Format("+%1dC", i);
  if (t <= -10) return Format("%2dC", i);
  if (t < 0) return Format("%1dC", i);
  return Format("+%2dC", i);
}

double GaugeScaleLookup(const common::AircraftProfile& profile, double position) {
  const int n = FlapRows(profile);
  // One detent or none is no scale to move along: shown as flaps up.
  if (n < 2) return 0;
  const double p = Sane(position, kValueLimit);
  for (int i = 1; i < n; ++i) {
    const double hi = profile.Flaps[i].Position, lo = profile.Flaps[i - 1].Position;
    if (!(p < hi)) continue;
    // Equal or falling positions would divide by nothing or run backwards.
    const double fraction = hi > lo ? std::clamp((p - lo) / (hi - lo), 0.0, 1.0) : 0.0;
    return std::clamp((fraction + i - 1) / (n - 1), 0.0, 1.0);
  }
  return 1;
}

// ---------------------------------------------------------------- dials

void PlaceJetDials(EicasState& s) {
  if (s.jetDialsPlaced || !s.rec) return;
  const Size f = SizeOf(s);
  for (std::size_t i = 0; i < 4; ++i) {
    s.n1[i].cx = s.egt[i].cx = kDialX[i] * f.w;
    s.n1[i].cy = kN1Y * f.h;
    s.egt[i].cy = kEgtY * f.h;
    s.n1[i].kind = 4;
    s.egt[i].kind = 2;
  }
  s.jetDialsPlaced = true;
}

void UpdateJetDialTargets(EicasState& s, int engines) {
  const int n = EngineSlots(engines);
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    const double n1 = Sane(common::GetCRd(kN1[i]), kPercentLimit);
    s.n1[i].needleTarget = s.n1[i].readoutTarget = n1;
    const double egt = Sane(common::GetCRd(kEgt[i]), kTemperatureLimit);
    s.egt[i].needleTarget = egt / kEgtFullScale * 100;
    s.egt[i].readoutTarget = egt;
  }
}

void DrawEngineDial(EicasState& s, DialRecord& d) {
  StepDial(d, s.framesPerSecond);
  const int t = PartsTexture(s);
  if (t < 0 || !s.rec) return;
  const Size f = SizeOf(s);
  const float w = f.w, h = f.h, cx = d.cx, cy = d.cy;
  const float a = float(NeedleAngle(d.needle));
  Sprite(s, t, parts::DialNeedle, 0.164f * w, 0.164f * h, cx, cy, a, 0.002f * h);
  // The arc pieces cover the quarters of the dial the needle has not reached yet.
  Sprite(s, t, parts::ArcPiece, 0.1f * w, 0.1f * h, cx + 0.04f * w, cy + 0.038f * h);
  if (a > -175) Sprite(s, t, parts::ArcPiece, 0.1f * w, 0.1f * h, cx - 0.043f * w, cy + 0.038f * h);
  if (a > -85) Sprite(s, t, parts::ArcPiece, 0.1f * w, 0.1f * h, cx - 0.043f * w, cy - 0.041f * h);
  Sprite(s, t, parts::DialFace, 0.219f * w, 0.17f * h, cx - 0.0005f * w, cy - 0.0055f * h);
  Sprite(s, t, parts::ReadoutBox, 0.09f * w, 0.04f * h, cx + 0.037f * w, cy + 0.024f * h);
  if (d.kind == 4) Sprite(s, t, parts::N1Mark, 0.03f * w, 0.03f * h, cx - 0.088f * w, cy - 0.0055f * h);
  if (d.kind == 2) {
    Sprite(s, t, parts::EgtMarkA, 0.03f * w, 0.03f * h, cx - 0.082f * w, cy + 0.009f * h, -10);
    Sprite(s, t, parts::EgtMarkB, 0.03f * w, 0.03f * h, cx - 0.076f * w, cy + 0.035f * h, -25);
  }
}

void DrawJetDialReadouts(EicasState& s, int engines) {
  const int n = EngineSlots(engines);
  const Size f = SizeOf(s);
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    // The overlay's lines stand where the readouts of engines 3 and 4 are.
    if (i >= 2 && s.overlayShown) continue;
    const DialRecord& n1 = s.n1[i];
    const int code = n1.readout > 100 ? kBoldRed : kBoldGreen;
    Text(s, Format("%4.1f", n1.readout), kReadoutScale, n1.cx + kReadoutX * f.w, n1.cy + kReadoutY * f.h, code);
    Text(s, Format("%4.1f", kN1Reference), kReadoutScale, n1.cx + kReadoutX * f.w, n1.cy + kReferenceY * f.h,
         kBoldGreen);
    const DialRecord& egt = s.egt[i];
    Text(s, Format("%5.1f", egt.readout), kReadoutScale, egt.cx + kReadoutX * f.w, egt.cy + kReadoutY * f.h,
         kBoldWhite);
  }
  if (s.overlayShown) return;
  const int code = Is(s, "B738") ? kBoldCyan : kBoldGreen;
  const float x = (float(n - 1) * 0.1f + 0.2f) * f.w;
  Text(s, Is(s, "C172") ? "CHT" : "N1", kCaptionScale, x, 0.7f * f.h, code);
  Text(s, "EGT", kCaptionScale, x + 0.01f * f.w, 0.5f * f.h, code);
}

// ---------------------------------------------------------------- flaps

void DrawFlapsGauge(EicasState& s, int engines) {
  const std::optional<int> detent = GaugeDetent(s);
  if (!detent) return;
  const int d = *detent;
  FlapsState& flaps = s.flaps;
  // Read again every frame, not only when the detent changes: a new profile relabels it.
  flaps.label = FlapLabel(s.profile, d);
  flaps.lastDetent = d;

  const double p = GaugePosition(s, d);
  flaps.z += SmoothingGain(kFlapsGain, s.framesPerSecond) * (GaugeScaleLookup(s.profile, p) - flaps.z);
  const double fill = 1 - flaps.z;
  flaps.hidden = StepHiding(fill, s.now, flaps.upSince);
  if (flaps.hidden || !s.rec) return;

  const int t = PartsTexture(s);
  const Size f = SizeOf(s);
  const Anchor& a = FlapsAnchor(s, EngineSlots(engines));
  const float gx = a.x * f.w, gy = a.y * f.h;
  const float bottom = gy - 0.23f * f.h;
  Sprite(s, t, parts::FlapsScale, 0.05f * f.w, 0.23f * f.h, gx, gy);
  Sprite(s, t, parts::FlapsBar, 0.2f * f.w, 0.29f * f.h, gx, bottom + float(fill) * (gy - 0.018f * f.h - bottom));
  Sprite(s, t, parts::FlapsCover, 0.05f * f.w, 0.23f * f.h, gx, gy);
  Sprite(s, t, OnDetent(s, d, p) ? parts::LeverMarkOnDetent : parts::LeverMarkBetween, 0.065f * f.w, 0.018f * f.h,
         gx + 0.008f * f.w, LeverMarkY(s, a));
}

void DrawFlapsCaption(EicasState& s, int engines) {
  const std::optional<int> detent = GaugeDetent(s);
  if (!detent) return;
  const int d = *detent;
  FlapsState& flaps = s.flaps;
  double target = 1 - Lever();
  if (target > 1) target = 0;
  if (!flaps.captionStarted) {
    flaps.captionZ = 1 - flaps.z;
    flaps.captionStarted = true;
  }
  flaps.captionZ += SmoothingGain(kCaptionGain, s.framesPerSecond) * (target - flaps.captionZ);
  flaps.captionHidden = StepHiding(flaps.captionZ, s.now, flaps.captionUpSince);
  if (flaps.captionHidden || !s.rec) return;

  const Size f = SizeOf(s);
  const Anchor& a = FlapsAnchor(s, EngineSlots(engines));
  const float gx = a.x * f.w, gy = a.y * f.h;
  constexpr std::string_view kLetters = "FLAPS";
  for (std::size_t i = 0; i < kLetters.size(); ++i)
    Text(s, kLetters.substr(i, 1), 0.024f, gx - 0.045f * f.w, gy + (0.064f - 0.032f * float(i)) * f.h, kBoldWhite);

  const std::string label = d > 9 ? std::string("ND") : FlapLabel(s.profile, d);
  float x = gx + 0.055f * f.h + 10;
  if (label.size() == 3) x += 15;
  if (label.size() == 1) x -= 8;
  const int code = OnDetent(s, d, GaugePosition(s, d)) ? kBoldGreen : kBoldMagenta;
  Text(s, label, 0.022f, x, LeverMarkY(s, a), code);
}

// ---------------------------------------------------------------- gear

void DrawGearPanel(EicasState& s, int engines) {
  const int n = EngineSlots(engines);
  const double g = GearPosition();
  StepGear(s, g);
  const Size f = SizeOf(s);
  if (n == 4) {
    if (g < kGearUp)
      Text(s, "GEAR UP", 0.024f, 0.88f * f.w, 0.48f * f.h, kBoldWhite);
    else if (g > kGearDown)
      Text(s, "GEAR DOWN", 0.024f, 0.9f * f.w, 0.48f * f.h, kBoldWhite);
    else
      Text(s, "TRANSITION", 0.024f, 0.9f * f.w, 0.48f * f.h, kBoldYellow);
    return;
  }
  const std::optional<Anchor> a = GearAnchor(s, n);
  if (!a || !s.rec) return;
  const int t = PartsTexture(s);
  const float x = a->x * f.w, y = a->y * f.h;
  if (s.gear.seenMoving) Sprite(s, t, parts::GearFrame, 0.08f * f.w, 0.07f * f.h, x, y);
  if (g > 0 && g < kGearTravelEnd) Sprite(s, t, parts::GearMovingLamp, 0.073f * f.w, 0.068f * f.h, x, y);
}

void DrawGearText(EicasState& s, int engines) {
  const std::optional<Anchor> a = GearAnchor(s, EngineSlots(engines));
  if (!a) return;
  const double g = GearPosition();
  StepGear(s, g);
  if (g <= 0 && !s.gear.seenMoving) return;
  const Size f = SizeOf(s);
  const float x = a->x * f.w, y = a->y * f.h;
  if (g < kGearUp) Text(s, "UP", 0.024f, x + 0.015f * f.w, y, kBoldGreen);
  if (g > kGearDown) Text(s, "DN", 0.024f, x + 0.015f * f.w, y, kBoldGreen);
  Text(s, "GEAR", 0.024f, x + 0.036f * f.w, y + 0.053f * f.h, kBoldWhite);
}

// ---------------------------------------------------------------- rows and lines

void DrawEngineColumns(EicasState& s, int engines) {
  const int n = EngineSlots(engines);
  const Size f = SizeOf(s);
  const Columns c = ColumnsFor(n);
  const int caption = CaptionColour(s);
  const float cx = c.caption * f.w;
  constexpr float kStep = 0.032f, kValue = 0.024f, kCaption = 0.021f;
  const auto row = [&](int k) { return (0.43f - kStep * float(k)) * f.h; };
  const auto values = [&](int k, const std::array<int, 4>& vars, auto text, auto colour) {
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
      const double v = Sane(common::GetCRd(vars[i]), kValueLimit);
      Text(s, text(v), kValue, c.x[i] * f.w, row(k), colour(v));
    }
  };
  const auto white = [](double) { return kBoldWhite; };
  const auto tenths = [](double v) { return Format("%5.1f", v); };
  const auto whole = [](double v) { return IntText("%4d", v); };

  values(0, kN2, tenths, [](double v) { return v > 100 ? kBoldRed : kBoldWhite; });
  Text(s, "N", kCaption, cx - 0.015f * f.w, row(0), caption);
  Text(s, "2", 0.016f, cx, row(0) - 0.007f * f.h, caption);
  values(
      1, kFuelFlow, [](double v) { return Format("%5.1f", v / 1000); }, white);
  Text(s, "FF", kCaption, cx, row(1), caption);
  values(2, kOilPressure, whole, white);
  Text(s, "PRESS", kCaption, cx + 0.02f * f.w, row(2), caption);
  values(3, kOilTemp, whole, white);
  Text(s, "TEMP", kCaption, cx + 0.02f * f.w, row(3), caption);
  values(4, kOilQuantity, whole, white);
  Text(s, "QTY", kCaption, cx + 0.02f * f.w, row(4), caption);
  values(5, kVibration, tenths, white);
  Text(s, "VIB", kCaption, cx, row(5), caption);

  DrawPressurisation(s);
  DrawTemperature(s, caption);
}

void DrawTemperature(EicasState& s, int colour) {
  const Size f = SizeOf(s);
  const float y = 0.9f * f.h;
  float x = 0.17f * f.w;
  Text(s, "TAT", 0.024f, x, y, s.focused ? kBoldGreen : colour);
  x += 0.065f * f.w;
  Text(s, TemperatureText(common::GetCRd(common::VarTotalAirTemp)), 0.024f, x, y, kBoldWhite);
  x += 0.112f * f.w;
  Text(s, "CRZ", 0.024f, x, y, colour);
  x += 0.075f * f.w;
  Text(s, TemperatureText(Sane(common::GetCRd(common::VarOutsideAirTemp), kValueLimit) + 5), 0.024f, x, y, kBoldWhite);
}

void DrawPressurisation(EicasState& s) {
  const Size f = SizeOf(s);
  int left = common::GetCRi(common::VarDuctPressureLeft), right = common::GetCRi(common::VarDuctPressureRight);
  if (left == 0) left = 22, right = 23;
  // The lines stack downwards from the duct line: stacked upwards, the top one sat on the
  // last value row (vibration, 0.27 h) and neither could be read.
  constexpr float kLine = -0.032f;
  float y = 0.2f * f.h;
  Text(s, Format("%d  DUCT PRESS  %d", left, right), 0.023f, 0.54f * f.w, y, kBoldWhite);

  y += kLine * f.h;
  float x = 0.27f * f.w;
  Text(s, "CAB ALT", 0.023f, x, y, kBoldWhite);
  // Shown to the nearest ten feet below, and never above 7500. Right-aligned a blank's
  // width further out than the five-place field once meant: the field's leading blank
  // counts for nothing in right-aligned text, and four figures ran into "CAB ALT". The
  // rate's figure then ends under the duct line's end.
  const double altitude = std::min(Sane(common::GetCRd(common::VarCabinAltitude), kValueLimit), 7500.0);
  x += 0.1f * f.w;
  Text(s, IntText("%5d", std::trunc(altitude / 10) * 10), 0.024f, x, y, kBoldWhite);
  x += 0.11f * f.w;
  Text(s, "RATE", 0.023f, x, y, kBoldWhite);
  x += 0.06f * f.w;
  Text(s, IntText("%3d", common::GetCRd(common::VarCabinRate)), 0.024f, x, y, kBoldWhite);

  y += kLine * f.h;
  Text(s, "LDG ALT 200 AUTO", 0.023f, 0.448f * f.w, y, kBoldWhite);
}

void DrawFuelTotal(EicasState& s) {
  const Size f = SizeOf(s);
  if (!s.rec) return;
  Sprite(s, PartsTexture(s), parts::FuelTotalBack, 0.31f * f.w, 0.1f * f.h, 0.77f * f.w, 0.137f * f.h);
  constexpr double kThousandPounds = 6.68 / 1000;  // per gallon
  const double left = Sane(common::GetCRd(common::VarFuelLeftMain), kValueLimit) * kThousandPounds;
  const double right = Sane(common::GetCRd(common::VarFuelRightMain), kValueLimit) * kThousandPounds;
  const double total = Sane(common::GetCRd(common::VarFuelTotal), kValueLimit) * kThousandPounds;
  const float y = 0.15f * f.h;
  Text(s, Format("%7.1f", left), 0.02f, 0.7f * f.w, y, kBoldWhite);
  Text(s, Format("%7.1f", total - left - right), 0.02f, 0.8f * f.w, y, kBoldWhite);
  Text(s, Format("%7.1f", right), 0.02f, 0.9f * f.w, y, kBoldWhite);
  Text(s, "TOTAL FUEL", 0.018f, 0.72f * f.w, 0.09f * f.h, kWhite);
  Text(s, Format("%7.1f", total), 0.02f, 0.8f * f.w, 0.09f * f.h, kBoldWhite);
  Text(s, "1000", 0.018f, 0.88f * f.w, 0.09f * f.h, kWhite);
  Text(s, "LBS X", 0.018f, 0.9f * f.w, 0.111f * f.h, kWhite);
}

}  // namespace engine
