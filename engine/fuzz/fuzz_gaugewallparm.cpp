// Any text as the engine display's parameter file: the reader stays within its bounds and
// leaves every setting in its range.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "engine/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = common::OpenLog("fuzz.log");  // the message boxes land there
  (void)ready;
  display::WindowRecord w;
  display::InitWindowRecord(w, 650, 650);
  engine::EicasConfig c;
  engine::ReadParmText(std::string_view(reinterpret_cast<const char*>(data), size), w, c);
  if (c.ip.size() > engine::kMaxWord || c.mask.size() > engine::kMaxWord) __builtin_trap();
  if (!(c.brightness >= 0 && c.brightness <= 2)) __builtin_trap();
  if (!std::isfinite(c.customSize) || !std::isfinite(c.customOffset)) __builtin_trap();
  if (c.rot < 0 || c.rot > 3) __builtin_trap();
  if (w.drawWidth != w.windowWidth || w.drawHeight != w.windowHeight) __builtin_trap();
  return 0;
}
