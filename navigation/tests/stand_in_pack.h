// A stand-in texture pack for the navigation display's program tests: every texture the
// program looks up, in plain colours, so that its start-up and frames can run before (or
// without) the painted pack.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/renderer.h"

namespace navigation::standin {

// The bezel's frame colour, drawn along the window's edges.
inline constexpr platform::gfx::Rgba8 kBezel{90, 90, 90, 255};

// Writes the pack to `path`, leaving out the texture named `leaveOut` (if any). False when
// a file cannot be written.
bool WritePack(const std::string& path, std::string_view leaveOut = {});

}  // namespace navigation::standin
