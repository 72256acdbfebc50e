/*
 * Checks the hub's decoders for simulator data blocks 10, 20 and 30, and for the EFIS switch
 * record and key commands that those blocks carry. Each test builds a message with MakeMessage and
 * writes raw values at offsets from hub::BlockOffset with Put. It then hands the message to
 * ReadBlock10, ReadBlock20 or ReadBlock30 and reads the results back through the store's getters.
 * The store is global state shared by every test: StoreTest resets it and the profiles in SetUp,
 * and the table-driven loops reset it again before each row. Priority tests add to
 * hubtest::FakeNowMs to get past the store's start window and through a higher writer's hold.
 */
#include "hub/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "hub/profiles.h"
#include "hub/store.h"
#include "hub/tests/hubclock.h"
#include "testkit/testkit.h"

using namespace common;

namespace {

// A field value as the simulator interface puts it on the wire; text goes without a NUL.
using Raw = std::variant<double, float, int32_t, int16_t, uint16_t, uint8_t, int8_t, std::string>;

// One raw value to copy into a block. The variant alternative decides how many bytes Put writes,
// so a literal's type must match the wire width, as int16_t{-2560} and uint16_t{0x8000} both do at
// offset 306.
struct RawField {
  size_t offset;  // from the start of the block
  Raw value;
};

// Returns a zero-filled buffer of exactly size bytes with a data-class header at its start, sent
// from the simulator interface to the hub. The header's Length repeats size, and the decoders get
// the same size through message.size().
std::vector<uint8_t> MakeMessage(int32_t type, size_t size) {
  std::vector<uint8_t> message(size, 0);
  MsgHeader header{};
  header.MsgClass = MsgClassData;
  header.MsgType = type;
  header.Length = static_cast<int32_t>(size);
  header.Version = ProtocolVersion;
  header.From = NodeSimInterface;
  header.To = NodeHub;
  // The header is copied as raw bytes, so size must be at least sizeof(MsgHeader).
  std::memcpy(message.data(), &header, sizeof header);
  return message;
}

// Writes one field in host byte order. If the field would run past the end of the buffer, the
// check fails the test and returns from the lambda before the copy.
void Put(std::vector<uint8_t>& message, const RawField& field) {
  // Offsets count from hub::BlockOffset, not from the start of the message, so the case tables use
  // the block's own layout.
  uint8_t* at = message.data() + hub::BlockOffset + field.offset;
  std::visit(
      [&](const auto& value) {
        // Text goes in without its NUL, so a six-character ident fills a six-byte field and the
        // decoder must stop at the field width on its own. A string built with an explicit length,
        // such as "ABC\0XY" with 6, carries its embedded NUL into the block.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
          ASSERT_LE(hub::BlockOffset + field.offset + value.size(), message.size());
          std::memcpy(at, value.data(), value.size());
        } else {
          ASSERT_LE(hub::BlockOffset + field.offset + sizeof value, message.size());
          std::memcpy(at, &value, sizeof value);
        }
      },
      field.value);
}

// The body starts as all zeros, so any field a case leaves out reads as zero.
std::vector<uint8_t> Block10(const std::vector<RawField>& fields = {}) {
  auto message = MakeMessage(MsgTypeBlock10, hub::Block10MessageSize);
  for (const auto& field : fields) Put(message, field);
  return message;
}

std::vector<uint8_t> Block20(const std::vector<RawField>& fields = {}) {
  auto message = MakeMessage(MsgTypeBlock20, hub::Block20MessageSize);
  for (const auto& field : fields) Put(message, field);
  return message;
}

// Connected (byte 208 = 1) unless a field says otherwise.
std::vector<uint8_t> Block30(const std::vector<RawField>& fields = {}) {
  auto message = MakeMessage(MsgTypeBlock30, hub::Block30MessageSize);
  // The connected byte is written before the caller's fields, so a case can override it, as "sim
  // connected as sent" does with 5.
  Put(message, {208, uint8_t{1}});
  for (const auto& field : fields) Put(message, field);
  return message;
}

// Chooses the getter and setter family from the catalogue row's type. Any non-int row is treated
// as a double by ExpectStored and ApplyPresets.
bool IsInt(int index) { return CatalogueRows[index].type == VarTypeInt; }

// Integer expectations pass through static_cast<int32_t>, so a row can give 2199 or int32 max as a
// double and still compare exactly. Doubles get a relative tolerance of 1e-9 with a floor of 1e-9,
// so an expected 3500.0 allows ±3.5e-6.
void ExpectStored(int index, double expected) {
  SCOPED_TRACE(CatalogueRows[index].name);
  if (IsInt(index)) {
    EXPECT_EQ(hub::GetHubInt(index), static_cast<int32_t>(expected));
  } else {
    EXPECT_NEAR(hub::GetHubDouble(index), expected, 1e-9 * std::max(1.0, std::fabs(expected)));
  }
}

// The priority test lets everything through in the store's first 100 ms.
void PassStartWindow() { hubtest::FakeNowMs += 100; }

// A lower writer waits 200 ms after a higher one; one more millisecond and it is taken.
void StepToEndOfHold() { hubtest::FakeNowMs += 200; }
void StepPastHold() { hubtest::FakeNowMs += 1; }

// A value placed in the store before a case decodes. It is used where a derived field reads a
// value already held, such as the magnetic variation used by wind direction and true heading.
struct Preset {
  int index;
  double value;
};

// Presets use the Direct setters, which take no writer priority, unlike SetHubInt and
// SetHubDouble.
void ApplyPresets(const std::vector<Preset>& presets) {
  for (const auto& p : presets) {
    if (IsInt(p.index)) {
      hub::SetHubIntDirect(p.index, static_cast<int32_t>(p.value));
    } else {
      hub::SetHubDoubleDirect(p.index, p.value);
    }
  }
}

// One field (or the few a derived value needs) in an otherwise zero block.
struct FieldCase {
  const char* what;
  std::vector<RawField> fields;
  int index;
  double expected;
  // Left empty unless the expected value depends on a variable that the case's fields do not
  // supply.
  std::vector<Preset> presets = {};
};

// Every field of the store record, to tell a record that no decoder touched.
bool SameRecord(const hub::VarRecord& a, const hub::VarRecord& b) {
  // The double is compared bitwise with memcmp, so an untouched NaN still matches itself. The
  // string buffer is compared over its whole size, including any bytes after the terminator.
  return a.IntValue == b.IntValue && std::memcmp(&a.DoubleValue, &b.DoubleValue, sizeof a.DoubleValue) == 0 &&
         std::memcmp(a.StringValue, b.StringValue, sizeof a.StringValue) == 0 && a.WriterPriority == b.WriterPriority &&
         a.HoldUntil == b.HoldUntil;
}

// Base fixture for every test here. SetUp reinitialises the global store, so a test sees no values
// or holds left by an earlier one.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hub::InitStore();
    hub::InitProfiles();  // the Block20 decoder's plane-change test takes the profile lock
  }
  // Lives for the whole of each test. The timing helpers move time by adding to
  // hubtest::FakeNowMs.
  hubtest::FakeHubClock clock;

  // Each case runs on a fresh store so that one field's value cannot stand for another's.
  template <typename Decode>
  void RunCases(const std::vector<FieldCase>& cases, Decode decode) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Presets are applied after this reset and before decoding, so they are exactly what the
      // decoder finds stored.
      hub::InitStore();
      ApplyPresets(c.presets);
      decode(c.fields);
      ExpectStored(c.index, c.expected);
    }
  }
};

