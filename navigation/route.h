// The route: the program's own copy of the flight plan, whether it may be drawn, which leg
// is active, where each leg lands on a page, and the active-waypoint texts. Plain
// functions over the copy; the drawers in the pages call them under "FltPlnMutex".
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/resource.h"
#include "navigation/parts.h"
#include "navigation/side.h"

namespace navigation {

inline constexpr int kMaxRouteLegs = common::MAX_LEGS;

// ---------------------------------------------------------------- the plan copy

// Where a leg of the route lands on one page, and its label.
struct RoutePoint {
  double distance = 0;         // NM from the reference point
  double relativeBearing = 0;  // degrees, 0..360, 0 = up
  int matrixHandle = -1;
  float x = 0, y = 0;            // the symbol, pixels, y up
  float labelX = 0, labelY = 0;  // pixels
  float labelSize = 0;
};

// One page family's points as the last pass 1 placed them.
struct RouteTable {
  std::array<RoutePoint, kMaxRouteLegs> points{};
  int legCount = 0;  // what pass 1 used; pass 3 draws nothing when the copy has changed since
  bool pass1Done = false;
};

struct RouteCopy {
  // Guarded by FlightPlanLock() ("FltPlnMutex").
  common::FlightPlanRecord plan{};
  bool planValid = false;
  RouteTable expanded, centred;  // expanded MAP; centred MAP and PLAN
  // "FltPlnMutex", set at start-up; the drawers draw nothing while it cannot be had.
  common::ResourceHandle lock = nullptr;
  // Written once a second by the copying thread, read by the drawers without the lock.
  std::atomic<float> rangeNm{40};
  std::atomic<int> var227{0};
  std::atomic<bool> showStations{false}, showWaypoints{false}, showAirports{false};
};

// The program's one copy.
RouteCopy& TheRouteCopy();

// A copy may be drawn when it holds 1..30 legs and every leg below the count carries the
// header's plan version (a leg from an older activation would draw a stale route).
bool IsPlanValid(const common::FlightPlanRecord& plan);

// True when `index` names one of the plan's legs (0 <= index < LegCount).
bool LegInPlan(const common::FlightPlanRecord& plan, int index);

// The active leg (variable 256) when it names a leg of the plan, else -1.
int ActiveLegIndex(const common::FlightPlanRecord& plan, int activeLeg);

// The PLAN page's centre: the leg selected on the control display unit (169), else the
// active leg (256), else leg 0. Each only when it names a leg of the plan.
int PlanCentreLeg(const common::FlightPlanRecord& plan, int selectedLeg, int activeLeg);

// One second's work of the copying thread: the received plan copied under `planLock`
// ("FltPlnMutex") and then `flightMutex` ("FLIGHTMUTEX"), and the valid flag set. False
// (copy and flag untouched) when a lock could not be had.
bool CopyFlightPlan(RouteCopy& r, common::ResourceHandle planLock, common::ResourceHandle flightMutex,
                    const common::FlightPlanRecord& received);

// The per-second values from the side's variables.
void RefreshRouteValues(RouteCopy& r, const Side& side);

// Both of the above, as the copying thread does each second (the radio update follows).
void FlightPlanCopyStep(RouteCopy& r, const Side& side, common::ResourceHandle planLock,
                        common::ResourceHandle flightMutex);

// ---------------------------------------------------------------- geometry

// Where a page puts the route: the reference point's place and the pixels a range is
// long, as fractions of the window.
struct RouteLayout {
  float x, y, perRange;
  bool northUp;
};
// On each page about the aircraft point the other map layers use (the PLAN page about its
// circles' centre), so that a leg at a navaid lies on the navaid's symbol.
inline constexpr RouteLayout kExpandedRoute{kExpandedFrame.x, kExpandedFrame.y, kExpandedFrame.perRange, false};
inline constexpr RouteLayout kCentredRoute{kCentredFrame.x, kCentredFrame.y, kCentredFrame.perRange, false};
inline constexpr RouteLayout kPlanRoute{kPlanFrame.x, kPlanFrame.y, kPlanFrame.perRange, true};
inline constexpr RouteLayout kApproachPoint = kExpandedRoute;

// What the placing needs of the frame.
struct RouteView {
  double latitude, longitude;  // the reference point: the aircraft, or the PLAN page's leg
  double heading;              // 6, degrees (not used north up)
  double variation;            // 35, degrees (not used north up)
  double rangeNm;
  float width, height;  // the window's drawing size, pixels
};

// The symbol's size (fractions of width and height), the label's size and its offset from
// the symbol (fractions of width and height, negative = left and down), by range.
struct RouteStyle {
  float symbolW, symbolH, labelSize, labelDx, labelDy;
};
RouteStyle RouteStyleForRange(double rangeNm);

// Distance and relative bearing of a point from the view's reference point, and its place
// on the page (label and style by range).
RoutePoint PlaceRoutePoint(const RouteView& v, const RouteLayout& at, double latitude, double longitude);

// Every leg of the plan placed; the count placed (0 for an invalid copy).
int PlaceRoute(const common::FlightPlanRecord& plan, const RouteView& v, const RouteLayout& at,
               std::span<RoutePoint, kMaxRouteLegs> out);

// How far each route corner is cut back for the rounded corners, pixels: by window width
// and range code, 0 when nothing is to be rounded.
float CornerCutPixels(float windowWidth, int rangeCode);

struct Pixel {
  float x, y;
};

// The route line through the points, pixels: straight with a cut of 0, else every inner
// corner cut back by `cut` on both legs (a leg shorter than cut + 2 stays uncut) and the
// two ends joined by a quadratic curve through the corner in 6 straight pieces. Each
// consecutive pair of the result is one line.
std::vector<Pixel> RouteLine(std::span<const RoutePoint> points, float cut);

// A pixel in the line list's -1..1 range about the window centre, y up.
Pixel ToLineList(Pixel p, float width, float height);

// ---------------------------------------------------------------- what is drawn

// The texture row of a leg's symbol in "Parts": the active leg's or the others'.
inline constexpr float kRouteSymbolU = 0.54f, kActiveSymbolV = 0.578f, kRouteSymbolV = 0.71f;
inline constexpr float kRouteSymbolUvW = 0.066f, kRouteSymbolUvH = 0.077f;

// Whether a leg's identifier is written next to its symbol.
bool ShowRouteLabel(double rangeNm, int pointKind, bool showStations, bool showWaypoints);

// Seconds to go at the ground speed: 0 at 40 kt or less.
double TimeToGoSeconds(double distanceNm, double groundSpeedKt);
// "HHMM.TZ" of the time of day `simMinutes` (hour x 60 + minute) plus `toGoSeconds`,
// wrapped round midnight.
std::string EtaText(int simMinutes, double toGoSeconds);
// "1234 NM", "123 NM", "12.3 NM".
std::string DistanceText(double distanceNm);
// The identifier's x (fraction of width), by distance.
float ActiveIdentX(double distanceNm);

// The active-waypoint block's three texts.
struct ActiveWaypointTexts {
  std::string ident, eta, distance;
  float identX;  // fraction of width
};
// Nothing when the active leg names no leg of a valid copy or its identifier is empty.
std::optional<ActiveWaypointTexts> ActiveWaypointBlock(const common::FlightPlanRecord& plan, bool planValid,
                                                       int activeLeg, double latitude, double longitude,
                                                       double groundSpeedKt, int simMinutes);

// A PLAN page range label: the text ("-" for a half range of 4 or less) and its x.
struct RangeLabel {
  std::string text;
  float x;  // fraction of width
};
RangeLabel PlanRangeLabel(int rangeNm, bool half);

// The PLAN page's aircraft mark: its place (pixels) when the aircraft is within 1.3 x the
// range of the reference point.
std::optional<Pixel> PlanAircraftPlace(double refLatitude, double refLongitude, double latitude, double longitude,
                                       double rangeNm, float width, float height);

}  // namespace navigation
