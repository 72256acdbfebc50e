// The routepad's parameter-file reader and writer.
#include "cdu/config.h"

#include "common/parmfile.h"
#include "display/parmkeys.h"
#include "display/setup.h"

namespace cdu {

// Keys and values are taken as alternating words, so one word can't be both. A "//" key drops the
// rest of its line through SkipLine, including any word that would have been its value.
bool ReadParmText(std::string_view text, display::WindowRecord& w, RoutepadConfig& config) {
  common::ParmWords words{text, kMaxWord};
  for (std::string key, value; words.Next(key);) {
    if (key.starts_with("//")) {
      words.SkipLine();
      continue;
    }
    if (!words.Next(value)) break;  // a keyword without its value ends the file
    // Unknown keywords are skipped with their value.
    if (display::ReadSharedKeyword(key, value, w, config) == display::ParmKeyword::Refused) return false;
  }
  return true;
}

bool ReadParameterFile(display::WindowRecord& w, RoutepadConfig& config) {
  // The record names its file before the open is tried, so the no-file path also leaves `w` ready
  // for a later save.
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

// The +0.1 keeps a product just short of a whole number from truncating: 400 gives 274.9999918,
// which becomes 275.0999918 and then 275, where plain truncation would give 274.
int WidthFromHeight(int height) { return int(height * 0.6874999795109039 + 0.1); }

int SaveParameterFile(const display::WindowRecord& w) {
  // A copy, so the name can be set while the caller's const record stays unchanged.
  display::WindowRecord record = w;
  record.parmFile = kParmFile;
  return display::WriteParmFile(record);
}

}  // namespace cdu
