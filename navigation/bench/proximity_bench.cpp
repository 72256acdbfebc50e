// The list managers over a database of the largest size the format allows (about 20 MB):
// one pass of 3000 records, and a full sweep of each table.
#include <benchmark/benchmark.h>

#include "common/log.h"
#include "navigation/proximity.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

using navigation::Position;

// Inside the synthetic grid, where the waypoints' 100 NM circle holds more than the cap.
constexpr Position kAircraft{38.8, -104.7};

void Prepare() {
  static testkit::ScratchDir* dir = nullptr;
  if (dir) return;
  dir = new testkit::ScratchDir;
  common::OpenLog("bench.log");
  navigation::RegisterListLocks();
  common::NavData = tools::navdb::SyntheticDatabase(common::MAX_NAVAIDS, common::MAX_WAYPOINTS, common::MAX_AIRPORTS);
}

void BM_Pass(benchmark::State& state, void (*pass)(Position), navigation::ProximityList& (*list)()) {
  Prepare();
  // Warm: the lists filled as they are after the first sweeps.
  for (int i = 0; i < 70; ++i) pass(kAircraft);
  for (auto _ : state) {
    pass(kAircraft);
    benchmark::ClobberMemory();
  }
  state.counters["linked"] = list().linked;
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * navigation::kRecordsPerPass, benchmark::Counter::kIsRate);
}

// A whole table from an empty list, the aircraft moving a little each sweep.
void BM_FullSweep(benchmark::State& state, void (*pass)(Position), const int* count) {
  Prepare();
  const int passes = (*count + navigation::kRecordsPerPass - 1) / navigation::kRecordsPerPass;
  Position at = kAircraft;
  for (auto _ : state) {
    at.longitude += 0.1;
    for (int i = 0; i < passes; ++i) pass(at);
    benchmark::ClobberMemory();
  }
  state.counters["passes"] = passes;
}

BENCHMARK_CAPTURE(BM_Pass, NavAidMgr, navigation::NavAidPass, navigation::NavAidList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pass, WayPointMgr, navigation::WayPointPass, navigation::WaypointList)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pass, AirportMgr, navigation::AirportPass, navigation::AirportList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullSweep, NavAids, navigation::NavAidPass, &common::NavData.NavAidCount)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullSweep, Waypoints, navigation::WayPointPass, &common::NavData.WaypointCount)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullSweep, Airports, navigation::AirportPass, &common::NavData.AirportCount)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
