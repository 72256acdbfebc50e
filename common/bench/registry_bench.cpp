// Filing a received Update and refreshing the reader copy: the two costs every display
// pays for each relay from the hub.
#include <benchmark/benchmark.h>

#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

// The variables the hub relays to a navigation display, in its order.
constexpr int kNavSet[] = {54,  49,  14,  11,  12,  2,   35,  15,  67,  68,  27,  30,  66,  73,  6,   266, 267,
                           228, 229, 258, 259, 225, 224, 236, 237, 207, 208, 209, 210, 211, 213, 212, 214, 233,
                           234, 235, 230, 231, 232, 256, 271, 270, 227, 226, 185, 70,  69,  41,  45,  38,  39,
                           40,  44,  36,  37,  62,  64,  63,  65,  10,  3,   33,  34,  191, 257, 61,  188, 174,
                           175, 29,  28,  32,  31,  295, 296, 189, 190, 5,   288, 56,  262, 169, 274, 275, 276};

// Each benchmark builds one of these before timing: the log, the database and the library locks
// are set up before any parse or read, and the scratch directory member is constructed before that
// body runs.
struct Registry {
  Registry() {
    OpenLog("bench.log");
    InitDB();
    CreateLibraryLocks();
  }
  testkit::ScratchDir dir;
};

// Builds one Update with every kNavSet variable, each holding a value of the type LiveTable gives
// it. Ints carry their own index and doubles their index times 1.5, so variable 2, if double,
// holds 3.0. Text gets "IDEN" and blocks get an empty TrafficTable. Any other type is left out of
// the message.
std::vector<uint8_t> NavSetUpdate() {
  testkit::UpdateBuilder b;
  TrafficTable traffic{};
  const char text[10] = "IDEN";
  for (int index : kNavSet) {
    switch (LiveTable[static_cast<size_t>(index)].Type) {
      case VarTypeInt:
        b.Int(index, index);
        break;
      case VarTypeDouble:
        b.Double(index, index * 1.5);
        break;
      case VarTypeText:
        b.Text(index, text);
        break;
      case VarTypeBlock:
        b.Block(index, traffic);
        break;
      default:
        break;
    }
  }
  return b.Build();
}

// The same message is parsed on every iteration; the bytes counter keeps its size, so time per
// byte can be worked out.
void BM_ParseStdUpdateNavSet(benchmark::State& state) {
  Registry registry;
  const std::vector<uint8_t> msg = NavSetUpdate();
  for (auto _ : state) ParseStdUpdate(msg.data(), msg.size());
  state.counters["bytes"] = static_cast<double>(msg.size());
}
BENCHMARK(BM_ParseStdUpdateNavSet)->Unit(benchmark::kMicrosecond);

// A one-entry Update keeps the build cost out of the timed loop, so each iteration times only one
// parse and one refresh.
void BM_FreshenCopyAfterUpdate(benchmark::State& state) {
  Registry registry;
  const std::vector<uint8_t> one = testkit::UpdateBuilder{}.Int(VarSpeedHold, 1).Build();
  for (auto _ : state) {
    ParseStdUpdate(one.data(), one.size());          // marks the table changed
    benchmark::DoNotOptimize(GetCRi(VarSpeedHold));  // refreshes the whole reader copy
  }
}
BENCHMARK(BM_FreshenCopyAfterUpdate)->Unit(benchmark::kMicrosecond);

// The first read happens outside the loop, so the timed reads follow no update and measure reads
// of an unchanged table.
void BM_ReadUnchanged(benchmark::State& state) {
  Registry registry;
  GetCRd(VarBank);
  for (auto _ : state) benchmark::DoNotOptimize(GetCRd(VarBank));
}
BENCHMARK(BM_ReadUnchanged);

}  // namespace

BENCHMARK_MAIN();
