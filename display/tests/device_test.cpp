// Display contexts: hand-out order and limits, the process-wide rotation and custom
// size/offset as they reach sprites and lines, the frame calls with the stencil mask,
// and present accounting. Each case runs in a fresh process: contexts are handed out
// once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/log.h"
#include "display/context.h"
#include "display/geometry.h"
#include "testkit/testkit.h"

namespace display {
namespace {

constexpr gfx::Rgba8 kRed{255, 0, 0, 255};
constexpr gfx::Rgba8 kNone{0, 0, 0, 0};

struct Fixture {
  testkit::ScratchDir dir;
  Fixture() { common::OpenLog("Display.log"); }
  std::string Log() const { return testkit::ReadFile(dir / "Display.log"); }
};

int MakeContext(WindowRecord& w, int width, int height, int rot = 0) {
  InitWindowRecord(w, width, height);
  return rot ? InitDirect3DRotated(w, rot) : InitDirect3D(w);
}

// A 2x2 texture: red top-left, green top-right, blue bottom-left, white bottom-right.
gfx::Texture Quadrants() {
  const std::uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return gfx::MakeTexture(2, 2, px, false);
}

gfx::Rgba8 At(int context, int x, int row) { return gfx::PixelAt(GetDisplayContext(context).device.target, x, row); }

// Some pixel within one of (x, row) is red: an aliased line's exact column depends on
// the rounding rule, not on the turn.
bool RedNear(int context, int x, int row) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (At(context, x + dx, row + dy).r == 255) return true;
  return false;
}

// Draws texture 0 of the context as a w x h pixel quad centred on (cx, cy), y up.
void DrawQuad(int context, float cx, float cy, float w, float h) {
  LoadIdentity();
  Scale(w, h, 1);
  Translate(cx, cy, 1);
  DrawTextureSprite(context, 0);
}

TEST(DisplayContexts, HandedOutInOrderAndAFourthIsRefused) {
  testkit::RunIsolated([] {
    Fixture f;
    std::array<WindowRecord, 4> w;
    EXPECT_EQ(MakeContext(w[0], 64, 48), 0);
    EXPECT_EQ(MakeContext(w[1], 32, 32), 1);
    EXPECT_EQ(MakeContext(w[2], 16, 16), 2);
    EXPECT_EQ(MakeContext(w[3], 16, 16), -1);
    EXPECT_EQ(w[3].contextIndex, -1);
    EXPECT_EQ(w[1].contextIndex, 1);
    // Each context has a device of its own drawing size.
    EXPECT_EQ(GetDisplayContext(0).device.target.width, 64);
    EXPECT_EQ(GetDisplayContext(1).device.target.height, 32);
    EXPECT_TRUE(ValidContext(2));
    EXPECT_FALSE(ValidContext(3));
    EXPECT_NE(f.Log().find("InitDirect3D() - No display context left (3 in use)"), std::string::npos);
    EXPECT_NE(f.Log().find("InitDirect3D() - Size  W: 64  H: 48"), std::string::npos);
  });
}

TEST(DisplayContexts, ImpossibleSizeFailsWithTheVideoCardMessage) {
  testkit::RunIsolated([] {
    Fixture f;
    WindowRecord w;
    EXPECT_EQ(MakeContext(w, 0, 100), -1);
    EXPECT_EQ(w.contextIndex, -1);
    EXPECT_NE(f.Log().find("Problem initializing video card"), std::string::npos);
  });
}

// Rotation codes: the picture's top-left quadrant texel lands where the turn puts it.
struct RotationCase {
  int rot;
  int x, row;  // where only the red (top-left) texel shows on a 40x40 target
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, SpritesAndLinesTurnTogether) {
  const RotationCase c = GetParam();
  testkit::RunIsolated([c] {
    Fixture f;
    WindowRecord w;
    ASSERT_EQ(MakeContext(w, 40, 40, c.rot), 0);
    GetDisplayContext(0).textures[0].texture = Quadrants();
    ClearTarget(0);
    DrawQuad(0, 20, 20, 40, 40);
    EXPECT_EQ(At(0, c.x, c.row), kRed) << "rot " << c.rot;
    // A line from the centre towards the top edge (device y up) turns the same way: up
    // becomes left (ccw), right (cw) or down (inverted).
    ClearTarget(0);
    ResetVertexLists(0);
    AddLine(0, 0.025f, 0.05f, 0.025f, 0.95f, 1, 0, 0);
    DrawVerticies(0);
    DrawVerticies(0);  // a second draw of the same list lands on the same pixels
    EXPECT_FLOAT_EQ(GetDisplayContext(0).lineVertices[1].y, 0.95f);  // the list is left as given
    const int lx = c.rot == 1 ? 8 : c.rot == 2 ? 32 : 20;
    const int lrow = c.rot == 3 ? 32 : (c.rot == 1 || c.rot == 2) ? 20 : 8;
    EXPECT_TRUE(RedNear(0, lx, lrow)) << "line, rot " << c.rot;
  });
}

INSTANTIATE_TEST_SUITE_P(Codes, Rotation,
                         ::testing::Values(RotationCase{0, 5, 5},    // upright
                                           RotationCase{1, 5, 34},   // ccw: top-left to bottom-left
                                           RotationCase{2, 34, 5},   // cw: top-left to top-right
                                           RotationCase{3, 34, 34},  // inverted
                                           RotationCase{7, 5, 5}));  // unknown code: upright

TEST(DisplaySettings, RotationOfTheFirstWindowAppliesToTheSecond) {
  testkit::RunIsolated([] {
    Fixture f;
    WindowRecord a, b;
    ASSERT_EQ(MakeContext(a, 40, 40, 3), 0);
    ASSERT_EQ(MakeContext(b, 40, 40), 1);
    GetDisplayContext(1).textures[0].texture = Quadrants();
    ClearTarget(1);
    DrawQuad(1, 20, 20, 40, 40);
    EXPECT_EQ(At(1, 34, 34), kRed);
  });
}

// Custom size scales about the device centre below 0.99 only; the offset shifts (in
// device units) below 0.5 only.
struct CustomCase {
  float size, offset;
  int x, row;            // a pixel that must be red (the quad's red quadrant)
  int emptyX, emptyRow;  // a pixel that must stay clear
};

class Custom : public ::testing::TestWithParam<CustomCase> {};

TEST_P(Custom, ScaleAndShiftOnlyBelowTheirThresholds) {
  const CustomCase c = GetParam();
  testkit::RunIsolated([c] {
    Fixture f;
    Settings().customSize = c.size;
    Settings().customOffset = c.offset;
    WindowRecord w;
    ASSERT_EQ(MakeContext(w, 40, 40), 0);
    GetDisplayContext(0).textures[0].texture = Quadrants();
    ClearTarget(0);
    DrawQuad(0, 20, 20, 40, 40);
    EXPECT_EQ(At(0, c.x, c.row), kRed);
    if (c.emptyX >= 0) {
      EXPECT_EQ(At(0, c.emptyX, c.emptyRow), kNone);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Thresholds, Custom,
                         ::testing::Values(CustomCase{0.5f, 0.6f, 12, 12, 2, 2},   // half size, centred
                                           CustomCase{0.99f, 0.5f, 1, 1, -1, -1},  // neither applies
                                           CustomCase{1.0f, 0.25f, 6, 5, 2, 5}));  // shifted right by 5 px

TEST(Frame, StencilMaskClipsALaterDrawUnlessTheDepthViewIsUnbound) {
  testkit::RunIsolated([] {
    Fixture f;
    WindowRecord w;
    ASSERT_EQ(MakeContext(w, 40, 40), 0);
    const std::uint8_t white[] = {255, 255, 255, 255};
    GetDisplayContext(0).textures[0].texture = gfx::MakeTexture(1, 1, white, false);
    for (bool unbind : {false, true}) {
      ClearTarget(0);
      ClearDepthStencil(0);
      SaveBlendState(0);
      SelectBlendState(0, 1);
      SelectDepthStencilState(0, 1, 1);  // the mask: the left half
      DrawQuad(0, 10, 20, 20, 40);
      ClearTarget(0);
      if (unbind) BindTargetNoDepth(0);
      SelectDepthStencilState(0, 2, 1);
      DrawQuad(0, 20, 20, 40, 40);
      SelectDepthStencilState(0, 0, 0);
      BindTargetWithDepth(0);
      RestoreBlendState(0);
      EXPECT_EQ(At(0, 5, 20).r, 255);
      EXPECT_EQ(At(0, 35, 20).r, unbind ? 255 : 0) << (unbind ? "without depth view" : "with depth view");
    }
    EXPECT_EQ(GetDisplayContext(0).device.blendState, 0);  // restored to what was saved
  });
}

TEST(Frame, UnknownDepthStencilStateEndsWith555) {
  testkit::RunIsolated([] {
    Fixture f;
    WindowRecord w;
    ASSERT_EQ(MakeContext(w, 8, 8), 0);
    const pid_t pid = testkit::ForkChild([](const auto&) { SelectDepthStencilState(0, 3, 0); });
    EXPECT_EQ(testkit::WaitChild(pid), 555 & 0xFF);
    EXPECT_NE(f.Log().find("SelectDepthStencilState() - Invalid state: 3"), std::string::npos);
    EXPECT_NE(f.Log().find("ExitCode: 555\n"), std::string::npos);
  });
}

TEST(Frame, SpriteBatchFlagBeginsAndEndsOnce) {
  testkit::RunIsolated([] {
    EXPECT_FALSE(SpritesBegun());
    EndSprites(0);
    EXPECT_FALSE(SpritesBegun());
    BeginSprites(0);
    BeginSprites(1);
    EXPECT_TRUE(SpritesBegun());
    EndSprites(1);
    EXPECT_FALSE(SpritesBegun());
  });
}

TEST(Present, OccludedForeverIsSilentAndErrorsCountUpToTheEleventh) {
  testkit::RunIsolated([] {
    Fixture f;
    WindowRecord w;
    ASSERT_EQ(MakeContext(w, 8, 8), 0);
    const std::size_t quietLog = f.Log().size();
    GetDisplayContext(0).presentOverride = [] { return kPresentOccluded; };
    for (int i = 0; i < 500; ++i) PresentFrame(0);
    EXPECT_EQ(f.Log().size(), quietLog);
    EXPECT_EQ(PresentErrorCount(), 0);

    // Ten failures spread over good frames are survived; the count is never reset.
    int frame = 0;
    GetDisplayContext(0).presentOverride = [&frame] { return ++frame % 3 == 0 ? 0x887A0007u : kPresentOk; };
    for (int i = 0; i < 30; ++i) PresentFrame(0);
    EXPECT_EQ(PresentErrorCount(), 10);
    GetDisplayContext(0).presentOverride = [] { return kDeviceRemoved; };
    const pid_t pid = testkit::ForkChild([](const auto&) { PresentFrame(0); });
    EXPECT_EQ(testkit::WaitChild(pid), 100);
    const std::string log = f.Log();
    EXPECT_NE(log.find("SwapChain Error: 887a0007"), std::string::npos);
    EXPECT_NE(log.find("Device Removed Reason: 887a0005"), std::string::npos);
    EXPECT_NE(log.find("Swap chain error threshold exceeded"), std::string::npos);
    EXPECT_NE(log.find("ExitCode: 100\n"), std::string::npos);
  });
}

}  // namespace
}  // namespace display
