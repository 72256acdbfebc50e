// Tells a sound file from anything else by its first bytes, without opening an output: the
// recorder lists only what the sound card would have played.
#pragma once

#include <cstddef>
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
// Reads the file's start and probes it; None when it cannot be read.
SoundFormat ProbeSoundFile(const std::string& path);

}  // namespace platform::audio
