// Running the suite's real programs from a test: start one with its own working directory
// and arguments, talk to it line by line over its standard input and output, signal it,
// and collect its exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

class Process {
 public:
  // Starts `program` with `args` in `workDir`. Its stderr goes to "<workDir>/stderr.txt".
  Process(const std::string& program, const std::vector<std::string>& args, const std::string& workDir);
  ~Process();  // kills it if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Sends one line and waits for one line of answer ("" on time-out or end of output).
  std::string Ask(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for a line of output that contains `text`.
  bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Exit code, or 128 + signal; nullopt when it has not ended within the time-out.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  pid_t pid() const { return pid_; }

 private:
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  pid_t pid_ = -1;
  int in_ = -1;   // its standard input
  int out_ = -1;  // its standard output
  std::string pending_;
  std::optional<int> status_;
};

}  // namespace testkit