// These fixtures add nothing to StoreTest; they only group the tests by subject.
class Block10Test : public StoreTest {};
class Block20Test : public StoreTest {};
class Block30Test : public StoreTest {};
class BlockLengthTest : public StoreTest {};
class BlockEfisTest : public StoreTest {};
class BlockKeyTest : public StoreTest {};

// ---- Block10 ------------------------------------------------------------------------

void DecodeBlock10(const std::vector<RawField>& fields) {
  const auto message = Block10(fields);
  // 10 is the block's writer priority. In the case tables nothing else has written since the
  // reset, so no hold applies.
  ASSERT_TRUE(hub::ReadBlock10(message.data(), message.size(), 10));
}

// Each row puts one raw value at its offset and expects it converted. For example, EGT (1391.67 −
// 491.67) × 5 / 9 = 500 °C, oil pressure 8640 / 144 = 60 psi, CHT (212 − 32) × 5 / 9 = 100 °C, oil
// quantity 8192 × 100 / 16384 = 50, vibration 6553 × 5 / 16384 = 1.9998, and N2 49152 × 100 /
// 16384 = 300, which only works if N2 is read unsigned.
TEST_F(Block10Test, FieldsConvertIntoTheirVariables) {
  // Prop rpm is truncated toward zero, saturates at int32 max for 1e12, and becomes 0 for NaN. Rpm
  // scale is raw × 10 (3 → 30). TAT is int16 / 256, so 0x8000 gives −32768 / 256 = −128. Fuel
  // total sums offsets 160, 168 and 176: 1000 + 2000 + 500 = 3500.
  RunCases(
      {
          {"EGT, Rankine to Celsius", {{0, 1391.67}}, VarEngine1Egt, 500.0},
          {"EGT 2", {{8, 1211.67}}, VarEngine2Egt, 400.0},
          {"EGT 3", {{16, 1031.67}}, VarEngine3Egt, 300.0},
          {"EGT 4", {{24, 491.67}}, VarEngine4Egt, 0.0},
          {"N1 1", {{32, 96.5}}, VarEngine1N1, 96.5},
          {"N1 2", {{40, 97.5}}, VarEngine2N1, 97.5},
          {"N1 3", {{48, 98.5}}, VarEngine3N1, 98.5},
          {"N1 4", {{56, 99.5}}, VarEngine4N1, 99.5},
          {"oil pressure, per square foot to psi", {{64, 8640.0}}, VarEngine1OilPressure, 60.0},
          {"oil pressure 2", {{72, 7200.0}}, VarEngine2OilPressure, 50.0},
          {"oil pressure 3", {{80, 5760.0}}, VarEngine3OilPressure, 40.0},
          {"oil pressure 4", {{88, 144.0}}, VarEngine4OilPressure, 1.0},
          {"oil temperature, Rankine", {{96, 671.67}}, VarEngine1OilTemp, 100.0},
          {"oil temperature 2", {{104, 581.67}}, VarEngine2OilTemp, 50.0},
          {"oil temperature 3", {{112, 491.67}}, VarEngine3OilTemp, 0.0},
          {"oil temperature 4 below zero", {{120, 311.67}}, VarEngine4OilTemp, -100.0},
          {"fuel flow 1", {{128, 1200.5}}, VarEngine1FuelFlow, 1200.5},
          {"fuel flow 2", {{136, 1300.25}}, VarEngine2FuelFlow, 1300.25},
          {"fuel flow 3", {{144, 1400.0}}, VarEngine3FuelFlow, 1400.0},
          {"fuel flow 4", {{152, 1500.0}}, VarEngine4FuelFlow, 1500.0},
          {"left main", {{160, 1000.0}}, VarFuelLeftMain, 1000.0},
          {"right main", {{168, 2000.0}}, VarFuelRightMain, 2000.0},
          {"total is both mains and the centre", {{160, 1000.0}, {168, 2000.0}, {176, 500.0}}, VarFuelTotal, 3500.0},
          {"CHT, Fahrenheit to Celsius", {{184, 212.0}}, VarEngine1Cht, 100.0},
          {"CHT 2", {{192, 32.0}}, VarEngine2Cht, 0.0},
          {"CHT 3", {{200, -40.0}}, VarEngine3Cht, -40.0},
          {"CHT 4", {{208, 392.0}}, VarEngine4Cht, 200.0},
          {"prop rpm truncated", {{216, 2199.9}}, VarEngine1PropRpm, 2199},
          {"prop rpm truncated toward zero", {{224, -3.7}}, VarEngine2PropRpm, -3},
          {"prop rpm beyond int32 saturates", {{232, 1e12}}, VarEngine3PropRpm, std::numeric_limits<int32_t>::max()},
          {"prop rpm NaN", {{240, std::nan("")}}, VarEngine4PropRpm, 0},
          {"cabin rate, float", {{248, -1.5f}}, VarCabinRate, -1.5},
          {"oil quantity, per 16384", {{252, int32_t{16384}}}, VarEngine1OilQuantity, 100.0},
          {"oil quantity 2", {{256, int32_t{8192}}}, VarEngine2OilQuantity, 50.0},
          {"oil quantity 3", {{260, int32_t{4096}}}, VarEngine3OilQuantity, 25.0},
          {"oil quantity 4 signed", {{264, int32_t{-16384}}}, VarEngine4OilQuantity, -100.0},
          {"vibration", {{268, int32_t{16384}}}, VarEngine1Vibration, 5.0},
          {"vibration 2", {{272, int32_t{32768}}}, VarEngine2Vibration, 10.0},
          {"vibration 3", {{276, int32_t{6553}}}, VarEngine3Vibration, 1.99981689453125},
          {"vibration 4", {{280, int32_t{-32768}}}, VarEngine4Vibration, -10.0},
          {"cabin altitude", {{284, int32_t{8000}}}, VarCabinAltitude, 8000.0},
          {"battery master off", {{288, int32_t{0}}}, VarBatteryMaster, 0},
          {"rpm scale times ten", {{292, int32_t{3}}}, VarRpmScale, 30},
          {"engine 1 indicator", {{296, int32_t{1}}}, VarEngine1Indicator, 1},
          {"engine 2 indicator", {{300, int32_t{2}}}, VarEngine2Indicator, 2},
          {"engine count", {{304, uint16_t{4}}}, VarEngineCount, 4},
          {"TAT below zero", {{306, int16_t{-2560}}}, VarTotalAirTemp, -10.0},
          {"TAT above zero", {{306, int16_t{3840}}}, VarTotalAirTemp, 15.0},
          {"TAT lowest", {{306, uint16_t{0x8000}}}, VarTotalAirTemp, -128.0},
          {"N2, per 16384", {{308, uint16_t{16384}}}, VarEngine1N2, 100.0},
          {"N2 2 unsigned", {{310, uint16_t{49152}}}, VarEngine2N2, 300.0},
          {"N2 3", {{312, uint16_t{8192}}}, VarEngine3N2, 50.0},
          {"N2 4", {{314, uint16_t{4096}}}, VarEngine4N2, 25.0},
          {"engine type, unsigned byte", {{316, uint8_t{250}}}, VarEngineType, 250},
      },
      DecodeBlock10);
}

