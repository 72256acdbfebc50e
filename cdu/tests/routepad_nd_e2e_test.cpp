// A plan typed on routepad's face, key by key, is flown and drawn: the hub's flight manager
// takes it from the unit and the captain's navigation display draws it on its plan page,
// the leg to the active waypoint in magenta and the waypoints named; FP CLEAR then ends it
// at the hub and on the display. simhost, hubkeeper, orvane, mapscope and
// routepad run in a network namespace of the test's own.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cdu/tests/routepad_testing.h"
#include "navigation/tests/nd_in_flight.h"

namespace {

using namespace ndtest;
using testkit::WaitUntil;

// Climbing out of Colorado Springs to the north: the hub passes KCOS and makes ADANE active.
class RoutepadPlanOnTheDisplay : public NdInFlight {
  std::vector<std::string> SimArguments() const override { return {"--scenario", DEMO_DIR "/charts-departure.txt"}; }
};

TEST_F(RoutepadPlanOnTheDisplay, APlanTypedOnTheUnitIsDrawnWithItsActiveLegMagenta) {
  StartCaptain();
  const std::string where = cdu::testing::PrepareRun(dir / "cdu", "height 400\n");  // a 275 x 400 face
  auto [process, keys, ready] = cdu::testing::StartDrivenUnit(where, 275, 400);
  unit = std::move(process);
  ASSERT_TRUE(ready) << keys.Log();

  // Origin and destination on RTE, the three points between them on LEGS, each before the
  // destination.
  keys.Press("RTE");
  keys.Type(kPlan[0].ident);
  keys.Press("L1");
  keys.Type(kPlan[4].ident);
  keys.Press("L7");
  keys.Press("LEGS");
  for (int i = 1; i <= 3; ++i) {
    keys.Type(kPlan[std::size_t(i)].ident);
    keys.Press("L" + std::to_string(i + 1));
  }
  const std::string legs = keys.Page();
  for (int row = 1; row <= 5; ++row) {
    const std::string line = std::to_string(row) + "L |" + kPlan[std::size_t(row - 1)].ident;
    EXPECT_NE(legs.find(line), std::string::npos) << line << " in\n" << legs;
  }
  keys.Press("RTE");
  keys.Press("L11");  // ACTIVATE
  keys.Press("EXEC");
  ASSERT_TRUE(WaitUntil([&] { return cast->HubLog().find("Leg 1 ADANE active") != std::string::npos; }, 120s))
      << cast->HubLog() << keys.Log();

  // The plan page ("8"), north up and centred on the active waypoint.
  std::array<std::pair<double, double>, kPlan.size()> at{};
  for (std::size_t i = 0; i < kPlan.size(); ++i) at[i] = PlanSpot(kPlan[1], kPlan[i]);
  Control("press 56");
  std::optional<gfx::Image> plan;
  ASSERT_TRUE(WaitUntil(
      [&] {
        plan = Dump("plan");
        return plan && LegDrawn(*plan, at[0], at[1], IsMagenta);
      },
      kWait))
      << "the leg into ADANE is not magenta on the plan page";
  // The active route is magenta all along, not only the leg being flown.
  for (std::size_t k = 1; k + 1 < kPlan.size(); ++k)
    EXPECT_TRUE(LegDrawn(*plan, at[k], at[k + 1], IsMagenta)) << kPlan[k].ident << " on";

  // Below 80 NM the display names a route point the map's own layers do not: the three
  // waypoints typed on LEGS carry their database kind, and with the waypoint layer off each
  // has its name beside it. The airports are named by the airport layer, not the route.
  for (std::size_t k = 1; k <= 3; ++k)
    EXPECT_GE(LabelInk(*plan, at[k]), kLabelInk) << kPlan[k].ident << " is not named\n" << keys.Log();

  // FP CLEAR on the options page: the hub is sent the empty plan, ends the one it flew, and
  // passes the empty plan on; the display's plan page has no route left.
  keys.Press("MENU");
  keys.Press("L10");  // ORVANE>
  keys.Press("L1");   // FP CLEAR
  EXPECT_NE(keys.Page().find("SP|FP CLEARED"), std::string::npos);
  ASSERT_TRUE(WaitUntil(
      [&] { return cast->HubLog().find("ProcessFMC() - Plan 1 has no legs: no plan is flown") != std::string::npos; },
      kWait))
      << cast->HubLog();
  ASSERT_TRUE(WaitUntil(
      [&] {
        plan = Dump("cleared");
        if (!plan) return false;
        for (std::size_t k = 0; k + 1 < kPlan.size(); ++k)
          if (LegDrawn(*plan, at[k], at[k + 1], IsWhite) || LegDrawn(*plan, at[k], at[k + 1], IsMagenta)) return false;
        return true;
      },
      kWait))
      << "the cleared route is still drawn";
  // The names went with the route (ADANE's place, in the middle, now holds "FLIGHT PLAN").
  for (std::size_t k = 2; k <= 3; ++k) EXPECT_LT(LabelInk(*plan, at[k]), kLabelInk) << kPlan[k].ident;
}

}  // namespace
