// The hub's loss counting on serials straight from the network, whatever their value.
#include "hub/server.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "common/messages.h"
#include "hub/tests/hubpeers.h"
#include "testkit/fakehub.h"

namespace {

struct SerialCase {
  const char* name;
  int32_t expected;  // the slot's expected serial before the message
  int32_t serial;    // the message's
  int32_t lost;      // gaps counted
  int32_t next;      // expected serial after it
};

TEST(HubSerialTest, EveryReceivedSerialIsCountedWithoutOverflow) {
  const SerialCase cases[] = {
      {"in order", 5, 5, 0, 6},       {"last of the cycle", 999, 999, 0, 0}, {"first after the wrap", 0, 0, 0, 1},
      {"a jump of 5", 10, 15, 1, 16}, {"largest int", 7, INT_MAX, 1, 0},     {"just past the cycle", 7, 1000, 1, 0},
      {"minus one", 7, -1, 1, 0},     {"smallest int", 7, INT_MIN, 1, 0},
  };
  constexpr int16_t kNode = 9;  // no program of the suite: nothing is sent to it
  for (const SerialCase& c : cases) {
    hub::ClientRecord& slot = hub::ClientTable[kNode];
    hubtest::RegisteredOnLoopback(kNode);
    slot.ExpectedSerial = c.expected;
    slot.LostCount = 0;
    slot.ReceivedCount = 1;
    const char text[] = "serial test\n";
    auto msg = testkit::WithFrom(testkit::MakeMessage(1, 14, text, sizeof text, 1), kNode);  // SysLog
    std::memcpy(msg.data() + offsetof(common::MsgHeader, Serial), &c.serial, sizeof c.serial);
    hub::HandleDatagram(msg.data(), msg.size(), hubtest::Loopback());
    EXPECT_EQ(slot.LostCount, c.lost) << c.name;
    EXPECT_EQ(slot.ExpectedSerial, c.next) << c.name;
    EXPECT_EQ(slot.ReceivedCount, 2) << c.name;
  }
}

}  // namespace
