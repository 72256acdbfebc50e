// What the program keeps for each of its two windows besides the framework's record.
#pragma once

#include "display/context.h"
#include "platform/window/window.h"

namespace navigation {

enum class WindowKind { Main = 1, Standby = 2 };

struct NavWindow {
  display::WindowRecord rec;
  WindowKind kind = WindowKind::Main;
  const char* label = "Main";
  platform::window::WindowPtr handle;
  bool firstFrameDone = false;  // the stencil mask is drawn at the first frame, again after set-up
  bool ctrl = false;            // Ctrl held on this window
  bool focused = false;
};

}  // namespace navigation
