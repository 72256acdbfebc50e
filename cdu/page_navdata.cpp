// NAV DATA and the FLIGHT PLANS list.
//
// The list counters, the match count, the plan-file count and the runway file's counts all
// decide which entry a row reads; each is held inside its list here, so a counter left from
// a longer list (a deleted file, another airport) or a damaged runway file never reads past
// the end. Idents are cut to the 9 characters the sub-pages hold.
#include "cdu/page_navdata.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "cdu/runways.h"
#include "common/navdata.h"
#include "common/navmath.h"

namespace cdu {

namespace {

// A localizer belongs to the nearest airport within this distance.
constexpr double kLocalizerAirportNm = 10.0;

// Copies the field up to its first NUL, or all N characters when none is present, so an ident
// filling all ten bytes still reads as at most ten characters.
template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

std::string Counter(int page, int pages) { return std::to_string(page) + "/" + std::to_string(pages); }

void Set(std::array<Cell, kLinePairs>& line, int n, std::string text) {
  line[static_cast<std::size_t>(n - 1)] = Cell{std::move(text), kTextWhite};
}

void Title(PageGrid& g, std::string text, float x) {
  g.title = std::move(text);
  g.titleX = x;
}

// The x position is taken from the length before the text is moved into the grid, because a
// moved-from string's size cannot be relied on.
void CentredTitle(PageGrid& g, std::string text) {
  const float x = CentredTitleX(text.size());
  Title(g, std::move(text), x);
}

// A page index held inside 0 .. pages - 1.
int PageWithin(int page, int pages) { return std::clamp(page, 0, std::max(0, pages - 1)); }

// PREV and NEXT through pages 0 .. pages - 1, wrapping.
int Wrap(int page, int pages, bool next) {
  // pages of 0 still gives a last index of 0, which keeps clamp's bounds in order; a stale page is
  // clamped before stepping, so with 3 pages NEXT from 2 gives 0 and PREV from 0 gives 2.
  const int last = std::max(0, pages - 1);
  page = std::clamp(page, 0, last);
  if (next) return page >= last ? 0 : page + 1;
  return page <= 0 ? last : page - 1;
}

std::string Format(const char* format, double value) {
  char buf[64];
  // Output longer than 63 characters is cut off by snprintf.
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// Frequencies in hundredths of a MHz as the pages show them.
std::string Megahertz(const char* format, std::int64_t hundredths, double nudge) {
  // The nudge is added before dividing so the printed value sits just above the stored hundredths,
  // never just below; 10835 with a nudge of 0.001 prints as 108.35 with "%6.2f".
  return Format(format, (static_cast<double>(hundredths) + nudge) / 100.0);
}

void Position(PageGrid& g, const PageState& s, bool right) {
  auto& labels = right ? g.rightLabel : g.leftLabel;
  auto& data = right ? g.rightData : g.leftData;
  Set(labels, 2, "LAT");
  Set(data, 2, LatitudeText(s.DataLatitude));
  Set(labels, 3, "LONG");
  Set(data, 3, LongitudeText(s.DataLongitude));
}

// ---- looking points up from the index

struct IndexLookup {
  int key;
  // Searches the database for the ident and gives its position when found.
  std::optional<NavPoint> (*find)(std::string_view);
  // The PageState field that holds the ident; the chosen sub-page later draws its title from it.
  char (PageState::*ident)[10];
  std::int32_t opens;
};
// Left keys 1 to 3 on the index; IndexKey checks this table before its own switch.
constexpr IndexLookup kIndexLookups[] = {
    {1, FindWaypoint, &PageState::WayPointDataIdent, kNavDataWayPoint},
    {2, FindNavAid, &PageState::NavAidDataIdent, kNavDataNavAid},
    {3, FindAirport, &PageState::AirportDataIdent, kNavDataAirport},
};

// The scratchpad is copied into the ident field first and the search uses that copy, so the search
// and the sub-page see the same cut text; when nothing is found, the ident stays stored and the
// scratchpad is kept.
void Lookup(PageState& s, const IndexLookup& l) {
  Unit& u = TheUnit();
  if (u.Scratchpad.empty()) return;
  // Binds a reference to the member that the table entry's pointer-to-member selects.
  char(&ident)[10] = s.*l.ident;
  CopyBounded(ident, u.Scratchpad);
  const std::optional<NavPoint> found = l.find(TextOf(ident));
  if (!found) {
    u.MessageLine = "NOT FOUND";
    return;
  }
  s.DataLatitude = found->latitude;
  s.DataLongitude = found->longitude;
  // RETURN from the opened sub-page comes back to the index.
  s.NavDataReturnSubPage = kNavDataIndex;
  u.Scratchpad.clear();
  s.NavDataSubPage = l.opens;
}

void ListPlanFiles(PageState& s) {
  // ListFiles fills the plan-file list that DisplayFlightPlans reads; the page counter is reset so
  // the list opens on 1.
  ListFiles(std::string(kPlanFolder) + "/*.fpf");
  s.FlightPlansPage = 0;
  s.PageId = kPageFlightPlans;
}

void IndexKey(PageState& s, int key) {
  for (const IndexLookup& l : kIndexLookups) {
    if (l.key == key) return Lookup(s, l);
  }
  Unit& u = TheUnit();
  switch (key) {
    // Key 6 is "<INDEX" on the left, opening INIT/REF.
    case 6:
      s.PageId = kPageInitRef;
      break;
    case 8:
      if (u.Scratchpad.empty()) break;
      if (FindAllNavPoints(u.Scratchpad) > 0) {
        s.NavDataSubPage = kNavDataNavPoints;
      } else {
        u.MessageLine = "NOT FOUND";
      }
      break;
    case 9:
      ListPlanFiles(s);
      break;
    default:
      break;
  }
}

// ---- NAV POINTS

int MatchCount() { return std::clamp(TheUnit().matchCount, 0, kMaxMatches); }

// A chosen entry opens its sub-page with its ident; a private waypoint's is the searched text.
struct Choice {
  // Compared with the match's MatchKind.
  std::int32_t kind;
  char (PageState::*ident)[10];
  std::int32_t opens;
};
// The private entry opens the same waypoint sub-page as a database waypoint, but it is given the
// searched text as its ident.
constexpr Choice kChoices[] = {
    {kMatchAirport, &PageState::AirportDataIdent, kNavDataAirport},
    {kMatchNavAid, &PageState::NavAidDataIdent, kNavDataNavAid},
    {kMatchWaypoint, &PageState::WayPointDataIdent, kNavDataWayPoint},
    {kMatchPrivate, &PageState::WayPointDataIdent, kNavDataWayPoint},
};

// Picks one of the drawn rows: the chosen match's ident and position go to the sub-page that suits
// its kind.
void NavPointsKey(PageState& s, int key) {
  if (key == 6) {
    s.NavDataSubPage = kNavDataIndex;
    return;
  }
  // Only drawn rows count: with 3 matches, key 4 does nothing, and a key past 5 never reaches a
  // match on a later page.
  if (key < 1 || key > kNavDataRows || key > MatchCount()) return;
  const MatchEntry& m = TheUnit().MatchList[static_cast<std::size_t>(key - 1)];
  // The first entry whose kind matches is used; a kind found in no entry leaves the page as it is.
  for (const Choice& c : kChoices) {
    if (c.kind != m.MatchKind) continue;
    // SearchIdent is the scratchpad text that DisplayNavPoints stored when it drew the matches.
    const std::string ident = c.kind == kMatchPrivate ? TextOf(s.SearchIdent) : TextOf(m.Ident);
    CopyBounded(s.*c.ident, ident);
    s.DataLatitude = m.Latitude;
    s.DataLongitude = m.Longitude;
    // RETURN from the opened page leads back to NAV POINTS, not to the index (see
    // ProcessNavDataKey).
    s.NavDataReturnSubPage = kNavDataNavPoints;
    s.NavDataSubPage = c.opens;
    return;
  }
}

// ---- the airport's lists

struct AirportList {
  // A printf format taking the airport ident as its only %s.
  const char* titleFormat;
  int (*count)(std::string_view);
  // The PageState counter for this list, kept inside the list by DisplayAirportList and Wrap.
  std::int32_t PageState::*page;
  void (*row)(PageGrid&, std::string_view, int index, int row);
};

void RunwayRow(PageGrid& g, std::string_view airport, int index, int row) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "RWY %s", GetRunwayName(airport, index).c_str());
  Set(g.leftLabel, row, buf);
  const std::int32_t length = GetRunwayLength(airport, index);
  // The metre figure is truncated: 10000 FT shows 3048 M.
  std::snprintf(buf, sizeof buf, "%d FT  %d M", length, static_cast<int>(length * 0.3048));
  Set(g.leftData, row, buf);
  const std::int32_t ils = GetRunwayIlsFrequency(airport, index);
  // ils is in hundredths of a MHz; any value of 10000 or more, such as 10990, shows as "ILS
  // 109.900", while 9999 or less, including 0, leaves the cell empty.
  if ((ils + 0.0001) / 100 > 100) Set(g.rightData, row, Megahertz("ILS %7.3f", ils, 0.0001));
}

const char* ComWord(std::int32_t kind) {
  static constexpr const char* kWords[] = {"ATC", "UNICOM", "CLEARANCE", "GROUND", "TOWER", "APPROACH", "DEPARTURE"};
  // Kinds 1 to 7 name the service, so 5 gives TOWER; 0, negative or larger kinds read UNDEF.
  if (kind < 1 || kind > static_cast<std::int32_t>(std::size(kWords))) return "UNDEF";
  return kWords[kind - 1];
}

void ComRow(PageGrid& g, std::string_view airport, int index, int row) {
  Set(g.leftData, row, ComWord(GetComKind(airport, index)));
  Set(g.rightData, row, Megahertz("%7.3f", GetComFrequency(airport, index), 0.0001));
}

constexpr AirportList kRunwayList = {"%s RUNWAYS", RunwayCount, &PageState::RunwayPage, RunwayRow};
constexpr AirportList kComList = {"%s COMS", ComCount, &PageState::ComsPage, ComRow};

PageGrid DisplayAirportList(PageState& s, const AirportList& list) {
  PageGrid g;
  const std::string airport = TextOf(s.AirportDataIdent);
  char title[64];
  std::snprintf(title, sizeof title, list.titleFormat, airport.c_str());
  CentredTitle(g, title);
  FindAirportRunways(airport);
  // An airport that cannot be found shows only the title: no counter, no rows and no RETURN label,
  // though key 6 still goes back.
  if (!FindNavPoint(airport)) return g;
  const int count = list.count(airport);
  // pages is count / 5 + 1, so 5 entries give 2 pages, the second of them empty.
  const int pages = NavDataListPages(count);
  std::int32_t& page = s.*list.page;
  // A page left over from another airport is pulled into range, so page 3 becomes 1 when there are
  // only 2 pages.
  page = PageWithin(page, pages);
  g.counter = Counter(page + 1, pages);
  for (int row = 1; row <= kNavDataRows; ++row) {
    // The arithmetic is done in long long so a large page cannot overflow; page 1, row 2 reads
    // entry 6.
    const long long entry = static_cast<long long>(kNavDataRows) * page + row - 1;
    if (entry >= count) break;
    list.row(g, airport, static_cast<int>(entry), row);
  }
  Set(g.leftData, 6, "<RETURN");
  return g;
}

// ---- NAVAID

struct NavAidType {
  // Compared with the record's Kind; codes 9, 10 and 11 are all shown as ILS.
  std::uint32_t code;
  const char* word;
  // Whether a FREQ value is printed.
  bool frequency;
  // Whether the AIRPORT and RUNWAY lines are added.
  bool localizer;
};
constexpr NavAidType kNavAidTypes[] = {
    {4, "NDB", false, false}, {3, "VOR", true, false}, {6, "TACAN", true, false}, {7, "VORTAC", true, false},
    {9, "ILS", true, true},   {10, "ILS", true, true}, {11, "ILS", true, true},
};
// Used for any Kind not in the table: no frequency and no airport lines.
constexpr NavAidType kUndefinedNavAid = {0, "UNDEF", false, false};

// The database gives a localizer no airport of its own: it is the nearest airport within
// kLocalizerAirportNm, and its runway the one whose ILS in the runway file has the
// localizer's frequency.
std::string LocalizerAirport(const common::NavAidRecord& loc) {
  const common::NavDatabase& db = common::NavData;
  // The count in use is capped by the array size so a bad count never indexes past it.
  const int n = std::min<int>(db.AirportCount, static_cast<int>(db.Airports.size()));
  std::string best;
  double bestDistance = kLocalizerAirportNm;
  for (int i = 0; i < n; ++i) {
    const common::NavRecordHead& a = db.Airports[static_cast<std::size_t>(i)].Head;
    const double d = common::CalcDistance(loc.Head.Latitude, loc.Head.Longitude, a.Latitude, a.Longitude);
    // Because the test is <=, a later airport at the same distance replaces an earlier one; when
    // no airport lies within 10 NM the result stays empty.
    if (d <= bestDistance) {
      bestDistance = d;
      best.assign(a.Ident, strnlen(a.Ident, sizeof a.Ident));
    }
  }
  return best;
}

const common::NavAidRecord* NavAidRecordOf(const NavPoint& p) {
  const common::NavDatabase& db = common::NavData;
  const int n = std::min<int>(db.NavAidCount, static_cast<int>(db.NavAids.size()));
  // Returns null for any index outside both the count and the array.
  if (p.index < 0 || p.index >= n) return nullptr;
  return &db.NavAids[static_cast<std::size_t>(p.index)];
}

}  // namespace

