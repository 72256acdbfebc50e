// The radios on the pages: whether the VOR and APP pages have a signal, the course
// pointers with their deviation bars, the glide-slope scale, the bearing pointers, the
// course lines through the tuned stations, the upper and lower receiver blocks and the
// ADF labels. The receiver logic itself is in radios.cpp; this file only places its
// results.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/catalogue.h"
#include "common/navdata.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/page_parts.h"
#include "navigation/proximity.h"
#include "navigation/radios.h"
#include "navigation/route.h"

namespace navigation::page {

namespace {

constexpr float kTextSize = 0.022f;
constexpr float kPi = 3.14159265f;
constexpr cells::Cell kWhole{0, 0, 1, 1};

float Radians(double degrees) { return float(degrees) * kPi / 180.0f; }

// The cards' centres, fractions of the window: the pointers turn about them.
struct Point {
  float x, y;
};
constexpr Point kExpandedCard{0.515f, 0.243f};
constexpr Point kCentredCard{0.515f, 0.45f};

// A station found for a receiver: its index in the navaid table and a copy of its record.
struct Station {
  int index;
  common::NavAidRecord record;
};

// The station receiver 1 or 2 is tuned to, copied out under the navaid list's lock; a
// lock not had finds nothing this frame.
std::optional<Station> ReceiverStation(const RadioInputs& in, int receiver) {
  common::ResourceLock held(NavAidLock(), "ReceiverStation()");
  if (!held.held()) return std::nullopt;
  const auto& records = common::NavData.NavAids;
  const int i = FindReceiverStation(NavAidList(), records, in, receiver);
  if (i < 0 || std::size_t(i) >= records.size()) return std::nullopt;
  return Station{i, records[std::size_t(i)]};
}

// ADF 1 or 2's station, or nothing (also before "DBMutex" is registered).
std::optional<common::NavAidRecord> AdfStation(const Page& p, int side) {
  return AdfStationRecord(side, p.s.databaseLock, "AdfStation()");
}

const common::NavAidRecord* Ptr(const std::optional<common::NavAidRecord>& r) { return r ? &*r : nullptr; }
const common::NavAidRecord* Ptr(const std::optional<Station>& s) { return s ? &s->record : nullptr; }

std::string_view Ident(const common::NavRecordHead& h) { return {h.Ident, strnlen(h.Ident, sizeof h.Ident)}; }

// The expanded VOR page's deviation bar, at two dots out and turned with the course, sweeps
// a circle about the card's centre that reaches past the TO/FROM label's place (its last
// glyph at 0.696 w): the label starts just outside that circle instead, at its height.
float ExpandedToFromLeft(const Page& p, std::string_view text) {
  const float w = p.width, h = p.height;
  const float out = 2 * cells::kExpandedDotStep * w + cells::kExpandedBarQuad.w * w / 2;
  const float half = cells::kExpandedBarQuad.h * h / 2;
  const LabelBox ink = TextBox(p, text, kTextSize, 0, 0, true);  // about its anchor
  const float dy = std::max(0.0f, kExpandedCard.y * h - (0.2f * h + ink.y1));
  const float reach = std::sqrt(std::max(0.0f, out * out + half * half - dy * dy));
  return kExpandedCard.x * w + reach + 0.005f * w - ink.x0;
}

void UpperBlockTexts(Page& p, const UpperBlock& b, bool centred) {
  const float w = p.width, h = p.height;
  Text(p, b.label, kTextSize, 0.756f * w, 0.92f * h, display::kGreen);
  TextLeft(p, b.station, kTextSize, 0.796f * w, 0.92f * h, display::kWhite);
  TextLeft(p, b.course, kTextSize, 0.796f * w, 0.89f * h, display::kWhite);
  TextLeft(p, b.dme, kTextSize, 0.796f * w, 0.86f * h, display::kWhite);
  if (b.toFrom == ToFrom::None) return;
  const std::string_view text = ToFromText(b.toFrom);
  if (centred)
    Text(p, text, kTextSize, 0.744f * w, 0.2f * h, display::kWhite);
  else
    TextLeft(p, text, kTextSize, ExpandedToFromLeft(p, text), 0.2f * h, display::kWhite);
}

// The active leg's first station name, read under the plan copy's lock; empty without an
// active leg of a valid copy.
std::string ActiveLegStationName() {
  RouteCopy& r = TheRouteCopy();
  if (r.lock == nullptr) return {};
  common::ResourceLock held(r.lock, "DisplayLowerRadioInfo()");
  if (!held.held() || !r.planValid) return {};
  const int leg = ActiveLegIndex(r.plan, common::GetCRi(common::VarActiveLeg));
  if (leg < 0) return {};
  const common::FlightPlanLeg& l = r.plan.Legs[leg];
  return std::string(l.Name1, strnlen(l.Name1, sizeof l.Name1));
}

// ---------------------------------------------------------------- bearing pointers

// Pointer 1 or 2's filtered angle from `source`; nothing when it has nothing to point at.
// The filter steps only for the pointer drawn, once a frame.
std::optional<double> PointerAngle(Page& p, const RadioInputs& in, int pointer, PointerSource source) {
  const double fps = p.f.framesPerSecond;
  switch (source) {
    case PointerSource::Adf: {
      const auto station = AdfStation(p, pointer);
      return CalcAdfPointer(pointer == 1 ? p.s.radio.adfPointer1 : p.s.radio.adfPointer2, in, Ptr(station), fps);
    }
    case PointerSource::Vor:
      return CalcVorPointer(pointer == 1 ? p.s.radio.vorPointer1 : p.s.radio.vorPointer2, in, pointer, fps);
    case PointerSource::None:
      break;
  }
  return std::nullopt;
}

// The head or the tail of pointer 1 or 2 `radius` (of the height) out from the card's
// centre in the direction `angle` (clockwise from the nose), turned to point along it.
void PointerPart(const Page& p, int pointer, bool head, double angle, Point centre, float radius) {
  const cells::Cell& c = pointer == 1 ? (head ? cells::kPointer1Head : cells::kPointer1Tail)
                                      : (head ? cells::kPointer2Head : cells::kPointer2Tail);
  const float a = Radians(angle), r = radius * p.height;
  DrawCell(p, p.t.parts, c, cells::kPointerQuad.w * p.width, cells::kPointerQuad.h * p.height,
           centre.x * p.width + std::sin(a) * r, centre.y * p.height + std::cos(a) * r, -float(angle));
}

// Calls draw(pointer, head angle) for pointer 1 and 2 when its source is one of those
// asked for and it has something to point at.
template <class Draw>
void Pointers(Page& p, bool vor, bool adf, Draw&& draw) {
  const RadioInputs in = ReadRadioInputs(p.side);
  for (int pointer : {1, 2}) {
    const PointerSource source = PointerSourceOf(in, pointer);
    if ((source == PointerSource::Vor && !vor) || (source == PointerSource::Adf && !adf)) continue;
    if (const auto angle = PointerAngle(p, in, pointer, source)) draw(pointer, PointerHeadAngle(source, *angle));
  }
}

// Head and tail on the centred card.
void CentredPointers(Page& p, bool vor, bool adf) {
  Pointers(p, vor, adf, [&](int pointer, double head) {
    PointerPart(p, pointer, true, head, kCentredCard, pointer == 1 ? 0.286f : 0.3f);
    PointerPart(p, pointer, false, head + 180.0, kCentredCard, pointer == 1 ? 0.305f : 0.3f);
  });
}

// On the expanded card only the part that falls inside its arc.
void ExpandedPointers(Page& p, bool vor, bool adf) {
  Pointers(p, vor, adf, [&](int pointer, double head) {
    switch (ExpandedPointerPart(head)) {
      case ArcPart::Head:
        PointerPart(p, pointer, true, head, kExpandedCard, 0.625f);
        break;
      case ArcPart::Tail:
        PointerPart(p, pointer, false, head + 180.0, kExpandedCard, 0.625f);
        break;
      case ArcPart::None:
        break;
    }
  });
}

// ---------------------------------------------------------------- course pointers

// The course pointer turned to `angle` about the card's centre at the texture's own size,
// and the deviation bar across it `dots` out, right of the pointer for positive.
void CoursePointer(const Page& p, bool centred, double angle, double dots) {
  const int texture = centred ? p.t.centeredVor : p.t.ndVor;
  const display::TextureRecord* r = display::GetTextureRecord(p.ctx, texture);
  if (!r) return;
  const float w = p.width, h = p.height;
  const Point c = centred ? kCentredCard : kExpandedCard;
  DrawCell(p, texture, kWhole, r->sizeX * w, r->sizeY * h, c.x * w, c.y * h, -float(angle));
  const float a = Radians(angle);
  const float out = float(dots) * (centred ? cells::kCentredDotStep : cells::kExpandedDotStep) * w;
  const cells::Quad bar = centred ? cells::kCentredBarQuad : cells::kExpandedBarQuad;
  DrawCell(p, p.t.vorMark, kWhole, bar.w * w, bar.h * h, c.x * w + std::cos(a) * out, c.y * h - std::sin(a) * out,
           -float(angle));
}

// The five-dot scale with the bar at its middle, bottom at `bottom` (of the height), and
// the pointer where the glide slope lies.
void GlideslopeScale(const Page& p, float bottom, double deviation) {
  constexpr float kX = 0.901f, kSpan = 0.3f;
  const float w = p.width, h = p.height;
  for (int k = 0; k < 5; ++k) {
    const float y = (bottom + kSpan * (0.1f + 0.2f * float(k))) * h;
    if (k == 2)
      DrawCell(p, p.t.parts, cells::kGlideslopeBar, cells::kGlideslopeBarQuad.w * w, cells::kGlideslopeBarQuad.h * h,
               kX * w, y);
    else
      DrawCell(p, p.t.parts, cells::kGlideslopeDot, cells::kGlideslopeDotQuad.w * w, cells::kGlideslopeDotQuad.h * h,
               kX * w, y);
  }
  const float at = float(std::clamp(GlideslopeScaleFraction(deviation), 0.0, 1.0));
  DrawCell(p, p.t.parts, cells::kGlideslopePointer, cells::kGlideslopePointerQuad.w * w,
           cells::kGlideslopePointerQuad.h * h, kX * w, (bottom + kSpan * at) * h);
}

// ---------------------------------------------------------------- course lines

// Where a page puts the tuned stations (fractions of the window, per range) as its map
// symbols and route lie, and the part of the page the lines stay in: the card's circle
// and, on the expanded page, above the aircraft's corner of the mask.
struct CourseLinePage {
  Point origin;
  float perRange;
  bool northUp;
  Point clipCentre;
  float clipRadius, clipBottom;
};
constexpr CourseLinePage kPlanLines{
    {kPlanRoute.x, kPlanRoute.y}, kPlanRoute.perRange, true, {kPlanRoute.x, kPlanRoute.y}, 0.38f, 0.0f};
constexpr CourseLinePage kCentredLines{
    {kCentredFrame.x, kCentredFrame.y}, kCentredFrame.perRange, false, kCentredCard, kCentredFrame.perRange, 0.0f};
constexpr CourseLinePage kExpandedLines{
    {kExpandedFrame.x, kExpandedFrame.y}, kExpandedFrame.perRange, false, kExpandedCard, kExpandedFrame.perRange, 0.2f};

// The course labels: this far along the line from the station either side (the first
// place that keeps clear of the map's labels), and beside it.
constexpr float kLabelAlong[] = {0.11f, 0.15f, 0.075f, 0.19f, 0.23f, 0.27f};
constexpr float kLabelBeside = 0.016f;

struct Clip {
  float cx, cy, r, bottom;  // pixels
  bool Inside(float x, float y) const { return y >= bottom && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }
};

// The part t0..t1 of the points (x, y) + t (ux, uy), t in -1..1, that lies inside the
// clip; false when none does.
bool ClipSegment(const Clip& c, float x, float y, float ux, float uy, float& t0, float& t1) {
  t0 = -1, t1 = 1;
  // Circle: |(x, y) + t u - centre|^2 <= r^2.
  const float dx = x - c.cx, dy = y - c.cy;
  const float a = ux * ux + uy * uy, b = 2 * (dx * ux + dy * uy), k = dx * dx + dy * dy - c.r * c.r;
  const float disc = b * b - 4 * a * k;
  if (a <= 0 || disc <= 0) return false;
  const float root = std::sqrt(disc);
  t0 = std::max(t0, (-b - root) / (2 * a));
  t1 = std::min(t1, (-b + root) / (2 * a));
  // Above the bottom: y + t uy >= bottom.
  if (uy > 0)
    t0 = std::max(t0, (c.bottom - y) / uy);
  else if (uy < 0)
    t1 = std::min(t1, (c.bottom - y) / uy);
  else if (y < c.bottom)
    return false;
  return t1 > t0;
}

// From the first glyph's centre to the last's, pixels, at the spacing of left-aligned text.
float TextSpan(const Page& p, std::string_view text, float size) {
  const auto& metrics = display::GlyphMetrics();
  float span = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    span += p.width * size * metrics[std::size_t(display::GlyphOf(text[i]))].advance;
  return span;
}

// Text centred on (x, y), its baseline turned `degrees` counter-clockwise, glyph by glyph
// at the spacing of left-aligned text.
void TurnedText(const Page& p, std::string_view text, float size, float x, float y, float degrees, int colour) {
  if (text.empty()) return;
  display::SelectFontSizeByScale(p.w.windowWidth, size);
  const int slot = display::CurrentSlotFor(colour);
  const auto& metrics = display::GlyphMetrics();
  const float step = p.width * size;
  const float a = Radians(degrees), ux = std::cos(a), uy = std::sin(a);
  float along = -TextSpan(p, text, size) / 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    display::DrawStringRotated(p.w, text.substr(i, 1), size, x + ux * along, y + uy * along, slot, degrees);
    along += step * metrics[std::size_t(display::GlyphOf(text[i]))].advance;
  }
}

// One course label on the line turned `lineAngle` (clockwise from up) through the station
// at (x, y), on the side `direction` (1 along the course, -1 back), reading along the line
// and upright, beside the line; at the first place inside the page that lands on no other
// text and not on the aircraft, else left out.
void CourseLabel(const Page& p, const Clip& clip, double course, float x, float y, float lineAngle, float direction) {
  const float a = Radians(lineAngle);
  // The baseline along the line, turned so the text never reads upside down.
  float baseline = float(Wrap360(90.0 - lineAngle));
  if (baseline > 90.0f && baseline <= 270.0f) baseline -= 180.0f;
  const float b = Radians(baseline), bx = std::cos(b), by = std::sin(b);
  const std::string text = CourseLabelText(course);
  // Half the label's extent along and across its baseline, and so its upright box.
  const float halfAlong = TextSpan(p, text, kTextSize) / 2 + kTextSize * p.width / 2;
  const float halfAcross = kTextSize * p.height * 0.45f;
  const float boxX = std::fabs(bx) * halfAlong + std::fabs(by) * halfAcross;
  const float boxY = std::fabs(by) * halfAlong + std::fabs(bx) * halfAcross;
  for (const float along : kLabelAlong)
    for (const float side : {1.0f, -1.0f}) {
      const float d = direction * along * p.height, beside = side * kLabelBeside * p.height;
      const float px = x + std::sin(a) * d - by * beside, py = y + std::cos(a) * d + bx * beside;
      if (!clip.Inside(px, py)) continue;
      const LabelBox box{px - boxX, py - boxY, px + boxX, py + boxY};
      // Its upright box may cross its own line where the line runs aslant.
      if (BoxFree(p, box, false)) {
        TakeBox(p, box);
        TurnedText(p, text, kTextSize, px, py, baseline, display::kGreen);
        return;
      }
    }
}

// The reference the page's tuned stations are placed from: the aircraft on the map pages;
// on the PLAN page the leg the route is centred on (the course lines must lie where the
// route does), nothing without a route drawn.
std::optional<Position> CourseLineReference(int pageKind) {
  if (pageKind != 1) return AircraftPosition();
  RouteCopy& r = TheRouteCopy();
  if (r.lock == nullptr) return std::nullopt;
  common::ResourceLock held(r.lock, "DisplayCourseLines()");
  if (!held.held() || !r.planValid || common::GetCRi(common::VarFlightPlanActivated) == 0) return std::nullopt;
  const int leg =
      PlanCentreLeg(r.plan, common::GetCRi(common::VarCduSelectedLeg), common::GetCRi(common::VarActiveLeg));
  if (leg < 0) return std::nullopt;
  return Position{r.plan.Legs[leg].Latitude, r.plan.Legs[leg].Longitude};
}

// Where the page puts the station, pixels.
PagePoint StationPlace(const Page& p, const RadioInputs& in, const common::NavAidRecord& station,
                       const CourseLinePage& at, Position from) {
  const double heading = Wrap360(in.heading), variation = in.magneticVariation;
  const double distance =
      common::CalcDistance(from.latitude, from.longitude, station.Head.Latitude, station.Head.Longitude);
  const double bearing =
      common::CalcBearing(from.latitude, from.longitude, station.Head.Latitude, station.Head.Longitude);
  const double relative = PageBearing(bearing, at.northUp, heading, variation);
  return AlongPageBearing(at.origin.x * p.width, at.origin.y * p.height, relative,
                          float(distance / p.rangeNm) * at.perRange * p.height);
}

Clip ClipOf(const Page& p, const CourseLinePage& at) {
  return {at.clipCentre.x * p.width, at.clipCentre.y * p.height, at.clipRadius * p.height, at.clipBottom * p.height};
}

// The tuned station's mark, 0.036 of the window across; its ink, a hexagon, takes about
// half its quad.
constexpr float kMarkSize = 0.036f, kMarkInk = 0.5f;
constexpr float kNameSize = 0.018f;

// The places for the station's name that touch its mark's ink, a few pixels off it: right
// and left of it at its middle, under and over it, then at its corners. A name further
// out would read as a nearer symbol's.
std::array<LabelSpot, 24> BesideMark(const Page& p, std::string_view name, float size, float x, float y) {
  const float hw = kMarkSize * kMarkInk / 2 * p.width, hh = kMarkSize * kMarkInk / 2 * p.height;
  // The name's box drawn left-aligned at the origin: its reach and half height.
  const LabelBox b = TextBox(p, name, size, 0, 0, true);
  const float half = b.y1, middle = x - (b.x0 + b.x1) / 2;
  std::array<LabelSpot, 24> spots{};
  std::size_t n = 0;
  // A few pixels off the ink, then (where that is all taken) most of a label's height off.
  for (const float gap : {0.004f * p.height, 0.012f * p.height}) {
    const float right = x + hw + gap - b.x0, left = x - hw - gap - b.x1;
    const float under = y - hh - gap - half, over = y + hh + gap + half;
    for (const LabelSpot s :
         {LabelSpot{right, y, true}, LabelSpot{left, y, true}, LabelSpot{middle, under, true},
          LabelSpot{middle, over, true}, LabelSpot{x - b.x0, under, true}, LabelSpot{x - b.x0, over, true},
          LabelSpot{x - b.x1, under, true}, LabelSpot{x - b.x1, over, true}, LabelSpot{right, y - hh, true},
          LabelSpot{right, y + hh, true}, LabelSpot{left, y - hh, true}, LabelSpot{left, y + hh, true}})
      spots[n++] = s;
  }
  return spots;
}

void CourseLine(Page& p, const RadioInputs& in, int receiver, const common::NavAidRecord& station,
                const CourseLinePage& at, Position from) {
  const float w = p.width, h = p.height;
  const double heading = Wrap360(in.heading), variation = in.magneticVariation;
  const PagePoint place = StationPlace(p, in, station, at, from);
  const float x = place.x, y = place.y;
  const Clip clip = ClipOf(p, at);

  // The station's mark and name over its line, the name beside the mark where it lands on
  // no other text.
  const auto mark = [&] {
    if (!clip.Inside(x, y)) return;
    DrawCell(p, p.t.partsHalf, cells::kTunedStation, kMarkSize * w, kMarkSize * h, x, y);
    const std::string_view name = Ident(station.Head);
    const auto spots = BesideMark(p, name, kNameSize, x, y);
    // Where every place beside the mark lies across a line, the name takes the first that
    // lands on no text across the lines (the whole page as its own symbol's reach) rather
    // than standing away from its mark.
    const LabelBox anyLine{0, 0, w, h};
    PlaceLabel(p, name, kNameSize, spots, display::kGreen, nullptr, false, &anyLine);
  };
  const auto course = CourseLineCourse(in, station, p.settings.showLocCentre);
  if (!course) {
    mark();
    return;
  }
  const double obs = CalcOBS(p.s.radio, receiver, *course, p.f.framesPerSecond);
  // Map pages turn with the heading; the PLAN page is drawn to true north.
  const float lineAngle = float(at.northUp ? Wrap360(obs + variation) : Wrap360(obs - heading));
  const float a = Radians(lineAngle), half = cells::kCourseLineHalf * h;
  const float ux = std::sin(a) * half, uy = std::cos(a) * half;
  float t0 = 0, t1 = 0;
  if (ClipSegment(clip, x, y, ux, uy, t0, t1)) {
    const float length = (t1 - t0) * half, middle = (t0 + t1) / 2;
    DrawCell(p, p.t.parts, cells::kCourseLine, cells::kCourseLineQuad.w * w,
             length * cells::kCourseLineQuad.h / (2 * cells::kCourseLineHalf), x + ux * middle, y + uy * middle,
             -lineAngle);
  }
  mark();
  CourseLabel(p, clip, obs, x, y, lineAngle, 1);
  CourseLabel(p, clip, obs + 180.0, x, y, lineAngle, -1);
}

}  // namespace

