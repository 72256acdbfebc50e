// The whole demo suite on a hostile LAN, in a network namespace of the test's own, displays
// headless: every UDP port any program has bound gets junk, oversized and damaged datagrams
// and forged messages from a stranger, and the damaged ones also from the hub's own address
// (here every program's), as a faulty hub would send them. Afterwards every program still
// runs, is still the hub's client, draws or passes on live values, no forged write reached
// the simulator and no log grew by more than kLogBound. A second case floods the hub for ten
// seconds while a key is pressed on the captain's flight display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cdu/keypad.h"
#include "cdu/program.h"
#include "common/catalogue.h"
#include "common/messages.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::Process;
using testkit::WaitUntil;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Generous: other suites build and test on the same cores, and sanitised displays are slow
// to decode their packs and draw their first frames.
constexpr auto kStart = 90s;
constexpr auto kSign = 30s;
// What a program's log may gain from the whole barrage: the drop lines are rate-limited, so
// a few kilobytes are expected; a log that grows per datagram passes this many times over.
constexpr std::uintmax_t kLogBound = 256 * 1024;
// The hub's log over ten seconds of flood (about 50,000 datagrams), and its size cap.
constexpr std::uintmax_t kFloodLogBound = 1024 * 1024;
constexpr std::uintmax_t kLogCap = 8 * 1024 * 1024;
// The hub marks a node disconnected after 12 s without a message: a node whose link died in
// the barrage shows by then.
constexpr auto kWatchdog = 13s;

constexpr const char* kLost = " is disconnected\n";
constexpr const char* kStranger = "127.0.0.2";
constexpr const char* kHubHost = "127.0.0.1";  // the hub's address, and every program's here
constexpr int kWatcherNode = 12;
constexpr uint16_t kWatcherPort = 9044;
constexpr uint32_t kMcpHeading = 0x07CC, kMcpAltitude = 0x07D4, kGearLever = 0x0BE8, kAltitude = 0x3324;
constexpr int32_t kSimMcpHeading = 116, kSimGearLever = 42;  // the interface's simulator indexes
constexpr int kKeyUp = 38;                                   // the flight display's MCP altitude +100 ft
constexpr double kFeetPerUnit = 1.0 / (65536 * 0.3048);      // the MCP altitude offset: metres x 65536

constexpr const char* kLoopback = "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\n";
constexpr const char* kWindow = "winx 0\nwiny 0\nwidth 400\nheight 400\n";
// The sound program calls a climb through 9000 ft, as in the demo.
constexpr const char* kSounds =
    "toc off\nsnddef\n sndname Passing 9000\n sndfile ninethousand.wav\n sndalt 9000\n snddir up\nsndend\n";

// How a program shows that it still takes live values from the hub.
enum class Live { Frames, Page, Panels, Sounds };

// A program of the suite beside the simulator, the hub and the interface.
struct Node {
  const char* path;
  const char* folder;  // its working directory under the scratch directory
  const char* parmFile;
  const char* parms;  // after the loopback lines
  const char* logFile;
  const char* hubName;  // as the hub's "New Client:" line names it
  int16_t nodeId;
  uint16_t port;
  Live live;
  bool reload;  // started with -rx: no splash before the instruments
};

const Node kNodes[] = {
    {TIMEPIECE_PATH, "clk", "Timepiece.cfg", kWindow, "VizUrizo.log", "Tester", 10, 9039, Live::Frames, true},
    {ATTISCOPE_PATH, "pfdl", "Attiscope.cfg", kWindow, "Attiscope.log", "PFD Left", 6, 9023, Live::Frames, true},
    {ATTISCOPEFO_PATH, "pfdr", "AttiscopeFo.cfg", kWindow, "AttiscopeFo.log", "PFD Right", 5, 9022, Live::Frames, true},
    {MAPSCOPE_PATH, "ndl", "Mapscope.cfg", kWindow, "Mapscope.log", "Nav Left", 4, 9021, Live::Frames, true},
    {MAPSCOPEFO_PATH, "ndr", "MapscopeFo.cfg", kWindow, "MapscopeFo.log", "Nav Right", 3, 9020, Live::Frames, true},
    {GAUGEWALL_PATH, "eng", "Gaugewall.cfg", kWindow, "Gaugewall.log", "EICAS 1", 16, 9025, Live::Frames, true},
    {ATLASVIEW_PATH, "maps", "QelMaps.cfg", kWindow, "Maps.log", "Charts 1", 18, 9101, Live::Frames, false},
    {ROUTEPAD_PATH, "cdu", "QelRoutepad.cfg", "height 400\n", "VirORE.log", "CDU Left", 24, 9035, Live::Page, false},
    {PANELBRIDGE_PATH, "panels", "Panelbridge.cfg", "efisleft 0\nefisright 1\nnav1 0\ncom1 1\n", "PANELBRIDGE.log",
     "GoFlight", 21, 9032, Live::Panels, false},
    {CHIMEBOX_PATH, "snd", "chimebox.cfg", kSounds, "Chimebox.log", "Sound", 20, 9031, Live::Sounds, false},
};
// Places in kNodes.
constexpr size_t kPfdLeft = 1, kCharts = 6, kUnit = 7, kPanels = 8, kSound = 9;
// The control unit's face for "height 400".
constexpr int kUnitWidth = 275, kUnitHeight = 400;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

