#include "common/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/nodelink.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;

namespace {

// Every case runs in a fresh process: the registry and its one-way shutdown flag are
// process-wide.
void WithCatalogue(const std::function<void(testkit::ScratchDir&)>& body) {
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(OpenLog("Registry.log"));
    ASSERT_EQ(InitDB(), 293);
    ASSERT_TRUE(CreateLibraryLocks());
    body(dir);
  });
}

std::string LogOf(testkit::ScratchDir& dir) { return testkit::ReadFile(dir / "Registry.log"); }

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void Feed(const std::vector<uint8_t>& message) { ParseStdUpdate(message.data(), message.size()); }

TEST(RegistryTest, ReadBeforeTheCatalogueIsBuiltIsQuietZero) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(OpenLog("Registry.log"));
    EXPECT_EQ(GetCRi(VarSpeedHold), 0);
    EXPECT_EQ(GetCRd(VarLatitude), 0.0);
    EXPECT_STREQ(GetCRc(VarAircraftType), "");
    EXPECT_EQ(testkit::ReadLines(dir / "Registry.log").size(), 1u);  // just "Log started."
    EXPECT_FALSE(ShutdownFlag);
  });
}

TEST(RegistryTest, CatalogueStartsWithItsDefaultsAndReverseMap) {
  WithCatalogue([](testkit::ScratchDir&) {
    EXPECT_DOUBLE_EQ(GetCRd(VarAltimeterSetting), 29.92);
    EXPECT_DOUBLE_EQ(GetCRd(VarLatitude), 38.8339);
    EXPECT_DOUBLE_EQ(GetCRd(VarLongitude), -104.8214);
    EXPECT_STREQ(GetCRc(292), "EMPTY");
    EXPECT_STREQ(GetCRc(293), "VOID");
    EXPECT_STREQ(GetCRc(295), "");
    EXPECT_STREQ(GetCRc(296), "");
    EXPECT_DOUBLE_EQ(GetCRd(167), 100.0);
    EXPECT_EQ(GetCRi(256), -1);
    EXPECT_EQ(GetCRi(241), -1);
    EXPECT_EQ(GetCRi(VarMapScale), 3);
    EXPECT_EQ(GetCRi(201), 2);

    EXPECT_EQ(HighestSimIndex, 216);
    EXPECT_TRUE(SimIndexMap[56].Used);
    EXPECT_EQ(SimIndexMap[56].Index, 188);  // defined after 61, so it owns the entry
    EXPECT_EQ(LiveTable[61].SimIndex, 56);
    for (int index : {221, 269, 277, 278, 294}) EXPECT_EQ(LiveTable[index].Type, VarTypeNone) << index;
    EXPECT_FALSE(ShutdownFlag);
  });
}

TEST(RegistryTest, BadIndexesAndTypesAreLoggedAndAnsweredWithZero) {
  WithCatalogue([](testkit::ScratchDir& dir) {
    EXPECT_EQ(GetCRd(VarSpeedHold), 0.0);  // an integer variable
    EXPECT_EQ(GetCRd(VarSpeedHold), 0.0);
    for (int index : {221, 269, 277, 278, 294}) EXPECT_EQ(GetCRi(index), 0);
    EXPECT_STREQ(GetCRc(VarBank), "");
    EXPECT_EQ(GetCRi(297), 0);  // one past the catalogue: refused, not fatal
    EXPECT_EQ(GetCRi(297), 0);
    std::string log = LogOf(dir);
    EXPECT_EQ(Occurrences(log, "GetCRd() - Data type mismatch for index: 22\n"), 2u);
    EXPECT_EQ(Occurrences(log, "GetCRi() - Data type mismatch for index: "), 5u);
    EXPECT_EQ(Occurrences(log, "GetCRc() - Data type mismatch (3) for index: 0\n"), 1u);
    EXPECT_EQ(Occurrences(log, "ValidateAndFreshen() - Index error: 297\n"), 1u);
    EXPECT_FALSE(ShutdownFlag);

    EXPECT_EQ(GetCRi(298), 0);  // beyond: the node stops
    EXPECT_TRUE(ShutdownFlag);
    EXPECT_NE(LogOf(dir).find("GetCRi() - Invalid index: 298\n"), std::string::npos);
  });
}

