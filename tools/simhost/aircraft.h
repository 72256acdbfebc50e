// The aircraft the stand-in simulator can fly, by the model name its scenario gives: how
// many engines and of what kind, what they read at a thrust, the tanks, the flap detents,
// and the speed and thrust of level flight. Any other model flies as the default twin jet.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace simhost {

// The simulator's engine type codes.
enum class EngineKind : uint8_t { Piston = 0, Jet = 1, Turboprop = 5 };

inline constexpr int MaxEngines = 4;
inline constexpr int MaxFlapDetents = 9;

struct Aircraft {
  std::string_view model;  // empty: the default, for any model not listed
  int engines = 2;
  EngineKind kind = EngineKind::Jet;
  // Level flight at the reference speed takes the level thrust (0 idle .. 1 full).
  double referenceSpeed = 250, levelThrust = 0.45;
  std::array<double, 3> tankCapacity = {1288, 1288, 4300};  // US gallons: left, right, centre
  double centreFuel = 1500;                                 // gallons in the centre tank at the start
  double poundsPerGallon = 6.7;
  double idleFlow = 750, fullFlow = 5950;  // pounds per hour, each engine
  int rpmScale = 0;                        // the RPM gauges' full scale; 0 for jets
  // The flap lever's detents, 0 up .. 1 full, as the hub's profile of the model lists them,
  // so that the detent index the simulator reports names the profile's label.
  int flapDetents = 9;
  std::array<double, MaxFlapDetents> flapLevers = {0, 0.025, 0.05, 0.125, 0.25, 0.375, 0.625, 0.75, 1.0};
};

// The model's aircraft; the default twin jet for a model not listed.
const Aircraft& AircraftFor(std::string_view model);

// A switch of the aircraft's own cockpit, which the simulator keeps as a named variable
// for its gauge modules, with the value it starts at.
struct CockpitSwitch {
  std::string_view name;
  double start = 0;
};

// The model's cockpit switches; none for a model without any.
std::span<const CockpitSwitch> CockpitSwitchesFor(std::string_view model);

// What one running engine shows, in the units the displays show them.
struct EngineReadings {
  double n1 = 0, n2 = 0;    // percent
  double egt = 0;           // degrees C (turbine temperature on a turboprop)
  double oilPressure = 0;   // psi
  double oilTemp = 0;       // degrees C
  double oilQuantity = 0;   // percent
  double vibration = 0;     // units, 0 .. 10
  double fuelFlow = 0;      // pounds per hour
  double cylinderHead = 0;  // degrees C
  double propellerRpm = 0;  // revolutions per minute
};

// A running engine of this aircraft at `thrust` (0 idle .. 1 full).
EngineReadings RunningEngine(const Aircraft& aircraft, double thrust);

}  // namespace simhost
