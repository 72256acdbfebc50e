// The simulator interface between the simulator stand-in and the real hub, with library
// nodes reading what the hub relays, in a network namespace of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "common/catalogue.h"
#include "common/messages.h"
#include "testkit/cast.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

using Control = testkit::SimControl;

double BcdMhz(uint16_t bcd) {
  return 100 + ((bcd >> 12) & 15) * 10 + ((bcd >> 8) & 15) + ((bcd >> 4) & 15) / 10.0 + (bcd & 15) / 100.0;
}

class OrvaneE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH},
                                                 "udpinterval 20\nudpwait 40\n");
    StartSim();
    ASSERT_TRUE(cast->StartHub());
  }
  void TearDown() override {
    nodes.clear();
    cast.reset();
  }
  void StartSim() { ASSERT_TRUE(cast->StartSim()) << testkit::ReadFile(dir / "sim/stderr.txt"); }
  void StartOrvane(std::vector<std::string> args = {}) { cast->StartOrvane(args); }
  Process& StartNode(int node, int port) {
    const std::string d = dir / ("n" + std::to_string(node));
    testkit::MakeDirectory(d);
    nodes.push_back(std::make_unique<Process>(TESTNODE_PATH,
                                              std::vector<std::string>{std::to_string(node), std::to_string(port)}, d));
    Process& p = *nodes.back();
    EXPECT_TRUE(p.WaitForLine("ready", 5s));
    EXPECT_TRUE(WaitUntil([&] { return p.Ask("connected") == "1"; }, 8s)) << "node " << node;
    return p;
  }
  // The interface and two displays, the simulator's link up, the record of writes cleared.
  std::pair<Process*, Process*> StartCockpit(Control& control) {
    StartOrvane();
    Process& pfd = StartNode(NodePfdLeft, 9023);
    Process& nav = StartNode(NodeNavLeft, 9021);
    EXPECT_TRUE(WaitUntil([&] { return I(nav, VarSimConnected) == 1; }, 10s)) << OrvaneLog();
    EXPECT_EQ(control.Ask("clearwrites"), "ok");
    return {&pfd, &nav};
  }
  // The simulator write of an MCP heading, as the stand-in records it.
  static std::string HeadingWrite(int degrees) {
    // The nearest 65536th of the circle, so the heading reads back as itself.
    const uint16_t encoded = static_cast<uint16_t>(std::lround(degrees * 65536.0 / 360) % 65536);
    char text[40];
    std::snprintf(text, sizeof text, "0x07cc 2 %02x%02x", encoded & 0xff, encoded >> 8);
    return text;
  }
  static bool Written(Control& control, const std::string& write) {
    const auto all = control.Writes();
    return std::find(all.begin(), all.end(), write) != all.end();
  }
  static double D(Process& p, int index) { return std::atof(p.Ask("getd " + std::to_string(index)).c_str()); }
  static int I(Process& p, int index) { return std::atoi(p.Ask("geti " + std::to_string(index)).c_str()); }
  std::string OrvaneLog() const { return cast->OrvaneLog(); }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::vector<std::unique_ptr<Process>> nodes;
};

