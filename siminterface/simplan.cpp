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

using common::ElementName;
using common::GetXMLValue;
using common::ReadXMLId;
using common::WaypointKind;
using common::WaypointTag;
using common::WriteLog;
using common::WriteLogF;
using common::XmlRead;

namespace {

constexpr std::size_t ImportBufferSize = 80;
constexpr std::size_t KeptPathLength = 255;
constexpr int64_t RestampSeconds = 10;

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

// The integer value of a text as the C library reads one ("35000.00" -> 35000), held to
// the 32-bit range instead of overflowing.
double IntegerValue(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<double>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- The import -------------------------------------------------------------------------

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
    const std::string_view name = ElementName(Text(tag));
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
    } else if (name == WaypointTag) {
      if (!common::ParseWaypoint(file, index, Text(tag).substr(WaypointTag.size()), plan.Waypoints)) {
        WriteLogF("ImportFlightPlan() - ParseWaypoint() - returned error: %s\n", common::Printable(Text(tag)).c_str());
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