// Negative counts read as 0: 0 and 4 entries give 1 page, 5 give 2, 12 give 3.
int NavDataListPages(int entries) { return std::max(entries, 0) / kNavDataRows + 1; }
// Integer division truncates toward zero, so 0 files give (-1) / 5 + 1 = 1 page, 5 give 1, and 6
// give 2.
int FlightPlansPages(int files) { return (std::max(files, 0) - 1) / kNavDataRows + 1; }

PageGrid DisplayNavDataIndex(PageState&) {
  PageGrid g;
  Title(g, "NAV DATA", 0.428f);
  g.counter = "1/1";
  Set(g.leftData, 1, "<WPT ID");
  Set(g.leftData, 2, "<NAVAID ID");
  Set(g.leftData, 3, "<AIRPORT ID");
  Set(g.leftData, 6, "<INDEX");
  Set(g.rightData, 2, "NAV POINT>");
  Set(g.rightData, 3, "FLT PLANS>");
  return g;
}

PageGrid DisplayAirportData(PageState& s) {
  PageGrid g;
  Title(g, "AIRPORT DATA", 0.392f);
  g.counter = "1/1";
  Set(g.leftLabel, 1, "ICAO");
  Set(g.leftData, 1, TextOf(s.AirportDataIdent));
  Position(g, s, false);
  // Keys 4 and 5 open the runway and COM lists.
  Set(g.leftData, 4, "<RWYS");
  Set(g.leftData, 5, "<COMS");
  Set(g.leftData, 6, "<RETURN");
  return g;
}

