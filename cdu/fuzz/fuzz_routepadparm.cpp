// Any text as the routepad's parameter file: the reader stays within its bounds and
// leaves every setting in its range.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "cdu/config.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = common::OpenLog("fuzz.log");  // the message boxes land there
  (void)ready;
  display::WindowRecord w;
  display::InitWindowRecord(w, 275, 400);
  cdu::RoutepadConfig c;
  cdu::ReadParmText(std::string_view(reinterpret_cast<const char*>(data), size), w, c);
  if (c.ip.size() > cdu::kMaxWord || c.mask.size() > cdu::kMaxWord) __builtin_trap();
  if (!std::isfinite(c.customSize) || !std::isfinite(c.customOffset)) __builtin_trap();
  if (c.rot < 0 || c.rot > 3) __builtin_trap();
  if (w.drawWidth != w.windowWidth || w.drawHeight != w.windowHeight) __builtin_trap();
  if (w.bezel > 1) __builtin_trap();
  (void)cdu::WidthFromHeight(w.windowHeight);  // any height the reader gives stays defined
  return 0;
}
