// The route on the pages: the legs' symbols and labels with the lines between them on the
// expanded and centred MAP pages and the PLAN page, the approach point, the PLAN page's
// aircraft and the active-waypoint block. Each pass releases every matrix handle it took,
// also when it stops early, so a skipped or failed pass leaves none behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/page_parts.h"
#include "navigation/proximity.h"
#include "navigation/route.h"

namespace navigation::page {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kHandleFailureLimit = 10;

struct Failures {
  int getHandle = 0, use = 0, release = 0;
};
Failures& RouteFailures() {
  static Failures f;
  return f;
}

// Logs and raises the alarm; at the limit-th time the restart text instead, and restarts.
void Fail(int& count, int limit, const char* text, const char* restartText) {
  const bool restart = ++count >= limit;
  const char* line = restart ? restartText : text;
  common::WriteLog(line);
  std::string_view alarm = line;
  if (!alarm.empty() && alarm.back() == '\n') alarm.remove_suffix(1);
  common::SendAlarmText(common::AlarmFault, alarm);
  if (restart && ListRestartHook()) ListRestartHook()();
}

std::string_view IdentOf(const common::FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

// Every handle the table keeps, then any other left in use.
void ReleaseAll(RouteTable& t, const char* resetFailure) {
  for (RoutePoint& point : t.points)
    if (point.matrixHandle >= 0) {
      display::ReleaseMatrixHandle(point.matrixHandle);
      point.matrixHandle = -1;
    }
  bool clean = true;
  // One stray handle per call; the pool holds 100.
  for (int k = 0; k < 100 && !display::ResetMatrixHandles(); ++k) clean = false;
  if (!clean) common::WriteLog(resetFailure);
}

RouteView ViewFrom(const Page& p, double latitude, double longitude) {
  return RouteView{latitude,
                   longitude,
                   Wrap360(common::GetCRd(common::VarHeading)),
                   Sane(common::GetCRd(common::VarMagneticVariation), 360),
                   p.rangeNm,
                   p.width,
                   p.height};
}

RouteView AircraftView(const Page& p) {
  const Position ac = AircraftPosition();
  return ViewFrom(p, ac.latitude, ac.longitude);
}

// Pass 1: the legs placed and a matrix handle for each symbol. False when it stopped.
bool PlacePass(const Page& p, const RouteCopy& r, RouteTable& t, const RouteView& v, const RouteLayout& at,
               const char* resetFailure) {
  ReleaseAll(t, resetFailure);
  t.pass1Done = false;
  t.legCount = PlaceRoute(r.plan, v, at, t.points);
  const RouteStyle style = RouteStyleForRange(p.rangeNm);
  for (int i = 0; i < t.legCount; ++i) {
    RoutePoint& point = t.points[std::size_t(i)];
    // The symbol's place noted before any ident is laid, so that none lands on a point.
    const float hw = style.symbolW * p.width / 2, hh = style.symbolH * p.height / 2;
    TakeBox(p, {point.x - hw, point.y - hh, point.x + hw, point.y + hh, true});
    display::LoadIdentity();
    display::Scale(style.symbolW * p.width, style.symbolH * p.height, 1);
    display::Translate(point.x, point.y, 1);
    point.matrixHandle = display::GetMatrixHandle();
    if (point.matrixHandle < 0) {
      Fail(RouteFailures().getHandle, kHandleFailureLimit, "DisplayFlightPlanPass1(1) - GetMatrixHandle() failure.\n",
           "DisplayFlightPlanPass1(1) - GetMatrixHandle() - restart\n");
      ReleaseAll(t, resetFailure);
      return false;
    }
  }
  t.pass1Done = true;
  return true;
}

// Pass 2: the lines between the points, all of the active route magenta (the active
// waypoint is told by its symbol).
void LinePass(const Page& p, const RouteTable& t, float cut) {
  const std::span<const RoutePoint> points(t.points.data(), std::size_t(t.legCount));
  const std::vector<Pixel> line = RouteLine(points, cut);
  const float top = MapTop(p);
  for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
    Pixel from = line[i], to = line[i + 1];
    // Cut where it leaves the map's part of the page.
    if (from.y > top && to.y > top) continue;
    if (from.y > top || to.y > top) {
      Pixel& out = from.y > top ? from : to;
      const Pixel& in = from.y > top ? to : from;
      out = {in.x + (out.x - in.x) * (top - in.y) / (out.y - in.y), top};
    }
    const Pixel a = ToLineList(from, p.width, p.height), b = ToLineList(to, p.width, p.height);
    display::AddHighlightLine(p.ctx, a.x, a.y, b.x, b.y, true);
  }
}

// A leg's identifier beside its symbol: where the range puts it (left of and below the
// symbol), else mirrored right, above, or both, else level with it on either side,
// whichever lands on no other text and crosses no line. The legs that end at its symbol
// leave it no such place at times: it is then laid across one of them.
void RouteLabel(const Page& p, const RoutePoint& point, std::string_view ident) {
  const float dx = point.labelX - point.x, dy = point.labelY - point.y;
  const LabelSpot spots[] = {{point.labelX, point.labelY, false}, {point.x - dx, point.labelY, true},
                             {point.labelX, point.y - dy, false}, {point.x - dx, point.y - dy, true},
                             {point.labelX, point.y, false},      {point.x - dx, point.y, true}};
  const RouteStyle style = RouteStyleForRange(p.rangeNm);
  const float hw = style.symbolW * p.width, hh = style.symbolH * p.height;  // twice the half size
  const LabelBox own{point.x - hw, point.y - hh, point.x + hw, point.y + hh, true};
  PlaceLabel(p, ident, point.labelSize, spots, display::kWhite, nullptr, false, &own);
}

// Pass 3: each leg's symbol at its handle, the handle released, and its label.
void SymbolPass(const Page& p, const RouteCopy& r, RouteTable& t, int activeLeg) {
  const bool haveParts = display::GetTextureRecord(p.ctx, p.t.parts) != nullptr;
  for (int i = 0; i < t.legCount; ++i) {
    RoutePoint& point = t.points[std::size_t(i)];
    if (display::UseThisMatrix(point.matrixHandle) != 0) {
      Fail(RouteFailures().use, kHandleFailureLimit, "DisplayFlightPlanPass3(3) - UseThisMatrix() - failure.\n",
           "DisplayFlightPlanPass3(3) - UseThisMatrix() - restart.\n");
      break;
    }
    // A point past the map's top, where the line stops, is left out with its label.
    const float hh = RouteStyleForRange(p.rangeNm).symbolH * p.height / 2;
    const bool shown = point.y + hh <= MapTop(p);
    if (haveParts && shown) {
      display::SetTextureRect(p.ctx, p.t.parts, kRouteSymbolU, kRouteSymbolUvW,
                              i == activeLeg ? kActiveSymbolV : kRouteSymbolV, kRouteSymbolUvH);
      display::DrawTextureSprite(p.ctx, p.t.parts);
    }
    const int handle = point.matrixHandle;
    point.matrixHandle = -1;
    if (display::ReleaseMatrixHandle(handle) != 0) {
      Fail(RouteFailures().release, kHandleFailureLimit, "DisplayFlightPlanPass3(2) - Error releasing matrix handle.\n",
           "DisplayFlightPlanPass3(2) - ReleaseMatrixHandle() restart.\n");
      break;
    }
    const common::FlightPlanLeg& leg = r.plan.Legs[i];
    if (shown && ShowRouteLabel(p.rangeNm, leg.PointKind, r.showStations, r.showWaypoints))
      RouteLabel(p, point, IdentOf(leg));
  }
  // A pass that stopped keeps nothing for the next.
  for (RoutePoint& point : t.points)
    if (point.matrixHandle >= 0) {
      display::ReleaseMatrixHandle(point.matrixHandle);
      point.matrixHandle = -1;
    }
  t.pass1Done = false;
}

// What the three passes share between the pages.
struct RoutePage {
  const char* resetFailure;
  bool centredFamily;
};

void DrawRoute(Page& p, const RoutePage& page, const RouteView& v, const RouteLayout& at, float cut) {
  RouteCopy& r = TheRouteCopy();
  RouteTable& t = page.centredFamily ? r.centred : r.expanded;
  const int activeLeg = ActiveLegIndex(r.plan, common::GetCRi(common::VarActiveLeg));
  if (!PlacePass(p, r, t, v, at, page.resetFailure)) return;
  LinePass(p, t, cut);
  if (page.centredFamily && t.legCount != r.plan.Header.LegCount) {
    common::WriteLog("DisplayFullFlightPlaqnPass3() - Leg count mismatch\n");
    ReleaseAll(t, page.resetFailure);
    return;
  }
  SymbolPass(p, r, t, activeLeg);
}

// The copy under its lock. Before start-up has registered the lock no plan has been
// copied either: nothing to draw.
bool TakeCopy(const RouteCopy& r, const char* label) { return r.lock && common::GetResource(r.lock, label); }

bool Drawable(const RouteCopy& r) { return r.planValid && r.plan.Header.LegCount > 0; }

// The PLAN page's aircraft mark, drawn after the route: its box is noted before the route's
// labels are laid, so that none lands on it. The mark is a triangle, apex at the aircraft,
// 0.05 long and 0.036 wide, turned with the true heading.
void TakePlanAircraft(const Page& p, const common::FlightPlanLeg& centre) {
  using namespace common;
  if (GetCRi(VarSimConnected) == 0) return;
  const Position ac = AircraftPosition();
  const auto at =
      PlanAircraftPlace(centre.Latitude, centre.Longitude, ac.latitude, ac.longitude, p.rangeNm, p.width, p.height);
  if (!at) return;
  const float t = float(Wrap360(GetCRd(VarTrueHeading))) * kPi / 180.0f, c = std::cos(t), s = std::sin(t);
  LabelBox b{at->x, at->y, at->x, at->y};
  for (const float u : {-0.018f, 0.018f}) {
    const float dx = u * p.width, dy = -0.05f * p.height;
    const float x = at->x + dx * c + dy * s, y = at->y - dx * s + dy * c;
    b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  }
  b.symbol = true;
  TakeBox(p, b);
}

// The route's line as a page will draw it, noted before any label is laid: the legs
// between the points, each corner cut as the line cuts it (its curve in two pieces). The
// symbols are noted as pass 1 places them, after the traffic's tags, which may lie on them.
// No allocation: the points are placed on the stack.
void NoteRoute(const Page& p, const common::FlightPlanRecord& plan, const RouteView& v, const RouteLayout& at,
               float cut) {
  std::array<RoutePoint, kMaxRouteLegs> points{};
  const int n = PlaceRoute(plan, v, at, points);
  constexpr float kHalfWidth = 2;
  const auto length = [](float x0, float y0, float x1, float y1) { return std::hypot(x1 - x0, y1 - y0); };
  float penX = n > 0 ? points[0].x : 0, penY = n > 0 ? points[0].y : 0;
  for (int i = 1; i < n; ++i) {
    const RoutePoint &prev = points[std::size_t(i - 1)], &corner = points[std::size_t(i)];
    const RoutePoint* next = i + 1 < n ? &points[std::size_t(i + 1)] : nullptr;
    const float in = length(prev.x, prev.y, corner.x, corner.y);
    const float out = next ? length(corner.x, corner.y, next->x, next->y) : 0;
    if (!next || cut <= 0 || in < cut + 2 || out < cut + 2) {
      TakeLine(p, penX, penY, corner.x, corner.y, kHalfWidth, true);
      penX = corner.x, penY = corner.y;
      continue;
    }
    const float ax = corner.x + (prev.x - corner.x) * cut / in, ay = corner.y + (prev.y - corner.y) * cut / in;
    const float bx = corner.x + (next->x - corner.x) * cut / out, by = corner.y + (next->y - corner.y) * cut / out;
    const float mx = (ax + 2 * corner.x + bx) / 4, my = (ay + 2 * corner.y + by) / 4;  // the curve's middle
    TakeLine(p, penX, penY, ax, ay, kHalfWidth, true);
    TakeLine(p, ax, ay, mx, my, kHalfWidth, true);
    TakeLine(p, mx, my, bx, by, kHalfWidth, true);
    penX = bx, penY = by;
  }
}

}  // namespace

