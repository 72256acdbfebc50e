// Every field of the simulator interface's three blocks, end to end: the simulator stand-in
// holds a value of its own at each offset the blocks are read from, the interface polls and
// sends, the hub decodes, and nodes of the suite read what the hub relays to them. Each row
// names the offset, the value put there and the catalogue value it must come out as,
// worked out by hand from the hub's conversion, so a wrong offset, type or scale in any one
// field shows. All in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/messages.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace common;
using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;

namespace {

// How a value lies at its offset.
enum class Type : uint8_t { None, F64, F32, I32, I16, U16, U8, I8 };

struct Write {
  uint32_t offset = 0;
  Type type = Type::None;
  double value = 0;  // every integer below fits a double exactly
};

// The node whose relay set carries the variable.
enum class Reader : uint8_t { Nav, Pfd, Eicas, Cdu, Panel, Plugin };

struct Row {
  Write write;   // the field's offset and the value put there (none for derived values)
  Write second;  // a second offset the field is made from, if any
  Reader reader;
  int index;  // the catalogue variable
  double expected;
};

using enum Type;
using enum Reader;

constexpr Row Block10Rows[] = {
    // EGT, Rankine to Celsius: (x - 491.67) x 5/9
    {{0x3B70, F64, 1391.67}, {}, Eicas, VarEngine1Egt, 500.0},
    {{0x3AB0, F64, 1400.67}, {}, Eicas, VarEngine2Egt, 505.0},
    {{0x39F0, F64, 1409.67}, {}, Eicas, VarEngine3Egt, 510.0},
    {{0x3930, F64, 1418.67}, {}, Eicas, VarEngine4Egt, 515.0},
    // N1 as is
    {{0x2010, F64, 81.25}, {}, Eicas, VarEngine1N1, 81.25},
    {{0x2110, F64, 82.5}, {}, Eicas, VarEngine2N1, 82.5},
    {{0x2210, F64, 83.75}, {}, Eicas, VarEngine3N1, 83.75},
    {{0x2310, F64, 85.125}, {}, Eicas, VarEngine4N1, 85.125},
    // oil pressure, pounds per square foot to psi: x / 144
    {{0x3B60, F64, 5760}, {}, Eicas, VarEngine1OilPressure, 40.0},
    {{0x3AA0, F64, 5904}, {}, Eicas, VarEngine2OilPressure, 41.0},
    {{0x39E0, F64, 6048}, {}, Eicas, VarEngine3OilPressure, 42.0},
    {{0x3920, F64, 6192}, {}, Eicas, VarEngine4OilPressure, 43.0},
    // oil temperature, Rankine to Celsius
    {{0x3B58, F64, 653.67}, {}, Eicas, VarEngine1OilTemp, 90.0},
    {{0x3A98, F64, 662.67}, {}, Eicas, VarEngine2OilTemp, 95.0},
    {{0x39D8, F64, 671.67}, {}, Eicas, VarEngine3OilTemp, 100.0},
    {{0x3918, F64, 680.67}, {}, Eicas, VarEngine4OilTemp, 105.0},
    // fuel flow as is
    {{0x0918, F64, 2100.5}, {}, Eicas, VarEngine1FuelFlow, 2100.5},
    {{0x09B0, F64, 2200.25}, {}, Eicas, VarEngine2FuelFlow, 2200.25},
    {{0x0A48, F64, 2300.75}, {}, Eicas, VarEngine3FuelFlow, 2300.75},
    {{0x0AE0, F64, 2400.125}, {}, Eicas, VarEngine4FuelFlow, 2400.125},
    // tanks: capacity x level / 8388608; the total adds the centre tank to both mains
    {{0x0B80, I32, 1200}, {0x0B7C, I32, 4194304}, Eicas, VarFuelLeftMain, 600.0},
    {{0x0B98, I32, 1300}, {0x0B94, I32, 6291456}, Eicas, VarFuelRightMain, 975.0},
    {{0x0B78, I32, 4000}, {0x0B74, I32, 2097152}, Eicas, VarFuelTotal, 600.0 + 1000.0 + 975.0},
    // cylinder head, Fahrenheit to Celsius: (x - 32) x 5/9
    {{0x08E8, F64, 392}, {}, Eicas, VarEngine1Cht, 200.0},
    {{0x0980, F64, 401}, {}, Eicas, VarEngine2Cht, 205.0},
    {{0x0A18, F64, 410}, {}, Eicas, VarEngine3Cht, 210.0},
    {{0x0AB0, F64, 419}, {}, Eicas, VarEngine4Cht, 215.0},
    // propeller rpm, truncated to a whole number
    {{0x2400, F64, 1210.9}, {}, Eicas, VarEngine1PropRpm, 1210},
    {{0x2500, F64, 1320.6}, {}, Eicas, VarEngine2PropRpm, 1320},
    {{0x2600, F64, 1430.3}, {}, Eicas, VarEngine3PropRpm, 1430},
    {{0x2700, F64, 1540.9}, {}, Eicas, VarEngine4PropRpm, 1540},
    {{0x0320, F32, -312.5}, {}, Eicas, VarCabinRate, -312.5},
    // oil quantity: x / 163.84
    {{0x08D0, I32, 8192}, {}, Eicas, VarEngine1OilQuantity, 50.0},
    {{0x0968, I32, 12288}, {}, Eicas, VarEngine2OilQuantity, 75.0},
    {{0x0A00, I32, 4096}, {}, Eicas, VarEngine3OilQuantity, 25.0},
    {{0x0A98, I32, 14336}, {}, Eicas, VarEngine4OilQuantity, 87.5},
    // vibration: x x 10 / 32768
    {{0x08D4, I32, 3072}, {}, Eicas, VarEngine1Vibration, 0.9375},
    {{0x096C, I32, 5120}, {}, Eicas, VarEngine2Vibration, 1.5625},
    {{0x0A04, I32, 7168}, {}, Eicas, VarEngine3Vibration, 2.1875},
    {{0x0A9C, I32, 9216}, {}, Eicas, VarEngine4Vibration, 2.8125},
    {{0x0318, I32, 6543}, {}, Eicas, VarCabinAltitude, 6543.0},
    {{0x281C, I32, 5}, {}, Eicas, VarBatteryMaster, 5},
    {{0x34E8, I32, 13}, {}, Eicas, VarRpmScale, 130},  // x x 10
    {{0x3B00, I32, 17}, {}, Eicas, VarEngine1Indicator, 17},
    {{0x3A40, I32, 19}, {}, Eicas, VarEngine2Indicator, 19},
    {{0x0AEC, U16, 3}, {}, Eicas, VarEngineCount, 3},
    {{0x11D0, U16, 3264}, {}, Eicas, VarTotalAirTemp, 12.75},  // x / 256
    // N2: x / 163.84
    {{0x0896, U16, 15360}, {}, Eicas, VarEngine1N2, 93.75},
    {{0x092E, U16, 15872}, {}, Eicas, VarEngine2N2, 96.875},
    {{0x09C6, U16, 14848}, {}, Eicas, VarEngine3N2, 90.625},
    {{0x0A5E, U16, 13824}, {}, Eicas, VarEngine4N2, 84.375},
    {{0x0609, U8, 6}, {}, Eicas, VarEngineType, 6},
};

// 12 degrees of variation east in radians, with pi as the hub takes it (3.14159).
constexpr double Variation = 12 * 3.14159 / 180;

constexpr Row Block20Rows[] = {
    {{0x3AE8, F64, 0.6875}, {}, Pfd, VarThrustPercent, 68.75},  // x x 100
    {{0x3488, F64, 10.0}, {}, Nav, VarWindSpeed, 22.3694},      // x x 2.23694
    {{0x3490, F64, 5.5}, {}, Nav, VarWindDirection, 353.5},     // 5.5 - 12, into 0..360
    {{0x2ED0, F64, 4.375}, {}, Pfd, VarAngleOfAttack, 4.375},
    {{0x6028, F64, Variation}, {}, Nav, VarMagneticVariation, 12.0},  // x x 180 / 3.14159
    // station positions: latitude x x 90 / 10001750, longitude x x 360 / 2^32
    {{0x085C, I32, 4321000}, {}, Nav, VarNav1StationLatitude, 38.8821956},
    {{0x0864, I32, -1250000000}, {}, Nav, VarNav1StationLongitude, -104.7737896},
    {{0x0858, I32, 4250000}, {}, Nav, VarNav2StationLatitude, 38.2433074},
    {{0x0860, I32, -1240000000}, {}, Nav, VarNav2StationLongitude, -103.9355993},
    {{0x0BE0, I32, 8191}, {}, Eicas, VarFlapsPosition, 0.4999695},  // x / 16383
    {{0x0BFC, I32, 4}, {}, Eicas, VarFlapsDetent, 4},
    {{0x0BE8, I32, 40000}, {}, Eicas, VarGearLever, 2},  // x / 16383 in integers
    {{0x0800, I32, 7}, {}, Pfd, VarApproachHold, 7},
    // Two bytes are read; the two above them do not reach the block.
    {{0x3BF8, I32, 0x00050009}, {}, Eicas, VarFlapDetentCount, 9},
    {{0x2E80, I32, 8}, {}, Eicas, VarAvionicsMaster, 8},
    // radios in BCD: digits / 100 + 100 MHz
    {{0x0350, U16, 0x1130}, {}, Nav, VarNav1Frequency, 111.30},
    {{0x0352, U16, 0x1145}, {}, Nav, VarNav2Frequency, 111.45},
    {{0x311E, U16, 0x0810}, {}, Nav, VarNav1StandbyFrequency, 108.10},
    {{0x3120, U16, 0x1795}, {}, Nav, VarNav2StandbyFrequency, 117.95},
    {{0x034E, U16, 0x1880}, {}, Cdu, VarCom1Frequency, 118.80},
    {{0x3118, U16, 0x2145}, {}, Cdu, VarCom2Frequency, 121.45},
    {{0x311A, U16, 0x3297}, {}, Panel, VarCom1StandbyFrequency, 132.97},
    {{0x311C, U16, 0x2650}, {}, Panel, VarCom2StandbyFrequency, 126.50},
    {{0x0C4E, U16, 123}, {}, Nav, VarCourse1, 123.0},
    {{0x0C5E, U16, 234}, {}, Nav, VarCourse2, 234.0},
    // radials: x / 182.04444
    {{0x0C50, U16, 16384}, {}, Nav, VarNav1Radial, 90.0000022},
    {{0x0C60, U16, 50000}, {}, Nav, VarNav2Radial, 274.6582098},  // unsigned
    {{0x023B, U8, 13}, {0x023C, U8, 47}, Cdu, VarSimTimeMinutes, 13 * 60 + 47},
    // the switch record: selectors 0x21 and buttons 0x12 give the captain (1, 2) mode 3
    // and the first officer (2, 1) mode 4; 1 in bytes 3 and 4 arms VNAV and LNAV
    {{0x7802, U8, 0x21}, {0x7801, U8, 0x12}, Nav, VarCaptNdMode, 3},
    {{0x7802, U8, 0x21}, {0x7801, U8, 0x12}, Nav, VarFoNdMode, 4},
    {{0x7803, U8, 1}, {}, Pfd, VarVnavArmed, 1},
    {{0x7804, U8, 1}, {}, Pfd, VarLnavArmed, 1},
};

constexpr Row Block30Rows[] = {
    {{}, {}, Pfd, VarSimConnected, 1},
    {{0x2EE8, F64, 2.625}, {}, Pfd, VarFlightDirectorPitch, 2.625},
    {{0x2EF0, F64, -7.875}, {}, Pfd, VarFlightDirectorBank, -7.875},
    {{0x2ED8, F64, 0.05}, {}, Pfd, VarSideslip, 2.8647914},  // x x 180 / 3.14159
    // ILS headings: x x 360 / 65536, into 0..360
    {{0x0844, I16, 8192}, {}, Pfd, VarNav2IlsHeading, 45.0},
    {{0x0870, I16, -16384}, {}, Pfd, VarNav1IlsHeading, 270.0},
    {{0x0300, U16, 1234}, {}, Pfd, VarNav1DmeDistance, 123.4},  // x / 10
    {{0x0306, U16, 567}, {}, Pfd, VarNav2DmeDistance, 56.7},
    {{0x0C4C, I8, 2}, {}, Pfd, VarNav1GlideslopeValid, 2},
    {{0x0C6F, I8, -3}, {}, Pfd, VarNav2GlideslopeValid, -3},
    // One byte each is read into a four-byte field.
    {{0x0C4D, U8, 0x85}, {}, Nav, VarNav1CodeFlags, 0x85},
    {{0x0C70, U8, 0xC1}, {}, Nav, VarNav2CodeFlags, 0xC1},
    // The interface counts the two change offsets that differ from the previous read
    // (both start at 0): 2.
    {{0x32FC, U16, 77}, {0x3F02, U16, 88}, Plugin, VarSimResetCounter, 2},
    {{0x2AAC, F32, 12.5}, {}, Pfd, VarNav1LocalizerDeviation, 12.5},
    {{0x2AB4, F32, -25.25}, {}, Pfd, VarNav2LocalizerDeviation, -25.25},
    {{0x2AB0, F32, 33.75}, {}, Pfd, VarNav1GlideslopeDeviation, 33.75},
    {{0x2AB8, F32, -41.5}, {}, Pfd, VarNav2GlideslopeDeviation, -41.5},
    {{0x057C, I32, -178956971}, {}, Pfd, VarBank, -15.0},                // x / 11930464.711111112
    {{0x31E4, I32, 50000000}, {}, Pfd, VarRadioAltitude, 2502.9676986},  // x / 19976.286560758832
    {{0x2B00, F64, -12.25}, {}, Pfd, VarHeading, 347.75},                // into 0..360
    {{0x02C8, I32, 1024}, {}, Pfd, VarVerticalSpeed, 13.12336},          // x x 0.01281578125
    {{0x02B8, I32, 36000}, {}, Pfd, VarTrueAirspeed, 281.25},            // x x 0.0078125
    {{0x02B4, I32, 9000000}, {}, Pfd, VarGroundSpeed, 266.9458008},      // x x 2.966064453125e-05
    {{0x0E8C, I16, -3712}, {}, Pfd, VarOutsideAirTemp, -14.5},           // x / 256
    {{}, {}, Nav, VarTrueHeading, 12.0 + 347.75},                        // variation + heading
    {{0x3324, I32, 9137}, {}, Pfd, VarAltitude, 9137.0},
    {{0x0BF0, I32, 8192}, {}, Eicas, VarGearPosition, 50.0030519},  // x / 163.83
    {{0x3428, F64, 100.0}, {}, Pfd, VarMinimums, 328},              // x x 3.28084, truncated
    {{0x0578, I32, -29826162}, {}, Pfd, VarPitch, -2.5},            // x x 360 / 2^32
    // altitude - x x 0.01281578125: 9137 - 6069.554
    {{0x0020, I32, 473600}, {}, Pfd, VarHeightAboveGround, 3067.446},
    {{0x02BC, I32, 32064}, {}, Pfd, VarIndicatedAirspeed, 250.5},      // x x 0.0078125
    {{0x0330, U16, 16300}, {}, Pfd, VarAltimeterSetting, 30.0836875},  // x x 0.001845625
    {{0x6010, F64, 39.123456}, {}, Nav, VarLatitude, 39.123456},
    {{0x6018, F64, -104.654321}, {}, Nav, VarLongitude, -104.654321},
    // signed: 40000 reads as -25536; / 182.04444444444445 into 0..360
    {{0x07CC, U16, 40000}, {}, Pfd, VarMcpHeading, 219.7265625},
    {{0x07D4, I32, 200000000}, {}, Pfd, VarMcpAltitude, 10012.3291016},  // x x 5.00616455078125e-05
    {{0x07F2, I16, -1700}, {}, Pfd, VarMcpVerticalSpeed, -1700},
    {{0x07DC, I32, 27}, {}, Pfd, VarSpeedHold, 27},
    {{0x0810, I32, 26}, {}, Panel, VarAutothrottleArmed, 26},
    {{0x07D0, I32, 25}, {}, Pfd, VarAltitudeHold, 25},
    {{0x07C8, I32, 23}, {}, Pfd, VarHeadingHold, 23},
    {{0x07C4, I32, 24}, {}, Panel, VarNavHold, 24},
    {{0x2EE0, I32, 21}, {}, Pfd, VarFlightDirectorOn, 21},
    {{0x07BC, I32, 22}, {}, Pfd, VarAutopilotEngaged, 22},
    {{0x07E2, I16, 245}, {}, Pfd, VarMcpSpeed, 245.0},
    {{0x0BDC, I32, 5461}, {}, Eicas, VarFlapsLever, 0.3333333},  // x / 16383
    // ADF in tenths of kHz: main 0x0345 with extension 0x0102 is 1345.2 kHz, main 0x0278
    // with 0x0005 is 278.5
    {{0x034C, U16, 0x0345}, {0x0356, U16, 0x0102}, Nav, VarAdf1Frequency, 13452},
    {{0x02D4, U16, 0x0278}, {0x02D6, U16, 0x0005}, Nav, VarAdf2Frequency, 2785},
    // bit 7 of the code flags and a signal of 101 or more
    {{0x0C52, I32, 4000}, {}, Pfd, VarNav1LocalizerValid, 1},
    {{0x0C62, I32, 101}, {}, Pfd, VarNav2LocalizerValid, 1},
    // signal bits 0x2A: bit 1 NAV1 signal, bit 2 NAV2 signal, bit 4 NAV1 DME, bit 5 NAV2 DME
    {{0x3300, U16, 0x2A}, {}, Nav, VarNav1SignalValid, 1},
    {{0x3300, U16, 0x2A}, {}, Nav, VarNav2SignalValid, 0},
    {{0x3300, U16, 0x2A}, {}, Nav, VarNav1DmeValid, 0},
    {{0x3300, U16, 0x2A}, {}, Nav, VarNav2DmeValid, 1},
    // the key byte: one press of 0x26 moves both ND ranges up from 0
    {{}, {}, Nav, VarCaptNdRange, 1},
    {{}, {}, Nav, VarFoNdRange, 1},
};

// Texts: the bytes written and what the variable holds.
struct TextRow {
  uint32_t offset;
  size_t width;
  const char* written;
  Reader reader;
  int index;
  const char* expected;
};
constexpr TextRow TextRows[] = {
    {0x3000, 6, "ABCDEF", Nav, VarNav1Ident, "ABCDEF"},  // all six characters, no terminator
    {0x301F, 6, "GHJK", Nav, VarNav2Ident, "GHJK"},
    // The first nine characters of the 24 at 0x3500.
    {0x3500, 24, "TESTJET-ABCDEFGH", Eicas, VarAircraftType, "TESTJET-A"},
};

// Block20 bytes 130 and 131 (0x0C4B, 0x0C5B) become VarNav1ToFrom and VarNav2ToFrom, which
// no node's relay set carries; the hub's own block tests cover them.

struct Node {
  int id;
  int port;
};
const std::map<Reader, Node> Nodes = {
    {Nav, {NodeNavRight, 9043}}, {Pfd, {NodePfdRight, 9045}}, {Eicas, {NodeEngine, 9056}},
    {Cdu, {NodeCdu, 9064}},      {Panel, {NodePanels, 9061}}, {Plugin, {NodePlugin, 9063}},
};

std::string Hex(const void* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(data)[i]);
    out += b;
  }
  return out;
}

