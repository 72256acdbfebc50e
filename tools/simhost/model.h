// The aircraft that the stand-in simulator flies: a small kinematic model of the
// scenario's aircraft (one to four jet, turboprop or piston engines) with an autopilot,
// fuel, gear, flaps, radios and some traffic around it. It keeps the offset memory filled
// the way the simulator interface expects to read it and picks up whatever the interface
// writes there (selected values, holds, levers, radios).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fsuipc/offsets.h"
#include "tools/simhost/aircraft.h"

namespace simhost {

// Where and how a flight starts.
struct Scenario {
  double latitude = 38.8339;     // degrees north
  double longitude = -104.8214;  // degrees east
  double heading = 350;          // degrees magnetic
  double altitude = 8000;        // feet; ignored on the ground
  double speed = 250;            // indicated airspeed, knots
  bool onGround = false;
  std::string model = "B738";   // chooses the aircraft (tools/simhost/aircraft.h)
  double mcpHeading = 350;      // degrees
  double mcpAltitude = 8000;    // feet
  double mcpSpeed = 250;        // knots
  double mcpVerticalSpeed = 0;  // feet per minute; 0 climbs and descends at 1500
  bool autopilot = true;        // master, auto-throttle arm and flight director
  bool holds = true;            // with the autopilot: heading, altitude and speed hold engaged
  bool approach = false;        // with the autopilot: the approach mode armed
  bool gearDown = false;        // airborne; on the ground the gear is always down
  double flaps = 0;             // the flap lever's detent, 0 up (as the aircraft lists them)
};

// Airborne near Colorado Springs (the catalogue's default position), level at 8000 ft.
Scenario DefaultScenario();

// Reads "key value" lines; "//" starts a comment. Keys not given keep the defaults; the
// selected heading, altitude and speed default to the start values, and a start on the
// ground defaults to standing still with the autopilot off. On failure `out` is untouched
// and `error` names the file and line.
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// Another aircraft shown in a traffic table.
struct TrafficTarget {
  uint32_t id = 0;
  std::string_view callsign;
  double latitude = 0, longitude = 0;  // degrees
  double altitude = 0;                 // feet
  double heading = 0;                  // degrees true
  double speed = 0;                    // knots over the ground
  double verticalSpeed = 0;            // feet per minute
  double turnRate = 0;                 // degrees per second, right positive
  // Airborne targets are put back near the aircraft when they stray: at this bearing
  // (relative to the aircraft's heading) and distance, this many feet above it, heading
  // this many degrees right of the aircraft's heading.
  double homeBearing = 0, homeDistance = 0, homeAltitude = 0, homeHeading = 0;
  // Steers for the aircraft until it has passed it, and is put back once well behind.
  bool collisionCourse = false, passed = false;
  // Ground targets taxi to and fro: seconds left before they turn round.
  double legSecondsLeft = 0, legSeconds = 0;
};

// What one NAV receiver gets from the station it is tuned to.
struct NavReception {
  bool received = false;
  bool localizer = false;
  bool dme = false;
  bool glideslope = false;
  std::string_view ident;
  double stationLatitude = 0, stationLongitude = 0;
  double distance = 0;             // nautical miles
  double radial = 0;               // degrees magnetic, from the station to the aircraft
  int toFrom = 0;                  // 0 none, 1 to, 2 from
  double courseDeviation = 0;      // degrees, positive when the course lies to the right
  double glideslopeDeviation = 0;  // degrees, positive when the path lies above
  double localizerCourse = 0;      // degrees true, inbound
};

struct ModelState {
  // Flight path.
  double latitude = 0, longitude = 0;                               // degrees
  double altitude = 0;                                              // feet above sea level
  double heading = 0;                                               // degrees magnetic, 0..360
  double turnRate = 0;                                              // degrees per second, right positive
  double bank = 0;                                                  // degrees, right wing down positive
  double pitch = 0;                                                 // degrees, nose up positive
  double verticalSpeed = 0;                                         // feet per minute
  double indicatedAirspeed = 0, trueAirspeed = 0, groundSpeed = 0;  // knots
  double angleOfAttack = 0;                                         // degrees
  bool onGround = false;
  double groundElevation = 0;                    // feet, under the aircraft
  double commandedBank = 0, commandedPitch = 0;  // what the flight director shows, degrees
  // The approach mode, once armed: the localizer and the glide slope each captured in turn
  // (each lets go of the hold it takes over from), then near the ground the flare and,
  // once down, the rollout along the localizer.
  bool localizerCaptured = false, glideslopeCaptured = false, flare = false;

  // Surroundings.
  double magneticVariation = 8.0;  // degrees east
  double windDirection = 300;      // degrees true, where it blows from
  double windSpeed = 10;           // knots

  // Engines, fuel, controls.
  double thrust = 0;             // spooled thrust of every engine, 0 idle .. 1 full
  double thrustCommand = 0;      // where the levers or the autothrottle put it
  std::array<double, 3> fuel{};  // gallons: left main, right main, centre
  double gearPosition = 0;       // 0 up .. 16383 down
  double flapsPosition = 0;      // 0 .. 16383
  double cabinAltitude = 0;      // feet
  double cabinRate = 0;          // feet per minute

  // What the interface last wrote.
  bool paused = false;
  bool autopilotMaster = false, headingHold = false, altitudeHold = false, speedHold = false;
  bool navHold = false, approachHold = false, autothrottleArmed = false, flightDirector = false;
  double mcpHeading = 0, mcpAltitude = 0, mcpSpeed = 0, mcpVerticalSpeed = 0;
  double gearLever = 0, flapsLever = 0;  // 0 .. 16383
  double altimeterMillibars = 1013.25;

  std::array<NavReception, 2> nav{};
  std::array<TrafficTarget, 4> airborneTraffic{};
  std::array<TrafficTarget, 3> groundTraffic{};

  double timeOfDay = 0;   // seconds since midnight
  double flightTime = 0;  // seconds flown, pauses excluded
  std::string model;
  Aircraft aircraft;  // the model's engines, tanks and flaps
};

// Starts the flight and writes every offset the interface reads.
void InitModel(ModelState& state, const Scenario& scenario, platform::fsuipc::OffsetStore& store);

// Called with the aircraft as it is at each whole second of flight time.
using SecondHook = std::function<void(const ModelState&)>;

// Reads what the interface wrote, advances the aircraft by dtSeconds (nothing moves while
// the simulator is paused; any length, flown in pieces of at most 0.2 s) and writes every
// offset the interface reads.
void StepModel(ModelState& state, double dtSeconds, platform::fsuipc::OffsetStore& store,
               const SecondHook& eachSecond = {});

// Puts every target on a collision course back at its start, so that its run toward the
// aircraft, and the advisories it raises on the way, begin again now.
void RestartCollisionCourse(ModelState& state);

// The altitude the altimeter shows at its current setting, feet.
double IndicatedAltitude(const ModelState& s);

// The ground under a point, feet: each demo airport's elevation within 3 NM of it, sloping
// down to a plain at the lowest airport's elevation 8 NM out; sea level from 150 NM away
// from every airport, the plain sinking to it from 100 NM.
double GroundElevation(double latitude, double longitude);

}  // namespace simhost
