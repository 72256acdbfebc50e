// The simulator's own flight-plan files (".pln", in "Flight Plans"): the export of the
// unit's working plan as one, and the import of one chosen on the FSX FLIGHT PLANS page.
// The XML reader is the simulator interface's (common/simplan_xml.h); the unit stores each
// waypoint as a leg of its plan.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cdu/grid.h"
#include "cdu/pages.h"
#include "common/records.h"

namespace cdu {

// Logs every tag and waypoint the import reads; nothing sets it in normal use.
inline bool ImportDebug = false;

// ---- export
// The export's file name in "Flight Plans": "<first> <last>[ <company route>].pln".
std::string FsxPlanFileName(const common::FlightPlanRecord& plan, std::string_view coRoute);
// The export's text, UTF-8: each point typed as the navigation database has it at its place
// (Airport, VOR, NDB, Intersection; else User), with its altitude constraint as its
// altitude.
std::string FormatFsxPlan(const common::FlightPlanRecord& plan);
// "N40° 38' 23.00\"," and "W73° 46' 43.00\",": whole seconds, as the simulator's files
// give them.
std::string FsxLatitudeText(double latitude);
std::string FsxLongitudeText(double longitude);
// Writes the working plan (two legs or more) as a simulator plan file; "FP EXPORTED".
void ExportToFSX();

// ---- import
// One waypoint whose tag text behind "ATCWaypoint" is `text` into legs[lastIndex + 1]: its
// position, its kind, and its altitude as the altitude constraint unless it is an airport
// (whose altitude is its elevation). False for a position off the globe or an altitude
// beyond what the hub flies, as for a missing one.
bool ParseWaypoint(std::FILE* file, int lastIndex, std::string_view text, std::span<common::FlightPlanLeg> legs);
// Reads the file's waypoints into the legs of `plan` (only those slots change): the number
// read, 0 when the file cannot be read whole.
int ImportFlightPlan(const std::string& path, common::FlightPlanRecord& plan);
// Imports a ".pln" file as the working plan; the plan is left as it was when that fails.
// The flight number is emptied and the company route taken from a file named as the export
// names it ("<first> <last> <route>.pln"), else emptied: the file carries neither.
bool ImportFile(const std::string& path);

// ---- the FSX FLIGHT PLANS page (17), listed by the options page's FP IMPORT
PageGrid DisplayPlnFiles(const PageState& s);
// Line keys 1 to 5 import the row's file, 6 returns to the options page.
void ImportSelectedPln(PageState& s, int key);

}  // namespace cdu
