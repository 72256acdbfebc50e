// What the tests of the simulator plan-file reader and of its users share: positions as
// the simulator writes them, and plan files written to a scratch folder.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/simplan_xml.h"
#include "testkit/testkit.h"

namespace simplan_fixtures {

inline constexpr double Tolerance = 1e-6;

// Seattle and Sydney as the simulator writes positions: hemisphere first, then degrees
// with their mark (UTF-8 or the single byte 0xB0), minutes and seconds with theirs.
inline const std::string Deg = "\xC2\xB0";
inline const std::string SeattleText = "N47" + Deg + " 26' 56.00\",W122" + Deg + " 18' 33.00\",+000433.00";
inline const std::string SeattleLatin1 = "N47\xB0 26' 56.00\",W122\xB0 18' 33.00\",+000433.00";
inline const std::string SydneyText = "S33" + Deg + " 56' 46.00\",E151" + Deg + " 10' 38.00\",+000021.00";
inline constexpr double SeattleLat = 47.448889, SeattleLon = -122.309167;
inline constexpr double SydneyLat = -33.946111, SydneyLon = 151.177222;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// `text` as the plan file "case.pln" in `dir`, open for reading.
inline File OpenText(const testkit::ScratchDir& dir, std::string_view text) {
  const std::string path = dir / "case.pln";
  testkit::WriteFile(path, text);
  return File(std::fopen(path.c_str(), "r"));
}

inline bool SamePlan(const common::SimFlightPlan& a, const common::SimFlightPlan& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string Ident(const common::SimFlightPlanWaypoint& w) {
  return std::string(w.Ident, strnlen(w.Ident, sizeof w.Ident));
}

}  // namespace simplan_fixtures
