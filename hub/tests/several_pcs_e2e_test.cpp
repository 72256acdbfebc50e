// The suite as users run it, on several PCs of one LAN: three network namespaces on one
// bridge (testkit/lan.h), each program with its own PC's address and mask in its parameter
// file, as a user's files give them, and no hub address anywhere: every node finds the hub
// by broadcast across the bridge. PC1 runs the simulator stand-in, the hub and the
// simulator interface; PC2 both flight displays and both navigation displays; PC3 the
// control display unit, the engine display and the clock. Displays run headless and are
// read from their frame dumps; the unit is typed on through its key driver.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cdu/tests/routepad_testing.h"
#include "common/catalogue.h"
#include "engine/tests/test_pack.h"
#include "navigation/tests/nd_in_flight.h"
#include "testkit/dumps.h"
#include "testkit/lan.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::Lan;
using testkit::Process;
using testkit::WaitUntil;
namespace fs = std::filesystem;
namespace gfx = platform::gfx;

namespace {

// Generous: ten sanitised programs start together while other suites build on the cores.
constexpr auto kStart = 120s;
constexpr auto kSign = 60s;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
constexpr const char* kTimeFactor = "8";

constexpr uint32_t kBank = 0x057C, kEngineCount = 0x0AEC, kMcpHeading = 0x07CC;
constexpr int kSize = 600;

enum class Kind { Pfd, Nd, Unit, Engine, Clock };

// A program of the suite on one of the PCs.
struct Program {
  const char* path;
  const char* folder;
  int pc;
  const char* parmFile;
  const char* logFile;
  const char* hubName;      // as the hub's log names it
  const char* detailsName;  // its row in the hub's details; the clock has none
  uint16_t port;
  Kind kind;
};

const Program kPrograms[] = {
    {ATTISCOPE_PATH, "pfdl", 2, "Attiscope.cfg", "Attiscope.log", "PFD Left", "Captain's PFD", 9023, Kind::Pfd},
    {ATTISCOPEFO_PATH, "pfdr", 2, "AttiscopeFo.cfg", "AttiscopeFo.log", "PFD Right", "First Officer's PFD", 9022,
     Kind::Pfd},
    {MAPSCOPE_PATH, "Mapscope", 2, "Mapscope.cfg", "Mapscope.log", "Nav Left", "Captain's Nav", 9021, Kind::Nd},
    {MAPSCOPEFO_PATH, "MapscopeFo", 2, "MapscopeFo.cfg", "MapscopeFo.log", "Nav Right", "First Officer's nav", 9020,
     Kind::Nd},
    {ROUTEPAD_PATH, "cdu", 3, "QelRoutepad.cfg", "VirORE.log", "CDU Left", "CDU", 9035, Kind::Unit},
    {GAUGEWALL_PATH, "eng", 3, "Gaugewall.cfg", "Gaugewall.log", "EICAS 1", "EICAS", 9025, Kind::Engine},
    {TIMEPIECE_PATH, "clk", 3, "Timepiece.cfg", "VizUrizo.log", "Tester", nullptr, 9039, Kind::Clock},
};
constexpr size_t kPfdLeft = 0, kNdLeft = 2, kUnit = 4, kEngine = 5;

// What a user's parameter file for a program on `pc` says about the network.
std::string NetworkKeys(int pc) { return "ip " + Lan::Address(pc) + "\nmask " + Lan::kMask + "\n"; }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

gfx::Rgba8 At(const gfx::Image& image, int x, int row) {
  const uint8_t* p = &image.rgba[(size_t(row) * size_t(image.width) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}
bool IsSky(gfx::Rgba8 p) { return p.b > p.r + 40 && p.b > p.g; }
bool IsGround(gfx::Rgba8 p) { return p.r > p.b + 40 && p.g + 30 < p.r; }

// The row that best splits sky above from ground below in column x of a flight display.
std::optional<int> BoundaryRow(const gfx::Image& image, int x, int top, int bottom) {
  int sky = 0;
  for (int row = top; row <= bottom; ++row) sky += IsSky(At(image, x, row));
  int best = -1, bestCost = bottom - top + 1, groundAbove = 0, skyBelow = sky;
  for (int row = top; row <= bottom; ++row) {
    if (groundAbove + skyBelow < bestCost) bestCost = groundAbove + skyBelow, best = row;
    groundAbove += IsGround(At(image, x, row));
    skyBelow -= IsSky(At(image, x, row));
  }
  if (best < 0 || bestCost > (bottom - top) / 4) return std::nullopt;
  return best;
}
// How much higher the horizon stands at the right than at the left, in pixels.
std::optional<int> RightSideUp(const gfx::Image& frame) {
  const auto l = BoundaryRow(frame, int(0.315 * kSize), 160, 430), r = BoundaryRow(frame, int(0.615 * kSize), 160, 430);
  if (!l || !r) return std::nullopt;
  return *l - *r;
}

// Pixels of exactly `colour` between fractions x0..x1 of the width and y0..y1 of the height
// from the bottom.
int CountColour(const gfx::Image& image, gfx::Rgba8 colour, double x0, double x1, double y0, double y1) {
  int n = 0;
  for (int row = int(image.height * (1 - y1)); row < int(image.height * (1 - y0)); ++row)
    for (int x = int(image.width * x0); x < int(image.width * x1); ++x) {
      const gfx::Rgba8 p = At(image, x, row);
      n += p.r == colour.r && p.g == colour.g && p.b == colour.b;
    }
  return n;
}
// The engine page for four engines: dials of engines 3 and 4 right of the two-engine page's.
bool FourEngineDials(const gfx::Image& frame) {
  return CountColour(frame, engine::testpack::kFace, 0.52, 0.9, 0.72, 0.88) > 200;
}

// One line of the hub's details table, as it logs it when it stops without windows.
struct DetailsRow {
  std::string ip;
  int port = 0, received = 0, missed = 0;
};
std::optional<DetailsRow> Details(const std::string& hubLog, const std::string& name) {
  const std::string head = "Details: " + name + "  IP: ";
  const size_t at = hubLog.rfind(head);
  if (at == std::string::npos) return std::nullopt;
  char ip[64] = {};
  DetailsRow row;
  if (std::sscanf(hubLog.c_str() + at + head.size(), "%63s  Port: %d  Received: %d  Missed: %d", ip, &row.port,
                  &row.received, &row.missed) != 4)
    return std::nullopt;
  row.ip = ip;
  return row;
}

// Frames arriving at one interface of the namespace it is opened in, UDP datagrams to one
// port handed to `seen` with the kernel's time of arrival, from a thread of its own: two
// sniffers' times compare whichever thread got to run first.
using Wall = std::chrono::system_clock;
class Sniffer {
 public:
  using Seen = std::function<void(Wall::time_point, const uint8_t* payload, size_t size)>;
  Sniffer(const std::string& interface, uint16_t port, Seen seen) : port_(port), seen_(std::move(seen)) {
    fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    int one = 1;
    setsockopt(fd_, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = int(if_nametoindex(interface.c_str()));
    ok_ = fd_ >= 0 && at.sll_ifindex != 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (ok_) thread_ = std::thread([this] { Watch(); });
  }
  ~Sniffer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }

 private:
  void Watch() {
    std::vector<uint8_t> frame(65536);
    alignas(cmsghdr) char control[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      iovec io{frame.data(), frame.size()};
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(fd_, &m, 0);
      Wall::time_point when = Wall::now();
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec ts;
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        when = Wall::time_point(std::chrono::duration_cast<Wall::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                           std::chrono::nanoseconds(ts.tv_nsec)));
      }
      if (n < 14 + 20 + 8 || frame[12] != 0x08 || frame[13] != 0x00 || frame[14 + 9] != 17) continue;
      const size_t udp = 14 + size_t(frame[14] & 0x0F) * 4;
      if (size_t(n) < udp + 8 || (frame[udp + 2] << 8 | frame[udp + 3]) != port_) continue;
      seen_(when, frame.data() + udp + 8, size_t(n) - udp - 8);
    }
  }
  int fd_ = -1;
  bool ok_ = false;
  uint16_t port_;
  Seen seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int32_t Int32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The value of a real variable in an Update, if it carries one.
std::optional<double> RealIn(const uint8_t* message, size_t size, int index) {
  if (size < 36 || Int32At(message) != 1 || Int32At(message + 4) != 3) return std::nullopt;
  for (size_t at = 36; at + 12 <= size; ++at) {
    if (Int32At(message + at) != index) continue;
    double v;
    std::memcpy(&v, message + at + 4, sizeof v);
    if (std::isfinite(v)) return v;
  }
  return std::nullopt;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

std::string ActiveLine(int leg, const std::string& ident) {
  return "ActivateFlightPoint() - Leg " + std::to_string(leg) + " " + ident + " active";
}

class SeveralPcs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    lan = std::make_unique<Lan>(3);
    if (!lan->ok() && geteuid() != 0) GTEST_SKIP() << "no LAN of namespaces without root: " << lan->error();
    ASSERT_TRUE(lan->ok()) << lan->error();
    ASSERT_EQ(if_nametoindex("lan0"), 0u) << "the bridge was made in the test's own namespace";
    setenv("QEL_HEADLESS", "1", 1);
  }
  void TearDown() override {
    unsetenv("QEL_HEADLESS");
    crew.reset();
    for (auto& p : running) p.reset();
    orvane.reset();
    if (hub) hub->Signal(SIGTERM);
    hub.reset();
    sim.reset();
    lan.reset();  // the cables go before the namespaces
  }

  // PC1: the stand-in on its own loopback, the hub and the interface on the LAN.
  void StartFirstPc(const std::vector<std::string>& hubArgs = {}) {
    for (const char* d : {"sim", "hub", "orv"}) testkit::MakeDirectory(dir / d);
    testkit::WriteFile(dir / "hub/QelCom.cfg", "ipaddress " + Lan::Address(1) + "\n");
    testkit::WriteFile(dir / "orv/Orvane.cfg",
                       "ipaddress " + Lan::Address(1) + "\nipmask " + std::string(Lan::kMask) + "\n");
    lan->In(1, [&] {
      sim = std::make_unique<Process>(
          SIMHOST_PATH, std::vector<std::string>{"--rate", "20", "--scenario", DEMO_DIR "/charts-departure.txt"},
          dir / "sim");
      ASSERT_TRUE(sim->WaitForLine("simhost: serving", kSign));
      std::vector<std::string> args{"-nochk"};
      args.insert(args.end(), hubArgs.begin(), hubArgs.end());
      hub = std::make_unique<Process>(HUBKEEPER_PATH, args, dir / "hub");
      ASSERT_TRUE(WaitUntil([&] { return HubHas("Port Number"); }, kSign)) << HubLog();
      orvane = std::make_unique<Process>(ORVANE_PATH, std::vector<std::string>{}, dir / "orv");
      control = std::make_unique<testkit::SimControl>(9190);  // simhost's, on PC1's loopback
    });
  }

  // A program in its folder on its PC: its parameter file, the data it reads, its control
  // channel; the environment as the demo gives it.
  void Start(size_t index) {
    const Program& p = kPrograms[index];
    const std::string where = Folder(p);
    const std::string window = "winx 0\nwiny 0\nwidth 600\nheight 600\n";
    if (p.kind == Kind::Unit) {
      cdu::testing::PrepareRun(where, "");
      testkit::WriteFile(where + "/" + p.parmFile, NetworkKeys(p.pc) + "height 400\n");
      lan->In(p.pc, [&] {
        auto unit = cdu::testing::StartDrivenUnit(where, 275, 400);
        ASSERT_TRUE(unit.ready) << unit.keys.Log();
        running[index] = std::move(unit.process);
        keys = std::make_unique<cdu::testing::UnitDriver>(std::move(unit.keys));
      });
      return;
    }
    testkit::MakeDirectory(where);
    testkit::WriteFile(where + "/" + p.parmFile, NetworkKeys(p.pc) + window);
    if (p.kind == Kind::Nd) {
      ASSERT_TRUE(tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase()));
    }
    if (p.kind == Kind::Engine) {
      ASSERT_TRUE(engine::testpack::WritePack(where + "/gaugewall.dat"));
    }
    setenv("QEL_CONTROL", (where + "/control").c_str(), 1);
    lan->In(p.pc, [&] { running[index] = std::make_unique<Process>(p.path, std::vector<std::string>{"-rx"}, where); });
    unsetenv("QEL_CONTROL");
  }
  void StartAll(const std::vector<std::string>& hubArgs = {}) {
    StartFirstPc(hubArgs);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < std::size(kPrograms); ++i) {
      Start(i);
      if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(WaitUntil([&] { return HubHas("New Client: FSX\n"); }, kStart)) << HubLog();
    // Registered at the hub, and the hub's answer taken.
    for (const Program& p : kPrograms)
      ASSERT_TRUE(WaitUntil(
          [&] {
            return HubHas(std::string("New Client: ") + p.hubName + "\n") &&
                   Log(p).find(kConnected) != std::string::npos;
          },
          kStart))
          << p.hubName << "\n"
          << HubLog() << "\n"
          << Log(p);
  }

