/*
 * Builds, sends and records node-link datagrams for tests. MakeMessage and UpdateBuilder produce
 * byte vectors made of a header followed by a payload. UdpPeer owns a bound UDP socket and a
 * receiver thread, which appends every arriving Datagram to a list guarded by a mutex and signals
 * a condition variable that WaitFor sleeps on. The Send methods use the same socket from the
 * test's thread. IntUpdates and LastIntUpdate read that list afterwards, and ConnectNode starts
 * this process's own link against such a peer.
 */
#include "testkit/fakehub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/testkit.h"

namespace testkit {

using common::MsgHeader;

MsgHeader Datagram::header() const {
  MsgHeader h{};
  // A datagram shorter than a header leaves every field zero instead of reading past its end.
  if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
  return h;
}

std::string Datagram::payloadText() const {
  if (bytes.size() <= sizeof(MsgHeader)) return {};
  return std::string(bytes.begin() + sizeof(MsgHeader), bytes.end());
}

bool Datagram::Is(int32_t msgClass, int32_t msgType) const {
  const MsgHeader h = header();
  // The size check stops a short datagram's zeroed header from matching class 0, type 0.
  return bytes.size() >= sizeof(MsgHeader) && h.MsgClass == msgClass && h.MsgType == msgType;
}

std::vector<uint8_t> MakeMessage(int32_t msgClass, int32_t msgType, const void* payload, size_t size, int32_t count,
                                 int32_t version, int16_t to) {
  MsgHeader h{};
  h.MsgClass = msgClass;
  h.MsgType = msgType;
  h.Serial = 1;
  h.Count = count;
  h.Version = version;
  h.From = common::NodeHub;
  h.To = to;
  // Length counts the header as well: a 10-byte payload gives sizeof header + 10.
  h.Length = static_cast<int32_t>(sizeof h + size);
  std::vector<uint8_t> out(sizeof h + size);
  std::memcpy(out.data(), &h, sizeof h);
  if (size) std::memcpy(out.data() + sizeof h, payload, size);
  return out;
}

std::vector<uint8_t> WithFrom(std::vector<uint8_t> message, int16_t from) {
  // Only the two bytes of the From field are replaced; a message shorter than a header comes back
  // unchanged.
  if (message.size() >= sizeof(MsgHeader)) std::memcpy(message.data() + offsetof(MsgHeader, From), &from, 2);
  return message;
}

void SendFrom(const std::string& fromIp, uint16_t port, const std::vector<uint8_t>& bytes) {
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, fromIp.c_str(), &from.sin_addr) != 1 || inet_pton(AF_INET, "127.0.0.1", &to.sin_addr) != 1) {
    throw std::runtime_error("SendFrom: bad address " + fromIp);
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Binding to fromIp before sending is what makes the datagram leave from that address. Each step
  // runs only if the one before it succeeded.
  const bool sent = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                        static_cast<ssize_t>(bytes.size());
  // Saved before close, which could overwrite errno.
  const int error = errno;
  if (fd >= 0) close(fd);
  if (!sent) throw std::runtime_error("SendFrom " + fromIp + ": " + std::strerror(error));
}

UpdateBuilder& UpdateBuilder::Raw(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  entries_.insert(entries_.end(), p, p + size);
  return *this;
}

UpdateBuilder& UpdateBuilder::Int(int32_t index, int32_t value) {
  ++count_;
  // Each entry is its index's four bytes followed by the value's bytes. An Int then a Double make
  // 8 + 12 = 20 bytes and a count of 2. Raw adds bytes without counting an entry.
  return Raw(&index, 4).Raw(&value, 4);
}

UpdateBuilder& UpdateBuilder::Double(int32_t index, double value) {
  ++count_;
  return Raw(&index, 4).Raw(&value, 8);
}

UpdateBuilder& UpdateBuilder::Text(int32_t index, const char (&ten)[10]) {
  ++count_;
  return Raw(&index, 4).Raw(ten, 10);
}

UpdateBuilder& UpdateBuilder::Block(int32_t index, const common::TrafficTable& table) {
  ++count_;
  return Raw(&index, 4).Raw(&table, sizeof table);
}

std::vector<uint8_t> UpdateBuilder::Build(std::optional<int32_t> count, int32_t version) const {
  // A count passed in goes into the header as is, so a test can state a count that does not match
  // the entries.
  return MakeMessage(common::MsgClassData, common::MsgTypeUpdate, entries_.data(), entries_.size(),
                     count.value_or(count_), version);
}

