// Any bytes as "QelData.dat": the reader must give records or a clear error, never read
// outside its arrays or leave an identifier without its terminator.
#include <cstdio>
#include <cstring>

#include "common/fuzz/fuzz_scratch.h"
#include "common/navdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  common::NavDatabase db;
  common::NavLoadResult r = common::ReadNavData(f, db);
  std::fclose(f);
  if (r.exitCode == 0) {
    if (db.NavAids.size() != static_cast<size_t>(db.NavAidCount) + 1) __builtin_trap();
    for (const auto& rec : db.Waypoints) {
      if (std::strlen(rec.Head.Ident) >= sizeof rec.Head.Ident) __builtin_trap();
    }
  }
  return 0;
}
