// The unit and the hub hold a leg's constraints to the same bounds: a constraint typed on the
// unit's LEGS page goes through the unit's own key code, and the leg it leaves is sent
// through the hub's own receipt. Every leg the unit accepts the hub takes; every value the
// unit refuses, the hub would have dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdu/plan.h"
#include "cdu/plan_keys.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/planbounds.h"
#include "common/registry.h"
#include "common/resource.h"
#include "hub/flightmanager.h"
#include "hub/flightplans.h"
#include "hub/store.h"
#include "hub/tests/planmessages.h"
#include "testkit/testkit.h"

namespace {

constexpr int kLegs = 3;

common::FlightPlanLeg UnitLeg(int n) {
  common::FlightPlanLeg leg{};
  leg.Latitude = 40 + n;
  leg.Longitude = -105;
  leg.LegNumber = static_cast<int16_t>(n);
  leg.Obs1 = leg.Obs2 = -1;
  std::snprintf(leg.Ident, sizeof leg.Ident, "P%d", n);
  return leg;
}

// The hub's copy of leg `n` after the unit's plan was sent to it leg by leg.
common::FlightPlanLeg SendToHub(const common::FlightPlanRecord& plan, int32_t version, int n) {
  for (int i = 0; i < plan.Header.LegCount; ++i) {
    const std::vector<uint8_t> message = fmctest::PlanMessage(plan.Header.LegCount, version, &plan.Legs[i]);
    hub::FlightManagerReceivePlan(message.data(), message.size());
  }
  common::ResourceLock lock(hub::FlightPlanLock(), "test");
  return hub::HubFlightPlan.Legs[n];
}

class PlanBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("plan_bounds.log"));
    common::InitDB();
    cdu::RegisterCduLock();
    hub::InitStore();
    hub::InitDBFlightPlan();
  }
  testkit::ScratchDir dir_;
};

TEST_F(PlanBoundsTest, EveryLegTheUnitAcceptsTheHubTakes) {
  const std::vector<std::string> entries = {
      "0A",
      "1A",
      "35000A",
      "99999A",
      "100000A",
      "100001A",
      "150000A",
      "1000000A",
      std::string(24, '9') + "A",
      std::string(400, '9') + "A",
      "0S",
      "250S",
      "999S",
      "1000S",
      "1001S",
      "5000S",
      "65535S",
      std::string(24, '9') + "S",
  };
  int32_t version = 0;
  int refused = 0;
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry.substr(0, 30));
    cdu::Unit& unit = cdu::TheUnit();
    unit = cdu::Unit{};
    for (int i = 0; i < kLegs; ++i) unit.plan.Legs[i] = UnitLeg(i);
    unit.plan.Header.LegCount = kLegs;
    unit.plan.Header.HasRoute = 1;
    unit.Scratchpad = entry;
    cdu::LegsLineKey(2, 0);
    const bool accepted = unit.Scratchpad.empty();

    // What the entry asked for, as the unit would have stored it: the hub refuses exactly
    // the values the unit refused.
    common::FlightPlanLeg asked = UnitLeg(1);
    const float value = static_cast<float>(std::strtod(entry.c_str(), nullptr));
    (entry.back() == 'A' ? asked.AltitudeConstraint : asked.SpeedConstraint) = value;
    EXPECT_EQ(hub::LegValuesSound(asked), accepted);
    if (!accepted) {
      ++refused;
      EXPECT_EQ(unit.MessageLine, "INVALID ENTRY");
    }

    // The leg the unit holds now reaches the hub's table whole.
    const common::FlightPlanLeg held = SendToHub(unit.plan, version++, 1);
    EXPECT_EQ(held.LegNumber, 1) << "the hub dropped the leg";
    EXPECT_EQ(std::memcmp(&held, &unit.plan.Legs[1], sizeof held), 0);
  }
  EXPECT_EQ(refused, 9);
}

// The bounds themselves, at their edges, as both sides read them.
TEST_F(PlanBoundsTest, TheSharedBoundsAtTheirEdges) {
  const struct {
    double latitude, longitude, speed, altitude;
    bool sound;
  } cases[] = {
      {90, 180, 1000, 100000, true},  {-90, -180, -1000, -100000, true}, {90.0001, 0, 0, 0, false},
      {0, -180.0001, 0, 0, false},    {0, 0, 1000.5, 0, false},          {0, 0, 0, -100001, false},
      {std::nan(""), 0, 0, 0, false}, {0, 0, 0, HUGE_VAL, false},
  };
  for (const auto& c : cases) {
    common::FlightPlanLeg leg = UnitLeg(1);
    leg.Latitude = c.latitude;
    leg.Longitude = c.longitude;
    leg.SpeedConstraint = static_cast<float>(c.speed);
    leg.AltitudeConstraint = static_cast<float>(c.altitude);
    EXPECT_EQ(hub::LegValuesSound(leg), c.sound)
        << c.latitude << " " << c.longitude << " " << c.speed << " " << c.altitude;
    EXPECT_EQ(common::LatitudeSound(c.latitude) && common::LongitudeSound(c.longitude) &&
                  common::SpeedConstraintSound(c.speed) && common::AltitudeConstraintSound(c.altitude),
              c.sound);
  }
}

}  // namespace
