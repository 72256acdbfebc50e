/*
 * Tests the hub's variable store: which writer's value it keeps when two nodes write within a
 * hold, the start-up window in which every write is taken, where a bad entry stops an Update, and
 * how values become a SimUpdate for the simulator. Each test gets a freshly built store, a log in
 * a scratch directory that Log reads back, and a fake clock that drives every hold.
 */
#include "hub/store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/log.h"
#include "hub/tests/hubclock.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenLog("Hub.log");
    hub::InitStore();
    // Exactly 100 ms is enough: the start-up test shows that a write at 100 ms is already judged
    // by the hold.
    clock.Advance(100);  // past the start-up window, which takes every writer
  }
  std::string Log() const { return testkit::ReadFile(dir / "Hub.log"); }
  testkit::ScratchDir dir;
  hubtest::FakeHubClock clock;
};

// Builds a one-entry Update whose From field is the given node and returns the indexes
// ParseStdUpdate stored, so an empty vector means the write was held back.
std::vector<int> Apply(int from, int index, int32_t value) {
  auto msg = testkit::WithFrom(testkit::UpdateBuilder{}.Int(index, value).Build(), static_cast<int16_t>(from));
  return hub::ParseStdUpdate(msg.data(), msg.size());
}

// A writes, then B after gapMs; the hold lasts 200 ms and counts its end, so the simulator after
// the panels loses at 100 and 200 ms and wins at 201, while equal priority or a higher-ranked B
// wins at a gap of 0.
TEST_F(StoreTest, WriterPrioritiesDecideWithinTheHold) {
  struct Case {
    const char* what;
    int writerA, writerB;  // node ids
    int gapMs;
    int winner;  // 'A' or 'B'
  };
  const Case cases[] = {
      {"panel, then simulator 100 ms later", NodePanels, NodeSimInterface, 100, 'A'},
      {"panel, then simulator at the end of the hold", NodePanels, NodeSimInterface, 200, 'A'},
      {"panel, then simulator just past the hold", NodePanels, NodeSimInterface, 201, 'B'},
      {"equal priorities: the later", NodePfdLeft, NodeNavLeft, 0, 'B'},
      {"equal priorities: the later, panels", NodePanels, 7, 0, 'B'},
      {"control display unit within the hold", NodeSimInterface, NodeCdu, 50, 'A'},
      {"control display unit at the end of the hold", NodeSimInterface, NodeCdu, 200, 'A'},
      {"control display unit after the hold", NodeSimInterface, NodeCdu, 201, 'B'},
      {"higher priority at once", NodeSimInterface, NodePlugin, 0, 'B'},
      {"the hub over a display", NodePfdLeft, NodeHub, 0, 'B'},
      {"clock under the hub", NodeHub, NodeClock, 100, 'A'},
      {"a display under the panels", NodePanels, NodeEngine, 150, 'A'},
      {"the plug-in under the panels", NodePanels, NodePlugin, 150, 'A'},
      {"the plug-in over the hub", NodeHub, NodePlugin, 0, 'B'},
  };
  // Each write gets its own value so the stored one names the winner: the first case writes 1 then
  // 2, the second 3 then 4.
  int value = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.Advance(1000);  // every earlier hold has passed
    const int a = value++, b = value++;
    EXPECT_FALSE(Apply(c.writerA, VarMcpVerticalSpeed, a).empty());
    clock.Advance(c.gapMs);
    const bool bApplied = !Apply(c.writerB, VarMcpVerticalSpeed, b).empty();
    EXPECT_EQ(hub::GetHubInt(VarMcpVerticalSpeed), c.winner == 'A' ? a : b);
    EXPECT_EQ(bApplied, c.winner == 'B');
  }
}

