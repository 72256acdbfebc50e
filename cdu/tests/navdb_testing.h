// A navigation database built by hand for the unit's tests: one record appended to a table,
// with the room after it that the reader's end marker takes.
#pragma once

#include <cstdio>
#include <vector>

namespace cdu::testing {

template <typename Record>
void AddRecord(std::vector<Record>& table, int& count, const char* ident, double lat, double lon) {
  table.resize(static_cast<size_t>(count) + 2);
  auto& head = table[static_cast<size_t>(count)].Head;
  std::snprintf(head.Ident, sizeof head.Ident, "%s", ident);
  head.Latitude = lat;
  head.Longitude = lon;
  ++count;
}

}  // namespace cdu::testing
