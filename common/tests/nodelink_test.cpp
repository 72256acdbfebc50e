// The node link against a fake hub, over loopback in a network namespace of the test's own.
#include "common/nodelink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/registry.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::Datagram;
using testkit::WaitUntil;

namespace {

constexpr uint16_t kPort = 9023;  // the captain's flight display
std::atomic<int> g_ShutdownCalls{0};

UdpSettings Settings() {
  UdpSettings s;
  s.nodeId = NodePfdLeft;
  s.monitorPort = kPort;
  s.ip = "127.0.0.1";
  s.mask = "255.0.0.0";
  s.versionMinor = 7;
  s.onShutdown = [] { ++g_ShutdownCalls; };
  return s;
}

// A node in its own namespace with a fake hub; `body` runs in a fresh process.
void WithNode(bool answer, const std::function<void(testkit::FakeHub&, testkit::ScratchDir&)>& body) {
  testkit::RunIsolated([&] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    ASSERT_TRUE(OpenLog("Attiscope.log"));
    testkit::FakeHub hub;
    hub.AnswerRegistrations(answer);
    ASSERT_EQ(InitUdp(Settings()), 0);
    body(hub, dir);
    StopUdp();
  });
}

auto IsType(int32_t cls, int32_t type) {
  return [=](const Datagram& d) { return d.Is(cls, type); };
}

void ConnectTo(testkit::FakeHub& hub) {
  hub.SendAddress(kPort);
  ASSERT_TRUE(WaitUntil([] { return ConnectedFlag.load(); }, 2s));
}

TEST(NodeLinkTest, RegistersByBroadcastThenKeepsTheLinkAlive) {
  WithNode(true, [](testkit::FakeHub& hub, testkit::ScratchDir& dir) {
    const auto start = Clock::now();
    auto reg = hub.WaitFor(IsType(2, 9), 8s);
    ASSERT_TRUE(reg);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(reg->when - start);
    EXPECT_LT(after, 3s) << after.count() << " ms";  // at once, not after the four-second interval
    const std::string text = "127.0.0.1 9023 1 7\n";
    const MsgHeader h = reg->header();
    EXPECT_EQ(reg->bytes.size(), 36 + text.size());
    EXPECT_EQ(reg->payloadText(), text);  // no NUL on the wire
    EXPECT_EQ(h.Count, 0);
    EXPECT_EQ(h.SenderStatus, 0);
    EXPECT_EQ(h.Length, static_cast<int32_t>(36 + text.size()));
    EXPECT_EQ(h.Version, 30116);
    EXPECT_EQ(h.From, 6);
    EXPECT_EQ(h.To, 2);
    EXPECT_GE(h.Serial, 0);
    EXPECT_LE(h.Serial, 999);

    // The fake hub answered with Address: the node is connected and keeps the link alive.
    // The connected flag is set before the lines are logged: wait for the last of them.
    ASSERT_TRUE(WaitUntil(
        [&] { return testkit::ReadFile(dir / "Attiscope.log").find("Hubkeeper Port: 9019\n") != std::string::npos; },
        5s))
        << testkit::ReadFile(dir / "Attiscope.log");
    EXPECT_TRUE(ConnectedFlag);
    const std::string log = testkit::ReadFile(dir / "Attiscope.log");
    EXPECT_NE(log.find("GetUdpMsg() - Connected to Hubkeeper\n"), std::string::npos);
    EXPECT_NE(log.find("Hubkeeper   IP: 127.0.0.1\n"), std::string::npos);
    auto keep = hub.WaitFor([](const Datagram& d) { return d.Is(2, 9) && d.payloadText()[0] == ' '; }, 7s);
    ASSERT_TRUE(keep) << testkit::ReadFile(dir / "Attiscope.log");
    EXPECT_EQ(keep->payloadText(), " 127.0.0.1 9023 1 7");
    EXPECT_EQ(keep->header().Length, 36 + 19);
    EXPECT_NE(keep->fromPort, reg->fromPort);  // unicast from the hub socket
  });
}

