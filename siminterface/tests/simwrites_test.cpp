// The hub's changes as the simulator sees them: every case runs against an in-process
// offset server and compares the writes that reach it, byte for byte.
#include "siminterface/simwrites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "common/registry.h"
#include "platform/fsuipc/transport.h"
#include "siminterface/fsuipc.h"
#include "siminterface/tests/simdata_fake.h"
#include "testkit/fakehub.h"
#include "testkit/logtail.h"
#include "testkit/testkit.h"

using namespace siminterface;
namespace fsu = platform::fsuipc;

namespace {

// Returns the value's bytes exactly as laid out in memory; sizeof picks the width from T, so the
// literal's type (uint16_t, int32_t, double) decides how many bytes a poke or an expected write
// holds.
template <typename T>
std::vector<uint8_t> Le(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Prior state: bytes of a polled block, or of the simulator's offsets.
struct Poke {
  // Block20 and Block30 pokes land in polled blocks that start zeroed for every Apply call, while
  // Sim pokes go straight into the offset store and stay there for later cases.
  enum Where { Block20, Block30, Sim } where;
  // A byte index into the chosen block, or an offset address in the store for Sim.
  uint32_t at;
  std::vector<uint8_t> bytes;
};
// B20, B30 and Sim only tag where the bytes go; the bytes themselves come from Le.
template <typename T>
Poke B20(uint32_t at, T v) {
  return {Poke::Block20, at, Le(v)};
}
template <typename T>
Poke B30(uint32_t at, T v) {
  return {Poke::Block30, at, Le(v)};
}
template <typename T>
Poke Sim(uint32_t at, T v) {
  return {Poke::Sim, at, Le(v)};
}

// One write as the server recorded it: the offset plus its exact bytes, so width and order are
// both checked.
struct Written {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};
template <typename T>
Written W(uint32_t offset, T v) {
  return {offset, Le(v)};
}

// Renders writes as lines such as "0x0D0C: 07 00", so comparing two strings checks count, order,
// offsets and every byte, and a mismatch shows as readable text in the failure.
std::string Describe(const std::vector<Written>& writes) {
  std::string out;
  char part[16];
  for (const Written& w : writes) {
    std::snprintf(part, sizeof part, "0x%04X:", w.offset);
    out += part;
    for (uint8_t b : w.bytes) {
      std::snprintf(part, sizeof part, " %02X", b);
      out += part;
    }
    out += "\n";
  }
  return out;
}

// Finds the catalogue row behind a simulator index (for the tests that alter its type).
int RowOf(int simIndex) { return common::SimIndexMap[static_cast<size_t>(simIndex)].Index; }

// The log, the database, the offset store and the server are created once and shared by every test
// in the suite; only the log tail is per test.
class SimWritesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testkit::ScratchDir>();
    // An ASSERT here returns from SetUpTestSuite early and leaves server_ null, which the check in
    // SetUp then reports for each test.
    ASSERT_TRUE(common::OpenLog("Orvane.log"));
    ASSERT_EQ(common::InitDB(), 293);
    store_ = std::make_unique<fsu::OffsetStore>();
    store_->Set<uint32_t>(0x3304, 0x40000000u);
    store_->Set<uint32_t>(0x3308, 0xFADE000Au);
    // The server holds a reference to *store_, so the store must exist first and, at teardown,
    // outlive the server.
    server_ = std::make_unique<fsu::Server>(*store_);
    server_->KeepOffsets(0x330A, 0x330B);
    ASSERT_TRUE(server_->Start());
  }
  static void TearDownTestSuite() {
    // The client is closed first, then the server, then the store it refers to, reversing the
    // setup order.
    FSUIPCClose();
    server_.reset();
    store_.reset();
    dir_.reset();
  }

  void SetUp() override {
    // Guards against a suite setup that stopped before the server existed.
    ASSERT_TRUE(server_) << "no offset server";
    simdata_fake::Reset();
    // The disconnected test closes the link and leaves it closed; the next test reconnects here.
    if (!IsSimConnected()) {
      ASSERT_EQ(FSUIPCConnect(), 0);
    }
    // Drops writes left over from earlier tests, so each test sees only its own.
    server_->ClearWrites();
    log_.Mark();
  }

