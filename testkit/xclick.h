// A left click sent to an X window, as the on-screen tests and the picture scripts click the
// tool windows' buttons under Xvfb, and keys typed into one. (x, y) in the window, (rootX,
// rootY) on the screen.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <initializer_list>
#include <string>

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

// One key pressed and let go in an X window, Shift held when `shift`; the window's focused
// field takes it.
inline void SendKey(Display* display, Window window, KeySym symbol, bool shift) {
  XKeyEvent e{};
  e.display = display;
  e.window = window;
  e.root = DefaultRootWindow(display);
  e.time = CurrentTime;
  e.x = e.y = 5;
  e.same_screen = True;
  e.keycode = XKeysymToKeycode(display, symbol);
  e.state = shift ? ShiftMask : 0;
  for (int type : {KeyPress, KeyRelease}) {
    e.type = type;
    XEvent event{};
    event.xkey = e;
    XSendEvent(display, window, True, KeyPressMask | KeyReleaseMask, &event);
  }
  XFlush(display);
}

// Keys typed into an X window, as a user types them: letters, digits, "./_-" and "\n" for
// Return.
inline void SendKeys(Display* display, Window window, const char* text) {
  for (const char* c = text; *c; ++c) {
    const char one[2] = {*c, 0};
    const char* name = *c == '\n'  ? "Return"
                       : *c == '.' ? "period"
                       : *c == '/' ? "slash"
                       : *c == '_' ? "underscore"
                       : *c == '-' ? "minus"
                                   : one;
    SendKey(display, window, XStringToKeysym(name), (*c >= 'A' && *c <= 'Z') || *c == '_');
  }
}

// The shown window whose class (as set, or as the toolkit capitalises it) is `cls`: a
// top-level window, or one a window manager has put in its frame; 0 when there is none.
inline Window ShownWindow(Display* display, const std::string& cls, Window under = 0, int depth = 0) {
  Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, under ? under : DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    XWindowAttributes attrs;
    if (XGetClassHint(display, children[i], &hint)) {
      if ((cls == hint.res_name || cls == hint.res_class) && XGetWindowAttributes(display, children[i], &attrs) &&
          attrs.map_state == IsViewable) {
        found = children[i];
      }
      XFree(hint.res_name);
      XFree(hint.res_class);
    } else if (depth < 2) {
      found = ShownWindow(display, cls, children[i], depth + 1);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace testkit
