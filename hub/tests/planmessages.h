// The test route and the FlightPlan messages the control display unit would send for it,
// shared by the flight manager's in-process and end-to-end tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/messages.h"
#include "common/records.h"
#include "testkit/fakehub.h"

namespace fmctest {

// Leg n of the test route: points half a degree apart northwards along 105 W.
inline common::FlightPlanLeg RouteLeg(int n, float course = 0) {
  common::FlightPlanLeg leg{};
  leg.Latitude = 40 + 0.5 * n;
  leg.Longitude = -105;
  leg.CourseToNext = course;
  leg.LegNumber = static_cast<int16_t>(n);
  leg.Obs1 = leg.Obs2 = -1;
  std::snprintf(leg.Ident, sizeof leg.Ident, "WP%d", n);
  return leg;
}

// A FlightPlan message from the unit; `payload` cuts it, or pads it with 0x5a.
inline std::vector<uint8_t> PlanMessage(int32_t legCount, int32_t version, const common::FlightPlanLeg* leg,
                                        std::optional<size_t> payload = std::nullopt) {
  common::FlightPlanHeader head{};
  head.LegCount = legCount;
  head.PlanVersion = version;
  head.HasRoute = 1;
  head.Activated = 1;
  std::vector<uint8_t> bytes(sizeof head);
  std::memcpy(bytes.data(), &head, sizeof head);
  if (leg) {
    const auto* p = reinterpret_cast<const uint8_t*>(leg);
    bytes.insert(bytes.end(), p, p + sizeof *leg);
  }
  if (payload) bytes.resize(*payload, 0x5a);
  return testkit::WithFrom(
      testkit::MakeMessage(common::MsgClassData, common::MsgTypeFlightPlan, bytes.data(), bytes.size(), 1),
      common::NodeCdu);
}

}  // namespace fmctest