// The panel writes at priority 25 after the start window, then a block arrives at priority 10. The
// held engine, TAT, engine type and left-main values stay, but the battery master takes the
// block's 1 over the panel's 0.
TEST_F(Block10Test, PanelHoldRefusesEngineValuesButNeverTheBatteryMaster) {
  PassStartWindow();
  hub::SetHubDouble(VarEngine1Egt, 25, 777.0);
  hub::SetHubDouble(VarTotalAirTemp, 25, 33.0);
  hub::SetHubInt(VarEngineType, 25, 9);
  hub::SetHubInt(VarBatteryMaster, 25, 0);
  hub::SetHubDouble(VarFuelLeftMain, 25, 7.0);
  // Every block value differs from the panel's, so each expectation shows which writer won.
  const auto message = Block10({{0, 1391.67},
                                {306, int16_t{-2560}},
                                {316, uint8_t{1}},
                                {288, int32_t{1}},
                                {160, 1000.0},
                                {168, 2000.0},
                                {176, 500.0}});

  ASSERT_TRUE(hub::ReadBlock10(message.data(), message.size(), 10));
  EXPECT_EQ(hub::GetHubDouble(VarEngine1Egt), 777.0);
  EXPECT_EQ(hub::GetHubDouble(VarTotalAirTemp), 33.0);
  EXPECT_EQ(hub::GetHubInt(VarEngineType), 9);
  EXPECT_EQ(hub::GetHubInt(VarBatteryMaster), 1);
  // The total adds the left main that stands, the panel's.
  EXPECT_EQ(hub::GetHubDouble(VarFuelLeftMain), 7.0);
  // The total is built from the stored tanks after the refused write: 7 + 2000 + 500 = 2507, not
  // the block's 3500.
  EXPECT_EQ(hub::GetHubDouble(VarFuelTotal), 2507.0);

  // Decoding the same message again at the hold's boundary is still refused for EGT and engine
  // type.
  StepToEndOfHold();
  ASSERT_TRUE(hub::ReadBlock10(message.data(), message.size(), 10));
  EXPECT_EQ(hub::GetHubDouble(VarEngine1Egt), 777.0);
  EXPECT_EQ(hub::GetHubInt(VarEngineType), 9);

  // Past the hold the block's values land, and the total now uses the block's own left main: 1000
  // + 2000 + 500 = 3500.
  StepPastHold();
  ASSERT_TRUE(hub::ReadBlock10(message.data(), message.size(), 10));
  ExpectStored(VarEngine1Egt, 500.0);
  ExpectStored(VarTotalAirTemp, -10.0);
  ExpectStored(VarEngineType, 1);
  ExpectStored(VarFuelTotal, 3500.0);
}

// ---- Block20 ------------------------------------------------------------------------

void DecodeBlock20(const std::vector<RawField>& fields) {
  const auto message = Block20(fields);
  ASSERT_TRUE(hub::ReadBlock20(message.data(), message.size(), 10));
}

// Station latitude scales 10001750 to 90°, and longitude scales as raw × 360 / 2^32, so 2^30 →
// 90°. NAV and COM frequencies are four BCD digits plus 100, so 0x1130 → 111.30 and 0x0995 →
// 109.95. Wind speed 10 becomes 22.3694. Wind direction is brought into [0, 360) with NaN giving
// 0, and the held variation is subtracted: 10 − 20 = −10 → 350.
TEST_F(Block20Test, FieldsConvertIntoTheirVariables) {
  // Gear lever is raw / 16383 truncated toward zero (16382 → 0, 32766 → 2, −16383 → −1). Flaps
  // position 16383 → 1.0, thrust 0.85 → 85, and NAV2 radial is read unsigned. Sim time is hours ×
  // 60 + minutes: 13 × 60 + 45 = 825.
  RunCases(
      {
          {"NAV1 station latitude", {{40, int32_t{10001750}}}, VarNav1StationLatitude, 90.0},
          {"NAV1 station latitude south", {{40, int32_t{-5000875}}}, VarNav1StationLatitude, -45.0},
          {"NAV1 station longitude", {{44, int32_t{1 << 30}}}, VarNav1StationLongitude, 90.0},
          {"NAV1 station longitude west", {{44, int32_t{-(1 << 30)}}}, VarNav1StationLongitude, -90.0},
          {"NAV2 station latitude", {{48, int32_t{-10001750}}}, VarNav2StationLatitude, -90.0},
          {"NAV2 station longitude", {{52, int32_t{1 << 29}}}, VarNav2StationLongitude, 45.0},
          {"NAV1 BCD", {{80, uint16_t{0x1130}}}, VarNav1Frequency, 111.30},
          {"NAV2 BCD", {{82, uint16_t{0x0995}}}, VarNav2Frequency, 109.95},
          {"NAV1 standby BCD", {{84, uint16_t{0x1175}}}, VarNav1StandbyFrequency, 111.75},
          {"NAV2 standby BCD", {{86, uint16_t{0x1080}}}, VarNav2StandbyFrequency, 110.80},
          {"COM1 BCD", {{92, uint16_t{0x1845}}}, VarCom1Frequency, 118.45},
          {"COM2 BCD", {{94, uint16_t{0x2197}}}, VarCom2Frequency, 121.97},
          {"COM1 standby BCD", {{96, uint16_t{0x3690}}}, VarCom1StandbyFrequency, 136.90},
          {"COM2 standby BCD", {{98, uint16_t{0x1800}}}, VarCom2StandbyFrequency, 118.00},
          {"course 1", {{88, uint16_t{270}}}, VarCourse1, 270.0},
          {"course 2", {{90, uint16_t{359}}}, VarCourse2, 359.0},
          {"wind speed", {{8, 10.0}}, VarWindSpeed, 22.3694},
          {"wind direction above 360", {{16, 370.0}}, VarWindDirection, 10.0},
          {"wind direction below 0", {{16, -30.0}}, VarWindDirection, 330.0},
          {"wind direction, two turns", {{16, 720.0}}, VarWindDirection, 0.0},
          {"wind direction, huge", {{16, 1e18}}, VarWindDirection, 280.0},
          {"wind direction NaN", {{16, std::nan("")}}, VarWindDirection, 0.0},
          {"wind direction less the variation held",
           {{16, 10.0}},
           VarWindDirection,
           350.0,
           {{VarMagneticVariation, 20.0}}},
          {"NAV1 to/from signed", {{130, int8_t{-1}}}, VarNav1ToFrom, -1},
          {"NAV2 to/from", {{131, int8_t{1}}}, VarNav2ToFrom, 1},
          {"flaps detent", {{60, int32_t{3}}}, VarFlapsDetent, 3},
          {"flaps position", {{56, int32_t{16383}}}, VarFlapsPosition, 1.0},
          {"NAV1 radial", {{100, uint16_t{32768}}}, VarNav1Radial, 180.00000439453135},
          {"NAV2 radial unsigned", {{102, uint16_t{65535}}}, VarNav2Radial, 359.9945156248661},
          {"gear lever in whole units", {{64, int32_t{16382}}}, VarGearLever, 0},
          {"gear lever down", {{64, int32_t{32766}}}, VarGearLever, 2},
          {"gear lever toward zero", {{64, int32_t{-16383}}}, VarGearLever, -1},
          {"angle of attack", {{24, 4.5}}, VarAngleOfAttack, 4.5},
          {"magnetic variation, radians", {{32, 0.3490655555555556}}, VarMagneticVariation, 20.0},
          {"thrust percent", {{0, 0.85}}, VarThrustPercent, 85.0},
          {"approach hold", {{68, int32_t{1}}}, VarApproachHold, 1},
          {"sim time", {{104, uint8_t{13}}, {105, uint8_t{45}}}, VarSimTimeMinutes, 825},
          {"flap detent count", {{72, int32_t{8}}}, VarFlapDetentCount, 8},
          {"avionics master off", {{76, int32_t{0}}}, VarAvionicsMaster, 0},
      },
      DecodeBlock20);
}

