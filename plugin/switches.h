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

// One pass of a set, each step only while the hub link holds; false when the link dropped
// before the pass ended. Each pass also runs the call-outs at its place in it (B738 and
// Generic first, A321 after the map item), so the worker runs no call-outs of its own.
// The B738 pass bridges only the two pointers while Module().b738Limit is set.
bool Process738();
bool ProcessA321();
bool ProcessGeneric();

// The single bridges, one per switch and set: each looks its named variable up when its
// record has no id yet, then carries a cockpit change into the catalogue or, once the
// hold-off has run out, the catalogue into the cockpit. False when the aircraft lacks
// the variable (its "not active" line is logged once per process).
bool Efis738Mode();
bool Efis738Centered();
bool Efis738Scale();
bool Efis738VorAdf1();
bool Efis738VorAdf2();
bool Efis738MapItem();

bool EfisA321DisplayMode();
bool EfisA321Scale();
bool EfisA321Vor1();
bool EfisA321Vor2();
bool EfisA321MapItem();

bool EfisGenericMode();
bool EfisGenericCentered();
bool EfisGenericScale();
bool EfisGenericVorAdf1();
bool EfisGenericVorAdf2();
bool EfisGenericMapItem();

// Tests only: the "not active" lines are logged once per process; this forgets that.
void ForgetNotActiveLines();

}  // namespace plugin
