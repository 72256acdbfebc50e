// The two builds of the flight display differ only in these constants: which pilot's
// display it is, how it shows up on the network, and which files it uses.
#pragma once

#include <cstdint>

namespace pfd {

struct Side {
  std::int16_t nodeId;
  const char* tag;
  std::uint16_t monitorPort;
  const char* sideWord;  // in the start line of the log
  const char* logFile;
  const char* mainParmFile;  // parameter files, named without ".cfg"
  const char* standbyParmFile;
  const char* pack;
  const char* mainClass;  // one copy per class runs on a machine
  const char* standbyClass;
  int baroBit;  // this side's bit number in VarBaroHpaBits
};

// clang-format off
inline constexpr Side kCaptain{
    6, "PFDL", 9023, "Captain", "Attiscope.log", "Attiscope", "AttiscopeStby",
    "attiscope.dat", "PFDL", "STBYL", 0};
inline constexpr Side kFirstOfficer{
    5, "PFDR", 9022, "First Officer", "AttiscopeFo.log", "AttiscopeFo", "AttiscopeFoStby",
    "attiscopefo.dat", "PFDR", "STBYR", 1};
// clang-format on

constexpr int BaroMask(const Side& s) { return 1 << s.baroBit; }

}  // namespace pfd
