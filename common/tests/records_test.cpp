#include "common/records.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace common;

namespace {

FlightPlanRecord PlanOf(int legCount, int version) {
  FlightPlanRecord plan{};
  plan.Header.LegCount = legCount;
  plan.Header.PlanVersion = version;
  for (auto& leg : plan.Legs) leg.LegNumber = -1;
  return plan;
}

TEST(RecordsTest, PlanIsCompleteWhenEveryLegBelowTheCountIsHere) {
  FlightPlanRecord plan = PlanOf(3, 7);
  EXPECT_FALSE(IsFlightPlanComplete(plan));
  for (int i = 0; i < 3; ++i) plan.Legs[i].LegNumber = static_cast<int16_t>(i);
  EXPECT_TRUE(IsFlightPlanComplete(plan));  // slot 3 onward is ignored
  plan.Legs[1].LegNumber = -1;
  EXPECT_FALSE(IsFlightPlanComplete(plan));
  plan.Legs[1].VersionStamp = 7;  // activated at this version
  EXPECT_TRUE(IsFlightPlanComplete(plan));
  EXPECT_TRUE(IsFlightPlanComplete(PlanOf(0, 1)));
  EXPECT_FALSE(IsFlightPlanComplete(PlanOf(31, 1)));
  EXPECT_FALSE(IsFlightPlanComplete(PlanOf(-1, 1)));
}

TEST(RecordsTest, WireBytesLandInTheirFields) {
  // A profile as another program would put it on the wire.
  unsigned char wire[sizeof(AircraftProfile)] = {};
  const int32_t id = 101, flaps = 9;
  std::memcpy(wire + 0, &id, 4);
  std::memcpy(wire + 48, &flaps, 4);
  const double pos = 0.025;
  std::memcpy(wire + 56 + 16, &pos, 8);
  std::memcpy(wire + 56 + 16 + 12, "1", 2);
  std::memcpy(wire + 296, "B738XXXXX", 10);  // nine characters and the NUL fill the field
  AircraftProfile p;
  std::memcpy(&p, wire, sizeof p);
  EXPECT_EQ(p.ProfileId, 101);
  EXPECT_EQ(p.FlapCount, 9);
  EXPECT_EQ(p.Flaps[1].Position, 0.025);
  EXPECT_STREQ(p.Flaps[1].Label, "1");
  EXPECT_STREQ(p.ModelName, "B738XXXXX");

  TrafficTable t{};
  std::memcpy(t.Slots[3].Callsign, "N123AB", 7);
  t.Slots[3].Latitude = 40.0;
  EXPECT_TRUE(IsTrafficSlotEmpty(t.Slots[3]));  // object id 0: empty, whatever else it holds
  t.Slots[3].ObjectId = 77;
  EXPECT_FALSE(IsTrafficSlotEmpty(t.Slots[3]));
  unsigned char bytes[sizeof t];
  std::memcpy(bytes, &t, sizeof t);
  uint32_t objectId;
  std::memcpy(&objectId, bytes + 3 * 56 + 40, 4);
  EXPECT_EQ(objectId, 77u);
}

}  // namespace
