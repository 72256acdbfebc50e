// The stand-in texture pack.
#include "navigation/tests/stand_in_pack.h"

#include <array>
#include <vector>

#include "navigation/texture_set.h"
#include "testkit/pack.h"

namespace navigation::standin {

// Builds one entry for each name in kTextureNames, adds the fonts, then passes them all with
// leaveOut to pack::Write and returns its result.
bool WritePack(const std::string& path, std::string_view leaveOut) {
  namespace pack = testkit::pack;
  // Every texture is 16 by 16, and both bezel frames take 1.0f / kSide from this side.
  constexpr int kSide = 16;
  const pack::Painter grey = pack::Solid({70, 70, 70, 255});
  // Every texture covers the window but "Stencil".
  const std::array<float, 4> middle{0.5f, 0.5f, kStencilSize, kStencilSize};
  std::vector<pack::Entry> entries;
  for (const TextureName& n : kTextureNames) {
    const std::string name = n.name;
    // Only "NDBezel" and "BlackBezel" get frames, each in its own colour; every other name,
    // "Stencil" included, is plain grey.
    const pack::Painter paint = name == "NDBezel"      ? pack::Frame(kBezel, 1.0f / kSide)
                                : name == "BlackBezel" ? pack::Frame(kBlackBezel, 1.0f / kSide)
                                                       : grey;
    // Only "Stencil" is placed on the middle rectangle; every other entry uses pack::kWhole.
    entries.push_back({name, name == "Stencil" ? middle : pack::kWhole, kSide, kSide, paint});
  }
  pack::AddFonts(entries, kSide, pack::kWhole);
  return pack::Write(path, entries, leaveOut);
}

}  // namespace navigation::standin
