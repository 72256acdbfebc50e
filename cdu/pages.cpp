// The unit's pages.
//
// The plan's LegCount, the match count and the page counters decide which slots of the
// legs and the match list a page reads; each is held inside its array here, because a plan
// loaded from a file or a counter left from a longer plan must not walk past the end.
#include "cdu/pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cdu/face.h"
#include "cdu/page_fix.h"
#include "cdu/page_navdata.h"
#include "cdu/page_options.h"
#include "cdu/page_progress.h"
#include "cdu/page_radios.h"
#include "cdu/plan.h"
#include "cdu/plan_keys.h"
#include "cdu/planfile.h"
#include "cdu/simplan_io.h"
#include "common/catalogue.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/text.h"

namespace cdu {

namespace {

// Rows per page, shared by LEGS, DIRECT and SELECT WAYPOINT; the FP REVIEW page also uses it to
// offset its right column from its left.
constexpr int kRows = kLegsRowsPerPage;

// A header from a file can hold any count: a negative LegCount reads as 0 and one above MAX_LEGS
// as MAX_LEGS, so every loop bounded by this stays inside Legs.
int LegCountOf(const Unit& u) { return std::clamp(u.plan.Header.LegCount, 0, common::MAX_LEGS); }

// Bounded by the field's size, so an ident that fills its array with no terminator yields at most
// sizeof Ident characters and no read past it.
std::string IdentOf(const common::FlightPlanLeg& leg) { return {leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)}; }

template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  // Works for any fixed char field of the unit, with the same bound as IdentOf.
  return {field, strnlen(field, N)};
}

// Callers pass the page numbered from 1, so the first of three pages reads "1/3".
std::string Counter(int page, int pages) { return std::to_string(page) + "/" + std::to_string(pages); }

// The upper bound is raised to `first` when the range is empty, because std::clamp with hi below
// lo is undefined; Within(5, 1, 0) gives 1.
int Within(int value, int first, int last) { return std::clamp(value, first, std::max(first, last)); }

// Line pairs are numbered from 1 as on the keys; n must lie in 1..kLinePairs, since nothing checks
// it.
Cell& At(std::array<Cell, kLinePairs>& line, int n) { return line[static_cast<std::size_t>(n - 1)]; }

// Replaces the whole cell, text and colour together.
void Set(std::array<Cell, kLinePairs>& line, int n, std::string text, int colour = kTextWhite) {
  At(line, n) = Cell{std::move(text), colour};
}

// Drawn outside the grid's cells at a free position; by default the text ends at x, and `left`
// makes it start there instead.
void Off(PageGrid& g, std::string text, float x, float y, float height = kDataHeight, bool left = false) {
  g.extra.push_back(DrawCall{std::move(text), x, y, height, left, kTextWhite});
}

void Title(PageGrid& g, std::string text, float x) {
  g.title = std::move(text);
  g.titleX = x;
}

// ---- the index pages

