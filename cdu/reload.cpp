/*
 * Builds and checks the fixed-size record that a restarting copy hands to its successor. A new
 * record is zeroed and tagged. A parsed record is used only if its size, tag, height, leg count
 * and each counted leg pass the checks, and its text fields are then ended.
 */
#include "cdu/reload.h"

#include <algorithm>
#include <cstring>

#include "common/planbounds.h"

namespace cdu {

namespace {

// Overwrites the last byte, so each text ends within its field even when the file filled all N
// bytes.
template <std::size_t N>
void EndText(char (&text)[N]) {
  text[N - 1] = '\0';
}

}  // namespace

ReloadRecord NewReloadRecord() {
  ReloadRecord rec;
  std::memset(&rec, 0, sizeof rec);
  std::memcpy(rec.tag, kReloadTag, sizeof rec.tag);
  return rec;
}

bool ParseReloadRecord(std::string_view bytes, int maxSide, ReloadRecord& out) {
  // A cut-off or longer file is refused before anything is copied.
  if (bytes.size() != sizeof(ReloadRecord)) return false;
  ReloadRecord rec;
  std::memcpy(&rec, bytes.data(), sizeof rec);
  const int legs = rec.plan.Header.LegCount;
  if (std::memcmp(rec.tag, kReloadTag, sizeof rec.tag) != 0 || rec.height < 1 || rec.height > maxSide || legs < 0 ||
      legs > common::MAX_LEGS)
    return false;
  for (int i = 0; i < legs; ++i)
    if (!common::LegValuesSound(rec.plan.Legs[i])) return false;
  EndText(rec.coRoute);
  EndText(rec.flightNumber);
  EndText(rec.planFileName);
  // Every leg slot, even past LegCount, gets ended texts.
  for (common::FlightPlanLeg& leg : rec.plan.Legs) {
    EndText(leg.Ident);
    EndText(leg.Name1);
    EndText(leg.Name2);
  }
  // `out` changes only on success.
  out = rec;
  return true;
}

}  // namespace cdu
