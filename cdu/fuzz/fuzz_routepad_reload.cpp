// Any bytes as "RoutepadReload.dat": a record is taken only when every leg below its count
// is one the hub flies and every text ends within its field.
#include <cstring>

#include "cdu/reload.h"
#include "common/planbounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cdu::ReloadRecord rec;
  if (!cdu::ParseReloadRecord({reinterpret_cast<const char*>(data), size}, 8192, rec)) return 0;
  if (rec.height < 1 || rec.height > 8192 || rec.plan.Header.LegCount < 0 ||
      rec.plan.Header.LegCount > common::MAX_LEGS)
    __builtin_trap();
  for (int i = 0; i < rec.plan.Header.LegCount; ++i)
    if (!common::LegValuesSound(rec.plan.Legs[i])) __builtin_trap();
  for (const common::FlightPlanLeg& leg : rec.plan.Legs)
    if (strnlen(leg.Ident, sizeof leg.Ident) == sizeof leg.Ident ||
        strnlen(leg.Name1, sizeof leg.Name1) == sizeof leg.Name1 ||
        strnlen(leg.Name2, sizeof leg.Name2) == sizeof leg.Name2)
      __builtin_trap();
  if (strnlen(rec.coRoute, sizeof rec.coRoute) == sizeof rec.coRoute ||
      strnlen(rec.flightNumber, sizeof rec.flightNumber) == sizeof rec.flightNumber ||
      strnlen(rec.planFileName, sizeof rec.planFileName) == sizeof rec.planFileName)
    __builtin_trap();
  return 0;
}
