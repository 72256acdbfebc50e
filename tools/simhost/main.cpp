// simhost: a stand-in for the flight simulator and its offset server, so the suite runs
// end to end on this PC. It serves the 64 KiB offset memory to the simulator interface and
// flies a small aircraft model in it. It also hosts a gauge module, as the simulator does,
// and keeps the aircraft's own cockpit switches as named variables for it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "platform/fsuipc/transport.h"
#include "platform/gauge/host.h"
#include "tools/simhost/control.h"
#include "tools/simhost/model.h"
#include "tools/simhost/track.h"

namespace {

// Raised by SIGINT/SIGTERM, by the control command stop, or when the control thread cannot listen;
// both the main loop and RunControl end on it.
std::atomic<bool> g_Stop{false};
std::atomic<bool> g_Hold{false};  // the model leaves the offsets alone
// Set by the conflict command and cleared by the main loop with exchange, so one request gives
// exactly one restart.
std::atomic<bool> g_RestartConflict{false};

void OnSignal(int) { g_Stop = true; }

// 0 unless the text is all decimal digits.
unsigned long WholeNumber(const char* text) {
  // Accepts only plain decimal digits: "10" gives 10, while "", "+5", "-1" and "1x" give 0, which
  // the later range check refuses.
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return *text >= '0' && *text <= '9' && end && *end == '\0' ? value : 0;
}

int Usage(int code) {
  // Requested help goes to stdout with code 0; usage after an error goes to stderr.
  std::FILE* out = code ? stderr : stdout;
  std::fprintf(out,
               "usage: simhost [options]\n"
               "  --scenario FILE       start from this scenario (default: airborne near Colorado Springs)\n"
               "  --control-port N      line-based control socket on 127.0.0.1:N (default 9190, 0: none)\n"
               "  --class NAME          serve as UIPCMAIN (default) or FS98MAIN\n"
               "  --module-version HEX  the module version the server reports (default 0x40000000)\n"
               "  --rate HZ             model steps per second (default 20)\n"
               "  --time-factor N       fly N times faster than real time, N from 1 to 100 (default 1)\n"
               "  --track FILE          record the flown track, one line a second of flight time (at most\n"
               "                        12 hours), written to FILE when simhost stops and on 'track'\n"
               "  --module PATH         load this gauge module (a shared library) and start it; it is\n"
               "                        stopped and unloaded when simhost stops\n"
               "  --help                this text\n"
               "Connect with e.g. 'nc 127.0.0.1 9190' and type 'get 0x0560 8', 'freeze on', 'writes',\n"
               "'timefactor 10', 'conflict', 'track', 'lvars', 'lvar get EFIS Mode',\n"
               "'lvar set EFIS Mode 3'.\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath, trackPath, modulePath, windowClass = "UIPCMAIN";
  unsigned long port = 9190, moduleVersion = 0x40000000, rate = 20, timeFactor = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the following argument as this option's value. At the end of argv it yields null,
    // so an option without its value falls into the unknown-or-incomplete branch.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* value = nullptr;
    if (arg == "--help" || arg == "-h") return Usage(0);
    if (arg == "--scenario" && (value = next())) {
      scenarioPath = value;
    } else if (arg == "--control-port" && (value = next())) {
      // Base 0, so "0x23c6" is accepted; the range is checked after the loop.
      port = std::strtoul(value, nullptr, 0);
    } else if (arg == "--class" && (value = next())) {
      windowClass = value;
    } else if (arg == "--module-version" && (value = next())) {
      moduleVersion = std::strtoul(value, nullptr, 0);
    } else if (arg == "--rate" && (value = next())) {
      rate = std::strtoul(value, nullptr, 0);
    } else if (arg == "--time-factor" && (value = next())) {
      timeFactor = WholeNumber(value);
    } else if (arg == "--track" && (value = next()) && *value) {
      trackPath = value;
    } else if (arg == "--module" && (value = next()) && *value) {
      modulePath = value;
    } else {
      std::fprintf(stderr, "simhost: unknown or incomplete option '%s'\n", arg.c_str());
      return Usage(2);
    }
  }
  // rate is at least 1 so the step division cannot divide by zero, and at most 1000 so a step
  // lasts at least 1000 microseconds.
  if (port > 65535 || rate < 1 || rate > 1000 || timeFactor < 1 ||
      timeFactor > static_cast<unsigned long>(simhost::MaxTimeFactor) ||
      (windowClass != "UIPCMAIN" && windowClass != "FS98MAIN")) {
    std::fprintf(stderr, "simhost: bad option value\n");
    return Usage(2);
  }

  common::OpenLog("simhost.log");
  simhost::Scenario scenario = simhost::DefaultScenario();
  if (!scenarioPath.empty()) {
    std::string error;
    if (!simhost::LoadScenario(scenarioPath, scenario, error)) {
      std::fprintf(stderr, "simhost: %s\n", error.c_str());
      return 2;
    }
  }

  platform::fsuipc::OffsetStore store;
  simhost::ModelState model;
  // The model gets the store before the server is created, so whatever it writes is in place
  // before any client can connect.
  simhost::InitModel(model, scenario, store);
  store.Set<uint32_t>(0x3304, static_cast<uint32_t>(moduleVersion));
  store.Set<uint32_t>(0x3308, 0xFADE000Au);  // the check pattern and simulator version 10
  platform::gauge::NamedVars vars;
  // The switches are defined before a module is loaded, so the module finds them when it starts.
  for (const simhost::CockpitSwitch& s : simhost::CockpitSwitchesFor(model.model)) vars.Define(s.name, s.start);

  simhost::TrackRecorder track;
  if (!trackPath.empty()) {
    // The first point is the start position, taken before any step.
    track.Add(simhost::TrackPointOf(model));
    // Written once now, so a path that cannot be written fails before the flight, not after.
    if (std::string trackError; !simhost::WriteTrackFile(trackPath, track.Points(), trackError)) {
      std::fprintf(stderr, "simhost: %s\n", trackError.c_str());
      return 2;
    }
  }

  platform::fsuipc::Server server(store, windowClass);
  server.KeepOffsets(0x330A, 0x330B);  // the client's version register is not memory
  std::string error;
  // Nothing else is running yet (no control thread, no module), so a plain return is enough here.
  if (!server.Start(&error)) {
    std::fprintf(stderr, "simhost: %s (is another simhost running?)\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  common::WriteLogF("simhost serving %s\n", windowClass.c_str());

  std::unique_ptr<platform::gauge::LoadedModule> module;
  if (!modulePath.empty()) {
    // Loaded after the server runs, so a failed load stops the server before exiting with code 2.
    module = platform::gauge::LoadedModule::Load(modulePath, platform::gauge::HostTable(vars), error);
    if (!module) {
      std::fprintf(stderr, "simhost: %s\n", error.c_str());
      common::WriteLogF("simhost: %s\n", error.c_str());
      server.Stop();
      return 2;
    }
    common::WriteLogF("simhost: module %s loaded\n", modulePath.c_str());
    std::printf("simhost: module %s loaded\n", modulePath.c_str());
  }

  // Shared with the control thread through links, so a timefactor command takes effect on the next
  // step.
  std::atomic<int> factor{static_cast<int>(timeFactor)};
  simhost::ControlLinks links{g_Stop, g_Hold, factor, {}, &vars, &g_RestartConflict};
  if (!trackPath.empty()) {
    links.saveTrack = [&](std::string& trackError) {
      return simhost::WriteTrackFile(trackPath, track.Points(), trackError);
    };
  }
  bool trackFull = false;
  const simhost::SecondHook record = [&](const simhost::ModelState& s) {
    // Add returns false once the recorder is full; trackFull keeps that from being logged more
    // than once.
    if (!track.Add(simhost::TrackPointOf(s)) && !trackFull) {
      trackFull = true;
      common::WriteLog("simhost: the track holds 12 hours; later seconds are not recorded\n");
    }
  };

  std::thread control;
  if (port != 0) {
    // The thread captures locals by reference, so it is joined before they go away. A listen
    // failure raises g_Stop, which also ends the main loop.
    control = std::thread([&] {
      std::string controlError;
      if (!simhost::RunControl(static_cast<uint16_t>(port), store, server, links, &controlError)) {
        std::fprintf(stderr, "simhost: %s\n", controlError.c_str());
        g_Stop = true;
      }
    });
  }
  std::printf("simhost: serving %s%s\n", windowClass.c_str(),
              port ? (", control on 127.0.0.1:" + std::to_string(port)).c_str() : "");
  std::fflush(stdout);

  // One step per 1/rate seconds: at the default 20 Hz, 1000000 / 20 = 50000 microseconds.
  const auto step = std::chrono::microseconds(1000000 / rate);
  auto last = std::chrono::steady_clock::now();
  while (!g_Stop) {
    // The next deadline counts from the previous wake-up, so time spent in StepModel does not
    // stretch the period.
    std::this_thread::sleep_until(last + step);
    const auto now = std::chrono::steady_clock::now();
    if (g_RestartConflict.exchange(false)) simhost::RestartCollisionCourse(model);
    // While held no time passes for the model, and it leaves the offsets alone.
    if (!g_Hold) {
      // Model time is elapsed real time times the factor: at 20 Hz with factor 10, each step
      // advances about 0.5 s.
      const double seconds = std::chrono::duration<double>(now - last).count() * factor;
      simhost::StepModel(model, seconds, store, trackPath.empty() ? simhost::SecondHook{} : record);
    }
    // last moves on even while held, so releasing the hold does not hand the model the whole held
    // interval at once.
    last = now;
  }
  // Joining first means no control command can touch the store, server or links while they are
  // torn down.
  if (control.joinable()) control.join();
  // The module may still read the offsets or the variables as it stops.
  if (module) {
    module.reset();
    common::WriteLog("simhost: module stopped\n");
  }
  server.Stop();
  // The exit code becomes 1 only if this final track write fails; option, scenario, early track
  // and module errors returned 2 earlier.
  int code = 0;
  if (!trackPath.empty()) {
    std::string trackError;
    const std::vector<simhost::TrackPoint> points = track.Points();
    if (simhost::WriteTrackFile(trackPath, points, trackError)) {
      // The reported length is the seconds stamp of the last point, or 0 when there are none.
      const long seconds = points.empty() ? 0 : points.back().seconds;
      std::printf("simhost: track of %ld seconds written to %s\n", seconds, trackPath.c_str());
      common::WriteLogF("simhost: track of %ld seconds written to %s\n", seconds, trackPath.c_str());
    } else {
      std::fprintf(stderr, "simhost: %s\n", trackError.c_str());
      common::WriteLogF("simhost: %s\n", trackError.c_str());
      code = 1;
    }
  }
  common::WriteLog("simhost stopped\n");
  return code;
}
