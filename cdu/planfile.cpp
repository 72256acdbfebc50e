// The unit's plan files. The reader parses into a scratch copy of the plan and hands it over
// under "CDU Mutex" only when the whole file was good: the sending thread resends the plan
// at any time, so it must never see a half-read file.
#include "cdu/planfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "cdu/plan.h"
#include "common/log.h"
#include "common/parmfile.h"
#include "common/planbounds.h"
#include "common/resource.h"

namespace cdu {

namespace fs = std::filesystem;

namespace {

constexpr size_t kWordLimit = 199;  // the longest word the reader takes at once
constexpr int kMaxFilePoints = 29;  // a 30th "id" refuses the file
constexpr int kAdfLowKhz = 190, kAdfHighKhz = 1750;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Words as "%199s" reads them: runs of non-blanks, a longer run giving several words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsSpace(text[i]) && i - start < kWordLimit) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// A single word the reader gives back unchanged.
bool IsWord(std::string_view s) {
  return !s.empty() && s.size() <= kWordLimit && std::none_of(s.begin(), s.end(), IsSpace);
}

// A name the unit turns into a file name must stay inside "Flight Plans".
bool IsSafeName(std::string_view s) { return s.find_first_of("/.") == std::string_view::npos; }

// A number within `bound` either side. None when the word is not a number, or is one no
// position or aircraft can have (nan and inf among them): the hub would drop such a leg, or
// fly a point in the Gulf of Guinea for a nan, so the file is refused instead.
std::optional<double> Bounded(std::string_view word, double bound) {
  const std::string s(word);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !common::WithinBound(v, bound)) return std::nullopt;
  return v;
}

long ToLong(std::string_view word) {
  const std::string s(word);
  const long v = std::strtol(s.c_str(), nullptr, 10);
  return std::clamp(v, -1000000L, 1000000L);
}

int WholePart(float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e6f, 1e6f)) : 0; }

int16_t ToInt16(long v) { return static_cast<int16_t>(std::clamp(v, -32768L, 32767L)); }

// Brought into 0..360 by adding or taking off whole turns, as a loop of +-360 would.
int16_t ObsDegrees(long v) {
  v = std::clamp(v, -1000000L, 1000000L);
  if (v < 0) v += (-v + 359) / 360 * 360;
  if (v > 360) v = (v - 1) % 360 + 1;
  return static_cast<int16_t>(v);
}

