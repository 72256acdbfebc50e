// What the plug-in module's parts share: the host's table, the base path, the parameter
// file's adjustments, the aircraft profile copy and the clock. One module runs per process,
// so this is one process-wide state, set up by the worker and replaced piecewise by tests.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "common/records.h"
#include "platform/gauge/gauge.h"

namespace plugin {

// Adjustments (knots) added to the take-off call-out speeds, from the parameter file.
struct Adjustments {
  int rotateAdjust = 0;
  int eightyKnotsAdjust = 0;
  int v1Adjust = 0;
};

struct ModuleState {
  const platform::gauge::GaugeFn* host = nullptr;  // the table the host stored in `Panels`
  std::string basePath;                            // the working directory at DLLStart
  Adjustments adjust;
  common::AircraftProfile profile{};  // copied from the node library each step
  bool b738Limit = false;             // hardware EFIS panels present (variable 272 non-zero)
  // Set by DLLStop and by the hub's Shutdown; the worker ends at its next step.
  std::atomic<bool> stop{false};
  // Seams for tests; empty: the node library's connection flag, the steady clock.
  std::function<bool()> hubConnected;
  std::function<double()> nowSeconds;
};

ModuleState& Module();
bool HubConnected();
double NowSeconds();

}  // namespace plugin