enum class Line { LeftLabel, LeftData, RightLabel, RightData };
// One text placed on a page: which of the four lines and which pair, counted from 1.
struct FixedText {
  std::int32_t page;
  Line line;
  int n;
  const char* text;
};
// Read by Fixed in order, so a later entry with the same page, line and pair would replace an
// earlier one.
constexpr FixedText kFixedTexts[] = {
    {kPageMenu, Line::LeftData, 1, "<FMC"},
    {kPageMenu, Line::LeftData, 2, "<ACARS"},
    {kPageMenu, Line::RightData, 4, "ORVANE>"},

    {kPageInitRef, Line::LeftData, 1, "<IDENT"},
    {kPageInitRef, Line::LeftData, 2, "<POS"},
    {kPageInitRef, Line::LeftData, 3, "<PERF"},
    {kPageInitRef, Line::LeftData, 4, "<TAKEOFF"},
    {kPageInitRef, Line::LeftData, 5, "<APPROACH"},
    {kPageInitRef, Line::RightData, 1, "NAV DATA>"},

    {kPageIdent, Line::LeftLabel, 1, "MODEL"},
    {kPageIdent, Line::LeftLabel, 2, "NAV DATA"},
    {kPageIdent, Line::LeftData, 2, "V34 L818"},
    {kPageIdent, Line::LeftLabel, 4, "OP PROGRAM"},
    {kPageIdent, Line::LeftData, 4, "V16.733"},
    {kPageIdent, Line::LeftData, 6, "<INDEX"},
    {kPageIdent, Line::RightData, 6, "POS INIT>"},

    {kPagePosInit, Line::RightLabel, 1, "LAST POS"},
    {kPagePosInit, Line::LeftLabel, 2, "REF AIRPORT"},
    {kPagePosInit, Line::LeftLabel, 3, "GATE"},
    {kPagePosInit, Line::LeftData, 3, "eeeee"},
    {kPagePosInit, Line::LeftLabel, 5, "GMT"},
    {kPagePosInit, Line::LeftData, 6, "<INDEX"},
    {kPagePosInit, Line::RightData, 6, "ROUTE>"},

    {kPagePerfInit, Line::LeftLabel, 1, "GW/CRZ CG"},
    {kPagePerfInit, Line::LeftData, 1, "141.3/28.7"},
    {kPagePerfInit, Line::RightLabel, 1, "CRZ ALT"},
    {kPagePerfInit, Line::RightData, 1, "30000"},
    {kPagePerfInit, Line::LeftLabel, 2, "FUEL"},
    {kPagePerfInit, Line::LeftData, 2, "45.6"},
    {kPagePerfInit, Line::RightLabel, 2, "CRZ WIND"},
    {kPagePerfInit, Line::LeftLabel, 3, "ZFW"},
    {kPagePerfInit, Line::LeftData, 3, "124.6"},
    {kPagePerfInit, Line::RightLabel, 3, "T/C OAT"},
    {kPagePerfInit, Line::LeftLabel, 4, "RESERVES"},
    {kPagePerfInit, Line::LeftData, 4, "6.0"},
    {kPagePerfInit, Line::LeftLabel, 5, "COST INDEX"},
    {kPagePerfInit, Line::LeftData, 5, "75"},
    {kPagePerfInit, Line::RightLabel, 5, "TRANS ALT"},
    {kPagePerfInit, Line::RightData, 5, "18000"},
    {kPagePerfInit, Line::LeftData, 6, "<INDEX"},
};

struct FixedTitle {
  std::int32_t page;
  const char* title;
  float x;
};
// The x of each title is set by hand; a page with no entry here gets no title from Fixed.
constexpr FixedTitle kFixedTitles[] = {
    {kPageMenu, "MENU", 0.464f},        {kPageInitRef, "INIT/REF INDEX", 0.374f}, {kPageIdent, "IDENT", 0.455f},
    {kPagePosInit, "POS INIT", 0.428f}, {kPagePerfInit, "PERF INIT", 0.419f},
};

// The title and the fixed texts of an index page.
PageGrid Fixed(std::int32_t page) {
  // Both tables are scanned in full, so a page found in neither comes back as an empty grid.
  PageGrid g;
  for (const FixedTitle& t : kFixedTitles) {
    if (t.page == page) Title(g, t.title, t.x);
  }
  for (const FixedText& t : kFixedTexts) {
    if (t.page != page) continue;
    switch (t.line) {
      case Line::LeftLabel:
        Set(g.leftLabel, t.n, t.text);
        break;
      case Line::LeftData:
        Set(g.leftData, t.n, t.text);
        break;
      case Line::RightLabel:
        Set(g.rightLabel, t.n, t.text);
        break;
      case Line::RightData:
        Set(g.rightData, t.n, t.text);
        break;
    }
  }
  return g;
}

PageGrid Ident() {
  // The fixed IDENT texts first, then the model, read from the registry at each draw.
  PageGrid g = Fixed(kPageIdent);
  Set(g.leftData, 1, common::GetCRc(common::VarAircraftType));
  // A row of 34 empty-field boxes, as many as the glass holds: the boxes are wider than the
  // letters the row was counted in, and the whole row would run onto the bezel.
  constexpr float kBoxesX = 0.185f;
  std::string boxes(34, 'e');
  // Drops boxes one at a time until the left-anchored row's outer edge ends a column gap inside
  // the screen's right edge; at least one box is always kept.
  while (boxes.size() > 1 && kBoxesX + TextReach(boxes, kDataHeight, true) > float(face::kScreenRight) - kColumnGap)
    boxes.pop_back();
  // Drawn on the label line of row 6, starting at kBoxesX.
  Off(g, boxes, kBoxesX, LabelY(6), kDataHeight, true);
  return g;
}

