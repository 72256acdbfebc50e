// The panel bridge's start-up, its display thread (the start-up sequence, then the status
// and the hold-off countdown) and its ways out.
#include "panels/program.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "panels/windows.h"
#include "platform/instance/instance.h"

namespace panels {

namespace gf = platform::gfdev;

namespace {

constexpr int kStepMs = 250;
constexpr int kCountdownMs = 7000;
constexpr int kFirstPauseMs = 3000;

// Ends the program's waits and its window loop.
std::atomic<bool> g_Quit{false};
std::mutex g_WaitMutex;
std::condition_variable g_Wake;

void Pause(int ms) {
  std::unique_lock lock(g_WaitMutex);
  g_Wake.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_Quit.load(); });
}

void Quit() {
  {
    std::lock_guard lock(g_WaitMutex);
    g_Quit = true;
  }
  g_Wake.notify_all();
}

void ShowOnMcps(int (*display)(int, const char*), const char* text) {
  for (int unit = 0; unit < State().mcpCount; ++unit) display(unit, text);
}

// Written at the first connection whatever this copy holds (the hub may keep a value from
// an earlier run), and after that only when it differs.
void SetPresence(int index, int32_t value, bool& written) {
  if (!written || common::GetCRi(index) != value) common::SetCRi(index, value);
  written = true;
}

// Input and received values pass this gate; shutting down closes it, after whatever is
// passing has finished, so nothing lights a panel once it has been darkened.
std::mutex g_Gate;

// Panel input arrives on the library's thread; nothing is done with it before start-up
// is complete (the panels count down, and the start reads the switches' positions) or once
// the program is going.
void OnPanelInput(int kind, int unit, const void* controls) {
  Bridge& b = State();
  std::lock_guard gate(g_Gate);
  if (!b.ready || b.shuttingDown || !controls) return;
  switch (kind) {
    case gf::DeviceGF166:
      if (unit < 0 || unit >= b.gf166Count) {
        common::WriteLogF("Unexpected Radio ID from interface: %d\n", unit);
      } else {
        Gf166Input(unit, *static_cast<const gf::GF166Controls*>(controls));
      }
      break;
    case gf::DeviceMCPPro:
      if (unit < 0 || unit >= b.mcpCount) {
        common::WriteLogF("Unexpected MCP ID from interface: %d\n", unit);
      } else {
        McpInput(unit, *static_cast<const gf::MCPProControls*>(controls));
      }
      break;
    case gf::DeviceEFIS:
      if (unit < 0 || unit >= b.efisCount) {
        common::WriteLogF("Unexpected EFIS ID from interface: %d\n", unit);
      } else {
        EfisInput(unit, *static_cast<const gf::EFISControls*>(controls));
      }
      break;
    case gf::DeviceWCP:
      if (unit < 0 || unit >= b.wcpCount) {
        common::WriteLogF("Unexpected Annunciator ID from interface: %d\n", unit);
      } else {
        WcpInput(unit, *static_cast<const gf::WCPControls*>(controls));
      }
      break;
    default:
      break;
  }
}

// The last value of each variable received before the panels are ready, under g_Gate. The
// hub sends the bridge only what changed, and everything only every 6 s: dropped, the
// displays would show 0 until then and the first knob click would step from 0.
std::array<std::optional<common::VarRecord>, common::NODE_TABLE_SIZE> g_Early;

bool Deliver(const common::VarRecord& record) {
  if (McpDelivery(record) || EfisDelivery(record) || RadioDelivery(record)) return true;
  common::WriteLogF("DeliveryCallBack() - Unknown index: %d\n", record.Index);
  return false;
}

bool OnDelivery(const common::VarRecord* record) {
  if (!record) {
    common::WriteLog("DeliveryCallBack() - NULL VAR\n");
    return false;
  }
  std::lock_guard gate(g_Gate);
  if (State().shuttingDown) return true;
  if (!State().ready) {
    // The panels still count down: kept, and handled once they are ready.
    if (record->Index >= 0 && record->Index < common::NODE_TABLE_SIZE)
      g_Early[static_cast<size_t>(record->Index)] = *record;
    return true;
  }
  return Deliver(*record);
}

// Start-up is done: the panels take what the hub sent meanwhile, before any input or newer
// value (both wait at the gate).
void BecomeReady() {
  std::lock_guard gate(g_Gate);
  State().ready = true;
  for (std::optional<common::VarRecord>& record : g_Early) {
    if (record) Deliver(*record);
    record.reset();
  }
}

// The radio units' and the annunciator panel's outputs at the end: blanks, dark.
void DarkenRadiosAndWcps(const char* blank) {
  for (int unit = 0; unit < State().gf166Count; ++unit) {
    gf::GF166_SetLDisplayText(unit, blank);
    gf::GF166_SetRDisplayText(unit, blank);
    gf::GF166_SetIndicators(unit, 0);
  }
  for (int unit = 0; unit < State().wcpCount; ++unit) gf::GFWCP_SetBrightness(unit, 0);
}

