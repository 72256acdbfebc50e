/*
 * Draws the options page and handles its keys: left keys 1 to 4 clear, review, export or import
 * the plan, and key 6 returns to MENU. Right keys 7 to 9 flip the window-style flag and the VNAV
 * and LNAV catalogue variables, and key 12 exits. The display reads these flags again on every
 * draw, so a toggle shows on the next draw.
 */
#include "cdu/page_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "cdu/simplan_io.h"
#include "common/catalogue.h"
#include "common/registry.h"

namespace cdu {

namespace {

constexpr float kOptionsTitleX = 0.374f;

// Null until SetExitHook is called.
ExitHook g_ExitHook = nullptr;

void Set(std::array<Cell, kLinePairs>& line, int n, std::string text) {
  // Only the text is given, so the cell takes the default colour.
  line[static_cast<std::size_t>(n - 1)] = Cell{std::move(text)};
}

// Any nonzero value counts as on and is written back as 0; a zero becomes 1.
void Toggle(int variable) { common::SetCRi(variable, common::GetCRi(variable) != 0 ? 0 : 1); }

void Exit() {
  // With a hook set, the hook decides how the program ends and this call returns.
  if (g_ExitHook) return g_ExitHook();
  std::fflush(nullptr);
  // std::_Exit skips destructors and atexit handlers, so C streams are flushed just before it.
  std::_Exit(0);
}

}  // namespace

bool& RegularWindow() {
  // A function-local static starting false; callers change it through the returned reference.
  static bool regular = false;
  return regular;
}

void SetExitHook(ExitHook hook) { g_ExitHook = hook; }

PageGrid DisplayOptions() {
  PageGrid g;
  g.title = "ORVANE OPTIONS";
  g.titleX = kOptionsTitleX;
  Set(g.leftData, 1, "<FP CLEAR");
  Set(g.leftData, 2, "<FP REVIEW");
  Set(g.leftData, 3, "<FP EXPORT");
  Set(g.leftData, 4, "<FP IMPORT");
  Set(g.leftData, 6, "<MENU");
  Set(g.rightLabel, 1, "REG WINDOW");
  Set(g.rightData, 1, RegularWindow() ? " YES" : " NO");
  Set(g.rightLabel, 2, "VNAV ON/OFF");
  Set(g.rightData, 2, common::GetCRi(common::VarVnavArmed) != 0 ? " ON" : " OFF");
  Set(g.rightLabel, 3, "LNAV ON/OFF");
  Set(g.rightData, 3, common::GetCRi(common::VarLnavArmed) != 0 ? " ON" : " OFF");
  Set(g.rightLabel, 6, "EXIT>");  // label-sized, on the line above 6R
  return g;
}

void ProcessOptionsKey(PageState& s, int key) {
  Unit& unit = TheUnit();
  switch (key) {
    case 1:
      ClearFlightPlan();
      break;
    case 2:
      // REVIEW opens only once the plan has been activated.
      if (unit.plan.Header.Activated) {
        s.PageId = kPageReview;
      } else {
        unit.MessageLine = "FP NOT ACTIVATED";
      }
      break;
    case 3:
      // An export needs at least one leg.
      if (unit.plan.Header.LegCount != 0) {
        ExportToFSX();
      } else {
        unit.MessageLine = "FP IS EMPTY";
      }
      break;
    case 4: {
      const int files = ListFiles(std::string(kPlanFolder) + "/*.pln");
      s.SimPlansPage = 0;
      // The page count is files / 5 + 1, so 5 files give 2 pages.
      s.SimPlansPageCount = files / 5 + 1;
      s.PageId = kPageSimPlans;
      break;
    }
    case 6:
      s.PageId = kPageMenu;
      break;
    case 7:
      RegularWindow() = !RegularWindow();
      break;
    case 8:
      Toggle(common::VarVnavArmed);
      break;
    case 9:
      Toggle(common::VarLnavArmed);
      break;
    case 12:
      // May not return (see Exit).
      Exit();
      break;
    default:
      break;
  }
}

}  // namespace cdu
