// The headless unit: the plan built and activated through the unit's operations, then sent.
#include "cdu/tools/driver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "cdu/plan.h"
#include "cdu/plan_keys.h"
#include "cdu/planfile.h"
#include "cdu/sender.h"
#include "common/log.h"
#include "common/messages.h"
#include "common/navdata.h"
#include "common/nodelink.h"
#include "common/registry.h"

namespace cdu {

namespace {

using namespace std::chrono_literals;

constexpr uint16_t kUnitPort = 9035;

// True when the unit's port is held on `ip`: the unit (or another driver) runs there, and
// the link could not start; the user is told which program to end rather than only that.
bool UnitPortTaken(const std::string& ip) {
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kUnitPort);
  const bool taken = inet_pton(AF_INET, ip.c_str(), &local.sin_addr) == 1 &&
                     bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 && errno == EADDRINUSE;
  close(probe);
  return taken;
}

bool LoadDatabase(std::string& error) {
  std::FILE* file = std::fopen(common::NavDataFileName, "rbe");
  if (!file) {
    error = "no QelData.dat in the working directory (the demo's is in cockpit/Routepad)";
    return false;
  }
  const common::NavLoadResult result = common::ReadNavData(file, common::NavData);
  std::fclose(file);
  if (result.exitCode != 0) error = result.message;
  return result.exitCode == 0;
}

// As the LEGS page inserts a point: database first, then the private waypoints.
bool InsertBeforeDestination(const std::string& ident, std::string& error) {
  Unit& unit = TheUnit();
  std::optional<NavPoint> point = FindNavPoint(ident);
  if (!point) point = FindPrivateWayPoint(ident);
  if (!point) {
    error = ident + ": UNKNOWN LOCATION";
    return false;
  }
  if (unit.plan.Header.LegCount >= kPlanFull) {
    error = ident + ": FLIGHT PLAN FULL";
    return false;
  }
  // Without the choice page the first point in the database's order is taken.
  if (FindAllNavPoints(ident) >= 2) std::printf("%s is shared; taking the first\n", ident.c_str());
  unit.Scratchpad = ident;
  if (!AddWayPoint(unit.plan.Header.LegCount - 1, *point)) {
    error = ident + ": " + unit.MessageLine;
    return false;
  }
  unit.Scratchpad.clear();
  return true;
}

// Splits "IDENT/11000A/250S" into the identifier and its constraints.
std::vector<std::string> SplitItem(const std::string& item) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t slash; (slash = item.find('/', from)) != std::string::npos; from = slash + 1)
    parts.push_back(item.substr(from, slash - from));
  parts.push_back(item.substr(from));
  return parts;
}

// Types each constraint into the scratchpad and presses the row's LEGS key, as a pilot
// would; the unit takes digits followed by A (altitude) or S (speed).
bool EnterConstraints(const std::string& item, const std::vector<std::string>& constraints, int row,
                      std::string& error) {
  Unit& unit = TheUnit();
  for (const std::string& c : constraints) {
    if (c.empty() || !std::isdigit(static_cast<unsigned char>(c.front()))) {
      error = item + ": bad constraint \"" + c + "\" (digits then A for feet or S for knots)";
      return false;
    }
    unit.Scratchpad = c;
    LegsLineKey(row % kLegsRowsPerPage + 1, row / kLegsRowsPerPage);
    if (!unit.Scratchpad.empty()) {
      unit.Scratchpad.clear();
      error = item + ": bad constraint \"" + c + "\" (digits then A for feet or S for knots)";
      return false;
    }
  }
  return true;
}

}  // namespace

bool BuildRoute(const std::vector<std::string>& route, std::string& error) {
  if (route.size() < 2) {
    error = "a route needs an origin and a destination";
    return false;
  }
  std::vector<std::vector<std::string>> items;
  for (const std::string& item : route) items.push_back(SplitItem(item));
  Unit& unit = TheUnit();
  unit.MessageLine.clear();
  unit.Scratchpad = items.front().front();
  ProcessOrigin();
  if (unit.plan.Header.LegCount != 1) {
    error = route.front() + ": " + unit.MessageLine;
    return false;
  }
  unit.Scratchpad = items.back().front();
  ProcessDestination();
  if (unit.plan.Header.LegCount != 2) {
    error = route.back() + ": " + unit.MessageLine;
    return false;
  }
  for (size_t i = 1; i + 1 < items.size(); ++i)
    if (!InsertBeforeDestination(items[i].front(), error)) return false;
  // The legs now stand in the route's order: row i is route item i.
  for (size_t i = 0; i < items.size(); ++i) {
    const std::vector<std::string> constraints(items[i].begin() + 1, items[i].end());
    if (!EnterConstraints(route[i], constraints, static_cast<int>(i), error)) return false;
  }
  return true;
}

