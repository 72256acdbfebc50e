#include "tools/simhost/model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <vector>

#include "common/navdata.h"
#include "common/navmath.h"
#include "tools/navdbgen/navdb_writer.h"
#include "tools/simhost/offsets_used.h"

namespace simhost {

namespace {

using platform::fsuipc::OffsetStore;
namespace of = offset;

constexpr double Pi = std::numbers::pi;
constexpr double FeetToMetres = 0.3048;
constexpr double KnotsToMetresPerSecond = 1852.0 / 3600.0;
constexpr double FeetPerNauticalMile = 1852.0 / FeetToMetres;
constexpr double Gravity = 9.80665;
constexpr double EarthRadiusNm = 3440.065;
constexpr double FullScale = 16383.0;  // levers, gear and flaps
constexpr double StandardRate = 3.0;   // degrees per second
constexpr double DefaultClimbRate = 1500.0;
constexpr double MaxBank = 25.0;  // degrees: the autopilot's bank limit
constexpr double FuelLevelFull = 8388608.0;
constexpr double MaxPiece = 0.2;  // seconds: the longest stretch flown in one go

// The hub turns radians into degrees with pi taken as 3.14159 and the attitude display its
// angle of attack with 57.324840764331206 per radian; encoding with the same numbers lets
// the degrees come out as the model has them.
constexpr double HubPi = 3.14159;
constexpr double DisplayDegreesPerRadian = 57.324840764331206;

double Wrap360(double degrees) {
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  return wrapped >= 360.0 ? 0.0 : wrapped;
}

// Into (-180, 180]: a turn of exactly half a circle goes right.
double Wrap180(double degrees) {
  double wrapped = Wrap360(degrees);
  return wrapped > 180.0 ? wrapped - 360.0 : wrapped;
}

double Radians(double degrees) { return degrees * Pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / Pi; }

// Moves a point along a great circle.
void MoveAlong(double& latitude, double& longitude, double bearing, double distanceNm) {
  const double d = distanceNm / EarthRadiusNm;
  const double lat1 = Radians(latitude), lon1 = Radians(longitude), b = Radians(bearing);
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(b));
  const double lon2 =
      lon1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
  latitude = Degrees(lat2);
  longitude = Wrap180(Degrees(lon2));
}

// ---- places ------------------------------------------------------------------------------

struct Airport {
  double latitude, longitude, elevation;  // feet
};

// The airports of the demo navigation database, the only high ground the model knows.
constexpr Airport Airports[] = {
    {38.8058, -104.7008, 6187}, {39.8617, -104.6731, 5434}, {39.5701, -104.8493, 5885}, {38.2891, -104.4966, 4726},
    {38.9458, -104.5699, 6874}, {38.9697, -104.8128, 6572}, {39.7017, -104.7517, 5662}, {38.6784, -104.7568, 5838},
    {38.0497, -103.5094, 4238}, {39.7847, -104.5376, 5512},
};

// The ground: each field's elevation out to FieldRadiusNm, sloping down to a plain at the
// lowest field's elevation by SlopeEndNm; the plain sinks to sea level from PlainReachNm
// to PlainEndNm away from every field. It has no steps: with the nearest field's
// elevation alone the ground stepped by up to two thousand feet where the nearest field
// changed, enough for a descent between fields to meet it in the air.
constexpr double FieldRadiusNm = 3, SlopeEndNm = 8, PlainReachNm = 100, PlainEndNm = 150;
constexpr double PlainElevation = [] {
  double lowest = Airports[0].elevation;
  for (const Airport& a : Airports) lowest = std::min(lowest, a.elevation);
  return lowest;
}();

struct Station {
  std::string_view ident;
  double latitude, longitude;
  int frequency;  // MHz x 100
  bool vor, dme, localizer, glideslope;
  double range;      // nautical miles
  double course;     // localizers: inbound course, degrees true
  double elevation;  // localizers: the ground where the glide path ends, feet
};

constexpr double GlideslopeSetBackNm = 1.8;  // from the localizer back to the touchdown zone

// The VOR, DME and localizer stations of the demo navigation database, the one the
// displays load, so that whatever they find tuned is what the receivers hear.
const std::vector<Station>& Stations() {
  static const common::NavDatabase database = tools::navdb::DemoDatabase();
  static const std::vector<Station> stations = [] {
    using namespace tools::navdb;  // the kinds the database carries
    std::vector<Station> out;
    for (int i = 0; i < database.NavAidCount; ++i) {
      const common::NavAidRecord& r = database.NavAids[static_cast<size_t>(i)];
      const uint32_t kind = r.Kind;
      const bool localizer = kind == kIls || kind == kLocalizer || kind == kDirectional;
      // A TACAN gives a civil receiver its distance only.
      if (kind != kVor && kind != kVortac && kind != kTacan && !localizer) continue;
      Station station{r.Head.Ident,
                      r.Head.Latitude,
                      r.Head.Longitude,
                      static_cast<int>(r.Frequency),
                      kind == kVor || kind == kVortac,
                      kind != kVor,
                      localizer,
                      kind == kIls,
                      static_cast<double>(r.Range),
                      static_cast<double>(r.Course),
                      0};
      if (station.glideslope) {
        double latitude = station.latitude, longitude = station.longitude;
        MoveAlong(latitude, longitude, station.course + 180, GlideslopeSetBackNm);
        station.elevation = GroundElevation(latitude, longitude);
      }
      out.push_back(station);
    }
    return out;
  }();
  return stations;
}

constexpr double LocalizerHalfWidth = 35;  // degrees either side of the beam
constexpr double GlideslopeHalfWidth = 10;
constexpr double GlideslopeReachNm = 18;
constexpr double GlideslopeAngle = 3.0;

// ---- encodings -------------------------------------------------------------------------

int BcdValue(uint16_t bcd) {
  return ((((bcd >> 12) & 15) * 10 + ((bcd >> 8) & 15)) * 10 + ((bcd >> 4) & 15)) * 10 + (bcd & 15);
}

int32_t Round32(double value) {
  return static_cast<int32_t>(std::clamp(std::lround(value), -2147483647L - 1, 2147483647L));
}

int16_t Round16(double value) { return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L)); }

uint16_t RoundU16(double value) { return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L)); }

// Fraction of a full circle in an unsigned word of `bits` bits.
uint64_t CircleFraction(double degrees, int bits) {
  const double scaled = Wrap360(degrees) / 360.0 * std::ldexp(1.0, bits);
  const double top = std::ldexp(1.0, bits) - 1.0;
  return static_cast<uint64_t>(std::min(std::round(scaled), top));
}

int32_t Angle32(double degrees) { return static_cast<int32_t>(static_cast<uint32_t>(CircleFraction(degrees, 32))); }
uint16_t Angle16(double degrees) { return static_cast<uint16_t>(CircleFraction(degrees, 16)); }

int32_t Latitude32(double degrees) { return Round32(degrees * 10001750.0 / 90.0); }

double Rankine(double celsius) { return (celsius + 273.15) * 1.8; }
double Fahrenheit(double celsius) { return celsius * 1.8 + 32.0; }

// ---- atmosphere (standard day) ---------------------------------------------------------

