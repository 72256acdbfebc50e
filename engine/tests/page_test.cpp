// What the engine display draws around its pages: which page for which power, engine type
// and count, the model name taken from the profile, the status text, the profile id and its
// six seconds, the bezel, the set-up screen and the diagnostic overlay. Frames are drawn
// with the stand-in pack, whose fonts come out as blocks of their colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/eicas.h"
#include "engine/program.h"
#include "engine/tests/test_pack.h"
#include "engine/texture_set.h"
#include "testkit/pack.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace engine {
namespace {

namespace gfx = platform::gfx;
using testkit::Put;

TEST(EicasPageChoice, ByPowerEngineTypeAndCount) {
  // The model is no input: every model gets the page its engines call for.
  struct Case {
    int battery, avionics, type, count;
    Page page;
    int engines;
  };
  const Case cases[] = {
      {0, 1, 1, 2, Page::None, 0},
      {1, 0, 1, 2, Page::None, 0},
      {0, 0, 0, 1, Page::None, 0},
      {1, 1, 1, 0, Page::Jet, 1},
      {1, 1, 0, 0, Page::Jet, 1},  // no engines: a jet page even for pistons
      {1, 1, 0, 1, Page::Piston, 1},
      {1, 1, 0, 4, Page::Piston, 4},
      {1, 1, 1, 2, Page::Jet, 2},
      {1, 1, 3, 3, Page::Jet, 3},
      {1, 1, 5, 4, Page::Jet, 4},
      {1, 1, 1, 1, Page::Jet, 1},
      {1, 1, 2, 4, Page::Jet, 2},
      {1, 1, 4, 1, Page::Jet, 2},
      {1, 1, 9, 3, Page::Jet, 2},
      {1, 1, -1, 4, Page::Jet, 2},
      {5, -1, 1, 2, Page::Jet, 2},  // any value but 0 is on
      // A count from the simulator beyond the page's four engines is held at four, a
      // negative one at none.
      {1, 1, 1, 7, Page::Jet, 4},
      {1, 1, 0, 7, Page::Piston, 4},
      {1, 1, 3, 1000, Page::Jet, 4},
      {1, 1, 0, -2, Page::Jet, 1},
      {1, 1, 1, -2, Page::Jet, 1},
  };
  for (const Case& c : cases) {
    const PageChoice got = ChoosePage(c.battery, c.avionics, c.type, c.count);
    EXPECT_EQ(got.page, c.page) << c.battery << " " << c.avionics << " " << c.type << " " << c.count;
    EXPECT_EQ(got.engines, c.engines) << c.battery << " " << c.avionics << " " << c.type << " " << c.count;
  }
}

TEST(EicasPageChoice, ModelNameStopsAtItsZeroOrItsTenBytes) {
  struct Case {
    const char* bytes;  // the ten bytes, then the bytes after them in the record
    std::size_t length;
    std::string model;
  };
  const Case cases[] = {
      {"B738\0\0\0\0\0\0", 10, "B738"},
      {"CRJ700\0XYZ", 10, "CRJ700"},           // what follows the zero is not the name
      {"ABCDEFGHIJKLMNOP", 16, "ABCDEFGHIJ"},  // no zero: the ten bytes, nothing after them
      {"\0B738", 5, ""},
  };
  for (const Case& c : cases) {
    common::AircraftProfile p{};
    std::memset(p.Unused2, 'Q', sizeof p.Unused2);
    std::memcpy(p.ModelName, c.bytes, std::min(c.length, sizeof p.ModelName));
    if (c.length > sizeof p.ModelName) std::memcpy(p.Unused2, c.bytes + 10, c.length - 10);
    EXPECT_EQ(ModelName(p), c.model);
  }
}

TEST(EicasStatus, TheFirstMissingLinkNamesIt) {
  struct Case {
    bool link;
    int interface, sim;
    const char* text;
  };
  const Case cases[] = {{false, 1, 1, "NO COM"}, {false, 0, 0, "NO COM"}, {true, 0, 1, "NO INT"},
                        {true, 0, 0, "NO INT"},  {true, 1, 0, "NO SIM"},  {true, 1, 1, nullptr},
                        {true, -1, 2, nullptr}};
  for (const Case& c : cases) {
    const char* got = StatusText(c.link, c.interface, c.sim);
    if (c.text)
      EXPECT_STREQ(got, c.text);
    else
      EXPECT_EQ(got, nullptr);
  }
}

TEST(EicasStatus, TheProfileIdShowsForSixSecondsAfterEachChange) {
  EicasState s;
  struct Step {
    double now;
    int id;
    bool always, shown;
  };
  const Step steps[] = {
      {100, -1, false, true},  // the first frame sees a new id: none yet
      {105.9, -1, false, true},  {106.1, -1, false, false},  {150, -1, false, false},
      {200, 104, false, true},                                                          // the hub's profile arrives
      {205.5, 104, false, true}, {206.5, 104, false, false}, {206.5, 104, true, true},  // "debug profileid"
      {300, 104, true, true},    {301, 107, false, true},    {307.5, 107, false, false},
  };
  for (const Step& step : steps) {
    s.now = step.now;
    s.profile.ProfileId = step.id;
    s.alwaysShowProfileId = step.always;
    EXPECT_EQ(ProfileIdShown(s), step.shown) << step.now;
  }
}

// ---------------------------------------------------------------------------------------
// Frames, 600 x 600, with the stand-in pack.

constexpr int kSize = 600;
const gfx::Rgba8 kYellow = testkit::pack::kFontColours[4].second;
const gfx::Rgba8 kMagenta = testkit::pack::kFontColours[2].second;
const gfx::Rgba8 kGreen = testkit::pack::kFontColours[1].second;

bool Is(gfx::Rgba8 p, gfx::Rgba8 c) { return p.r == c.r && p.g == c.g && p.b == c.b; }

// Where a colour is inside a box of the window (fractions, y up): its pixel count and extent.
struct Blob {
  int count = 0, left = kSize, right = -1, top = kSize, bottom = -1;
  bool operator==(const Blob&) const = default;
};
Blob Find(const gfx::Target& t, gfx::Rgba8 colour, float x0, float x1, float y0, float y1) {
  Blob b;
  for (int row = int(kSize * (1 - y1)); row < int(kSize * (1 - y0)); ++row)
    for (int x = int(kSize * x0); x < int(kSize * x1); ++x)
      if (Is(gfx::PixelAt(t, x, row), colour)) {
        ++b.count;
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, row), b.bottom = std::max(b.bottom, row);
      }
  return b;
}

