/*
 * Exercises the hub's relay. Each sender builds an update for one node from the hub's store, and
 * the tests read those datagrams back from a single loopback socket that every connected client
 * slot points at. The fixture saves and resets the global client table, initialises store,
 * profiles and relay, and gives every catalogue variable a distinct value. It records the expected
 * wire bytes in values_, so ExpectUpdate can check each entry's index and value. Sends are counted
 * through each slot's NextSerial, and Collect reads back exactly that many datagrams, with sending
 * pinned to one CPU so arrival order matches send order.
 */
#include "hub/relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "hub/blocks.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/tests/hubclock.h"
#include "hub/tests/hubpeers.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

// The sets, catalogue indices in message order, as each kind of node expects them.
const std::vector<int> kPfdSet = {54,  14, 15, 6,  17, 0,   60,  1,   59,  27,  66,  28,  31,  19, 58,  55,  49,
                                  7,   20, 10, 2,  16, 244, 229, 228, 170, 171, 111, 21,  245, 22, 251, 253, 252,
                                  254, 50, 57, 25, 24, 185, 72,  61,  271, 270, 267, 41,  36,  38, 42,  45,  37,
                                  39,  46, 43, 40, 44, 8,   125, 4,   3,   188, 191, 201, 35,  203};
const std::vector<int> kNavSet = {54,  49,  14,  11,  12,  2,   35,  15,  67,  68,  27,  30,  66,  73,  6,
                                  266, 267, 228, 229, 258, 259, 225, 224, 236, 237, 207, 208, 209, 210, 211,
                                  213, 212, 214, 233, 234, 235, 230, 231, 232, 256, 271, 270, 227, 226, 185,
                                  70,  69,  41,  45,  38,  39,  40,  44,  36,  37,  62,  64,  63,  65,  10,
                                  3,   33,  34,  191, 257, 61,  188, 174, 175, 29,  28,  32,  31,  295, 296,
                                  189, 190, 5,   288, 56,  262, 169, 274, 275, 276, 13};  // the simulator's time: the
                                                                                          // active waypoint's ETA
                                                                                          // counts from it
const std::vector<int> kEicasSet = {
    54,  156, 157, 158, 159, 148, 149, 150, 151, 132, 133, 134, 135, 152, 153, 154, 155, 136, 137, 138, 139, 140, 141,
    142, 143, 144, 145, 146, 147, 128, 129, 130, 192, 193, 194, 195, 131, 125, 167, 163, 164, 165, 48,  162, 4,   191,
    166, 228, 229, 267, 185, 271, 270, 47,  72,  71,  186, 187, 197, 198, 199, 200, 196, 201, 160, 161, 290, 291, 292};
const std::vector<int> kChartsSet = {242, 270, 271, 8,   6,   11,  12, 54,  13,  191,
                                     230, 233, 231, 234, 232, 235, 5,  185, 263, 262};
const std::vector<int> kCduSet = {270, 271, 185, 191, 13, 292, 11, 12, 4,  34, 33, 254, 252,
                                  169, 8,   2,   256, 54, 14,  13, 49, 27, 66, 86, 87,  17};
const std::vector<int> kLocalsSet = {236, 52,  235, 233, 234, 272, 225, 207, 208, 209, 210,
                                     125, 170, 167, 58,  289, 22,  288, 8,   49,  292};
const std::vector<int> kSoundSet = {54, 58, 270, 271, 49, 2, 167, 170, 22, 52};
const std::vector<int> kClockSet = {270, 271, 185, 191, 13, 202};
const std::vector<int> kGoFlightSet = {245, 279, 280, 281, 282, 283, 284, 27,  66,  86,  87,  30,  73,
                                       88,  89,  15,  225, 224, 203, 236, 237, 233, 230, 235, 232, 234,
                                       231, 207, 209, 208, 210, 211, 213, 212, 214, 111, 14,  17,  20,
                                       67,  68,  50,  113, 25,  121, 22,  170, 171, 254, 252, 292, 58};
// Every panel bridge update in the panel test ends with these two entries, and a full send is
// kGoFlightSet followed by them.
const std::vector<int> kGoFlightTail = {270, 271};

// `a` is taken by value, so the caller's vector is untouched and the result holds a's members
// followed by b's, in order.
std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Nodes that get a set, and the message panel (keep-alives only).
const int kAllNodes[] = {3, 4, 5, 6, 10, 11, 16, 18, 20, 21, 23, 24};

MsgHeader HeaderOf(const std::vector<uint8_t>& d) {
  MsgHeader h{};
  // A datagram shorter than a header yields a zeroed header, so the field checks fail instead of
  // reading past the data.
  if (d.size() >= sizeof h) std::memcpy(&h, d.data(), sizeof h);
  return h;
}