PageGrid DisplayRunways(PageState& s) { return DisplayAirportList(s, kRunwayList); }
PageGrid DisplayComs(PageState& s) { return DisplayAirportList(s, kComList); }

PageGrid DisplayNavAidData(PageState& s) {
  PageGrid g;
  const std::string ident = TextOf(s.NavAidDataIdent);
  CentredTitle(g, "NAVAID " + ident);
  Position(g, s, false);
  Set(g.leftData, 6, "<RETURN");
  // The navaid is looked up again by its ident to reach its record; the position shown was already
  // stored when the navaid was chosen.
  const std::optional<NavPoint> found = FindNavAid(ident);
  const common::NavAidRecord* r = found ? NavAidRecordOf(*found) : nullptr;
  // An ident with no record shows only the title, the position and RETURN.
  if (!r) return g;
  const NavAidType* type = &kUndefinedNavAid;
  for (const NavAidType& t : kNavAidTypes) {
    if (t.code == r->Kind) type = &t;
  }
  Set(g.rightLabel, 2, "TYPE");
  Set(g.rightData, 2, type->word);
  Set(g.rightLabel, 3, "FREQ");
  if (type->frequency) Set(g.rightData, 3, Megahertz("%6.2f", r->Frequency, 0.001));
  if (type->localizer) {
    const std::string airport = LocalizerAirport(*r);
    Set(g.rightLabel, 4, "AIRPORT");
    Set(g.rightData, 4, airport);
    Set(g.rightLabel, 5, "RUNWAY");
    // The airport may be empty when no airport lies close enough; the runway is found by the
    // localizer's frequency in hundredths.
    Set(g.rightData, 5, FindIlsRunwayName(airport, static_cast<std::int32_t>(r->Frequency)));
  }
  return g;
}

