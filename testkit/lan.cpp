#include "testkit/lan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace testkit {

namespace {

constexpr const char* kBridge = "lan0";

int OpenOwnNamespace() { return open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }

std::string Cable(int pc) { return "pc" + std::to_string(pc); }  // the bridge's end of a PC's cable
std::string WireEnd(int pc) { return "w" + std::to_string(pc); }

// The tools may sit outside a test's PATH.
std::string Tool(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

std::string CommandLine(const std::string& command) {
  return (command.rfind("qdisc", 0) == 0 ? Tool("tc") : Tool("ip")) + " " + command + " 2>/dev/null";
}

// A raw socket on one interface that takes every frame arriving there but not its own.
int FrameSocket(const std::string& interface) {
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
  sockaddr_ll at{};
  at.sll_family = AF_PACKET;
  at.sll_protocol = htons(ETH_P_ALL);
  at.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
  if (at.sll_ifindex == 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Where an IPv4 frame's UDP header starts, or 0. Its checksum is cleared: a datagram sent
// on this machine leaves the sender's stack with the sum still to be finished by the
// interface, and sent on as it came it would be refused; zero means "no sum" in IPv4. Only
// a datagram's first fragment has the header: the others (a navigation display's set is
// larger than one frame) are payload throughout and pass untouched.
size_t UdpClearingSum(std::vector<uint8_t>& frame) {
  if (frame.size() < 14 + 20 + 8 || frame[12] != 0x08 || frame[13] != 0x00) return 0;
  const size_t ip = 14, headerLength = size_t(frame[ip] & 0x0F) * 4;
  const bool firstFragment = (frame[ip + 6] & 0x1F) == 0 && frame[ip + 7] == 0;
  if (frame[ip + 9] != 17 || !firstFragment || frame.size() < ip + headerLength + 8) return 0;
  const size_t udp = ip + headerLength;
  frame[udp + 6] = frame[udp + 7] = 0;
  return udp;
}

// A new network namespace, its handle, and the calling thread back in `home`.
int NewNamespace(int home) {
  if (unshare(CLONE_NEWNET) != 0) return -1;
  const int ns = OpenOwnNamespace();
  setns(home, CLONE_NEWNET);
  return ns;
}

// A UDP datagram's flow (sender's address and port, port it goes to); 0 for all else.
uint64_t Flow(const std::vector<uint8_t>& frame, size_t udp) {
  if (udp == 0) return 0;
  uint64_t flow = 0;
  for (size_t at : {size_t(14 + 12), size_t(14 + 13), size_t(14 + 14), size_t(14 + 15), udp, udp + 1, udp + 2, udp + 3})
    flow = flow << 8 | frame[at];
  return flow;
}

}  // namespace

Lan::Lan(int pcs) {
  home_ = OpenOwnNamespace();
  if (home_ < 0) {
    error_ = "cannot open the caller's namespace";
    return;
  }
  // The bridge in a namespace of the LAN's own: whatever namespace the caller is in, its
  // interfaces are never touched.
  lan_ = NewNamespace(home_);
  for (int pc = 1; lan_ >= 0 && pc <= pcs; ++pc) {
    pcs_.push_back(NewNamespace(home_));
    if (pcs_.back() < 0) break;
  }
  if (lan_ < 0 || int(pcs_.size()) != pcs || std::find(pcs_.begin(), pcs_.end(), -1) != pcs_.end()) {
    error_ = "cannot make a namespace: " + std::string(std::strerror(errno));
    return;
  }
  if (!Run("link add " + std::string(kBridge) + " type bridge") || !Run("link set " + std::string(kBridge) + " up")) {
    error_ = "cannot make the bridge";
    return;
  }
  for (int pc = 1; pc <= pcs; ++pc) {
    const std::string ns = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pcs_[size_t(pc - 1)]);
    const bool cabled = Run("link add " + Cable(pc) + " type veth peer name eth0 netns " + ns) &&
                        Run("link set " + Cable(pc) + " master " + kBridge + " up") && RunIn(pc, "link set lo up") &&
                        RunIn(pc, "addr add " + Address(pc) + "/24 broadcast " + kBroadcast + " dev eth0") &&
                        RunIn(pc, "link set eth0 up");
    if (!cabled) {
      error_ = "cannot cable PC " + std::to_string(pc);
      return;
    }
  }
  ok_ = true;
}

Lan::~Lan() {
  Clear();
  // Taken down here; were the test killed, they would go with the LAN's namespace.
  if (lan_ >= 0) {
    for (size_t pc = 1; pc <= pcs_.size(); ++pc) Run("link del " + Cable(int(pc)));
    Run("link del " + std::string(kBridge));
    close(lan_);
  }
  for (int fd : pcs_)
    if (fd >= 0) close(fd);
  if (home_ >= 0) close(home_);
}

void Lan::Within(int ns, const std::function<void()>& body) const {
  struct Back {  // home again however the body ends
    int home;
    ~Back() { setns(home, CLONE_NEWNET); }
  } back{home_};
  if (setns(ns, CLONE_NEWNET) != 0) return;  // never run in the wrong namespace
  body();
}

void Lan::In(int pc, const std::function<void()>& body) const { Within(pcs_.at(size_t(pc - 1)), body); }

bool Lan::Run(const std::string& command) const {
  const std::string line = CommandLine(command);
  bool ok = false;
  Within(lan_, [&] { ok = std::system(line.c_str()) == 0; });
  return ok;
}

bool Lan::RunIn(int pc, const std::string& command) const {
  const std::string line = CommandLine(command);
  bool ok = false;
  In(pc, [&] { ok = std::system(line.c_str()) == 0; });
  return ok;
}

bool Lan::Unplug(int pc) { return Run("link set " + Cable(pc) + " down"); }
bool Lan::Plug(int pc) { return Run("link set " + Cable(pc) + " up"); }

bool Lan::Impair(int pc, const Impairment& impairment) {
  Clear();
  impaired_ = pc;
  // netem's loss is random: a test counting on a loss, or on where it falls, would pass or
  // fail by chance. Delay alone it does as well as ours.
  if (impairment.lossEvery == 0 && impairment.firstPort == 0) {
    const std::string netem = "root netem delay " + std::to_string(impairment.delay.count()) + "ms";
    netem_ = Run("qdisc add dev " + Cable(pc) + " " + netem);
    if (netem_) {
      if (RunIn(pc, "qdisc add dev eth0 " + netem)) return true;
      Clear();
      return false;
    }
  }
  // The cable goes through a forwarder of ours, from its bridge end to a second cable into
  // the bridge.
  const std::string end = WireEnd(pc);
  if (!Run("link set " + Cable(pc) + " nomaster") || !Run("link add " + end + " type veth peer name " + end + "b") ||
      !Run("link set " + end + "b master " + kBridge + " up") || !Run("link set " + end + " up")) {
    Clear();
    return false;
  }
  int pcSide = -1, lanSide = -1;
  Within(lan_, [&] { pcSide = FrameSocket(Cable(pc)), lanSide = FrameSocket(end); });
  if (pcSide < 0 || lanSide < 0) {
    if (pcSide >= 0) close(pcSide);
    if (lanSide >= 0) close(lanSide);
    Clear();
    return false;
  }
  stop_ = false;
  wire_ = std::thread([this, pcSide, lanSide, impairment] { Forward(pcSide, lanSide, impairment); });
  return true;
}

void Lan::Clear() {
  if (impaired_ == 0) return;
  if (netem_) {
    Run("qdisc del dev " + Cable(impaired_) + " root");
    RunIn(impaired_, "qdisc del dev eth0 root");
  } else {
    stop_ = true;
    if (wire_.joinable()) wire_.join();
    Run("link del " + WireEnd(impaired_));
    Run("link set " + Cable(impaired_) + " master " + kBridge);
  }
  impaired_ = 0;
  netem_ = false;
}

std::vector<Lan::Datagram> Lan::DroppedTowardsPc() const {
  std::lock_guard lock(droppedLock_);
  return droppedTowardsPc_;
}

// Two queues, one a way, each frame held until its time; every lossEvery-th frame of a flow,
// counted from the middle of the first round, is dropped: a fixed share of each node's
// datagrams, the same each run, however the nodes' datagrams take turns on the wire.
// The first datagram the test named is dropped whatever the count says.
void Lan::Forward(int pcSide, int lanSide, Impairment impairment) {
  const auto delay = impairment.delay;
  const int lossEvery = impairment.lossEvery;
  bool firstDropped = impairment.firstPort == 0;
  using Clock = std::chrono::steady_clock;
  struct Held {
    Clock::time_point due;
    std::vector<uint8_t> frame;
  };
  struct Way {
    int from, to;
    bool towardsPc;
    std::deque<Held> held;
    std::map<uint64_t, long> seen;  // frames of each flow
  };
  Way ways[2] = {{pcSide, lanSide, false, {}, {}}, {lanSide, pcSide, true, {}, {}}};
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    auto wait = std::chrono::milliseconds(5);
    const auto now = Clock::now();
    for (const Way& w : ways)
      if (!w.held.empty())
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(w.held.front().due - now));
    pollfd fds[2] = {{pcSide, POLLIN, 0}, {lanSide, POLLIN, 0}};
    poll(fds, 2, static_cast<int>(std::max<long>(0, wait.count())));
    for (Way& w : ways) {
      for (;;) {
        const ssize_t n = recv(w.from, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0) break;
        std::vector<uint8_t> frame(buffer.begin(), buffer.begin() + n);
        const size_t udp = UdpClearingSum(frame);
        const bool periodic = lossEvery > 0 && w.seen[Flow(frame, udp)]++ % lossEvery == lossEvery / 2;
        const bool named =
            !firstDropped && w.towardsPc && udp != 0 &&
            (frame[udp + 2] << 8 | frame[udp + 3]) == impairment.firstPort &&
            frame.size() >= udp + 8 + impairment.firstHead.size() &&
            std::equal(impairment.firstHead.begin(), impairment.firstHead.end(), frame.begin() + long(udp + 8));
        firstDropped = firstDropped || named;
        if (periodic || named) {
          ++dropped_;
          if (w.towardsPc && udp != 0) {
            Datagram d{uint16_t(frame[udp + 2] << 8 | frame[udp + 3]), {}};
            std::copy_n(frame.begin() + long(udp + 8), std::min<size_t>(8, frame.size() - udp - 8), d.head.begin());
            std::lock_guard lock(droppedLock_);
            droppedTowardsPc_.push_back(d);
          }
          continue;
        }
        w.held.push_back({Clock::now() + delay, std::move(frame)});
      }
      while (!w.held.empty() && w.held.front().due <= Clock::now()) {
        send(w.to, w.held.front().frame.data(), w.held.front().frame.size(), 0);
        w.held.pop_front();
      }
    }
  }
  close(pcSide);
  close(lanSide);
}

}  // namespace testkit
