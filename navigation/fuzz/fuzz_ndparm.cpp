// Any text as the navigation display's parameter files: read as the main and the standby
// file, then saved as each. Reads stay bounded; a save either succeeds or leaves the file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "navigation/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = [] {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();  // the reader prints each unknown keyword
    return common::OpenLog("fuzz.log");
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto kind : {navigation::WindowKind::Main, navigation::WindowKind::Standby}) {
    {
      std::ofstream out("Fuzz.cfg", std::ios::binary | std::ios::trunc);
      out << text;
    }
    display::WindowRecord w;
    display::InitWindowRecord(w, 600, 600);
    w.parmFile = "Fuzz";
    navigation::NdSettings s;
    navigation::ReadParmFile(w, kind, s);
    if (s.ip.size() > navigation::kMaxToken || s.mask.size() > navigation::kMaxToken) __builtin_trap();
    const int saved = navigation::WriteParmFile(w, kind, s);
    std::ifstream in("Fuzz.cfg", std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (saved != 0 && after != text) __builtin_trap();
    // What was saved reads back to the same place and size.
    if (saved == 0) {
      display::WindowRecord again;
      display::InitWindowRecord(again, 600, 600);
      again.parmFile = "Fuzz";
      navigation::NdSettings t;
      navigation::ReadParmFile(again, kind, t);
      if (again.x != w.x || again.y != w.y || again.windowWidth != w.windowWidth || again.bezel != w.bezel)
        __builtin_trap();
    }
  }
  return 0;
}