PageGrid DisplayWayPointData(PageState& s) {
  PageGrid g;
  const std::string ident = TextOf(s.WayPointDataIdent);
  CentredTitle(g, "WAYPOINT " + ident);
  Set(g.leftData, 6, "<RETURN");
  // A database waypoint keeps the position stored when it was chosen; otherwise the private
  // waypoints are searched for the ident and, when found, supply the position.
  bool found = FindWaypoint(ident).has_value();
  if (!found) {
    const int i = FindPrivateWayPointIndex(ident);
    // The index is checked against the table size before the table is read.
    if (i >= 0 && i < kMaxPrivateWayPoints) {
      const PrivateWayPoint& p = ThePrivateWayPoints().points[static_cast<std::size_t>(i)];
      s.DataLatitude = p.Latitude;
      s.DataLongitude = p.Longitude;
      found = true;
    }
  }
  // The position goes on the right side, and only when one of the two searches found the ident.
  if (found) Position(g, s, true);
  return g;
}

PageGrid DisplayNavPoints(PageState& s) {
  Unit& u = TheUnit();
  PageGrid g;
  Title(g, "NAV POINTS", 0.41f);
  const int count = MatchCount();
  // The counter shows page 1 of (count - 1) / 5 + 1, so 0 matches read 1/1 and 7 read 1/2; only
  // the first five matches are drawn.
  g.counter = Counter(1, (count - 1) / kNavDataRows + 1);
  if (count == 0) u.MessageLine = "NOT FOUND";
  for (int i = 0; i < count && i < kNavDataRows; ++i) {
    const int row = i + 1;
    const MatchEntry& m = u.MatchList[static_cast<std::size_t>(i)];
    PointRow(g, row, u.Scratchpad + "  " + MatchKindWord(m.MatchKind, "UNK"), m.Latitude, m.Longitude);
    // Runs only when there is at least one match; NavPointsKey uses SearchIdent as the ident of a
    // private match.
    CopyBounded(s.SearchIdent, u.Scratchpad);
  }
  Set(g.leftData, 6, "<RETURN");
  return g;
}