// The idents are six-byte fields at 118 and 124, each ending where the next field starts. The
// aircraft type at 132 spans ten bytes, of which at most nine characters are kept: B737800XYZ
// becomes B737800XY.
TEST_F(Block20Test, TextsStopAtTheirFieldWidth) {
  struct TextCase {
    const char* what;
    std::vector<RawField> fields;
    int index;
    const char* expected;
  };
  // Several cases write a byte right after the checked field, so a decoder that read past the
  // field width would pick it up.
  const TextCase cases[] = {
      {"NAV1 ident up to its NUL", {{118, std::string("ABC\0XY", 6)}}, VarNav1Ident, "ABC"},
      {"NAV1 ident of six, NAV2's first byte after it",
       {{118, std::string("KMCI12")}, {124, std::string("Z")}},
       VarNav1Ident,
       "KMCI12"},
      {"NAV2 ident of six, to/from byte after it",
       {{124, std::string("ABCDEF")}, {130, int8_t{1}}},
       VarNav2Ident,
       "ABCDEF"},
      {"aircraft type", {{132, std::string("A320")}}, VarAircraftType, "A320"},
      {"aircraft type of ten, more after it",
       {{132, std::string("B737800XYZ")}, {142, std::string("Q")}},
       VarAircraftType,
       "B737800XY"},
  };
  // Run by hand rather than through RunCases, because ExpectStored only handles numbers.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hub::InitStore();
    DecodeBlock20(c.fields);
    EXPECT_EQ(hub::GetHubString(c.index), c.expected);
  }
}

TEST_F(Block20Test, WindDirectionUsesTheVariationOfThePreviousBlock) {
  // 0.3490655555555556 radians is 20 × 3.14159 / 180, which the decoder stores as exactly 20.
  const auto first = Block20({{32, 0.3490655555555556}, {16, 10.0}});  // variation 20
  ASSERT_TRUE(hub::ReadBlock20(first.data(), first.size(), 10));
  ExpectStored(VarWindDirection, 10.0);  // variation 0 held before it
  ExpectStored(VarMagneticVariation, 20.0);

  const auto second = Block20({{16, 10.0}});  // brings variation 0
  ASSERT_TRUE(hub::ReadBlock20(second.data(), second.size(), 10));
  // Wind uses the 20 stored by the first block (10 − 20 → 350). So within one block, wind
  // direction is worked out before that block's variation is stored.
  ExpectStored(VarWindDirection, 350.0);
  ExpectStored(VarMagneticVariation, 0.0);
}

// Rows marked true must keep the panel's priority-25 value against a priority-10 block while the
// hold lasts. Unmarked rows take the block's value regardless.
TEST_F(Block20Test, OnlyTheMarkedFieldsWaitForAHigherWriter) {
  struct Row {
    int index;
    bool tested;
  };
  const Row rows[] = {
      {VarNav1Ident, true},
      {VarNav2Ident, true},
      {VarNav1StationLatitude, true},
      {VarNav1StationLongitude, true},
      {VarNav2StationLatitude, false},
      {VarNav2StationLongitude, false},
      {VarNav1Frequency, true},
      {VarNav2Frequency, true},
      {VarNav1StandbyFrequency, true},
      {VarNav2StandbyFrequency, true},
      {VarCom1Frequency, false},
      {VarCom2Frequency, false},
      {VarCom1StandbyFrequency, false},
      {VarCom2StandbyFrequency, false},
      {VarCourse1, false},
      {VarCourse2, false},
      {VarWindSpeed, false},
      {VarWindDirection, false},
      {VarNav1ToFrom, false},
      {VarNav2ToFrom, false},
      {VarFlapsDetent, false},
      {VarFlapsPosition, false},
      {VarNav1Radial, false},
      {VarNav2Radial, false},
      {VarGearLever, false},
      {VarAngleOfAttack, false},
      {VarMagneticVariation, false},
      {VarThrustPercent, false},
      {VarApproachHold, true},
      {VarSimTimeMinutes, false},
      {VarFlapDetentCount, false},
      {VarAvionicsMaster, false},
      {VarAircraftType, false},
  };
  // Writes a sentinel of each row's type at priority 25: 4242 for ints, 4242.5 for doubles, and
  // PANEL for text.
  auto panelWrites = [&] {
    for (const auto& row : rows) {
      switch (CatalogueRows[row.index].type) {
        case VarTypeInt:
          hub::SetHubInt(row.index, 25, 4242);
          break;
        case VarTypeDouble:
          hub::SetHubDouble(row.index, 25, 4242.5);
          break;
        default:
          hub::SetHubString(row.index, 25, "PANEL");
          break;
      }
    }
  };
  // 4242.5 is exactly representable as a double, so an exact comparison tells the panel's value
  // apart from any decoded one.
  auto panelValueStands = [](int index) {
    switch (CatalogueRows[index].type) {
      case VarTypeInt:
        return hub::GetHubInt(index) == 4242;
      case VarTypeDouble:
        return hub::GetHubDouble(index) == 4242.5;
      default:
        return hub::GetHubString(index) == "PANEL";
    }
  };
  // A zero block gives every row a value other than the panel's.
  const auto message = Block20();

  // Past the start window the panel's priority counts, so the first decode at priority 10
  // separates the held rows from the rest.
  PassStartWindow();
  panelWrites();
  ASSERT_TRUE(hub::ReadBlock20(message.data(), message.size(), 10));
  for (const auto& row : rows) {
    EXPECT_EQ(panelValueStands(row.index), row.tested) << CatalogueRows[row.index].name;
  }

  // The priority given is the one tested: at the panel's own level the block wins.
  panelWrites();
  ASSERT_TRUE(hub::ReadBlock20(message.data(), message.size(), 25));
  for (const auto& row : rows) {
    EXPECT_FALSE(panelValueStands(row.index)) << CatalogueRows[row.index].name;
  }
}

// ---- Block30 ------------------------------------------------------------------------

void DecodeBlock30(const std::vector<RawField>& fields) {
  const auto message = Block30(fields);
  // ReadBlock30 takes no priority argument; WritesDirectlyWhateverThePanelHolds checks that its
  // values land over a panel write.
  ASSERT_TRUE(hub::ReadBlock30(message.data(), message.size()));
}