double TemperatureC(double altitudeFt) { return std::max(15.0 - 0.0019812 * altitudeFt, -56.5); }

double DensityRatio(double altitudeFt) {
  const double theta = (TemperatureC(altitudeFt) + 273.15) / 288.15;
  const double delta =
      altitudeFt < 36089 ? std::pow(theta, 5.25588) : 0.22336 * std::exp(-(altitudeFt - 36089) / 20806.0);
  return delta / theta;
}

double TrueAirspeed(double indicated, double altitudeFt) { return indicated / std::sqrt(DensityRatio(altitudeFt)); }

double TotalAirTempC(double trueAirspeed, double altitudeFt) {
  const double kelvin = TemperatureC(altitudeFt) + 273.15;
  const double mach = trueAirspeed / (38.967854 * std::sqrt(kelvin));
  return kelvin * (1 + 0.2 * mach * mach) - 273.15;
}

// ---- the aircraft's performance --------------------------------------------------------

constexpr double GearSecondsToTravel = 6;
constexpr double FlapsSecondsToTravel = 30;
constexpr double EngineSpoolSeconds = 1.5;

double Fraction(double fullScale) { return std::clamp(fullScale / FullScale, 0.0, 1.0); }

// Thrust of each engine that holds the speed at this vertical speed, 0 idle .. 1 full: the
// aircraft's level thrust at its reference speed, more for speed (in proportion to that
// speed), climb, flaps and gear.
double RequiredThrust(const ModelState& s, double verticalSpeed) {
  const Aircraft& a = s.aircraft;
  return a.levelThrust + (s.indicatedAirspeed - a.referenceSpeed) * 0.0015 * (250 / a.referenceSpeed) +
         verticalSpeed / 8000 + 0.15 * Fraction(s.flapsPosition) + 0.08 * Fraction(s.gearPosition);
}

double AngleOfAttack(const ModelState& s) {
  if (s.onGround) return 0;
  const double ratio = 210.0 / std::max(s.indicatedAirspeed, 60.0);
  return std::clamp(3.0 + 4.5 * (ratio * ratio - 1) - 3.0 * Fraction(s.flapsPosition), -2.0, 15.0);
}

// Pitch that flies this vertical speed, nose up positive.
double PitchFor(const ModelState& s, double verticalSpeed) {
  if (s.onGround) return 0;
  const double along = std::max(s.trueAirspeed, 60.0) * FeetPerNauticalMile / 60.0;  // feet per minute
  return AngleOfAttack(s) + Degrees(std::atan2(verticalSpeed, along));
}

// Bank of a coordinated turn at this rate, right positive: tan(bank) = V omega / g.
double BankFor(double turnRate, double trueAirspeed) {
  return Degrees(std::atan(Radians(turnRate) * trueAirspeed * KnotsToMetresPerSecond / Gravity));
}

// The fastest turn the autopilot flies: a rate-one turn, or above about 170 kt true the
// rate that the bank limit gives (omega = g tan(bank) / V), so that turn and bank agree.
double TurnRateLimit(double trueAirspeed) {
  const double metresPerSecond = trueAirspeed * KnotsToMetresPerSecond;
  if (metresPerSecond <= 0) return StandardRate;
  return std::min(StandardRate, Degrees(Gravity * std::tan(Radians(MaxBank)) / metresPerSecond));
}

}  // namespace

double IndicatedAltitude(const ModelState& s) {
  return s.altitude + (s.altimeterMillibars - 1013.25) * 27.0;  // about 27 ft per millibar
}

