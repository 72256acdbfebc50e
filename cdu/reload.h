// What a unit that restarts after set-up hands the copy it starts ("RoutepadReload.dat" in
// its folder): the window's place and size and the plan. One record of fixed size, written
// and read by the same program; a record that is not whole, or holds what no unit could
// have written, is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "common/records.h"

namespace cdu {

struct ReloadRecord {
  char tag[8];
  std::int32_t x, y, height;
  std::int32_t versionCounter;
  std::uint8_t execPending, activationUnsent, unused[2];
  char coRoute[10];
  char flightNumber[20];
  char planFileName[300];
  std::uint8_t padding[2];
  common::FlightPlanRecord plan;
};
static_assert(std::is_trivially_copyable_v<ReloadRecord> && offsetof(ReloadRecord, plan) == 360 &&
              sizeof(ReloadRecord) == 360 + sizeof(common::FlightPlanRecord));

inline constexpr char kReloadTag[8] = "QELRLD1";

// A zeroed record with its tag.
ReloadRecord NewReloadRecord();

// The file's bytes as a record: false when they are not one record with the tag, a window
// height of 1..`maxSide`, 0..30 legs each the hub would fly (on the globe, constraints within
// the shared bounds). Every text of the record comes out ended within its field.
bool ParseReloadRecord(std::string_view bytes, int maxSide, ReloadRecord& out);

}  // namespace cdu
