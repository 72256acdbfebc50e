// The main window's frame around the pages: the stencil mask at the first frame, the
// splash and move hint at a first start, the set-up screen, and which bezel is drawn.
#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/program.h"
#include "navigation/tests/test_pack.h"
#include "testkit/testkit.h"

namespace navigation {
namespace {

namespace gfx = platform::gfx;
constexpr int kSize = 600;

struct Frame {
  testkit::ScratchDir dir;
  NavDisplay d;
  long now = 1000;
  explicit Frame(bool reload, bool bezel = true) {
    common::OpenLog("Mapscope.log");
    display::SetupClock() = [this] { return now; };
    display::InitWindowRecord(d.main.rec, kSize, kSize);
    d.main.rec.bezel = bezel ? 1 : 0;
    d.reload = reload;
    EXPECT_EQ(display::InitDirect3D(d.main.rec), 0);
    EXPECT_TRUE(testpack::WritePack(dir / "mapscope.dat"));
    EXPECT_TRUE(display::ReadResFile(0, d.main.rec, dir / "mapscope.dat", display::kMaxTextures));
    EXPECT_EQ(InitTextureIndexes(d.textures), 0);
    display::InitFonts();
    display::SelectFontSizeByHeight(kSize);
  }
  const gfx::Target& Draw() {
    DrawMainFrame(d);
    return display::GetDisplayContext(0).device.target;
  }
};

bool Is(gfx::Rgba8 p, gfx::Rgba8 c) { return p.r == c.r && p.g == c.g && p.b == c.b; }

TEST(NdFrame, TheStencilMaskIsDrawnAtTheFirstFrameShiftedLeft) {
  testkit::RunIsolated([] {
    Frame f(true);
    f.Draw();
    EXPECT_TRUE(f.d.main.firstFrameDone);
    // The mask covers the middle half, 0.014 of the width left of the texture's place:
    // x from 141.6 to 441.6, rows 150 to 450.
    const gfx::DepthStencil& ds = display::GetDisplayContext(0).device.depthStencil;
    const auto at = [&](int x, int row) { return int(ds.stencil[std::size_t(row * ds.width + x)]); };
    EXPECT_EQ(at(146, 300), 1);
    EXPECT_EQ(at(137, 300), 0);
    EXPECT_EQ(at(437, 300), 1);
    EXPECT_EQ(at(446, 300), 0);
    EXPECT_EQ(at(300, 155), 1);
    EXPECT_EQ(at(300, 145), 0);
    EXPECT_EQ(at(300, 445), 1);
    EXPECT_EQ(at(300, 455), 0);
    // Not again until set-up is left.
    display::ClearDepthStencil(0);
    f.Draw();
    EXPECT_EQ(at(300, 300), 0);
  });
}

gfx::Rgba8 Edge(const gfx::Target& t) { return gfx::PixelAt(t, 2, kSize / 2); }

TEST(NdFrame, TheBezelOrTheBlackBezel) {
  for (const bool bezel : {true, false})
    testkit::RunIsolated([bezel] {
      Frame f(true, bezel);
      EXPECT_TRUE(Is(Edge(f.Draw()), bezel ? testpack::kBezel : testpack::kBlackBezel));
    });
}

// A first start shows the version, then the move hint, three seconds each, and nothing else
// meanwhile; a restarted one goes straight to its page.
TEST(NdFrame, NothingButTheSplashAndTheHintAtAFirstStart) {
  testkit::RunIsolated([] {
    Frame f(false);
    EXPECT_TRUE(Is(Edge(f.Draw()), {0, 0, 0, 255}));
    f.now += 3;
    EXPECT_TRUE(Is(Edge(f.Draw()), {0, 0, 0, 255}));
    f.now += 3;
    EXPECT_TRUE(Is(Edge(f.Draw()), testpack::kBezel));
  });
}

TEST(NdFrame, SetUpModeDrawsItsScreenInsideTheBezel) {
  testkit::RunIsolated([] {
    Frame f(true);
    f.d.main.rec.normalMode = 2;
    const gfx::Target& t = f.Draw();
    EXPECT_TRUE(Is(Edge(t), testpack::kBezel));
    // The stand-in font draws each glyph as a block of its colour: the set-up screen's
    // green lines are there.
    int green = 0;
    for (int row = 0; row < kSize; ++row)
      for (int x = 60; x < kSize - 60; ++x) green += gfx::PixelAt(t, x, row).g > 150;
    EXPECT_GT(green, 500);
  });
}

}  // namespace
}  // namespace navigation
