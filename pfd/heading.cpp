// The compass arc, its bug and the selected heading.
#include "pfd/heading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/attitude.h"

namespace pfd {

namespace {

using namespace display;

// The card is drawn 0.7 h across per unit of pack size and turns about its placement moved
// right by 0.016 w; the bug rides a circle of 0.35 h about the same point.
constexpr double kCardScale = 0.7, kCardShift = 0.016;
constexpr double kBugRadius = 0.35, kBugGain = 0.08;
constexpr double kTurnX = 0.446, kTurnY = 0.205 - kBugRadius;

// The heading from the top of the card, -180..180.
double Offset(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace

double WrapHeading(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? (d + 360.0 < 360.0 ? d + 360.0 : 0.0) : d;
}

HeadingInputs ReadHeadingInputs() {
  using namespace common;
  return {WrapHeading(GetCRd(VarHeading)), WrapHeading(GetCRd(VarMcpHeading))};
}

void StepHeading(HeadingState& s, const HeadingInputs& in, int framesPerSecond) {
  // Both ways round: a heading just past north is a small step from one just before it.
  const double target = WrapHeading(in.heading);
  s.card = WrapHeading(s.card + SmoothingGain(1.0, framesPerSecond) * Offset(target - s.card));
  const double d = std::clamp(Offset(WrapHeading(in.heading) - WrapHeading(in.selectedHeading)), -kBugLimit, kBugLimit);
  s.bug += kBugGain * (d - s.bug);
}

Sprite CompassCard(const HeadingState& s, const PfdTextures& t, const HeadingLayout& l, const CardPlace& at) {
  const float w = l.width, h = l.height;
  // One card holds the headings round north, the other those round south.
  const double c = s.card;
  const bool north = c < 90 || c > 270;
  const PackPlace& place = north ? l.cardA : l.cardB;
  Sprite card;
  card.texture = north ? t.compassA : t.compassB;
  card.whole = true;
  card.sizeX = float(place.sizeX * w * (h / w) * kCardScale) * at.scale;
  card.sizeY = float(place.sizeY * h * kCardScale) * at.scale;
  card.x = at.fixed ? at.x : float(w * (place.translateX + kCardShift));
  card.y = at.fixed ? at.y : float(h * place.translateY);
  card.degrees = float(kCardExpand * (north ? (c > 270 ? c - 360 : c) : c - 180));
  return card;
}

HeadingPicture ComposeHeading(const HeadingState& s, const HeadingInputs& in, const PfdTextures& t,
                              const HeadingLayout& l) {
  const float w = l.width, h = l.height;
  HeadingPicture pic;

  pic.sprites.push_back(CompassCard(s, t, l, {}));

  pic.sprites.push_back({t.parts, 0.705f, 0.04f, 0.5f, 0.2f, 0.04f * w, 0.14f * h, 0.462f * w, 0.125f * h});
  pic.sprites.push_back(
      {t.parts, 0.468f, 0.064f, 0.066f, 0.086f, 0.03f * w, 0.029f * h, float(kTurnX * w + 0.016 * h), 0.205f * h});

  const double a = s.bug * kCardExpand;
  const double radians = a * std::numbers::pi / 180;
  pic.sprites.push_back({t.parts, 0.868f, 0.09f, 0.108f, 0.046f, 0.06f * w, 0.025f * h,
                         float(kTurnX * w + 0.016 * h - std::sin(radians) * kBugRadius * h),
                         float(kTurnY * h + std::cos(radians) * kBugRadius * h), float(a)});

  // The whole degree nearest the selected heading: the panel's 91 may come as 90.9998.
  char selected[16];
  std::snprintf(selected, sizeof selected, "%03d", int(std::lround(WrapHeading(in.selectedHeading))) % 360);
  pic.texts.push_back({selected, 0.026f, 0.416f * w, 0.105f * h, -kMagenta});
  pic.texts.push_back({"H", 0.025f, 0.434f * w, 0.105f * h, -kMagenta});
  pic.texts.push_back({"MAG", 0.024f, 0.536f * w, 0.105f * h, -kGreen});
  return pic;
}

void DrawHeadingDisplay(WindowRecord& w, HeadingState& s, const PfdTextures& t, const HeadingInputs& in,
                        int framesPerSecond) {
  StepHeading(s, in, framesPerSecond);
  const int ctx = w.contextIndex;
  const auto place = [&](int texture) {
    const TextureRecord* r = GetTextureRecord(ctx, texture);
    return r ? PackPlace{r->translateX, r->translateY, r->sizeX, r->sizeY} : PackPlace{};
  };
  const HeadingPicture pic =
      ComposeHeading(s, in, t, {float(w.drawWidth), float(w.drawHeight), place(t.compassA), place(t.compassB)});
  BindTargetWithDepth(ctx);
  SelectDepthStencilState(ctx, 2, 2);
  for (const Sprite& sprite : pic.sprites) DrawSprite(w, sprite);
  for (const Text& text : pic.texts) DrawText(w, text);
  SelectDepthStencilState(ctx, 0, 0);
  BindTargetNoDepth(ctx);
}

}  // namespace pfd
