// The runway file and its lookups. The walk trusts nothing in the file: every block is
// checked to lie inside the buffer with 64-bit sums before it is read or stepped over, so
// huge counts, a cut-off block or a missing "ENDXX" end the walk as "not found".
#include "cdu/runways.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/log.h"

namespace cdu {

namespace {

struct Block {
  uint32_t runwayCount = 0;
  uint32_t otherCount = 0;
  uint64_t runwaysAt = 0;
  uint64_t othersAt = 0;
};

struct RunwayData {
  std::vector<uint8_t> bytes;
  // The cached airport block.
  char ident[9] = {};
  Block block;
  bool cached = false;
};

RunwayData& Data() {
  static RunwayData data;
  return data;
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

std::string_view BlockIdent(const uint8_t* p) {
  const char* s = reinterpret_cast<const char*>(p);
  return std::string_view(s, strnlen(s, 8));
}

// The block of `ident`, walked from the start of the file; false when there is none.
bool Locate(const std::vector<uint8_t>& bytes, std::string_view ident, Block& out) {
  if (ident.empty() || ident.size() > 8) return false;
  const uint64_t size = bytes.size();
  uint64_t at = 0;
  while (at + kRunwayBlockHead <= size) {
    const uint8_t* block = bytes.data() + at;
    const std::string_view name = BlockIdent(block);
    if (name == "ENDXX") return false;
    const uint64_t n = ReadU32(block + 8);
    const uint64_t m = ReadU32(block + 12);
    const uint64_t runwaysAt = at + kRunwayBlockHead;
    const uint64_t othersAt = runwaysAt + n * kRunwayRecordSize;
    const uint64_t next = othersAt + m * kRunwayOtherRecordSize;
    if (next > size) return false;  // the block runs past the end of the file
    if (name == ident) {
      out = Block{static_cast<uint32_t>(n), static_cast<uint32_t>(m), runwaysAt, othersAt};
      return true;
    }
    at = next;
  }
  return false;  // no "ENDXX"
}

const uint8_t* RecordOf(const std::vector<uint8_t>& bytes, uint64_t first, uint32_t count, uint64_t size, int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= count) return nullptr;
  return bytes.data() + first + static_cast<uint64_t>(index) * size;
}

// The cached airport's runway record `index`, or null.
const uint8_t* Runway(std::string_view ident, int index) {
  if (!FindAirportRunways(ident)) return nullptr;
  const RunwayData& d = Data();
  return RecordOf(d.bytes, d.block.runwaysAt, d.block.runwayCount, kRunwayRecordSize, index);
}

// The cached airport's communication record `index`, or null.
const uint8_t* Com(std::string_view ident, int index) {
  if (!FindAirportRunways(ident)) return nullptr;
  const RunwayData& d = Data();
  return RecordOf(d.bytes, d.block.othersAt, d.block.otherCount, kRunwayOtherRecordSize, index);
}

int CountOf(uint32_t n) { return n > 0x7fffffffu ? 0x7fffffff : static_cast<int>(n); }

std::string NameOf(const uint8_t* r) {
  const char* name = reinterpret_cast<const char*>(r + 8);
  return std::string(name, strnlen(name, 7));
}

}  // namespace

bool LoadRunways() {
  // The runways of every airport in the world come to a few megabytes: a file far larger is
  // no runways file, and reading it whole would only cost memory and start-up time.
  constexpr std::uintmax_t kMaxRunwaysBytes = 32u << 20;
  std::error_code error;
  if (const std::uintmax_t size = std::filesystem::file_size(kRunwaysFile, error); !error && size > kMaxRunwaysBytes) {
    common::WriteLogF("LoadRunways() - %s is %ju bytes; refused, no runways file is over %ju\n", kRunwaysFile, size,
                      kMaxRunwaysBytes);
    SetRunwayData({});
    return false;
  }
  std::ifstream in(kRunwaysFile, std::ios::binary);
  if (!in) {
    SetRunwayData({});
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("Runway Filesize: %d\n", static_cast<int>(bytes.size() + 10));
  SetRunwayData(std::move(bytes));
  return true;
}

void SetRunwayData(std::vector<uint8_t> bytes) {
  RunwayData& d = Data();
  d = RunwayData{};
  d.bytes = std::move(bytes);
}

bool FindAirportRunways(std::string_view ident) {
  RunwayData& d = Data();
  if (d.cached && !ident.empty() && ident == d.ident) return true;
  Block b;
  if (!Locate(d.bytes, ident, b)) return false;
  d.cached = true;
  std::memset(d.ident, 0, sizeof d.ident);
  std::memcpy(d.ident, ident.data(), ident.size());
  d.block = b;
  return true;
}

int RunwayCount(std::string_view ident) { return FindAirportRunways(ident) ? CountOf(Data().block.runwayCount) : 0; }

int32_t GetRunwayLength(std::string_view ident, int index) {
  const uint8_t* r = Runway(ident, index);
  return r ? static_cast<int32_t>(ReadU32(r)) : 0;
}

int32_t GetRunwayIlsFrequency(std::string_view ident, int index) {
  const uint8_t* r = Runway(ident, index);
  return r ? static_cast<int32_t>(ReadU32(r + 4)) : 0;
}

std::string GetRunwayName(std::string_view ident, int index) {
  const uint8_t* r = Runway(ident, index);
  return r ? NameOf(r) : std::string();
}

int ComCount(std::string_view ident) { return FindAirportRunways(ident) ? CountOf(Data().block.otherCount) : 0; }

int32_t GetComKind(std::string_view ident, int index) {
  const uint8_t* r = Com(ident, index);
  return r ? static_cast<int32_t>(ReadU32(r)) : 0;
}

int32_t GetComFrequency(std::string_view ident, int index) {
  const uint8_t* r = Com(ident, index);
  return r ? static_cast<int32_t>(ReadU32(r + 4)) : 0;
}

std::string FindIlsRunwayName(std::string_view ident, int32_t frequency) {
  const RunwayData& d = Data();
  Block b;
  if (frequency == 0 || !Locate(d.bytes, ident, b)) return {};
  for (uint32_t i = 0; i < b.runwayCount; ++i) {
    const uint8_t* r = d.bytes.data() + b.runwaysAt + static_cast<uint64_t>(i) * kRunwayRecordSize;
    if (static_cast<int32_t>(ReadU32(r + 4)) == frequency) return NameOf(r);
  }
  return {};
}

}  // namespace cdu
