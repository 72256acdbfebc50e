// Decoding of the simulator interface's three blocks into catalogue variables.
//
// Each block is a fixed little-endian layout. Most fields are one read, one conversion and
// one store, so they are described by tables decoded in table order: the order matters,
// because a few rows read what an earlier row of the same block has just stored.
#include "hub/blocks.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "common/catalogue.h"
#include "common/log.h"
#include "hub/profiles.h"
#include "hub/store.h"

namespace hub {

namespace {

// How a field lies in the block.
enum class Source : uint8_t {
  F64,
  F32,
  I32,
  I16,
  U16,
  U8,
  I8,
  Bcd4,        // uint16 of four BCD digits
  HourMinute,  // uint8 hour, then uint8 minute
  AdfWords,    // int16 main word, then int16 extension word
  None,        // derived from values already stored
};

// Whether a write waits for a higher writer's hold or is stored whatever stands.
enum class Write : uint8_t { Direct, Tested };

struct Field {
  uint16_t offset;
  Source source;
  int index;
  double (*convert)(double);
  Write write;
};

template <typename T>
T ReadLe(const uint8_t* block, size_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);  // wire fields are unaligned
  return value;
}

// Four BCD digits, most significant nibble first: 0x1130 reads 1130.
int BcdValue(uint16_t bcd) {
  return ((((bcd >> 12) & 15) * 10 + ((bcd >> 8) & 15)) * 10 + ((bcd >> 4) & 15)) * 10 + (bcd & 15);
}

// ADF frequency in tenths of kHz: the main word holds hundreds, tens and units; the
// extension's high byte adds the thousands and its low nibble the tenths. The main word is
// zero-extended (sign-extended, a word from 0x8000 up would add 150 to the thousands), so
// nothing lies above its fourth digit.
int32_t AdfTenthsKhz(uint16_t main, int16_t extension) {
  const int32_t m = main;
  const int32_t e = extension;
  return (e & 15) +
         10 * ((m & 15) + 10 * (((m >> 4) & 15) + 10 * (((m >> 8) & 15) + 10 * (((m >> 12) & 15) + (e >> 8)))));
}

double ReadSource(const uint8_t* block, const Field& field) {
  const size_t at = field.offset;
  switch (field.source) {
    case Source::F64:
      return ReadLe<double>(block, at);
    case Source::F32:
      return ReadLe<float>(block, at);
    case Source::I32:
      return ReadLe<int32_t>(block, at);
    case Source::I16:
      return ReadLe<int16_t>(block, at);
    case Source::U16:
      return ReadLe<uint16_t>(block, at);
    case Source::U8:
      return ReadLe<uint8_t>(block, at);
    case Source::I8:
      return ReadLe<int8_t>(block, at);
    case Source::Bcd4:
      return BcdValue(ReadLe<uint16_t>(block, at));
    case Source::HourMinute:
      return ReadLe<uint8_t>(block, at) * 60 + ReadLe<uint8_t>(block, at + 1);
    case Source::AdfWords:
      return AdfTenthsKhz(ReadLe<uint16_t>(block, at), ReadLe<int16_t>(block, at + 2));
    case Source::None:
      return 0.0;
  }
  return 0.0;
}

// Truncation toward zero; out-of-range values saturate and NaN gives 0, where a bare cast
// would be undefined.
int32_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Into [0, 360) in one step whatever the size of the value; NaN and infinities give 0.
double WrapDegrees(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0.0) wrapped += 360.0;
  if (wrapped >= 360.0) wrapped -= 360.0;  // a tiny negative value rounds up to 360
  return wrapped;
}

// Stores a number in the variable's catalogue type, so a field never fails the type check.
void StoreNumber(int index, double value, Write write, int priority) {
  if (common::CatalogueRows[index].type == common::VarTypeInt) {
    const int32_t whole = TruncateToInt(value);
    if (write == Write::Tested) {
      SetHubInt(index, priority, whole);
    } else {
      SetHubIntDirect(index, whole);
    }
  } else if (write == Write::Tested) {
    SetHubDouble(index, priority, value);
  } else {
    SetHubDoubleDirect(index, value);
  }
}

void DecodeFields(const uint8_t* block, std::span<const Field> fields, int priority) {
  for (const Field& field : fields) {
    StoreNumber(field.index, field.convert(ReadSource(block, field)), field.write, priority);
  }
}