PageGrid DisplayNavData(PageState& s) {
  switch (s.NavDataSubPage) {
    case kNavDataAirport:
      return DisplayAirportData(s);
    case kNavDataRunways:
      return DisplayRunways(s);
    case kNavDataComs:
      return DisplayComs(s);
    case kNavDataNavAid:
      return DisplayNavAidData(s);
    case kNavDataWayPoint:
      return DisplayWayPointData(s);
    case kNavDataNavPoints:
      return DisplayNavPoints(s);
    default:
      // Any sub-page value that is not listed falls back to the index and is stored that way.
      s.NavDataSubPage = kNavDataIndex;
      return DisplayNavDataIndex(s);
  }
}

void ProcessNavDataKey(PageState& s, int key) {
  // Only the index and NAV POINTS find points; a found one returns to where it was found.
  const std::int32_t back = s.NavDataReturnSubPage == kNavDataNavPoints ? kNavDataNavPoints : kNavDataIndex;
  switch (s.NavDataSubPage) {
    case kNavDataAirport:
      // Each list opens on its first page.
      if (key == 4) {
        s.RunwayPage = 0;
        s.NavDataSubPage = kNavDataRunways;
      } else if (key == 5) {
        s.ComsPage = 0;
        s.NavDataSubPage = kNavDataComs;
      } else if (key == 6) {
        s.NavDataSubPage = back;
      }
      break;
    case kNavDataRunways:
    case kNavDataComs:
      // The runway and COM lists return to the airport page, not to where the airport was found.
      if (key == 6) s.NavDataSubPage = kNavDataAirport;
      break;
    case kNavDataNavAid:
    case kNavDataWayPoint:
      if (key == 6) s.NavDataSubPage = back;
      break;
    case kNavDataNavPoints:
      NavPointsKey(s, key);
      break;
    default:
      IndexKey(s, key);
      break;
  }
}

