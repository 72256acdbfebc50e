// The flight manager's own work: one plan message taken in, and one step over a full plan
// with the aircraft in flight (the pauses between commands cost nothing here, so this is
// what the step takes from the hub's CPU).
#include <benchmark/benchmark.h>

#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "hub/flightmanager.h"
#include "hub/guidance.h"
#include "hub/store.h"
#include "hub/tests/planmessages.h"
#include "testkit/testkit.h"

namespace {

hub::FmcTiming NoPauses() {
  hub::FmcTiming t;
  t.nowSeconds = [] { return int64_t{1'000'000}; };
  t.pause = [](int) {};
  return t;
}

void Prepare() {
  common::OpenLog("bench.log");
  hub::InitStore();
  hub::InitDBFlightPlan();
  hub::ResetGuidance();
  hub::SetFmcTiming(NoPauses());
}

void BM_ReceiveOneLeg(benchmark::State& state) {
  testkit::ScratchDir dir;
  Prepare();
  const common::FlightPlanLeg leg = fmctest::RouteLeg(3);
  const std::vector<uint8_t> message = fmctest::PlanMessage(30, 1, &leg);
  for (auto _ : state) hub::ReceiveDBFlightPlan(message.data(), message.size());
}
BENCHMARK(BM_ReceiveOneLeg)->Unit(benchmark::kMicrosecond);

// A thirty-leg plan, LNAV and VNAV armed and engaged, the aircraft between two points.
void BM_StepInFlight(benchmark::State& state) {
  testkit::ScratchDir dir;
  Prepare();
  for (int n = 0; n < common::MAX_LEGS; ++n) {
    common::FlightPlanLeg leg = fmctest::RouteLeg(n);
    leg.AltitudeConstraint = 11000;
    leg.SpeedConstraint = 250;
    const std::vector<uint8_t> message = fmctest::PlanMessage(common::MAX_LEGS, 1, &leg);
    hub::ReceiveDBFlightPlan(message.data(), message.size());
  }
  hub::SetHubDoubleDirect(common::VarLatitude, 41.2);
  hub::SetHubDoubleDirect(common::VarLongitude, -105.05);
  hub::SetHubDoubleDirect(common::VarHeightAboveGround, 5000);
  hub::SetHubDoubleDirect(common::VarAltitude, 9000);
  hub::SetHubDoubleDirect(common::VarIndicatedAirspeed, 250);
  for (int index : {common::VarLnavArmed, common::VarVnavArmed}) hub::SetHubIntDirect(index, 1);
  hub::ProcessFMC();  // the reset
  hub::ProcessFMC();  // leg 0 active
  for (int index : {common::VarLnavArmed, common::VarVnavArmed}) hub::SetHubIntDirect(index, 1);
  for (auto _ : state) benchmark::DoNotOptimize(hub::ProcessFMC());
}
BENCHMARK(BM_StepInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