// The status row right of the profile id.
Blob StatusBlob(const gfx::Target& t) { return Find(t, kYellow, 0.6f, 1.0f, 0.88f, 0.97f); }
Blob ProfileIdBlob(const gfx::Target& t) { return Find(t, kYellow, 0.35f, 0.58f, 0.88f, 0.97f); }

struct Scene {
  testkit::ScratchDir dir;
  GaugeDisplay d;
  long clock = 1000;

  explicit Scene(bool reload = true) {
    common::OpenLog(kLogFile);
    common::InitDB();
    display::SetupClock() = [this] { return clock; };
    display::InitWindowRecord(d.rec, kSize, kSize);
    d.reload = reload;
    EXPECT_EQ(display::InitDirect3D(d.rec), 0);
    EXPECT_TRUE(testpack::WritePack(dir / kPack));
    EXPECT_TRUE(display::ReadResFile(0, d.rec, dir / kPack, display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(d.state.textures), 0);
    display::InitFonts();
    for (int var :
         {common::VarBatteryMaster, common::VarAvionicsMaster, common::VarInterfaceConnected, common::VarSimConnected})
      Put(var, 1);
    Put(common::VarEngineCount, 2);
    Put(common::VarEngineType, 1);
    common::ConnectedFlag = true;
    InitFrameState(d);
  }
  const gfx::Target& Frame(double now = 0) {
    DrawFrame(d, now);
    return display::GetDisplayContext(0).device.target;
  }
  // What DrawString alone draws on a cleared target.
  const gfx::Target& Text(const char* text, float scale, float x, float y, int code) {
    display::ClearTarget(0);
    display::SelectBlendState(0, 1);
    display::BindTargetNoDepth(0);
    display::DrawString(d.rec, text, scale, x, y, code);
    return display::GetDisplayContext(0).device.target;
  }
};

gfx::Rgba8 Edge(const gfx::Target& t) { return gfx::PixelAt(t, 2, kSize / 2); }

TEST(EicasFrame, EachStatusTextInYellowRightAlignedAtItsPlace) {
  testkit::RunIsolated([] {
    Scene s;
    struct Case {
      bool link;
      int interface, sim;
      const char* text;
    };
    const Case cases[] = {
        {false, 1, 1, "NO COM"}, {true, 0, 1, "NO INT"}, {true, 1, 0, "NO SIM"}, {true, 1, 1, nullptr}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text ? c.text : "none");
      common::ConnectedFlag = c.link;
      Put(common::VarInterfaceConnected, c.interface);
      Put(common::VarSimConnected, c.sim);
      const Blob shown = StatusBlob(s.Frame(100));
      if (!c.text) {
        EXPECT_EQ(shown.count, 0);
        continue;
      }
      const Blob expected =
          StatusBlob(s.Text(c.text, 0.027f, 0.9f * kSize + 0.015f * kSize, 0.92f * kSize, -display::kYellow));
      EXPECT_GT(expected.count, 200);
      EXPECT_EQ(shown, expected);
    }
  });
}