namespace {

double MoveToward(double value, double target, double maxStep) {
  return value + std::clamp(target - value, -maxStep, maxStep);
}

// On the ground the levers are the crew's: the autothrottle neither takes off nor keeps a
// landed aircraft rolling.
bool AutothrottleActive(const ModelState& s) { return s.speedHold && s.autothrottleArmed && !s.onGround; }

// ---- radios --------------------------------------------------------------------------

NavReception Receive(const ModelState& s, uint16_t activeBcd, double course) {
  NavReception r;
  const int frequency = 10000 + BcdValue(activeBcd);
  const Station* station = nullptr;
  double distance = 0;
  for (const Station& candidate : Stations()) {
    if (candidate.frequency != frequency) continue;
    const double d = common::CalcDistance(candidate.latitude, candidate.longitude, s.latitude, s.longitude);
    if (!station || d < distance) station = &candidate, distance = d;
  }
  if (!station || distance > station->range) return r;
  const double fromStation = common::CalcBearing(station->latitude, station->longitude, s.latitude, s.longitude);
  r.radial = Wrap360(fromStation - s.magneticVariation);
  if (station->localizer) {
    const double offBeam = Wrap180(fromStation - (station->course + 180));
    if (std::fabs(offBeam) > LocalizerHalfWidth) return r;
    r.localizer = true;
    r.toFrom = 1;
    r.localizerCourse = station->course;
    r.courseDeviation = offBeam;
    double gsLatitude = station->latitude, gsLongitude = station->longitude;
    MoveAlong(gsLatitude, gsLongitude, station->course + 180, GlideslopeSetBackNm);
    const double toPoint = common::CalcDistance(gsLatitude, gsLongitude, s.latitude, s.longitude);
    if (station->glideslope && std::fabs(offBeam) <= GlideslopeHalfWidth && toPoint <= GlideslopeReachNm &&
        toPoint > 0.01) {
      r.glideslope = true;
      const double elevation = Degrees(std::atan2(s.altitude - station->elevation, toPoint * FeetPerNauticalMile));
      r.glideslopeDeviation = GlideslopeAngle - elevation;
    }
  } else if (station->vor) {
    if (std::fabs(Wrap180(r.radial - course)) < 90) {
      r.toFrom = 2;
      r.courseDeviation = Wrap180(course - r.radial);
    } else {
      r.toFrom = 1;
      r.courseDeviation = Wrap180(r.radial - (course + 180));
    }
  }
  // A DME alone gives its distance but no bearing: the receiver hears no navigation signal.
  r.received = station->vor || station->localizer;
  r.dme = station->dme;
  r.ident = station->ident;
  r.stationLatitude = station->latitude;
  r.stationLongitude = station->longitude;
  r.distance = distance;
  return r;
}

// Swaps active and standby of each radio whose bit the interface set, then clears the bits
// so that the next press is seen again.
void ApplyRadioSwaps(OffsetStore& store) {
  const uint8_t bits = store.Get<uint8_t>(of::RadioSwap);
  if (bits == 0) return;
  struct Swap {
    uint8_t bit;
    uint32_t active, standby;
  };
  constexpr Swap swaps[] = {{8, of::Com1Active, of::Com1Standby},
                            {4, of::Com2Active, of::Com2Standby},
                            {2, of::Nav1Active, of::Nav1Standby},
                            {1, of::Nav2Active, of::Nav2Standby}};
  for (const Swap& swap : swaps) {
    if ((bits & swap.bit) == 0) continue;
    const uint16_t active = store.Get<uint16_t>(swap.active);
    store.Set<uint16_t>(swap.active, store.Get<uint16_t>(swap.standby));
    store.Set<uint16_t>(swap.standby, active);
  }
  store.Set<uint8_t>(of::RadioSwap, 0);
}

// ---- traffic --------------------------------------------------------------------------

struct AirborneStart {
  uint32_t id;
  std::string_view callsign;
  double bearing, distance, above, headingOffset, speed, verticalSpeed, turnRate;
  bool collisionCourse;
};
// Relative to the aircraft: one passing head-on 2500 ft above and 4.5 NM abeam, one crossing
// 8 NM behind while it climbs and descends, one circling 3000 ft above off to the right, and
// one on a collision course 400 ft above, which steers for the aircraft whatever its own
// heading. Only the last comes near enough for an advisory: with the aircraft at 250 kt it
// closes from 10 NM to 6 NM (a traffic advisory) in about 25 s and to 2 NM (a resolution
// advisory) in about 50 s, passes, and starts a new run once 12 NM behind.
constexpr AirborneStart AirborneStarts[] = {
    {101, "QEL101", 35, 8, 2500, 180, 250, 0, 0, false},
    {102, "UAL2231", -80, 15, -2000, 90, 280, 1500, 0, false},
    {103, "SWA418", 10, 10, 400, 0, 300, 0, 0, true},
    {104, "N52QL", 120, 8, 3000, 0, 150, 0, 1.5, false},
};
constexpr double TrafficLeashNm = 30;
constexpr double TrafficAltitudeBand = 3000;
// A target on a collision course steers for the aircraft until this near, then flies on.
constexpr double CollisionPassNm = 1;
constexpr double CollisionRestartNm = 12;

struct GroundStart {
  uint32_t id;
  std::string_view callsign;
  double latitude, longitude, heading, speed, legSeconds;
};
// On the ramp and taxiway at Colorado Springs.
constexpr GroundStart GroundStarts[] = {
    {201, "N738QL", 38.8090, -104.6985, 180, 0, 0},
    {202, "FDX1207", 38.8060, -104.6940, 354, 15, 90},
    {203, "SKW5501", 38.8120, -104.6960, 90, 0, 0},
};
constexpr double GroundTrafficElevation = 6187;

// Puts an airborne target at its place and heading relative to the aircraft; one on a
// collision course heads straight for it.
void PlaceNearAircraft(TrafficTarget& t, const ModelState& s) {
  const double trueHeading = s.heading + s.magneticVariation;
  t.latitude = s.latitude;
  t.longitude = s.longitude;
  MoveAlong(t.latitude, t.longitude, trueHeading + t.homeBearing, t.homeDistance);
  t.altitude = std::max(s.altitude + t.homeAltitude, s.groundElevation + 500);
  t.heading = t.collisionCourse ? common::CalcBearing(t.latitude, t.longitude, s.latitude, s.longitude)
                                : Wrap360(trueHeading + t.homeHeading);
  t.passed = false;
}

void InitTraffic(ModelState& s) {
  for (size_t i = 0; i < s.airborneTraffic.size(); ++i) {
    const AirborneStart& a = AirborneStarts[i];
    TrafficTarget& t = s.airborneTraffic[i];
    t = TrafficTarget{};
    t.id = a.id;
    t.callsign = a.callsign;
    t.homeBearing = a.bearing;
    t.homeDistance = a.distance;
    t.homeAltitude = a.above;
    t.homeHeading = a.headingOffset;
    t.collisionCourse = a.collisionCourse;
    t.speed = a.speed;
    t.verticalSpeed = a.verticalSpeed;
    t.turnRate = a.turnRate;
    PlaceNearAircraft(t, s);
  }
  for (size_t i = 0; i < s.groundTraffic.size(); ++i) {
    const GroundStart& g = GroundStarts[i];
    TrafficTarget& t = s.groundTraffic[i];
    t = TrafficTarget{};
    t.id = g.id;
    t.callsign = g.callsign;
    t.latitude = g.latitude;
    t.longitude = g.longitude;
    t.altitude = GroundTrafficElevation;
    t.heading = g.heading;
    t.speed = g.speed;
    t.legSeconds = t.legSecondsLeft = g.legSeconds;
  }
}

void StepTraffic(ModelState& s, double dt) {
  for (TrafficTarget& t : s.airborneTraffic) {
    if (t.collisionCourse && !t.passed) {
      t.heading = common::CalcBearing(t.latitude, t.longitude, s.latitude, s.longitude);
      t.passed = common::CalcDistance(s.latitude, s.longitude, t.latitude, t.longitude) < CollisionPassNm;
    }
    MoveAlong(t.latitude, t.longitude, t.heading, t.speed * dt / 3600.0);
    t.heading = Wrap360(t.heading + t.turnRate * dt);
    t.altitude += t.verticalSpeed / 60.0 * dt;
    // Climbers and descenders turn back before they leave the band around the aircraft.
    const double above = t.altitude - s.altitude;
    if ((t.verticalSpeed > 0 && above > TrafficAltitudeBand) || (t.verticalSpeed < 0 && above < -TrafficAltitudeBand)) {
      t.verticalSpeed = -t.verticalSpeed;
    }
    t.altitude = std::max(t.altitude, s.groundElevation + 500);
    const double distance = common::CalcDistance(s.latitude, s.longitude, t.latitude, t.longitude);
    if (distance > TrafficLeashNm || (t.passed && distance > CollisionRestartNm)) PlaceNearAircraft(t, s);
  }
  for (TrafficTarget& t : s.groundTraffic) {
    if (t.speed <= 0) continue;
    MoveAlong(t.latitude, t.longitude, t.heading, t.speed * dt / 3600.0);
    t.legSecondsLeft -= dt;
    if (t.legSecondsLeft <= 0) {
      t.heading = Wrap360(t.heading + 180);
      t.legSecondsLeft += t.legSeconds;
    }
  }
}

template <size_t N>
void WriteTrafficTable(OffsetStore& store, uint32_t table, const std::array<TrafficTarget, N>& targets) {
  std::array<uint8_t, of::TrafficSlots * of::TrafficSlotSize> bytes{};
  for (size_t i = 0; i < N; ++i) {
    const TrafficTarget& t = targets[i];
    uint8_t* slot = bytes.data() + i * of::TrafficSlotSize;
    const float latitude = static_cast<float>(t.latitude), longitude = static_cast<float>(t.longitude);
    const float altitude = static_cast<float>(t.altitude);
    const uint16_t heading = Angle16(t.heading), speed = RoundU16(t.speed);
    std::memcpy(slot + of::SlotId, &t.id, sizeof t.id);
    std::memcpy(slot + of::SlotLatitude, &latitude, sizeof latitude);
    std::memcpy(slot + of::SlotLongitude, &longitude, sizeof longitude);
    std::memcpy(slot + of::SlotAltitude, &altitude, sizeof altitude);
    std::memcpy(slot + of::SlotHeading, &heading, sizeof heading);
    std::memcpy(slot + of::SlotSpeed, &speed, sizeof speed);
    const size_t room = of::TrafficSlotSize - of::SlotCallsign - 1;  // keeps a NUL
    std::memcpy(slot + of::SlotCallsign, t.callsign.data(), std::min(t.callsign.size(), room));
  }
  store.Write(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// ---- reading what the interface wrote ------------------------------------------------

void ReadInputs(ModelState& s, OffsetStore& store) {
  s.paused = store.Get<uint16_t>(of::Pause) != 0;
  s.autopilotMaster = store.Get<int32_t>(of::AutopilotMaster) != 0;
  s.headingHold = store.Get<int32_t>(of::HeadingHold) != 0;
  s.altitudeHold = store.Get<int32_t>(of::AltitudeHold) != 0;
  s.speedHold = store.Get<int32_t>(of::SpeedHold) != 0;
  s.navHold = store.Get<int32_t>(of::NavHold) != 0;
  s.approachHold = store.Get<int32_t>(of::ApproachCommand) != 0;
  s.autothrottleArmed = store.Get<int32_t>(of::AutothrottleArm) != 0;
  s.flightDirector = store.Get<int32_t>(of::FlightDirector) != 0;
  s.mcpHeading = store.Get<uint16_t>(of::McpHeading) * 360.0 / 65536.0;
  s.mcpAltitude = store.Get<int32_t>(of::McpAltitude) / (65536.0 * FeetToMetres);
  s.mcpSpeed = store.Get<int16_t>(of::McpSpeed);
  s.mcpVerticalSpeed = store.Get<int16_t>(of::McpVerticalSpeed);
  s.gearLever = std::clamp<double>(store.Get<int32_t>(of::GearLever), 0, FullScale);
  s.flapsLever = std::clamp<double>(store.Get<int32_t>(of::FlapsLever), 0, FullScale);
  // A setting outside an altimeter's window is not taken further than its end.
  s.altimeterMillibars = std::clamp(store.Get<uint16_t>(of::AltimeterSetting) / 16.0, 940.0, 1050.0);
  if (!AutothrottleActive(s)) {
    const int engines = s.aircraft.engines;
    double levers = 0;
    for (int e = 0; e < engines; ++e) levers += store.Get<int16_t>(of::Engine[e].throttle);
    s.thrustCommand = Fraction(levers / engines);
  }
  ApplyRadioSwaps(store);
}

// ---- one step of flight ----------------------------------------------------------------

// The approach mode. Armed, it leaves the aircraft to the modes it has until the localizer
// needle comes within capture range, then follows the localizer and lets go of heading
// hold; on the localizer it captures the glide slope once the aircraft reaches the path
// (from below, or at once from above) and lets go of altitude hold. A hold pressed after
// its capture is let go again: only the approach switch or the autopilot's master leaves
// the approach. Low over the ground it flares and, once down, rolls out along the
// localizer.
constexpr double LocalizerCaptureDegrees = 2.5;  // two dots of the localizer needle
constexpr double FlareHeight = 50;               // feet above the ground
constexpr double RetardHeight = 30;              // the autothrottle brings the levers to idle

double HeightAboveGround(const ModelState& s) { return std::max(0.0, s.altitude - s.groundElevation); }

void StepApproach(ModelState& s) {
  const NavReception& nav = s.nav[0];
  if (!s.autopilotMaster || !s.approachHold || !nav.localizer) {
    s.localizerCaptured = s.glideslopeCaptured = s.flare = false;
    return;
  }
  if (!s.localizerCaptured && std::fabs(nav.courseDeviation) <= LocalizerCaptureDegrees && !s.onGround)
    s.localizerCaptured = true;
  // Reached from below, or at once when the aircraft is at or above the path.
  if (s.localizerCaptured && !s.glideslopeCaptured && nav.glideslope && !s.onGround && nav.glideslopeDeviation <= 0.05)
    s.glideslopeCaptured = true;
  if (s.localizerCaptured) s.headingHold = false;
  if (s.glideslopeCaptured) s.altitudeHold = false;
  // The flare, begun, lasts to the ground whatever the ground under it does.
  if (s.glideslopeCaptured && !s.onGround && HeightAboveGround(s) < FlareHeight) s.flare = true;
}

// The heading the autopilot steers for, if it steers: the localizer once captured (on the
// ground too, for the rollout), the NAV1 course (with an intercept angle that grows with
// the deviation) in NAV hold, else the selected heading.
std::optional<double> LateralTarget(const ModelState& s, double course1) {
  if (!s.autopilotMaster) return std::nullopt;
  if (s.onGround && !s.localizerCaptured) return std::nullopt;
  const NavReception& nav = s.nav[0];
  if ((s.localizerCaptured || s.navHold) && nav.received) {
    const double course = nav.localizer ? nav.localizerCourse - s.magneticVariation : course1;
    const double gain = nav.localizer ? 8.0 : 3.0;
    const double track = course + std::clamp(nav.courseDeviation * gain, -30.0, 30.0);
    // Heading into the wind so that the track, not the heading, lies on the course; in the
    // flare the crab comes out, so that the wheels meet the runway along it.
    const double crosswind =
        s.flare || s.onGround ? 0.0 : s.windSpeed * std::sin(Radians(s.windDirection - (track + s.magneticVariation)));
    const double correction = Degrees(std::asin(std::clamp(crosswind / std::max(s.trueAirspeed, 60.0), -0.5, 0.5)));
    return Wrap360(track + correction);
  }
  if (s.headingHold) return s.mcpHeading;
  return std::nullopt;
}

double VerticalTarget(ModelState& s) {
  if (s.onGround) return 0;
  // The flare: the sink rate eases with the height, from about 500 ft/min at 50 ft to 120
  // at the ground, some ten seconds from its start to the touchdown.
  if (s.flare) return -(HeightAboveGround(s) * 8.0 + 120.0);
  if (s.glideslopeCaptured && s.nav[0].glideslope) {
    const double alongPath = s.groundSpeed * FeetPerNauticalMile / 60.0 * std::tan(Radians(GlideslopeAngle));
    return std::clamp(-alongPath + s.nav[0].glideslopeDeviation * 1500.0, -2500.0, 1000.0);
  }
  if (s.autopilotMaster && s.altitudeHold) {
    const double rate = s.mcpVerticalSpeed != 0 ? std::fabs(s.mcpVerticalSpeed) : DefaultClimbRate;
    // Ten feet per minute for each foot still to go: the level-off starts 150 ft early at
    // 1500 fpm and closes the rest in about six-second steps.
    return std::clamp((s.mcpAltitude - IndicatedAltitude(s)) * 10.0, -rate, rate);
  }
  return s.verticalSpeed;  // hands off: the aircraft keeps what it was doing
}

void Fly(ModelState& s, double dt, double course1) {
  // Lateral: the turn rate follows the wanted rate with a roll-in of half a second per
  // degree per second, and the bank follows the turn.
  const double rateLimit = TurnRateLimit(s.trueAirspeed);
  double wantedRate = 0;
  StepApproach(s);
  if (const std::optional<double> target = LateralTarget(s, course1)) {
    wantedRate = std::clamp(Wrap180(*target - s.heading) * 0.5, -rateLimit, rateLimit);
  }
  // On the ground only the rollout steers, and only while the aircraft rolls.
  if (s.onGround && (!s.localizerCaptured || s.indicatedAirspeed <= 0)) wantedRate = 0;
  // A turn begun slower stays within the bank limit as the speed grows.
  s.turnRate = std::clamp(MoveToward(s.turnRate, wantedRate, 1.5 * dt), -rateLimit, rateLimit);
  s.heading = Wrap360(s.heading + s.turnRate * dt);
  s.bank = s.onGround ? 0.0 : BankFor(s.turnRate, s.trueAirspeed);
  s.commandedBank = s.onGround ? 0.0 : BankFor(wantedRate, s.trueAirspeed);

  // Vertical.
  const double wantedVs = VerticalTarget(s);
  s.verticalSpeed = s.onGround ? 0 : MoveToward(s.verticalSpeed, wantedVs, 500.0 * dt);
  s.altitude += s.verticalSpeed / 60.0 * dt;

  // Speed: the autothrottle sets the thrust that closes on the selected speed; otherwise
  // the levers do. The surplus over what holds the speed accelerates the aircraft.
  if (AutothrottleActive(s)) {
    s.thrustCommand =
        std::clamp(RequiredThrust(s, s.verticalSpeed) + 0.04 * (s.mcpSpeed - s.indicatedAirspeed), 0.0, 1.0);
    // In the flare the levers come back to idle for the touchdown, and stay there for the
    // rollout.
    if (s.flare && HeightAboveGround(s) < RetardHeight) s.thrustCommand = 0;
  }
  s.thrust += (s.thrustCommand - s.thrust) * std::min(1.0, dt / EngineSpoolSeconds);
  if (s.onGround) {
    // Take-off thrust rolls the aircraft until it rotates and climbs away; anything less
    // and the brakes bring it to a stop.
    const double acceleration = s.thrust >= 0.5 ? s.thrust * 5.0 - 1.0 : -3.0;
    s.indicatedAirspeed = std::max(0.0, s.indicatedAirspeed + acceleration * dt);
    if (s.indicatedAirspeed >= 150 && acceleration > 0) {
      s.onGround = false;
      s.verticalSpeed = DefaultClimbRate;
    }
  } else {
    const double acceleration = (s.thrust - RequiredThrust(s, s.verticalSpeed)) * 6.0;  // knots per second
    s.indicatedAirspeed = std::clamp(s.indicatedAirspeed + acceleration * dt, 100.0, 400.0);
  }

  // Over the ground: the air moves the aircraft, the wind moves the air.
  s.trueAirspeed = TrueAirspeed(s.indicatedAirspeed, s.altitude);
  const double trueHeading = Radians(s.heading + s.magneticVariation);
  double north = s.trueAirspeed * std::cos(trueHeading), east = s.trueAirspeed * std::sin(trueHeading);
  if (!s.onGround) {
    north -= s.windSpeed * std::cos(Radians(s.windDirection));
    east -= s.windSpeed * std::sin(Radians(s.windDirection));
  }
  s.groundSpeed = std::hypot(north, east);
  if (s.groundSpeed > 0)
    MoveAlong(s.latitude, s.longitude, Degrees(std::atan2(east, north)), s.groundSpeed * dt / 3600.0);

  s.groundElevation = GroundElevation(s.latitude, s.longitude);
  if (s.altitude <= s.groundElevation || s.onGround) {
    s.altitude = s.groundElevation;
    if (s.verticalSpeed <= 0) {  // touches down; a climb just begun goes on
      s.onGround = true;
      s.verticalSpeed = 0;
    }
  }
  s.angleOfAttack = AngleOfAttack(s);
  s.pitch = PitchFor(s, s.verticalSpeed);
  s.commandedPitch = PitchFor(s, wantedVs);
}

void RunSystems(ModelState& s, double dt) {
  s.gearPosition = MoveToward(s.gearPosition, s.gearLever, FullScale / GearSecondsToTravel * dt);
  s.flapsPosition = MoveToward(s.flapsPosition, s.flapsLever, FullScale / FlapsSecondsToTravel * dt);

  // Fuel goes from the centre tank first, then from both mains alike.
  const Aircraft& a = s.aircraft;
  double burn = a.engines * RunningEngine(a, s.thrust).fuelFlow / a.poundsPerGallon * dt / 3600.0;
  const double fromCentre = std::min(burn, s.fuel[2]);
  s.fuel[2] -= fromCentre;
  burn -= fromCentre;
  s.fuel[0] = std::max(0.0, s.fuel[0] - burn / 2);
  s.fuel[1] = std::max(0.0, s.fuel[1] - burn / 2);

  // The cabin follows the aircraft up to 6000 ft, then climbs 2000 ft more by 41000 ft.
  const double cabinTarget = s.altitude < 6000 ? s.altitude : 6000 + (s.altitude - 6000) * 2000.0 / 35000.0;
  const double before = s.cabinAltitude;
  s.cabinAltitude = MoveToward(s.cabinAltitude, cabinTarget, 500.0 / 60.0 * dt);
  if (dt > 0) s.cabinRate = (s.cabinAltitude - before) / dt * 60.0;

  s.timeOfDay = std::fmod(s.timeOfDay + dt, 86400.0);
  s.flightTime += dt;
}

// ---- writing what the interface reads ------------------------------------------------

void WriteText(OffsetStore& store, uint32_t offset, std::string_view text, size_t size) {
  std::array<char, of::FlightPlanPathSize> bytes{};
  // An empty view may hold no pointer at all, which memcpy must not be given.
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), std::min(text.size(), size - 1));
  store.Write(offset, bytes.data(), static_cast<uint32_t>(size));
}

void WriteRadios(const ModelState& s, OffsetStore& store) {
  uint16_t signalBits = 0;
  for (size_t i = 0; i < 2; ++i) {
    const NavReception& r = s.nav[i];
    const of::NavReceiverOffsets& o = of::NavReceiver[i];
    const uint8_t flags = static_cast<uint8_t>((r.received ? 0x01 : 0) | (r.dme ? 0x02 : 0) |
                                               (r.glideslope ? 0x40 : 0) | (r.localizer ? 0x80 : 0));
    // Deviations in the needles' own units: 50 per dot across (1.25 degrees a dot on a
    // localizer, 4 on a VOR), 55 per dot up and down (0.35 degrees a dot), pinned at 127.
    const double perDegree = r.localizer ? 40.0 : 12.5;
    const float across = static_cast<float>(std::clamp(r.courseDeviation * perDegree, -127.0, 127.0));
    // The up-down needle reads positive when the path lies below the aircraft (the display
    // draws it below its centre), so an aircraft under the path sends a negative value.
    const float upDown = static_cast<float>(std::clamp(-r.glideslopeDeviation / 0.35 * 55.0, -127.0, 127.0));
    store.Set<int32_t>(o.stationLatitude, r.received ? Latitude32(r.stationLatitude) : 0);
    store.Set<int32_t>(o.stationLongitude, r.received ? Angle32(r.stationLongitude) : 0);
    WriteText(store, o.ident, r.ident, 6);
    store.Set<int8_t>(o.toFrom, static_cast<int8_t>(r.received ? r.toFrom : 0));
    store.Set<int8_t>(o.glideslopeValid, r.glideslope ? 1 : 0);
    store.Set<uint8_t>(o.codeFlags, flags);  // one byte: the next ones hold the course
    store.Set<uint16_t>(o.radial, r.received ? Angle16(r.radial) : 0);
    store.Set<int32_t>(o.signalStrength, r.received ? 255 : 0);
    // The beam's heading away from the station, the reverse of the inbound course.
    store.Set<int16_t>(o.ilsHeading, r.localizer ? static_cast<int16_t>(Angle16(r.localizerCourse + 180)) : 0);
    store.Set<uint16_t>(o.dmeDistance, r.dme ? RoundU16(r.distance * 10) : 0);
    store.Set<float>(o.localizerDeviation, r.received ? across : 0.0f);
    store.Set<float>(o.glideslopeDeviation, r.glideslope ? upDown : 0.0f);
    if (r.received) signalBits |= static_cast<uint16_t>(i == 0 ? 0x02 : 0x04);
    if (r.dme) signalBits |= static_cast<uint16_t>(i == 0 ? 0x10 : 0x20);
  }
  store.Set<uint16_t>(of::NavSignalBits, signalBits);
}

void WriteEngines(const ModelState& s, OffsetStore& store) {
  const double ambient = TemperatureC(s.altitude);
  const Aircraft& a = s.aircraft;
  const EngineReadings running = RunningEngine(a, s.thrust);
  for (size_t e = 0; e < of::Engine.size(); ++e) {
    const of::EngineOffsets& o = of::Engine[e];
    // An engine the aircraft lacks reads nothing, its temperatures the air's.
    EngineReadings r{.egt = ambient, .oilTemp = ambient, .cylinderHead = ambient};
    if (static_cast<int>(e) < a.engines) r = running;
    store.Set<double>(o.n1, r.n1);
    store.Set<uint16_t>(o.n2, RoundU16(r.n2 * 163.84));
    store.Set<double>(o.egt, Rankine(r.egt));
    store.Set<double>(o.oilPressure, r.oilPressure * 144);
    store.Set<double>(o.oilTemp, Rankine(r.oilTemp));
    store.Set<int32_t>(o.oilQuantity, Round32(r.oilQuantity * 163.84));
    store.Set<int32_t>(o.vibration, Round32(r.vibration * 3276.8));
    store.Set<double>(o.fuelFlow, r.fuelFlow);
    store.Set<double>(o.cht, Fahrenheit(r.cylinderHead));
    store.Set<double>(o.propRpm, r.propellerRpm);
    // The autothrottle moves the levers it drives.
    if (AutothrottleActive(s)) store.Set<int16_t>(o.throttle, Round16(s.thrustCommand * FullScale));
  }
  store.Set<int32_t>(of::Engine1Indicator, 0);
  store.Set<int32_t>(of::Engine2Indicator, 0);
  store.Set<uint16_t>(of::EngineCount, static_cast<uint16_t>(a.engines));
  store.Set<uint8_t>(of::EngineType, static_cast<uint8_t>(a.kind));
  store.Set<int32_t>(of::RpmScale, a.rpmScale / 10);  // the hub multiplies by ten
  store.Set<double>(of::ThrustFraction, s.thrust);

  struct Tank {
    uint32_t level, capacity;
  };
  constexpr Tank tanks[] = {
      {of::LeftLevel, of::LeftCapacity}, {of::RightLevel, of::RightCapacity}, {of::CenterLevel, of::CenterCapacity}};
  for (size_t i = 0; i < 3; ++i) {
    const double capacity = a.tankCapacity[i];
    store.Set<int32_t>(tanks[i].capacity, Round32(capacity));
    store.Set<int32_t>(tanks[i].level, capacity > 0 ? Round32(s.fuel[i] / capacity * FuelLevelFull) : 0);
  }
}

int FlapDetentIndex(const Aircraft& a, double lever) {
  int best = 0;
  for (int i = 1; i < a.flapDetents; ++i) {
    if (std::fabs(a.flapLevers[i] - Fraction(lever)) < std::fabs(a.flapLevers[best] - Fraction(lever))) best = i;
  }
  return best;
}

void WriteOutputs(const ModelState& s, OffsetStore& store) {
  const double indicated = IndicatedAltitude(s);
  const double trueHeading = s.heading + s.magneticVariation;
  store.Set<uint16_t>(of::PauseIndicator, s.paused ? 1 : 0);
  store.Set<double>(of::Latitude, s.latitude);
  store.Set<double>(of::Longitude, s.longitude);
  store.Set<double>(of::Heading, Wrap360(s.heading));
  store.Set<int32_t>(of::Altitude, Round32(indicated));
  store.Set<int32_t>(of::GroundElevation, Round32(s.groundElevation * FeetToMetres * 256));
  store.Set<int32_t>(of::RadioAltitude, Round32(std::max(0.0, s.altitude - s.groundElevation) * FeetToMetres * 65536));
  store.Set<int32_t>(of::VerticalSpeed, Round32(s.verticalSpeed / 60.0 * FeetToMetres * 256));
  store.Set<int32_t>(of::Pitch, Angle32(-s.pitch));
  store.Set<int32_t>(of::Bank, Angle32(-s.bank));
  store.Set<int32_t>(of::IndicatedAirspeed, Round32(s.indicatedAirspeed * 128));
  store.Set<int32_t>(of::TrueAirspeed, Round32(s.trueAirspeed * 128));
  store.Set<int32_t>(of::GroundSpeed, Round32(s.groundSpeed * KnotsToMetresPerSecond * 65536));
  store.Set<double>(of::AngleOfAttack, s.angleOfAttack / DisplayDegreesPerRadian);
  store.Set<double>(of::Sideslip, 0.0);
  store.Set<double>(of::MagneticVariation, s.magneticVariation * HubPi / 180.0);
  store.Set<int16_t>(of::OutsideAirTemp, Round16(TemperatureC(s.altitude) * 256));
  store.Set<int16_t>(of::TotalAirTemp, Round16(TotalAirTempC(s.trueAirspeed, s.altitude) * 256));
  store.Set<double>(of::WindSpeed, s.windSpeed * KnotsToMetresPerSecond);
  store.Set<double>(of::WindDirection, Wrap360(s.windDirection));

  store.Set<int32_t>(of::ApproachHold, s.approachHold ? 1 : 0);
  store.Set<double>(of::FlightDirectorPitch, s.flightDirector ? -s.commandedPitch : 0.0);
  store.Set<double>(of::FlightDirectorBank, s.flightDirector ? -s.commandedBank : 0.0);

  store.Set<int32_t>(of::GearPosition, Round32(s.gearPosition));
  store.Set<int32_t>(of::FlapsPosition, Round32(s.flapsPosition));
  store.Set<int32_t>(of::FlapsDetent, FlapDetentIndex(s.aircraft, s.flapsLever));
  store.Set<int32_t>(of::FlapDetentCount, s.aircraft.flapDetents - 1);

  WriteRadios(s, store);
  WriteEngines(s, store);

  store.Set<int32_t>(of::CabinAltitude, Round32(s.cabinAltitude));
  store.Set<float>(of::CabinRate, static_cast<float>(s.cabinRate));
  store.Set<int32_t>(of::BatteryMaster, 1);
  store.Set<int32_t>(of::AvionicsMaster, 1);
  const int seconds = static_cast<int>(s.timeOfDay);
  store.Set<uint8_t>(of::ClockHour, static_cast<uint8_t>(seconds / 3600));
  store.Set<uint8_t>(of::ClockMinute, static_cast<uint8_t>(seconds / 60 % 60));
  store.Set<uint8_t>(of::ClockSecond, static_cast<uint8_t>(seconds % 60));
  WriteText(store, of::AircraftModel, s.model, of::AircraftModelSize);
  store.Set<int16_t>(of::Unused0BC4, 0);

  store.Set<int64_t>(of::RemoteLatitude, std::llround(s.latitude * 10001750.0 / 90.0 * 4294967296.0));
  store.Set<int64_t>(of::RemoteLongitude, static_cast<int64_t>(CircleFraction(s.longitude, 64)));
  store.Set<int64_t>(of::RemoteAltitude, std::llround(s.altitude * FeetToMetres * 4294967296.0));
  store.Set<uint32_t>(of::RemoteHeading, static_cast<uint32_t>(CircleFraction(trueHeading, 32)));

  WriteTrafficTable(store, of::AirborneTraffic, s.airborneTraffic);
  WriteTrafficTable(store, of::GroundTraffic, s.groundTraffic);
}

// The offsets the interface writes, set once to the scenario's values.
void WriteInitialInputs(const ModelState& s, const Scenario& sc, OffsetStore& store) {
  const int32_t on = sc.autopilot ? 1 : 0, holds = sc.autopilot && sc.holds ? 1 : 0;
  store.Set<uint16_t>(of::Pause, 0);
  store.Set<int32_t>(of::AutopilotMaster, on);
  store.Set<int32_t>(of::HeadingHold, holds);
  store.Set<int32_t>(of::AltitudeHold, holds);
  store.Set<int32_t>(of::SpeedHold, holds);
  store.Set<int32_t>(of::AutothrottleArm, on);
  store.Set<int32_t>(of::FlightDirector, on);
  store.Set<int32_t>(of::NavHold, 0);
  store.Set<int64_t>(of::ApproachCommand, 0);  // and the approach hold behind it
  if (sc.autopilot && sc.approach) store.Set<int32_t>(of::ApproachCommand, 1);
  store.Set<uint16_t>(of::McpHeading, Angle16(sc.mcpHeading));
  store.Set<int32_t>(of::McpAltitude, Round32(sc.mcpAltitude * FeetToMetres * 65536));
  store.Set<int16_t>(of::McpSpeed, Round16(sc.mcpSpeed));
  store.Set<int16_t>(of::McpVerticalSpeed, Round16(sc.mcpVerticalSpeed));
  store.Set<int32_t>(of::GearLever, Round32(s.gearLever));
  store.Set<int32_t>(of::FlapsLever, Round32(s.flapsLever));
  for (const of::EngineOffsets& e : of::Engine) store.Set<int16_t>(e.throttle, Round16(s.thrustCommand * FullScale));
  store.Set<uint16_t>(of::AltimeterSetting, RoundU16(1013.25 * 16));
  store.Set<double>(of::Minimums, 200.5 / 3.28084);  // the hub truncates: 200 ft
  // Frequencies around Colorado Springs: NAV1 COS with the ILS to 17L standing by, NAV2
  // Pueblo with Falcon standing by; tower and approach on COM1, guard and ATIS on COM2.
  store.Set<uint16_t>(of::Nav1Active, 0x1250);
  store.Set<uint16_t>(of::Nav1Standby, 0x1070);
  store.Set<uint16_t>(of::Nav2Active, 0x1670);
  store.Set<uint16_t>(of::Nav2Standby, 0x1700);
  store.Set<uint16_t>(of::Com1Active, 0x1990);
  store.Set<uint16_t>(of::Com1Standby, 0x2400);
  store.Set<uint16_t>(of::Com2Active, 0x2150);
  store.Set<uint16_t>(of::Com2Standby, 0x2517);
  store.Set<uint8_t>(of::RadioSwap, 0);
  store.Set<uint16_t>(of::Course1, RoundU16(Wrap360(sc.heading)));
  store.Set<uint16_t>(of::Course2, 170);
  // ADF1 on the Glen NDB (338 kHz), ADF2 on Pueblo's (269 kHz): hundreds, tens and units
  // in the main word, tenths and thousands in the extension.
  store.Set<uint16_t>(of::Adf1Main, 0x0338);
  store.Set<uint16_t>(of::Adf1Extension, 0);
  store.Set<uint16_t>(of::Adf2Main, 0x0269);
  store.Set<uint16_t>(of::Adf2Extension, 0);
}

void UpdateReception(ModelState& s, const OffsetStore& store) {
  s.nav[0] = Receive(s, store.Get<uint16_t>(of::Nav1Active), store.Get<uint16_t>(of::Course1));
  s.nav[1] = Receive(s, store.Get<uint16_t>(of::Nav2Active), store.Get<uint16_t>(of::Course2));
}

// ---- scenario files --------------------------------------------------------------------

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<bool> ParseFlag(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view yes : {"1", "true", "yes", "on"})
    if (lower == yes) return true;
  for (std::string_view no : {"0", "false", "no", "off"})
    if (lower == no) return false;
  return std::nullopt;
}

