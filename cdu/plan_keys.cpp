// The plan pages' keys.
#include "cdu/plan_keys.h"

#include <algorithm>
#include <cctype>

#include "cdu/plan.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/planbounds.h"
#include "common/registry.h"

namespace cdu {

namespace {

constexpr int kRowsPerPage = kLegsRowsPerPage;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A constraint typed on a LEGS row: the whole digits at the start, then A (altitude) or S
// (speed) as the last character. These edits leave the lock, Activated and the legs alone.
// A value the hub would refuse is refused here: the hub would drop the leg on every resend
// and stop sequencing before it, while this page went on showing it as flown.
void EnterConstraint(Unit& u, int row) {
  if (row < 0 || row >= u.plan.Header.LegCount || row >= common::MAX_LEGS) return;
  double value = 0;
  for (char c : u.Scratchpad) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
  }
  common::FlightPlanLeg& leg = u.plan.Legs[row];
  const char kind = u.Scratchpad.back();
  if (kind != 'A' && kind != 'S') return;
  // Checked before the narrowing: within the bounds a whole number stays exact as a float.
  if (kind == 'A' ? !common::AltitudeConstraintSound(value) : !common::SpeedConstraintSound(value)) {
    u.MessageLine = "INVALID ENTRY";
    return;
  }
  (kind == 'A' ? leg.AltitudeConstraint : leg.SpeedConstraint) = static_cast<float>(value);
  u.Scratchpad.clear();
}

// The point an identifier names: the database first, then the private waypoints.
std::optional<NavPoint> LookUp(std::string_view ident) {
  if (auto p = FindNavPoint(ident)) return p;
  return FindPrivateWayPoint(ident);
}

// Inserts the entered identifier at `at`, or opens the choice when it names several
// points. `unknown` is the page's message for an identifier that names none.
PageTurn EnterIdentifier(Unit& u, int at, ChoiceOrigin origin, const char* unknown) {
  const std::optional<NavPoint> point = LookUp(u.Scratchpad);
  if (!point) {
    u.MessageLine = unknown;
    return PageTurn::Stay;
  }
  if (u.plan.Header.LegCount >= kPlanFull) {
    u.MessageLine = "FLIGHT PLAN FULL";
    return PageTurn::Stay;
  }
  if (FindAllNavPoints(u.Scratchpad) < 2) {
    if (at < u.plan.Header.LegCount && AddWayPoint(at, *point)) u.Scratchpad.clear();
    return PageTurn::Stay;
  }
  u.savedSelector = at;
  u.choiceOrigin = origin;
  return PageTurn::SelectWayPoint;
}

int ChoicePages(int matches) { return matches <= 0 ? 1 : (matches - 1) / kRowsPerPage + 1; }

}  // namespace

PageTurn LegsLineKey(int key, int legsPage) {
  Unit& u = TheUnit();
  if (key < 1 || key > kRowsPerPage || u.Scratchpad.empty()) return PageTurn::Stay;
  const int row = key - 1 + kRowsPerPage * legsPage;
  if (u.Scratchpad == "DELETE") {
    if (row < u.plan.Header.LegCount) DeleteWayPoint(row);
    u.Scratchpad.clear();
    return PageTurn::Stay;
  }
  if (IsDigit(u.Scratchpad.front())) {
    EnterConstraint(u, row);
    return PageTurn::Stay;
  }
  return EnterIdentifier(u, row, kChoiceLegs, "UNKNOWN LOCATION");
}

PageTurn DirectLineKey(int key, int directPage) {
  Unit& u = TheUnit();
  if (key < 7 || key > 11 || directPage < 1) return PageTurn::Stay;
  const int leg = kRowsPerPage * (directPage - 1) + key - 6;
  if (leg < 0 || leg > u.plan.Header.LegCount - 1 || u.Scratchpad.empty()) return PageTurn::Stay;
  if (u.Scratchpad == "DELETE") {
    DeleteWayPoint(leg);
    return PageTurn::Stay;
  }
  return EnterIdentifier(u, leg, kChoiceDirect, "UNKNOWN POINT");
}