TEST(RegistryTest, NegativeIndexStopsTheNodeLikeAHighOne) {
  WithCatalogue([](testkit::ScratchDir& dir) {
    EXPECT_FALSE(SetCRi(-1, 5));
    EXPECT_TRUE(ShutdownFlag);
    EXPECT_NE(LogOf(dir).find("SetCRi() - Invalid index: -1\n"), std::string::npos);
  });
}

TEST(RegistryTest, ReceivedValuesOfEveryTypeReachTheReaders) {
  WithCatalogue([](testkit::ScratchDir&) {
    TrafficTable traffic{};
    traffic.Slots[0].ObjectId = 42;
    std::memcpy(traffic.Slots[0].Callsign, "N42", 4);
    const char ident[10] = {'I', 'C', 'O', 'S', 0};
    const char full[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};  // no NUL
    Feed(testkit::UpdateBuilder{}
             .Int(VarSpeedHold, 7)
             .Double(VarBank, -12.5)
             .Text(295, ident)
             .Block(VarTrafficAirborne, traffic)
             .Text(296, full)
             .Build());
    EXPECT_EQ(GetCRi(VarSpeedHold), 7);
    EXPECT_EQ(GetCRd(VarBank), -12.5);
    EXPECT_STREQ(GetCRc(295), "ICOS");
    EXPECT_STREQ(GetCRc(296), "ABCDEFGHI");  // cut to the field, terminated
    ASSERT_TRUE(GetTrafficResource("test"));
    EXPECT_EQ(AirborneTraffic.Slots[0].ObjectId, 42u);
    EXPECT_TRUE(AirborneTrafficNew);
    EXPECT_FALSE(GroundTrafficNew);
    ReleaseTrafficResource("test");
    EXPECT_TRUE(HubHeardFlag);
    EXPECT_FALSE(ShutdownFlag);
  });
}

TEST(RegistryTest, DamagedUpdatesNeverReadPastTheDatagram) {
  WithCatalogue([](testkit::ScratchDir& dir) {
    // Count far beyond the entries present; the last entry cut in half.
    auto message = testkit::UpdateBuilder{}.Int(VarSpeedHold, 11).Double(VarBank, 3.0).Build(1000000);
    message.resize(message.size() - 4);
    Feed(message);
    EXPECT_EQ(GetCRi(VarSpeedHold), 11);  // what came whole is kept
    EXPECT_EQ(GetCRd(VarBank), 0.0);
    // Only a header, and a header whose Count is negative.
    Feed(testkit::UpdateBuilder{}.Build(5));
    Feed(testkit::UpdateBuilder{}.Int(VarSpeedHold, 12).Build(-3));
    EXPECT_EQ(GetCRi(VarSpeedHold), 11);
    EXPECT_FALSE(ShutdownFlag);  // damage is not an error count
    EXPECT_NE(LogOf(dir).find("runs past its"), std::string::npos);
  });
}

TEST(RegistryTest, BadEntriesAreDroppedAndNeverStopTheNode) {
  WithCatalogue([](testkit::ScratchDir& dir) {
    // Out of range, or a row with no catalogue type: over and over, as a hostile peer would.
    const int32_t bad[] = {297, -1, 5000, 221, 294};
    for (int round = 0; round < 40; ++round) {
      for (int32_t index : bad) Feed(testkit::UpdateBuilder{}.Int(index, 1).Build());
    }
    // What comes before a bad entry is kept; its width is unknown, so what follows goes with it.
    Feed(testkit::UpdateBuilder{}.Int(VarSpeedHold, 3).Int(298, 1).Int(VarAltitudeHold, 4).Build());
    EXPECT_EQ(GetCRi(VarSpeedHold), 3);
    EXPECT_EQ(GetCRi(VarAltitudeHold), 0);
    Feed(testkit::UpdateBuilder{}.Int(VarAltitudeHold, 5).Build());
    EXPECT_EQ(GetCRi(VarAltitudeHold), 5);  // and the node goes on taking updates
    EXPECT_FALSE(ShutdownFlag);
    const std::string log = LogOf(dir);
    EXPECT_NE(log.find("ParseStdUpdate() - Unknown datatype: -1. Index: 221; rest of the update dropped\n"),
              std::string::npos);
    EXPECT_NE(log.find("Message logged by: ParseStdUpdate\n"), std::string::npos);
    EXPECT_EQ(log.find("Shutdown set"), std::string::npos);
    // 201 bad entries, yet only the first lines of each kind and every hundredth are logged.
    EXPECT_LE(Occurrences(log, "Index out of range."), 12u);
    EXPECT_LE(Occurrences(log, "Unknown datatype"), 12u);
  });
}