TEST_F(OrvaneE2E, TheModelsStateReachesTheHubBlockByBlock) {
  StartOrvane();
  Process& nav = StartNode(NodeNavLeft, 9021);
  Process& eicas = StartNode(NodeEngine, 9025);
  ASSERT_TRUE(WaitUntil([&] { return I(nav, VarSimConnected) == 1; }, 10s)) << OrvaneLog();
  Control control;
  ASSERT_EQ(control.Ask("freeze on"), "ok");

  struct Row {
    const char* what;
    Process* node;
    int index;
    double expected;
    double tolerance;
  };
  const double lat = control.Get<double>(0x6010), lon = control.Get<double>(0x6018);
  const double heading = control.Get<double>(0x2B00);
  const Row block30[] = {
      {"latitude", &nav, VarLatitude, lat, 1e-6},  // as the node prints it
      {"longitude", &nav, VarLongitude, lon, 1e-6},
      {"altitude", &nav, VarAltitude, static_cast<double>(control.Get<int32_t>(0x3324)), 0.5},
      {"true airspeed", &nav, VarTrueAirspeed, control.Get<int32_t>(0x02B8) / 128.0, 0.01},
      {"heading", &nav, VarHeading, std::fmod(heading + 360.0, 360.0), 0.01},
  };
  const Row block20[] = {
      {"NAV1", &nav, VarNav1Frequency, BcdMhz(control.Get<uint16_t>(0x0350)), 0.001},
      {"NAV2", &nav, VarNav2Frequency, BcdMhz(control.Get<uint16_t>(0x0352)), 0.001},
      {"course 1", &nav, VarCourse1, static_cast<double>(control.Get<uint16_t>(0x0C4E)), 0},
  };
  auto tank = [&](uint32_t capacity, uint32_t level) {
    return static_cast<double>(control.Get<int32_t>(capacity)) * control.Get<int32_t>(level) / 8388608.0;
  };
  const double fuel = tank(0x0B80, 0x0B7C) + tank(0x0B98, 0x0B94) + tank(0x0B78, 0x0B74);
  const Row block10[] = {
      {"N1 engine 1", &eicas, VarEngine1N1, control.Get<double>(0x2010), 1e-6},
      {"N1 engine 2", &eicas, VarEngine2N1, control.Get<double>(0x2110), 1e-6},
      {"fuel total", &eicas, VarFuelTotal, fuel, 0.01},
  };
  // The frozen state reaches the nodes with the next relays; each value is waited for.
  auto check = [](const Row& r) {
    const bool isInt = CatalogueRows[static_cast<size_t>(r.index)].type == VarTypeInt;
    auto got = [&] { return isInt ? I(*r.node, r.index) : D(*r.node, r.index); };
    WaitUntil([&] { return std::fabs(got() - r.expected) <= r.tolerance; }, 10s);
    EXPECT_NEAR(got(), r.expected, r.tolerance) << r.what;
  };
  for (const Row& r : block30) check(r);
  for (const Row& r : block20) check(r);
  for (const Row& r : block10) check(r);
}

TEST_F(OrvaneE2E, ANodesMcpHeadingReachesTheModel) {
  Control control;
  auto [pfd, nav] = StartCockpit(control);
  const double start = D(*nav, VarHeading);
  const int target = static_cast<int>(std::fmod(start + 90.0, 360.0));
  pfd->Ask("set " + std::to_string(VarMcpHeadingSet) + " " + std::to_string(target));
  ASSERT_TRUE(WaitUntil([&] { return Written(control, HeadingWrite(target)); }, 5s)) << HeadingWrite(target);
  // The model turns toward it (standard rate: 3 degrees a second).
  EXPECT_TRUE(WaitUntil(
      [&] {
        const double diff = std::fabs(std::fmod(D(*nav, VarHeading) - start + 540.0, 360.0) - 180.0);
        return diff > 5.0;
      },
      8s));
}