void CycleNavDataPage(PageState& s, bool next) {
  const AirportList* list = s.NavDataSubPage == kNavDataRunways ? &kRunwayList
                            : s.NavDataSubPage == kNavDataComs  ? &kComList
                                                                : nullptr;
  // PREV and NEXT do nothing on other sub-pages.
  if (!list) return;
  std::int32_t& page = s.*list->page;
  // The count is taken again from the current airport, so Wrap clamps a stale page before
  // stepping.
  page = Wrap(page, NavDataListPages(list->count(TextOf(s.AirportDataIdent))), next);
}

PageGrid DisplayFlightPlans(PageState& s) {
  const PlanFileList& list = ThePlanFileList();
  // The count is capped at the size of the name table, so a row never reads past the names.
  const int count = std::clamp(list.count, 0, kMaxListedFiles);
  const int pages = FlightPlansPages(count);
  s.FlightPlansPage = PageWithin(s.FlightPlansPage, pages);
  PageGrid g;
  Title(g, "FLIGHT PLANS", 0.392f);
  g.counter = Counter(s.FlightPlansPage + 1, pages);
  for (int row = 1; row <= kNavDataRows; ++row) {
    const int i = kNavDataRows * s.FlightPlansPage + row - 1;
    if (i >= count) break;
    const auto& name = list.names[static_cast<std::size_t>(i)];
    // The name is cut at its first NUL, or at the full array length when there is none.
    Set(g.leftData, row, std::string(name.data(), strnlen(name.data(), name.size())));
  }
  // Key 6 on this page opens INIT/REF (see ProcessFlightPlansKey).
  Set(g.leftData, 6, "<INDEX");
  return g;
}

void CycleFlightPlansPage(PageState& s, bool next) {
  const int count = std::clamp(ThePlanFileList().count, 0, kMaxListedFiles);
  s.FlightPlansPage = Wrap(s.FlightPlansPage, FlightPlansPages(count), next);
}

void ProcessFlightPlansKey(PageState& s, int key) {
  if (key == 6) {
    s.PageId = kPageInitRef;
  } else if (key >= 1 && key <= kNavDataRows) {
    const int pages = FlightPlansPages(std::clamp(ThePlanFileList().count, 0, kMaxListedFiles));
    // The row's file index is 5 × page + key - 1, using a page held within range; page 1, key 3
    // gives index 7.
    DeletePlanFile(kNavDataRows * PageWithin(s.FlightPlansPage, pages) + key - 1);
  }
}

}  // namespace cdu