TEST(NodeLinkTest, HubTrafficWithoutAnAddressKeepsTheNodeRegistering) {
  // As a copy restarted on the port of one the hub still serves: it hears the hub's
  // traffic, but only an Address makes it connected.
  // Until an Address names the hub, nothing of its traffic is taken.
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir& dir) {
    hub.SendKeepAlive(kPort);
    hub.Send(kPort, testkit::UpdateBuilder{}.Double(VarBank, 7.5).Build());
    ASSERT_TRUE(WaitUntil(
        [&] {
          return testkit::ReadFile(dir / "Attiscope.log")
                     .find("type 3 from 127.0.0.1, which is not the hub; dropped") != std::string::npos;
        },
        2s));
    EXPECT_NE(GetCRd(VarBank), 7.5);
    hub.ClearReceived();
    for (int i = 0; i < 2; ++i) {
      hub.Send(kPort, testkit::UpdateBuilder{}.Double(VarBank, 8.5 + i).Build());
      auto reg = hub.WaitFor([](const Datagram& d) { return d.Is(2, 9) && d.payloadText()[0] != ' '; }, 7s);
      ASSERT_TRUE(reg) << "round " << i;
      EXPECT_FALSE(ConnectedFlag);
      hub.ClearReceived();
    }
    SetCRi(VarSpeedHold, 1);
    hub.SendAddress(kPort);
    ASSERT_TRUE(WaitUntil([] { return ConnectedFlag.load(); }, 2s));
    SetCRi(VarSpeedHold, 2);
    EXPECT_TRUE(hub.WaitFor(IsType(1, 3), 2s));
  });
}

TEST(NodeLinkTest, SetCRiSendsTheExactUpdate) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir&) {
    SetCRi(VarSpeedHold, 1);  // unconnected: nothing goes out
    ConnectTo(hub);
    hub.ClearReceived();
    SetCRi(VarSpeedHold, -123456);
    auto upd = hub.WaitFor(IsType(1, 3), 2s);
    ASSERT_TRUE(upd);
    ASSERT_EQ(upd->bytes.size(), 44u);
    const MsgHeader h = upd->header();
    EXPECT_EQ(h.Count, 1);
    EXPECT_EQ(h.SenderStatus, 0);
    EXPECT_EQ(h.Capacity, 0);
    EXPECT_EQ(h.Length, 44);
    EXPECT_EQ(h.Version, 30116);
    EXPECT_EQ(h.From, 6);
    EXPECT_EQ(h.To, 2);
    int32_t index, value;
    std::memcpy(&index, upd->bytes.data() + 36, 4);
    std::memcpy(&value, upd->bytes.data() + 40, 4);
    EXPECT_EQ(index, VarSpeedHold);
    EXPECT_EQ(value, -123456);
    int updates = 0;  // a first registration the monitor sends late may come too
    for (const Datagram& d : hub.Received()) updates += d.Is(1, 3);
    EXPECT_EQ(updates, 1);
  });
}

TEST(NodeLinkTest, HubUpdatesReachTheReadersAfterTheLocalHold) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir&) {
    ConnectTo(hub);
    hub.Send(kPort, testkit::UpdateBuilder{}.Double(VarBank, 15.5).Int(VarSpeedHold, 3).Build());
    ASSERT_TRUE(WaitUntil([] { return GetCRd(VarBank) == 15.5; }, 2s));
    EXPECT_EQ(GetCRi(VarSpeedHold), 3);
    EXPECT_GE(ReceivedCount(), 2);  // Address and Update

    // A hub value within 250 ms of the local set is not taken. Whether the update was
    // handled inside that window is known only afterwards: on a loaded machine it may not
    // be, and then the round is tried again.
    bool inWindow = false;
    for (int round = 0; round < 20 && !inWindow; ++round) {
      const double bank = 16.0 + round;
      const auto set = Clock::now();  // taken first: the hold is counted from within SetCRi
      SetCRi(VarSpeedHold, 8);
      hub.Send(kPort, testkit::UpdateBuilder{}.Int(VarSpeedHold, 4).Double(VarBank, bank).Build());
      ASSERT_TRUE(WaitUntil([&] { return GetCRd(VarBank) == bank; }, 2s));
      const int held = GetCRi(VarSpeedHold);
      if (Clock::now() - set >= 200ms) continue;
      inWindow = true;
      EXPECT_EQ(held, 8);
    }
    ASSERT_TRUE(inWindow) << "no update was handled within 200 ms of the local set";
    // Past the hold the hub's value is taken again; sent until it is (the hold has to end first).
    EXPECT_TRUE(WaitUntil(
        [&] {
          hub.Send(kPort, testkit::UpdateBuilder{}.Int(VarSpeedHold, 4).Build());
          return GetCRi(VarSpeedHold) == 4;
        },
        3s));
  });
}