  std::string Folder(const Program& p) const { return dir / p.folder; }
  std::string Log(const Program& p) const { return testkit::ReadFile(Folder(p) + "/" + p.logFile); }
  std::string HubLog() const { return testkit::ReadFile(dir / "hub/QelMgr.log"); }
  bool HubHas(const std::string& text) const { return HubLog().find(text) != std::string::npos; }
  bool Running(size_t index) const { return running[index] && !running[index]->Wait(0ms).has_value(); }

  // A line down the display's control FIFO; false when no display reads it (it ended) or
  // the line does not go in whole. Never waits: a display that died must not hang the test.
  bool Control(const Program& p, const std::string& line) {
    const int fd = open((Folder(p) + "/control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string whole = line + "\n";
    const bool sent = write(fd, whole.data(), whole.size()) == ssize_t(whole.size());
    close(fd);
    return sent;
  }
  // The display's next frame, once its log says the picture is whole, if that is before
  // `deadline`; each under a name of its own, removed once read.
  std::optional<gfx::Image> Dump(size_t index, const std::string& stem, Clock::time_point deadline) {
    const Program& p = kPrograms[index];
    const std::string path = Folder(p) + "/" + stem + "-" + std::to_string(++dumps) + ".png";
    if (Clock::now() >= deadline || !Control(p, "dump " + path)) return std::nullopt;
    if (!WaitUntil([&] { return !Running(index) || testkit::DumpWritten(Log(p), path); }, Left(deadline)) ||
        !Running(index))
      return std::nullopt;
    std::optional<gfx::Image> image = gfx::ReadPng(path);
    fs::remove(path);
    return image;
  }
  std::optional<gfx::Image> Dump(size_t index, const std::string& stem) {
    return Dump(index, stem, Clock::now() + kSign);
  }
  // Frames until one shows what `shows` looks for, or `limit` has passed: no later.
  bool FrameShows(size_t index, const std::string& stem, const std::function<bool(const gfx::Image&)>& shows,
                  Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    return WaitUntil(
        [&] {
          const auto frame = Dump(index, stem, deadline);
          return frame && shows(*frame);
        },
        Left(deadline));
  }
  static std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }
  std::string Ask(const std::string& line) { return control->Ask(line); }

  // The plan of the unit's own tests, typed on its face: origin and destination on RTE,
  // the three points between on LEGS, then ACTIVATE and EXEC.
  void TypeThePlan() {
    const auto& plan = ndtest::kPlan;
    keys->Press("RTE");
    keys->Type(plan[0].ident);
    keys->Press("L1");
    keys->Type(plan[4].ident);
    keys->Press("L7");
    keys->Press("LEGS");
    for (size_t i = 1; i <= 3; ++i) {
      keys->Type(plan[i].ident);
      keys->Press("L" + std::to_string(i + 1));
    }
    keys->Press("RTE");
    keys->Press("L11");  // ACTIVATE
    keys->Press("EXEC");
  }
  // The captain's navigation display on PC2 draws the plan on its plan page: every leg in
  // magenta, the three points between the airports named.
  bool PlanDrawnOnTheSecondPc(std::chrono::seconds limit) {
    const auto& plan = ndtest::kPlan;
    std::array<std::pair<double, double>, ndtest::kPlan.size()> at{};
    for (size_t i = 0; i < plan.size(); ++i) at[i] = ndtest::PlanSpot(plan[1], plan[i]);
    if (!Control(kPrograms[kNdLeft], "press 56")) return false;  // the plan page
    return FrameShows(
        kNdLeft, "plan",
        [&](const gfx::Image& frame) {
          for (size_t k = 0; k + 1 < plan.size(); ++k)
            if (!ndtest::LegDrawn(frame, at[k], at[k + 1], ndtest::IsMagenta)) return false;
          for (size_t k = 1; k <= 3; ++k)
            if (ndtest::LabelInk(frame, at[k]) < ndtest::kLabelInk) return false;
          return true;
        },
        limit);
  }

  testkit::ScratchDir dir;
  std::unique_ptr<Lan> lan;
  std::unique_ptr<Process> sim, hub, orvane, crew;
  std::unique_ptr<testkit::SimControl> control;
  std::array<std::unique_ptr<Process>, std::size(kPrograms)> running;
  std::unique_ptr<cdu::testing::UnitDriver> keys;
  int dumps = 0;
};

// Every program registers with the hub across the bridge by broadcast, and the hub's
// details show each at its own PC's address. A value changed in the stand-in then shows on
// a display of PC2 (the horizon tilts with the bank) and of PC3 (the engine page for four).
TEST_F(SeveralPcs, EveryProgramRegistersByBroadcastAndTheRelayReachesEveryPc) {
  StartAll();
  if (HasFatalFailure()) return;
  const std::string log = HubLog();
  EXPECT_EQ(log.find(" refused"), std::string::npos) << log;
  for (const Program& p : kPrograms) {
    const std::string line = "Register request from " + std::string(p.hubName) + ". Ver ";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << p.hubName;
    EXPECT_NE(log.find("   IP: " + Lan::Address(p.pc) + "  Port: " + std::to_string(p.port) + "\n", at),
              std::string::npos)
        << p.hubName << "\n"
        << log;
    EXPECT_NE(Log(p).find("Hubkeeper   IP: " + Lan::Address(1)), std::string::npos) << Log(p);
  }
  EXPECT_NE(log.find("   IP: " + Lan::Address(1) + "  Port: 9030\n"), std::string::npos) << "the interface\n" << log;

  ASSERT_EQ(Ask("hold on"), "ok");                              // the model leaves the offsets to the test
  const long bank = std::lround(-20.0 * 4294967296.0 / 360.0);  // 20 degrees right wing down
  ASSERT_EQ(Ask("seti " + std::to_string(kBank) + " 4 " + std::to_string(bank)), "ok");
  ASSERT_EQ(Ask("seti " + std::to_string(kEngineCount) + " 2 4"), "ok");
  EXPECT_TRUE(FrameShows(
      kPfdLeft, "bank", [](const gfx::Image& f) { return RightSideUp(f).value_or(0) > 40; }, kSign))
      << "the horizon on PC2 does not tilt\n"
      << Log(kPrograms[kPfdLeft]);
  EXPECT_TRUE(FrameShows(kEngine, "four", FourEngineDials, kSign)) << "PC3's engine display has no page for four\n"
                                                                   << Log(kPrograms[kEngine]);

  // Stopped, the hub lists each client at its PC's address in its details.
  hub->Signal(SIGTERM);
  ASSERT_EQ(hub->Wait(kSign), 0);
  const std::string last = HubLog();
  for (size_t at = last.find("Details: "); at != std::string::npos; at = last.find("Details: ", at + 1))
    std::printf("%s", last.substr(at, last.find('\n', at) + 1 - at).c_str());
  for (const Program& p : kPrograms) {
    if (!p.detailsName) continue;
    const auto row = Details(last, p.detailsName);
    ASSERT_TRUE(row) << p.detailsName << "\n" << last;
    EXPECT_EQ(row->ip, Lan::Address(p.pc)) << p.detailsName;
    EXPECT_EQ(row->port, p.port) << p.detailsName;
  }
  EXPECT_EQ(Details(last, "Simulator").value_or(DetailsRow{}).ip, Lan::Address(1)) << last;
}

// PC3's cable out of the bridge for 20 s and back: its programs find the hub again and
// receive within 10 s, without a restart, and show what changed meanwhile; PC1 and PC2
// never lose the hub, and a change made while PC3 is out shows on PC2 before it is back.
TEST_F(SeveralPcs, APcUnpluggedAndPluggedBackReceivesAgainWithoutARestart) {
  StartAll();
  if (HasFatalFailure()) return;
  std::map<size_t, size_t> connections;
  for (size_t i = 0; i < std::size(kPrograms); ++i) connections[i] = Count(Log(kPrograms[i]), kConnected);
  // Wings level on PC2 to start from.
  ASSERT_EQ(Ask("hold on"), "ok");  // the model leaves the offsets to the test
  ASSERT_EQ(Ask("seti " + std::to_string(kBank) + " 4 0"), "ok");
  ASSERT_TRUE(FrameShows(
      kPfdLeft, "level", [](const gfx::Image& f) { return std::abs(RightSideUp(f).value_or(99)) < 10; }, kSign))
      << Log(kPrograms[kPfdLeft]);

  ASSERT_TRUE(lan->Unplug(3));
  const auto unplugged = Clock::now();
  // PC2 goes on receiving: the bank changed now is drawn there while PC3 is still out.
  const long bank = std::lround(-20.0 * 4294967296.0 / 360.0);  // 20 degrees right wing down
  ASSERT_EQ(Ask("seti " + std::to_string(kBank) + " 4 " + std::to_string(bank)), "ok");
  const auto tilted = [](const gfx::Image& f) { return RightSideUp(f).value_or(0) > 40; };
  EXPECT_TRUE(FrameShows(kPfdLeft, "unplugged", tilted, unplugged + 20s - Clock::now()))
      << "PC2's horizon did not tilt while PC3 was out\n"
      << Log(kPrograms[kPfdLeft]);
  if (const auto frame = Dump(kPfdLeft, "unplugged", unplugged + 20s)) {
    EXPECT_TRUE(tilted(*frame)) << "PC2's horizon levelled again while PC3 was out";
    std::printf("PC2's horizon %d pixels higher right than left %.1f s into the unplug\n",
                RightSideUp(*frame).value_or(0), std::chrono::duration<double>(Clock::now() - unplugged).count());
  }
  for (size_t i = kUnit; i < std::size(kPrograms); ++i)
    ASSERT_TRUE(
        WaitUntil([&] { return HubHas(std::string("Component ") + kPrograms[i].hubName + " is disconnected"); }, 30s))
        << kPrograms[i].hubName << "\n"
        << HubLog();
  ASSERT_EQ(Ask("seti " + std::to_string(kEngineCount) + " 2 4"), "ok");  // what PC3 has not seen yet
  std::this_thread::sleep_until(unplugged + 20s);                         // the cable stays out for 20 s
  ASSERT_TRUE(lan->Plug(3));
  const auto plugged = Clock::now();

  for (size_t i = kUnit; i < std::size(kPrograms); ++i) {
    const Program& p = kPrograms[i];
    EXPECT_TRUE(WaitUntil([&] { return Count(Log(p), kConnected) > connections[i]; }, kSign)) << Log(p);
    const double after = std::chrono::duration<double>(Clock::now() - plugged).count();
    std::printf("%-10s connected again %.1f s after the cable came back\n", p.hubName, after);
    EXPECT_LT(after, 10.0) << p.hubName;
    EXPECT_NE(Log(p).find("Monitor() - Disconnected"), std::string::npos) << p.hubName << " never noticed";
  }
  // Receiving again within the 10 s: what changed while it was out is drawn on PC3 by then.
  EXPECT_TRUE(FrameShows(kEngine, "back", FourEngineDials, plugged + 10s - Clock::now()))
      << "PC3's engine display does not show the change within 10 s of the cable coming back\n"
      << Log(kPrograms[kEngine]);
  std::printf("PC3's engine page for four %.1f s after the cable came back\n",
              std::chrono::duration<double>(Clock::now() - plugged).count());

  // No program ended or restarted; none on PC1 or PC2 lost the hub.
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    EXPECT_TRUE(Running(i)) << kPrograms[i].hubName;  // a restart would have ended it
    if (kPrograms[i].pc == 3) continue;
    EXPECT_EQ(Log(kPrograms[i]).find("Monitor() - Disconnected"), std::string::npos) << kPrograms[i].hubName;
    EXPECT_FALSE(HubHas(std::string("Component ") + kPrograms[i].hubName + " is disconnected"));
  }
  EXPECT_FALSE(HubHas("Sim Interface is disconnected"));
  EXPECT_FALSE(orvane->Wait(0ms).has_value());
}

