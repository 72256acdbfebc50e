// The demo's ILS approach flown end to end: simhost from the ILS scenario, hubkeeper and
// orvane in a network namespace of the test's own, the captain's display headless beside
// them with the real texture pack. The test tunes the ILS as the crew would and reads each
// approach mode off the drawn frames as it comes: heading select with the localizer armed,
// the localizer and the glide slope captured, the autoland status below 1500 ft, the flare
// and the rollout. Once the localizer is captured no frame may show heading select.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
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

constexpr int kSize = 600;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
// A sanitised display on a loaded machine takes a while to decode its pack.
constexpr auto kFrameTimeout = 45s;
constexpr std::uint32_t kHeadingHold = 0x07C8, kAltitudeHold = 0x07D0, kRadioAltitude = 0x31E4;

// ---- reading the words of the mode annunciator and the status word ----------------------

bool IsGreen(const std::uint8_t* p) { return p[1] > 170 && p[0] < 90 && p[2] < 90; }
bool IsWhite(const std::uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }

// The ink of one colour in a box of the frame (fractions of the window, y up): the pixels
// lit in each column from x0 to x1.
struct Ink {
  int first = -1, last = -1;     // columns, pixels
  std::array<int, 3> tallest{};  // the tallest column of ink in each third of the word
  int Width() const { return first < 0 ? 0 : last - first + 1; }
};
Ink InkIn(const gfx::Image& f, double x0, double x1, double y0, double y1, bool (*lit)(const std::uint8_t*)) {
  std::vector<int> columns;
  const int left = int(x0 * kSize), right = int(x1 * kSize);
  for (int x = left; x <= right; ++x) {
    int n = 0;
    for (int row = kSize - int(y1 * kSize); row <= kSize - int(y0 * kSize); ++row)
      n += lit(&f.rgba[(std::size_t(row) * std::size_t(f.width) + std::size_t(x)) * 4]);
    columns.push_back(n);
  }
  Ink ink;
  for (int i = 0; i < int(columns.size()); ++i)
    if (columns[std::size_t(i)] > 0) {
      if (ink.first < 0) ink.first = left + i;
      ink.last = left + i;
    }
  if (ink.first < 0) return ink;
  for (int x = ink.first; x <= ink.last; ++x) {
    const std::size_t third = std::min<std::size_t>(2, std::size_t((x - ink.first) * 3 / ink.Width()));
    ink.tallest[third] = std::max(ink.tallest[third], columns[std::size_t(x - left)]);
  }
  return ink;
}

// A word as the pack's font draws it at 600 x 600: its last column of ink and its width,
// in pixels; words of one width at one place are told apart by the letters' strokes.
struct Word {
  std::string_view text;
  int last, width;
  std::function<bool(const Ink&)> shape = {};
};
// A full-height stroke in the middle third: the "L" of "ALT", not the slash of "G/S".
bool TallMiddle(const Ink& ink) { return ink.tallest[1] >= ink.tallest[0] - 1 && ink.tallest[1] >= 8; }
bool SlashMiddle(const Ink& ink) { return !TallMiddle(ink); }

struct Place {
  double x0, x1, y0, y1;
  bool (*lit)(const std::uint8_t*);
  std::vector<Word> words;
};
// Measured on frames of the real pack; ReadWord allows 4 pixels either way.
const Place kThrust{0.21, 0.375, 0.902, 0.928, IsGreen, {{"SPD", 194, 32}, {"IDLE", 193, 38}}};
const Place kRoll{0.385, 0.545, 0.902, 0.928, IsGreen, {{"HDG SEL", 319, 82}, {"LOC", 290, 34}, {"ROLLOUT", 313, 84}}};
const Place kRollArmed{0.385, 0.545, 0.872, 0.898, IsWhite, {{"LOC", 296, 31}, {"ROLLOUT", 312, 76}}};
const Place kPitch{0.55,  0.715,   0.902,
                   0.928, IsGreen, {{"ALT", 391, 32, TallMiddle}, {"G/S", 392, 29, SlashMiddle}, {"FLARE", 404, 57}}};