// Another host on the LAN sends what only the hub may send, or speaks as a registered node:
// nothing stops, nothing is written into the simulator, no display takes it, and the links
// go on carrying the real nodes' traffic.
TEST_F(OrvaneE2E, ForgedMessagesFromAnotherHostStopAndSteerNothing) {
  Control control;
  auto [pfdp, navp] = StartCockpit(control);
  Process &pfd = *pfdp, &nav = *navp;
  const int target = static_cast<int>(std::fmod(D(nav, VarHeading) + 90.0, 360.0));
  const int forgedToOrvane = (target + 40) % 360, forgedToHub = (target + 80) % 360;
  const int32_t simWrite[] = {116, forgedToOrvane};  // the MCP heading's simulator index
  // The attitude block, as the simulator interface sends it to the hub: 45 degrees of bank.
  auto attitude = testkit::WithFrom(testkit::MakeMessage(MsgClassData, MsgTypeBlock30, nullptr, 0), NodeSimInterface);
  attitude.resize(280, 0);
  const int32_t bank45 = static_cast<int32_t>(11930464.711111112 * 45);
  std::memcpy(attitude.data() + sizeof(MsgHeader) + 108, &bank45, sizeof bank45);
  attitude[sizeof(MsgHeader) + 208] = 1;
  const std::string stealPfd = "127.0.0.2 9023 1 0\n", otherAddress = "127.0.0.1 9019\n",
                    ownAddress = "127.0.0.2 9019\n";
  const auto from = [](int16_t node, std::vector<uint8_t> m) { return testkit::WithFrom(std::move(m), node); };
  const std::pair<uint16_t, std::vector<uint8_t>> forged[] = {
      {9030, from(NodeHub, testkit::MakeMessage(MsgClassData, MsgTypeSimUpdate, simWrite, sizeof simWrite, 1))},
      {9030,
       from(NodeHub, testkit::MakeMessage(MsgClassControl, MsgTypeAddress, ownAddress.data(), ownAddress.size()))},
      {9030, from(NodeHub, testkit::MakeMessage(MsgClassControl, MsgTypeShutdown, nullptr, 0))},
      {9019, attitude},
      {9023, from(NodeHub, testkit::UpdateBuilder{}.Double(VarBank, 45).Build())},
      {9023,
       from(NodeHub, testkit::MakeMessage(MsgClassControl, MsgTypeAddress, otherAddress.data(), otherAddress.size()))},
      {9023, from(NodeHub, testkit::MakeMessage(MsgClassControl, MsgTypeShutdown, nullptr, 0))},
      {9019, from(NodePfdLeft, testkit::UpdateBuilder{}.Int(VarMcpHeadingSet, forgedToHub).Build())},
      {9019,
       from(NodePfdLeft, testkit::MakeMessage(MsgClassControl, MsgTypeKeepAlive, stealPfd.data(), stealPfd.size()))},
  };
  for (const auto& [port, bytes] : forged) testkit::SendFrom("127.0.0.2", port, bytes);

  // A real node's change still reaches the simulator, after everything forged was dealt with.
  pfd.Ask("set " + std::to_string(VarMcpHeadingSet) + " " + std::to_string(target));
  ASSERT_TRUE(WaitUntil([&] { return Written(control, HeadingWrite(target)); }, 5s)) << OrvaneLog();
  EXPECT_FALSE(Written(control, HeadingWrite(forgedToOrvane)));
  EXPECT_FALSE(Written(control, HeadingWrite(forgedToHub)));
  const std::string pfdLog = dir / "n6/testnode-6.log";
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string log = testkit::ReadFile(pfdLog);
        return log.find("Address naming 127.0.0.1 sent from 127.0.0.2; dropped") != std::string::npos &&
               log.find("class 1 type 3 from 127.0.0.2, which is not the hub; dropped") != std::string::npos &&
               log.find("class 2 type 12 from 127.0.0.2, which is not the hub; dropped") != std::string::npos;
      },
      5s))
      << testkit::ReadFile(pfdLog);
  EXPECT_EQ(pfd.Ask("connected"), "1");
  EXPECT_NE(D(pfd, VarBank), 45.0);
  EXPECT_EQ(testkit::ReadFile(pfdLog).find("Shutdown Message Received"), std::string::npos);
  EXPECT_FALSE(cast->orvane->Wait(1ms).has_value()) << OrvaneLog();
  const std::string orvane = OrvaneLog();
  EXPECT_NE(orvane.find("type 2 from 127.0.0.2, which is not the hub; dropped"), std::string::npos) << orvane;
  EXPECT_NE(orvane.find("Address naming 127.0.0.2 sent from 127.0.0.2; dropped"), std::string::npos) << orvane;
  const std::string hubLog = cast->HubLog();
  EXPECT_NE(hubLog.find("as PFD Left from 127.0.0.2, not its registered address; dropped"), std::string::npos)
      << hubLog;
  EXPECT_NE(hubLog.find("type 20 as FSX from 127.0.0.2, not its registered address; dropped"), std::string::npos)
      << hubLog;
  EXPECT_NE(hubLog.find("Register request for PFD Left from 127.0.0.2 refused: the node is live at 127.0.0.1"),
            std::string::npos)
      << hubLog;
  // The real display still gets the hub's relay.
  pfd.Ask("set " + std::to_string(VarCaptNdRange) + " 4");
  EXPECT_TRUE(WaitUntil([&] { return I(nav, VarCaptNdRange) == 4; }, 5s));
}

