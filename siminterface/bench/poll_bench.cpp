// One full poll cycle of the simulator interface: the three blocks read through the
// simulator link from a flying model and sent to the hub.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/log.h"
#include "common/messages.h"
#include "common/registry.h"
#include "platform/fsuipc/transport.h"
#include "siminterface/fsuipc.h"
#include "siminterface/hublink.h"
#include "siminterface/polling.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"
#include "tools/simhost/model.h"

namespace {

// Skipped unless the process can enter its own network namespace.
void BM_FullPollCycle(benchmark::State& state) {
  if (!testkit::EnterOwnNetworkNamespace()) {
    state.SkipWithError("no network namespace");
    return;
  }
  testkit::ScratchDir dir;
  common::OpenLog("bench.log");
  common::InitDB();
  platform::fsuipc::OffsetStore store;
  simhost::ModelState model;
  simhost::InitModel(model, simhost::DefaultScenario(), store);
  // These are the module and simulator version words that IpcOpen checks; the simulator word's
  // upper half is 0xFADE.
  store.Set<uint32_t>(0x3304, 0x40000000u);
  store.Set<uint32_t>(0x3308, 0xFADE000Au);
  platform::fsuipc::Server server(store);
  server.KeepOffsets(0x330A, 0x330B);
  server.Start();
  siminterface::ResetSimData();
  // Configures the tab key (9), so FSUIPCConnect installs a key entry.
  siminterface::SetHotKey(9, false);
  // Sets up the interface on port 9030, then the simulator link; either one failing skips the run.
  if (!siminterface::InitSimUDP("127.0.0.1", "255.0.0.0", 9030) || siminterface::FSUIPCConnect() != 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  // A hub that takes the blocks.
  testkit::UdpPeer hub(9019);
  hub.AnswerRegistrations(false);
  // The address text names the hub peer's port, 9019.
  const std::string address = "127.0.0.1 9019\n";
  auto msg = testkit::MakeMessage(2, 5, address.data(), address.size());
  siminterface::HandleNetworkMessages(msg.data(), msg.size(), in_addr{htonl(INADDR_LOOPBACK)});
  siminterface::Polling.udpWait = 0;
  // Each iteration runs three passes, one full cycle.
  for (auto _ : state) {
    for (int phase = 0; phase < 3; ++phase) siminterface::PollPass();
  }
  // Counts what the hub received over every iteration, not per cycle.
  state.counters["blocks sent"] = static_cast<double>(hub.Received().size());
  siminterface::FSUIPCClose();
  server.Stop();
}
BENCHMARK(BM_FullPollCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
