// The navigation display's pages drawn headless with the stand-in pack, for the page
// tests: a captain's display over a simulator, its frames rendered and read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/pages.h"
#include "navigation/proximity.h"
#include "navigation/tests/nav_fill.h"
#include "navigation/tests/test_pack.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace navigation::ndscene {

using testkit::Put;

namespace gfx = platform::gfx;
using testfill::LatLon;
inline constexpr double kDegree = 3.14159265358979 / 180;
inline constexpr LatLon kAircraft{39.0, -104.7};

inline bool Near(gfx::Rgba8 a, gfx::Rgba8 b) {
  return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// A captain's display of the given size, powered, linked, over a simulator at kAircraft
// heading north; the stand-in pack read; nothing in the lists.
struct Scene {
  testkit::ScratchDir dir;
  display::WindowRecord w;
  NavTextures t;
  PageState s;
  LocalMode mode;
  NdSettings settings;
  PageFrame f;
  const Side& side = kCaptain;
  float width, height;

  explicit Scene(int width = 600, int height = 600) : width(float(width)), height(float(height)) {
    common::OpenLog("Mapscope.log");
    common::InitDB();
    RegisterListLocks();
    testfill::Clear();
    display::InitWindowRecord(w, width, height);
    EXPECT_EQ(display::InitDirect3D(w), 0);
    const std::string pack = dir / "mapscope.dat";
    EXPECT_TRUE(testpack::WritePack(pack));
    EXPECT_TRUE(display::ReadResFile(0, w, pack, display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(t), 0);
    display::InitFonts();
    InitArcTables(s);
    using namespace common;
    for (int var : {VarBatteryMaster, VarAvionicsMaster, VarInterfaceConnected, VarSimConnected}) Put(var, 1);
    for (int var : {side.showAirports, side.showStations, side.showWaypoints}) Put(var, 0);
    Put(VarLatitude, kAircraft.latitude);
    Put(VarLongitude, kAircraft.longitude);
    Put(VarNdOptionBits, 0);
    Put(side.rangeVar, 3);  // 40 NM
    f.linkConnected = true;
    f.wallSecond = 1000;
  }

  const gfx::Target& Frame(int pageMode) {
    Put(side.modeVar, pageMode);
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    RenderNavNormal(w, s, mode, side, settings, t, f);
    return display::GetDisplayContext(0).device.target;
  }

  // The pixel at (x, y) pixels, y up.
  gfx::Rgba8 At(float x, float y) const {
    const gfx::Target& target = display::GetDisplayContext(0).device.target;
    return gfx::PixelAt(target, int(std::lround(x)), int(std::lround(height - y)));
  }
  // Whether a pixel within `r` of (x, y) has the colour.
  bool Around(float x, float y, gfx::Rgba8 colour, int r = 2) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const float px = x + float(dx), py = y + float(dy);
        if (px < 0 || py < 1 || px >= width || py > height) continue;
        if (Near(At(px, py), colour)) return true;
      }
    return false;
  }
  // Centre of the pixels of a colour, y up; false when there are none.
  bool Centroid(gfx::Rgba8 colour, float& x, float& y) const {
    const gfx::Target& target = display::GetDisplayContext(0).device.target;
    double sx = 0, sy = 0;
    long n = 0;
    for (int row = 0; row < target.height; ++row)
      for (int col = 0; col < target.width; ++col)
        if (Near(gfx::PixelAt(target, col, row), colour)) sx += col, sy += height - row, ++n;
    if (n == 0) return false;
    x = float(sx / double(n));
    y = float(sy / double(n));
    return true;
  }
  bool Black() const {
    for (std::uint32_t p : display::GetDisplayContext(0).device.target.pixels)
      if ((p & 0xFFFFFFu) != 0) return false;
    return true;
  }
  // Writes the frame when ND_PNG_DIR names a folder (for looking at the layout).
  void Save(const std::string& name) const {
    const char* folder = std::getenv("ND_PNG_DIR");
    if (!folder || !*folder) return;
    gfx::Target opaque = display::GetDisplayContext(0).device.target;  // as the window shows it
    for (std::uint32_t& p : opaque.pixels) p |= 0xFF000000u;
    gfx::WritePng(opaque, std::string(folder) + "/" + name + ".png");
  }
};

}  // namespace navigation::ndscene
