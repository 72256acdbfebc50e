// The module's exports and its one worker thread. The loader's entry point is stood in
// for by the library's load and unload hooks.
#include "plugin/module.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/log.h"
#include "common/messages.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "platform/audio/audio.h"
#include "plugin/switches.h"

#define SIMTAP_EXPORT __attribute__((visibility("default")))

extern "C" {
SIMTAP_EXPORT const platform::gauge::GaugeFn* Panels = nullptr;
SIMTAP_EXPORT int ImportTable = 0;
}

namespace plugin {

namespace {

constexpr auto kStartWait = std::chrono::milliseconds(5000);
constexpr auto kStepWait = std::chrono::milliseconds(WorkerStepMs);
constexpr int kLowestPriorityNice = 2;  // two steps below the host thread, as the lowest thread priority

std::atomic<bool> g_Started{false};
std::atomic<bool> g_LogStarted{false};
// The worker, as a plain pointer: the unload hook may run after the library's static
// objects are gone, and a std::thread destroyed while joinable ends the process.
std::thread* g_Worker = nullptr;
std::mutex g_WakeMutex;
std::condition_variable g_Wake;

// Waits, but returns at once when a stop is requested; false then.
bool WaitUnlessStopped(std::chrono::milliseconds wait) {
  std::unique_lock lock(g_WakeMutex);
  return !g_Wake.wait_for(lock, wait, [] { return Module().stop.load(); });
}

void RequestStop() {
  {
    std::lock_guard lock(g_WakeMutex);
    Module().stop = true;
  }
  g_Wake.notify_all();
}

void WorkerThread(ModuleSettings settings) {
  // Relative to the thread that started it: a host already running nicer stays above us.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + kLowestPriorityNice);
  common::UdpSettings udp;
  udp.nodeId = common::NodePlugin;
  udp.monitorPort = MonitorPort;
  udp.ip = settings.ip;
  udp.mask = settings.mask;
  udp.parmFile = ParmFileName;
  udp.versionMajor = VersionMajor;
  udp.versionMinor = VersionMinor;
  // The hub's Shutdown ends the worker, as it ends every other node.
  udp.onShutdown = RequestStop;
  if (common::InitUdp(udp) != 0) {
    common::WriteLog("InitUdp() failed: the module stays off the network\n");
  } else if (WaitUnlessStopped(kStartWait)) {
    Module().adjust = settings.adjust;
    PrepareWorker();
    while (WorkerStep()) WaitUnlessStopped(kStepWait);
  }
  common::StopUdp();
  platform::audio::CloseAudio();
  common::WriteLog("Worker thread ended\n");
}

void StopWorker() {
  RequestStop();
  common::ShutdownFlag = true;
  if (g_Worker) {
    if (g_Worker->joinable()) g_Worker->join();
    delete g_Worker;
    g_Worker = nullptr;
  }
}

// Stands in for the loader's entry point: the first call in the process starts the log;
// a detach (reason 0) says goodbye. The worker is already joined by then, so the old
// half-second wait for it is not needed.
int DllMain(void* /*module*/, unsigned long reason, void* /*reserved*/) {
  if (!g_LogStarted.exchange(true)) common::OpenLog("QelLocal.log");
  if (reason == 0) common::WriteLog("Bye\n");
  return 1;
}

__attribute__((constructor)) void OnLoad() { DllMain(nullptr, 1, nullptr); }

// A host that unloads without DLLStop still gets the worker stopped before the code goes.
__attribute__((destructor)) void OnUnload() {
  if (g_Worker) {
    common::WriteLog("Unloaded while running: stopping\n");
    StopWorker();
  }
  DllMain(nullptr, 0, nullptr);
}

}  // namespace

}  // namespace plugin

extern "C" SIMTAP_EXPORT void DLLStart() {
  using namespace plugin;
  if (g_Started.exchange(true)) return;
  common::WriteLog("Orvane DLL Starting\n");
  std::error_code error;
  Module().basePath = std::filesystem::current_path(error).string();
  common::WriteLogF("Base Path: %s\n", Module().basePath.c_str());
  Module().host = Panels;
  // The parameter file comes first: it holds the node link's own address.
  ModuleSettings settings;
  ReadParmFile((std::filesystem::path(Module().basePath) / ParmFileName).string(), settings);
  g_Worker = new std::thread(WorkerThread, std::move(settings));
}

extern "C" SIMTAP_EXPORT void DLLStop() {
  common::WriteLog("Stop requested\n");
  // Joined rather than waited for: nothing of the module runs once this returns.
  plugin::StopWorker();
}