// One line into a program's control FIFO; false while no program reads it.
bool Control(const std::string& fifo, const std::string& line) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

Bytes Message(int32_t msgClass, int32_t msgType, std::string_view payload, int16_t from, int32_t count = 0) {
  return testkit::WithFrom(testkit::MakeMessage(msgClass, msgType, payload.data(), payload.size(), count), from);
}

Bytes As(int16_t from, Bytes message) { return testkit::WithFrom(std::move(message), from); }

// Damaged and meaningless datagrams: what a faulty or hostile sender makes, whoever it is.
// None carries a whole entry for a real variable, so even from the hub's address none may
// change a value; from there they reach each node's parser.
std::vector<Bytes> Junk() {
  std::vector<Bytes> out;
  std::mt19937 random(20240611);
  for (int i = 0; i < 20; ++i) {
    Bytes b(1 + random() % 4999);
    for (auto& x : b) x = static_cast<uint8_t>(random());
    out.push_back(std::move(b));
  }
  for (int i = 0; i < 4; ++i) out.emplace_back();
  for (size_t size : {5000, 5001, 16384, 65507}) out.emplace_back(size, uint8_t{0x5A});
  // Oversized, but with a header that reads as the hub's Shutdown.
  Bytes bigShutdown = Message(common::MsgClassControl, common::MsgTypeShutdown, {}, common::NodeHub);
  bigShutdown.resize(6000);
  out.push_back(bigShutdown);
  // Bad indexes, three of each: more than the six that once stopped a display.
  for (int32_t index : {common::STD_VAR_COUNT, -1, 221, INT32_MIN, 100000})
    for (int i = 0; i < 3; ++i) out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Int(index, 1).Build()));
  // Wrong lengths: counts the bytes do not hold, values cut short, a header cut short.
  const int32_t bank = common::VarBank, text = common::VarNav1Ident;
  const double halfValue = 45;
  out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Int(common::STD_VAR_COUNT, 1).Build(5)));
  out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Int(221, 1).Build(-1)));
  out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Build(INT32_MAX)));
  out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Raw(&bank, 4).Raw(&halfValue, 4).Build(1)));
  out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Raw(&text, 4).Raw("ABCDE", 5).Build(1)));
  out.push_back(As(common::NodePfdLeft, testkit::UpdateBuilder{}.Raw(&bank, 2).Build(1)));
  Bytes longer = As(common::NodePfdLeft, testkit::UpdateBuilder{}.Int(-1, 1).Build());
  const int32_t claimed = 4999;
  std::memcpy(longer.data() + offsetof(common::MsgHeader, Length), &claimed, sizeof claimed);
  out.push_back(longer);
  out.emplace_back(sizeof(common::MsgHeader) - 1, uint8_t{1});
  // Whole messages of types no one takes, or of another protocol version.
  out.push_back(Message(common::MsgClassData, 99, "xx", common::NodePfdLeft));
  out.push_back(Message(7, 3, {}, common::NodePfdLeft));
  Bytes otherVersion = As(common::NodePfdLeft, testkit::UpdateBuilder{}.Int(common::STD_VAR_COUNT, 1).Build(1, 1));
  out.push_back(otherVersion);
  // Every kind of message at lengths it never has (one short of each real size among them),
  // its payload filler, as the node that may send it: from the hub's address each reaches
  // the parser for its kind. The hub's Shutdown is left out: from there it is no forgery.
  struct Kind {
    int32_t msgClass, msgType;
    int16_t from;
  };
  using namespace common;
  constexpr Kind kKinds[] = {
      {MsgClassData, MsgTypeSimUpdate, NodeHub},           {MsgClassData, MsgTypeUpdate, NodePfdLeft},
      {MsgClassData, MsgTypeFlightPlan, NodeCdu},          {MsgClassData, MsgTypeProfile, NodeHub},
      {MsgClassData, MsgTypeSysLog, NodePfdLeft},          {MsgClassData, MsgTypeBlock10, NodeSimInterface},
      {MsgClassData, MsgTypeBlock20, NodeSimInterface},    {MsgClassData, MsgTypeBlock30, NodeSimInterface},
      {MsgClassData, MsgTypeAirTraffic, NodeSimInterface}, {MsgClassData, MsgTypeGndTraffic, NodeSimInterface},
      {MsgClassData, MsgTypeRemoteData, NodeSimInterface}, {MsgClassData, MsgTypeSimFlightPlan, NodeSimInterface},
      {MsgClassControl, MsgTypeAddress, NodeHub},          {MsgClassControl, MsgTypeKeepAlive, NodePfdLeft},
      {MsgClassControl, MsgTypeInfo, NodePfdLeft},         {MsgClassControl, MsgTypeTextMessage, NodePfdLeft},
  };
  for (const Kind& k : kKinds) {
    for (size_t payload : {0, 1, 7, 11, 99, 155, 243, 311, 323, 1015, 1123, 4963}) {
      const Bytes filler(payload, uint8_t{0xA5});
      out.push_back(As(k.from, testkit::MakeMessage(k.msgClass, k.msgType, filler.data(), filler.size(), 3)));
    }
  }
  return out;
}