TEST(EicasFrame, BatteryOnAvionicsOffDrawsTheBezelAlone) {
  testkit::RunIsolated([] {
    Scene s;
    common::ConnectedFlag = false;  // would show "NO COM"
    Put(common::VarAvionicsMaster, 0);
    const gfx::Target& t = s.Frame(100);
    EXPECT_TRUE(Is(Edge(t), testpack::kBezel));
    for (int row = 20; row < kSize - 20; ++row)
      for (int x = 20; x < kSize - 20; ++x) ASSERT_EQ(gfx::PixelAt(t, x, row).a, 0) << x << " " << row;
    // Without the bezel: nothing at all.
    s.d.rec.bezel = 0;
    EXPECT_TRUE(Is(Edge(s.Frame(100)), {0, 0, 0, 0}));
  });
}

TEST(EicasFrame, TheProfileIdInYellowForSixSecondsOrAlwaysWithDebug) {
  testkit::RunIsolated([] {
    Scene s;
    const Blob expected = ProfileIdBlob(s.Text("-1", 0.021f, 0.55f * kSize, 0.92f * kSize, -display::kYellow));
    EXPECT_GT(expected.count, 50);
    EXPECT_EQ(ProfileIdBlob(s.Frame(100)), expected);  // none (-1) until the first copy
    EXPECT_EQ(ProfileIdBlob(s.Frame(105.5)), expected);
    EXPECT_EQ(ProfileIdBlob(s.Frame(106.5)).count, 0);
    s.d.state.alwaysShowProfileId = true;
    EXPECT_EQ(ProfileIdBlob(s.Frame(200)), expected);
    // Not with the avionics off.
    Put(common::VarAvionicsMaster, 0);
    EXPECT_EQ(ProfileIdBlob(s.Frame(200)).count, 0);
  });
}

