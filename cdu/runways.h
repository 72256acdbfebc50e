// The runway file "Runways.dat" (working directory, binary, little-endian): airport blocks of
//   char[8] ident, u32 runway count n, u32 count m of other records,
//   n x 15 bytes {i32 length ft, i32 ILS frequency in hundredths of MHz, char[7] name},
//   m x 8 bytes of communication records {i32 kind 1 to 7, i32 frequency in hundredths of MHz},
// ended by a block whose ident is "ENDXX". Read whole at start-up; the block of the last
// airport looked up is cached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cdu {

inline constexpr const char* kRunwaysFile = "Runways.dat";
inline constexpr size_t kRunwayBlockHead = 16;
inline constexpr size_t kRunwayRecordSize = 15;
inline constexpr size_t kRunwayOtherRecordSize = 8;

// Start-up: reads "Runways.dat" whole (a missing file: no runways known). False when missing.
bool LoadRunways();
// The same from bytes already in memory (tests, the fuzzer).
void SetRunwayData(std::vector<uint8_t> bytes);

// Positions the cache on the airport's block; false when the file has no such airport.
bool FindAirportRunways(std::string_view ident);
// The airport's runway count, 0 when it is not in the file.
int RunwayCount(std::string_view ident);
// One runway of an airport: 0 (or an empty name) for an airport not in the file or an
// index outside its runways.
int32_t GetRunwayLength(std::string_view ident, int index);
int32_t GetRunwayIlsFrequency(std::string_view ident, int index);
std::string GetRunwayName(std::string_view ident, int index);

// The airport's communication records: their count (0 for an airport not in the file), and
// the kind and frequency of one, 0 for an index outside them.
int ComCount(std::string_view ident);
int32_t GetComKind(std::string_view ident, int index);
int32_t GetComFrequency(std::string_view ident, int index);

// The name of the airport's runway whose ILS has `frequency`, empty when none. Leaves the
// cached airport alone: the NAV DATA pages keep theirs while a localizer is shown.
std::string FindIlsRunwayName(std::string_view ident, int32_t frequency);

}  // namespace cdu
