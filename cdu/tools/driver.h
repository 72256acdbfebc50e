// A headless control display unit: joins the hub as node 24, builds a plan from identifiers
// through the unit's own editing operations, activates it (ACTIVATE, EXEC) and runs the
// sending thread, so tests and the demo can send a plan without the unit's window.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace cdu {

struct DriverOptions {
  std::string ip;    // own address; required
  std::string mask;  // required
  // Origin, the points in order, destination; each may carry constraints as the LEGS page
  // takes them: "COS/11000A/250S".
  std::vector<std::string> route;
  int seconds = 0;  // stop after this long; 0: only when told
};

// Builds the route in the working plan with the unit's operations (origin, destination,
// then each point inserted before the destination, then each constraint typed on its
// row). False with the reason in `error` (the
// unit's message line, or what was missing).
bool BuildRoute(const std::vector<std::string>& route, std::string& error);

// RTE: "Flight Plans/<name>.fpf" loaded as the company route typed in the scratchpad and
// line key 2 load it, then ACTIVATE and EXEC; the new version, or -1 with the reason.
int LoadRoute(const std::string& name, std::string& error);

// ACTIVATE then EXEC; the new plan version.
int ActivateRoute();

// The plan built anew from `route` and executed as a new version, under the unit's lock;
// the version, or -1 with the reason in `error`.
int Reroute(const std::vector<std::string>& route, std::string& error);

// The whole driver: link, database (QelData.dat in the working directory), route,
// activation, sending until `stop` or the time is up. Writes "activated version N" and one
// "sent leg I IDENT version V" line per leg sent on standard output. A line "route ..." on
// standard input reroutes (see Reroute), a line "load NAME" loads a saved plan (see
// LoadRoute); each is answered "activated version N" or "error: ...".
// 0, or 1 on a failure.
int RunPlanDriver(const DriverOptions& options, std::stop_token stop);

}  // namespace cdu