// Int16 angles are raw × 360 / 65536, wrapped to [0, 360), so −16384 → 270 and −32768 → 180. MCP
// heading −1 becomes 359.9945. Bank and pitch are int32 × 360 / 2^32 and keep their sign, so −2^28
// → −22.5. Pause display is the inverse of the paused flag. Vertical speed is raw / 256 × 3.28084,
// so 100000 → 390.625 × 3.28084 = 1281.578125. Height above ground subtracts the same conversion
// of offset 92 from the altitude: 5000 − 1281.578125 = 3718.421875.
TEST_F(Block30Test, FieldsConvertIntoTheirVariables) {
  // Altimeter is raw / 16 hPa × 0.02953, so 16212 → 1013.25 → 29.9212725. Minimums are converted
  // to feet and truncated toward zero: 200 × 3.28084 = 656.17 → 656, and −1.5 → −4. True heading
  // adds the held variation: 100 + (−5) = 95. ADF combines a BCD main word with an extension word
  // holding thousands and tenths, so 0x0345 with 0x0102 gives 1345.2, stored as 13452. Localizer
  // valid needs code flag 0x80 and that radio's own signal above 100.
  RunCases(
      {
          {"sim connected as sent", {{208, uint8_t{5}}}, VarSimConnected, 5},
          {"FD pitch", {{16, 2.5}}, VarFlightDirectorPitch, 2.5},
          {"FD bank", {{24, -12.25}}, VarFlightDirectorBank, -12.25},
          {"sideslip, radians", {{40, 3.14159}}, VarSideslip, 180.0},
          {"NAV2 ILS heading", {{50, int16_t{16384}}}, VarNav2IlsHeading, 90.0},
          {"NAV1 ILS heading negative", {{48, int16_t{-16384}}}, VarNav1IlsHeading, 270.0},
          {"NAV1 ILS heading lowest", {{48, int16_t{-32768}}}, VarNav1IlsHeading, 180.0},
          {"simulator running: pause off", {{52, uint16_t{0}}}, VarPauseDisplay, 1},
          {"simulator paused: pause on", {{52, uint16_t{1}}}, VarPauseDisplay, 0},
          {"NAV1 DME unsigned", {{218, uint16_t{65535}}}, VarNav1DmeDistance, 6553.5},
          {"NAV2 DME", {{220, uint16_t{125}}}, VarNav2DmeDistance, 12.5},
          {"NAV1 glideslope valid", {{237, int8_t{1}}}, VarNav1GlideslopeValid, 1},
          {"NAV2 glideslope valid signed", {{238, int8_t{-1}}}, VarNav2GlideslopeValid, -1},
          {"NAV1 code flags", {{192, int32_t{0x80}}}, VarNav1CodeFlags, 0x80},
          {"NAV2 code flags", {{196, int32_t{0x1C0}}}, VarNav2CodeFlags, 0x1C0},
          {"sim reset counter", {{200, int32_t{7}}}, VarSimResetCounter, 7},
          {"NAV1 localizer deviation", {{72, 0.5f}}, VarNav1LocalizerDeviation, 0.5},
          {"NAV2 localizer deviation", {{76, -0.25f}}, VarNav2LocalizerDeviation, -0.25},
          {"NAV1 glideslope deviation", {{80, 1.75f}}, VarNav1GlideslopeDeviation, 1.75},
          {"NAV2 glideslope deviation", {{84, -2.0f}}, VarNav2GlideslopeDeviation, -2.0},
          {"bank", {{108, int32_t{1 << 30}}}, VarBank, 90.0},
          {"bank left", {{108, int32_t{-(1 << 30)}}}, VarBank, -90.0},
          {"radio altitude", {{120, int32_t{19976287}}}, VarRadioAltitude, 1000.0000219881291},
          {"heading in range", {{64, 359.5}}, VarHeading, 359.5},
          {"heading above 360", {{64, 370.0}}, VarHeading, 10.0},
          {"heading below 0", {{64, -90.0}}, VarHeading, 270.0},
          {"heading two turns", {{64, 720.0}}, VarHeading, 0.0},
          {"heading huge", {{64, -1e18}}, VarHeading, 80.0},
          {"heading infinite", {{64, std::numeric_limits<double>::infinity()}}, VarHeading, 0.0},
          {"heading NaN", {{64, std::nan("")}}, VarHeading, 0.0},
          {"vertical speed", {{112, int32_t{100000}}}, VarVerticalSpeed, 1281.578125},
          {"vertical speed down", {{112, int32_t{-100000}}}, VarVerticalSpeed, -1281.578125},
          {"true airspeed", {{136, int32_t{25600}}}, VarTrueAirspeed, 200.0},
          {"ground speed", {{140, int32_t{1000000}}}, VarGroundSpeed, 29.66064453125},
          {"outside air temperature", {{210, int16_t{-7680}}}, VarOutsideAirTemp, -30.0},
          {"true heading is variation plus heading",
           {{64, 100.0}},
           VarTrueHeading,
           95.0,
           {{VarMagneticVariation, -5.0}}},
          {"altitude", {{104, int32_t{-200}}}, VarAltitude, -200.0},
          {"gear position", {{172, int32_t{8192}}}, VarGearPosition, 50.003051944088384},
          {"minimums in whole feet", {{32, 200.0}}, VarMinimums, 656},
          {"minimums toward zero", {{32, -1.5}}, VarMinimums, -4},
          {"pitch", {{124, int32_t{-(1 << 28)}}}, VarPitch, -22.5},
          {"height above ground", {{104, int32_t{5000}}, {92, int32_t{100000}}}, VarHeightAboveGround, 3718.421875},
          {"indicated airspeed", {{88, int32_t{32000}}}, VarIndicatedAirspeed, 250.0},
          {"altimeter", {{224, uint16_t{16212}}}, VarAltimeterSetting, 29.9212725},
          {"altimeter unsigned", {{224, uint16_t{40000}}}, VarAltimeterSetting, 73.825},
          {"latitude", {{0, 38.5}}, VarLatitude, 38.5},
          {"longitude", {{8, -104.25}}, VarLongitude, -104.25},
          {"MCP heading", {{216, int16_t{16384}}}, VarMcpHeading, 90.0},
          {"MCP heading negative", {{216, int16_t{-1}}}, VarMcpHeading, 359.9945068359375},
          {"MCP altitude", {{116, int32_t{699136}}}, VarMcpAltitude, 34.99989859375},
          {"MCP vertical speed", {{214, int16_t{-1500}}}, VarMcpVerticalSpeed, -1500},
          {"speed hold", {{164, int32_t{11}}}, VarSpeedHold, 11},
          {"autothrottle armed", {{160, int32_t{12}}}, VarAutothrottleArmed, 12},
          {"altitude hold", {{176, int32_t{13}}}, VarAltitudeHold, 13},
          {"heading hold", {{156, int32_t{14}}}, VarHeadingHold, 14},
          {"nav hold", {{180, int32_t{15}}}, VarNavHold, 15},
          {"FD on", {{128, int32_t{16}}}, VarFlightDirectorOn, 16},
          {"autopilot engaged", {{132, int32_t{17}}}, VarAutopilotEngaged, 17},
          {"MCP speed", {{212, int16_t{250}}}, VarMcpSpeed, 250.0},
          {"flaps lever", {{152, int32_t{16383}}}, VarFlapsLever, 1.0},
          {"ADF1 with thousands and tenths",
           {{226, uint16_t{0x0345}}, {228, uint16_t{0x0102}}},
           VarAdf1Frequency,
           13452},
          {"ADF1 main word from 0x8000", {{226, uint16_t{0x8123}}, {228, uint16_t{0x0005}}}, VarAdf1Frequency, 81235},
          {"ADF2", {{230, uint16_t{0x0199}}}, VarAdf2Frequency, 1990},
          {"ADF2 with extension", {{230, uint16_t{0x0345}}, {232, uint16_t{0x0102}}}, VarAdf2Frequency, 13452},
          {"NAV1 localizer valid", {{192, int32_t{0x80}}, {96, int32_t{101}}}, VarNav1LocalizerValid, 1},
          {"NAV1 localizer signal too weak", {{192, int32_t{0x80}}, {96, int32_t{100}}}, VarNav1LocalizerValid, 0},
          {"NAV1 not a localizer", {{192, int32_t{0x7F}}, {96, int32_t{200}}}, VarNav1LocalizerValid, 0},
          {"NAV1 localizer among other flags", {{192, int32_t{0x180}}, {96, int32_t{150}}}, VarNav1LocalizerValid, 1},
          {"NAV2 localizer valid", {{196, int32_t{0x80}}, {100, int32_t{101}}}, VarNav2LocalizerValid, 1},
          {"NAV2 reads its own signal", {{196, int32_t{0x80}}, {96, int32_t{200}}}, VarNav2LocalizerValid, 0},
          {"NAV2 reads its own flags", {{192, int32_t{0x80}}, {100, int32_t{200}}}, VarNav2LocalizerValid, 0},
          {"NAV1 signal, bit 1", {{234, uint16_t{0x0002}}}, VarNav1SignalValid, 1},
          {"NAV1 signal, other bits", {{234, uint16_t{0xFFFD}}}, VarNav1SignalValid, 0},
          {"NAV2 signal, bit 2", {{234, uint16_t{0x0004}}}, VarNav2SignalValid, 1},
          {"NAV2 signal, other bits", {{234, uint16_t{0xFFFB}}}, VarNav2SignalValid, 0},
          {"NAV1 DME, bit 4", {{234, uint16_t{0x0010}}}, VarNav1DmeValid, 1},
          {"NAV1 DME, other bits", {{234, uint16_t{0xFFEF}}}, VarNav1DmeValid, 0},
          {"NAV2 DME, bit 5", {{234, uint16_t{0x0020}}}, VarNav2DmeValid, 1},
          {"NAV2 DME, other bits", {{234, uint16_t{0xFFDF}}}, VarNav2DmeValid, 0},
      },
      DecodeBlock30);
}

