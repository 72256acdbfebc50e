// The engine display's textures: the parts image and its low-fuel twin, the bezel, and the
// two plain test textures.
#pragma once

#include <string>
#include <vector>

#include "tools/art/canvas.h"

namespace art {

// The five textures the engine display looks up, in the order it looks them up.
void AddEicasSet(PackFolder& pack);

namespace eicas {

inline constexpr int kPartsSize = 1024;

struct EicasTexture {
  std::string name;
  Surface image;
  Placement place;
};

std::vector<EicasTexture> PaintEicasTextures();
void AddPartTextures(std::vector<EicasTexture>& out);

}  // namespace eicas

}  // namespace art