// What only the hub, or a registered node from its own address, may send: from the
// stranger, every one must be dropped wherever it lands.
struct Forgery {
  int forgedHeadingToHub, forgedHeadingToInterface;
};
std::vector<Bytes> Forged(const Forgery& f) {
  using namespace common;
  std::vector<Bytes> out;
  // Registrations for live nodes: one naming the stranger, one naming the node's own
  // address but sent from the stranger.
  auto registration = [](int16_t node, const char* ip, uint16_t port) {
    return Message(MsgClassControl, MsgTypeKeepAlive, std::string(ip) + " " + std::to_string(port) + " 1 0\n", node);
  };
  for (const Node& n : kNodes) out.push_back(registration(n.nodeId, kStranger, n.port));
  for (const Node& n : kNodes) out.push_back(registration(n.nodeId, kHubHost, n.port));
  out.push_back(registration(NodeSimInterface, kStranger, 9030));
  out.push_back(registration(NodePlugin, kStranger, 9034));
  // The hub's control messages.
  out.push_back(Message(MsgClassControl, MsgTypeShutdown, {}, NodeHub));
  out.push_back(Message(MsgClassControl, MsgTypeAddress, "127.0.0.2 9019\n", NodeHub));
  out.push_back(Message(MsgClassControl, MsgTypeAddress, "127.0.0.1 9019\n", NodeHub));
  out.push_back(Message(MsgClassControl, MsgTypeKeepAlive, {}, NodeHub));
  // Values as the hub relays them: 45 degrees of bank, the gear down.
  out.push_back(As(NodeHub, testkit::UpdateBuilder{}.Double(VarBank, 45).Build()));
  out.push_back(As(NodeHub, testkit::UpdateBuilder{}.Int(VarGearLever, 1).Build()));
  // Updates as a registered display: the MCP heading and the gear lever, for the simulator.
  out.push_back(As(NodePfdLeft, testkit::UpdateBuilder{}.Int(VarMcpHeadingSet, f.forgedHeadingToHub).Build()));
  out.push_back(As(NodePfdLeft, testkit::UpdateBuilder{}.Int(VarGearLever, 1).Build()));
  // Simulator writes, as the hub hands them to the interface.
  const int32_t heading[] = {kSimMcpHeading, f.forgedHeadingToInterface}, gear[] = {kSimGearLever, 1};
  out.push_back(As(NodeHub, testkit::MakeMessage(MsgClassData, MsgTypeSimUpdate, heading, sizeof heading, 1)));
  out.push_back(As(NodeHub, testkit::MakeMessage(MsgClassData, MsgTypeSimUpdate, gear, sizeof gear, 1)));
  // The attitude block as the interface sends it to the hub: 45 degrees of bank.
  Bytes attitude = As(NodeSimInterface, testkit::MakeMessage(MsgClassData, MsgTypeBlock30, nullptr, 0));
  attitude.resize(280, 0);
  const int32_t bank45 = static_cast<int32_t>(11930464.711111112 * 45);
  std::memcpy(attitude.data() + sizeof(MsgHeader) + 108, &bank45, sizeof bank45);
  attitude[sizeof(MsgHeader) + 208] = 1;
  out.push_back(attitude);
  // A flight plan and a text message, as the hub sends them.
  const FlightPlanHeader plan{1, 99, 1, 1, {}};
  out.push_back(As(NodeHub, testkit::MakeMessage(MsgClassData, MsgTypeFlightPlan, &plan, sizeof plan, 1)));
  out.push_back(Message(MsgClassControl, MsgTypeTextMessage, std::string("\x03\x00Forged alarm", 14), NodeHub));
  return out;
}

// A UDP socket of this network namespace as the kernel lists it.
struct UdpSocket {
  uint16_t port;
  unsigned long inode;
  unsigned long queued;  // bytes waiting to be read
  unsigned long drops;   // datagrams the kernel dropped for want of room
};

// Every UDP socket bound in this network namespace. A socket on IPv6's any-address is listed
// only as IPv6 but takes IPv4 datagrams too.
std::vector<UdpSocket> UdpSockets() {
  std::vector<UdpSocket> sockets;
  for (const char* name : {"/proc/thread-self/net/udp", "/proc/thread-self/net/udp6"}) {
    std::ifstream table(name);
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, ref, pointer;
      UdpSocket s{};
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> s.inode >>
          ref >> pointer >> s.drops;
      const size_t colon = local.find(':'), queueColon = queues.find(':');
      if (colon == std::string::npos || queueColon == std::string::npos) continue;
      s.port = static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
      s.queued = std::stoul(queues.substr(queueColon + 1), nullptr, 16);
      sockets.push_back(s);
    }
  }
  return sockets;
}

// The datagrams the kernel dropped at `port`, over all its sockets.
unsigned long DropsAt(const std::vector<UdpSocket>& sockets, uint16_t port) {
  unsigned long drops = 0;
  for (const UdpSocket& s : sockets) drops += s.port == port ? s.drops : 0;
  return drops;
}