const Place kPitchArmed{0.55, 0.715, 0.872, 0.898, IsWhite, {{"FLARE", 401, 52}}};
const Place kStatus{0.3, 0.7, 0.745, 0.785, IsGreen, {{"A/P", 293, 35}, {"LAND 3", 320, 87}}};

// The word at a place: "" for none, "?" for ink that is no word listed there.
std::string ReadWord(const gfx::Image& f, const Place& p) {
  const Ink ink = InkIn(f, p.x0, p.x1, p.y0, p.y1, p.lit);
  if (ink.first < 0) return "";
  for (const Word& w : p.words)
    if (std::abs(ink.last - w.last) <= 4 && std::abs(ink.Width() - w.width) <= 4 && (!w.shape || w.shape(ink)))
      return std::string(w.text);
  std::ostringstream out;
  out << "?(" << ink.last << "," << ink.Width() << "," << ink.tallest[0] << "/" << ink.tallest[1] << "/"
      << ink.tallest[2] << ")";
  return out.str();
}

// What one frame shows: thrust, roll (armed), pitch (armed) and the status word.
struct Shown {
  std::string thrust, roll, rollArmed, pitch, pitchArmed, status;
  bool operator==(const Shown&) const = default;
};
Shown Read(const gfx::Image& f) {
  return {ReadWord(f, kThrust), ReadWord(f, kRoll),       ReadWord(f, kRollArmed),
          ReadWord(f, kPitch),  ReadWord(f, kPitchArmed), ReadWord(f, kStatus)};
}
std::string Describe(const Shown& s) {
  return "[" + s.thrust + " | " + s.roll + " / " + s.rollArmed + " | " + s.pitch + " / " + s.pitchArmed + "] " +
         s.status;
}

class AttiscopeApproachE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    if (!testkit::FileExists((std::filesystem::path(ATTISCOPE_PATH).parent_path() / "attiscope.dat").string()))
      GTEST_SKIP() << "the words are read in the real pack's font, which is not built";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartSim({"--scenario", ILS_SCENARIO}));
    ASSERT_TRUE(cast->StartHub());
    cast->StartOrvane();
    control = std::make_unique<testkit::SimControl>(9190);
    testkit::MakeDirectory(dir / "cpt");
    testkit::WriteFile(dir / "cpt/Attiscope.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n");
    setenv("QEL_HEADLESS", "1", 1);
    setenv("QEL_CONTROL", (dir / "cpt/control").c_str(), 1);
    captain = std::make_unique<Process>(ATTISCOPE_PATH, std::vector<std::string>{"-rx"}, dir / "cpt");
    ASSERT_TRUE(WaitUntil([&] { return testkit::ReadFile(Log()).find(kConnected) != std::string::npos; }, 20s))
        << testkit::ReadFile(Log());
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    captain.reset();
    control.reset();
    cast.reset();
  }
  std::string Log() const { return dir / "cpt/Attiscope.log"; }
  std::optional<gfx::Image> Dump() {
    const std::string path = dir / ("cpt/frame" + std::to_string(frames++) + ".png");
    {
      std::ofstream fifo(dir / "cpt/control");
      fifo << "dump " << path << '\n';
    }
    if (!WaitUntil([&] { return testkit::DumpWritten(testkit::ReadFile(Log()), path); }, kFrameTimeout))
      return std::nullopt;
    return gfx::ReadPng(path);
  }
  // Frames one after another until one shows `wanted` or `limit` has passed; what the last
  // showed. Once a frame has shown the localizer captured, none may show heading select.
  Shown Watch(const Shown& wanted, std::chrono::seconds limit) {
    Shown shown;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto frame = Dump();
      if (!frame) break;
      shown = Read(*frame);
      if (localizerCaptured) {
        EXPECT_NE(shown.roll, "HDG SEL") << "heading select after the localizer's capture, frame " << frames - 1;
      }
      localizerCaptured = localizerCaptured || shown.roll == "LOC";
      if (shown == wanted) break;
    }
    return shown;
  }
  double Height() { return control->Get<std::int32_t>(kRadioAltitude) / (65536 * 0.3048); }
  // Polls the radio altitude until `reached` holds; false after two minutes, several
  // times what the stretches below take.
  bool FlyUntil(const std::function<bool(double)>& reached) {
    return WaitUntil([&] { return reached(Height()); }, 120s);
  }
  void Ask(const std::string& line) { ASSERT_EQ(control->Ask(line), "ok") << line; }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<testkit::SimControl> control;
  std::unique_ptr<Process> captain;
  int frames = 0;
  bool localizerCaptured = false;
};

