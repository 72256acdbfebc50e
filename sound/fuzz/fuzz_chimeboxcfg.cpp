// Any text as the sound program's configuration: every refusal names its box and exit code,
// an accepted file fills at most 20 slots, each field within its bounds and each sound of a
// known kind, and reading the same text twice gives the same slots.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz/fuzz_scratch.h"
#include "sound/config.h"

namespace {

bool Sane(const sound::SoundSlot& s) {
  auto inRange = [](int32_t v) { return v >= -1000000 && v <= 1000000; };
  return s.Name.size() <= sound::MaxField && s.File.size() <= sound::MaxField && inRange(s.Altitude) &&
         inRange(s.Height) && inRange(s.Time) && (s.Direction == 1 || s.Direction == -1) && !s.Playing && !s.Done &&
         s.TaskNumber == -1 && (s.File.empty() || s.Kind != sound::SoundKind::Unknown);
}

bool Same(const sound::Config& a, const sound::Config& b) {
  if (a.Count != b.Count || a.Player != b.Player || a.Toc != b.Toc) return false;
  for (std::size_t i = 0; i < a.Slots.size(); ++i) {
    const sound::SoundSlot &x = a.Slots[i], &y = b.Slots[i];
    if (x.Name != y.Name || x.File != y.File || x.Kind != y.Kind || x.Altitude != y.Altitude || x.Height != y.Height ||
        x.Direction != y.Direction || x.Time != y.Time || x.Armed != y.Armed || x.Present != y.Present) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sound::Config cfg;
  sound::ConfigError error;
  const bool accepted = sound::ParseConfig(text, ".", false, cfg, error);
  if (accepted != (error.ExitCode == 0)) __builtin_trap();
  if (!accepted) {
    if (error.Caption.empty() || error.Text.empty()) __builtin_trap();
    if (error.ExitCode != sound::ExitBlockError && error.ExitCode != sound::ExitUnknownType &&
        error.ExitCode != sound::ExitParameterFile) {
      __builtin_trap();
    }
    return 0;
  }
  if (cfg.Count < 0 || cfg.Count > sound::MaxSounds || cfg.Player.size() > sound::MaxField) __builtin_trap();
  for (const sound::SoundSlot& s : cfg.Slots) {
    if (!Sane(s)) __builtin_trap();
  }
  sound::Config again;
  if (!sound::ParseConfig(text, ".", false, again, error) || !Same(cfg, again)) __builtin_trap();
  return 0;
}
