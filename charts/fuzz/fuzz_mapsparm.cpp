// Any text as the charts program's parameter file: reading it keeps every setting within
// its range, and the saved text reads back to the same settings and saves unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "charts/config.h"
#include "common/fuzz/fuzz_scratch.h"

namespace {

bool Sane(const charts::Parameters& p) {
  using charts::MaxWindowSize, charts::MinWindowSize;
  return p.Width >= MinWindowSize && p.Width <= MaxWindowSize && p.Height >= MinWindowSize &&
         p.Height <= MaxWindowSize && p.Rot >= charts::RotNone && p.Rot <= charts::RotInvert && p.Brightness >= 0 &&
         p.Brightness <= 2 && p.HBasis >= 0 && p.HBasis <= 1 && p.WBasis >= 0 && p.WBasis <= 1 && p.WidthMargin >= 0 &&
         p.WidthMargin <= p.Width && p.HeightMargin >= 0 && p.HeightMargin <= p.Height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  charts::Parameters p;
  charts::ParmError error;
  const bool accepted = charts::ParseParameters(text, p, error);
  if (!Sane(p)) __builtin_trap();
  if (!accepted && (error.Title.empty() || error.Text.empty())) __builtin_trap();

  const std::string saved = charts::ComposeParameters(text, p);
  if (saved.empty()) return 0;  // a key without its value: not rewritten
  if (charts::ComposeParameters(saved, p) != saved) __builtin_trap();
  if (!accepted) return 0;
  charts::Parameters back;
  charts::ParmError again;
  if (!charts::ParseParameters(saved, back, again) || !(back == p)) __builtin_trap();
  return 0;
}
