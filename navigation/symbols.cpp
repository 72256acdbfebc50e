// The map symbols of navaids, airports and waypoints, taken from the proximity lists: the
// expanded pages' drawers (ahead of the aircraft, to 1.1 x the range) and the centred
// pages' (all round, to 1.5 x the range), with their labels and the declutter cycles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/text.h"
#include "navigation/page_parts.h"
#include "navigation/proximity.h"

namespace navigation::page {

namespace {

constexpr float kPi = 3.14159265f;
constexpr double kFeetPerNm = 6076.12;

// Where a drawer puts its symbols: the aircraft's point and the pixels per range, as
// fractions of the window, and how far and in which directions it draws.
struct Layout {
  float x, y, perRange;
  double rangeFactor;
  bool aheadOnly;
};
// Every list about the page's aircraft point at the page's scale, where the aircraft symbol,
// the route and the traffic are: a symbol never lies beside the leg or the target at it.
constexpr Layout kExpandedNavAids{kExpandedFrame.x, kExpandedFrame.y, kExpandedFrame.perRange, 1.1, true};
constexpr Layout kExpandedWaypoints = kExpandedNavAids;
constexpr Layout kExpandedAirports{kExpandedFrame.x, kExpandedFrame.y, kExpandedFrame.perRange, 1.1, false};
constexpr Layout kCentredNavAids{kCentredFrame.x, kCentredFrame.y, kCentredFrame.perRange, 1.5, false};
constexpr Layout kCentredWaypoints = kCentredNavAids;
constexpr Layout kCentredAirports = kCentredNavAids;

// The identifier as stored: never read past its field, whether or not it ends in a NUL.
std::string_view Ident(const common::NavRecordHead& h) { return {h.Ident, strnlen(h.Ident, sizeof h.Ident)}; }

// One step a wall-clock second, 0..100 and round again.
int StepDeclutter(PageState& s, SymbolList list, std::int64_t second) {
  int& counter = s.declutter[std::size_t(list)];
  std::int64_t& last = s.declutterSecond[std::size_t(list)];
  if (second != last) {
    last = second;
    counter = counter >= 100 ? 0 : counter + 1;
  }
  return counter;
}

// Whether a record has its turn this second. A period of 0 or less has no cycle: always.
bool InPhase(const common::NavRecordHead& h, int counter) {
  return h.DeclutterPeriod <= 0 || counter % h.DeclutterPeriod == h.DeclutterPhase;
}

// What one drawer pass needs of the frame.
struct Pass {
  Page& p;
  Layout at;
  double latitude, longitude;  // the aircraft
  double heading, variation;
  int counter;
  bool declutter, thinning;
  float ox, oy, perRange;  // pixels
};

Pass StartPass(Page& p, const Layout& at, SymbolList list) {
  using namespace common;
  const Position ac = AircraftPosition();
  return Pass{p,
              at,
              Sane(ac.latitude, 90),
              Sane(ac.longitude, 180),
              Wrap360(GetCRd(VarHeading)),
              Sane(GetCRd(VarMagneticVariation), 360),
              StepDeclutter(p.s, list, p.f.wallSecond),
              p.Bit(p.side.declutterBit),
              p.Bit(p.side.thinningBit),
              at.x * p.width,
              at.y * p.height,
              at.perRange * p.height};
}

// Bearing from the aircraft made relative to the true heading, 0..360.
double RelativeBearing(const Pass& a, double latitude, double longitude) {
  return PageBearing(common::CalcBearing(a.latitude, a.longitude, latitude, longitude), false, a.heading, a.variation);
}

using Spot = PagePoint;
Spot Place(const Pass& a, double distance, double relative) {
  return AlongPageBearing(a.ox, a.oy, relative, float(distance / a.p.rangeNm) * a.perRange);
}

// Distance stored in the record; false when the record lies beyond the drawer's reach.
bool InReach(const Pass& a, common::NavRecordHead& h) {
  h.Distance = common::CalcDistance(a.latitude, a.longitude, h.Latitude, h.Longitude);
  return h.Distance < a.at.rangeFactor * a.p.rangeNm;
}

// ---------------------------------------------------------------- coverage

constexpr int kCell = 4;  // pixels
// Airport symbols apart from their runway bars, which lie about the airport's point and its
// label's place.
constexpr std::uint8_t kAirportSymbolLayer = 0x08;
constexpr std::uint8_t kSymbolLayers = 0x07;
constexpr std::uint8_t LayerOf(SymbolList list) { return std::uint8_t(1u << int(list)); }

struct Box {
  int c0, r0, c1, r1;  // cells, inclusive; empty when c0 > c1 or r0 > r1
};
Box CellsOf(const Page& p, float x0, float y0, float x1, float y1) {
  const auto cell = [](float v, int n) { return std::clamp(int(std::floor(v / kCell)), -1, n); };
  Box b{cell(x0, p.s.coveredColumns), cell(y0, p.s.coveredRows), cell(x1, p.s.coveredColumns),
        cell(y1, p.s.coveredRows)};
  b.c0 = std::max(b.c0, 0), b.r0 = std::max(b.r0, 0);
  b.c1 = std::min(b.c1, p.s.coveredColumns - 1), b.r1 = std::min(b.r1, p.s.coveredRows - 1);
  return b;
}
std::uint8_t& CellAt(const Page& p, int c, int r) {
  return p.s.covered[std::size_t(r) * std::size_t(p.s.coveredColumns) + std::size_t(c)];
}

bool AnyCovered(const Page& p, const Box& b, std::uint8_t layer) {
  for (int r = b.r0; r <= b.r1; ++r)
    for (int c = b.c0; c <= b.c1; ++c)
      if (CellAt(p, c, r) & layer) return true;
  return false;
}
void Cover(const Page& p, const Box& b, std::uint8_t layer) {
  for (int r = b.r0; r <= b.r1; ++r)
    for (int c = b.c0; c <= b.c1; ++c) CellAt(p, c, r) |= layer;
}

// A symbol of size (w, h) centred at (x, y) shows when it lies on none of the page's fixed
// blocks and the middle of its box is clear of the symbols drawn before it on the
// `against` layers: drawn, and its place noted. One
// mostly under another could not be told from it, and a crowded map (every list full, all
// in view) would cost several frames' time for a blot.
// The same with the half sizes of the box tested and of the box then taken apart.
bool AreaShows(const Page& p, SymbolList list, float x, float y, float testHalf, float takeHalf, std::uint8_t against) {
  if (AnyCovered(p, CellsOf(p, x - testHalf, y - testHalf, x + testHalf, y + testHalf), against)) return false;
  Cover(p, CellsOf(p, x - takeHalf, y - takeHalf, x + takeHalf, y + takeHalf), LayerOf(list));
  return true;
}
bool SymbolShows(const Page& p, SymbolList list, float x, float y, float w, float h,
                 std::uint8_t against = kSymbolLayers) {
  if (OverFixedBlock(p, {x - w / 2, y - h / 2, x + w / 2, y + h / 2})) return false;
  if (AnyCovered(p, CellsOf(p, x - 0.4f * w, y - 0.4f * h, x + 0.4f * w, y + 0.4f * h), against)) return false;
  Cover(p, CellsOf(p, x - w / 2, y - h / 2, x + w / 2, y + h / 2), LayerOf(list));
  return true;
}

// The label of a symbol of size (w, h) at (x, y): laid beside it once the page's other
// labels are, where it lands on no other text.
void Label(const Page& p, std::string_view text, float size, float x, float y, float w, float h, int colour) {
  QueueMapLabel(p, text, size, x, y, w / 2, h / 2, colour);
}

// Something of this size at (x, y) shows in the window.
bool OnScreen(const Page& p, float x, float y, float margin) {
  return x > -margin && x < p.width + margin && y > -margin && y < p.height + margin;
}

// Walks a list under its lock, at most as many records as a list can hold.
template <class Record, class Fn>
bool WalkList(const char* failure, const char* caller, common::ResourceHandle lock, const ProximityList& list,
              std::vector<Record>& records, Fn&& fn) {
  common::ResourceLock held(lock, caller);
  if (!held.held()) {
    common::WriteLog(failure);
    std::string alarm(failure);
    if (!alarm.empty() && alarm.back() == '\n') alarm.pop_back();
    common::SendAlarmText(common::AlarmFault, alarm);
    if (ListRestartHook()) ListRestartHook()();
    return false;
  }
  std::uint32_t i = list.head;
  for (int n = 0; n < kMaxLinked && i != kNoLink && i < records.size(); ++n) {
    Record& r = records[i];
    i = NextOf(r.Head);
    fn(r);
  }
  return true;
}

// ---------------------------------------------------------------- navaids

// The symbol of a navaid kind: 3 VOR, 4 NDB, 6 TACAN, 7 VORTAC, as the database and the
// control display unit's NAV DATA page read the kinds.
const cells::Cell& NavAidCell(std::uint32_t kind) {
  switch (kind) {
    case 4:
      return cells::kNdb;
    case 6:
      return cells::kDme;
    case 7:
      return cells::kVortac;
    default:
      return cells::kStation;
  }
}

void NavAids(Page& p, const Layout& at, bool centred) {
  if (common::GetCRi(p.side.showStations) == 0) return;
  const Pass a = StartPass(p, at, kNavAidList);
  const double range = p.rangeNm;
  float sx = 0.035f, sy = 0.03f, labelSize = 0.02f;
  if (range > 10.01 && range < 80.1)
    labelSize = 0.017f;
  else if (range > 10.01)
    sx = 0.025f, sy = 0.02f;
  const bool labels = centred ? range < 75 : (range <= 75 || p.Bit(p.side.farLabelBit));
  const bool frequencies = p.Bit(p.side.frequencyBit);
  auto& records = common::NavData.NavAids;
  const auto draw = [&](common::NavAidRecord& r) {
    if (r.Kind == 13) return;
    const int index = int(&r - records.data());
    if (index == p.s.tunedStations[0] || index == p.s.tunedStations[1]) return;
    if (!InReach(a, r.Head)) return;
    r.Head.RelativeBearing = RelativeBearing(a, r.Head.Latitude, r.Head.Longitude);
    if (at.aheadOnly && r.Head.RelativeBearing >= 90 && r.Head.RelativeBearing <= 270) return;
    const bool turn = InPhase(r.Head, a.counter);
    if (a.declutter && a.thinning && !turn) return;
    float k = r.Kind == 7 ? 1.2f : 1.0f;
    if (r.Kind == 3 && range >= 80.1) k = 1.1f;
    const float w = sx * k * p.width, h = sy * k * p.height;
    const Spot s = Place(a, r.Head.Distance, r.Head.RelativeBearing);
    if (!OnScreen(p, s.x, s.y, std::max(w, h) + 0.1f * p.width)) return;
    if (!SymbolShows(p, kNavAidList, s.x, s.y, w, h)) return;
    DrawCell(p, p.t.partsHalf, NavAidCell(r.Kind), w, h, s.x, s.y);
    if (!labels || (a.declutter && !turn)) return;
    if (frequencies) {
      char text[32];
      const double mhz = r.Kind == 4 ? double(r.Frequency) : r.Frequency / 100.0 + 0.0001;
      std::snprintf(text, sizeof text, "%6.2f", mhz);
      Label(p, text, labelSize, s.x, s.y, w, h, display::kWhite);
    } else {
      Label(p, Ident(r.Head), labelSize, s.x, s.y, w, h, display::kWhite);
    }
  };
  WalkList(centred ? "DisplayFullNavAids() - GetResource() - failed. Restarting\n"
                   : "DisplayNavAids() - GetResource() - failed. Restarting\n",
           centred ? "DisplayFullNavAids()" : "DisplayNavAids()", NavAidLock(), NavAidList(), records, draw);
}

// ---------------------------------------------------------------- waypoints

void WayPoints(Page& p, const Layout& at, bool centred) {
  if (common::GetCRi(p.side.showWaypoints) == 0) return;
  const Pass a = StartPass(p, at, kWaypointList);
  const double range = p.rangeNm;
  float sx = 0.035f, sy = 0.03f, labelSize = 0.02f;
  if (range > 10.01) {
    sx = 0.025f, sy = 0.02f;
    labelSize = range <= 20.1 ? 0.017f : range <= 80.1 ? 0.013f : 0.02f;
  }
  const bool labels = range < (centred ? 11 : 39);
  const float w = sx * p.width, h = sy * p.height;
  const auto draw = [&](common::WaypointRecord& r) {
    if (!InReach(a, r.Head)) return;
    r.Head.RelativeBearing = RelativeBearing(a, r.Head.Latitude, r.Head.Longitude);
    if (at.aheadOnly && r.Head.RelativeBearing >= 90 && r.Head.RelativeBearing <= 270) return;
    const bool turn = InPhase(r.Head, a.counter);
    if (a.declutter && a.thinning && !turn) return;
    const Spot s = Place(a, r.Head.Distance, r.Head.RelativeBearing);
    if (!OnScreen(p, s.x, s.y, std::max(w, h) + 0.1f * p.width)) return;
    if (!SymbolShows(p, kWaypointList, s.x, s.y, w, h)) return;
    DrawCell(p, p.t.partsHalf, cells::kWaypoint, w, h, s.x, s.y);
    if (labels && !(a.declutter && !turn)) Label(p, Ident(r.Head), labelSize, s.x, s.y, w, h, display::kWhite);
  };
  WalkList(centred ? "DisplayFullWayPoints() - GetResource() - failed. Restarting\n"
                   : "DisplayWayPoints() - GetResource() - failed. Restarting\n",
           centred ? "DisplayFullWayPoints()" : "DisplayWayPoints()", WaypointLock(), WaypointList(),
           common::NavData.Waypoints, draw);
}

// ---------------------------------------------------------------- airports

constexpr float kRunwayWidth = 0.008f;  // of the window's height
constexpr float kMinRunwayPixels = 1.9f;

// A runway's length on the page, pixels.
float RunwayPixels(const Pass& a, const common::RunwayEntry& rw) {
  return std::max(float(Sane(rw.Length, 1.0e6) / kFeetPerNm / a.p.rangeNm) * a.perRange, kMinRunwayPixels);
}

void Runways(const Pass& a, const common::AirportRecord& r) {
  Page& p = a.p;
  const int count = RunwayCountOf(r);
  for (int k = 0; k < count; ++k) {
    const common::RunwayEntry& rw = r.Runways[k];
    const double latitude = Sane(rw.Latitude, 90), longitude = Sane(rw.Longitude, 180);
    const double distance = common::CalcDistance(a.latitude, a.longitude, latitude, longitude);
    const Spot threshold = Place(a, distance, RelativeBearing(a, latitude, longitude));
    // From the threshold along the runway's heading, as the display turns it.
    const double heading = Wrap360(common::CalcAngle(a.heading, Wrap360(rw.Heading)) - a.variation);
    const float length = RunwayPixels(a, rw);
    const float t = float(heading) * kPi / 180.0f;
    const float x = threshold.x + std::sin(t) * length / 2, y = threshold.y + std::cos(t) * length / 2;
    if (!OnScreen(p, x, y, length)) continue;
    DrawCell(p, p.t.partsHalf, cells::kRunway, length, kRunwayWidth * p.height, x, y, float(90.0 - heading));
  }
}

// How far an airport's runways reach from its place, pixels: at least a symbol's size.
float RunwayReach(const Pass& a, const common::AirportRecord& r, float symbol) {
  float reach = symbol;
  for (int k = 0; k < RunwayCountOf(r); ++k) reach = std::max(reach, RunwayPixels(a, r.Runways[k]));
  return reach;
}

void Airports(Page& p, const Layout& at, bool centred) {
  if (common::GetCRi(p.side.showAirports) == 0) return;
  const Pass a = StartPass(p, at, kAirportList);
  const double range = p.rangeNm;
  const float size = range > 78 ? 0.02f : 0.03f;
  const float w = size * p.width, h = size * p.height;
  const bool labels = range < 41 || (range < 81 && p.Bit(p.side.farLabelBit));
  const auto draw = [&](common::AirportRecord& r) {
    if (!InReach(a, r.Head)) return;
    r.Head.RelativeBearing = RelativeBearing(a, Sane(r.RefLatitude, 90), Sane(r.RefLongitude, 180));
    const bool turn = InPhase(r.Head, a.counter);
    if (a.declutter && a.thinning && !turn) return;
    const Spot s = Place(a, r.Head.Distance, r.Head.RelativeBearing);
    // An airport is drawn over stations (one often stands on the field) but not over
    // another airport: one whose runways would reach into an earlier one's middle is left
    // out. Only that middle is taken, so a waypoint beside the field still shows.
    if (range < 38) {
      const float reach = RunwayReach(a, r, std::max(w, h));
      if (!OnScreen(p, s.x, s.y, reach + 0.1f * p.width)) return;
      if (OverFixedBlock(p, {s.x - reach, s.y - reach, s.x + reach, s.y + reach})) return;
      if (!AreaShows(p, kAirportList, s.x, s.y, 1.3f * reach, 0.5f * reach, LayerOf(kAirportList))) return;
      Runways(a, r);
    } else {
      if (!OnScreen(p, s.x, s.y, std::max(w, h) + 0.1f * p.width)) return;
      if (!SymbolShows(p, kAirportList, s.x, s.y, w, h, LayerOf(kAirportList))) return;
      Cover(p, CellsOf(p, s.x - w / 2, s.y - h / 2, s.x + w / 2, s.y + h / 2), kAirportSymbolLayer);
      DrawCell(p, p.t.partsHalf, cells::kStation, w, h, s.x, s.y);
    }
    if (labels && !(a.declutter && !turn) && OnScreen(p, s.x, s.y, 0.1f * p.width))
      Label(p, Ident(r.Head), 0.018f, s.x, s.y, w, h, display::kGreen);
  };
  WalkList(
      centred ? "DisplayFullAirports() - GetResource() - failed\n" : "DisplayAirports() - GetResource() - failed\n",
      centred ? "DisplayFullAirports()" : "DisplayAirports()", AirportLock(), AirportList(), common::NavData.Airports,
      draw);
}

}  // namespace

bool SymbolsCover(const Page& p, const LabelBox& b) {
  if (p.s.covered.empty()) return false;
  // A cell in from each side (not past the middle): the cells are coarse, and a label
  // right beside its own symbol must not count as lying on it.
  const float ix = std::min(float(kCell), (b.x1 - b.x0) / 2), iy = std::min(float(kCell), (b.y1 - b.y0) / 2);
  const Box cells = CellsOf(p, b.x0 + ix, b.y0 + iy, b.x1 - ix, b.y1 - iy);
  const std::uint8_t layers = LayerOf(kNavAidList) | LayerOf(kWaypointList) | kAirportSymbolLayer;
  for (int r = cells.r0; r <= cells.r1; ++r)
    for (int c = cells.c0; c <= cells.c1; ++c)
      if (CellAt(p, c, r) & layers) return true;
  return false;
}

void ResetCovered(Page& p) {
  p.s.coveredColumns = std::max(0, int(p.width) / kCell + 1);
  p.s.coveredRows = std::max(0, int(p.height) / kCell + 1);
  p.s.covered.assign(std::size_t(p.s.coveredColumns) * std::size_t(p.s.coveredRows), 0);
  StartLabels(p);
}

void DisplayNavAids(Page& p) { NavAids(p, kExpandedNavAids, false); }
void DisplayAirports(Page& p) { Airports(p, kExpandedAirports, false); }
void DisplayWayPoints(Page& p) { WayPoints(p, kExpandedWaypoints, false); }
void DisplayFullNavAids(Page& p) { NavAids(p, kCentredNavAids, true); }
void DisplayFullAirports(Page& p) { Airports(p, kCentredAirports, true); }
void DisplayFullWayPoints(Page& p) { WayPoints(p, kCentredWaypoints, true); }

}  // namespace navigation::page
