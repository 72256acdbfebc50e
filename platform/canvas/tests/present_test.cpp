// A canvas frame goes through the displays' window layer: presented headless, read back and
// dumped by QEL_DUMP as any display's frame is.
#include "platform/canvas/present.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/log.h"
#include "testkit/testkit.h"

namespace platform::canvas {
namespace {

TEST(canvasPresent, HeadlessFrameIsKeptAndDumped) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("canvas_test.log"));
  for (const char* name : {"QEL_CONTROL", "SDL_VIDEODRIVER"}) unsetenv(name);
  setenv("QEL_HEADLESS", "1", 1);
  setenv("QEL_DUMP", ("2:" + (dir / "frame.png")).c_str(), 1);
  ASSERT_TRUE(window::Init());
  {
    window::WindowPtr w = window::CreateWindow("chart", 0, 0, 64, 48);
    ASSERT_TRUE(w);
    window::KeepFramesForReadBack(*w);
    Canvas c = MakeCanvas(64, 48);
    Clear(c, {10, 20, 30});
    gfx::Target scratch;
    EXPECT_EQ(Present(*w, c, scratch), window::kPresentOk);
    FillRect(c, {8, 4, 16, 8}, {250, 120, 5});
    EXPECT_EQ(Present(*w, c, scratch), window::kPresentOk);

    gfx::Target shown;
    ASSERT_TRUE(window::ReadBackFrame(*w, shown));
    EXPECT_EQ(gfx::PixelAt(shown, 10, 5), (gfx::Rgba8{250, 120, 5, 255}));
    EXPECT_EQ(gfx::PixelAt(shown, 40, 30), (gfx::Rgba8{10, 20, 30, 255}));
    // Present writes the due dump before it returns.
    std::string why;
    const Image dumped = LoadPng(dir / "frame.png", why);
    ASSERT_FALSE(dumped.Empty()) << why;
    EXPECT_EQ(PixelAt(dumped, 10, 5), (Rgba{250, 120, 5, 255}));
  }
  window::Shutdown();
  unsetenv("QEL_HEADLESS");
  unsetenv("QEL_DUMP");
}

}  // namespace
}  // namespace platform::canvas