// One datagram to `port` from `fromIp`. At a port a program reads, the sender first waits
// while the socket holds more than a few datagrams, so that the kernel drops none of the
// barrage: every datagram reaches the program. False when the program has stopped reading
// (the datagram is sent all the same).
bool Deliver(const char* fromIp, uint16_t port, const Bytes& bytes, bool read) {
  constexpr unsigned long kRoom = 32 * 1024;
  const bool drained = !read || WaitUntil(
                                    [&] {
                                      unsigned long queued = 0;
                                      for (const UdpSocket& s : UdpSockets()) queued += s.port == port ? s.queued : 0;
                                      return queued <= kRoom;
                                    },
                                    10s);
  testkit::SendFrom(fromIp, port, bytes);
  return drained;
}

// The inodes of the sockets a process holds.
std::vector<unsigned long> SocketsOf(pid_t pid) {
  std::vector<unsigned long> out;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.rfind("socket:[", 0) == 0) out.push_back(std::stoul(target.substr(8)));
  }
  return out;
}

// The heading the autopilot panel's window shows (its C="..." field), -1 when none.
int PanelHeading(const std::string& shown) {
  const size_t at = shown.find("C=\"");
  return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + 3);
}

// A program whose log and hub registration the checks go through.
struct Member {
  std::string name, log;
  const char* hubName;  // nullptr: not a client of the hub
  Process* process;
};