// Ten seconds of junk at the hub's port from another host, as fast as a busy LAN brings it:
// a display's change still reaches the simulator, and the hub's log grows by little.
TEST_F(OrvaneE2E, UnderAFloodAtTheHubADisplaysChangeStillReachesTheSimulator) {
  Control control;
  auto [pfdp, navp] = StartCockpit(control);
  Process &pfd = *pfdp, &nav = *navp;
  const auto logSize = [&] { return std::filesystem::file_size(cast->HubLogPath()); };
  const auto before = logSize();
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::thread flood([&] {
    std::mt19937 random(7);
    const std::vector<uint8_t> forged =
        testkit::WithFrom(testkit::UpdateBuilder{}.Int(VarMcpHeadingSet, 1).Build(), NodePfdLeft);
    while (!stop) {
      for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> junk(random() % 200);
        for (auto& b : junk) b = static_cast<uint8_t>(random());
        testkit::SendFrom("127.0.0.2", 9019, i % 3 == 0 ? forged : i % 3 == 1 ? junk : std::vector<uint8_t>(6000, 1));
        ++sent;
      }
      std::this_thread::sleep_for(10ms);  // paced: about 5000 datagrams a second
    }
  });
  const int target = static_cast<int>(std::fmod(D(nav, VarHeading) + 90.0, 360.0));
  WaitUntil([&] { return sent > 20000; }, 5s);  // well into the flood
  pfd.Ask("set " + std::to_string(VarMcpHeadingSet) + " " + std::to_string(target));
  const bool reached = WaitUntil([&] { return Written(control, HeadingWrite(target)); }, 5s);
  WaitUntil([&] { return sent > 50000; }, 10s);  // ten seconds of it
  stop = true;
  flood.join();
  EXPECT_TRUE(reached) << HeadingWrite(target);
  EXPECT_FALSE(cast->hub->Wait(1ms).has_value()) << "the hub ended";
  const auto grown = logSize() - before;
  EXPECT_LT(grown, 200u * 1024) << sent << " datagrams made " << grown << " bytes of hub log";
  EXPECT_TRUE(WaitUntil([&] { return I(nav, VarInterfaceConnected) == 1; }, 5s));
}

TEST_F(OrvaneE2E, TrafficFromTheSimulatorReachesTheNodes) {
  StartOrvane();
  Process& nav = StartNode(NodeNavRight, 9020);
  EXPECT_TRUE(WaitUntil([&] { return nav.Ask("traffic").rfind("0 ", 0) != 0; }, 15s)) << nav.Ask("traffic");
  const std::string t = nav.Ask("traffic");
  EXPECT_EQ(t[0], '4') << t;  // the model's four airborne targets
}

TEST_F(OrvaneE2E, AChangedPlanFileIsImportedAgainAnUnchangedOneIsNot) {
  const std::string plan = dir / "plan.pln";
  // Written beside and renamed into place, as an editor saves it.
  auto writePlan = [&](const char* ident) {
    std::ofstream f(plan + ".tmp");
    f << "<?xml version=\"1.0\"?>\n<FlightPlan.FlightPlan>\n<Title>KCOS to "
         "KDEN</Title>\n<CruisingAlt>12000</CruisingAlt>\n"
      << "<ATCWaypoint id=\"KCOS\"><ATCWaypointType>Airport</ATCWaypointType>"
      << "<WorldPosition>N38° 48' 20.88\",W104° 42' 2.88\",+006187.00</WorldPosition></ATCWaypoint>\n"
      << "<ATCWaypoint id=\"" << ident << "\"><ATCWaypointType>Intersection</ATCWaypointType>"
      << "<WorldPosition>N39° 30' 0.00\",W104° 40' 0.00\",+000000.00</WorldPosition></ATCWaypoint>\n"
      << "</FlightPlan.FlightPlan>\n";
    f.close();
    std::filesystem::rename(plan + ".tmp", plan);
  };
  writePlan("ELBRT");
  Control control;
  ASSERT_EQ(control.SetText(0x0130, plan), "ok");
  StartOrvane();
  const std::regex imported("Imported .* version ([0-9]+)");
  auto version = [&] {
    const std::string log = OrvaneLog();
    int v = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), imported), end; it != end; ++it) v = std::stoi((*it)[1]);
    return v;
  };
  ASSERT_TRUE(WaitUntil([&] { return version() == 1; }, 20s)) << OrvaneLog();
  // The file is looked at on every polling pass, and each pass reads one batch from the
  // simulator: twenty more batches, and the unchanged file has been looked at many times.
  const long batches = std::stol(control.Ask("batches"));
  ASSERT_TRUE(WaitUntil([&] { return std::stol(control.Ask("batches")) >= batches + 20; }, 10s));
  EXPECT_EQ(version(), 1);  // unchanged: not imported again
  const auto firstSaved = std::filesystem::last_write_time(plan);
  writePlan("ADANE");
  std::filesystem::last_write_time(plan, firstSaved + 2s);  // a later save, whatever the clock's grain
  EXPECT_TRUE(WaitUntil([&] { return version() == 2; }, 10s)) << OrvaneLog();
}

