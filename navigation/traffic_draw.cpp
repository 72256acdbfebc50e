// Other aircraft on the expanded and centred pages: pass 1 keeps the objects matched to the
// shared table and places them, pass 2 draws their symbols, trend arrows and relative
// altitudes, and the annunciation shows "TFC" and, while an advisory is drawn, "TRAFFIC".
#include <cmath>
#include <functional>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/textures.h"
#include "navigation/page_parts.h"
#include "navigation/proximity.h"
#include "navigation/traffic.h"

namespace navigation::page {

namespace {

// The symbol keeps its cell's proportions: 0.025 w across, the cell's height factor up.
constexpr float kSymbolHeightFactor = 0.086f / 0.07f;

void RestartDisplay() {
  if (auto& hook = ListRestartHook()) hook();
}

TrafficFailureCounts& Counts(Page& p, bool centred) {
  return centred ? p.s.centredTrafficFailures : p.s.expandedTrafficFailures;
}
const TrafficFailureTexts& Texts(bool centred) { return centred ? kCentredTrafficFailures : kExpandedTrafficFailures; }

OwnAircraft Own() {
  using namespace common;
  const Position at = AircraftPosition();
  OwnAircraft own;
  own.latitude = Sane(at.latitude, 90);
  own.longitude = Sane(at.longitude, 180);
  own.headingDeg = Sane(GetCRd(VarHeading), 1.0e6);
  own.magneticVariationDeg = Sane(GetCRd(VarMagneticVariation), 1.0e6);
  own.altitudeFt = Sane(GetCRd(VarAltitude), 1.0e7);
  return own;
}

// Releases every handle an object still holds: a pass 2 that stopped early would
// otherwise leave them taken, and every later pass 1 would fail on them until a restart.
void ReleaseObjectHandles(TrafficObjects& objects) {
  for (TrafficObject& o : objects) {
    if (o.matrixHandle >= 0) display::ReleaseTrafficMatrix(o.matrixHandle);
    o.matrixHandle = -1;
  }
}

void Pass1(Page& p, bool centred) {
  TrafficObjects& objects = p.s.traffic;
  TrafficFailureCounts& counts = Counts(p, centred);
  const TrafficFailureTexts& texts = Texts(centred);
  ReleaseObjectHandles(objects);
  if (!display::ResetTrafficMatrixHandles()) {
    ReportTrafficFailure(counts.resetHandles, texts.resetHandles, RestartDisplay);
    return;
  }
  if (!UpdateTrafficWhenNew(objects, p.settings.debugTraffic, RestartDisplay)) return;
  PlaceTrafficObjects(objects, Own(), p.rangeNm, centred, p.width, p.height);
  const float sizeX = TrafficSymbolSize(p.width), sizeY = sizeX * kSymbolHeightFactor;
  for (TrafficObject& o : objects) {
    if (o.objectId == 0) continue;
    // Noted before any tag is laid, so that no tag lands on another target.
    TakeBox(p, {o.symbolX - sizeX / 2, o.symbolY - sizeY / 2, o.symbolX + sizeX / 2, o.symbolY + sizeY / 2, true});
    display::LoadIdentity();
    display::Scale(sizeX, sizeY, 1);
    display::Translate(o.symbolX, o.symbolY, 1);
    const int h = display::GetTrafficMatrix();
    if (h < 0) {
      ReportTrafficFailure(counts.noHandle, texts.noHandle, RestartDisplay);
      return;
    }
    o.matrixHandle = h;
    if (!display::GetTrafficMatrixCopy(h)) {
      ReportTrafficFailure(counts.storeHandle, texts.storeHandle, RestartDisplay);
      return;
    }
  }
}

// The altitude tag next to its own symbol: first on its side (above for traffic above,
// below for traffic below, left at the label place for level traffic), then the other
// places round the symbol; the trend arrow's side is kept clear past the arrow. Left out
// when every place lands on another text.
void AltitudeTag(const Page& p, const TrafficObject& o, const TrafficLabel& label, float sizeX, float sizeY,
                 float trendOffset) {
  const float gw = label.size * p.width, gh = label.size * p.height * 0.9f;
  const LabelBox box = TextBox(p, label.text, label.size, 0, 0, true);
  const float x = o.symbolX, y = o.symbolY, gap = 1.0f;
  // The anchor of a tag whose ink is centred over the symbol.
  const float centredX = x - (box.x0 + box.x1) / 2;
  const LabelSpot above{centredX, y + sizeY / 2 + gh / 2 + gap, true};
  const LabelSpot below{centredX, y - sizeY / 2 - gh / 2 - gap, true};
  const LabelSpot left{x - sizeX / 2 - gw / 2 - gap, y, false};
  const LabelSpot right{x + trendOffset + sizeX / 2 + gw / 2 + gap, y, true};
  const LabelSpot place{label.x, label.y, false};
  // The corners, the tag's near edge at the symbol's side.
  const float ax = y + sizeY / 2 + gh / 2 + gap, bx = y - sizeY / 2 - gh / 2 - gap;
  const LabelSpot aboveRight{x + sizeX / 2 + gw / 2 + gap, ax, true},
      belowRight{x + sizeX / 2 + gw / 2 + gap, bx, true};
  const LabelSpot aboveLeft{x - sizeX / 2 - gw / 2 - gap, ax, false},
      belowLeft{x - sizeX / 2 - gw / 2 - gap, bx, false};
  if (label.side > 0) {
    const LabelSpot spots[] = {above, aboveRight, aboveLeft, left, right, below};
    PlaceLabel(p, label.text, label.size, spots, label.colour);
  } else if (label.side < 0) {
    const LabelSpot spots[] = {below, belowRight, belowLeft, left, right, above};
    PlaceLabel(p, label.text, label.size, spots, label.colour);
  } else {
    const LabelSpot spots[] = {place, left, right, above, below, aboveRight, belowRight, aboveLeft, belowLeft};
    PlaceLabel(p, label.text, label.size, spots, label.colour);
  }
}

void Pass2(Page& p, bool centred) {
  p.s.trafficAlert = kNoTrafficAlert;
  if (!display::GetTextureRecord(p.ctx, p.t.parts)) return;
  TrafficFailureCounts& counts = Counts(p, centred);
  const TrafficFailureTexts& texts = Texts(centred);
  const double ownAltitude = Own().altitudeFt;
  const float sizeX = TrafficSymbolSize(p.width), sizeY = sizeX * kSymbolHeightFactor;
  const float trendOffset = TrafficTrendOffset(centred, p.width);
  for (TrafficObject& o : p.s.traffic) {
    // An object pass 1 did not place this frame (it stopped early) is not drawn.
    if (o.objectId == 0 || o.matrixHandle < 0) continue;
    const double relative = o.altitude - ownAltitude;
    const int level = SelectTCASAlarm(o.distanceNm, std::fabs(relative));
    const cells::Cell symbol = TrafficSymbolCell(level);
    display::SetTextureRect(p.ctx, p.t.parts, symbol.u, symbol.w, symbol.v, symbol.h);
    if (display::UseThisTrafficMatrix(o.matrixHandle) != 0) {
      ReportTrafficFailure(counts.useHandle, texts.useHandle, RestartDisplay);
      return;
    }
    display::DrawTextureSprite(p.ctx, p.t.parts);
    p.s.trafficAlert = StepTrafficAlertState(p.s.trafficAlert, level);
    cells::Cell arrow{};
    if (TrafficTrendCell(level, GetTrafficTrend(o), p.settings.showAltDelta, arrow))
      DrawCell(p, p.t.parts, arrow, sizeX, sizeY, o.symbolX + trendOffset, o.symbolY);
    const int released = display::ReleaseTrafficMatrix(o.matrixHandle);
    o.matrixHandle = -1;
    if (released != 0) {
      ReportTrafficFailure(counts.releaseHandle, texts.releaseHandle, RestartDisplay);
      return;
    }
    const TrafficLabel label = TrafficAltitudeLabel(o, level, relative);
    if (label.shown) AltitudeTag(p, o, label, sizeX, sizeY, trendOffset);
  }
}

void Annunciation(Page& p) {
  const TrafficText tfc = TrafficTfcText();
  Text(p, tfc.text, tfc.size, tfc.x * p.width, tfc.y * p.height, tfc.colour);
  const TrafficText alert = TrafficAlertText(p.s.pageMode, p.s.trafficAlert);
  if (alert.shown) Text(p, alert.text, alert.size, alert.x * p.width, alert.y * p.height, alert.colour);
  // One mark for both page kinds: a switch between them during one alert is still one
  // alert to the sound program.
  CountTrafficAlert(p.s.trafficAural, p.s.trafficAlert, p.settings.sound, p.side);
}

}  // namespace

void DrawTraffic(Page& p) {
  Pass1(p, false);
  Pass2(p, false);
}

void DrawCentredTraffic(Page& p) {
  Pass1(p, true);
  Pass2(p, true);
}

void DrawTrafficAlert(Page& p) { Annunciation(p); }
void DrawCentredTrafficAlert(Page& p) { Annunciation(p); }

}  // namespace navigation::page
