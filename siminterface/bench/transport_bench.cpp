// One poll batch through the simulator link: the ~150 reads that fill the three blocks,
// queued in the shared mapping and answered in one exchange.
#include <benchmark/benchmark.h>

#include "common/log.h"
#include "platform/fsuipc/offsets.h"
#include "platform/fsuipc/transport.h"
#include "siminterface/fsuipc.h"
#include "testkit/testkit.h"

namespace {

void BM_PollBatch150Reads(benchmark::State& state) {
  testkit::ScratchDir dir;  // own name prefix: the transport's socket and mapping are private
  common::OpenLog("bench.log");
  platform::fsuipc::OffsetStore store;
  store.Set<uint32_t>(0x3304, 0x40000000u);
  store.Set<uint32_t>(0x3308, 0xFADE000Au);
  platform::fsuipc::Server server(store);
  server.KeepOffsets(0x330A, 0x330B);
  if (!server.Start()) {
    state.SkipWithError("cannot serve");
    return;
  }
  uint32_t r;
  if (!siminterface::IpcOpen(0, &r)) {
    state.SkipWithError("cannot open");
    return;
  }
  uint8_t values[150][8];
  for (auto _ : state) {
    for (uint32_t i = 0; i < 150; ++i) siminterface::IpcRead(0x0500 + 16 * i, 1 + i % 8, values[i], &r);
    siminterface::IpcProcess(&r);
    benchmark::DoNotOptimize(values);
  }
  siminterface::IpcClose();
  server.Stop();
}
BENCHMARK(BM_PollBatch150Reads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
