// Any bytes as a texture pack: the reader must load whole records or refuse, never read
// or write outside the table, whatever the lengths say.
#include <cstdio>
#include <cstring>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "display/context.h"
#include "display/textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static display::WindowRecord window;
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    display::InitWindowRecord(window, 16, 16);
    return display::InitDirect3D(window) == 0;
  }();
  if (!ready) return 0;
  std::FILE* f = std::fopen("pack.dat", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  display::ReadResFile(0, window, "pack.dat", 200);
  const int n = display::GetDisplayContext(0).textureCount;
  if (n < 0 || n > 199) __builtin_trap();
  for (int i = 0; i < n; ++i)
    if (std::strlen(display::GetTextureRecord(0, i)->name.data()) >= display::kMaxNameLength) __builtin_trap();
  return 0;
}
