// The unit's pages.
//
// The plan's LegCount, the match count and the page counters decide which slots of the
// legs and the match list a page reads; each is held inside its array here, because a plan
// loaded from a file or a counter left from a longer plan must not walk past the end.
#include "cdu/pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cdu/plan.h"
#include "cdu/plan_keys.h"
#include "cdu/planfile.h"
#include "common/catalogue.h"
#include "common/registry.h"
#include "common/resource.h"

namespace cdu {

namespace {

constexpr int kRows = kLegsRowsPerPage;

int LegCountOf(const Unit& u) { return std::clamp(u.plan.Header.LegCount, 0, common::MAX_LEGS); }

std::string IdentOf(const common::FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

std::string Counter(int page, int pages) { return std::to_string(page) + "/" + std::to_string(pages); }

int Within(int value, int first, int last) { return std::clamp(value, first, std::max(first, last)); }

Cell& At(std::array<Cell, kLinePairs>& line, int n) { return line[static_cast<std::size_t>(n - 1)]; }

void Set(std::array<Cell, kLinePairs>& line, int n, std::string text, int colour = kTextWhite) {
  At(line, n) = Cell{std::move(text), colour};
}

void Off(PageGrid& g, std::string text, float x, float y, float height = kDataHeight, bool left = false) {
  g.extra.push_back(DrawCall{std::move(text), x, y, height, left, kTextWhite});
}

void Title(PageGrid& g, std::string text, float x) {
  g.title = std::move(text);
  g.titleX = x;
}

// ---- the index pages

PageGrid Menu() {
  PageGrid g;
  Title(g, "MENU", 0.464f);
  Set(g.leftData, 1, "<FMC");
  Set(g.leftData, 2, "<ACARS");
  Set(g.rightData, 4, "ORVANE>");
  return g;
}

PageGrid InitRefIndex() {
  PageGrid g;
  Title(g, "INIT/REF INDEX", 0.374f);
  Set(g.leftData, 1, "<IDENT");
  Set(g.leftData, 2, "<POS");
  Set(g.leftData, 3, "<PERF");
  Set(g.leftData, 4, "<TAKEOFF");
  Set(g.leftData, 5, "<APPROACH");
  Set(g.rightData, 1, "NAV DATA>");
  return g;
}

PageGrid Ident() {
  PageGrid g;
  Title(g, "IDENT", 0.455f);
  Set(g.leftLabel, 1, "MODEL");
  Set(g.leftData, 1, common::GetCRc(common::VarAircraftType));
  Set(g.leftLabel, 2, "NAV DATA");
  Set(g.leftData, 2, "V34 L818");
  Set(g.leftLabel, 4, "OP PROGRAM");
  Set(g.leftData, 4, "V16.733");
  Off(g, std::string(34, 'e'), 0.185f, LabelY(6), kDataHeight, true);
  Set(g.leftData, 6, "<INDEX");
  Set(g.rightData, 6, "POS INIT>");
  return g;
}

PageGrid PosInit(const Unit& u) {
  PageGrid g;
  Title(g, "POS INIT", 0.428f);
  Set(g.rightLabel, 1, "LAST POS");
  Set(g.rightData, 1,
      LatitudeText(common::GetCRd(common::VarLatitude)) + " " + LongitudeText(common::GetCRd(common::VarLongitude)));
  Set(g.leftLabel, 2, "REF AIRPORT");
  const std::string origin = LegCountOf(u) > 0 ? IdentOf(u.plan.Legs[0]) : std::string();
  Set(g.leftData, 2, origin.empty() ? "eeee" : origin);
  Set(g.leftLabel, 3, "GATE");
  Set(g.leftData, 3, "eeeee");
  Set(g.leftLabel, 5, "GMT");
  Set(g.leftData, 5, TimeOfDayText(common::GetCRi(common::VarSimTimeMinutes)));
  Set(g.leftData, 6, "<INDEX");
  Set(g.rightData, 6, "ROUTE>");
  return g;
}

PageGrid PerfInit() {
  PageGrid g;
  Title(g, "PERF INIT", 0.419f);
  g.counter = "1/1";
  char buf[64];
  Set(g.leftLabel, 1, "GW/CRZ CG");
  Set(g.leftData, 1, "141.3/28.7");
  Set(g.rightLabel, 1, "CRZ ALT");
  Set(g.rightData, 1, "30000");
  Set(g.leftLabel, 2, "FUEL");
  Set(g.leftData, 2, "45.6");
  Set(g.rightLabel, 2, "CRZ WIND");
  std::snprintf(buf, sizeof buf, "%3df/%03d", WholePart(common::GetCRd(common::VarWindDirection)),
                WholePart(common::GetCRd(common::VarWindSpeed)));
  Set(g.rightData, 2, buf);
  Set(g.leftLabel, 3, "ZFW");
  Set(g.leftData, 3, "124.6");
  Set(g.rightLabel, 3, "T/C OAT");
  const double v = common::GetCRd(common::VarOutsideAirTemp);
  std::snprintf(buf, sizeof buf, "%3dfF %4dfC", WholePart(v), WholePart((v - 32) * 5 / 9));
  Set(g.rightData, 3, buf);
  Set(g.leftLabel, 4, "RESERVES");
  Set(g.leftData, 4, "6.0");
  Set(g.leftLabel, 5, "COST INDEX");
  Set(g.leftData, 5, "75");
  Set(g.rightLabel, 5, "TRANS ALT");
  Set(g.rightData, 5, "18000");
  Set(g.leftData, 6, "<INDEX");
  return g;
}

// ---- the plan pages

PageGrid Rte(const Unit& u, const PageState& s) {
  PageGrid g;
  const int count = LegCountOf(u);
  Title(g, "RTE", 0.473f);
  g.counter = Counter(s.rtePage + 1, RtePages(count));
  Set(g.leftLabel, 1, "ORIGIN");
  Set(g.leftData, 1, count == 0 ? "gggg" : IdentOf(u.plan.Legs[0]));
  Set(g.leftLabel, 2, "CO ROUTE");
  const std::string file = TextOf(u.PlanFileName);
  Set(g.leftData, 2, file.empty() ? "eeeee" : file);
  Set(g.leftLabel, 3, "RUNWAY");
  Set(g.leftData, 3, "eeeee");
  Set(g.rightLabel, 1, "DEST");
  Set(g.rightData, 1, count >= 2 ? IdentOf(u.plan.Legs[count - 1]) : "gggg");
  Set(g.rightLabel, 2, "FLT NO");
  Set(g.rightData, 2, TextOf(u.FlightNumber));
  Set(g.rightLabel, 3, "DESC");
  Set(g.rightData, 3, TextOf(u.CoRoute));
  Set(g.rightData, 6, "PERF INIT>");
  if (u.plan.Header.HasRoute) {
    Set(g.rightData, 5, "ACTIVATE>");
    Set(g.leftData, 5, "<SAVE");
  }
  return g;
}

// At most five rows: a long plan continues on the next DIRECT page, not below the screen.
PageGrid Direct(const Unit& u, const PageState& s) {
  PageGrid g;
  const int count = LegCountOf(u);
  Title(g, "RTE", 0.473f);
  g.counter = Counter(s.rtePage + 1, RtePages(count));
  Set(g.leftLabel, 1, "VIA");
  Set(g.rightLabel, 1, "TO");
  const int first = kRows * (s.rtePage - 1);
  for (int i = first; i < count - 1 && i < first + kRows; ++i) {
    const int row = i - first + 1;
    Set(g.leftData, row, "DIRECT");
    Set(g.rightData, row, IdentOf(u.plan.Legs[i + 1]));
  }
  return g;
}

PageGrid Legs(const Unit& u, const PageState& s) {
  PageGrid g;
  // The sending thread reads the legs under the same lock.
  common::ResourceLock lock(CduLock(), "DisplayLegs()");
  const int count = LegCountOf(u);
  const std::string title = u.plan.Header.Activated ? "ACT RTE LEGS" : "MOD RTE LEGS";
  Title(g, title, CentredTitleX(title.size()));
  g.counter = Counter(s.legsPage + 1, LegsPages(count));
  if (count == 0) Set(g.leftData, 1, "NO POINTS");
  const int active = common::GetCRi(common::VarActiveLeg);
  char buf[64];
  for (int i = kRows * s.legsPage; i < kRows * s.legsPage + kRows && i < count; ++i) {
    const int row = i - kRows * s.legsPage + 1;
    const common::FlightPlanLeg& leg = u.plan.Legs[i];
    if (i > 0) {
      const common::FlightPlanLeg& before = u.plan.Legs[i - 1];
      std::snprintf(buf, sizeof buf, "%df", WholePart(before.CourseToNext));
      Off(g, buf, 0.3f, LabelY(row), kLabelHeight);
      std::snprintf(buf, sizeof buf, "%6.1fNM", static_cast<double>(before.DistanceToNext));
      Off(g, buf, 0.44f, LabelY(row), kLabelHeight);
    }
    Set(g.leftData, row, IdentOf(leg), i == active ? kTextMagenta : kTextWhite);
    if (i > 0 && i < count - 1) {
      const int speed = WholePart(leg.SpeedConstraint);
      if (speed == 0) {
        std::snprintf(buf, sizeof buf, "eeee/");
      } else {
        std::snprintf(buf, sizeof buf, "%4d/", speed);
      }
      Off(g, buf, 0.59f, DataY(row));
    }
    const int altitude = WholePart(leg.AltitudeConstraint);
    if (altitude == 0) {
      std::snprintf(buf, sizeof buf, "eeeee");
    } else {
      std::snprintf(buf, sizeof buf, "%5d", altitude);
    }
    Off(g, buf, 0.72f, DataY(row));
  }
  Set(g.leftData, 6, "<INDEX");
  return g;
}

const char* KindName(std::int32_t kind) {
  switch (kind) {
    case kMatchAirport:
      return "AIRPT";
    case kMatchNavAid:
      return "NAVAID";
    case kMatchWaypoint:
      return "WAYPT";
    case kMatchPrivate:
      return "PRIVATE";
    default:
      return "";
  }
}

PageGrid SelectWayPoint(const Unit& u, const PageState& s) {
  PageGrid g;
  Title(g, "SELECT WAYPOINT", 0.365f);
  const int matches = std::clamp(u.matchCount, 0, kMaxMatches);
  g.counter = Counter(s.choicePage, ChoicePages(matches));
  g.counterLeft = false;
  const int first = kRows * (s.choicePage - 1);
  for (int i = first; i < first + kRows && i < matches; ++i) {
    const int row = i - first + 1;
    const MatchEntry& m = u.MatchList[static_cast<std::size_t>(i)];
    Set(g.leftData, row, u.Scratchpad + "  " + KindName(m.MatchKind));
    Off(g, LatitudeText(m.Latitude), 0.58f, DataY(row));
    Off(g, LongitudeText(m.Longitude), 0.78f, DataY(row));
  }
  Set(g.leftData, 6, "<CANCEL");
  return g;
}

PageGrid Review(Unit& u, const PageState& s) {
  PageGrid g;
  Title(g, "SELECT WAYPOINT", 0.365f);
  if (!u.plan.Header.Activated) {
    u.MessageLine = "FP NOT ACTIVATED";
    return g;
  }
  const int count = LegCountOf(u);
  g.counter = Counter(s.reviewPage + 1, ReviewPages(count));
  g.counterLeft = false;
  for (int row = 1; row <= kRows; ++row) {
    const int left = 10 * s.reviewPage + row - 1;
    const int right = left + kRows;
    if (left < count && u.plan.Legs[left].Ident[0] != '\0') Set(g.leftData, row, IdentOf(u.plan.Legs[left]));
    if (right < count && u.plan.Legs[right].Ident[0] != '\0') Set(g.rightData, row, IdentOf(u.plan.Legs[right]));
  }
  // A leg chosen before the plan shrank is not shown.
  if (u.SelectedReviewLeg >= 0 && u.SelectedReviewLeg < count) {
    Set(g.rightData, 6, IdentOf(u.plan.Legs[u.SelectedReviewLeg]) + ">");
  }
  Set(g.leftData, 6, "<RETURN");
  return g;
}

void Turn(PageState& s, PageTurn turn) {
  switch (turn) {
    case PageTurn::Stay:
      break;
    case PageTurn::Legs:
      s.PageId = kPageLegs;
      break;
    case PageTurn::Direct:
      s.PageId = kPageDirect;
      break;
    case PageTurn::SelectWayPoint:
      s.PageId = kPageSelectWayPoint;
      s.choicePage = 1;
      break;
    case PageTurn::Options:
      s.PageId = kPageOptions;
      break;
  }
}

void OpenRte(PageState& s) {
  s.PageId = kPageRte;
  s.rtePage = 0;
}

void RteKey(PageState& s, Unit& u, int key) {
  switch (key) {
    case 1:
      ProcessOrigin();
      break;
    case 2:
      LoadCoRoute();
      break;
    case 3:
      u.MessageLine = "INOP";
      break;
    case 5:
      SaveFlightPlan();
      break;
    case 7:
      ProcessDestination();
      break;
    case 8:
      EnterFlightNumber();
      break;
    case 9:
      EnterCoRoute();
      break;
    case 11:
      ActivateKey();
      break;
    case 12:
      s.PageId = kPagePerfInit;
      break;
    default:
      break;
  }
}

// PREV and NEXT through `pages` pages numbered from `first`, wrapping.
int Step(int page, int first, int pages, bool next) {
  const int last = first + pages - 1;
  page = Within(page, first, last);
  if (next) return page >= last ? first : page + 1;
  return page <= first ? last : page - 1;
}

void Paging(PageState& s, bool next) {
  const Unit& u = TheUnit();
  const int count = LegCountOf(u);
  switch (s.PageId) {
    case kPageLegs:
      s.legsPage = Step(s.legsPage, 0, LegsPages(count), next);
      break;
    case kPageRte:
    case kPageDirect:
      s.rtePage = Step(s.rtePage, 0, RtePages(count), next);
      s.PageId = s.rtePage == 0 ? kPageRte : kPageDirect;
      break;
    case kPageSelectWayPoint:
      s.choicePage = SelectWayPointPaging(s.choicePage, next);
      break;
    case kPageReview:
      s.reviewPage = ReviewPaging(s.reviewPage, next);
      break;
    case kPageProgress:
      s.ProgressSubPage = s.ProgressSubPage == 1 ? 2 : 1;
      break;
    default:
      break;
  }
}

}  // namespace

int LegsPages(int legCount) { return (legCount - 1) / kRows + 1; }
int RtePages(int legCount) { return (legCount - 2) / kRows + 2; }
int ChoicePages(int matches) { return (matches - 1) / kRows + 1; }
int ReviewPages(int legCount) { return legCount / 10 + 1; }

bool ExecLampLit() { return TheUnit().ExecPending; }

PageGrid DrawPage(PageState& s) {
  Unit& u = TheUnit();
  const int count = LegCountOf(u);
  switch (s.PageId) {
    case kPageMenu:
      return Menu();
    case kPageInitRef:
      return InitRefIndex();
    case kPageIdent:
      return Ident();
    case kPagePosInit:
      return PosInit(u);
    case kPagePerfInit:
      return PerfInit();
    case kPageRte:
      s.rtePage = 0;
      return Rte(u, s);
    case kPageDirect:
      s.rtePage = Within(s.rtePage, 1, RtePages(count) - 1);
      return Direct(u, s);
    case kPageLegs:
      s.legsPage = Within(s.legsPage, 0, LegsPages(count) - 1);
      return Legs(u, s);
    case kPageSelectWayPoint:
      s.choicePage = Within(s.choicePage, 1, ChoicePages(std::clamp(u.matchCount, 0, kMaxMatches)));
      return SelectWayPoint(u, s);
    case kPageReview:
      s.reviewPage = Within(s.reviewPage, 0, ReviewPages(count) - 1);
      return Review(u, s);
    default:
      return PageGrid{};
  }
}

void PageKey(PageState& s, int key) {
  Unit& u = TheUnit();
  u.MessageLine.clear();
  switch (s.PageId) {
    case kPageInitRef:
      if (key == 1) s.PageId = kPageIdent;
      if (key == 2) s.PageId = kPagePosInit;
      if (key == 3) s.PageId = kPagePerfInit;
      if (key == 4 || key == 5) u.MessageLine = "INOP";
      if (key == 7) {
        s.NavDataSubPage = 1;
        s.PageId = kPageNavData;
      }
      break;
    case kPagePosInit:
      if (key == 6) s.PageId = kPageInitRef;
      if (key == 12) OpenRte(s);
      break;
    case kPagePerfInit:
      if (key == 6) s.PageId = kPageInitRef;
      break;
    case kPageIdent:
      if (key == 6) s.PageId = kPageInitRef;
      if (key == 12) s.PageId = kPagePosInit;
      break;
    case kPageMenu:
      if (key == 1) s.PageId = kPageInitRef;
      if (key == 2) u.MessageLine = "INOP";
      if (key == 10) s.PageId = kPageOptions;
      break;
    case kPageLegs:
      if (key >= 1 && key <= 5) Turn(s, LegsLineKey(key, s.legsPage));
      if (key == 6) s.PageId = kPageInitRef;
      if (key >= 7 && key <= 11) {
        // Only a leg the plan has: the RADIOS page reads and writes that slot.
        const int leg = kRows * s.legsPage + key - 7;
        if (leg < LegCountOf(u)) {
          s.radiosLeg = leg;
          s.PageId = kPageRadios;
        }
      }
      break;
    case kPageRte:
      RteKey(s, u, key);
      break;
    case kPageDirect:
      Turn(s, DirectLineKey(key, s.rtePage));
      break;
    case kPageSelectWayPoint:
      Turn(s, SelectWayPointKey(key, s.choicePage));
      break;
    case kPageReview:
      Turn(s, ReviewLineKey(key, s.reviewPage));
      break;
    default:
      break;
  }
}

void FunctionKey(PageState& s, int key) {
  Unit& u = TheUnit();
  u.MessageLine.clear();
  if (key != kKeyPrevPage && key != kKeyNextPage && common::GetCRi(common::VarCduSelectedLeg) >= 0) {
    common::SetCRi(common::VarCduSelectedLeg, -1);
  }
  switch (key) {
    case 12:
      s.PageId = kPageFix;
      break;
    case 1:
      s.PageId = kPageInitRef;
      break;
    case 7:
      s.PageId = kPageLegs;
      break;
    case 6:
      s.PageId = kPageMenu;
      break;
    case 10:
      s.ProgressSubPage = 1;
      s.PageId = kPageProgress;
      break;
    case 2:
      OpenRte(s);
      break;
    case kKeyExec:
      ExecKey();
      break;
    case kKeyPrevPage:
    case kKeyNextPage:
      Paging(s, key == kKeyNextPage);
      break;
    default:
      u.MessageLine = "INOP";
      break;
  }
}

}  // namespace cdu
