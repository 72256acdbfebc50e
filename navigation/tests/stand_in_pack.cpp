// The stand-in texture pack.
#include "navigation/tests/stand_in_pack.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "navigation/texture_set.h"

namespace navigation::standin {

namespace gfx = platform::gfx;

namespace {

template <typename T>
void Raw(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 16 x 16 image: a frame of `edge` round `inside`.
bool EncodePng(gfx::Rgba8 edge, gfx::Rgba8 inside, const std::string& scratch, std::vector<char>& out) {
  constexpr int kSide = 16;
  gfx::Target t{kSide, kSide, std::vector<std::uint32_t>(kSide * kSide)};
  for (int row = 0; row < kSide; ++row)
    for (int x = 0; x < kSide; ++x) {
      const bool border = row == 0 || x == 0 || row == kSide - 1 || x == kSide - 1;
      t.pixels[std::size_t(row * kSide + x)] = gfx::Pack(border ? edge : inside);
    }
  if (!gfx::WritePng(t, scratch)) return false;
  std::ifstream in(scratch, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(scratch.c_str());
  return !out.empty();
}

}  // namespace

bool WritePack(const std::string& path, std::string_view leaveOut) {
  struct Entry {
    std::string name;
    gfx::Rgba8 edge, inside;
  };
  constexpr gfx::Rgba8 kClear{0, 0, 0, 0}, kGrey{70, 70, 70, 255};
  std::vector<Entry> entries;
  for (const TextureName& n : kTextureNames) {
    const std::string name = n.name;
    if (name == "NDBezel")
      entries.push_back({name, kBezel, kClear});
    else if (name == "BlackBezel")
      entries.push_back({name, kBlackBezel, kClear});
    else
      entries.push_back({name, kGrey, kGrey});
  }
  // Each glyph comes out as a block of its font's colour.
  const std::array<std::pair<const char*, gfx::Rgba8>, 6> fonts = {{{"White", {255, 255, 255, 255}},
                                                                    {"Green", {0, 230, 0, 255}},
                                                                    {"Magenta", {255, 0, 255, 255}},
                                                                    {"Red", {255, 0, 0, 255}},
                                                                    {"Yellow", {255, 230, 0, 255}},
                                                                    {"Cyan", {0, 230, 230, 255}}}};
  for (const auto& [colour, rgba] : fonts)
    for (const char* size : {"Small", "Medium", "Large"})
      entries.push_back({std::string("Font") + colour + size, rgba, rgba});

  std::ofstream pack(path, std::ios::binary | std::ios::trunc);
  if (!pack) return false;
  std::vector<char> png;
  const std::array<float, 4> whole{0.5f, 0.5f, 1.0f, 1.0f};  // centred, the window's size
  const std::array<float, 4> middle{0.5f, 0.5f, kStencilSize, kStencilSize};
  for (const Entry& e : entries) {
    if (e.name == leaveOut) continue;
    const std::array<float, 4>& place = e.name == "Stencil" ? middle : whole;
    if (!EncodePng(e.edge, e.inside, path + ".part.png", png)) return false;
    Raw(pack, std::uint32_t(e.name.size() + 1));
    pack.write(e.name.c_str(), std::streamsize(e.name.size() + 1));
    Raw(pack, place);
    Raw(pack, std::uint32_t(png.size()));
    pack.write(png.data(), std::streamsize(png.size()));
  }
  return bool(pack.flush());
}

}  // namespace navigation::standin