// With the connected byte at 0, every record except VarSimConnected must equal its copy taken
// before decoding. This holds even though the rest of the body is 0x11 and the key byte asks for
// range up.
TEST_F(Block30Test, DisconnectedBlockStoresOnlyTheFlag) {
  hub::SetHubIntDirect(VarSimConnected, 1);
  hub::SetHubIntDirect(VarCaptNdRange, 2);
  auto message = Block30();
  // Filling the body with 0x11 gives every field non-zero bytes that would show up in the store if
  // decoded.
  std::fill(message.begin() + hub::BlockOffset, message.end(), uint8_t{0x11});
  Put(message, {208, uint8_t{0}});
  Put(message, {236, uint8_t{0x26}});  // a key command, not applied either
  const auto before = hub::Store;

  // The disconnected block is still accepted; only its content is left out.
  ASSERT_TRUE(hub::ReadBlock30(message.data(), message.size()));
  EXPECT_EQ(hub::GetHubInt(VarSimConnected), 0);
  for (int i = 0; i < hub::HUB_STORE_SIZE; ++i) {
    if (i == VarSimConnected) continue;
    EXPECT_TRUE(SameRecord(before[i], hub::Store[i])) << "variable " << i;
  }
}

// Panel writes at priority 25, past the start window, do not stop Block30: heading, ADF1 and the
// connected flag all take the block's values.
TEST_F(Block30Test, WritesDirectlyWhateverThePanelHolds) {
  PassStartWindow();
  hub::SetHubDouble(VarHeading, 25, 123.0);
  hub::SetHubInt(VarAdf1Frequency, 25, 4242);
  hub::SetHubInt(VarSimConnected, 25, 0);
  DecodeBlock30({{64, 10.0}, {226, uint16_t{0x0345}}, {228, uint16_t{0x0102}}});
  ExpectStored(VarHeading, 10.0);
  ExpectStored(VarAdf1Frequency, 13452);
  ExpectStored(VarSimConnected, 1);
}

TEST_F(Block30Test, KeyByteRunsTheKeyCommand) {
  hub::SetHubIntDirect(VarCaptNdMode, 7);
  // Key byte 0x25 at offset 236 steps the captain's ND mode up; from 7 it wraps to 0, and the
  // first officer's mode is set to the same 0.
  DecodeBlock30({{236, uint8_t{0x25}}});
  EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), 0);
  EXPECT_EQ(hub::GetHubInt(VarFoNdMode), 0);
}

// ---- wrong lengths ------------------------------------------------------------------

TEST_F(BlockLengthTest, WrongLengthIsRefusedLoggedAndStoresNothing) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(OpenLog("Hub.log"));
  struct LengthCase {
    int block;
    size_t length;
    const char* line;
  };
  // Block10 must be 360 bytes, Block20 192 and Block30 280. Shorter lengths, longer lengths and
  // another block's size are all refused.
  const LengthCase cases[] = {
      {10, 359, "ReadBlock10() - Wrong length 359, expected 360; dropped"},
      {10, 361, "ReadBlock10() - Wrong length 361, expected 360; dropped"},
      {10, 192, "ReadBlock10() - Wrong length 192, expected 360; dropped"},
      {20, 0, "ReadBlock20() - Wrong length 0, expected 192; dropped"},
      {20, 191, "ReadBlock20() - Wrong length 191, expected 192; dropped"},
      {20, 280, "ReadBlock20() - Wrong length 280, expected 192; dropped"},
      {30, 279, "ReadBlock30() - Wrong length 279, expected 280; dropped"},
      {30, 360, "ReadBlock30() - Wrong length 360, expected 280; dropped"},
  };
  // Room for every length tried, full of values that would change the store.
  std::vector<uint8_t> buffer(400, 0x11);
  // All eight cases run against one store, so the final loop shows that no refusal changed any
  // record.
  const auto before = hub::Store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Priority 25 is passed, so an unchanged store cannot be put down to a lower writer being held
    // off.
    const bool taken = c.block == 10   ? hub::ReadBlock10(buffer.data(), c.length, 25)
                       : c.block == 20 ? hub::ReadBlock20(buffer.data(), c.length, 25)
                                       : hub::ReadBlock30(buffer.data(), c.length);
    EXPECT_FALSE(taken);
    // Lines are matched by their ending because each may carry a prefix. Earlier cases' lines stay
    // in the file, so the check is only that the expected line appears somewhere.
    const auto lines = testkit::ReadLines(dir / "Hub.log");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(c.line); }));
  }
  for (int i = 0; i < hub::HUB_STORE_SIZE; ++i) {
    EXPECT_TRUE(SameRecord(before[i], hub::Store[i])) << "variable " << i;
  }

  // A correct-length Block30 is still taken after the refusals.
  const auto good = Block30();
  EXPECT_TRUE(hub::ReadBlock30(good.data(), good.size()));
}

