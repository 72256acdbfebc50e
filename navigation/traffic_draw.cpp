// Other aircraft on the expanded and centred pages: at the page's start the objects are kept
// matched to the shared table, placed, and their altitude tags laid before any other label;
// pass 1 gives them their matrices, pass 2 draws their symbols, trend arrows and tags, and
// the annunciation shows "TFC" and, while an advisory is drawn, "TRAFFIC".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "common/catalogue.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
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

// The objects read and placed at the page's start (ReserveTraffic) get their matrices.
void Pass1(Page& p, bool centred) {
  TrafficObjects& objects = p.s.traffic;
  TrafficFailureCounts& counts = Counts(p, centred);
  const TrafficFailureTexts& texts = Texts(centred);
  ReleaseObjectHandles(objects);
  if (!display::ResetTrafficMatrixHandles()) {
    ReportTrafficFailure(counts.resetHandles, texts.resetHandles, RestartDisplay);
    return;
  }
  const float sizeX = TrafficSymbolSize(p.width), sizeY = sizeX * kSymbolHeightFactor;
  for (TrafficObject& o : objects) {
    if (o.objectId == 0 || !o.placed) continue;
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

// Whether the object's trend arrow is drawn this frame (its trend is kept for the frame).
bool Arrow(const Page& p, TrafficObject& o, const OwnAircraft& own) {
  cells::Cell arrow{};
  const int level = SelectTCASAlarm(o.distanceNm, std::fabs(o.altitude - own.altitudeFt));
  return TrafficTrendCell(level, GetTrafficTrend(o), p.settings.showAltDelta, arrow);
}

// The altitude tag next to its own symbol: first on its side (above for traffic above,
// below for traffic below, left at the label place for level traffic), then the other
// places round the symbol, then the same a tag's height further out; a drawn trend arrow
// (trendOffset not 0) is kept clear. Always laid: where every place lands on something, at the
// one that covers least of the lines and symbols and never on a text nor the aircraft.
void ReserveTag(const Page& p, TrafficObject& o, const TrafficLabel& label, float sizeX, float sizeY, float trendOffset,
                int coverableFrom) {
  // The ink of the tag about its anchor, drawn left-aligned and right-aligned (a level
  // tag's leading blank shows nothing).
  const LabelBox l = TextBox(p, label.text, label.size, 0, 0, true);
  const LabelBox r = TextBox(p, label.text, label.size, 0, 0, false);
  const float x = o.symbolX, y = o.symbolY, gap = 1.0f, h = l.y1 - l.y0;
  // A spot whose ink's near side is `out` beyond the symbol's side in the direction
  // (dx, dy): centred over the symbol when dx is 0, beside it when dy is 0.
  const auto spot = [&](int dx, int dy, float out) {
    const float ny = dy > 0 ? y + sizeY / 2 + out + h / 2 : dy < 0 ? y - sizeY / 2 - out - h / 2 : y;
    if (dx > 0) return LabelSpot{x + (dy == 0 ? trendOffset : 0) + sizeX / 2 + out - l.x0, ny, true};
    if (dx < 0) return LabelSpot{x - sizeX / 2 - out - r.x1, ny, false};
    return LabelSpot{x - (l.x0 + l.x1) / 2, ny, true};
  };
  // The directions in the order of the tag's side.
  static constexpr int kAbove[8][2] = {{0, 1}, {1, 1}, {-1, 1}, {-1, 0}, {1, 0}, {1, -1}, {-1, -1}, {0, -1}};
  static constexpr int kBelow[8][2] = {{0, -1}, {1, -1}, {-1, -1}, {-1, 0}, {1, 0}, {1, 1}, {-1, 1}, {0, 1}};
  static constexpr int kLevel[8][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  const auto& order = label.side > 0 ? kAbove : label.side < 0 ? kBelow : kLevel;
  // Level traffic's first place is the object's label place.
  const std::size_t first = label.side == 0 ? 1 : 0, group = first + 8;
  std::array<LabelSpot, 2 * 9> spots{};
  std::size_t n = 0;
  for (const float out : {gap, gap + h}) {
    if (first) spots[n++] = out == gap ? LabelSpot{label.x, label.y, false} : spot(-1, 0, out);
    for (const auto& d : order) spots[n++] = spot(d[0], d[1], out);
  }
  const bool expanded = p.s.pageMode >= 0 && p.s.pageMode <= 3;
  LabelBox taken{};
  const int at = ReserveLabel(p, label.text, label.size, std::span<const LabelSpot>(spots.data(), n), group,
                              expanded ? InExpandedMap : nullptr, coverableFrom, taken);
  if (at < 0) return;
  const LabelSpot& s = spots[std::size_t(at)];
  o.tagShown = true;
  o.tagLength = std::uint8_t(std::min(label.text.size(), o.tagText.size()));
  std::memcpy(o.tagText.data(), label.text.data(), o.tagLength);
  o.tagX = s.x, o.tagY = s.y, o.tagLeft = s.left;
  o.tagBox = {taken.x0, taken.y0, taken.x1, taken.y1};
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
    const int level = SelectTCASAlarm(o.distanceNm, std::fabs(o.altitude - ownAltitude));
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
    // Its place was kept (and noted) at the page's start.
    if (o.tagShown) {
      const std::string_view tag(o.tagText.data(), o.tagLength);
      if (o.tagLeft)
        display::DrawStringLeft(p.w, tag, float(o.labelSize), o.tagX, o.tagY, display::kWhite);
      else
        display::DrawString(p.w, tag, float(o.labelSize), o.tagX, o.tagY, display::kWhite);
    }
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

void ReserveTraffic(Page& p) {
  const int mode = p.s.pageMode;
  if (mode < 0 || mode > 5) return;
  TrafficObjects& objects = p.s.traffic;
  for (TrafficObject& o : objects) o.placed = o.tagShown = false;
  if (!UpdateTrafficWhenNew(objects, p.settings.debugTraffic, RestartDisplay)) return;
  const bool centred = mode >= 4;
  const OwnAircraft own = Own();
  PlaceTrafficObjects(objects, own, p.rangeNm, centred, p.width, p.height);
  const float sizeX = TrafficSymbolSize(p.width), sizeY = sizeX * kSymbolHeightFactor;
  const float trendOffset = TrafficTrendOffset(centred, p.width);
  // Every symbol before any tag, so that no tag lands on a target where another place is.
  const int symbolsFrom = p.s.taken.count;
  for (TrafficObject& o : objects) {
    if (o.objectId == 0) continue;
    o.placed = true;
    TakeBox(p, {o.symbolX - sizeX / 2, o.symbolY - sizeY / 2, o.symbolX + sizeX / 2, o.symbolY + sizeY / 2, true});
    if (Arrow(p, o, own)) {
      const float ax = o.symbolX + trendOffset;
      TakeBox(p, {ax - sizeX / 2, o.symbolY - sizeY / 2, ax + sizeX / 2, o.symbolY + sizeY / 2, true});
    }
  }
  // The most urgent first: in a crowd they take the places nearest their targets.
  for (int level = kResolutionAdvisory; level >= kProximateTraffic; --level)
    for (TrafficObject& o : objects) {
      if (!o.placed) continue;
      const double relative = o.altitude - own.altitudeFt;
      if (SelectTCASAlarm(o.distanceNm, std::fabs(relative)) != level) continue;
      const TrafficLabel label = TrafficAltitudeLabel(o, level, relative);
      if (label.shown) ReserveTag(p, o, label, sizeX, sizeY, Arrow(p, o, own) ? trendOffset : 0, symbolsFrom);
    }
}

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
