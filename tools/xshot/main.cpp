// xshot: a picture of the X display (the whole screen, or a part of it) as PNG, for the
// README's pictures of the suite's tool windows under Xvfb.
//   xshot OUT.png [X Y WIDTH HEIGHT]
// Ours first: the X headers define macros (None, Always) that its names would collide with.
#include "platform/gfx/renderer.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: xshot OUT.png [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xshot: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  int x = 0, y = 0, w = attributes.width, h = attributes.height;
  if (argc == 6) {
    x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > attributes.width || y + h > attributes.height) {
      std::fprintf(stderr, "xshot: the part lies outside the %dx%d screen\n", attributes.width, attributes.height);
      return 2;
    }
  }
  XImage* image =
      XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "xshot: cannot read the screen\n");
    return 1;
  }
  platform::gfx::Target out{w, h, std::vector<std::uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      const auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<std::uint8_t>(mask ? ((p >> shift) & mask) * 255 / mask : 0);
      };
      out.pixels[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] =
          platform::gfx::Pack({channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask), 255});
    }
  XDestroyImage(image);
  XCloseDisplay(display);
  // Through a temporary name, so a reader never finds half a picture.
  const std::string path = argv[1], temporary = path + ".tmp";
  if (!platform::gfx::WritePng(out, temporary) || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "xshot: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
