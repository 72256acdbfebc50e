// The hub program against real library nodes and fake peers, over loopback in a network
// namespace of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "common/catalogue.h"
#include "common/messages.h"
#include "hub/tests/hubpeers.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;
using testkit::Datagram;
using testkit::Process;
using testkit::UdpPeer;
using testkit::WaitUntil;

namespace {

using hubtest::RegisterRequest;

// A message of the simulator interface's blocks: zeroes, then fields at block offsets.
struct Block {
  // Whole message as sent: the header made by MakeMessage with From set to 14, then zero-padded
  // out to the block's full size.
  std::vector<uint8_t> bytes;
  // WithFrom runs before resize, so the header keeps its From of 14 and the bytes from the end of
  // the header up to size are zeroes.
  Block(int32_t type, size_t size) : bytes(testkit::WithFrom(testkit::MakeMessage(1, type, nullptr, 0), 14)) {
    bytes.resize(size, 0);
  }
  template <typename T>
  Block& Put(size_t offset, T value) {
    // Field offsets count from byte 40, four bytes past the 36-byte header seen in other tests.
    // memcpy allows any alignment, and offset plus sizeof(T) must stay within size minus 40.
    std::memcpy(bytes.data() + 40 + offset, &value, sizeof value);
    // Returns itself so calls chain, as in Block(20, 280).Put(...).Put(...).bytes.
    return *this;
  }
};

// Each test gets a fresh scratch folder and a running hub, plus any nodes it starts. Every peer
// uses fixed loopback ports, so the tests depend on the private namespace entered in SetUp.
class HubE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a namespace of its own, the fixed ports such as 9019 could collide with the host, so
    // the test is skipped instead.
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::MakeDirectory(dir / "hub");
    testkit::WriteFile(dir / "hub/QelCom.cfg", "// loopback test hub\nipaddress 127.0.0.1\ndebug console\n");
    hub = std::make_unique<Process>(HUBKEEPER_PATH, std::vector<std::string>{"-nochk"}, dir / "hub");
    // The hub's log line naming port 9019 is the signal that it is listening. Every test sends to
    // that port, so nothing may start before it appears.
    ASSERT_TRUE(WaitUntil([&] { return HubLog().find("Port Number: 9019") != std::string::npos; }, 5s)) << HubLog();
  }
  // Nodes are stopped before the hub, so none of them is still talking to it while it shuts down.
  void TearDown() override {
    nodes.clear();
    // hub is null when SetUp skipped or when a test has already stopped and reset it.
    if (hub) {
      hub->Signal(SIGTERM);
      hub->Wait(5s);
    }
  }
  std::string HubLog() const { return testkit::ReadFile(dir / "hub/QelMgr.log"); }
  // Polls the whole log for up to five seconds, so a line written at any point in the run counts.
  bool HubLogShows(const std::string& line) const {
    return WaitUntil([&] { return HubLog().find(line) != std::string::npos; }, 5s);
  }

  // A real library node; returns once the hub has answered its registration.
  Process& StartNode(int node, int port) {
    // Each node runs in its own folder named after its node number, e.g. n23.
    testkit::MakeDirectory(dir / ("n" + std::to_string(node)));
    nodes.push_back(std::make_unique<Process>(TESTNODE_PATH,
                                              std::vector<std::string>{std::to_string(node), std::to_string(port)},
                                              dir / ("n" + std::to_string(node))));
    Process& p = *nodes.back();
    // These are EXPECTs, not ASSERTs, because the function must return a reference. A node that
    // never connects fails the test but still lets it go on.
    EXPECT_TRUE(p.WaitForLine("ready", 5s));
    EXPECT_TRUE(WaitUntil([&] { return p.Ask("connected") == "1"; }, 8s)) << "node " << node;
    return p;
  }

  std::unique_ptr<UdpPeer> Peer(int16_t node, uint16_t port) { return hubtest::RegisteredPeer(node, port); }

  testkit::ScratchDir dir;
  std::unique_ptr<Process> hub;
  std::vector<std::unique_ptr<Process>> nodes;
};

