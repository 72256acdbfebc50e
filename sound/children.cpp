#include "sound/children.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/log.h"
#include "platform/audio/audio.h"
#include "platform/process/process.h"
#include "platform/sync/mutex.h"

namespace sound {

namespace {

// Longer datagrams are not ours; the buffer is one byte longer so they show as too long.
constexpr std::size_t MaxDatagram = 32;

// How long a player that ignores SIGTERM gets before it is killed outright.
constexpr auto PlayerGrace = std::chrono::seconds(5);

std::optional<int> ParseDigits(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

std::string SocketDirectory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  return (dir && *dir) ? dir : "/tmp";
}

std::string BlanksToQuestionMarks(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '?';
  return text;
}

std::string JoinPath(const std::string& folder, const std::string& file) {
  if (folder.empty()) return file;
  return folder.back() == '/' ? folder + file : folder + "/" + file;
}

// The child's first line carries no time stamp: it marks where this copy's lines begin in
// the log the master (and earlier children) wrote.
void AppendPlainLine(std::string_view text) {
  const std::string path = common::LogPath();
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  close(fd);
}

// SIGTERM while the player runs: the handler only wakes the waiting loop.
int g_WakeFd = -1;
extern "C" void OnTerminate(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_WakeFd, &byte, 1);
  errno = saved;
}

// Ends the player and collects it; a player that does not heed SIGTERM is killed.
void EndPlayer(pid_t player) {
  kill(player, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + PlayerGrace;
  for (;;) {
    const pid_t r = waitpid(player, nullptr, WNOHANG);
    if (r == player || (r < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(player, SIGKILL);
  while (waitpid(player, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int PlayWithPlayer(const std::string& soundFolder, const std::string& file, const Config& cfg) {
  if (cfg.Player.empty()) {
    common::ShowMessageBox("Note", "Path to the mp3 player (sndplayer) not set in configuration file");
    return ExitNoPlayer;
  }
  const std::string path = JoinPath(soundFolder, file);
  const std::string line = "\"" + cfg.Player + "\" \"" + path + "\"";
  common::WriteLogF("->%s<-\n", line.c_str());

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    common::WriteLogF("Cannot wait for the stop request: %s\n", std::strerror(errno));
    return ExitNoPlayer;
  }
  // Before the player starts, so a stop that comes at once still ends it.
  g_WakeFd = wake[1];
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);

  const pid_t player = platform::process::Spawn(cfg.Player, {cfg.Player, path});
  if (player < 0) {
    common::WriteLogF("The player %s did not start: %s\n", cfg.Player.c_str(), std::strerror(errno));
    return ExitNoPlayer;
  }
  for (;;) {
    pollfd p{wake[0], POLLIN, 0};
    const int r = poll(&p, 1, 1000);
    if (r > 0) break;
    // A player that ends by itself (the tune is over) ends this child too.
    int status = 0;
    const pid_t ended = waitpid(player, &status, WNOHANG);
    if (ended == player || (ended < 0 && errno == ECHILD)) {
      common::WriteLogF("The player ended (status %d)\n", status);
      return 0;
    }
  }
  common::WriteLog("Terminating m3u/mp3 process\n");
  EndPlayer(player);
  return 0;
}

int PlayWave(const std::string& soundFolder, const std::string& file, int task) {
  const char* masterPath = std::getenv(ChildSocketVariable);
  sockaddr_un address;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !masterPath || !FillAddress(masterPath, address) ||
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    common::WriteLog("FindWindow() failed\n");
    return 0;
  }
  if (!platform::audio::PlaySoundFile(JoinPath(soundFolder, file), platform::audio::PlayMode::Sync))
    common::WriteLog("Sound failed to play\n");
  common::WriteLog("Sound finished\n");
  const std::string done = "done " + std::to_string(task);
  if (send(fd, done.data(), done.size(), 0) < 0)
    common::WriteLogF("Cannot report to the master: %s\n", std::strerror(errno));
  close(fd);
  return 0;
}

}  // namespace

std::unique_ptr<MasterSocket> MasterSocket::Open() {
  static std::atomic<int> counter{0};
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    common::WriteLogF("Master socket: %s\n", std::strerror(errno));
    return nullptr;
  }
  const std::string stem = SocketDirectory() + "/qel-" + std::to_string(getuid()) + "-" + platform::sync::NamePrefix() +
                           "chimebox-" + std::to_string(getpid()) + "-";
  // A name left behind by a copy that crashed is skipped, never taken over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = stem + std::to_string(counter++) + ".sock";
    sockaddr_un address;
    if (!FillAddress(path, address)) {
      common::WriteLogF("Master socket: path too long: %s\n", path.c_str());
      break;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (errno == EADDRINUSE) continue;
      common::WriteLogF("Master socket: bind %s: %s\n", path.c_str(), std::strerror(errno));
      break;
    }
    // Only this user's programs may post to the master.
    if (chmod(path.c_str(), 0600) != 0) {
      common::WriteLogF("Master socket: chmod %s: %s\n", path.c_str(), std::strerror(errno));
      unlink(path.c_str());
      break;
    }
    return std::unique_ptr<MasterSocket>(new MasterSocket(fd, path));
  }
  close(fd);
  return nullptr;
}

MasterSocket::~MasterSocket() {
  if (fd_ >= 0) close(fd_);
  if (!path_.empty()) unlink(path_.c_str());
}

void MasterSocket::ExportPath() const { setenv(ChildSocketVariable, path_.c_str(), 1); }

std::vector<int> MasterSocket::ReceiveDone(int timeoutMs, int max) {
  std::vector<int> tasks;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return tasks;
  while (static_cast<int>(tasks.size()) < max) {
    char buffer[MaxDatagram + 1];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_TRUNC);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // nothing more waiting
    }
    const auto task = static_cast<std::size_t>(n) <= MaxDatagram
                          ? ParseDoneMessage(std::string_view(buffer, static_cast<std::size_t>(n)))
                          : std::nullopt;
    if (task)
      tasks.push_back(*task);
    else
      common::WriteLogF("Master socket: a message of %zd bytes that is no \"done <task>\" dropped\n", n);
  }
  return tasks;
}