// A plan typed on the unit on PC3 goes to the hub on PC1, which forwards it to PC2's
// navigation display, where it is drawn with its points named, and flies it: with the
// stand-in at a time factor and the crew's switches on (a node in the plug-in module's
// place on PC1), the active leg advances past the first waypoint.
TEST_F(SeveralPcs, APlanTypedOnTheUnitIsForwardedDrawnOnAnotherPcAndFlown) {
  StartAll({"-timefactor", kTimeFactor});
  if (HasFatalFailure()) return;
  testkit::MakeDirectory(dir / "crew");
  lan->In(1, [&] {
    crew = std::make_unique<Process>(TESTNODE_PATH, std::vector<std::string>{"23", "9034", Lan::Address(1), Lan::kMask},
                                     dir / "crew");
  });
  ASSERT_TRUE(crew->WaitForLine("ready", kSign));
  ASSERT_TRUE(WaitUntil([&] { return crew->Ask("connected") == "1"; }, kSign));

  TypeThePlan();
  const auto& plan = ndtest::kPlan;
  ASSERT_TRUE(WaitUntil([&] { return HubHas(ActiveLine(1, plan[1].ident)); }, kSign)) << HubLog() << keys->Log();
  EXPECT_TRUE(PlanDrawnOnTheSecondPc(kSign)) << "PC2's navigation display does not draw the plan\n"
                                             << Log(kPrograms[kNdLeft]);

  for (int index : {common::VarAutopilotMasterSet, common::VarFlightDirectorSet, common::VarAutothrottleArmSet,
                    common::VarLnavArmed, common::VarVnavArmed})
    EXPECT_EQ(crew->Ask("set " + std::to_string(index) + " 1"), "ok");
  ASSERT_EQ(Ask(std::string("timefactor ") + kTimeFactor), "ok");
  EXPECT_TRUE(WaitUntil([&] { return HubHas(ActiveLine(2, plan[2].ident)); }, 150s)) << HubLog();
}

