// panelbridge with simulated panels beside simhost, the hub and the simulator interface,
// each a real program in a network namespace of the test's own: a knob turned on the
// panel reaches the simulator, and the hub's values light the panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/renderer.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace gfx = platform::gfx;

namespace {

// The simulator's selected heading (65536ths of a circle), altitude (metres x 65536) and
// speed, the autopilot master, and the NAV1 and COM1 standby frequencies (BCD of 10 kHz
// without the leading 1).
constexpr uint32_t kMcpHeading = 0x07CC, kMcpAltitude = 0x07D4, kMcpSpeed = 0x07E2, kAutopilot = 0x07BC;
constexpr uint32_t kNav1Standby = 0x311E, kCom1Standby = 0x311A;

// A field of the simulated panels' "show" answer: `C="350"` gives 350's text.
std::string Field(const std::string& shown, const std::string& key) {
  const std::string head = key + "=\"";
  size_t at = shown.rfind(" " + head);
  at = at == std::string::npos ? (shown.rfind(head, 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (at == std::string::npos) return "?";
  const size_t from = at + head.size(), to = shown.find('"', from);
  return to == std::string::npos ? "?" : shown.substr(from, to - from);
}

std::string Figure(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// kHz as a radio unit shows it.
std::string Megahertz(int khz) {
  char text[32];
  std::snprintf(text, sizeof text, "%3d.%03d", khz / 1000, khz % 1000);
  return text;
}

int FromBcd(unsigned bcd) {
  return int(((bcd >> 12) & 15) * 1000 + ((bcd >> 8) & 15) * 100 + ((bcd >> 4) & 15) * 10 + (bcd & 15));
}
unsigned ToBcd(int n) { return unsigned((n / 1000 % 10) << 12 | (n / 100 % 10) << 8 | (n / 10 % 10) << 4 | n % 10); }
// The simulator's word for a COM frequency: 10 kHz digits, the leading 1 dropped.
int ComKhz(unsigned bcd) { return 100000 + FromBcd(bcd) * 10; }
int NavKhz(unsigned bcd) { return 100000 + FromBcd(bcd) * 10; }
unsigned RadioBcd(int khz) { return ToBcd(khz / 10 % 10000); }

// The simulator's word for a heading, truncated or to the nearest unit.
int TruncatedWord(int degrees) { return int(degrees * 65536 / 360); }
int NearestWord(double degrees) { return int(std::lround(degrees * 65536 / 360)) % 65536; }

class PanelbridgeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());
    testkit::MakeDirectory(dir / "panels");
    testkit::WriteFile(dir / "panels/Panelbridge.cfg",
                       "ip 127.0.0.1\nmask 255.0.0.0\nefisleft 0\nefisright 1\nnav1 0\ncom1 1\n");
    socketPath = dir / "panels/panels.sock";
    setenv("QEL_GFDEV_PANELS", "mcp=1 efis=2 gf166=2 wcp=1", 1);
    setenv("QEL_GFDEV_CONTROL", socketPath.c_str(), 1);
    unsetenv("DISPLAY");
    bridge = std::make_unique<Process>(PANELBRIDGE_PATH, std::vector<std::string>{}, dir / "panels");
  }
  void TearDown() override {
    bridge.reset();
    cast.reset();
    unsetenv("QEL_GFDEV_PANELS");
    unsetenv("QEL_GFDEV_CONTROL");
  }
  std::string Log() const { return testkit::ReadFile(dir / "panels/PANELBRIDGE.log"); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  std::string Ask(const std::string& line) const { return testkit::AskUnixSocket(socketPath, line); }
  std::string Mcp(const std::string& display) const { return Field(Ask("show mcp 0"), display); }
  unsigned long Lights() const {
    const std::string shown = Ask("show mcp 0");
    const size_t at = shown.find("indicators=");
    return at == std::string::npos ? 0 : std::strtoul(shown.c_str() + at + 11, nullptr, 16);
  }
  std::string Radio(int unit, const std::string& side) const {
    return Field(Ask("show radio " + std::to_string(unit)), side);
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> bridge;
  std::string socketPath;
};

// The simulator's selected heading, degrees.
double SimHeadingBug(testkit::SimControl& sim) { return sim.Get<uint16_t>(0x07CC) * 360.0 / 65536.0; }

TEST_F(PanelbridgeE2E, AKnobTurnsTheSimulatorsHeadingBugAndTheHubLightsThePanel) {
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  // The hub's panel set shows the selected heading and altitude and lights the holds the
  // simulator has engaged (heading, altitude and speed hold).
  ASSERT_TRUE(WaitUntil([&] { return Ask("show mcp 0").find("C=\"350\"") != std::string::npos; }, 30s))
      << Ask("show mcp 0");
  const std::string shown = Ask("show mcp 0");
  EXPECT_NE(shown.find("D=\" 8000\""), std::string::npos) << shown;
  const unsigned long indicators = std::strtoul(shown.substr(shown.find("indicators=") + 11).c_str(), nullptr, 16);
  EXPECT_EQ(indicators & 0x150000, 0x150000u) << shown;

  // Five steps right on the heading knob: the simulator's heading bug follows.
  testkit::SimControl sim(9190);
  ASSERT_EQ(Ask("mcp 0 turn heading 5"), "ok");
  EXPECT_NE(Ask("show mcp 0").find("C=\"355\""), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return std::fabs(SimHeadingBug(sim) - 355) < 0.5; }, 30s)) << SimHeadingBug(sim);

  // The status window (headless: its model, logged) shows both links up.
  ASSERT_TRUE(WaitUntil([&] { return LogHas("1001=Com Connected [x] 1002=Sim Connected [x]"); }, 30s)) << Log();
}

// While the panels count down the bridge takes no input: a command sent then is answered
// as not delivered (never "ok" and then dropped), and changes nothing.
TEST_F(PanelbridgeE2E, ACommandBeforeThePanelsAreReadyIsAnsweredNotDelivered) {
  ASSERT_TRUE(WaitUntil([&] { return Ask("counts").find("mcp=1") != std::string::npos; }, 60s));
  if (LogHas("Panels ready\n")) GTEST_SKIP() << "the panels were ready before the socket answered";
  const std::string early = Ask("mcp 0 turn heading 5");
  if (early == "ok") {
    // Ready came between the two questions: it is logged at once.
    ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 5s)) << Log();
    return;
  }
  EXPECT_EQ(early.rfind("error: not delivered", 0), 0u) << early;
  EXPECT_NE(early.find("Panels ready"), std::string::npos) << early;
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  testkit::SimControl sim(9190);
  EXPECT_LT(std::fabs(SimHeadingBug(sim) - 350), 0.5) << SimHeadingBug(sim);
  EXPECT_EQ(Ask("mcp 0 turn heading 5"), "ok");
}