PageGrid PosInit(const Unit& u) {
  PageGrid g = Fixed(kPagePosInit);
  Set(g.rightData, 1,
      LatitudeText(common::GetCRd(common::VarLatitude)) + " " + LongitudeText(common::GetCRd(common::VarLongitude)));
  // With no legs there is no origin to show, so boxes are shown instead.
  const std::string origin = LegCountOf(u) > 0 ? IdentOf(u.plan.Legs[0]) : std::string();
  Set(g.leftData, 2, origin.empty() ? "eeee" : origin);
  Set(g.leftData, 5, TimeOfDayText(common::GetCRi(common::VarSimTimeMinutes)));
  return g;
}

PageGrid PerfInit() {
  PageGrid g = Fixed(kPagePerfInit);
  g.counter = "1/1";
  char buf[64];
  // The direction takes three places padded with spaces and the speed three padded with zeros:
  // direction 45 and speed 7 give " 45f/007".
  std::snprintf(buf, sizeof buf, "%3df/%03d", WholePart(common::GetCRd(common::VarWindDirection)),
                WholePart(common::GetCRd(common::VarWindSpeed)));
  Set(g.rightData, 2, buf);
  // The simulator gives the air temperature in degrees Celsius.
  const double celsius = common::GetCRd(common::VarOutsideAirTemp);
  // Both values are rounded, not truncated: -10.0 gives 14 and -10, so the line reads " 14fF
  // -10fC".
  std::snprintf(buf, sizeof buf, "%3dfF %4dfC", WholePart(std::round(celsius * 9 / 5 + 32)),
                WholePart(std::round(celsius)));
  Set(g.rightData, 3, buf);
  return g;
}

// ---- the plan pages

PageGrid Rte(const Unit& u, const PageState& s) {
  PageGrid g;
  const int count = LegCountOf(u);
  Title(g, "RTE", 0.473f);
  // rtePage is always 0 here, because DrawPage resets it before calling this, so RTE always counts
  // as page 1.
  g.counter = Counter(s.rtePage + 1, RtePages(count));
  Set(g.leftLabel, 1, "ORIGIN");
  Set(g.leftData, 1, count == 0 ? "gggg" : IdentOf(u.plan.Legs[0]));
  Set(g.leftLabel, 2, "CO ROUTE");
  const std::string file = TextOf(u.PlanFileName);
  Set(g.leftData, 2, file.empty() ? "eeeee" : file);
  Set(g.leftLabel, 3, "RUNWAY");
  Set(g.leftData, 3, "eeeee");
  Set(g.rightLabel, 1, "DEST");
  // Only a plan of two or more legs has a destination; its last leg is shown.
  Set(g.rightData, 1, count >= 2 ? IdentOf(u.plan.Legs[count - 1]) : "gggg");
  Set(g.rightLabel, 2, "FLT NO");
  Set(g.rightData, 2, TextOf(u.FlightNumber));
  Set(g.rightLabel, 3, "DESC");
  Set(g.rightData, 3, TextOf(u.CoRoute));
  Set(g.rightData, 6, "PERF INIT>");
  // ACTIVATE and SAVE are offered only while the header's HasRoute is set.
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
  // DIRECT pages are numbered from 1 in the shared counter, so DIRECT page p starts at leg kRows *
  // (p - 1).
  const int first = kRows * (s.rtePage - 1);
  // Row i shows the leg after leg i, so the origin is never a TO; stopping at count - 1 keeps i +
  // 1 inside the plan.
  for (int i = first; i < count - 1 && i < first + kRows; ++i) {
    const int row = i - first + 1;
    Set(g.leftData, row, "DIRECT");
    Set(g.rightData, row, IdentOf(u.plan.Legs[i + 1]));
  }
  return g;
}

// The LEGS row's columns: the ident from the left, the speed and the altitude right-aligned
// after it; on the label line above, the course and the distance of the leg arriving.
constexpr float kLegsIdentEnd = 0.40f;  // nine characters of any glyph end before it
constexpr float kLegsSpeedX = 0.59f, kLegsAltitudeX = 0.72f;
constexpr float kLegsCourseX = 0.3f, kLegsDistanceX = 0.44f;

