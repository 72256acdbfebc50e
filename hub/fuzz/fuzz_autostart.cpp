// Any AutoStart.txt: the ticks it gives, written back and read again, are the same ticks.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "hub/launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    EnterFuzzScratchDirectory();
    common::OpenLog("fuzz.log");
    return true;
  }();
  (void)ready;
  const hub::LaunchTicks ticks = hub::ReadAutoStartText({reinterpret_cast<const char*>(data), size});
  if (hub::ReadAutoStartText(hub::AutoStartText(ticks)) != ticks) std::abort();
  return 0;
}
