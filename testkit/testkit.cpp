/*
 * Gives each test a private working area and shared helpers. ScratchDir saves the caller's working
 * directory and the QEL_ROOT and QEL_SYNC_PREFIX variables. It then makes a temporary directory,
 * moves into it and sets both variables. On destruction it removes the tree, plus the /dev/shm
 * objects and lock files carrying its prefix, and restores what it saved. The rest are file and
 * socket helpers, a fork with a ready handshake over a pipe, polling, and a gtest death test that
 * runs a body in a fresh process.
 */
#include "testkit/testkit.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/instance/instance.h"
#include "platform/sync/mutex.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {
// Records whether the variable was set at all, so Restore can unset one that was absent rather
// than leave it set to empty.
void Remember(const char* name, std::string& value, bool& had) {
  const char* v = std::getenv(name);
  had = v != nullptr;
  value = v ? v : "";
}
void Restore(const char* name, const std::string& value, bool had) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}
}  // namespace

ScratchDir::ScratchDir() {
  oldCwd_ = fs::current_path().string();
  Remember("QEL_ROOT", oldRoot_, hadRoot_);
  Remember("QEL_SYNC_PREFIX", oldPrefix_, hadPrefix_);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qeltest.XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  root_ = path_ + "/root";
  fs::create_directory(root_);
  fs::current_path(path_);
  setenv("QEL_ROOT", root_.c_str(), 1);

  // The pid and a process-wide counter keep prefixes apart between ScratchDirs of one process and
  // between processes: the second in pid 4242 gets "t4242_1_".
  static std::atomic<int> counter{0};
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "t%d_%d_", static_cast<int>(getpid()), counter++);
  prefix_ = prefix;
  setenv("QEL_SYNC_PREFIX", prefix_.c_str(), 1);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::current_path(oldCwd_, ec);
  fs::remove_all(path_, ec);
  // Named from the prefix this directory set, whatever a test has set since.
  setenv("QEL_SYNC_PREFIX", prefix_.c_str(), 1);
  // The name an empty-named object would get under the current prefix, less its first character,
  // is matched against the names in /dev/shm, and those starting with it are removed.
  const std::string shmPrefix = platform::sync::SystemObjectName("").substr(1);
  for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
    if (entry.path().filename().string().rfind(shmPrefix, 0) == 0) fs::remove(entry.path(), ec);
  }
  // The lock path of an empty name gives the directory to search and, as its stem, the start that
  // this directory's lock files share.
  const fs::path lockPattern = platform::instance::LockFilePath("");
  for (const auto& entry : fs::directory_iterator(lockPattern.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(lockPattern.stem().string(), 0) == 0) fs::remove(entry.path(), ec);
  }
  Restore("QEL_ROOT", oldRoot_, hadRoot_);
  Restore("QEL_SYNC_PREFIX", oldPrefix_, hadPrefix_);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string AskUnixSocket(const std::string& path, const std::string& line) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  std::string answer;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string out = line + "\n";
    if (write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
      char c;
      while (read(fd, &c, 1) == 1 && c != '\n') answer += c;
    }
  }
  if (fd >= 0) close(fd);
  return answer;
}

void WriteFile(const std::string& path, std::string_view text) {
  // Written beside and renamed into place: a program reading it sees all of it or none.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + temp);
  }
  fs::rename(temp, path);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void MakeDirectory(const std::string& path) { fs::create_directories(path); }

}  // namespace testkit

#include <sys/wait.h>

namespace testkit {

pid_t ForkChild(const std::function<void(const std::function<void()>& ready)>& body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    body([fd = fds[1]] {
      char c = 1;
      (void)!write(fd, &c, 1);
    });
    // _Exit skips destructors and atexit handlers, so the child does not tear down objects it
    // copied from the parent.
    std::_Exit(0);
  }
  close(fds[1]);
  char c;
  (void)!read(fds[0], &c, 1);  // ready, or end of file when the child ended first
  close(fds[0]);
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace testkit

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace testkit {

namespace {
// A child of a death test reports nothing itself: collect its results and print them to
// stderr, which the parent shows when the exit code is not 0.
[[noreturn]] void RunAndReport(const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  int failed = 0;
  // Skipped results are echoed too, but only failures set the exit code, so a skip inside the body
  // does not fail the test.
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (r.skipped()) std::fprintf(stderr, "skipped: %s\n", r.message());
    if (!r.failed()) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: Failure\n%s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  std::fflush(nullptr);
  std::_Exit(failed ? 1 : 0);
}
}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Checked once more after the deadline, so a condition that comes true during the last sleep
  // still counts.
  return condition();
}

void RunIsolated(const std::function<void()>& body) {
  // The threadsafe style re-runs the test binary from its start in the child, so the body runs in
  // a fresh process; the empty pattern accepts any stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunAndReport(body), ::testing::ExitedWithCode(0), "");
}

}  // namespace testkit
