#include "siminterface/simplan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/log.h"

namespace siminterface {

using common::WriteLog;
using common::WriteLogF;

namespace {

constexpr std::string_view WaypointTag = "ATCWaypoint";
constexpr std::size_t ImportBufferSize = 80;
constexpr std::size_t WaypointBufferSize = 200;
constexpr std::size_t KeptPathLength = 255;
constexpr int64_t RestampSeconds = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A view of a buffer the reader filled: up to its terminator, never past its end.
template <std::size_t N>
std::string_view Text(const std::array<char, N>& buffer) {
  return {buffer.data(), strnlen(buffer.data(), N)};
}

// Copies at most size - 1 characters and terminates; the rest of the field is zeroed so
// the record carries no stale bytes.
void CopyBounded(std::string_view from, char* to, std::size_t size) {
  const std::size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, size - n);
}

// A waypoint's own tag; "ATCWaypointType" shares the prefix but is a child of it.
bool IsWaypointTag(std::string_view tag) { return tag.starts_with(WaypointTag) && tag != "ATCWaypointType"; }

// One whole run as a number; a lone "." or "1.2.3" is not one.
bool ToNumber(std::string_view run, double& out) {
  if (run.empty()) return false;
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), out);
  return ec == std::errc() && end == run.data() + run.size();
}

// The integer value of a text as the C library reads one ("35000.00" -> 35000), held to
// the 32-bit range instead of overflowing.
double IntegerValue(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<double>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- The XML reader ---------------------------------------------------------------------

XmlRead ReadXMLId(std::FILE* file, char* buffer, std::size_t limit) {
  if (limit == 0) {
    WriteLogF("GetXMLId() - Buffer limit exceeded: %d\n", 0);
    return XmlRead::Failed;
  }
  buffer[0] = '\0';
  for (int c = std::getc(file); c != '<'; c = std::getc(file)) {
    if (c == EOF) return XmlRead::EndOfFile;
  }
  std::size_t n = 0;
  for (;;) {
    const int c = std::getc(file);
    if (c == EOF) {
      buffer[n] = '\0';
      WriteLog("GetXMLId(2) - Input EOF encountered\n");
      return XmlRead::Failed;
    }
    if (c == '>') break;
    if (c == '\0') continue;
    if (n + 1 >= limit) {
      buffer[n] = '\0';
      WriteLogF("GetXMLId() - Buffer limit exceeded: %d\n", static_cast<int>(limit));
      return XmlRead::Failed;
    }
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return XmlRead::Ok;
}

bool GetXMLId(std::FILE* file, char* buffer, std::size_t limit) {
  return ReadXMLId(file, buffer, limit) == XmlRead::Ok;
}

bool GetXMLValue(std::FILE* file, char* buffer, std::size_t limit) {
  std::size_t n = 0;
  for (;;) {
    const int c = std::getc(file);
    if (c == EOF) {
      if (limit > 0) buffer[n] = '\0';
      return false;
    }
    if (c == '<') break;
    if (c == '\0') continue;
    if (n + 1 < limit) buffer[n++] = static_cast<char>(c);
  }
  if (limit == 0) return false;
  buffer[n] = '\0';
  return true;
}

std::optional<std::size_t> ParseDms(std::string_view text, double& degrees) {
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  double whole = 0;
  // Without a degree digit up front a blank or mark would shift minutes into degrees.
  if (i == text.size() || !ToNumber(text.substr(0, i), whole)) return std::nullopt;
  double parts[2] = {};  // minutes, seconds
  for (double& part : parts) {
    while (i < text.size() && !IsDigit(text[i])) ++i;
    if (i == text.size()) return std::nullopt;
    const std::size_t start = i;
    while (i < text.size() && (IsDigit(text[i]) || text[i] == '.')) ++i;
    if (!ToNumber(text.substr(start, i - start), part)) return std::nullopt;
  }
  degrees = whole + parts[0] / 60.0 + parts[1] / 3600.0;
  return i;
}

bool ParseWorldPosition(SimFlightPlanWaypoint& slot, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty() || (text[0] != 'N' && text[0] != 'S')) return false;
  double latitude = 0;
  const auto latitudeEnd = ParseDms(text.substr(1), latitude);
  if (!latitudeEnd) return false;
  // The seconds mark and a comma stand between the latitude and the E or W.
  const std::size_t hemisphere = 1 + *latitudeEnd + 2;
  if (hemisphere >= text.size() || (text[hemisphere] != 'E' && text[hemisphere] != 'W')) {
    return false;
  }
  double longitude = 0;
  if (!ParseDms(text.substr(hemisphere + 1), longitude)) return false;
  slot.Latitude = text[0] == 'S' ? -latitude : latitude;
  slot.Longitude = text[hemisphere] == 'W' ? -longitude : longitude;
  return true;
}

void SpacesToDashes(std::span<char> text) {
  for (char& c : text) {
    if (c == '\0') break;
    if (c == ' ') c = '-';
  }
}

uint16_t WaypointKind(std::string_view type) {
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "airport") return SimKindAirport;
  if (lower == "intersection" || lower == "user") return SimKindFix;
  if (lower == "vor" || lower == "ndb") return SimKindNavaid;
  return SimKindOther;
}

