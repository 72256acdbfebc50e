// Where the suite keeps its files. The Windows design used the root of the current drive
// for "\OrvaneConfigs" and the "\Orvane\" log fallback; here that root is $QEL_ROOT
// ($HOME when unset).
#pragma once

#include <string>

namespace common {

std::string QelRoot();
std::string ConfigDirectory();       // QelRoot()/OrvaneConfigs
std::string LogFallbackDirectory();  // QelRoot()/Orvane
bool IsDirectory(const std::string& path);

}  // namespace common