// The request is broadcast from port 9040 but names 9041 in its text. The reply must go only to
// 9041.
TEST_F(HubE2E, BroadcastRegistrationIsAnsweredAtThePortNamedInTheText) {
  UdpPeer sender(9040), named(9041);
  sender.AnswerRegistrations(false);
  named.AnswerRegistrations(false);
  sender.Send(9019, RegisterRequest(9, 9041), "127.255.255.255");
  auto address = named.WaitFor([](const Datagram& d) { return d.Is(2, 5); }, 10s);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->payloadText(), "127.0.0.1 9019\n");
  const MsgHeader h = address->header();
  EXPECT_EQ(address->bytes.size(), 36u + 15u);
  EXPECT_EQ(h.From, 2);
  EXPECT_EQ(h.To, 9);
  EXPECT_EQ(h.Version, 30116);
  EXPECT_EQ(h.Length, 51);
  // The socket that actually sent the broadcast gets nothing back.
  EXPECT_TRUE(sender.Received().empty());
  // Logged once the Address is out.
  EXPECT_TRUE(WaitUntil([&] { return HubLog().find("New Client: Maint\n") != std::string::npos; }, 10s)) << HubLog();
}

TEST_F(HubE2E, AnUpdateFromOneNodeReachesTheOthersAndTheSimulator) {
  Process& pfd = StartNode(NodePfdLeft, 9023);
  Process& nav = StartNode(NodeNavLeft, 9021);
  auto sim = Peer(NodeSimInterface, 9030);
  pfd.Ask("set " + std::to_string(VarCaptNdRange) + " 5");
  pfd.Ask("set " + std::to_string(VarMcpVerticalSpeed) + " -1200");
  // The simulator interface gets the simulator-backed one, with its simulator index.
  auto simUpdate = sim->WaitFor([](const Datagram& d) { return d.Is(1, 2); }, 10s);
  ASSERT_TRUE(simUpdate);
  // 44 bytes = 36-byte header + 4-byte simulator index at 36 + 4-byte value at 40.
  ASSERT_EQ(simUpdate->bytes.size(), 44u);
  int32_t simIndex, value;
  std::memcpy(&simIndex, simUpdate->bytes.data() + 36, 4);
  std::memcpy(&value, simUpdate->bytes.data() + 40, 4);
  // Only the vertical speed reaches the simulator: the value is -1200 and Count is 1, so the range
  // variable set first is not forwarded here.
  EXPECT_EQ(simIndex, 20);
  EXPECT_EQ(value, -1200);
  EXPECT_EQ(simUpdate->header().From, 2);
  EXPECT_EQ(simUpdate->header().Count, 1);
  // The relay is paced by the simulator's Block30 while it is connected.
  for (int i = 0; i < 3; ++i) sim->Send(9019, Block(20, 280).Put<uint8_t>(208, 1).bytes);
  EXPECT_TRUE(WaitUntil([&] { return nav.Ask("geti " + std::to_string(VarCaptNdRange)) == "5"; }, 10s));
}

TEST_F(HubE2E, BlocksFromTheSimulatorReachTheDisplays) {
  Process& pfd = StartNode(NodePfdRight, 9022);
  auto sim = Peer(NodeSimInterface, 9030);
  sim->Send(9019, Block(18, 360).Put<double>(32, 87.5).bytes);                           // N1 of engine 1
  sim->Send(9019, Block(19, 192).Put<uint16_t>(80, 0x1130).Put<double>(32, 0.1).bytes);  // NAV1 111.30
  sim->Send(9019, Block(20, 280)
                      .Put<uint8_t>(208, 1)
                      .Put<int32_t>(108, static_cast<int32_t>(11930464.711111112 * -15))  // bank -15
                      .Put<int32_t>(104, 5280)                                            // altitude
                      .bytes);
  // getd prints six decimals, so -15 arrives as "-15.000000". On failure, the node's actual value
  // is printed.
  EXPECT_TRUE(WaitUntil([&] { return pfd.Ask("getd " + std::to_string(VarBank)) == "-15.000000"; }, 10s))
      << pfd.Ask("getd " + std::to_string(VarBank));
  EXPECT_EQ(pfd.Ask("getd " + std::to_string(VarNav1Frequency)), "111.300000");
  EXPECT_EQ(pfd.Ask("getd " + std::to_string(VarAltitude)), "5280.000000");
  // SimConnected reads 1 once the simulator's blocks have been relayed.
  EXPECT_EQ(pfd.Ask("geti " + std::to_string(VarSimConnected)), "1");
}

