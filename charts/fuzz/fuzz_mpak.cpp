// Any bytes as a map package: the reader must refuse or give a package whose tiles all
// fit its image, never read outside the bytes nor allocate beyond them.
#include <cstdint>
#include <span>

#include "charts/package.h"
#include "common/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  const auto package = charts::ParsePackage(std::span<const uint8_t>(data, size), "fuzz", true);
  if (!package) return 0;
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
