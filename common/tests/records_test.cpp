#include "common/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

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
  plan.Legs[1].VersionStamp = 7;  // a stamp of this version does not stand in for the leg itself
  EXPECT_FALSE(IsFlightPlanComplete(plan));
  plan.Legs[1].LegNumber = 2;  // a leg filed in the wrong slot
  EXPECT_FALSE(IsFlightPlanComplete(plan));
  EXPECT_TRUE(IsFlightPlanComplete(PlanOf(0, 1)));
  EXPECT_FALSE(IsFlightPlanComplete(PlanOf(31, 1)));
  EXPECT_FALSE(IsFlightPlanComplete(PlanOf(-1, 1)));
}

TEST(RecordsTest, EmptySlotsNeverCountAsLegs) {
  const FlightPlanRecord empty = EmptyReceivedFlightPlan();
  EXPECT_EQ(empty.Header.LegCount, 0);
  for (const FlightPlanLeg& leg : empty.Legs) EXPECT_EQ(leg.LegNumber, -1);

  // The unit's first activation is version 0, the stamp every untouched slot holds.
  FlightPlanRecord first = EmptyReceivedFlightPlan();
  first.Header.LegCount = 3;
  first.Header.PlanVersion = 0;
  first.Legs[0].LegNumber = 0;
  EXPECT_FALSE(IsFlightPlanComplete(first));

  // After the unit restarted its versions, slots of the earlier run carry stamps of the new version.
  FlightPlanRecord stale = PlanOf(3, 4);
  for (FlightPlanLeg& leg : stale.Legs) leg.VersionStamp = 4;
  stale.Legs[0].LegNumber = 0;
  EXPECT_FALSE(IsFlightPlanComplete(stale));
  stale.Legs[1].LegNumber = 1;
  stale.Legs[2].LegNumber = 2;
  EXPECT_TRUE(IsFlightPlanComplete(stale));
}

// The node's received plan, fed message by message as the hub forwards them.
TEST(RecordsTest, ReceivedPlanIsCompleteOnlyWhenItsOwnLegsArrived) {
  struct Step {
    const char* what;
    int32_t legCount, version;
    int leg;  // LegNumber sent; the leg's VersionStamp is the message's version
    bool expectComplete;
  };
  const Step steps[] = {
      {"first activation, version 0, leg 0", 3, 0, 0, false},
      {"version 0, leg 1", 3, 0, 1, false},
      {"version 0, leg 2", 3, 0, 2, true},
      // The unit restarts and counts from 0 again; the slots still hold stamps 0 of the earlier run.
      {"restarted unit, header only", 0, 1, -1, false},
      {"restarted unit, version 0, leg 0", 3, 0, 0, false},
      {"restarted unit, version 0, leg 2", 3, 0, 2, false},
      {"restarted unit, version 0, leg 1", 3, 0, 1, true},
  };
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    OpenLog("Plan.log");
    InitDB();
    ASSERT_TRUE(CreateLibraryLocks());
    const in_addr hub{htonl(INADDR_LOOPBACK)};
    ASSERT_TRUE(CreateNodeDBConnection("127.0.0.1", 9019));  // what the hub sends is taken
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      FlightPlanHeader head{step.legCount, step.version, 1, 1, {}};
      std::vector<uint8_t> payload(sizeof head);
      std::memcpy(payload.data(), &head, sizeof head);
      if (step.leg >= 0) {
        FlightPlanLeg leg{};
        leg.LegNumber = static_cast<int16_t>(step.leg);
        leg.VersionStamp = step.version;
        payload.resize(sizeof head + sizeof leg);
        std::memcpy(payload.data() + sizeof head, &leg, sizeof leg);
      }
      auto msg = testkit::MakeMessage(1, 10, payload.data(), payload.size(), 1);
      const size_t length = msg.size();
      msg.push_back(0);
      DispatchDatagram(msg.data(), length, hub);
      FlightPlanRecord plan{};
      ASSERT_TRUE(GetFlightPlanCopy(&plan, sizeof plan));
      EXPECT_EQ(plan.Header.HasRoute, step.expectComplete ? 1 : 0);
    }
  });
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
