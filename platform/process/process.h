// Starting programs: a program by path with its own argument vector (no shell) and
// working directory, and a display program's self-restart with the reload flag.
#pragma once

#include <string>
#include <vector>

namespace platform::process {

// Starts `path` with `args` (args[0] is the program name) in `workingDirectory` (empty: the
// current one). The child's pid, or -1 (errno kept) when it could not be started.
int Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& workingDirectory = {});

// The arguments of a restart: the program's own arguments with "-rx" added once.
std::vector<std::string> ReloadArguments(int argc, const char* const* argv);

// Starts this program again with ReloadArguments; true when the new copy started.
bool RestartSelf(int argc, const char* const* argv);

// This program's own executable.
std::string SelfPath();

}  // namespace platform::process
