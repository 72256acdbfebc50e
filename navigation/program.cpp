// The navigation display program: start-up in its fixed order, the paced frame loop, the
// window procedure's events and the restart.
#include "navigation/program.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/geometry.h"
#include "display/pacing.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/config.h"
#include "navigation/keys.h"
#include "navigation/proximity.h"
#include "navigation/route.h"
#include "platform/process/process.h"

namespace navigation {

namespace win = platform::window;
using namespace std::chrono_literals;

namespace {

// The command line, kept for Restart.
char** savedArgv = nullptr;

// Both stay null until Run registers them after the network and database are up; the route copy,
// the page state and the flight-plan thread get them only after that, and DatabaseLock and
// FlightPlanLock hand them out.
common::ResourceHandle databaseLock = nullptr, flightPlanLock = nullptr;

// Start-up failures that end the process at once with their code.
[[noreturn]] void StopNow(const char* box, const char* logLine, int code) {
  // Either text may be null and its step is then skipped; the standby window's failure passes both
  // null and ends with code 7 alone.
  if (logLine) common::WriteLog(logLine);
  if (box) common::ShowMessageBox("Error", box);
  std::exit(code);
}

// Start-up failures that end through the library's fatal exit.
[[noreturn]] void StopFatal(const char* caption, const char* box, const char* logLine, int code) {
  // Unlike StopNow, the box comes before the log line, and the end goes through ExitCode rather
  // than std::exit.
  if (box) common::ShowMessageBox(caption, box);
  if (logLine) common::WriteLog(logLine);
  common::ExitCode(code);
}

// Whole wall-clock seconds; PaceFrame and CountFrameTime treat a change of this value as a new
// second.
std::int64_t WallSecond() { return std::int64_t(std::time(nullptr)); }

// Processor time this thread has used, ms.
double ThreadCpuMs() {
  // The thread clock counts only this thread's processor time, not time spent blocked; e.g. 2 s
  // and 500000 ns come out as 2000.5 ms.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void OpenWindow(NavWindow& window, const char* title) {
  display::WindowRecord& w = window.rec;
  // The window is asked for the record's size; on success the client size it really got replaces
  // both the draw and window sizes. On failure the record is left as it was and the caller checks
  // the handle.
  window.handle = win::CreateWindow(title, w.x, w.y, w.drawWidth, w.drawHeight);
  if (!window.handle) return;
  w.window = window.handle.get();
  const win::Size size = win::ClientSize(*w.window);
  w.drawWidth = w.windowWidth = size.width;
  w.drawHeight = w.windowHeight = size.height;
}

void BeginFrame(const display::WindowRecord& w) {
  // BeginFrame saves the blend state before selecting state 1, and EndFrame restores it before
  // presenting, so the two must pair around each frame.
  display::ClearTarget(w.contextIndex);
  display::SaveBlendState(w.contextIndex);
  display::SelectBlendState(w.contextIndex, 1);
}

void EndFrame(const display::WindowRecord& w) {
  display::RestoreBlendState(w.contextIndex);
  display::PresentFrame(w.contextIndex);
}

void DrawBezel(const display::WindowRecord& w, const NavTextures& t) {
  display::DrawTexture(w.contextIndex, w, w.bezel ? t.ndBezel : t.blackBezel);
}

// The window procedure's part for one event; false when the program is to end.
bool OnEvent(NavDisplay& d, const win::Event& e) {
  // Quit ends the program whichever window it came from. An event is the standby window's only
  // when that window exists and the event names its handle; any other event goes to main.
  if (e.kind == win::Event::Kind::Quit) return false;
  NavWindow& window = d.standby.handle && e.window == d.standby.handle.get() ? d.standby : d.main;
  if (e.kind == win::Event::Kind::FocusGained || e.kind == win::Event::Kind::FocusLost) {
    window.focused = e.kind == win::Event::Kind::FocusGained;
    return true;
  }
  // Events other than focus and keys are ignored and keep the program running.
  if (e.kind != win::Event::Kind::KeyDown && e.kind != win::Event::Kind::KeyUp) return true;
  switch (NavKey(window, *d.side, d.mode, e.key, e.kind == win::Event::Kind::KeyDown, WallSecond())) {
    case KeyAction::Quit:
      return false;
    case KeyAction::Restart:
      // Restart does not return, so falling into the None case is never reached.
      Restart();
    case KeyAction::None:
      break;
  }
  return true;
}

// The pack into a window's context; the failure's log line and code differ per window.
bool LoadPack(NavWindow& window, const std::string& pack) {
  return display::ReadResFile(window.rec.contextIndex, window.rec, pack, display::kMaxTextures);
}

}  // namespace

int PaceFrame(FramePacing& p, std::int64_t now) {
  // Frames are counted until the second changes; the count then becomes the rate and the pause
  // moves by 1 ms. At 25 frames a second, 45 ms becomes 46; at 15, it becomes 44; between 18 and
  // 22 it stays. It never drops below 0.
  ++p.frames;
  if (now != p.second) {
    p.second = now;
    p.framesPerSecond = p.frames;
    p.frames = 0;
    if (p.framesPerSecond > kMaxFramesPerSecond) p.delayMs += 1;
    if (p.framesPerSecond < kMinFramesPerSecond) p.delayMs = p.delayMs >= 1 ? p.delayMs - 1 : 0;
  }
  // The fraction is dropped: 45.7 pauses 45 ms, and anything under 1 means no pause.
  return p.delayMs >= 1 ? int(p.delayMs) : 0;
}

bool SetStartValues(const Side& side) {
  // SetCRi keeps a value only locally while the link is down (and says nothing either way).
  const bool linked = common::ConnectedFlag;
  common::SetCRi(side.rangeVar, 3);  // 40 NM
  common::SetCRi(side.var227, 2);
  return linked;
}

int GetRangeNm(const Side& side) { return RangeNmOfCode(common::GetCRi(side.rangeVar)); }

void DrawStencilMask(NavWindow& window, const NavTextures& t, int state, std::uint8_t reference) {
  const display::WindowRecord& w = window.rec;
  const int ctx = w.contextIndex;
  // Depth and stencil are cleared and bound only for this draw. If the stencil texture is found,
  // it is scaled to the window and shifted left by 0.014 of the width. The target without depth is
  // bound again afterwards.
  display::ClearDepthStencil(ctx);
  display::BindTargetWithDepth(ctx);
  display::SelectDepthStencilState(ctx, state, reference);
  if (const display::TextureRecord* r = display::GetTextureRecord(ctx, t.stencil)) {
    const float fw = float(w.drawWidth), fh = float(w.drawHeight);
    display::LoadIdentity();
    display::Scale(fw * r->sizeX, fh * r->sizeY, 1);
    display::Translate(r->translateX * fw - 0.014f * fw, r->translateY * fh, 1);
    display::DrawTextureSprite(ctx, t.stencil);
  }
  display::BindTargetNoDepth(ctx);
  // This is set even when the stencil texture was missing, so the mask is drawn once per window
  // and not retried each frame.
  window.firstFrameDone = true;
}

void DrawNavFrame(NavDisplay& d) {
  display::WindowRecord& w = d.main.rec;
  // Unless started with -rx, the splash and then the move hint take the whole frame while either
  // reports drawing, and no bezel is drawn then.
  if (!d.reload && (display::DrawSplash(w) || display::DrawMoveHint(w))) return;
  // normalMode 2 shows the set-up screen; any other value draws the page.
  if (w.normalMode == 2) {
    display::BindTargetNoDepth(w.contextIndex);
    display::DrawSetupScreen(w);
  } else {
    const PageFrame frame{d.pacing.framesPerSecond, d.pacing.delayMs, WallSecond(), common::ConnectedFlag.load(),
                          d.main.focused};
    RenderNavNormal(w, d.pages, d.mode, *d.side, d.settings, d.textures, frame);
  }
  DrawBezel(w, d.textures);
}

void DrawMainFrame(NavDisplay& d) {
  const display::WindowRecord& w = d.main.rec;
  BeginFrame(w);
  // The mask is drawn only on the first frame, after the clear and before the page.
  if (!d.main.firstFrameDone) DrawStencilMask(d.main, d.textures);
  DrawNavFrame(d);
  EndFrame(w);
}

void DrawStandbyFrame(NavDisplay& d) { StbyFrame(d); }

std::string CountFrameTime(FrameTimes& t, double cpuMs, std::int64_t now) {
  // A span starts at the first call's second. Frames, total processor time and the largest frame
  // accumulate until kFrameLogSeconds have passed. For example, 200 frames using 600 ms in all
  // over 10 s log 3.00 ms a frame.
  if (t.since == 0) t.since = now;
  ++t.frames;
  t.cpuMs += cpuMs;
  t.mostMs = std::max(t.mostMs, cpuMs);
  if (now - t.since < kFrameLogSeconds) return {};
  char line[160];
  std::snprintf(line, sizeof line, "RenderFrame() - %d frames in %lld s, %.2f ms processor time a frame (most %.2f)\n",
                t.frames, static_cast<long long>(now - t.since), t.cpuMs / t.frames, t.mostMs);
  // The next span starts at this second; leaving since at 0 would make the next call restart it.
  t = FrameTimes{.since = now};
  return line;
}

bool RenderFrame(NavDisplay& d) {
  // The pause comes before the frame: PauseAndListen waits the paced milliseconds while handing
  // events to OnEvent. When it returns false, the loop ends without drawing.
  if (!display::PauseAndListen(PaceFrame(d.pacing, WallSecond()), [&d](const win::Event& e) { return OnEvent(d, e); }))
    return false;
  if (!d.settings.debugFrames) {
    DrawMainFrame(d);
    return true;
  }
  // Drawing is timed only with debug frames; a log line comes back only when a span is over.
  const double start = ThreadCpuMs();
  DrawMainFrame(d);
  if (const std::string line = CountFrameTime(d.frameTimes, ThreadCpuMs() - start, WallSecond()); !line.empty())
    common::WriteLog(line);
  return true;
}

void GetFlightPlanCopy(std::stop_token stop, const Side& side) {
  // Nothing notifies this local condition variable and the predicate is always false. Each wait
  // therefore ends on the one-second timeout or at once on a stop request through the token.
  std::mutex m;
  std::condition_variable_any wake;
  std::unique_lock lock(m);
  for (;;) {
    wake.wait_for(lock, stop, 1000ms, [] { return false; });
    if (stop.stop_requested()) return;
    // Each second the flight-plan copy is refreshed with the flight-plan lock and the shared
    // flight mutex. The radios are then updated from the side's inputs with the database lock.
    FlightPlanCopyStep(TheRouteCopy(), side, flightPlanLock, common::FlightMutex);
    UpdateRadios(ReadRadioInputs(side), DatabaseLock());
  }
}

common::ResourceHandle DatabaseLock() { return databaseLock; }
common::ResourceHandle FlightPlanLock() { return flightPlanLock; }

void Restart() {
  // The alarm and the system log line each get half a second before the new copy is started.
  common::SendAlarmText(common::AlarmFault, "ND Restarting");
  std::this_thread::sleep_for(500ms);
  common::SysLog("ND Restarting");
  std::this_thread::sleep_for(500ms);
  // The program alone with "-rx": the new copy knows itself for a reload whatever this one
  // was started with.
  if (!platform::process::RestartSelf(1, savedArgv)) {
    // Ending as if restarted would leave the cockpit without its display and say all is well.
    common::WriteLog("Restart() - Unable to start the new copy\n");
    common::ExitCode(100);
  }
  // The network stops only once the new copy has started.
  common::StopUdp();
  // A plain end, no fatal-error report: other threads may still hold locks, so no static
  // destructors either.
  std::fflush(nullptr);
  // std::_Exit does not flush stdio streams, hence the explicit flush before it.
  std::_Exit(0);
}

int Run(const Side& side, int argc, char** argv) {
  savedArgv = argv;
  // A reload is exactly one argument, -rx; any other command line counts as a first start.
  const bool reload = argc == 2 && std::strcmp(argv[1], "-rx") == 0;
  common::SetOwnNodeId(side.nodeId);
  display::OpenDisplayLog(side.mainClass, side.logFile, reload);
  const int minor = common::GetBuildNumber();
  common::WriteLogF("QELNav (%s) Ver. %d.%03d started\n", side.sideWord, 1, minor);

  NavDisplay d;
  d.side = &side;
  d.reload = reload;
  display::InitWindowRecord(d.main.rec, 600, 600);
  display::InitWindowRecord(d.standby.rec, 350, 350);
  d.main.rec.parmFile = side.mainParmFile;
  d.standby.rec.parmFile = side.standbyParmFile;
  d.standby.kind = WindowKind::Standby;
  d.standby.label = "Standby";

  ReadParmFile(d.main.rec, WindowKind::Main, d.settings);
  const bool standby = d.settings.standby;
  // The standby parameter file is read only when the main file's settings ask for the standby
  // window.
  if (standby) ReadParmFile(d.standby.rec, WindowKind::Standby, d.settings);
  // The set-up mode's save writes this program's keywords too.
  const auto genericWriter = display::ParmFileWriter();
  // The writer is replaced for the whole run and put back before Run returns. It holds d by
  // reference and tells the two windows apart by the record's address.
  display::ParmFileWriter() = [&d](const display::WindowRecord& w) {
    return WriteParmFile(w, &w == &d.standby.rec ? WindowKind::Standby : WindowKind::Main, d.settings);
  };
  if (d.settings.debugConsole) {
    std::printf("Console Started\n");
    std::fflush(stdout);
  }

  // Exit codes tell the step apart: 100 for the window system, 6 for the main window, 7 for the
  // standby window.
  if (!win::Init()) StopNow("RegisterClassEx() - fail", "InitMainWindow() - RegisterClassEx() failed\n", 100);
  OpenWindow(d.main, "Nav Display");
  if (!d.main.handle) StopNow("Unable to create main window. Exiting", "main() - Error initializing main window.\n", 6);
  if (standby) {
    OpenWindow(d.standby, "WinName");
    if (!d.standby.handle) StopNow(nullptr, nullptr, 7);
  }

  display::ShowStatusLine(d.main.rec.window, 20, "Loading Nav Display");
  d.main.firstFrameDone = d.standby.firstFrameDone = false;
  display::DecodeTexturesOnUse() = true;  // a window shows few mip levels of each image
  if (display::InitDirect3D(d.main.rec) < 0)
    StopNow("Unable to initialize main 3d graphics. See log file.", nullptr, 8);
  if (standby && display::InitDirect3D(d.standby.rec) < 0)
    StopNow("Unable to initialize stby 3d graphics. See log file.", nullptr, 9);

  common::UdpSettings udp;
  udp.nodeId = side.nodeId;
  udp.monitorPort = side.monitorPort;
  udp.ip = d.settings.ip;
  udp.mask = d.settings.mask;
  udp.parmFile = d.main.rec.parmFile + ".cfg";
  udp.versionMajor = 1;
  udp.versionMinor = minor;
  // A shutdown from the network posts a quit, which OnEvent turns into the end of the loop.
  udp.onShutdown = [] { win::PostQuit(); };
  if (common::InitUdp(udp) != 0) StopFatal("Error", "Error initializing network\nPlease check log file", nullptr, 100);
  std::this_thread::sleep_for(2000ms);
  common::LoadNavData();
  d.startValuesSent = SetStartValues(side);
  databaseLock = common::RegisterResource("DBMutex");
  flightPlanLock = common::RegisterResource("FltPlnMutex");
  TheRouteCopy().lock = flightPlanLock;
  d.pages.databaseLock = databaseLock;
  RegisterListLocks();
  // side is held by reference and outlives the thread. Assigning an empty jthread at the end of
  // Run requests the stop and joins it.
  d.flightPlanCopy = std::jthread(GetFlightPlanCopy, std::cref(side));
  // The hook is set before the list managers start, so their failures restart the program instead
  // of taking the default exit with 100.
  ListRestartHook() = [] { Restart(); };
  StartListManagers();

  const std::string pack = display::PackPath(side.pack);
  // Both windows load the same pack into their own contexts; only the log line and the code (848)
  // tell a standby failure apart.
  if (!LoadPack(d.main, pack))
    StopFatal("Error", "Unable to load main textures, exiting", "Main() - ReadResFile() failed\n", 100);
  if (standby) {
    if (!LoadPack(d.standby, pack))
      StopFatal("Error", "Unable to load main textures, exiting", "Main() - ReadResFile() - returned error\n", 848);
    display::ShowStatusLine(d.standby.rec.window, 80, "Textures Loaded");
  }
  if (InitTextureIndexes(d.textures) != 0)
    StopFatal("Note", "Failure to initialize textures", "InitTextureIndexes() failed\n", 100);
  if (display::InitFonts() == 0)
    StopFatal("Note", "Main() - Unable to initialize fonts", "Main() - Unable to initialize fonts\n", 100);
  display::SelectFontSizeByHeight(d.main.rec.drawWidth);
  InitArcTables(d.pages);

  // Each pass is a paced main frame, then the standby frame, then the start values again if they
  // missed the hub and the link is now up. The loop ends on the shutdown flag or a false from
  // RenderFrame.
  while (!common::ShutdownFlag && RenderFrame(d)) {
    if (standby) DrawStandbyFrame(d);
    if (!d.startValuesSent && common::ConnectedFlag) d.startValuesSent = SetStartValues(side);
  }

  // Shutdown order: the list managers and the network first, then the flight-plan thread is
  // joined. The graphics contexts, the windows and the window system follow, in that order.
  StopListManagers();
  common::StopUdp();
  d.flightPlanCopy = {};
  display::ReleaseDirect3D(d.main.rec.contextIndex);
  if (standby) display::ReleaseDirect3D(d.standby.rec.contextIndex);
  d.standby.handle.reset();
  d.main.handle.reset();
  win::Shutdown();
  display::ParmFileWriter() = genericWriter;
  common::WriteLog("Main() - exiting\n");
  return 0;
}

}  // namespace navigation