  // Builds both polled blocks from zero on every call, so block pokes never carry over between
  // cases, and a case that pokes nothing polls zeros (as in "NAV step refuses an unpolled 0").
  static void Apply(const std::vector<Poke>& pokes) {
    std::array<uint8_t, Block20Size> b20{};
    std::array<uint8_t, Block30Size> b30{};
    for (const Poke& p : pokes) {
      if (p.where == Poke::Sim) {
        store_->Write(p.at, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
      } else {
        uint8_t* block = p.where == Poke::Block20 ? b20.data() : b30.data();
        std::memcpy(block + p.at, p.bytes.data(), p.bytes.size());
      }
    }
    // Both blocks are always replaced, even when the case pokes only the simulator.
    simdata_fake::SetBlock20(b20);
    simdata_fake::SetBlock30(b30);
  }

  // Copies the server's recorded writes into the same shape as the expected ones, so both go
  // through Describe alike.
  static std::vector<Written> Writes() {
    std::vector<Written> out;
    for (const auto& w : server_->Writes()) out.push_back({w.offset, w.data});
    return out;
  }

  // Static inline members, one copy for the whole suite, matching the static SetUpTestSuite and
  // TearDownTestSuite.
  static inline std::unique_ptr<testkit::ScratchDir> dir_;
  static inline std::unique_ptr<fsu::OffsetStore> store_;
  static inline std::unique_ptr<fsu::Server> server_;
  testkit::LogTail log_;  // from the test's start
};

// One command: the index and value sent, the state before it, the return value expected and the
// exact writes expected, in order.
struct WriteCase {
  const char* name;
  int simIndex;
  std::variant<int32_t, double> value;  // int: ChangeVarDefault, double: ChangeVar
  std::vector<Poke> prior;
  bool ok;
  std::vector<Written> writes;
};

// Built once on the first call; both tests that walk the table see the same cases in the same
// order.
const std::vector<WriteCase>& WriteCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked numbers behind some rows: landing lights ON turns 0x0003 into 0x0007 by setting the 4
  // bit, and another value turns 0x00FF into 0x00FB; heading 353 gives 353 × 65536 / 360 =
  // 64261.7, written rounded as 64262; heading step from raw -182 (65354 unsigned, 359 degrees)
  // +10 is 369, wraps to 9, and 9 × 182.04 = 1638; altimeter 29.92 / 0.001845625 = 16211.3,
  // written 16211; ADF 1345.2 kHz splits into main word 0x0345 and extension 0x0102, thousands
  // digit high, tenths low.
  static const std::vector<WriteCase> cases = {
      // Plain values and switches.
      {"landing lights on keeps the other bits",
       16,
       1,
       {Sim(0x0D0C, uint16_t{0x0003})},
       true,
       {W(0x0D0C, uint16_t{0x0007})}},
      {"landing lights: any other value clears",
       16,
       2,
       {Sim(0x0D0C, uint16_t{0x00FF})},
       true,
       {W(0x0D0C, uint16_t{0x00FB})}},
      {"MCP vertical speed is 16 bits", 20, -1500, {}, true, {W(0x07F2, int16_t{-1500})}},
      {"heading hold", 21, 1, {}, true, {W(0x07C8, int32_t{1})}},
      {"gear lever 5 is down", 42, 5, {}, true, {W(0x0BE8, int32_t{16383})}},
      {"gear lever 0 is up", 42, 0, {}, true, {W(0x0BE8, int32_t{0})}},
      {"speed hold is a flag", 52, 7, {}, true, {W(0x07DC, int32_t{1})}},
      {"vertical speed hold", 53, 1, {}, true, {W(0x07D0, int32_t{1})}},
      {"altitude hold shares its offset", 54, 0, {}, true, {W(0x07D0, int32_t{0})}},
      {"NAV1 swap", 69, 1, {}, true, {W(0x3123, uint8_t{2})}},
      {"NAV2 swap", 70, 1, {}, true, {W(0x3123, uint8_t{1})}},
      {"COM1 swap", 79, 1, {}, true, {W(0x3123, uint8_t{8})}},
      {"COM2 swap", 80, 1, {}, true, {W(0x3123, uint8_t{4})}},
      {"pause", 89, 1, {}, true, {W(0x0262, int16_t{1})}},
      {"EICAS key request writes nothing", 94, 3, {}, true, {}},
      {"approach 0 clears eight bytes", 102, 0, {}, true, {{0x07FC, std::vector<uint8_t>(8, 0)}}},
      {"approach on", 102, 1, {}, true, {W(0x07FC, int32_t{1})}},
      {"nav hold", 103, 1, {}, true, {W(0x07C4, int32_t{1})}},
      {"course 1 set", 112, 270, {}, true, {W(0x0C4E, int16_t{270})}},
      {"course 2 set", 113, 45, {}, true, {W(0x0C5E, int16_t{45})}},
      {"flight director is a flag", 164, 3, {}, true, {W(0x2EE0, int32_t{1})}},
      {"autopilot master", 165, 1, {}, true, {W(0x07BC, int32_t{1})}},
      {"NAV1 frequency as given", 166, 0x1130, {}, true, {W(0x0350, int16_t{0x1130})}},
      {"NAV2 frequency as given", 167, 0x0850, {}, true, {W(0x0352, int16_t{0x0850})}},
      {"throttle goes to four engines",
       175,
       8000,
       {},
       true,
       {W(0x089A, int16_t{8000}), W(0x0932, int16_t{8000}), W(0x09CA, int16_t{8000}), W(0x0A62, int16_t{8000})}},
      {"autothrottle arm", 184, 1, {}, true, {W(0x0810, int32_t{1})}},
      {"autopilot engage", 212, 1, {}, true, {W(0x07BC, int32_t{1})}},
      {"autopilot engage 0 writes nothing", 212, 0, {}, true, {}},
      {"Var168 stays here", 162, 4, {}, true, {}},
      {"map scale stays here", 216, 2, {}, true, {}},
      // Radio steps from the polled frequencies, wrapping round their bands.
      {"NAV1 coarse up", 71, 1, {B20(80, uint16_t{0x1130})}, true, {W(0x0350, uint16_t{0x1230})}},
      {"NAV1 fine down from 108.00 wraps to 117.90",
       77,
       1,
       {B20(80, uint16_t{0x0800})},
       true,
       {W(0x0350, uint16_t{0x1790})}},
      {"NAV2 fine up from 117.95 wraps to 108.05",
       74,
       1,
       {B20(82, uint16_t{0x1795})},
       true,
       {W(0x0352, uint16_t{0x0805})}},
      {"NAV2 coarse down from 108.50", 76, 1, {B20(82, uint16_t{0x0850})}, true, {W(0x0352, uint16_t{0x1745})}},
      {"NAV step refuses a bad digit", 71, 1, {B20(80, uint16_t{0x11A0})}, false, {}},
      {"NAV step refuses an unpolled 0", 73, 1, {}, false, {}},
      {"COM1 fine up from 136.95 wraps to 118.00",
       83,
       1,
       {B20(92, uint16_t{0x3695})},
       true,
       {W(0x034E, uint16_t{0x1800})}},
      {"COM1 fine down from 118.00 wraps to 136.95",
       87,
       1,
       {B20(92, uint16_t{0x1800})},
       true,
       {W(0x034E, uint16_t{0x3695})}},
      {"COM1 coarse up", 81, 1, {B20(92, uint16_t{0x1800})}, true, {W(0x034E, uint16_t{0x1900})}},
      {"COM2 coarse down from 118.50", 86, 1, {B20(94, uint16_t{0x1850})}, true, {W(0x3118, uint16_t{0x3650})}},
      {"COM2 fine up from 136.975 wraps into the band",
       84,
       1,
       {B20(94, uint16_t{0x3697})},
       true,
       {W(0x3118, uint16_t{0x1802})}},
      {"COM step refuses a bad digit", 85, 1, {B20(92, uint16_t{0x18F0})}, false, {}},
      {"NAV1 standby set", 108, 0x1130, {}, true, {W(0x311E, uint16_t{0x1130})}},
      {"NAV2 standby set at the band's foot", 109, 0x0800, {}, true, {W(0x3120, uint16_t{0x0800})}},
      {"NAV standby below the band refused", 108, 0x0790, {}, false, {}},
      {"NAV standby with a bad digit refused", 108, 0x10A0, {}, false, {}},
      {"NAV standby negative refused", 109, -1, {}, false, {}},
      {"COM1 standby set", 110, 0x2250, {}, true, {W(0x311A, uint16_t{0x2250})}},
      {"COM2 standby at the band's top", 111, 0x3697, {}, true, {W(0x311C, uint16_t{0x3697})}},
      {"COM standby below the band refused", 110, 0x1790, {}, false, {}},
      // Read-modify-write of the simulator's own values.
      {"minimums up a foot", 95, 1, {Sim(0x3428, 100.0)}, true, {W(0x3428, 100.0 + 0.3048)}},
      {"minimums down a foot", 95, 2, {Sim(0x3428, 100.0)}, true, {W(0x3428, 100.0 - 0.3048)}},
      {"minimums other value writes nothing", 95, 0, {Sim(0x3428, 100.0)}, true, {}},
      {"baro up", 96, 1, {Sim(0x0330, uint16_t{16212})}, true, {W(0x0330, uint16_t{16217})}},
      {"baro down", 96, 2, {Sim(0x0330, uint16_t{16212})}, true, {W(0x0330, uint16_t{16207})}},
      {"baro down stops at 0", 96, 2, {Sim(0x0330, uint16_t{3})}, true, {W(0x0330, uint16_t{0})}},
      // Step commands on the polled values.
      {"course 1 -10 from 5 is 355", 97, 4, {B20(88, uint16_t{5})}, true, {W(0x0C4E, uint16_t{355})}},
      {"course 1 +10 from 355 is 5", 97, 2, {B20(88, uint16_t{355})}, true, {W(0x0C4E, uint16_t{5})}},
      {"course 2 +1 from 359 is 0", 98, 1, {B20(90, uint16_t{359})}, true, {W(0x0C5E, uint16_t{0})}},
      {"course 2 -1 from 10", 98, 3, {B20(90, uint16_t{10})}, true, {W(0x0C5E, uint16_t{9})}},
      {"course code 0 writes nothing", 97, 0, {B20(88, uint16_t{5})}, true, {}},
      {"MCP altitude +100 ft from 10000", 99, 1, {B30(116, int32_t{199753728})}, true, {W(0x07D4, int32_t{201751265})}},
      {"MCP altitude base a hair under whole feet",
       99,
       2,
       {B30(116, int32_t{199753727})},
       true,
       {W(0x07D4, int32_t{219729101})}},
      {"MCP altitude -1000 from 500 ft stops at 0", 99, 4, {B30(116, int32_t{9987686})}, true, {W(0x07D4, int32_t{0})}},
      {"MCP altitude +1000 from 49500 ft stops at 50000",
       99,
       2,
       {B30(116, int32_t{988780954})},
       true,
       {W(0x07D4, int32_t{998768640})}},
      {"MCP altitude code 5 writes nothing", 99, 5, {B30(116, int32_t{199753728})}, true, {}},
      {"MCP heading +10 from 359 is 9", 100, 2, {B30(216, int16_t{-182})}, true, {W(0x07CC, uint16_t{1638})}},
      {"MCP heading -1 from 0 is 359", 100, 3, {}, true, {W(0x07CC, uint16_t{65354})}},
      {"MCP heading -10 from 90 is 80", 100, 4, {B30(216, int16_t{16384})}, true, {W(0x07CC, uint16_t{14564})}},
      {"MCP speed +10", 101, 2, {B30(212, int16_t{250})}, true, {W(0x07E2, int16_t{260})}},
      {"MCP speed -10 from 5 stops at 0", 101, 4, {B30(212, int16_t{5})}, true, {W(0x07E2, int16_t{0})}},
      // Set commands converting from degrees, feet and knots.
      {"MCP heading set 90", 116, 90, {}, true, {W(0x07CC, uint16_t{16384})}},
      {"MCP heading set 360 is 0", 116, 360, {}, true, {W(0x07CC, uint16_t{0})}},
      {"MCP heading set 1", 116, 1, {}, true, {W(0x07CC, uint16_t{182})}},
      // The nearest unit: truncated, 353 would be written 64261 and read back 352.997.
      {"MCP heading set 353 to the nearest unit", 116, 353, {}, true, {W(0x07CC, uint16_t{64262})}},
      {"MCP heading set -10 is 350", 116, -10, {}, true, {W(0x07CC, uint16_t{63716})}},
      {"MCP altitude set 10000 ft", 117, 10000, {}, true, {W(0x07D4, int32_t{199753927})}},
      {"MCP altitude set beyond 32 bits refused", 117, 2000000000, {}, false, {}},
      {"MCP speed set", 118, 250, {}, true, {W(0x07E2, int16_t{250})}},
      {"MCP speed set not below 0", 118, -5, {}, true, {W(0x07E2, int16_t{0})}},
      // ADF: main word then extension.
      {"ADF1 set 1345.2 kHz", 176, 13452, {}, true, {W(0x034C, uint16_t{0x0345}), W(0x0356, uint16_t{0x0102})}},
      {"ADF2 set 385.0 kHz", 177, 3850, {}, true, {W(0x02D4, uint16_t{0x0385}), W(0x02D6, uint16_t{0x0000})}},
      {"ADF set below the band refused", 176, 1899, {}, false, {}},
      {"ADF set above the band refused", 177, 18000, {}, false, {}},
      {"ADF1 up 0.5 kHz",
       180,
       5,
       {B30(226, uint16_t{0x0345}), B30(228, uint16_t{0x0102})},
       true,
       {W(0x034C, uint16_t{0x0345}), W(0x0356, uint16_t{0x0107})}},
      {"ADF1 down 100 kHz from 250.0 stops at 190.0",
       182,
       1000,
       {B30(226, uint16_t{0x0250})},
       true,
       {W(0x034C, uint16_t{0x0190}), W(0x0356, uint16_t{0x0000})}},
      {"ADF2 up 10 kHz from 1745.0 stops at 1750.0",
       181,
       100,
       {B30(230, uint16_t{0x0745}), B30(232, uint16_t{0x0100})},
       true,
       {W(0x02D4, uint16_t{0x0750}), W(0x02D6, uint16_t{0x0100})}},
      {"ADF2 down 0.5 kHz borrows across digits",
       183,
       5,
       {B30(230, uint16_t{0x0385}), B30(232, uint16_t{0x0003})},
       true,
       {W(0x02D4, uint16_t{0x0384}), W(0x02D6, uint16_t{0x0008})}},
      {"ADF step refuses a bad main digit", 180, 1, {B30(226, uint16_t{0x03A5})}, false, {}},
      {"ADF step refuses a bad tenths digit", 180, 1, {B30(228, uint16_t{0x000C})}, false, {}},
      // Unknown integer indexes, including the minimums' index (an int row of double kind).
      {"unknown integer index", 7, 1, {}, false, {}},
      {"minimums index has no command", 49, 300, {}, false, {}},
      // Doubles.
      {"altimeter 29.92 inHg divides by the hub's factor", 114, 29.92, {}, true, {W(0x0330, uint16_t{16211})}},
      {"altimeter not a number refused", 114, nan, {}, false, {}},
      {"altimeter beyond 16 bits refused", 114, 200.0, {}, false, {}},
      {"altimeter negative refused", 114, -1.0, {}, false, {}},
      {"vertical speed as a double", 20, -700.0, {}, true, {W(0x07F2, int16_t{-700})}},
      {"vertical speed beyond 16 bits refused", 20, 1e6, {}, false, {}},
      {"unknown double index", 0, 12.5, {}, false, {}},
  };
  return cases;
}