TEST_F(PanelbridgeE2E, ASecondCopyEndsWithoutTouchingThePanels) {
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  testkit::MakeDirectory(dir / "second");
  testkit::WriteFile(dir / "second/Panelbridge.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n");
  setenv("QEL_GFDEV_CONTROL", (dir / "second/panels.sock").c_str(), 1);
  Process second(PANELBRIDGE_PATH, {}, dir / "second");
  EXPECT_EQ(second.Wait(20s), 777 & 0xff);  // a refusal, not a normal end
  EXPECT_NE(testkit::ReadFile(dir / "second/PANELBRIDGE.log").find("already running"), std::string::npos);
  EXPECT_FALSE(testkit::FileExists(dir / "second/panels.sock"));
  EXPECT_EQ(Ask("counts"), "mcp=1 efis=2 gf166=2 wcp=1") << "the first copy still serves its panels";
  // Started in the running copy's own folder, it leaves that copy's log as it was.
  const std::string before = Log();
  Process third(PANELBRIDGE_PATH, {}, dir / "panels");
  EXPECT_EQ(third.Wait(20s), 777 & 0xff);
  EXPECT_EQ(Log().substr(0, before.size()), before);
  EXPECT_FALSE(testkit::FileExists(dir / "panels/PANELBRIDGE.log.1"));
}

