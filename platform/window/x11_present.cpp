// Frames put on an X window through Xlib a band of rows at a time. SDL's window surface
// would hold a whole second frame in the program (and share it with the server): a band
// of a few hundred kilobytes, converted and sent in turn, shows the same pixels. On a
// local server the bands are shared memory (two, filled in turn while the server reads
// the other), which costs the server no copy through the socket.
//
// Kept in a file of its own: the X headers define names (None, Window, Status) that clash
// with the window layer's own.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/log.h"
#include "platform/window/window_state.h"

// After every header of ours: the X headers' macros (Always, None) would rename our names.
// clang-format off
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on

namespace platform::window::detail {

namespace {

// gfx packs r in bits 0-7 up to a in bits 24-31 of a 32-bit word (see window.cpp).
constexpr Uint32 kTargetFormat = SDL_PIXELFORMAT_ABGR8888;
// About this much of the frame is converted and sent at a time.
constexpr std::size_t kBandBytes = 512 * 1024;

// The pixel format of the window's visual as SDL names it; unknown for visuals SDL cannot
// convert to (palettes), which keep SDL's own path.
Uint32 VisualFormat(Display* display, const XWindowAttributes& attributes, int& bitsPerPixel) {
  bitsPerPixel = 0;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == attributes.depth) bitsPerPixel = formats[i].bits_per_pixel;
  if (formats) XFree(formats);
  const Visual* v = attributes.visual;
  // A DirectColor visual (Xvfb's default) takes pixel values as SDL's surface would.
  if (bitsPerPixel < 15 || v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor))
    return SDL_PIXELFORMAT_UNKNOWN;
  return SDL_MasksToPixelFormatEnum(bitsPerPixel, Uint32(v->red_mask), Uint32(v->green_mask), Uint32(v->blue_mask), 0);
}

// Rows of target pixels in the window's format. The usual 24-bit visual (XRGB8888) only
// swaps red and blue, done here in a loop the compiler vectorises; SDL's general
// converter takes several times as long for it.
bool ConvertRows(Uint32 format, int width, int rows, const std::uint32_t* src, int srcPitch, char* dst, int dstPitch) {
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888)
    return SDL_ConvertPixels(width, rows, kTargetFormat, src, srcPitch, format, dst, dstPitch) == 0;
  for (int r = 0; r < rows; ++r) {
    const std::uint32_t* in = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(src) +
                                                                     std::size_t(r) * std::size_t(srcPitch));
    std::uint32_t* out = reinterpret_cast<std::uint32_t*>(dst + std::size_t(r) * std::size_t(dstPitch));
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = in[x];
      out[x] = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    }
  }
  return true;
}

// Xlib reports a failed request through a process-wide handler whose default ends the
// program; a read-back of a window that cannot be read (unmapped, off screen) only fails.
bool gXFailed = false;
int NoteXError(Display*, XErrorEvent*) {
  gXFailed = true;
  return 0;
}

int DisplayLost(Display*) {
  static const char kText[] = "window: the display connection was lost; ending\n";
  (void)!write(2, kText, sizeof kText - 1);
  std::_Exit(1);
}

}  // namespace

struct XPresenter {
  Display* display = nullptr;  // SDL's connection, open while the SDL window is
  ::Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  int bytesPerPixel = 0;
  bool shmUsable = false;  // the server offers shared images (it is on this machine)
  // The bands of the current width, `bandRows` rows each: two in shared memory, filled
  // in turn, or one in `band` whose rows Xlib copies out as it sends them.
  std::array<XImage*, 2> images{};
  int bandCount = 0;
  XShmSegmentInfo shm{};
  bool shmAttached = false;
  std::vector<std::uint8_t> band;
  int bandWidth = 0, bandRows = 0;
  std::vector<std::uint32_t> stretched;  // one stretched row (window and frame sizes differ)

  ~XPresenter() {
    DropBands();
    if (gc) XFreeGC(display, gc);
  }
  void DropBands() {
    for (XImage*& image : images) {
      if (image) {
        image->data = nullptr;  // the band is ours, not Xlib's to free
        XDestroyImage(image);
      }
      image = nullptr;
    }
    if (shmAttached) {
      XShmDetach(display, &shm);
      XSync(display, False);
      shmAttached = false;
    }
    if (shm.shmaddr) shmdt(shm.shmaddr);
    shm = {};
    band.clear();
    bandCount = 0;
    bandWidth = 0;
  }
  // Two shared bands, or false (and nothing held) when the server cannot attach them.
  bool MakeSharedBands(int width, std::size_t bandBytes) {
    shm.shmid = shmget(IPC_PRIVATE, 2 * bandBytes, IPC_CREAT | 0600);
    if (shm.shmid < 0) return false;
    shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = True;
    if (shm.shmaddr == reinterpret_cast<char*>(-1)) shm.shmaddr = nullptr;
    if (shm.shmaddr) {
      XSync(display, False);
      gXFailed = false;
      int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteXError);
      shmAttached = XShmAttach(display, &shm) && (XSync(display, False), !gXFailed);
      XSetErrorHandler(previous);
    }
    // Marked for removal now: it goes when both sides have let go, however the program ends.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    for (int k = 0; k < 2 && shmAttached; ++k) {
      images[std::size_t(k)] =
          XShmCreateImage(display, visual, unsigned(depth), ZPixmap, shm.shmaddr + std::size_t(k) * bandBytes, &shm,
                          unsigned(width), unsigned(bandRows));
      if (images[std::size_t(k)] == nullptr) shmAttached = false;
    }
    if (!shmAttached) {
      DropBands();
      return false;
    }
    bandCount = 2;
    return true;
  }
  bool FitBand(int width) {
    if (bandCount > 0 && bandWidth == width) return true;
    DropBands();
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bytesPerPixel);
    bandRows = int(std::max<std::size_t>(1, kBandBytes / rowBytes));
    const std::size_t bandBytes = rowBytes * std::size_t(bandRows);
    if (!(shmUsable && MakeSharedBands(width, bandBytes))) {
      shmUsable = false;  // not asked again
      band.assign(bandBytes, 0);
      images[0] = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(band.data()),
                               unsigned(width), unsigned(bandRows), 32, int(rowBytes));
      if (images[0] == nullptr) return false;
      bandCount = 1;
    }
    // SDL writes the pixels in this machine's byte order; Xlib swaps them for a server of
    // the other order.
    for (XImage* image : images)
      if (image) image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    bandWidth = width;
    return true;
  }
};