// Picks the entry point from the variant: an int32_t goes to ChangeVarDefault, a double to
// ChangeVar.
bool Change(int simIndex, const std::variant<int32_t, double>& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return ChangeVarDefault(simIndex, *i);
  return ChangeVar(simIndex, std::get<double>(value));
}

// Each case sets its prior state, clears the record, sends one command and compares both the
// return value and the exact writes that reached the server.
TEST_F(SimWritesTest, EachIndexWritesWhatTheSimulatorExpects) {
  for (const WriteCase& c : WriteCases()) {
    SCOPED_TRACE(c.name);
    // Sim pokes from earlier cases remain in the store, so a case relying on simulator state must
    // poke it itself.
    Apply(c.prior);
    // Clearing after Apply keeps anything earlier out of this case's comparison.
    server_->ClearWrites();
    EXPECT_EQ(Change(c.simIndex, c.value), c.ok);
    EXPECT_EQ(Describe(Writes()), Describe(c.writes));
  }
}

// With the link closed, every case that succeeds when connected must still return true yet send
// nothing, while the map scale and Var168 values are kept locally.
TEST_F(SimWritesTest, WhileDisconnectedNothingIsWrittenButKeptValuesAreKept) {
  // SetUp of the next test reconnects.
  FSUIPCClose();
  for (const WriteCase& c : WriteCases()) {
    // Refused cases are skipped; only the commands that succeed when connected are required to
    // succeed here too.
    if (!c.ok) continue;
    SCOPED_TRACE(c.name);
    Apply(c.prior);
    EXPECT_TRUE(Change(c.simIndex, c.value));
  }
  // One check after the loop covers every case: the server saw nothing at all.
  EXPECT_TRUE(Writes().empty()) << Describe(Writes());
  // Indexes 216 and 162 are the ones the connected table shows writing nothing; here their values
  // are read back from where they are kept.
  EXPECT_TRUE(ChangeVarDefault(216, 3));
  EXPECT_TRUE(ChangeVarDefault(162, 9));
  EXPECT_EQ(StoredMapScale(), 3);
  EXPECT_EQ(StoredVar168(), 9);
}

