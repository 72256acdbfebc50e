// Frame dumps as the display programs announce them in their logs.
#pragma once

#include <cctype>
#include <string>

namespace testkit {

// True when `log` holds the line saying a frame was written to `path` ("... frame N written
// to <path>"), the sign that the picture is there, whole. A failed dump does not count.
inline bool DumpWritten(const std::string& log, const std::string& path) {
  const std::string tail = " written to " + path + "\n";
  for (auto at = log.find(tail); at != std::string::npos; at = log.find(tail, at + 1))
    if (at > 0 && std::isdigit(static_cast<unsigned char>(log[at - 1]))) return true;
  return false;
}

}  // namespace testkit