// The folder entry whose name equals `leaf` with case ignored: names listed for the pilot
// are upper-cased, files made elsewhere need not be.
std::string FindInFolder(const std::string& folder, const std::string& leaf) {
  std::error_code ec;
  if (fs::is_regular_file(folder + "/" + leaf, ec)) return folder + "/" + leaf;
  const std::string wanted = Upper(leaf);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Upper(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  return folder + "/" + leaf;
}

// The point being read and which of its coordinates the file gave.
struct OpenPoint {
  int index = -1;
  bool hasLat = false, hasLong = false;
};

// Completes a point: its own coordinates, else the database's.
bool ClosePoint(common::FlightPlanLeg& leg, const OpenPoint& point, bool last) {
  if (point.hasLat && point.hasLong) {
    leg.PointKind = 31;
    return true;
  }
  const std::optional<NavPoint> found = FindNavPoint(leg.Ident);
  if (!found) {
    if (last) {
      common::WriteLogF("Can't find location: %s. Flight plan not loaded\n", common::Printable(leg.Ident).c_str());
    } else {
      common::WriteLogF("No Lat/Long for : %s\n", common::Printable(leg.Ident).c_str());
    }
    return false;
  }
  leg.PointKind = PointKindOf(found->kind);  // as a point typed on the unit
  if (!point.hasLat) leg.Latitude = found->latitude;
  if (!point.hasLong) leg.Longitude = found->longitude;
  return true;
}

void StartPoint(common::FlightPlanLeg& leg, int number, std::string_view ident) {
  leg.LegNumber = static_cast<int16_t>(number);
  CopyBounded(leg.Ident, Upper(ident));
  leg.Latitude = leg.Longitude = 0;
  leg.SpeedConstraint = leg.AltitudeConstraint = leg.CourseToNext = leg.DistanceToNext = 0;
  leg.Adf1 = leg.Adf2 = leg.Nav1 = leg.Nav2 = leg.Com1 = leg.Com2 = leg.VerticalSpeed = 0;
  leg.Obs1 = leg.Obs2 = -1;
  leg.PointKind = 0;
  leg.Name1[0] = leg.Name2[0] = '\0';
}

// Stores one field line in the open point. Anything but kStored ends the read: an ADF
// outside its band, a position off the globe or a constraint beyond the hub's bounds.
enum class Field { kStored, kBadValue, kOutOfRange, kUnknown };
Field StoreField(common::FlightPlanLeg& leg, OpenPoint& point, const std::string& key, std::string_view value) {
  if (key == "lat" || key == "long") {
    const bool lat = key == "lat";
    const std::optional<double> v = Bounded(value, lat ? common::kMaxLatitude : common::kMaxLongitude);
    if (!v) return Field::kOutOfRange;
    (lat ? leg.Latitude : leg.Longitude) = *v;
    (lat ? point.hasLat : point.hasLong) = true;
  } else if (key == "alt" || key == "speed") {
    const bool alt = key == "alt";
    const std::optional<double> v = Bounded(value, alt ? common::kMaxAltitudeConstraint : common::kMaxSpeedConstraint);
    if (!v) return Field::kOutOfRange;
    // The bounds are floats exactly, so the narrowed value stays within them.
    (alt ? leg.AltitudeConstraint : leg.SpeedConstraint) = static_cast<float>(*v);
  } else if (key == "vertspd") {
    leg.VerticalSpeed = ToInt16(ToLong(value));
  } else if (key == "com1" || key == "com2" || key == "nav1" || key == "nav2") {
    int16_t& slot = key == "com1" ? leg.Com1 : key == "com2" ? leg.Com2 : key == "nav1" ? leg.Nav1 : leg.Nav2;
    slot = ToInt16(ToLong(value));
  } else if (key == "adf1" || key == "adf2") {
    const long khz = ToLong(value);
    if (khz < kAdfLowKhz || khz > kAdfHighKhz) return Field::kBadValue;
    (key == "adf1" ? leg.Adf1 : leg.Adf2) = static_cast<int16_t>(khz * 10);
  } else if (key == "obs1" || key == "obs2") {
    (key == "obs1" ? leg.Obs1 : leg.Obs2) = ObsDegrees(ToLong(value));
  } else if (key == "name1") {
    CopyBounded(leg.Name1, value);
  } else if (key == "name2") {
    CopyBounded(leg.Name2, value);
  } else {
    return Field::kUnknown;
  }
  return Field::kStored;
}

bool IsFieldKeyword(const std::string& key) {
  static constexpr const char* kFields[] = {"lat",  "long", "alt",  "speed", "vertspd", "com1",  "com2", "nav1",
                                            "nav2", "adf1", "adf2", "obs1",  "obs2",    "name1", "name2"};
  return std::any_of(std::begin(kFields), std::end(kFields), [&](const char* f) { return key == f; });
}

void LogLegs(const common::FlightPlanRecord& plan, int count) {
  for (int i = 0; i < count; ++i) {
    const auto& leg = plan.Legs[i];
    common::WriteLogF("Leg %d: %s lat %f long %f alt %d speed %d kind %d\n", leg.LegNumber,
                      common::Printable(leg.Ident).c_str(), leg.Latitude, leg.Longitude,
                      WholePart(leg.AltitudeConstraint), WholePart(leg.SpeedConstraint), leg.PointKind);
  }
}

// The words of the file name: "<origin> <destination> [<company route>]".
void NamesFromFileName(std::string_view path, char (&coRoute)[10], char (&planFileName)[300]) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Upper-cased like the identifiers, so that a file named by hand reads as one we saved.
  const std::string stem = Upper(leaf.size() >= 4 ? leaf.substr(0, leaf.size() - 4) : std::string_view{});
  std::vector<std::string_view> words = Words(stem);
  if (words.size() > 3) words.resize(3);
  // "STD" stands for no company route.
  CopyBounded(coRoute, words.size() == 3 && words[2] != "STD" ? words[2] : std::string_view{});
  std::string name;
  if (!words.empty()) name = words[0];
  if (words.size() >= 2) name += " " + std::string(words[1]);
  CopyBounded(planFileName, name);
}

}  // namespace

void AppendF(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
  return common::WriteFileAtomically(path, text);
}

PlanFileList& ThePlanFileList() {
  static PlanFileList list;
  return list;
}

