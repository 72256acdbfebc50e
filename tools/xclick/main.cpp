// xclick: a left click at a point of the X display, sent to the top-level window there, for
// pictures of the tool windows under Xvfb (a button that opens the next window).
//   xclick X Y
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "testkit/xclick.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xclick X Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xclick: no display\n");
    return 1;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const Window root = DefaultRootWindow(display);
  // The top-level window at the point, and the point in its own coordinates.
  int wx = 0, wy = 0;
  Window top = 0, unused = 0;
  XTranslateCoordinates(display, root, root, x, y, &wx, &wy, &top);
  if (top == 0) {
    std::fprintf(stderr, "xclick: no window at %d,%d\n", x, y);
    XCloseDisplay(display);
    return 1;
  }
  XTranslateCoordinates(display, root, top, x, y, &wx, &wy, &unused);
  testkit::SendLeftClick(display, top, wx, wy, x, y);
  XCloseDisplay(display);
  return 0;
}
