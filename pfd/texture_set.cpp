// The flight display's texture names and mask shapes.
#include "pfd/texture_set.h"

#include "display/textures.h"

namespace pfd {

// clang-format off
const std::array<TextureName, 31> kTextureNames = {{
    {"Horizon", -4, &PfdTextures::horizon},
    {"HorizonText", -5, &PfdTextures::horizonText},
    {"HorizonStencil", -6, &PfdTextures::horizonStencil},
    {"EFISBezel", -7, &PfdTextures::bezel},
    {"HorizonCorners", -8, &PfdTextures::horizonCorners},
    {"PFDCompass", -9, &PfdTextures::compass},
    {"PFDCompassA", -3, &PfdTextures::compassA},
    {"PFDCompassB", -2, &PfdTextures::compassB},
    {"HorizRef", -10, &PfdTextures::horizRef},
    {"SpeedTape", -12, &PfdTextures::speedTape},
    {"SpeedStencil", -13, &PfdTextures::speedStencil},
    {"SpeedBox", -16, &PfdTextures::speedBox},
    {"SpeedNumbers", -17, &PfdTextures::speedNumbers},
    {"AltitudeTape", -18, &PfdTextures::altitudeTape},
    {"AltitudeBox", -19, &PfdTextures::altitudeBox},
    {"SpeedBoxStencil", -20, &PfdTextures::speedBoxStencil},
    {"AltitudeTapeStencil", -21, &PfdTextures::altitudeTapeStencil},
    {"AltBoxNumbers", -22, &PfdTextures::altBoxNumbers},
    {"AltitudeBoxStencil", -23, &PfdTextures::altitudeBoxStencil},
    {"CompassStencil", -26, &PfdTextures::compassStencil},
    {"PFDParts", -27, &PfdTextures::parts},
    {"VSIStencil", -28, &PfdTextures::vsiStencil},
    {"BankScale", -29, &PfdTextures::bankScale},
    {"BankBack", -30, &PfdTextures::bankBack},
    {"BlackBox3", -31, &PfdTextures::blackBox3},
    {"BlackBox4", -32, &PfdTextures::blackBox4},
    {"VsiAndAnnun", -36, &PfdTextures::vsiAndAnnun},
    {"BlackSpeedTop", -37, &PfdTextures::blackSpeedTop},
    {"BlackSpeedBottom", -38, &PfdTextures::blackSpeedBottom},
    {"PFDPartsHalf", -45, &PfdTextures::partsHalf},
    {"VsiAndAnnunHalf", -45, &PfdTextures::vsiAndAnnunHalf},
}};

// The seven reference values are distinct. Each slot here is also in kTextureNames, so once
// InitTextureIndexes returns 0, every mask slot holds a found index.
const std::array<StencilMask, 7> kStencilMasks = {{
    {1, &PfdTextures::horizonStencil},
    {2, &PfdTextures::compassStencil},
    {3, &PfdTextures::speedStencil},
    {4, &PfdTextures::speedBoxStencil},
    {5, &PfdTextures::altitudeTapeStencil},
    {6, &PfdTextures::altitudeBoxStencil},
    {7, &PfdTextures::vsiStencil},
}};
// clang-format on

int InitTextureIndexes(PfdTextures& t, const std::function<int(const char*)>& find) {
  // Lookup stops at the first missing name, so slots after it keep their earlier values (-1 on a
  // fresh PfdTextures). For example, a pack lacking both SpeedTape and BankScale yields -12.
  for (const TextureName& n : kTextureNames) {
    t.*n.slot = find(n.name);
    // Any negative result counts as missing. Every missingCode is negative, so 0 means only
    // success. PFDPartsHalf and VsiAndAnnunHalf share -45, so that code alone does not tell which
    // of the two is absent.
    if (t.*n.slot < 0) return n.missingCode;
  }
  return 0;
}

// Wraps display::FindTextureByName0 as the finder, so both overloads share one loop and one order.
int InitTextureIndexes(PfdTextures& t) { return InitTextureIndexes(t, display::FindTextureByName0); }

}  // namespace pfd