// A right-aligned field ending at x that starts no further left than `from`: a value too
// long for its column is drawn smaller rather than over its neighbour.
float FieldEnd(PageGrid& g, std::string text, float x, float y, float height, float from) {
  // The room is the distance from `from` to the anchor, so a value too long for it shrinks rather
  // than running into the column on its left.
  const float fitted = HeightWithin(text, height, x - from, false);
  Off(g, std::move(text), x, y, fitted);
  // The outer edge of the last glyph lies half its height beyond the anchor; the caller uses this
  // as the left limit of the next field.
  return x + fitted / 2;
}

PageGrid Legs(const Unit& u, const PageState& s) {
  PageGrid g;
  // The sending thread reads the legs under the same lock.
  common::ResourceLock lock(CduLock(), "DisplayLegs()");
  const int count = LegCountOf(u);
  const std::string title = u.plan.Header.Activated ? "ACT RTE LEGS" : "MOD RTE LEGS";
  Title(g, title, CentredTitleX(title.size()));
  g.counter = Counter(s.legsPage + 1, LegsPages(count));
  // An empty plan still gets its title, counter and INDEX key.
  if (count == 0) Set(g.leftData, 1, "NO POINTS");
  // The hub counts the legs of the plan it flies, which an insert or a delete waiting for
  // EXEC has moved.
  const int active = WorkingLegOfActive(common::GetCRi(common::VarActiveLeg));
  char buf[64];
  for (int i = kRows * s.legsPage; i < kRows * s.legsPage + kRows && i < count; ++i) {
    const int row = i - kRows * s.legsPage + 1;
    const common::FlightPlanLeg& leg = u.plan.Legs[i];
    // A leg's course and distance are stored on the leg before it, so the origin row has no label
    // line.
    if (i > 0) {
      const common::FlightPlanLeg& before = u.plan.Legs[i - 1];
      std::snprintf(buf, sizeof buf, "%df", WholePart(before.CourseToNext));
      // The course may use the room from the left data column up to its end; the distance then
      // starts one gap after wherever the course actually ended.
      const float courseEnd = FieldEnd(g, buf, kLegsCourseX, LabelY(row), kLabelHeight, kLeftDataX);
      // One decimal in six places: 12.345 gives "  12.3NM".
      std::snprintf(buf, sizeof buf, "%6.1fNM", static_cast<double>(before.DistanceToNext));
      FieldEnd(g, buf, kLegsDistanceX, LabelY(row), kLabelHeight, courseEnd + kColumnGap);
    }
    Set(g.leftData, row, IdentOf(leg), i == active ? kTextMagenta : kTextWhite);
    // Only inner legs get a speed; the origin and the last leg show none.
    if (i > 0 && i < count - 1) {
      const int speed = WholePart(leg.SpeedConstraint);
      // A speed of 0 means none was entered and shows as boxes.
      if (speed == 0) {
        std::snprintf(buf, sizeof buf, "eeee/");
      } else {
        std::snprintf(buf, sizeof buf, "%4d/", speed);
      }
      // Starts no further left than one gap after the ident column, which nine characters never
      // pass.
      FieldEnd(g, buf, kLegsSpeedX, DataY(row), kDataHeight, kLegsIdentEnd + kColumnGap);
    }
    const int altitude = WholePart(leg.AltitudeConstraint);
    if (altitude == 0) {
      std::snprintf(buf, sizeof buf, "eeeee");
    } else {
      std::snprintf(buf, sizeof buf, "%5d", altitude);
    }
    // The left limit is the outer edge of a full-height speed field plus a gap, so the altitude
    // never runs over the speed.
    FieldEnd(g, buf, kLegsAltitudeX, DataY(row), kDataHeight, kLegsSpeedX + kDataHeight / 2 + kColumnGap);
  }
  Set(g.leftData, 6, "<INDEX");
  return g;
}

