#include "common/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "common/paths.h"

namespace common {

namespace {

constexpr int kSimilarLinesPerSecond = 50;

// The log lock ("SimLogMutex"): unnamed, process-wide, created on first use.
std::timed_mutex g_LogLock;
std::atomic<bool> g_LogLockCreated{false};

// The path is read by every writer and changed only by OpenLog; guard it on its own so
// the unlocked writers never see it torn.
std::mutex g_PathMutex;
std::string g_LogPath = "QELCom.log";  // non-empty: logging is on
bool g_LogOpened = false;

std::atomic<int16_t> g_OwnNodeId{0};

// Per thread: whether this thread holds g_LogLock (LockLog may fail and the write goes on).
thread_local bool t_HoldsLogLock = false;

bool EnsureLogLock() { return g_LogLockCreated.exchange(true); }

std::string CurrentPath(bool* opened = nullptr) {
  std::lock_guard lock(g_PathMutex);
  if (opened) *opened = g_LogOpened;
  return g_LogPath;
}

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

bool WriteWhole(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Creates or truncates the file (or opens it for appending) and writes its first line.
bool StartFile(const std::string& path, std::string_view firstLine, bool fresh = true) {
  // A fresh log keeps the one before it as "<name>.1": after a crash and a restart the
  // crash's log is still there.
  struct stat st {};
  if (fresh && stat(path.c_str(), &st) == 0 && st.st_size > 0) std::rename(path.c_str(), (path + ".1").c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : O_APPEND), 0644);
  if (fd < 0) return false;
  bool ok = WriteWhole(fd, firstLine);
  close(fd);
  return ok;
}

std::string TimeStamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d  ", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000));
  return buf;
}

// The clock the flood limit counts seconds by; tests set their own.
std::atomic<int64_t (*)()> g_LogSeconds{nullptr};

int64_t LogSeconds() {
  if (auto clock = g_LogSeconds.load()) return clock();
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// Lines alike but for their digits are one kind: a flood of one kind (a peer sending junk,
// a fault repeating) writes its first lines each second, then one line with the count of the
// rest. The kinds seen last are kept in a small table.
struct LineKind {
  uint64_t key = 0;
  int64_t second = -1;
  int written = 0;
  long held = 0;       // lines of this second not written
  std::string sample;  // the start of the first one held
};
std::mutex g_AppendMutex;  // the limit's table and the file's rotation
std::array<LineKind, 64> g_Kinds;

uint64_t KindOf(std::string_view text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over everything but digits
  for (char c : text) {
    if (c >= '0' && c <= '9') continue;
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

std::string HeldLine(const LineKind& k) {
  return k.sample + "... (" + std::to_string(k.held) + " similar lines in the last second)\n";
}

// The lines to write for `text` now: the counts of kinds whose second has passed, then the
// text itself unless its kind has had its share of this second. Under g_AppendMutex.
std::string LimitedLines(std::string_view text) {
  const int64_t now = LogSeconds();
  std::string out;
  for (LineKind& k : g_Kinds) {
    if (k.held > 0 && k.second != now) {
      out += TimeStamp() + HeldLine(k);
      k.held = 0;
    }
  }
  const uint64_t key = KindOf(text);
  auto it = std::find_if(g_Kinds.begin(), g_Kinds.end(), [&](const LineKind& k) { return k.key == key; });
  if (it == g_Kinds.end()) {
    it = std::min_element(g_Kinds.begin(), g_Kinds.end(),
                          [](const LineKind& a, const LineKind& b) { return a.second < b.second; });
    *it = LineKind{};
    it->key = key;
  }
  if (it->second != now) {
    it->second = now;
    it->written = 0;
  }
  if (it->written >= kSimilarLinesPerSecond) {
    if (it->held++ == 0) {
      it->sample.assign(text.substr(0, 60));
      while (!it->sample.empty() && (it->sample.back() == '\n' || it->sample.back() == ' ')) it->sample.pop_back();
    }
    return out;
  }
  ++it->written;
  out += TimeStamp();
  out.append(text);
  return out;
}

// At its cap the log becomes the previous one ("<name>.1", replacing an older one) and a
// new file starts: a flood or a long run can fill at most twice the cap. Under g_AppendMutex.
void RotateIfFull(int fd, const std::string& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < kLogCapBytes) return;
  if (std::rename(path.c_str(), (path + ".1").c_str()) == 0)
    StartFile(path, "Log continued: the earlier lines are in the .1 file\n");
}

void AppendLine(std::string_view text) {
  bool opened = false;
  std::string path = CurrentPath(&opened);
  if (path.empty()) return;
  if (!opened) {
    OpenLog("QELDefault.log");
    path = CurrentPath();
    if (path.empty()) return;
  }
  std::lock_guard lock(g_AppendMutex);
  const std::string lines = LimitedLines(text);
  if (lines.empty()) return;
  // One write per call on an O_APPEND descriptor: lines of concurrent writers never mix.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;  // that line is lost, nothing else
  WriteWhole(fd, lines);
  RotateIfFull(fd, path);
  close(fd);
}

std::string WorkingDirectory() {
  std::string buf(4096, '\0');
  if (!getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

}  // namespace

namespace {
bool StartLog(std::string_view fileName, bool fresh) {
  const bool lockExisted = EnsureLogLock();
  const std::string_view first = !fresh        ? std::string_view()
                                 : lockExisted ? "Log Started - Already initialized\n"
                                               : "Log started.\n";
  std::string name(fileName);

  std::string candidates[2];
  if (std::string cwd = WorkingDirectory(); !cwd.empty()) candidates[0] = cwd + "/" + name;
  candidates[1] = LogFallbackDirectory() + "/" + name;

  for (const std::string& path : candidates) {
    if (path.empty() || !StartFile(path, first, fresh)) continue;
    std::lock_guard lock(g_PathMutex);
    g_LogPath = path;
    g_LogOpened = true;
    return true;
  }
  std::lock_guard lock(g_PathMutex);
  g_LogPath.clear();  // logging stays off for the rest of the run
  g_LogOpened = true;
  return false;
}
}  // namespace

bool OpenLog(std::string_view fileName) { return StartLog(fileName, true); }
void SetLogClock(int64_t (*seconds)()) { g_LogSeconds = seconds; }
bool ContinueLog(std::string_view fileName) { return StartLog(fileName, false); }

bool LockLog() {
  EnsureLogLock();
  if (!g_LogLock.try_lock_for(std::chrono::milliseconds(1000))) return false;
  t_HoldsLogLock = true;
  return true;
}

void UnlockLog() {
  if (!t_HoldsLogLock) {
    SendAlarmText(AlarmFault, "Can't release Log Mutex");
    WriteLogUnlocked("Can't release Log Mutex\n");
    return;
  }
  t_HoldsLogLock = false;
  g_LogLock.unlock();
}

void WriteLog(std::string_view text) {
  if (CurrentPath().empty()) return;
  const bool locked = LockLog();
  if (!locked) {
    SendAlarmText(AlarmFault, "Can't secure Log Mutex");
    WriteLogUnlocked("Can't secure Log Mutex\n");
  }
  AppendLine(text);
  if (locked) UnlockLog();
}

void WriteLogF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  WriteLog(text);
}

void WriteLogUnlocked(std::string_view text) { AppendLine(text); }

void WriteLogUnlockedF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  AppendLine(text);
}

std::string LogPath() { return CurrentPath(); }

std::string Printable(std::string_view text, std::size_t max) {
  std::string out(text.substr(0, max));
  for (char& c : out) {
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  if (text.size() > max) out += "...";
  return out;
}

void ShowMessageBox(std::string_view caption, std::string_view text) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\n') c = ' ';
  }
  WriteLogF("MessageBox [%.*s] %s\n", static_cast<int>(caption.size()), caption.data(), flat.c_str());
  std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
}

void ExitCode(int code) {
  std::string caption = NodeName();
  caption += "Error Exit";
  ShowMessageBox(caption, "A fatal error has been encountered. Exiting\nPlease see log file");
  WriteLogF("ExitCode: %d\n", code);
  std::fflush(nullptr);
  // No static destructors: other threads may still be running and holding locks.
  std::_Exit(code);
}

void SetOwnNodeId(int16_t nodeId) { g_OwnNodeId.store(nodeId); }
int16_t OwnNodeId() { return g_OwnNodeId.load(); }

const char* NodeTag(int16_t nodeId) {
  switch (nodeId) {
    case NodeHub:
      return "DB: ";
    case NodeNavRight:
      return "NAVR: ";
    case NodeNavLeft:
      return "NAVL: ";
    case NodePfdRight:
      return "PFDR: ";
    case NodePfdLeft:
      return "PFDL: ";
    case NodeMessagePanel:
      return "MSGP: ";
    case NodeSimInterface:
      return "SIM: ";
    case NodeEngine:
      return "EICAS: ";
    case NodeCharts:
      return "MAPS: ";
    case NodeSound:
      return "SND: ";
    case NodePanels:
      return "GFLT: ";
    case NodePlugin:
      return "LCLS: ";
    case NodeCdu:
      return "CDU: ";
    default:
      return "UNK: ";
  }
}

const char* NodeName() { return NodeTag(OwnNodeId()); }

TextMessage SendAlarmText(int16_t alarmClass, std::string_view text) {
  TextMessage msg{};
  msg.Header.MsgClass = MsgClassControl;
  msg.Header.MsgType = MsgTypeTextMessage;
  msg.Header.Serial = NextMessageSerial();
  msg.Header.Capacity = 36;
  msg.Header.Version = ProtocolVersion;
  msg.Header.From = OwnNodeId();
  msg.Header.To = NodeHub;
  msg.Payload.AlarmClass = alarmClass;
  const size_t n = std::min(text.size(), AlarmTextSize - 1);
  std::memcpy(msg.Payload.Text, text.data(), n);
  msg.Header.Length = static_cast<int32_t>(n) + 39;
  return msg;
}

int BuildNumberAt(time_t when) {
  tm local{};
  localtime_r(&when, &local);
  return (local.tm_year % 100) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int GetBuildNumber() { return BuildNumberAt(time(nullptr)); }

// Junk may arrive in floods: the first lines of each kind are logged, then every 100th.
void LogDropped(const char* kind, const char* format, ...) {
  // Counted per kind and second: a flood costs a counter, not a formatted line, and a
  // forgery late in a run is logged as surely as the first.
  constexpr long kLinesPerSecond = 10;
  struct Kind {
    const char* name;
    int64_t second;
    long lines, held;
  };
  static std::mutex m;
  static std::vector<Kind> kinds;
  const int64_t now = LogSeconds();
  long held = 0;
  {
    std::lock_guard lock(m);
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return std::strcmp(k.name, kind) == 0; });
    if (it == kinds.end()) it = kinds.insert(kinds.end(), {kind, now, 0, 0});
    if (it->second != now) {
      held = it->held;
      *it = {kind, now, 0, 0};
    }
    if (++it->lines > kLinesPerSecond) {
      ++it->held;
      return;
    }
  }
  if (held > 0) WriteLogF("...(%ld more dropped of kind \"%s\" in the second before)\n", held, kind);
  char text[300];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteLogF("%s\n", text);
}

}  // namespace common