std::once_flag g_ShutdownOnce;
// Never destroyed: when the X server goes away the window library ends the process with
// exit(), perhaps while the thread still runs, and a joinable std::thread destroyed then
// would abort instead.
std::thread* g_DisplayThread = nullptr;

// Every way out ends here, once: input delivery stops first, then the display thread, then
// the panels go dark and the library is let go.
void Shutdown(const char* mcpBlank, const char* radioBlank) {
  std::call_once(g_ShutdownOnce, [&] {
    {
      std::lock_guard gate(g_Gate);
      State().shuttingDown = true;
    }
    Quit();
    if (g_DisplayThread && g_DisplayThread->joinable() && g_DisplayThread->get_id() != std::this_thread::get_id()) {
      g_DisplayThread->join();
    }
    BlankMcps(mcpBlank);
    DarkenRadiosAndWcps(radioBlank);
    gf::GFDev_Terminate();
  });
}

void OnExitButton() {
  common::WriteLog("IDEXIT Invoked\n");
  common::SendAlarmText(common::AlarmBadMessage, "GoFlight exiting via IDEXIT");
  Shutdown(" ", "      ");
}

void DisplayThread() {
  BlankMcps(" ");
  for (int unit = 0; unit < State().gf166Count; ++unit) {
    gf::GF166_SetLDisplayText(unit, "0.0");
    gf::GF166_SetRDisplayText(unit, "0.0");
    gf::GF166_SetIndicators(unit, 1);
    gf::GF166_SetBrightness(unit, 10);
  }
  Pause(kFirstPauseMs);
  int countdown = 0;
  for (unsigned pass = 0; !g_Quit; ++pass) {
    if (!State().ready) {
      StartupStep(countdown, Pause);
    } else {
      if (pass % 2 == 0) RefreshStatus();
      CountHoldOffsDown();
    }
    Pause(kStepMs);
  }
}

// Without a display the window contents go to the log whenever they change.
void RunHeadless() {
  uint64_t shown = 0;
  while (!g_Quit) {
    const uint64_t now = Dialogs().status.Version();
    if (now != shown) {
      shown = now;
      common::WriteLogF("%s\n", Dialogs().status.Describe().c_str());
    }
    Pause(kStepMs);
  }
}

}  // namespace

void StartupStep(int& countdownMs, void (*pause)(int ms)) {
  Bridge& b = State();
  if (countdownMs <= kCountdownMs) {
    countdownMs += kStepMs;
    char text[16];
    std::snprintf(text, sizeof text, "%3d", (6750 - countdownMs) / 1000);
    ShowOnMcps(gf::GFMCPPro_SetCDisplayText, text);
    if (common::ConnectedFlag) {
      if (b.hubState == 1) {
        ShowOnMcps(gf::GFMCPPro_SetDDisplayText, "-001-");
        pause(1000);
        b.hubState = 2;
        Dialogs().status.SetChecked(ItemComConnected, true);
      }
      static bool mcpWritten = false, efisWritten = false;
      SetPresence(common::VarMcpPanelPresent, b.mcpCount > 0 ? 1 : 0, mcpWritten);
      SetPresence(common::VarEfisPanelPresent, b.efisCount > 0 ? 1 : 0, efisWritten);
    } else if (b.hubState != 1) {
      b.hubState = 1;
      Dialogs().status.SetChecked(ItemComConnected, false);
      {
        std::lock_guard lock(b.lock);
        b.mcpIndicators = 0;
      }
      WriteMcpIndicators();
      ShowOnMcps(gf::GFMCPPro_SetADisplayText, "   ");
      ShowOnMcps(gf::GFMCPPro_SetBDisplayText, "     ");
      ShowOnMcps(gf::GFMCPPro_SetCDisplayText, "   ");
      ShowOnMcps(gf::GFMCPPro_SetDDisplayText, "-000-");
      ShowOnMcps(gf::GFMCPPro_SetEDisplayText, "     ");
      ShowOnMcps(gf::GFMCPPro_SetFDisplayText, "   ");
      pause(1000);
    }
    const bool simConnected = common::GetCRi(common::VarSimConnected) != 0;
    if (simConnected && b.simState == 1) {
      b.simState = 2;
      Dialogs().status.SetChecked(ItemSimConnected, true);
      ShowOnMcps(gf::GFMCPPro_SetEDisplayText, "-001-");
      pause(1000);
    } else if (!simConnected && b.simState != 1) {
      b.simState = 1;
      Dialogs().status.SetChecked(ItemSimConnected, false);
      ShowOnMcps(gf::GFMCPPro_SetEDisplayText, "-000-");
    }
    return;
  }
  if (b.mcpCount > 0) StartMcps(pause);
  StartEfis();
  BecomeReady();
  // Only now does the library hand on panel input: a command the simulated panels take
  // before this is answered as not delivered, not "ok" and then dropped.
  gf::GFDev_RegisterInputCallback(OnPanelInput);
  common::WriteLog("Panels ready\n");
}

