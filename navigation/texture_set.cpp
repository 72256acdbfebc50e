// The navigation display's texture names, in the order they are looked up.
#include "navigation/texture_set.h"

#include "display/textures.h"

namespace navigation {

// clang-format off
const std::array<TextureName, 16> kTextureNames = {{
    {"PFDCompass", -1, &NavTextures::pfdCompass},
    {"NDBezel", -2, &NavTextures::ndBezel},
    {"NavAid", -3, &NavTextures::navAid},
    {"Stencil", -6, &NavTextures::stencil},
    {"NDVor", -7, &NavTextures::ndVor},
    {"VorMark", -11, &NavTextures::vorMark},
    {"Parts", -12, &NavTextures::parts},
    {"CompassMask", -13, &NavTextures::compassMask},
    {"BlackBezel", -14, &NavTextures::blackBezel},
    {"PartsHalf", -15, &NavTextures::partsHalf},
    {"FullCompass", -16, &NavTextures::fullCompass},
    {"CenteredVOR", -17, &NavTextures::centeredVor},
    {"FullMapCompass", -18, &NavTextures::fullMapCompass},
    {"PlanPlane", -19, &NavTextures::planPlane},
    {"StbyBorder", -20, &NavTextures::stbyBorder},
    {"StbyCompass", -21, &NavTextures::stbyCompass},
}};
// clang-format on

int InitTextureIndexes(NavTextures& t, const std::function<int(const char*)>& find) {
  // Stops at the first missing name in table order, returning that texture's own code. Slots after
  // it keep whatever they held before.
  for (const TextureName& n : kTextureNames) {
    // The pointer to member picks which NavTextures field this name fills.
    t.*n.slot = find(n.name);
    if (t.*n.slot < 0) return n.missingCode;
  }
  return 0;
}

// Uses display::FindTextureByName0 as the name-to-index lookup.
int InitTextureIndexes(NavTextures& t) { return InitTextureIndexes(t, display::FindTextureByName0); }

}  // namespace navigation