int Reroute(const std::vector<std::string>& route, std::string& error) {
  // Built and executed under the unit's lock: the sender never sends a half-built plan.
  common::ResourceLock lock(CduLock(), "Reroute()");
  if (!lock.held()) {
    error = "the plan is locked";
    return -1;
  }
  ResetFlightPlan(true);
  if (!BuildRoute(route, error)) return -1;
  return ActivateRoute();
}

int LoadRoute(const std::string& name, std::string& error) {
  Unit& unit = TheUnit();
  unit.MessageLine.clear();
  unit.Scratchpad = name;
  LoadCoRoute();  // takes the unit's lock while it replaces the plan
  if (unit.MessageLine != "LOADED") {
    error = name + ": " + unit.MessageLine;
    unit.Scratchpad.clear();
    return -1;
  }
  common::ResourceLock lock(CduLock(), "LoadRoute()");
  if (!lock.held()) {
    error = "the plan is locked";
    return -1;
  }
  return ActivateRoute();
}

int ActivateRoute() {
  Unit& unit = TheUnit();
  unit.ExecPending = true;                     // RTE: ACTIVATE
  if (unit.ExecPending) ActivateFlightPlan();  // EXEC
  return unit.plan.Header.PlanVersion;
}

int RunPlanDriver(const DriverOptions& options, std::stop_token stop) {
  if (options.ip.empty() || options.mask.empty()) {
    std::fprintf(stderr, "plandriver: an ip and a mask are required\n");
    return 1;
  }
  // It joins the hub as the unit, node 24 on the unit's port; beside a running unit the
  // hub would have two of them.
  if (UnitPortTaken(options.ip)) {
    std::fprintf(stderr,
                 "plandriver: port %d on %s is taken: the control display unit (routepad) or another plandriver "
                 "runs. plandriver joins the hub in the unit's place: end the unit first (Esc in its window), "
                 "then run plandriver again\n",
                 kUnitPort, options.ip.c_str());
    return 1;
  }
  common::SetOwnNodeId(common::NodeCdu);
  common::UdpSettings udp;
  udp.nodeId = common::NodeCdu;
  udp.monitorPort = kUnitPort;
  udp.ip = options.ip;
  udp.mask = options.mask;
  if (common::InitUdp(udp) != 0) {
    std::fprintf(stderr, "plandriver: the node link did not start (PlanDriver.log says why)\n");
    return 1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  auto running = [&] {
    return !stop.stop_requested() && (options.seconds <= 0 || std::chrono::steady_clock::now() < end);
  };
  RegisterCduLock();
  ResetFlightPlan(true);
  std::string error;
  if (!LoadDatabase(error) || !BuildRoute(options.route, error)) {
    std::fprintf(stderr, "plandriver: %s\n", error.c_str());
    common::StopUdp();
    return 1;
  }
  // EXEC once the hub has answered, so the plan goes out at the first pass rather than at
  // the first timed resend after the connection.
  while (running() && !common::ConnectedFlag) std::this_thread::sleep_for(50ms);
  if (!running()) {
    common::StopUdp();
    return 0;
  }
  std::printf("activated version %d\n", ActivateRoute());
  std::fflush(stdout);

  SenderTiming timing = RealTiming();
  timing.sent = [](const common::FlightPlanLeg& leg, int result) {
    if (result != 0) return;
    std::printf("sent leg %d %s version %d\n", leg.LegNumber, leg.Ident, leg.VersionStamp);
    std::fflush(stdout);
    common::WriteLogF("Sent leg %d %s version %d\n", leg.LegNumber, leg.Ident, leg.VersionStamp);
  };
  {
    std::jthread sender(SendFlightPlanThread, timing);
    // "route ORIGIN [POINT...] DESTINATION" on standard input: the plan changed and executed
    // again, as a pilot does in flight; "load NAME": a saved plan loaded and executed.
    bool input = true;
    while (running()) {
      pollfd p{0, POLLIN, 0};
      if (!input || poll(&p, 1, 50) <= 0) {
        if (!input) std::this_thread::sleep_for(50ms);
        continue;
      }
      char buffer[1024];
      if (!std::fgets(buffer, sizeof buffer, stdin)) {
        input = false;  // no more commands
        continue;
      }
      std::istringstream words(buffer);
      std::string word;
      std::vector<std::string> route;
      words >> word;
      for (std::string item; words >> item;) route.push_back(item);
      std::string error;
      if (word == "load" && !route.empty()) {
        std::string name = route.front();
        for (size_t i = 1; i < route.size(); ++i) name += " " + route[i];
        if (const int version = LoadRoute(name, error); version < 0) {
          std::printf("error: %s\n", error.c_str());
        } else {
          std::printf("activated version %d\n", version);
        }
      } else if (word != "route" || route.size() < 2) {
        std::printf("error: route ORIGIN [POINT...] DESTINATION | load NAME\n");
      } else if (const int version = Reroute(route, error); version < 0) {
        std::printf("error: %s\n", error.c_str());
      } else {
        std::printf("activated version %d\n", version);
      }
      std::fflush(stdout);
    }
  }
  common::StopUdp();
  std::printf("stopped\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace cdu
