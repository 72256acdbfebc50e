// Shows a canvas in one of the displays' windows. The window layer does the rest as for any
// display: headless runs keep the frame, QEL_DUMP and the control channel's "dump" write it
// as PNG.
#pragma once

#include <cstdint>

#include "platform/canvas/canvas.h"
#include "platform/window/window.h"

namespace platform::canvas {

// The window's Present result (window::kPresentOk and so on). `scratch` holds the converted
// frame between calls, so a steady frame size costs no allocation.
std::uint32_t Present(window::Window& w, const Canvas& c, gfx::Target& scratch);

}  // namespace platform::canvas
