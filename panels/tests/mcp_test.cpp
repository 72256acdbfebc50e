// The autopilot and annunciator panels, driven as a pilot would through the simulated panels:
// what the displays and indicators show, what reaches the catalogue, and what the hub hears.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "panels/bridge.h"
#include "panels/windows.h"
#include "platform/gfdev/gfdev.h"
#include "platform/gfdev/simulated.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using namespace common;
using panels::State;
namespace gf = platform::gfdev;
namespace sim = platform::gfdev::sim;

namespace {

// Encoders in the control record, and the displays A..F.
enum { CourseLeft, Speed, Heading, Altitude, VertSpeed, CourseRight };
enum { A, B, C, D, E, F };

uint32_t g_Tick = 100000;
uint32_t Tick() { return g_Tick; }

// The bridge's input callback, as the program has it.
void OnInput(int kind, int unit, const void* controls) {
  if (kind == gf::DeviceMCPPro) panels::McpInput(unit, *static_cast<const gf::MCPProControls*>(controls));
  if (kind == gf::DeviceWCP) panels::WcpInput(unit, *static_cast<const gf::WCPControls*>(controls));
}

// Two autopilot panels and one annunciator panel, started.
void StartPanels(bool ready = true) {
  sim::Reset(sim::Counts{.mcp = 2, .wcp = 1});
  gf::GFDev_Init(nullptr);
  gf::GFDev_RegisterInputCallback(OnInput);
  State().mcpCount = 2;
  State().wcpCount = 1;
  State().ready = ready;
}

// Each case in a fresh process (the registry and the panel state are process-wide): connected
// but with no socket, so SetCRi writes the tables and stamps the test's tick.
void WithPanels(const std::function<void(testkit::ScratchDir&)>& body) {
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(OpenLog("PANELBRIDGE.log"));
    ASSERT_EQ(InitDB(), 293);
    ASSERT_TRUE(CreateLibraryLocks());
    ConnectedFlag = true;
    SetTickSource(Tick);
    StartPanels();
    body(dir);
  });
}

// As WithPanels, on a fake hub in a network namespace of its own, with the syslog option.
void WithHub(const std::function<void(testkit::FakeHub&)>& body, bool ready = true) {
  testkit::RunIsolated([&] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    ASSERT_TRUE(OpenLog("PANELBRIDGE.log"));
    testkit::FakeHub hub;
    ASSERT_TRUE(testkit::ConnectNode(hub, panels::NodeId, panels::MonitorPort));
    State().settings.syslog = true;
    StartPanels(ready);
    body(hub);
  });
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// What the node sent the hub since the last call, in order: "Name=value" for each variable
// written and each log line's text. A marker sent last and waited for means all has arrived.
std::vector<std::string> Sent(testkit::FakeHub& hub) {
  static int serial = 0;
  const std::string mark = "mark " + std::to_string(++serial) + "\n";
  hub.SendKeepAlive(panels::MonitorPort);
  SysLog(mark);
  const auto isMark = [&](const testkit::Datagram& d) {
    return d.Is(MsgClassData, MsgTypeSysLog) && Trimmed(d.payloadText()) == mark;
  };
  EXPECT_TRUE(hub.WaitFor(isMark, 20s).has_value());
  std::vector<std::string> sent;
  for (const testkit::Datagram& d : hub.Received()) {
    if (isMark(d)) break;
    if (d.Is(MsgClassData, MsgTypeSysLog)) sent.push_back(Trimmed(d.payloadText()));
    if (d.Is(MsgClassData, MsgTypeUpdate) && d.bytes.size() == sizeof(IntUpdateMessage)) {
      IntUpdateMessage m;
      std::memcpy(&m, d.bytes.data(), sizeof m);
      sent.push_back(std::string(CatalogueRows[static_cast<size_t>(m.index)].name) + "=" + std::to_string(m.value));
    }
  }
  hub.ClearReceived();
  return sent;
}

// A value the hub sends, handed to the panels as the delivery handler would.
bool Receive(int index, double value) {
  VarRecord r{};
  r.Index = index;
  r.Type = CatalogueRows[static_cast<size_t>(index)].type;
  if (r.Type == VarTypeDouble) {
    r.DoubleValue = value;
  } else {
    r.IntValue = static_cast<int32_t>(value);
  }
  return panels::McpDelivery(r);
}

// The text on a display, the same on both units.
std::string Shown(int display) {
  const std::string text = sim::Mcp(0).displays[static_cast<size_t>(display)];
  EXPECT_EQ(sim::Mcp(1).displays[static_cast<size_t>(display)], text) << "display " << char('A' + display);
  return text;
}
uint32_t Lights() {
  EXPECT_EQ(sim::Mcp(1).indicators, sim::Mcp(0).indicators);
  return sim::Mcp(0).indicators;
}

// Each action runs at a tick of its own, so a stamp tells what it wrote.
void Act(const std::function<void()>& action) {
  g_Tick += 1000;
  action();
}
bool WrittenNow(int index) { return LiveTable[static_cast<size_t>(index)].LocalSetTick == g_Tick; }
std::vector<int> WrittenNow(const std::vector<int>& watched) {
  std::vector<int> written;
  for (int index : watched) {
    if (WrittenNow(index)) written.push_back(index);
  }
  return written;
}

int32_t Counter(panels::HoldOff which) {
  std::lock_guard lock(State().lock);
  return State().holdOffs[static_cast<size_t>(which)];
}
void Ticks(int n) {
  for (int i = 0; i < n; ++i) panels::CountHoldOffsDown();
}
// Hold-offs run out and the lights go dark; the remembered values stay.
void Settle() {
  std::lock_guard lock(State().lock);
  State().holdOffs.fill(0);
  State().mcpIndicators = 0;
  State().settings.speedRate = 10;
}

