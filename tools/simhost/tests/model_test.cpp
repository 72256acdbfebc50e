#include "tools/simhost/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "common/navdata.h"
#include "common/navmath.h"
#include "navigation/traffic.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"
#include "tools/simhost/offsets_used.h"

using namespace simhost;
namespace of = simhost::offset;

namespace {

using Store = platform::fsuipc::OffsetStore;

// Decoders written from the interface's and hub's side of the link: what a field must
// turn back into, independent of how the model encodes it.
double DecodeDegrees32(int32_t x) { return x * 360.0 / 4294967296.0; }
double DecodeLatitude32(int32_t x) { return x * 90.0 / 10001750.0; }
double DecodeBcdMegahertz(uint16_t bcd) {
  return ((((bcd >> 12) & 15) * 10 + ((bcd >> 8) & 15)) * 10 + ((bcd >> 4) & 15)) * 10 + (bcd & 15);
}
double DecodeVerticalSpeedFpm(int32_t x) { return x * 0.01281578125 * 60; }  // the hub gives ft/s
double Wrap180(double d) {
  d = std::fmod(d, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The interface's writes, encoded as it encodes them.
void SelectHeading(Store& store, double degrees) {
  store.Set<int16_t>(of::McpHeading, static_cast<int16_t>(static_cast<int32_t>(degrees * 65536 / 360)));
}
void SelectAltitude(Store& store, double feet) {
  store.Set<int32_t>(of::McpAltitude, static_cast<int32_t>((feet + 0.01) * 65536 * 0.3048));
}

void SelectSpeed(Store& store, double knots) { store.Set<int16_t>(of::McpSpeed, static_cast<int16_t>(knots)); }
void SelectVerticalSpeed(Store& store, double fpm) {
  store.Set<int16_t>(of::McpVerticalSpeed, static_cast<int16_t>(fpm));
}
// The interface writes the same value into all four levers.
void SetLevers(Store& store, int16_t value) {
  for (const of::EngineOffsets& e : of::Engine) store.Set<int16_t>(e.throttle, value);
}
void Engage(Store& store, uint32_t hold, bool on) { store.Set<int32_t>(hold, on ? 1 : 0); }

struct Flight {
  Store store;
  ModelState state;
  explicit Flight(const Scenario& scenario) { InitModel(state, scenario, store); }
  // Steps of `step` seconds: 0.1 as the stand-in runs at 20 Hz, longer as with a time factor.
  void Run(double seconds, const std::function<void()>& each = {}, double step = 0.1) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / step)); ++i) {
      StepModel(state, step, store);
      if (each) each();
    }
  }
  double Heading() const { return store.Get<double>(of::Heading); }
  double Altitude() const { return store.Get<int32_t>(of::Altitude); }
  double Airspeed() const { return store.Get<int32_t>(of::IndicatedAirspeed) / 128.0; }
  double VerticalSpeed() const { return DecodeVerticalSpeedFpm(store.Get<int32_t>(of::VerticalSpeed)); }
  double Bank() const { return -DecodeDegrees32(store.Get<int32_t>(of::Bank)); }  // right wing down positive
  double HeightAboveGround() const { return store.Get<int32_t>(of::RadioAltitude) / 19976.286560758832; }
  double Thrust() const { return store.Get<double>(of::ThrustFraction); }
};

