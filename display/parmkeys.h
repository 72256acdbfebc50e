// The parameter-file keywords that the engine display and the control display unit read
// alike: window placement and size, the framework's size, offset and rotation, the bezel,
// the node's address and the debug switches. Each program keeps its own config record;
// any record with the fields used here will do.
#pragma once

#include <string>

#include "common/log.h"
#include "common/parmfile.h"
#include "display/context.h"

namespace display {

enum class ParmKeyword { Taken, NotShared, Refused };

// Reads one keyword and its value into `w` and `config`. Refused, after its message box,
// for a bad "rot" or "debug" value or a window size no screen holds.
template <class Config>
ParmKeyword ReadSharedKeyword(const std::string& key, const std::string& value, WindowRecord& w, Config& config) {
  if (key == "winx") {
    w.x = common::WholeNumber(value, w.x);
  } else if (key == "winy") {
    w.y = common::WholeNumber(value, w.y);
  } else if (key == "width" || key == "height") {
    int& side = key == "width" ? w.windowWidth : w.windowHeight;
    if (!common::WindowSide(w.parmFile, key, value, side)) return ParmKeyword::Refused;
    (key == "width" ? w.drawWidth : w.drawHeight) = side;
  } else if (key == "customoffset") {
    config.customOffset = common::RealNumber(value, config.customOffset);
  } else if (key == "customsize") {
    config.customSize = common::RealNumber(value, config.customSize);
  } else if (key == "rot") {
    constexpr const char* kRot[] = {"none", "ccw", "cw", "invert"};
    int rot = 0;
    while (rot < 4 && value != kRot[rot]) ++rot;
    if (rot == 4) {
      common::ShowMessageBox("Note", "Invalid rot parameter: " + value);
      return ParmKeyword::Refused;
    }
    config.rot = rot;
  } else if (key == "bezel") {
    if (value == "yes") w.bezel = 1;
    if (value == "no") w.bezel = 0;
  } else if (key == "ip") {
    config.ip = value;
  } else if (key == "mask") {
    config.mask = value;
  } else if (key == "debug") {
    if (value == "profileid") {
      config.debugProfileId = true;
    } else if (value == "console") {
      config.debugConsole = true;
    } else {
      common::ShowMessageBox("Error", "Invalid option for debug: " + value + "\n");
      return ParmKeyword::Refused;
    }
  } else {
    return ParmKeyword::NotShared;
  }
  return ParmKeyword::Taken;
}

}  // namespace display
