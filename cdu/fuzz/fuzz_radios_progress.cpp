// Any Scratchpad text on any RADIOS key of any leg index, and any values the hub may send
// (NaN, infinities, extremes) under the PROGRESS pages: every entry parse stays inside
// its field and every page draws.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "cdu/pages.h"
#include "cdu/plan.h"
#include "common/catalogue.h"
#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/registry.h"

namespace {

double DoubleOf(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Put(int index, double value) {
  common::LiveTable[static_cast<std::size_t>(index)].DoubleValue = value;
  common::ReaderCopy[static_cast<std::size_t>(index)].DoubleValue = value;
}
void Put(int index, int32_t value) {
  common::LiveTable[static_cast<std::size_t>(index)].IntValue = value;
  common::ReaderCopy[static_cast<std::size_t>(index)].IntValue = value;
}

constexpr int kDoubles[] = {common::VarLatitude,          common::VarLongitude,     common::VarGroundSpeed,
                            common::VarIndicatedAirspeed, common::VarMcpSpeed,      common::VarAltitude,
                            common::VarHeightAboveGround, common::VarCom1Frequency, common::VarCom2Frequency,
                            common::VarNav1Frequency,     common::VarNav2Frequency};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    common::InitDB();
    cdu::RegisterCduLock();
    return true;
  }();
  (void)ready;
  cdu::Unit& u = cdu::TheUnit();
  u = cdu::Unit{};
  cdu::ResetFlightPlan(true);
  u.plan.Header.LegCount = 5;
  for (int i = 0; i < 5; ++i) {
    u.plan.Legs[i].Latitude = i;
    u.plan.Legs[i].Longitude = -i;
    u.plan.Legs[i].DistanceToNext = 60.0f * static_cast<float>(i);
  }
  cdu::PageState s;

  // Each step: an operation byte, an argument byte, then either a text (length byte and
  // text) or an 8-byte value.
  size_t i = 0;
  while (i + 2 <= size) {
    const int op = data[i] % 5;
    const int arg = static_cast<int8_t>(data[i + 1]);
    i += 2;
    switch (op) {
      case 0: {  // a RADIOS key with a Scratchpad text
        if (i >= size) return 0;
        const size_t length = std::min<size_t>(data[i] % 24, size - i - 1);
        u.Scratchpad.assign(reinterpret_cast<const char*>(data + i + 1), length);
        i += 1 + length;
        s.PageId = cdu::kPageRadios;
        cdu::PageKey(s, arg % 14);
        break;
      }
      case 1:
        s.radiosLeg = arg;
        break;
      case 2: {  // a catalogue double as the hub might send it
        if (i + 8 > size) return 0;
        Put(kDoubles[static_cast<unsigned>(arg) % std::size(kDoubles)], DoubleOf(data + i));
        i += 8;
        break;
      }
      case 3: {  // a leg's numbers, as a plan from elsewhere may hold them
        if (i + 8 > size) return 0;
        common::FlightPlanLeg& leg = u.plan.Legs[static_cast<unsigned>(arg) % 5];
        const double v = DoubleOf(data + i);
        leg.DistanceToNext = static_cast<float>(std::isfinite(v) ? std::fmod(v, 1e30) : v);
        leg.SpeedConstraint = static_cast<float>(std::isfinite(v) ? std::fmod(v * 7, 1e30) : v);
        leg.AltitudeConstraint = leg.SpeedConstraint;
        i += 8;
        break;
      }
      default:  // the active leg, the clock and the plan's length
        Put(common::VarActiveLeg, static_cast<int32_t>(arg));
        Put(common::VarSimTimeMinutes, static_cast<int32_t>(arg) * 1000003);
        u.plan.Header.LegCount = arg % 7;
        break;
    }
    for (int sub : {1, 2}) {
      s.PageId = cdu::kPageProgress;
      s.ProgressSubPage = sub;
      cdu::Layout(cdu::DrawPage(s));
    }
    s.PageId = cdu::kPageRadios;
    cdu::Layout(cdu::DrawPage(s));
  }
  return 0;
}
