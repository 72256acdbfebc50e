/*
 * Keeps the one process-wide module state, built on first use, and answers connection and time
 * through its test seams when they are set.
 */
#include "plugin/simtap.h"

#include <chrono>

#include "common/registry.h"

namespace plugin {

ModuleState& Module() {
  static ModuleState state;
  return state;
}

bool HubConnected() {
  const auto& seam = Module().hubConnected;
  return seam ? seam() : common::ConnectedFlag.load();
}

double NowSeconds() {
  const auto& seam = Module().nowSeconds;
  if (seam) return seam();
  // Seconds on the steady clock; only differences between two readings carry meaning.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace plugin
