// testnode: a node of the suite with nothing but the node library, driven line by line on
// its standard input, for tests that need real nodes beside a hub.
//   testnode NODE_ID MONITOR_PORT [IP MASK]   (IP and mask: 127.0.0.1 and 255.0.0.0 if not given)
// Commands (one answer line each): geti N, getd N, getc N, set N VALUE, connected,
// received, profile, plan, traffic, shutdowns, quit.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"

namespace {
std::atomic<int> g_Shutdowns{0};
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: testnode NODE_ID MONITOR_PORT [IP MASK]\n");
    return 2;
  }
  const int node = std::atoi(argv[1]);
  common::OpenLog("testnode-" + std::to_string(node) + ".log");
  common::UdpSettings s;
  s.nodeId = static_cast<int16_t>(node);
  s.monitorPort = static_cast<uint16_t>(std::atoi(argv[2]));
  s.ip = argc == 5 ? argv[3] : "127.0.0.1";
  s.mask = argc == 5 ? argv[4] : "255.0.0.0";
  s.versionMinor = 1;
  s.onShutdown = [] { ++g_Shutdowns; };
  if (common::InitUdp(s) != 0) {
    std::fprintf(stderr, "testnode: InitUdp failed\n");
    return 1;
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string cmd;
    int index = 0;
    in >> cmd >> index;
    if (cmd == "geti") {
      std::cout << common::GetCRi(index) << std::endl;
    } else if (cmd == "getd") {
      std::printf("%.6f\n", common::GetCRd(index));
      std::fflush(stdout);
    } else if (cmd == "getc") {
      std::cout << common::GetCRc(index) << std::endl;
    } else if (cmd == "set") {
      int value = 0;
      in >> value;
      common::SetCRi(index, value);
      std::cout << "ok" << std::endl;
    } else if (cmd == "connected") {
      std::cout << (common::ConnectedFlag ? 1 : 0) << std::endl;
    } else if (cmd == "received") {
      std::cout << common::ReceivedCount() << std::endl;
    } else if (cmd == "profile") {
      common::AircraftProfile p{};
      common::GetProfileCopy(&p, sizeof p);
      std::cout << p.ProfileId << " " << p.V1 << " " << p.ModelName << std::endl;
    } else if (cmd == "plan") {
      common::FlightPlanRecord plan{};
      common::GetFlightPlanCopy(&plan, sizeof plan);
      std::cout << plan.Header.LegCount << " " << int(plan.Header.HasRoute) << std::endl;
    } else if (cmd == "traffic") {
      // Airborne targets received: how many, and the first call sign.
      int targets = 0;
      std::string first = "-";
      if (common::GetTrafficResource("testnode")) {
        for (const auto& slot : common::AirborneTraffic.Slots) {
          if (slot.ObjectId == 0) continue;
          if (targets++ == 0) first = slot.Callsign;
        }
        common::ReleaseTrafficResource("testnode");
      }
      std::cout << targets << " " << first << std::endl;
    } else if (cmd == "shutdowns") {
      std::cout << g_Shutdowns.load() << std::endl;
    } else if (cmd == "quit") {
      break;
    } else {
      std::cout << "?" << std::endl;
    }
  }
  common::StopUdp();
  return 0;
}