// The panels count down for some ten seconds with the hub's values already arriving: the
// first click after "Panels ready" steps from the aircraft's altitude, speed, heading and
// standby frequencies, not from 0.
TEST_F(PanelbridgeE2E, TheFirstClickAfterReadyStepsFromTheAircraftsValues) {
  testkit::SimControl sim(9190);
  const int heading = int(std::lround(sim.Get<uint16_t>(kMcpHeading) * 360.0 / 65536)) % 360;
  const int altitude = int(std::lround(sim.Get<int32_t>(kMcpAltitude) / (65536 * 0.3048)));
  const int speed = sim.Get<int16_t>(kMcpSpeed);
  const int nav1 = NavKhz(sim.Get<uint16_t>(kNav1Standby)), com1 = ComKhz(sim.Get<uint16_t>(kCom1Standby));
  ASSERT_GT(altitude, 0);
  ASSERT_GT(speed, 0);
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  for (const char* click : {"mcp 0 turn heading 1", "mcp 0 turn altitude 1", "mcp 0 turn speed 1", "radio 0 tune 0 1",
                            "radio 1 tune 0 1"}) {
    ASSERT_EQ(Ask(click), "ok") << click;
  }
  EXPECT_EQ(Mcp("C"), Figure("%3d", (heading + 1) % 360));
  EXPECT_EQ(Mcp("D"), Figure("%5d", altitude + 100));
  EXPECT_EQ(Mcp("B"), Figure("%5d", speed + 10));
  EXPECT_EQ(Radio(0, "right"), Megahertz(nav1 + 50));
  EXPECT_EQ(Radio(1, "right"), Megahertz(com1 + 25));
  // And so into the simulator, through the hub and the simulator interface.
  EXPECT_TRUE(WaitUntil([&] { return sim.Get<uint16_t>(kMcpHeading) == NearestWord(heading + 1); }, 30s))
      << sim.Get<uint16_t>(kMcpHeading);
  EXPECT_TRUE(WaitUntil(
      [&] { return std::abs(sim.Get<int32_t>(kMcpAltitude) / (65536 * 0.3048) - (altitude + 100)) < 1; }, 30s));
  EXPECT_TRUE(WaitUntil([&] { return sim.Get<int16_t>(kMcpSpeed) == speed + 10; }, 30s)) << sim.Get<int16_t>(kMcpSpeed);
  EXPECT_TRUE(WaitUntil([&] { return sim.Get<uint16_t>(kNav1Standby) == RadioBcd(nav1 + 50); }, 30s))
      << std::hex << sim.Get<uint16_t>(kNav1Standby);
  EXPECT_TRUE(WaitUntil([&] { return sim.Get<uint16_t>(kCom1Standby) == RadioBcd(com1 + 25); }, 30s))
      << std::hex << sim.Get<uint16_t>(kCom1Standby);
}

// The simulator keeps COM frequencies in 10 kHz: its 122.07 is the 25 kHz channel 122.075,
// shown so and stepped from there, so that 122.050 and 122.075 are reached click by click.
TEST_F(PanelbridgeE2E, ComChannelsStayWholeClickByClick) {
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask("seti " + std::to_string(kCom1Standby) + " 2 " + std::to_string(0x2207)), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Radio(1, "right") == "122.075"; }, 30s)) << Radio(1, "right");
  const std::vector<std::pair<int, int>> clicks{{1, 122100}, {-1, 122075}, {-1, 122050}, {-1, 122025}, {2, 122075}};
  for (const auto& [steps, khz] : clicks) {
    SCOPED_TRACE(khz);
    ASSERT_EQ(Ask("radio 1 tune 0 " + std::to_string(steps)), "ok");
    EXPECT_EQ(Radio(1, "right"), Megahertz(khz));
    EXPECT_TRUE(WaitUntil([&] { return sim.Get<uint16_t>(kCom1Standby) == RadioBcd(khz); }, 30s))
        << std::hex << sim.Get<uint16_t>(kCom1Standby);
  }
  // The simulator's word comes back as 122.07: the unit keeps 122.075.
  EXPECT_EQ(Radio(1, "right"), "122.075");
}

// Pulling the disengage bar switches the autopilot off; raising it again only lets the
// command buttons engage it: the autopilot stays off until one is pressed.
TEST_F(PanelbridgeE2E, RaisingTheDisengageBarLeavesTheAutopilotOff) {
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Get<int32_t>(kAutopilot), 1) << "the scenario flies on the autopilot";
  ASSERT_TRUE(WaitUntil([&] { return (Lights() & 0xC) == 0xC; }, 30s)) << Ask("show mcp 0");
  ASSERT_EQ(Ask("mcp 0 switch 0x400000 on"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return sim.Get<int32_t>(kAutopilot) == 0; }, 30s));
  ASSERT_EQ(Ask("mcp 0 switch 0x400000 off"), "ok");
  // A heading click after the bar goes the same way to the simulator: once it is there,
  // whatever raising the bar wrote is there too.
  const uint16_t before = sim.Get<uint16_t>(kMcpHeading);
  ASSERT_EQ(Ask("mcp 0 turn heading 1"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return sim.Get<uint16_t>(kMcpHeading) != before; }, 30s));
  EXPECT_EQ(sim.Get<int32_t>(kAutopilot), 0);
  // The command button engages it again.
  ASSERT_EQ(Ask("mcp 0 press 0x4"), "ok");
  EXPECT_TRUE(WaitUntil([&] { return sim.Get<int32_t>(kAutopilot) == 1; }, 30s));
}

