// The jet pages: the full B738 page, the reduced page and the general page.
#include "engine/jet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/gauge_draw.h"
#include "engine/parts.h"

namespace engine {

namespace {

using display::kCyan;
using display::kWhite;
using display::kYellow;

// Each array lists one layout's drawing steps in the order DrawJetPage runs them. Only the B738
// list has the separate fuel dials, figures, engine captions, lamps and boxes; the other two use
// the single FuelTotal step instead.
constexpr JetStep kB738Steps[] = {JetStep::FuelDials, JetStep::FuelFigures, JetStep::GearPanel, JetStep::EngineCaptions,
                                  JetStep::Lamps,     JetStep::EngineBoxes, JetStep::GearText,  JetStep::ValueRows,
                                  JetStep::Readouts,  JetStep::FlapsCaption};
// The reduced layout leaves out the flaps detent readout and the B738-only steps.
constexpr JetStep kReducedSteps[] = {JetStep::FuelTotal, JetStep::GearPanel, JetStep::GearText,
                                     JetStep::ValueRows, JetStep::Readouts,  JetStep::FlapsCaption};
// This is the only list with FlapsDetent. JetPageSteps drops it once the clamped engine count
// reaches 4, and it runs GearText after Readouts rather than before.
constexpr JetStep kGeneralSteps[] = {JetStep::FuelTotal, JetStep::GearPanel,   JetStep::ValueRows,   JetStep::Readouts,
                                     JetStep::GearText,  JetStep::FlapsDetent, JetStep::FlapsCaption};

// JetLayoutOf matches these names exactly, so any other spelling falls through to the general
// layout.
constexpr std::string_view kReducedModels[] = {"CRJ700", "B744", "LJ45", "A321"};

// The needle sweeps 230 degrees from 225 (empty); it stops short of full at 98 percent.
constexpr double kNeedleEmptyDegrees = 225, kNeedleSweepDegrees = 230, kNeedleStopPercent = 98;
// Below this needle percentage the low mark sprite is drawn beside the dial.
constexpr double kLowMarkPercent = 50;
// "%6d" figures: anything larger would not fit the panel.
constexpr double kLargestFigure = 999999;

// Where each tank's pieces go, fractions of W and H.
struct TankPlace {
  // Centres of the needle dial, the low mark and the cap sprite.
  float dialX, dialY, markX, markY, capX, capY;
  // The centre of the fuel panel sprite behind the caption and figure.
  float panelX, panelY;
  const char* caption;
  float captionX, captionY, captionHeight;
  // The figure's x is the base position before smallShift or largeShift is added.
  float figureX, figureY, figureHeight;
  float smallShift, largeShift;  // figure offsets below and from the threshold
  bool centre;                   // the centre tank's threshold is 10000 pounds, else 1000
  // Pounds that would put the needle at 100 percent; the needle is clamped to kNeedleStopPercent
  // before that.
  double fullScale;
};
// The order is left main, right main, centre, which matches the order TankPounds returns.
constexpr TankPlace kTanks[3] = {
    {0.68f, 0.151f, 0.72f, 0.16f, 0.68f, 0.095f, 0.68f, 0.17f, "1", 0.68f, 0.18f, 0.02f, 0.68f, 0.15f, 0.022f, 0.02f,
     0.026f, false, kMainTankFullPounds},
    {0.83f, 0.151f, 0.87f, 0.16f, 0.83f, 0.095f, 0.83f, 0.17f, "2", 0.83f, 0.18f, 0.02f, 0.83f, 0.15f, 0.022f, 0.02f,
     0.026f, false, kMainTankFullPounds},
    {0.755f, 0.282f, 0.782f, 0.289f, 0.745f, 0.224f, 0.755f, 0.299f, "CTR", 0.771f, 0.307f, 0.018f, 0.771f, 0.277f,
     0.02f, 0.007f, 0.015f, true, kCentreTankFullPounds},
};

// Engine boxes: the top at 0.76, rows 0.123 and 0.248 below it, the bottom 0.376 below;
// engine 1 from 0.183 to 0.46, engine 2 0.34 further right (device units before scaling).
constexpr float kBoxTop = 0.76f, kBoxRow1 = 0.123f, kBoxRow2 = 0.248f, kBoxBottom = 0.376f;
// Engine 2's box is engine 1's moved right by kBoxStep, so it spans 0.523 to 0.8 before scaling.
constexpr float kBoxLeft = 0.183f, kBoxRight = 0.46f, kBoxStep = 0.34f;

// Both arrays are indexed by engine number minus one, for engines 1 and 2 only.
constexpr std::array<int, 2> kOilPressure = {common::VarEngine1OilPressure, common::VarEngine2OilPressure};
constexpr std::array<int, 2> kIndicator = {common::VarEngine1Indicator, common::VarEngine2Indicator};
// Both lamp kinds share these columns and differ only in height: 0.85 for low oil, 0.726 for the
// indicator.
constexpr float kLampX[2] = {0.66f, 0.83f};

// Holds the drawing size as floats, so every position is a fraction multiplied by W or H.
struct Canvas {
  int ctx;
  const display::WindowRecord& w;
  float W, H;
};

// This dereferences s.rec, so it must only run after DrawJetPage's null check.
Canvas CanvasOf(const EicasState& s) { return {s.context, *s.rec, float(s.rec->drawWidth), float(s.rec->drawHeight)}; }

// Reads the three gallon values and returns pounds for left, right and centre.
std::array<double, 3> TankPounds() {
  return B738TankPounds(common::GetCRd(common::VarFuelLeftMain), common::GetCRd(common::VarFuelRightMain),
                        common::GetCRd(common::VarFuelTotal));
}

// Draws the caption left-aligned and the detent number with draw::Text at a fixed spot on the
// right.
void DrawFlapsDetent(const EicasState& s) {
  const Canvas p = CanvasOf(s);
  char text[16];
  std::snprintf(text, sizeof text, "%d", common::GetCRi(common::VarFlapsDetent));
  draw::TextLeft(s, "FLAPS", 0.021f, 0.71f * p.W, 0.23f * p.H, -kWhite);
  draw::Text(s, text, 0.021f, 0.84f * p.W, 0.23f * p.H, -kWhite);
}

}  // namespace

// "B738" gets the full page, the names in kReducedModels get the reduced page, and everything
// else, including an empty name, gets the general page.
JetLayout JetLayoutOf(std::string_view model) {
  if (model == "B738") return JetLayout::B738;
  if (std::find(std::begin(kReducedModels), std::end(kReducedModels), model) != std::end(kReducedModels))
    return JetLayout::Reduced;
  return JetLayout::General;
}

// The count is clamped, so 0 becomes 1 and 6 becomes 4. The dial loops and JetPageSteps both use
// this clamped value.
int HeldEngineCount(int engines) { return std::clamp(engines, 1, 4); }

// Copies the chosen layout's steps in order into out, skipping FlapsDetent for four engines. A
// six-engine general page therefore gets six steps.
JetSteps JetPageSteps(std::string_view model, int engines) {
  JetSteps out;
  auto take = [&](const auto& steps) {
    for (JetStep step : steps) {
      if (step == JetStep::FlapsDetent && HeldEngineCount(engines) >= 4) continue;
      out.steps[std::size_t(out.count++)] = step;
    }
  };
  switch (JetLayoutOf(model)) {
    case JetLayout::B738:
      take(kB738Steps);
      break;
    case JetLayout::Reduced:
      take(kReducedSteps);
      break;
    case JetLayout::General:
      take(kGeneralSteps);
      break;
  }
  return out;
}

// Worked examples: at half of fullScale the percent is 50, so the needle sits at 225 - 0.5 * 230 =
// 110 degrees, with no low mark because 50 is not below 50. From 98 percent up it stops at about
// 0.6 degrees. A negative amount clamps to 0 percent, so the needle sits at 225.
FuelTankView B738FuelTank(double pounds, double fullScale) {
  FuelTankView v;
  v.alternate = pounds < kLowFuelPounds;
  // The colour is chosen before the finiteness check, so a non-finite amount still gets a colour
  // even though nothing else is filled in.
  v.textColour = v.alternate ? -kYellow : -kCyan;
  if (!std::isfinite(pounds)) return v;  // nothing trustworthy to show: neither figure nor needle
  // A negative amount shows no figure; its needle rests on empty rather than winding past it.
  v.figureShown = pounds >= 0;
  if (v.figureShown)
    std::snprintf(v.figure.data(), v.figure.size(), "%6d", static_cast<int>(std::min(pounds, kLargestFigure)));
  // Both flags are set even for a negative amount, but DrawFuelPage only reads them when the
  // figure is shown.
  v.belowThousand = pounds < 1000;
  v.belowTenThousand = pounds < 10000;
  const double percent = std::clamp(pounds / fullScale * 100, 0.0, kNeedleStopPercent);
  v.needleShown = true;
  v.needleDegrees = float(kNeedleEmptyDegrees - percent / 100 * kNeedleSweepDegrees);
  v.lowMark = percent < kLowMarkPercent;
  return v;
}

// The centre amount is the total minus both mains. If the mains read more than the total, the
// result is negative, and B738FuelTank then hides the centre figure.
std::array<double, 3> B738TankPounds(double leftGallons, double rightGallons, double totalGallons) {
  return {kB738PoundsPerGallon * leftGallons, kB738PoundsPerGallon * rightGallons,
          kB738PoundsPerGallon * (totalGallons - leftGallons - rightGallons)};
}

// The limit is inclusive: exactly 14 psi still lights the lamp.
bool LowOilPressure(double psi) { return psi <= 14; }

// Each engine gets six lines at indices engine*6: top, left side, bottom, right side, then the two
// row dividers. With size 1 the rows fall at 0.76, 0.637, 0.512 and 0.384.
std::array<BoxLine, 12> EngineBoxLines(float size, float offset) {
  const float t = kBoxTop * size;
  const float rows[4] = {t, t - kBoxRow1 * size, t - kBoxRow2 * size, t - kBoxBottom * size};
  std::array<BoxLine, 12> lines{};
  for (int engine = 0; engine < 2; ++engine) {
    const float left = offset + (kBoxLeft + float(engine) * kBoxStep) * size;
    const float right = offset + (kBoxRight + float(engine) * kBoxStep) * size;
    BoxLine* l = &lines[std::size_t(engine * 6)];
    l[0] = {left, rows[0], right, rows[0]};
    l[1] = {left, rows[0], left, rows[3]};
    l[2] = {left, rows[3], right, rows[3]};
    l[3] = {right, rows[0], right, rows[3]};
    l[4] = {left, rows[1], right, rows[1]};
    l[5] = {left, rows[2], right, rows[2]};
  }
  return lines;
}

// For each tank this draws the rotated needle when it is shown, the low mark when the needle is
// under half, and the cap in every case, including a non-finite amount.
void DrawFuelDials(EicasState& s) {
  const Canvas p = CanvasOf(s);
  const int parts = draw::PartsTexture(s);
  const auto pounds = TankPounds();
  for (std::size_t i = 0; i < 3; ++i) {
    const TankPlace& t = kTanks[i];
    const FuelTankView v = B738FuelTank(pounds[i], t.fullScale);
    if (v.needleShown)
      draw::Sprite(s, parts, parts::FuelNeedle, 0.147f * p.W, 0.124f * p.H, t.dialX * p.W, t.dialY * p.H,
                   v.needleDegrees, 0.012f * p.H, -0.001f * p.W);
    if (v.lowMark) draw::Sprite(s, parts, parts::FuelLowMark, 0.07f * p.W, 0.1f * p.H, t.markX * p.W, t.markY * p.H);
    draw::Sprite(s, parts, parts::FuelCap, 0.13f * p.W, 0.06f * p.H, t.capX * p.W, t.capY * p.H);
  }
}

// The panel comes from the alternate texture whenever the tank is under kLowFuelPounds. The
// caption is always drawn, but the figure only when it is shown.
void DrawFuelPage(EicasState& s) {
  const Canvas p = CanvasOf(s);
  const int parts = draw::PartsTexture(s), alternate = draw::PartsAltTexture(s);
  const auto pounds = TankPounds();
  for (std::size_t i = 0; i < 3; ++i) {
    const TankPlace& t = kTanks[i];
    const FuelTankView v = B738FuelTank(pounds[i], t.fullScale);
    draw::Sprite(s, v.alternate ? alternate : parts, parts::FuelPanel, 0.15f * p.W, 0.11f * p.H, t.panelX * p.W,
                 t.panelY * p.H);
    draw::Text(s, t.caption, t.captionHeight, t.captionX * p.W, t.captionY * p.H, v.textColour);
    if (!v.figureShown) continue;
    // The centre tank switches offset at 10000 pounds and the mains at 1000. This keeps the
    // right-aligned figure lined up as digits are added.
    const bool small = t.centre ? v.belowTenThousand : v.belowThousand;
    const float x = t.figureX + (small ? t.smallShift : t.largeShift);
    draw::Text(s, v.figure.data(), t.figureHeight, x * p.W, t.figureY * p.H, v.textColour);
  }
  draw::Text(s, "FUEL", 0.018f, 0.786f * p.W, 0.23f * p.H, -kCyan);
  draw::Text(s, "LBS", 0.018f, 0.773f * p.W, 0.212f * p.H, -kCyan);
}

void DrawEngineCaptions(EicasState& s) {
  const Canvas p = CanvasOf(s);
  draw::Text(s, "ENG1", 0.02f, 0.7f * p.W, 0.9f * p.H, -kCyan);
  draw::Text(s, "ENG2", 0.02f, 0.865f * p.W, 0.9f * p.H, -kCyan);
}

// Engine numbers outside 1 to 2 draw nothing.
void DrawLowOilPressureLamp(EicasState& s, int engine) {
  if (engine < 1 || engine > 2) return;
  if (!LowOilPressure(common::GetCRd(kOilPressure[std::size_t(engine - 1)]))) return;
  const Canvas p = CanvasOf(s);
  draw::Sprite(s, draw::PartsTexture(s), parts::LowOilLamp, 0.14f * p.W, 0.06f * p.H, kLampX[engine - 1] * p.W,
               0.85f * p.H);
}

// Any nonzero indicator value lights the lamp.
void DrawEngineIndicatorLamp(EicasState& s, int engine) {
  if (engine < 1 || engine > 2) return;
  if (common::GetCRi(kIndicator[std::size_t(engine - 1)]) == 0) return;
  const Canvas p = CanvasOf(s);
  draw::Sprite(s, draw::PartsTexture(s), parts::IndicatorLamp, 0.14f * p.W, 0.06f * p.H, kLampX[engine - 1] * p.W,
               0.726f * p.H);
}

// The box coordinates are worked out once and kept in s.engineBoxes. Later changes to customSize,
// customOffset or the line transform are not picked up until engineBoxesComputed is cleared.
void DrawEngineBoxes(EicasState& s) {
  if (!s.engineBoxesComputed) {
    // The framework already sizes and shifts every line as it does the sprites; take its
    // share out so customsize does not act on the boxes twice.
    const auto& m = display::GetDisplayContext(s.context).lineTransform;
    // The scale is the length of the matrix's first column, and the shift is only its x
    // translation. For example, with scale 2 and shift 0.1, x = 0.183 is stored as 0.0415.
    const float scale = std::hypot(m[0], m[1]), shift = m[12];
    // A zero or NaN scale returns before the flag is set, so the next call tries again and nothing
    // is drawn meanwhile.
    if (!(scale > 1e-6f)) return;
    const auto lines = EngineBoxLines(s.customSize, s.customOffset);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const BoxLine& l = lines[i];
      s.engineBoxes[i] = {(l.x1 - shift) / scale, l.y1 / scale, (l.x2 - shift) / scale, l.y2 / scale};
    }
    s.engineBoxesComputed = true;
  }
  // The boxes are the page's only lines: they are drawn here and the list left empty.
  display::ResetVertexLists(s.context);
  for (const auto& l : s.engineBoxes) display::AddLine(s.context, l[0], l[1], l[2], l[3], 1, 1, 1);
  display::DrawVerticies(s.context);
  display::ResetVertexLists(s.context);
}

