// The headless unit: the plan built and activated through the unit's operations, then sent.
#include "cdu/tools/driver.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "cdu/plan.h"
#include "cdu/sender.h"
#include "common/log.h"
#include "common/messages.h"
#include "common/navdata.h"
#include "common/nodelink.h"
#include "common/registry.h"

namespace cdu {

namespace {

using namespace std::chrono_literals;

bool LoadDatabase(std::string& error) {
  std::FILE* file = std::fopen(common::NavDataFileName, "rbe");
  if (!file) {
    error = "no QelData.dat";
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

}  // namespace

bool BuildRoute(const std::vector<std::string>& route, std::string& error) {
  if (route.size() < 2) {
    error = "a route needs an origin and a destination";
    return false;
  }
  Unit& unit = TheUnit();
  unit.MessageLine.clear();
  unit.Scratchpad = route.front();
  ProcessOrigin();
  if (unit.plan.Header.LegCount != 1) {
    error = route.front() + ": " + unit.MessageLine;
    return false;
  }
  unit.Scratchpad = route.back();
  ProcessDestination();
  if (unit.plan.Header.LegCount != 2) {
    error = route.back() + ": " + unit.MessageLine;
    return false;
  }
  for (size_t i = 1; i + 1 < route.size(); ++i)
    if (!InsertBeforeDestination(route[i], error)) return false;
  return true;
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
  common::SetOwnNodeId(common::NodeCdu);
  common::UdpSettings udp;
  udp.nodeId = common::NodeCdu;
  udp.monitorPort = 9035;
  udp.ip = options.ip;
  udp.mask = options.mask;
  if (common::InitUdp(udp) != 0) {
    std::fprintf(stderr, "plandriver: the node link did not start\n");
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
    while (running()) std::this_thread::sleep_for(50ms);
  }
  common::StopUdp();
  std::printf("stopped\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace cdu
