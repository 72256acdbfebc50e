// Any bytes as a plan file loaded by name from the RTE page: the reader must refuse or load
// whole, keep every field terminated and never touch a file outside its scratch directory.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/navdata.h"

namespace {

// `N` comes from the array type. The check traps when no terminator lies within the field.
template <size_t N>
void CheckTerminated(const char (&text)[N]) {
  if (strnlen(text, N) >= N) __builtin_trap();
}

void AddAirport(const char* ident, double lat, double lon) {
  auto& db = common::NavData;
  // Resizing to count+2 and then filling slot `count` leaves one blank record past the counted
  // airports.
  db.Airports.resize(static_cast<size_t>(db.AirportCount) + 2);
  auto& head = db.Airports[static_cast<size_t>(db.AirportCount++)].Head;
  std::snprintf(head.Ident, sizeof head.Ident, "%s", ident);
  head.Latitude = lat;
  head.Longitude = lon;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    cdu::RegisterCduLock();
    // These are the two airports that the scratchpad text "KJFK EGLL STD" names.
    AddAirport("KJFK", 40.6398, -73.7789);
    AddAirport("EGLL", 51.4706, -0.4619);
    std::filesystem::create_directory(cdu::kPlanFolder);
    return true;
  }();
  (void)ready;
  {
    // The file is truncated, so a shorter input keeps no bytes from the one before.
    std::ofstream out("Flight Plans/KJFK EGLL STD.fpf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  cdu::Unit& unit = cdu::TheUnit();
  // A refused load must leave the plan byte for byte as it was. memcmp also compares any padding.
  const common::FlightPlanRecord before = unit.plan;
  unit.Scratchpad = "KJFK EGLL STD";
  cdu::LoadCoRoute();
  // Success is judged only by the message line.
  const bool loaded = unit.MessageLine == "LOADED";
  if (!loaded && std::memcmp(&before, &unit.plan, sizeof before) != 0) __builtin_trap();
  const int count = unit.plan.Header.LegCount;
  if (count < 0 || count > 29) __builtin_trap();
  // Every slot is checked, not just the counted legs, since a load may write past the count.
  for (const auto& leg : unit.plan.Legs) {
    CheckTerminated(leg.Ident);
    CheckTerminated(leg.Name1);
    CheckTerminated(leg.Name2);
  }
  CheckTerminated(unit.FlightNumber);
  CheckTerminated(unit.CoRoute);
  CheckTerminated(unit.PlanFileName);
  // A loaded plan saves and lists inside the folder.
  if (loaded) {
    cdu::SaveFlightPlan();
    cdu::ListFiles("Flight Plans/*.fpf");
    std::error_code ec;
    // Files written by the save are removed, so they don't pile up across inputs, while the
    // input's own file stays. The error_code keeps a failed listing or removal from throwing.
    for (const auto& entry : std::filesystem::directory_iterator(cdu::kPlanFolder, ec)) {
      if (entry.path().filename() != "KJFK EGLL STD.fpf") std::filesystem::remove(entry.path(), ec);
    }
  }
  return 0;
}
