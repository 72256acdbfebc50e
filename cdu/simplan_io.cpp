// The simulator's plan files. The import reads into a scratch copy of the plan and hands it
// over under "CDU Mutex" only when the whole file read: the sending thread may resend the
// plan at any time and must never see half of a file.
#include "cdu/simplan_io.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/planbounds.h"
#include "common/resource.h"
#include "common/simplan_xml.h"

namespace cdu {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTagLimit = 50;
constexpr std::size_t kValueLimit = 50;
constexpr std::size_t kElementLimit = 200;  // a waypoint's inner tags and values, as the shared reader takes them
constexpr int kGivenKind = 31;              // a point whose file gave its position and no kind the unit knows
// Two points of one identifier closer than this (degrees) are the same point.
constexpr double kSamePoint = 0.01;
constexpr int kRows = 5;
constexpr float kSimPlansTitleX = 0.356f;

std::string IdentOf(const common::FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

// "%d° %d' %5.2f\"," of a value made positive, its seconds cut to whole ones. The cut is
// taken on the whole count of seconds, so that a position given in whole seconds keeps
// them and does not lose one to rounding in the minutes.
std::string DmsText(double value, char positive, char negative) {
  const char hemisphere = value < 0 ? negative : positive;
  double magnitude = std::isfinite(value) ? std::min(std::fabs(value), 1e6) : 0.0;
  const long long total = static_cast<long long>(std::floor(magnitude * 3600.0 + 1e-6));
  const long long degrees = total / 3600, minutes = total % 3600 / 60, seconds = total % 60;
  char text[64];
  std::snprintf(text, sizeof text, "%c%lld\xC2\xB0 %lld' %5.2f\",", hemisphere, degrees, minutes,
                static_cast<double>(seconds));
  return text;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The file of a listed name: the list holds names upper-cased and without their extension,
// the folder may hold them in any case.
std::string PlnPathOf(const std::string& name) {
  const std::string wanted = Lower(name + ".pln");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kPlanFolder, ec)) {
    if (Lower(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  return std::string(kPlanFolder) + "/" + name + ".pln";
}

// A leg as an imported point starts: nothing but its number, no radios, no courses.
void StartImportedLeg(common::FlightPlanLeg& leg, int index, std::string_view ident) {
  leg = common::FlightPlanLeg{};
  leg.LegNumber = static_cast<int16_t>(index);
  leg.Obs1 = leg.Obs2 = -1;
  leg.PointKind = kGivenKind;
  CopyBounded(leg.Ident, ident);
}

// The database record of a leg: one of its identifier at its place, so that a point of the
// pilot's own that shares a name with a navaid is not taken for it.
template <typename Record>
const Record* RecordOf(const std::vector<Record>& table, int count, const common::FlightPlanLeg& leg) {
  const int n = std::min<int>(count, static_cast<int>(table.size()));
  const std::string ident = IdentOf(leg);
  for (int i = 0; i < n; ++i) {
    const common::NavRecordHead& head = table[static_cast<std::size_t>(i)].Head;
    if (std::string_view(head.Ident, strnlen(head.Ident, sizeof head.Ident)) == ident &&
        std::fabs(head.Latitude - leg.Latitude) < kSamePoint && std::fabs(head.Longitude - leg.Longitude) < kSamePoint)
      return &table[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

// The simulator's ATCWaypointType of a leg, from the database record it is; a point the
// database does not hold there goes by the kind the leg carries, else it is the user's own.
const char* WaypointTypeOf(const common::FlightPlanLeg& leg) {
  constexpr uint32_t kNdb = 4;
  const common::NavDatabase& db = common::NavData;
  if (RecordOf(db.Airports, db.AirportCount, leg)) return "Airport";
  if (const common::NavAidRecord* navaid = RecordOf(db.NavAids, db.NavAidCount, leg))
    return navaid->Kind == kNdb ? "NDB" : "VOR";
  if (RecordOf(db.Waypoints, db.WaypointCount, leg)) return "Intersection";
  switch (leg.PointKind) {
    case common::SimKindAirport:
      return "Airport";
    case common::SimKindNavaid:
      return "VOR";
    case common::SimKindFix:
      return "Intersection";
    default:
      return "User";
  }
}

// The leg's PointKind of an ATCWaypointType: the simulator's kinds, and a user point (or
// none named) as a position of its own.
int16_t PointKindOfType(std::string_view type) {
  const uint16_t kind = common::WaypointKind(type);
  if (kind == common::SimKindOther || Lower(type) == "user") return kGivenKind;
  return static_cast<int16_t>(kind);
}

// The altitude behind a WorldPosition's longitude ('N47° 26' 56.00",W122° 18' 33.00",+000433.00'),
// in feet: 0 when the position gives none, none when what it gives is not a number.
std::optional<double> AltitudeOf(std::string_view position) {
  double degrees = 0;
  const std::optional<std::size_t> latitudeEnd = common::ParseDms(position.substr(1), degrees);
  if (!latitudeEnd) return std::nullopt;
  const std::size_t longitude = 1 + *latitudeEnd + 3;  // the seconds mark, the comma and E or W
  if (longitude > position.size()) return std::nullopt;
  const std::optional<std::size_t> longitudeEnd = common::ParseDms(position.substr(longitude), degrees);
  if (!longitudeEnd) return std::nullopt;
  std::string_view rest = position.substr(longitude + *longitudeEnd);
  while (!rest.empty() && (rest.front() == '"' || rest.front() == ',' || rest.front() == ' ')) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return 0.0;
  double feet = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), feet);
  if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
  return feet;
}

// Reads on from a waypoint's tag to its WorldPosition, as the shared reader does, and keeps
// the position's whole text, whose altitude the shared reader drops. False when the element
// ends (or the next begins) without a position.
bool ReadWaypointElement(std::FILE* file, std::string& type, std::string& position) {
  type.clear();
  char tag[kElementLimit];
  char value[kElementLimit];
  for (;;) {
    if (common::ReadXMLId(file, tag, sizeof tag) != common::XmlRead::Ok) return false;
    const std::string_view name = common::ElementName(tag);
    if (name == "ATCWaypointType") {
      if (!common::GetXMLValue(file, value, sizeof value)) {
        common::WriteLog("Attempt to get ATCWayPointType value failed\n");
        return false;
      }
      type = value;
    } else if (name == "WorldPosition") {
      if (!common::GetXMLValue(file, value, sizeof value)) return false;
      position = value;
      return true;
    } else if (name == "/ATCWaypoint" || name == common::WaypointTag) {
      return false;
    }
  }
}

// The names an export gave its file, "<first> <last>[ <company route>].pln": the imported
// plan's company route and file name when the file is named so, else none. A simulator plan
// carries neither, and what the plan before it had would name the new one at SAVE.
void NamesOfImport(const std::string& path, const common::FlightPlanRecord& plan, char (&coRoute)[10],
                   char (&planFileName)[300]) {
  coRoute[0] = planFileName[0] = '\0';
  const int count = std::clamp(plan.Header.LegCount, 0, common::MAX_LEGS);
  if (count < 1) return;
  const std::string leaf = fs::path(path).stem().string();
  std::vector<std::string> words;
  for (std::size_t i = 0; i < leaf.size();) {
    const std::size_t end = std::min(leaf.find(' ', i), leaf.size());
    if (end > i) words.push_back(Lower(leaf.substr(i, end - i)));
    i = end + 1;
  }
  if (words.size() < 2 || words.size() > 3 || words[0] != Lower(IdentOf(plan.Legs[0])) ||
      words[1] != Lower(IdentOf(plan.Legs[count - 1])))
    return;
  const std::string ends = IdentOf(plan.Legs[0]) + " " + IdentOf(plan.Legs[count - 1]);
  CopyBounded(planFileName, ends);
  // "STD" stands for no company route, as in the unit's own plan files.
  if (words.size() == 3 && words[2] != "std") {
    std::string route = leaf.substr(leaf.rfind(' ') + 1);
    for (char& c : route) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CopyBounded(coRoute, route, kCoRouteChars);
  }
}

}  // namespace

// ---- export

std::string FsxLatitudeText(double latitude) { return DmsText(latitude, 'N', 'S'); }
std::string FsxLongitudeText(double longitude) { return DmsText(longitude, 'E', 'W'); }

std::string FsxPlanFileName(const common::FlightPlanRecord& plan, std::string_view coRoute) {
  const int count = std::clamp(plan.Header.LegCount, 0, common::MAX_LEGS);
  if (count == 0) return {};
  std::string name = IdentOf(plan.Legs[0]) + " " + IdentOf(plan.Legs[count - 1]);
  coRoute = coRoute.substr(0, coRoute.find('\0'));
  if (!coRoute.empty()) name += " " + std::string(coRoute);
  return name + ".pln";
}

std::string FormatFsxPlan(const common::FlightPlanRecord& plan) {
  const int count = std::clamp(plan.Header.LegCount, 0, common::MAX_LEGS);
  if (count == 0) return {};
  const common::FlightPlanLeg& first = plan.Legs[0];
  const common::FlightPlanLeg& last = plan.Legs[count - 1];
  const std::string from = IdentOf(first), to = IdentOf(last);
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
  out += "<SimBase.Document Type=\"AceXML\" version=\"1,0\">\n";
  out += "<Descr>AceXML Document</Descr>\n";
  out += "<FlightPlan.FlightPlan>\n";
  AppendF(out, "<Title>%s to %s</Title>\n", from.c_str(), to.c_str());
  out += "<FPType>IFR</FPType>\n";
  out += "<RouteType>HighAlt</RouteType>\n";
  out += "<CruisingAlt>32000</CruisingAlt>\n";
  AppendF(out, "<DepartureID>%s</DepartureID>\n", from.c_str());
  out += "<DepartureLLA>" + FsxLatitudeText(first.Latitude) + FsxLongitudeText(first.Longitude) +
         "+001416.00</DepartureLLA>\n";
  AppendF(out, "<DestinationID>%s</DestinationID>\n", to.c_str());
  out += "<DestinationLLA>" + FsxLatitudeText(last.Latitude) + FsxLongitudeText(last.Longitude) +
         "+001416.00</DestinationLLA>\n";
  out += "<Descr>DESC1, DESC2</Descr>\n";
  AppendF(out, "<DepartureName>%s</DepartureName>\n", from.c_str());
  AppendF(out, "<DestinationName>%s</DestinationName>\n", to.c_str());
  out += "<AppVersion>\n";
  out += "   <AppVersionMajor>10</AppVersionMajor>\n";
  out += "   <AppVersionBuild>62608</AppVersionBuild>\n";
  out += "</AppVersion>\n";
  for (int i = 0; i < count; ++i) {
    const common::FlightPlanLeg& leg = plan.Legs[i];
    const std::string ident = IdentOf(leg);
    AppendF(out, "<ATCWaypoint id=\"%s\">\n", ident.c_str());
    AppendF(out, "   <ATCWaypointType>%s</ATCWaypointType>\n", WaypointTypeOf(leg));
    out += "   <WorldPosition>" + FsxLatitudeText(leg.Latitude) + FsxLongitudeText(leg.Longitude);
    // The altitude constraint is the point's altitude; signed, so a negative one reads back.
    AppendF(out, "%+010.2f</WorldPosition>\n", static_cast<double>(leg.AltitudeConstraint));
    out += "<ICAO>\n";
    AppendF(out, "<ICAOIdent>%s</ICAOIdent>\n", ident.c_str());
    out += "</ICAO>\n";
    out += "</ATCWaypoint>\n";
  }
  out += "</FlightPlan.FlightPlan>\n";
  out += "</SimBase.Document>\n";
  return out;
}

void ExportToFSX() {
  Unit& unit = TheUnit();
  common::FlightPlanRecord plan;
  std::string coRoute;
  {
    common::ResourceLock lock(CduLock(), "ExportToFSX()");
    plan = unit.plan;
    coRoute.assign(unit.CoRoute, strnlen(unit.CoRoute, sizeof unit.CoRoute));
  }
  if (plan.Header.LegCount < 2) return;
  const std::string leaf = FsxPlanFileName(plan, coRoute);
  const fs::path path = fs::path(kPlanFolder) / leaf;
  // An identifier with a slash in it would name a file outside the folder.
  if (leaf.find('/') != std::string::npos || !WriteFileAtomically(path, FormatFsxPlan(plan))) {
    common::WriteLogF("ExportToFSX() - Unable to open file: %s\n", path.c_str());
    return;
  }
  unit.MessageLine = "FP EXPORTED";
}

// ---- import

bool ParseWaypoint(std::FILE* file, int lastIndex, std::string_view text, std::span<common::FlightPlanLeg> legs) {
  const std::optional<std::string> id = common::ParseWaypointId(text);
  if (!id || lastIndex < -1) return false;
  const int index = lastIndex + 1;
  if (index >= static_cast<int>(legs.size())) {
    char box[96];
    std::snprintf(box, sizeof box, "Maximum of %d points exceeded. \nCannot import this flight plan.",
                  static_cast<int>(legs.size()));
    common::ShowMessageBox("Error", box);
    return false;
  }
  common::FlightPlanLeg& leg = legs[static_cast<std::size_t>(index)];
  StartImportedLeg(leg, index, std::string_view(*id).substr(0, 9));
  if (!FindNavPoint(leg.Ident)) common::WriteLogF("%s failed lookup\n", leg.Ident);
  std::string type, position;
  if (!ReadWaypointElement(file, type, position)) return false;
  if (ImportDebug && !type.empty()) common::WriteLogF("Waypoint Type: %s\n", type.c_str());
  if (!common::ParseWorldPosition(position, leg.Latitude, leg.Longitude)) return false;
  // What the hub would drop is refused here, as in the unit's own plan files.
  const std::optional<double> altitude = AltitudeOf(position);
  const char* bad = nullptr;
  if (!common::LatitudeSound(leg.Latitude)) {
    bad = "latitude";
  } else if (!common::LongitudeSound(leg.Longitude)) {
    bad = "longitude";
  } else if (!altitude || !common::AltitudeConstraintSound(*altitude)) {
    bad = "altitude";
  }
  if (bad) {
    common::WriteLogF("ImportFlightPlan() - %s: %s out of range in %s\n", leg.Ident, bad,
                      common::Printable(position, 60).c_str());
    return false;
  }
  if (!type.empty()) leg.PointKind = PointKindOfType(type);
  // The altitude of a point is its constraint, except at an airport: there the simulator's
  // own plans give the field elevation, which as a constraint would take the aircraft down
  // to the ground on the last leg.
  if (leg.PointKind != common::SimKindAirport) leg.AltitudeConstraint = static_cast<float>(*altitude);
  return true;
}

int ImportFlightPlan(const std::string& path, common::FlightPlanRecord& plan) {
  std::error_code ec;
  const std::unique_ptr<std::FILE, FileCloser> file(fs::is_directory(path, ec) ? nullptr
                                                                               : std::fopen(path.c_str(), "r"));
  if (!file) {
    common::ShowMessageBox("Error", "Unable to open file: " + path + "\n");
    return 0;
  }
  int index = -1;
  char tag[kTagLimit];
  char value[kValueLimit];
  for (;;) {
    const common::XmlRead read = common::ReadXMLId(file.get(), tag, sizeof tag);
    if (read == common::XmlRead::EndOfFile) return index + 1;
    // A tag cut off or longer than the buffer: what follows it is unknown, so the plan is.
    if (read == common::XmlRead::Failed) return 0;
    if (ImportDebug) common::WriteLogF("Token = ->%s<-\n", tag);
    const std::string_view name = common::ElementName(tag);
    if (name == "CruisingAlt") {
      if (!common::GetXMLValue(file.get(), value, sizeof value)) {
        common::WriteLog("GetXMLValue() returned error trying to get Altitude\n");
        return 0;
      }
      if (ImportDebug) common::WriteLogF("Altitude: %d\n", static_cast<int>(std::strtol(value, nullptr, 10)));
    } else if (name == common::WaypointTag) {
      if (!ParseWaypoint(file.get(), index, std::string_view(tag).substr(common::WaypointTag.size()), plan.Legs)) {
        common::WriteLogF("ImportFlightPlan() - ParseWaypoint() - returned error: %s\n", tag);
        // One point missing would make another route of it: none of the file is taken.
        return 0;
      }
      ++index;
      if (ImportDebug) common::WriteLogF("Waypoint: %s\n", plan.Legs[index].Ident);
    }
  }
}

bool ImportFile(const std::string& path) {
  const std::string extension = Lower(path.size() >= 3 ? std::string_view(path).substr(path.size() - 3) : path);
  if (extension != "pln") {
    common::ShowMessageBox("error", "Unknown file type: " + extension + "\n");
    return false;
  }
  Unit& unit = TheUnit();
  common::FlightPlanRecord scratch;
  {
    common::ResourceLock lock(CduLock(), "ImportFile()");
    scratch = unit.plan;
  }
  const int count = ImportFlightPlan(path, scratch);
  if (count == 0) return false;
  scratch.Header.LegCount = count;
  ComputeLegs(scratch);
  scratch.Header.HasRoute = 1;
  scratch.Header.Activated = 0;
  char coRoute[10], planFileName[300];
  NamesOfImport(path, scratch, coRoute, planFileName);
  common::ResourceLock lock(CduLock(), "ImportFile()");
  if (!lock.held()) return false;
  unit.plan = scratch;
  // The file carries no flight number: the old plan's would be the new one's.
  unit.FlightNumber[0] = '\0';
  std::memcpy(unit.CoRoute, coRoute, sizeof unit.CoRoute);
  std::memcpy(unit.PlanFileName, planFileName, sizeof unit.PlanFileName);
  return true;
}

// ---- the FSX FLIGHT PLANS page

PageGrid DisplayPlnFiles(const PageState& s) {
  PageGrid g;
  g.title = "FSX FLIGHT PLANS";
  g.titleX = kSimPlansTitleX;
  g.counter = std::to_string(s.SimPlansPage + 1) + "/" + std::to_string(s.SimPlansPageCount);
  const PlanFileList& list = ThePlanFileList();
  const int count = std::clamp(list.count, 0, kMaxListedFiles);
  for (int row = 1; row <= kRows; ++row) {
    const int i = row - 1 + kRows * s.SimPlansPage;
    if (i < 0 || i >= count) continue;
    const auto& name = list.names[static_cast<std::size_t>(i)];
    g.leftData[static_cast<std::size_t>(row - 1)] = Cell{std::string(name.data(), strnlen(name.data(), name.size()))};
  }
  g.leftData[5] = Cell{"<RETURN"};
  return g;
}

void ImportSelectedPln(PageState& s, int key) {
  if (key == 6) {
    s.PageId = kPageOptions;
    return;
  }
  if (key < 1 || key > kRows) return;
  const PlanFileList& list = ThePlanFileList();
  const int row = key - 1 + kRows * s.SimPlansPage;
  if (row < 0 || row >= std::clamp(list.count, 0, kMaxListedFiles)) return;
  const auto& name = list.names[static_cast<std::size_t>(row)];
  Unit& unit = TheUnit();
  if (!ImportFile(PlnPathOf(std::string(name.data(), strnlen(name.data(), name.size()))))) {
    unit.MessageLine = "IMPORT FAILED";
    return;
  }
  unit.MessageLine = "FP IMPORTED";
  s.PageId = kPageRte;
  s.rtePage = 0;
}

}  // namespace cdu