template <typename T>
std::string Encoded(double value) {
  const T typed = static_cast<T>(value);
  return Hex(&typed, sizeof typed);
}

std::string Encoded(const Write& w) {
  switch (w.type) {
    case F64:
      return Encoded<double>(w.value);
    case F32:
      return Encoded<float>(w.value);
    case I32:
      return Encoded<int32_t>(w.value);
    case I16:
      return Encoded<int16_t>(w.value);
    case U16:
      return Encoded<uint16_t>(w.value);
    case U8:
      return Encoded<uint8_t>(w.value);
    case I8:
      return Encoded<int8_t>(w.value);
    case None:
      break;
  }
  return "";
}

std::string OffsetText(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", offset);
  return text;
}

// The node prints doubles with six decimals.
double Tolerance(double expected) { return 2e-6 + std::fabs(expected) * 1e-12; }

class BlocksE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    for (const char* d : {"sim", "hub", "orv"}) testkit::MakeDirectory(dir / d);
    testkit::WriteFile(dir / "hub/QelCom.cfg", "ipaddress 127.0.0.1\n");
    // The switch record goes into the block only when the option says so.
    testkit::WriteFile(dir / "orv/Orvane.cfg",
                       "ipaddress 127.0.0.1\nipmask 255.0.0.0\nudpinterval 20\nudpwait 40\nactivateoffset true\n");
    sim = std::make_unique<Process>(SIMHOST_PATH, std::vector<std::string>{"--rate", "20"}, dir / "sim");
    ASSERT_TRUE(sim->WaitForLine("simhost: serving", 5s)) << testkit::ReadFile(dir / "sim/stderr.txt");
  }
  void TearDown() override {
    nodes.clear();
    orvane.reset();
    if (hub) hub->Signal(SIGTERM);
    hub.reset();
    sim.reset();
  }
  void Put(testkit::SimControl& control, const Write& w) {
    if (w.type == None) return;
    ASSERT_EQ(control.Ask("set " + OffsetText(w.offset) + " " + Encoded(w)), "ok") << OffsetText(w.offset);
  }
  double Read(const Row& r) {
    Process& node = *nodes.at(r.reader);
    const std::string index = std::to_string(r.index);
    const bool isInt = CatalogueRows[static_cast<size_t>(r.index)].type == VarTypeInt;
    return std::atof(node.Ask((isInt ? "geti " : "getd ") + index).c_str());
  }
  std::string ReadText(const TextRow& r) { return nodes.at(r.reader)->Ask("getc " + std::to_string(r.index)); }

  testkit::ScratchDir dir;
  std::unique_ptr<Process> sim, hub, orvane;
  std::map<Reader, std::unique_ptr<Process>> nodes;
};

