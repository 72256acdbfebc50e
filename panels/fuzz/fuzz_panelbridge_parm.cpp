// Any text as the panel bridge's parameter file: it is read or refused, and a radio line
// never reaches past the radio table or a unit that does not exist.
#include <cstdint>
#include <string_view>

#include "panels/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  panels::Settings settings;
  std::array<panels::RadioRow, panels::MaxRadioUnits> radios{};
  const uint16_t units = size ? data[0] % 20 : 0;
  panels::ReadParmText(std::string_view(reinterpret_cast<const char*>(data), size), units, settings, radios);
  for (size_t unit = 0; unit < radios.size(); ++unit) {
    if (radios[unit].kind != panels::RadioKindNone && unit >= units) __builtin_trap();
  }
  return 0;
}
