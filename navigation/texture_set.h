// The 16 textures of the navigation display's pack, looked up by name once after the pack
// is read.
#pragma once

#include <array>
#include <functional>

namespace navigation {

struct NavTextures {
  int pfdCompass = -1, ndBezel = -1, navAid = -1, stencil = -1, ndVor = -1, vorMark = -1, parts = -1;
  int compassMask = -1, blackBezel = -1, partsHalf = -1, fullCompass = -1, centeredVor = -1;
  int fullMapCompass = -1, planPlane = -1, stbyBorder = -1, stbyCompass = -1;
};

struct TextureName {
  const char* name;
  int missingCode;  // what InitTextureIndexes answers when the pack lacks it
  int NavTextures::*slot;
};
extern const std::array<TextureName, 16> kTextureNames;

// Fills every slot through `find` (name to index, -1 when missing): 0, or the code of the
// first name in table order that is missing.
int InitTextureIndexes(NavTextures& t, const std::function<int(const char*)>& find);
// The same on the main window's context.
int InitTextureIndexes(NavTextures& t);

}  // namespace navigation
