// The child copies that play the sounds, one process a sound, and what passes between them
// and the master. The master binds a Unix datagram socket and names it to its children in
// the environment (ChildSocketVariable); a child that has played a wave file sends
// "done <task>" there. The master stops a child with SIGTERM and reaps every child, so a
// child that dies without a word still frees its slot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sound/config.h"

namespace sound {

inline constexpr const char* ChildSocketVariable = "QEL_CHIMEBOX_MASTER";
inline constexpr int MaxTaskNumber = 99999;
// A child's exit codes besides 0 (done) and 3 (no player).
inline constexpr int ExitNoPlayer = 3;
inline constexpr int ExitBadArguments = 2;  // not {program, file, task} with a task 0..99999

// The master's end: bound at a fresh path (removed again when destroyed) that ExportPath
// puts in the environment for children started later. Receives without blocking.
class MasterSocket {
 public:
  static std::unique_ptr<MasterSocket> Open();  // null (logged) on failure
  ~MasterSocket();
  MasterSocket(const MasterSocket&) = delete;
  MasterSocket& operator=(const MasterSocket&) = delete;
  const std::string& Path() const { return path_; }
  void ExportPath() const;
  // The task numbers of the "done <task>" messages waiting, at most `max`; other datagrams
  // are dropped with a log line. Waits up to timeoutMs for the first.
  std::vector<int> ReceiveDone(int timeoutMs, int max = 32);
  int Fd() const { return fd_; }

 private:
  MasterSocket(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// The task number of a "done <task>" datagram: exactly "done ", then 1 to 5 digits and
// nothing else; nullopt for anything else.
std::optional<int> ParseDoneMessage(std::string_view message);

// The task number as a child receives it: 1 to 5 digits, nothing else.
std::optional<int> ParseTaskNumber(std::string_view text);

// The command line a launch logs (and a child logs back): the file with every blank turned
// into "?", a blank, and the task number.
std::string ChildCommandLine(const std::string& file, int task);

// Starts this program (`self`) as a child for `file` (passed whole, as one argument) and
// the task number, in `workingDirectory`. Logs "CmdLine: %s\n" and "Path: %s  info: %s\n".
// The child's pid, or -1 (logged) when it could not be started.
pid_t LaunchChild(const std::string& self, const std::string& workingDirectory, const std::string& file, int task);

// Asks a child to stop (SIGTERM). False when it is gone already.
bool StopChild(pid_t pid);

// Children that have ended since the last call (never blocks), each with its status.
struct Ended {
  pid_t Pid = -1;
  int Status = 0;  // as waitpid gives it
};
std::vector<Ended> ReapChildren();

// The child's whole run: argv {program, file, task}. Wave files are played synchronously
// and reported to the master; MP3 files and play lists start the player (`cfg.Player`, an
// argument vector {player, folder + file}) and wait until SIGTERM, which ends the player.
// Returns the exit code (0 done, 3 no player path).
int RunChild(int argc, char** argv, const std::string& soundFolder, const Config& cfg);

}  // namespace sound