// Text of at most `width` bytes, ending at the first NUL inside them.
std::string_view BoundedText(const uint8_t* block, size_t offset, size_t width) {
  const char* text = reinterpret_cast<const char*>(block + offset);
  return {text, strnlen(text, width)};
}

bool LengthIsRight(const char* decoder, size_t length, size_t expected) {
  if (length == expected) return true;
  common::WriteLogF("%s() - Wrong length %zu, expected %zu; dropped\n", decoder, length, expected);
  return false;
}

// ---- conversions --------------------------------------------------------------------

double AsIs(double x) { return x; }
double RankineToCelsius(double x) { return (x - 491.67) * 5 / 9; }
double FahrenheitToCelsius(double x) { return (x - 32) * 5 / 9; }
double PerSquareFootToPsi(double x) { return x / 144; }
double Per16384Percent(double x) { return x / 163.84; }
double VibrationScale(double x) { return x * 10 / 32768; }
double TimesTen(double x) { return x * 10; }
double Per256(double x) { return x / 256; }
double FuelTotal(double center) {
  // The two mains as this block has just stored them (or as a higher writer holds them).
  return GetHubDouble(common::VarFuelLeftMain) + center + GetHubDouble(common::VarFuelRightMain);
}

double StationLatitude(double x) { return x * 90 / 10001750; }
double Angle32(double x) { return x * 360 / 4294967296.0; }
double BcdMegahertz(double x) { return x / 100 + 100; }
double MetresPerSecondToMph(double x) { return x * 2.23694; }
double WindFromMagnetic(double x) {
  // The variation this block brings is stored later in the block; the one held is used.
  return WrapDegrees(x - GetHubDouble(common::VarMagneticVariation));
}
double Per16383(double x) { return x / 16383; }
double RadialDegrees(double x) { return x / 182.04444; }
double RadiansToDegrees(double x) { return x * 180 / 3.14159; }
double TimesHundred(double x) { return x * 100; }

double IlsHeading(double x) { return WrapDegrees(x * 360 / 65536); }
double Tenths(double x) { return x / 10; }
// The simulator's pause indicator (not 0 while paused) as the Status window's pause row
// reads it: not 0 while the simulator runs ("Pause OFF"), 0 while it is paused ("ON").
double Running(double x) { return x == 0 ? 1 : 0; }
double BankDegrees(double x) { return x / 11930464.711111112; }
double RadioAltitudeFeet(double x) { return x / 19976.286560758832; }
double FeetPerMinute(double x) { return x * 0.01281578125; }
double Knots128(double x) { return x * 0.0078125; }
double GroundSpeedKnots(double x) { return x * 2.966064453125e-05; }
double TrueHeading(double) { return GetHubDouble(common::VarMagneticVariation) + GetHubDouble(common::VarHeading); }
double GearPercent(double x) { return x / 163.83; }
double MetresToFeet(double x) { return x * 3.28084; }
double HeightAboveGround(double x) { return GetHubDouble(common::VarAltitude) - x * 0.01281578125; }
double InchesOfMercury(double x) { return x * 0.001845625; }
double McpHeading(double x) { return WrapDegrees(x / 182.04444444444445); }
double McpAltitudeFeet(double x) { return x * 5.00616455078125e-05; }
// Bit 7 of the code flags marks a localizer; the signal strength must reach 101 too. The
// flags were stored by an earlier row of the same block.
double Nav1LocalizerValid(double strength) {
  return (GetHubInt(common::VarNav1CodeFlags) & 0x80) != 0 && strength >= 101 ? 1 : 0;
}
double Nav2LocalizerValid(double strength) {
  return (GetHubInt(common::VarNav2CodeFlags) & 0x80) != 0 && strength >= 101 ? 1 : 0;
}
template <int Bit>
double BitOf(double x) {
  return (static_cast<uint32_t>(x) >> Bit) & 1u;
}

// ---- the tables ---------------------------------------------------------------------

using enum Source;
using enum Write;
using namespace common;

