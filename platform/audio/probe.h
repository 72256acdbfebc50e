// Tells a sound file from anything else by its first bytes, without opening an output: the
// recorder lists only what the sound card would have played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::audio {

enum class SoundFormat { None, Wav, Mp3 };

// How many leading bytes of a file `ProbeSound` looks at.
inline constexpr size_t ProbeBytes = 64 * 1024;

// `head` is the file's start (all of it when shorter than ProbeBytes). A wave file needs a
// RIFF/WAVE header, a sane "fmt " chunk and the start of a "data" chunk; an MP3 file an ID3
// tag followed by a frame header, or a frame header at once.
SoundFormat ProbeSound(std::string_view head);
// Probes the file, following a wave's chunks through it as CheckSoundFile does; None when
// it cannot be read.
SoundFormat ProbeSoundFile(const std::string& path);

// What a check of a whole sound file finds: its format, how long it plays, and what is
// wrong with it. A wave file is whole when its header is sane and its samples are all
// there; a file cut short (a broken copy or download) still probes as a wave, but would
// play only in part, or not at all.
struct SoundCheck {
  SoundFormat format = SoundFormat::None;
  double seconds = 0;   // a wave's playing time (of the samples present); 0 for MP3 (not measured)
  std::string problem;  // empty when the file is whole
};
// `head` as for ProbeSound, `fileSize` the whole file's size in bytes.
SoundCheck CheckSound(std::string_view head, uint64_t fileSize);

// Up to `n` bytes of a file from byte `at`; fewer at its end or on a read error.
using ReadAt = std::function<std::string(uint64_t at, size_t n)>;
// The same for a file of `fileSize` bytes read piece by piece: a wave's chunks are followed
// through the whole file, so a long chunk before the samples (tags, cover art, a cue list)
// does not hide them. At most MaxWaveChunks chunks are looked at before the samples.
inline constexpr int MaxWaveChunks = 1024;
SoundCheck CheckSound(uint64_t fileSize, const ReadAt& read);
// Checks the file, following a wave's chunks through it; "it cannot be read" when it cannot.
SoundCheck CheckSoundFile(const std::string& path);

}  // namespace platform::audio
