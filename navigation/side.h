// The two builds of the navigation display differ only in these constants: which pilot's
// display it is, how it shows up on the network, its files, and which of the paired
// cockpit variables are its own.
#pragma once

#include <cstdint>

#include "common/catalogue.h"

namespace navigation {

struct Side {
  std::int16_t nodeId;
  const char* tag;
  std::uint16_t monitorPort;
  const char* sideWord;  // in the start line of the log
  const char* logFile;
  const char* mainParmFile;  // parameter files, named without ".cfg"
  const char* standbyParmFile;
  const char* mainClass;  // one copy per class runs on a machine
  const char* standbyClass;
  const char* pack;
  int rangeVar;                                   // range code 0..7
  int var227;                                     // set to 2 at start and read each second
  int modeVar;                                    // mode 0..7
  int showAirports, showStations, showWaypoints;  // the map options ARPT, STA, WPT
  int pointer1Vor, pointer1Adf, pointer2Vor, pointer2Adf;
  int courseVar;
  // This side's bit numbers in VarNdOptionBits.
  int frequencyBit, farLabelBit, declutterBit, thinningBit;
  bool nav1First;            // the receiver shown first where both qualify
  bool countsTrafficAlerts;  // raises VarTrafficAlertCounter when an alert begins
};

// clang-format off
inline constexpr Side kCaptain{
    4, "NAVL: ", 9021, "Captain", "Mapscope.log", "Mapscope", "MapscopeStby", "MapscopeL", "NAVSTBYL",
    "mapscope.dat", common::VarCaptNdRange, common::Var227, common::VarCaptNdMode,
    common::VarCaptShowAirports, common::VarCaptShowStations, common::VarCaptShowWaypoints,
    common::VarCaptPointer1Vor, common::VarCaptPointer1Adf, common::VarCaptPointer2Vor, common::VarCaptPointer2Adf,
    common::VarCourse1, 0, 2, 4, 6, true, true};
inline constexpr Side kFirstOfficer{
    3, "NAVR: ", 9020, "First Officer", "MapscopeFo.log", "MapscopeFo", "MapscopeFoStby", "MapscopeR", "NAVSTBYR",
    "mapscopefo.dat", common::VarFoNdRange, common::Var226, common::VarFoNdMode,
    common::VarFoShowAirports, common::VarFoShowStations, common::VarFoShowWaypoints,
    common::VarFoPointer1Vor, common::VarFoPointer1Adf, common::VarFoPointer2Vor, common::VarFoPointer2Adf,
    common::VarCourse2, 1, 3, 5, 7, false, false};
// clang-format on

constexpr int BitMask(int bit) { return 1 << bit; }

// The range in NM of a range code: 1..7 -> 10 .. 640, anything else 5.
constexpr int RangeNmOfCode(int code) { return code >= 1 && code <= 7 ? 5 << code : 5; }

}  // namespace navigation