TEST_F(HubE2E, AircraftModelChoosesTheProfileSentEverySixSeconds) {
  Process& pfd = StartNode(NodePfdRight, 9022);
  auto engine = Peer(NodeEngine, 9025);
  auto sim = Peer(NodeSimInterface, 9030);
  // The literal fills the rest of the ten bytes with zeroes, so copying all ten leaves the model
  // NUL-terminated.
  char model[10] = "B738";
  Block block20(19, 192);
  std::memcpy(block20.bytes.data() + 40 + 132, model, sizeof model);
  sim->Send(9019, block20.bytes);
  // The simulator's pace (Block30 four times a second) until the second profile is out.
  std::vector<std::chrono::steady_clock::time_point> sent;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // Each pass sends one block, waits 250 ms and rebuilds sent from everything received so far. The
  // loop stops when two 348-byte type-11 messages are seen or after 15 seconds.
  while (sent.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    sim->Send(9019, Block(20, 280).Put<uint8_t>(208, 1).bytes);
    std::this_thread::sleep_for(250ms);
    sent.clear();
    for (const Datagram& d : engine->Received())
      if (d.Is(1, 11) && d.bytes.size() == 348) sent.push_back(d.when);
  }
  ASSERT_EQ(sent.size(), 2u);  // at the start and six seconds later
  const auto gap = sent[1] - sent[0];
  // The gap must fall between 5 s and 9 s, which allows for the 250 ms polling and scheduling
  // delay.
  EXPECT_GE(gap, 5s);
  EXPECT_LE(gap, 9s);
  // The display node reports the profile chosen for model B738.
  EXPECT_EQ(pfd.Ask("profile"), "101 140 B738");
}

TEST_F(HubE2E, ARegisterRequestFromAConnectedNodeRefillsItsSlot) {
  auto maint = Peer(9, 9041);
  maint->ClearReceived();
  // Its keep-alive only refreshes the slot; a register request, as from a copy restarted
  // on the same port, is answered at once, counted from the start again.
  maint->Send(9019, testkit::WithFrom(testkit::MakeMessage(2, 9, " 127.0.0.1 9041 1 0", 19), 9));
  maint->Send(9019, RegisterRequest(9, 9041));
  auto address = maint->WaitFor([](const Datagram& d) { return d.Is(2, 5); }, 10s);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->payloadText(), "127.0.0.1 9019\n");
  // Serial 0 shows the Address is counted from the start again, not continued from the first
  // registration.
  EXPECT_EQ(address->header().Serial, 0);
  int addresses = 0;
  for (const Datagram& d : maint->Received()) addresses += d.Is(2, 5);
  // Only the register request draws an Address. The keep-alive sent just before adds none.
  EXPECT_EQ(addresses, 1);
  // The hub logs the client after it has sent the Address.
  auto clients = [&] {
    const std::string log = HubLog();
    size_t n = 0;
    // Searching again from at + 1 moves past each match, so no match is counted twice.
    for (size_t at = log.find("New Client: Maint\n"); at != std::string::npos;
         at = log.find("New Client: Maint\n", at + 1))
      ++n;
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return clients() == 2; }, 10s)) << HubLog();
}

TEST_F(HubE2E, ARegistrationIsTakenOnlyWhenItNamesItsSender) {
  UdpPeer maint(9041);
  maint.AnswerRegistrations(false);
  // Naming loopback from another host: whoever sent it would steer the node's feed.
  testkit::SendFrom("127.0.0.2", 9019, RegisterRequest(9, 9041));
  ASSERT_TRUE(HubLogShows("Register request from Maint refused: \"127.0.0.1 9041\" sent from 127.0.0.2")) << HubLog();
  EXPECT_EQ(HubLog().find("New Client: Maint"), std::string::npos);
  // Nor does a stranger's keep-alive of another version raise the version box as the node.
  std::vector<uint8_t> otherVersion = RegisterRequest(9, 9041);
  const int32_t version = 1;
  // Only the Version field is overwritten, through offsetof, so the rest of the request stays the
  // same.
  std::memcpy(otherVersion.data() + offsetof(MsgHeader, Version), &version, sizeof version);
  testkit::SendFrom("127.0.0.2", 9019, otherVersion);
  // The same refusal line must still be present, and no "Version 1" line may appear.
  ASSERT_TRUE(HubLogShows("Register request from Maint refused: \"127.0.0.1 9041\" sent from 127.0.0.2") &&
              HubLog().find("Version 1 from Maint") == std::string::npos)
      << HubLog();
  // A node on that host registers as itself, and then speaks only from there.
  const std::string own = "127.0.0.2 9041 1 0\n";
  testkit::SendFrom("127.0.0.2", 9019, testkit::WithFrom(testkit::MakeMessage(2, 9, own.data(), own.size()), 9));
  auto address = maint.WaitFor([](const Datagram& d) { return d.Is(2, 5); }, 10s);
  ASSERT_TRUE(address) << HubLog();
  EXPECT_EQ(address->fromIp, "127.0.0.1");  // the hub sends from the address it names
  maint.Send(9019, testkit::WithFrom(testkit::UpdateBuilder{}.Int(VarCaptNdRange, 3).Build(), 9));
  EXPECT_TRUE(HubLogShows("type 3 as Maint from 127.0.0.1, not its registered address; dropped")) << HubLog();
}

