// Any datagram into the flight manager's receipt, then one step on what it made of it. The
// hub never sends here (no node is connected), so no network is needed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/catalogue.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/resource.h"
#include "hub/flightmanager.h"
#include "hub/flightplans.h"
#include "hub/server.h"
#include "hub/store.h"

namespace {
int64_t g_Seconds = 1'700'000'000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    EnterFuzzScratchDirectory();
    common::OpenLog("fuzz.log");
    hub::InitStore();
    hub::InitDBFlightPlan();
    hub::FmcTiming t;
    t.nowSeconds = [] { return g_Seconds; };
    t.pause = [](int) {};
    hub::SetFmcTiming(t);
    return true;
  }();
  if (!ready || size >= common::MaxDatagram) return 0;
  hub::ReceiveDBFlightPlan(data, size);
  {
    // A leg the hub keeps as its own is one it found sound, and the mark tells the truth.
    common::ResourceLock lock(hub::FlightPlanLock(), "fuzz");
    const common::FlightPlanRecord& plan = hub::HubFlightPlan;
    const int count = plan.Header.LegCount < 0 ? 0 : (plan.Header.LegCount > 30 ? 30 : plan.Header.LegCount);
    bool complete = count > 0;
    for (int n = 0; n < count; ++n) {
      if (plan.Legs[n].LegNumber == n && !hub::LegValuesSound(plan.Legs[n])) std::abort();
      complete = complete && plan.Legs[n].LegNumber == n;
    }
    if (plan.Header.HasRoute != (complete ? 1 : 0)) std::abort();
  }
  // The aircraft somewhere the input says, a second on, and a step.
  if (size >= 16) {
    double lat, lon;
    std::memcpy(&lat, data + size - 16, sizeof lat);
    std::memcpy(&lon, data + size - 8, sizeof lon);
    std::lock_guard lock(hub::HubStateMutex);
    hub::SetHubDoubleDirect(common::VarLatitude, lat);
    hub::SetHubDoubleDirect(common::VarLongitude, lon);
    hub::SetHubIntDirect(common::VarDirectToLeg, data[0] % 32 - 1);
    hub::SetHubIntDirect(common::VarActiveLeg, data[1] % 34 - 2);
  }
  g_Seconds += 1 + (size % 13);
  hub::ProcessFMC();
  return 0;
}