void RefreshStatus() {
  const bool hub = common::ConnectedFlag;
  Dialogs().status.SetChecked(ItemComConnected, hub);
  Dialogs().status.SetChecked(ItemSimConnected, hub && common::GetCRi(common::VarSimConnected) != 0);
}

int RunPanelbridge(int /*argc*/, char** /*argv*/) {
  // The window class: a second copy cannot make its window and ends, before it touches
  // the panels the first copy drives, and before it could start the running one's log afresh.
  if (!platform::instance::Acquire("Panelbridge")) {
    common::ContinueLog("PANELBRIDGE.log");
    common::WriteLog("CreateWindow() failed: Panelbridge is already running\n");
    common::ExitCode(777);
  }
  common::OpenLog("PANELBRIDGE.log");
  // Ctrl-C or a stop from the session ends the program as closing its window does, so the
  // panels go dark: the signals are blocked before any thread starts, and taken by one
  // thread of ours once there is something to shut down.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Bridge& b = State();
  gf::GFDev_Init(nullptr);
  b.efisCount = gf::GFEFIS_GetNumDevices();
  b.mcpCount = gf::GFMCPPro_GetNumDevices();
  b.gf166Count = gf::GF166_GetNumDevices();
  b.wcpCount = gf::GFWCP_GetNumDevices();
  b.radios = {};
  for (int unit = 0; unit < b.wcpCount; ++unit) {
    gf::GFWCP_SetBrightness(unit, 90);
    constexpr int kColours[] = {0, 0, 3, 3, 1, 1};
    for (int i = 0; i < 6; ++i) gf::GFWCP_SetIndColorValue(unit, i + 1, kColours[i]);
  }

  // Closing the main window ends the program as its destruction always did: three blanks.
  WireWindows(OnExitButton, [] { Shutdown(" ", "   "); });
  g_DisplayThread = new std::thread(DisplayThread);
  std::thread([stopSignals] {
    int signal = 0;
    if (sigwait(&stopSignals, &signal) != 0) return;
    common::WriteLogF("Signal %d: closing\n", signal);
    Shutdown(" ", "   ");
  }).detach();

  // The parameter file comes before the network: it holds the node link's own address.
  if (!ReadParameters(b.gf166Count, b.settings, b.radios)) {
    common::WriteLogF("Error in parameter file %s, exiting\n", common::ParmFilePath("Panelbridge").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Shutdown(" ", "      ");
    common::WriteLog("ExitCode: 100\n");
    return 100;
  }
  common::WriteLog("Initializing Database\n");
  common::UdpSettings udp;
  udp.nodeId = NodeId;
  udp.monitorPort = MonitorPort;
  udp.ip = b.settings.ip;
  udp.mask = b.settings.mask;
  udp.parmFile = "Panelbridge.cfg";
  udp.versionMajor = 0;
  udp.versionMinor = 11;
  // The hub's Shutdown ends the program as closing its window would.
  udp.onShutdown = [] { Quit(); };
  common::InitUdp(udp);
  if (b.settings.console) {
    std::printf("Console Started\n");
    std::fflush(stdout);
  }

  Dialogs().status.Move(b.settings.xloc, b.settings.yloc);
  Dialogs().status.SetText(ItemVersion, Version);
  Dialogs().status.SetText(ItemEfisCount, std::to_string(b.efisCount));
  Dialogs().status.SetText(ItemMcpCount, std::to_string(b.mcpCount));
  Dialogs().status.SetText(ItemRadioCount, std::to_string(b.gf166Count));
  Dialogs().status.Show(true);
  {
    std::lock_guard lock(b.lock);
    b.holdOffs = {};
  }
  common::SetDeliveryCallback(OnDelivery);

  const std::vector<platform::dialog::Dialog*> windows = {&Dialogs().status, &Dialogs().efis, &Dialogs().mcp};
  if (!platform::dialog::DisplayAvailable() || !platform::dialog::RunView(windows, g_Quit)) RunHeadless();

  // A Shutdown from the hub or the window closed: five blanks on the radios after the
  // hub's message, as always; the Exit button has done all this already.
  Shutdown(" ", "     ");
  common::SetDeliveryCallback(nullptr);
  common::StopUdp();
  common::WriteLog("Panelbridge stopped\n");
  return 0;
}

}  // namespace panels