void ReserveRoute(Page& p) {
  const int mode = p.s.pageMode;
  if (mode != 0 && mode != 1 && mode != 5 && mode != 7) return;
  if (common::GetCRi(common::VarFlightPlanActivated) == 0) return;
  RouteCopy& r = TheRouteCopy();
  if (!TakeCopy(r, "P14")) return;
  if (Drawable(r)) {
    if (mode == 7) {
      const common::FlightPlanLeg& centre = r.plan.Legs[PlanCentreLeg(r.plan, common::GetCRi(common::VarCduSelectedLeg),
                                                                      common::GetCRi(common::VarActiveLeg))];
      NoteRoute(p, r.plan, ViewFrom(p, centre.Latitude, centre.Longitude), kPlanRoute, 0);
    } else if (mode == 5) {
      NoteRoute(p, r.plan, AircraftView(p), kCentredRoute, 0);
    } else {
      const float cut = p.settings.smoothing ? CornerCutPixels(p.width, common::GetCRi(p.side.rangeVar)) : 0.0f;
      NoteRoute(p, r.plan, AircraftView(p), kExpandedRoute, cut);
    }
  }
  common::ReleaseResource(r.lock, "P14");
}

void DrawRoutePasses(Page& p) {
  RouteCopy& r = TheRouteCopy();
  if (TakeCopy(r, "P8")) {
    if (Drawable(r)) {
      const float cut = p.settings.smoothing ? CornerCutPixels(p.width, common::GetCRi(p.side.rangeVar)) : 0.0f;
      DrawRoute(p, {"DisplayFlightPlanPass1(P0) - ResetMatrixHandles() - failure\n", false}, AircraftView(p),
                kExpandedRoute, cut);
    }
    common::ReleaseResource(r.lock, "P13");
  }
  // The approach point, while one is set and the simulator is there.
  if (common::GetCRi(common::VarApproachPointActive) == 0 || common::GetCRi(common::VarSimConnected) == 0) return;
  const RoutePoint o =
      PlaceRoutePoint(AircraftView(p), kApproachPoint, common::GetCRd(common::VarApproachPointLatitude),
                      common::GetCRd(common::VarApproachPointLongitude));
  Text(p, "O", 0.02f, o.x, o.y, display::kYellow);
}

