// The stand-in texture pack.
#include "navigation/tests/test_pack.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "navigation/parts.h"

namespace navigation::testpack {

namespace {

using Painter = std::function<gfx::Rgba8(float u, float v)>;  // texture coordinates, v down

struct Entry {
  std::string name;
  std::array<float, 4> place;  // translate x, y, size x, y
  int width, height;
  Painter paint;
};

constexpr gfx::Rgba8 kClear{0, 0, 0, 0};

Painter Solid(gfx::Rgba8 c) {
  return [c](float, float) { return c; };
}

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

gfx::Rgba8 Frame(float u, float v) {
  return u < 0.02f || u > 0.98f || v < 0.02f || v > 0.98f ? gfx::Rgba8{90, 90, 90, 255} : kClear;
}

std::vector<Entry> Entries() {
  const std::array<float, 4> whole{0.5f, 0.5f, 1.0f, 1.0f};
  std::vector<Entry> e = {
      {"PFDCompass", {kExpandedX, kExpandedY, kExpandedSize, kExpandedSize}, 256, 256, Card(kExpandedNorth)},
      {"NDBezel", whole, 100, 100, Frame},
      {"NavAid", whole, 64, 64, Solid(kClear)},
      {"Stencil", whole, 64, 64, Solid({255, 255, 255, 255})},
      {"NDVor", whole, 64, 64, Solid(kClear)},
      {"VorMark", whole, 64, 64, Solid(kClear)},
      {"Parts", whole, 256, 256,
       Cells({{cells::kHeadingMarker, kMarker},
              {cells::kHeadingLine, kMarkerLine},
              {cells::kAircraft, testpack::kAircraft},
              {cells::kAircraftCentred, testpack::kAircraft},
              {cells::kLubber, testpack::kLubber},
              {cells::kNorthMark, testpack::kNorthMark}})},
      {"CompassMask", whole, 64, 64, Solid(kClear)},
      {"BlackBezel", whole, 100, 100, Frame},
      {"PartsHalf", whole, 256, 256,
       Cells({{cells::kStation, testpack::kStation},
              {cells::kVortac, testpack::kVortac},
              {cells::kNdb, testpack::kNdb},
              {cells::kDme, testpack::kDme},
              {cells::kWaypoint, testpack::kWaypoint},
              {cells::kRunway, testpack::kRunway}})},
      {"FullCompass", whole, 256, 256, Card(kFullNorth)},
      {"CenteredVOR", whole, 64, 64, Solid(kClear)},
      {"FullMapCompass", whole, 256, 256, Card(kFullMapNorth)},
      {"PlanPlane", whole, 64, 64, Solid(kClear)},
      {"StbyBorder", whole, 64, 64, Solid(kClear)},
      {"StbyCompass", whole, 64, 64, Solid(kClear)},
  };
  const std::array<std::pair<const char*, gfx::Rgba8>, 6> colours = {{{"White", kWhiteText},
                                                                      {"Green", kGreenText},
                                                                      {"Magenta", kMagentaText},
                                                                      {"Red", {255, 0, 0, 255}},
                                                                      {"Yellow", kYellowText},
                                                                      {"Cyan", {0, 230, 230, 255}}}};
  for (const auto& [colour, rgba] : colours)
    for (const char* size : {"Small", "Medium", "Large"})
      e.push_back({std::string("Font") + colour + size, {0.5f, 0.5f, 0.1f, 0.1f}, 64, 64, Solid(rgba)});
  return e;
}

// The entry's image as PNG bytes (through a scratch file beside the pack).
bool EncodePng(const Entry& e, const std::string& scratch, std::vector<char>& out) {
  gfx::Target t{e.width, e.height, std::vector<std::uint32_t>(std::size_t(e.width) * std::size_t(e.height))};
  for (int row = 0; row < e.height; ++row)
    for (int x = 0; x < e.width; ++x)
      t.pixels[std::size_t(row) * std::size_t(e.width) + std::size_t(x)] =
          gfx::Pack(e.paint((float(x) + 0.5f) / float(e.width), (float(row) + 0.5f) / float(e.height)));
  if (!gfx::WritePng(t, scratch)) return false;
  std::ifstream in(scratch, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(scratch.c_str());
  return !out.empty();
}

template <typename T>
void Raw(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

bool WritePack(const std::string& path) {
  // Written beside its place and renamed into it: a reader finds no half-written pack.
  const std::string staged = path + ".tmp";
  {
    std::ofstream pack(staged, std::ios::binary | std::ios::trunc);
    if (!pack) return false;
    std::vector<char> png;
    for (const Entry& e : Entries()) {
      if (!EncodePng(e, path + ".part.png", png)) return false;
      Raw(pack, std::uint32_t(e.name.size() + 1));
      pack.write(e.name.c_str(), std::streamsize(e.name.size() + 1));
      Raw(pack, e.place);
      Raw(pack, std::uint32_t(png.size()));
      pack.write(png.data(), std::streamsize(png.size()));
    }
    if (!pack.flush()) return false;
  }
  return std::rename(staged.c_str(), path.c_str()) == 0;
}

}  // namespace navigation::testpack