// The VOR and APP pages draw no course lines: their map symbols show the tuned stations.
bool VorSignal(Page& p, bool centred) {
  p.s.centredVorPage = centred;
  p.s.tunedStations = {-1, -1};
  return UpperVorReceiver(ReadRadioInputs(p.side)) != -1;
}

bool IlsSignal(Page& p) {
  p.s.tunedStations = {-1, -1};
  return IlsDeviationReceiver(ReadRadioInputs(p.side)) != 0;
}

void DisplayUpperVorInfo(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const int receiver = UpperVorReceiver(in);
  p.s.radio.upperVorReceiver = receiver;
  // The frame or network statistics take the block's place.
  if (receiver < 0 || in.overlays) return;
  const auto station = ReceiverStation(in, receiver);
  if (const auto b = UpperVorInfo(in, receiver, Ptr(station))) UpperBlockTexts(p, *b, p.s.centredVorPage);
}

void DisplayUpperIlsInfo(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const int receiver = UpperIlsReceiver(in);
  if (receiver < 0 || in.overlays) return;
  const auto station = ReceiverStation(in, receiver);
  if (const auto b = UpperIlsInfo(in, receiver, Ptr(station))) UpperBlockTexts(p, *b, false);
}

void DisplayLowerRadioInfo(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  if (!HasLowerBlock(in, 1) && !HasLowerBlock(in, 2)) return;
  const std::string legStation = ActiveLegStationName();
  for (int receiver : {1, 2}) {
    if (!HasLowerBlock(in, receiver)) continue;
    const auto station = ReceiverStation(in, receiver);
    const LowerBlock b = LowerRadioInfo(in, receiver, legStation, Ptr(station));
    const float x = (receiver == 1 ? 0.106f : 0.781f) * p.width;
    TextLeft(p, b.label, kTextSize, x, 0.16f * p.height, display::kWhite);
    TextLeft(p, b.name, kTextSize, x, 0.13f * p.height, display::kWhite);
    TextLeft(p, b.dme, kTextSize, x, 0.1f * p.height, display::kWhite);
  }
}

