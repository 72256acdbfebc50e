// What the tests share: a scratch directory to run in, an isolated set of system-wide
// lock names, and small file helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Makes a fresh directory, enters it and points QEL_ROOT at "<dir>/root" (created, empty),
// and gives system-wide locks and instance files a prefix of their own. On destruction it
// returns to the old directory, removes the tree and the shared-memory objects it made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  const std::string& root() const { return root_; }
  std::string operator/(std::string_view leaf) const { return path_ + "/" + std::string(leaf); }

 private:
  std::string path_;
  std::string root_;
  std::string oldCwd_;
  std::string prefix_;
  std::string oldRoot_, oldPrefix_;
  bool hadRoot_ = false, hadPrefix_ = false;
};

std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);
// One line to a program's control socket (a Unix stream socket at `path`), one line back;
// "" when nobody listens there.
std::string AskUnixSocket(const std::string& path, const std::string& line);
void WriteFile(const std::string& path, std::string_view text);  // aborts the test on failure
std::vector<std::string> ReadLines(const std::string& path);
void MakeDirectory(const std::string& path);

}  // namespace testkit

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace testkit {

// Forks a child that runs `body(ready)` and then exits 0; the parent returns once the child
// has called ready() (or has ended). The child never returns into the test.
pid_t ForkChild(const std::function<void(const std::function<void()>& ready)>& body);
// Waits for the child: its exit code, or 128 + the signal that killed it.
int WaitChild(pid_t pid);

}  // namespace testkit

namespace testkit {

// Polls `condition` every 10 ms until it holds or `timeout` passes; its last answer.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs `body` in a fresh copy of the test program (the test is re-run from its start in a
// child process), so process-wide state such as the node link starts clean whatever ran
// before. Failures inside the body fail the test and their text is shown.
void RunIsolated(const std::function<void()>& body);

}  // namespace testkit
