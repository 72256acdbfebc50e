// The engine display's parameter-file reader.
#include "engine/config.h"

#include <algorithm>

#include "common/parmfile.h"
#include "display/parmkeys.h"

namespace engine {

// Walks the text two words at a time, keyword then value, handing each pair to the shared reader
// first and handling "brightness" here.
bool ReadParmText(std::string_view text, display::WindowRecord& w, EicasConfig& config) {
  common::ParmWords words{text, kMaxWord};
  for (std::string key, value; words.Next(key);) {
    if (key.starts_with("//")) {
      words.SkipLine();
      continue;
    }
    // A trailing keyword with no value stops the loop, but the read still succeeds.
    if (!words.Next(value)) break;  // a keyword without its value ends the file
    const display::ParmKeyword read = display::ReadSharedKeyword(key, value, w, config);
    // Settings read before the refused value stay as set.
    if (read == display::ParmKeyword::Refused) return false;
    // Unknown keywords are skipped with their value.
    if (read == display::ParmKeyword::NotShared && key == "brightness")
      config.brightness = std::clamp(common::RealNumber(value, config.brightness), 0.0f, 2.0f);
  }
  return true;
}

bool ReadParmFile(display::WindowRecord& w, EicasConfig& config) {
  common::ParmStream in;
  if (!common::OpenParmFile(in, kParmFile)) {
    // With no file, the window takes fixed defaults, with draw size equal to window size.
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