// One loopback socket stands in for every node: the hub's slots point at it, and the
// header's To tells the nodes apart.
class NodeStandIn {
 public:
  // rx_ is bound to loopback with port 0 so the kernel picks a free port, which getsockname writes
  // back into addr_. tx_ is only handed to the hub as the slots' sending socket. A failure is
  // reported as a test failure, but the object still exists with whatever descriptors it got.
  NodeStandIn() {
    rx_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    tx_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A 4 MiB receive buffer lets a burst of updates from one call queue up until Take reads them.
    const int size = 4 << 20;
    setsockopt(rx_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    addr_.sin_family = AF_INET;
    addr_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr_.sin_port = 0;
    socklen_t len = sizeof addr_;
    if (rx_ < 0 || tx_ < 0 || bind(rx_, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_) != 0 ||
        getsockname(rx_, reinterpret_cast<sockaddr*>(&addr_), &len) != 0) {
      ADD_FAILURE() << "no loopback socket: " << std::strerror(errno);
    }
  }
  ~NodeStandIn() {
    close(rx_);
    close(tx_);
  }
  NodeStandIn(const NodeStandIn&) = delete;
  NodeStandIn& operator=(const NodeStandIn&) = delete;

  void Connect(int node) {
    hub::ClientRecord& c = hub::ClientTable[static_cast<size_t>(node)];
    c.Connected = 1;
    c.ClientSocket = tx_;
    c.Destination = addr_;
  }

  // The next `n` datagrams in the order they arrived; fewer only when they do not come.
  std::vector<std::vector<uint8_t>> Take(int n) {
    std::vector<std::vector<uint8_t>> got;
    // The 30 s deadline bounds the wait for datagrams that were counted but never arrive. Each
    // poll waits at most 100 ms, so the deadline is checked between waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<uint8_t> buf(65536);
    while (static_cast<int>(got.size()) < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{rx_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t len = recv(rx_, buf.data(), buf.size(), 0);
      // A failed recv adds nothing, and a zero-length datagram is kept as an empty entry.
      if (len >= 0) got.emplace_back(buf.begin(), buf.begin() + len);
    }
    return got;
  }

 private:
  int rx_ = -1, tx_ = -1;
  sockaddr_in addr_{};
};

// A sending thread hands each loopback datagram on through its CPU's queue; on one CPU the
// arrival order is the send order, whatever else the machine is doing.
void OnOneCpu(const std::function<void()>& body) {
  // The current mask is saved first; if it cannot be read, the body runs unpinned and nothing is
  // restored. The thread is pinned to whichever CPU it is on now, and the old mask is put back
  // only when pinning succeeded.
  cpu_set_t old;
  const bool known = sched_getaffinity(0, sizeof old, &old) == 0;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  const bool pinned = known && sched_setaffinity(0, sizeof one, &one) == 0;
  body();
  if (pinned) sched_setaffinity(0, sizeof old, &old);
}

// A zeroed datagram of the full block size, with a data header from the simulator interface to the
// hub. Only the one byte the tests vary is set, so every other block value is zero.
std::vector<uint8_t> Block30Message(uint8_t simConnected) {
  std::vector<uint8_t> m(hub::Block30MessageSize, 0);
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = MsgTypeBlock30;
  h.Length = static_cast<int32_t>(m.size());
  h.Version = ProtocolVersion;
  h.From = NodeSimInterface;
  h.To = NodeHub;
  std::memcpy(m.data(), &h, sizeof h);
  m[hub::BlockOffset + 208] = simConnected;
  return m;
}

// Gives the bytes an entry's value takes after its 4-byte index. It is 0 for any other type, which
// ExpectUpdate treats as an entry it cannot read. The 10 for text matches the ten bytes SetText
// records.
size_t WireWidth(int index) {
  switch (CatalogueRows[static_cast<size_t>(index)].type) {
    case VarTypeInt:
      return 4;
    case VarTypeDouble:
      return 8;
    case VarTypeText:
      return 10;
    case VarTypeBlock:
      return 1120;
    default:
      return 0;
  }
}

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens the log that the exit test later reads back.
    OpenLog("Hub.log");
    // The whole table is copied so TearDown can put every slot back after tests that connect nodes
    // or change counters.
    saved_ = hub::ClientTable;
    for (size_t n = 0; n < hub::ClientTable.size(); ++n) {
      hub::ClientTable[n] = hub::ClientRecord{};
      hub::ClientTable[n].NodeId = static_cast<int32_t>(n);
      hubtest::RegisteredOnLoopback(static_cast<int>(n));  // every stand-in sends from loopback
    }
    // Store, profiles and relay are initialised for each test; the store is set up before the Set
    // calls below write into it.
    hub::InitStore();
    hub::InitProfiles();
    hub::InitRelay();
    // A value of its own in every variable, so an entry that carries another's shows.
    for (int i = 0; i < STD_VAR_COUNT; ++i) {
      // For an index 7, an int would hold 1007, a double 7.25 and a text "T7". Types outside these
      // three get no entry here.
      switch (CatalogueRows[static_cast<size_t>(i)].type) {
        case VarTypeInt:
          SetInt(i, 1000 + i);
          break;
        case VarTypeDouble:
          SetDouble(i, i + 0.25);
          break;
        case VarTypeText:
          SetText(i, "T" + std::to_string(i));
          break;
        default:
          break;
      }
    }
    // The two traffic tables are filled byte by byte with different patterns, and each pattern is
    // recorded as the whole table's expected bytes.
    SetTable(VarTrafficAirborne, &hub::HubTrafficAirborne, 0xA1);
    SetTable(VarTrafficGround, &hub::HubTrafficGround, 0x6B);
  }
  void TearDown() override { hub::ClientTable = saved_; }