// ---- EFIS switches ------------------------------------------------------------------

TEST_F(BlockEfisTest, ArmSwitches) {
  // Record byte 3 drives VNAV and byte 4 drives LNAV: 1 arms, 2 disarms, and any other value
  // leaves the flag as it was. The last four rows show an LNAV byte of 2 clearing LNAV whatever
  // the VNAV byte is.
  struct ArmCase {
    const char* what;
    uint8_t vnavByte, lnavByte;
    int vnavBefore, lnavBefore;
    int vnavAfter, lnavAfter;
  };
  const ArmCase cases[] = {
      {"1 arms both", 1, 1, 0, 0, 1, 1},
      {"2 disarms both", 2, 2, 1, 1, 0, 0},
      {"other values leave both", 3, 0, 1, 1, 1, 1},
      {"LNAV cleared with VNAV byte 0", 0, 2, 1, 1, 1, 0},
      {"LNAV cleared with VNAV byte 1", 1, 2, 0, 1, 1, 0},
      {"LNAV cleared with VNAV byte 2", 2, 2, 1, 1, 0, 0},
      {"LNAV cleared with VNAV byte 9", 9, 2, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hub::SetHubIntDirect(VarVnavArmed, c.vnavBefore);
    hub::SetHubIntDirect(VarLnavArmed, c.lnavBefore);
    // Bytes 1 and 2 hold no selector, so only the arm bytes act.
    const uint8_t record[10] = {0, 0, 0, c.vnavByte, c.lnavByte, 0, 0, 0, 0, 0};
    hub::ApplyEfisSwitches(record);
    EXPECT_EQ(hub::GetHubInt(VarVnavArmed), c.vnavAfter);
    EXPECT_EQ(hub::GetHubInt(VarLnavArmed), c.lnavAfter);
  }
}

// In each byte the low nibble is the captain's and the high nibble the first officer's. Selector 1
// gives 6 with button 1 and 3 with button 2. Selector 2 gives 4 and 2, and selector 3 gives 5 and
// 0. Selector 4 gives 7 with any button. Selector 0 or 5, or button 3 with selector 1, writes
// nothing.
TEST_F(BlockEfisTest, SelectorTable) {
  // The table only yields 0 to 7, so finding 9 after decoding means the variable was not written.
  constexpr int Unchanged = 9;
  struct SelectorCase {
    uint8_t selectors, buttons;
    int capt, fo;
  };
  const SelectorCase cases[] = {
      {0x11, 0x21, 6, 3},
      {0x22, 0x21, 4, 2},
      {0x33, 0x21, 5, 0},
      {0x44, 0x00, 7, 7},
      {0x44, 0xF3, 7, 7},
      {0x12, 0x12, 2, 6},
      {0x03, 0x02, 0, Unchanged},  // high nibble 0: the first officer's is not in the table
      {0x10, 0x20, Unchanged, 3},
      {0x11, 0x33, Unchanged, Unchanged},  // button nibble 3 is not in the table
      {0x55, 0x11, Unchanged, Unchanged},
  };
  for (const auto& c : cases) {
    // Both bytes are traced in hex because the table is indexed by their nibbles.
    SCOPED_TRACE(testing::Message() << std::hex << "s " << int{c.selectors} << " b " << int{c.buttons});
    hub::SetHubIntDirect(VarCaptNdMode, Unchanged);
    hub::SetHubIntDirect(VarFoNdMode, Unchanged);
    hub::DecodeEfisSelectors(c.selectors, c.buttons);
    EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), c.capt);
    EXPECT_EQ(hub::GetHubInt(VarFoNdMode), c.fo);
  }
}

TEST_F(BlockEfisTest, RecordTakesSelectorsFromByteTwoAndButtonsFromByteOne) {
  // Byte 1 is 0x21 (buttons) and byte 2 is 0x12 (selectors). Swapped, they would give the captain
  // 3 and the first officer 4, so a mix-up of the bytes shows.
  const uint8_t record[10] = {0, 0x21, 0x12, 0, 0, 0, 0, 0, 0, 0};
  hub::ApplyEfisSwitches(record);
  EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), 4);  // selector 2, button 1
  EXPECT_EQ(hub::GetHubInt(VarFoNdMode), 3);    // selector 1, button 2

  hub::SetHubIntDirect(VarCaptNdMode, 5);
  // The captain's selector nibble is 0 with button 1, which has no table entry, so the 5 set above
  // stays.
  const uint8_t noSelector[10] = {0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0};
  hub::ApplyEfisSwitches(noSelector);
  EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), 5);
}

TEST_F(BlockEfisTest, Block20AppliesTheRecordOnlyWhenFlagged) {
  // The EFIS record starts at block offset 108, so record bytes 1 to 4 land at 109 to 112. They
  // hold the captain's button 1 and selector 1, then VNAV and LNAV arm bytes of 1.
  const std::vector<RawField> record = {
      {109, uint8_t{0x01}}, {110, uint8_t{0x01}}, {111, uint8_t{1}}, {112, uint8_t{1}}};
  // Without the flag at offset 106 the record is ignored, and all three values keep their reset 0.
  DecodeBlock20(record);
  EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), 0);
  EXPECT_EQ(hub::GetHubInt(VarVnavArmed), 0);
  EXPECT_EQ(hub::GetHubInt(VarLnavArmed), 0);

  auto flagged = record;
  flagged.push_back({106, int16_t{0x100}});  // any non-zero flag
  // Once flagged, captain selector 1 with button 1 gives mode 6, and both arm bytes of 1 arm.
  DecodeBlock20(flagged);
  EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), 6);
  EXPECT_EQ(hub::GetHubInt(VarVnavArmed), 1);
  EXPECT_EQ(hub::GetHubInt(VarLnavArmed), 1);
}

// ---- key commands -------------------------------------------------------------------