// 5 % loss and 50 ms delay on PC2's cable for 60 s: no program ends, PC2's displays keep
// drawing and none loses the hub, the hub's details count the loss on PC2's nodes, and a
// plan typed meanwhile still reaches PC2 whole: its first copy for the captain's navigation
// display is lost on the cable for certain, and the unit's resend covers it.
TEST_F(SeveralPcs, LossAndDelayOnOnePcsCableStopNothingAndThePlanStillArrives) {
  StartAll();
  if (HasFatalFailure()) return;
  Lan::Impairment impairment;
  impairment.delay = 50ms;
  impairment.lossEvery = 19;  // some 5 %; a prime, so that no one kind of a node's messages takes every drop
  impairment.firstPort = kPrograms[kNdLeft].port;
  impairment.firstHead = {1, 0, 0, 0, 10, 0, 0, 0};  // a data message, a leg of the plan
  ASSERT_TRUE(lan->Impair(2, impairment));
  const auto impaired = Clock::now();
  std::printf("loss and delay by %s\n", lan->KernelImpairment() ? "netem" : "the test's forwarder");

  TypeThePlan();
  const auto planLost = [&] {
    for (const Lan::Datagram& d : lan->DroppedTowardsPc())
      if (d.port == impairment.firstPort && std::equal(d.head.begin(), d.head.end(), impairment.firstHead.begin()))
        return true;
    return false;
  };
  // The loss comes first: the plan is drawn on PC2 only once a later copy made up for it.
  ASSERT_TRUE(WaitUntil(planLost, kSign)) << "no plan copy for PC2 was dropped\n" << HubLog() << keys->Log();
  const auto lost = Clock::now();
  EXPECT_TRUE(PlanDrawnOnTheSecondPc(kSign)) << "PC2's navigation display does not draw the plan\n"
                                             << Log(kPrograms[kNdLeft]);
  std::printf("the plan drawn on PC2 %.1f s after its first copy was lost\n",
              std::chrono::duration<double>(Clock::now() - lost).count());
  // Each of PC2's displays draws frame after frame until the minute is up, and no later.
  std::map<size_t, int> frames;
  for (bool drawing = true; drawing && Clock::now() < impaired + 60s;) {
    drawing = false;
    for (size_t i = 0; i < std::size(kPrograms); ++i)
      if (kPrograms[i].pc == 2) {
        if (Dump(i, "impaired", impaired + 60s)) ++frames[i];
        drawing = drawing || Running(i);
      }
  }
  // Copies lost late in the minute were sent again: the plan is still whole on PC2.
  EXPECT_TRUE(PlanDrawnOnTheSecondPc(30s)) << "the plan on PC2 lost a leg\n" << Log(kPrograms[kNdLeft]);
  lan->Clear();
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    const Program& p = kPrograms[i];
    EXPECT_TRUE(Running(i)) << p.hubName << "\n" << Log(p);
    EXPECT_EQ(Log(p).find("ExitCode"), std::string::npos) << p.hubName;
    EXPECT_FALSE(HubHas(std::string("Component ") + p.hubName + " is disconnected")) << p.hubName;
    if (p.pc == 2) {
      EXPECT_GE(frames[i], 2) << p.hubName;
    }
  }
  EXPECT_FALSE(orvane->Wait(0ms).has_value());
  int planCopies = 0;
  for (const Lan::Datagram& d : lan->DroppedTowardsPc())
    planCopies += (d.port == 9020 || d.port == 9021) && Int32At(d.head.data()) == 1 && Int32At(d.head.data() + 4) == 10;
  std::printf("frames dropped: %ld, of them plan copies for PC2's navigation displays: %d\n", lan->Dropped(),
              planCopies);

  hub->Signal(SIGTERM);
  ASSERT_EQ(hub->Wait(kSign), 0);
  const std::string last = HubLog();
  int missed = 0, pc2Nodes = 0, pc2NodesWithLoss = 0;
  for (const Program& p : kPrograms) {
    if (!p.detailsName) continue;
    const auto row = Details(last, p.detailsName);
    ASSERT_TRUE(row) << p.detailsName << "\n" << last;
    std::printf("details: %-20s received %5d missed %3d\n", p.detailsName, row->received, row->missed);
    if (p.pc == 2) {
      missed += row->missed;
      ++pc2Nodes;
      pc2NodesWithLoss += row->missed > 0;
    } else {
      EXPECT_EQ(row->missed, 0) << p.detailsName;
    }
  }
  EXPECT_GT(missed, 0) << "the hub's details show no loss from PC2";
  // Counted by flow, the loss reaches each node's datagrams, not those of one node alone.
  EXPECT_EQ(pc2NodesWithLoss, pc2Nodes) << "the loss did not reach each of PC2's nodes";
}