// A second copy started beside a running one (a second "Start" at the hub) ends at once
// and leaves the running copy's log as it was.
TEST_F(OrvaneE2E, ASecondCopyEndsAtOnceAndTheRunningOnesLogKeepsItsLines) {
  StartOrvane();
  ASSERT_TRUE(WaitUntil([&] { return OrvaneLog().find("Monitor Port is 9030") != std::string::npos; }, 5s));
  const std::string before = OrvaneLog();
  Process second(ORVANE_PATH, {}, dir / "orv");
  EXPECT_EQ(second.Wait(5s), 777 & 0xff);
  const std::string after = OrvaneLog();
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_NE(after.find("Another copy is running; this one ends"), std::string::npos);
  EXPECT_FALSE(testkit::FileExists(cast->OrvaneLogPath() + ".1"));
  EXPECT_EQ(kill(cast->orvane->pid(), 0), 0);
}

TEST_F(OrvaneE2E, RestartChainEndsAtItsLimit) {
  StartOrvane({"-rx", "2"});
  ASSERT_TRUE(WaitUntil([&] { return OrvaneLog().find("Orvane (2)") != std::string::npos; }, 5s));
  cast->orvane->Signal(SIGHUP);
  EXPECT_EQ(cast->orvane->Wait(5s), 0);  // handed over
  const std::regex started("Started copy 3 \\(pid ([0-9]+)\\)");
  std::smatch m;
  std::string log;
  ASSERT_TRUE(WaitUntil(
      [&] {
        log = OrvaneLog();
        return std::regex_search(log, m, started) && log.find("Orvane (3)") != std::string::npos;
      },
      8s))
      << log;
  const pid_t third = std::stoi(m[1]);
  ASSERT_TRUE(WaitUntil(
      [&] { return OrvaneLog().find("Monitor Port is 9030", log.find("Orvane (3)")) != std::string::npos; }, 8s));
  kill(third, SIGHUP);
  EXPECT_TRUE(WaitUntil([&] { return kill(third, 0) != 0; }, 5s));
  EXPECT_NE(OrvaneLog().find("Restart() - QelFsx has restarted max times. Exiting"), std::string::npos);
}

TEST_F(OrvaneE2E, WithoutTheSimulatorBlock30GoesOnAndTheLinkComesBack) {
  StartOrvane();
  Process& pfd = StartNode(NodePfdRight, 9022);
  ASSERT_TRUE(WaitUntil([&] { return I(pfd, VarSimConnected) == 1; }, 10s)) << OrvaneLog();
  cast->sim->Signal(SIGKILL);
  cast->sim->Wait(5s);
  EXPECT_TRUE(WaitUntil([&] { return I(pfd, VarSimConnected) == 0; }, 5s));
  // Still talking to the hub: a hub that missed the blocks while the simulator went away
  // has the interface register again, which takes the interface's six silent seconds.
  EXPECT_TRUE(WaitUntil([&] { return I(pfd, VarInterfaceConnected) == 1; }, 20s));
  StartSim();
  EXPECT_TRUE(WaitUntil([&] { return I(pfd, VarSimConnected) == 1; }, 10s)) << OrvaneLog();
}

