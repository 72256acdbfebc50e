// The runway file and its lookups. The walk trusts nothing in the file: every block is
// checked to lie inside the buffer with 64-bit sums before it is read or stepped over, so
// huge counts, a cut-off block or a missing "ENDXX" end the walk as "not found".
#include "cdu/runways.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/log.h"

namespace cdu {

namespace {

struct RunwayData {
  std::vector<uint8_t> bytes;
  // The cached airport block.
  char ident[9] = {};
  uint32_t runwayCount = 0;
  uint32_t otherCount = 0;
  uint64_t runwaysAt = 0;
  uint64_t othersAt = 0;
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

// The cached airport's runway record `index`, or null.
const uint8_t* Runway(std::string_view ident, int index) {
  if (!FindAirportRunways(ident)) return nullptr;
  const RunwayData& d = Data();
  if (index < 0 || static_cast<uint32_t>(index) >= d.runwayCount) return nullptr;
  return d.bytes.data() + d.runwaysAt + static_cast<uint64_t>(index) * kRunwayRecordSize;
}

}  // namespace

bool LoadRunways() {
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
  if (ident.empty() || ident.size() > 8) return false;
  if (d.cached && ident == d.ident) return true;
  const uint64_t size = d.bytes.size();
  uint64_t at = 0;
  while (at + kRunwayBlockHead <= size) {
    const uint8_t* block = d.bytes.data() + at;
    const std::string_view name = BlockIdent(block);
    if (name == "ENDXX") return false;
    const uint64_t n = ReadU32(block + 8);
    const uint64_t m = ReadU32(block + 12);
    const uint64_t runwaysAt = at + kRunwayBlockHead;
    const uint64_t othersAt = runwaysAt + n * kRunwayRecordSize;
    const uint64_t next = othersAt + m * kRunwayOtherRecordSize;
    if (next > size) return false;  // the block runs past the end of the file
    if (name == ident) {
      d.cached = true;
      std::memset(d.ident, 0, sizeof d.ident);
      std::memcpy(d.ident, name.data(), name.size());
      d.runwayCount = static_cast<uint32_t>(n);
      d.otherCount = static_cast<uint32_t>(m);
      d.runwaysAt = runwaysAt;
      d.othersAt = othersAt;
      return true;
    }
    at = next;
  }
  return false;  // no "ENDXX"
}

int RunwayCount(std::string_view ident) {
  if (!FindAirportRunways(ident)) return 0;
  const uint32_t n = Data().runwayCount;
  return n > 0x7fffffffu ? 0x7fffffff : static_cast<int>(n);
}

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
  if (!r) return {};
  const char* name = reinterpret_cast<const char*>(r + 8);
  return std::string(name, strnlen(name, 7));
}

}  // namespace cdu
