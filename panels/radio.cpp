// Radio units: each tunes the standby frequency of one radio, swaps it with the active one,
// and shows active (left) and standby (right) as the simulator reports them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "panels/bridge.h"

namespace panels {
namespace {

using platform::gfdev::GF166Controls;

constexpr int EventSwap = 1, EventTest = 2, EventIgnored = 4;
constexpr const char* TestPattern = "888.888";
constexpr int32_t RadioHoldTicks = 8;
static_assert(MaxRadioUnits <= MaxRadioHoldOffs, "every radio unit has a hold-off");

// Tuning bands and steps, kHz.
struct Band {
  int32_t low, high, innerStep;
};
constexpr Band kNavBand{108000, 117950, 50};
constexpr Band kComBand{118000, 136975, 25};
constexpr int32_t OuterStepKhz = 1000;

// The catalogue variables of each radio, by radio number.
struct RadioVars {
  int radio, kind;
  int standbySet, swap, active, standby;
};
constexpr std::array<RadioVars, 4> kRadios{{
    {RadioNav1, RadioKindNav, common::VarNav1StandbySet, common::VarNav1Swap, common::VarNav1Frequency,
     common::VarNav1StandbyFrequency},
    {RadioNav2, RadioKindNav, common::VarNav2StandbySet, common::VarNav2Swap, common::VarNav2Frequency,
     common::VarNav2StandbyFrequency},
    {RadioCom1, RadioKindCom, common::VarCom1StandbySet, common::VarCom1Swap, common::VarCom1Frequency,
     common::VarCom1StandbyFrequency},
    {RadioCom2, RadioKindCom, common::VarCom2StandbySet, common::VarCom2Swap, common::VarCom2Frequency,
     common::VarCom2StandbyFrequency},
}};

// The radio a row tunes, when its number fits its kind.
const RadioVars* VarsOf(const RadioRow& row) {
  for (const RadioVars& vars : kRadios) {
    if (vars.radio == row.radio && vars.kind == row.kind) return &vars;
  }
  return nullptr;
}

const Band& BandOf(int kind) { return kind == RadioKindNav ? kNavBand : kComBand; }

// Units showing the test pattern until their next event. Guarded by State().lock.
std::array<bool, MaxRadioUnits> g_Testing{};

// The rows that exist: as many as there are units, never more than the table holds.
int RowCount() { return std::min<int>(State().gf166Count, MaxRadioUnits); }

HoldOff HoldOf(int unit) { return static_cast<HoldOff>(HoldRadio0 + unit); }

std::string Mhz(int32_t khz) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d.%03d", khz / 1000, khz % 1000);
  return text;
}

void ShowActive(int unit, int32_t khz) { platform::gfdev::GF166_SetLDisplayText(unit, Mhz(khz).c_str()); }
void ShowStandby(int unit, int32_t khz) { platform::gfdev::GF166_SetRDisplayText(unit, Mhz(khz).c_str()); }

// The frequency in 10 kHz units as four BCD digits, the leading 1 dropped: 110.50 -> 0x1050.
int32_t StandbyBcd(int32_t khz) {
  int32_t tens = (khz / 10) % 10000;
  int32_t bcd = 0;
  for (int shift = 0; shift < 16; shift += 4) {
    bcd |= (tens % 10) << shift;
    tens /= 10;
  }
  return bcd;
}

void Tune(int unit, RadioRow& row, int16_t outer, int16_t inner) {
  if (row.kind != RadioKindNav && row.kind != RadioKindCom) return;
  const RadioVars* vars = VarsOf(row);
  if (!vars) {
    common::WriteLog(row.kind == RadioKindNav ? "TuneNavRadio() - Invalid RadioID\n"
                                              : "TuneCommRadio() - Invalid RadioID\n");
    return;
  }
  const Band& band = BandOf(row.kind);
  row.standbyKhz = std::clamp(row.standbyKhz + outer * OuterStepKhz + inner * band.innerStep, band.low, band.high);
  ShowStandby(unit, row.standbyKhz);
  common::SetCRi(vars->standbySet, StandbyBcd(row.standbyKhz));
  SetHoldOff(HoldOf(unit), RadioHoldTicks);
}

void Swap(int unit, RadioRow& row) {
  if (row.kind != RadioKindNav && row.kind != RadioKindCom) return;
  const RadioVars* vars = VarsOf(row);
  if (!vars) {
    common::WriteLog(row.kind == RadioKindNav ? "SwapFreqs() - NAV Invalid RadioID\n"
                                              : "SwapFreqs() - COM  ZInvalid RadioID\n");
    return;
  }
  std::swap(row.activeKhz, row.standbyKhz);
  ShowActive(unit, row.activeKhz);
  ShowStandby(unit, row.standbyKhz);
  common::SetCRi(vars->swap, 0);
  if (row.kind == RadioKindNav && State().settings.console) {
    std::printf("Swap %d\n", row.radio);
    std::fflush(stdout);
  }
}

// The simulator keeps a frequency in 10 kHz, so a 25 kHz channel comes back without its
// last 5 kHz: 122.075 as 122.07, 122.025 as 122.02. Those are the only channels with a 2 or
// a 7 there, so the 5 kHz is put back; taken as it comes, 122.075 would read 122.070 and
// the next click would start from there, never reaching a channel such as 122.050.
int32_t ComChannelKhz(int32_t khz) {
  const int32_t tens = (khz / 10) % 10;
  return khz % 10 == 0 && (tens == 2 || tens == 7) ? khz + 5 : khz;
}

// A received frequency in kHz, when it is a number within the radio's band.
bool ReceivedKhz(double mhz, int kind, int32_t& khz) {
  if (!std::isfinite(mhz) || mhz <= 0.0 || mhz >= 1000.0) return false;
  khz = static_cast<int32_t>((mhz + 0.00001) * 1000.0);
  if (kind == RadioKindCom) khz = ComChannelKhz(khz);
  const Band& band = BandOf(kind);
  return khz >= band.low && khz <= band.high;
}

}  // namespace

