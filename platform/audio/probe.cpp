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
  std::string format;  // the "fmt " chunk's first 16 bytes
  uint64_t dataAt = 0, dataSize = 0;
  const char* problem = nullptr;
};

// Walks the chunks of a RIFF/WAVE file of `size` bytes up to its samples, and says what
// stops a decoder. Chunks follow one another, each padded to an even length; the format
// must come before the samples, as every decoder reads it first. Each step reads only a
// chunk's header (and the format's 16 bytes), never a chunk's declared length, and the
// walk ends at the file's end or after MaxWaveChunks chunks, whatever the sizes say.
WaveHeader ReadWaveHeader(uint64_t size, const ReadAt& read) {
  WaveHeader w;
  uint64_t at = 12;
  for (int chunk = 0; chunk < MaxWaveChunks && size >= at && size - at >= 8; ++chunk) {
    const std::string head = read(at, 8);
    if (head.size() < 8) break;
    const std::string_view id = std::string_view(head).substr(0, 4);
    const uint64_t length = Le32(head, 4);
    const uint64_t body = at + 8;
    if (id == "data") {
      if (w.format.empty()) w.problem = "no format chunk before the samples";
      w.dataAt = body;
      w.dataSize = length;
      return w;
    }
    if (id == "fmt ") {
      std::string format = length < 16 ? std::string() : read(body, 16);
      if (format.size() < 16) {
        w.problem = "the format chunk is cut short";
        return w;
      }
      if (!SaneFormat(format)) {
        w.problem = "a sample format no player knows";
        return w;
      }
      w.format = std::move(format);
    }
    const uint64_t next = body + length + (length & 1);
    if (next > size) break;
    at = next;
  }
  w.problem = "the header is cut short or has no samples chunk";
  return w;
}

bool IsRiffWave(std::string_view start) {
  return start.size() >= 12 && start.substr(0, 4) == "RIFF" && start.substr(8, 4) == "WAVE";
}

// Reads from memory: `bytes` are the file's start, and nothing is known past them.
ReadAt FromMemory(std::string_view bytes) {
  return [bytes](uint64_t at, size_t n) {
    return at >= bytes.size() ? std::string() : std::string(bytes.substr(static_cast<size_t>(at), n));
  };
}

bool IsWav(std::string_view s) { return IsRiffWave(s) && !ReadWaveHeader(s.size(), FromMemory(s)).problem; }

SoundCheck CheckWave(uint64_t fileSize, const ReadAt& read) {
  SoundCheck check;
  const WaveHeader w = ReadWaveHeader(fileSize, read);
  if (w.problem) {
    check.problem = w.problem;
    return check;
  }
  check.format = SoundFormat::Wav;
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

}  // namespace

SoundCheck CheckSound(uint64_t fileSize, const ReadAt& read) {
  const std::string head = read(0, ProbeBytes);
  fileSize = std::max<uint64_t>(fileSize, head.size());
  if (IsRiffWave(head)) return CheckWave(fileSize, read);
  SoundCheck check;
  check.format = IsMp3(head) ? SoundFormat::Mp3 : SoundFormat::None;
  if (check.format == SoundFormat::None) check.problem = "neither a wave nor an MP3 file";
  return check;
}

SoundCheck CheckSound(std::string_view head, uint64_t fileSize) {
  if (head.size() > ProbeBytes) head = head.substr(0, ProbeBytes);
  return CheckSound(fileSize, FromMemory(head));
}

SoundFormat ProbeSound(std::string_view head) {
  if (head.size() > ProbeBytes) head = head.substr(0, ProbeBytes);
  if (IsWav(head)) return SoundFormat::Wav;
  if (IsMp3(head)) return SoundFormat::Mp3;
  return SoundFormat::None;
}

namespace {

// Reads an open plain file by position; closes it at the end.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~FileReader() {
    if (fd_ >= 0) close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Open() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }
  std::string Read(uint64_t at, size_t n) const {
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n && at + got < size_) {
      const ssize_t r = pread(fd_, bytes.data() + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;  // an error or the end
      got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The file's start read once; later reads within it are served from memory.
ReadAt Reading(const FileReader& file, std::string& head) {
  head = file.Read(0, ProbeBytes);
  return [&file, &head](uint64_t at, size_t n) {
    if (at + n <= head.size()) return head.substr(static_cast<size_t>(at), n);
    return file.Read(at, n);
  };
}

}  // namespace

SoundFormat ProbeSoundFile(const std::string& path) { return CheckSoundFile(path).format; }

SoundCheck CheckSoundFile(const std::string& path) {
  const FileReader file(path);
  if (!file.Open()) return {SoundFormat::None, 0, "it cannot be read"};
  std::string head;
  const ReadAt read = Reading(file, head);
  return CheckSound(file.Size(), read);
}

}  // namespace platform::audio