void XPresenterDeleter::operator()(XPresenter* p) const { delete p; }

XPresenterPtr MakeXPresenter(SDL_Window* sdlWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  XPresenterPtr p(new XPresenter);
  p->display = info.info.x11.display;
  p->window = info.info.x11.window;
  XWindowAttributes attributes;
  int bitsPerPixel = 0;
  if (XGetWindowAttributes(p->display, p->window, &attributes) != 0)
    p->format = VisualFormat(p->display, attributes, bitsPerPixel);
  if (p->format == SDL_PIXELFORMAT_UNKNOWN) {
    common::WriteLog("CreateWindow() - the X window's visual is not one frames are converted to\n");
    return nullptr;
  }
  p->visual = attributes.visual;
  p->depth = attributes.depth;
  p->bytesPerPixel = bitsPerPixel / 8;
  p->gc = XCreateGC(p->display, p->window, 0, nullptr);
  if (p->gc == nullptr) return nullptr;
  p->shmUsable = XShmQueryExtension(p->display);
  return p;
}

bool XPresent(XPresenter& p, const gfx::Target& t, int width, int height) {
  if (width < 1 || height < 1 || !p.FitBand(width)) return false;
  const bool sameSize = width == t.width && height == t.height;
  if (!sameSize) p.stretched.resize(std::size_t(width));
  const bool shared = p.bandCount == 2;
  unsigned inFlight = 0;  // shared bands the server may still be reading
  for (int top = 0, n = 0; top < height; top += p.bandRows, ++n) {
    const unsigned slot = unsigned(n % p.bandCount);
    if (inFlight & (1u << slot)) {
      XSync(p.display, False);  // the server is done with both
      inFlight = 0;
    }
    XImage* image = p.images[slot];
    const int rows = std::min(p.bandRows, height - top);
    if (sameSize) {
      if (!ConvertRows(p.format, width, rows, t.pixels.data() + std::size_t(top) * std::size_t(width), width * 4,
                       image->data, image->bytes_per_line))
        return false;
    } else {
      // Nearest pixel, as the frame is stretched over a window just resized.
      for (int r = 0; r < rows; ++r) {
        const std::uint32_t* src =
            t.pixels.data() + std::size_t((std::int64_t(top + r) * t.height) / height) * std::size_t(t.width);
        for (int x = 0; x < width; ++x) p.stretched[std::size_t(x)] = src[(std::int64_t(x) * t.width) / width];
        if (!ConvertRows(p.format, width, 1, p.stretched.data(), width * 4,
                         image->data + std::size_t(r) * std::size_t(image->bytes_per_line), image->bytes_per_line))
          return false;
      }
    }
    if (shared) {
      XShmPutImage(p.display, p.window, p.gc, image, 0, 0, 0, top, unsigned(width), unsigned(rows), False);
      inFlight |= 1u << slot;
    } else {
      XPutImage(p.display, p.window, p.gc, image, 0, 0, 0, top, unsigned(width), unsigned(rows));
    }
  }
  // Waits for the server to have it, as SDL's surface update does: a program drawing
  // faster than the server shows never queues frames behind it.
  XSync(p.display, False);
  return true;
}

void EndOnDisplayLoss() { XSetIOErrorHandler(DisplayLost); }

bool XReadBack(XPresenter& p, int width, int height, gfx::Target& out) {
  XWindowAttributes attributes;
  if (width < 1 || height < 1 || !XGetWindowAttributes(p.display, p.window, &attributes) ||
      attributes.map_state != IsViewable)
    return false;
  XSync(p.display, False);
  gXFailed = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteXError);
  XImage* image = XGetImage(p.display, p.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  XSync(p.display, False);
  XSetErrorHandler(previous);
  if (image == nullptr || gXFailed) {
    if (image) XDestroyImage(image);
    common::WriteLog("ReadBackFrame() - the window could not be read\n");
    return false;
  }
  out.width = width;
  out.height = height;
  out.pixels.assign(std::size_t(width) * std::size_t(height), 0);
  const bool converted = image->bits_per_pixel == p.bytesPerPixel * 8 &&
                         SDL_ConvertPixels(width, height, p.format, image->data, image->bytes_per_line, kTargetFormat,
                                           out.pixels.data(), width * 4) == 0;
  XDestroyImage(image);
  return converted;
}

}  // namespace platform::window::detail
