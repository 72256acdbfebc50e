// What the test process's own log gained since a mark, for tests that look at the lines of
// one step.
#pragma once

#include <algorithm>
#include <string>

#include "common/log.h"
#include "testkit/testkit.h"

namespace testkit {

class LogTail {
 public:
  // Counts from here on.
  void Mark() { mark_ = Whole().size(); }
  // What the log gained since the mark ("" when the log was started anew since).
  std::string Since() const {
    const std::string all = Whole();
    return all.substr(std::min(mark_, all.size()));
  }
  // Since(), and the mark moved to its end.
  std::string Take() {
    const std::string all = Whole();
    std::string added = all.substr(std::min(mark_, all.size()));
    mark_ = all.size();
    return added;
  }

 private:
  static std::string Whole() { return ReadFile(common::LogPath()); }
  size_t mark_ = 0;
};

}  // namespace testkit
