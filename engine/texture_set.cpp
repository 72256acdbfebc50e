// The engine display's texture lookups.
#include "engine/texture_set.h"

#include <array>
#include <string>

#include "display/textures.h"

namespace engine {

namespace {

// The slots in the order of kTextureNames.
constexpr std::array<int EicasTextures::*, kTextureNames.size()> kSlots = {
    &EicasTextures::parts, &EicasTextures::partsAlt, &EicasTextures::bezel, &EicasTextures::test1,
    &EicasTextures::test2};

}  // namespace

int InitTextureIndexes(EicasTextures& t, const std::function<int(const char*)>& find) {
  for (std::size_t i = 0; i < kTextureNames.size(); ++i) {
    // Copying into a std::string gives find a NUL-terminated name, which a string_view does not
    // promise.
    const int index = find(std::string(kTextureNames[i]).c_str());
    // Each index is stored before it is checked. A missing name leaves its own slot negative and
    // later slots untouched; a missing third name (i = 2) returns -6 - 2 = -8.
    t.*kSlots[i] = index;
    if (index < 0) return kFirstMissingCode - int(i);
  }
  return 0;
}

int InitTextureIndexes(EicasTextures& t) { return InitTextureIndexes(t, display::FindTextureByName0); }

}  // namespace engine
