// Stand-in texture packs.
#include "testkit/pack.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace testkit::pack {

namespace {

// The entry's image as PNG bytes (through a scratch file beside the pack).
bool EncodePng(const Entry& e, const std::string& scratch, std::vector<char>& out) {
  // The image is painted into a row-major buffer of width × height packed pixels, indexed row *
  // width + x.
  gfx::Target t{e.width, e.height, std::vector<std::uint32_t>(std::size_t(e.width) * std::size_t(e.height))};
  // Each pixel is sampled at its centre: with a width of 4, columns 0..3 give u of 0.125, 0.375,
  // 0.625 and 0.875, so a painter never sees exactly 0 or 1.
  for (int row = 0; row < e.height; ++row)
    for (int x = 0; x < e.width; ++x)
      t.pixels[std::size_t(row) * std::size_t(e.width) + std::size_t(x)] =
          gfx::Pack(e.paint((float(x) + 0.5f) / float(e.width), (float(row) + 0.5f) / float(e.height)));
  if (!gfx::WritePng(t, scratch)) return false;
  // The PNG bytes are read back whole and the scratch file removed; an empty read-back counts as
  // failure.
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

Painter Solid(gfx::Rgba8 c) {
  return [c](float, float) { return c; };
}

Painter Frame(gfx::Rgba8 edge, float width, gfx::Rgba8 inside) {
  return
      [=](float u, float v) { return u < width || u > 1.0f - width || v < width || v > 1.0f - width ? edge : inside; };
}

void AddFonts(std::vector<Entry>& entries, int side, const std::array<float, 4>& place) {
  for (const auto& [colour, rgba] : kFontColours)
    for (const char* size : {"Small", "Medium", "Large"})
      entries.push_back({std::string("Font") + colour + size, place, side, side, Solid(rgba)});
}

bool Write(const std::string& path, const std::vector<Entry>& entries, std::string_view leaveOut) {
  const std::string staged = path + ".tmp";
  {
    std::ofstream pack(staged, std::ios::binary | std::ios::trunc);
    if (!pack) return false;
    std::vector<char> png;
    for (const Entry& e : entries) {
      if (e.name == leaveOut) continue;
      if (!EncodePng(e, path + ".part.png", png)) return false;
      // Each record is a 32-bit name length counting its NUL, the name with the NUL, the four
      // floats of place, a 32-bit PNG length and the PNG bytes, all in the machine's byte order.
      Raw(pack, std::uint32_t(e.name.size() + 1));
      pack.write(e.name.c_str(), std::streamsize(e.name.size() + 1));
      Raw(pack, e.place);
      Raw(pack, std::uint32_t(png.size()));
      pack.write(png.data(), std::streamsize(png.size()));
    }
    if (!pack.flush()) return false;
  }
  // Only a fully written and flushed pack is renamed over `path`; an early false leaves the old
  // file as it was.
  return std::rename(staged.c_str(), path.c_str()) == 0;
}

}  // namespace testkit::pack
