/*
 * Starts programs with posix_spawn using an explicit argument vector and the inherited
 * environment, with no shell involved. A self-restart reads its own executable from
 * /proc/self/exe, builds the arguments with a single "-rx" flag, and spawns a new copy.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::process {

std::string SelfPath() {
  char path[4096];
  // readlink writes no terminator, so n serves as the length; on failure the empty result makes
  // RestartSelf report false.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

int Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& workingDirectory) {
  std::vector<char*> argv;
  // The pointers stay valid because args outlives the posix_spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory change happens only in the child before exec, so the parent's working directory
  // does not change.
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  pid_t child = -1;
  const int rc = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error number instead of setting errno, so it is copied across to
    // callers.
    errno = rc;
    return -1;
  }
  return child;
}

std::vector<std::string> ReloadArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  bool reload = false;
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i]);
    // Index 0 is skipped, so {"-rx"} counts as the program name and still gets a flag: {"-rx",
    // "-rx"}.
    reload = reload || (i > 0 && std::strcmp(argv[i], "-rx") == 0);
  }
  // With argc 0 a placeholder name fills args[0].
  if (args.empty()) args.emplace_back("program");
  // Restart after restart must not grow the command line.
  if (!reload) args.emplace_back("-rx");
  return args;
}

bool RestartSelf(int argc, const char* const* argv) {
  const std::string self = SelfPath();
  return !self.empty() && Spawn(self, ReloadArguments(argc, argv)) > 0;
}

}  // namespace platform::process
