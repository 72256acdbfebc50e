// Any bytes as a map package: the reader must refuse or give a package whose tiles all
// fit its image, never read outside the bytes nor allocate beyond them, and judge alike
// whether it reads the image or only its header.
#include <cstdint>
#include <span>

#include "charts/package.h"
#include "common/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  const std::span<const uint8_t> bytes(data, size);
  const auto package = charts::ParsePackage(bytes, "fuzz", true);
  // Read without its image, as the catalogue and the selection read it, the verdict and
  // the size are the same.
  const auto header = charts::ParsePackage(bytes, "fuzz", false);
  if (package.has_value() != header.has_value()) __builtin_trap();
  if (!package) return 0;
  if (header->Width != package->Width || header->Height != package->Height || !header->Image.empty()) __builtin_trap();
  const auto& p = *package;
  const int64_t rows = p.Height / charts::TilePixels, columns = p.Width / charts::TilePixels;
  if (rows <= 0 || columns <= 0 || p.Tiles.empty()) __builtin_trap();
  if (static_cast<int64_t>(p.Tiles.size()) > rows * columns) __builtin_trap();
  if (int64_t{p.Width} * p.Height > charts::MaxImagePixels) __builtin_trap();
  if (p.Image.size() > size || !charts::NameProblem(p.Header.Name).empty()) __builtin_trap();
  for (const auto& t : p.Tiles) {
    if (!(t.North > t.South) || !(t.East > t.West)) __builtin_trap();
  }
  return 0;
}