// Block10 after the battery master, which is stored first and never waits.
constexpr std::array Block10Fields = std::to_array<Field>({
    {0, F64, VarEngine1Egt, RankineToCelsius, Tested},
    {8, F64, VarEngine2Egt, RankineToCelsius, Tested},
    {16, F64, VarEngine3Egt, RankineToCelsius, Tested},
    {24, F64, VarEngine4Egt, RankineToCelsius, Tested},
    {32, F64, VarEngine1N1, AsIs, Tested},
    {40, F64, VarEngine2N1, AsIs, Tested},
    {48, F64, VarEngine3N1, AsIs, Tested},
    {56, F64, VarEngine4N1, AsIs, Tested},
    {64, F64, VarEngine1OilPressure, PerSquareFootToPsi, Tested},
    {72, F64, VarEngine2OilPressure, PerSquareFootToPsi, Tested},
    {80, F64, VarEngine3OilPressure, PerSquareFootToPsi, Tested},
    {88, F64, VarEngine4OilPressure, PerSquareFootToPsi, Tested},
    {96, F64, VarEngine1OilTemp, RankineToCelsius, Tested},
    {104, F64, VarEngine2OilTemp, RankineToCelsius, Tested},
    {112, F64, VarEngine3OilTemp, RankineToCelsius, Tested},
    {120, F64, VarEngine4OilTemp, RankineToCelsius, Tested},
    {308, U16, VarEngine1N2, Per16384Percent, Tested},
    {310, U16, VarEngine2N2, Per16384Percent, Tested},
    {312, U16, VarEngine3N2, Per16384Percent, Tested},
    {314, U16, VarEngine4N2, Per16384Percent, Tested},
    {128, F64, VarEngine1FuelFlow, AsIs, Tested},
    {136, F64, VarEngine2FuelFlow, AsIs, Tested},
    {144, F64, VarEngine3FuelFlow, AsIs, Tested},
    {152, F64, VarEngine4FuelFlow, AsIs, Tested},
    {252, I32, VarEngine1OilQuantity, Per16384Percent, Tested},
    {256, I32, VarEngine2OilQuantity, Per16384Percent, Tested},
    {260, I32, VarEngine3OilQuantity, Per16384Percent, Tested},
    {264, I32, VarEngine4OilQuantity, Per16384Percent, Tested},
    {268, I32, VarEngine1Vibration, VibrationScale, Tested},
    {272, I32, VarEngine2Vibration, VibrationScale, Tested},
    {276, I32, VarEngine3Vibration, VibrationScale, Tested},
    {280, I32, VarEngine4Vibration, VibrationScale, Tested},
    {184, F64, VarEngine1Cht, FahrenheitToCelsius, Tested},
    {192, F64, VarEngine2Cht, FahrenheitToCelsius, Tested},
    {200, F64, VarEngine3Cht, FahrenheitToCelsius, Tested},
    {208, F64, VarEngine4Cht, FahrenheitToCelsius, Tested},
    // Integer variables: StoreNumber truncates the rpm toward zero.
    {216, F64, VarEngine1PropRpm, AsIs, Tested},
    {224, F64, VarEngine2PropRpm, AsIs, Tested},
    {232, F64, VarEngine3PropRpm, AsIs, Tested},
    {240, F64, VarEngine4PropRpm, AsIs, Tested},
    {296, I32, VarEngine1Indicator, AsIs, Tested},
    {300, I32, VarEngine2Indicator, AsIs, Tested},
    {284, I32, VarCabinAltitude, AsIs, Tested},
    {248, F32, VarCabinRate, AsIs, Tested},
    {316, U8, VarEngineType, AsIs, Tested},
    {160, F64, VarFuelLeftMain, AsIs, Tested},
    {168, F64, VarFuelRightMain, AsIs, Tested},
    {176, F64, VarFuelTotal, FuelTotal, Tested},
    // Signed: the simulator sends temperatures below zero.
    {306, I16, VarTotalAirTemp, Per256, Tested},
    {304, U16, VarEngineCount, AsIs, Tested},
    {292, I32, VarRpmScale, TimesTen, Tested},
});

