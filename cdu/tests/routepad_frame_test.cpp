// routepad's frame: the face, the EXEC lamp lit or dark, the screen only with power, and
// the status word; and the page text the control channel writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cdu/plan.h"
#include "cdu/program.h"
#include "cdu/tests/routepad_testing.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/text.h"
#include "display/textures.h"

namespace cdu {
namespace {

namespace gfx = platform::gfx;
constexpr int kWidth = 275, kHeight = 400;

bool Is(gfx::Rgba8 p, gfx::Rgba8 c) { return p.r == c.r && p.g == c.g && p.b == c.b; }

struct Frame {
  testkit::ScratchDir dir;
  Routepad r;
  Frame() {
    EXPECT_TRUE(common::OpenLog("VirORE.log"));
    EXPECT_EQ(common::InitDB(), 293);
    EXPECT_TRUE(common::CreateLibraryLocks());
    display::InitWindowRecord(r.w, kWidth, kHeight);
    r.reload = true;  // no splash
    EXPECT_EQ(display::InitDirect3D(r.w), 0);
    EXPECT_TRUE(testing::WriteStandInPack(dir / "CDUData.dat"));
    EXPECT_TRUE(display::ReadResFile(0, r.w, dir / "CDUData.dat", display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(r.textures), 0);
    display::InitFonts();
    RegisterCduLock();
    r.keys = InitKeyLayout(kWidth, kHeight);
    r.pages.PageId = kPageInitRef;
  }
  const gfx::Target& Draw() {
    RenderFrame(r);
    return display::GetDisplayContext(0).device.target;
  }
};

// Any pixel of colour c in the rows [top, bottom) from the top, across the whole width.
bool AnyIn(const gfx::Target& t, int top, int bottom, gfx::Rgba8 c) {
  for (int row = top; row < bottom; ++row)
    for (int x = 0; x < kWidth; ++x)
      if (Is(gfx::PixelAt(t, x, row), c)) return true;
  return false;
}

struct FrameCase {
  const char* name;
  bool battery, avionics, execPending;
  gfx::Rgba8 lamp;  // at the lamp's centre
  bool screen;      // the page's text drawn
};

class RoutepadFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RoutepadFrame, FaceLampScreenAndStatusWord) {
  const FrameCase c = GetParam();
  testkit::RunIsolated([&c] {
    Frame f;
    // As with the hub linked, so the values stand in the live table.
    common::ConnectedFlag = true;
    common::SetCRi(common::VarBatteryMaster, c.battery ? 1 : 0);
    common::SetCRi(common::VarAvionicsMaster, c.avionics ? 1 : 0);
    TheUnit().ExecPending = c.execPending;
    const gfx::Target& t = f.Draw();
    // The lamp is centred at 0.827 W, 0.46 H up from the bottom edge.
    EXPECT_TRUE(Is(gfx::PixelAt(t, int(0.827f * kWidth), int((1 - 0.46f) * kHeight)), c.lamp));
    EXPECT_TRUE(Is(gfx::PixelAt(t, 5, 5), testing::kFace));
    // The title line of INIT/REF INDEX near the top.
    EXPECT_EQ(AnyIn(t, 20, 45, {255, 255, 255, 255}), c.screen);
    // Without the simulator interface the status word "NO INT" stands on the scratchpad's
    // line, screen or not.
    EXPECT_TRUE(AnyIn(t, 175, 200, {255, 230, 0, 255}));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Power, RoutepadFrame,
    ::testing::Values(FrameCase{"PoweredLampDark", true, true, false, testing::kLampDark, true},
                      FrameCase{"PoweredLampLit", true, true, true, testing::kLampLit, true},
                      FrameCase{"NoBatteryNoLampNoScreen", false, true, true, testing::kFace, false},
                      FrameCase{"NoAvionicsNoLampNoScreen", true, false, true, testing::kFace, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutepadPageText, ThePageAndTheScratchpadLineWrittenWhole) {
  testkit::RunIsolated([] {
    Frame f;
    ASSERT_FALSE(OnClick(f.r, 100, 10)) << "above the keys: nothing";
    // F2 opens RTE; typed letters show on the scratchpad line.
    const KeyCell& rte = f.r.keys.function[1];
    OnClick(f.r, rte.left + rte.width / 2, rte.top + rte.height / 2);
    TheUnit().Scratchpad = "KCOS";
    const std::string path = f.dir / "page.txt";
    ASSERT_TRUE(WritePageText(f.r, path));
    const std::string text = testkit::ReadFile(path);
    EXPECT_NE(text.find("RTE"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSP|KCOS\n"), std::string::npos) << text;
    EXPECT_FALSE(testkit::FileExists(path + ".tmp"));
    EXPECT_NE(testkit::ReadFile("VirORE.log").find("Page text written to " + path), std::string::npos);
    // A folder that is not there: nothing written, said in the log.
    EXPECT_FALSE(WritePageText(f.r, f.dir / "missing/page.txt"));
  });
}

struct NamedKeyCase {
  const char* name;
  KeyBlock block;
  int key;     // line and function keys
  char label;  // pad keys
};

// Each name's click lands on its key at two window sizes; unknown names give none.
TEST(RoutepadKeyNames, EachNameClicksItsKey) {
  const NamedKeyCase cases[] = {
      {"L1", KeyBlock::Line, 1, 0},        {"L12", KeyBlock::Line, 12, 0},      {"F3", KeyBlock::Function, 3, 0},
      {"EXEC", KeyBlock::Function, 15, 0}, {"PREV", KeyBlock::Function, 13, 0}, {"LEGS", KeyBlock::Function, 7, 0},
      {"A", KeyBlock::Alpha, 0, 'A'},      {"Z", KeyBlock::Alpha, 0, 'Z'},      {"/", KeyBlock::Alpha, 0, '/'},
      {"SP", KeyBlock::Alpha, 0, ' '},     {"DEL", KeyBlock::Alpha, 0, 'b'},    {"CLR", KeyBlock::Alpha, 0, 'd'},
      {"7", KeyBlock::Numeric, 0, '7'},    {".", KeyBlock::Numeric, 0, '.'},
  };
  for (const int height : {400, 1150}) {
    const KeyLayout layout = BuildKeyLayout(WidthFromHeight(height), height);
    for (const NamedKeyCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(height));
      const auto line = ControlLineForKey(layout, c.name);
      ASSERT_TRUE(line);
      int x = -1, y = -1;
      ASSERT_EQ(std::sscanf(line->c_str(), "click %d %d", &x, &y), 2) << *line;
      const KeyHit hit = FindKey(layout, x, y);
      EXPECT_EQ(hit.block, c.block);
      if (c.label) {
        EXPECT_EQ(hit.label, c.label);
      } else {
        EXPECT_EQ(hit.key, c.key);
      }
    }
    for (const char* name : {"L0", "L13", "F16", "b", "d", "a", "EXECUTE", "", "L1x"})
      EXPECT_FALSE(ControlLineForKey(layout, name)) << name;
  }
}

}  // namespace
}  // namespace cdu