TEST(SimhostModelTest, HeadingHoldTurnsTheShortWayWithinTheBankLimit) {
  struct Case {
    double from, to;
    int side;  // +1 right, -1 left, 0 either
  };
  const Case cases[] = {{350, 10, +1}, {10, 350, -1}, {90, 270, 0},   {200, 140, -1},
                        {10, 140, +1}, {140, 10, -1}, {300, 100, +1}, {100, 300, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Scenario scenario = DefaultScenario();
    scenario.heading = scenario.mcpHeading = c.from;
    Flight f(scenario);
    SelectHeading(f.store, c.to);
    const double wanted = Wrap180(c.to - c.from);
    double turned = 0, previous = f.Heading(), widestBank = 0;
    int side = 0;
    f.Run(160, [&] {
      const double step = Wrap180(f.Heading() - previous);
      previous = f.Heading();
      turned += step;
      if (side == 0 && step != 0) side = step > 0 ? 1 : -1;
      EXPECT_LE(std::fabs(step), 0.3 + 1e-9);  // at most 3 degrees per second, 0.1 s steps
      // The offset counts left wing down as positive.
      const double bank = DecodeDegrees32(f.store.Get<int32_t>(of::Bank));
      if (std::fabs(bank) > std::fabs(widestBank)) widestBank = bank;
    });
    if (c.side != 0) {
      EXPECT_EQ(side, c.side);
    }
    ASSERT_NE(side, 0);
    // All the way round on one side, never past the target and back.
    EXPECT_NEAR(turned, c.side != 0 ? wanted : side * 180.0, 0.5);
    EXPECT_NEAR(Wrap180(f.Heading() - c.to), 0, 0.5);
    EXPECT_NEAR(Wrap180(f.state.heading - c.to), 0, 0.5);
    EXPECT_LT(widestBank * side, -10.0) << "banks into the turn";
    EXPECT_GE(widestBank * side, -25.0 - 1e-6);
    EXPECT_NEAR(DecodeDegrees32(f.store.Get<int32_t>(of::Bank)), 0, 0.5) << "wings level after";
  }
}

// A coordinated turn: tan(bank) = V omega / g. A rate-one turn (3 degrees a second) up to
// the true airspeed at which it needs the 25 degree bank limit (about 170 kt); above it the
// turn is as fast as 25 degrees of bank allows.
TEST(SimhostModelTest, SteadyTurnBanksForTheTrueAirspeedAndTurnsAsTheBankAllows) {
  struct Case {
    double indicated, altitude;
    double trueAirspeed;  // knots, standard day
    double rate;          // degrees per second
    double bank;          // degrees, right wing down
  };
  const Case cases[] = {
      {130, 8000, 146.632, 3.0, 21.937},    // rate one: atan(75.43 m/s x 0.05236 / 9.80665)
      {160, 8000, 180.470, 2.8221, 25.0},   // 9.80665 x tan 25 / 92.84 m/s
      {250, 8000, 281.984, 1.8061, 25.0},   // rate one would need 37.8 degrees
      {250, 20000, 342.494, 1.4870, 25.0},  // and here 43.3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.indicated << " kt at " << c.altitude << " ft");
    Scenario scenario = DefaultScenario();
    scenario.heading = scenario.mcpHeading = 0;
    scenario.speed = scenario.mcpSpeed = c.indicated;
    scenario.altitude = scenario.mcpAltitude = c.altitude;
    Flight f(scenario);
    SelectHeading(f.store, 120);
    f.Run(5);  // rolled in
    EXPECT_NEAR(f.store.Get<int32_t>(of::TrueAirspeed) / 128.0, c.trueAirspeed, 0.5);
    const double before = f.Heading();
    f.Run(2);
    EXPECT_NEAR((f.Heading() - before) / 2, c.rate, 0.01);
    // Both offsets count left wing down as positive.
    EXPECT_NEAR(DecodeDegrees32(f.store.Get<int32_t>(of::Bank)), -c.bank, 0.05);
    EXPECT_NEAR(f.store.Get<double>(of::FlightDirectorBank), -c.bank, 0.05);
  }
}

TEST(SimhostModelTest, AltitudeHoldFlysTheSelectedRateAndLevelsOff) {
  struct Case {
    double start, selected, selectedVs, expectedVs;
  };
  const Case cases[] = {
      {9000, 11000, 1800, 1800},     // climbs at the selected rate
      {9000, 11000, 0, 1500},        // no rate selected: the default
      {12000, 10000, -1000, -1000},  // descends
      {12000, 10000, 1000, -1000},   // a rate of the wrong sign still goes toward the altitude
      {8000, 12000, 600, 600},       // the flight manager's rate when none is given
      {11000, 7500, -600, -600},    {7000, 12000, 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " -> " << c.selected << " at " << c.selectedVs);
    Scenario scenario = DefaultScenario();
    scenario.altitude = scenario.mcpAltitude = c.start;
    Flight f(scenario);
    SelectAltitude(f.store, c.selected);
    f.store.Set<int16_t>(of::McpVerticalSpeed, static_cast<int16_t>(c.selectedVs));
    f.Run(30);
    EXPECT_NEAR(DecodeVerticalSpeedFpm(f.store.Get<int32_t>(of::VerticalSpeed)), c.expectedVs, 10);
    // 30 s at the rate, less the few seconds it takes to reach it.
    EXPECT_NEAR(f.Altitude(), c.start + c.expectedVs / 2, 80);
    double furthest = 0;
    f.Run(std::fabs(c.selected - c.start) / std::fabs(c.expectedVs) * 60 + 30,
          [&] { furthest = std::max(furthest, (f.Altitude() - c.selected) * (c.expectedVs > 0 ? 1 : -1)); });
    EXPECT_LE(furthest, 20) << "overshoot";
    EXPECT_NEAR(f.Altitude(), c.selected, 10);
    EXPECT_NEAR(DecodeVerticalSpeedFpm(f.store.Get<int32_t>(of::VerticalSpeed)), 0, 20);
  }
}

TEST(SimhostModelTest, GearFollowsTheLeverOverSeveralSeconds) {
  Flight f(DefaultScenario());
  auto gearPercent = [&] { return f.store.Get<int32_t>(of::GearPosition) / 163.83; };
  ASSERT_EQ(gearPercent(), 0);
  struct Move {
    int32_t lever;
    double end;
  };
  for (const Move& m : {Move{16383, 100}, Move{0, 0}}) {
    SCOPED_TRACE(m.lever);
    f.store.Set<int32_t>(of::GearLever, m.lever);
    double last = gearPercent();
    f.Run(1, [&] {
      EXPECT_LE(std::fabs(gearPercent() - last), 3.0) << "no jump";
      last = gearPercent();
    });
    EXPECT_GT(std::fabs(gearPercent() - (100 - m.end)), 5);
    EXPECT_GT(std::fabs(gearPercent() - m.end), 50) << "still travelling after a second";
    f.Run(10);
    EXPECT_NEAR(gearPercent(), m.end, 1e-9);
  }
}

TEST(SimhostModelTest, PauseFreezesTheFlightButRadiosStillTune) {
  Flight f(DefaultScenario());
  f.Run(1);
  f.store.Set<uint16_t>(of::Pause, 1);
  f.Run(0.1);  // the step that sees the pause
  const double latitude = f.store.Get<double>(of::Latitude), longitude = f.store.Get<double>(of::Longitude);
  const int32_t altitude = f.store.Get<int32_t>(of::Altitude);
  const uint8_t minute = f.store.Get<uint8_t>(of::ClockMinute), second = f.store.Get<uint8_t>(of::ClockSecond);
  const int32_t fuel = f.store.Get<int32_t>(of::CenterLevel);
  const double heading = f.Heading();

  f.store.Set<uint8_t>(of::RadioSwap, 1);  // NAV2: Pueblo and Falcon trade places
  SelectHeading(f.store, 90);
  f.Run(10);
  EXPECT_EQ(f.store.Get<double>(of::Latitude), latitude);
  EXPECT_EQ(f.store.Get<double>(of::Longitude), longitude);
  EXPECT_EQ(f.store.Get<int32_t>(of::Altitude), altitude);
  EXPECT_EQ(f.store.Get<uint8_t>(of::ClockMinute), minute);
  EXPECT_EQ(f.store.Get<uint8_t>(of::ClockSecond), second);
  EXPECT_EQ(f.store.Get<int32_t>(of::CenterLevel), fuel);
  EXPECT_EQ(f.Heading(), heading);

  EXPECT_EQ(f.store.Get<uint16_t>(of::Nav2Active), 0x1700);
  EXPECT_EQ(f.store.Get<uint16_t>(of::Nav2Standby), 0x1670);
  EXPECT_EQ(f.store.Get<uint8_t>(of::RadioSwap), 0) << "a swap is done once";
  char ident[7] = {};
  f.store.Read(of::NavReceiver[1].ident, ident, 6);
  EXPECT_STREQ(ident, "FQF");
  // One unit of the field is about a metre: 9e-6 degrees.
  EXPECT_NEAR(DecodeLatitude32(f.store.Get<int32_t>(of::NavReceiver[1].stationLatitude)), 39.6880, 5e-6);

  f.store.Set<uint16_t>(of::Pause, 0);
  f.Run(1);
  EXPECT_GT(f.store.Get<double>(of::Latitude), latitude) << "flies north again";
  EXPECT_GT(Wrap180(f.Heading() - heading), 0.5) << "and turns toward the new heading";
}

TEST(SimhostModelTest, OffsetsDecodeToTheAircraftsPhysicalState) {
  Flight f(DefaultScenario());
  f.Run(5);
  const Store& m = f.store;
  const ModelState& s = f.state;
  auto fuel = [&](uint32_t capacity, uint32_t level) {
    return m.Get<int32_t>(capacity) * static_cast<double>(m.Get<int32_t>(level)) / 8388608.0;
  };
  auto adfTenths = [&](uint32_t mainOffset, uint32_t extension) {
    const int32_t main = m.Get<uint16_t>(mainOffset), e = m.Get<int16_t>(extension);
    return (e & 15) + 10 * ((main & 15) + 10 * (((main >> 4) & 15) + 10 * (((main >> 8) & 15) + 10 * (e >> 8))));
  };
  struct Case {
    const char* what;
    double decoded, expected, tolerance;
  };
  const Case cases[] = {
      {"latitude", m.Get<double>(of::Latitude), s.latitude, 1e-12},
      {"NAV1 station latitude (COS)", DecodeLatitude32(m.Get<int32_t>(of::NavReceiver[0].stationLatitude)), 38.9437,
       5e-6},
      {"NAV1 station longitude", DecodeDegrees32(m.Get<int32_t>(of::NavReceiver[0].stationLongitude)), -104.6339, 1e-6},
      {"NAV1 MHz", DecodeBcdMegahertz(m.Get<uint16_t>(of::Nav1Active)) / 100 + 100, 112.50, 1e-9},
      {"COM1 standby MHz", DecodeBcdMegahertz(m.Get<uint16_t>(of::Com1Standby)) / 100 + 100, 124.00, 1e-9},
      {"ADF1 tenths of kHz (GLN 338)", static_cast<double>(adfTenths(of::Adf1Main, of::Adf1Extension)), 3380, 0},
      {"NAV1 DME nm", m.Get<uint16_t>(of::NavReceiver[0].dmeDistance) / 10.0,
       common::CalcDistance(38.9437, -104.6339, s.latitude, s.longitude), 0.05},
      {"altitude ft", static_cast<double>(m.Get<int32_t>(of::Altitude)), 8000, 1},
      {"height above ground ft", m.Get<int32_t>(of::Altitude) - m.Get<int32_t>(of::GroundElevation) * 0.01281578125,
       8000 - GroundElevation(s.latitude, s.longitude), 1},
      {"radio altitude ft", m.Get<int32_t>(of::RadioAltitude) / 19976.286560758832,
       8000 - GroundElevation(s.latitude, s.longitude), 1},
      {"indicated kt", m.Get<int32_t>(of::IndicatedAirspeed) * 0.0078125, 250, 0.5},
      // Some 2 percent a thousand feet over indicated; ground speed with a 10 kt wind.
      {"true kt", m.Get<int32_t>(of::TrueAirspeed) * 0.0078125, 282, 6},
      {"ground speed kt", m.Get<int32_t>(of::GroundSpeed) * 2.966064453125e-05, s.trueAirspeed, 10},
      {"selected altitude ft", m.Get<int32_t>(of::McpAltitude) * 5.00616455078125e-05, 8000, 0.5},
      {"selected heading", m.Get<uint16_t>(of::McpHeading) / 182.04444444444445, 350, 0.01},
      {"outside air C (standard day)", m.Get<int16_t>(of::OutsideAirTemp) / 256.0, 15 - 1.98 * 8, 0.1},
      {"magnetic variation", m.Get<double>(of::MagneticVariation) * 180 / 3.14159, 8, 1e-9},
      {"pitch level at 250 kt, nose up is negative", DecodeDegrees32(m.Get<int32_t>(of::Pitch)), -1.7, 1.5},
      {"engine 1 N1 percent", m.Get<double>(of::Engine[0].n1), 55, 15},
      {"engine 1 N2 percent", m.Get<uint16_t>(of::Engine[0].n2) / 163.84, 80, 20},
      {"engine 2 EGT C", (m.Get<double>(of::Engine[1].egt) - 491.67) * 5 / 9, 600, 200},
      {"engine 1 oil psi", m.Get<double>(of::Engine[0].oilPressure) / 144, 50, 20},
      {"engine 1 oil C", (m.Get<double>(of::Engine[0].oilTemp) - 491.67) * 5 / 9, 90, 20},
      {"engine 1 oil quantity percent", m.Get<int32_t>(of::Engine[0].oilQuantity) / 163.84, 85, 0.1},
      {"engine 3 N1 (two engines)", m.Get<double>(of::Engine[2].n1), 0, 0},
      {"engine count", static_cast<double>(m.Get<uint16_t>(of::EngineCount)), 2, 0},
      {"left main gallons", fuel(of::LeftCapacity, of::LeftLevel), s.fuel[0], 0.01},
      {"centre gallons, burning", fuel(of::CenterCapacity, of::CenterLevel), 1500, 5},
      {"sim time minutes", m.Get<uint8_t>(of::ClockHour) * 60.0 + m.Get<uint8_t>(of::ClockMinute), 720, 0},
      {"gear percent (up)", m.Get<int32_t>(of::GearPosition) / 163.83, 0, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.decoded, c.expected, c.tolerance) << c.what;
  EXPECT_GT(fuel(of::CenterCapacity, of::CenterLevel), 1490) << "not emptied";
  EXPECT_LT(fuel(of::CenterCapacity, of::CenterLevel), 1500) << "but burning";

  char model[25] = {};
  m.Read(of::AircraftModel, model, 24);
  EXPECT_STREQ(model, "B738");
  // Signal bits: NAV1 and NAV2 received, both with DME.
  EXPECT_EQ(m.Get<uint16_t>(of::NavSignalBits), 0x02 | 0x04 | 0x10 | 0x20);
  EXPECT_EQ(m.Get<uint8_t>(of::NavReceiver[0].codeFlags) & 0x80, 0) << "a VOR, not a localizer";

  // Traffic: the slots the relay keeps, then an empty slot.
  auto checkTable = [&](uint32_t table, const auto& targets, double leash) {
    for (size_t i = 0; i < targets.size(); ++i) {
      const TrafficTarget& t = targets[i];
      SCOPED_TRACE(std::string(t.callsign));
      const uint32_t slot = table + static_cast<uint32_t>(i) * of::TrafficSlotSize;
      EXPECT_GT(m.Get<uint32_t>(slot + of::SlotId), 1u);
      EXPECT_NEAR(m.Get<float>(slot + of::SlotLatitude), t.latitude, 1e-4);
      EXPECT_NEAR(m.Get<float>(slot + of::SlotLongitude), t.longitude, 1e-4);
      EXPECT_NEAR(m.Get<float>(slot + of::SlotAltitude), t.altitude, 0.5);
      EXPECT_NEAR(Wrap180(m.Get<uint16_t>(slot + of::SlotHeading) * 360.0 / 65536 - t.heading), 0, 0.01);
      EXPECT_NEAR(m.Get<uint16_t>(slot + of::SlotSpeed), t.speed, 0.5);
      char callsign[19] = {};
      m.Read(slot + of::SlotCallsign, callsign, 18);
      EXPECT_EQ(std::string(callsign), t.callsign);
      EXPECT_LT(common::CalcDistance(s.latitude, s.longitude, t.latitude, t.longitude), leash);
    }
    EXPECT_EQ(m.Get<uint32_t>(table + static_cast<uint32_t>(targets.size()) * of::TrafficSlotSize), 0u);
  };
  checkTable(of::AirborneTraffic, s.airborneTraffic, 15);
  checkTable(of::GroundTraffic, s.groundTraffic, 10);
}

class SimhostScenarioTest : public testing::Test {
 protected:
  testkit::ScratchDir dir;
};

constexpr const char* GoodScenario =
    "// a morning departure\n"
    "latitude 39.5\n"
    "longitude -104.9   // trailing comments too\n"
    "\n"
    "heading 175\n"
    "altitude 12000\n"
    "speed 280\n"
    "model A321\n"
    "mcp_altitude 15000\n"
    "mcp_vs -1200\n"
    "autopilot off\n"
    "approach on\n"
    "gear_down yes\n"
    "flaps 5\n";

TEST_F(SimhostScenarioTest, ReadsKeysWithLfOrCrLf) {
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    std::string text = GoodScenario;
    if (crlf) {
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    }
    testkit::WriteFile(dir / "flight.txt", text);
    Scenario sc;
    std::string error;
    ASSERT_TRUE(LoadScenario(dir / "flight.txt", sc, error)) << error;
    EXPECT_EQ(sc.latitude, 39.5);
    EXPECT_EQ(sc.longitude, -104.9);
    EXPECT_EQ(sc.heading, 175);
    EXPECT_EQ(sc.altitude, 12000);
    EXPECT_EQ(sc.speed, 280);
    EXPECT_EQ(sc.model, "A321");
    EXPECT_EQ(sc.mcpAltitude, 15000);
    EXPECT_EQ(sc.mcpVerticalSpeed, -1200);
    EXPECT_FALSE(sc.autopilot);
    EXPECT_FALSE(sc.onGround);
    EXPECT_TRUE(sc.approach);
    EXPECT_TRUE(sc.gearDown);
    EXPECT_EQ(sc.flaps, 5);
    // Selected values not given follow the start.
    EXPECT_EQ(sc.mcpHeading, 175);
    EXPECT_EQ(sc.mcpSpeed, 280);
  }
}

// A start above or below the selector's range selects the nearest altitude it can show.
TEST_F(SimhostScenarioTest, SelectedAltitudeFollowsTheStartWithinItsRange) {
  const std::pair<const char*, double> cases[] = {
      {"altitude 12000\n", 12000}, {"altitude 58518\n", 50000}, {"altitude -1200\n", 0}};
  for (const auto& [text, selected] : cases) {
    SCOPED_TRACE(text);
    testkit::WriteFile(dir / "high.txt", text);
    Scenario sc;
    std::string error;
    ASSERT_TRUE(LoadScenario(dir / "high.txt", sc, error)) << error;
    EXPECT_EQ(sc.mcpAltitude, selected);
  }
}

TEST_F(SimhostScenarioTest, GroundStartDefaultsToParkedWithTheAutopilotOff) {
  testkit::WriteFile(dir / "ground.txt", "on_ground true\nlatitude 38.8058\nlongitude -104.7008\n");
  Scenario sc;
  std::string error;
  ASSERT_TRUE(LoadScenario(dir / "ground.txt", sc, error)) << error;
  EXPECT_TRUE(sc.onGround);
  EXPECT_EQ(sc.speed, 0);
  EXPECT_FALSE(sc.autopilot);

  Flight f(sc);
  f.Run(10);
  EXPECT_EQ(f.Altitude(), 6187) << "on the field";
  EXPECT_EQ(f.store.Get<int32_t>(of::GearPosition), 16383);
  EXPECT_EQ(f.store.Get<int32_t>(of::IndicatedAirspeed), 0);
}

TEST_F(SimhostScenarioTest, RefusesBadFilesNamingTheLine) {
  struct Case {
    const char* text;
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"latitude 38\nspeeed 250\n", "line 2: unknown key \"speeed\""},
      {"altitude high\n", "line 1: bad value \"high\" for altitude"},
      {"heading 90\r\n\r\nspeed 250kt\r\n", "line 3: bad value \"250kt\" for speed"},
      {"latitude 91\n", "line 1: bad value \"91\" for latitude"},
      {"autopilot maybe\n", "line 1: bad value \"maybe\" for autopilot"},
      {"mcp_vs\n", "line 1: bad value \"\" for mcp_vs"},
      {"model ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "line 1: bad value"},
      {"flaps 2.5\n", "line 1: bad value \"2.5\" for flaps (a whole number from 0 to 8)"},
      {"flaps 9\n", "line 1: bad value \"9\" for flaps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testkit::WriteFile(dir / "bad.txt", c.text);
    Scenario sc = DefaultScenario();
    sc.altitude = 1234;
    std::string error;
    EXPECT_FALSE(LoadScenario(dir / "bad.txt", sc, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find("bad.txt"), std::string::npos) << error;
    EXPECT_EQ(sc.altitude, 1234) << "left untouched";
  }
  Scenario sc;
  std::string error;
  EXPECT_FALSE(LoadScenario(dir / "missing.txt", sc, error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

}  // namespace

namespace {

// The up-down needle as the display reads it: positive when the glide path lies below the
// aircraft, so the diamond stands below the centre; an aircraft under the path sends a
// negative value and sees the diamond above, as in a real cockpit.
TEST(SimhostModelTest, GlideslopeNeedleIsNegativeBelowThePathAndPositiveAbove) {
  // About 8 nm out on the Colorado Springs 17L localizer (inbound 175), 6.2 nm from the
  // glide path's origin, where the 3 degree path stands near 8,160 ft.
  for (const auto& [altitude, below] : {std::pair{7000.0, true}, std::pair{9500.0, false}}) {
    SCOPED_TRACE(altitude);
    Scenario s = DefaultScenario();
    s.latitude = 38.9265;
    s.longitude = -104.7146;
    s.heading = s.mcpHeading = 175;
    s.altitude = s.mcpAltitude = altitude;
    Flight f(s);
    f.store.Set<uint16_t>(of::Nav1Active, 0x1070);  // 110.70, the localizer
    f.store.Set<uint16_t>(of::Pause, 1);            // radios tune, the aircraft stays put
    f.Run(0.5);
    ASSERT_EQ(f.store.Get<uint8_t>(of::NavReceiver[0].glideslopeValid), 1);
    const float needle = f.store.Get<float>(of::NavReceiver[0].glideslopeDeviation);
    if (below)
      EXPECT_LT(needle, -50.0f);
    else
      EXPECT_GT(needle, 50.0f);
  }
}

// Where a great circle from a point leads, for placing the aircraft near a station.
void Destination(double latitude, double longitude, double bearing, double nm, double& outLatitude,
                 double& outLongitude) {
  const double r = std::numbers::pi / 180, d = nm / 3440.065, b = bearing * r;
  const double lat1 = latitude * r, lon1 = longitude * r;
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(b));
  outLatitude = lat2 / r;
  outLongitude =
      (lon1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2))) /
      r;
}

uint16_t NavBcd(uint32_t frequency) {  // MHz x 100, the leading 1 left out
  const uint32_t f = frequency - 10000;
  return static_cast<uint16_t>((f / 1000) << 12 | (f / 100 % 10) << 8 | (f / 10 % 10) << 4 | f % 10);
}

// Every VOR, DME and localizer of the demo database the displays load is heard 8 NM out
// (on the approach for a localizer), with what the display finds it by (identifier,
// position) and what it draws from: the radial, the DME, the localizer and glide-slope
// flags, the localizer's heading.
TEST(SimhostModelTest, EveryStationOfTheDemoDatabaseIsHeardWithItsIdentRadialAndDme) {
  const common::NavDatabase db = tools::navdb::DemoDatabase();
  int heard = 0;
  for (int i = 0; i < db.NavAidCount; ++i) {
    const common::NavAidRecord& r = db.NavAids[static_cast<size_t>(i)];
    using namespace tools::navdb;
    const bool vor = r.Kind == kVor || r.Kind == kVortac,
               localizer = r.Kind == kIls || r.Kind == kLocalizer || r.Kind == kDirectional;
    if (!vor && !localizer && r.Kind != kTacan) continue;
    SCOPED_TRACE(r.Head.Ident);
    ++heard;
    const double fromStation = localizer ? r.Course + 180.0 : 70.0;  // degrees true
    Scenario s = DefaultScenario();
    Destination(r.Head.Latitude, r.Head.Longitude, fromStation, 8, s.latitude, s.longitude);
    Flight f(s);
    f.store.Set<uint16_t>(of::Nav1Active, NavBcd(r.Frequency));
    f.store.Set<uint16_t>(of::Pause, 1);  // the aircraft stays where it was put
    f.Run(0.2);
    const Store& m = f.store;
    const of::NavReceiverOffsets& o = of::NavReceiver[0];
    char ident[7] = {};
    m.Read(o.ident, ident, 6);
    EXPECT_STREQ(ident, r.Head.Ident);
    const uint16_t bits = m.Get<uint16_t>(of::NavSignalBits);
    const uint8_t flags = m.Get<uint8_t>(o.codeFlags);
    EXPECT_EQ((bits & 0x02) != 0, vor || localizer) << "a DME alone gives no signal";
    EXPECT_EQ((bits & 0x10) != 0, r.Kind != kVor) << "a plain VOR has no DME";
    EXPECT_EQ((flags & 0x80) != 0, localizer);
    EXPECT_EQ((flags & 0x40) != 0, r.Kind == kIls) << "only an ILS has a glide slope";
    EXPECT_EQ(m.Get<int8_t>(o.glideslopeValid), r.Kind == kIls ? 1 : 0);
    if (r.Kind != kVor) {
      EXPECT_NEAR(m.Get<uint16_t>(o.dmeDistance) / 10.0, 8.0, 0.051);
    }
    if (!vor && !localizer) continue;
    EXPECT_NEAR(DecodeLatitude32(m.Get<int32_t>(o.stationLatitude)), r.Head.Latitude, 5e-6);
    EXPECT_NEAR(DecodeDegrees32(m.Get<int32_t>(o.stationLongitude)), r.Head.Longitude, 1e-6);
    // Magnetic, from the station to the aircraft, as the hub decodes it (x / 182.04444).
    EXPECT_NEAR(Wrap180(m.Get<uint16_t>(o.radial) / 182.04444 - (fromStation - 8.0)), 0, 0.05);
    if (localizer) {
      EXPECT_NEAR(Wrap180(m.Get<int16_t>(o.ilsHeading) * 360.0 / 65536 - (r.Course + 180.0)), 0, 0.01);
      EXPECT_NEAR(m.Get<float>(o.localizerDeviation), 0, 1) << "on the beam";
      EXPECT_GE(m.Get<int32_t>(o.signalStrength), 101) << "strong enough for the hub's localizer flag";
    }
  }
  EXPECT_GT(heard, 60);
}

// Speed hold with the auto-throttle armed closes on the selected speed and keeps it while
// the aircraft climbs, cruises or descends; without the arm the levers keep the thrust.
TEST(SimhostModelTest, AutothrottleHoldsTheSelectedSpeedInClimbCruiseAndDescent) {
  struct Case {
    const char* what;
    double altitude, selectedAltitude, selectedVs;
    double startSpeed, selectedSpeed;
    bool armed;
    double expected;  // knots once settled
  };
  const Case cases[] = {
      {"cruise, faster", 10000, 10000, 0, 250, 290, true, 290},
      {"cruise, slower", 10000, 10000, 0, 290, 230, true, 230},
      {"climb at 2000 ft/min", 9000, 17000, 2000, 250, 270, true, 270},
      {"climb at 600 ft/min", 9000, 17000, 600, 250, 250, true, 250},
      {"descent at 1800 ft/min", 17000, 9000, -1800, 280, 280, true, 280},
      {"descent at 3000 ft/min, slowing", 17000, 9000, -3000, 300, 250, true, 250},
      {"not armed: the levers stay", 10000, 10000, 0, 250, 290, false, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario = DefaultScenario();
    scenario.altitude = scenario.mcpAltitude = c.altitude;
    scenario.speed = scenario.mcpSpeed = c.startSpeed;
    Flight f(scenario);
    Engage(f.store, of::AutothrottleArm, c.armed);
    SelectAltitude(f.store, c.selectedAltitude);
    SelectVerticalSpeed(f.store, c.selectedVs);
    SelectSpeed(f.store, c.selectedSpeed);
    f.Run(80);  // settled
    const double wantedVs = c.selectedAltitude == c.altitude ? 0 : c.selectedVs;
    f.Run(60, [&] {
      EXPECT_NEAR(f.Airspeed(), c.expected, 3);
      EXPECT_NEAR(f.VerticalSpeed(), wantedVs, 10) << "still climbing or descending";
    });
    if (c.armed) {
      // The auto-throttle moves the levers it drives.
      EXPECT_NEAR(f.store.Get<int16_t>(of::Engine[0].throttle) / 16383.0, f.Thrust(), 0.05);
    }
  }
}

// Parked at the start of runway 35R with the autopilot on: the throttle levers at 90 % spool
// the engines up within seconds and roll the aircraft; it rotates near 150 kt well inside
// the runway and climbs away on the runway heading. The holds steer only once it flies:
// engaged from the start they wait for the lift-off, engaged later they take over then.
TEST(SimhostModelTest, TakesOffOnTheLeversAndTheHoldsTakeOverInTheAir) {
  Scenario runway;
  std::string error;
  ASSERT_TRUE(LoadScenario(SIMHOST_SCENARIOS "/cos-runway.txt", runway, error)) << error;
  for (const bool holdsFromTheStart : {false, true}) {
    SCOPED_TRACE(holdsFromTheStart ? "holds engaged from the start" : "holds engaged at 400 ft");
    Scenario scenario = runway;
    scenario.holds = holdsFromTheStart;
    Flight f(scenario);
    ASSERT_TRUE(f.state.onGround);
    EXPECT_EQ(f.Altitude(), 6187) << "on the field";
    EXPECT_EQ(f.store.Get<int32_t>(of::AutopilotMaster), 1);
    EXPECT_EQ(f.store.Get<int32_t>(of::HeadingHold), holdsFromTheStart ? 1 : 0);
    const double startLatitude = f.state.latitude, startLongitude = f.state.longitude;
    if (holdsFromTheStart) {
      SelectHeading(f.store, 80);
      SelectAltitude(f.store, 9000);
    }
    f.Run(5);
    EXPECT_EQ(f.Airspeed(), 0) << "idle thrust stays parked";

    SetLevers(f.store, 14744);  // 90 %, as the flight manager's take-off thrust
    double seconds = 0, to80Percent = -1, liftOff = -1, liftOffSpeed = 0, rolled = 0;
    f.Run(80, [&] {
      seconds += 0.1;
      if (to80Percent < 0 && f.Thrust() > 0.8) to80Percent = seconds;
      if (liftOff < 0 && !f.state.onGround) {
        liftOff = seconds;
        liftOffSpeed = f.Airspeed();
        rolled = common::CalcDistance(startLatitude, startLongitude, f.state.latitude, f.state.longitude);
      }
      if (liftOff < 0 || !holdsFromTheStart) {
        EXPECT_NEAR(Wrap180(f.Heading() - 350), 0, 1e-6) << "on the runway heading at " << seconds;
        EXPECT_EQ(f.Bank(), 0);
      }
      if (liftOff >= 0) {
        EXPECT_FALSE(f.state.onGround) << "stays airborne, at " << seconds;
      }
    });
    EXPECT_GT(to80Percent, 0);
    EXPECT_LE(to80Percent, 5) << "thrust above 80 % within a few seconds";
    ASSERT_GT(liftOff, 0) << "lifted off";
    EXPECT_NEAR(liftOffSpeed, 150, 5);
    EXPECT_LT(rolled * 6076, 13501 * 0.7) << "well inside the runway, " << rolled << " NM";
    EXPECT_GT(f.HeightAboveGround(), 300);

    if (!holdsFromTheStart) {
      // Wings level, climbing at its initial rate until the holds are engaged.
      EXPECT_NEAR(f.VerticalSpeed(), 1500, 10);
      EXPECT_NEAR(f.Bank(), 0, 1e-9);
      f.Run(
          60, [&] {}, 0.1);
      ASSERT_GT(f.HeightAboveGround(), 400);
      SelectHeading(f.store, 80);
      SelectAltitude(f.store, 9000);
      SelectVerticalSpeed(f.store, 2000);
      SelectSpeed(f.store, 220);
      for (uint32_t hold : {of::HeadingHold, of::AltitudeHold, of::SpeedHold}) Engage(f.store, hold, true);
      f.Run(5);
      EXPECT_GT(f.Bank(), 10) << "turns right, the short way";
    } else {
      EXPECT_GT(Wrap180(f.Heading() - 350), 30) << "turned right towards the selected heading";
    }
    f.Run(200);
    EXPECT_NEAR(Wrap180(f.Heading() - 80), 0, 0.5);
    EXPECT_NEAR(f.Altitude(), 9000, 20);
    EXPECT_NEAR(f.VerticalSpeed(), 0, 20);
    EXPECT_NEAR(f.Airspeed(), holdsFromTheStart ? 250 : 220, 3);
  }
}

// The ground is continuous: flying east of Colorado Springs and descending to Pueblo, it
// never rises by more than the slope round a field allows from one sample to the next, and
// the fields stand at their own elevations.
TEST(SimhostModelTest, GroundIsTheFieldsElevationNearItAndAPlainBetweenWithoutSteps) {
  struct Place {
    const char* what;
    double latitude, longitude, elevation;
  };
  const Place places[] = {
      {"Colorado Springs, start of runway 35R", 38.7885, -104.6968, 6187},
      {"Colorado Springs reference point", 38.8058, -104.7008, 6187},
      {"Pueblo", 38.2891, -104.4966, 4726},
      {"the plain east of Colorado Springs", 38.8, -103.9, 4238},
      {"far from every field", 45.0, -90.0, 0},
  };
  for (const Place& p : places) EXPECT_EQ(GroundElevation(p.latitude, p.longitude), p.elevation) << p.what;

  const std::array<std::array<double, 2>, 3> path = {{{38.8058, -104.7008}, {38.8, -103.6}, {38.2891, -104.4966}}};
  constexpr double StepNm = 0.02;
  for (size_t leg = 0; leg + 1 < path.size(); ++leg) {
    const auto [lat0, lon0] = path[leg];
    const auto [lat1, lon1] = path[leg + 1];
    const double length = common::CalcDistance(lat0, lon0, lat1, lon1);
    double previous = GroundElevation(lat0, lon0), widest = 0;
    for (double along = StepNm; along <= length; along += StepNm) {
      const double f = along / length;
      const double ground = GroundElevation(lat0 + (lat1 - lat0) * f, lon0 + (lon1 - lon0) * f);
      widest = std::max(widest, std::fabs(ground - previous));
      previous = ground;
    }
    // The steepest slope: from the highest field (6874 ft) to the plain over 5 NM.
    EXPECT_LE(widest, (6874 - 4238) / 5.0 * StepNm + 1) << "leg " << leg;
  }
}

// Steering for a point as a flight manager would: the selected heading is the bearing less
// the variation, once a second.
void FlyTowards(Flight& f, double latitude, double longitude, double untilNm, const std::function<void()>& each) {
  for (int second = 0; second < 3600; ++second) {
    if (common::CalcDistance(f.state.latitude, f.state.longitude, latitude, longitude) < untilNm) return;
    SelectHeading(f.store, std::fmod(common::CalcBearing(f.state.latitude, f.state.longitude, latitude, longitude) -
                                         f.state.magneticVariation + 360,
                                     360));
    f.Run(1, each, 0.5);
  }
  FAIL() << "did not get there";
}

TEST(SimhostModelTest, FlightEastAndDescentToPuebloNeverTouchDownInTheAir) {
  Scenario scenario = DefaultScenario();
  scenario.latitude = 38.8058;
  scenario.longitude = -104.7008;
  scenario.heading = scenario.mcpHeading = 90;
  Flight f(scenario);
  double lowest = 1e9;
  const auto watch = [&] {
    ASSERT_FALSE(f.state.onGround);
    lowest = std::min(lowest, f.HeightAboveGround());
  };
  SelectAltitude(f.store, 12000);
  FlyTowards(f, 38.8, -104.1, 1, watch);
  SelectAltitude(f.store, 10000);
  FlyTowards(f, 38.8, -103.6, 1, watch);
  SelectAltitude(f.store, 6000);
  SelectVerticalSpeed(f.store, -1500);
  FlyTowards(f, 38.2891, -104.4966, 4, watch);
  EXPECT_NEAR(f.Altitude(), 6000, 10) << "level before the field";
  EXPECT_GT(lowest, 1000);
}

}  // namespace

// ---- engines by model ------------------------------------------------------------------

namespace {

// What the hub makes of the engine offsets.
struct HubEngine {
  double n1, n2, egt, oilPsi, oilC, oilQuantity, vibration, fuelFlow, chtC, rpm;
};
HubEngine DecodeEngine(const Store& m, int engine) {
  const of::EngineOffsets& o = of::Engine[static_cast<size_t>(engine)];
  return {m.Get<double>(o.n1),
          m.Get<uint16_t>(o.n2) / 163.84,
          (m.Get<double>(o.egt) - 491.67) * 5 / 9,
          m.Get<double>(o.oilPressure) / 144,
          (m.Get<double>(o.oilTemp) - 491.67) * 5 / 9,
          m.Get<int32_t>(o.oilQuantity) / 163.84,
          m.Get<int32_t>(o.vibration) * 10 / 32768.0,
          m.Get<double>(o.fuelFlow),
          (m.Get<double>(o.cht) - 32) * 5 / 9,
          m.Get<double>(o.propRpm)};
}
double Gallons(const Store& m, uint32_t capacity, uint32_t level) {
  return m.Get<int32_t>(capacity) * static_cast<double>(m.Get<int32_t>(level)) / 8388608.0;
}

Scenario ScenarioFor(const char* model) {
  Scenario s = DefaultScenario();
  s.model = model;
  return s;
}

}  // namespace

// The scenario's model chooses the engines the displays are shown, their kind, the RPM
// gauges' scale, the flap detents and the tanks; any other model is a twin jet.
TEST(SimhostModelTest, ModelChoosesEnginesTanksAndFlaps) {
  struct Case {
    const char* model;
    int engines, type, rpmScale, detents;
    double centreCapacity;
  };
  const Case cases[] = {
      {"B738", 2, 1, 0, 9, 4300},  {"A321", 2, 1, 0, 5, 2170},  {"CRJ700", 2, 1, 0, 6, 730}, {"LJ45", 2, 1, 0, 4, 125},
      {"B744", 4, 1, 0, 7, 17164}, {"B350", 2, 5, 2000, 3, 0},  {"C172", 1, 0, 3000, 4, 0},  {"BE58", 2, 0, 3000, 3, 0},
      {"XY99", 2, 1, 0, 9, 4300},  {"B7380", 2, 1, 0, 9, 4300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Flight f(ScenarioFor(c.model));
    f.Run(2);
    const Store& m = f.store;
    EXPECT_EQ(m.Get<uint16_t>(of::EngineCount), c.engines);
    EXPECT_EQ(m.Get<uint8_t>(of::EngineType), c.type);
    EXPECT_EQ(m.Get<int32_t>(of::RpmScale) * 10, c.rpmScale);
    EXPECT_EQ(m.Get<int32_t>(of::FlapDetentCount), c.detents - 1);
    EXPECT_EQ(m.Get<int32_t>(of::CenterCapacity), c.centreCapacity);
    EXPECT_GE(Gallons(m, of::CenterCapacity, of::CenterLevel), 0);
    EXPECT_GT(Gallons(m, of::LeftCapacity, of::LeftLevel), 0);
    for (int e = 0; e < MaxEngines; ++e) {
      const HubEngine r = DecodeEngine(m, e);
      if (e < c.engines) {
        EXPECT_GT(r.fuelFlow, 0) << "engine " << e + 1;
        EXPECT_GT(r.oilPsi, 20) << "engine " << e + 1;
      } else {
        EXPECT_EQ(r.fuelFlow, 0) << "engine " << e + 1;
        EXPECT_EQ(r.n1, 0) << "engine " << e + 1;
        EXPECT_EQ(r.oilPsi, 0) << "engine " << e + 1;
      }
    }
  }
}

// Four engines move together with the levers, spool up and burn four times one engine's
// flow; the values read as an airliner's do once the hub has converted them.
TEST(SimhostModelTest, FourEnginesMoveTogetherWithTheThrust) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(LoadScenario(SIMHOST_SCENARIOS "/b744-cruise.txt", scenario, error)) << error;
  EXPECT_EQ(scenario.model, "B744");
  scenario.autopilot = false;
  Flight f(scenario);
  EXPECT_FALSE(f.state.onGround);
  EXPECT_NEAR(f.Altitude(), 35000, 1);
  SetLevers(f.store, 0);
  f.Run(10);
  const HubEngine idle = DecodeEngine(f.store, 0);
  SetLevers(f.store, 16383);
  f.Run(10);
  const HubEngine full = DecodeEngine(f.store, 0);
  EXPECT_NEAR(idle.n1, 22, 1);
  EXPECT_NEAR(full.n1, 98, 1);
  EXPECT_GT(full.egt, idle.egt + 400);
  EXPECT_GT(full.n2, idle.n2 + 30);
  EXPECT_GT(full.fuelFlow, idle.fuelFlow * 5);
  EXPECT_NEAR(full.oilPsi, 70, 1);
  EXPECT_NEAR(full.oilC, 110, 1);
  EXPECT_NEAR(full.oilQuantity, 85, 0.1);
  EXPECT_NEAR(full.vibration, 1.5, 0.05);
  for (int e = 1; e < 4; ++e) {
    const HubEngine r = DecodeEngine(f.store, e);
    EXPECT_EQ(r.n1, full.n1) << "engine " << e + 1;
    EXPECT_EQ(r.egt, full.egt) << "engine " << e + 1;
    EXPECT_EQ(r.fuelFlow, full.fuelFlow) << "engine " << e + 1;
  }
  // An hour's burn at this flow, from the centre tank first.
  const double centre = Gallons(f.store, of::CenterCapacity, of::CenterLevel);
  f.Run(60, {}, 1.0);
  const double burnt = centre - Gallons(f.store, of::CenterCapacity, of::CenterLevel);
  EXPECT_NEAR(burnt, 4 * full.fuelFlow / 6.7 / 60, 1) << "four engines' flow over a minute";
}

// The alert level the navigation display gives a target.
int AlertLevel(const ModelState& s, const TrafficTarget& t) {
  return navigation::SelectTCASAlarm(common::CalcDistance(s.latitude, s.longitude, t.latitude, t.longitude),
                                     std::fabs(t.altitude - IndicatedAltitude(s)));
}

// The airborne traffic moves; the target on a collision course is the only one to raise
// an advisory: none at the start, then a traffic advisory, then a resolution advisory,
// one continuous alert per run, and a new run once it has passed well behind.
TEST(SimhostModelTest, TrafficMovesAndOnlyTheCollisionCourseRaisesAdvisoriesAmberThenRed) {
  Flight f(DefaultScenario());
  const auto start = f.state.airborneTraffic;
  for (const TrafficTarget& t : start) EXPECT_LT(AlertLevel(f.state, t), navigation::kTrafficAdvisory) << t.callsign;
  struct Run {
    double advisory = -1, resolution = -1;
  };
  std::vector<Run> runs;
  double seconds = 0;
  int last = 0;
  f.Run(200, [&] {
    seconds += 0.1;
    for (const TrafficTarget& t : f.state.airborneTraffic) {
      const int level = AlertLevel(f.state, t);
      if (!t.collisionCourse) {
        EXPECT_LT(level, navigation::kTrafficAdvisory) << t.callsign << " at " << seconds << " s";
        continue;
      }
      if (level >= navigation::kTrafficAdvisory && last < navigation::kTrafficAdvisory) runs.push_back({seconds, -1});
      if (level == navigation::kResolutionAdvisory && runs.back().resolution < 0) runs.back().resolution = seconds;
      last = level;
    }
  });
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_GT(common::CalcDistance(start[i].latitude, start[i].longitude, f.state.airborneTraffic[i].latitude,
                                   f.state.airborneTraffic[i].longitude),
              1)
        << start[i].callsign << " moved";
  }
  ASSERT_EQ(runs.size(), 2u) << "one alert for each run, the second after the target started again";
  EXPECT_GT(runs[0].advisory, 15);
  EXPECT_LT(runs[0].advisory, 40);
  EXPECT_GT(runs[0].resolution, runs[0].advisory + 15) << "amber long enough to be seen before red";
  EXPECT_LT(runs[0].resolution, 60);
  EXPECT_GT(runs[1].resolution, runs[1].advisory);
}

// A restart puts the target on a collision course back 10 NM out, clear of any alert,
// and its run to an advisory begins again.
TEST(SimhostModelTest, RestartingTheCollisionCourseClearsItsAlertAndRunsAgain) {
  Flight f(DefaultScenario());
  f.Run(55);
  const auto conflict = [&]() -> const TrafficTarget& {
    return *std::find_if(f.state.airborneTraffic.begin(), f.state.airborneTraffic.end(),
                         [](const TrafficTarget& t) { return t.collisionCourse; });
  };
  ASSERT_EQ(AlertLevel(f.state, conflict()), navigation::kResolutionAdvisory);
  RestartCollisionCourse(f.state);
  EXPECT_NEAR(common::CalcDistance(f.state.latitude, f.state.longitude, conflict().latitude, conflict().longitude), 10,
              0.01);
  EXPECT_LT(AlertLevel(f.state, conflict()), navigation::kTrafficAdvisory);
  double seconds = 0;
  while (AlertLevel(f.state, conflict()) < navigation::kTrafficAdvisory && seconds < 60) {
    f.Run(0.5);
    seconds += 0.5;
  }
  EXPECT_NEAR(seconds, 25, 10);
}

// A single piston engine: no spools, its cylinder head and exhaust in degrees C within the
// display's gauges, the propeller's RPM under the gauge's full scale, a light aircraft's
// flow, and no centre tank. Low and slow, it holds its height and speed.
TEST(SimhostModelTest, PistonEngineReadsCylinderHeadAndPropeller) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(LoadScenario(SIMHOST_SCENARIOS "/c172-cruise.txt", scenario, error)) << error;
  Flight f(scenario);
  f.Run(60);
  const HubEngine r = DecodeEngine(f.store, 0);
  EXPECT_EQ(f.store.Get<uint8_t>(of::EngineType), 0);
  EXPECT_EQ(f.store.Get<uint16_t>(of::EngineCount), 1);
  EXPECT_EQ(r.n1, 0);
  EXPECT_EQ(r.n2, 0);
  EXPECT_GT(r.rpm, 2000);
  EXPECT_LT(r.rpm, 2700);
  EXPECT_GT(r.chtC, 150);
  EXPECT_LT(r.chtC, 250);
  EXPECT_GT(r.egt, 300);
  EXPECT_LT(r.egt, 450);
  EXPECT_GT(r.oilPsi, 50);
  EXPECT_LT(r.oilPsi, 100);
  EXPECT_GT(r.fuelFlow, 40);
  EXPECT_LT(r.fuelFlow, 70);
  EXPECT_EQ(f.store.Get<int32_t>(of::CenterLevel), 0);
  EXPECT_NEAR(Gallons(f.store, of::LeftCapacity, of::LeftLevel), 28, 0.5);
  EXPECT_NEAR(f.Altitude(), 8500, 20);
  EXPECT_NEAR(f.Airspeed(), 105, 2);
  EXPECT_GT(f.HeightAboveGround(), 1500);

  // Idle: the propeller slows, the cylinders cool.
  Scenario gliding = scenario;
  gliding.autopilot = false;
  Flight g(gliding);
  SetLevers(g.store, 0);
  g.Run(10);
  const HubEngine idle = DecodeEngine(g.store, 0);
  EXPECT_NEAR(idle.rpm, 700, 5);
  EXPECT_LT(idle.chtC, r.chtC);
}