UdpPeer::UdpPeer(uint16_t port, std::string ownIp) : port_(port), ownIp_(std::move(ownIp)) {
  sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(sock_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port_);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (sock_ < 0 || bind(sock_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    throw std::runtime_error("UdpPeer: cannot bind port " + std::to_string(port_) + ": " + std::strerror(errno));
  }
  // The receiver thread starts only after the bind has succeeded, so a throw above leaves no
  // thread to join.
  thread_ = std::thread([this] { Run(); });
}

UdpPeer::~UdpPeer() {
  stop_ = true;
  // Run sees stop_ once its current poll returns, and that poll waits at most 50 ms. The socket is
  // closed only after the thread can no longer use it.
  thread_.join();
  close(sock_);
}

void UdpPeer::Run() {
  // 65,536 bytes can hold any UDP datagram, so nothing is cut short.
  std::vector<uint8_t> buf(65536);
  while (!stop_) {
    pollfd p{sock_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(sock_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    Datagram d;
    d.bytes.assign(buf.begin(), buf.begin() + n);
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    d.fromIp = ip;
    d.fromPort = ntohs(from.sin_port);
    d.when = std::chrono::steady_clock::now();

    // A RegisterRequest carries "<ip> <monitor port> <major> <minor>\n"; a KeepAlive the
    // same with a leading blank and is not answered.
    if (answer_ && d.Is(common::MsgClassControl, common::MsgTypeKeepAlive)) {
      const std::string text = d.payloadText();
      char nodeIp[100] = {};
      int nodePort = 0;
      // A payload that starts with a blank, or lacks both an address and a port, gets no Address.
      // A match gets a reply sent to the port it named, on 127.0.0.1.
      if (!text.empty() && text[0] != ' ' && std::sscanf(text.c_str(), "%99s %d", nodeIp, &nodePort) == 2) {
        SendAddress(static_cast<uint16_t>(nodePort));
      }
    }
    {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(d));
    }
    // Every recorded datagram wakes all waiters, and each waiter rescans only what it has not yet
    // seen.
    arrived_.notify_all();
  }
}

void UdpPeer::Send(uint16_t nodePort, const std::vector<uint8_t>& bytes, const std::string& nodeIp) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(nodePort);
  inet_pton(AF_INET, nodeIp.c_str(), &to.sin_addr);
  sendto(sock_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void UdpPeer::SendAddress(uint16_t nodePort) {
  const std::string text = ownIp_ + " " + std::to_string(port_) + "\n";
  Send(nodePort, MakeMessage(common::MsgClassControl, common::MsgTypeAddress, text.data(), text.size()));
}

void UdpPeer::SendKeepAlive(uint16_t nodePort) {
  Send(nodePort, MakeMessage(common::MsgClassControl, common::MsgTypeKeepAlive, nullptr, 0));
}

void UdpPeer::SendShutdown(uint16_t nodePort, int32_t version) {
  Send(nodePort, MakeMessage(common::MsgClassControl, common::MsgTypeShutdown, nullptr, 0, 0, version));
}

void UdpPeer::SendFlightPlan(uint16_t nodePort, const common::FlightPlanHeader& head,
                             const common::FlightPlanLeg* leg) {
  std::vector<uint8_t> payload(sizeof head + (leg ? sizeof *leg : 0));
  std::memcpy(payload.data(), &head, sizeof head);
  if (leg) std::memcpy(payload.data() + sizeof head, leg, sizeof *leg);
  // Sends the header alone, or the header followed by one leg, as a single message with a count of
  // 1.
  Send(nodePort, MakeMessage(common::MsgClassData, common::MsgTypeFlightPlan, payload.data(), payload.size(), 1));
}

void UdpPeer::SendProfile(uint16_t nodePort, const common::AircraftProfile& profile) {
  Send(nodePort, MakeMessage(common::MsgClassData, common::MsgTypeProfile, &profile, sizeof profile));
}

std::optional<Datagram> UdpPeer::WaitFor(const std::function<bool(const Datagram&)>& match,
                                         std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // checked records how far the list has been scanned, so each wakeup tests only the datagrams
  // that arrived since.
  size_t checked = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; checked < received_.size(); ++checked) {
      if (match(received_[checked])) return received_[checked];
    }
    // A timeout ends the wait only when nothing new has arrived. Otherwise the loop checks the new
    // datagrams first, so one that arrived right at the deadline can still match.
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && checked == received_.size()) {
      return std::nullopt;
    }
  }
}

std::vector<Datagram> UdpPeer::Received() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can read it without holding the lock while the thread keeps
  // appending.
  return received_;
}

void UdpPeer::ClearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

std::vector<int> IntUpdates(const UdpPeer& peer, int index, std::optional<int> from) {
  std::vector<int> values;
  for (const Datagram& d : peer.Received()) {
    // Only datagrams exactly the size of a single integer-entry Update are decoded; Updates with
    // several entries or other types are skipped.
    if (!d.Is(common::MsgClassData, common::MsgTypeUpdate) || d.bytes.size() != sizeof(common::IntUpdateMessage))
      continue;
    common::IntUpdateMessage m;
    std::memcpy(&m, d.bytes.data(), sizeof m);
    if (m.index == index && (!from || m.header.From == *from)) values.push_back(m.value);
  }
  return values;
}

std::optional<int> LastIntUpdate(const UdpPeer& peer, int index, std::optional<int> from) {
  const std::vector<int> values = IntUpdates(peer, index, from);
  return values.empty() ? std::nullopt : std::optional<int>(values.back());
}

bool ConnectNode(UdpPeer& hub, int16_t nodeId, uint16_t monitorPort) {
  common::UdpSettings udp;
  udp.nodeId = nodeId;
  udp.monitorPort = monitorPort;
  udp.ip = "127.0.0.1";
  udp.mask = "255.0.0.0";
  // A non-zero result from InitUdp ends the attempt before any Address is sent.
  if (common::InitUdp(udp) != 0) return false;
  hub.SendAddress(monitorPort);
  // Gives the link up to 3 s after the Address to raise its connected flag.
  return WaitUntil([] { return common::ConnectedFlag.load(); }, std::chrono::seconds(3));
}

}  // namespace testkit
