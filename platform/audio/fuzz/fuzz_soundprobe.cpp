// Any bytes as the start of a sound file: the probe answers without reading past them, and
// a wave answer always has the RIFF/WAVE header and an MP3 answer a tag or a frame sync.
// The whole-file check agrees with the probe, for the bytes as the whole file and as the
// start of a longer one, and a wave it finds whole plays for a finite, positive time.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/audio/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::audio::SoundFormat;
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const SoundFormat format = platform::audio::ProbeSound(head);
  if (format == SoundFormat::Wav) {
    if (size < 20 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") __builtin_trap();
  } else if (format == SoundFormat::Mp3) {
    const bool tag = size >= 10 && head.substr(0, 3) == "ID3";
    const bool sync = size >= 4 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
    if (!tag && !sync) __builtin_trap();
  }
  for (const uint64_t fileSize : {uint64_t{size}, uint64_t{size} + 5'000'000'000}) {
    const platform::audio::SoundCheck check = platform::audio::CheckSound(head, fileSize);
    if (check.format != format) __builtin_trap();
    if (!std::isfinite(check.seconds) || check.seconds < 0) __builtin_trap();
    if (format == SoundFormat::Wav && check.problem.empty() && !(check.seconds > 0)) __builtin_trap();
    if (format == SoundFormat::None && check.problem.empty()) __builtin_trap();
  }
  return 0;
}