// How long a change in the simulator takes to reach a display on another PC: from the
// stand-in's offset written to the datagram at PC2's interface, and the hub's own share,
// from the simulator interface's last block at the hub to that datagram; with the cable
// plain and with 50 ms of delay on it. Median and 90th percentile are printed.
TEST_F(SeveralPcs, RelayLatencyToARemotePcWithAndWithoutDelay) {
  StartFirstPc();
  if (HasFatalFailure()) return;
  Start(kPfdLeft);
  ASSERT_TRUE(WaitUntil([&] { return HubHas("New Client: PFD Left\n"); }, kStart)) << HubLog();
  ASSERT_EQ(Ask("hold on"), "ok");

  std::mutex lock;
  std::vector<Wall::time_point> blocks;                       // the interface's Block30s at the hub
  std::vector<std::pair<Wall::time_point, double>> headings;  // MCP headings arriving at PC2
  std::unique_ptr<Sniffer> atHub, atDisplay;
  lan->In(1, [&] {
    atHub = std::make_unique<Sniffer>("lo", 9019, [&](Wall::time_point t, const uint8_t* m, size_t n) {
      if (n >= 36 && Int32At(m) == 1 && Int32At(m + 4) == 20) {
        std::lock_guard g(lock);
        blocks.push_back(t);
      }
    });
  });
  lan->In(2, [&] {
    atDisplay = std::make_unique<Sniffer>("eth0", 9023, [&](Wall::time_point t, const uint8_t* m, size_t n) {
      if (const auto v = RealIn(m, n, common::VarMcpHeading)) {
        std::lock_guard g(lock);
        headings.emplace_back(t, *v);
      }
    });
  });
  ASSERT_TRUE(atHub->ok() && atDisplay->ok());

  int next = 0;
  // The hub's median goes to `median`.
  const auto measure = [&](const char* label, double& median) {
    std::vector<double> whole, hop;
    for (int i = 0; i < 25; ++i) {
      // Written at a phase of the interface's 250 ms poll that differs from sample to sample
      // (written as soon as the last arrived, each would wait one whole round).
      std::this_thread::sleep_for(std::chrono::milliseconds(next * 97 % 250));
      const int heading = 11 + (next++ * 13) % 340;
      const auto encoded = std::lround(heading * 65536.0 / 360.0);
      const auto written = Wall::now();
      ASSERT_EQ(Ask("seti " + std::to_string(kMcpHeading) + " 2 " + std::to_string(encoded)), "ok");
      std::optional<Wall::time_point> arrived, block;
      ASSERT_TRUE(WaitUntil(
          [&] {
            std::lock_guard g(lock);
            for (const auto& [t, v] : headings)
              if (t >= written && std::fabs(v - heading) < 0.05) arrived = t;
            if (!arrived) return false;
            for (const auto& t : blocks)
              if (t <= *arrived) block = t;
            return true;
          },
          20s))
          << label << ": heading " << heading << " never reached PC2";
      whole.push_back(std::chrono::duration<double, std::milli>(*arrived - written).count());
      if (block) hop.push_back(std::chrono::duration<double, std::milli>(*arrived - *block).count());
      std::lock_guard g(lock);
      headings.clear();
    }
    ASSERT_FALSE(hop.empty()) << label << ": no block of the interface seen at the hub";
    std::printf(
        "relay latency to PC2, %s: simulator to PC2 median %.1f ms, p90 %.1f ms; "
        "hub (block in to datagram at PC2) median %.1f ms, p90 %.1f ms\n",
        label, Percentile(whole, 0.5), Percentile(whole, 0.9), Percentile(hop, 0.5), Percentile(hop, 0.9));
    median = Percentile(hop, 0.5);
  };
  double plain = 0, delayed = 0;
  measure("plain cable", plain);
  if (HasFatalFailure()) return;
  Lan::Impairment delay;
  delay.delay = 50ms;
  ASSERT_TRUE(lan->Impair(2, delay));
  measure("50 ms delay", delayed);
  if (HasFatalFailure()) return;
  lan->Clear();
  EXPECT_GT(delayed, plain + 40) << "the delay did not show";
}

}  // namespace
