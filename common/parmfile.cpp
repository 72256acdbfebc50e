#include "common/parmfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "common/log.h"
#include "common/paths.h"

namespace common {

namespace {

std::string ParmDirectory() {
  std::string dir = ConfigDirectory();
  return IsDirectory(dir) ? dir + "/" : std::string();
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  // Non-blocking, so that opening a FIFO without a writer does not wait for ever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kTextFileLimit))) {
    // No real parameter file comes near the limit: a huge or endless one (a device, a FIFO)
    // would only cost memory and time before it was found to be junk.
    WriteLogF("%s is %s; refused, no parameter or text file of the suite is over %zu bytes\n", path.c_str(),
              S_ISREG(st.st_mode) ? (std::to_string(st.st_size) + " bytes").c_str() : "not a plain file",
              kTextFileLimit);
    close(fd);
    errno = EFBIG;
    return false;
  }
  out.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Writes `data` to `path` (created or truncated) and flushes it to the disk.
bool WriteDurably(const std::string& path, std::string_view data, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) data.remove_prefix(static_cast<size_t>(n));
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsLine(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

bool ReadTextFile(const std::string& path, std::string& out) { return ReadWholeFile(path, out); }

int WholeNumber(const std::string& word, int fallback) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (end == word.c_str()) return fallback;
  return int(std::clamp<long>(v, -1000000, 1000000));
}

bool WindowSide(std::string_view file, std::string_view key, const std::string& word, int& side) {
  constexpr int kNotANumber = -2000000;  // beyond what WholeNumber gives for any number
  const int value = WholeNumber(word, kNotANumber);
  if (value == kNotANumber) return true;  // as with every number keyword, the value stays
  if (value >= 1 && value <= kMaxWindowSide) {
    side = value;
    return true;
  }
  ShowMessageBox("Error", std::string(file) + ".cfg: " + std::string(key) + " " + word.substr(0, 20) +
                              " refused; a window is 1 to " + std::to_string(kMaxWindowSide) + " pixels wide and high");
  return false;
}

float RealNumber(const std::string& word, float fallback) {
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  return end != word.c_str() && std::isfinite(v) ? v : fallback;
}

std::string ParmFilePath(std::string_view name) { return ParmDirectory() + std::string(name) + ".cfg"; }

std::string ParmBackupPath(std::string_view name) { return ParmDirectory() + std::string(name) + "-backup.cfg"; }

std::string ParmScratchPath(std::string_view name) { return std::string(name) + "-parmout.txt"; }

namespace {
// What a save cut short by a kill leaves of parameter file `name`: its staged copies and the
// scratch file. Removed the first time a process opens that file, which is at its start.
void RemoveSaveLeftovers(std::string_view name) {
  static std::mutex m;
  static std::set<std::string, std::less<>> done;
  {
    std::lock_guard lock(m);
    if (!done.insert(std::string(name)).second) return;
  }
  const std::string scratch = ParmScratchPath(name);
  // "parmout.txt" is the scratch file every program shared before each had its own.
  for (const std::string& path : {ParmFilePath(name) + ".new", ParmBackupPath(name) + ".new", scratch + ".tmp", scratch,
                                  std::string("parmout.txt")}) {
    if (unlink(path.c_str()) == 0) WriteLogF("Removed %s, left by a save that did not finish\n", path.c_str());
  }
}
}  // namespace

bool OpenParmFile(ParmStream& stream, std::string_view name) {
  RemoveSaveLeftovers(name);
  std::string text;
  if (!ReadWholeFile(ParmFilePath(name), text)) return false;
  std::string normal;
  normal.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    normal += text[i];
  }
  stream.clear();
  stream.str(std::move(normal));
  return true;
}

bool SaveParmFile(std::string_view name) {
  const std::string target = ParmFilePath(name);
  const std::string backup = ParmBackupPath(name);

  const std::string scratch = ParmScratchPath(name);
  std::string fresh;
  if (!ReadWholeFile(scratch, fresh)) {
    WriteLogF("SaveParmFile() - Unable to read %s: %s\n", scratch.c_str(), std::strerror(errno));
    return false;
  }

  // The new text is written beside the target first, so the final step is a rename
  // within one directory, which is atomic and never crosses a filesystem.
  const std::string staged = target + ".new";
  if (!WriteDurably(staged, fresh, 0644)) {
    WriteLogF("SaveParmFile() - Unable to write %s: %s\n", staged.c_str(), std::strerror(errno));
    return false;
  }

  std::string old;
  const bool hadTarget = ReadWholeFile(target, old);
  if (hadTarget) {
    // Copy rather than move the old file to the backup: the target stays in place
    // until the rename below replaces it.
    const std::string stagedBackup = backup + ".new";
    if (!WriteDurably(stagedBackup, old, 0644) || rename(stagedBackup.c_str(), backup.c_str()) != 0) {
      WriteLogF("SaveParmFile() - Unable to keep backup %s: %s\n", backup.c_str(), std::strerror(errno));
      unlink(stagedBackup.c_str());
      unlink(staged.c_str());
      return false;
    }
  } else if (errno != ENOENT) {
    WriteLogF("SaveParmFile() - Unable to read %s: %s\n", target.c_str(), std::strerror(errno));
    unlink(staged.c_str());
    return false;
  }

  if (rename(staged.c_str(), target.c_str()) != 0) {
    WriteLogF("SaveParmFile() - Unable to replace %s: %s\n", target.c_str(), std::strerror(errno));
    unlink(staged.c_str());
    return false;
  }
  // With no earlier file there is nothing to keep, and a backup left from before would pass
  // for the file this save replaced. It goes only now, so a failed save loses nothing.
  if (!hadTarget && unlink(backup.c_str()) != 0 && errno != ENOENT) {
    WriteLogF("SaveParmFile() - Unable to remove the old backup %s: %s\n", backup.c_str(), std::strerror(errno));
  }
  unlink(scratch.c_str());
  WriteLogF("SaveParmFile() - %s saved\n", target.c_str());
  return true;
}

namespace {
// `data` written durably as `staged`, then renamed to `path`; on failure `staged` is gone
// and errno says why.
bool ReplaceDurably(const std::string& staged, const std::string& path, std::string_view data) {
  if (!WriteDurably(staged, data, 0644)) return false;
  if (rename(staged.c_str(), path.c_str()) == 0) return true;
  const int why = errno;
  unlink(staged.c_str());
  errno = why;
  return false;
}
}  // namespace

namespace {
// The staged copies of `path` ("<path>.<pid>.tmp") of writers that are gone, which a kill
// in the middle of a save leaves behind; a live writer's copy stays.
void RemoveStaleStaging(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + ".";
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kTail = ".tmp";
    if (name.size() <= prefix.size() + kTail.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - kTail.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t writer = static_cast<pid_t>(std::stol(digits));
    if (writer <= 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
    if (std::filesystem::remove(entry.path(), ec))
      WriteLogF("Removed %s, left by a save that did not finish\n", entry.path().c_str());
  }
}
}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  RemoveStaleStaging(path);
  return ReplaceDurably(path + "." + std::to_string(getpid()) + ".tmp", path, data);
}

bool WriteParmScratch(std::string_view name, std::string_view text) {
  const std::string scratch = ParmScratchPath(name);
  return ReplaceDurably(scratch + ".tmp", scratch, text);
}

const char* SkipWhiteSpace(const char* text) {
  if (!text) {
    WriteLog("SkipWhiteSpace() - Entered with NULL pointer\n");
    return nullptr;
  }
  const char* p = text;
  while (!IsBlank(*p)) {
    if (EndsLine(*p)) return nullptr;
    ++p;
  }
  while (IsBlank(*p)) ++p;
  return EndsLine(*p) ? nullptr : p;
}

void LowerCaseString(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

void LowerCaseString(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

namespace {
bool IsParmBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

bool ParmWords::Next(std::string& word) {
  while (at < text.size() && IsParmBlank(text[at])) ++at;
  if (at >= text.size()) return false;
  const std::size_t start = at;
  while (at < text.size() && !IsParmBlank(text[at])) ++at;
  word.assign(text.substr(start, std::min(at - start, maxWord)));
  LowerCaseString(word);
  return true;
}

void ParmWords::SkipLine() {
  while (at < text.size() && text[at] != '\n') ++at;
}

}  // namespace common
