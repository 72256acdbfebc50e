// The unit's plan files: text files of keyword/value lines in "Flight Plans" under the
// working directory, named "<origin> <destination> <company route>.fpf" ("STD" without a
// company route); their writer, their reader and the listing of the folder.
//
// ADF frequencies: a plan leg holds kHz x 10 (as the hub and the records expect), a file
// holds kHz (190 to 1750). The writer and the reader convert at this edge.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/records.h"

namespace cdu {

inline constexpr const char* kPlanFolder = "Flight Plans";
inline constexpr int kMaxListedFiles = 30;
inline constexpr int kListedNameSize = 50;

// The names ListFiles found: upper-cased, without their extension.
struct PlanFileList {
  std::array<std::array<char, kListedNameSize>, kMaxListedFiles> names{};
  int count = 0;
};
PlanFileList& ThePlanFileList();

// Writes `text` to a temporary name in the target's folder and renames it into place, so
// a reader (the simulator interface, another copy of the unit) never meets half a file.
bool WriteFileAtomically(const std::string& path, const std::string& text);
// Appends one printf-formatted line of at most 511 characters: the unit's files are built
// with it.
void AppendF(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// RTE line key 5: writes the unit's plan; MessageLine "SAVED" or "SAVE FAILED".
void SaveFlightPlan();
// RTE line key 2: loads "Flight Plans/<Scratchpad>.fpf"; MessageLine "LOADED" or "LOAD ERROR".
void LoadCoRoute();
// Reads the file named by the unit's PlanFileName into the unit's plan. The plan changes only
// when the whole file was read; a position off the globe or a constraint beyond what the hub
// flies (common/planbounds.h) refuses the file, with a log line naming the field.
bool LoadFlightPlan();

// The plan file text for a plan (the writer's lines), and its parse into a scratch record.
// ParsePlanFile leaves `plan` alone on failure; it does not compute the legs.
std::string FormatPlanFile(const common::FlightPlanRecord& plan, std::string_view flightNumber);
struct ParsedPlan {
  common::FlightPlanRecord plan{};
  char FlightNumber[20] = {};
};
bool ParsePlanFile(std::string_view text, std::string_view fileName, ParsedPlan& out);

// "Flight Plans/*.fpf" or "Flight Plans/*.pln": the files (not directories) of that folder
// with that extension, at most 30, into ThePlanFileList(). Returns the count.
int ListFiles(std::string_view pattern);
// FLIGHT PLANS page row `row`: with "DELETE" in the Scratchpad the row's ".fpf" file is
// deleted; otherwise the row's name goes into the Scratchpad.
void DeletePlanFile(int row);

}  // namespace cdu
