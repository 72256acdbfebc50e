// NAV DATA: looking up a waypoint, navaid or airport by its ident (its position, an
// airport's runways and communication frequencies), every point that bears one ident, and
// the FLIGHT PLANS list of saved plan files that it opens. Its state lives in PageState.
#pragma once

#include <cstdint>

#include "cdu/grid.h"
#include "cdu/pages.h"

namespace cdu {

// NAV DATA's sub-pages (NavDataSubPage).
enum NavDataSubPageId : std::int32_t {
  kNavDataIndex = 1,
  kNavDataAirport = 2,
  kNavDataRunways = 3,
  kNavDataComs = 4,
  kNavDataNavAid = 5,
  kNavDataWayPoint = 6,
  kNavDataNavPoints = 7,
};

// Rows on a list page.
inline constexpr int kNavDataRows = 5;

// The sub-page of NavDataSubPage; a value outside 1 to 7 draws the index.
PageGrid DisplayNavData(PageState& s);
PageGrid DisplayNavDataIndex(PageState& s);
PageGrid DisplayAirportData(PageState& s);
PageGrid DisplayRunways(PageState& s);
PageGrid DisplayComs(PageState& s);
PageGrid DisplayNavAidData(PageState& s);
PageGrid DisplayWayPointData(PageState& s);
PageGrid DisplayNavPoints(PageState& s);

// Line keys 1 to 12 on NAV DATA.
void ProcessNavDataKey(PageState& s, int key);
// PREV (next false) and NEXT on NAV DATA: they turn the RUNWAYS and COMS lists, wrapping.
void CycleNavDataPage(PageState& s, bool next);

// The FLIGHT PLANS list: the names ListFiles found, five to a page.
PageGrid DisplayFlightPlans(PageState& s);
void CycleFlightPlansPage(PageState& s, bool next);
// Keys 1 to 5 pick a row for DeletePlanFile; key 6 opens INIT/REF INDEX.
void ProcessFlightPlansKey(PageState& s, int key);

// Page counts.
int NavDataListPages(int entries);  // RUNWAYS and COMS: entries / 5 + 1
int FlightPlansPages(int files);    // (files - 1) / 5 + 1

}  // namespace cdu