// What a node sends as text reaches the hub's log printable, one line each.
TEST_F(HubE2E, ANodesTextReachesTheLogPrintableAndLineByLine) {
  UdpPeer maint(9041);
  maint.AnswerRegistrations(false);
  maint.Send(9019, RegisterRequest(9, 9041));
  ASSERT_TRUE(maint.WaitFor([](const Datagram& d) { return d.Is(2, 5); }, 10s)) << HubLog();
  // The text starts with two bytes, 0x02 and 0x00, and carries ESC and BEL inside. The log must
  // show ESC and BEL each as '?'.
  std::string alarm = std::string("\x02\x00", 2) + "door\x1b[2J\x07open";
  maint.Send(9019, testkit::WithFrom(testkit::MakeMessage(2, 23, alarm.data(), alarm.size() + 1), 9));
  // Two type-14 text messages, each sent with its NUL. The \x01 must print as '?', and the
  // trailing newline must not add an empty line.
  for (const std::string& line : {std::string("first line"), std::string("second\x01line\n")})
    maint.Send(9019, testkit::WithFrom(testkit::MakeMessage(1, 14, line.data(), line.size() + 1, 1), 9));
  EXPECT_TRUE(HubLogShows("Msg: door?[2J?open\n")) << HubLog();
  EXPECT_TRUE(HubLogShows("From: 9 first line\n")) << HubLog();
  EXPECT_TRUE(HubLogShows("From: 9 second?line\n")) << HubLog();
}

// The simulator interface must be reported gone between 2 s and 5 s after start. Maint must still
// be present then and be dropped between 11 s and 15 s.
TEST_F(HubE2E, WatchdogDropsSilentNodes) {
  const auto start = std::chrono::steady_clock::now();
  auto sim = Peer(NodeSimInterface, 9030);
  auto maint = Peer(9, 9041);
  ASSERT_TRUE(WaitUntil([&] { return HubLog().find("Component FSX is disconnected") != std::string::npos; }, 6s));
  const auto simGone = std::chrono::steady_clock::now() - start;
  EXPECT_GE(simGone, 2s);
  EXPECT_LE(simGone, 5s);
  EXPECT_EQ(HubLog().find("Component Maint is disconnected"), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return HubLog().find("Component Maint is disconnected") != std::string::npos; }, 15s));
  const auto maintGone = std::chrono::steady_clock::now() - start;
  EXPECT_GE(maintGone, 11s);
  EXPECT_LE(maintGone, 15s);
}

TEST_F(HubE2E, StopSendsThreeShutdownsToEveryNode) {
  Process& clock = StartNode(NodeClock, 9039);
  auto maint = Peer(9, 9041);
  hub->Signal(SIGTERM);
  EXPECT_EQ(hub->Wait(5s), 0);
  int shutdowns = 0;
  // Counts only header-only (36-byte) type (2, 12) messages, so other traffic to maint is not
  // counted.
  for (const Datagram& d : maint->Received()) shutdowns += d.Is(2, 12) && d.bytes.size() == 36;
  EXPECT_EQ(shutdowns, 3);
  // The node counts one shutdown even though three were sent.
  EXPECT_EQ(clock.Ask("shutdowns"), "1");  // the first one stops the node's link
  EXPECT_NE(HubLog().find("Hubkeeper terminating\n"), std::string::npos);
  // The hub has already exited, so TearDown must not signal or wait on it again.
  hub.reset();
}