struct NumberKey {
  std::string_view key;
  double Scenario::*field;
  double low, high;
  bool whole = false;
};
constexpr NumberKey NumberKeys[] = {
    {"latitude", &Scenario::latitude, -90, 90},
    {"longitude", &Scenario::longitude, -180, 180},
    {"heading", &Scenario::heading, 0, 360},
    {"altitude", &Scenario::altitude, -1500, 60000},
    {"speed", &Scenario::speed, 0, 500},
    {"mcp_heading", &Scenario::mcpHeading, 0, 360},
    {"mcp_altitude", &Scenario::mcpAltitude, 0, 50000},
    {"mcp_speed", &Scenario::mcpSpeed, 0, 500},
    {"mcp_vs", &Scenario::mcpVerticalSpeed, -8000, 8000},
    {"flaps", &Scenario::flaps, 0, MaxFlapDetents - 1, true},
};

struct FlagKey {
  std::string_view key;
  bool Scenario::*field;
};
constexpr FlagKey FlagKeys[] = {{"on_ground", &Scenario::onGround},
                                {"autopilot", &Scenario::autopilot},
                                {"holds", &Scenario::holds},
                                {"approach", &Scenario::approach},
                                {"gear_down", &Scenario::gearDown}};

}  // namespace

void RestartCollisionCourse(ModelState& state) {
  for (TrafficTarget& t : state.airborneTraffic)
    if (t.collisionCourse) PlaceNearAircraft(t, state);
}