TEST_F(OrvaneE2E, StoppingGivesTheSharedMappingBack) {
  StartOrvane();
  ASSERT_TRUE(WaitUntil([&] { return OrvaneLog().find("Connected to simulator") != std::string::npos; }, 10s));
  auto mappings = [] {
    const std::string ours = "qel." + std::string(std::getenv("QEL_SYNC_PREFIX")) + "FsasmLib";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
      n += e.path().filename().string().rfind(ours, 0) == 0;
    return n;
  };
  EXPECT_EQ(mappings(), 1);
  cast->orvane->Signal(SIGTERM);
  EXPECT_EQ(cast->orvane->Wait(5s), 0);
  EXPECT_EQ(mappings(), 0);
}

}  // namespace

namespace {

// The hub counts every gap in a node's serials as a lost message: from its registration on,
// each message orvane sends (blocks, traffic, plan, lines) takes the next serial, whatever it
// built while not yet connected and whichever of its threads sends. Its Block30 carries the
// simulator's pause.
TEST(OrvaneSerials, FromTheRegistrationOnEveryMessageTakesTheNextSerialAndCarriesThePause) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  testkit::CommonCast cast(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH},
                           "udpinterval 20\nudpwait 40\n");
  ASSERT_TRUE(cast.StartSim());
  testkit::FakeHub hub;  // on the hub's port, answering registrations
  cast.StartOrvane();
  const auto fromOrvane = [&] {
    std::vector<testkit::Datagram> mine;
    for (const testkit::Datagram& d : hub.Received())
      if (d.header().From == NodeSimInterface) mine.push_back(d);
    return mine;
  };
  // Kept alive as the hub keeps it, until some hundred messages have come.
  ASSERT_TRUE(WaitUntil(
      [&] {
        hub.SendKeepAlive(9030);
        return fromOrvane().size() >= 100;
      },
      20s))
      << cast.OrvaneLog();
  // The pilot's pause reaches the hub in Block30's byte 52, as the simulator reports it.
  const auto pausedByte = [&] {
    std::optional<int> byte;
    for (const testkit::Datagram& d : fromOrvane())
      if (d.Is(1, 20) && d.bytes.size() == 36 + 4 + 240) byte = d.bytes[36 + 4 + 52];
    return byte;
  };
  EXPECT_TRUE(WaitUntil([&] { return pausedByte() == 0; }, 5s));
  testkit::SimControl control;
  ASSERT_EQ(control.Ask("pause on"), "ok");
  EXPECT_TRUE(WaitUntil(
      [&] {
        hub.SendKeepAlive(9030);
        return pausedByte() == 1;
      },
      5s));
  ASSERT_EQ(control.Ask("pause off"), "ok");
  const std::vector<testkit::Datagram> got = fromOrvane();
  size_t first = 0;
  while (first < got.size() && !got[first].Is(2, 9)) ++first;  // the first register request
  ASSERT_LT(first, got.size());
  int gaps = 0;
  for (size_t i = first + 1; i < got.size(); ++i)
    gaps += got[i].header().Serial != (got[i - 1].header().Serial + 1) % 1000;
  EXPECT_EQ(gaps, 0) << "of " << got.size() - first << " messages";
}

}  // namespace

namespace {

// A parameter file of junk words is told in a few printable lines naming the file, not one
// line a word; an address that is none names its key and file.
TEST(OrvaneParameterFile, JunkWordsAndABadAddressAreToldBrieflyWithTheFile) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  std::string junk = "ipaddress 999.1.1.1\nipmask 255.0.0.0\n";
  for (int i = 0; i < 50; ++i) junk += "word\x1b" + std::to_string(i) + " value\n";
  testkit::WriteFile(dir / "Orvane.cfg", junk);
  Process orvane(ORVANE_PATH, {}, dir.path());
  const auto log = [&] { return testkit::ReadFile(dir / "Orvane.log"); };
  ASSERT_TRUE(WaitUntil([&] { return log().find("Bad IP address") != std::string::npos; }, 10s)) << log();
  const std::string text = log();
  size_t told = 0;
  for (size_t at = text.find("Unable to recognize: "); at != std::string::npos;
       at = text.find("Unable to recognize: ", at + 1))
    ++told;
  EXPECT_EQ(told, 10u);
  EXPECT_NE(text.find("Unable to recognize: word?0 in Orvane.cfg\n"), std::string::npos) << text;
  EXPECT_NE(text.find("40 more unrecognized words in Orvane.cfg\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"ipaddress\" 999.1.1.1 in Orvane.cfg is not a dotted address"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
