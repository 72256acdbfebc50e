// Fake nodes that register with a real hub over loopback, for the hub's end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hub/server.h"
#include "testkit/fakehub.h"

namespace hubtest {

// The address every test peer sends from.
inline in_addr Loopback() { return in_addr{htonl(INADDR_LOOPBACK)}; }

// Node `node` as registered on loopback, without a port to send to: the hub takes its messages.
inline void RegisteredOnLoopback(int node) {
  sockaddr_in& d = hub::ClientTable[static_cast<size_t>(node)].Destination;
  d.sin_family = AF_INET;
  d.sin_addr = Loopback();
}

// The RegisterRequest of node `from`, naming its monitor port on loopback.
inline std::vector<uint8_t> RegisterRequest(int16_t from, uint16_t port) {
  const std::string text = "127.0.0.1 " + std::to_string(port) + " 1 0\n";
  return testkit::WithFrom(testkit::MakeMessage(2, 9, text.data(), text.size()), from);
}

// A fake peer registered as `node`, listening on `port`; back once the hub has answered. As
// a real node does, it asks again until answered: a hub that has just started may not have
// its socket yet.
inline std::unique_ptr<testkit::UdpPeer> RegisteredPeer(int16_t node, uint16_t port) {
  auto peer = std::make_unique<testkit::UdpPeer>(port);
  peer->AnswerRegistrations(false);
  bool answered = false;
  for (int ask = 0; ask < 7 && !answered; ++ask) {
    peer->Send(9019, RegisterRequest(node, port));
    answered =
        peer->WaitFor([](const testkit::Datagram& d) { return d.Is(2, 5); }, std::chrono::seconds(3)).has_value();
  }
  EXPECT_TRUE(answered) << "node " << node;
  return peer;
}

// The simulator interface's Block20 naming aircraft `model`, then the Block30 that paces the
// hub's sending: the hub then sends the model's profile to the flight displays.
inline void SendModelBlocks(testkit::UdpPeer& sim, const char* model) {
  std::vector<uint8_t> block20 = testkit::WithFrom(testkit::MakeMessage(1, 19, nullptr, 0), 14);
  block20.resize(192, 0);
  std::memcpy(block20.data() + 40 + 132, model, std::min<size_t>(std::strlen(model) + 1, 20));
  sim.Send(9019, block20);
  std::vector<uint8_t> block30 = testkit::WithFrom(testkit::MakeMessage(1, 20, nullptr, 0), 14);
  block30.resize(280, 0);
  block30[40 + 208] = 1;
  sim.Send(9019, block30);
}

}  // namespace hubtest