bool ParseWaypoint(std::FILE* file, int lastIndex, std::string_view text, std::span<SimFlightPlanWaypoint> slots) {
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (!text.starts_with("id=")) {
    WriteLog("ParseWaypoint() - Failed to find ID\n");
    return false;
  }
  std::array<char, WaypointBufferSize> id{};
  std::size_t n = 0;
  for (std::size_t i = 4;; ++i) {  // behind 'id="'
    if (i >= text.size()) {
      WriteLog("ParseWaypoint() - Unexpected end of string encountered\n");
      return false;
    }
    if (text[i] == '"') break;
    if (n == id.size() - 1) {
      WriteLogF("ParseWaypoint() - Local buffer size exceeded: %d\n", static_cast<int>(id.size()));
      return false;
    }
    id[n++] = text[i];
  }
  SpacesToDashes(id);

  if (lastIndex < -1) return false;
  const std::size_t index = static_cast<std::size_t>(lastIndex + 1);
  if (index >= slots.size()) {
    WriteLogF("Maximum of %d points exceeded. \nCannot import this flight plan.", static_cast<int>(slots.size()));
    return false;
  }
  SimFlightPlanWaypoint& slot = slots[index];
  slot = {};
  CopyBounded(Text(id), slot.Ident, sizeof slot.Ident);

  std::array<char, WaypointBufferSize> tag{};
  std::array<char, WaypointBufferSize> value{};
  for (;;) {
    if (ReadXMLId(file, tag.data(), tag.size()) != XmlRead::Ok) return false;
    const std::string_view name = Text(tag);
    if (name == "ATCWaypointType") {
      if (!GetXMLValue(file, value.data(), value.size())) {
        WriteLog("Attempt to get ATCWayPointType value failed\n");
        return false;
      }
      slot.Kind = WaypointKind(Text(value));
    } else if (name == "WorldPosition") {
      return GetXMLValue(file, value.data(), value.size()) && ParseWorldPosition(slot, Text(value));
    } else if (name == "/ATCWaypoint" || IsWaypointTag(name)) {
      // Its element ended (or the next began) without a position: reading on would take
      // the next waypoint's position for this one.
      return false;
    }
  }
}

int ImportFlightPlan(std::FILE* file, SimFlightPlan& plan) {
  int index = -1;
  std::array<char, ImportBufferSize> tag{};
  std::array<char, ImportBufferSize> value{};
  for (;;) {
    const XmlRead read = ReadXMLId(file, tag.data(), tag.size());
    if (read == XmlRead::EndOfFile) return index + 1;
    // Cut off inside a tag (a file still being written) or a runaway tag: the rest of the
    // plan is unknown, so none of it counts.
    if (read == XmlRead::Failed) return 0;
    const std::string_view name = Text(tag);
    if (name == "Title") {
      if (!GetXMLValue(file, value.data(), value.size())) {
        WriteLog("GetXMLValue() returned error trying to get Title\n");
        return 0;
      }
      CopyBounded(Text(value), plan.Title, sizeof plan.Title);
    } else if (name == "ATCWaypointType") {
      if (!GetXMLValue(file, value.data(), value.size())) {
        WriteLog("GetXMLValue() returned error trying to get ATCWaypointType\n");
        return 0;
      }
      // A type after the position belongs to the waypoint read last; before any waypoint
      // it belongs to none.
      if (index >= 0) plan.Waypoints[index].Kind = WaypointKind(Text(value));
    } else if (name == "CruisingAlt") {
      if (!GetXMLValue(file, value.data(), value.size())) {
        WriteLog("GetXMLValue() returned error trying to get Altitude\n");
        return 0;
      }
      plan.CruisingAltitude = IntegerValue(value.data());
    } else if (IsWaypointTag(name)) {
      if (!ParseWaypoint(file, index, name.substr(WaypointTag.size()), plan.Waypoints)) {
        WriteLogF("ImportFlightPlan() - ParseWaypoint() - returned error: %s\n", tag.data());
        // Past the last slot the first 30 stand as the plan; any other bad waypoint makes
        // the whole file unusable.
        return index + 1 >= MaxSimWaypoints ? MaxSimWaypoints : 0;
      }
      ++index;
    }
  }
}