std::string FormatPlanFile(const common::FlightPlanRecord& plan, std::string_view flightNumber) {
  std::string out;
  // The reader takes single words: a flight number (or name) with a blank in it would make
  // the whole file unreadable, so it is left out rather than written.
  const bool withFlight = IsWord(flightNumber);
  const std::string flight(flightNumber);
  if (withFlight) AppendF(out, "fltno %s\n", flight.c_str());
  const int count = std::clamp(plan.Header.LegCount, 0, common::MAX_LEGS);
  for (int i = 0; i < count; ++i) {
    const auto& leg = plan.Legs[i];
    AppendF(out, "id %.9s\n", leg.Ident);
    AppendF(out, "lat %f\n", leg.Latitude);
    AppendF(out, "long %f\n", leg.Longitude);
    if (leg.AltitudeConstraint != 0) AppendF(out, "alt %d\n", WholePart(leg.AltitudeConstraint));
    if (leg.SpeedConstraint != 0) AppendF(out, "speed %d\n", WholePart(leg.SpeedConstraint));
    if (leg.VerticalSpeed != 0) AppendF(out, "vertspd %d\n", leg.VerticalSpeed);
    const std::pair<const char*, int> radios[] = {
        {"com1", leg.Com1}, {"com2", leg.Com2}, {"nav1", leg.Nav1}, {"nav2", leg.Nav2}};
    for (const auto& [key, value] : radios) {
      if (value > 0) AppendF(out, "%s %d\n", key, value);
    }
    // kHz x 10 in the leg, kHz in the file; a value the reader would refuse is left out.
    const std::pair<const char*, int> adfs[] = {{"adf1", leg.Adf1}, {"adf2", leg.Adf2}};
    for (const auto& [key, value] : adfs) {
      const int khz = value / 10;
      if (value > 0 && khz >= kAdfLowKhz && khz <= kAdfHighKhz) AppendF(out, "%s %d\n", key, khz);
    }
    // -1 is "no course"; 0 is a course like any other.
    if (leg.Obs1 >= 0) AppendF(out, "obs1 %d\n", leg.Obs1);
    if (leg.Obs2 >= 0) AppendF(out, "obs2 %d\n", leg.Obs2);
    const std::string_view name1(leg.Name1, strnlen(leg.Name1, sizeof leg.Name1));
    const std::string_view name2(leg.Name2, strnlen(leg.Name2, sizeof leg.Name2));
    if (IsWord(name1)) AppendF(out, "name1 %.6s\n", leg.Name1);
    if (IsWord(name2)) AppendF(out, "name2 %.6s\n", leg.Name2);
    if (withFlight) AppendF(out, "fltno %s\n", flight.c_str());
  }
  return out;
}

bool ParsePlanFile(std::string_view text, std::string_view fileName, ParsedPlan& out) {
  const std::string name(fileName);
  const std::vector<std::string_view> words = Words(text);
  ParsedPlan scratch = out;
  scratch.FlightNumber[0] = '\0';
  auto& legs = scratch.plan.Legs;
  int count = 0;
  OpenPoint point;
  for (size_t w = 0; w + 1 < words.size(); w += 2) {
    const std::string key = Lower(words[w]);
    const std::string_view value = words[w + 1];
    if (key == "fltno") {
      CopyBounded(scratch.FlightNumber, value);
    } else if (key == "id") {
      if (point.index >= 0 && !ClosePoint(legs[point.index], point, false)) return false;
      if (count == kMaxFilePoints) {
        common::WriteLogF("%s: Flight Plan Max of 30 points exceeded\n", name.c_str());
        return false;
      }
      point = OpenPoint{count, false, false};
      StartPoint(legs[count], count, value);
      ++count;
    } else if (!IsFieldKeyword(key)) {
      common::WriteLogF("Do not recognize: %s. Flight plan not loaded\n", common::Printable(key).c_str());
      return false;
    } else if (point.index < 0) {
      // A field with no point to go to: the file is not one of ours.
      common::WriteLogF("%s before the first id. Flight plan not loaded\n", common::Printable(key).c_str());
      return false;
    } else if (const Field stored = StoreField(legs[point.index], point, key, value); stored != Field::kStored) {
      common::WriteLogF("Point %d: %s %s is %s. Flight plan not loaded\n", point.index + 1, key.c_str(),
                        common::Printable(value, 20).c_str(),
                        stored == Field::kOutOfRange ? "out of range" : "outside its band");
      return false;
    }
  }
  if (count == 0) {
    common::WriteLog("LoadFlightPlan() - No data\n");
    return false;
  }
  if (!ClosePoint(legs[point.index], point, true)) return false;
  common::WriteLogF("%d points loaded\n", count);
  common::WriteLogF("Flight Plan struct Size: %d\n", static_cast<int>(sizeof(common::FlightPlanRecord)));
  LogLegs(scratch.plan, count);
  scratch.plan.Header.LegCount = count;
  scratch.plan.Header.HasRoute = 1;
  scratch.plan.Header.Activated = 0;
  common::WriteLogF("%s successfully loaded\n", name.c_str());
  out = scratch;
  return true;
}

