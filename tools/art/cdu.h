// The control display unit's face: the dark grey unit with its screen, line keys, function
// keys and both pads, every key where the window finds it; and the EXEC lamp's images.
#pragma once

#include <filesystem>

#include "tools/art/canvas.h"

namespace art {

// The face's image size: the window's proportions (width 0.6875 of the height).
inline constexpr int kCduFaceWidth = 880, kCduFaceHeight = 1280;

// The panel and the key caps, as the tests tell them apart.
inline constexpr Rgb kCduPanel{74, 77, 81};
inline constexpr Rgb kCduKey{40, 42, 45};

Surface PaintCduFace();
// 512 x 512, the lamp unlit and lit in the rectangles the window samples.
Surface PaintCduExtras();

void AddCduSet(PackFolder& pack);

// The face with the lamp lit, as the window draws it at `height` pixels high.
void PreviewCdu(const std::filesystem::path& out, int height);

}  // namespace art