void DrawCentredRoutePasses(Page& p) {
  RouteCopy& r = TheRouteCopy();
  if (common::GetCRi(common::VarFlightPlanActivated) == 0) return;
  if (!TakeCopy(r, "P7")) return;
  if (Drawable(r))
    DrawRoute(p, {"DisplayFullFPPass1() - ResetMatrixHandles(P0) - failure\n", true}, AircraftView(p), kCentredRoute,
              0);
  common::ReleaseResource(r.lock, "P11");
}

void DrawPlanRoute(Page& p) {
  RouteCopy& r = TheRouteCopy();
  bool drawn = false;
  if (common::GetCRi(common::VarFlightPlanActivated) != 0 && TakeCopy(r, "P6")) {
    if (Drawable(r)) {
      const common::FlightPlanLeg& centre = r.plan.Legs[PlanCentreLeg(r.plan, common::GetCRi(common::VarCduSelectedLeg),
                                                                      common::GetCRi(common::VarActiveLeg))];
      TakePlanAircraft(p, centre);
      DrawRoute(p, {"DisplayFullFPPass1() - ResetMatrixHandles(P0) - failure\n", true},
                ViewFrom(p, centre.Latitude, centre.Longitude), kPlanRoute, 0);
      drawn = true;
    }
    common::ReleaseResource(r.lock, "P10");
  }
  if (drawn) return;
  Text(p, "NO ACTIVE", 0.02f, 0.58f * p.width, 0.53f * p.height, display::kWhite);
  Text(p, "FLIGHT PLAN", 0.02f, 0.595f * p.width, 0.48f * p.height, display::kWhite);
}

