// What the plan pages' keys do, without drawing: the LEGS and DIRECT entries, the SELECT
// WAYPOINT choice, ACTIVATE and EXEC, and the FP REVIEW select page. Each key function
// edits the unit's plan and tells the window which page to show next; the window keeps
// the page counters and passes them in.
#pragma once

namespace cdu {

// The page the window shows after a key.
enum class PageTurn {
  Stay,            // the current page, unchanged
  Legs,            // LEGS
  Direct,          // the DIRECT page that was shown
  SelectWayPoint,  // the SELECT WAYPOINT choice, from its first page
  Options,         // the options page
};

// Rows of legs (and of choices) on one page.
inline constexpr int kLegsRowsPerPage = 5;

// LEGS line keys 1 to 5 on LEGS page `legsPage` (from 0).
PageTurn LegsLineKey(int key, int legsPage);
// DIRECT right line keys 7 to 11 on DIRECT page `directPage` (from 1).
PageTurn DirectLineKey(int key, int directPage);

// The SELECT WAYPOINT choice, page `choicePage` from 1: line keys 1 to 5 choose, 6 cancels.
PageTurn SelectWayPointKey(int key, int choicePage);
// PREV (next false) and NEXT through 1 .. ceil(matches / 5), wrapping.
int SelectWayPointPaging(int choicePage, bool next);

// RTE line key 11.
void ActivateKey();
// The EXEC key: activates the plan only after ACTIVATE.
void ExecKey();

// The FP REVIEW select page `reviewPage` (from 0): row keys 1-5 and 7-11, 6 returns, 12
// makes the chosen leg the active one.
PageTurn ReviewLineKey(int key, int reviewPage);
// PREV and NEXT through 0 .. LegCount / 10, wrapping.
int ReviewPaging(int reviewPage, bool next);

}  // namespace cdu
