// timepiece: the cockpit clock window, node 10 of the suite.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "platform/instance/instance.h"
#include "platform/process/process.h"
#include "platform/window/window.h"

namespace {

namespace win = platform::window;
using namespace std::chrono_literals;

constexpr int kGraphicsFailure = 11;

// The next whole second of the wall clock, in milliseconds from now.
int MillisecondsToNextSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int(1000 - now.tv_nsec / 1000000);
}

void Frame(display::WindowRecord& w, clockapp::ClockState& s, const clockapp::ClockTextures& t) {
  const int ctx = w.contextIndex;
  display::ClearTarget(ctx);
  display::SaveBlendState(ctx);
  display::SelectBlendState(ctx, 1);
  clockapp::DrawClockFrame(w, s, t);
  display::RestoreBlendState(ctx);
  display::PresentFrame(ctx);
}

}  // namespace

int main(int argc, char** argv) {
  const bool reload = argc == 2 && std::strcmp(argv[1], "-rx") == 0;
  // A restarted copy gives the old one a moment to let go of the class. A copy that is
  // refused adds its exit to the running copy's log rather than starting a log of its own.
  if (!platform::instance::AcquireWaiting("Timepiece", reload ? 5s : 0s)) {
    common::ContinueLog("VizUrizo.log");
    common::ExitCode(777);
  }

  // A reload (the set-up restart) goes on in the log its first copy started, as the other
  // displays do.
  if (reload) {
    common::ContinueLog("VizUrizo.log");
  } else {
    common::OpenLog("VizUrizo.log");
  }
  common::SetOwnNodeId(10);
  common::WriteLogF("VIZURIZO Ver. %d.%03d started\n", 1, 150430);
  clockapp::ClockState state;
  if (reload) {
    common::WriteLog("This is a reload\n");
    state.reload = true;
  }

  clockapp::ClockConfig config;
  if (!clockapp::ReadClockConfig(config)) {
    common::SendAlarmText(3, "Error in Parameter File");
    common::WriteLog("Error in parameter file, exiting\n");
    common::ExitCode(10);
  }

  display::WindowRecord w;
  display::InitWindowRecord(w, config.width, config.height);
  w.x = config.x;
  w.y = config.y;
  w.bezel = config.bezel ? 1 : 0;
  w.parmFile = "Timepiece";
  display::Settings().customSize = config.customSize;
  display::Settings().customOffset = config.customOffset;

  if (!win::Init()) {
    common::WriteLog("Unable to Register Class Main\n");
    common::ExitCode(112);
  }
  win::WindowPtr window = win::CreateWindow("VIZURIZO", w.x, w.y, w.windowWidth, w.windowHeight);
  if (!window) {
    common::WriteLog("Unable to Register Class Main\n");
    common::ExitCode(112);
  }
  w.window = window.get();

  // The link first: the program is in the cockpit within a second, whatever its splash shows.
  common::UdpSettings udp;
  udp.nodeId = 10;
  udp.monitorPort = 9039;
  udp.ip = config.ip;
  udp.mask = config.mask;
  udp.parmFile = "Timepiece.cfg";
  udp.onShutdown = [] { win::PostQuit(); };
  if (common::InitUdp(udp) != 0) common::WriteLog("Main() - InitUdp() failed\n");

  std::this_thread::sleep_for(1000ms);
  display::ShowStatusLine(w.window, 20, "Starting Clock");
  const int ctx = config.rot ? display::InitDirect3DRotated(w, config.rot) : display::InitDirect3D(w);
  if (ctx < 0) {
    common::WriteLog(config.rot ? "Can't Initialize 3D Graphics (1)\n" : "Can't Initialize 3D Graphics (0)\n");
    common::ExitCode(kGraphicsFailure);
  }
  std::this_thread::sleep_for(500ms);
  display::ShowStatusLine(w.window, 40, "DirectX Initialized");

  display::ShowStatusLine(w.window, 60, "Comms Started");

  display::DecodeTexturesOnUse() = true;  // a window shows few mip levels of each image
  if (!display::ReadResFile(ctx, w, display::PackPath("ClockData.dat"), display::kMaxTextures)) {
    common::SendAlarmText(3, "ReadRes File Error");
    common::WriteLog("Main() - ReadResFile() - returned error\n");
    common::ExitCode(848);
  }
  display::ShowStatusLine(w.window, 80, "Textures Loaded");
  clockapp::ClockTextures textures;
  if (const int missing = clockapp::InitTextureIndexes(textures); missing != 0) {
    const std::string text = display::MissingTexturesText(missing, display::PackPath("ClockData.dat"));
    common::ShowMessageBox("System Error", text);
    common::ExitCode(missing);
  }
  if (display::InitFonts() == 0) {
    common::SendAlarmText(3, "Unable to Initialize Fonts");
    common::ShowMessageBox("Note", "Unable to initialize fonts");
    common::ExitCode(777);
  }
  display::ShowStatusLine(w.window, 100, "Fonts Ready");
  display::BindTargetNoDepth(ctx);
  std::this_thread::sleep_for(1000ms);

  bool running = true;
  std::time_t lastSecond = 0;
  while (running && !common::ShutdownFlag) {
    win::Event e;
    bool redraw = false;
    // Sleep until the next event or the next second, whichever comes first.
    if (win::WaitEvent(e, MillisecondsToNextSecond())) {
      switch (e.kind) {
        case win::Event::Kind::Quit:
          running = false;
          break;
        case win::Event::Kind::KeyDown:
          if (state.mode == 2) {
            display::SetupKeyHandler(w, e.key);
            if (w.normalMode == 1) {
              state.mode = 1;
              if (display::SetupModeState().restart) {
                common::SendAlarmText(3, "Restarting");
                // Without a new copy this one keeps running at its old size rather than vanish.
                if (platform::process::RestartSelf(argc, argv)) {
                  common::StopUdp();
                  common::ExitCode(0);
                }
                common::WriteLog("Main() - Restart failed\n");
              }
            }
            redraw = true;
          } else {
            switch (clockapp::NormalModeKey(e.key)) {
              case clockapp::KeyResult::Quit:
                running = false;
                break;
              case clockapp::KeyResult::EnterSetup:
                state.mode = w.normalMode = 2;
                redraw = true;
                break;
              case clockapp::KeyResult::None:
                break;
            }
          }
          break;
        default:
          break;
      }
    }
    const std::time_t now = std::time(nullptr);
    // Once a second; set-up mode also answers each key at once.
    if (running && (now != lastSecond || (redraw && state.mode == 2))) {
      lastSecond = now;
      Frame(w, state, textures);
    }
  }
  common::StopUdp();
  display::ReleaseDirect3D(ctx);
  window.reset();
  win::Shutdown();
  common::WriteLog("Main() - exiting\n");
  return 0;
}
