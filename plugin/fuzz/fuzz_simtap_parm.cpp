// Any text as the module's parameter file: every key and value is read or refused without
// leaving the text, and an adjustment is always a held whole number.
#include <fstream>
#include <string>

#include "common/fuzz/fuzz_scratch.h"
#include "plugin/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  {
    std::ofstream out("Simtap.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  plugin::ModuleSettings settings;
  plugin::ReadParmFile("Simtap.cfg", settings);
  for (int v : {settings.adjust.rotateAdjust, settings.adjust.eightyKnotsAdjust, settings.adjust.v1Adjust}) {
    if (v < -1000000 || v > 1000000) __builtin_trap();
  }
  if (settings.ip.size() > 199 || settings.mask.size() > 199) __builtin_trap();
  return 0;
}
