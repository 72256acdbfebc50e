// Writing stand-in texture packs for the displays' tests and benchmarks: a list of named
// textures, each painted pixel by pixel from a function of its texture coordinates, in the
// pack format the displays read.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/renderer.h"

namespace testkit::pack {

namespace gfx = platform::gfx;

using Painter = std::function<gfx::Rgba8(float u, float v)>;  // texture coordinates, v down

struct Entry {
  std::string name;
  std::array<float, 4> place;  // translate x, y, size x, y
  int width, height;
  Painter paint;
};

inline constexpr gfx::Rgba8 kClear{0, 0, 0, 0};
// Centred and the window's size.
inline constexpr std::array<float, 4> kWhole{0.5f, 0.5f, 1.0f, 1.0f};

Painter Solid(gfx::Rgba8 c);
// A frame of `edge`, `width` (a fraction of the side) wide, round `inside`.
Painter Frame(gfx::Rgba8 edge, float width, gfx::Rgba8 inside = kClear);

// The font atlases every display looks up ("Font" + colour + size), each `side` pixels
// square and solid in its colour, so text comes out as blocks of its colour.
inline constexpr std::array<std::pair<const char*, gfx::Rgba8>, 6> kFontColours = {{{"White", {255, 255, 255, 255}},
                                                                                    {"Green", {0, 230, 0, 255}},
                                                                                    {"Magenta", {255, 0, 255, 255}},
                                                                                    {"Red", {255, 0, 0, 255}},
                                                                                    {"Yellow", {255, 230, 0, 255}},
                                                                                    {"Cyan", {0, 230, 230, 255}}}};
void AddFonts(std::vector<Entry>& entries, int side, const std::array<float, 4>& place);

// Writes `entries` but the one named `leaveOut` (if any) to `path`, through a temporary
// name beside it, so a reader never finds half a pack. False when a file cannot be written.
bool Write(const std::string& path, const std::vector<Entry>& entries, std::string_view leaveOut = {});

}  // namespace testkit::pack
