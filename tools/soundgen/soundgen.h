// Tones for the call-outs that no spoken word fits, and the wave-file writer for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace soundgen {

inline constexpr int SampleRate = 22050;

// A 16-bit mono PCM wave file of the samples.
std::string PcmWav(const std::vector<int16_t>& samples, int rate = SampleRate);

// "horn": a warning horn; "annun": an annunciator chime; empty for any other name.
std::vector<int16_t> Tone(std::string_view name);

// Writes beside the target and renames it into place, so a reader never sees part of it.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace soundgen