void SetAircraftType(const char* type) {
  std::snprintf(LiveTable[VarAircraftType].StringValue, sizeof LiveTable[0].StringValue, "%s", type);
  std::snprintf(ReaderCopy[VarAircraftType].StringValue, sizeof ReaderCopy[0].StringValue, "%s", type);
}

const std::vector<int> kKnobWrites{VarCourse1Set,    VarCourse2Set,     VarMcpSpeedSet,
                                   VarMcpHeadingSet, VarMcpAltitudeSet, VarMcpVerticalSpeed};

}  // namespace

// Each knob step: the new value on its display of every unit, in the catalogue, and the
// hold-off it starts.
TEST(McpKnobs, StepsWrapClampAndHoldOff) {
  struct Case {
    const char* name;
    int encoder;
    int from;  // received first
    int speedRate;
    bool vsLight;  // the V/S button lit first
    int steps;
    int display;
    const char* shown;  // nullptr: the knob does nothing
    int written;
    int value;
    panels::HoldOff hold;
    int ticks;
  };
  using namespace panels;
  const std::vector<Case> cases{
      {"heading through north", Heading, 358, 10, false, 5, C, "  3", VarMcpHeadingSet, 3, HoldHeading, 5},
      {"heading back through north", Heading, 2, 10, false, -5, C, "357", VarMcpHeadingSet, 357, HoldHeading, 5},
      {"heading two turns and more", Heading, 0, 10, false, 725, C, "  5", VarMcpHeadingSet, 5, HoldHeading, 5},
      {"heading two turns back", Heading, 10, 10, false, -730, C, "  0", VarMcpHeadingSet, 0, HoldHeading, 5},
      {"course left wraps up", CourseLeft, 359, 10, false, 1, A, "  0", VarCourse1Set, 0, HoldCourse1, 8},
      {"course right wraps down", CourseRight, 0, 10, false, -1, F, "359", VarCourse2Set, 359, HoldCourse2, 8},
      {"course right far back", CourseRight, 5, 10, false, -1000, F, " 85", VarCourse2Set, 85, HoldCourse2, 8},
      {"altitude stops at 80000", Altitude, 79950, 10, false, 5, D, "80000", VarMcpAltitudeSet, 80000, HoldAltitude, 5},
      {"altitude stops at 0", Altitude, 100, 10, false, -5, D, "    0", VarMcpAltitudeSet, 0, HoldAltitude, 5},
      {"altitude by hundreds", Altitude, 10000, 10, false, -3, D, " 9700", VarMcpAltitudeSet, 9700, HoldAltitude, 5},
      {"speed times the rate", Speed, 250, 10, false, 3, B, "  280", VarMcpSpeedSet, 280, HoldSpeed, 8},
      {"speed times another rate", Speed, 250, 5, false, 3, B, "  265", VarMcpSpeedSet, 265, HoldSpeed, 8},
      {"speed stops at 0", Speed, 20, 10, false, -5, B, "    0", VarMcpSpeedSet, 0, HoldSpeed, 8},
      {"speed stops at five digits", Speed, 99990, 10, false, 10, B, "99999", VarMcpSpeedSet, 99999, HoldSpeed, 8},
      {"speed with a huge rate", Speed, 250, 100000, false, 32767, B, "99999", VarMcpSpeedSet, 99999, HoldSpeed, 8},
      {"vertical speed while dark", VertSpeed, 0, 10, false, 5, E, nullptr, 0, 0, HoldVerticalSpeed, 0},
      {"vertical speed by hundreds", VertSpeed, 0, 10, true, 5, E, "  500", VarMcpVerticalSpeed, 500, HoldVerticalSpeed,
       10},
      {"vertical speed stops low", VertSpeed, -500, 10, true, -200, E, "-9999", VarMcpVerticalSpeed, -9999,
       HoldVerticalSpeed, 10},
      {"vertical speed stops high", VertSpeed, 99000, 10, true, 20, E, "99999", VarMcpVerticalSpeed, 99999,
       HoldVerticalSpeed, 10},
  };
  constexpr int kReceived[] = {VarCourse1, VarMcpSpeed, VarMcpHeading, VarMcpAltitude, VarMcpVerticalSpeed, VarCourse2};
  WithPanels([&](testkit::ScratchDir&) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Settle();
      ASSERT_TRUE(Receive(kReceived[c.encoder], c.from));
      State().settings.speedRate = c.speedRate;
      if (c.vsLight) {
        ASSERT_TRUE(sim::PressMcp(0, 0x200000));
      }
      const std::string before = Shown(c.display);
      Act([&] { ASSERT_TRUE(sim::TurnMcp(1, c.encoder, c.steps)); });
      if (!c.shown) {
        EXPECT_EQ(Shown(c.display), before);
        EXPECT_EQ(WrittenNow(kKnobWrites), std::vector<int>{});
        EXPECT_EQ(Counter(c.hold), 0);
        continue;
      }
      EXPECT_EQ(Shown(c.display), c.shown);
      EXPECT_EQ(WrittenNow(kKnobWrites), std::vector<int>{c.written});
      EXPECT_EQ(GetCRi(c.written), c.value);
      EXPECT_EQ(Counter(c.hold), c.ticks);
    }
  });
}

