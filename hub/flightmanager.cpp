#include "hub/flightmanager.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "common/catalogue.h"
#include "hub/guidance.h"
#include "hub/store.h"

namespace hub {

SequencerState Sequencer;

namespace {
common::FlightPlanRecord g_StepPlan = common::EmptyReceivedFlightPlan();
int32_t g_StepReceivedVersion = -1;
FmcTiming g_Timing = RealFmcTiming();
}  // namespace

FmcTiming RealFmcTiming(double timeFactor) {
  const double factor = std::max(timeFactor, 1.0);
  const auto start = std::chrono::steady_clock::now();
  const int64_t startCalendar = std::time(nullptr);
  FmcTiming t;
  t.nowSeconds = [=] {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return startCalendar + static_cast<int64_t>(elapsed * factor);
  };
  t.pause = [=](int ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 / factor)));
  };
  return t;
}

void SetFmcTiming(FmcTiming timing) { g_Timing = std::move(timing); }
const FmcTiming& CurrentFmcTiming() { return g_Timing; }

common::FlightPlanRecord& StepPlan() { return g_StepPlan; }
int StepLegCount() { return std::clamp(g_StepPlan.Header.LegCount, 0, common::MAX_LEGS); }
bool StepLegPresent(int32_t leg) {
  if (leg < 0 || leg >= StepLegCount()) return false;
  const common::FlightPlanLeg& l = g_StepPlan.Legs[leg];
  return l.LegNumber == leg || l.VersionStamp == g_StepReceivedVersion;
}

int32_t ActiveLeg() {
  const int32_t a = GetHubInt(common::VarActiveLeg);
  return a >= 0 && a < StepLegCount() ? a : -1;
}

}  // namespace hub
