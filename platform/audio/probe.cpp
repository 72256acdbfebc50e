#include "platform/audio/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace platform::audio {

namespace {

uint32_t Le32(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

uint16_t Le16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

bool SaneFormat(std::string_view fmt) {
  if (fmt.size() < 16) return false;
  const uint16_t tag = Le16(fmt, 0), channels = Le16(fmt, 2), bits = Le16(fmt, 14), align = Le16(fmt, 12);
  const uint32_t rate = Le32(fmt, 4);
  // PCM, float, A-law, mu-law, ADPCM and the extensible form are what a decoder may know.
  const bool knownTag = tag == 1 || tag == 2 || tag == 3 || tag == 6 || tag == 7 || tag == 0x11 || tag == 0xFFFE;
  return knownTag && channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000 && bits >= 1 && bits <= 64 &&
         align != 0;
}

bool IsWav(std::string_view s) {
  if (s.size() < 12 || s.substr(0, 4) != "RIFF" || s.substr(8, 4) != "WAVE") return false;
  bool format = false;
  size_t at = 12;
  // Chunks follow one another, each padded to an even length; the format must come first
  // of the two that matter, as every decoder reads it before the samples.
  while (s.size() - at >= 8) {
    const std::string_view id = s.substr(at, 4);
    const uint64_t size = Le32(s, at + 4);
    const size_t body = at + 8;
    if (id == "data") return format;
    if (id == "fmt ") {
      if (size < 16 || s.size() - body < 16) return false;
      if (!SaneFormat(s.substr(body, 16))) return false;
      format = true;
    }
    const uint64_t next = body + size + (size & 1);
    if (next > s.size()) return false;
    at = static_cast<size_t>(next);
  }
  return false;
}

// An MPEG audio frame header: 11 sync bits, a known version, layer, bit rate and sample rate.
bool IsFrameHeader(std::string_view s, size_t at) {
  if (s.size() < 4 || at > s.size() - 4) return false;
  const auto b1 = static_cast<uint8_t>(s[at + 1]), b2 = static_cast<uint8_t>(s[at + 2]);
  if (static_cast<uint8_t>(s[at]) != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  const int version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3, bitrate = b2 >> 4, rate = (b2 >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3;
}

bool IsMp3(std::string_view s) {
  if (s.size() >= 10 && s.substr(0, 3) == "ID3") {
    const auto major = static_cast<uint8_t>(s[3]), minor = static_cast<uint8_t>(s[4]);
    if (major == 0xFF || minor == 0xFF) return false;
    uint64_t size = 0;
    for (size_t i = 6; i < 10; ++i) {
      const auto b = static_cast<uint8_t>(s[i]);
      if (b & 0x80) return false;  // the tag's size is "sync-safe": seven bits a byte
      size = size << 7 | b;
    }
    if (static_cast<uint8_t>(s[5]) & 0x10) size += 10;  // a footer follows the tag
    uint64_t at = 10 + size;
    // A tag larger than the probed start (cover art) says enough on its own.
    if (at >= ProbeBytes) return true;
    // Some writers pad between the tag and the first frame.
    while (at < s.size() && s[static_cast<size_t>(at)] == '\0') ++at;
    return IsFrameHeader(s, static_cast<size_t>(at));
  }
  return IsFrameHeader(s, 0);
}

// The parts of a wave's header a check needs; `problem` says why there are none.
struct WaveHeader {
  std::string_view format;  // the "fmt " chunk's first 16 bytes
  uint64_t dataAt = 0, dataSize = 0;
  const char* problem = nullptr;
};

// Walks the chunks as IsWav does, and says what stops a decoder.
WaveHeader ReadWaveHeader(std::string_view s) {
  WaveHeader w;
  size_t at = 12;
  while (s.size() - at >= 8) {
    const std::string_view id = s.substr(at, 4);
    const uint64_t size = Le32(s, at + 4);
    const size_t body = at + 8;
    if (id == "data") {
      if (w.format.empty()) w.problem = "no format chunk before the samples";
      w.dataAt = body;
      w.dataSize = size;
      return w;
    }
    if (id == "fmt ") {
      if (size < 16 || s.size() - body < 16) {
        w.problem = "the format chunk is cut short";
        return w;
      }
      if (!SaneFormat(s.substr(body, 16))) {
        w.problem = "a sample format no player knows";
        return w;
      }
      w.format = s.substr(body, 16);
    }
    const uint64_t next = body + size + (size & 1);
    if (next > s.size()) break;
    at = static_cast<size_t>(next);
  }
  w.problem = "the header is cut short or has no samples chunk";
  return w;
}

}  // namespace

SoundCheck CheckSound(std::string_view head, uint64_t fileSize) {
  if (head.size() > ProbeBytes) head = head.substr(0, ProbeBytes);
  fileSize = std::max<uint64_t>(fileSize, head.size());
  SoundCheck check;
  check.format = ProbeSound(head);
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") {
    const WaveHeader w = ReadWaveHeader(head);
    if (w.problem) {
      check.problem = w.problem;
      return check;
    }
    // The average byte rate the header gives, else what the rate and block size make.
    uint64_t byteRate = Le32(w.format, 8);
    if (byteRate == 0) byteRate = uint64_t{Le32(w.format, 4)} * Le16(w.format, 12);
    // A writer that could not go back to fill in the size (one writing to a pipe) leaves
    // all ones: the samples run to the end of the file.
    const uint64_t declared = w.dataSize == 0xFFFFFFFFu ? fileSize - w.dataAt : w.dataSize;
    const uint64_t present = std::min(declared, fileSize - w.dataAt);
    check.seconds = static_cast<double>(present) / static_cast<double>(byteRate);
    if (declared == 0) {
      check.problem = "it holds no samples";
    } else if (present < declared) {
      check.problem =
          "its samples are cut short: " + std::to_string(present) + " of " + std::to_string(declared) + " bytes";
    }
    return check;
  }
  if (check.format == SoundFormat::None) check.problem = "neither a wave nor an MP3 file";
  return check;
}

SoundFormat ProbeSound(std::string_view head) {
  if (head.size() > ProbeBytes) head = head.substr(0, ProbeBytes);
  if (IsWav(head)) return SoundFormat::Wav;
  if (IsMp3(head)) return SoundFormat::Mp3;
  return SoundFormat::None;
}

namespace {

// The file's first ProbeBytes and its size; false when it cannot be read (or is no plain file).
bool ReadHead(const std::string& path, std::string& head, uint64_t& fileSize) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  fileSize = static_cast<uint64_t>(st.st_size);
  head.assign(ProbeBytes, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a directory, an error or the end
    got += static_cast<size_t>(n);
  }
  close(fd);
  head.resize(got);
  return true;
}

}  // namespace

SoundFormat ProbeSoundFile(const std::string& path) {
  std::string head;
  uint64_t size = 0;
  return ReadHead(path, head, size) ? ProbeSound(head) : SoundFormat::None;
}

SoundCheck CheckSoundFile(const std::string& path) {
  std::string head;
  uint64_t size = 0;
  if (!ReadHead(path, head, size)) return {SoundFormat::None, 0, "it cannot be read"};
  return CheckSound(head, size);
}

}  // namespace platform::audio