// Block20 between the two NAV idents and the EFIS record.
constexpr std::array Block20Fields = std::to_array<Field>({
    {40, I32, VarNav1StationLatitude, StationLatitude, Tested},
    {44, I32, VarNav1StationLongitude, Angle32, Tested},
    {48, I32, VarNav2StationLatitude, StationLatitude, Direct},
    {52, I32, VarNav2StationLongitude, Angle32, Direct},
    {80, Bcd4, VarNav1Frequency, BcdMegahertz, Tested},
    {82, Bcd4, VarNav2Frequency, BcdMegahertz, Tested},
    {84, Bcd4, VarNav1StandbyFrequency, BcdMegahertz, Tested},
    {86, Bcd4, VarNav2StandbyFrequency, BcdMegahertz, Tested},
    {92, Bcd4, VarCom1Frequency, BcdMegahertz, Direct},
    {94, Bcd4, VarCom2Frequency, BcdMegahertz, Direct},
    {96, Bcd4, VarCom1StandbyFrequency, BcdMegahertz, Direct},
    {98, Bcd4, VarCom2StandbyFrequency, BcdMegahertz, Direct},
    {88, U16, VarCourse1, AsIs, Direct},
    {90, U16, VarCourse2, AsIs, Direct},
    {8, F64, VarWindSpeed, MetresPerSecondToMph, Direct},
    {16, F64, VarWindDirection, WindFromMagnetic, Direct},
    {130, I8, VarNav1ToFrom, AsIs, Direct},
    {131, I8, VarNav2ToFrom, AsIs, Direct},
    {60, I32, VarFlapsDetent, AsIs, Direct},
    {56, I32, VarFlapsPosition, Per16383, Direct},
    {100, U16, VarNav1Radial, RadialDegrees, Direct},
    {102, U16, VarNav2Radial, RadialDegrees, Direct},
    {64, I32, VarGearLever, Per16383, Direct},  // an integer variable: whole detents
    {24, F64, VarAngleOfAttack, AsIs, Direct},
    {32, F64, VarMagneticVariation, RadiansToDegrees, Direct},
    {0, F64, VarThrustPercent, TimesHundred, Direct},
    {68, I32, VarApproachHold, AsIs, Tested},
    {104, HourMinute, VarSimTimeMinutes, AsIs, Direct},
    {72, I32, VarFlapDetentCount, AsIs, Direct},
    {76, I32, VarAvionicsMaster, AsIs, Direct},
});

// Block30 after the key command; every write is direct.
constexpr std::array Block30Fields = std::to_array<Field>({
    {16, F64, VarFlightDirectorPitch, AsIs, Direct},
    {24, F64, VarFlightDirectorBank, AsIs, Direct},
    {40, F64, VarSideslip, RadiansToDegrees, Direct},
    {50, I16, VarNav2IlsHeading, IlsHeading, Direct},
    {48, I16, VarNav1IlsHeading, IlsHeading, Direct},
    {52, U16, VarPauseDisplay, Running, Direct},
    {218, U16, VarNav1DmeDistance, Tenths, Direct},
    {220, U16, VarNav2DmeDistance, Tenths, Direct},
    {237, I8, VarNav1GlideslopeValid, AsIs, Direct},
    {238, I8, VarNav2GlideslopeValid, AsIs, Direct},
    {192, I32, VarNav1CodeFlags, AsIs, Direct},
    {196, I32, VarNav2CodeFlags, AsIs, Direct},
    {200, I32, VarSimResetCounter, AsIs, Direct},
    {72, F32, VarNav1LocalizerDeviation, AsIs, Direct},
    {76, F32, VarNav2LocalizerDeviation, AsIs, Direct},
    {80, F32, VarNav1GlideslopeDeviation, AsIs, Direct},
    {84, F32, VarNav2GlideslopeDeviation, AsIs, Direct},
    {108, I32, VarBank, BankDegrees, Direct},
    {120, I32, VarRadioAltitude, RadioAltitudeFeet, Direct},
    {64, F64, VarHeading, WrapDegrees, Direct},
    {112, I32, VarVerticalSpeed, FeetPerMinute, Direct},
    {136, I32, VarTrueAirspeed, Knots128, Direct},
    {140, I32, VarGroundSpeed, GroundSpeedKnots, Direct},
    {210, I16, VarOutsideAirTemp, Per256, Direct},
    {0, None, VarTrueHeading, TrueHeading, Direct},
    {104, I32, VarAltitude, AsIs, Direct},
    {172, I32, VarGearPosition, GearPercent, Direct},
    {32, F64, VarMinimums, MetresToFeet, Direct},  // an integer variable: whole feet
    {124, I32, VarPitch, Angle32, Direct},
    {92, I32, VarHeightAboveGround, HeightAboveGround, Direct},
    {88, I32, VarIndicatedAirspeed, Knots128, Direct},
    {224, U16, VarAltimeterSetting, InchesOfMercury, Direct},
    {0, F64, VarLatitude, AsIs, Direct},
    {8, F64, VarLongitude, AsIs, Direct},
    {216, I16, VarMcpHeading, McpHeading, Direct},
    {116, I32, VarMcpAltitude, McpAltitudeFeet, Direct},
    {214, I16, VarMcpVerticalSpeed, AsIs, Direct},
    {164, I32, VarSpeedHold, AsIs, Direct},
    {160, I32, VarAutothrottleArmed, AsIs, Direct},
    {176, I32, VarAltitudeHold, AsIs, Direct},
    {156, I32, VarHeadingHold, AsIs, Direct},
    {180, I32, VarNavHold, AsIs, Direct},
    {128, I32, VarFlightDirectorOn, AsIs, Direct},
    {132, I32, VarAutopilotEngaged, AsIs, Direct},
    {212, I16, VarMcpSpeed, AsIs, Direct},
    {152, I32, VarFlapsLever, Per16383, Direct},
    {226, AdfWords, VarAdf1Frequency, AsIs, Direct},
    {230, AdfWords, VarAdf2Frequency, AsIs, Direct},
    {96, I32, VarNav1LocalizerValid, Nav1LocalizerValid, Direct},
    {100, I32, VarNav2LocalizerValid, Nav2LocalizerValid, Direct},
    {234, U16, VarNav1SignalValid, BitOf<1>, Direct},
    {234, U16, VarNav2SignalValid, BitOf<2>, Direct},
    {234, U16, VarNav1DmeValid, BitOf<4>, Direct},
    {234, U16, VarNav2DmeValid, BitOf<5>, Direct},
});

