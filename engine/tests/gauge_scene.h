// A headless engine display for the gauge tests: a window of the given size with a pack
// read into its context, the catalogue ready, a frame state over the built-in B738 profile,
// and ways to read the drawn pixels back (y up, as the pages place things).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/eicas.h"
#include "engine/tests/test_pack.h"
#include "testkit/pack.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace engine::testscene {

namespace gfx = platform::gfx;

inline constexpr gfx::Rgba8 kWhiteText{255, 255, 255, 255};
inline constexpr gfx::Rgba8 kGreenText{0, 230, 0, 255};
inline constexpr gfx::Rgba8 kMagentaText{255, 0, 255, 255};
inline constexpr gfx::Rgba8 kRedText{255, 0, 0, 255};
inline constexpr gfx::Rgba8 kYellowText{255, 230, 0, 255};
inline constexpr gfx::Rgba8 kCyanText{0, 230, 230, 255};

inline bool Near(gfx::Rgba8 a, gfx::Rgba8 b) {
  return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// The built-in B738 profile's flap detents.
struct Detent {
  const char* label;
  double position;
};
inline constexpr Detent kB738Detents[] = {{"0", 0},      {"1", 0.025},  {"2", 0.05},  {"5", 0.125}, {"10", 0.25},
                                          {"15", 0.375}, {"25", 0.625}, {"30", 0.75}, {"40", 1.0}};

inline common::AircraftProfile Profile(int id, const char* model, const std::vector<Detent>& detents) {
  common::AircraftProfile p{};
  p.ProfileId = id;
  p.FlapCount = int(detents.size());
  for (std::size_t i = 0; i < detents.size() && i < std::size_t(common::MAX_FLAPS); ++i) {
    p.Flaps[i].Position = detents[i].position;
    std::strncpy(p.Flaps[i].Label, detents[i].label, sizeof p.Flaps[i].Label - 1);
  }
  std::strncpy(p.ModelName, model, sizeof p.ModelName - 1);
  return p;
}

inline common::AircraftProfile B738() {
  return Profile(101, "B738", std::vector<Detent>(std::begin(kB738Detents), std::end(kB738Detents)));
}

using PackWriter = std::function<bool(const std::string&)>;

struct Scene {
  testkit::ScratchDir dir;
  display::WindowRecord w;
  EicasState s;
  float width, height;

  explicit Scene(int width = 650, int height = 650, const PackWriter& writePack = {})
      : width(float(width)), height(float(height)) {
    common::OpenLog("Gaugewall.log");
    common::InitDB();
    display::InitWindowRecord(w, width, height);
    EXPECT_EQ(display::InitDirect3D(w), 0);
    const std::string pack = dir / "gaugewall.dat";
    EXPECT_TRUE(writePack ? writePack(pack) : testpack::WritePack(pack));
    EXPECT_TRUE(display::ReadResFile(w.contextIndex, w, pack, display::kMaxTextures));
    display::InitFonts();
    s.rec = &w;
    s.context = w.contextIndex;
    s.framesPerSecond = 0;  // every smoothing reaches its target's first step at once
    s.profile = B738();
    s.model = "B738";
    Put(common::VarEngineCount, 2);
  }

  static void Put(int var, double v) { testkit::Put(var, v); }
  static void Put(int var, int v) { testkit::Put(var, v); }

  // Starts a frame: cleared, blending on.
  void Clear() const {
    display::ClearTarget(s.context);
    display::BindTargetNoDepth(s.context);
    display::SelectBlendState(s.context, 1);
  }
  const gfx::Target& Target() const { return display::GetDisplayContext(s.context).device.target; }

  gfx::Rgba8 At(float x, float y) const {
    return gfx::PixelAt(Target(), int(std::lround(x)), int(std::lround(height - y)));
  }
  // Whether a pixel within `r` pixels of (x, y) has the colour.
  bool Around(float x, float y, gfx::Rgba8 colour, int r = 3) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (Near(At(x + float(dx), y + float(dy)), colour)) return true;
    return false;
  }
  // The pixels of a colour, (x, y) with y up.
  std::vector<std::pair<float, float>> Pixels(gfx::Rgba8 colour) const {
    std::vector<std::pair<float, float>> out;
    const gfx::Target& t = Target();
    for (int row = 0; row < t.height; ++row)
      for (int col = 0; col < t.width; ++col)
        if (Near(gfx::PixelAt(t, col, row), colour)) out.emplace_back(float(col), height - float(row));
    return out;
  }
  // The highest pixel of a colour in column x, y up; -1 when there is none.
  float TopIn(float x, gfx::Rgba8 colour) const {
    const gfx::Target& t = Target();
    for (int row = 0; row < t.height; ++row)
      if (Near(gfx::PixelAt(t, int(std::lround(x)), row), colour)) return height - float(row);
    return -1;
  }
  // Writes the frame when ENGINE_PNG_DIR names a folder (for looking at the layout).
  void Save(const std::string& name) const {
    const char* folder = std::getenv("ENGINE_PNG_DIR");
    if (!folder || !*folder) return;
    gfx::Target opaque = Target();
    for (std::uint32_t& p : opaque.pixels) p |= 0xFF000000u;
    gfx::WritePng(opaque, std::string(folder) + "/" + name + ".png");
  }
};

}  // namespace engine::testscene
