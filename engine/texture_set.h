// The engine display's textures, looked up by name once after the pack is read.
#pragma once

#include <functional>

#include "engine/textures.h"

namespace engine {

// The code of the first missing name: -6 for the first of kTextureNames .. -10 for the last.
inline constexpr int kFirstMissingCode = -6;

// Fills every index through `find` (a name to index lookup, -1 when missing): 0, or the
// code of the first name in lookup order that is missing.
int InitTextureIndexes(EicasTextures& t, const std::function<int(const char*)>& find);
// The same on the window's context (the first one made).
int InitTextureIndexes(EicasTextures& t);

}  // namespace engine
