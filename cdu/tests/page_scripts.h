// Key scripts for the unit's page tests: keys in as the window hands them to the pages, a
// frame drawn after each, and checks on what the page then shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cdu/pages.h"
#include "cdu/plan.h"

namespace cdu::testing {

// One step of a script: a typed text, a line key ("L1".."L6", "R1".."R6"), a function key
// by name, or "PAGE<n>" for a page only other pages open.
inline void Press(PageState& s, const std::string& step) {
  static const std::vector<std::pair<std::string, int>> functions = {{"INIT", 1},
                                                                     {"RTE", 2},
                                                                     {"MENU", 6},
                                                                     {"LEGS", 7},
                                                                     {"PROG", 10},
                                                                     {"FIX", 12},
                                                                     {"PREV", kKeyPrevPage},
                                                                     {"NEXT", kKeyNextPage},
                                                                     {"EXEC", 15},
                                                                     {"DEP", 3}};
  for (const auto& [name, key] : functions) {
    if (step == name) return FunctionKey(s, key);
  }
  if (step.size() == 2 && (step[0] == 'L' || step[0] == 'R') && step[1] >= '1' && step[1] <= '6') {
    return PageKey(s, (step[1] - '0') + (step[0] == 'R' ? 6 : 0));
  }
  if (step.rfind("PAGE", 0) == 0) {
    s.PageId = std::stoi(step.substr(4));
    return;
  }
  TheUnit().Scratchpad = step;
}

inline const Cell& CellOf(const PageGrid& g, const std::string& where) {
  const auto i = static_cast<std::size_t>(where[0] - '1');
  switch (where[1]) {
    case 'L':
      return g.leftData[i];
    case 'R':
      return g.rightData[i];
    case 'l':
      return g.leftLabel[i];
    default:
      return g.rightLabel[i];
  }
}

// What a check reads: "T" title, "C" counter, "M" message line, "P" page id, "N" the NAV
// DATA sub-page, "S" the scratchpad, "E" the EXEC lamp, "nL"/"nR" data line n, "nl"/"nr"
// label line n, a trailing "!" the colour code instead of the text.
inline std::string Read(const PageGrid& g, const PageState& s, const std::string& where) {
  if (where == "T") return g.title;
  if (where == "C") return g.counter;
  if (where == "M") return TheUnit().MessageLine;
  if (where == "S") return TheUnit().Scratchpad;
  if (where == "P") return std::to_string(s.PageId);
  if (where == "N") return std::to_string(s.NavDataSubPage);
  if (where == "E") return ExecLampLit() ? "lit" : "dark";
  const Cell& c = CellOf(g, where);
  return where.back() == '!' ? std::to_string(c.colour) : c.text;
}

struct Check {
  std::string where, text;
};
struct Step {
  std::vector<std::string> keys;
  std::vector<Check> checks;
};
struct Script {
  const char* name;
  std::vector<Step> steps;
};

// The keys, a frame after every one as the window draws, and the page after the last.
inline PageGrid RunKeys(PageState& s, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    Press(s, k);
    DrawPage(s);
  }
  return DrawPage(s);
}

// Each script from a fresh unit (`reset`) and a fresh page state.
inline void RunScripts(const std::vector<Script>& scripts, const std::function<void()>& reset) {
  for (const Script& script : scripts) {
    reset();
    PageState s;
    int stepNumber = 0;
    for (const Step& step : script.steps) {
      ++stepNumber;
      const PageGrid g = RunKeys(s, step.keys);
      for (const Check& c : step.checks) {
        EXPECT_EQ(Read(g, s, c.where), c.text) << script.name << " step " << stepNumber << " at " << c.where << "\n"
                                               << Describe(g);
      }
    }
  }
}

}  // namespace cdu::testing
