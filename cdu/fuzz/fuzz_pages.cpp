// Any sequence of keys, entries and page counters on the unit's pages, with any active leg
// from the network: every page draws and every key runs inside the plan's slots and the
// match list.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdu/page_options.h"
#include "cdu/pages.h"
#include "cdu/plan.h"
#include "cdu/runways.h"
#include "common/catalogue.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"

namespace {

template <typename Record>
void Add(std::vector<Record>& table, int& count, const char* ident, double lat, double lon) {
  Record r{};
  r.Head.Latitude = lat;
  r.Head.Longitude = lon;
  std::strncpy(r.Head.Ident, ident, sizeof r.Head.Ident - 1);
  table.insert(table.begin() + count, r);
  ++count;
}

// Short identifiers, so random texts find points, several of them shared.
void MakeDatabase() {
  common::NavDatabase db;
  const char* names[] = {"A", "B", "C", "AB", "ABCDEFGHIJKL"};
  for (int i = 0; i < 5; ++i) {
    Add(db.Airports, db.AirportCount, names[i], 10.0 + i, 20.0 - i);
    Add(db.NavAids, db.NavAidCount, names[(i + 1) % 5], -10.0 + i, 170.0 + i);
    for (int k = 0; k < 6; ++k) Add(db.Waypoints, db.WaypointCount, names[(i + k) % 5], 80.0 - k, -179.0 + k);
  }
  // NAV DATA's navaid types (VOR, UNDEF, VORTAC, ILS, ILS), on the airports' places so that
  // the localizers find theirs.
  for (int i = 0; i < 5; ++i) {
    common::NavAidRecord& r = db.NavAids[static_cast<size_t>(i)];
    r.Kind = static_cast<uint32_t>(3 + 2 * i);
    r.Frequency = 11070;
    r.Head.Latitude = 10.0 + (i + 1) % 5;
    r.Head.Longitude = 20.0 - (i + 1) % 5;
  }
  common::NavData = db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    common::InitDB();
    cdu::RegisterCduLock();
    MakeDatabase();
    cdu::SetExitHook([] {});  // the options page's EXIT> must not end the fuzzer
    return true;
  }();
  (void)ready;
  cdu::TheUnit() = cdu::Unit{};
  cdu::ResetFlightPlan(true);
  cdu::PageState s;
  // The runway file the NAV DATA pages read: the input's first bytes, as far as they go.
  cdu::SetRunwayData(std::vector<uint8_t>(data, data + std::min<size_t>(size, 96)));

  // Each step: an operation byte, an argument byte, a text length byte, the text.
  size_t i = 0;
  while (i + 3 <= size) {
    const int op = data[i] % 6, arg = static_cast<int8_t>(data[i + 1]);
    const size_t length = std::min<size_t>(data[i + 2] % 30, size - i - 3);
    cdu::TheUnit().Scratchpad.assign(reinterpret_cast<const char*>(data + i + 3), length);
    i += 3 + length;
    switch (op) {
      case 0:
        cdu::PageKey(s, arg % 14);
        break;
      case 1:
        cdu::FunctionKey(s, arg % 17);
        break;
      case 2:
        s.PageId = arg % 20;
        break;
      case 3:
        s.legsPage = s.rtePage = s.choicePage = s.reviewPage = arg;
        s.NavDataSubPage = s.NavDataReturnSubPage = arg % 9;
        s.RunwayPage = s.ComsPage = s.FlightPlansPage = arg;
        break;
      case 4:
        common::SetCRi(common::VarActiveLeg, arg);
        break;
      default:
        cdu::TheUnit().SelectedReviewLeg = arg;
        break;
    }
    cdu::Layout(cdu::DrawPage(s));
  }
  return 0;
}
