// The records that travel between programs inside messages: the flight plan, the aircraft
// profile and the traffic tables. Wire formats, little-endian, laid out exactly as below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/messages.h"

namespace common {

inline constexpr int MAX_LEGS = 30;
inline constexpr int MAX_FLAPS = 15;
inline constexpr int MAX_TRAFFIC = 20;

struct FlightPlanHeader {
  int32_t LegCount;     // 0..30; 0 = no plan
  int32_t PlanVersion;  // raised by the control display unit at each activation and clear
  uint8_t HasRoute;     // sent: unit has a route; received copy: 1 when the plan is complete
  uint8_t Activated;    // 1 once activated (EXEC)
  uint8_t Unused[2];
};
static_assert(sizeof(FlightPlanHeader) == 12);
static_assert(offsetof(FlightPlanHeader, PlanVersion) == 4 && offsetof(FlightPlanHeader, HasRoute) == 8 &&
              offsetof(FlightPlanHeader, Activated) == 9);

struct FlightPlanLeg {
  double Latitude;
  double Longitude;
  float SpeedConstraint;     // knots, 0 none
  float AltitudeConstraint;  // feet, 0 none
  float CourseToNext;        // degrees
  float DistanceToNext;      // nautical miles
  int32_t VersionStamp;      // plan version at which this leg was last activated
  int32_t LegTime;
  int16_t LegNumber;  // slot 0..29; -1 in a received record until it arrives
  int16_t Adf1;       // kHz x 10; 0 or -1 none
  int16_t Adf2;
  int16_t Nav1;  // frequency digits; 0 or -1 none
  int16_t Nav2;
  int16_t Com1;
  int16_t Com2;
  int16_t VerticalSpeed;  // 0 none
  int16_t Obs1;           // degrees, -1 none
  int16_t Obs2;
  int16_t PointKind;  // 31 explicit position, 1 or 2 from the database, else 30
  char Ident[10];
  char Name1[7];
  char Name2[7];
  uint8_t Unused[2];
};
static_assert(sizeof(FlightPlanLeg) == 88);
static_assert(offsetof(FlightPlanLeg, SpeedConstraint) == 16 && offsetof(FlightPlanLeg, DistanceToNext) == 28 &&
              offsetof(FlightPlanLeg, VersionStamp) == 32 && offsetof(FlightPlanLeg, LegTime) == 36 &&
              offsetof(FlightPlanLeg, LegNumber) == 40 && offsetof(FlightPlanLeg, Adf1) == 42 &&
              offsetof(FlightPlanLeg, Nav1) == 46 && offsetof(FlightPlanLeg, Com1) == 50 &&
              offsetof(FlightPlanLeg, VerticalSpeed) == 54 && offsetof(FlightPlanLeg, Obs1) == 56 &&
              offsetof(FlightPlanLeg, Obs2) == 58 && offsetof(FlightPlanLeg, PointKind) == 60 &&
              offsetof(FlightPlanLeg, Ident) == 62 && offsetof(FlightPlanLeg, Name1) == 72 &&
              offsetof(FlightPlanLeg, Name2) == 79);

struct FlightPlanRecord {
  FlightPlanHeader Header;
  int32_t Unused;
  FlightPlanLeg Legs[MAX_LEGS];
};
static_assert(sizeof(FlightPlanRecord) == 2656 && offsetof(FlightPlanRecord, Legs) == 16);

// A received record before any leg has arrived: no legs, every slot's LegNumber -1.
FlightPlanRecord EmptyReceivedFlightPlan();

// True when every slot below LegCount holds its own leg (LegNumber equal to the slot index).
// Receivers set every slot's LegNumber to -1 at start and on each new plan version.
bool IsFlightPlanComplete(const FlightPlanRecord& plan);

struct FlapEntry {
  double Position;     // flap lever 0..1
  int32_t SpeedLimit;  // knots, 0 none
  char Label[4];
};
static_assert(sizeof(FlapEntry) == 16 && offsetof(FlapEntry, SpeedLimit) == 8 && offsetof(FlapEntry, Label) == 12);

struct AircraftProfile {
  int32_t ProfileId;  // 101..114 built-in, 0..199 user, -1 none
  int32_t V1;
  int32_t V2;
  int32_t Vr;
  int32_t Vfup;
  int32_t Vref;
  int32_t FlapsUpHigh;
  int32_t FlapsUpLow;
  int32_t FlapsDownHigh;
  int32_t FlapsDownLow;
  int32_t MaxClimb;    // feet per minute
  int32_t MaxDescend;  // feet per minute
  int32_t FlapCount;   // rows of Flaps in use, 0..15
  int32_t Unused1;
  FlapEntry Flaps[MAX_FLAPS];
  char ModelName[10];  // "---" when unset
  uint8_t Unused2[6];
};
static_assert(sizeof(AircraftProfile) == 312);
static_assert(offsetof(AircraftProfile, MaxDescend) == 44 && offsetof(AircraftProfile, FlapCount) == 48 &&
              offsetof(AircraftProfile, Flaps) == 56 && offsetof(AircraftProfile, ModelName) == 296);

struct TrafficSlot {
  double Latitude;
  double Longitude;
  double Altitude;
  double Heading;  // degrees
  double Speed;
  uint32_t ObjectId;  // 0 = empty slot
  char Callsign[9];
  uint8_t Unused[3];
};
static_assert(sizeof(TrafficSlot) == 56 && offsetof(TrafficSlot, ObjectId) == 40 &&
              offsetof(TrafficSlot, Callsign) == 44);

struct TrafficTable {
  TrafficSlot Slots[MAX_TRAFFIC];
};
static_assert(sizeof(TrafficTable) == 1120);

inline bool IsTrafficSlotEmpty(const TrafficSlot& slot) { return slot.ObjectId == 0; }

}  // namespace common
