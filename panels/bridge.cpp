/*
 * Keeps the one Bridge instance and its hold-off counters; setting, testing, ending and ticking
 * each take the bridge's lock, and an index outside 0..HoldOffCount-1 is ignored (tested as not
 * running).
 */
#include "panels/bridge.h"

#include "common/log.h"
#include "common/nodelink.h"

namespace panels {

Bridge& State() {
  static Bridge bridge;
  return bridge;
}

void SetHoldOff(HoldOff which, int32_t ticks) {
  if (which < 0 || which >= HoldOffCount) return;
  std::lock_guard lock(State().lock);
  State().holdOffs[static_cast<size_t>(which)] = ticks;
}

bool HoldOffRunning(HoldOff which) {
  if (which < 0 || which >= HoldOffCount) return false;
  std::lock_guard lock(State().lock);
  return State().holdOffs[static_cast<size_t>(which)] > 0;
}

void EndHoldOff(HoldOff which) { SetHoldOff(which, 0); }

void CountHoldOffsDown() {
  std::lock_guard lock(State().lock);
  for (int i = 0; i < HoldOffCount; ++i) {
    int32_t& counter = State().holdOffs[static_cast<size_t>(i)];
    if (counter <= 0) continue;
    // Only a counter that reaches exactly zero on this tick is logged, and only once; counters
    // already at zero or below are left as they are.
    if (--counter == 0 && i != HoldHeading) common::WriteLogF("Tick expired: %d\n", i);
  }
}

void PanelSysLog(const std::string& text) {
  if (State().settings.syslog) common::SysLog(text);
}

}  // namespace panels
