// The compass card with its heading filter, the selected-heading marker, the lubber mark
// and the aircraft symbols, the range rings and range marks, the range-to-altitude arc,
// the plan page's compass and the arc tables they are drawn from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "common/catalogue.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/page_parts.h"

namespace navigation {

namespace {

// 4-degree segments from -90 degrees, pi taken as 3.14159 as the tables always were.
constexpr double kArcStep = 0.0698131111;
constexpr double kArcStart = -90.0 * 3.14159 / 180.0;
constexpr int kHalfSegments = 45, kFullSegments = 90;

// The range rings, half circles at three quarters, half and a quarter of the range, each
// doubled a hair inside, in ranges about the origin: each frame lays them about the
// expanded pages' aircraft point at the map's scale. Full circles about the window's centre.
constexpr float kRingRadii[] = {0.75f, 0.749f, 0.5f, 0.499f, 0.25f, 0.249f};
constexpr float kCircleRadii[] = {0.7f, 0.699f, 0.35f, 0.349f};

void AddArc(std::vector<ArcVertex>& out, float cx, float cy, float r, int segments, float red, float green,
            float blue) {
  for (int k = 0; k < segments; ++k) {
    const double a0 = kArcStart + k * kArcStep, a1 = a0 + kArcStep;
    out.push_back({float(cx + r * std::sin(a0)), float(cy + r * std::cos(a0)), red, green, blue});
    out.push_back({float(cx + r * std::sin(a1)), float(cy + r * std::cos(a1)), red, green, blue});
  }
}

}  // namespace

void InitArcTables(PageState& s) {
  s.rings.clear();
  s.circles.clear();
  for (float r : kRingRadii) AddArc(s.rings, 0.0f, 0.0f, r, kHalfSegments, 1, 1, 1);
  for (float r : kCircleRadii) AddArc(s.circles, 0.0f, 0.0f, r, kFullSegments, 1, 1, 1);
}

namespace page {

namespace {

constexpr float kPi = 3.14159265f;
float Radians(double degrees) { return float(degrees) * kPi / 180.0f; }

// The expanded card's centre, about which its marker and lubber sit: the aircraft point.
constexpr float kCardX = kExpandedFrame.x, kCardY = kExpandedFrame.y, kCardRadius = 0.64f;
// The centred cards, about the centred pages' aircraft point.
constexpr float kFullX = kCentredFrame.x, kFullY = kCentredFrame.y, kFullW = 0.87f, kFullH = 0.655f;
// The marker stays on the visible part of the expanded arc: 42 degrees either side.
constexpr double kMarkerLeftEdge = 318, kMarkerRightEdge = 42;
// Our own layout of the lubber mark and the aircraft symbols, as the art paints them: the
// aircraft's nose at the card's centre.
constexpr float kLubberW = cells::kLubberQuad.w, kLubberH = cells::kLubberQuad.h, kLubberY = cells::kLubberY;
constexpr float kAircraftW = cells::kAircraftQuad.w, kAircraftH = cells::kAircraftQuad.h, kAircraftY = kCardY;
constexpr float kCentredAircraftY = kFullY;

void DrawWholeTurned(const Page& p, int texture, float sizeX, float sizeY, float x, float y, double degrees) {
  if (!display::GetTextureRecord(p.ctx, texture)) return;
  display::LoadIdentity();
  display::Scale(sizeX, sizeY, 1);
  display::RotateZ(Radians(degrees));
  display::Translate(x, y, 1);
  display::DrawTextureSprite(p.ctx, texture);
}

int MakeInstance(const Page& p, const cells::Cell& c, float sizeX, float sizeY, float x, float y) {
  if (!display::GetTextureRecord(p.ctx, p.t.parts)) return -1;
  const int i = display::AddSpriteInstance0(p.t.parts, c.u, c.w, c.v, c.h);
  if (i < 0) return -1;
  display::ScaleSpriteInstance0(i, sizeX, sizeY, 1);
  display::TranslateSpriteInstance0(i, x, y, 1);
  return i;
}

void AddVertices(const Page& p, const std::vector<ArcVertex>& v) {
  for (const ArcVertex& a : v) display::AddLineVertex(p.ctx, a.x, a.y, a.r, a.g, a.b);
}

}  // namespace

void StepHeading(Page& p) {
  const double target = Wrap360(common::GetCRd(common::VarHeading));
  const double shown = Wrap360(p.s.heading);
  p.s.heading = Wrap360(shown + common::CalcAngle(shown, target) / p.filterRate);
}

void DrawCompassMask(Page& p) { display::DrawTexture(p.ctx, p.w, p.t.compassMask); }

void DrawExpandedCompass(Page& p) {
  const display::TextureRecord* r = display::GetTextureRecord(p.ctx, p.t.pfdCompass);
  if (!r) return;
  DrawWholeTurned(p, p.t.pfdCompass, p.width * r->sizeX, p.height * r->sizeY, p.width * r->translateX,
                  p.height * r->translateY, p.s.heading);
}

void DrawFullCompass(Page& p, int texture) {
  DrawWholeTurned(p, texture, kFullW * p.width, kFullH * p.height, kFullX * p.width, kFullY * p.height, p.s.heading);
}

void DrawSelectedHeadingMarker(Page& p) {
  double target = Wrap360(common::GetCRd(common::VarHeading)) - Wrap360(common::GetCRd(common::VarMcpHeading));
  if (target < 0) target += 360;
  const double m = Wrap360(p.s.markerAngle);
  p.s.markerAngle = Wrap360(m + common::CalcAngle(m, target) / p.filterRate);

  const float w = p.width, h = p.height;
  const double a = p.s.markerAngle;
  const float line = 0.32f * h;
  DrawCell(p, p.t.parts, cells::kHeadingLine, 0.03f * w, 0.61f * h, kCardX * w - std::sin(Radians(a)) * line,
           0.24f * h + std::cos(Radians(a)) * line, float(a));

  double edge = a;
  if (edge >= 180 && edge <= kMarkerLeftEdge) edge = kMarkerLeftEdge;
  if (edge > kMarkerRightEdge && edge < 180) edge = kMarkerRightEdge;
  const float r = kCardRadius * h;
  DrawCell(p, p.t.parts, cells::kHeadingMarker, 0.1f * w, 0.06f * h, kCardX * w - std::sin(Radians(edge)) * r,
           kCardY * h + std::cos(Radians(edge)) * r, float(edge));
}

// The marker's dashed line runs out from near the aircraft to the card; labels keep off it.
// Its angle is last frame's, a frame's filter step from where it is drawn.
void ReserveSelectedHeadingLine(Page& p) {
  const int mode = p.s.pageMode;
  if (mode < 0 || mode > 3) return;
  const float a = Radians(p.s.markerAngle), ux = -std::sin(a), uy = std::cos(a);
  const float x = kCardX * p.width, y = 0.24f * p.height, from = 0.02f * p.height, to = 0.62f * p.height;
  TakeLine(p, x + ux * from, y + uy * from, x + ux * to, y + uy * to, 2);
}

void DrawLubber(Page& p) {
  DrawCell(p, p.t.parts, cells::kLubber, kLubberW * p.width, kLubberH * p.height, kCardX * p.width,
           kLubberY * p.height);
}

void DrawAircraft(Page& p) {
  if (p.s.aircraftInstance < 0)
    p.s.aircraftInstance = MakeInstance(p, cells::kAircraft, kAircraftW * p.width, kAircraftH * p.height,
                                        kCardX * p.width, kAircraftY * p.height);
  if (p.s.aircraftInstance >= 0) display::DrawSpriteInstance0(p.s.aircraftInstance);
}

void DrawCentredAircraft(Page& p) {
  if (p.s.centredAircraftInstance < 0)
    p.s.centredAircraftInstance = MakeInstance(p, cells::kAircraftCentred, kAircraftW * p.width, kAircraftH * p.height,
                                               kFullX * p.width, kCentredAircraftY * p.height);
  if (p.s.centredAircraftInstance >= 0) display::DrawSpriteInstance0(p.s.centredAircraftInstance);
}

namespace {

// A point `x`, `y` ranges from the expanded aircraft point, in the line list's -1..1.
std::pair<float, float> RangeToLineList(const Page& p, double x, double y) {
  const float scale = kExpandedFrame.perRange * p.height;
  const float px = kExpandedFrame.x * p.width + float(x) * scale, py = kExpandedFrame.y * p.height + float(y) * scale;
  return {p.width > 0 ? px / p.width * 2 - 1 : 0, p.height > 0 ? py / p.height * 2 - 1 : 0};
}

}  // namespace

void DrawRangeRings(Page& p) {
  for (const ArcVertex& a : p.s.rings) {
    const auto [x, y] = RangeToLineList(p, a.x, a.y);
    display::AddLineVertex(p.ctx, x, y, a.r, a.g, a.b);
  }
}

namespace {

// The expanded pages' range marks: the half range's text and, without the rings, three
// dashes along the track. `mark` draws or notes each.
template <class Mark>
void ExpandedRangeMarks(const Page& p, bool dashes, Mark&& mark) {
  const float w = p.width, h = p.height;
  char text[32];
  if (p.rangeNm < 9)
    std::snprintf(text, sizeof text, "%3.1f", p.rangeNm / 2);
  else
    std::snprintf(text, sizeof text, "%2d", int(p.rangeNm / 2));
  mark(std::string_view(text), 0.02f, 0.486f * w, 0.555f * h);
  if (!dashes) return;
  for (float y : {0.555f, 0.71f, 0.403f}) mark(std::string_view("-"), 0.04f, 0.513f * w, y * h);
}

}  // namespace

void DrawRangeMarks(Page& p, bool dashes) {
  ExpandedRangeMarks(p, dashes, [&](std::string_view text, float size, float x, float y) {
    Text(p, text, size, x, y, display::kWhite);
  });
}

namespace {

// The centred MAP page's two range marks: the half range's text and a dash, half the range
// ahead of and behind the aircraft point, on the map's scale. `mark` draws or notes each.
template <class Mark>
void CentredRangeMarks(const Page& p, Mark&& mark) {
  const float w = p.width, h = p.height;
  char text[32];
  if (p.rangeNm < 9)
    std::snprintf(text, sizeof text, "%3.1f", p.rangeNm / 2);
  else
    std::snprintf(text, sizeof text, "%d", int(p.rangeNm / 2));
  const MapFrame& c = kCentredFrame;
  for (float y : {c.y + c.perRange / 2, c.y - c.perRange / 2}) {
    mark(std::string_view(text), 0.02f, (c.x - 0.02f) * w, (y - 0.003f) * h);
    mark(std::string_view("-"), 0.04f, (c.x + 0.011f) * w, y * h);
  }
}

}  // namespace

void DrawCentredRangeMarks(Page& p) {
  CentredRangeMarks(
      p, [&](std::string_view text, float size, float x, float y) { Text(p, text, size, x, y, display::kWhite); });
}

// The marks come after the route and the traffic: their places are kept from the labels
// (on the VOR and APP pages whether or not the signal lets them be drawn).
void ReserveCentredRangeMarks(Page& p) {
  const auto keep = [&](std::string_view text, float size, float x, float y) {
    LabelBox b = TextBox(p, text, size, x, y, false);
    b.symbol = true;  // a place kept, the text itself is noted when drawn
    TakeBox(p, b);
  };
  const int mode = p.s.pageMode;
  if (mode == 5) CentredRangeMarks(p, keep);
  if (mode >= 0 && mode <= 3) ExpandedRangeMarks(p, mode != 1, keep);
}

namespace {

// The arc's radius (ranges) from the filtered vertical speed, stepped once a frame; negative
// when no arc is drawn.
double AltitudeArcRadius(Page& p) {
  using namespace common;
  const double rate = Sane(GetCRd(VarVerticalSpeed), 1.0e5) * 60;  // ft/min
  double& v = p.s.verticalSpeed;
  if (!std::isfinite(v)) v = 0;
  v = v + (rate - v) / p.filterRate * 0.5;

  const double difference = Sane(GetCRd(VarMcpAltitude), 1.0e6) - Sane(GetCRd(VarAltitude), 1.0e6);
  if (std::fabs(v) <= 10 || std::fabs(difference) < 50) return -1;
  if (difference > 0 && v < 0) return -1;
  if (difference < 0 && rate > 0) return -1;
  const double distance = Sane(GetCRd(VarGroundSpeed), 1.0e4) / 60 * (std::fabs(difference) / std::fabs(v)) * 1.3;
  if (distance > p.rangeNm) return -1;
  // In ranges about the aircraft point, on the map's scale: the arc crosses the track where
  // the route and the symbols put that distance.
  const double radius = distance / p.rangeNm;
  if (radius < 0.01 / 1.2 || radius > 1.235 / 1.2) return -1;
  return radius;
}

}  // namespace

// The arc is drawn under the labels: its place is noted first, in 15 straight pieces each
// widened by how far the arc bows off it.
void ReserveAltitudeArc(Page& p) {
  p.s.altitudeArcRadius = -1;
  if (p.s.pageMode != 0 && p.s.pageMode != 1) return;
  const double radius = p.s.altitudeArcRadius = AltitudeArcRadius(p);
  if (radius < 0) return;
  constexpr int kPieces = 15, kPerPiece = kHalfSegments / kPieces;
  const float r = float(radius) * kExpandedFrame.perRange * p.height;
  const float bow = r * float(1 - std::cos(kArcStep * kPerPiece / 2));
  const float cx = kExpandedFrame.x * p.width, cy = kExpandedFrame.y * p.height;
  for (int k = 0; k < kPieces; ++k) {
    const double a0 = kArcStart + k * kPerPiece * kArcStep, a1 = a0 + kPerPiece * kArcStep;
    TakeLine(p, cx + r * float(std::sin(a0)), cy + r * float(std::cos(a0)), cx + r * float(std::sin(a1)),
             cy + r * float(std::cos(a1)), 1.5f + bow, true);
  }
}

void DisplayAltitudeArc(Page& p) {
  const double radius = p.s.altitudeArcRadius;
  if (radius < 0) return;
  const double inner = radius - 1.0 / (kExpandedFrame.perRange * std::max(p.height, 1.0f));  // a pixel in
  for (double r : {radius, inner})
    for (int k = 0; k < kHalfSegments; ++k) {
      const double a0 = kArcStart + k * kArcStep, a1 = a0 + kArcStep;
      const auto [x0, y0] = RangeToLineList(p, r * std::sin(a0), r * std::cos(a0));
      const auto [x1, y1] = RangeToLineList(p, r * std::sin(a1), r * std::cos(a1));
      display::AddLine(p.ctx, x0, y0, x1, y1, 0, 1, 0);
    }
}

void DrawPlanCompass(Page& p) {
  const float w = p.width, h = p.height;
  AddVertices(p, p.s.circles);
  // The short marks above and below the centre.
  display::AddLine(p.ctx, 0, 0.03f, 0, 0.09f, 1, 1, 1);
  display::AddLine(p.ctx, 0, -0.03f, 0, -0.09f, 1, 1, 1);

  // Digits right-aligned, moved by their count so that each label sits over the centre.
  const auto label = [&](int value, float y) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const float x = value >= 100 ? 0.517f : value >= 10 ? 0.51f : 0.505f;
    Text(p, text, 0.025f, x * w, y * h, display::kWhite);
  };
  const int range = RangeNmOfCode(common::GetCRi(p.side.rangeVar));
  label(range, 0.85f);
  label(range, 0.15f);
  for (float y : {0.675f, 0.325f}) {
    if (range / 2.0 <= 4)
      Text(p, "-", 0.025f, 0.505f * w, y * h, display::kWhite);
    else
      label(range / 2, y);
  }
  Text(p, "W", 0.024f, 0.1f * w, 0.5f * h, display::kWhite);
  Text(p, "E", 0.024f, 0.9f * w, 0.5f * h, display::kWhite);
  Text(p, "S", 0.024f, 0.5f * w, 0.1f * h, display::kWhite);
  Text(p, "N", 0.024f, 0.5f * w, 0.9f * h, display::kWhite);
  DrawCell(p, p.t.parts, cells::kNorthMark, cells::kNorthMarkQuad.w * w, cells::kNorthMarkQuad.h * h, 0.53f * w,
           0.9f * h);
}

}  // namespace page
}  // namespace navigation