// Turning the heading knob 5 steps from 358 gives 3; the hub's older 358 is kept off the
// display for the five ticks of the hold-off, and shown after.
TEST(McpKnobs, HeadingHoldOffKeepsTheOlderValueOff) {
  WithPanels([](testkit::ScratchDir& dir) {
    ASSERT_TRUE(Receive(VarMcpHeading, 358.0));
    EXPECT_EQ(Shown(C), "358");
    Act([] { ASSERT_TRUE(sim::TurnMcp(0, Heading, 5)); });
    EXPECT_EQ(Shown(C), "  3");
    EXPECT_TRUE(WrittenNow(VarMcpHeadingSet));
    EXPECT_EQ(GetCRi(VarMcpHeadingSet), 3);
    for (int tick = 0; tick < 5; ++tick) {
      SCOPED_TRACE(tick);
      ASSERT_TRUE(Receive(VarMcpHeading, 358.0));
      EXPECT_EQ(Shown(C), "  3");
      Ticks(1);
    }
    ASSERT_TRUE(Receive(VarMcpHeading, 358.0));
    EXPECT_EQ(Shown(C), "358");
    // The heading's counter runs out without a log line; the others are logged.
    Act([] { ASSERT_TRUE(sim::TurnMcp(0, Altitude, 1)); });
    Ticks(5);
    const std::string log = testkit::ReadFile(dir / "PANELBRIDGE.log");
    EXPECT_EQ(log.find("Tick expired: 5\n"), std::string::npos);
    EXPECT_NE(log.find("Tick expired: 3\n"), std::string::npos);
  });
}

// The simulator keeps the selected heading in 65536ths of a circle, so a whole degree comes
// back a little off (10 as 9.9976, 353 as 352.997 or 353.003): every one of the 360 shows as
// itself, and a single click's echo ends its hold-off, so a click made alone is never lost.
TEST(McpKnobs, EveryHeadingAndEverySingleClickAsTheSimulatorKeepsIt) {
  // The hub's reading of the simulator's word, as written truncated or to the nearest unit.
  const auto fromSimulator = [](double units) { return std::fmod(units * 360.0 / 65536.0, 360.0); };
  WithPanels([&](testkit::ScratchDir&) {
    for (int heading = 0; heading < 360; ++heading) {
      char shown[8];
      std::snprintf(shown, sizeof shown, "%3d", heading);
      for (double units : {std::floor(heading * 65536.0 / 360), std::round(heading * 65536.0 / 360)}) {
        ASSERT_TRUE(Receive(VarMcpHeading, fromSimulator(units)));
        EXPECT_EQ(Shown(C), shown) << units;
      }
    }
    ASSERT_TRUE(Receive(VarMcpHeading, 0.0));
    for (int click = 1; click <= 360; ++click) {
      SCOPED_TRACE(click);
      Act([] { ASSERT_TRUE(sim::TurnMcp(0, Heading, 1)); });
      const int written = GetCRi(VarMcpHeadingSet);
      ASSERT_EQ(written, click % 360);
      ASSERT_TRUE(Receive(VarMcpHeading, fromSimulator(std::floor(written * 65536.0 / 360))));
      EXPECT_EQ(Counter(panels::HoldHeading), 0) << "the echo of " << written;
      Ticks(5);
      ASSERT_TRUE(Receive(VarMcpHeading, fromSimulator(std::round(written * 65536.0 / 360))));
      EXPECT_EQ(std::stoi(Shown(C)), written);
    }
  });
}

