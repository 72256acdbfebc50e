// The standby compass window.
#include "navigation/standby.h"

#include <cmath>
#include <numbers>

#include "common/catalogue.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "display/values.h"
#include "navigation/program.h"
#include "navigation/proximity.h"

namespace navigation {

namespace {

// The instrument's centre; the card and border sizes with the bezel and without, before
// the textures' own size factors.
constexpr float kCentreX = 0.5f, kCentreY = 0.52f;
constexpr std::array<float, 2> kCard{0.87f, 0.67f}, kCardNoBezel{0.9f, 0.7f};
constexpr std::array<float, 2> kBorder{1.66f, 1.24f}, kBorderNoBezel{1.72f, 1.29f};
constexpr float kNeedleW = 0.12f, kNeedleH = 0.53f;
constexpr float kFlagW = 0.06f, kFlagH = 0.45f, kFlagY = 0.43f;
constexpr float kKnobW = 0.14f, kKnobH = 0.23f;
constexpr float kCapSize = 0.1f, kCapY = 0.525f;

struct KnobPlace {
  float x, y, degrees;
};
// Each knob's place and turn on VOR (unturned) and on ADF.
constexpr KnobPlace kLeftKnob{0.12f, 0.24f, 0}, kLeftKnobAdf{0.18f, 0.18f, -90};
constexpr KnobPlace kRightKnob{0.873f, 0.24f, 0}, kRightKnobAdf{0.817f, 0.18f, 90};
constexpr float kKnobDropNoBezel = 0.02f;

bool Set(int var) { return common::GetCRi(var) != 0; }

// Sprites whose texture has no record are skipped. A cell limits the texture to that part of the
// sheet. The transform is rebuilt from identity for each sprite, so no sprite inherits the
// previous one's scale or turn. Degrees are converted to radians before the turn.
void Draw(int ctx, const StbySprite& s) {
  if (!display::GetTextureRecord(ctx, s.texture)) return;
  if (s.cell) display::SetTextureRect(ctx, s.texture, s.cell->u, s.cell->w, s.cell->v, s.cell->h);
  display::LoadIdentity();
  display::Scale(s.sizeX, s.sizeY, 1);
  if (s.degrees != 0.0f) display::RotateZ(s.degrees * std::numbers::pi_v<float> / 180.0f);
  display::Translate(s.x, s.y, 1);
  display::DrawTextureSprite(ctx, s.texture);
}

// Drawn only in windows with a bezel, and always after the instrument so it lies over the card's
// edge.
void DrawBezel(const display::WindowRecord& w, const NavTextures& t) {
  if (w.bezel) display::DrawTexture(w.contextIndex, w, t.ndBezel);
}

}  // namespace

// Each mismatch parks the needle: an ADF selection without a station, a VOR selection whose
// receiver is not a VOR receiver, or no selection at all.
NeedleSource NeedleSourceOf(const RadioInputs& in, int needle, bool adfHasStation) {
  switch (PointerSourceOf(in, needle)) {
    case PointerSource::Adf:
      return adfHasStation ? NeedleSource::Adf : NeedleSource::Parked;
    case PointerSource::Vor:
      return IsVorReceiver(in, needle) ? NeedleSource::Vor : NeedleSource::Parked;
    case PointerSource::None:
      break;
  }
  return NeedleSource::Parked;
}

StbyInputs ReadStbyInputs(const NavDisplay& d) {
  StbyInputs in;
  // Both masters must be on; with either off, RenderStby neither steps nor draws the instrument.
  in.power = Set(common::VarBatteryMaster) && Set(common::VarAvionicsMaster);
  in.heading = d.pages.heading;
  in.framesPerSecond = d.pacing.framesPerSecond;
  in.radio = ReadRadioInputs(*d.side);
  // Only a selected ADF's station is looked up: the look-up takes "DBMutex".
  for (int side : {1, 2})
    if (AdfSelected(in.radio, side))
      in.adf[std::size_t(side - 1)] = AdfStationRecord(side, d.pages.databaseLock, "StbyAdfStation()");
  return in;
}

// Needle 2 uses the second filters and station; any other number uses the first. Each call steps a
// pointer filter one frame, so a needle's target must be asked for once per frame. Example: a VOR
// pointer at 30 degrees gives a needle target of 210.
std::optional<double> NeedleTarget(RadioFilters& f, const StbyInputs& in, int needle) {
  const std::size_t i = needle == 2 ? 1 : 0;
  const auto& station = in.adf[i];
  switch (NeedleSourceOf(in.radio, needle, station.has_value())) {
    case NeedleSource::Adf:
      return CalcAdfPointer(i == 0 ? f.adfPointer1 : f.adfPointer2, in.radio, &*station, in.framesPerSecond);
    case NeedleSource::Vor:
      // The pages' VOR pointer lies along the radial; the needle's head points at the station.
      if (const auto angle =
              CalcVorPointer(i == 0 ? f.vorPointer1 : f.vorPointer2, in.radio, needle, in.framesPerSecond))
        return common::NormalizeAngle(*angle + 180.0);
      return std::nullopt;
    case NeedleSource::Parked:
      break;
  }
  return std::nullopt;
}

// With the header's gain of 1 / (frames + 1), at 19 frames a second the needle closes 1/20 of the
// shorter gap. A 90-degree gap therefore shrinks by 4.5 degrees that frame. A stored angle is
// passed through display::Sane before use.
double StepNeedle(double angle, double target, double framesPerSecond) {
  const double a = common::NormalizeAngle(display::Sane(angle, 1e6));
  return common::NormalizeAngle(a + common::CalcAngle(a, -target) * display::SmoothingGain(1.0, framesPerSecond));
}

// The position is clamped between the two places, and a non-finite one restarts hidden. Flag 1
// takes 9 steps of 0.01 from 0.14 to 0.23. Landing exactly on the place matters because
// ComposeStby leaves a flag out only when it equals its hidden place exactly.
float StepFlag(float position, int flag, bool shown) {
  const float hidden = flag == 2 ? kFlag2Hidden : kFlag1Hidden;
  const float inView = flag == 2 ? kFlag2Shown : kFlag1Shown;
  const float to = shown ? inView : hidden;
  const float lo = std::fmin(hidden, inView), hi = std::fmax(hidden, inView);
  const float at = std::isfinite(position) ? std::fmin(std::fmax(position, lo), hi) : hidden;
  // The last step lands on the place exactly, whatever the float sums left over.
  if (std::fabs(to - at) <= kFlagStep * 1.001f) return to;
  return at + (to > at ? kFlagStep : -kFlagStep);
}

// A needle without a target swings to its parked angle, toward its own flag, while that flag
// slides into view. Once a target returns, the flag slides back.
void StepStby(StbyState& s, const StbyInputs& in) {
  for (int needle : {1, 2}) {
    const std::size_t i = std::size_t(needle - 1);
    const std::optional<double> target = NeedleTarget(s.pointers, in, needle);
    const double parked = needle == 1 ? kNeedle1Parked : kNeedle2Parked;
    s.needle[i] = StepNeedle(s.needle[i], target.value_or(parked), in.framesPerSecond);
    s.flag[i] = StepFlag(s.flag[i], needle, !target.has_value());
  }
}

// Sizes and places are fractions of the window turned into pixels, times each texture's size
// factors for the whole textures and knobs. Later sprites are drawn over earlier ones, so the
// border covers the card's edge and the flags' hidden ends.
std::vector<StbySprite> ComposeStby(const StbyState& s, const StbyLook& look, const NavTextures& t,
                                    const SizeFactors& size, float width, float height) {
  const float w = width, h = height;
  const float cx = kCentreX * w, cy = kCentreY * h;
  std::vector<StbySprite> out;
  const auto whole = [&](int texture, std::array<float, 2> scale, float degrees) {
    const auto f = size(texture);
    out.push_back({texture, std::nullopt, f[0] * scale[0] * w, f[1] * scale[1] * h, cx, cy, degrees});
  };
  whole(t.stbyCompass, look.bezel ? kCard : kCardNoBezel, float(look.heading));
  out.push_back({t.parts, cells::kStbyNeedle1, kNeedleW * w, kNeedleH * h, cx, cy, float(s.needle[0])});
  out.push_back({t.parts, cells::kStbyNeedle2, kNeedleW * w, kNeedleH * h, cx, cy, float(s.needle[1])});
  if (s.flag[0] != kFlag1Hidden)
    out.push_back({t.parts, cells::kStbyFlag1, kFlagW * w, kFlagH * h, s.flag[0] * w, kFlagY * h, 0});
  if (s.flag[1] != kFlag2Hidden)
    out.push_back({t.parts, cells::kStbyFlag2, kFlagW * w, kFlagH * h, s.flag[1] * w, kFlagY * h, 0});
  whole(t.stbyBorder, look.bezel ? kBorder : kBorderNoBezel, 0);
  if (look.knobs) {
    const auto f = size(t.parts);
    // Without the bezel the knobs sit lower by a fixed fraction of the width, subtracted because y
    // is up.
    const float drop = look.bezel ? 0 : kKnobDropNoBezel * w;
    // Each knob takes its ADF place and turn when its pointer selects ADF, and its VOR place
    // otherwise.
    for (const auto& [cell, place] : {std::pair{cells::kStbyRightKnob, look.rightKnobAdf ? kRightKnobAdf : kRightKnob},
                                      std::pair{cells::kStbyLeftKnob, look.leftKnobAdf ? kLeftKnobAdf : kLeftKnob}})
      out.push_back(
          {t.parts, cell, kKnobW * f[0] * w, kKnobH * f[1] * h, place.x * w, place.y * h - drop, place.degrees});
  }
  out.push_back({t.parts, cells::kStbyCentreCap, kCapSize * w, kCapSize * h, cx, kCapY * h, 0});
  return out;
}

void RenderStby(NavWindow& window, StbyState& s, const StbyInputs& in, const NavTextures& t, bool showKnobs,
                bool reload) {
  display::WindowRecord& w = window.rec;
  const int ctx = w.contextIndex;
  // The stencil mask is drawn on each call until the window's first frame is marked done.
  if (!window.firstFrameDone) DrawStencilMask(window, t, 0, 0);
  display::BindTargetNoDepth(ctx);
  if (w.normalMode == 2) {
    display::DrawSetupScreen(w);
    DrawBezel(w, t);
    display::BindTargetWithDepth(ctx);
  } else if (reload || (!display::DrawSplash(w) && !display::DrawMoveHint(w))) {
    if (in.power) {
      StepStby(s, in);
      const StbyLook look{in.heading, w.bezel != 0, showKnobs, in.radio.pointer1Adf, in.radio.pointer2Adf};
      // A missing texture reports {0, 0}, which gives a zero-sized sprite that Draw then also
      // skips.
      const auto size = [ctx](int texture) -> std::array<float, 2> {
        const display::TextureRecord* r = display::GetTextureRecord(ctx, texture);
        return r ? std::array<float, 2>{r->sizeX, r->sizeY} : std::array<float, 2>{0, 0};
      };
      for (const StbySprite& sprite : ComposeStby(s, look, t, size, float(w.drawWidth), float(w.drawHeight)))
        Draw(ctx, sprite);
    }
    DrawBezel(w, t);
  }
  // Restores the blend state that StbyFrame saved before rendering, so the two must stay paired.
  display::RestoreBlendState(ctx);
}

// The window is cleared and presented every frame, even with the standby setting off, and then
// shows only the cleared target.
void StbyFrame(NavDisplay& d) {
  NavWindow& window = d.standby;
  const display::WindowRecord& w = window.rec;
  display::SelectFontSizeByHeight(w.drawWidth);
  display::ClearTarget(w.contextIndex);
  display::SaveBlendState(w.contextIndex);
  display::SelectBlendState(w.contextIndex, 1);
  if (d.settings.standby)
    RenderStby(window, d.standbyState, ReadStbyInputs(d), d.textures, d.settings.showKnobs, d.reload);
  display::PresentFrame(w.contextIndex);
}

}  // namespace navigation
