/*
 * Builds two alert tones as 16-bit samples at SampleRate and packs samples into a mono PCM wave
 * file held in a string. Tone picks Horn or Annun by name. PcmWav writes a 44-byte RIFF header and
 * then the samples low byte first. WriteFileAtomically stages the bytes under a name keyed by
 * process id and renames them over the target.
 */
#include "tools/soundgen/soundgen.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace soundgen {

namespace {

// Low byte first, as wave files require: 0x1234 goes out as 0x34, then 0x12.
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// Clamping before scaling makes an overshooting sum saturate instead of wrapping. 0.5 gives
// 16383.5, which rounds to 16384.
int16_t Sample(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

// Three blasts of a buzzing horn: two detuned square-ish tones beating against each other.
std::vector<int16_t> Horn() {
  constexpr double blast = 0.35, gap = 0.12;
  std::vector<int16_t> out;
  for (int n = 0; n < 3; ++n) {
    // At 22050 Hz a blast is 7717 samples (0.35 × 22050 = 7717.5, truncated) and a gap is 2646.
    const int on = static_cast<int>(blast * SampleRate), off = static_cast<int>(gap * SampleRate);
    for (int i = 0; i < on; ++i) {
      const double t = static_cast<double>(i) / SampleRate;
      // A 10 ms linear ramp at each end of the blast. In the middle the minimum is 1.
      const double edge = std::min({1.0, t / 0.01, (blast - t) / 0.01});  // no clicks
      double v = 0;
      // Odd harmonics 1, 3, 5 and 7 at 1/h amplitude approach a square wave. The 16 Hz gap between
      // the two fundamentals makes the beat.
      for (const double f : {420.0, 436.0})
        for (int h = 1; h <= 7; h += 2) v += std::sin(2 * std::numbers::pi * f * h * t) / h;
      out.push_back(Sample(0.3 * edge * v));
    }
    out.insert(out.end(), static_cast<size_t>(off), 0);
  }
  return out;
}

// Two bell-like strokes, high then low, each dying away.
std::vector<int16_t> Annun() {
  constexpr double stroke = 0.45;
  std::vector<int16_t> out;
  for (const double f : {988.0, 784.0}) {
    const int count = static_cast<int>(stroke * SampleRate);
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / SampleRate;
      // A 5 ms attack times an exponential decay. At 0.45 s, exp(−2.7) leaves about 7% of the
      // amplitude.
      const double envelope = std::min(1.0, t / 0.005) * std::exp(-t * 6.0);
      const double v = std::sin(2 * std::numbers::pi * f * t) + 0.4 * std::sin(2 * std::numbers::pi * 2 * f * t) +
                       0.15 * std::sin(2 * std::numbers::pi * 3.01 * f * t);
      out.push_back(Sample(0.5 * envelope * v));
    }
  }
  return out;
}

}  // namespace

std::string PcmWav(const std::vector<int16_t>& samples, int rate) {
  // Two bytes a sample. The RIFF size of 36 + data counts everything after that field's own 8
  // bytes.
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<uint32_t>(rate));
  // The byte rate and the block align for one 16-bit channel: rate × 2 and 2.
  Put32(out, static_cast<uint32_t>(rate) * 2);
  Put16(out, 2);
  Put16(out, 16);
  out += "data";
  Put32(out, dataBytes);
  for (const int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

std::vector<int16_t> Tone(std::string_view name) {
  if (name == "horn") return Horn();
  if (name == "annun") return Annun();
  return {};
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string staged = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(staged.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose flushes buffered data, so its failure counts as a failed write. Any failure removes the
  // staged file.
  if (std::fclose(f) != 0 || !written || std::rename(staged.c_str(), path.c_str()) != 0) {
    std::remove(staged.c_str());
    return false;
  }
  return true;
}

}  // namespace soundgen