// Index 7 with IncomingFlag false is only logged; with the flag set, index 299 also reaches the
// sys log, and both lines must be in the log since the test began.
TEST_F(SimWritesTest, UnknownIndexIsReportedAndSentAsSysLogOnlyWhenIncoming) {
  EXPECT_FALSE(ChangeVarDefault(7, 1));
  EXPECT_TRUE(simdata_fake::SysLogTexts().empty());
  IncomingFlag = true;
  EXPECT_FALSE(ChangeVarDefault(299, 1));
  // Exactly one sys-log text, trailing newline included, so the earlier index 7 must not have been
  // sent.
  EXPECT_EQ(simdata_fake::SysLogTexts(), std::vector<std::string>{"A: bool/int Unknown index: 299\n"});
  const std::string log = log_.Since();
  EXPECT_NE(log.find("A: bool/int Unknown index: 7"), std::string::npos);
  EXPECT_NE(log.find("A: bool/int Unknown index: 299"), std::string::npos);
}

// Sweeps 28.00 to 31.00 inHg in hundredths, 301 values; a tolerance of half a raw unit demands the
// nearest raw value, not a truncated one.
TEST_F(SimWritesTest, AltimeterSettingRoundTripsThroughTheHubsDecoding) {
  for (int hundredths = 2800; hundredths <= 3100; ++hundredths) {
    const double inHg = hundredths / 100.0;
    ASSERT_TRUE(ChangeVar(114, inHg));
    // For 29.92 the store holds 16211, which decodes to 29.9194, within 0.00092 of the value sent.
    const double decoded = store_->Get<uint16_t>(0x0330) * 0.001845625;  // as the hub reads it
    ASSERT_NEAR(decoded, inHg, 0.001845625 / 2) << inHg;
  }
}