void DisplayAdfLabels(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  for (int side : {1, 2}) {
    if (!AdfSelected(in, side)) continue;
    const auto station = AdfStation(p, side);
    const auto label = AdfLabelOf(in, side, Ptr(station));
    if (!label) continue;
    const float x = (side == 1 ? 0.106f : 0.781f) * p.width;
    TextLeft(p, label->label, kTextSize, x, 0.16f * p.height, display::kWhite);
    TextLeft(p, label->ident, kTextSize, x, 0.13f * p.height, display::kWhite);
  }
}

// The centred APP page draws its ADF pointers over the aircraft, after the others; the
// centred VOR page has only its ADF pointers.
void DrawCentredBearingPointers(Page& p) { CentredPointers(p, true, p.s.pageMode != 6); }
void DrawCentredAdfPointers(Page& p) { CentredPointers(p, false, true); }
void DrawCourseAndBearingLines(Page& p) { ExpandedPointers(p, true, false); }
void DrawExpandedAdfPointers(Page& p) { ExpandedPointers(p, false, true); }

void DrawVorDeviation(Page& p, bool centred) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const int receiver = UpperVorReceiver(in);
  if (receiver < 0) return;
  const double fps = p.f.framesPerSecond;
  RadioFilters& f = p.s.radio;
  f.coursePointer = StepCoursePointer(f.coursePointer, VorCoursePointerTarget(in), fps);
  const double radial = in.nav[std::size_t(receiver - 1)].radial;
  f.vorDeviation = StepVorDeviation(f.vorDeviation, VorDeviationTarget(in.course, radial), fps, centred);
  CoursePointer(p, centred, f.coursePointer,
                DeviationBarDots(f.vorDeviation, centred ? kCentredVorLimit : kExpandedVorLimit));
}