double GroundElevation(double latitude, double longitude) {
  double nearest = PlainEndNm, ground = 0;
  for (const Airport& a : Airports) {
    const double d = common::CalcDistance(latitude, longitude, a.latitude, a.longitude);
    nearest = std::min(nearest, d);
    const double share = std::clamp((SlopeEndNm - d) / (SlopeEndNm - FieldRadiusNm), 0.0, 1.0);
    if (share > 0) ground = std::max(ground, PlainElevation + (a.elevation - PlainElevation) * share);
  }
  const double plain = PlainElevation * std::clamp((PlainEndNm - nearest) / (PlainEndNm - PlainReachNm), 0.0, 1.0);
  return std::max(ground, plain);
}

Scenario DefaultScenario() { return Scenario{}; }

bool LoadScenario(const std::string& path, Scenario& out, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open scenario file " + path;
    return false;
  }
  Scenario sc = DefaultScenario();
  std::vector<std::string_view> given;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::string_view text = line;
    if (const size_t comment = text.find("//"); comment != std::string_view::npos) text = text.substr(0, comment);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    text = Trim(text);
    if (text.empty()) continue;
    const size_t gap = text.find_first_of(" \t");
    const std::string_view key = text.substr(0, gap);
    const std::string_view value = gap == std::string_view::npos ? std::string_view{} : Trim(text.substr(gap));
    const std::string where = path + " line " + std::to_string(number) + ": ";
    const std::string bad = where + "bad value \"" + std::string(value) + "\" for " + std::string(key);
    bool known = false;
    for (const NumberKey& k : NumberKeys) {
      if (k.key != key) continue;
      const std::optional<double> v = ParseNumber(value);
      if (!v || *v < k.low || *v > k.high || (k.whole && *v != std::floor(*v))) {
        error = bad + (k.whole ? " (a whole number from " : " (a number from ") +
                std::to_string(static_cast<int>(k.low)) + " to " + std::to_string(static_cast<int>(k.high)) + ")";
        return false;
      }
      sc.*k.field = *v;
      given.push_back(k.key);
      known = true;
    }
    for (const FlagKey& k : FlagKeys) {
      if (k.key != key) continue;
      const std::optional<bool> v = ParseFlag(value);
      if (!v) {
        error = bad + " (true or false)";
        return false;
      }
      sc.*k.field = *v;
      given.push_back(k.key);
      known = true;
    }
    if (key == "model") {
      if (value.empty() || value.size() >= of::AircraftModelSize) {
        error = bad + " (1 to 23 characters)";
        return false;
      }
      sc.model = value;
      known = true;
    }
    if (!known) {
      error = where + "unknown key \"" + std::string(key) + "\"";
      return false;
    }
  }
  auto isGiven = [&](std::string_view key) { return std::find(given.begin(), given.end(), key) != given.end(); };
  // Unless told otherwise the autopilot keeps what the flight starts with, and a start on
  // the ground is a parked aircraft.
  if (sc.onGround) {
    if (!isGiven("speed")) sc.speed = 0;
    if (!isGiven("autopilot")) sc.autopilot = false;
  }
  if (!isGiven("mcp_heading")) sc.mcpHeading = sc.heading;
  // The selector's own range holds the start altitude it defaults to: above 50000 ft or below
  // the sea the aircraft flies toward the nearest altitude the selector can show.
  if (!isGiven("mcp_altitude"))
    sc.mcpAltitude = sc.onGround ? DefaultScenario().mcpAltitude : std::clamp(sc.altitude, 0.0, 50000.0);
  if (!isGiven("mcp_speed")) sc.mcpSpeed = sc.onGround ? DefaultScenario().mcpSpeed : sc.speed;
  out = sc;
  return true;
}

