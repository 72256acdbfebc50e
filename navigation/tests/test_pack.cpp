// The stand-in texture pack.
#include "navigation/tests/test_pack.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "navigation/parts.h"
#include "testkit/pack.h"

namespace navigation::testpack {

namespace {

using testkit::pack::Entry;
using testkit::pack::kClear;
using testkit::pack::kWhole;
using testkit::pack::Painter;
using testkit::pack::Solid;

Painter Card(gfx::Rgba8 north) {
  return [north](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    if (std::hypot(u - 0.5f, v - (0.5f - kNorthDot)) < 0.02f) return north;
    return std::fabs(r - kRingRadius) < 0.006f ? kRing : kClear;
  };
}

bool In(const cells::Cell& c, float u, float v) { return u >= c.u && u < c.u + c.w && v >= c.v && v < c.v + c.h; }

Painter Cells(std::vector<std::pair<cells::Cell, gfx::Rgba8>> painted) {
  return [painted = std::move(painted)](float u, float v) {
    for (const auto& [cell, colour] : painted)
      if (In(cell, u, v)) return colour;
    return kClear;
  };
}

std::vector<Entry> Entries() {
  const Painter frame = testkit::pack::Frame({90, 90, 90, 255}, 0.02f);
  std::vector<Entry> e = {
      {"PFDCompass", {kExpandedX, kExpandedY, kExpandedSize, kExpandedSize}, 256, 256, Card(kExpandedNorth)},
      {"NDBezel", kWhole, 100, 100, frame},
      {"NavAid", kWhole, 64, 64, Solid(kClear)},
      {"Stencil", kWhole, 64, 64, Solid({255, 255, 255, 255})},
      {"NDVor", kWhole, 64, 64, Solid(kClear)},
      {"VorMark", kWhole, 64, 64, Solid(kClear)},
      {"Parts", kWhole, 256, 256,
       Cells({{cells::kHeadingMarker, kMarker},
              {cells::kHeadingLine, kMarkerLine},
              {cells::kAircraft, testpack::kAircraft},
              {cells::kAircraftCentred, testpack::kAircraft},
              {cells::kLubber, testpack::kLubber},
              {cells::kNorthMark, testpack::kNorthMark}})},
      {"CompassMask", kWhole, 64, 64, Solid(kClear)},
      {"BlackBezel", kWhole, 100, 100, frame},
      {"PartsHalf", kWhole, 256, 256,
       Cells({{cells::kStation, testpack::kStation},
              {cells::kVortac, testpack::kVortac},
              {cells::kNdb, testpack::kNdb},
              {cells::kDme, testpack::kDme},
              {cells::kWaypoint, testpack::kWaypoint},
              {cells::kRunway, testpack::kRunway}})},
      {"FullCompass", kWhole, 256, 256, Card(kFullNorth)},
      {"CenteredVOR", kWhole, 64, 64, Solid(kClear)},
      {"FullMapCompass", kWhole, 256, 256, Card(kFullMapNorth)},
      {"PlanPlane", kWhole, 64, 64, Solid(kClear)},
      {"StbyBorder", kWhole, 64, 64, Solid(kClear)},
      {"StbyCompass", kWhole, 64, 64, Solid(kClear)},
  };
  testkit::pack::AddFonts(e, 64, {0.5f, 0.5f, 0.1f, 0.1f});
  return e;
}

}  // namespace

bool WritePack(const std::string& path) { return testkit::pack::Write(path, Entries()); }

}  // namespace navigation::testpack