// Stepping from what was last written, as the polling loop would hand it back, must land on
// whole feet and whole degrees every time.
TEST_F(SimWritesTest, RepeatedMcpStepsDoNotDrift) {
  // Each step starts from what the previous step wrote, copied into the polled block, so any
  // rounding error would build up across steps.
  std::array<uint8_t, Block30Size> block{};
  // step × 100 reaches 50000 at step 500; steps 501 to 510 check that the limit holds on repeated
  // requests.
  for (int step = 1; step <= 510; ++step) {
    simdata_fake::SetBlock30(block);
    ASSERT_TRUE(ChangeVarDefault(99, 1));
    const int32_t raw = store_->Get<int32_t>(0x07D4);
    const double feet = raw * 5.00616455078125e-05;  // as the hub reads it
    ASSERT_NEAR(feet, std::min(step * 100, 50000), 0.01) << step;
    std::memcpy(block.data() + 116, &raw, sizeof raw);
  }
  // Thirty-seven +10 degree steps pass 360 at step 36 and land on 10 at step 37, since (37 × 10) %
  // 360 = 10.
  for (int step = 1; step <= 37; ++step) {
    simdata_fake::SetBlock30(block);
    ASSERT_TRUE(ChangeVarDefault(100, 2));
    // The polled block keeps the last written value at byte 216 for the next step.
    const int16_t raw = store_->Get<int16_t>(0x07CC);
    double degrees = raw / 182.04444444444445;
    // The raw value is read as int16_t, so headings past 180 come out negative; 190 degrees is raw
    // 34588, read -30948, giving -170 + 360 = 190.
    if (degrees < 0) degrees += 360;
    ASSERT_NEAR(degrees, (step * 10) % 360, 0.01) << step;
    std::memcpy(block.data() + 216, &raw, sizeof raw);
  }
}