void Gf166Input(int unit, const GF166Controls& controls) {
  // The catalogue and the radio table are not set up before then.
  if (!State().ready) return;
  if (unit < 0 || unit >= RowCount()) return;
  std::lock_guard lock(State().lock);
  RadioRow& row = State().radios[static_cast<size_t>(unit)];
  bool& testing = g_Testing[static_cast<size_t>(unit)];
  if (testing && controls.event != EventTest) {
    testing = false;
    ShowActive(unit, row.activeKhz);
    ShowStandby(unit, row.standbyKhz);
  }
  switch (controls.event) {
    case EventTest:
      testing = true;
      platform::gfdev::GF166_SetLDisplayText(unit, TestPattern);
      platform::gfdev::GF166_SetRDisplayText(unit, TestPattern);
      break;
    case EventIgnored:
      break;
    case EventSwap:
      Swap(unit, row);
      break;
    default:
      Tune(unit, row, controls.outer, controls.inner);
      break;
  }
}

bool RadioDelivery(const common::VarRecord& record) {
  const RadioVars* vars = nullptr;
  for (const RadioVars& candidate : kRadios) {
    if (record.Index == candidate.active || record.Index == candidate.standby) vars = &candidate;
  }
  if (!vars) return false;
  if (!State().ready) return true;
  int32_t khz = 0;
  // A damaged or not yet valid frequency is not shown.
  if (!ReceivedKhz(record.DoubleValue, vars->kind, khz)) return true;
  const bool active = record.Index == vars->active;
  std::lock_guard lock(State().lock);
  for (int unit = 0; unit < RowCount(); ++unit) {
    RadioRow& row = State().radios[static_cast<size_t>(unit)];
    if (row.radio != vars->radio) continue;
    int32_t& shown = active ? row.activeKhz : row.standbyKhz;
    if (HoldOffRunning(HoldOf(unit))) {
      if (khz == shown) EndHoldOff(HoldOf(unit));
      continue;
    }
    shown = khz;
    if (g_Testing[static_cast<size_t>(unit)]) continue;
    if (active) {
      ShowActive(unit, khz);
    } else {
      ShowStandby(unit, khz);
    }
  }
  return true;
}

}  // namespace panels
