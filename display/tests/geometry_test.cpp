// Geometry: the current matrix, the matrix-handle pools, line lists and sprite instances.
// The matrix state is process-wide, so cases that depend on a fresh pool run isolated.
#include "display/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "common/log.h"
#include "display/context.h"
#include "testkit/testkit.h"

namespace display {
namespace {

// Each case gets a fresh scratch directory and log. The first window record has to come up as
// device slot 0, because every later call passes context 0. Log() reads the whole file back, so a
// find() also matches lines written by earlier steps.
struct Fixture {
  testkit::ScratchDir dir;
  WindowRecord w;
  Fixture(int width = 40, int height = 40) {
    common::OpenLog("Geometry.log");
    InitWindowRecord(w, width, height);
    EXPECT_EQ(InitDirect3D(w), 0);
  }
  std::string Log() const { return testkit::ReadFile(dir / "Geometry.log"); }
};

// Where the point (px, py, 0) lands under the current matrix.
std::array<float, 2> Apply(float px, float py) {
  // Uses row-vector order: x' = px*m[0] + py*m[4] + m[12]. Elements 12 and 13 hold the
  // translation, and z is taken as 0, so elements 8 and 9 never take part.
  const gfx::Matrix& m = CurrentMatrix();
  return {px * m[0] + py * m[4] + m[12], px * m[1] + py * m[5] + m[13]};
}

// One chain of matrix calls, a point, and where the point must land after the chain.
struct MatrixCase {
  const char* name;
  std::function<void()> ops;
  float px, py;  // a point
  float ex, ey;  // where it must land
};

// A call applies to the point after the calls before it. Scale(2,3) then Translate(10,20) sends
// (1,1) to (2,3) and then to (12,23). In the reverse order it goes to (11,21) and then to (22,63).
TEST(CurrentMatrix, OperationsActInTheOrderCalled) {
  const float half = std::numbers::pi_v<float> / 2;
  const MatrixCase cases[] = {
      {"identity", [] { LoadIdentity(); }, 3, 4, 3, 4},
      {"scale then translate",
       [] {
         LoadIdentity();
         Scale(2, 3, 1);
         Translate(10, 20, 0);
       },
       1, 1, 12, 23},
      {"translate then scale",
       [] {
         LoadIdentity();
         Translate(10, 20, 0);
         Scale(2, 3, 1);
       },
       1, 1, 22, 63},
      {"rotate a quarter turn",
       [half] {
         LoadIdentity();
         RotateZ(half);
       },
       1, 0, 0, 1},
      {"scale, rotate, place",
       [half] {
         LoadIdentity();
         Scale(2, 2, 1);
         RotateZ(half);
         Translate(5, 5, 0);
       },
       1, 0, 5, 7},
      {"restore returns the saved matrix",
       [] {
         LoadIdentity();
         Translate(1, 2, 0);
         SaveMatrix();
         Scale(9, 9, 9);
         RestoreMatrix();
       },
       0, 0, 1, 2},
  };
  // The matrix is process-wide, but each chain starts with LoadIdentity, so the cases do not
  // depend on their order. The 1e-5 tolerance absorbs the rounding of a quarter turn in float.
  for (const MatrixCase& c : cases) {
    c.ops();
    const auto p = Apply(c.px, c.py);
    EXPECT_NEAR(p[0], c.ex, 1e-5) << c.name;
    EXPECT_NEAR(p[1], c.ey, 1e-5) << c.name;
  }
}

// GetMatrixElement takes a 1-based row and column. Translate comes after Scale here, so row 4
// holds (5, 6, 7, 1) unscaled. The test expects any index outside 1..4 to read as 0.
TEST(CurrentMatrix, ElementsUnitPointAndProduct) {
  LoadIdentity();
  Scale(2, 3, 4);
  Translate(5, 6, 7);
  const struct {
    int row, column;
    float value;
  } elements[] = {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 1, 5}, {4, 2, 6}, {4, 3, 7},
                  {4, 4, 1}, {0, 1, 0}, {5, 1, 0}, {1, 0, 0}, {1, 5, 0}, {-1, -1, 0}};
  for (const auto& e : elements)
    EXPECT_FLOAT_EQ(GetMatrixElement(e.row, e.column), e.value) << e.row << "," << e.column;
  // The x of the transformed unit x point is scale plus shift, 2 + 5. In the same way the y of the
  // unit y point is 3 + 6.
  EXPECT_FLOAT_EQ(TransformedUnitX(), 2 + 5);
  EXPECT_FLOAT_EQ(TransformedUnitY(), 3 + 6);
  // The first argument acts first. The translation of 1 stays 1 in element 12 and is not doubled
  // by the scaling.
  const gfx::Matrix p = MatrixProduct(gfx::Scaling(2, 2, 2), gfx::Translation(1, 0, 0));
  EXPECT_FLOAT_EQ(p[12], 1);
  EXPECT_FLOAT_EQ(p[0], 2);
}

// Runs isolated because the handle pool is process-wide and must start empty. The current matrix
// is Translate(7) when the handles are taken, so every slot holds that matrix. Handles come out as
// 0..99 in order, and a 101st request returns -1.
TEST(MatrixHandles, GeneralPoolEdges) {
  testkit::RunIsolated([] {
    Fixture f;
    LoadIdentity();
    Translate(7, 0, 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(GetMatrixHandle(), i);
    EXPECT_EQ(GetMatrixHandle(), -1);
    EXPECT_EQ(MatrixHandlesInUse(), 100);

    // These run in order and build on each other. Slot 5 is freed first, so the later "use" and
    // "copy" of slot 5 see an unused slot. The final GetMatrixHandle reuses 5 as the only free
    // slot. 255 means an index out of range, 254 means an unused slot, and a failed copy returns
    // false.
    const struct {
      const char* what;
      std::function<int()> op;
      int result;
      const char* logLine;
    } cases[] = {
        {"release", [] { return ReleaseMatrixHandle(5); }, 0, nullptr},
        {"release twice", [] { return ReleaseMatrixHandle(5); }, 254,
         "ReleaseMatrixHandle() - Attempt to release unused matrix handle: 5"},
        {"release 100", [] { return ReleaseMatrixHandle(100); }, 255, "ReleaseMatrixHandle() - Invalid Index: 100"},
        {"release -1", [] { return ReleaseMatrixHandle(-1); }, 255, "ReleaseMatrixHandle() - Invalid Index: -1"},
        {"use a released one", [] { return UseThisMatrix(5); }, 254, "UseThisMatrix() - Used flag is OFF: 5"},
        {"use 100", [] { return UseThisMatrix(100); }, 255, "UseThisMatrix() - Index out of range: 100"},
        {"copy 100", [] { return int(GetMatrixCopy(100)); }, 0, "GetMatrixCopy() - Invalid Index: 100"},
        {"copy unused", [] { return int(GetMatrixCopy(5)); }, 0, "GetMatrixCopy() - Invalid Used State."},
        {"reuse the freed slot", [] { return GetMatrixHandle(); }, 5, nullptr},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.op(), c.result) << c.what;
      if (c.logLine) {
        EXPECT_NE(f.Log().find(c.logLine), std::string::npos) << c.what;
      }
    }
    // A failed use leaves the current matrix alone; a good one loads the slot.
    LoadIdentity();
    EXPECT_EQ(UseThisMatrix(100), 255);
    EXPECT_FLOAT_EQ(GetMatrixElement(4, 1), 0);
    EXPECT_EQ(UseThisMatrix(3), 0);
    EXPECT_FLOAT_EQ(GetMatrixElement(4, 1), 7);
    // Copy stores the current matrix into a used slot.
    LoadIdentity();
    // Copying overwrites slot 3 with the current identity, so loading it afterwards gives 0 in
    // place of 7.
    EXPECT_TRUE(GetMatrixCopy(3));
    EXPECT_EQ(UseThisMatrix(3), 0);
    EXPECT_FLOAT_EQ(GetMatrixElement(4, 1), 0);

    // InUse drops to 0 after all 100 are released, while the high-water mark keeps the peak of
    // 100.
    for (int i = 0; i < 100; ++i) ReleaseMatrixHandle(i);
    EXPECT_EQ(MatrixHandlesInUse(), 0);
    EXPECT_EQ(MatrixHandlesHighWater(), 100);
  });
}

// Each reset call frees only the first used slot it finds, logs it and returns false. It returns
// true only when no slot is used. It never lowers the in-use count: three handles, three freeing
// calls, and the count still reads 3.
TEST(MatrixHandles, ResetFreesOneAtATimeLogsEachAndKeepsTheCount) {
  testkit::RunIsolated([] {
    Fixture f;
    EXPECT_TRUE(ResetMatrixHandles());
    for (int i = 0; i < 3; ++i) GetMatrixHandle();
    EXPECT_FALSE(ResetMatrixHandles());
    EXPECT_EQ(MatrixHandlesInUse(), 3);  // the count is not lowered by a reset
    EXPECT_EQ(UseThisMatrix(0), 254);    // the first used slot went first
    EXPECT_EQ(UseThisMatrix(1), 0);
    EXPECT_EQ(UseThisMatrix(2), 0);
    EXPECT_FALSE(ResetMatrixHandles());
    EXPECT_EQ(UseThisMatrix(1), 254);  // a second call frees the next
    EXPECT_EQ(UseThisMatrix(2), 0);
    EXPECT_FALSE(ResetMatrixHandles());
    EXPECT_TRUE(ResetMatrixHandles());
    EXPECT_EQ(MatrixHandlesInUse(), 3);
    // One line for each call that found a used slot, none for the calls that found none.
    const std::string log = f.Log();
    // After the first full message, any later "ResetMatrixHandles()" text counts. The total of 3
    // therefore also proves that the calls finding nothing logged nothing under that name.
    std::size_t n = 0;
    for (auto at = log.find("ResetMatrixHandles() - MatrixHandle flagged as used."); at != std::string::npos;
         at = log.find("ResetMatrixHandles()", at + 1))
      ++n;
    EXPECT_EQ(n, 3u);
  });
}

// The traffic pool holds 20 handles with the same 255/254 codes. Unlike the general pool, one
// reset call frees and logs all 19 remaining handles, and only the next call returns true.
TEST(MatrixHandles, TrafficPoolAndResetOfAll) {
  testkit::RunIsolated([] {
    Fixture f;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(GetTrafficMatrix(), i);
    EXPECT_EQ(GetTrafficMatrix(), -1);
    EXPECT_EQ(ReleaseTrafficMatrix(20), 255);
    EXPECT_EQ(UseThisTrafficMatrix(-1), 255);
    EXPECT_FALSE(GetTrafficMatrixCopy(20));
    EXPECT_EQ(ReleaseTrafficMatrix(4), 0);
    EXPECT_EQ(ReleaseTrafficMatrix(4), 254);
    EXPECT_EQ(UseThisTrafficMatrix(4), 254);
    EXPECT_FALSE(ResetTrafficMatrixHandles());  // 19 were used, each logged
    EXPECT_TRUE(ResetTrafficMatrixHandles());
    const std::string log = f.Log();
    std::size_t n = 0;
    for (auto at = log.find("ResetTrafficMatrixHandles() - MatrixHandle flagged as used."); at != std::string::npos;
         at = log.find("ResetTrafficMatrixHandles()", at + 1))
      ++n;
    EXPECT_EQ(n, 19u);
    EXPECT_NE(log.find("ReleaseTrafficMatrix() - Invalid Index: 20"), std::string::npos);
    EXPECT_NE(log.find("GetTrafficMatrixCopy() - Invalid Index: 20"), std::string::npos);
  });
}

// A second InitDirect3D returns context 1, and the handle from the first window still loads.
// Setting up another device does not clear the pools.
TEST(MatrixHandles, ASecondWindowKeepsThePoolsInUse) {
  testkit::RunIsolated([] {
    Fixture f;
    const int h = GetMatrixHandle();
    WindowRecord second;
    InitWindowRecord(second, 20, 20);
    ASSERT_EQ(InitDirect3D(second), 1);
    EXPECT_EQ(UseThisMatrix(h), 0);
    EXPECT_EQ(MatrixHandlesInUse(), 1);
  });
}

// An outlined line is 5 strokes of 2 vertices. The first four are shifted diagonally by plus or
// minus 0.0013 and drawn in half the colour: green 0.5 gives 0.25. The fifth stroke has the full
// colour with alpha 1.
TEST(Lines, OutlinedAndHighlightLinesAreFiveStrokes) {
  testkit::RunIsolated([] {
    Fixture f;
    ResetVertexLists(0);
    AddOutlinedLine(0, 0, 0, 0.5f, 0.5f, 1, 0.5f, 0.2f);
    const DisplayContext& c = GetDisplayContext(0);
    ASSERT_EQ(c.lineCount, 10);
    const float d = 0.0013f;
    const float shifts[4][2] = {{-d, -d}, {d, -d}, {-d, d}, {d, d}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(c.lineVertices[std::size_t(2 * i)].x, shifts[i][0]);
      EXPECT_FLOAT_EQ(c.lineVertices[std::size_t(2 * i + 1)].y, 0.5f + shifts[i][1]);
      EXPECT_FLOAT_EQ(c.lineVertices[std::size_t(2 * i)].g, 0.25f);  // dimmed
    }
    EXPECT_FLOAT_EQ(c.lineVertices[8].r, 1);
    EXPECT_FLOAT_EQ(c.lineVertices[9].a, 1);
    // Each highlight line adds 10 vertices, so the fifth-stroke starts are vertex 18 for the true
    // call and 28 for the false call.
    AddHighlightLine(0, 0, 0, 1, 1, true);
    AddHighlightLine(0, 0, 0, 1, 1, false);
    EXPECT_FLOAT_EQ(c.lineVertices[18].r, 0.854f);
    EXPECT_FLOAT_EQ(c.lineVertices[18].g, 0.0f);
    EXPECT_FLOAT_EQ(c.lineVertices[28].g, 1.0f);
  });
}

// Drawing an empty list leaves every pixel of the cleared target at 0.
TEST(Lines, EmptyListDrawsNothingAndEndpointsLandOnTheirPixels) {
  testkit::RunIsolated([] {
    Fixture f;
    ClearTarget(0);
    ResetVertexLists(0);
    DrawVerticies(0);
    for (std::uint32_t p : GetDisplayContext(0).device.target.pixels) ASSERT_EQ(p, 0u);
    // Pixel centres: x = (col + 0.5) / 20 - 1, y = 1 - (row + 0.5) / 20 on 40x40.
    AddLine(0, -0.975f, 0.975f, 0.625f, 0.975f, 0, 1, 0);  // top row, column 0 to 32
    DrawVerticies(0);
    const gfx::Target& t = GetDisplayContext(0).device.target;
    EXPECT_EQ(gfx::PixelAt(t, 0, 0).g, 255);  // first endpoint drawn
    EXPECT_EQ(gfx::PixelAt(t, 31, 0).g, 255);
    EXPECT_EQ(gfx::PixelAt(t, 32, 0).g, 0);  // last endpoint left out
    EXPECT_EQ(gfx::PixelAt(t, 20, 1).g, 0);
  });
}

// 9999 vertices fit. The 10000th logs and exits the process with code 100, so it runs in a forked
// child. The parent's list and count stay as they were, and ResetVertexLists brings the count back
// to 0.
TEST(Lines, TheTenThousandthVertexEndsTheProgram) {
  testkit::RunIsolated([] {
    Fixture f;
    ResetVertexLists(0);
    for (int i = 0; i < 9999; ++i) AddLineVertex(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(GetDisplayContext(0).lineCount, 9999);
    const pid_t pid = testkit::ForkChild([](const auto&) { AddLineVertex(0, 0, 0, 1, 1, 1); });
    EXPECT_EQ(testkit::WaitChild(pid), 100);
    EXPECT_NE(f.Log().find("AddLineVertex() - Max Line Vertex Buffers exceeded"), std::string::npos);
    EXPECT_NE(f.Log().find("ExitCode: 100\n"), std::string::npos);
    ResetVertexLists(0);
    EXPECT_EQ(GetDisplayContext(0).lineCount, 0);
  });
}

// A 2x1 texture: left texel red, right texel blue.
gfx::Texture RedBlue() {
  // RGBA bytes, 4 per texel.
  const std::uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};
  return gfx::MakeTexture(2, 1, px, false);
}

// The instance is scaled to 10 px and placed in pixels measured from the bottom-left. Its centre x
// = 30, y = 10 lands on row 40-10 = 30, and it spans columns and rows 25..34. The 0.5 red factor
// has no effect on a texel whose red is 0.
TEST(SpriteInstances, SubRectangleColourAndPlacement) {
  testkit::RunIsolated([] {
    Fixture f;
    GetDisplayContext(0).textures[3].texture = RedBlue();
    const int i = AddSpriteInstance(0, 3, 0.5f, 0.5f, 0.0f, 1.0f);  // the right (blue) half
    ASSERT_EQ(i, 0);
    ScaleSpriteInstance(0, i, 10, 10, 1);
    TranslateSpriteInstance(0, i, 30, 10, 1);  // centre 30 px right, 10 px up
    GetDisplayContext(0).spriteInstances[0].record.sprite.colour = {0.5f, 1, 1, 1};
    ClearTarget(0);
    DrawSpriteInstance(0, i);
    const gfx::Target& t = GetDisplayContext(0).device.target;
    EXPECT_EQ(gfx::PixelAt(t, 30, 30), (gfx::Rgba8{0, 0, 255, 255}));  // row 30 is 10 px up
    EXPECT_EQ(gfx::PixelAt(t, 24, 30), (gfx::Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(gfx::PixelAt(t, 30, 20), (gfx::Rgba8{0, 0, 0, 0}));

    // The whole texture, colour-modulated, through the texture-record path.
    GetDisplayContext(0).textures[3].sprite.sprite.colour = {0.5f, 1, 1, 1};
    // Under the global matrix the quad is 20 wide and centred at x = 10, so it covers columns
    // 0..19. The left red texel is halved to 128 and the right blue one stays 255.
    LoadIdentity();
    Scale(20, 20, 1);
    Translate(10, 10, 1);
    ClearTarget(0);
    DrawTextureSprite(0, 3);
    EXPECT_EQ(gfx::PixelAt(t, 2, 30), (gfx::Rgba8{128, 0, 0, 255}));
    EXPECT_EQ(gfx::PixelAt(t, 18, 30), (gfx::Rgba8{0, 0, 255, 255}));
  });
}

// Texture indexes -1 and 200 are refused with -1. Scaling, translating or drawing a missing
// instance or texture is only logged.
TEST(SpriteInstances, IndexesAreCheckedAtBothEnds) {
  testkit::RunIsolated([] {
    Fixture f;
    EXPECT_EQ(AddSpriteInstance(0, -1, 0, 1, 0, 1), -1);
    EXPECT_EQ(AddSpriteInstance(0, 200, 0, 1, 0, 1), -1);
    ScaleSpriteInstance(0, 0, 2, 2, 2);  // none exists yet: logged, ignored
    TranslateSpriteInstance(0, -1, 1, 1, 1);
    DrawTextureSprite(0, 200);
    DrawTextureSprite(0, -1);
    EXPECT_NE(f.Log().find("ScaleSpriteInstance() - Invalid sprite instance: 0"), std::string::npos);
    EXPECT_NE(f.Log().find("DrawTextureSprite() - Invalid texture: 200"), std::string::npos);

    // A missing instance exits with 1011. The child's status keeps only the low 8 bits, while the
    // log has the full code.
    const pid_t missing = testkit::ForkChild([](const auto&) { DrawSpriteInstance(0, 0); });
    EXPECT_EQ(testkit::WaitChild(missing), 1011 & 0xFF);
    const pid_t negative = testkit::ForkChild([](const auto&) { DrawSpriteInstance0(-1); });
    EXPECT_EQ(testkit::WaitChild(negative), 1011 & 0xFF);
    EXPECT_NE(f.Log().find("ExitCode: 1011\n"), std::string::npos);

    // Both add calls share one instance list. 39 instances fit and the 40th exits with 1010.
    for (int i = 0; i < 39; ++i) ASSERT_EQ(AddSpriteInstance0(0, 0, 1, 0, 1), i);
    const pid_t fortieth = testkit::ForkChild([](const auto&) { AddSpriteInstance(0, 0, 0, 1, 0, 1); });
    EXPECT_EQ(testkit::WaitChild(fortieth), 1010 & 0xFF);
    EXPECT_NE(f.Log().find("ExitCode: 1010\n"), std::string::npos);
  });
}

}  // namespace
}  // namespace display
