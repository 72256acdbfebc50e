// What the three lists share: linking and unlinking over any record table, and the
// failure paths that differ per list. Private to the proximity lists.
#pragma once

#include <cstddef>
#include <vector>

#include "navigation/proximity.h"

namespace navigation::detail {

enum class ListKind { NavAid, WayPoint, Airport };

int IdentLength(const common::NavRecordHead& h);
void Restart();

void LogAlreadyLinked(ListKind kind, const common::NavRecordHead& h);
// Navaids and waypoints once per run; airports at most once a kAirportMaxLinkedInterval.
void LogMaxLinked(ListKind kind, ProximityList& list);
[[noreturn]] void EmptyListUnlink(ListKind kind);
[[noreturn]] void PreviousMissing(ListKind kind, const common::NavRecordHead& h);
void NotLinkedUnlink(ListKind kind, ProximityList& list, const common::NavRecordHead& h);
void LockFailed(ListKind kind);

// The record's index in its table; a record from elsewhere has none.
template <class Record>
std::uint32_t IndexIn(const std::vector<Record>& records, const Record& r) {
  const Record* base = records.data();
  if (records.empty() || &r < base || &r >= base + records.size()) return kNoLink;
  return static_cast<std::uint32_t>(&r - base);
}

template <class Record>
void Link(ListKind kind, ProximityList& list, std::vector<Record>& records, Record& r) {
  const std::uint32_t index = IndexIn(records, r);
  if (index == kNoLink) return;
  if (r.Head.InList) {
    LogAlreadyLinked(kind, r.Head);
    return;
  }
  if (list.linked >= kMaxLinked) {
    LogMaxLinked(kind, list);
    return;
  }
  if (++list.linked > list.highWater) list.highWater = list.linked;
  r.Head.InList = 1;
  SetNext(r.Head, list.head);
  SetPrevious(r.Head, kNoLink);
  if (list.head != kNoLink) SetPrevious(records[list.head].Head, index);
  list.head = index;
}

template <class Record>
void Unlink(ListKind kind, ProximityList& list, std::vector<Record>& records, Record& r) {
  const std::uint32_t index = IndexIn(records, r);
  if (index == kNoLink) return;
  if (list.head == kNoLink) EmptyListUnlink(kind);
  if (!r.Head.InList) {
    NotLinkedUnlink(kind, list, r.Head);
    return;
  }
  const std::uint32_t next = NextOf(r.Head);
  const bool hasNext = next < records.size();
  if (index == list.head) {
    list.head = hasNext ? next : kNoLink;
    // The new head has no previous, so a later walk backwards stops there.
    if (hasNext) SetPrevious(records[next].Head, kNoLink);
  } else {
    const std::uint32_t previous = PreviousOf(r.Head);
    if (previous >= records.size()) PreviousMissing(kind, r.Head);
    SetNext(records[previous].Head, hasNext ? next : kNoLink);
    if (hasNext) SetPrevious(records[next].Head, previous);
  }
  SetNext(r.Head, kNoLink);
  SetPrevious(r.Head, kNoLink);
  --list.linked;
  r.Head.InList = 0;
}

}  // namespace navigation::detail
