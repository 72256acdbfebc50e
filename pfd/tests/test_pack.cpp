// The stand-in texture pack.
#include "pfd/tests/test_pack.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "testkit/pack.h"

namespace pfd::testpack {

namespace gfx = platform::gfx;

namespace {

using testkit::pack::Entry;
using testkit::pack::kClear;
using testkit::pack::Painter;
using testkit::pack::Solid;

constexpr gfx::Rgba8 kWhite{255, 255, 255, 255};

// Sky over ground, split at the middle.
gfx::Rgba8 Horizon(float, float v) { return v < 0.5f ? kSky : kGround; }

// White bars on nothing: the ladder adds its colour where the horizon left alpha.
gfx::Rgba8 Ladder(float u, float v) {
  // Bars fall where int(v * 64) is a multiple of 16, leaving 0, 16 and 48. Row 32 is skipped
  // because v = 0.5 is where Horizon splits sky from ground. For example, v = 0.26 gives
  // int(16.64) = 16, so it draws a bar, while v = 0.5 gives 32 and no bar.
  const bool bar = u > 0.3f && u < 0.7f && int(v * 64) % 16 == 0 && int(v * 64) != 32;
  return bar ? kWhite : kClear;
}

// The aircraft symbol's rectangle solid, the status highlight's rectangle an outline.
gfx::Rgba8 AircraftSymbol(float u, float v) {
  // The solid bar is tested first. It ends at v = 0.59 and the outline box starts at 0.69, so the
  // two shapes never overlap.
  if (u >= 0.21f && u <= 0.79f && v >= 0.43f && v <= 0.59f) return kWhite;
  const bool inBox = u >= 0.33f && u <= 0.67f && v >= 0.69f && v <= 0.92f;
  // The edge is the box minus an inner box inset by 0.02 on each side. For example, (0.34, 0.8) is
  // inside the box and has u < 0.35, so it is white; (0.5, 0.8) is inside the box but not on the
  // edge, so it is clear.
  const bool edge = u < 0.35f || u > 0.65f || v < 0.71f || v > 0.9f;
  return inBox && edge ? kWhite : kClear;
}

// The altitude drum as a ramp: its red is the texture row (0 at the top of 256), so the
// colour at a point of the box tells how far the drum has rolled.
gfx::Rgba8 DrumRamp(float, float v) { return {std::uint8_t(v * 256.0f), 0, 0, 255}; }

// Each entry is a name, a placement of centre x, centre y, width and height as window fractions
// (AltBoxNumbers matches kDrumY and kDrumHeight), a texel width and height, and the painter that
// fills it. The 31 names and their order match kTextureNames.
std::vector<Entry> Entries() {
  const gfx::Rgba8 grey{70, 70, 70, 255};
  // Every stencil and black-box entry is painted kClear. PFDParts and PFDPartsHalf are painted
  // kParts, so a test can find those parts by colour in a frame.
  std::vector<Entry> e = {
      {"Horizon", {0.45f, 0.51f, 1.0f, 1.4f}, 32, 256, Horizon},
      {"HorizonText", {0.45f, 0.51f, 0.3f, 0.6f}, 64, 64, Ladder},
      {"HorizonStencil", {0.465f, 0.51f, 0.42f, 0.5f}, 4, 4, Solid(kClear)},
      {"EFISBezel", {0.5f, 0.5f, 1.0f, 1.0f}, 100, 100, testkit::pack::Frame({90, 90, 90, 255}, 0.02f)},
      {"HorizonCorners", {0.465f, 0.51f, 0.42f, 0.5f}, 4, 4, Solid(kClear)},
      {"PFDCompass", {0.47f, 0.12f, 0.6f, 0.2f}, 4, 4, Solid(grey)},
      {"PFDCompassA", {0.47f, 0.12f, 0.6f, 0.6f}, 4, 4, Solid(grey)},
      {"PFDCompassB", {0.47f, 0.12f, 0.6f, 0.6f}, 4, 4, Solid(grey)},
      {"HorizRef", {0.465f, 0.51f, 0.12f, 0.03f}, 100, 100, AircraftSymbol},
      {"SpeedTape", {0.15f, 0.52f, 0.1f, 1.2f}, 4, 4, Solid(grey)},
      {"SpeedStencil", {0.15f, 0.52f, 0.12f, 0.68f}, 4, 4, Solid(kClear)},
      {"SpeedBox", {0.13f, 0.51f, 0.1f, 0.06f}, 4, 4, Solid(grey)},
      {"SpeedNumbers", {0.15f, 0.51f, 0.03f, 0.5f}, 4, 4, Solid(grey)},
      {"AltitudeTape", {0.8f, 0.52f, 0.1f, 1.2f}, 4, 4, Solid(grey)},
      {"AltitudeBox", {0.8f, 0.51f, 0.1f, 0.06f}, 4, 4, Solid(grey)},
      {"SpeedBoxStencil", {0.13f, 0.51f, 0.1f, 0.06f}, 4, 4, Solid(kClear)},
      {"AltitudeTapeStencil", {0.8f, 0.52f, 0.12f, 0.68f}, 4, 4, Solid(kClear)},
      {"AltBoxNumbers", {0.83f, 0.51f, 0.03f, 0.5f}, 4, 256, DrumRamp},
      {"AltitudeBoxStencil", {0.8f, 0.51f, 0.1f, 0.06f}, 4, 4, Solid(kClear)},
      {"CompassStencil", {0.47f, 0.12f, 0.6f, 0.2f}, 4, 4, Solid(kClear)},
      {"PFDParts", {0.5f, 0.5f, 0.2f, 0.2f}, 16, 16, Solid(kParts)},
      {"VSIStencil", {0.93f, 0.51f, 0.06f, 0.45f}, 4, 4, Solid(kClear)},
      {"BankScale", {0.465f, 0.7f, 0.3f, 0.1f}, 4, 4, Solid(kClear)},
      {"BankBack", {0.465f, 0.7f, 0.3f, 0.1f}, 4, 4, Solid(kClear)},
      {"BlackBox3", {0.8f, 0.9f, 0.1f, 0.05f}, 4, 4, Solid(kClear)},
      {"BlackBox4", {0.8f, 0.12f, 0.1f, 0.05f}, 4, 4, Solid(kClear)},
      {"VsiAndAnnun", {0.93f, 0.51f, 0.09f, 0.45f}, 4, 4, Solid(grey)},
      {"BlackSpeedTop", {0.15f, 0.88f, 0.12f, 0.04f}, 4, 4, Solid(kClear)},
      {"BlackSpeedBottom", {0.15f, 0.16f, 0.12f, 0.04f}, 4, 4, Solid(kClear)},
      {"PFDPartsHalf", {0.5f, 0.5f, 0.2f, 0.2f}, 4, 4, Solid(kParts)},
      {"VsiAndAnnunHalf", {0.93f, 0.51f, 0.09f, 0.45f}, 4, 4, Solid(grey)},
  };
  testkit::pack::AddFonts(e, 4, {0.5f, 0.5f, 0.1f, 0.1f});
  return e;
}

}  // namespace

// The entries are rebuilt on each call. Leaving one name out lets a test check that
// InitTextureIndexes reports that name's missingCode.
bool WritePack(const std::string& path, std::string_view leaveOut) {
  return testkit::pack::Write(path, Entries(), leaveOut);
}

common::AircraftProfile B738() {
  // Value-initialised, so every field not set below, including the Flaps slots past index 8,
  // starts at zero.
  common::AircraftProfile p{};
  p.ProfileId = 101;
  p.V1 = 140;
  p.V2 = 155;
  p.Vr = 148;
  p.Vfup = 245;
  p.Vref = 165;
  p.FlapsUpHigh = 400;
  p.FlapsUpLow = 140;
  p.FlapsDownHigh = 200;
  p.FlapsDownLow = 125;
  // Position runs from 0 for label "0" to 1 for label "40". Only detents 1, 5 and 15 carry a
  // nonzero speed limit here.
  const struct {
    const char* label;
    double position;
    int limit;
  } flaps[] = {{"0", 0, 0},        {"1", 0.025, 235}, {"2", 0.05, 0},  {"5", 0.125, 215}, {"10", 0.25, 0},
               {"15", 0.375, 195}, {"25", 0.625, 0},  {"30", 0.75, 0}, {"40", 1, 0}};
  // FlapCount and the loop bound must both equal the table's 9 rows.
  p.FlapCount = 9;
  for (int i = 0; i < 9; ++i) {
    p.Flaps[i].Position = flaps[i].position;
    p.Flaps[i].SpeedLimit = flaps[i].limit;
    // strncpy pads the rest of Label with NULs, but it leaves no terminator if a label fills the
    // whole field, so labels must stay shorter than Label.
    std::strncpy(p.Flaps[i].Label, flaps[i].label, sizeof p.Flaps[i].Label);
  }
  return p;
}

}  // namespace pfd::testpack