  // Each setter goes through the hub's direct setter, fails the test if it is refused, then
  // records the expected wire bytes.
  void SetInt(int index, int32_t v) {
    ASSERT_TRUE(hub::SetHubIntDirect(index, v));
    Expect(index, v);
  }
  void SetDouble(int index, double v) {
    ASSERT_TRUE(hub::SetHubDoubleDirect(index, v));
    Expect(index, v);
  }
  void SetText(int index, const std::string& v) {
    ASSERT_TRUE(hub::SetHubStringDirect(index, v));
    std::vector<uint8_t> ten(10, 0);
    // At most 9 characters are copied, so the tenth byte stays zero: "B744" becomes B, 7, 4, 4
    // followed by six zero bytes.
    std::memcpy(ten.data(), v.data(), std::min<size_t>(v.size(), 9));
    values_[index] = ten;
  }
  void SetTable(int index, TrafficTable* table, uint8_t fill) {
    std::memset(static_cast<void*>(table), fill, sizeof *table);
    values_[index] = std::vector<uint8_t>(sizeof *table, fill);
  }
  // What the hub writes itself: only the expected wire value changes.
  template <typename T>
  void Expect(int index, T v) {
    // Records the raw bytes of `v` in host order: 4 for an int32_t, 8 for a double. Called alone
    // for values the hub derives itself, it leaves the store as it is.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    values_[index] = std::vector<uint8_t>(p, p + sizeof v);
  }

  // A slot's NextSerial is read as its count of sends. That holds only while a test sends fewer
  // datagrams to a node than the serials' wrap point.
  static int Sent(int node) { return hub::ClientTable[static_cast<size_t>(node)].NextSerial; }
  static int SentInAll() {
    int n = 0;
    for (const auto& c : hub::ClientTable) n += c.NextSerial;
    return n;
  }
  // Runs `action` and collects every datagram it sent (sends are counted by the serials).
  std::vector<std::vector<uint8_t>> Collect(const std::function<void()>& action) {
    // The rise in summed serials across `action` is how many datagrams Take waits for. A missing
    // datagram shows as a short result; a stray one to another node shows in the result too, since
    // all slots share the socket.
    const int before = SentInAll();
    OnOneCpu(action);
    return nodes.Take(SentInAll() - before);
  }

  // An Update of the hub to `node` holding `indices` in order, each with its value.
  void ExpectUpdate(const std::vector<uint8_t>& d, int node, const std::vector<int>& indices, int32_t capacity) {
    // Checks the header's fixed fields, that Length equals the datagram size and fits the
    // capacity, and that Count matches. It then walks the payload as a 4-byte index plus a value
    // of WireWidth bytes, comparing each value to values_ and finally the index list to `indices`.
    const MsgHeader h = HeaderOf(d);
    EXPECT_EQ(h.MsgClass, 1);
    EXPECT_EQ(h.MsgType, 3);
    EXPECT_EQ(h.From, 2);
    EXPECT_EQ(h.To, node);
    EXPECT_EQ(h.Version, 30116);
    EXPECT_EQ(h.Capacity, capacity);
    EXPECT_EQ(h.Length, static_cast<int32_t>(d.size()));
    EXPECT_LE(static_cast<int32_t>(d.size()), capacity);
    EXPECT_EQ(h.Count, static_cast<int32_t>(indices.size()));
    std::vector<int> got;
    size_t at = sizeof(MsgHeader);
    // Stops at the first index it cannot size or whose value runs past the end, so one bad entry
    // does not turn the rest into misread ones.
    while (at + 4 <= d.size()) {
      int32_t index;
      std::memcpy(&index, d.data() + at, 4);
      at += 4;
      const size_t width = index >= 0 && index < STD_VAR_COUNT ? WireWidth(index) : 0;
      if (width == 0 || at + width > d.size()) {
        ADD_FAILURE() << "entry " << got.size() << ": index " << index << " cannot be read";
        break;
      }
      got.push_back(index);
      // An index with no recorded expectation compares against the empty vector that operator[]
      // creates, so it fails.
      EXPECT_EQ(std::vector<uint8_t>(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + width)),
                values_[index])
          << "value of " << CatalogueRows[static_cast<size_t>(index)].name;
      at += width;
    }
    EXPECT_EQ(got, indices);
  }

  testkit::ScratchDir dir;
  // Tests advance this to move the hub's time; the timing tests count their milliseconds from its
  // starting whole second.
  hubtest::FakeHubClock clock;  // at a whole second
  NodeStandIn nodes;
  // Expected wire bytes per catalogue index, kept in step by every setter and by Expect.
  std::map<int, std::vector<uint8_t>> values_;

 private:
  std::array<hub::ClientRecord, hub::CLIENT_SLOTS> saved_;
};

