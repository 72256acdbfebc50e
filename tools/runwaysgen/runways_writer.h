// Writes "Runways.dat" files: the demo airports' runways for the demo runs, and any list of
// blocks (damaged ones too) for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::runways {

struct Runway {
  int32_t length = 0;        // feet
  int32_t ilsFrequency = 0;  // hundredths of MHz, 0 none
  std::string name;          // "17L", at most 6 characters
};

struct AirportRunways {
  std::string ident;  // at most 7 characters
  std::vector<Runway> runways;
  uint32_t otherCount = 0;  // records of 8 zero bytes after the runways
};

// The blocks as the file holds them, then the "ENDXX" block when `withEnd`.
std::vector<uint8_t> EncodeRunways(const std::vector<AirportRunways>& airports, bool withEnd = true);
// Written to a temporary name beside `path`, then renamed. False on any I/O error.
bool WriteRunwaysFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Both ends of every runway of the demo database's airports, named from their headings
// (L, C, R for parallels), with the frequency of the demo localizer that serves an end.
std::vector<AirportRunways> DemoRunways();

}  // namespace tools::runways