constexpr size_t Width(Source source) {
  switch (source) {
    case F64:
      return 8;
    case F32:
    case I32:
    case AdfWords:
      return 4;
    case I16:
    case U16:
    case Bcd4:
    case HourMinute:
      return 2;
    case U8:
    case I8:
    case None:
      return 1;
  }
  return 8;
}

// Fields must lie inside their block.
constexpr bool FitsIn(std::span<const Field> fields, size_t blockSize) {
  for (const Field& field : fields) {
    if (field.offset + Width(field.source) > blockSize) return false;
  }
  return true;
}
static_assert(FitsIn(Block10Fields, Block10MessageSize - BlockOffset));
static_assert(FitsIn(Block20Fields, Block20MessageSize - BlockOffset));
static_assert(FitsIn(Block30Fields, Block30MessageSize - BlockOffset));

// ---- EFIS selectors and key commands ------------------------------------------------

// ND mode for one selector nibble and one button nibble; -1 leaves the mode as it is.
int SelectorMode(int selector, int button) {
  switch (selector) {
    case 1:
      return button == 1 ? 6 : button == 2 ? 3 : -1;
    case 2:
      return button == 1 ? 4 : button == 2 ? 2 : -1;
    case 3:
      return button == 1 ? 5 : button == 2 ? 0 : -1;
    case 4:
      return 7;
    default:
      return -1;
  }
}

// 1 arms, 2 disarms, anything else leaves the flag.
void ApplyArmSwitch(int index, uint8_t value) {
  if (value == 1) SetHubIntDirect(index, 1);
  if (value == 2) SetHubIntDirect(index, 0);
}

// The bit variables are 16-bit sets: whatever lies above bit 15 is dropped on each write.
int32_t LowBits(int index) { return GetHubInt(index) & 0xFFFF; }

// When `bit` is clear, sets it and the bit above it; otherwise clears both.
void TogglePair(int index, int bit) {
  const int32_t bits = LowBits(index);
  const int32_t pair = 3 << bit;
  SetHubIntDirect(index, (bits >> bit & 1) == 0 ? bits | pair : bits & ~pair);
}

// Both sides' flags follow the captain's, inverted.
void ToggleShow(int captIndex, int foIndex) {
  const int32_t value = GetHubInt(captIndex) != 0 ? 0 : 1;
  SetHubInt(captIndex, 10, value);
  SetHubInt(foIndex, 10, value);
}

void SetBothNdModes(int32_t mode) {
  SetHubIntDirect(VarCaptNdMode, mode);
  SetHubIntDirect(VarFoNdMode, GetHubInt(VarCaptNdMode));
}

void SetBothNdRanges(int32_t range) {
  SetHubIntDirect(VarCaptNdRange, range);
  SetHubIntDirect(VarFoNdRange, GetHubInt(VarCaptNdRange));
}

// The simulator interface is node 14, whose writer priority is 10.
constexpr int SimPriority = 10;

}  // namespace

bool ReadBlock10(const uint8_t* message, size_t length, int priority) {
  if (!LengthIsRight("ReadBlock10", length, Block10MessageSize)) return false;
  const uint8_t* block = message + BlockOffset;
  SetHubIntDirect(VarBatteryMaster, ReadLe<int32_t>(block, 288));
  DecodeFields(block, Block10Fields, priority);
  return true;
}