// The hub counts every gap in a node's serials as a lost message: what the node built but
// never sent (before it was connected) or an alarm it only logged must leave no gap.
TEST(NodeLinkTest, SerialsRunOnWithoutGapsFromTheFirstMessageSent) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir&) {
    SetCRi(VarSpeedHold, 1);  // not connected: not sent
    SendAlarmText(AlarmFault, "an alarm");
    ConnectTo(hub);
    for (int v = 2; v < 5; ++v) SetCRi(VarSpeedHold, v);
    SendAlarmText(AlarmFault, "another alarm");
    ASSERT_TRUE(SysLog("a line for the hub"));
    ASSERT_TRUE(hub.WaitFor(IsType(MsgClassData, MsgTypeSysLog), 2s));
    std::vector<int32_t> serials;
    for (const Datagram& d : hub.Received()) serials.push_back(d.header().Serial);
    // Three updates and the line, after the registration when the node sent one before the
    // Address came.
    ASSERT_GE(serials.size(), 4u);
    for (size_t i = 1; i < serials.size(); ++i) EXPECT_EQ(serials[i], (serials[i - 1] + 1) % 1000) << i;
  });
}

TEST(NodeLinkTest, ProfileAndFlightPlanArriveIntoTheirCopies) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir&) {
    ConnectTo(hub);
    AircraftProfile p{};
    p.ProfileId = 101;
    p.V1 = 140;
    std::memcpy(p.ModelName, "B738", 5);
    hub.SendProfile(kPort, p);
    AircraftProfile got{};
    ASSERT_TRUE(WaitUntil([&] { return GetProfileCopy(&got, sizeof got) && got.ProfileId == 101; }, 2s));
    EXPECT_EQ(got.V1, 140);
    EXPECT_STREQ(got.ModelName, "B738");

    FlightPlanHeader head{2, 5, 1, 1, {}};
    FlightPlanLeg leg{};
    leg.LegNumber = 0;
    std::memcpy(leg.Ident, "KCOS", 5);
    hub.SendFlightPlan(kPort, head, &leg);
    leg.LegNumber = 1;
    std::memcpy(leg.Ident, "KDEN", 5);
    hub.SendFlightPlan(kPort, head, &leg);
    FlightPlanRecord plan{};
    ASSERT_TRUE(WaitUntil([&] { return GetFlightPlanCopy(&plan, sizeof plan) && plan.Header.HasRoute == 1; }, 2s));
    EXPECT_STREQ(plan.Legs[1].Ident, "KDEN");
    EXPECT_FALSE(GetFlightPlanCopy(&plan, sizeof plan - 1));
    EXPECT_FALSE(GetProfileCopy(&got, 311));
  });
}

TEST(NodeLinkTest, ShutdownCallsTheProgramEvenFromAnotherVersion) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir& dir) {
    ConnectTo(hub);
    hub.SendShutdown(kPort, 12345);
    ASSERT_TRUE(WaitUntil([] { return g_ShutdownCalls.load() == 1; }, 2s));
    EXPECT_TRUE(ShutdownFlag);
    EXPECT_NE(testkit::ReadFile(dir / "Attiscope.log").find("Shutdown Message Received\n"), std::string::npos);
  });
}

