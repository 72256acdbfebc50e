// The textures the engine display looks up in its pack, in the order it looks them up.
#pragma once

#include <array>
#include <string_view>

namespace engine {

inline constexpr std::array<std::string_view, 5> kTextureNames = {"EICASParts", "EICASPartsAlt", "EICASBezel", "test1",
                                                                  "test2"};

}  // namespace engine