class HostileLanE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    setenv("QEL_HEADLESS", "1", 1);
    unsetenv("QEL_CONTROL");
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH},
                                                 "udpinterval 20\nudpwait 40\n");
    // The plug-in module runs inside simhost, from its folder: parameter file and sounds.
    testkit::WriteFile(dir / "sim/Simtap.cfg", std::string(kLoopback) + "rotateadjust 0\n80ktsadjust 0\nv1adjust 0\n");
    fs::copy(SIMTAP_SOUNDS, dir / "sim/Simtap", fs::copy_options::recursive);
    ASSERT_TRUE(cast->StartSim({"--module", SIMTAP_PATH})) << testkit::ReadFile(dir / "sim/stderr.txt");
    ASSERT_TRUE(cast->StartHub());
    cast->StartOrvane();
    testkit::MakeDirectory(dir / "watch");
    watcher = std::make_unique<Process>(
        TESTNODE_PATH, std::vector<std::string>{std::to_string(kWatcherNode), std::to_string(kWatcherPort)},
        dir / "watch");
    ASSERT_TRUE(watcher->WaitForLine("ready", 10s));
    for (const Node& n : kNodes) StartNode(n);

    members = {{"hubkeeper", cast->HubLogPath(), nullptr, cast->hub.get()},
               {"simhost", dir / "sim/simhost.log", nullptr, cast->sim.get()},
               {"simtap (in simhost)", dir / "sim/QelLocal.log", "Locals", cast->sim.get()},
               {"orvane", cast->OrvaneLogPath(), "FSX", cast->orvane.get()}};
    for (size_t i = 0; i < std::size(kNodes); ++i)
      members.push_back(
          {fs::path(kNodes[i].path).filename().string(), LogOf(kNodes[i]), kNodes[i].hubName, nodes[i].get()});

    // Every client registered, the module on its aircraft, the charts' catalogue built.
    for (const Member& m : members) {
      if (!m.hubName) continue;
      ASSERT_TRUE(WaitUntil([&] { return HubHas(NewClient(m)); }, kStart)) << m.name << "\n" << cast->HubLog();
    }
    ASSERT_TRUE(WaitUntil([&] { return LogHas(dir / "sim/QelLocal.log", "New airplane type: B738\n"); }, kStart))
        << testkit::ReadFile(dir / "sim/QelLocal.log");
    ASSERT_TRUE(WaitUntil([&] { return LogHas(LogOf(kNodes[kCharts]), "Chart list initialized"); }, kStart));
    ASSERT_TRUE(WaitUntil([&] { return LogHas(LogOf(kNodes[kPanels]), "Panels ready\n"); }, kStart));
    ASSERT_TRUE(WaitUntil([&] { return watcher->Ask("connected") == "1"; }, kSign));
  }

  void TearDown() override {
    for (auto& n : nodes) n.reset();
    watcher.reset();
    cast.reset();
    for (const char* name :
         {"QEL_HEADLESS", "QEL_CONTROL", "QEL_GFDEV_PANELS", "QEL_GFDEV_CONTROL", "QEL_AUDIO_RECORD"})
      unsetenv(name);
  }

  std::string Folder(const Node& n) const { return dir / n.folder; }
  std::string LogOf(const Node& n) const { return Folder(n) + "/" + n.logFile; }
  std::string Fifo(const Node& n) const { return Folder(n) + "/control"; }
  static std::string NewClient(const Member& m) { return std::string("New Client: ") + m.hubName + "\n"; }
  static std::string Disconnected(const Member& m) {
    return std::string("Component ") + m.hubName + " is disconnected";
  }
  size_t Losses() const { return Count(cast->HubLog(), kLost); }
  bool HubHas(const std::string& text) const { return cast->HubLog().find(text) != std::string::npos; }
  static bool LogHas(const std::string& path, const std::string& text) {
    return testkit::ReadFile(path).find(text) != std::string::npos;
  }

  // Its folder with the loopback parameter file and the data it reads, then the program,
  // with the environment the demo gives it.
  void StartNode(const Node& n) {
    const std::string where = Folder(n);
    testkit::MakeDirectory(where);
    testkit::WriteFile(where + "/" + n.parmFile, std::string(kLoopback) + n.parms);
    const std::string root = std::getenv("QEL_ROOT");
    if (n.live == Live::Frames) setenv("QEL_CONTROL", Fifo(n).c_str(), 1);
    if (n.path == std::string_view(MAPSCOPE_PATH) || n.path == std::string_view(MAPSCOPEFO_PATH)) {
      ASSERT_TRUE(tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase()));
    } else if (n.path == std::string_view(ATLASVIEW_PATH)) {
      ASSERT_TRUE(tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase()));
      Process chartgen(CHARTGEN_PATH, {where + "/Charts"}, where);
      ASSERT_EQ(chartgen.Wait(kStart).value_or(-1), 0) << testkit::ReadFile(where + "/stderr.txt");
      for (const auto& art : fs::directory_iterator(CHART_ART_DIR))
        fs::copy_file(art.path(), fs::path(where) / "Charts" / art.path().filename());
      setenv("QEL_ROOT", where.c_str(), 1);  // the charts live under the run folder
    } else if (n.live == Live::Page) {
      ASSERT_TRUE(tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase()));
      Process runways(RUNWAYSGEN_PATH, {where + "/Runways.dat"}, where);
      ASSERT_EQ(runways.Wait(kStart).value_or(-1), 0);
      ASSERT_EQ(mkfifo(Fifo(n).c_str(), 0600), 0);
      setenv("QEL_CONTROL", Fifo(n).c_str(), 1);
      setenv("QEL_ROOT", where.c_str(), 1);  // plans and private waypoints are kept there
    } else if (n.live == Live::Panels) {
      setenv("QEL_GFDEV_PANELS", "mcp=1 efis=2 gf166=2 wcp=1", 1);
      setenv("QEL_GFDEV_CONTROL", (where + "/panels.sock").c_str(), 1);
    } else if (n.live == Live::Sounds) {
      for (const auto& sound : fs::directory_iterator(CHIMEBOX_SOUNDS))
        fs::copy_file(sound.path(), fs::path(where) / sound.path().filename());
      setenv("QEL_AUDIO_RECORD", (where + "/played.txt").c_str(), 1);
    }
    nodes.push_back(std::make_unique<Process>(
        n.path, n.reload ? std::vector<std::string>{"-rx"} : std::vector<std::string>{}, where));
    setenv("QEL_ROOT", root.c_str(), 1);
    for (const char* name : {"QEL_CONTROL", "QEL_GFDEV_PANELS", "QEL_GFDEV_CONTROL", "QEL_AUDIO_RECORD"})
      unsetenv(name);
  }

  // Whether the program still runs: the waits below give up at once when it has ended.
  bool Running(const Node& n) { return !nodes[static_cast<size_t>(&n - kNodes)]->Wait(0ms).has_value(); }
  // The next frame a display presents, as PNG bytes, once its log says the file is whole.
  std::optional<std::string> Dump(const Node& n, const std::string& name) {
    const std::string path = Folder(n) + "/" + name;
    if (!WaitUntil([&] { return !Running(n) || Control(Fifo(n), "dump " + path); }, kSign) || !Running(n) ||
        !WaitUntil([&] { return !Running(n) || testkit::DumpWritten(testkit::ReadFile(LogOf(n)), path); }, kSign) ||
        !Running(n))
      return std::nullopt;
    return testkit::ReadFile(path);
  }
  // What the control unit's screen shows, as text.
  std::optional<std::string> Page(const Node& n, const std::string& name) {
    const std::string path = Folder(n) + "/" + name;
    if (!WaitUntil([&] { return !Running(n) || Control(Fifo(n), "text " + path); }, kSign) || !Running(n) ||
        !WaitUntil([&] { return !Running(n) || LogHas(LogOf(n), "Page text written to " + path); }, kSign) ||
        !Running(n))
      return std::nullopt;
    return testkit::ReadFile(path);
  }

  void Phase(const char* what) {
    std::printf("phase: %-40s %6.1f s\n", what, std::chrono::duration<double>(Clock::now() - started).count());
  }

  // A real node's MCP heading still reaches the simulator: the watcher sets headings until
  // one arrives as a write (the hub may hold the simulator's own value for a while). The
  // record of writes is left whole, for the checks of what else arrived.
  std::optional<int> HeadingReachesTheSimulator(testkit::SimControl& sim, int first, const std::vector<int>& avoid) {
    int heading = first;
    const bool reached = WaitUntil(
        [&] {
          for (heading = (heading + 1) % 360; std::find(avoid.begin(), avoid.end(), heading) != avoid.end();)
            heading = (heading + 1) % 360;
          watcher->Ask("set " + std::to_string(common::VarMcpHeadingSet) + " " + std::to_string(heading));
          const std::string expected = HeadingWrite(heading);
          return WaitUntil(
              [&] {
                for (const auto& w : sim.Writes())
                  if (w == expected) return true;
                return false;
              },
              2s);
        },
        kSign);
    return reached ? std::optional<int>(heading) : std::nullopt;
  }
  // The nearest 65536th of the circle, as the interface writes it.
  static uint16_t EncodedHeading(int degrees) {
    return static_cast<uint16_t>(std::lround(degrees * 65536.0 / 360) % 65536);
  }
  static std::string HeadingWrite(int degrees) {
    const uint16_t encoded = EncodedHeading(degrees);
    char text[40];
    std::snprintf(text, sizeof text, "0x07cc 2 %02x%02x", encoded & 0xff, encoded >> 8);
    return text;
  }

  // Each member's log size, for the growth checks.
  std::vector<std::uintmax_t> LogSizes() const {
    std::vector<std::uintmax_t> sizes;
    for (const Member& m : members) sizes.push_back(SizeOf(m.log));
    return sizes;
  }
  // Every program still runs, none was marked disconnected or registered again since
  // `hubLog` (the hub's log then), and no log grew by more than `bound` since `sizes`.
  void ExpectAllStillThere(const std::string& hubLog, const std::vector<std::uintmax_t>& sizes, std::uintmax_t bound) {
    const std::string now = cast->HubLog();
    for (size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      EXPECT_FALSE(m.process->Wait(0ms).has_value()) << m.name << " ended\n" << testkit::ReadFile(m.log);
      if (m.hubName) {
        EXPECT_EQ(Count(now, NewClient(m)), Count(hubLog, NewClient(m))) << m.name << " registered again";
        EXPECT_EQ(Count(now, Disconnected(m)), Count(hubLog, Disconnected(m))) << m.name << " was lost";
      }
      // Nothing a peer sent stops a program, nor may its log say it would.
      const std::string log = testkit::ReadFile(m.log);
      for (const char* line : {"Shutdown Message Received", "Shutdown set", "ExitCode:"})
        EXPECT_EQ(log.find(line), std::string::npos) << m.name << "'s log: " << line;
      const std::uintmax_t grown = SizeOf(m.log) - std::min(SizeOf(m.log), sizes[i]);
      EXPECT_LE(grown, bound) << m.name << "'s log";
      EXPECT_FALSE(testkit::FileExists(m.log + ".1")) << m.name << "'s log was started anew";
      std::printf("log growth: %-20s %8ju bytes\n", m.name.c_str(), grown);
    }
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> watcher;
  std::vector<std::unique_ptr<Process>> nodes;  // as kNodes
  std::vector<Member> members;
  Clock::time_point started = Clock::now();
};

