// Any text as "Catalog.txt", line by line: a line is taken only with a scale set that is
// searched, finite bounds the right way round, and a package name that stays inside its
// chart folder.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "charts/catalog.h"
#include "common/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(text, line);) {
    charts::MapRecord record;
    if (!charts::ParseCatalogLine(line, record).empty()) continue;
    const charts::Bounds& b = record.Chart;
    if (record.Set < 0 || record.Set >= charts::UsedSets) __builtin_trap();
    if (!std::isfinite(b.North) || !std::isfinite(b.South) || !std::isfinite(b.West) || !std::isfinite(b.East) ||
        b.North < b.South || b.East < b.West)
      __builtin_trap();
    if (record.Directory.size() != 3 || record.Directory[0] != 'M') __builtin_trap();
    if (record.FileName.find('/') != std::string::npos || record.FileName.find('\0') != std::string::npos ||
        record.FileName.size() < 6 || !record.FileName.ends_with(".mpak"))
      __builtin_trap();
  }
  return 0;
}