void DrawIlsDeviation(Page& p, bool centred) {
  const RadioInputs in = ReadRadioInputs(p.side);
  // The centred APP page shows the receiver whose localizer is valid, selected or not.
  int receiver = IlsDeviationReceiver(in);
  if (receiver == 0 && centred) receiver = std::max(0, UpperIlsReceiver(in));
  const double fps = p.f.framesPerSecond;
  RadioFilters& f = p.s.radio;
  if (receiver != 0) {
    const NavReceiver& r = in.nav[std::size_t(receiver - 1)];
    f.coursePointer = StepCoursePointer(f.coursePointer, IlsCoursePointerTarget(in, r), fps);
    f.localizer = StepLocalizer(f.localizer, LocalizerTarget(r), fps);
    // The filtered value is the needle's negative: the course lies left when it is positive.
    CoursePointer(p, centred, f.coursePointer, DeviationBarDots(-f.localizer, kLocalizerLimit));
  }
  const int gs = GlideslopeReceiver(in);
  if (gs == 0) return;
  double& deviation = gs == 1 ? f.glideslope1 : f.glideslope2;
  deviation = StepGlideslope(deviation, in.nav[std::size_t(gs - 1)].glideslopeDeviation);
  GlideslopeScale(p, centred ? 0.306f : 0.206f, deviation);
}

