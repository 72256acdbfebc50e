// The simulator's flight-plan file: its import into the simulator interface's record, and
// the watcher that re-imports the file whenever it changes. The XML reader and the record
// types are common/simplan_xml.h, shared with the control display unit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/simplan_xml.h"

namespace siminterface {

using common::MaxSimWaypoints;
using common::SimFlightPlan;
using common::SimFlightPlanWaypoint;

// Reads a whole plan file into `plan` (title, cruising altitude, waypoints; count and
// version are the caller's). The number of waypoints read: 0 for a damaged file, 30 for a
// file with more than 30 (the rest is dropped).
int ImportFlightPlan(std::FILE* file, SimFlightPlan& plan);

// ---- The watcher ------------------------------------------------------------------------

// Once per polling pass with the path the simulator names (empty: no plan loaded).
void CheckFlightPlanFile(const std::string& path);

SimFlightPlan CurrentSimFlightPlan();
bool SimPlanPresent();

// What the watcher keeps besides the plan.
struct FlightPlanWatchInfo {
  int32_t ImportCount = 0;
  int64_t LastStamp = 0;  // seconds on the watcher's clock
  std::string ImportedPath;
};
FlightPlanWatchInfo CurrentFlightPlanWatch();

// The watcher's clock in seconds; null restores the steady clock.
using SecondsClock = int64_t (*)();
void SetFlightPlanClock(SecondsClock clock);

// Forgets the plan, the watch state and any clock set: the state at program start.
void ResetFlightPlanWatch();

}  // namespace siminterface
