// plandriver: the control display unit without its window, for tests and the demo.
//   plandriver -ip IP -mask MASK [-seconds N] ORIGIN [POINT...] DESTINATION
// Any point may carry constraints as the LEGS page takes them: COS/11000A/250S (feet, knots).
// Builds and activates the plan, sends it as the unit does, and stays until SIGTERM or
// SIGINT, or for N seconds. "route ORIGIN [POINT...] DESTINATION" on standard input builds
// and executes a new plan in its place, as a pilot changing the route in flight.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "cdu/tools/driver.h"
#include "common/log.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: plandriver -ip IP -mask MASK [-seconds N] ORIGIN [POINT...] DESTINATION\n"
               "  a point may carry constraints: COS/11000A/250S (feet, knots)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  cdu::DriverOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "-ip" || arg == "-mask" || arg == "-seconds") && i + 1 < argc) {
      const char* value = argv[++i];
      if (arg == "-ip") options.ip = value;
      if (arg == "-mask") options.mask = value;
      if (arg == "-seconds") options.seconds = std::atoi(value);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      options.route.emplace_back(arg);
    }
  }
  if (options.ip.empty() || options.mask.empty() || options.route.size() < 2) return Usage();

  // The signals are taken by one thread that asks the driver to stop; every other thread
  // (started after this) has them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::stop_source stopper;
  std::jthread waiter([&](std::stop_token own) {
    int signal = 0;
    timespec poll{0, 100000000};
    siginfo_t info;
    while (!own.stop_requested()) {
      signal = sigtimedwait(&signals, &info, &poll);
      if (signal > 0) {
        stopper.request_stop();
        return;
      }
    }
  });

  common::OpenLog("PlanDriver.log");
  return cdu::RunPlanDriver(options, stopper.get_token());
}