PageTurn SelectWayPointKey(int key, int choicePage) {
  Unit& u = TheUnit();
  const PageTurn back = u.choiceOrigin == kChoiceDirect ? PageTurn::Direct : PageTurn::Legs;
  if (key == 6) {
    u.savedSelector = -1;
    u.choiceOrigin = kChoiceNone;
    return back;
  }
  if (key < 1 || key > kRowsPerPage || choicePage < 1) return PageTurn::Stay;
  const int entry = kRowsPerPage * (choicePage - 1) + key - 1;
  if (entry >= u.matchCount || entry >= kMaxMatches) return PageTurn::Stay;
  // A private waypoint deleted meanwhile leaves the choice open.
  const std::optional<NavPoint> point = PointOfMatch(u.MatchList[static_cast<size_t>(entry)]);
  if (!point) return PageTurn::Stay;

  if (u.choiceOrigin == kChoiceDirect) {
    u.choiceOrigin = kChoiceNone;
    if (u.savedSelector < 0) {
      common::WriteLog("RTEDuplicateSelected() - Invalid SavedSelector\n");
      return PageTurn::Direct;
    }
    if (AddWayPoint(u.savedSelector, *point)) {
      u.Scratchpad.clear();
      u.savedSelector = -1;
    }
    return PageTurn::Direct;
  }
  if (u.savedSelector < 0) {
    common::WriteLog("DuplicateSelected() - Invalid SavedSelector\n");
    return PageTurn::Legs;
  }
  if (u.savedSelector >= u.plan.Header.LegCount || !AddWayPoint(u.savedSelector, *point)) return PageTurn::Stay;
  u.Scratchpad.clear();
  u.savedSelector = -1;
  u.choiceOrigin = kChoiceNone;
  return PageTurn::Legs;
}

int SelectWayPointPaging(int choicePage, bool next) {
  const int pages = ChoicePages(TheUnit().matchCount);
  if (choicePage < 1 || choicePage > pages) return 1;
  if (next) return choicePage >= pages ? 1 : choicePage + 1;
  return choicePage <= 1 ? pages : choicePage - 1;
}

void ActivateKey() { TheUnit().ExecPending = true; }

void ExecKey() {
  if (TheUnit().ExecPending) ActivateFlightPlan();
}

PageTurn ReviewLineKey(int key, int reviewPage) {
  Unit& u = TheUnit();
  const int count = u.plan.Header.LegCount;
  if (key == 6) {
    common::SetCRi(common::VarCduSelectedLeg, -1);
    return PageTurn::Options;
  }
  if (key == 12) {
    // A leg chosen before the plan shrank no longer exists.
    if (u.SelectedReviewLeg >= count) u.SelectedReviewLeg = -1;
    if (u.SelectedReviewLeg >= 0) {
      common::SetCRi(common::VarActiveLeg, u.SelectedReviewLeg);
      common::SetCRi(common::VarDirectToLeg, u.SelectedReviewLeg);
      u.MessageLine = "NEW WAYPOINT SELECTED";
    }
    return PageTurn::Stay;
  }
  int leg = -1;
  if (key >= 1 && key <= 5) leg = 10 * reviewPage + key - 1;
  if (key >= 7 && key <= 11) leg = 10 * reviewPage + 5 + key - 7;
  if (leg < 0 || leg >= count || leg >= common::MAX_LEGS || u.plan.Legs[leg].Ident[0] == '\0') {
    return PageTurn::Stay;
  }
  u.SelectedReviewLeg = leg;
  common::SetCRi(common::VarCduSelectedLeg, leg);
  return PageTurn::Stay;
}

int ReviewPaging(int reviewPage, bool next) {
  const int last = std::max(TheUnit().plan.Header.LegCount, 0) / 10;
  if (reviewPage < 0 || reviewPage > last) return 0;
  if (next) return reviewPage >= last ? 0 : reviewPage + 1;
  return reviewPage <= 0 ? last : reviewPage - 1;
}

}  // namespace cdu
