// The routepad's parameter-file reader and writer.
#include "cdu/config.h"

#include <cmath>
#include <cstdlib>

#include "common/log.h"
#include "common/parmfile.h"
#include "display/setup.h"

namespace cdu {

namespace {

float Real(const std::string& word, float fallback) {
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  return end != word.c_str() && std::isfinite(v) ? v : fallback;
}

bool ReadRot(const std::string& value, RoutepadConfig& c) {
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

bool ReadDebug(const std::string& value, RoutepadConfig& c) {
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

bool ReadParmText(std::string_view text, display::WindowRecord& w, RoutepadConfig& config) {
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
    } else if (key == "bezel") {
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

bool ReadParameterFile(display::WindowRecord& w, RoutepadConfig& config) {
  w.parmFile = kParmFile;
  common::ParmStream in;
  if (!common::OpenParmFile(in, kParmFile)) {
    w.x = 10;
    w.y = 15;
    w.drawWidth = w.windowWidth = 679;
    w.drawHeight = w.windowHeight = 1150;
    w.bezel = 0;
    return true;
  }
  return ReadParmText(in.str(), w, config);
}

int WidthFromHeight(int height) { return int(height * 0.6874999795109039 + 0.1); }

int SaveParameterFile(const display::WindowRecord& w) {
  display::WindowRecord record = w;
  record.parmFile = kParmFile;
  return display::WriteParmFile(record);
}

}  // namespace cdu
