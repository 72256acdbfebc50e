// The engine display's parameter-file reader.
#include "engine/config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/log.h"
#include "common/parmfile.h"

namespace engine {

namespace {

float Real(const std::string& word, float fallback) {
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  return end != word.c_str() && std::isfinite(v) ? v : fallback;
}

bool ReadRot(const std::string& value, EicasConfig& c) {
  if (value == "none")
    c.rot = 0;
  else if (value == "ccw")
    c.rot = 1;
  else if (value == "cw")
    c.rot = 2;
  else if (value == "invert")
    c.rot = 3;
  else {
    common::ShowMessageBox("Note", "Invalid rot parameter: " + value);
    return false;
  }
  return true;
}

bool ReadDebug(const std::string& value, EicasConfig& c) {
  if (value == "profileid")
    c.debugProfileId = true;
  else if (value == "console")
    c.debugConsole = true;
  else {
    common::ShowMessageBox("Error", "Invalid option for debug: " + value + "\n");
    return false;
  }
  return true;
}

}  // namespace

bool ReadParmText(std::string_view text, display::WindowRecord& w, EicasConfig& config) {
  common::ParmWords words{text, kMaxWord};
  for (std::string key, value; words.Next(key);) {
    if (key.starts_with("//")) {
      words.SkipLine();
      continue;
    }
    if (!words.Next(value)) break;  // a keyword without its value ends the file
    if (key == "winx")
      w.x = common::WholeNumber(value, w.x);
    else if (key == "winy")
      w.y = common::WholeNumber(value, w.y);
    else if (key == "width")
      w.drawWidth = w.windowWidth = common::WholeNumber(value, w.windowWidth);
    else if (key == "height")
      w.drawHeight = w.windowHeight = common::WholeNumber(value, w.windowHeight);
    else if (key == "customoffset")
      config.customOffset = Real(value, config.customOffset);
    else if (key == "customsize")
      config.customSize = Real(value, config.customSize);
    else if (key == "rot") {
      if (!ReadRot(value, config)) return false;
    } else if (key == "brightness")
      config.brightness = std::clamp(Real(value, config.brightness), 0.0f, 2.0f);
    else if (key == "bezel") {
      if (value == "yes")
        w.bezel = 1;
      else if (value == "no")
        w.bezel = 0;
    } else if (key == "ip")
      config.ip = value;
    else if (key == "mask")
      config.mask = value;
    else if (key == "debug") {
      if (!ReadDebug(value, config)) return false;
    }
  }
  return true;
}

bool ReadParmFile(display::WindowRecord& w, EicasConfig& config) {
  common::ParmStream in;
  if (!common::OpenParmFile(in, kParmFile)) {
    w.x = 10;
    w.y = 15;
    w.drawWidth = w.windowWidth = 400;
    w.drawHeight = w.windowHeight = 400;
    w.bezel = 1;
    return true;
  }
  return ReadParmText(in.str(), w, config);
}

}  // namespace engine