void DisplayActiveWaypoint(Page& p) {
  using namespace common;
  if (GetCRi(VarShowFrameStats) != 0 || GetCRi(VarShowNetStats) != 0) return;
  RouteCopy& r = TheRouteCopy();
  if (!TakeCopy(r, "P1")) return;
  const Position ac = AircraftPosition();
  const auto block = ActiveWaypointBlock(r.plan, r.planValid, GetCRi(VarActiveLeg), ac.latitude, ac.longitude,
                                         GetCRd(VarGroundSpeed), GetCRi(VarSimTimeMinutes));
  ReleaseResource(r.lock, "P1");
  if (!block) return;
  TextLeft(p, block->ident, 0.022f, block->identX * p.width, 0.92f * p.height, display::kWhite);
  TextLeft(p, block->eta, 0.022f, 0.807f * p.width, 0.89f * p.height, display::kWhite);
  TextLeft(p, block->distance, 0.022f, 0.807f * p.width, 0.86f * p.height, display::kWhite);
}

void DrawPlanAircraft(Page& p) {
  using namespace common;
  RouteCopy& r = TheRouteCopy();
  // Without an active plan the page says so and has no leg to place the aircraft about.
  if (GetCRi(VarFlightPlanActivated) == 0 || !TakeCopy(r, "P6")) return;
  std::optional<Pixel> at;
  if (Drawable(r)) {
    const FlightPlanLeg& centre = r.plan.Legs[PlanCentreLeg(r.plan, GetCRi(VarCduSelectedLeg), GetCRi(VarActiveLeg))];
    const Position ac = AircraftPosition();
    at = PlanAircraftPlace(centre.Latitude, centre.Longitude, ac.latitude, ac.longitude, p.rangeNm, p.width, p.height);
  }
  ReleaseResource(r.lock, "P10");
  if (!at || !display::GetTextureRecord(p.ctx, p.t.planPlane)) return;
  display::LoadIdentity();
  display::Scale(0.065f * p.width, 0.13f * p.height, 1);
  display::RotateZ(-float(Wrap360(GetCRd(VarTrueHeading))) * kPi / 180.0f);
  display::Translate(at->x, at->y, 1);
  display::DrawTextureSprite(p.ctx, p.t.planPlane);
}

}  // namespace navigation::page