PageGrid SelectWayPoint(const Unit& u, const PageState& s) {
  PageGrid g;
  Title(g, "SELECT WAYPOINT", 0.365f);
  // The count is clamped as well as the page, so a stored matchCount above kMaxMatches cannot read
  // past MatchList.
  const int matches = std::clamp(u.matchCount, 0, kMaxMatches);
  g.counter = Counter(s.choicePage, ChoicePages(matches));
  g.counterLeft = false;
  // choicePage counts from 1, so page 1 starts at match 0.
  const int first = kRows * (s.choicePage - 1);
  for (int i = first; i < first + kRows && i < matches; ++i) {
    const int row = i - first + 1;
    const MatchEntry& m = u.MatchList[static_cast<std::size_t>(i)];
    // Each row shows the Scratchpad text, which is what was searched for, then the match's kind
    // word; an unknown kind adds an empty word.
    PointRow(g, row, u.Scratchpad + "  " + MatchKindWord(m.MatchKind, ""), m.Latitude, m.Longitude);
  }
  Set(g.leftData, 6, "<CANCEL");
  return g;
}

PageGrid Review(Unit& u, const PageState& s) {
  PageGrid g;
  Title(g, "SELECT WAYPOINT", 0.365f);
  // Returns before the counter and rows are set, so a plan that is not activated shows only the
  // title and the message.
  if (!u.plan.Header.Activated) {
    u.MessageLine = "FP NOT ACTIVATED";
    return g;
  }
  const int count = LegCountOf(u);
  g.counter = Counter(s.reviewPage + 1, ReviewPages(count));
  g.counterLeft = false;
  for (int row = 1; row <= kRows; ++row) {
    // Each review page covers ten legs: the left column from 10 * reviewPage, the right column
    // starting kRows after it.
    const int left = 10 * s.reviewPage + row - 1;
    const int right = left + kRows;
    // A slot whose ident is empty leaves its cell blank.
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

// Applies the page change asked for by a line-key handler; Stay changes nothing.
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
      // A new match list always opens on its first page.
      s.choicePage = 1;
      break;
    case PageTurn::Options:
      s.PageId = kPageOptions;
      break;
  }
}

// Opens a page; RTE opens on its first page, NAV DATA and PROGRESS on their first sub-page.
void Open(PageState& s, std::int32_t page) {
  // Other pages keep their counters, so LEGS reopens where it was left.
  s.PageId = page;
  if (page == kPageRte) s.rtePage = 0;
  if (page == kPageNavData) s.NavDataSubPage = 1;
  if (page == kPageProgress) s.ProgressSubPage = 1;
}

// The keys that only move between pages; kInop answers "INOP" and stays.
constexpr std::int32_t kInop = -1;
struct KeyMove {
  std::int32_t page;
  int key;
  std::int32_t to;
};
// Checked before a page's own handler, so a key listed here never reaches that page's handling.
constexpr KeyMove kLineKeyMoves[] = {
    {kPageInitRef, 1, kPageIdent},
    {kPageInitRef, 2, kPagePosInit},
    {kPageInitRef, 3, kPagePerfInit},
    {kPageInitRef, 4, kInop},
    {kPageInitRef, 5, kInop},
    {kPageInitRef, 7, kPageNavData},
    {kPagePosInit, 6, kPageInitRef},
    {kPagePosInit, 12, kPageRte},
    {kPagePerfInit, 6, kPageInitRef},
    {kPageIdent, 6, kPageInitRef},
    {kPageIdent, 12, kPagePosInit},
    {kPageMenu, 1, kPageInitRef},
    {kPageMenu, 2, kInop},
    {kPageMenu, 10, kPageOptions},
    {kPageLegs, 6, kPageInitRef},
    {kPageRte, 3, kInop},
    {kPageRte, 12, kPagePerfInit},
};
// Only the key is compared; the page field is not read.
constexpr KeyMove kFunctionKeyMoves[] = {
    {kPageNone, 1, kPageInitRef}, {kPageNone, 2, kPageRte},       {kPageNone, 6, kPageMenu},
    {kPageNone, 7, kPageLegs},    {kPageNone, 10, kPageProgress}, {kPageNone, 12, kPageFix},
};

void Move(PageState& s, std::int32_t to) {
  if (to == kInop) {
    // The page stays where it is and only the message changes.
    TheUnit().MessageLine = "INOP";
  } else {
    Open(s, to);
  }
}

// RTE's editing keys; 3 and 12 are page moves.
struct RteAction {
  int key;
  void (*run)();
};
constexpr RteAction kRteKeys[] = {
    {1, ProcessOrigin},     {2, LoadCoRoute},  {5, SaveFlightPlan}, {7, ProcessDestination},
    {8, EnterFlightNumber}, {9, EnterCoRoute}, {11, ActivateKey},
};

