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
  // Read as the pack compiler's checks read it and as the display programs do, with the
  // images kept encoded: every level of what loads must then decode to its size.
  for (const bool onUse : {false, true}) {
    display::DecodeTexturesOnUse() = onUse;
    display::ReadResFile(0, window, "pack.dat", 200);
    const int n = display::GetDisplayContext(0).textureCount;
    if (n < 0 || n > 199) __builtin_trap();
    for (int i = 0; i < n; ++i) {
      const display::TextureRecord* rec = display::GetTextureRecord(0, i);
      if (std::strlen(rec->name.data()) >= display::kMaxNameLength) __builtin_trap();
      for (std::size_t k = 0; onUse && k < rec->texture.levels.size(); ++k) {
        const platform::gfx::MipLevel* level = platform::gfx::LevelTexels(rec->texture, k);
        if (!level || level->width != rec->texture.levels[k].width ||
            platform::gfx::AllTexels(*level).size() != std::size_t(level->width) * std::size_t(level->height))
          __builtin_trap();
      }
    }
  }
  return 0;
}