// While a hold-off runs, a received value is not shown; for the heading, the speed, the
// armed modes and the held switches one equal to the panel's ends the hold-off at once.
TEST(McpHoldOffs, ReceivedValueDuringHoldOff) {
  struct Case {
    const char* name;
    std::function<void()> local;  // the pilot's change, which starts the hold-off
    panels::HoldOff hold;
    int received;
    double value;
    bool ended;
  };
  using namespace panels;
  const auto turn = [](int encoder, int steps) { return [=] { ASSERT_TRUE(sim::TurnMcp(0, encoder, steps)); }; };
  const auto press = [](uint32_t bits) { return [=] { ASSERT_TRUE(sim::PressMcp(0, bits)); }; };
  const auto hold = [](uint32_t bits) { return [=] { ASSERT_TRUE(sim::SetMcpSwitch(0, bits, true)); }; };
  const std::vector<Case> cases{
      {"heading equal", turn(Heading, 10), HoldHeading, VarMcpHeading, 10.0, true},
      {"heading equal once rounded", turn(Heading, 10), HoldHeading, VarMcpHeading, 9.9995, true},
      {"heading as the simulator keeps 10", turn(Heading, 10), HoldHeading, VarMcpHeading, 9.99756, true},
      {"heading older", turn(Heading, 10), HoldHeading, VarMcpHeading, 9.4, false},
      {"speed equal as a whole number", turn(Speed, 1), HoldSpeed, VarMcpSpeed, 260.9, true},
      {"speed older", turn(Speed, 1), HoldSpeed, VarMcpSpeed, 250.0, false},
      {"altitude equal still held", turn(Altitude, 1), HoldAltitude, VarMcpAltitude, 10100.0, false},
      {"course left equal still held", turn(CourseLeft, 1), HoldCourse1, VarCourse1, 11.0, false},
      {"course right equal still held", turn(CourseRight, 1), HoldCourse2, VarCourse2, 21.0, false},
      {"LNAV equal", press(0x2), HoldLnavArmed, VarLnavArmed, 1, true},
      {"LNAV older", press(0x2), HoldLnavArmed, VarLnavArmed, 0, false},
      {"VNAV equal", press(0x1), HoldVnavArmed, VarVnavArmed, 1, true},
      {"altitude hold equal still held", press(0x100000), HoldAltitudeHold, VarAltitudeHold, 1, false},
      {"speed hold older", press(0x10000), HoldSpeedHold, VarSpeedHold, 0, false},
      {"A/T armed equal", hold(0x10), HoldAutothrottleArm, VarAutothrottleArmed, 1, true},
      {"A/T armed older", hold(0x10), HoldAutothrottleArm, VarAutothrottleArmed, 0, false},
      {"flight director equal", hold(0x4000), HoldFlightDirector, VarFlightDirectorOn, 1, true},
      {"flight director older", hold(0x800000), HoldFlightDirector, VarFlightDirectorOn, 0, false},
      {"autopilot engaged", press(0x4), HoldAutopilotEngaged, VarAutopilotEngaged, 1, true},
      {"autopilot older", press(0x4), HoldAutopilotEngaged, VarAutopilotEngaged, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithPanels([&](testkit::ScratchDir&) {
      ASSERT_TRUE(Receive(VarMcpHeading, 0));
      ASSERT_TRUE(Receive(VarMcpSpeed, 250));
      ASSERT_TRUE(Receive(VarMcpAltitude, 10000));
      ASSERT_TRUE(Receive(VarCourse1, 10));
      ASSERT_TRUE(Receive(VarCourse2, 20));
      c.local();
      ASSERT_GT(Counter(c.hold), 0);
      const auto displays = sim::Mcp(0).displays;
      const uint32_t lights = Lights();
      Act([&] { ASSERT_TRUE(Receive(c.received, c.value)); });
      EXPECT_EQ(Counter(c.hold) == 0, c.ended);
      // Nothing the hub said is shown, and nothing is written back while held.
      EXPECT_EQ(sim::Mcp(0).displays, displays);
      EXPECT_EQ(Lights(), lights);
      EXPECT_FALSE(WrittenNow(VarAutothrottleArmSet));
      EXPECT_FALSE(WrittenNow(VarFlightDirectorSet));
    });
  }
}

// Once the hold-offs have run out, the hub's values are shown; the held switches' states are
// put back from the switches when the hub disagrees.
TEST(McpHoldOffs, AfterTheHoldOffTheHubIsShown) {
  WithPanels([](testkit::ScratchDir&) {
    ASSERT_TRUE(sim::SetMcpSwitch(0, 0x4000 | 0x10, true));
    ASSERT_TRUE(sim::PressMcp(0, 0x2));
    Act([] { ASSERT_TRUE(sim::TurnMcp(0, Speed, 2)); });
    Ticks(8);
    ASSERT_TRUE(Receive(VarMcpSpeed, 180.4));
    EXPECT_EQ(Shown(B), "  180");
    ASSERT_TRUE(Receive(VarLnavArmed, 0));
    EXPECT_EQ(Lights() & 0x2, 0u);
    Act([] { ASSERT_TRUE(Receive(VarAutothrottleArmed, 0)); });
    EXPECT_TRUE(WrittenNow(VarAutothrottleArmSet));
    EXPECT_EQ(GetCRi(VarAutothrottleArmSet), 1);
    Act([] { ASSERT_TRUE(Receive(VarFlightDirectorOn, 0)); });
    EXPECT_TRUE(WrittenNow(VarFlightDirectorSet));
    EXPECT_EQ(GetCRi(VarFlightDirectorSet), 1);
    Act([] { ASSERT_TRUE(Receive(VarFlightDirectorOn, 1)); });  // agrees: nothing to put back
    EXPECT_FALSE(WrittenNow(VarFlightDirectorSet));
  });
}

// Received values on the displays of every unit, in their widths, and the mode lights.
TEST(McpReceived, DisplaysAndLightsFollowTheHub) {
  struct Case {
    int index;
    double value;
    int display;  // -1: a light
    const char* shown;
    uint32_t light;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases{
      {VarMcpAltitude, 12345.6, D, "12345", 0},
      {VarMcpAltitude, 1e12, D, "99999", 0},
      {VarMcpHeading, 359.9995, C, "  0", 0},
      {VarMcpHeading, 87.4, C, " 87", 0},
      {VarMcpSpeed, 250.7, B, "  250", 0},
      {VarMcpSpeed, nan, B, "    0", 0},
      {VarMcpSpeed, 123456, B, "99999", 0},
      {VarCourse1, 45.2, A, " 45", 0},
      {VarCourse2, -10, F, "350", 0},
      {VarSpeedHold, 1, -1, nullptr, 0x10000},
      {VarAltitudeHold, 1, -1, nullptr, 0x100000},
      {VarHeadingHold, 1, -1, nullptr, 0x40000},
      {VarApproachHold, 2, -1, nullptr, 0x80000},
      {VarNavHold, 1, -1, nullptr, 0x80},
      {VarLnavArmed, 1, -1, nullptr, 0x2},
      {VarVnavArmed, 1, -1, nullptr, 0x1},
      {VarAutopilotEngaged, 1, -1, nullptr, 0xC},
  };
  WithPanels([&](testkit::ScratchDir&) {
    for (const Case& c : cases) {
      SCOPED_TRACE(CatalogueRows[static_cast<size_t>(c.index)].name);
      SCOPED_TRACE(c.value);
      ASSERT_TRUE(Receive(c.index, c.value));
      if (c.display >= 0) {
        EXPECT_EQ(Shown(c.display), c.shown);
        continue;
      }
      EXPECT_EQ(Lights() & c.light, c.light);
      ASSERT_TRUE(Receive(c.index, 0));
      EXPECT_EQ(Lights() & c.light, 0u);
    }
    // The vertical speed is shown only while the V/S light is lit, and kept either way.
    ASSERT_TRUE(Receive(VarMcpVerticalSpeed, -1500));
    EXPECT_EQ(Shown(E), "");
    ASSERT_TRUE(sim::PressMcp(0, 0x200000));
    ASSERT_TRUE(Receive(VarMcpVerticalSpeed, -1500));
    EXPECT_EQ(Shown(E), "-1500");
    ASSERT_TRUE(sim::TurnMcp(0, VertSpeed, 1));
    EXPECT_EQ(Shown(E), "-1400");
  });
}

// The variables the panels take, those they take without showing, and those not theirs.
TEST(McpReceived, WhichVariablesAreTheirs) {
  WithPanels([](testkit::ScratchDir&) {
    for (int index : {VarMinimums, VarBaroHpaBits, VarTogaEngaged, VarSimConnected, VarInterfaceConnected, Var279,
                      Var280, VarAircraftType, Var281, Var282, VarNodeAlarmSummary, VarPanelTogaCopy,
                      VarAutothrottleArmed, VarFlightDirectorOn, VarMcpVerticalSpeed}) {
      EXPECT_TRUE(Receive(index, 0)) << index;
    }
    EXPECT_EQ(Lights(), 0u);
    for (int index : {VarBank, VarCaptNdRange, VarNav1Frequency, VarLandingLights}) {
      EXPECT_FALSE(Receive(index, 0)) << index;
    }
  });
}

// Before start-up is complete nothing moves: knobs, buttons, received values, the annunciator.
TEST(McpReceived, NothingBeforeStartUpCompletes) {
  WithPanels([](testkit::ScratchDir&) {
    State().ready = false;
    Act([] {
      ASSERT_TRUE(sim::TurnMcp(0, Heading, 5));
      ASSERT_TRUE(sim::PressMcp(0, 0x100000 | 0x4));
      ASSERT_TRUE(sim::SetMcpSwitch(0, 0x4000, true));
      ASSERT_TRUE(sim::PressWcp(0, 2));
    });
    EXPECT_TRUE(Receive(VarMcpHeading, 200));  // ours, though not shown yet
    EXPECT_TRUE(Receive(Var281, 2));
    EXPECT_FALSE(Receive(VarBank, 0));
    EXPECT_EQ(sim::OutputLog(), std::vector<std::string>{});
    EXPECT_EQ(
        WrittenNow({VarMcpHeadingSet, VarAltitudeHold, VarAutopilotMasterSet, VarFlightDirectorSet, VarTogaEngaged}),
        std::vector<int>{});
    State().ready = true;
    ASSERT_TRUE(Receive(VarMcpHeading, 200));
    EXPECT_EQ(Shown(C), "200");
  });
}

// Every switch-word bit, in turn from a fresh panel: what the hub hears (writes and log
// lines, in order) and the lights on every unit after.
TEST(McpSwitchWord, EachBitWritesLightsAndLogs) {
  struct Step {
    const char* what;
    uint32_t press;  // buttons pressed for one event
    uint32_t hold;   // held switches from now on
    std::vector<std::string> sent;
    uint32_t lights;
  };
  const std::vector<Step> steps{
      {"HDG SEL", 0x1000, 0, {"VarHeadingSelectPushCount=1", "GfMcp: HDG_SEL_PUSH has been set\n"}, 0x1000},
      {"HDG SEL again", 0x1000, 0, {"VarHeadingSelectPushCount=2", "GfMcp: HDG_SEL_PUSH has been set\n"}, 0},
      {"plain lights", 0x20000 | 0x8000, 0, {}, 0x28000},
      {"plain lights again", 0x8000, 0, {}, 0x20000},
      {"plain light off", 0x20000, 0, {}, 0},
      {"VOR/LOC", 0x80, 0, {"VarNavHoldCommand=1"}, 0x80},
      {"VOR/LOC off", 0x80, 0, {"VarNavHoldCommand=0"}, 0},
      {"ALT HOLD", 0x100000, 0, {"VarAltitudeHold=1", "GfMcp: ALTHOLD set to 1\n"}, 0x100000},
      {"ALT HOLD off", 0x100000, 0, {"VarAltitudeHold=0", "GfMcp: ALTHOLD set to 0\n"}, 0},
      {"SPEED", 0x10000, 0, {"VarSpeedHold=1"}, 0x10000},
      {"SPEED off", 0x10000, 0, {"VarSpeedHold=0"}, 0},
      {"APP", 0x80000, 0, {"VarApproachCommand=1"}, 0x80000},
      {"APP off", 0x80000, 0, {"VarApproachCommand=0"}, 0},
      {"HDG HOLD", 0x40000, 0, {"GfMcp: HEADINGHOLD set to 1\n", "VarHeadingHold=1"}, 0x40000},
      {"HDG HOLD off", 0x40000, 0, {"GfMcp: HEADINGHOLD set to 0\n", "VarHeadingHold=0"}, 0},
      {"VNAV", 0x1, 0, {"VarVnavArmed=1", "GfMcp: VNAV_ARMED set to 1\n"}, 0x1},
      {"VNAV off",
       0x1,
       0,
       {"VarVnavArmed=0", "GfMcp: VNAV_ARMED set to 0\n", "VarVnavEngaged=0", "GfMcp: VNAV_ON set to FALSE\n"},
       0},
      {"LNAV", 0x2, 0, {"VarLnavArmed=1", "GfMcp: LNAV_ARMED set to 1\n"}, 0x2},
      {"LNAV off",
       0x2,
       0,
       {"VarLnavArmed=0", "GfMcp: LNAV_ARMED set to 0\n", "VarLnavEngaged=0", "GfMcp: LNAV_ON set to FALSE\n"},
       0},
      {"several in one event",
       0x80 | 0x10000 | 0x1000,
       0,
       {"VarHeadingSelectPushCount=3", "GfMcp: HDG_SEL_PUSH has been set\n", "VarNavHoldCommand=1", "VarSpeedHold=1"},
       0x11080},
      {"and back",
       0x80 | 0x10000 | 0x1000,
       0,
       {"VarHeadingSelectPushCount=4", "GfMcp: HDG_SEL_PUSH has been set\n", "VarNavHoldCommand=0", "VarSpeedHold=0"},
       0},
      {"left FD on", 0, 0x4000, {"VarFlightDirectorSet=1"}, 0x4000},
      {"right FD on too", 0, 0x4000 | 0x800000, {}, 0x804000},
      {"left FD off", 0, 0x800000, {}, 0x800000},
      {"both FDs off", 0, 0, {"VarFlightDirectorSet=0"}, 0},
      {"A/T arm", 0, 0x10, {"VarAutothrottleArmSet=1"}, 0x10},
      {"another event, A/T still armed", 0x8000, 0x10, {}, 0x8010},
      {"A/T off", 0x8000, 0, {"VarAutothrottleArmSet=0"}, 0},
      {"V/S", 0x200000, 0, {"VarVerticalSpeedButtonCount=1", "MCP NON-PMDG VertSpeed Button set.\n"}, 0x200000},
      {"V/S off", 0x200000, 0, {"VarVerticalSpeedButtonCount=2", "MCP NON-PMDG VertSpeed Button set.\n"}, 0},
      {"CMD A", 0x4, 0, {"VarAutopilotMasterSet=1"}, 0xC},
      {"CMD B toggles it again", 0x8, 0, {"VarAutopilotMasterSet=0"}, 0},
      {"both in one event", 0x4 | 0x8, 0, {}, 0},
      {"second-byte lights", 0x200, 0, {}, 0x200},
      {"and the other", 0x400, 0, {}, 0x600},
      {"CMD A again", 0x4, 0, {"VarAutopilotMasterSet=1"}, 0x60C},
      {"bar pulled", 0, 0x400000, {"VarAutopilotEngageCommand=0", "VarAutopilotMasterSet=0"}, 0},
      {"CMD with the bar pulled", 0x4 | 0x8 | 0x200 | 0x400, 0x400000, {}, 0},
      {"other buttons work", 0x80, 0x400000, {"VarNavHoldCommand=1"}, 0x80},
      {"bar released: engages nothing", 0, 0, {}, 0x80},
      {"CMD after release", 0x8, 0, {"VarAutopilotMasterSet=1"}, 0x8C},
  };
  WithHub([&](testkit::FakeHub& hub) {
    ASSERT_EQ(Sent(hub), std::vector<std::string>{});
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      ASSERT_TRUE(sim::SetMcpSwitch(0, ~s.hold, false));
      if (s.hold) {
        ASSERT_TRUE(sim::SetMcpSwitch(0, s.hold, true));
      }
      if (s.press) {
        ASSERT_TRUE(sim::PressMcp(0, s.press));
      }
      EXPECT_EQ(Sent(hub), s.sent);
      EXPECT_EQ(Lights(), s.lights);
    }
  });
}

// Without the syslog option the hub hears the writes only.
TEST(McpSwitchWord, LogLinesOnlyWithTheSyslogOption) {
  WithHub([](testkit::FakeHub& hub) {
    State().settings.syslog = false;
    ASSERT_TRUE(sim::PressMcp(0, 0x100000 | 0x1000 | 0x1));
    ASSERT_TRUE(sim::PressMcp(0, 0x1 | 0x200000));
    EXPECT_EQ(Sent(hub),
              (std::vector<std::string>{"VarHeadingSelectPushCount=1", "VarAltitudeHold=1", "VarVnavArmed=1",
                                        "VarVnavArmed=0", "VarVnavEngaged=0", "VarVerticalSpeedButtonCount=1"}));
  });
}

// With the disengage bar pulled the command buttons change nothing and the hub's "engaged"
// does not light them; released, both work again.
TEST(McpSwitchWord, DisengageBarBlocksTheCommandButtons) {
  WithPanels([](testkit::ScratchDir&) {
    Act([] { ASSERT_TRUE(sim::SetMcpSwitch(0, 0x400000, true)); });
    EXPECT_TRUE(WrittenNow(VarAutopilotEngageCommand));
    EXPECT_EQ(GetCRi(VarAutopilotEngageCommand), 0);
    for (uint32_t button : {0x4u, 0x8u, 0xCu}) {
      Act([&] { ASSERT_TRUE(sim::PressMcp(0, button)); });
      EXPECT_EQ(Lights() & 0xC, 0u) << button;
      EXPECT_FALSE(WrittenNow(VarAutopilotMasterSet)) << button;
    }
    ASSERT_TRUE(Receive(VarAutopilotEngaged, 1));
    EXPECT_EQ(Lights() & 0xC, 0u);
    // Released: the buttons work again, but raising the bar engages nothing (a 1 would
    // engage the simulator's autopilot); the hub's "engaged" heard meanwhile is answered
    // with the panel's off.
    Act([] { ASSERT_TRUE(sim::SetMcpSwitch(0, 0x400000, false)); });
    EXPECT_FALSE(WrittenNow(VarAutopilotEngageCommand));
    EXPECT_EQ(GetCRi(VarAutopilotEngageCommand), 0);
    EXPECT_TRUE(WrittenNow(VarAutopilotMasterSet));
    EXPECT_EQ(GetCRi(VarAutopilotMasterSet), 0);
    Ticks(5);
    ASSERT_TRUE(Receive(VarAutopilotEngaged, 1));
    EXPECT_EQ(Lights() & 0xC, 0xCu);
    Act([] { ASSERT_TRUE(sim::PressMcp(0, 0x4)); });
    EXPECT_EQ(Lights() & 0xC, 0u);
    EXPECT_EQ(GetCRi(VarAutopilotMasterSet), 0);
  });
}

// With that aircraft the V/S button changes nothing (and so the knob stays dark); with
// another it lights and counts.
TEST(McpSwitchWord, VerticalSpeedButtonIsNotThatAircraftsOwn) {
  WithPanels([](testkit::ScratchDir&) {
    SetAircraftType("B77L");
    Act([] {
      ASSERT_TRUE(sim::PressMcp(0, 0x200000));
      ASSERT_TRUE(sim::TurnMcp(0, VertSpeed, 5));
    });
    EXPECT_EQ(Lights(), 0u);
    EXPECT_EQ(WrittenNow({VarVerticalSpeedButtonCount, VarMcpVerticalSpeed}), std::vector<int>{});
    EXPECT_EQ(Shown(E), "");
    SetAircraftType("B77W");
    Act([] { ASSERT_TRUE(sim::PressMcp(0, 0x200000)); });
    EXPECT_EQ(Lights(), 0x200000u);
    EXPECT_EQ(GetCRi(VarVerticalSpeedButtonCount), 1);
  });
}

// The annunciator's two buttons toggle their variables and colour their indicators; the hub's
// alarm levels colour the others.
TEST(AnnunciatorPanel, ButtonsAndColours) {
  struct Press {
    uint32_t buttons;
    int variable;  // -1: nothing
    int value;
    int indicator;
    int colour;
  };
  const std::vector<Press> presses{
      {2, VarTogaEngaged, 1, 2, 0},   {2, VarTogaEngaged, 0, 2, 3},        {1, VarLandingLights, 1, 1, 3},
      {1, VarLandingLights, 0, 1, 0}, {0x0102, VarTogaEngaged, 1, 2, 0},   {3, -1, 0, 0, 0},
      {0x0100, -1, 0, 0, 0},          {0x0201, VarLandingLights, 1, 1, 3},
  };
  struct Level {
    int index;
    int value;
    int indicator;
    int colour;
  };
  const std::vector<Level> levels{
      {Var281, 1, 3, 2},
      {Var281, 2, 3, 3},
      {Var281, 7, 3, 1},
      {Var281, -1, 3, 1},
      {Var281, 0, 3, 0},
      {Var282, 2, 4, 3},
      {Var282, 0, 4, 0},
      {VarNodeAlarmSummary, 1, 6, 2},
      {VarNodeAlarmSummary, 9, 6, 1},
      {VarPanelTogaCopy, 7, 5, 3},
      {VarPanelTogaCopy, 0, 5, 0},
      {VarPanelTogaCopy, 1, 5, 3},
  };
  WithPanels([&](testkit::ScratchDir&) {
    for (const Press& p : presses) {
      SCOPED_TRACE(p.buttons);
      const std::vector<std::string> before = sim::OutputLog();
      Act([&] { ASSERT_TRUE(sim::PressWcp(0, p.buttons)); });
      if (p.variable < 0) {
        EXPECT_EQ(sim::OutputLog(), before);
        EXPECT_EQ(WrittenNow({VarTogaEngaged, VarLandingLights}), std::vector<int>{});
        continue;
      }
      EXPECT_EQ(WrittenNow({VarTogaEngaged, VarLandingLights}), std::vector<int>{p.variable});
      EXPECT_EQ(GetCRi(p.variable), p.value);
      EXPECT_EQ(sim::Wcp(0).colours[static_cast<size_t>(p.indicator)], p.colour);
    }
    for (const Level& l : levels) {
      SCOPED_TRACE(CatalogueRows[static_cast<size_t>(l.index)].name);
      SCOPED_TRACE(l.value);
      ASSERT_TRUE(Receive(l.index, l.value));
      EXPECT_EQ(sim::Wcp(0).colours[static_cast<size_t>(l.indicator)], l.colour);
    }
  });
}

// The end of start-up: lights off, "0" on each display in its width, and unit 0's switches
// applied twice with a pause between; the held switches' states are written both times.
TEST(McpStart, ForcedPassesWriteTheHeldSwitches) {
  struct Case {
    const char* name;
    uint32_t held;
    std::vector<std::string> pass;
    uint32_t lights;
  };
  const std::vector<Case> cases{
      {"nothing held", 0, {"VarFlightDirectorSet=0", "VarAutothrottleArmSet=0"}, 0},
      {"FD and A/T held", 0x4000 | 0x10, {"VarFlightDirectorSet=1", "VarAutothrottleArmSet=1"}, 0x4010},
      {"right FD held", 0x800000, {"VarFlightDirectorSet=1", "VarAutothrottleArmSet=0"}, 0x800000},
      {"bar pulled",
       0x400000 | 0x10,
       {"VarAutopilotEngageCommand=0", "VarFlightDirectorSet=0", "VarAutothrottleArmSet=1"},
       0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithHub(
        [&](testkit::FakeHub& hub) {
          // Held before start-up completes: taken in by the start, not by the input callback.
          if (c.held) {
            ASSERT_TRUE(sim::SetMcpSwitch(0, c.held, true));
          }
          panels::BlankMcps("   ");
          ASSERT_EQ(Sent(hub), std::vector<std::string>{});
          panels::StartMcps([](int ms) { SysLog("pause " + std::to_string(ms) + "\n"); });
          std::vector<std::string> want = c.pass;
          want.push_back("pause 500\n");
          for (const std::string& line : c.pass) {
            if (line.rfind("VarAutopilotEngageCommand", 0) != 0) want.push_back(line);
          }
          EXPECT_EQ(Sent(hub), want);
          EXPECT_EQ(Lights(), c.lights);
          const std::vector<std::string> zeros{"  0", "    0", "  0", "    0", "    0", "  0"};
          for (int d = A; d <= F; ++d) EXPECT_EQ(Shown(d), zeros[static_cast<size_t>(d)]) << d;
        },
        false);
  }
}

// Blanking: every display of every unit takes the text and the lights go off.
TEST(McpStart, BlankingClearsEveryUnit) {
  WithPanels([](testkit::ScratchDir&) {
    ASSERT_TRUE(sim::PressMcp(0, 0x100000 | 0x4));
    ASSERT_TRUE(Receive(VarMcpAltitude, 12000));
    EXPECT_NE(Lights(), 0u);
    panels::BlankMcps(" ");
    for (int d = A; d <= F; ++d) EXPECT_EQ(Shown(d), " ") << d;
    EXPECT_EQ(Lights(), 0u);
    EXPECT_EQ(State().mcpIndicators, 0u);
  });
}

// A unit the library refuses is logged: unit 0's values at start (then nothing is applied),
// and the indicators.
TEST(McpStart, LibraryRefusalsAreLogged) {
  WithPanels([](testkit::ScratchDir& dir) {
    sim::Reset(sim::Counts{});
    gf::GFDev_RegisterInputCallback(OnInput);
    State().mcpCount = 1;
    Act([] { panels::StartMcps(nullptr); });
    EXPECT_FALSE(WrittenNow(VarFlightDirectorSet));
    EXPECT_FALSE(WrittenNow(VarAutothrottleArmSet));
    const std::string log = testkit::ReadFile(dir / "PANELBRIDGE.log");
    EXPECT_NE(log.find("StartMcps() - MCP # 0  Returned: "), std::string::npos) << log;
    EXPECT_NE(log.find("WriteToMCP() - MCP # 0  Returned: "), std::string::npos) << log;
  });
}

// Panel input, the hub's values and the countdown on three threads at once: every light
// change is kept (the mask and the hold-offs change under one lock).
TEST(McpThreads, InputHubAndCountdownTogether) {
  WithPanels([](testkit::ScratchDir&) {
    constexpr int kRounds = 2000;
    std::atomic<bool> counting{true};
    std::thread countdown([&] {
      while (counting) panels::CountHoldOffsDown();
    });
    std::thread hub([] {
      for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(Receive(VarSpeedHold, (i + 1) % 2));
    });
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_TRUE(sim::PressMcp(0, 0x8000));
      EXPECT_TRUE(sim::TurnMcp(0, Heading, 1));
    }
    hub.join();
    counting = false;
    countdown.join();
    EXPECT_EQ(State().mcpIndicators, 0x0u);  // 0x8000 pressed an even number of times; speed hold last 0
    panels::WriteMcpIndicators();
    EXPECT_EQ(Lights(), 0x0u);
    EXPECT_EQ(Shown(C), std::to_string(kRounds % 360));
  });
}

// The "MCP Details" window has the last event's switch word and, in rows A to F, the values
// the six displays show, from the knobs and from the hub alike; kept up while hidden, so it
// is right the moment it opens.
TEST(McpDetails, RowsHoldWhatTheDisplaysShow) {
  WithPanels([](testkit::ScratchDir&) {
    platform::dialog::Dialog& details = panels::Dialogs().mcp;
    ASSERT_FALSE(details.Visible());
    ASSERT_TRUE(Receive(VarCourse1, 180));
    ASSERT_TRUE(Receive(VarMcpSpeed, 250));
    ASSERT_TRUE(Receive(VarMcpHeading, 89.9976));
    ASSERT_TRUE(Receive(VarMcpAltitude, 12000));
    ASSERT_TRUE(Receive(VarCourse2, 181));
    ASSERT_TRUE(sim::PressMcp(0, 0x200000));
    ASSERT_TRUE(sim::TurnMcp(0, VertSpeed, -7));
    ASSERT_TRUE(sim::SetMcpSwitch(0, 0x4000, true));
    ASSERT_TRUE(sim::TurnMcp(0, Speed, -1));
    EXPECT_EQ(details.Text(panels::ItemMcpSwitches), "00004000");
    // 180, 240, 90, 12000, -700 (its 16-bit word) and 181.
    const std::vector<std::string> rows{"00b4", "00f0", "005a", "2ee0", "fd44", "00b5"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(details.Text(panels::ItemMcpRaw0 + i), rows[static_cast<size_t>(i)]) << char('A' + i);
    }
    EXPECT_EQ(Shown(B), "  240");
    EXPECT_EQ(Shown(E), " -700");
    ASSERT_TRUE(sim::TurnMcp(0, CourseRight, 300));
    EXPECT_EQ(details.Text(panels::ItemMcpRaw0 + 5), "0079");  // 181 + 300 - 360 = 121
  });
}
