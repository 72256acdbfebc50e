// The offsets the stand-in simulator serves, with the encoding each carries. "In" marks an
// offset the simulator interface writes and the model reads back; the model sets those once
// at start and afterwards leaves them to their writers, but for the heading and altitude
// holds, which an approach mode clears when it captures, as a real autopilot lets them go.
// Every other offset is the model's and is rewritten on every step.
#pragma once

#include <array>
#include <cstdint>

namespace simhost::offset {

// ---- link handshake --------------------------------------------------------------------
inline constexpr uint32_t ModuleVersion = 0x3304;     // u32, at least 0x19980005
inline constexpr uint32_t SimulatorVersion = 0x3308;  // u32, high half 0xFADE

// ---- position and attitude ---------------------------------------------------------------
inline constexpr uint32_t Latitude = 0x6010;           // f64 degrees north
inline constexpr uint32_t Longitude = 0x6018;          // f64 degrees east
inline constexpr uint32_t Heading = 0x2B00;            // f64 degrees magnetic
inline constexpr uint32_t Altitude = 0x3324;           // i32 feet, as the altimeter reads
inline constexpr uint32_t GroundElevation = 0x0020;    // i32 metres x 256
inline constexpr uint32_t RadioAltitude = 0x31E4;      // i32 metres x 65536
inline constexpr uint32_t VerticalSpeed = 0x02C8;      // i32 metres per second x 256
inline constexpr uint32_t Pitch = 0x0578;              // i32, 2^32 = 360 degrees, nose down positive
inline constexpr uint32_t Bank = 0x057C;               // i32, 2^32 = 360 degrees, left wing down positive
inline constexpr uint32_t IndicatedAirspeed = 0x02BC;  // i32 knots x 128
inline constexpr uint32_t TrueAirspeed = 0x02B8;       // i32 knots x 128
inline constexpr uint32_t GroundSpeed = 0x02B4;        // i32 metres per second x 65536
inline constexpr uint32_t AngleOfAttack = 0x2ED0;      // f64 radians
inline constexpr uint32_t Sideslip = 0x2ED8;           // f64 radians
inline constexpr uint32_t MagneticVariation = 0x6028;  // f64 radians, east positive
inline constexpr uint32_t OutsideAirTemp = 0x0E8C;     // i16 degrees C x 256
inline constexpr uint32_t TotalAirTemp = 0x11D0;       // i16 degrees C x 256 (the hub reads it unsigned)
inline constexpr uint32_t WindSpeed = 0x3488;          // f64 metres per second
inline constexpr uint32_t WindDirection = 0x3490;      // f64 degrees true, where it blows from
inline constexpr uint32_t Pause = 0x0262;              // In: u16, not 0 freezes the model
inline constexpr uint32_t PauseIndicator = 0x0264;     // u16, 1 while the model is paused

// ---- autopilot ------------------------------------------------------------------------------
inline constexpr uint32_t AutopilotMaster = 0x07BC;      // In: i32
inline constexpr uint32_t NavHold = 0x07C4;              // In: i32
inline constexpr uint32_t HeadingHold = 0x07C8;          // In: i32
inline constexpr uint32_t McpHeading = 0x07CC;           // In: u16, 65536 = 360 degrees
inline constexpr uint32_t AltitudeHold = 0x07D0;         // In: i32 (also the vertical speed hold)
inline constexpr uint32_t McpAltitude = 0x07D4;          // In: i32 metres x 65536
inline constexpr uint32_t SpeedHold = 0x07DC;            // In: i32
inline constexpr uint32_t McpSpeed = 0x07E2;             // In: i16 knots
inline constexpr uint32_t McpVerticalSpeed = 0x07F2;     // In: i16 feet per minute
inline constexpr uint32_t ApproachCommand = 0x07FC;      // In: i32 (a zero write clears 8 bytes)
inline constexpr uint32_t ApproachHold = 0x0800;         // i32, follows ApproachCommand
inline constexpr uint32_t AutothrottleArm = 0x0810;      // In: i32
inline constexpr uint32_t FlightDirector = 0x2EE0;       // In: i32
inline constexpr uint32_t FlightDirectorPitch = 0x2EE8;  // f64 degrees, as Pitch's sign
inline constexpr uint32_t FlightDirectorBank = 0x2EF0;   // f64 degrees, as Bank's sign

// ---- controls -------------------------------------------------------------------------------
inline constexpr uint32_t GearLever = 0x0BE8;         // In: i32, 0 up, 16383 down
inline constexpr uint32_t GearPosition = 0x0BF0;      // i32, 0 up .. 16383 down
inline constexpr uint32_t FlapsLever = 0x0BDC;        // In: i32, 0 .. 16383
inline constexpr uint32_t FlapsPosition = 0x0BE0;     // i32, 0 .. 16383
inline constexpr uint32_t FlapsDetent = 0x0BFC;       // i32, index of the lever's detent
inline constexpr uint32_t FlapDetentCount = 0x3BF8;   // i32, detents below the up position
inline constexpr uint32_t AltimeterSetting = 0x0330;  // In: u16 millibars x 16
inline constexpr uint32_t Minimums = 0x3428;          // In: f64 metres

// ---- radios (frequencies as four BCD digits without the leading 1) ---------------------
inline constexpr uint32_t Nav1Active = 0x0350, Nav2Active = 0x0352;    // In
inline constexpr uint32_t Nav1Standby = 0x311E, Nav2Standby = 0x3120;  // In
inline constexpr uint32_t Com1Active = 0x034E, Com2Active = 0x3118;    // In
inline constexpr uint32_t Com1Standby = 0x311A, Com2Standby = 0x311C;  // In
inline constexpr uint32_t RadioSwap = 0x3123;                          // In: u8 bits 8 COM1, 4 COM2, 2 NAV1, 1 NAV2
inline constexpr uint32_t Course1 = 0x0C4E, Course2 = 0x0C5E;          // In: u16 degrees
inline constexpr uint32_t Adf1Main = 0x034C, Adf1Extension = 0x0356;   // In
inline constexpr uint32_t Adf2Main = 0x02D4, Adf2Extension = 0x02D6;   // In
inline constexpr uint32_t NavSignalBits = 0x3300;                      // u16 bits 1, 2 signal; 4, 5 DME

// What each NAV receiver reports, receiver 1 first.
struct NavReceiverOffsets {
  uint32_t stationLatitude;      // i32, x 90 / 10001750 degrees
  uint32_t stationLongitude;     // i32, 2^32 = 360 degrees
  uint32_t ident;                // 6 characters
  uint32_t toFrom;               // i8: 0 none, 1 to, 2 from
  uint32_t glideslopeValid;      // i8
  uint32_t codeFlags;            // u8 bits: 0x01 station, 0x02 DME, 0x40 glideslope, 0x80 localizer
  uint32_t radial;               // u16, 65536 = 360 degrees, magnetic bearing from the station
  uint32_t signalStrength;       // i32, 0 none; 101 or more lets a localizer count
  uint32_t ilsHeading;           // i16, 65536 = 360 degrees: the beam's true heading away from the station
  uint32_t dmeDistance;          // u16 nautical miles x 10
  uint32_t localizerDeviation;   // f32, 50 per dot, positive: course to the right
  uint32_t glideslopeDeviation;  // f32, 55 per dot, positive: path above
};
// clang-format off
inline constexpr std::array<NavReceiverOffsets, 2> NavReceiver = {{
  {0x085C, 0x0864, 0x3000, 0x0C4B, 0x0C4C, 0x0C4D, 0x0C50, 0x0C52, 0x0870, 0x0300, 0x2AAC, 0x2AB0},
  {0x0858, 0x0860, 0x301F, 0x0C5B, 0x0C6F, 0x0C70, 0x0C60, 0x0C62, 0x0844, 0x0306, 0x2AB4, 0x2AB8},
}};
// clang-format on

// ---- engines (four slots; the aircraft fills as many as it has) -----------------------
struct EngineOffsets {
  uint32_t throttle;     // In: i16, 0 idle .. 16383 full
  uint32_t n1;           // f64 percent
  uint32_t n2;           // u16, 16384 = 100 percent
  uint32_t egt;          // f64 degrees Rankine
  uint32_t oilPressure;  // f64 pounds per square foot
  uint32_t oilTemp;      // f64 degrees Rankine
  uint32_t oilQuantity;  // i32, 16384 = 100 percent
  uint32_t vibration;    // i32, 32768 = 10 units
  uint32_t fuelFlow;     // f64 pounds per hour
  uint32_t cht;          // f64 degrees Fahrenheit
  uint32_t propRpm;      // f64
};
inline constexpr std::array<EngineOffsets, 4> Engine = {{
    {0x089A, 0x2010, 0x0896, 0x3B70, 0x3B60, 0x3B58, 0x08D0, 0x08D4, 0x0918, 0x08E8, 0x2400},
    {0x0932, 0x2110, 0x092E, 0x3AB0, 0x3AA0, 0x3A98, 0x0968, 0x096C, 0x09B0, 0x0980, 0x2500},
    {0x09CA, 0x2210, 0x09C6, 0x39F0, 0x39E0, 0x39D8, 0x0A00, 0x0A04, 0x0A48, 0x0A18, 0x2600},
    {0x0A62, 0x2310, 0x0A5E, 0x3930, 0x3920, 0x3918, 0x0A98, 0x0A9C, 0x0AE0, 0x0AB0, 0x2700},
}};
inline constexpr uint32_t Engine1Indicator = 0x3B00, Engine2Indicator = 0x3A40;  // i32 lamps
inline constexpr uint32_t EngineCount = 0x0AEC;                                  // u16
inline constexpr uint32_t EngineType = 0x0609;                                   // u8: 0 piston, 1 jet, 5 turboprop
inline constexpr uint32_t RpmScale = 0x34E8;                                     // i32, RPM gauges' full scale / 10
inline constexpr uint32_t ThrustFraction = 0x3AE8;                               // f64, 0 idle .. 1 full

// ---- fuel: capacity in US gallons, level 8388608 = full --------------------------------
inline constexpr uint32_t CenterLevel = 0x0B74, CenterCapacity = 0x0B78;
inline constexpr uint32_t LeftLevel = 0x0B7C, LeftCapacity = 0x0B80;
inline constexpr uint32_t RightLevel = 0x0B94, RightCapacity = 0x0B98;

// ---- cabin, power, clock, aircraft -----------------------------------------------------
inline constexpr uint32_t CabinAltitude = 0x0318;                                          // i32 feet
inline constexpr uint32_t CabinRate = 0x0320;                                              // f32 feet per minute
inline constexpr uint32_t BatteryMaster = 0x281C;                                          // i32
inline constexpr uint32_t AvionicsMaster = 0x2E80;                                         // i32
inline constexpr uint32_t ClockSecond = 0x023A, ClockHour = 0x023B, ClockMinute = 0x023C;  // u8
inline constexpr uint32_t AircraftModel = 0x3500;                                          // 24 characters
inline constexpr uint32_t AircraftModelSize = 24;
inline constexpr uint32_t FlightPlanPath = 0x0130;  // 256 characters
inline constexpr uint32_t FlightPlanPathSize = 256;
inline constexpr uint32_t ResetCounter = 0x32FC;   // u16, raised when a flight is (re)loaded
inline constexpr uint32_t SecondCounter = 0x3F02;  // u16, read beside ResetCounter; left alone
inline constexpr uint32_t Unused0BC4 = 0x0BC4;     // i16, read into Block30 but never decoded

// ---- whole-record broadcast (8-byte fixed point: the 32-bit scales above, 32 more bits) --
inline constexpr uint32_t RemoteLatitude = 0x0560;   // i64, x 90 / (10001750 x 2^32) degrees
inline constexpr uint32_t RemoteLongitude = 0x0568;  // i64, 2^64 = 360 degrees
inline constexpr uint32_t RemoteAltitude = 0x0570;   // i64 metres x 2^32
inline constexpr uint32_t RemoteHeading = 0x0580;    // u32, 2^32 = 360 degrees true

// ---- traffic: 96 slots of 40 bytes -------------------------------------------------------
inline constexpr uint32_t AirborneTraffic = 0xF080;
inline constexpr uint32_t GroundTraffic = 0xE080;
inline constexpr uint32_t TrafficSlots = 96;
inline constexpr uint32_t TrafficSlotSize = 40;
// Inside a slot: u32 id (0 empty, 1 skipped), f32 latitude, f32 longitude, f32 altitude in
// feet, u16 heading (65536 = 360 degrees true), u16 speed in knots, call sign from byte 22.
inline constexpr uint32_t SlotId = 0, SlotLatitude = 4, SlotLongitude = 8, SlotAltitude = 12, SlotHeading = 16,
                          SlotSpeed = 18, SlotCallsign = 22;

}  // namespace simhost::offset
