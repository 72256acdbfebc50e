// Any text as a parameter file: OpenParmFile's line-end handling, then every line walked
// token by token as the readers do. No read may leave the text.
#include <fstream>
#include <string>

#include "common/fuzz/fuzz_scratch.h"
#include "common/parmfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  {
    std::ofstream out("Fuzz.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  common::ParmStream stream;
  if (!common::OpenParmFile(stream, "Fuzz")) return 0;
  for (std::string line; std::getline(stream, line);) {
    common::LowerCaseString(line);
    const char* end = line.c_str() + line.size();
    for (const char* p = line.c_str(); p; p = common::SkipWhiteSpace(p)) {
      if (p < line.c_str() || p > end) __builtin_trap();
    }
  }
  return 0;
}
