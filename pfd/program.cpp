// The flight display program: start-up in its fixed order, the frames, keys and the
// profile copy.
#include "pfd/program.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "platform/process/process.h"

namespace pfd {

namespace win = platform::window;
namespace gfx = platform::gfx;
using namespace std::chrono_literals;

namespace {

// These are virtual-key codes. Letter keys come through as their uppercase character, as 'M' below
// shows.
constexpr int kKeyCtrl = 17, kKeyEscape = 27, kKeyUp = 38, kKeyDown = 40, kKeyF2 = 113;

// Start-up failures that end the program: the message, its line in the log, the code.
[[noreturn]] void StartFailure(const char* caption, const std::string& text, int code) {
  // A null caption skips the message box, but the log line and the exit code still follow.
  if (caption) common::ShowMessageBox(caption, text);
  common::WriteLogF("%s\n", text.c_str());
  common::ExitCode(code);
}

double SteadySeconds() {
  // The steady clock never steps with the wall clock, so the differences and whole-second floors
  // taken of this value stay monotonic.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuMs() {
  timespec t{};
  // Only the calling thread's processor time is read, so the pause between frames is not counted.
  // For example, 1 s and 500000 ns gives 1000.5 ms.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// With "debug console": the processor time the window thread spends on a frame (drawing
// and presenting every window), logged as a mean every 10 s, so the cost in the cockpit
// can be held against the frame benchmark's.
struct FrameCost {
  static constexpr double kReportSeconds = 10;
  int frames = 0;
  double cpuMs = 0, since = -1;
  void Add(double ms, double now) {
    // A negative `since` means no frame has been added yet, so the first frame starts the 10 s
    // window.
    if (since < 0) since = now;
    ++frames;
    cpuMs += ms;
    if (now - since < kReportSeconds) return;
    // Each image once, however many windows share it.
    std::size_t held = 0;
    // Textures are keyed by their encoded image when they have one, otherwise by their own
    // address. Windows sharing an image therefore count it once.
    std::set<const void*> counted;
    for (int c = 0; c < display::ContextsHandedOut(); ++c) {
      const display::DisplayContext& context = display::GetDisplayContext(c);
      for (int t = 0; t < context.textureCount; ++t) {
        const gfx::Texture& texture = context.textures[std::size_t(t)].texture;
        if (counted.insert(texture.encoded ? static_cast<const void*>(texture.encoded.get()) : &texture).second)
          held += gfx::HeldBytes(texture);
      }
    }
    // For example, 600 frames costing 1200 ms in all log as 2.00 ms a frame. Bytes divided by
    // 1048576 give the MB figure.
    common::WriteLogF("Frame time: %.2f ms CPU a frame over %d frames; textures hold %.1f MB\n", cpuMs / frames, frames,
                      double(held) / (1 << 20));
    *this = FrameCost{};
    // The reset clears `since`, and setting it here starts the next 10 s from this report.
    since = now;
  }
};

void BeginFrame(const display::WindowRecord& w) {
  display::SelectFontSizeByHeight(w.drawWidth);
  display::ClearTarget(w.contextIndex);
  // The context's blend state is saved before blend state 1 is selected for the frame. EndFrame
  // restores it, so the two calls must stay paired.
  display::SaveBlendState(w.contextIndex);
  display::SelectBlendState(w.contextIndex, 1);
}

void EndFrame(const display::WindowRecord& w) {
  display::RestoreBlendState(w.contextIndex);
  display::PresentFrame(w.contextIndex);
}

bool PowerOn() {
  // Both the battery master and the avionics master must be on.
  return common::GetCRi(common::VarBatteryMaster) != 0 && common::GetCRi(common::VarAvionicsMaster) != 0;
}

void DrawInstruments(PfdDisplay& d, double now) {
  display::WindowRecord& w = d.main.rec;
  const PfdTextures& t = d.textures;
  // The attitude draws first, and each later instrument draws over what came before.
  DrawAttitude(w, d.attitude, t, ReadAttitudeInputs(), d.ils, {d.pacing.framesPerSecond, d.pacing.delayMs}, now);
  DrawAltitude(w, d.altitude, t, ReadAltitudeInputs(*d.side), d.pacing.framesPerSecond);
  // Whole seconds of the steady clock pace the trend arrow and the flight phase: a step of
  // the wall clock is no second of flight.
  const SpeedFrame speed{d.pacing.framesPerSecond, std::time_t(std::floor(now)), d.main.focused,
                         d.config.debugAttitude};
  DrawSpeedGroup(w, d.speed, t, ReadSpeedInputs(), d.profile.Profile(), speed);
  // The FMA reads d.ils before the deviation scales update it on the next line. A change they make
  // reaches the FMA one frame later.
  DrawFma(w, d.fma, t, ReadFmaInputs(d.ils, d.attitude.autoland), now);
  DrawDeviationScales(w, d.deviation, t, ReadDeviationInputs(), d.pacing.framesPerSecond, d.ils);
  // The angle-of-attack dial takes the flight phase that DrawSpeedGroup stepped just above, so it
  // must stay after the speed group.
  DrawAngleOfAttackDial(w, d.aoa, t, ReadAoaInputs(), d.speed.phase.phase, d.pacing.framesPerSecond);
  DrawHeadingDisplay(w, d.heading, t, ReadHeadingInputs(), d.pacing.framesPerSecond);
}

void DrawStandbyLayout(PfdDisplay& d, double now) {
  PfdWindow& window = d.standby;
  display::WindowRecord& w = window.rec;
  const int ctx = w.contextIndex;
  const auto layout = StandbyLayout(d.config.standbyMode);
  // A texture the context lacks gets an all-zero place instead of a failure.
  const PlaceOf place = [ctx](int texture) {
    const display::TextureRecord* r = display::GetTextureRecord(ctx, texture);
    return r ? PackPlace{r->translateX, r->translateY, r->sizeX, r->sizeY} : PackPlace{0, 0, 0, 0};
  };
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  // The standby masks are written once. HandleKey clears stencilDone when set-up mode ends, so the
  // masks are rewritten at the new size.
  if (!window.stencilDone) {
    display::ClearDepthStencil(ctx);
    PaintStandby(w, ComposeStandbyMasks(layout, d.textures, place, fw, fh), true);
    window.stencilDone = true;
  }
  display::BindTargetNoDepth(ctx);
  // While the splash or the move hint is showing, the standby filters are not stepped. Starting
  // with "-rx" skips both screens.
  if (!d.reload && (display::DrawSplash(w) || display::DrawMoveHint(w))) return;
  const StandbyInputs in{ReadAttitudeInputs(), ReadAltitudeInputs(*d.side), ReadSpeedInputs(), ReadHeadingInputs()};
  // The standby filters are stepped with the whole second of the steady clock.
  StepStandby(d.standbyState, in, d.ils, d.pacing.framesPerSecond, std::time_t(std::floor(now)));
  PaintStandby(w, ComposeStandby(layout, d.standbyState, in, d.textures, place, fw, fh, w.bezel != 0));
}

void OpenWindow(PfdWindow& window, const char* title, const char* failure) {
  display::WindowRecord& w = window.rec;
  // The window is created at the position and size from the parameter file. A failure ends the
  // program with code 10.
  window.handle = win::CreateWindow(title, w.x, w.y, w.drawWidth, w.drawHeight);
  if (!window.handle) StartFailure(nullptr, failure, 10);
  w.window = window.handle.get();
  // Drawing uses the client size the platform actually gave, not the size that was asked for.
  const win::Size size = win::ClientSize(*w.window);
  w.drawWidth = w.windowWidth = size.width;
  w.drawHeight = w.windowHeight = size.height;
}

void InitGraphics(PfdWindow& window, int rot, const char* failure) {
  // A nonzero rotation picks the rotated set-up. A negative context index means failure.
  const int ctx = rot != 0 ? display::InitDirect3DRotated(window.rec, rot) : display::InitDirect3D(window.rec);
  if (ctx < 0) StartFailure(nullptr, failure, 10);
}

void LoadPack(PfdWindow& window, const std::string& pack, const char* alarm) {
  // A true result is success. On failure the alarm text goes out on the network before the program
  // exits with code 848.
  if (display::ReadResFile(window.rec.contextIndex, window.rec, pack, display::kMaxTextures)) return;
  common::SendAlarmText(common::AlarmFault, alarm);
  StartFailure(nullptr, "Main() - ReadResFile() - returned error", 848);
}

// Ends this copy once the new one is started. When no new copy can be started this one keeps
// running at its old size: ending would leave the cockpit without the display and report success.
void Restart(bool standby, int argc, char** argv) {
  common::SendAlarmText(common::AlarmFault, standby ? "Standby Restarting" : "Restarting");
  if (!platform::process::RestartSelf(argc, argv)) {
    common::WriteLog("Main() - Restart failed\n");
    return;
  }
  // The network link is stopped only once the new copy is running.
  common::StopUdp();
  common::ExitCode(0);
}

// One event; false when the program is to end.
bool OnEvent(PfdDisplay& d, const win::Event& e, int argc, char** argv) {
  // A Quit event ends the loop.
  if (e.kind == win::Event::Kind::Quit) return false;
  if (e.kind == win::Event::Kind::FocusGained || e.kind == win::Event::Kind::FocusLost) {
    // Any window that is not the standby window counts as the main one, including when no standby
    // window exists.
    PfdWindow& window = d.standby.handle && e.window == d.standby.handle.get() ? d.standby : d.main;
    window.focused = e.kind == win::Event::Kind::FocusGained;
    return true;
  }
  // Other events are ignored, and the program keeps running.
  if (e.kind != win::Event::Kind::KeyDown && e.kind != win::Event::Kind::KeyUp) return true;
  const bool standby = d.standby.handle && e.window == d.standby.handle.get();
  switch (HandleKey(*d.side, standby ? d.standby : d.main, e.key, e.kind == win::Event::Kind::KeyDown)) {
    case KeyAction::Quit:
      return false;
    case KeyAction::Restart:
      // Restart returns only when no new copy could be started. The break then keeps this copy
      // going.
      Restart(standby, argc, argv);
      break;
    case KeyAction::None:
      break;
  }
  return true;
}

}  // namespace

int SteppedMcpAltitude(double current, int step) {
  // Examples: 89950 + 100 = 90050 clamps to 90000, and 50 - 100 = -50 clamps to 0. The int()
  // conversion truncates, so 1234.7 + 100 gives 1334.
  return int(std::clamp(Sane(current, 1.0e6) + step, 0.0, double(kMaxMcpAltitude)));
}

KeyAction HandleKey(const Side& side, PfdWindow& window, int key, bool down) {
  // Ctrl is tracked on both press and release, in either mode, before releases are dropped.
  if (key == kKeyCtrl) {
    window.ctrl = down;
    return KeyAction::None;
  }
  // Releases of all other keys do nothing.
  if (!down) return KeyAction::None;
  display::WindowRecord& w = window.rec;
  // In set-up mode every pressed key goes to the set-up handler, F2 included. F2 also marks the
  // masks for rewriting.
  if (w.normalMode == 2) {
    display::SetupKeyHandler(w, key);
    if (key != kKeyF2) return KeyAction::None;
    window.stencilDone = false;
    return display::SetupModeState().restart ? KeyAction::Restart : KeyAction::None;
  }
  using namespace common;
  switch (key) {
    case kKeyEscape:
      return KeyAction::Quit;
    case kKeyUp:
    case kKeyDown:
      // The altitude read from VarMcpAltitude is stepped and written to VarMcpAltitudeSet.
      SetCRi(VarMcpAltitudeSet, SteppedMcpAltitude(GetCRd(VarMcpAltitude), key == kKeyUp ? 100 : -100));
      break;
    case 'M':
      // Only this side's bit is tested and flipped: bit 0 (mask 1) for the captain, bit 1 (mask 2)
      // for the first officer. The other side's unit is left as it is.
      if ((GetCRi(VarBaroHpaBits) & BaroMask(side)) != 0)
        ClearLocalBit(VarBaroHpaBits, side.baroBit);
      else
        SetLocalBit(VarBaroHpaBits, side.baroBit);
      break;
    case kKeyF2:
      // From the next key on, the set-up handler takes the keys.
      w.normalMode = 2;
      break;
    default:
      break;
  }
  return KeyAction::None;
}

void WriteStencilMasks(PfdWindow& window, const PfdTextures& t) {
  const display::WindowRecord& w = window.rec;
  const int ctx = w.contextIndex;
  // The stencil is cleared first, so shapes from an earlier size do not linger.
  display::ClearDepthStencil(ctx);
  display::BindTargetWithDepth(ctx);
  for (const StencilMask& m : kStencilMasks) {
    // Each mask draws with stencil state 1 and its own reference value.
    display::SelectDepthStencilState(ctx, 1, std::uint8_t(m.reference));
    display::DrawTexture(ctx, w, t.*m.slot);
  }
  // Going back to state 0 stops later draws from writing or testing the stencil.
  display::SelectDepthStencilState(ctx, 0, 0);
  window.stencilDone = true;
}

void RenderMainFrame(PfdDisplay& d, double now) {
  display::WindowRecord& w = d.main.rec;
  const int ctx = w.contextIndex;
  BeginFrame(w);
  // Masks are written on the first frame and again after set-up mode.
  if (!d.main.stencilDone) WriteStencilMasks(d.main, d.textures);
  // Power is read once per frame.
  const bool power = PowerOn();
  display::BindTargetNoDepth(ctx);
  // The version line, then the hint on moving the window, each alone for its seconds.
  if (d.reload || !(display::DrawSplashBold(w) || display::DrawMoveHintLarge(w))) {
    if (w.normalMode == 2)
      display::DrawSetupScreen(w);
    else if (power)
      DrawInstruments(d, now);
    if (w.bezel) display::DrawTexture(ctx, w, d.textures.bezel);
  }
  EndFrame(w);
}

void RenderStandbyFrame(PfdDisplay& d, double now) {
  display::WindowRecord& w = d.standby.rec;
  BeginFrame(w);
  // The set-up screen shows even without power. The standby layout needs power.
  if (w.normalMode == 2) {
    display::DrawSetupScreen(w);
    if (w.bezel) display::DrawTexture(w.contextIndex, w, d.textures.bezel);
  } else if (PowerOn()) {
    DrawStandbyLayout(d, now);
  }
  EndFrame(w);
}

int Run(const Side& side, int argc, char** argv) {
  const int build = common::GetBuildNumber();
  // "-rx" counts only when it is the sole argument.
  const bool reload = argc == 2 && std::strcmp(argv[1], "-rx") == 0;
  common::SetOwnNodeId(side.nodeId);
  display::OpenDisplayLog(side.mainClass, side.logFile, reload);
  // The build prints with three digits, so build 42 shows as "1.042".
  common::WriteLogF("QELPfd %s Ver. %d.%03d started\n", side.sideWord, 1, build);

  PfdDisplay d;
  d.side = &side;
  d.reload = reload;
  // These default sizes apply until the parameter file's values replace them.
  display::InitWindowRecord(d.main.rec, 600, 600);
  display::InitWindowRecord(d.standby.rec, 350, 350);
  d.main.rec.parmFile = side.mainParmFile;
  d.standby.rec.parmFile = side.standbyParmFile;
  if (!ReadParmFile(side.mainParmFile, d.main.rec, d.config))
    StartFailure("Error", "Error in the main parameter file " + common::ParmFilePath(side.mainParmFile), 10);
  // The standby parameter file is read only when the main file sets a standby mode.
  const bool standby = d.config.standbyMode != 0;
  if (standby && !ReadParmFile(side.standbyParmFile, d.standby.rec, d.config))
    StartFailure("Error", "Error in the standby parameter file " + common::ParmFilePath(side.standbyParmFile), 10);
  display::TextureBrightness() = d.config.brightness;
  display::DecodeTexturesOnUse() = true;  // a window shows few mip levels of each image
  if (d.config.debugConsole) std::printf("Console Started\n");

  if (!win::Init()) StartFailure(nullptr, "Unable to register class", 112);
  OpenWindow(d.main, "PFDM", "Error trying to initialize main instrument window.");
  if (standby) OpenWindow(d.standby, "WinName", "Error trying to initialize standby instrument window.");

  // The link first: the program is in the cockpit within a second, whatever its splash shows.
  common::UdpSettings udp;
  udp.nodeId = side.nodeId;
  udp.monitorPort = side.monitorPort;
  udp.ip = d.config.ip;
  udp.mask = d.config.mask;
  udp.parmFile = d.main.rec.parmFile + ".cfg";
  // A network shutdown posts Quit, so the frame loop ends through the usual event path.
  udp.onShutdown = [] { win::PostQuit(); };
  if (common::InitUdp(udp) != 0) {
    common::WriteLog("Main() - InitUdp() failed\n");
    // Without the link, the database is still initialised so the instruments have values to read.
    common::InitDB();  // the instruments still read their defaults
  }

  std::this_thread::sleep_for(1000ms);
  display::ShowStatusLine(d.main.rec.window, 20, "Starting PFD");
  InitGraphics(d.main, d.config.rot, "Failure to Init 3D graphics (main Instrument).");
  if (standby) InitGraphics(d.standby, d.config.rot, "Failure to Init 3D graphics (standby Instrument).");
  std::this_thread::sleep_for(500ms);
  display::ShowStatusLine(d.main.rec.window, 40, "DirectX Initialized");
  if (standby) display::ShowStatusLine(d.standby.rec.window, 40, "DirectX Initialized");

  display::ShowStatusLine(d.main.rec.window, 60, "Comms Started");

  const std::string pack = display::PackPath(side.pack);
  LoadPack(d.main, pack, "Main ReadResFile() Error");
  if (standby) LoadPack(d.standby, pack, "Standby ReadResFile() Error");
  display::ShowStatusLine(d.main.rec.window, 80, "Textures Loaded");
  // The number of missing textures becomes the exit code.
  if (const int missing = InitTextureIndexes(d.textures); missing != 0) {
    const std::string text = display::MissingTexturesText(missing, pack);
    StartFailure("System Error", text, missing);
  }
  // A result of zero from InitFonts means failure, which exits with code 777.
  if (display::InitFonts() == 0) StartFailure("Note", "Unable to initialize fonts", 777);
  display::ShowStatusLine(d.main.rec.window, 100, "Fonts Ready");

  std::this_thread::sleep_for(1000ms);
  // The profile copier starts only after the windows, textures and fonts are ready. The speed tape
  // reads its copy.
  d.profile.Start();
  d.fma = InitFmaState();
  display::SelectFontSizeByHeight(d.main.rec.drawWidth);

  FrameCost cost;
  for (;;) {
    // The delay comes from the pacing state and the wall-clock second.
    const int delay = display::PaceFrame(d.pacing, std::time(nullptr));
    // The loop ends when an event handler returns false or the network raises the shutdown flag.
    if (!display::PauseAndListen(delay, [&](const win::Event& e) { return OnEvent(d, e, argc, argv); }) ||
        common::ShutdownFlag)
      break;
    // Processor time is measured only with the debug console on.
    const double cpu0 = d.config.debugConsole ? ThreadCpuMs() : 0;
    // Each window's frame takes its own steady-clock time.
    RenderMainFrame(d, SteadySeconds());
    if (standby) RenderStandbyFrame(d, SteadySeconds());
    if (d.config.debugConsole) cost.Add(ThreadCpuMs() - cpu0, SteadySeconds());
  }

  // Teardown runs in order: the link first, then the graphics contexts, then the windows (standby
  // before main), then the window system.
  common::StopUdp();
  display::ReleaseDirect3D(d.main.rec.contextIndex);
  if (standby) display::ReleaseDirect3D(d.standby.rec.contextIndex);
  d.standby.handle.reset();
  d.main.handle.reset();
  win::Shutdown();
  common::WriteLog("Main() - exiting\n");
  return 0;
}

}  // namespace pfd
