// Any sequence of entries and key presses on the plan pages: every edit stays inside the
// 30 slots and the fields it writes, and the plan stays numbered slot by slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cdu/plan.h"
#include "cdu/plan_keys.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"

namespace {

// The record goes in at index `count`, ahead of any records past the counted ones. The blank
// record left by MakeDatabase's resize therefore stays after the counted records. `count` must not
// exceed the table's size.
template <typename Record>
void Add(std::vector<Record>& table, int& count, const char* ident, double lat, double lon) {
  Record r{};
  r.Head.Latitude = lat;
  r.Head.Longitude = lon;
  // `r` is zeroed and at most size-1 bytes are copied, so a long name such as "ABCDEFGHIJKL" is
  // cut if needed but stays terminated.
  std::strncpy(r.Head.Ident, ident, sizeof r.Head.Ident - 1);
  table.insert(table.begin() + count, r);
  ++count;
}

// Short identifiers, so random texts find points, several of them shared.
void MakeDatabase() {
  common::NavDatabase db;
  // Each table starts with one blank record that the Add calls push to the end, outside the count.
  db.Airports.resize(1);
  db.NavAids.resize(1);
  db.Waypoints.resize(1);
  const char* names[] = {"A", "B", "C", "AB", "ABCDEFGHIJKL"};
  // The waypoint names rotate, so a text matches in several tables. "A" is one airport, one navaid
  // (at i = 4) and six waypoints (i = 0 with k = 0 and 5, then one k for each of i = 1 to 4):
  // eight matches for one text.
  for (int i = 0; i < 5; ++i) {
    Add(db.Airports, db.AirportCount, names[i], 10.0 + i, 20.0 - i);
    Add(db.NavAids, db.NavAidCount, names[(i + 1) % 5], -10.0 + i, 170.0 + i);
    for (int k = 0; k < 6; ++k) Add(db.Waypoints, db.WaypointCount, names[(i + k) % 5], 80.0 - k, -179.0 + k);
  }
  common::NavData = db;
  cdu::PrivateWayPoints& p = cdu::ThePrivateWayPoints();
  // "B" also exists in the database, so a private point competes with the database matches.
  // "PRIVATE" exists only here.
  p.count = 2;
  std::strcpy(p.points[0].Ident, "B");
  std::strcpy(p.points[1].Ident, "PRIVATE");
}

// abort rather than assert, so the checks still run in builds with NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  // The log, lock and database are set up once for the process. The unit itself is reset for every
  // input.
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    common::InitDB();
    cdu::RegisterCduLock();
    MakeDatabase();
    return true;
  }();
  (void)ready;
  cdu::Unit& u = cdu::TheUnit();
  u = cdu::Unit{};
  cdu::ResetFlightPlan(true);
  // The paging state persists between steps and is fed back into the key and paging calls, as the
  // pages would keep it.
  int choicePage = 1, reviewPage = 0;

  // Each step: an operation byte, an argument byte, a text length byte, the text.
  size_t i = 0;
  while (i + 3 <= size) {
    // `arg` is a signed byte from -128 to 127, so keys get negative indexes too. For example, -9
    // gives -9 % 8 = -1 and -9 / 8 = -1.
    const int op = data[i] % 16, arg = static_cast<int8_t>(data[i + 1]);
    // The text is at most 29 bytes and is cut to what remains. For example, a length byte of 45
    // gives 15, or 10 if only 10 bytes follow.
    const size_t length = std::min<size_t>(data[i + 2] % 30, size - i - 3);
    u.Scratchpad.assign(reinterpret_cast<const char*>(data + i + 3), length);
    i += 3 + length;
    switch (op) {
      case 0:
        cdu::ProcessOrigin();
        break;
      case 1:
        cdu::ProcessDestination();
        break;
      case 2:
        cdu::LegsLineKey(arg % 8, arg / 8);
        break;
      case 3:
        cdu::DirectLineKey(arg % 16, arg / 16);
        break;
      case 4:
        cdu::SelectWayPointKey(arg % 8, choicePage);
        break;
      case 5:
        choicePage = cdu::SelectWayPointPaging(choicePage, arg & 1);
        break;
      case 6:
        cdu::ActivateKey();
        break;
      case 7:
        cdu::ExecKey();
        break;
      case 8:
        cdu::ClearFlightPlan();
        break;
      case 9:
        cdu::EnterCoRoute();
        break;
      case 10:
        cdu::EnterFlightNumber();
        break;
      case 11:
        cdu::ReviewLineKey(arg % 14, reviewPage);
        break;
      case 12:
        reviewPage = cdu::ReviewPaging(reviewPage, arg & 1);
        break;
      case 13:
        // An empty point at a raw position, which may be negative or past the plan's end.
        cdu::AddWayPoint(arg, cdu::NavPoint{});
        break;
      case 14:
        cdu::DeleteWayPoint(arg);
        break;
      default:
        cdu::FindAllNavPoints(u.Scratchpad);
        break;
    }
    // The checks run after every step, so the first step that breaks a rule aborts the run.
    const int count = u.plan.Header.LegCount;
    Check(count >= 0 && count <= common::MAX_LEGS);
    Check(u.matchCount >= 0 && u.matchCount <= cdu::kMaxMatches);
    Check(std::memchr(u.CoRoute, 0, cdu::kCoRouteChars + 1) != nullptr);
    Check(std::memchr(u.FlightNumber, 0, sizeof u.FlightNumber) != nullptr);
    for (int k = 0; k < count; ++k) {
      // After any insert or delete, the slots must stay numbered 0 to count-1 in order.
      Check(u.plan.Legs[k].LegNumber == k);
      Check(std::memchr(u.plan.Legs[k].Ident, 0, sizeof u.plan.Legs[k].Ident) != nullptr);
    }
  }
  return 0;
}