// Every node is connected first, so each sender has its target; each sender must then produce
// exactly one update, to its own node.
TEST_F(RelayTest, EachSetCarriesItsMembersInOrderWithinItsCapacity) {
  struct Case {
    const char* what;
    int node;
    std::function<void()> send;
    const std::vector<int>& indices;
    int32_t capacity;
  };
  const Case cases[] = {
      {"PFD set, right display", 5, [] { hub::SendPFDInfo(5); }, kPfdSet, 730},
      {"PFD set, left display", 6, [] { hub::SendPFDInfo(6); }, kPfdSet, 730},
      {"NAV set, right display", 3, [] { hub::SendNAVInfo(3); }, kNavSet, 3550},
      {"NAV set, left display", 4, [] { hub::SendNAVInfo(4); }, kNavSet, 3550},
      {"EICAS set", 16, hub::SendEICASInfo, kEicasSet, 9000},
      {"charts set", 18, hub::SendChartInfo, kChartsSet, 2800},
      {"control display unit set", 24, hub::SendCDUInfo, kCduSet, 400},
      {"plug-in set", 23, hub::SendLocalsInfo, kLocalsSet, 370},
      {"sound set", 20, hub::SendSoundInfo, kSoundSet, 300},
      {"clock set", 10, hub::SendClockInfo, kClockSet, 300},
  };
  // The set sizes are pinned first, so an edit to a list shows as a size failure and not only as
  // an order mismatch.
  ASSERT_EQ(kPfdSet.size(), 65u);
  ASSERT_EQ(kNavSet.size(), 86u);
  ASSERT_EQ(kEicasSet.size(), 69u);
  ASSERT_EQ(kChartsSet.size(), 20u);
  ASSERT_EQ(kCduSet.size(), 26u);
  ASSERT_EQ(kLocalsSet.size(), 21u);
  ASSERT_EQ(kSoundSet.size(), 10u);
  ASSERT_EQ(kClockSet.size(), 6u);
  for (int node : kAllNodes) nodes.Connect(node);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = Collect(c.send);
    ASSERT_EQ(got.size(), 1u);
    ExpectUpdate(got[0], c.node, c.indices, c.capacity);
  }
}

