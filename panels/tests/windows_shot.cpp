// Opens the panel bridge's three windows on the display, as the keys E and M open them, and
// saves what the screen shows to a PNG once they are drawn: `panels_windows_shot out.png`.
// The README's picture comes from the running demo instead (scripts/shot-panelbridge).
// Exit code 0 when the picture is written, 77 without a display, 1 on failure.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "panels/windows.h"
#include "platform/gfx/renderer.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// FLTK keeps a font pattern of fontconfig's to the end of the process. Read by
// LeakSanitizer in the sanitizer build; it matches that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace std::chrono_literals;

constexpr int Margin = 12;

bool Viewable(Display* x, const std::string& title) {
  Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (!XQueryTree(x, root, &root, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attrs;
    found = XFetchName(x, children[i], &name) && name && title == name &&
            XGetWindowAttributes(x, children[i], &attrs) && attrs.map_state == IsViewable;
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

std::optional<platform::gfx::Target> Grab(Display* x, int left, int top, int width, int height) {
  XSync(x, False);
  XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  platform::gfx::Target t{width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height))};
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      t.pixels[std::size_t(row) * std::size_t(width) + std::size_t(col)] =
          platform::gfx::Pack({std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255});
    }
  }
  XDestroyImage(image);
  return t;
}

// Waits for the three windows, then for two grabs in a row to agree (all drawn).
bool Shoot(const panels::Windows& w, const std::string& path) {
  // A window may go between listing it and asking its name; Xlib's own handler would end
  // the program for that.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  // A quiet grey behind the windows instead of the server's pattern.
  const Window root = DefaultRootWindow(x);
  XSetWindowBackground(x, root, 0x5a5f66);
  XClearWindow(x, root);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  auto before = [&] { return std::chrono::steady_clock::now() < deadline; };
  auto open = [&] { return Viewable(x, "Orvane") && Viewable(x, "EFIS Details") && Viewable(x, "MCP Details"); };
  while (before() && !open()) std::this_thread::sleep_for(50ms);
  if (!open()) {
    std::fprintf(stderr, "the windows did not open\n");
    XCloseDisplay(x);
    return false;
  }
  const auto [left, top] = w.status.Position();
  const auto [right, unused] = w.mcp.Position();
  const int width = right + w.mcp.Spec().width + Margin - (left - Margin);
  const int height = w.status.Spec().height + 2 * Margin;
  std::optional<platform::gfx::Target> last;
  bool ok = false;
  while (before() && !ok) {
    std::this_thread::sleep_for(300ms);
    auto now = Grab(x, left - Margin, top - Margin, width, height);
    ok = now && last && now->pixels == last->pixels;
    last = std::move(now);
  }
  XCloseDisplay(x);
  if (!ok) {
    std::fprintf(stderr, "the windows did not settle\n");
    return false;
  }
  const std::string temp = path + ".tmp.png";
  return platform::gfx::WritePng(*last, temp) && std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
    return 1;
  }
  if (!platform::dialog::DisplayAvailable()) {
    std::fprintf(stderr, "no display\n");
    return 77;
  }
  std::atomic<bool> quit{false};
  panels::Windows& w = panels::Dialogs();
  panels::WireWindows([&] { quit = true; });
  w.status.Move(Margin, Margin);
  w.status.Show(true);
  w.status.Key('E');  // as the user opens them
  w.status.Key('M');
  bool ok = false;
  std::thread shooter([&] {
    ok = Shoot(w, argv[1]);
    quit = true;
  });
  const bool ran = platform::dialog::RunView({&w.status, &w.efis, &w.mcp}, quit);
  quit = true;
  shooter.join();
  if (!ran || !ok) {
    std::fprintf(stderr, "no picture\n");
    return 1;
  }
  return 0;
}
