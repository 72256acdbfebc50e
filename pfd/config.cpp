// The flight display's parameter-file reader.
#include "pfd/config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "common/log.h"
#include "common/parmfile.h"

namespace pfd {

namespace {

// Maps the lowercased value to rot codes 1 (ccw), 2 (cw) or 3 (invert); any other word quotes the
// token as typed, leaves c.rot as it was and returns false, which stops ReadParmFile.
bool ReadRot(const std::string& value, const std::string& shown, PfdConfig& c) {
  if (value == "ccw")
    c.rot = 1;
  else if (value == "cw")
    c.rot = 2;
  else if (value == "invert")
    c.rot = 3;
  else {
    common::ShowMessageBox("Note", "Invalid rot parameter: " + shown);
    return false;
  }
  return true;
}

// An unknown stby value only shows a note: standbyMode keeps its value and reading goes on.
void ReadStandby(const std::string& value, PfdConfig& c) {
  if (value == "mode1")
    c.standbyMode = 1;
  else if (value == "mode2")
    c.standbyMode = 2;
  else
    common::ShowMessageBox("Note", "Please enter either mode1 or mode2 for stby parameter");
}

void ReadBrightness(const std::string& value, PfdConfig& c) {
  char* end = nullptr;
  const float b = std::strtof(value.c_str(), &end);
  // strtof accepts a leading number, so "1.2x" reads as 1.2; no digits, inf or nan leave the
  // brightness as it was.
  if (end == value.c_str() || !std::isfinite(b)) return;
  // Out-of-range values are held to 0..2: "3.5" gives 2, "-1" gives 0.
  c.brightness = std::clamp(b, 0.0f, 2.0f);
}

// Each modifier sets only its own flag, so several debug lines can turn on several outputs.
bool ReadDebug(const std::string& value, const std::string& shown, PfdConfig& c) {
  if (value == "syslog")
    c.debugSyslog = true;
  else if (value == "console")
    c.debugConsole = true;
  else if (value == "attitude")
    c.debugAttitude = true;
  else {
    common::ShowMessageBox("Input Error", "Invalid modifier for debug: " + shown + "\n");
    return false;
  }
  return true;
}

}  // namespace

bool ReadParmFile(std::string_view name, display::WindowRecord& w, PfdConfig& config) {
  common::ParmStream in;
  // Without a file the window falls back to 400 x 400 at (10, 15) with a bezel, the config stays
  // untouched, and this still counts as success.
  if (!common::OpenParmFile(in, name)) {
    w.x = 10;
    w.y = 15;
    w.drawWidth = w.windowWidth = 400;
    w.drawHeight = w.windowHeight = 400;
    w.bezel = 1;
    return true;
  }
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, shown;
    // Blank lines and lines whose first word starts with "//" are skipped; only the first two
    // words of a line are read.
    if (!(words >> word) || word.rfind("//", 0) == 0) continue;
    words >> shown;
    std::string key = word;
    common::LowerCaseString(key);
    // Comparisons use the lowercased value, but ip and mask keep the token as typed.
    std::string value = shown;
    common::LowerCaseString(value);

    if (key == "winx")
      w.x = common::WholeNumber(value, w.x);
    else if (key == "winy")
      w.y = common::WholeNumber(value, w.y);
    else if (key == "width" || key == "height") {
      // The draw size follows the window size only once WindowSide has accepted the value.
      int& side = key == "width" ? w.windowWidth : w.windowHeight;
      if (!common::WindowSide(name, key, value, side)) return false;
      (key == "width" ? w.drawWidth : w.drawHeight) = side;
    } else if (key == "rot") {
      if (!ReadRot(value, shown, config)) return false;
    } else if (key == "stby")
      ReadStandby(value, config);
    else if (key == "brightness")
      ReadBrightness(value, config);
    else if (key == "bezel") {
      // Any bezel word other than yes or no leaves the setting unchanged.
      if (value == "yes")
        w.bezel = 1;
      else if (value == "no")
        w.bezel = 0;
    } else if (key == "debug") {
      if (!ReadDebug(value, shown, config)) return false;
    } else if (key == "ip")
      config.ip = shown;
    else if (key == "mask")
      config.mask = shown;
    else {
      // An unknown key ends reading with false; settings from earlier lines stay applied.
      common::ShowMessageBox("Configuration Error",
                             "Cannot recognize the string \"" + word + "\" in the configuration file");
      return false;
    }
  }
  return true;
}

}  // namespace pfd
