// One Block30 from the simulator interface, decoded and relayed to every node: the hub's
// work four times a second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/log.h"
#include "common/messages.h"
#include "hub/profiles.h"
#include "hub/relay.h"
#include "hub/server.h"
#include "hub/store.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

namespace {

void BM_Block30AndFullRelay(benchmark::State& state) {
  if (!testkit::EnterOwnNetworkNamespace()) {
    state.SkipWithError("no network namespace");
    return;
  }
  testkit::ScratchDir dir;
  common::OpenLog("bench.log");
  hub::InitStore();
  hub::InitProfiles();
  hub::InitRelay();
  // A sink that takes every datagram (the kernel drops what overflows its buffer).
  int sink = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9999);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  bind(sink, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const int nodes[] = {3, 4, 5, 6, 10, 11, 14, 16, 18, 20, 21, 23, 24};
  for (int n : nodes) {
    hub::ClientRecord& c = hub::ClientTable[static_cast<size_t>(n)];
    c.NodeId = n;
    c.Connected = 1;
    c.ClientSocket = socket(AF_INET, SOCK_DGRAM, 0);
    c.Destination = to;
  }
  std::vector<uint8_t> block = testkit::WithFrom(testkit::MakeMessage(1, 20, nullptr, 0), 14);
  block.resize(280, 0);
  block[40 + 208] = 1;
  for (auto _ : state) {
    std::lock_guard lock(hub::HubStateMutex);
    hub::HandleDatagram(block.data(), block.size(), to.sin_addr);
  }
  for (int n : nodes) close(hub::ClientTable[static_cast<size_t>(n)].ClientSocket);
  close(sink);
}
BENCHMARK(BM_Block30AndFullRelay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