bool ReadBlock20(const uint8_t* message, size_t length, int priority) {
  if (!LengthIsRight("ReadBlock20", length, Block20MessageSize)) return false;
  const uint8_t* block = message + BlockOffset;
  SetHubString(VarNav1Ident, priority, BoundedText(block, 118, 6));
  SetHubString(VarNav2Ident, priority, BoundedText(block, 124, 6));
  DecodeFields(block, Block20Fields, priority);
  if (ReadLe<int16_t>(block, 106) != 0) ApplyEfisSwitches(block + 108);
  // Nine characters at most: the tenth byte of the field is taken as its terminator.
  const std::string_view model = BoundedText(block, 132, 9);
  SetHubStringDirect(VarAircraftType, model);
  PlaneChangeTest(model);
  return true;
}

bool ReadBlock30(const uint8_t* message, size_t length) {
  if (!LengthIsRight("ReadBlock30", length, Block30MessageSize)) return false;
  const uint8_t* block = message + BlockOffset;
  const uint8_t connected = block[208];
  SetHubIntDirect(VarSimConnected, connected);
  if (connected == 0) return true;  // the simulator has nothing valid to say
  if (block[236] != 0) ApplyKeyCommand(block[236]);
  DecodeFields(block, Block30Fields, SimPriority);
  return true;
}

void ApplyEfisSwitches(const uint8_t* record) {
  if (record[2] != 0) DecodeEfisSelectors(record[2], record[1]);
  ApplyArmSwitch(VarVnavArmed, record[3]);
  ApplyArmSwitch(VarLnavArmed, record[4]);
}

void DecodeEfisSelectors(uint8_t selectors, uint8_t buttons) {
  const int captMode = SelectorMode(selectors & 15, buttons & 15);
  if (captMode >= 0) SetHubIntDirect(VarCaptNdMode, captMode);
  const int foMode = SelectorMode(selectors >> 4, buttons >> 4);
  if (foMode >= 0) SetHubIntDirect(VarFoNdMode, foMode);
}

void ApplyKeyCommand(int keyCode) {
  switch (keyCode & 0xFF) {
    case 0x25: {
      const int32_t mode = GetHubInt(VarCaptNdMode) + 1;
      SetBothNdModes(mode > 7 ? 0 : mode);
      break;
    }
    case 0x27: {
      const int32_t mode = GetHubInt(VarCaptNdMode) - 1;
      SetBothNdModes(mode < 0 ? 7 : mode);
      break;
    }
    case 0x26: {
      const int32_t range = GetHubInt(VarCaptNdRange) + 1;
      SetBothNdRanges(range > 7 ? 7 : range);
      break;
    }
    case 0x28: {
      const int32_t range = GetHubInt(VarCaptNdRange) - 1;
      SetBothNdRanges(range < 0 ? 0 : range);
      break;
    }
    case 0x31:
      SetHubInt(VarMapScale, SimPriority, 0);
      break;
    case 0x32:
      SetHubInt(VarMapScale, SimPriority, 1);
      break;
    case 0x33:
      SetHubInt(VarMapScale, SimPriority, 2);
      break;
    case 0x34:
      SetHubInt(VarMapScale, SimPriority, 3);
      break;
    case 0x41:
      ToggleShow(VarCaptShowAirports, VarFoShowAirports);
      break;
    case 0x53:
      ToggleShow(VarCaptShowStations, VarFoShowStations);
      break;
    case 0x57:
      ToggleShow(VarCaptShowWaypoints, VarFoShowWaypoints);
      break;
    case 0x46:
      TogglePair(VarNdOptionBits, 0);
      break;
    case 0x45:
      TogglePair(VarNdOptionBits, 2);
      break;
    case 0x44:
      TogglePair(VarNdOptionBits, 4);
      break;
    case 0x5A:
      TogglePair(VarNdOptionBits, 6);
      break;
    case 0x4D:
      TogglePair(VarBaroHpaBits, 0);
      break;
    case 0x55:
      SetHubIntDirect(VarClockModeBits, LowBits(VarClockModeBits) | 1);
      break;
    case 0x4C:
      SetHubIntDirect(VarClockModeBits, LowBits(VarClockModeBits) & ~1);
      break;
    default:
      break;
  }
}

}  // namespace hub