TEST(NodeLinkTest, SilenceDisconnectsAndLaterHubTrafficReconnects) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir& dir) {
    ConnectTo(hub);
    const auto connected = Clock::now();
    ASSERT_TRUE(WaitUntil([] { return !ConnectedFlag.load(); }, 14s));
    EXPECT_GE(Clock::now() - connected, 10s);
    EXPECT_NE(testkit::ReadFile(dir / "Attiscope.log").find("Monitor() - Disconnected\n"), std::string::npos);

    // Unconnected again: it asks for a hub, and a KeepAlive (no Address) brings it back.
    hub.ClearReceived();
    ASSERT_TRUE(hub.WaitFor(IsType(2, 9), 7s));
    hub.SendKeepAlive(kPort);
    ASSERT_TRUE(WaitUntil([] { return ConnectedFlag.load(); }, 2s));
    hub.ClearReceived();
    SetCRi(VarSpeedHold, 2);
    EXPECT_TRUE(hub.WaitFor(IsType(1, 3), 2s));
  });
}

TEST(NodeLinkTest, HostileDatagramsAreSurvived) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir& dir) {
    ConnectTo(hub);
    auto junk = testkit::UpdateBuilder{}.Int(VarSpeedHold, 5).Build(2000000000);
    hub.Send(kPort, junk);                                                   // huge Count
    hub.Send(kPort, std::vector<uint8_t>(junk.begin(), junk.begin() + 20));  // shorter than a header
    hub.Send(kPort, {});                                                     // empty
    hub.Send(kPort, testkit::UpdateBuilder{}.Int(5000, 1).Build());          // bad index
    const std::string noNul =
        "999.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1."
        "1.1.1.1.1.1.1.1.1.1 80";
    hub.Send(kPort, testkit::MakeMessage(2, 5, noNul.data(), noNul.size()));  // Address, not an IP
    std::vector<uint8_t> text(36 + 2 + 112, 'x');
    auto head = testkit::MakeMessage(2, 23, nullptr, 0);
    std::copy(head.begin(), head.end(), text.begin());
    hub.Send(kPort, text);  // text without NUL
    const std::string control = std::string("\x02\x00", 2) + "bell\x07\x1b[31m";
    hub.Send(kPort, testkit::MakeMessage(2, 23, control.data(), control.size() + 1));  // terminal codes
    FlightPlanHeader tooMany{31, 9, 0, 0, {}};
    hub.Send(kPort, testkit::MakeMessage(1, 10, &tooMany, sizeof tooMany, 1));
    hub.Send(kPort, std::vector<uint8_t>(4999, 0xff));  // big, but under the limit
    hub.Send(kPort, testkit::UpdateBuilder{}.Double(VarBank, 33.0).Build());
    ASSERT_TRUE(WaitUntil([] { return GetCRd(VarBank) == 33.0; }, 2s));
    EXPECT_EQ(GetCRi(VarSpeedHold), 5);
    EXPECT_FALSE(ShutdownFlag);
    const std::string log = testkit::ReadFile(dir / "Attiscope.log");
    EXPECT_NE(log.find("Invalid ADR MSg received. (Ignored)\n"), std::string::npos);
    EXPECT_NE(log.find("Msg From: 2  Alarm Class: 120  Msg: " + std::string(112, 'x') + "\n"), std::string::npos);
    EXPECT_NE(log.find("leg count 31 above 30"), std::string::npos);
    EXPECT_NE(log.find("Msg: bell??[31m\n"), std::string::npos);  // printable in the log

    // Datagrams too long for the protocol, up to the largest UDP carries, are dropped and the
    // node goes on.
    for (const size_t size : {size_t{5000}, size_t{8192}, size_t{65507}}) {
      hub.Send(kPort, std::vector<uint8_t>(size, 0));
    }
    hub.Send(kPort, testkit::UpdateBuilder{}.Double(VarBank, 34.0).Build());
    ASSERT_TRUE(WaitUntil([] { return GetCRd(VarBank) == 34.0; }, 2s));
    EXPECT_FALSE(ShutdownFlag);
    const std::string after = testkit::ReadFile(dir / "Attiscope.log");
    EXPECT_NE(after.find("Buffer over run on DGRAM. Length = 5000; dropped\n"), std::string::npos);
    EXPECT_NE(after.find("Buffer over run on DGRAM. Length = 65507; dropped\n"), std::string::npos);
  });
}