TEST(EicasFrame, SplashAndHintFirstThenSetUpScreenWithoutStatusText) {
  testkit::RunIsolated([] {
    Scene s(false);
    common::ConnectedFlag = false;
    // The version, then the hint, three seconds each, with nothing else, not even the bezel.
    EXPECT_TRUE(Is(Edge(s.Frame(100)), {0, 0, 0, 0}));
    EXPECT_EQ(StatusBlob(display::GetDisplayContext(0).device.target).count, 0);
    s.clock += 3;
    EXPECT_TRUE(Is(Edge(s.Frame(100)), {0, 0, 0, 0}));
    s.clock += 3;
    const gfx::Target& page = s.Frame(100);
    EXPECT_TRUE(Is(Edge(page), testpack::kBezel));
    EXPECT_GT(StatusBlob(page).count, 200);

    // Set-up mode: its green screen inside the bezel, and no status text.
    s.d.rec.normalMode = 2;
    const gfx::Target& setup = s.Frame(100);
    EXPECT_TRUE(Is(Edge(setup), testpack::kBezel));
    EXPECT_GT(Find(setup, kGreen, 0.1f, 0.9f, 0.1f, 0.9f).count, 500);
    EXPECT_EQ(StatusBlob(setup).count, 0);
    // Only with the power on.
    Put(common::VarBatteryMaster, 0);
    EXPECT_EQ(Find(s.Frame(100), kGreen, 0.1f, 0.9f, 0.1f, 0.9f).count, 0);
  });
}

TEST(EicasFrame, EachNewEngineCountIsLoggedWithTheOldOne) {
  testkit::RunIsolated([] {
    Scene s;
    s.Frame();
    s.Frame();
    Put(common::VarEngineCount, 4);
    s.Frame();
    Put(common::VarAvionicsMaster, 0);  // no page: the count is not looked at
    Put(common::VarEngineCount, 1);
    s.Frame();
    Put(common::VarAvionicsMaster, 1);
    Put(common::VarEngineCount, 7);
    s.Frame();
    s.Frame();
    const std::string log = testkit::ReadFile(s.dir / kLogFile);
    EXPECT_NE(log.find("ONOE: -1 NOE: 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ONOE: 2 NOE: 4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ONOE: 4 NOE: 7\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOE: 1\n"), std::string::npos) << log;
    std::size_t lines = 0;
    for (auto at = log.find("ONOE:"); at != std::string::npos; at = log.find("ONOE:", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << log;
  });
}

TEST(EicasFrame, TheOverlayShowsFrameOrNetworkFiguresInMagenta) {
  testkit::RunIsolated([] {
    Scene s;
    s.Frame();
    EicasState& state = s.d.state;
    const auto overlay = [&] {
      display::ClearTarget(0);
      display::SelectBlendState(0, 1);
      DrawDebugOverlay(state);
      return Find(display::GetDisplayContext(0).device.target, kMagenta, 0.4f, 0.75f, 0.76f, 0.9f);
    };
    state.overlayShown = true;
    EXPECT_EQ(overlay().count, 0);
    EXPECT_FALSE(state.overlayShown);

    // "FPS 20" over "PAUSE 15", right-aligned at 0.7 w.
    Put(common::VarShowFrameStats, 1);
    Put(common::VarShowNetStats, 1);
    state.framesPerSecond = 20;
    state.sleepMs = 15;
    const Blob frames = overlay();
    EXPECT_TRUE(state.overlayShown);
    const Blob fps = Find(s.Text("FPS 20", 0.022f, 0.7f * kSize, 0.84f * kSize, display::kMagenta), kMagenta, 0.4f,
                          0.75f, 0.76f, 0.9f);
    EXPECT_EQ(frames.right, fps.right);
    EXPECT_EQ(frames.top, fps.top);
    EXPECT_GT(frames.bottom, fps.bottom + 0.025 * kSize);  // the second line 0.03 h lower

    // The network's figures when only they are asked for: "TOT 0" and "MISSED 3".
    Put(common::VarShowFrameStats, 0);
    Put(common::VarMissedMessages, 3);
    const Blob network = overlay();
    EXPECT_TRUE(state.overlayShown);
    const Blob missed = Find(s.Text("MISSED 3", 0.022f, 0.7f * kSize, 0.81f * kSize, display::kMagenta), kMagenta, 0.4f,
                             0.75f, 0.76f, 0.9f);
    EXPECT_EQ(network.left, missed.left);
    EXPECT_EQ(network.bottom, missed.bottom);
  });
}

}  // namespace
}  // namespace engine