TEST_F(HostileLanE2E, JunkAndForgeriesAtEveryPortStopNothingSteerNothingAndFloodNoLog) {
  testkit::SimControl sim;
  // Every display draws before anything arrives: a frame of each.
  for (const Node& n : kNodes) {
    if (n.live == Live::Frames) {
      ASSERT_TRUE(Dump(n, "first.png")) << n.folder << "\n" << testkit::ReadFile(LogOf(n));
    }
  }

  Phase("suite up, a frame of each display");
  // The ports, as the kernel has them, and whose each is; those the programs read.
  const std::vector<UdpSocket> bound = UdpSockets();
  std::map<unsigned long, std::string> owners;
  for (const Member& m : members)
    for (unsigned long inode : SocketsOf(m.process->pid())) owners.emplace(inode, m.name);
  for (unsigned long inode : SocketsOf(watcher->pid())) owners.emplace(inode, "the watching node");
  std::vector<uint16_t> ports, read = {common::BroadcastPort, 9030, 9034, kWatcherPort};
  for (const Node& n : kNodes) read.push_back(n.port);
  for (const UdpSocket& s : bound) {
    if (std::find(ports.begin(), ports.end(), s.port) == ports.end()) ports.push_back(s.port);
    std::printf("udp port %5u: %s\n", s.port, owners.count(s.inode) ? owners[s.inode].c_str() : "?");
  }
  for (uint16_t port : read) EXPECT_NE(std::find(ports.begin(), ports.end(), port), ports.end()) << port;

  ASSERT_EQ(sim.Ask("clearwrites"), "ok");  // from here on, every write into the simulator is kept
  const std::string hubBefore = cast->HubLog();
  const auto sizes = LogSizes();
  const int startHeading = static_cast<int>(std::lround(sim.Get<uint16_t>(kMcpHeading) * 360.0 / 65536)) % 360;
  const Forgery forgery{(startHeading + 120) % 360, (startHeading + 240) % 360};
  const auto junk = Junk();
  const auto forged = Forged(forgery);
  size_t sent = 0;
  for (uint16_t port : ports) {
    bool reading = std::find(read.begin(), read.end(), port) != read.end();
    const auto deliver = [&](const char* from, const Bytes& b) {
      if (!Deliver(from, port, b, reading)) {
        ADD_FAILURE() << "port " << port << " is read no more";
        reading = false;
      }
      ++sent;
    };
    for (const Bytes& b : forged) deliver(kStranger, b);
    for (const Bytes& b : junk) deliver(kStranger, b), deliver(kHubHost, b);
  }
  const auto barrageEnd = Clock::now();
  std::printf("barrage: %zu datagrams to %zu ports\n", sent, ports.size());
  // All of it read: none dropped by the kernel at a port a program reads.
  const auto after = UdpSockets();
  for (uint16_t port : read) EXPECT_EQ(DropsAt(after, port), DropsAt(bound, port)) << "datagrams lost at " << port;

  Phase("barrage sent");
  // Each program's log tells of the stranger's messages, dropped.
  const auto toldOfDrops = [&](const Member& m) {
    return !m.hubName || (LogHas(m.log, "from 127.0.0.2") && LogHas(m.log, "dropped"));
  };
  WaitUntil([&] { return std::all_of(members.begin(), members.end(), toldOfDrops); }, kSign);
  for (const Member& m : members) EXPECT_TRUE(toldOfDrops(m)) << m.name << "\n" << testkit::ReadFile(m.log);
  EXPECT_TRUE(WaitUntil([&] { return HubHas("from 127.0.0.2, not its registered address; dropped"); }, kSign));
  EXPECT_TRUE(HubHas("Register request for PFD Left from 127.0.0.2 refused: the node is live at 127.0.0.1"))
      << cast->HubLog();

  Phase("the drops logged");
  // A real change still reaches the simulator, after all of that; none of the forged ones did.
  const auto heading = HeadingReachesTheSimulator(sim, startHeading + 60,
                                                  {forgery.forgedHeadingToHub, forgery.forgedHeadingToInterface});
  ASSERT_TRUE(heading) << cast->OrvaneLog();
  std::vector<std::string> forgedWrites;
  for (const std::string& w : sim.Writes()) {
    if (w == HeadingWrite(forgery.forgedHeadingToHub) || w == HeadingWrite(forgery.forgedHeadingToInterface) ||
        w.rfind("0x0be8 ", 0) == 0)
      forgedWrites.push_back(w);
  }
  EXPECT_TRUE(forgedWrites.empty()) << forgedWrites.size() << " forged writes, the first "
                                    << (forgedWrites.empty() ? "" : forgedWrites.front());

  EXPECT_EQ(sim.Get<int32_t>(kGearLever), 0) << "the gear lever moved";
  EXPECT_EQ(sim.Get<uint16_t>(kMcpHeading), EncodedHeading(*heading)) << "the MCP heading is not the real one";

  Phase("a real heading written, no forged one");
  // Live values: the simulator climbs through 9000 ft while it turns, its gear going down,
  // a little faster than real time. Every display's picture changes, the control unit's
  // position moves, the panels show the new heading, the sound program calls the altitude
  // and the module inside the simulator calls the gear.
  std::map<const Node*, std::string> before;
  for (const Node& n : kNodes) {
    if (n.live != Live::Frames) continue;
    const auto frame = Dump(n, "before.png");
    ASSERT_TRUE(frame) << n.folder;
    before[&n] = *frame;
  }
  const Node& unit = kNodes[kUnit];
  const cdu::KeyLayout keys = cdu::BuildKeyLayout(kUnitWidth, kUnitHeight);
  for (const char* key : {"INIT", "L2"})  // the INIT/REF index, then its position page
    ASSERT_TRUE(Control(Fifo(unit), cdu::ControlLineForKey(keys, key).value_or("")));
  const auto position = Page(unit, "page-before.txt");
  ASSERT_TRUE(position && position->find("POS INIT") != std::string::npos) << position.value_or("no page");
  const double feet = sim.Get<int32_t>(kAltitude);
  ASSERT_EQ(sim.Ask("seti " + std::to_string(kMcpAltitude) + " 4 " +
                    std::to_string(std::lround((std::max(feet, 8000.0) + 2000) / kFeetPerUnit))),
            "ok");
  ASSERT_EQ(sim.Ask("seti " + std::to_string(kGearLever) + " 4 16383"), "ok");
  ASSERT_EQ(sim.Ask("timefactor 4"), "ok");
  for (const auto& [n, first] : before) {
    std::optional<std::string> frame;
    int i = 0;
    WaitUntil(
        [&, n = n] {
          frame = Dump(*n, "after" + std::to_string(i++) + ".png");
          return !frame || *frame != first;
        },
        kSign);
    EXPECT_TRUE(frame && *frame != first) << n->folder << (frame ? " draws the same picture" : " draws no more");
  }
  std::optional<std::string> page;
  int pages = 0;
  WaitUntil(
      [&] {
        page = Page(unit, "page" + std::to_string(pages++) + ".txt");
        return !page || *page != *position;
      },
      kSign);
  EXPECT_TRUE(page && *page != *position) << "the position stands still: " << *position;
  const Node& panels = kNodes[kPanels];
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int shown = PanelHeading(testkit::AskUnixSocket(Folder(panels) + "/panels.sock", "show mcp 0"));
        return shown >= 0 && std::abs((shown - *heading + 540) % 360 - 180) <= 1;  // whole degrees, cut
      },
      kSign))
      << testkit::AskUnixSocket(Folder(panels) + "/panels.sock", "show mcp 0");
  EXPECT_TRUE(WaitUntil([&] { return LogHas(Folder(kNodes[kSound]) + "/played.txt", "ninethousand.wav"); }, kStart))
      << testkit::ReadFile(LogOf(kNodes[kSound]));
  EXPECT_TRUE(WaitUntil([&] { return LogHas(dir / "sim/QelLocal.log", "CheckCallouts() - Gear Down\n"); }, kSign))
      << testkit::ReadFile(dir / "sim/QelLocal.log");

  Phase("live values seen");
  // A node whose link died in the barrage is silent: the hub says so within its watchdog's
  // time, which is watched out here (it ends early only when the hub does say so).
  const auto watched = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - barrageEnd);
  if (watched < kWatchdog) WaitUntil([&] { return Losses() > Count(hubBefore, kLost); }, kWatchdog - watched);
  ExpectAllStillThere(hubBefore, sizes, kLogBound);
}