// A program's handler that fails on one message costs that message, never the link.
TEST(NodeLinkTest, AHandlerThatFailsLeavesTheReceivingThreadRunning) {
  WithNode(false, [](testkit::FakeHub& hub, testkit::ScratchDir& dir) {
    ConnectTo(hub);
    static std::atomic<int> calls{0};
    SetDeliveryCallback([](const VarRecord*) -> bool {
      if (calls++ == 0) throw std::runtime_error("handler fault");
      return true;
    });
    hub.Send(kPort, testkit::UpdateBuilder{}.Int(VarSpeedHold, 1).Build());
    ASSERT_TRUE(WaitUntil([] { return calls.load() >= 1; }, 2s));
    hub.Send(kPort, testkit::UpdateBuilder{}.Double(VarBank, 21.0).Build());
    EXPECT_TRUE(WaitUntil([] { return GetCRd(VarBank) == 21.0; }, 2s));
    SetDeliveryCallback(nullptr);
    EXPECT_FALSE(ShutdownFlag);
    EXPECT_TRUE(ConnectedFlag);
    EXPECT_NE(
        testkit::ReadFile(dir / "Attiscope.log").find("GetUDPMsg() - step failed (handler fault); the thread goes on"),
        std::string::npos);
  });
}

TEST(NodeLinkTest, FlightPlanMessagesAreFiledByTheRules) {
  struct Step {
    const char* what;
    int32_t legCount, version;
    int leg;          // -2: a 48-byte message without a leg; -3: a 100-byte message
    int expectCount;  // LegCount of the stored plan afterwards
    bool expectComplete;
    const char* slots;    // LegNumber of slots 0..3: '-' for -1, else the digit
    const char* logLine;  // expected in the log afterwards, or ""
  };
  const Step steps[] = {
      {"first leg of a new plan", 3, 5, 0, 3, false, "0---", ""},
      {"third leg", 3, 5, 2, 3, false, "0-2-", ""},
      {"second leg completes it", 3, 5, 1, 3, true, "012-", ""},
      {"a repeat changes nothing", 3, 5, 1, 3, true, "012-", ""},
      {"new version resets the legs", 2, 6, 0, 2, false, "0---", ""},
      {"leg beyond the count", 2, 6, 2, 2, false, "0---", "Invalid leg number received"},
      {"leg 30", 2, 6, 30, 2, false, "0---", "Invalid leg number received"},
      {"negative leg", 2, 6, -1, 2, false, "0---", "Invalid leg number received"},
      {"header without its leg", 2, 6, -2, 2, false, "0---", "Invalid data byte size for flight plan"},
      {"more than 30 legs", 31, 6, 0, 2, false, "0---", "leg count 31 above 30"},
      {"wrong size", 2, 6, -3, 2, false, "0---", "Flight Plan size mismatch"},
      {"last leg", 2, 6, 1, 2, true, "01--", ""},
      {"empty plan", 0, 7, -2, 0, false, "----", ""},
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
      if (step.leg >= -1) {
        FlightPlanLeg leg{};
        leg.LegNumber = static_cast<int16_t>(step.leg);
        payload.resize(sizeof head + sizeof leg);
        std::memcpy(payload.data() + sizeof head, &leg, sizeof leg);
      } else if (step.leg == -3) {
        payload.resize(64);
      }
      auto msg = testkit::MakeMessage(1, 10, payload.data(), payload.size(), 1);
      const size_t length = msg.size();
      msg.push_back(0);
      DispatchDatagram(msg.data(), length, hub);

      FlightPlanRecord plan{};
      ASSERT_TRUE(GetFlightPlanCopy(&plan, sizeof plan));
      EXPECT_EQ(plan.Header.LegCount, step.expectCount);
      EXPECT_EQ(plan.Header.HasRoute, step.expectComplete ? 1 : 0);
      std::string slots;
      for (int i = 0; i < 4; ++i)
        slots += plan.Legs[i].LegNumber < 0 ? '-' : static_cast<char>('0' + plan.Legs[i].LegNumber);
      EXPECT_EQ(slots, step.slots);
      if (*step.logLine) {
        EXPECT_NE(testkit::ReadFile(dir / "Plan.log").find(step.logLine), std::string::npos);
      }
    }

    // A profile of the wrong size leaves the stored one alone.
    AircraftProfile profile{};
    profile.ProfileId = 7;
    auto msg = testkit::MakeMessage(1, 11, &profile, sizeof profile - 1);
    msg.push_back(0);
    DispatchDatagram(msg.data(), msg.size() - 1, hub);
    AircraftProfile got{};
    ASSERT_TRUE(GetProfileCopy(&got, sizeof got));
    EXPECT_NE(got.ProfileId, 7);
    EXPECT_NE(testkit::ReadFile(dir / "Plan.log").find("GetUDPMsg() - Profile size mismatch\n"), std::string::npos);
  });
}