TEST_F(AttiscopeApproachE2E, EachApproachModeShowsInTurnDownToTheRollout) {
  // The approach armed with NAV1 still on the VOR: heading select with the localizer armed,
  // altitude hold, the autopilot engaged.
  const Shown armed{"SPD", "HDG SEL", "LOC", "ALT", "", "A/P"};
  EXPECT_EQ(Watch(armed, 90s), armed) << Describe(Watch(armed, 1s));

  // The ILS swapped in: the localizer and the glide slope are captured, heading select and
  // altitude hold let go. Above 1500 ft no autoland yet.
  Ask("seti 0x3123 1 2");
  const Shown captured{"SPD", "LOC", "", "G/S", "", "A/P"};
  const Shown first = Watch(captured, 60s);
  EXPECT_EQ(first, captured) << Describe(first);
  EXPECT_EQ(control->Get<std::int32_t>(kHeadingHold), 0);
  EXPECT_EQ(control->Get<std::int32_t>(kAltitudeHold), 0);

  // Down the glide path ten times faster; held still (the simulator paused) below 1000 ft:
  // autoland, with the rollout and the flare armed.
  Ask("timefactor 10");
  ASSERT_TRUE(FlyUntil([](double h) { return h < 1000; }));
  Ask("freeze on");
  const Shown land{"SPD", "LOC", "ROLLOUT", "G/S", "FLARE", "LAND 3"};
  const Shown low = Watch(land, 60s);
  EXPECT_EQ(low, land) << Describe(low) << " at " << Height() << " ft";
  Ask("freeze off");

  // Slowed to real time for the last few hundred feet; held again in the flare.
  ASSERT_TRUE(FlyUntil([](double h) { return h < 300; }));
  Ask("timefactor 1");
  ASSERT_TRUE(FlyUntil([](double h) { return h < 40; }));
  Ask("freeze on");
  const double flareHeight = Height();
  ASSERT_GT(flareHeight, 12) << "still in the air, above the rollout's height";
  const Shown flare{"SPD", "LOC", "ROLLOUT", "FLARE", "", "LAND 3"};
  const Shown inFlare = Watch(flare, 60s);
  // The autothrottle may have retarded already below 30 ft.
  EXPECT_EQ((Shown{"", inFlare.roll, inFlare.rollArmed, inFlare.pitch, inFlare.pitchArmed, inFlare.status}),
            (Shown{"", flare.roll, flare.rollArmed, flare.pitch, flare.pitchArmed, flare.status}))
      << Describe(inFlare) << " at " << flareHeight << " ft";
  EXPECT_TRUE(inFlare.thrust == "SPD" || inFlare.thrust == "IDLE") << inFlare.thrust;
  Ask("freeze off");

  // On the runway: the rollout along the localizer, thrust at idle, autoland still on.
  ASSERT_TRUE(FlyUntil([](double h) { return h <= 0; }));
  const Shown rollout{"IDLE", "ROLLOUT", "", "FLARE", "", "LAND 3"};
  const Shown down = Watch(rollout, 60s);
  EXPECT_EQ(down, rollout) << Describe(down);

  std::ofstream(dir / "cpt/control") << "press 27\n";  // Esc
  EXPECT_EQ(captain->Wait(10s), 0);
}

}  // namespace
