// The stand-in texture pack.
#include "navigation/tests/stand_in_pack.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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
      entries.push_back({name, {0, 0, 0, 255}, kClear});
    else
      entries.push_back({name, kGrey, kGrey});
  }
  for (const char* colour : {"White", "Green", "Magenta", "Red", "Yellow", "Cyan"})
    for (const char* size : {"Small", "Medium", "Large"})
      entries.push_back({std::string("Font") + colour + size, kGrey, kGrey});

  std::ofstream pack(path, std::ios::binary | std::ios::trunc);
  if (!pack) return false;
  std::vector<char> png;
  const std::array<float, 4> whole{0.5f, 0.5f, 1.0f, 1.0f};  // centred, the window's size
  for (const Entry& e : entries) {
    if (e.name == leaveOut) continue;
    if (!EncodePng(e.edge, e.inside, path + ".part.png", png)) return false;
    Raw(pack, std::uint32_t(e.name.size() + 1));
    pack.write(e.name.c_str(), std::streamsize(e.name.size() + 1));
    Raw(pack, whole);
    Raw(pack, std::uint32_t(png.size()));
    pack.write(png.data(), std::streamsize(png.size()));
  }
  return bool(pack.flush());
}

}  // namespace navigation::standin