// The course lines' station marks come last on their pages; their places are noted first,
// so that no text the page lays before them lands under them.
void ReserveCourseLineMarks(Page& p) {
  const int mode = p.s.pageMode;
  const int pageKind = mode == 7 ? 1 : mode == 5 ? 2 : mode <= 1 && mode >= 0 ? 3 : 0;
  if (pageKind == 0) return;
  const RadioInputs in = ReadRadioInputs(p.side);
  const CourseLinePage& at = pageKind == 1 ? kPlanLines : pageKind == 2 ? kCentredLines : kExpandedLines;
  const auto from = CourseLineReference(pageKind);
  if (!from) return;
  for (int receiver : {1, 2}) {
    if (!HasCourseLine(in, receiver)) continue;
    const auto station = ReceiverStation(in, receiver);
    if (!station) continue;
    const PagePoint m = StationPlace(p, in, station->record, at, *from);
    const Clip clip = ClipOf(p, at);
    // The line as last frame's filtered course lays it, within the page's part.
    if (CourseLineCourse(in, station->record, p.settings.showLocCentre)) {
      const double obs = p.s.radio.obs[std::size_t(receiver - 1)];
      const double heading = Wrap360(in.heading);
      const float a = Radians(at.northUp ? Wrap360(obs + in.magneticVariation) : Wrap360(obs - heading));
      const float half = cells::kCourseLineHalf * p.height, ux = std::sin(a) * half, uy = std::cos(a) * half;
      float t0 = 0, t1 = 0;
      if (ClipSegment(clip, m.x, m.y, ux, uy, t0, t1))
        TakeLine(p, m.x + ux * t0, m.y + uy * t0, m.x + ux * t1, m.y + uy * t1, 2);
    }
    if (!clip.Inside(m.x, m.y)) continue;
    // Its ink only: the name stands close about it.
    const float hw = kMarkSize * kMarkInk / 2 * p.width, hh = kMarkSize * kMarkInk / 2 * p.height;
    TakeBox(p, {m.x - hw, m.y - hh, m.x + hw, m.y + hh, true});
  }
}

void DisplayCourseLines(Page& p, int pageKind) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const CourseLinePage& at = pageKind == 1 ? kPlanLines : pageKind == 2 ? kCentredLines : kExpandedLines;
  const auto from = CourseLineReference(pageKind);
  for (int receiver : {1, 2}) {
    int& tuned = p.s.tunedStations[std::size_t(receiver - 1)];
    tuned = -1;
    if (!HasCourseLine(in, receiver)) continue;
    const auto station = ReceiverStation(in, receiver);
    if (!station) continue;
    tuned = station->index;
    if (from) CourseLine(p, in, receiver, station->record, at, *from);
  }
}

}  // namespace navigation::page