// The flight display's selected heading, "%03d" in magenta left of its "H" at 0.105 h: its
// digits read from a drawn frame against digits learnt, place by place, from frames of known
// headings.
class HeadingReadout {
 public:
  static constexpr int kSize = 600;
  static constexpr int kTop = kSize - int(0.105 * kSize) - 14, kRows = 25;
  // A run of columns with ink, each column kRows pixels from kTop down.
  struct Glyph {
    int width = 0;
    std::vector<bool> bits;  // column after column
    bool At(int x, int row) const { return x >= 0 && x < width && bits[size_t(x * kRows + row)]; }
  };
  // The magenta runs of ink, left to right, in the readout's band: three digits, the H.
  static std::vector<Glyph> Glyphs(const gfx::Image& frame) {
    const int left = int(0.30 * kSize), right = int(0.47 * kSize);
    const auto ink = [&](int x, int row) {
      const uint8_t* p = &frame.rgba[(size_t(row) * size_t(frame.width) + size_t(x)) * 4];
      return p[0] > 150 && p[2] > 150 && p[1] < 120;
    };
    std::vector<Glyph> glyphs;
    Glyph glyph;
    for (int x = left; x <= right; ++x) {
      std::vector<bool> column;
      for (int row = kTop; row < kTop + kRows; ++row) column.push_back(ink(x, row));
      if (std::find(column.begin(), column.end(), true) != column.end()) {
        glyph.bits.insert(glyph.bits.end(), column.begin(), column.end());
        ++glyph.width;
      } else if (glyph.width > 0) {
        glyphs.push_back(glyph);
        glyph = {};
      }
    }
    return glyphs;
  }
  // Of the ink of either, the share in one only, at the best of three column shifts: a
  // digit may land a pixel further on, or be a column wider, from one frame to the next.
  static double Mismatch(const Glyph& a, const Glyph& b) {
    double best = 1.0;
    for (int shift = -1; shift <= 1; ++shift) {
      int either = 0, one = 0;
      for (int x = std::min(0, shift); x < std::max(a.width, b.width + shift); ++x) {
        for (int row = 0; row < kRows; ++row) {
          const bool p = a.At(x, row), q = b.At(x - shift, row);
          either += p || q;
          one += p != q;
        }
      }
      if (either > 0) best = std::min(best, double(one) / either);
    }
    return best;
  }
  // Learns the digits of a frame showing `text` ("012"); false when it has not three digits
  // and an H.
  bool Learn(const gfx::Image& frame, const std::string& text) {
    const auto glyphs = Glyphs(frame);
    if (glyphs.size() != 4) return false;
    for (size_t i = 0; i < 3; ++i) known_[i].push_back({text[i], glyphs[i]});
    return true;
  }
  // The three digits the frame shows, "" when they cannot be read.
  std::string Read(const gfx::Image& frame) const {
    const auto glyphs = Glyphs(frame);
    if (glyphs.size() != 4) return "";
    std::string text;
    for (size_t i = 0; i < 3; ++i) {
      char best = '?';
      double bestMismatch = 0.3;
      for (const auto& [digit, known] : known_[i]) {
        const double mismatch = Mismatch(known, glyphs[i]);
        if (mismatch < bestMismatch) {
          bestMismatch = mismatch;
          best = digit;
        }
      }
      text += best;
    }
    return text;
  }
  // Every digit a heading can put in each place is known: 0 to 3 first, any after.
  bool Complete() const {
    for (size_t i = 0; i < 3; ++i) {
      std::string digits;
      for (const auto& entry : known_[i]) digits += entry.first;
      for (char d : std::string(i == 0 ? "0123" : "0123456789")) {
        if (digits.find(d) == std::string::npos) return false;
      }
    }
    return true;
  }

 private:
  // By place: the text is drawn at a fraction of the window, so each place has its own
  // sub-pixel offset and its own copy of a digit.
  std::array<std::vector<std::pair<char, Glyph>>, 3> known_;
};