TEST_F(BlocksE2E, EveryFieldOfTheThreeBlocksReachesTheNodesAsTheHubDecodesIt) {
  testkit::SimControl control;
  // The model leaves the offsets alone, so every value below stays as written.
  ASSERT_EQ(control.Ask("hold on"), "ok");
  std::vector<Row> rows;
  for (const auto& block :
       {std::span<const Row>(Block10Rows), std::span<const Row>(Block20Rows), std::span<const Row>(Block30Rows)}) {
    rows.insert(rows.end(), block.begin(), block.end());
  }
  for (const Row& r : rows) {
    Put(control, r.write);
    Put(control, r.second);
  }
  for (const TextRow& r : TextRows) {
    std::string bytes(r.width, '\0');
    std::memcpy(bytes.data(), r.written, std::strlen(r.written));
    ASSERT_EQ(control.Ask("set " + OffsetText(r.offset) + " " + Hex(bytes.data(), bytes.size())), "ok");
  }

  hub = std::make_unique<Process>(HUBKEEPER_PATH, std::vector<std::string>{"-nochk"}, dir / "hub");
  ASSERT_TRUE(WaitUntil(
      [&] { return testkit::ReadFile(dir / "hub/QelMgr.log").find("Port Number") != std::string::npos; }, 10s));
  orvane = std::make_unique<Process>(ORVANE_PATH, std::vector<std::string>{}, dir / "orv");
  for (const auto& [reader, node] : Nodes) {
    const std::string d = dir / ("n" + std::to_string(node.id));
    testkit::MakeDirectory(d);
    auto p = std::make_unique<Process>(TESTNODE_PATH,
                                       std::vector<std::string>{std::to_string(node.id), std::to_string(node.port)}, d);
    ASSERT_TRUE(p->WaitForLine("ready", 5s)) << "node " << node.id;
    nodes[reader] = std::move(p);
  }
  for (const auto& [reader, node] : Nodes) {
    Process& p = *nodes.at(reader);
    ASSERT_TRUE(WaitUntil([&] { return p.Ask("connected") == "1"; }, 15s)) << "node " << node.id;
  }
  // One press of the key once the interface is at the hub and has put its hot key into the
  // simulator (a press before the interface reaches the hub goes nowhere).
  ASSERT_TRUE(WaitUntil(
      [&] { return testkit::ReadFile(dir / "orv/Orvane.log").find("Connected to Hubkeeper") != std::string::npos; },
      15s));
  ASSERT_TRUE(WaitUntil([&] { return control.Ask("press 0x26") == "ok"; }, 15s));

  auto matches = [&](const Row& r) { return std::fabs(Read(r) - r.expected) <= Tolerance(r.expected); };
  const bool arrived = WaitUntil(
      [&] {
        for (const Row& r : rows) {
          if (!matches(r)) return false;
        }
        for (const TextRow& r : TextRows) {
          if (ReadText(r) != r.expected) return false;
        }
        return true;
      },
      30s);
  for (const Row& r : rows) {
    EXPECT_NEAR(Read(r), r.expected, Tolerance(r.expected))
        << CatalogueRows[static_cast<size_t>(r.index)].name << " from " << OffsetText(r.write.offset);
  }
  for (const TextRow& r : TextRows) {
    EXPECT_EQ(ReadText(r), r.expected) << CatalogueRows[static_cast<size_t>(r.index)].name;
  }
  EXPECT_TRUE(arrived) << testkit::ReadFile(dir / "orv/Orvane.log");
}

}  // namespace