void InitModel(ModelState& state, const Scenario& scenario, OffsetStore& store) {
  ModelState& s = state;
  s = ModelState{};
  s.model = scenario.model.substr(0, of::AircraftModelSize - 1);
  s.aircraft = AircraftFor(s.model);
  s.latitude = scenario.latitude;
  s.longitude = scenario.longitude;
  s.heading = Wrap360(scenario.heading);
  s.groundElevation = GroundElevation(s.latitude, s.longitude);
  s.onGround = scenario.onGround;
  s.altitude = s.onGround ? s.groundElevation : std::max(scenario.altitude, s.groundElevation + 100);
  s.indicatedAirspeed = s.onGround ? scenario.speed : std::clamp(scenario.speed, 100.0, 400.0);
  s.gearLever = s.gearPosition = s.onGround || scenario.gearDown ? FullScale : 0;
  // A detent the aircraft lacks is taken as its last.
  const int detent = std::clamp(static_cast<int>(scenario.flaps), 0, s.aircraft.flapDetents - 1);
  s.flapsLever = s.flapsPosition = s.aircraft.flapLevers[static_cast<size_t>(detent)] * FullScale;
  s.thrust = s.thrustCommand = s.onGround ? 0.0 : std::clamp(RequiredThrust(s, 0), 0.0, 1.0);
  s.fuel = {s.aircraft.tankCapacity[0], s.aircraft.tankCapacity[1], s.aircraft.centreFuel};
  s.cabinAltitude = s.altitude < 6000 ? s.altitude : 6000 + (s.altitude - 6000) * 2000.0 / 35000.0;
  s.timeOfDay = 12 * 3600;
  s.trueAirspeed = TrueAirspeed(s.indicatedAirspeed, s.altitude);
  s.groundSpeed = s.trueAirspeed;
  s.angleOfAttack = AngleOfAttack(s);
  s.pitch = s.commandedPitch = PitchFor(s, 0);
  InitTraffic(s);

  store.Set<uint32_t>(of::ModuleVersion, 0x19980005);
  store.Set<uint32_t>(of::SimulatorVersion, 0xFADE0001);
  WriteText(store, of::FlightPlanPath, "", of::FlightPlanPathSize);
  // A loaded flight counts as a reset for whoever watches the counter.
  store.Set<uint16_t>(of::ResetCounter, static_cast<uint16_t>(store.Get<uint16_t>(of::ResetCounter) + 1));
  WriteInitialInputs(s, scenario, store);
  ReadInputs(s, store);
  UpdateReception(s, store);
  WriteOutputs(s, store);
}

