// xclick: a left click sent to a window of the X display, as the picture scripts open the
// tool windows under Xvfb and start-cockpit presses the hub's "Start Instruments".
//   xclick X Y                      at a point of the screen, to the top-level window there
//   xclick --window CLASS X Y       at a point of the shown top-level window of that class,
//                                   waiting up to 30 s for it to show
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "testkit/xclick.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: xclick X Y | xclick --window CLASS X Y\n");
  return 2;
}

// The shown window of class `cls`, once it shows; 0 after 30 s.
Window AwaitWindow(Display* display, const char* cls) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (const Window w = testkit::ShownWindow(display, cls)) return w;
    if (std::chrono::steady_clock::now() > until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool byClass = argc == 5 && std::strcmp(argv[1], "--window") == 0;
  if (argc != 3 && !byClass) return Usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xclick: no display\n");
    return 1;
  }
  // A window may go between listing it and asking its class.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const int x = std::atoi(argv[argc - 2]), y = std::atoi(argv[argc - 1]);
  const Window root = DefaultRootWindow(display);
  int wx = x, wy = y, rootX = 0, rootY = 0;
  Window top = 0, unused = 0;
  if (byClass) {
    top = AwaitWindow(display, argv[2]);
    if (top == 0) {
      std::fprintf(stderr, "xclick: no window of class %s showed in 30 s\n", argv[2]);
      XCloseDisplay(display);
      return 1;
    }
    XTranslateCoordinates(display, top, root, x, y, &rootX, &rootY, &unused);
  } else {
    // The top-level window at the point, and the point in its own coordinates.
    rootX = x, rootY = y;
    XTranslateCoordinates(display, root, root, x, y, &wx, &wy, &top);
    if (top == 0) {
      std::fprintf(stderr, "xclick: no window at %d,%d\n", x, y);
      XCloseDisplay(display);
      return 1;
    }
    XTranslateCoordinates(display, root, top, x, y, &wx, &wy, &unused);
  }
  testkit::SendLeftClick(display, top, wx, wy, rootX, rootY);
  XCloseDisplay(display);
  return 0;
}