TEST_F(RelayTest, PanelBridgeGetsOnlyChangesAndEverythingEverySixSeconds) {
  ASSERT_EQ(kGoFlightSet.size(), 52u);
  nodes.Connect(NodePanels);
  Expect(VarPanelTogaCopy, int32_t{1245});  // the TOGA switch's value
  Expect(VarNodeAlarmSummary, int32_t{2});  // no node reports a fault
  const std::vector<int> everything = Joined(kGoFlightSet, kGoFlightTail);
  struct Step {
    const char* what;
    int advanceMs;
    std::function<void()> change;
    std::vector<int> expected;  // empty: no message at all
  };
  // The step times add up to 0, 1000, 1000, 500, 500, 1000, 500, 500 and 999 ms, which is 5999 ms
  // after the first full send, so only changes go. 1 ms more makes 6000 and everything goes again.
  // The second cycle is 1000 + 4999 = 5999 ms, then 1 ms again.
  const Step steps[] = {
      {"the first call sends everything", 0, [] {}, everything},
      {"nothing changed", 1000, [] {}, {}},
      {"a heading change", 1000, [&] { SetDouble(VarMcpHeading, 123.5); }, {15, 270, 271}},
      {"the same value again is no change", 500, [&] { SetDouble(VarMcpHeading, 123.5); }, {}},
      {"a text change", 500, [&] { SetText(VarAircraftType, "B744"); }, {292, 270, 271}},
      {"the TOGA switch and the hub's copy of it",
       1000,
       [&] {
         // The switch is written in the store and the hub's derived copy follows it, so both
         // entries appear ahead of the tail.
         SetInt(VarTogaEngaged, 1);
         Expect(VarPanelTogaCopy, int32_t{1});
       },
       {245, 283, 270, 271}},
      {"the connection flags alone are no change",
       500,
       [&] {
         SetInt(VarSimConnected, 5);
         SetInt(VarInterfaceConnected, 6);
       },
       {}},
      {"a connected node reports a fault",
       500,
       [&] {
         // The fault counts only because the slot is also marked connected; the summary goes from
         // 2 to 1.
         hub::ClientTable[NodePfdLeft].Connected = 1;
         hub::ClientTable[NodePfdLeft].MaxSenderStatus = 3;
         Expect(VarNodeAlarmSummary, int32_t{1});
       },
       {284, 270, 271}},
      {"a fault of a node no longer connected counts no more, 5.999 s after the full send",
       999,
       [&] {
         hub::ClientTable[NodePfdLeft].Connected = 0;
         Expect(VarNodeAlarmSummary, int32_t{2});
       },
       {284, 270, 271}},
      {"six seconds after the last full send, everything", 1, [] {}, everything},
      {"then only changes again", 1000, [] {}, {}},
      {"a speed change", 4999, [&] { SetDouble(VarMcpSpeed, 250.0); }, {17, 270, 271}},
      {"six seconds after the second full send, everything", 1, [] {}, everything},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clock.Advance(s.advanceMs);
    s.change();
    // An empty expectation is checked both ways: the panel's serial must not move and no datagram
    // may arrive.
    const int before = Sent(NodePanels);
    const auto got = Collect(hub::SendGoFlightInfo);
    if (s.expected.empty()) {
      EXPECT_EQ(Sent(NodePanels), before);
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(got.size(), 1u);
      ExpectUpdate(got[0], NodePanels, s.expected, 700);
    }
  }
}

// Only the simulator interface is connected. None of these calls, the full relay and a block from
// that very node included, may send anything.
TEST_F(RelayTest, SendersSkipNodesThatAreNotConnected) {
  nodes.Connect(NodeSimInterface);  // the one connected node gets no set
  const auto block = Block30Message(1);
  for (const auto& send : std::vector<std::function<void()>>{
           [] { hub::SendPFDInfo(5); }, [] { hub::SendPFDInfo(6); }, [] { hub::SendNAVInfo(3); },
           [] { hub::SendNAVInfo(4); }, hub::SendEICASInfo, hub::SendChartInfo, hub::SendCDUInfo, hub::SendLocalsInfo,
           hub::SendSoundInfo, hub::SendClockInfo, hub::SendGoFlightInfo, hub::FullRelay,
           [&] { hub::HandleDatagram(block.data(), block.size(), hubtest::Loopback()); }}) {
    send();
  }
  EXPECT_EQ(SentInAll(), 0);
}

TEST_F(RelayTest, ABlockSendsEverySetInTheRelayOrder) {
  for (int node : kAllNodes) nodes.Connect(node);
  // The panel's keep-alive is due more than 3 s after the last, the bridge's full set
  // 6 s after the last: 6 s between the blocks brings both again.
  for (uint8_t simConnected : {uint8_t{1}, uint8_t{0}}) {
    // The block is relayed whether or not its flag byte says the simulator is connected, and both
    // passes must give the same order.
    SCOPED_TRACE(simConnected ? "simulator connected" : "simulator not connected: relayed all the same");
    const auto block = Block30Message(simConnected);
    const auto got = Collect([&] { hub::HandleDatagram(block.data(), block.size(), hubtest::Loopback()); });
    std::vector<std::pair<int, int>> order;  // (node, message type), the profile aside
    for (const auto& d : got) {
      const MsgHeader h = HeaderOf(d);
      // Profile messages are skipped, so the order compares only the sets and node 11's message of
      // another type.
      if (h.MsgClass == MsgClassData && h.MsgType == MsgTypeProfile) continue;
      order.emplace_back(h.To, h.MsgType);
    }
    const std::vector<std::pair<int, int>> expected = {{21, 3}, {5, 3},  {6, 3},  {3, 3},  {4, 3},  {16, 3},
                                                       {20, 3}, {24, 3}, {18, 3}, {23, 3}, {11, 9}, {10, 3}};
    EXPECT_EQ(order, expected);
    // 6 s between passes brings the panel's keep-alive and the bridge's full set due again, so the
    // second pass sends the same list.
    clock.Advance(6000);
  }
}