// Ten seconds of junk and forgeries at the hub's port from a stranger, as fast as a busy LAN
// brings them: a key pressed on the captain's flight display in the middle of it still
// reaches the simulator, every program stays the hub's client, and the hub's log stays far
// below its cap.
TEST_F(HostileLanE2E, UnderAFloodAtTheHubAKeyOnTheFlightDisplayStillReachesTheSimulator) {
  testkit::SimControl sim;
  const Node& captain = kNodes[kPfdLeft];
  // The captain's display draws; the key steps from the MCP altitude the hub relays to it.
  ASSERT_TRUE(Dump(captain, "first.png")) << testkit::ReadFile(LogOf(captain));
  const double selected = sim.Get<int32_t>(kMcpAltitude) * kFeetPerUnit;
  ASSERT_EQ(sim.Ask("clearwrites"), "ok");
  const std::string hubBefore = cast->HubLog();
  const auto sizes = LogSizes();

  std::atomic<bool> stop{false}, seen{false};
  std::atomic<long> sent{0};
  std::string floodError;
  std::thread flood([&] {
    try {
      std::mt19937 random(11);
      const Bytes forged[] = {
          As(common::NodePfdLeft, testkit::UpdateBuilder{}.Int(common::VarMcpAltitudeSet, 33000).Build()),
          Message(common::MsgClassControl, common::MsgTypeKeepAlive, "127.0.0.2 9023 1 0\n", common::NodePfdLeft),
          Bytes(6000, 1),
      };
      // Ten seconds at least, and on until the key's write has been looked for: on a slow
      // machine the write still has to make its way through the flood.
      const auto start = Clock::now();
      while (Clock::now() - start < 10s || (!seen && Clock::now() - start < 10s + kSign)) {
        for (int i = 0; i < 50; ++i) {
          Bytes junk(random() % 200);
          for (auto& b : junk) b = static_cast<uint8_t>(random());
          testkit::SendFrom(kStranger, common::BroadcastPort, i % 2 ? junk : forged[size_t(i / 2) % std::size(forged)]);
          ++sent;
        }
        std::this_thread::sleep_for(10ms);  // paced: about 5000 datagrams a second
      }
    } catch (const std::exception& e) {
      floodError = e.what();
    }
    stop = true;
  });
  // Well into the flood, Up on the captain's display: the MCP altitude 100 ft higher, which
  // the simulator receives while the flood goes on.
  WaitUntil([&] { return sent > 5000 || stop; }, 5s);
  const bool pressed = Control(Fifo(captain), "press " + std::to_string(kKeyUp));
  const auto written = [&] {
    for (const std::string& w : sim.Writes())
      if (w.rfind("0x07d4 4 ", 0) == 0) return true;
    return false;
  };
  const bool reached = WaitUntil(written, kSign);
  const bool duringTheFlood = !stop;
  seen = true;
  flood.join();
  Phase("flood over");
  EXPECT_EQ(floodError, "");
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(reached) << cast->OrvaneLog();
  EXPECT_TRUE(duringTheFlood) << "the key's write arrived only after the flood";
  EXPECT_NEAR(sim.Get<int32_t>(kMcpAltitude) * kFeetPerUnit, selected + 100, 1);
  std::vector<std::string> wrong;  // MCP altitude writes other than the key's
  for (const std::string& w : sim.Writes()) {
    if (w.rfind("0x07d4 4 ", 0) != 0) continue;
    const uint32_t raw = static_cast<uint32_t>(std::stoul(w.substr(9), nullptr, 16));
    const int32_t value = static_cast<int32_t>(__builtin_bswap32(raw));  // the hex is the bytes in order
    if (std::fabs(value * kFeetPerUnit - (selected + 100)) > 1) wrong.push_back(w);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " forged MCP altitudes written, the first "
                             << (wrong.empty() ? "" : wrong.front());

  std::printf("flood: %ld datagrams\n", sent.load());
  const std::uintmax_t hubLog = SizeOf(cast->HubLogPath());
  EXPECT_LT(hubLog, kLogCap);
  // The watchdog's time after the flood: a node whose messages the flood crowded out has
  // been marked disconnected by then.
  WaitUntil([&] { return Losses() > Count(hubBefore, kLost); }, kWatchdog);
  ExpectAllStillThere(hubBefore, sizes, kFloodLogBound);
}

}  // namespace