std::atomic<int> g_Delivered{0};
bool CountDelivery(const VarRecord* record) {
  ++g_Delivered;
  return record->Index != VarBank;  // the bank refuses, to see the failure logged
}

std::atomic<uint32_t> g_FakeTick{100000};
uint32_t FakeTick() { return g_FakeTick; }

TEST(RegistryTest, LocalWriteWinsFor250msYetDeliveryStillRuns) {
  WithCatalogue([](testkit::ScratchDir& dir) {
    SetTickSource(FakeTick);
    SetDeliveryCallback(CountDelivery);
    ConnectedFlag = true;  // no hub socket: SetCRi stores and its send finds no hub
    SetCRi(VarSpeedHold, 5);
    g_FakeTick += 250;
    Feed(testkit::UpdateBuilder{}.Int(VarSpeedHold, 9).Build());
    EXPECT_EQ(GetCRi(VarSpeedHold), 5);  // 250 ms after the local write: still held
    EXPECT_EQ(g_Delivered, 1);
    g_FakeTick += 1;
    Feed(testkit::UpdateBuilder{}.Int(VarSpeedHold, 9).Build());
    EXPECT_EQ(GetCRi(VarSpeedHold), 9);
    EXPECT_EQ(g_Delivered, 2);

    Feed(testkit::UpdateBuilder{}.Double(VarBank, 1.0).Build());
    const std::string log = LogOf(dir);
    EXPECT_NE(log.find("ParseStdUpdate() - DeliveryCallback(Double) failed\n"), std::string::npos);
    EXPECT_NE(log.find("Message logged by: ParseStdUpdate(Double)\n"), std::string::npos);
  });
}

// A delivery callback that stays inside until the test lets it go.
std::atomic<bool> g_InCallback{false};
std::atomic<bool> g_LetCallbackGo{false};
bool BlockingDelivery(const VarRecord*) {
  g_InCallback = true;
  while (!g_LetCallbackGo) std::this_thread::yield();
  return true;
}

TEST(RegistryTest, SlowDeliveryCallbackKeepsNoReaderWaiting) {
  WithCatalogue([](testkit::ScratchDir&) {
    SetDeliveryCallback(BlockingDelivery);
    std::thread receiver([] { Feed(testkit::UpdateBuilder{}.Int(VarSpeedHold, 42).Build()); });
    while (!g_InCallback) std::this_thread::yield();
    struct Release {
      std::thread& t;
      ~Release() {
        g_LetCallbackGo = true;
        t.join();
      }
    } release{receiver};

    // Another program on this machine takes the same lock while the callback runs; the
    // child's exit code tells whether it got the lock within its wait.
    pid_t other = testkit::ForkChild([](const auto& ready) {
      ResourceHandle theirs = OpenSystemResource("DATAMUTEX");
      const bool got = theirs && GetResource(theirs, "OtherProgram");
      if (got) ReleaseResource(theirs, "OtherProgram");
      ready();
      std::_Exit(got ? 0 : 3);
    });
    ASSERT_EQ(testkit::WaitChild(other), 0);
    // Another thread of this program reads (its refresh waits on the lock without limit).
    EXPECT_EQ(GetCRi(VarSpeedHold), 42);
  });
}

// A program thread that holds "Traffic" while it reads a variable must not wait on the
// receiving thread, which once waited for "Traffic" while it held DATAMUTEX.
TEST(RegistryTest, ReaderHoldingTheTrafficLockStillSeesTheUpdate) {
  WithCatalogue([](testkit::ScratchDir&) {
    TrafficTable traffic{};
    traffic.Slots[0].ObjectId = 77;
    ASSERT_TRUE(GetTrafficResource("reader"));
    std::thread receiver(
        [&] { Feed(testkit::UpdateBuilder{}.Block(VarTrafficGround, traffic).Int(VarSpeedHold, 9).Build()); });
    // The value comes through while "Traffic" is still held here; before, the receiver gave
    // up after 2.5 s and stopped the node with the value never stored.
    while (GetCRi(VarSpeedHold) != 9 && !ShutdownFlag) std::this_thread::yield();
    EXPECT_EQ(GetCRi(VarSpeedHold), 9);
    EXPECT_FALSE(GroundTrafficNew);  // the table waits for the lock
    ReleaseTrafficResource("reader");
    receiver.join();
    EXPECT_FALSE(ShutdownFlag);
    ASSERT_TRUE(GetTrafficResource("reader"));
    EXPECT_EQ(GroundTraffic.Slots[0].ObjectId, 77u);
    EXPECT_TRUE(GroundTrafficNew);
    ReleaseTrafficResource("reader");
  });
}