// ---- SimUpdate messages ----

std::vector<uint8_t> SimUpdate(const testkit::UpdateBuilder& b, std::optional<int32_t> count = std::nullopt,
                               int32_t version = common::ProtocolVersion) {
  // Builds the entries with the given Count and version, then overwrites the header's type field
  // so the message is a sim update.
  std::vector<uint8_t> m = b.Build(count, version);
  const int32_t type = common::MsgTypeSimUpdate;
  std::memcpy(m.data() + offsetof(common::MsgHeader, MsgType), &type, sizeof type);
  return m;
}

// Takes the message by value, so the shared source message is left unchanged while one four-byte
// header field is replaced.
std::vector<uint8_t> WithField(std::vector<uint8_t> m, size_t field, int32_t value) {
  std::memcpy(m.data() + field, &value, sizeof value);
  return m;
}

struct MessageCase {
  const char* name;
  std::vector<uint8_t> message;
  std::vector<Written> writes;
  // Searched only in the log text added while this case ran.
  const char* logged;  // a line the log must gain; nullptr: none asked for
};

TEST_F(SimWritesTest, SimUpdateEntriesAreSizedByTheirRowAndDamageStopsTheRest) {
  using testkit::UpdateBuilder;
  // Both write one int32_t at separate offsets, so which entries were applied shows in the
  // recorded writes.
  const int32_t heading = 21, vsHold = 53;
  // Reused by the header cases, where any write at all would mean a damaged message was acted on.
  const auto twoInts = UpdateBuilder{}.Int(heading, 1).Int(vsHold, 1);
  // Sent as raw bytes: first as the index of a double row, then as only four of the eight bytes
  // that row needs, so entry 1 is cut short.
  const int32_t altimeter = 114;
  const std::vector<MessageCase> cases = {
      {"int, double and int each take their row's width",
       SimUpdate(UpdateBuilder{}.Int(20, -1500).Double(114, 29.92).Int(heading, 1)),
       {W(0x07F2, int16_t{-1500}), W(0x0330, uint16_t{16211}), W(0x07C8, int32_t{1})},
       nullptr},
      {"an integer row of double kind takes four bytes",
       SimUpdate(UpdateBuilder{}.Int(49, 300).Int(heading, 1)),
       {W(0x07C8, int32_t{1})},
       "A: bool/int Unknown index: 49"},
      {"an unknown double index goes on to the next",
       SimUpdate(UpdateBuilder{}.Double(0, 12.5).Int(heading, 1)),
       {W(0x07C8, int32_t{1})},
       "Unknown Index: 0"},
      {"index -1 drops the rest",
       SimUpdate(UpdateBuilder{}.Int(heading, 1).Int(-1, 0).Int(vsHold, 1)),
       {W(0x07C8, int32_t{1})},
       "simulator index -1 unknown"},
      {"index 300 drops the rest",
       SimUpdate(UpdateBuilder{}.Int(heading, 1).Int(300, 0).Int(vsHold, 1)),
       {W(0x07C8, int32_t{1})},
       "simulator index 300 unknown"},
      {"an unused index drops the rest",
       SimUpdate(UpdateBuilder{}.Int(heading, 1).Int(18, 0).Int(vsHold, 1)),
       {W(0x07C8, int32_t{1})},
       "simulator index 18 unknown"},
      {"a value cut short by the datagram",
       SimUpdate(UpdateBuilder{}.Int(heading, 1).Raw(&altimeter, 4).Raw(&altimeter, 4), 2),
       {W(0x07C8, int32_t{1})},
       "Entry 1 cut short"},
      {"Count beyond the datagram drops it all", SimUpdate(twoInts, 3), {}, "Count 3 does not fit"},
      {"negative Count drops it all", SimUpdate(twoInts, -1), {}, "Count -1 does not fit"},
      {"shorter than a header", std::vector<uint8_t>(20, 0), {}, "Short message of 20 bytes"},
      {"another version",
       SimUpdate(twoInts, std::nullopt, common::ProtocolVersion - 1),
       {},
       "Invalid message received"},
      {"another type",
       WithField(SimUpdate(twoInts), offsetof(common::MsgHeader, MsgType), common::MsgTypeUpdate),
       {},
       "Unknown MSG_TYPE: 3"},
      {"another class",
       WithField(SimUpdate(twoInts), offsetof(common::MsgHeader, MsgClass), common::MsgClassControl),
       {},
       "Not a data message"},
  };
  // Each case starts from a reset fake and an empty write record, and searches only the log lines
  // it added.
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    simdata_fake::Reset();
    server_->ClearWrites();
    // The log's current length marks where this case's lines begin.
    const size_t mark = testkit::ReadFile(common::LogPath()).size();
    // Exactly the datagram's bytes on the heap, so a read past them is a real overrun.
    auto copy = std::make_unique<uint8_t[]>(c.message.size());
    std::memcpy(copy.get(), c.message.data(), c.message.size());
    HandleDataMessages(copy.get(), c.message.size());
    EXPECT_EQ(Describe(Writes()), Describe(c.writes));
    // With no line asked for, only the writes are checked.
    if (c.logged) {
      EXPECT_NE(testkit::ReadFile(common::LogPath()).substr(mark).find(c.logged), std::string::npos);
    }
    // No damaged or partial message may cause a restart.
    EXPECT_EQ(simdata_fake::RestartCount(), 0);
  }
}

