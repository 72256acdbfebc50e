/*
 * Holds the state behind the siminterface polling functions in process-wide globals, one mutex
 * guarding all but the incoming flag. Tests push blocks with SetBlock20/SetBlock30, and
 * LastBlock20/LastBlock30 hand back copies. Restart and SendSysLog only record their calls, which
 * RestartCount and SysLogTexts report. Reset returns everything to zero between tests.
 */
#include "siminterface/tests/simdata_fake.h"

#include <mutex>

namespace {
std::mutex g_Mutex;
std::array<uint8_t, siminterface::Block20Size> g_Block20{};
std::array<uint8_t, siminterface::Block30Size> g_Block30{};
int g_Restarts = 0;
std::vector<std::string> g_SysLogs;
}  // namespace

namespace siminterface {

// Atomic, so it is read and written without the mutex; Reset clears it along with the guarded
// state.
std::atomic<bool> IncomingFlag{false};

std::array<uint8_t, Block20Size> LastBlock20() {
  std::lock_guard lock(g_Mutex);
  return g_Block20;
}

std::array<uint8_t, Block30Size> LastBlock30() {
  std::lock_guard lock(g_Mutex);
  return g_Block30;
}

void Restart() {
  std::lock_guard lock(g_Mutex);
  ++g_Restarts;
}

bool SendSysLog(std::string_view text) {
  std::lock_guard lock(g_Mutex);
  g_SysLogs.emplace_back(text);
  // Always reports success, so code under test never sees a failed send.
  return true;
}

}  // namespace siminterface

namespace simdata_fake {

void SetBlock20(const std::array<uint8_t, siminterface::Block20Size>& block) {
  std::lock_guard lock(g_Mutex);
  g_Block20 = block;
}

void SetBlock30(const std::array<uint8_t, siminterface::Block30Size>& block) {
  std::lock_guard lock(g_Mutex);
  g_Block30 = block;
}

void Reset() {
  std::lock_guard lock(g_Mutex);
  g_Block20 = {};
  g_Block30 = {};
  g_Restarts = 0;
  g_SysLogs.clear();
  siminterface::IncomingFlag = false;
}

int RestartCount() {
  std::lock_guard lock(g_Mutex);
  return g_Restarts;
}

std::vector<std::string> SysLogTexts() {
  std::lock_guard lock(g_Mutex);
  return g_SysLogs;
}

}  // namespace simdata_fake