// PREV and NEXT through `pages` pages numbered from `first`, wrapping.
int Step(int page, int first, int pages, bool next) {
  // Clamped first, so a counter left past the end wraps from the last page: first 0, pages 3, page
  // 7 going next gives 0.
  const int last = first + pages - 1;
  page = Within(page, first, last);
  if (next) return page >= last ? first : page + 1;
  // PREV on the first page goes to the last: Step(0, 0, 3, false) is 2.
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
      // RTE is page 0 of the shared counter and every later page is DIRECT: with three pages, PREV
      // on RTE goes to DIRECT page 2.
      s.PageId = s.rtePage == 0 ? kPageRte : kPageDirect;
      break;
    case kPageSelectWayPoint:
      s.choicePage = SelectWayPointPaging(s.choicePage, next);
      break;
    case kPageReview:
      s.reviewPage = ReviewPaging(s.reviewPage, next);
      break;
    case kPageProgress:
      // PROGRESS has two sub-pages, and PREV and NEXT both flip between them.
      s.ProgressSubPage = s.ProgressSubPage == 1 ? 2 : 1;
      break;
    case kPageNavData:
      CycleNavDataPage(s, next);
      break;
    case kPageFlightPlans:
      CycleFlightPlansPage(s, next);
      break;
    case kPageSimPlans:
      // A stored page count of 0 or less still gives one page, so Step never wraps over an empty
      // range.
      s.SimPlansPage = Step(s.SimPlansPage, 0, std::max(s.SimPlansPageCount, 1), next);
      break;
    default:
      break;
  }
}

}  // namespace

float TextReach(std::string_view text, float height, bool left) {
  // Empty text reaches nowhere, which HeightWithin takes as needing no shrinking.
  if (text.empty()) return 0;
  const auto& metrics = display::GlyphMetrics();
  float steps = 0;
  // Every glyph but the last moves the pen by its own step, counted in multiples of the height;
  // the last adds only the half glyph beyond its anchor.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const display::GlyphMetric& m = metrics[static_cast<std::size_t>(display::GlyphOf(text[i]))];
    steps += left ? m.advance : m.backStep;
  }
  // A single glyph therefore reaches half its height from its anchor.
  return height * (steps + 0.5f);
}

float HeightWithin(std::string_view text, float height, float room, bool left) {
  const float reach = TextReach(text, height, left);
  // Reach scales with height, so one division finds the height that just fits.
  if (reach <= room || reach <= 0) return height;
  // A hair smaller, so that rounding never leaves it a hair too long.
  return std::max(room, 0.0f) / reach * height * 0.9999f;
}

void PointRow(PageGrid& g, int row, const std::string& text, double latitude, double longitude) {
  // The positions' texts are at most "S360f00.00" wide: the latitude's column ends before
  // the widest longitude starts.
  const std::string lat = LatitudeText(latitude), lon = LongitudeText(longitude);
  // The text may run from the left data column to one gap before the latitude's start, which is
  // its right-aligned end minus its reach.
  const float room = kPointLatitudeX - TextReach(lat, kDataHeight, false) - kColumnGap - kLeftDataX;
  // Text that fits goes into the grid's cell as usual; text that is too long is drawn outside the
  // grid, starting at the column and shrunk to the room.
  if (TextReach(text, kDataHeight, true) <= room) {
    g.leftData[static_cast<std::size_t>(row - 1)] = Cell{text, kTextWhite};
  } else {
    Off(g, text, kLeftDataX, DataY(row), HeightWithin(text, kDataHeight, room, true), true);
  }
  Off(g, lat, kPointLatitudeX, DataY(row));
  Off(g, lon, kPointLongitudeX, DataY(row));
}

// For one leg or more this is count divided by kRows, rounded up; division truncates toward zero,
// so an empty plan still gets one page whenever kRows exceeds 1.
int LegsPages(int legCount) { return (legCount - 1) / kRows + 1; }
// One RTE page plus the DIRECT pages: count - 1 DIRECT rows, kRows to a page, rounded up, so two
// legs give RTE and one DIRECT page.
int RtePages(int legCount) { return (legCount - 2) / kRows + 2; }
int ChoicePages(int matches) { return (matches - 1) / kRows + 1; }
// Ten legs to a page: 25 legs give three pages.
int ReviewPages(int legCount) { return legCount / 10 + 1; }

