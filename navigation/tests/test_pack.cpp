// The stand-in texture pack.
#include "navigation/tests/test_pack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "navigation/parts.h"
#include "navigation/texture_set.h"
#include "navigation/traffic.h"
#include "testkit/pack.h"

namespace navigation::testpack {

namespace {

using testkit::pack::Entry;
using testkit::pack::kClear;
using testkit::pack::kWhole;
using testkit::pack::Painter;
using testkit::pack::Solid;

// Paints a compass card. A point within 0.02 of (0.5, 0.5 - kNorthDot) takes the north colour, and
// this check comes first, so the dot wins where it overlaps the ring. Otherwise a point takes
// kRing when its distance from the centre is within 0.006 of kRingRadius, and is clear elsewhere.
// For example, (0.5, 0.04) is the dot, and (0.977, 0.5) lies at 0.477 from the centre, so it is
// ring.
Painter Card(gfx::Rgba8 north) {
  return [north](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    if (std::hypot(u - 0.5f, v - (0.5f - kNorthDot)) < 0.02f) return north;
    return std::fabs(r - kRingRadius) < 0.006f ? kRing : kClear;
  };
}

// A line down the middle from the centre up to the head, a little short of both.
Painter CoursePointer() {
  // The band is 0.08 of the texture wide. It spans v from 0.08 to 0.42, which stops short of both
  // the top edge and the centre at v 0.5.
  return
      [](float u, float v) { return std::fabs(u - 0.5f) < 0.04f && v > 0.08f && v < 0.42f ? kCoursePointer : kClear; };
}

// Half-open on the right and bottom edges, so two cells that share an edge never both claim the
// points along it.
bool In(const cells::Cell& c, float u, float v) { return u >= c.u && u < c.u + c.w && v >= c.v && v < c.v + c.h; }

// The painter owns its list. Cells are tried in list order, so where cells overlap the earlier
// colour wins, and a point outside every cell is clear.
Painter Cells(std::vector<std::pair<cells::Cell, gfx::Rgba8>> painted) {
  return [painted = std::move(painted)](float u, float v) {
    for (const auto& [cell, colour] : painted)
      if (In(cell, u, v)) return colour;
    return kClear;
  };
}

// The middle fifth of a bearing pointer's cell along its painted length: from its tip,
// a little outside the radius it is drawn at, to the inner end of its lines.
cells::Cell Stripe(const cells::Cell& c) {
  // Fractions of the cell's height, measured from its middle: the tip end lies kPointerOuter above
  // it and the inner end kPointerInner below it, both scaled by the pointer quad's height.
  const float top = 0.5f - cells::kPointerOuter / cells::kPointerQuad.h;
  const float bottom = 0.5f + cells::kPointerInner / cells::kPointerQuad.h;
  // The stripe starts at 0.4 of the cell's width and is 0.2 wide. For a cell at u 0.3 that is 0.1
  // wide, it runs from 0.34 to 0.36.
  return {c.u + 0.4f * c.w, c.v + top * c.h, 0.2f * c.w, (bottom - top) * c.h};
}

// Asks at resolution-advisory level, so TrafficTrendCell fills the cell without needing
// showAltDelta. For a trend that is neither climbing nor descending, the cell stays all zero.
cells::Cell TrendCell(int trend) {
  cells::Cell c{};
  TrafficTrendCell(kResolutionAdvisory, trend, false, c);
  return c;
}

// Every texture the program looks up, in its table's order; those the pages do not paint
// with anything a test looks for are left clear.
std::vector<Entry> Entries() {
  // Entries are matched by name below, so their order here does not matter. A name not in
  // kTextureNames would never be written.
  const std::vector<Entry> painted = {
      {"PFDCompass", {kExpandedX, kExpandedY, kExpandedSize, kExpandedSize}, 256, 256, Card(kExpandedNorth)},
      {"NDBezel", kWhole, 100, 100, testkit::pack::Frame(kBezel, 0.02f)},
      {"BlackBezel", kWhole, 100, 100, testkit::pack::Frame(kBlackBezel, 0.02f)},
      {"Stencil", {0.5f, 0.5f, kStencilSize, kStencilSize}, 64, 64, Solid({255, 255, 255, 255})},
      {"Parts", kWhole, 256, 256,
       Cells({{cells::kHeadingMarker, kMarker},
              {cells::kHeadingLine, kMarkerLine},
              {cells::kAircraft, testpack::kAircraft},
              {cells::kAircraftCentred, testpack::kAircraft},
              {cells::kLubber, testpack::kLubber},
              {cells::kNorthMark, testpack::kNorthMark},
              {TrafficSymbolCell(kOtherTraffic), testpack::kOtherSymbol},
              {TrafficSymbolCell(kProximateTraffic), testpack::kProximateSymbol},
              {TrafficSymbolCell(kTrafficAdvisory), testpack::kAdvisorySymbol},
              {TrafficSymbolCell(kResolutionAdvisory), testpack::kResolutionSymbol},
              {TrendCell(kTrendClimbing), testpack::kTrendUp},
              {TrendCell(kTrendDescending), testpack::kTrendDown},
              {cells::kCourseLine, testpack::kCourseLine},
              {Stripe(cells::kPointer1Head), testpack::kPointer1Head},
              {Stripe(cells::kPointer1Tail), testpack::kPointer1Tail},
              {Stripe(cells::kPointer2Head), testpack::kPointer2Head},
              {Stripe(cells::kPointer2Tail), testpack::kPointer2Tail},
              {cells::kGlideslopeDot, testpack::kGlideslopeDot},
              {cells::kGlideslopeBar, testpack::kGlideslopeBar},
              {cells::kGlideslopePointer, testpack::kGlideslopePointer}})},
      {"PartsHalf", kWhole, 256, 256,
       Cells({{cells::kStation, testpack::kStation},
              {cells::kVortac, testpack::kVortac},
              {cells::kNdb, testpack::kNdb},
              {cells::kDme, testpack::kDme},
              {cells::kWaypoint, testpack::kWaypoint},
              {cells::kRunway, testpack::kRunway},
              {cells::kTunedStation, testpack::kTunedStation}})},
      {"NDVor", kNdVorPlace, 64, 256, CoursePointer()},
      {"CenteredVOR", kCentredVorPlace, 64, 256, CoursePointer()},
      {"VorMark", {0.515f, 0.243f, 0.012f, 0.22f}, 8, 8, Solid(kDeviationBar)},
      {"FullCompass", kWhole, 256, 256, Card(kFullNorth)},
      {"FullMapCompass", kWhole, 256, 256, Card(kFullMapNorth)},
  };
  std::vector<Entry> e;
  // Output follows kTextureNames order. Here 11 of the 16 names are painted, and the other 5
  // (NavAid, CompassMask, PlanPlane, StbyBorder, StbyCompass) become 64 x 64 clear textures over
  // the whole window.
  for (const TextureName& n : kTextureNames) {
    const auto it = std::find_if(painted.begin(), painted.end(), [&](const Entry& p) { return p.name == n.name; });
    e.push_back(it != painted.end() ? *it : Entry{n.name, kWhole, 64, 64, Solid(kClear)});
  }
  // The font atlases are appended after the textures, so the textures keep the table's order.
  testkit::pack::AddFonts(e, 64, {0.5f, 0.5f, 0.1f, 0.1f});
  return e;
}

}  // namespace

// Builds the entries afresh on each call and passes `leaveOut` through, so a test can write a pack
// that is missing one texture.
bool WritePack(const std::string& path, std::string_view leaveOut) {
  return testkit::pack::Write(path, Entries(), leaveOut);
}

}  // namespace navigation::testpack