// Turns the row behind index 21 into a text row: entry 20 is still written, entry 21 stops
// processing, and entry 53 is never applied.
TEST_F(SimWritesTest, RowOfAnotherTypeDropsTheRest) {
  const int row = RowOf(21);
  const int32_t saved = common::LiveTable[static_cast<size_t>(row)].Type;
  // LiveTable is global state shared by the suite, so the old type is saved and put back.
  common::LiveTable[static_cast<size_t>(row)].Type = common::VarTypeText;
  const auto m = SimUpdate(testkit::UpdateBuilder{}.Int(20, -1500).Int(21, 1).Int(53, 1));
  HandleDataMessages(m.data(), m.size());
  // Restored before any check, so a failing expectation cannot leave the row changed for later
  // tests.
  common::LiveTable[static_cast<size_t>(row)].Type = saved;
  EXPECT_EQ(Describe(Writes()), Describe({W(0x07F2, int16_t{-1500})}));
  EXPECT_NE(log_.Since().find("Index: 21  Unhandled vartype: 5"), std::string::npos);
}

// ---- BCD and the helpers' own refusals ----

TEST(BcdTest, DigitsConvertBothWaysAndBadDigitsAreRefused) {
  // Each nibble must be a decimal digit: 0x13452 reads as 13452, while an A or F nibble, or a
  // sixth digit, is refused.
  EXPECT_EQ(BcdToInt(0x13452), 13452);
  EXPECT_EQ(BcdToInt(0x99999), 99999);
  EXPECT_EQ(BcdToInt(0x1A000), std::nullopt);
  EXPECT_EQ(BcdToInt(0x0000F), std::nullopt);
  EXPECT_EQ(BcdToInt(0x100000), std::nullopt);  // a sixth digit
  // IntToBcd4 accepts 0 to 9999 only; 10000 and -1 are refused.
  EXPECT_EQ(IntToBcd4(1800), 0x1800);
  EXPECT_EQ(IntToBcd4(10000), std::nullopt);
  EXPECT_EQ(IntToBcd4(-1), std::nullopt);
  EXPECT_EQ(IntToBcd5(100000), std::nullopt);
  // Every value from 0 to 99999 must survive a round trip through five BCD digits.
  for (int32_t n = 0; n <= 99999; ++n) ASSERT_EQ(BcdToInt(*IntToBcd5(n)), n);
}

TEST_F(SimWritesTest, HelpersRefuseWhatNoRadioHas) {
  // Only radios 1 and 2 appear in the accepted cases; 0 and 3 are refused by both the set and the
  // step helper.
  EXPECT_FALSE(SetAdfFrequency(3, 3850));
  EXPECT_FALSE(SetAdfFrequency(0, 3850));
  EXPECT_FALSE(AdfStep(3, 5));
  EXPECT_FALSE(ComRadioStep(0x1800, -2000, 0x034E));  // leaves the band even after a wrap
  EXPECT_FALSE(NavRadioStep(0x0800, 5000, 0x0350));
  // No refused helper call may have reached the server.
  EXPECT_TRUE(Writes().empty()) << Describe(Writes());
}

}  // namespace
