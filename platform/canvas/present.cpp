/*
 * Converts the canvas into scratch, then presents scratch through the window layer.
 */
#include "platform/canvas/present.h"

namespace platform::canvas {

std::uint32_t Present(window::Window& w, const Canvas& c, gfx::Target& scratch) {
  CopyToTarget(c, scratch);
  return window::Present(w, scratch);
}

}  // namespace platform::canvas
