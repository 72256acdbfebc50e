// LoadNavData on a database of the largest size the format allows.
#include <benchmark/benchmark.h>

#include "common/log.h"
#include "common/navdata.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

// Writes the largest database once, before timing, into a scratch directory that lives for the
// whole benchmark; each iteration then runs a full LoadNavData.
void BM_LoadNavDataMaximum(benchmark::State& state) {
  testkit::ScratchDir dir;
  common::OpenLog("bench.log");
  tools::navdb::WriteNavDatabase(
      dir / common::NavDataFileName,
      tools::navdb::SyntheticDatabase(common::MAX_NAVAIDS, common::MAX_WAYPOINTS, common::MAX_AIRPORTS));
  for (auto _ : state) {
    common::LoadNavData();
    // Reading AirportCount through DoNotOptimize keeps each load from being treated as unused
    // work.
    benchmark::DoNotOptimize(common::NavData.AirportCount);
  }
  // The records counter adds the three counts left by the last load, so a short load shows up as a
  // smaller total.
  state.counters["records"] =
      common::NavData.NavAidCount + common::NavData.WaypointCount + common::NavData.AirportCount;
}
BENCHMARK(BM_LoadNavDataMaximum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
