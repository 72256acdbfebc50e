// Plan edits on a full plan, and the point searches over a database of the largest size
// the format allows (about 20 MB): the work behind one key press on the LEGS page.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "cdu/plan.h"
#include "common/log.h"
#include "common/navdata.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

void Prepare() {
  static testkit::ScratchDir* dir = nullptr;
  if (dir) return;
  dir = new testkit::ScratchDir;
  common::OpenLog("bench.log");
  cdu::RegisterCduLock();
  common::NavData = tools::navdb::SyntheticDatabase(common::MAX_NAVAIDS, common::MAX_WAYPOINTS, common::MAX_AIRPORTS);
}

// Origin, destination and inner points up to `legs`, as the LEGS page builds them.
void BuildPlan(int legs) {
  cdu::Unit& u = cdu::TheUnit();
  u = cdu::Unit{};
  cdu::ResetFlightPlan(true);
  u.Scratchpad = "A00100";
  cdu::ProcessOrigin();
  u.Scratchpad = "A26000";
  cdu::ProcessDestination();
  for (int i = 0; u.plan.Header.LegCount < legs; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%05d", 1000 + i * 500);
    cdu::AddWayPoint(u.plan.Header.LegCount - 1, *cdu::FindNavPoint(name));
  }
}

// A 29-point plan (the most the pages build) made 30 and back: insert, delete, each with
// its courses, distances and times and the lock.
void BM_InsertAndDelete(benchmark::State& state) {
  Prepare();
  BuildPlan(cdu::kPlanFull);
  const cdu::NavPoint point = *cdu::FindNavPoint("N10000");
  const int at = static_cast<int>(state.range(0));
  for (auto _ : state) {
    cdu::AddWayPoint(at, point);
    cdu::DeleteWayPoint(at);
    benchmark::ClobberMemory();
  }
  state.counters["legs"] = cdu::TheUnit().plan.Header.LegCount;
}
BENCHMARK(BM_InsertAndDelete)->Arg(1)->Arg(28);

void BM_ComputeLegs30(benchmark::State& state) {
  Prepare();
  BuildPlan(common::MAX_LEGS);
  for (auto _ : state) {
    cdu::ComputeLegs(cdu::TheUnit().plan);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeLegs30);

// FindNavPoint stops at the first table that holds the text: an airport, a navaid, the
// last waypoint, and a text found nowhere (every table walked).
void BM_FindNavPoint(benchmark::State& state, const char* ident) {
  Prepare();
  for (auto _ : state) benchmark::DoNotOptimize(cdu::FindNavPoint(ident));
}
BENCHMARK_CAPTURE(BM_FindNavPoint, airport, "A26999")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindNavPoint, navaid, "N20198")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindNavPoint, lastWaypoint, "W179999")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindNavPoint, unknown, "ZZZZZ")->Unit(benchmark::kMicrosecond);

// FindAllNavPoints walks every table whatever it finds.
void BM_FindAllNavPoints(benchmark::State& state, const char* ident) {
  Prepare();
  for (auto _ : state) benchmark::DoNotOptimize(cdu::FindAllNavPoints(ident));
  state.counters["matches"] = cdu::TheUnit().matchCount;
}
BENCHMARK_CAPTURE(BM_FindAllNavPoints, oneWaypoint, "W090000")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindAllNavPoints, unknown, "ZZZZZ")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
