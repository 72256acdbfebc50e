// Display contexts over the software renderer: creation with the start-up log lines the
// instrument programs have always written, the frame calls, and present accounting.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <thread>

#include "common/log.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/setup.h"
#include "platform/window/window.h"

namespace display {

namespace {

// The largest width or height a context accepts; larger or non-positive sizes are refused before
// any device is made.
constexpr int kMaxDrawSize = 16384;
// Counted over the whole run: the 11th failed present ends the program, whether or not the
// failures were consecutive and whichever contexts they came from.
constexpr int kPresentErrorLimit = 11;

std::array<DisplayContext, kContextCount>& Contexts() {
  // Held through a pointer that is never deleted, so no destructor runs at exit and late calls
  // still reach the table.
  static auto* contexts = new std::array<DisplayContext, kContextCount>();  // lives to the end
  return *contexts;
}

int g_ContextsHandedOut = 0;  // never reset: contexts go out in order 0, 1, 2
// Only the first InitDirect3D clears the window pointers of all three contexts.
bool g_FirstInit = true;
// One flag for the whole process, not one per context: BeginSprites and EndSprites ignore their
// context argument.
bool g_SpritesBegun = false;
std::atomic<int> g_PresentErrors{0};

// The part of the sprite projection that acts after pixels became device coordinates.
gfx::Matrix DeviceSpaceTransform(const DisplaySettings& s) {
  // The rotation is always applied. The scale is applied only when customSize is below 0.99, and
  // the shift only when customOffset is below 0.5. With the defaults (0, 1.0, 0) the scale is
  // skipped and the shift is by 0, so the result is the identity.
  gfx::Matrix m = gfx::RotationZ(s.rotation);
  if (s.customSize < 0.99f) m = gfx::Multiply(m, gfx::Scaling(s.customSize, s.customSize, 1));
  if (s.customOffset < 0.5f) m = gfx::Multiply(m, gfx::Translation(s.customOffset, 0, 0));
  return m;
}

// An exact comparison: any rotation, scale or non-zero shift makes it false, and lines then take
// the turned path.
bool IsIdentity(const gfx::Matrix& m) { return m == gfx::Identity(); }

// Starts from the drawing size and uses the window's client size instead when a window is
// attached, so a windowless record reports its back-buffer size.
void ClientRect(const WindowRecord& w, int& width, int& height) {
  width = w.drawWidth;
  height = w.drawHeight;
  if (w.window) {
    const auto size = platform::window::ClientSize(*w.window);
    width = size.width;
    height = size.height;
  }
}

}  // namespace

void InitWindowRecord(WindowRecord& w, int width, int height) {
  // Reset first, so that fields not set below, such as parmFile and the splash and hint state,
  // return to their defaults.
  w = WindowRecord{};
  w.x = 100;
  w.y = 100;
  w.contextIndex = -1;
  w.windowWidth = w.drawWidth = width;
  w.windowHeight = w.drawHeight = height;
  w.bezel = 1;
  w.normalMode = 1;
}

DisplaySettings& Settings() {
  static DisplaySettings settings;
  return settings;
}

int ContextsHandedOut() { return g_ContextsHandedOut; }

// A context must have been handed out and must still be created. ReleaseDirect3D clears created
// without giving the index back.
bool ValidContext(int n) { return n >= 0 && n < g_ContextsHandedOut && Contexts()[std::size_t(n)].created; }

DisplayContext& GetDisplayContext(int n) {
  // Only the range is checked here, not created, so a released or unbuilt context is still
  // returned.
  if (n < 0 || n >= kContextCount) {
    common::WriteLogF("GetDisplayContext() - Invalid context: %d\n", n);
    n = 0;
  }
  return Contexts()[std::size_t(n)];
}

int InitDirect3D(WindowRecord& w) {
  std::printf("Init3DGraphics() starting\n");
  if (g_FirstInit) {
    g_FirstInit = false;
    for (DisplayContext& c : Contexts()) c.window = nullptr;
  }
  // Three contexts exist; a fourth window is refused rather than written past the table.
  if (g_ContextsHandedOut >= kContextCount) {
    common::WriteLogF("InitDirect3D() - No display context left (%d in use)\n", g_ContextsHandedOut);
    return -1;
  }
  // The index is taken before any of the checks below. A failure further on still uses it up, and
  // the next window gets the following context.
  const int index = g_ContextsHandedOut++;
  DisplayContext& c = Contexts()[std::size_t(index)];
  c.window = w.window;

  // The renderer offers one mode: the drawing size at 60 Hz.
  common::WriteLogF("Mode Count: %d\n", 1);
  common::WriteLogF("InitDirect3D() - Size  W: %d  H: %d\n", w.drawWidth, w.drawHeight);
  common::WriteLogF("InitDirect3D() - N: %d  D: %d\n", 60, 1);
  common::WriteLogF("Video Card memory: %d MB\n", 0);
  common::WriteLogF("VCD: %s\n", "software renderer, RGBA8 target, D24S8 depth-stencil");
  common::WriteLogF("SSM: %u\n", std::thread::hardware_concurrency());
  common::WriteLogF("DVM: %u\n", 0u);
  common::WriteLogF("DSM: %u\n", 0u);

  int clientW = 0, clientH = 0;
  ClientRect(w, clientW, clientH);
  common::WriteLogF("Left: %d   Right: %d  Top: %d  Bottom: %d\n", 0, clientW, 0, clientH);
  common::WriteLogF("W: %d  H: %d\n", clientW, clientH);
  std::printf("Swapchain description: Width: %d  Height: %d\n", w.drawWidth, w.drawHeight);
  std::printf("Creating Device and Swapchain - Device Debug is OFF\n");

  constexpr unsigned kInvalidCall = platform::window::kPresentInvalidCall;
  // Checked before anything is allocated: a 0×600 or 20000×600 drawing size logs the invalid-call
  // code and shows the error box.
  if (w.drawWidth <= 0 || w.drawHeight <= 0 || w.drawWidth > kMaxDrawSize || w.drawHeight > kMaxDrawSize) {
    common::WriteLogF("CreateSwapChain: %x\n", kInvalidCall);
    char text[80];
    std::snprintf(text, sizeof text, "Problem initializing video card (%x)", kInvalidCall);
    common::ShowMessageBox("ERROR", text);
    return -1;
  }
  // An allocation failure while making the device is the only exception caught here; it reports
  // its own code in the same log line and message box.
  try {
    c.device = gfx::MakeDevice(w.drawWidth, w.drawHeight, false);
  } catch (const std::bad_alloc&) {
    common::WriteLogF("CreateSwapChain: %x\n", 0x8007000Eu);
    common::ShowMessageBox("ERROR", "Problem initializing video card (8007000e)");
    return -1;
  }
  common::WriteLogF("CreateSwapChain: %x\n", 0u);
  common::WriteLogF("QualityLevels: %d\n", 1);

  // The first bind is without depth; InitDepthStencil below binds again with depth once the buffer
  // checks out.
  gfx::BindTargetNoDepth(c.device);
  const DisplaySettings& s = Settings();
  // The projection takes the process-wide settings at creation time. This is the only place in
  // this file that sets the projection and the line transform.
  c.projection = gfx::SpriteProjection(w.drawWidth, w.drawHeight, s.rotation, s.customSize, s.customOffset);
  c.device.spriteProjection = c.projection;
  // Lines skip the pixel-to-device step, so they get only the part that comes after it. The
  // identity flag lets DrawVerticies draw the list untransformed when nothing turns.
  c.lineTransform = DeviceSpaceTransform(s);
  c.lineTransformIdentity = IsIdentity(c.lineTransform);

  gfx::ClearTarget(c.device);
  // InitShader empties this context's vertex lists. The matrix handles are set up once per
  // process, however many windows call this.
  InitShader(index);
  AllocateMatrixHandles();
  c.created = true;

  // Set before the depth check. If the check fails, both this and created are rolled back, leaving
  // the record unbuilt.
  w.contextIndex = index;
  if (!InitDepthStencil(index)) {
    c.created = false;
    w.contextIndex = -1;
    return -1;
  }
  return index;
}

int InitDirect3DRotated(WindowRecord& w, int rot) {
  // Settings().rotation is shared, so the rotation chosen here also applies to every later
  // InitDirect3D. An unknown rot keeps whatever an earlier call set.
  switch (rot) {
    case 1:
      Settings().rotation = std::numbers::pi_v<float> / 2;
      break;
    case 2:
      Settings().rotation = -std::numbers::pi_v<float> / 2;
      break;
    case 3:
      Settings().rotation = std::numbers::pi_v<float>;
      break;
    default:
      break;
  }
  return InitDirect3D(w);
}

bool InitDepthStencil(int context) {
  DisplayContext& c = GetDisplayContext(context);
  // The pixel count is computed in size_t; a zero width or height makes the check below fail.
  const std::size_t n = std::size_t(c.device.target.width) * std::size_t(c.device.target.height);
  // The buffer itself is made when a clear or a draw first needs it.
  c.depthTexture = c.device.depthStencil.width == c.device.target.width &&
                   c.device.depthStencil.height == c.device.target.height && n > 0;
  if (!c.depthTexture) {
    // Without the buffer no mask can be drawn; going on would draw every masked layer
    // unclipped, so this is a failure of the context.
    common::ShowMessageBox("ERROR (3)", "A DX10 Compliant Video Card is Required");
    return false;
  }
  // depthView is set only here, so ClearDepthStencil and BindTargetWithDepth do nothing for a
  // context whose check failed.
  c.depthView = true;
  gfx::BindTargetWithDepth(c.device);
  return true;
}

void ClearTarget(int context) {
  DisplayContext& c = GetDisplayContext(context);
  // Only the first clear of a context with a window drops the status picture; windowless contexts
  // never set framesBegun.
  if (c.window && !c.framesBegun) {
    // The status lines' picture of the window is not shown again once frames are drawn:
    // it goes before the first frame's images are decoded.
    c.framesBegun = true;
    DropStatusScreen(c.window);
  }
  gfx::ClearTarget(c.device);
}

void ClearDepthStencil(int context) {
  DisplayContext& c = GetDisplayContext(context);
  // Clears to depth 1.0 and stencil 0; skipped when the depth buffer was never accepted.
  if (c.depthView) gfx::ClearDepthStencil(c.device, 1.0f, 0);
}

void BindTargetNoDepth(int context) { gfx::BindTargetNoDepth(GetDisplayContext(context).device); }

void BindTargetWithDepth(int context) {
  DisplayContext& c = GetDisplayContext(context);
  if (c.depthView) gfx::BindTargetWithDepth(c.device);
}

void SaveBlendState(int context) {
  DisplayContext& c = GetDisplayContext(context);
  // One saved slot per context: a second save before a restore overwrites the first.
  c.savedBlendState = c.device.blendState;
}

void RestoreBlendState(int context) {
  DisplayContext& c = GetDisplayContext(context);
  gfx::SelectBlendState(c.device, c.savedBlendState);
}

void SelectBlendState(int context, int n) {
  if (!gfx::SelectBlendState(GetDisplayContext(context).device, n))
    common::WriteLogF("SelectBlendState() - Invalid state: %d\n", n);
}

void SelectDepthStencilState(int context, int n, std::uint8_t stencilRef) {
  // Unlike blend states, an unknown depth-stencil state also calls ExitCode(555) after the log
  // line.
  if (!gfx::SelectDepthStencilState(GetDisplayContext(context).device, n, stencilRef)) {
    common::WriteLogF("SelectDepthStencilState() - Invalid state: %d\n", n);
    common::ExitCode(555);
  }
}

void BeginSprites(int) {
  // A second Begin without an End changes nothing; nesting is not counted.
  if (!g_SpritesBegun) g_SpritesBegun = true;
}

void EndSprites(int) {
  if (g_SpritesBegun) g_SpritesBegun = false;
}

bool SpritesBegun() { return g_SpritesBegun; }

int PresentErrorCount() { return g_PresentErrors.load(); }

void PresentFrame(int context) {
  DisplayContext& c = GetDisplayContext(context);
  std::uint32_t result = kPresentOk;
  // The override wins over the window; with neither, the frame counts as presented.
  if (c.presentOverride)
    result = c.presentOverride();
  else if (c.window)
    result = platform::window::Present(*c.window, c.device.target);

  // An occluded window does not count as a failure.
  if (result == kPresentOk || result == kPresentOccluded) return;
  common::WriteLogF("SwapChain Error: %0x\n", result);
  // The counter is never lowered. Ten failures spread over a long run make the next failure the
  // 11th, which logs the threshold line and calls ExitCode(100).
  const int errors = ++g_PresentErrors;
  // A removed device logs a second line that carries the same result code.
  if (result == kDeviceRemoved) common::WriteLogF("Device Removed Reason: %0x\n", result);
  if (errors >= kPresentErrorLimit) {
    common::WriteLog("Swap chain error threshold exceeded\n");
    common::ExitCode(100);
  }
}

bool ReleaseDirect3D(int context) {
  DisplayContext& c = GetDisplayContext(context);
  // Drops the device by assigning an empty one. The index stays handed out, so a later
  // InitDirect3D takes the next context, not this one. Textures and counts are left as they were,
  // and the call always reports true.
  c.device = gfx::Device{};
  c.depthTexture = c.depthView = false;
  c.created = false;
  return true;
}

}  // namespace display
