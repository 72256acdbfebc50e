// The stand-in texture pack.
#include "engine/tests/test_pack.h"

#include <utility>
#include <vector>

#include "engine/parts.h"
#include "engine/textures.h"
#include "testkit/pack.h"

namespace engine::testpack {

namespace {

using testkit::pack::Entry;
using testkit::pack::kClear;
using testkit::pack::kWhole;
using testkit::pack::Painter;

// The parts in drawing order of precedence: where two share pixels the first listed wins.
Painter Parts(std::vector<std::pair<parts::Rect, gfx::Rgba8>> painted) {
  // The painter keeps its own copy of the list and is asked once per texel. A part covers [r.u,
  // r.u + r.w) by [r.v, r.v + r.h), half-open, so two parts that only touch never both claim a
  // texel.
  return [painted = std::move(painted)](float u, float v) {
    for (const auto& [r, colour] : painted)
      if (u >= r.u && u < r.u + r.w && v >= r.v && v < r.v + r.h) return colour;
    // Texels outside every listed part come out clear.
    return kClear;
  };
}

std::vector<Entry> Entries() {
  // Listed in the same order as kTextureNames. The two parts textures are 256 x 256, the bezel 100
  // x 100, and the two test textures 16 x 16 of clear.
  std::vector<Entry> e = {
      {"EICASParts", kWhole, 256, 256,
       Parts({{parts::DialNeedle, kNeedle},
              {parts::ArcPiece, kArc},
              {parts::FlapsBar, kArc},
              {parts::DialFace, kFace},
              {parts::ReadoutBox, kReadoutBox},
              {parts::N1Mark, kMark},
              {parts::EgtMarkA, kMark},
              {parts::EgtMarkB, kMark},
              {parts::FlapsScale, kFlapsScale},
              {parts::FlapsCover, kFlapsCover},
              {parts::LeverMarkOnDetent, kLeverOnDetent},
              {parts::LeverMarkBetween, kLeverBetween},
              {parts::GearFrame, kGearFrame},
              {parts::GearMovingLamp, kGearLamp},
              {parts::FuelTotalBack, kFuelTotal},
              {parts::FuelNeedle, kFuelNeedle},
              {parts::FuelLowMark, kFuelMark},
              {parts::FuelPanel, kFuelPanel},
              {parts::LowOilLamp, kOilLamp},
              {parts::IndicatorLamp, kIndicatorLamp}})},
      {"EICASPartsAlt", kWhole, 256, 256, Parts({{parts::FuelPanel, kFuelPanelAlt}})},
      {"EICASBezel", kWhole, 100, 100, testkit::pack::Frame(kBezel, 0.02f)},
      {"test1", kWhole, 16, 16, testkit::pack::Solid(kClear)},
      {"test2", kWhole, 16, 16, testkit::pack::Solid(kClear)},
  };
  // The fonts go into the same entry list after the five textures.
  testkit::pack::AddFonts(e, 64, {0.5f, 0.5f, 0.1f, 0.1f});
  return e;
}

}  // namespace

bool WritePack(const std::string& path, std::string_view leaveOut) {
  // The entries are rebuilt on each call, and the result is whatever the pack writer reports.
  return testkit::pack::Write(path, Entries(), leaveOut);
}

}  // namespace engine::testpack
