// The engine display program: start-up in its fixed order, the paced frame loop, the window
// procedure's events and the restart after set-up.
#include "engine/program.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/texture_set.h"
#include "platform/process/process.h"

namespace engine {

namespace win = platform::window;
using namespace std::chrono_literals;

namespace {

// Windows virtual-key codes, compared with the event's key.
constexpr int kKeyCtrl = 17, kKeyEscape = 27, kKeyF2 = 113, kKeyF6 = 117, kKeyF7 = 118;

// A start-up stop: its lines in the log, then the library's exit with the code.
[[noreturn]] void Stop(std::initializer_list<const char*> logLines, int code) {
  for (const char* line : logLines) common::WriteLogF("%s\n", line);
  common::ExitCode(code);
}

double SteadySeconds() {
  // Seconds since the steady clock's epoch: only differences mean anything, which is all the
  // profile id timer uses.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What changes from frame to frame in what the page and texts work with.
void PrepareFrame(GaugeDisplay& d, double now) {
  // The pacing figures feed the debug overlay, and the profile is a fresh snapshot from the copier
  // thread, taken once per frame.
  EicasState& s = d.state;
  s.framesPerSecond = float(d.pacing.framesPerSecond);
  s.sleepMs = float(d.pacing.delayMs);
  s.now = now;
  s.profile = d.profile.Profile();
  s.focused = d.focused;
}

// Starts this program again with "-rx" and ends this copy. When no new copy can be started
// this one keeps running: ending would leave the cockpit without its engine display and
// report success.
void Restart(int argc, char** argv) {
  common::WriteLog("Restarting\n");
  // The new copy is started first. Only once that succeeds is the link stopped and this copy ended
  // with 0.
  if (!platform::process::RestartSelf(argc, argv)) {
    common::WriteLog("Main() - Restart failed\n");
    return;
  }
  common::StopUdp();
  common::ExitCode(0);
}

// The window procedure's part for one event; false when the program is to end.
bool OnEvent(GaugeDisplay& d, const win::Event& e, int argc, char** argv) {
  switch (e.kind) {
    case win::Event::Kind::Quit:
      return false;
    case win::Event::Kind::FocusGained:
    case win::Event::Kind::FocusLost:
      d.focused = e.kind == win::Event::Kind::FocusGained;
      return true;
    case win::Event::Kind::KeyDown:
    case win::Event::Kind::KeyUp:
      // Restart returns only when no new copy could be started, and then the loop simply goes on.
      switch (HandleKey(d, e.key, e.kind == win::Event::Kind::KeyDown)) {
        case KeyAction::Quit:
          return false;
        case KeyAction::Restart:
          Restart(argc, argv);
          break;
        case KeyAction::None:
          break;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

KeyAction HandleKey(GaugeDisplay& d, int key, bool down) {
  // Ctrl is tracked before any mode check, so releasing it in set-up mode still clears the flag.
  // All other key releases are ignored.
  if (key == kKeyCtrl) {
    d.ctrl = down;
    return KeyAction::None;
  }
  if (!down) return KeyAction::None;
  display::WindowRecord& w = d.rec;
  if (w.normalMode == 2) {
    display::SetupKeyHandler(w, key);
    // The set-up keys may move or size the window, so the client size is read again and the splash
    // rearmed.
    if (d.handle && win::ClientSize(*d.handle) != d.clientSize) OnResize(d);
    if (key != kKeyF2) return KeyAction::None;
    const display::SetupState& s = display::SetupModeState();
    // F2 in set-up mode leads to a restart only if the set-up moved, resized or asked for one.
    return s.moved || s.resized || s.restart ? KeyAction::Restart : KeyAction::None;
  }
  using namespace common;
  switch (key) {
    case kKeyEscape:
      return KeyAction::Quit;
    case 'G':
      // Toggles the lever: 0 becomes 1, and any other value becomes 0.
      SetCRi(VarGearLever, GetCRi(VarGearLever) == 0 ? 1 : 0);
      break;
    case kKeyF2:
      // From the next frame, DrawEicas shows the set-up screen instead of the page.
      w.normalMode = 2;
      break;
    case kKeyF6:
      // With Ctrl held, F6 asks for page 1, otherwise 2. F7 likewise asks for 3 or 4.
      SetCRi(VarEicasKeyRequest, d.ctrl ? 1 : 2);
      break;
    case kKeyF7:
      SetCRi(VarEicasKeyRequest, d.ctrl ? 3 : 4);
      break;
    default:
      break;
  }
  return KeyAction::None;
}

void InitFrameState(GaugeDisplay& d) {
  EicasState& s = d.state;
  // The state keeps a pointer into d.rec, so d must outlive every frame drawn. In Run, d lives
  // until the function returns.
  s.rec = &d.rec;
  s.context = d.rec.contextIndex;
  s.customSize = d.config.customSize;
  s.customOffset = d.config.customOffset;
  s.reload = d.reload;
  s.alwaysShowProfileId = d.config.debugProfileId;
}

void OnResize(GaugeDisplay& d) {
  if (d.handle) d.clientSize = win::ClientSize(*d.handle);
  d.rec.splashDone = false;
}

// The blend state is saved before selecting state 1 and restored before the present, so whatever
// was bound outside the page is back after each frame.
void DrawFrame(GaugeDisplay& d, double now) {
  PrepareFrame(d, now);
  const int ctx = d.rec.contextIndex;
  display::ClearTarget(ctx);
  display::SaveBlendState(ctx);
  display::SelectBlendState(ctx, 1);
  display::BindTargetNoDepth(ctx);
  DrawEicas(d.state);
  display::RestoreBlendState(ctx);
  display::PresentFrame(ctx);
}

bool RenderFrame(GaugeDisplay& d, int argc, char** argv) {
  // Pacing is driven by wall-clock seconds, while the frame is timed on the steady clock. The
  // pause also dispatches window events, and a false from OnEvent ends the loop before any
  // drawing.
  const int delay = display::PaceFrame(d.pacing, std::time(nullptr));
  if (!display::PauseAndListen(delay, [&](const win::Event& e) { return OnEvent(d, e, argc, argv); })) return false;
  DrawFrame(d, SteadySeconds());
  return true;
}

int Run(int argc, char** argv) {
  // Exactly one argument, "-rx", marks a restart: the splash and move hint are then skipped.
  const bool reload = argc == 2 && std::strcmp(argv[1], "-rx") == 0;
  common::SetOwnNodeId(kNodeId);
  char startLine[80];
  std::snprintf(startLine, sizeof startLine, "ZARADORE %s Ver. %d.%03d started\n", "Captain", kVersionMajor,
                kVersionMinor);
  display::OpenDisplayLog(kWindowClass, kLogFile, reload, startLine);

  GaugeDisplay d;
  d.reload = reload;
  display::InitWindowRecord(d.rec, kStartSize, kStartSize);
  d.rec.x = kStartX;
  d.rec.y = kStartY;
  d.rec.parmFile = kParmFile;  // what set-up mode saves into
  // The parameter file is read into d.rec before the window exists, so the window is created at
  // the position and size it gives.
  if (!ReadParmFile(d.rec, d.config))
    Stop({"Error in Parameter File", "Error in parameter file, exiting"}, kExitParameterFile);
  display::TextureBrightness() = d.config.brightness;
  display::Settings().customSize = d.config.customSize;
  display::Settings().customOffset = d.config.customOffset;
  display::DecodeTexturesOnUse() = true;  // a window shows few mip levels of each image

  if (!win::Init()) Stop({"Unable to Register Class Main"}, kExitWindow);
  d.handle = win::CreateWindow(kTitle, d.rec.x, d.rec.y, d.rec.drawWidth, d.rec.drawHeight);
  if (!d.handle) Stop({"Unable to Register Class Main"}, kExitWindow);
  d.rec.window = d.handle.get();
  // The client area can differ from the size asked for; both the drawing size and the window size
  // take what the window actually got.
  d.clientSize = win::ClientSize(*d.handle);
  d.rec.drawWidth = d.rec.windowWidth = d.clientSize.width;
  d.rec.drawHeight = d.rec.windowHeight = d.clientSize.height;
  // The link first: the program is in the cockpit within a second, whatever its splash shows.
  common::UdpSettings udp;
  udp.nodeId = kNodeId;
  udp.monitorPort = kMonitorPort;
  udp.ip = d.config.ip;
  udp.mask = d.config.mask;
  udp.parmFile = std::string(kParmFile) + ".cfg";
  udp.versionMajor = kVersionMajor;
  udp.versionMinor = kVersionMinor;
  udp.onShutdown = [] { win::PostQuit(); };
  // Without the link the program goes on, with the database initialised so the pages read its
  // defaults.
  if (common::InitUdp(udp) != 0) {
    common::WriteLog("Main() - InitUdp() failed\n");
    common::InitDB();  // the pages still read their defaults
  }

  std::this_thread::sleep_for(1000ms);
  display::ShowStatusLine(d.rec.window, 20, "Starting EICAS");

  // A nonzero rotation starts Direct3D rotated by that value. A negative context is a failure.
  const int ctx = d.config.rot != 0 ? display::InitDirect3DRotated(d.rec, d.config.rot) : display::InitDirect3D(d.rec);
  if (ctx < 0)
    Stop({d.config.rot != 0 ? "Can't Initialize 3D Graphics (1)" : "Can't Initialize 3D Graphics (0)"}, kExitGraphics);
  display::ShowStatusLine(d.rec.window, 40, "DirectX Initialized");

  display::ShowStatusLine(d.rec.window, 60, "Comms Started");

  if (!display::ReadResFile(ctx, d.rec, display::PackPath(kPack), display::kMaxTextures))
    Stop({"ReadRes File Error", "Main() - ReadResFile() - returned error"}, kExitPack);
  display::ShowStatusLine(d.rec.window, 80, "Textures Loaded");
  // The number of textures not found in the pack is also the exit code.
  if (const int missing = InitTextureIndexes(d.state.textures); missing != 0) {
    const std::string text = display::MissingTexturesText(missing, display::PackPath(kPack));
    common::ShowMessageBox("System Error", text);
    common::ExitCode(missing);
  }
  if (display::InitFonts() == 0) {
    common::WriteLog("Unable to Initialize Fonts\n");
    common::ShowMessageBox("Note", "Unable to initialize fonts");
    common::ExitCode(kExitFonts);
  }
  display::ShowStatusLine(d.rec.window, 100, "Fonts Ready");

  InitFrameState(d);
  d.profile.Start();
  std::this_thread::sleep_for(1000ms);
  // The loop ends on the shutdown flag or on a quit event. The link's shutdown callback posts such
  // a quit.
  while (!common::ShutdownFlag && RenderFrame(d, argc, argv)) {
  }

  // Teardown runs in this order: the link, then Direct3D, then the window, then the window system.
  common::StopUdp();
  display::ReleaseDirect3D(ctx);
  d.handle.reset();
  win::Shutdown();
  common::WriteLog("Main() - exiting\n");
  return 0;
}

}  // namespace engine