// SetHubInt's third argument is the value, so reading back 2 means the second write won. Before
// 100 ms every write is taken; later the first write's 200 ms hold applies, so after a write at 50
// ms one at 251 ms is taken again.
TEST_F(StoreTest, TheFirstHundredMillisecondsTakeEveryWriter) {
  struct Case {
    const char* what;
    int panelAtMs, simulatorAtMs;  // after the store was built
    bool simulatorTaken;
  };
  const Case cases[] = {
      {"both at the start", 0, 0, true},
      {"the simulator at 99 ms", 0, 99, true},
      {"the panel at 99 ms, the simulator at 100 ms", 99, 100, false},
      {"the panel at 50 ms, the simulator just past its hold", 50, 251, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilding the store restarts the start-up window, so start marks time zero for the case.
    hub::InitStore();
    const int64_t start = clock.Now();
    clock.Advance(c.panelAtMs);
    EXPECT_TRUE(hub::SetHubInt(VarMcpVerticalSpeed, 25, 1));
    clock.Advance(c.simulatorAtMs - c.panelAtMs);
    ASSERT_EQ(clock.Now() - start, c.simulatorAtMs);
    EXPECT_EQ(hub::SetHubInt(VarMcpVerticalSpeed, 10, 2), c.simulatorTaken);
    EXPECT_EQ(hub::GetHubInt(VarMcpVerticalSpeed), c.simulatorTaken ? 2 : 1);
  }
}

// Count is 4 and the third entry (i: 2, counted from 0) has index 400; the two entries before it
// stay stored, and VarSpeedHold after it keeps 0.
TEST_F(StoreTest, UpdateStopsAtABadEntryAndKeepsWhatCameBefore) {
  auto msg = testkit::WithFrom(testkit::UpdateBuilder{}
                                   .Int(VarMcpVerticalSpeed, 700)
                                   .Double(VarBank, 5.0)
                                   .Int(400, 1)
                                   .Int(VarSpeedHold, 1)
                                   .Build(),
                               NodeCdu);
  const auto applied = hub::ParseStdUpdate(msg.data(), msg.size());
  EXPECT_EQ(applied, (std::vector<int>{VarMcpVerticalSpeed, VarBank}));
  EXPECT_EQ(hub::GetHubInt(VarSpeedHold), 0);
  EXPECT_NE(Log().find("ParseStdUpdate() - Index out of range. Ct: 4 i: 2 Index 400\n"), std::string::npos);

  // A traffic table in an Update is no type a node may write: stored up to it, and the
  // forwarding that follows holds only what was stored (no exit).
  TrafficTable t{};
  // Only the VarMcpVerticalSpeed entry before the traffic block is stored, and it is the one
  // record ConvertIndicies writes.
  auto traffic = testkit::WithFrom(
      testkit::UpdateBuilder{}.Int(VarMcpVerticalSpeed, 1).Block(VarTrafficAirborne, t).Build(), NodeCdu);
  const auto applied2 = hub::ParseStdUpdate(traffic.data(), traffic.size());
  EXPECT_NE(Log().find("ParseStdUpdate() - Unknown datatype: 4. Index: 262\n"), std::string::npos);
  std::vector<uint8_t> sim;
  EXPECT_EQ(hub::ConvertIndicies(applied2, sim), 1);

  // Negative indexes and a Count beyond the datagram.
  auto neg = testkit::WithFrom(testkit::UpdateBuilder{}.Int(-5, 1).Build(), NodeCdu);
  EXPECT_TRUE(hub::ParseStdUpdate(neg.data(), neg.size()).empty());
  // Build(100000) writes a Count far beyond the entries present; only the one entry actually in
  // the datagram is stored.
  auto big = testkit::WithFrom(testkit::UpdateBuilder{}.Int(VarSpeedHold, 3).Build(100000), NodeCdu);
  EXPECT_EQ(hub::ParseStdUpdate(big.data(), big.size()).size(), 1u);
}

// A SimUpdate is a 36-byte header and one record per simulator-backed entry: a 4-byte simulator
// index plus a 4-byte int (8 bytes) or an 8-byte double (12 bytes).
TEST_F(StoreTest, SimUpdateHoldsOnlySimulatorBackedEntriesSizedByType) {
  std::vector<uint8_t> out;
  // 20: int with simulator index 20; 0: double with simulator index 0; 16: double without;
  // 292: text, never to the simulator.
  ASSERT_EQ(hub::ConvertIndicies({VarMcpVerticalSpeed, VarBank, VarThrustPercent, VarAircraftType}, out), 2);
  hub::SetHubIntDirect(VarMcpVerticalSpeed, -1500);
  hub::SetHubDoubleDirect(VarBank, 12.5);
  ASSERT_EQ(hub::ConvertIndicies({VarMcpVerticalSpeed, VarBank}, out), 2);
  ASSERT_EQ(out.size(), 36u + 8u + 12u);
  MsgHeader h;
  std::memcpy(&h, out.data(), sizeof h);
  EXPECT_EQ(h.MsgClass, 1);
  EXPECT_EQ(h.MsgType, 2);
  EXPECT_EQ(h.Count, 2);
  EXPECT_EQ(h.From, 2);
  int32_t simIndex, intValue, simIndex2;
  double d;
  std::memcpy(&simIndex, out.data() + 36, 4);
  std::memcpy(&intValue, out.data() + 40, 4);
  std::memcpy(&simIndex2, out.data() + 44, 4);
  std::memcpy(&d, out.data() + 48, 8);
  EXPECT_EQ(simIndex, 20);
  EXPECT_EQ(intValue, -1500);
  EXPECT_EQ(simIndex2, 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(hub::ConvertIndicies({VarThrustPercent}, out), 0);
}

// Only the low sixteen bits survive: 74565 is 0x12345, its low half 0x2345 is 9029, setting bit 3
// adds 8 for 9037, and clearing bit 0 gives 9036.
TEST_F(StoreTest, BitHelpersWorkOnSixteenBits) {
  hub::SetHubIntDirect(VarNdOptionBits, 74565);
  hub::SetBit(VarNdOptionBits, 3);
  EXPECT_EQ(hub::GetHubInt(VarNdOptionBits), 9037);
  hub::ClearBit(VarNdOptionBits, 0);
  EXPECT_EQ(hub::GetHubInt(VarNdOptionBits), 9036);
  hub::SetBit(VarNdOptionBits, 20);  // beyond the low half: nothing
  EXPECT_EQ(hub::GetHubInt(VarNdOptionBits), 9036);
  // An exit status keeps only its low eight bits, hence the mask on the expected code.
  EXPECT_EXIT(hub::SetBit(VarNdOptionBits, 32), ::testing::ExitedWithCode(2217 & 0xff), "");
}

// The size 10 counts the terminator, so nine characters are stored. GetHubInt and SetHubIntDirect
// refuse a double row quietly, while the writer-checked setters end the process.
TEST_F(StoreTest, TypedSettersGuardTheirRows) {
  EXPECT_TRUE(hub::SetHubString(VarAircraftType, 10, "ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(hub::GetHubString(VarAircraftType), "ABCDEFGHI");
  EXPECT_EQ(hub::GetHubInt(VarBank), 0);  // a double read as an int: refused
  EXPECT_FALSE(hub::SetHubIntDirect(VarBank, 1));
  EXPECT_EXIT(hub::SetHubInt(VarBank, 10, 1), ::testing::ExitedWithCode(9129 & 0xff), "");
  EXPECT_EXIT(hub::SetHubDouble(298, 10, 1.0), ::testing::ExitedWithCode(9128 & 0xff), "");
}

}  // namespace

namespace {

// A write the store holds back for a higher-priority writer still reaches the simulator with
// the sender's own value: it is a command (a knob turned on the control display unit), and
// the simulator's next block brings the result back into the store.
TEST_F(StoreTest, NodeUpdateGoesToTheSimulatorWithItsOwnValuesStoredOrNot) {
  const char type[10] = "B738";
  // The simulator's write starts its hold; the control display unit's write 50 ms later falls
  // inside it.
  Apply(NodeSimInterface, VarMcpVerticalSpeed, 300);  // the simulator just wrote it
  clock.Advance(50);
  auto msg = testkit::WithFrom(testkit::UpdateBuilder{}
                                   .Int(VarMcpVerticalSpeed, -1200)  // held back: within the hold
                                   .Double(VarThrustPercent, 80.0)   // no simulator index
                                   .Double(VarBank, 7.5)
                                   .Text(VarAircraftType, type)  // text never goes across
                                   .Build(),
                               NodeCdu);
  EXPECT_EQ(hub::ParseStdUpdate(msg.data(), msg.size()),
            (std::vector<int>{VarThrustPercent, VarBank, VarAircraftType}));
  EXPECT_EQ(hub::GetHubInt(VarMcpVerticalSpeed), 300);

  std::vector<uint8_t> out;
  // This overload reads values from the message, not the store, so the held-back -1200 is
  // forwarded; two records make a Length of 36 + 8 + 12 = 56.
  ASSERT_EQ(hub::ConvertIndicies(msg.data(), msg.size(), out), 2);
  ASSERT_EQ(out.size(), 36u + 8u + 12u);
  MsgHeader h;
  std::memcpy(&h, out.data(), sizeof h);
  EXPECT_EQ(h.MsgClass, 1);
  EXPECT_EQ(h.MsgType, 2);
  EXPECT_EQ(h.Count, 2);
  EXPECT_EQ(h.Length, 56);
  EXPECT_EQ(h.From, 2);
  int32_t simIndex, intValue, simIndex2;
  double d;
  std::memcpy(&simIndex, out.data() + 36, 4);
  std::memcpy(&intValue, out.data() + 40, 4);
  std::memcpy(&simIndex2, out.data() + 44, 4);
  std::memcpy(&d, out.data() + 48, 8);
  EXPECT_EQ(simIndex, 20);
  EXPECT_EQ(intValue, -1200);
  EXPECT_EQ(simIndex2, 0);
  EXPECT_EQ(d, 7.5);

  // A damaged message forwards what was read before the damage, as the store took it.
  auto bad = testkit::WithFrom(
      testkit::UpdateBuilder{}.Double(VarBank, 1.0).Int(400, 1).Int(VarMcpVerticalSpeed, 5).Build(), NodeCdu);
  // VarBank is forwarded, index 400 stops the read, and VarMcpVerticalSpeed after it is dropped.
  EXPECT_EQ(hub::ConvertIndicies(bad.data(), bad.size(), out), 1);
  auto cut = testkit::WithFrom(testkit::UpdateBuilder{}.Int(VarMcpVerticalSpeed, 5).Build(), NodeCdu);
  // One byte short leaves the only entry incomplete, so nothing is forwarded.
  EXPECT_EQ(hub::ConvertIndicies(cut.data(), cut.size() - 1, out), 0);
}

}  // namespace
