// Any bytes as a simulator plan file imported on the FSX FLIGHT PLANS page: the import
// takes the whole file or leaves the plan as it was, keeps every identifier terminated and
// the positions finite, and never stores more than 30 legs.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "cdu/simplan_io.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    cdu::RegisterCduLock();
    std::filesystem::create_directory(cdu::kPlanFolder);
    return true;
  }();
  (void)ready;
  const std::string path = std::string(cdu::kPlanFolder) + "/FUZZ.pln";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  cdu::Unit& unit = cdu::TheUnit();
  unit.plan = common::FlightPlanRecord{};
  unit.plan.Header.LegCount = 1;
  std::strcpy(unit.plan.Legs[0].Ident, "KEEP");
  const common::FlightPlanRecord before = unit.plan;

  common::FlightPlanRecord scratch{};
  const int count = cdu::ImportFlightPlan(path, scratch);
  if (count < 0 || count > common::MAX_LEGS) __builtin_trap();

  const bool imported = cdu::ImportFile(path);
  if (imported != (count > 0)) __builtin_trap();
  if (!imported && std::memcmp(&unit.plan, &before, sizeof before) != 0) __builtin_trap();
  if (unit.plan.Header.LegCount < 0 || unit.plan.Header.LegCount > common::MAX_LEGS) __builtin_trap();
  for (int i = 0; i < unit.plan.Header.LegCount; ++i) {
    const common::FlightPlanLeg& leg = unit.plan.Legs[i];
    if (strnlen(leg.Ident, sizeof leg.Ident) >= sizeof leg.Ident) __builtin_trap();
    if (!std::isfinite(leg.Latitude) || !std::isfinite(leg.Longitude)) __builtin_trap();
  }
  return 0;
}