// A program thread that keeps "Traffic" beyond the wait costs that one table, never the link.
TEST(RegistryTest, ATrafficLockHeldTooLongDropsOneTableNotTheLink) {
  WithCatalogue([](testkit::ScratchDir& dir) {
    TrafficTable traffic{};
    traffic.Slots[0].ObjectId = 31;
    ASSERT_TRUE(GetTrafficResource("reader"));
    std::thread([&] { Feed(testkit::UpdateBuilder{}.Block(VarTrafficGround, traffic).Build()); }).join();
    ReleaseTrafficResource("reader");
    EXPECT_FALSE(ShutdownFlag);
    EXPECT_NE(LogOf(dir).find("traffic update dropped"), std::string::npos);
    EXPECT_FALSE(GroundTrafficNew);

    std::thread([&] { Feed(testkit::UpdateBuilder{}.Block(VarTrafficGround, traffic).Build()); }).join();
    ASSERT_TRUE(GetTrafficResource("reader"));
    EXPECT_EQ(GroundTraffic.Slots[0].ObjectId, 31u);
    EXPECT_TRUE(GroundTrafficNew);
    ReleaseTrafficResource("reader");
  });
}

TEST(RegistryTest, RefreshNeverCopiesHalfAMessage) {
  WithCatalogue([](testkit::ScratchDir&) {
    // The hub always sends the two together with the same value; a reader must never see
    // them apart.
    std::atomic<bool> stop{false};
    std::atomic<int> filed{0};
    std::thread receiver([&] {
      for (int32_t n = 1; !stop; ++n, ++filed) {
        Feed(testkit::UpdateBuilder{}.Int(VarSpeedHold, n).Int(VarMapScale, n).Build());
      }
    });
    while (filed < 1) std::this_thread::yield();
    int torn = 0, refreshed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (refreshed < 2000 && std::chrono::steady_clock::now() < deadline) {
      const int32_t before = ReaderCopy[VarSpeedHold].IntValue;
      FreshenCopy();
      const int32_t a = ReaderCopy[VarSpeedHold].IntValue, b = ReaderCopy[VarMapScale].IntValue;
      if (a != b) ++torn;
      if (a != before) ++refreshed;
    }
    stop = true;
    receiver.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(refreshed, 10);
  });
}

TEST(RegistryTest, UnconnectedSetChangesOnlyWhatThisProgramReads) {
  WithCatalogue([](testkit::ScratchDir&) {
    ConnectedFlag = false;
    EXPECT_EQ(GetCRi(VarSpeedHold), 0);  // the first read has taken the whole live table
    EXPECT_FALSE(SetCRi(VarSpeedHold, 77));
    EXPECT_EQ(GetCRi(VarSpeedHold), 77);
    EXPECT_EQ(LiveTable[VarSpeedHold].IntValue, 0);
    EXPECT_EQ(LiveTable[VarSpeedHold].LocalSetTick, 0u);
  });
}

TEST(RegistryTest, LocalSetWithoutReaderCopyShowsAfterTheNextRefresh) {
  WithCatalogue([](testkit::ScratchDir&) {
    ConnectedFlag = true;
    SetCRiLocal(VarMapScale, 5, false);
    EXPECT_EQ(GetCRi(VarMapScale), 3);                                 // still the old value
    Feed(testkit::UpdateBuilder{}.Int(VarSimTimeMinutes, 1).Build());  // anything received
    EXPECT_EQ(GetCRi(VarMapScale), 5);

    SetLocalBit(VarNdOptionBits, 4);
    SetLocalBit(VarNdOptionBits, 0);
    EXPECT_EQ(GetCRi(VarNdOptionBits), 0x11);
    ClearLocalBit(VarNdOptionBits, 4);
    EXPECT_EQ(GetCRi(VarNdOptionBits), 0x01);
  });
}

}  // namespace
