// The unit's pages: what each shows, built as a PageGrid from the plan and the catalogue,
// and what their line keys, the function keys and PREV/NEXT do. The window keeps one
// PageState; every key goes through here and every frame draws DrawPage's grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cdu/grid.h"

namespace cdu {

struct PageState {
  std::int32_t PageId = kPageNone;
  int legsPage = 0;    // LEGS page, from 0
  int rtePage = 0;     // RTE (0) and the DIRECT pages (1 on) share this counter
  int choicePage = 1;  // SELECT WAYPOINT page, from 1
  int reviewPage = 0;  // FP REVIEW select page, from 0
  int radiosLeg = -1;  // the leg the RADIOS page shows
  int NavDataSubPage = 0;
  int ProgressSubPage = 0;
  // FSX FLIGHT PLANS page (17): the list page, from 0, and the count the options page set.
  int SimPlansPage = 0;
  int SimPlansPageCount = 1;
  // NAV DATA and FLIGHT PLANS (page_navdata.h): where key 6 of a found point goes, the
  // idents shown (9 characters), the position shown, and the list pages from 0.
  std::int32_t NavDataReturnSubPage = 1;
  char WayPointDataIdent[10] = {};
  char NavAidDataIdent[10] = {};
  char AirportDataIdent[10] = {};
  char SearchIdent[10] = {};
  double DataLatitude = 0, DataLongitude = 0;
  std::int32_t RunwayPage = 0, ComsPage = 0, FlightPlansPage = 0;
  // FIX page: the waypoint being entered; a position of 200 was not entered.
  char FixIdent[10] = {};
  double FixLatitude = 200;
  double FixLongitude = 200;
};

// Page counts.
int LegsPages(int legCount);
int RtePages(int legCount);  // the RTE page and the DIRECT pages together
int ChoicePages(int matches);
int ReviewPages(int legCount);

// The current page; a page counter left beyond its page count (the plan shrank) is brought
// back to the last page. The FP REVIEW page of a plan not activated sets the MessageLine.
PageGrid DrawPage(PageState& s);

// Line keys 1 to 12 (1-6 left from the top, 7-12 right).
void PageKey(PageState& s, int key);
// Function keys by number: 1 INIT/REF, 2 RTE, 6 MENU, 7 LEGS, 10 PROGRESS, 12 FIX,
// 13 PREV PAGE, 14 NEXT PAGE, 15 EXEC; the others answer "INOP".
void FunctionKey(PageState& s, int key);

// The EXEC lamp: lit while an ACTIVATE waits for EXEC.
bool ExecLampLit();

// ---- each field in its column, as the unit's font steps its glyphs (fractions of the width)
inline constexpr float kColumnGap = 0.005f;
// How far `text` drawn at `height` reaches from its anchor x (its start when `left`, else its
// end) to the outer edge of its other end.
float TextReach(std::string_view text, float height, bool left);
// `height`, or the smaller one at which `text` reaches no further than `room` from its anchor.
float HeightWithin(std::string_view text, float height, float room, bool left);

// A row of a list of points (SELECT WAYPOINT, NAV POINTS): `text` (the ident and its kind)
// from the left, the latitude and the longitude right-aligned in columns of their own.
inline constexpr float kPointLatitudeX = 0.65f;
inline constexpr float kPointLongitudeX = kRightDataX;
void PointRow(PageGrid& g, int row, const std::string& text, double latitude, double longitude);

inline constexpr int kKeyPrevPage = 13;
inline constexpr int kKeyNextPage = 14;
inline constexpr int kKeyExec = 15;

}  // namespace cdu