bool LoadFlightPlan() {
  Unit& unit = TheUnit();
  const std::string path(unit.PlanFileName, strnlen(unit.PlanFileName, sizeof unit.PlanFileName));
  // Read whole within the suite's bound for text files: a huge file, a FIFO or a device is
  // refused by name (ReadTextFile logs why) instead of costing memory or waiting for ever.
  std::string text;
  if (!common::ReadTextFile(path, text)) {
    if (errno != EFBIG) common::WriteLogF("Unable to open flight plan: %s\n", path.c_str());
    return false;
  }
  ParsedPlan parsed;
  {
    common::ResourceLock lock(CduLock(), "LoadFlightPlan()");
    parsed.plan = unit.plan;
  }
  if (!ParsePlanFile(text, path, parsed)) return false;
  ComputeLegs(parsed.plan);
  char coRoute[10], planFileName[300];
  NamesFromFileName(path, coRoute, planFileName);
  common::ResourceLock lock(CduLock(), "LoadFlightPlan()");
  if (!lock.held()) return false;
  unit.plan = parsed.plan;
  std::memcpy(unit.FlightNumber, parsed.FlightNumber, sizeof unit.FlightNumber);
  std::memcpy(unit.CoRoute, coRoute, sizeof unit.CoRoute);
  std::memcpy(unit.PlanFileName, planFileName, sizeof unit.PlanFileName);
  return true;
}

void LoadCoRoute() {
  Unit& unit = TheUnit();
  if (unit.Scratchpad.empty()) return;
  bool loaded = false;
  if (IsSafeName(unit.Scratchpad)) {
    const std::string path = FindInFolder(kPlanFolder, unit.Scratchpad + ".fpf");
    if (path.size() < sizeof unit.PlanFileName) {
      CopyBounded(unit.PlanFileName, path);
      loaded = LoadFlightPlan();
    }
  }
  if (loaded) {
    unit.MessageLine = "LOADED";
    unit.Scratchpad.clear();
  } else {
    unit.MessageLine = "LOAD ERROR";
    unit.PlanFileName[0] = '\0';
  }
}

void SaveFlightPlan() {
  Unit& unit = TheUnit();
  common::FlightPlanRecord plan;
  {
    common::ResourceLock lock(CduLock(), "SaveFlightPlan()");
    if (!lock.held()) {
      unit.MessageLine = "SAVE FAILED";
      return;
    }
    if (!unit.plan.Header.HasRoute) return;
    ResetFlightPlan(false);
    plan = unit.plan;
  }
  const int count = plan.Header.LegCount;
  bool ok = count >= 1 && count <= common::MAX_LEGS;
  for (int i = 0; ok && i < count; ++i) {
    ok = IsWord(std::string_view(plan.Legs[i].Ident, strnlen(plan.Legs[i].Ident, sizeof plan.Legs[i].Ident)));
  }
  std::string path;
  if (ok) {
    const std::string origin(plan.Legs[0].Ident, strnlen(plan.Legs[0].Ident, sizeof plan.Legs[0].Ident));
    const std::string dest(plan.Legs[count - 1].Ident, strnlen(plan.Legs[count - 1].Ident, sizeof plan.Legs[0].Ident));
    std::string route(unit.CoRoute, strnlen(unit.CoRoute, 6));
    if (route.empty()) route = "STD";
    const std::string leaf = origin + " " + dest + " " + route;
    ok = IsSafeName(leaf) && IsWord(route);
    path = std::string(kPlanFolder) + "/" + leaf + ".fpf";
  }
  const std::string flight(unit.FlightNumber, strnlen(unit.FlightNumber, sizeof unit.FlightNumber));
  ok = ok && WriteFileAtomically(path, FormatPlanFile(plan, flight));
  unit.MessageLine = ok ? "SAVED" : "SAVE FAILED";
}

int ListFiles(std::string_view pattern) {
  PlanFileList& list = ThePlanFileList();
  list = PlanFileList{};
  const size_t slash = pattern.find_last_of("/\\");
  const std::string folder(slash == std::string_view::npos ? std::string_view(".") : pattern.substr(0, slash));
  const std::string_view mask = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  const size_t star = mask.find('*');
  const std::string extension = Upper(star == std::string_view::npos ? mask : mask.substr(star + 1));
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && list.count < kMaxListedFiles; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string file = it->path().filename().string();
    if (file.size() <= 4 || file.size() <= extension.size() ||
        Upper(file).substr(file.size() - extension.size()) != extension) {
      continue;
    }
    const std::string name = Upper(file.substr(0, file.size() - 4));
    std::snprintf(list.names[static_cast<size_t>(list.count)].data(), kListedNameSize, "%s", name.c_str());
    ++list.count;
  }
  return list.count;
}

void DeletePlanFile(int row) {
  Unit& unit = TheUnit();
  PlanFileList& list = ThePlanFileList();
  // The row must hold a listed name: the page shows empty rows past the last one.
  if (row < 0 || row >= list.count) return;
  const std::string name(list.names[row].data());
  if (unit.Scratchpad != "DELETE") {
    unit.Scratchpad = name.substr(0, kScratchpadChars);  // a listed name may be longer than the line
    return;
  }
  std::error_code ec;
  fs::remove(FindInFolder(kPlanFolder, name + ".fpf"), ec);
  unit.Scratchpad.clear();
  ListFiles(std::string(kPlanFolder) + "/*.fpf");
}

}  // namespace cdu
