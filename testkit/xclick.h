// A left click sent to an X window, as the on-screen tests and the picture scripts click
// the tool windows' buttons under Xvfb. (x, y) in the window, (rootX, rootY) on the screen.
#pragma once

#include <X11/Xlib.h>

#include <initializer_list>

namespace testkit {

inline void SendLeftClick(Display* display, Window window, int x, int y, int rootX = 0, int rootY = 0) {
  XButtonEvent e{};
  e.display = display;
  e.window = window;
  e.root = DefaultRootWindow(display);
  e.time = CurrentTime;
  e.x = x;
  e.y = y;
  e.x_root = rootX;
  e.y_root = rootY;
  e.button = Button1;
  e.same_screen = True;
  for (int type : {ButtonPress, ButtonRelease}) {
    e.type = type;
    e.state = type == ButtonRelease ? Button1Mask : 0;
    XEvent event{};
    event.xbutton = e;
    XSendEvent(display, window, True, ButtonPressMask | ButtonReleaseMask, &event);
    XFlush(display);
  }
}

}  // namespace testkit
