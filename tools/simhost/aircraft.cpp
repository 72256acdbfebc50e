/*
 * Keeps a compile-time table of aircraft models with engine, fuel and flap data, checked by a
 * static_assert, and a table mapping some models to EFIS switch sets. Lookups by exact model
 * string return entries in static storage. An unknown model gets a default-built Aircraft or an
 * empty span. RunningEngine turns a thrust setting into gauge readings by linear formulas chosen
 * by engine kind.
 */
#include "tools/simhost/aircraft.h"

#include <algorithm>

namespace simhost {

namespace {

// Jet leaves kind, referenceSpeed, levelThrust, poundsPerGallon and rpmScale at Aircraft's
// defaults; the third tank capacity is the centre tank that centreFuel is checked against.
constexpr Aircraft Jet(std::string_view model, int engines, std::array<double, 3> tanks, double centre, double idle,
                       double full, int detents, std::array<double, MaxFlapDetents> levers) {
  return {.model = model,
          .engines = engines,
          .tankCapacity = tanks,
          .centreFuel = centre,
          .idleFlow = idle,
          .fullFlow = full,
          .flapDetents = detents,
          .flapLevers = levers};
}

// Small aircraft fly slower and cruise nearer full power; they have no centre tank.
constexpr Aircraft Propeller(std::string_view model, int engines, EngineKind kind, double speed, double thrust,
                             double tank, double poundsPerGallon, double idle, double full, int rpmScale, int detents,
                             std::array<double, MaxFlapDetents> levers) {
  // Both first tanks get the same capacity, and the centre tank and centreFuel are 0, which
  // ModelsAreSound accepts.
  return {.model = model,
          .engines = engines,
          .kind = kind,
          .referenceSpeed = speed,
          .levelThrust = thrust,
          .tankCapacity = {tank, tank, 0},
          .centreFuel = 0,
          .poundsPerGallon = poundsPerGallon,
          .idleFlow = idle,
          .fullFlow = full,
          .rpmScale = rpmScale,
          .flapDetents = detents,
          .flapLevers = levers};
}

constexpr double Avgas = 6.0, JetA = 6.7;

// The B738 entry takes every value from Aircraft's default member initializers, the same as
// Default.
constexpr std::array<Aircraft, 8> Models = {{
    Aircraft{.model = "B738"},
    Jet("A321", 2, {2050, 2050, 2170}, 800, 700, 5800, 5, {0, 0.25, 0.375, 0.5, 1}),
    Jet("CRJ700", 2, {1100, 1100, 730}, 300, 450, 3300, 6, {0, 0.05, 0.177, 0.444, 0.666, 1}),
    Jet("LJ45", 2, {390, 390, 125}, 60, 250, 1400, 4, {0, 0.2, 0.5, 1}),
    Jet("B744", 4, {12000, 12000, 17164}, 6000, 1500, 11000, 7, {0, 0.0333, 0.1666, 0.3333, 0.6667, 0.8333, 1}),
    Propeller("B350", 2, EngineKind::Turboprop, 230, 0.6, 270, JetA, 180, 620, 2000, 3, {0, 0.5, 1}),
    Propeller("C172", 1, EngineKind::Piston, 105, 0.7, 28, Avgas, 25, 65, 3000, 4, {0, 0.333, 0.666, 1}),
    Propeller("BE58", 2, EngineKind::Piston, 170, 0.65, 97, Avgas, 30, 110, 3000, 3, {0, 0.5, 1}),
}};

// Only the first flapDetents lever positions are checked: the first must be 0, and each later one
// strictly greater and at most 1; the rest of the array is ignored.
constexpr bool ModelsAreSound() {
  for (const Aircraft& a : Models) {
    if (a.engines < 1 || a.engines > MaxEngines) return false;
    if (a.flapDetents < 1 || a.flapDetents > MaxFlapDetents || a.flapLevers[0] != 0) return false;
    for (int i = 1; i < a.flapDetents; ++i)
      if (a.flapLevers[i] <= a.flapLevers[i - 1] || a.flapLevers[i] > 1) return false;
    if (a.tankCapacity[0] <= 0 || a.tankCapacity[1] <= 0 || a.centreFuel > a.tankCapacity[2]) return false;
  }
  return true;
}
// A table entry that breaks any of these rules stops the build.
static_assert(ModelsAreSound());

// AircraftFor returns this for unknown models; being static, the returned reference stays valid.
constexpr Aircraft Default{};

// The EFIS control panels of the add-on aircraft: one under the names most of them use,
// one under an Airbus's own names, which has no centring switch.
constexpr std::array<CockpitSwitch, 6> EfisPanel = {{
    {"EFIS Mode", 2},
    {"Display Scale", 2},
    {"EFIS VORADF1", 1},
    {"EFIS VORADF2", 1},
    {"MapItem Shown", 0},
    {"MFD Centered", 0},
}};
constexpr std::array<CockpitSwitch, 5> AirbusEfisPanel = {{
    {"Display Mode", 2},
    {"Display Scale", 1},
    {"VOR 1 Switch", 1},
    {"VOR 2 Switch", 1},
    {"MapItem Shown", 0},
}};

struct ModelSwitches {
  std::string_view model;
  std::span<const CockpitSwitch> switches;
};
// Models missing here, such as CRJ700, LJ45 and the propeller aircraft, get an empty switch set.
constexpr std::array<ModelSwitches, 3> Switches = {{
    {"B738", EfisPanel}, {"A321", AirbusEfisPanel}, {"B744", EfisPanel},  // the common names on a type of its own
}};

}  // namespace

// A linear search where the first entry with exactly this model string wins.
std::span<const CockpitSwitch> CockpitSwitchesFor(std::string_view model) {
  const auto found =
      std::find_if(Switches.begin(), Switches.end(), [&](const ModelSwitches& m) { return m.model == model; });
  return found == Switches.end() ? std::span<const CockpitSwitch>{} : found->switches;
}

// The comparison is exact and case-sensitive; a miss returns Default rather than failing.
const Aircraft& AircraftFor(std::string_view model) {
  const auto found = std::find_if(Models.begin(), Models.end(), [&](const Aircraft& a) { return a.model == model; });
  return found == Models.end() ? Default : *found;
}

EngineReadings RunningEngine(const Aircraft& aircraft, double thrust) {
  // Thrust is clamped to 0..1 so readings stay between the idle and full values; for the A321 at
  // 0.5, flow is 700 + 5100*0.5 = 3250 and N1 is 22 + 38 = 60.
  const double t = std::clamp(thrust, 0.0, 1.0);
  const double flow = aircraft.idleFlow + (aircraft.fullFlow - aircraft.idleFlow) * t;
  EngineReadings r;
  switch (aircraft.kind) {
    case EngineKind::Jet:
      r = {.n1 = 22 + 76 * t,
           .n2 = 60 + 38 * t,
           .egt = 400 + 480 * t,
           .oilPressure = 35 + 35 * t,
           .oilTemp = 75 + 35 * t,
           .oilQuantity = 85,
           .vibration = 0.3 + 1.2 * t,
           .fuelFlow = flow};
      r.cylinderHead = r.oilTemp;  // a jet has no cylinders: the case temperature
      break;
    case EngineKind::Turboprop:
      // The gas generator as N1, the propeller's speed in percent as N2.
      r = {.n1 = 62 + 39 * t,
           .n2 = 80 + 20 * t,
           .egt = 480 + 300 * t,
           .oilPressure = 85 + 40 * t,
           .oilTemp = 55 + 25 * t,
           .oilQuantity = 90,
           .vibration = 0.2 + 0.4 * t,
           .fuelFlow = flow,
           .propellerRpm = 1450 + 250 * t};
      r.cylinderHead = r.oilTemp;
      break;
    // Members not named here keep EngineReadings' default values, so the piston case leaves n1, n2
    // and vibration at those defaults; at full thrust the exhaust reaches 430.
    case EngineKind::Piston:
      // No spools. The exhaust stays within the display's 450 degree gauge.
      r = {.egt = 260 + 170 * t,
           .oilPressure = 30 + 50 * t,
           .oilTemp = 60 + 35 * t,
           .oilQuantity = 80,
           .fuelFlow = flow,
           .cylinderHead = 110 + 90 * t,
           .propellerRpm = 700 + 2000 * t};
      break;
  }
  return r;
}

}  // namespace simhost
