// The textures the engine display looks up in its pack, in the order it looks them up, and
// where their indexes are kept once found.
#pragma once

#include <array>
#include <string_view>

namespace engine {

inline constexpr std::array<std::string_view, 5> kTextureNames = {"EICASParts", "EICASPartsAlt", "EICASBezel", "test1",
                                                                  "test2"};

// Indexes in the window's texture table, -1 until found.
struct EicasTextures {
  int parts = -1, partsAlt = -1, bezel = -1, test1 = -1, test2 = -1;
};

}  // namespace engine
