// A stand-in texture pack for the navigation display's program tests: every texture the
// program looks up, in plain colours, so that its start-up and frames can run before (or
// without) the painted pack.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/renderer.h"

namespace navigation::standin {

// The bezels' frame colours, drawn along the window's edges: "NDBezel" grey, "BlackBezel"
// a dark blue a test can tell from nothing drawn.
inline constexpr platform::gfx::Rgba8 kBezel{90, 90, 90, 255};
inline constexpr platform::gfx::Rgba8 kBlackBezel{0, 0, 60, 255};
// Every texture covers the window but "Stencil", which covers its middle half.
inline constexpr float kStencilSize = 0.5f;

// Writes the pack to `path`, leaving out the texture named `leaveOut` (if any). False when
// a file cannot be written.
bool WritePack(const std::string& path, std::string_view leaveOut = {});

}  // namespace navigation::standin
