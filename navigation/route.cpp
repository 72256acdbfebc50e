// The route's logic over the program's plan copy: the copy and its valid flag, the active
// and centre legs, the placing of the legs and their lines, and the active-waypoint texts.
#include "navigation/route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/catalogue.h"
#include "common/navmath.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "navigation/page_parts.h"

namespace navigation {

namespace {

using page::Sane;
using page::Wrap360;

constexpr float kPi = 3.14159265f;

// The ident array may be full with no terminator; strnlen stops at the array's size, so a full
// ident yields all its bytes and nothing is read past the array.
std::string_view IdentOf(const common::FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

bool Near(double value, double target, double within) { return std::fabs(value - target) < within; }

}  // namespace

// A function-local static is built on the first call and then shared by every caller; C++ makes
// that first construction thread-safe.
RouteCopy& TheRouteCopy() {
  static RouteCopy copy;
  return copy;
}

// ---------------------------------------------------------------- the plan copy

bool IsPlanValid(const common::FlightPlanRecord& plan) {
  // A count outside 1..kMaxRouteLegs fails before any leg is read, so the loop never indexes past
  // Legs.
  const int count = plan.Header.LegCount;
  if (count <= 0 || count > kMaxRouteLegs) return false;
  for (int i = 0; i < count; ++i)
    if (plan.Legs[i].VersionStamp != plan.Header.PlanVersion) return false;
  return true;
}

bool LegInPlan(const common::FlightPlanRecord& plan, int index) {
  // Also bounded by kMaxRouteLegs, so a header count larger than the array can never admit an
  // index past it.
  return index >= 0 && index < plan.Header.LegCount && index < kMaxRouteLegs;
}

int ActiveLegIndex(const common::FlightPlanRecord& plan, int activeLeg) {
  return LegInPlan(plan, activeLeg) ? activeLeg : -1;
}

// Fallback order is selected, then active, then 0; leg 0 is returned even when the plan has no
// legs, so a caller must check the copy first.
int PlanCentreLeg(const common::FlightPlanRecord& plan, int selectedLeg, int activeLeg) {
  if (LegInPlan(plan, selectedLeg)) return selectedLeg;
  if (LegInPlan(plan, activeLeg)) return activeLeg;
  return 0;
}

bool CopyFlightPlan(RouteCopy& r, common::ResourceHandle planLock, common::ResourceHandle flightMutex,
                    const common::FlightPlanRecord& received) {
  // Locks are taken in the order planLock then flightMutex; if the second fails, the first is
  // released so nothing stays held.
  if (!common::GetResource(planLock, "P5")) return false;
  if (!common::GetResource(flightMutex, "GetFlightPlanCopy()")) {
    common::ReleaseResource(planLock, "P5");
    return false;
  }
  // The whole record is copied byte for byte, so FlightPlanRecord must stay trivially copyable.
  std::memcpy(&r.plan, &received, sizeof r.plan);
  // flightMutex is freed once the received record is copied; the flag is set on the private copy
  // while planLock is still held, so a reader never sees the new copy with the old flag.
  common::ReleaseResource(flightMutex, "GetFlightPlabnCopy()");
  r.planValid = IsPlanValid(r.plan);
  common::ReleaseResource(planLock, "P5");
  return true;
}

void RefreshRouteValues(RouteCopy& r, const Side& side) {
  r.rangeNm = float(RangeNmOfCode(common::GetCRi(side.rangeVar)));
  r.var227 = common::GetCRi(side.var227);
  r.showStations = common::GetCRi(side.showStations) != 0;
  r.showWaypoints = common::GetCRi(side.showWaypoints) != 0;
  r.showAirports = common::GetCRi(side.showAirports) != 0;
}

void FlightPlanCopyStep(RouteCopy& r, const Side& side, common::ResourceHandle planLock,
                        common::ResourceHandle flightMutex) {
  // The result is ignored: when a lock cannot be had, the old copy and flag stay, but the
  // per-second values below are still refreshed.
  CopyFlightPlan(r, planLock, flightMutex, common::ReceivedFlightPlan);
  RefreshRouteValues(r, side);
}

// ---------------------------------------------------------------- geometry

RouteStyle RouteStyleForRange(double range) {
  // Any range up to 10.01 takes the first row; 20, 40 and 80 match within 0.1; 160, 320 and 640
  // match within 1; any other range, e.g. 15, falls to the last row.
  if (range < 10.01) return {0.035f, 0.035f, 0.02f, -0.032f, -0.036f};
  if (Near(range, 20, 0.1)) return {0.032f, 0.032f, 0.017f, -0.032f, -0.034f};
  if (Near(range, 40, 0.1)) return {0.025f, 0.025f, 0.017f, -0.026f, -0.027f};
  if (Near(range, 80, 0.1)) return {0.025f, 0.02f, 0.016f, -0.025f, -0.023f};
  if (Near(range, 160, 1)) return {0.025f, 0.02f, 0.014f, -0.024f, -0.02f};
  if (Near(range, 320, 1) || Near(range, 640, 1)) return {0.025f, 0.02f, 0.013f, -0.023f, -0.02f};
  return {0.025f, 0.02f, 0.02f, -0.023f, -0.02f};
}

RoutePoint PlaceRoutePoint(const RouteView& v, const RouteLayout& at, double latitude, double longitude) {
  const double lat0 = Sane(v.latitude, 90), lon0 = Sane(v.longitude, 180);
  const double lat = Sane(latitude, 90), lon = Sane(longitude, 180);
  RoutePoint p;
  p.distance = common::CalcDistance(lat0, lon0, lat, lon);
  p.relativeBearing =
      PageBearing(common::CalcBearing(lat0, lon0, lat, lon), at.northUp, Wrap360(v.heading), Sane(v.variation, 360));
  // A zero or negative range counts as 1 NM, so the division below never divides by zero.
  const double range = v.rangeNm > 0 ? v.rangeNm : 1;
  // The distance is scaled by range: e.g. 20 NM at range 40 lands at half of perRange times the
  // height from the reference place, along the relative bearing.
  const PagePoint place = AlongPageBearing(at.x * v.width, at.y * v.height, p.relativeBearing,
                                           float(p.distance / range) * at.perRange * v.height);
  p.x = place.x;
  p.y = place.y;
  // The label is offset by the range's style: e.g. at range 40, labelDx -0.026 on an 800-pixel
  // window puts it 20.8 pixels left of the symbol.
  const RouteStyle s = RouteStyleForRange(v.rangeNm);
  p.labelX = p.x + s.labelDx * v.width;
  p.labelY = p.y + s.labelDy * v.height;
  p.labelSize = s.labelSize;
  return p;
}

int PlaceRoute(const common::FlightPlanRecord& plan, const RouteView& v, const RouteLayout& at,
               std::span<RoutePoint, kMaxRouteLegs> out) {
  // An invalid copy places nothing, returns 0 and leaves out untouched.
  if (!IsPlanValid(plan)) return 0;
  const int count = plan.Header.LegCount;
  for (int i = 0; i < count; ++i)
    out[std::size_t(i)] = PlaceRoutePoint(v, at, plan.Legs[i].Latitude, plan.Legs[i].Longitude);
  return count;
}

float CornerCutPixels(float windowWidth, int rangeCode) {
  // Widths fall into bands: e.g. 650 pixels gives 15, range code 3 makes that 10.5 and code 4
  // makes it 7.5, codes 5..7 give 0, and any other code keeps the band's value.
  float c = windowWidth < 500 ? 7 : windowWidth < 600 ? 10 : windowWidth < 700 ? 15 : windowWidth < 800 ? 20 : 40;
  if (rangeCode == 3) c *= 0.7f;
  if (rangeCode == 4) c *= 0.5f;
  if (rangeCode >= 5 && rangeCode <= 7) c = 0;
  return c;
}

std::vector<Pixel> RouteLine(std::span<const RoutePoint> points, float cut) {
  std::vector<Pixel> out;
  const std::size_t n = points.size();
  // Fewer than two points give an empty line.
  if (n < 2) return out;
  const auto at = [&](std::size_t i) { return Pixel{points[i].x, points[i].y}; };
  const auto length = [](Pixel a, Pixel b) { return std::hypot(b.x - a.x, b.y - a.y); };
  // Moved from `from` towards `to` by `by` pixels.
  const auto towards = [](Pixel from, Pixel to, float by, float len) {
    return Pixel{from.x + (to.x - from.x) * by / len, from.y + (to.y - from.y) * by / len};
  };
  // pen is where the next straight piece starts: the first point, or the end b of the previous
  // rounded corner.
  Pixel pen = at(0);
  for (std::size_t i = 1; i < n; ++i) {
    const Pixel corner = at(i);
    const bool inner = i + 1 < n;
    // The last point, or a zero cut, gets a plain straight piece to the point itself.
    if (!inner || cut <= 0) {
      out.push_back(pen), out.push_back(corner);
      pen = corner;
      continue;
    }
    const Pixel prev = at(i - 1), next = at(i + 1);
    const float in = length(prev, corner), outLen = length(corner, next);
    // A leg too short to cut leaves the corner sharp, e.g. with cut 10 a leg of 11 pixels (under
    // 12).
    if (in < cut + 2 || outLen < cut + 2) {
      out.push_back(pen), out.push_back(corner);
      pen = corner;
      continue;
    }
    // a and b lie cut pixels back from the corner, on the incoming and the outgoing leg.
    const Pixel a = towards(corner, prev, cut, in), b = towards(corner, next, cut, outLen);
    out.push_back(pen), out.push_back(a);
    Pixel last = a;
    // A quadratic curve from a to b with the corner as control point, sampled at t = 1/6..6/6 so
    // the last piece ends exactly on b.
    for (int k = 1; k <= 6; ++k) {
      const float t = float(k) / 6, u = 1 - t;
      const Pixel q{u * u * a.x + 2 * u * t * corner.x + t * t * b.x, u * u * a.y + 2 * u * t * corner.y + t * t * b.y};
      out.push_back(last), out.push_back(q);
      last = q;
    }
    // The next straight piece starts at b, so the leg between the corner and b is never also drawn
    // straight.
    pen = b;
  }
  return out;
}

Pixel ToLineList(Pixel p, float width, float height) {
  // Maps 0..width to -1..1 about the centre (x = 0 gives -1, x = width gives 1); y is scaled the
  // same way with no flip.
  return {(p.x - width / 2) / (width / 2), (p.y - height / 2) / (height / 2)};
}

// ---------------------------------------------------------------- what is drawn

bool ShowRouteLabel(double rangeNm, int pointKind, bool showStations, bool showWaypoints) {
  // True above 79 NM at any kind; otherwise it depends only on the kinds and flags compared here.
  return rangeNm > 79 || (pointKind == 30 && !showStations) || (pointKind == 1 && !showWaypoints) || pointKind == 31;
}

double TimeToGoSeconds(double distanceNm, double groundSpeedKt) {
  const double d = Sane(distanceNm, 1.0e6), gs = Sane(groundSpeedKt, 1.0e4);
  // At 40 kt or less the time to go is 0; e.g. 60 NM at 120 kt gives 1800 s.
  return gs > 40 ? d / gs * 3600.0 : 0.0;
}

std::string EtaText(int simMinutes, double toGoSeconds) {
  constexpr long long kDay = 86400;
  const long long toGo = std::llround(Sane(toGoSeconds, 1.0e9));
  // Minutes become seconds plus the time to go, wrapped to one day; the add-back below covers a
  // negative remainder, since % keeps the sign. E.g. 1430 min and 1200 s: 87000 % 86400 = 600, so
  // "0010.0Z".
  long long t = (static_cast<long long>(simMinutes) * 60 + toGo) % kDay;
  if (t < 0) t += kDay;
  char text[32];
  // The digit after the point is tenths of a minute (seconds / 6), e.g. 45 s gives 7.
  std::snprintf(text, sizeof text, "%02d%02d.%01dZ", int(t / 3600), int(t % 3600 / 60), int(t % 60 / 6));
  return text;
}

std::string DistanceText(double distanceNm) {
  const double d = Sane(distanceNm, 1.0e6);
  char text[32];
  // The cast truncates: 1234.7 gives "1234 NM", 123.9 gives "123 NM", and 12.34 gives "12.3 NM"
  // after the padding is stripped below.
  if (d >= 1000)
    std::snprintf(text, sizeof text, "%5d NM", int(d));
  else if (d >= 100)
    std::snprintf(text, sizeof text, "%4d NM", int(d));
  else
    std::snprintf(text, sizeof text, "%7.1f NM", d);
  std::string_view s = text;
  // The min guards a text with no non-space character, where find returns npos.
  s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
  return std::string(s);
}

float ActiveIdentX(double distanceNm) {
  if (distanceNm >= 1000) return 0.807f;
  if (distanceNm >= 100) return 0.81f;
  if (distanceNm >= 10) return 0.809f;
  return 0.821f;
}

std::optional<ActiveWaypointTexts> ActiveWaypointBlock(const common::FlightPlanRecord& plan, bool planValid,
                                                       int activeLeg, double latitude, double longitude,
                                                       double groundSpeedKt, int simMinutes) {
  const int i = ActiveLegIndex(plan, activeLeg);
  // Nothing is returned when the copy is invalid or the active leg names no leg.
  if (!planValid || i < 0) return std::nullopt;
  const common::FlightPlanLeg& leg = plan.Legs[i];
  const std::string_view ident = IdentOf(leg);
  if (ident.empty()) return std::nullopt;
  // Distance, and so the ETA, is measured from the aircraft straight to the active leg.
  const double distance =
      common::CalcDistance(Sane(latitude, 90), Sane(longitude, 180), Sane(leg.Latitude, 90), Sane(leg.Longitude, 180));
  return ActiveWaypointTexts{std::string(ident), EtaText(simMinutes, TimeToGoSeconds(distance, groundSpeedKt)),
                             DistanceText(distance), ActiveIdentX(distance)};
}

RangeLabel PlanRangeLabel(int rangeNm, bool half) {
  const int value = half ? rangeNm / 2 : rangeNm;
  // E.g. range 40 halved gives "20"; range 8 halved gives 4, so "-".
  if (half && value <= 4) return {"-", 0.505f};
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  const std::size_t digits = std::strlen(text);
  // The x depends on the digit count: 1 gives 0.505, 2 gives 0.51, 3 or more gives 0.517.
  return {text, digits >= 3 ? 0.517f : digits == 1 ? 0.505f : 0.51f};
}

std::optional<Pixel> PlanAircraftPlace(double refLatitude, double refLongitude, double latitude, double longitude,
                                       double rangeNm, float width, float height) {
  const double lat0 = Sane(refLatitude, 90), lon0 = Sane(refLongitude, 180);
  const double lat = Sane(latitude, 90), lon = Sane(longitude, 180);
  const double range = rangeNm > 0 ? rangeNm : 1;
  const double distance = common::CalcDistance(lat0, lon0, lat, lon);
  // Written negated so that a NaN distance also returns nothing.
  if (!(distance <= 1.3 * range)) return std::nullopt;
  // Bearing in radians, north up: sin for x and cos for y put 0° straight up in y-up pixels and
  // 90° to the right.
  const float a = float(Wrap360(common::CalcBearing(lat0, lon0, lat, lon))) * kPi / 180.0f;
  const float d = float(distance / range) * kPlanRoute.perRange * height;  // on the route's scale
  return Pixel{kPlanRoute.x * width + std::sin(a) * d, kPlanRoute.y * height + std::cos(a) * d};
}

}  // namespace navigation