TEST_F(RelayTest, TimedRelaySendsEverySetInItsOwnOrder) {
  for (int node : kAllNodes) nodes.Connect(node);
  const auto got = Collect(hub::TimedRelayIfDue);
  std::vector<std::pair<int, int>> order;
  for (const auto& d : got) order.emplace_back(HeaderOf(d).To, HeaderOf(d).MsgType);
  // The timed relay has its own order, for example the charts set first where a block starts with
  // node 21. Node 11 gets nothing here.
  const std::vector<std::pair<int, int>> expected = {{18, 3}, {20, 3}, {24, 3}, {23, 3}, {16, 3}, {6, 3},
                                                     {5, 3},  {3, 3},  {4, 3},  {10, 3}, {21, 3}};
  EXPECT_EQ(order, expected);  // no profile and no keep-alive
}

TEST_F(RelayTest, TimedRelayKeepsNodesFedEveryThreeSecondsWhileTheSimulatorInterfaceIsAway) {
  const int fed[] = {3, 4, 5, 6, 10, 16, 18, 20, 23, 24};
  // The slots are marked connected without Connect, so only serials are counted and no datagram is
  // read.
  for (int node : fed) hub::ClientTable[static_cast<size_t>(node)].Connected = 1;  // sends are counted
  const auto block = Block30Message(1);
  enum Action { Second, Block };
  struct Step {
    const char* what;
    int advanceMs;
    bool simConnected;
    Action action;
    int sets;  // messages each fed node gets in this step
  };
  // Sets go at 0 and at 3000 ms, not at 2999. While the interface is connected, from 6000 to 13000
  // ms, nothing goes. The moment it is gone, more than 3 s after the last send, a set goes at
  // once. A block at 14000 feeds each node once and restarts the count, so 16000 is quiet and
  // 17000 sends.
  const Step steps[] = {
      {"the first second after start", 0, false, Second, 1},
      {"1 s later", 1000, false, Second, 0},
      {"2 s later", 1000, false, Second, 0},
      {"2.999 s later", 999, false, Second, 0},
      {"3 s later", 1, false, Second, 1},
      {"3 s later, the simulator interface connected", 3000, true, Second, 0},
      {"10 s later, still connected", 7000, true, Second, 0},
      {"it has gone", 0, false, Second, 1},
      {"a block arrives 1 s later", 1000, false, Block, 1},
      {"2 s after the block", 2000, false, Second, 0},
      {"3 s after the block", 1000, false, Second, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clock.Advance(s.advanceMs);
    // Set before each call, so the timed relay and the block see this step's state of the
    // interface.
    hub::ClientTable[NodeSimInterface].Connected = s.simConnected;
    std::map<int, int> before;
    for (int node : fed) before[node] = Sent(node);
    if (s.action == Second) {
      hub::TimedRelayIfDue();
    } else {
      hub::HandleDatagram(block.data(), block.size(), hubtest::Loopback());
    }
    for (int node : fed) {
      // The profile rides along with a block for the displays and the plug-in.
      const bool profileNode = node == 5 || node == 6 || node == 16 || node == 23;
      const int got = Sent(node) - before[node];
      // The displays and the plug-in may also get a profile with a block, so only a lower bound is
      // checked for them.
      if (s.action == Block && profileNode) {
        EXPECT_GE(got, s.sets) << hub::NodeName(node);
      } else {
        EXPECT_EQ(got, s.sets) << hub::NodeName(node);
      }
    }
  }
}

TEST_F(RelayTest, TheClockGetsAtMostOneMessageASecond) {
  hub::ClientTable[NodeClock].Connected = 1;
  const auto block = Block30Message(1);
  // Four blocks a second for three seconds.
  for (int k = 0; k < 12; ++k) {
    if (k > 0) clock.Advance(250);
    hub::HandleDatagram(block.data(), block.size(), hubtest::Loopback());
    EXPECT_EQ(Sent(NodeClock), k / 4 + 1) << "block " << k;
  }
  // A new second, however close to the last send.
  clock.Advance(249);
  hub::SendClockInfo();
  EXPECT_EQ(Sent(NodeClock), 3);
  clock.Advance(1);
  hub::SendClockInfo();
  EXPECT_EQ(Sent(NodeClock), 4);
}

TEST_F(RelayTest, ASetThatCannotBeBuiltEndsTheHubWithCode100) {
  struct Case {
    const char* sender;  // as the log names it
    int node;
    std::function<void()> send;
    const std::vector<int>& indices;
    int broken;  // the member that can no longer be appended
  };
  const Case cases[] = {
      {"SendPFDInfo()", 5, [] { hub::SendPFDInfo(5); }, kPfdSet, 270},
      {"SendNAVInfo()", 4, [] { hub::SendNAVInfo(4); }, kNavSet, 54},
      {"SendEICASInfo()", 16, hub::SendEICASInfo, kEicasSet, 292},
      {"SendChartInfo()", 18, hub::SendChartInfo, kChartsSet, 185},
      {"SendCDUInfo()", 24, hub::SendCDUInfo, kCduSet, 87},
      {"SendLocalsInfo(1)", 23, hub::SendLocalsInfo, kLocalsSet, 52},
      {"SendSoundInfo()", 20, hub::SendSoundInfo, kSoundSet, 22},
      {"SendClockInfo()", 10, hub::SendClockInfo, kClockSet, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    hub::ClientTable[static_cast<size_t>(c.node)].Connected = 1;
    // EXPECT_EXIT runs the block in a child process, so breaking the member's store type there
    // leaves this process's store intact for the next case.
    EXPECT_EXIT(
        {
          hub::Store[static_cast<size_t>(c.broken)].Type = 0;
          c.send();
        },
        ::testing::ExitedWithCode(100), "");
    // The child wrote to the same log file, which is read here after it exited.
    const std::string log = testkit::ReadFile(dir / "Hub.log");
    // The broken member's position within its set, as the log's Index field reports it.
    const auto position = std::find(c.indices.begin(), c.indices.end(), c.broken) - c.indices.begin();
    char where[80];
    std::snprintf(where, sizeof where, "   VarCount: %zu, Index: %td, SimVar[%d]\n", c.indices.size(), position,
                  c.broken);
    const std::string lines[] = {"AppendToXmitBuff() - Unhandled type: 0 Index: " + std::to_string(c.broken) + "\n",
                                 "FillXmitBuff() - AppendToXmitBuff() failed: \n", where,
                                 std::string(c.sender) + " - FillXmitBuff() failed. Terminating\n", "ExitCode: 100\n"};
    // Each line is searched from where the previous one was found, so they must appear in this
    // order. The first line holds this case's broken index, so the search starts at this case's
    // output and not at an earlier case's.
    size_t at = log.find(lines[0]);
    for (const std::string& line : lines) {
      at = log.find(line, at);
      ASSERT_NE(at, std::string::npos) << "missing, in this order: " << line << "log:\n" << log;
    }
  }
}

// ---- the server side that the relay leans on --------------------------------------

std::vector<uint8_t> SysLogFrom(int16_t from, int32_t serial) {
  // A small sys-log message from node `from`, with its header's Serial overwritten in place so the
  // loss count sees the chosen serial.
  const char text[] = "x\n";
  auto m = testkit::WithFrom(testkit::MakeMessage(MsgClassData, MsgTypeSysLog, text, sizeof text), from);
  std::memcpy(m.data() + offsetof(MsgHeader, Serial), &serial, sizeof serial);
  return m;
}

TEST_F(RelayTest, LossCountsOneForEachGapInTheSerials) {
  struct Case {
    const char* what;
    int32_t expectedFirst;
    std::vector<int32_t> serials;
    int lost;
  };
  // With {0, 5, 9, 10} from 0: 0 matches, 5 is a gap, 9 is another since 6 was due, and 10 follows
  // 9, so two are lost.
  const Case cases[] = {
      {"in order", 0, {0, 1, 2, 3}, 0},
      {"a jump of 5 counts one", 0, {0, 1, 6, 7}, 1},
      {"998, 999, 0 count none", 998, {998, 999, 0}, 0},
      {"after 999 comes 0, not 1000", 999, {999, 1000}, 1},
      {"two gaps", 0, {0, 5, 9, 10}, 2},
      {"a repeat is a gap", 3, {3, 3, 4}, 1},
      {"going back is a gap", 10, {10, 4, 5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub::ClientRecord& slot = hub::ClientTable[NodeCdu];
    // The expected serial and both counts are reset per case, so the cases do not add up.
    slot.ExpectedSerial = c.expectedFirst;
    slot.ReceivedCount = 0;
    slot.LostCount = 0;
    for (int32_t serial : c.serials) {
      const auto m = SysLogFrom(NodeCdu, serial);
      hub::HandleDatagram(m.data(), m.size(), hubtest::Loopback());
    }
    EXPECT_EQ(slot.LostCount, c.lost);
    // Every message is counted as received, gaps or not.
    EXPECT_EQ(slot.ReceivedCount, static_cast<int32_t>(c.serials.size()));
  }

  // Past 30000 received, both counts start again.
  hub::ClientRecord& slot = hub::ClientTable[NodeCdu];
  slot.ReceivedCount = 30000;
  slot.LostCount = 7;
  // Sending the expected serial keeps this message from counting as a gap, so only the reset is
  // seen.
  const auto m = SysLogFrom(NodeCdu, slot.ExpectedSerial);
  hub::HandleDatagram(m.data(), m.size(), hubtest::Loopback());
  EXPECT_EQ(slot.ReceivedCount, 0);
  EXPECT_EQ(slot.LostCount, 0);
}

TEST_F(RelayTest, TheHubsSendsToANodeRunFrom0To1000) {
  nodes.Connect(NodeMessagePanel);
  std::vector<int32_t> serials;
  // In batches, so the receiving socket never overflows.
  for (int batch = 0; batch < 1002; batch += 50) {
    const int n = std::min(50, 1002 - batch);
    OnOneCpu([&] {
      for (int k = 0; k < n; ++k) hub::SendPanelKeepAlive();
    });
    const auto got = nodes.Take(n);  // counted here: the serials wrap
    ASSERT_EQ(static_cast<int>(got.size()), n);
    for (const auto& d : got) {
      const MsgHeader h = HeaderOf(d);
      EXPECT_EQ(h.To, NodeMessagePanel);
      EXPECT_EQ(h.MsgClass, 2);
      EXPECT_EQ(h.MsgType, 9);
      // Each keep-alive is 36 bytes, the same as the offset where an update's first entry starts.
      EXPECT_EQ(d.size(), 36u);
      serials.push_back(h.Serial);
    }
  }
  ASSERT_EQ(serials.size(), 1002u);
  // The first 1001 serials are 0 through 1000, one per send.
  for (int k = 0; k <= 1000; ++k) EXPECT_EQ(serials[static_cast<size_t>(k)], k);
  EXPECT_EQ(serials[1001], 0);  // after 1000 comes 0
}

TEST_F(RelayTest, AnUpdateReachesTheSimulatorInterfaceOnlyWithSimulatorEntries) {
  struct Case {
    const char* what;
    std::vector<uint8_t> update;
    bool simConnected;
    bool forwarded;
    bool simWroteJustBefore = false;  // the store holds the node's write back
  };
  const char text[10] = "B744";
  // Only a simulator variable is forwarded, and only while the interface is connected. In the last
  // case the forward still carries the node's 1500 although the store holds that write back.
  const Case cases[] = {
      {"a double without a simulator index", testkit::UpdateBuilder{}.Double(VarThrustPercent, 55.5).Build(), true,
       false},
      {"integers without one", testkit::UpdateBuilder{}.Int(VarTogaEngaged, 1).Int(VarShowNetStats, 1).Build(), true,
       false},
      {"a text", testkit::UpdateBuilder{}.Text(VarAircraftType, text).Build(), true, false},
      {"a simulator variable", testkit::UpdateBuilder{}.Int(VarMcpVerticalSpeed, 1500).Build(), true, true},
      {"a simulator variable, the interface away", testkit::UpdateBuilder{}.Int(VarMcpVerticalSpeed, 1200).Build(),
       false, false},
      {"a simulator variable the store holds back", testkit::UpdateBuilder{}.Int(VarMcpVerticalSpeed, 1500).Build(),
       true, true, true},
  };
  nodes.Connect(NodeSimInterface);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub::ClientTable[NodeSimInterface].Connected = c.simConnected;
    // Each case starts 1 s later, so no earlier write's hold is still in force.
    clock.Advance(1000);  // past any hold
    if (c.simWroteJustBefore) {
      ASSERT_TRUE(hub::SetHubInt(VarMcpVerticalSpeed, 10, 300));  // the simulator's priority
      // 50 ms later is inside the hold that the simulator's write sets up.
      clock.Advance(50);
    }
    // Every update is sent as if from NodeCdu, so it is not the simulator interface's own write
    // coming back.
    const auto update = testkit::WithFrom(c.update, NodeCdu);
    const int before = Sent(NodeSimInterface);
    const auto got = Collect([&] { hub::HandleDatagram(update.data(), update.size(), hubtest::Loopback()); });
    EXPECT_EQ(Sent(NodeSimInterface) - before, c.forwarded ? 1 : 0);
    if (!c.forwarded) continue;
    ASSERT_EQ(got.size(), 1u);
    const MsgHeader h = HeaderOf(got[0]);
    EXPECT_EQ(h.MsgClass, 1);
    EXPECT_EQ(h.MsgType, 2);
    EXPECT_EQ(h.From, 2);
    EXPECT_EQ(h.To, 14);
    EXPECT_EQ(h.Count, 1);
    // The single entry starts at byte 36, after the header: a 4-byte simulator index, then a
    // 4-byte value.
    ASSERT_EQ(got[0].size(), 44u);
    int32_t simIndex, value;
    std::memcpy(&simIndex, got[0].data() + 36, 4);
    std::memcpy(&value, got[0].data() + 40, 4);
    EXPECT_EQ(simIndex, 20);
    EXPECT_EQ(value, 1500);
  }
}

}  // namespace
