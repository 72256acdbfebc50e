/*
 * Builds the suite's directories under a root taken from the environment.
 */
#include "common/paths.h"

#include <sys/stat.h>

#include <cstdlib>

namespace common {

// Empty variables count as unset; "/" is the last choice.
std::string QelRoot() {
  if (const char* root = std::getenv("QEL_ROOT"); root && *root) return root;
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return "/";
}

// Adds a slash only when it is missing, so a root of "/" gives "/OrvaneConfigs".
static std::string UnderRoot(const char* leaf) {
  std::string root = QelRoot();
  if (root.empty() || root.back() != '/') root += '/';
  return root + leaf;
}

std::string ConfigDirectory() { return UnderRoot("OrvaneConfigs"); }
std::string LogFallbackDirectory() { return UnderRoot("Orvane"); }

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace common