// ---- The watcher ------------------------------------------------------------------------

namespace {

struct FileStamp {
  int64_t Seconds = 0;
  int64_t Nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

struct WatchState {
  std::optional<FileStamp> LastWrite;  // of LastPath when last checked for an import
  std::string LastPath;
  int32_t ImportCount = 0;
  int64_t LastStamp = 0;
  std::string ImportedPath;
};

// One check at a time; guards g_Watch. Taken before g_PlanMutex, never after it.
std::mutex g_WatchMutex;
WatchState g_Watch;

std::mutex g_PlanMutex;  // guards g_Plan and g_PlanPresent
SimFlightPlan g_Plan{};
bool g_PlanPresent = false;

std::atomic<SecondsClock> g_Clock{nullptr};

int64_t NowSeconds() {
  if (const SecondsClock clock = g_Clock.load()) return clock();
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The last-write time of a regular file, none when it cannot be opened or closed. Opened
// without blocking so a pipe in its place cannot stall the polling thread.
std::optional<FileStamp> LastWriteTime(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (::close(fd) != 0 || !ok) return std::nullopt;
  return FileStamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void SetPlanPresent(bool present) {
  std::lock_guard lock(g_PlanMutex);
  g_PlanPresent = present;
}

}  // namespace

void CheckFlightPlanFile(const std::string& path) {
  std::lock_guard watchLock(g_WatchMutex);
  if (path.empty()) {
    SetPlanPresent(false);
    // The same file named again later is a plan loaded again: import it then.
    g_Watch.LastWrite.reset();
    return;
  }
  const std::optional<FileStamp> written = LastWriteTime(path);
  if (!written) return;

  // Another file with the same time is still another plan.
  if (written == g_Watch.LastWrite && path == g_Watch.LastPath) {
    const int64_t now = NowSeconds();
    if (now - g_Watch.LastStamp > RestampSeconds) {
      {
        std::lock_guard lock(g_PlanMutex);
        g_Plan.PlanVersion = g_Watch.ImportCount;
      }
      g_Watch.LastStamp = now;
    }
    return;
  }

  // Remembered before the import: a file that yields nothing waits until it changes.
  g_Watch.LastWrite = written;
  g_Watch.LastPath = path;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) {
    std::printf("Can't open: %s\n", path.c_str());
    SetPlanPresent(false);
    return;
  }
  SimFlightPlan scratch{};
  const int count = ImportFlightPlan(file.get(), scratch);
  if (count == 0) return;

  g_Watch.ImportCount += 1;
  g_Watch.ImportedPath = path.substr(0, KeptPathLength);
  g_Watch.LastStamp = NowSeconds();
  scratch.WaypointCount = count;
  scratch.PlanVersion = g_Watch.ImportCount;
  std::lock_guard lock(g_PlanMutex);
  g_Plan = scratch;
  g_PlanPresent = true;
}

SimFlightPlan CurrentSimFlightPlan() {
  std::lock_guard lock(g_PlanMutex);
  return g_Plan;
}

bool SimPlanPresent() {
  std::lock_guard lock(g_PlanMutex);
  return g_PlanPresent;
}

FlightPlanWatchInfo CurrentFlightPlanWatch() {
  std::lock_guard lock(g_WatchMutex);
  return {g_Watch.ImportCount, g_Watch.LastStamp, g_Watch.ImportedPath};
}

void SetFlightPlanClock(SecondsClock clock) { g_Clock.store(clock); }

void ResetFlightPlanWatch() {
  std::lock_guard watchLock(g_WatchMutex);
  g_Watch = WatchState{};
  g_Clock.store(nullptr);
  std::lock_guard lock(g_PlanMutex);
  g_Plan = SimFlightPlan{};
  g_PlanPresent = false;
}

}  // namespace siminterface