TEST_F(BlockKeyTest, KeyCommands) {
  struct Value {
    int index;
    int32_t value;
  };
  struct KeyCase {
    const char* what;
    int key;
    std::vector<Value> before;
    std::vector<Value> after;
  };
  // Mode keys 0x25 and 0x27 step the captain's mode through 0 to 7, wrapping around, and copy the
  // result to the first officer. Range keys 0x26 and 0x28 do the same but stop at 7 and 0. Keys
  // 0x31 to 0x34 set map scale 0 to 3. Show keys 0x41, 0x53 and 0x57 turn both sides on when the
  // captain's value is 0 and off otherwise, so stations at 3 go to 0.
  const KeyCase cases[] = {
      {"mode up", 0x25, {{VarCaptNdMode, 3}, {VarFoNdMode, 0}}, {{VarCaptNdMode, 4}, {VarFoNdMode, 4}}},
      {"mode up past 7", 0x25, {{VarCaptNdMode, 7}}, {{VarCaptNdMode, 0}, {VarFoNdMode, 0}}},
      {"mode down", 0x27, {{VarCaptNdMode, 5}}, {{VarCaptNdMode, 4}, {VarFoNdMode, 4}}},
      {"mode down below 0", 0x27, {{VarCaptNdMode, 0}}, {{VarCaptNdMode, 7}, {VarFoNdMode, 7}}},
      {"range up", 0x26, {{VarCaptNdRange, 2}, {VarFoNdRange, 6}}, {{VarCaptNdRange, 3}, {VarFoNdRange, 3}}},
      {"range up at 7", 0x26, {{VarCaptNdRange, 7}}, {{VarCaptNdRange, 7}, {VarFoNdRange, 7}}},
      {"range down", 0x28, {{VarCaptNdRange, 4}}, {{VarCaptNdRange, 3}, {VarFoNdRange, 3}}},
      {"range down at 0", 0x28, {{VarCaptNdRange, 0}, {VarFoNdRange, 5}}, {{VarCaptNdRange, 0}, {VarFoNdRange, 0}}},
      {"map scale 0", 0x31, {}, {{VarMapScale, 0}}},
      {"map scale 1", 0x32, {}, {{VarMapScale, 1}}},
      {"map scale 2", 0x33, {}, {{VarMapScale, 2}}},
      {"map scale 3", 0x34, {{VarMapScale, 0}}, {{VarMapScale, 3}}},
      {"airports off",
       0x41,
       {{VarCaptShowAirports, 1}, {VarFoShowAirports, 1}},
       {{VarCaptShowAirports, 0}, {VarFoShowAirports, 0}}},
      {"airports on, the captain's leads",
       0x41,
       {{VarCaptShowAirports, 0}, {VarFoShowAirports, 1}},
       {{VarCaptShowAirports, 1}, {VarFoShowAirports, 1}}},
      {"stations off",
       0x53,
       {{VarCaptShowStations, 3}, {VarFoShowStations, 0}},
       {{VarCaptShowStations, 0}, {VarFoShowStations, 0}}},
      {"stations on",
       0x53,
       {{VarCaptShowStations, 0}, {VarFoShowStations, 0}},
       {{VarCaptShowStations, 1}, {VarFoShowStations, 1}}},
      {"waypoints on",
       0x57,
       {{VarCaptShowWaypoints, 0}, {VarFoShowWaypoints, 0}},
       {{VarCaptShowWaypoints, 1}, {VarFoShowWaypoints, 1}}},
      {"waypoints off",
       0x57,
       {{VarCaptShowWaypoints, 1}, {VarFoShowWaypoints, 0}},
       {{VarCaptShowWaypoints, 0}, {VarFoShowWaypoints, 0}}},
      {"option bits 0-1 on", 0x46, {{VarNdOptionBits, 0x0004}}, {{VarNdOptionBits, 0x0007}}},
      {"option bits 0-1 off", 0x46, {{VarNdOptionBits, 0x000B}}, {{VarNdOptionBits, 0x0008}}},
      {"option bits 0-1 off from bit 0 alone", 0x46, {{VarNdOptionBits, 0x0001}}, {{VarNdOptionBits, 0}}},
      {"option bits 2-3 on", 0x45, {{VarNdOptionBits, 0x0008}}, {{VarNdOptionBits, 0x000C}}},
      {"option bits 2-3 off", 0x45, {{VarNdOptionBits, 0x00FF}}, {{VarNdOptionBits, 0x00F3}}},
      {"option bits 4-5 on", 0x44, {{VarNdOptionBits, 0}}, {{VarNdOptionBits, 0x0030}}},
      {"option bits 4-5 off", 0x44, {{VarNdOptionBits, 0x0010}}, {{VarNdOptionBits, 0}}},
      {"option bits 6-7 on", 0x5A, {{VarNdOptionBits, 0x8000}}, {{VarNdOptionBits, 0x80C0}}},
      {"option bits 6-7 off", 0x5A, {{VarNdOptionBits, 0x00C0}}, {{VarNdOptionBits, 0}}},
      {"option bits keep only 16 bits", 0x46, {{VarNdOptionBits, 0x30000}}, {{VarNdOptionBits, 0x0003}}},
      {"hPa bits on", 0x4D, {{VarBaroHpaBits, 0}}, {{VarBaroHpaBits, 3}}},
      {"hPa bits off", 0x4D, {{VarBaroHpaBits, 0x0101}}, {{VarBaroHpaBits, 0x0100}}},
      {"clock bit set", 0x55, {{VarClockModeBits, 0x0010}}, {{VarClockModeBits, 0x0011}}},
      {"clock bit cleared", 0x4C, {{VarClockModeBits, 0x0007}}, {{VarClockModeBits, 0x0006}}},
      {"clock bits keep only 16 bits", 0x4C, {{VarClockModeBits, 0x30001}}, {{VarClockModeBits, 0}}},
      {"only the low byte is the key", 0x125, {{VarCaptNdMode, 1}}, {{VarCaptNdMode, 2}, {VarFoNdMode, 2}}},
      {"unknown key does nothing",
       0x99,
       {{VarCaptNdMode, 1}, {VarMapScale, 2}},
       {{VarCaptNdMode, 1}, {VarFoNdMode, 0}, {VarMapScale, 2}}},
  };
  // The option keys work on bit pairs: 0x46 on bits 0–1, 0x45 on bits 2–3, 0x44 on bits 4–5 and
  // 0x5A on bits 6–7. A pair is turned off when its lower bit is set (0x000B → 0x0008) and on when
  // the pair is clear (0x0004 → 0x0007). 0x4D acts the same way on the hPa word. 0x55 sets and
  // 0x4C clears bit 0 of the clock word. These words keep only their low 16 bits, so 0x30000 under
  // 0x46 becomes 0x0003.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resetting per case means any variable missing from a case's before list starts from
    // InitStore's value. The unknown-key row relies on this for the first officer's mode of 0.
    hub::InitStore();
    for (const auto& v : c.before) hub::SetHubIntDirect(v.index, v.value);
    // Only the key's low byte selects the command, so 0x125 acts like 0x25.
    hub::ApplyKeyCommand(c.key);
    for (const auto& v : c.after) EXPECT_EQ(hub::GetHubInt(v.index), v.value) << CatalogueRows[v.index].name;
  }
}

// After the start window the panel holds map scale 1 and captain airports 1 at priority 25, and
// the map scale and show keys do not overwrite them. The mode key still steps 3 → 4.
TEST_F(BlockKeyTest, MapScaleAndShowKeysWaitForAHigherWriter) {
  PassStartWindow();
  hub::SetHubInt(VarMapScale, 25, 1);
  hub::SetHubInt(VarCaptShowAirports, 25, 1);
  hub::SetHubInt(VarCaptNdMode, 25, 3);
  // 0x33 asks for map scale 2, and 0x41 asks for airports off because the captain's held value is
  // 1.
  hub::ApplyKeyCommand(0x33);
  hub::ApplyKeyCommand(0x41);
  hub::ApplyKeyCommand(0x25);
  EXPECT_EQ(hub::GetHubInt(VarMapScale), 1);
  EXPECT_EQ(hub::GetHubInt(VarCaptShowAirports), 1);
  EXPECT_EQ(hub::GetHubInt(VarFoShowAirports), 0);  // not held: it takes the new value
  EXPECT_EQ(hub::GetHubInt(VarCaptNdMode), 4);      // direct
}

}  // namespace