std::optional<int> ParseDoneMessage(std::string_view message) {
  constexpr std::string_view head = "done ";
  if (!message.starts_with(head)) return std::nullopt;
  return ParseDigits(message.substr(head.size()));
}

std::optional<int> ParseTaskNumber(std::string_view text) { return ParseDigits(text); }

std::string ChildCommandLine(const std::string& file, int task) {
  return BlanksToQuestionMarks(file) + " " + std::to_string(task);
}

pid_t LaunchChild(const std::string& self, const std::string& workingDirectory, const std::string& file, int task) {
  const std::string line = ChildCommandLine(file, task);
  common::WriteLogF("CmdLine: %s\n", line.c_str());
  common::WriteLogF("Path: %s  info: %s\n", self.c_str(), line.c_str());
  if (task < 0 || task > MaxTaskNumber) {
    common::WriteLogF("Task number %d out of range, not launched\n", task);
    return -1;
  }
  const pid_t pid = platform::process::Spawn(self, {"chimebox", file, std::to_string(task)}, workingDirectory);
  if (pid < 0) common::WriteLogF("Launch of %s failed: %s\n", self.c_str(), std::strerror(errno));
  return pid;
}

bool StopChild(pid_t pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

std::vector<Ended> ReapChildren() {
  std::vector<Ended> ended;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      ended.push_back({pid, status});
      continue;
    }
    if (pid < 0 && errno == EINTR) continue;
    return ended;  // none left that has ended, or no children at all
  }
}

int RunChild(int argc, char** argv, const std::string& soundFolder, const Config& cfg) {
  // A master may have blocked or ignored SIGTERM (and SIGINT); its stop request must end
  // this copy, and the player started from here must not inherit the block either.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigaddset(&term, SIGINT);
  sigprocmask(SIG_UNBLOCK, &term, nullptr);
  signal(SIGTERM, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);  // ignored, the player would be collected before we could wait

  common::ContinueLog("Chimebox.log");
  AppendPlainLine("**Logging continued.**\n");
  if (argc != 3) {
    common::WriteLogF("A child needs a sound file and a task number, not %d arguments\n", argc - 1);
    return ExitBadArguments;
  }
  const std::string file(argv[1]);
  const std::string_view taskText(argv[2]);
  // As the master logged it, the task number as received.
  const std::string line = BlanksToQuestionMarks(file) + " " + std::string(taskText.substr(0, 16));
  const int shown = static_cast<int>(std::min(line.size(), MaxField + 17));
  common::WriteLogF("CMDLINE: %.*s\n", shown, line.c_str());
  common::WriteLogF("RCV SFNAME: %.*s\n", static_cast<int>(std::min(file.size(), MaxField)), file.c_str());
  const std::optional<int> task = ParseTaskNumber(taskText);
  if (!task || file.empty() || file.size() > MaxField) {
    common::WriteLog("Bad sound file or task number, not played\n");
    return ExitBadArguments;
  }
  common::WriteLogF("RCV TSK NUM: %d\n", *task);

  switch (KindOfFile(file)) {
    case SoundKind::Wave:
      // A stop request now ends the process with the default action, which silences it.
      return PlayWave(soundFolder, file, *task);
    case SoundKind::Mp3:
    case SoundKind::PlayList:
      return PlayWithPlayer(soundFolder, file, cfg);
    case SoundKind::Unknown:
      break;
  }
  common::WriteLogF("Can't recognize file type: %s\n", file.c_str());
  return ExitUnknownType;
}

}  // namespace sound
