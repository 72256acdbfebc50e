// The textures the flight display draws, looked up by name once after the pack is read.
#pragma once

#include <array>
#include <functional>

namespace pfd {

struct PfdTextures {
  int horizon = -1, horizonText = -1, horizonStencil = -1, bezel = -1, horizonCorners = -1;
  int compass = -1, compassA = -1, compassB = -1, horizRef = -1;
  int speedTape = -1, speedStencil = -1, speedBox = -1, speedNumbers = -1;
  int altitudeTape = -1, altitudeBox = -1, speedBoxStencil = -1, altitudeTapeStencil = -1;
  int altBoxNumbers = -1, altitudeBoxStencil = -1, compassStencil = -1, parts = -1, vsiStencil = -1;
  int bankScale = -1, bankBack = -1, blackBox3 = -1, blackBox4 = -1, vsiAndAnnun = -1;
  int blackSpeedTop = -1, blackSpeedBottom = -1, partsHalf = -1, vsiAndAnnunHalf = -1;
};

struct TextureName {
  const char* name;
  int missingCode;  // what InitTextureIndexes answers when the pack lacks it
  int PfdTextures::*slot;
};
extern const std::array<TextureName, 31> kTextureNames;

// Fills every slot through `find` (a name to index lookup, -1 when missing): 0, or the
// code of the first name in table order that is missing.
int InitTextureIndexes(PfdTextures& t, const std::function<int(const char*)>& find);
// The same on the main window's context.
int InitTextureIndexes(PfdTextures& t);

// The mask shapes the instruments draw inside, with their stencil reference values.
struct StencilMask {
  int reference;
  int PfdTextures::*slot;
};
extern const std::array<StencilMask, 7> kStencilMasks;

}  // namespace pfd
