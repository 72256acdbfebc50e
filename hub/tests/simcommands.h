// What the flight manager commands the simulator interface (node 14), as a UDP peer on
// loopback standing in for it receives it; shared by the guidance and the flight manager
// tests. The peer uses the node's fixed port, so its users run in a network namespace.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>
#include <vector>

#include "common/catalogue.h"
#include "common/messages.h"
#include "hub/server.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

namespace hubtest {

// One command as the simulator interface received it.
struct Cmd {
  int index;  // catalogue index
  int32_t value;
  bool operator==(const Cmd&) const = default;
};
inline void PrintTo(const Cmd& c, std::ostream* os) {
  *os << (c.index >= 0 ? common::CatalogueRows[static_cast<size_t>(c.index)].name : "?") << "=" << c.value;
}

inline int CatalogueIndexOfSim(int simIndex) {
  for (const common::CatalogueRow& row : common::CatalogueRows) {
    if (row.simIndex == simIndex && row.type != common::VarTypeNone) return row.index;
  }
  return -1;
}

inline constexpr uint16_t SimPort = 9030;

class SimCommands {
 public:
  SimCommands() : peer_(SimPort) {
    peer_.AnswerRegistrations(false);
    tx_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(tx_, 0);
    Wire();
  }
  ~SimCommands() {
    hub::ClientTable[common::NodeSimInterface] = hub::ClientRecord{};
    if (tx_ >= 0) close(tx_);
  }
  SimCommands(const SimCommands&) = delete;
  SimCommands& operator=(const SimCommands&) = delete;

  // Node 14 connected in the hub's client table, sending to the peer; again after a test
  // has cleared the table.
  void Wire() {
    hub::ClientRecord& sim = hub::ClientTable[common::NodeSimInterface];
    sim = hub::ClientRecord{};
    sim.NodeId = common::NodeSimInterface;
    sim.Connected = 1;
    sim.ClientSocket = tx_;
    sim.Destination.sin_family = AF_INET;
    sim.Destination.sin_port = htons(SimPort);
    sim.Destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }

  // How many datagrams the hub has sent to node 14 since the last TakeSent.
  static int SentCount() { return hub::ClientTable[common::NodeSimInterface].NextSerial; }

  // What node 14 received since the last call, in the order it was sent. The hub's serial
  // for the node says how many were sent, so the wait ends as soon as all have arrived.
  std::vector<Cmd> TakeSent() {
    using namespace common;
    hub::ClientRecord& sim = hub::ClientTable[NodeSimInterface];
    const size_t sent = static_cast<size_t>(sim.NextSerial);
    EXPECT_TRUE(testkit::WaitUntil([&] { return peer_.Received().size() >= sent; }, std::chrono::seconds(30)));
    std::vector<testkit::Datagram> got = peer_.Received();
    peer_.ClearReceived();
    sim.NextSerial = 0;
    std::sort(got.begin(), got.end(), [](const testkit::Datagram& a, const testkit::Datagram& b) {
      return a.header().Serial < b.header().Serial;
    });
    std::vector<Cmd> out;
    for (const testkit::Datagram& d : got) {
      const MsgHeader h = d.header();
      EXPECT_TRUE(d.Is(MsgClassData, MsgTypeSimUpdate));
      EXPECT_EQ(h.From, NodeHub);
      EXPECT_EQ(h.To, NodeSimInterface);
      EXPECT_EQ(h.Count, 1);
      EXPECT_EQ(d.bytes.size(), sizeof(MsgHeader) + 8);
      if (d.bytes.size() < sizeof(MsgHeader) + 8) continue;
      int32_t simIndex = 0, value = 0;
      std::memcpy(&simIndex, d.bytes.data() + sizeof(MsgHeader), 4);
      std::memcpy(&value, d.bytes.data() + sizeof(MsgHeader) + 4, 4);
      out.push_back({CatalogueIndexOfSim(simIndex), value});
    }
    return out;
  }

 private:
  testkit::UdpPeer peer_;
  int tx_ = -1;
};

}  // namespace hubtest
