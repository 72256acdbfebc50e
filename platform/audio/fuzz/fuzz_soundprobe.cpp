// Any bytes as the start of a sound file: the probe answers without reading past them, and
// a wave answer always has the RIFF/WAVE header and an MP3 answer a tag or a frame sync.
// The whole-file check agrees with the probe, for the bytes as the whole file and as the
// start of a longer one, and a wave it finds whole plays for a finite, positive time.
// Read piece by piece as a file, the bytes get the same answer; and with a long chunk put
// in front of their first chunk (past the start read at once), a wave still gets the same
// answer, found by following its chunks through the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/audio/probe.h"

namespace {

using platform::audio::SoundCheck;

bool Same(const SoundCheck& a, const SoundCheck& b) {
  return a.format == b.format && a.problem == b.problem && a.seconds == b.seconds;
}

// Reads `at` .. `at + n` of the bytes, counting every read: the walk never reads a chunk's
// body, only its header and the format's first bytes.
struct Counted {
  std::string_view bytes;
  uint64_t read = 0;
  std::string operator()(uint64_t at, size_t n) {
    read += n;
    return at >= bytes.size() ? std::string() : std::string(bytes.substr(static_cast<size_t>(at), n));
  }
};

// The bytes with a chunk of `padding` bytes put after their RIFF/WAVE header; its body is
// made up as it is read, never held.
struct Padded {
  std::string_view bytes;
  uint32_t padding;
  uint64_t Size() const { return bytes.size() + 8 + padding; }
  std::string operator()(uint64_t at, size_t n) const {
    std::string out;
    const uint64_t end = std::min<uint64_t>(at + n, Size());
    if (at >= end) return out;
    out.reserve(static_cast<size_t>(end - at));
    // The bytes' header, the chunk's header, its body, then the rest of the bytes.
    const uint64_t bodyEnd = 20 + uint64_t{padding};
    for (uint64_t i = at; i < std::min<uint64_t>(end, 20); ++i) out += At(i);
    if (end > 20 && at < bodyEnd)
      out.append(static_cast<size_t>(std::min(end, bodyEnd) - std::max<uint64_t>(at, 20)), 'p');
    if (end > bodyEnd) {
      const uint64_t from = std::max(at, bodyEnd) - 8 - padding;
      out.append(bytes.substr(static_cast<size_t>(from), static_cast<size_t>(end - std::max(at, bodyEnd))));
    }
    return out;
  }
  char At(uint64_t i) const {
    if (i < 12) return bytes[static_cast<size_t>(i)];
    if (i < 16) return "JUNK"[i - 12];
    return static_cast<char>(padding >> (8 * (i - 16)) & 0xFF);
  }
};

}  // namespace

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
    const SoundCheck check = platform::audio::CheckSound(head, fileSize);
    if (check.format != format) __builtin_trap();
    if (!std::isfinite(check.seconds) || check.seconds < 0) __builtin_trap();
    if (format == SoundFormat::Wav && check.problem.empty() && !(check.seconds > 0)) __builtin_trap();
    if (format == SoundFormat::None && check.problem.empty()) __builtin_trap();
  }

  if (size > platform::audio::ProbeBytes) return 0;
  const SoundCheck whole = platform::audio::CheckSound(head, size);
  Counted counted{head};
  const SoundCheck pieces = platform::audio::CheckSound(size, std::ref(counted));
  if (!Same(whole, pieces)) __builtin_trap();
  // The start, then at most a header and a format's bytes for each chunk.
  if (counted.read > platform::audio::ProbeBytes + uint64_t{platform::audio::MaxWaveChunks} * 24) __builtin_trap();

  if (size >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") {
    // A chunk the size of the file's start, or larger, keeps the rest out of what is read at once.
    const Padded padded{head, static_cast<uint32_t>(platform::audio::ProbeBytes + (size & 0xFFF) * 2)};
    const SoundCheck far = platform::audio::CheckSound(padded.Size(), std::cref(padded));
    // The same answer, unless the bytes hold so many chunks that one more passes the limit.
    const bool nearTheLimit = size >= 8 * size_t{platform::audio::MaxWaveChunks - 1};
    if (!nearTheLimit && !Same(whole, far)) __builtin_trap();
  }
  return 0;
}