void StepModel(ModelState& state, double dtSeconds, OffsetStore& store, const SecondHook& eachSecond) {
  ReadInputs(state, store);
  // A paused simulator still takes knob turns and swaps, but no time passes.
  const double dt = state.paused ? 0.0 : std::max(0.0, dtSeconds);
  const double course1 = store.Get<uint16_t>(of::Course1);
  // Long steps are flown in short pieces so that turns and level-offs stay smooth, and a
  // piece ends on each whole second of flight time so the track is taken there.
  double left = dt;
  do {
    const double second = std::floor(state.flightTime) + 1;
    // A piece that would end within a nanosecond of the whole second ends on it.
    const bool reaches = second - state.flightTime <= std::min(left, MaxPiece) + 1e-9;
    const double h = reaches ? second - state.flightTime : std::min(left, MaxPiece);
    Fly(state, h, course1);
    RunSystems(state, h);
    StepTraffic(state, h);
    left -= h;
    if (reaches) {
      state.flightTime = second;  // no drift from the sums
      if (eachSecond) eachSecond(state);
    }
  } while (left > 1e-9);
  // The holds the approach took over from are let go on the panel too, where the
  // interface reads them.
  if (state.localizerCaptured) store.Set<int32_t>(of::HeadingHold, 0);
  if (state.glideslopeCaptured) store.Set<int32_t>(of::AltitudeHold, 0);
  UpdateReception(state, store);
  WriteOutputs(state, store);
}

}  // namespace simhost
