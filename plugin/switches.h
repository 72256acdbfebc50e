// The cockpit switch bridge: an add-on aircraft's own EFIS control-panel switches (named
// variables of the host) kept in step, both ways, with the captain's navigation-display
// variables of the catalogue. Three sets, chosen by the aircraft type: "B738", "A321" and
// the Generic set for every other type; the worker runs one pass every 300 ms.
#pragma once

#include <array>
#include <cstdint>

namespace plugin {

struct SwitchRecord {
  int32_t id = -1;         // the named variable's id; -1 until looked up
  int32_t lastValue = -1;  // the cockpit value last seen or written; -1 after a reset
  int32_t holdOff = 0;     // ms during which the catalogue value is not pushed into the cockpit
};

inline constexpr int SwitchRecordCount = 6;
inline constexpr int32_t SwitchHoldOffMs = 2200;
inline constexpr int32_t WorkerStepMs = 300;

// Records: 0 mode, 1 scale, 2 pointer 1, 3 pointer 2, 4 map item, 5 centred.
extern std::array<SwitchRecord, SwitchRecordCount> SwitchRecords;

// Every record to id -1, last value -1, hold-off 0: names are looked up again.
void ResetSwitchState();
// Lowers each hold-off by `ms`, not below 0 (the worker's step).
void LowerHoldOffs(int32_t ms = WorkerStepMs);

// One pass of a set (each bridge only while the hub link holds). Process738 also runs
// the call-outs at its place in the pass; the worker runs them for the other two sets.
bool Process738();
bool ProcessA321();
bool ProcessGeneric();

// Tests only: the "not active" lines are logged once per process; this forgets that.
void ForgetNotActiveLines();

}  // namespace plugin
