// A navigation database built by hand for the unit's tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

namespace cdu::testing {

// One record appended to a table, with the room after it that the reader's end marker takes.
template <typename Record>
void AddRecord(std::vector<Record>& table, int& count, const char* ident, double lat, double lon) {
  table.resize(static_cast<size_t>(count) + 2);
  auto& head = table[static_cast<size_t>(count)].Head;
  std::snprintf(head.Ident, sizeof head.Ident, "%s", ident);
  head.Latitude = lat;
  head.Longitude = lon;
  ++count;
}

// One record put in at slot `count` (the tables the pages' tests fill by hand), returned for
// the fields a test sets besides.
template <typename Record>
Record& Add(std::vector<Record>& table, int& count, const char* ident, double lat, double lon) {
  Record r{};
  r.Head.Latitude = lat;
  r.Head.Longitude = lon;
  std::strncpy(r.Head.Ident, ident, sizeof r.Head.Ident - 1);
  return *table.insert(table.begin() + count++, r);
}

}  // namespace cdu::testing
