// A stand-in for the hub, for tests of a node's link: it binds 0.0.0.0:9019 (as the hub
// does), records every datagram that arrives, answers a RegisterRequest with Address, and
// sends whatever a test asks: KeepAlive, Update, FlightPlan, Profile, Shutdown or junk.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "common/records.h"

namespace testkit {

struct Datagram {
  std::vector<uint8_t> bytes;
  std::string fromIp;
  uint16_t fromPort = 0;
  std::chrono::steady_clock::time_point when;

  common::MsgHeader header() const;  // zeroes for a short datagram
  std::string payloadText() const;   // the bytes after the header, as they are
  bool Is(int32_t msgClass, int32_t msgType) const;
};

// Builds a datagram: header (Serial 1, Version 30116 unless given, From 2) and payload.
std::vector<uint8_t> MakeMessage(int32_t msgClass, int32_t msgType, const void* payload, size_t size, int32_t count = 0,
                                 int32_t version = common::ProtocolVersion, int16_t to = 0);

// An Update's entries, packed as the wire carries them.
class UpdateBuilder {
 public:
  UpdateBuilder& Int(int32_t index, int32_t value);
  UpdateBuilder& Double(int32_t index, double value);
  UpdateBuilder& Text(int32_t index, const char (&ten)[10]);
  UpdateBuilder& Block(int32_t index, const common::TrafficTable& table);
  UpdateBuilder& Raw(const void* bytes, size_t size);  // for damaged messages
  // Count: the number of entries added, unless given.
  std::vector<uint8_t> Build(std::optional<int32_t> count = std::nullopt,
                             int32_t version = common::ProtocolVersion) const;

 private:
  std::vector<uint8_t> entries_;
  int32_t count_ = 0;
};

// A UDP endpoint that records what arrives. As the fake hub it binds the hub's port and
// answers registrations; on another port (answers off) it stands in for any node.
class UdpPeer {
 public:
  explicit UdpPeer(uint16_t port = common::BroadcastPort, std::string ownIp = "127.0.0.1");
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  // Answer RegisterRequests with an Address naming ownIp and the port (on by default).
  void AnswerRegistrations(bool on) { answer_ = on; }

  void Send(uint16_t nodePort, const std::vector<uint8_t>& bytes, const std::string& nodeIp = "127.0.0.1");
  void SendAddress(uint16_t nodePort);
  void SendKeepAlive(uint16_t nodePort);
  void SendShutdown(uint16_t nodePort, int32_t version = common::ProtocolVersion);
  void SendFlightPlan(uint16_t nodePort, const common::FlightPlanHeader& head,
                      const common::FlightPlanLeg* leg = nullptr);
  void SendProfile(uint16_t nodePort, const common::AircraftProfile& profile);

  // The first datagram (among all received so far and those to come) that matches.
  std::optional<Datagram> WaitFor(const std::function<bool(const Datagram&)>& match, std::chrono::milliseconds timeout);
  std::vector<Datagram> Received() const;
  void ClearReceived();

 private:
  void Run();
  int sock_ = -1;
  uint16_t port_;
  std::string ownIp_;
  std::atomic<bool> answer_{true};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Datagram> received_;
  std::thread thread_;
};

using FakeHub = UdpPeer;

// The values of the one-entry integer Updates for `index` that `peer` received, in order;
// only those from node `from` when it is given.
std::vector<int> IntUpdates(const UdpPeer& peer, int index, std::optional<int> from = std::nullopt);
std::optional<int> LastIntUpdate(const UdpPeer& peer, int index, std::optional<int> from = std::nullopt);

// Starts this process's node link as node `nodeId` on `monitorPort`, on loopback, and has
// `hub` tell it the hub's address; true once the link says it is connected.
bool ConnectNode(UdpPeer& hub, int16_t nodeId, uint16_t monitorPort);

// A copy of a message with another sender.
std::vector<uint8_t> WithFrom(std::vector<uint8_t> message, int16_t from);

// One datagram to `port` on 127.0.0.1 that leaves from `fromIp`, another of loopback's
// addresses: to the receiver, a host on the LAN that is not the one it knows.
void SendFrom(const std::string& fromIp, uint16_t port, const std::vector<uint8_t>& bytes);

}  // namespace testkit