TEST(NodeLinkTest, CopyThatCannotHaveItsLockLeavesTheDestinationAlone) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    OpenLog("Copy.log");
    ASSERT_TRUE(CreateLibraryLocks());
    // Another node on this PC holds the plan lock and does not let go.
    pid_t holder = testkit::ForkChild([](const auto& ready) {
      ResourceHandle theirs = OpenSystemResource("FLIGHTMUTEX");
      if (!theirs || !GetResource(theirs, "Holder")) std::_Exit(3);
      ready();
      pause();
    });
    FlightPlanRecord plan;
    std::memset(&plan, 0x5a, sizeof plan);
    EXPECT_FALSE(GetFlightPlanCopy(&plan, sizeof plan));
    for (size_t i = 0; i < sizeof plan; ++i) {
      ASSERT_EQ(reinterpret_cast<const uint8_t*>(&plan)[i], 0x5a) << "byte " << i;
    }
    kill(holder, SIGKILL);
    testkit::WaitChild(holder);
    EXPECT_TRUE(GetFlightPlanCopy(&plan, sizeof plan));  // the dead holder's lock is taken over
  });
}

TEST(NodeLinkTest, EachNewAddressReusesTheHubSocket) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    OpenLog("Link.log");
    auto openFiles = [] {
      return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    ASSERT_TRUE(CreateNodeDBConnection("127.0.0.1", 9019));
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(CreateNodeDBConnection("127.0.0.1", 9019));
    EXPECT_EQ(openFiles(), before);
    EXPECT_FALSE(CreateNodeDBConnection("127.0.0.300", 9019));
    EXPECT_FALSE(CreateNodeDBConnection("127.0.0.1", 70000));
  });
}

TEST(NodeLinkTest, OwnAddressAndBroadcastAddress) {
  struct Case {
    const char *ip, *mask, *broadcast;
  };
  const Case cases[] = {{"127.0.0.1", "255.0.0.0", "127.255.255.255"},
                        {"192.168.1.20", "255.255.255.0", "192.168.1.255"},
                        {"10.1.2.3", "255.255.0.0", "10.1.255.255"},
                        {"172.16.5.4", "255.255.255.252", "172.16.5.7"},
                        {"bad", "255.0.0.0", ""},
                        {"127.0.0.1", "", ""}};
  for (const Case& c : cases) EXPECT_EQ(BroadcastAddressFor(c.ip, c.mask), c.broadcast) << c.ip << "/" << c.mask;
  EXPECT_EQ(SelectOwnIp("127.0.0.1"), "127.0.0.1");
  testkit::RunIsolated([] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP();
    EXPECT_EQ(SelectOwnIp(""), "127.0.0.1");  // only loopback here
  });
}

}  // namespace