// Does nothing without a window record. Otherwise it draws the N1 and EGT dials for the clamped
// engine count, then the flaps gauge, then the layout's steps in order.
void DrawJetPage(EicasState& s, int engines) {
  if (!s.rec) return;
  const int n = HeldEngineCount(engines);

  // The dials are placed only on the first call for this state; the targets are updated on every
  // call.
  if (!s.jetDialsPlaced) {
    PlaceJetDials(s);
    s.jetDialsPlaced = true;
  }
  UpdateJetDialTargets(s, n);
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    DrawEngineDial(s, s.n1[i]);
    DrawEngineDial(s, s.egt[i]);
  }
  DrawFlapsGauge(s, n);

  const JetSteps steps = JetPageSteps(s.model, n);
  for (int i = 0; i < steps.count; ++i) {
    switch (steps.steps[std::size_t(i)]) {
      case JetStep::FuelDials:
        DrawFuelDials(s);
        break;
      case JetStep::FuelFigures:
        DrawFuelPage(s);
        break;
      case JetStep::FuelTotal:
        DrawFuelTotal(s);
        break;
      case JetStep::GearPanel:
        DrawGearPanel(s, n);
        break;
      case JetStep::EngineCaptions:
        DrawEngineCaptions(s);
        break;
      case JetStep::Lamps:
        // Only engines 1 and 2 have lamps; all low-oil lamps are drawn before any indicator lamp.
        for (int engine = 1; engine <= 2; ++engine) DrawLowOilPressureLamp(s, engine);
        for (int engine = 1; engine <= 2; ++engine) DrawEngineIndicatorLamp(s, engine);
        break;
      case JetStep::EngineBoxes:
        DrawEngineBoxes(s);
        break;
      case JetStep::GearText:
        DrawGearText(s, n);
        break;
      case JetStep::ValueRows:
        DrawEngineColumns(s, n);
        break;
      case JetStep::Readouts:
        // The overlay first: while it shows, the readouts leave engines 3 and 4 out.
        DrawDebugOverlay(s);
        DrawJetDialReadouts(s, n);
        break;
      case JetStep::FlapsDetent:
        DrawFlapsDetent(s);
        break;
      case JetStep::FlapsCaption:
        DrawFlapsCaption(s, n);
        break;
    }
  }
}

}  // namespace engine
