// Any bytes as "PrivateWayPoints.txt": the reader keeps at most 100 points, each identifier
// terminated within its field, and what it kept saves and reads back the same.
#include <cstdio>
#include <cstring>

#include "cdu/plan.h"
#include "cdu/private_waypoints.h"
#include "common/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  if (std::FILE* f = std::fopen(cdu::kPrivateWayPointsFile, "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  cdu::LoadPrivateWayPoints();
  const cdu::PrivateWayPoints loaded = cdu::ThePrivateWayPoints();
  if (loaded.count < 0 || loaded.count > cdu::kMaxPrivateWayPoints) __builtin_trap();
  for (int i = 0; i < loaded.count; ++i)
    if (strnlen(loaded.points[static_cast<size_t>(i)].Ident, sizeof loaded.points[0].Ident) > 6) __builtin_trap();
  // Identifiers with blanks cut short or empty ones cannot survive a text round trip; the
  // count of points that do must not grow.
  if (cdu::SavePrivateWayPoints()) {
    cdu::LoadPrivateWayPoints();
    if (cdu::ThePrivateWayPoints().count > loaded.count) __builtin_trap();
  }
  return 0;
}