// The panel bridge and the captain's flight display side by side, the display headless,
// photographed through its control channel, its heading readout's digits learnt.
class PanelbridgeAndFlightDisplay : public PanelbridgeE2E {
 protected:
  void SetUp() override {
    PanelbridgeE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testkit::MakeDirectory(cpt);
    testkit::WriteFile(cpt + "/Attiscope.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n");
    setenv("QEL_HEADLESS", "1", 1);
    setenv("QEL_CONTROL", (cpt + "/control").c_str(), 1);
    display = std::make_unique<Process>(ATTISCOPE_PATH, std::vector<std::string>{"-rx"}, cpt);
    unsetenv("QEL_CONTROL");
    unsetenv("QEL_HEADLESS");
    ASSERT_TRUE(WaitUntil([&] { return LogHas("Panels ready\n"); }, 60s)) << Log();
    ASSERT_TRUE(WaitUntil(
        [&] { return testkit::ReadFile(DisplayLog()).find("Connected to Hubkeeper") != std::string::npos; }, 30s));
    sim = std::make_unique<testkit::SimControl>(9190);
    // The digits, from headings no reading can take for another: a third of a degree past.
    for (int heading : {0, 1, 12, 123, 234, 345, 56, 167, 278, 89, 190}) {
      const std::string text = Figure("%03d", heading);
      SetHeading(NearestWord(heading + 0.3));
      ASSERT_TRUE(WaitUntil([&] { return Mcp("C") == Figure("%3d", heading); }, 30s)) << Mcp("C");
      bool learnt = false;
      for (int i = 0; i < 100 && !learnt; ++i) {
        const auto f = Frame();
        ASSERT_TRUE(f) << testkit::ReadFile(DisplayLog());
        // The frame may still show the heading before; it has learnt once it reads as asked.
        HeadingReadout trial = readout;
        learnt = trial.Learn(*f, text) && trial.Read(*f) == text;
        if (learnt) readout = trial;
      }
      ASSERT_TRUE(learnt) << text;
    }
    ASSERT_TRUE(readout.Complete());
  }
  void TearDown() override {
    display.reset();
    sim.reset();
    PanelbridgeE2E::TearDown();
  }
  std::string DisplayLog() const { return cpt + "/Attiscope.log"; }
  std::optional<gfx::Image> Frame() {
    const std::string path = cpt + "/f" + std::to_string(++shots) + ".png";
    std::ofstream(cpt + "/control") << "dump " << path << "\n";
    if (!WaitUntil([&] { return testkit::DumpWritten(testkit::ReadFile(DisplayLog()), path); }, 45s)) {
      return std::nullopt;
    }
    auto image = gfx::ReadPng(path);
    std::remove(path.c_str());
    return image;
  }
  void SetHeading(int word) {
    ASSERT_EQ(sim->Ask("seti " + std::to_string(kMcpHeading) + " 2 " + std::to_string(word)), "ok");
  }
  // What the flight display shows, once it shows `want` (or the last reading after 30 s).
  std::string DisplayShows(const std::string& want) {
    std::string read;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && read != want) {
      const auto f = Frame();
      if (!f) return "no frame";
      read = readout.Read(*f);
    }
    return read;
  }

  const std::string cpt = dir / "cpt";
  std::unique_ptr<Process> display;
  std::unique_ptr<testkit::SimControl> sim;
  HeadingReadout readout;
  int shots = 0;
};

// The whole road of a selected heading, for all 360, by single clicks: each reaches the
// simulator as the nearest 65536th of the circle (truncated, 353 would be written 352.997),
// and the flight display reads it back as the heading clicked.
TEST_F(PanelbridgeAndFlightDisplay, EverySingleClickAroundTheCircleReadsBackOnTheFlightDisplay) {
  SetHeading(0);
  ASSERT_TRUE(WaitUntil([&] { return Mcp("C") == "  0"; }, 30s)) << Mcp("C");
  for (int click = 1; click <= 360; ++click) {
    const int heading = click % 360;
    SCOPED_TRACE("click to " + std::to_string(heading));
    ASSERT_EQ(Ask("mcp 0 turn heading 1"), "ok");
    ASSERT_EQ(Mcp("C"), Figure("%3d", heading));
    ASSERT_TRUE(WaitUntil([&] { return sim->Get<uint16_t>(kMcpHeading) == NearestWord(heading); }, 30s))
        << sim->Get<uint16_t>(kMcpHeading) << " for " << NearestWord(heading);
    ASSERT_EQ(DisplayShows(Figure("%03d", heading)), Figure("%03d", heading));
  }
}

// Each of the 360 headings set on the simulator's own panel, as the word a truncating
// writer leaves (10 as 9.9976): the MCP's window and the flight display read the same.
TEST_F(PanelbridgeAndFlightDisplay, EveryHeadingReadsTheSameOnTheMcpAndTheFlightDisplay) {
  for (int heading = 0; heading < 360; ++heading) {
    SCOPED_TRACE("set to " + std::to_string(heading));
    SetHeading(TruncatedWord(heading));
    ASSERT_TRUE(WaitUntil([&] { return Mcp("C") == Figure("%3d", heading); }, 30s)) << Mcp("C");
    ASSERT_EQ(DisplayShows(Figure("%03d", heading)), Figure("%03d", heading));
  }
}

}  // namespace
