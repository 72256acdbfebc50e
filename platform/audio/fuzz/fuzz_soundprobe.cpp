// Any bytes as the start of a sound file: the probe answers without reading past them, and
// a wave answer always has the RIFF/WAVE header and an MP3 answer a tag or a frame sync.
#include <cstdint>
#include <string_view>

#include "platform/audio/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const platform::audio::SoundFormat format = platform::audio::ProbeSound(head);
  if (format == platform::audio::SoundFormat::Wav) {
    if (size < 20 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") __builtin_trap();
  } else if (format == platform::audio::SoundFormat::Mp3) {
    const bool tag = size >= 10 && head.substr(0, 3) == "ID3";
    const bool sync = size >= 4 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
    if (!tag && !sync) __builtin_trap();
  }
  return 0;
}
