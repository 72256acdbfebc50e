// The panel bridge's parameter file: read only, never written.
#include <cstdio>
#include <string>

#include "common/log.h"
#include "common/parmfile.h"
#include "panels/program.h"

namespace panels {

namespace {

constexpr std::size_t kMaxWord = 199;

struct RadioKey {
  std::string_view key;
  int32_t kind, radio;
};
constexpr RadioKey kRadioKeys[] = {{"com1", RadioKindCom, RadioCom1},
                                   {"com2", RadioKindCom, RadioCom2},
                                   {"nav1", RadioKindNav, RadioNav1},
                                   {"nav2", RadioKindNav, RadioNav2}};

constexpr std::string_view kKeys[] = {"efisleft", "efisright", "speedrate", "xloc", "yloc", "debug", "ip", "mask"};

// True for any keyword the reader handles, radio keys included; used only to tell a file ending on
// a keyword from a stray word.
bool Known(const std::string& key) {
  for (std::string_view k : kKeys) {
    if (key == k) return true;
  }
  for (const RadioKey& r : kRadioKeys) {
    if (key == r.key) return true;
  }
  return false;
}

}  // namespace

// Reads key and value pairs in order, later values overwriting earlier ones, and skips lines
// starting with "//". On the first unknown key it shows the key on stdout and in a message box and
// returns false; settings read before it stay changed.
bool ReadParmText(std::string_view text, uint16_t gf166Count, Settings& settings,
                  std::array<RadioRow, MaxRadioUnits>& radios) {
  common::ParmWords words{text, kMaxWord};
  for (std::string key, value; words.Next(key);) {
    if (key.starts_with("//")) {
      words.SkipLine();
      continue;
    }
    // A keyword without its value ends the file; an unknown word is refused all the same.
    if (!words.Next(value)) {
      if (Known(key)) break;
      // An unknown last word goes on with an empty value, so it still reaches the unknown-key
      // refusal below.
      value.clear();
    }
    bool known = true;
    if (key == "efisleft") {
      settings.efisLeft = common::WholeNumber(value, settings.efisLeft);
    } else if (key == "efisright") {
      settings.efisRight = common::WholeNumber(value, settings.efisRight);
    } else if (key == "speedrate") {
      settings.speedRate = common::WholeNumber(value, settings.speedRate);
    } else if (key == "xloc") {
      settings.xloc = common::WholeNumber(value, settings.xloc);
    } else if (key == "yloc") {
      settings.yloc = common::WholeNumber(value, settings.yloc);
    } else if (key == "debug") {
      // Debug only switches options on: console and syslog each need their own debug line, and any
      // other value is accepted and ignored.
      if (value == "console") settings.console = true;
      if (value == "syslog") settings.syslog = true;
    } else if (key == "ip") {
      settings.ip = value;
    } else if (key == "mask") {
      settings.mask = value;
    } else {
      known = false;
      // A radio key gives a GF-166 unit that radio, e.g. "nav2 3" with four units makes row 3 kind
      // Nav, radio 2; a unit named twice keeps the last key.
      for (const RadioKey& r : kRadioKeys) {
        if (key != r.key) continue;
        known = true;
        const int unit = common::WholeNumber(value, -1);
        // Only units that exist, and never past the table.
        if (unit >= 0 && unit < gf166Count && unit < MaxRadioUnits) {
          radios[static_cast<size_t>(unit)].kind = r.kind;
          radios[static_cast<size_t>(unit)].radio = r.radio;
        }
      }
    }
    if (!known) {
      const std::string message = "Unknown symbol in paramter file: " + key + "\n";
      std::fputs(message.c_str(), stdout);
      std::fflush(stdout);
      common::ShowMessageBox("Input Error", message);
      return false;
    }
  }
  return true;
}

bool ReadParameters(uint16_t gf166Count, Settings& settings, std::array<RadioRow, MaxRadioUnits>& radios) {
  common::ParmStream in;
  // A missing parameter file is not an error: the settings and radio rows keep the values the
  // caller passed in.
  if (!common::OpenParmFile(in, "Panelbridge")) return true;  // the defaults stand
  return ReadParmText(in.str(), gf166Count, settings, radios);
}

}  // namespace panels
