// The stand-in texture pack.
#include "pfd/tests/test_pack.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace pfd::testpack {

namespace gfx = platform::gfx;

namespace {

using Painter = std::function<gfx::Rgba8(float u, float v)>;  // texture coordinates, v down

struct Entry {
  std::string name;
  std::array<float, 4> place;  // translate x, y, size x, y
  int width, height;
  Painter paint;
};

constexpr gfx::Rgba8 kClear{0, 0, 0, 0};
constexpr gfx::Rgba8 kWhite{255, 255, 255, 255};

Painter Solid(gfx::Rgba8 c) {
  return [c](float, float) { return c; };
}

// Sky over ground, split at the middle.
gfx::Rgba8 Horizon(float, float v) { return v < 0.5f ? kSky : kGround; }

// White bars on nothing: the ladder adds its colour where the horizon left alpha.
gfx::Rgba8 Ladder(float u, float v) {
  const bool bar = u > 0.3f && u < 0.7f && int(v * 64) % 16 == 0 && int(v * 64) != 32;
  return bar ? kWhite : kClear;
}

// The aircraft symbol's rectangle solid, the status highlight's rectangle an outline.
gfx::Rgba8 AircraftSymbol(float u, float v) {
  if (u >= 0.21f && u <= 0.79f && v >= 0.43f && v <= 0.59f) return kWhite;
  const bool inBox = u >= 0.33f && u <= 0.67f && v >= 0.69f && v <= 0.92f;
  const bool edge = u < 0.35f || u > 0.65f || v < 0.71f || v > 0.9f;
  return inBox && edge ? kWhite : kClear;
}

// The altitude drum as a ramp: its red is the texture row (0 at the top of 256), so the
// colour at a point of the box tells how far the drum has rolled.
gfx::Rgba8 DrumRamp(float, float v) { return {std::uint8_t(v * 256.0f), 0, 0, 255}; }

gfx::Rgba8 Frame(float u, float v) {
  return u < 0.02f || u > 0.98f || v < 0.02f || v > 0.98f ? gfx::Rgba8{90, 90, 90, 255} : kClear;
}

std::vector<Entry> Entries() {
  const gfx::Rgba8 grey{70, 70, 70, 255};
  std::vector<Entry> e = {
      {"Horizon", {0.45f, 0.51f, 1.0f, 1.4f}, 32, 256, Horizon},
      {"HorizonText", {0.45f, 0.51f, 0.3f, 0.6f}, 64, 64, Ladder},
      {"HorizonStencil", {0.465f, 0.51f, 0.42f, 0.5f}, 4, 4, Solid(kClear)},
      {"EFISBezel", {0.5f, 0.5f, 1.0f, 1.0f}, 100, 100, Frame},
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
  const std::array<std::pair<const char*, gfx::Rgba8>, 6> colours = {{{"White", kWhite},
                                                                      {"Green", {0, 230, 0, 255}},
                                                                      {"Magenta", {255, 0, 255, 255}},
                                                                      {"Red", {255, 0, 0, 255}},
                                                                      {"Yellow", {255, 230, 0, 255}},
                                                                      {"Cyan", {0, 230, 230, 255}}}};
  for (const auto& [colour, rgba] : colours)
    for (const char* size : {"Small", "Medium", "Large"})
      e.push_back({std::string("Font") + colour + size, {0.5f, 0.5f, 0.1f, 0.1f}, 4, 4, Solid(rgba)});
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

bool WritePack(const std::string& path, std::string_view leaveOut) {
  std::ofstream pack(path, std::ios::binary | std::ios::trunc);
  if (!pack) return false;
  std::vector<char> png;
  for (const Entry& e : Entries()) {
    if (e.name == leaveOut) continue;
    if (!EncodePng(e, path + ".part.png", png)) return false;
    Raw(pack, std::uint32_t(e.name.size() + 1));
    pack.write(e.name.c_str(), std::streamsize(e.name.size() + 1));
    Raw(pack, e.place);
    Raw(pack, std::uint32_t(png.size()));
    pack.write(png.data(), std::streamsize(png.size()));
  }
  return bool(pack.flush());
}

}  // namespace pfd::testpack
