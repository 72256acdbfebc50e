// Any bytes as a plan file: the import and the watcher's copy must stay within 30 waypoints
// with terminated idents and title; any bytes as a position text: the readers stay inside it
// and give finite degrees.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>

#include "common/fuzz/fuzz_scratch.h"
#include "siminterface/simplan.h"

namespace {

void CheckPlan(const siminterface::SimFlightPlan& plan, int count) {
  if (count < 0 || count > siminterface::MaxSimWaypoints) __builtin_trap();
  for (int i = 0; i < count; ++i) {
    const auto& w = plan.Waypoints[i];
    if (!std::memchr(w.Ident, '\0', sizeof w.Ident)) __builtin_trap();
    if (!std::isfinite(w.Latitude) || !std::isfinite(w.Longitude)) __builtin_trap();
  }
  if (!std::memchr(plan.Title, '\0', sizeof plan.Title)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out("Fuzz.pln", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  if (std::FILE* file = std::fopen("Fuzz.pln", "r")) {
    siminterface::SimFlightPlan plan{};
    const int count = siminterface::ImportFlightPlan(file, plan);
    std::fclose(file);
    CheckPlan(plan, count);
  }

  // The watcher sees a new last-write time (or a new file) most rounds and imports again.
  siminterface::CheckFlightPlanFile("Fuzz.pln");
  const siminterface::SimFlightPlan current = siminterface::CurrentSimFlightPlan();
  CheckPlan(current, current.WaypointCount);

  double degrees = 0;
  if (const auto end = common::ParseDms(text, degrees)) {
    if (*end > text.size() || !std::isfinite(degrees)) __builtin_trap();
  }
  common::SimFlightPlanWaypoint slot{};
  if (common::ParseWorldPosition(slot, text)) {
    if (!std::isfinite(slot.Latitude) || !std::isfinite(slot.Longitude)) __builtin_trap();
  }
  return 0;
}