// Set while an ACTIVATE waits; ActivateFlightPlan and ClearFlightPlan both clear it.
bool ExecLampLit() { return TheUnit().ExecPending; }

PageGrid DrawPage(PageState& s) {
  Unit& u = TheUnit();
  const int count = LegCountOf(u);
  switch (s.PageId) {
    case kPageMenu:
    case kPageInitRef:
      return Fixed(s.PageId);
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
      // DIRECT pages are 1 to RtePages - 1; Within keeps at least 1 even when that range is empty.
      s.rtePage = Within(s.rtePage, 1, RtePages(count) - 1);
      return Direct(u, s);
    case kPageLegs:
      // A counter left from a longer plan is brought back to the last page.
      s.legsPage = Within(s.legsPage, 0, LegsPages(count) - 1);
      return Legs(u, s);
    case kPageSelectWayPoint:
      // choicePage counts from 1, so the page count itself is the upper bound.
      s.choicePage = Within(s.choicePage, 1, ChoicePages(std::clamp(u.matchCount, 0, kMaxMatches)));
      return SelectWayPoint(u, s);
    case kPageReview:
      s.reviewPage = Within(s.reviewPage, 0, ReviewPages(count) - 1);
      return Review(u, s);
    case kPageOptions:
      return DisplayOptions();
    case kPageSimPlans:
      return DisplayPlnFiles(s);
    case kPageNavData:
      return DisplayNavData(s);
    case kPageFlightPlans:
      return DisplayFlightPlans(s);
    case kPageRadios:
      return DisplayRadios(s);
    case kPageProgress:
      return s.ProgressSubPage == 2 ? DisplayProgressRadios() : DisplayProgress();
    case kPageFix:
      return DisplayPrivateWayPoint(s);
    default:
      // An unknown page id draws nothing.
      return PageGrid{};
  }
}

void PageKey(PageState& s, int key) {
  Unit& u = TheUnit();
  // Cleared on every line key, so a message lasts until the next key.
  u.MessageLine.clear();
  for (const KeyMove& m : kLineKeyMoves) {
    // Move returns void, so returning its call both acts and ends the key.
    if (m.page == s.PageId && m.key == key) return Move(s, m.to);
  }
  switch (s.PageId) {
    case kPageLegs:
      if (key >= 1 && key <= 5) Turn(s, LegsLineKey(key, s.legsPage));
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
      for (const RteAction& a : kRteKeys) {
        // The loop does not stop at a match, so every entry with this key runs.
        if (a.key == key) a.run();
      }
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
    case kPageOptions:
      ProcessOptionsKey(s, key);
      break;
    case kPageSimPlans:
      ImportSelectedPln(s, key);
      break;
    case kPageNavData:
      ProcessNavDataKey(s, key);
      break;
    case kPageFlightPlans:
      ProcessFlightPlansKey(s, key);
      break;
    case kPageRadios:
      ProcessRadiosKey(s, key);
      break;
    case kPageFix:
      ProcessPrivateWayPointKey(s, key);
      break;
    default:
      break;
  }
}

void FunctionKey(PageState& s, int key) {
  Unit& u = TheUnit();
  u.MessageLine.clear();
  // Any key but PREV and NEXT drops the leg selected in the registry; it is written only when one
  // is set.
  if (key != kKeyPrevPage && key != kKeyNextPage && common::GetCRi(common::VarCduSelectedLeg) >= 0) {
    common::SetCRi(common::VarCduSelectedLeg, -1);
  }
  for (const KeyMove& m : kFunctionKeyMoves) {
    // Only the key is matched, so these moves work from every page.
    if (m.key == key) return Move(s, m.to);
  }
  switch (key) {
    case kKeyExec:
      ExecKey();
      break;
    case kKeyPrevPage:
    case kKeyNextPage:
      Paging(s, key == kKeyNextPage);
      break;
    default:
      // Every other key, including the ones not numbered in the header, answers INOP and stays on
      // the page.
      u.MessageLine = "INOP";
      break;
  }
}

}  // namespace cdu