TEST_F(HubE2E, ASecondHubOnTheMachineStopsAtOnce) {
  testkit::MakeDirectory(dir / "hub2");
  testkit::WriteFile(dir / "hub2/QelCom.cfg", "ipaddress 127.0.0.1\n");
  Process second(HUBKEEPER_PATH, {"-nochk"}, dir / "hub2");
  // An exit status carries only its low eight bits, so 777 arrives as 777 & 0xff = 9.
  EXPECT_EQ(second.Wait(5s), 777 & 0xff);
  EXPECT_NE(testkit::ReadFile(dir / "hub2/QelMgr.log").find("Hubkeeper is already running"), std::string::npos);

  // Started in the running hub's own folder, it leaves that hub's log as it was.
  const std::string before = HubLog();
  Process third(HUBKEEPER_PATH, {"-nochk"}, dir / "hub");
  EXPECT_EQ(third.Wait(5s), 777 & 0xff);
  // The running hub's log must still start with exactly what it held before. The third copy must
  // also create no rotated log file.
  EXPECT_EQ(HubLog().substr(0, before.size()), before);
  EXPECT_FALSE(testkit::FileExists(dir / "hub/QelMgr.log.1"));
}

TEST(HubStartTest, PortTakenIsAClearFatalError) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  // The port is held by a plain socket before the hub starts, so the hub's bind of 9019 must fail.
  UdpPeer squatter(9019);  // something else holds the hub's port
  testkit::WriteFile(dir / "QelCom.cfg", "ipaddress 127.0.0.1\n");
  Process hub(HUBKEEPER_PATH, {"-nochk"}, dir.path());
  // The hub exits with status 1. The log names the port, and stderr.txt suggests another hub may
  // be running.
  EXPECT_EQ(hub.Wait(5s), 1);
  const std::string log = testkit::ReadFile(dir / "QelMgr.log");
  EXPECT_NE(log.find("Monitor socket bind error: port 9019"), std::string::npos) << log;
  EXPECT_NE(testkit::ReadFile(dir / "stderr.txt").find("Is another hub already running"), std::string::npos);
}

TEST_F(HubE2E, JunkLeavesTheHubRelaying) {
  Process& nav = StartNode(NodeNavRight, 9020);
  UdpPeer junk(9050);
  junk.AnswerRegistrations(false);
  std::vector<std::vector<uint8_t>> barrage = {
      {},                                                                     // empty
      std::vector<uint8_t>(20, 1),                                            // shorter than a header
      std::vector<uint8_t>(6000, 0),                                          // oversized
      testkit::WithFrom(testkit::MakeMessage(1, 3, nullptr, 0, 1000000), 6),  // huge Count
      testkit::WithFrom(testkit::MakeMessage(1, 3, nullptr, 0, 1, 4242), 6),  // other version
      testkit::WithFrom(testkit::MakeMessage(1, 10, std::string(1200, 'p').data(), 1200, 1), 24),
      testkit::WithFrom(testkit::MakeMessage(1, 20, nullptr, 0), 14),                      // block too short
      testkit::WithFrom(testkit::MakeMessage(1, 21, nullptr, 0), 14),                      // traffic too short
      testkit::WithFrom(testkit::MakeMessage(2, 23, std::string(40, 't').data(), 40), 7),  // no NUL
      testkit::WithFrom(testkit::MakeMessage(2, 9, "999.1.1.1 80 1 0\n", 17), 8),          // bad address
      testkit::WithFrom(testkit::MakeMessage(2, 9, "127.0.0.1 9050 1 0\n", 19), 2),        // as the hub
      testkit::WithFrom(testkit::MakeMessage(1, 3, nullptr, 0), 99),                       // bad sender
      testkit::WithFrom(testkit::UpdateBuilder{}.Int(-3, 1).Int(262, 0).Build(), 6),
  };
  // 100 rounds of the 13 datagrams above, 1300 in all, sent as fast as the socket allows.
  for (int round = 0; round < 100; ++round) {
    for (const auto& d : barrage) junk.Send(9019, d);
  }
  std::this_thread::sleep_for(500ms);
  // Wait with 1 ms returns no value while the process still runs, so a value here means the hub
  // ended.
  EXPECT_FALSE(hub->Wait(1ms).has_value()) << "the hub ended";
  // A node started after the barrage must still be able to register and have its update relayed
  // within five seconds.
  Process& pfd = StartNode(NodePfdLeft, 9023);
  pfd.Ask("set " + std::to_string(VarCaptNdRange) + " 6");
  EXPECT_TRUE(WaitUntil([&] { return nav.Ask("geti " + std::to_string(VarCaptNdRange)) == "6"; }, 5s));
  // None of the junk may draw a reply to its sender.
  EXPECT_TRUE(junk.Received().empty());
}

}  // namespace
