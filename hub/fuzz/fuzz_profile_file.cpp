// Any profile file: the reader ends, and a record it accepts is one the hub can hold and
// send (terminated texts, a flap count the record has room for).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hub/profilemanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  common::AircraftProfile profile{};
  const hub::ProfileParse result = hub::ParseProfileText({reinterpret_cast<const char*>(data), size}, profile);
  if (strnlen(profile.ModelName, sizeof profile.ModelName) == sizeof profile.ModelName) std::abort();
  for (const auto& flap : profile.Flaps)
    if (strnlen(flap.Label, sizeof flap.Label) == sizeof flap.Label) std::abort();
  if (profile.FlapCount < -1 || profile.FlapCount > common::MAX_FLAPS) std::abort();
  if (result.ok == !result.text.empty()) std::abort();
  return 0;
}
