// The charts program's window handling and update step, without a window or a hub: the
// keys, set-up mode, the attribution spot, the frame's turned size, and the track's clear
// request. Each case runs in a process of its own, as the registry is process-wide.
#include "charts/program.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/testkit.h"

namespace {

using charts::WindowAction;

constexpr int KeyEscape = 27;
using charts::KeyDown;
using charts::KeyF2;
using charts::KeyRight;

void WithProgram(const std::function<void(charts::Program&)>& body) {
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(common::OpenLog("Maps.log"));
    ASSERT_EQ(common::InitDB(), 293);
    ASSERT_TRUE(common::CreateLibraryLocks());
    auto p = std::make_unique<charts::Program>();
    body(*p);
  });
}

TEST(ChartKeys, DigitsOneToFourSetTheScaleHereAtOnce) {
  WithProgram([](charts::Program& p) {
    // As with the hub linked: the value is this node's at once, the hub's echo not awaited.
    common::ConnectedFlag = true;
    for (int key = '1'; key <= '4'; ++key) {
      EXPECT_EQ(charts::ChartKeyDown(p, key), WindowAction::None);
      EXPECT_EQ(common::GetCRi(common::VarMapScale), key - '1');
    }
    // Other digits are not scales.
    charts::ChartKeyDown(p, '5');
    EXPECT_EQ(common::GetCRi(common::VarMapScale), 3);
    EXPECT_EQ(charts::ChartKeyDown(p, KeyEscape), WindowAction::Quit);
  });
}

TEST(ChartKeys, F2ReleasedTogglesSetUpWhereKeysMoveTheWindow) {
  WithProgram([](charts::Program& p) {
    EXPECT_EQ(charts::ChartKeyDown(p, KeyF2), WindowAction::None);
    EXPECT_EQ(p.SetupMode, 1);
    EXPECT_EQ(charts::ChartKeyUp(p, KeyF2), WindowAction::Repaint);
    ASSERT_EQ(p.SetupMode, 2);

    // In set-up the digits are the step, not the scale, and Esc does not end the program.
    const int scale = common::GetCRi(common::VarMapScale);
    EXPECT_EQ(charts::ChartKeyDown(p, '5'), WindowAction::None);
    EXPECT_EQ(common::GetCRi(common::VarMapScale), scale);
    EXPECT_NE(charts::ChartKeyDown(p, KeyEscape), WindowAction::Quit);
    EXPECT_EQ(charts::ChartKeyDown(p, KeyRight), WindowAction::MoveWindow);
    EXPECT_EQ(p.Parms.WinX, 15);
    EXPECT_EQ(charts::ChartKeyDown(p, KeyDown), WindowAction::MoveWindow);
    EXPECT_EQ(p.Parms.WinY, 20);
    EXPECT_EQ(charts::ChartKeyDown(p, 'B'), WindowAction::Repaint);
    EXPECT_FALSE(p.Sel.Bezel);

    EXPECT_EQ(charts::ChartKeyUp(p, KeyF2), WindowAction::Repaint);
    EXPECT_EQ(p.SetupMode, 1);
    EXPECT_EQ(charts::ChartKeyDown(p, KeyEscape), WindowAction::Quit);
  });
}

TEST(ChartWindow, TheAttributionOpensFromTheTopCentreOnly) {
  struct Case {
    int x, y;
    bool opens;
  };
  for (const Case c : {Case{200, 40, true}, Case{150, 11, true}, Case{250, 79, true}, Case{149, 40, false},
                       Case{251, 40, false}, Case{200, 10, false}, Case{200, 80, false}})
    EXPECT_EQ(charts::InAttributionSpot(400, c.x, c.y), c.opens) << c.x << "," << c.y;
}

TEST(ChartWindow, TurnedFramesAreLaidOutAtTheTurnedSize) {
  charts::Parameters p;
  for (const auto& [rot, size] : {std::pair{charts::RotNone, std::pair{800, 600}},
                                  {charts::RotCcw, {600, 800}},
                                  {charts::RotCw, {600, 800}},
                                  {charts::RotInvert, {800, 600}}}) {
    p.Rot = rot;
    EXPECT_EQ(charts::LayoutSize(p, 800, 600), size) << rot;
  }
}

TEST(ChartUpdate, AClearRequestEmptiesTheTrackAndIsAnswered) {
  WithProgram([](charts::Program& p) {
    charts::AddTrackPoint(p.Track, 38.8, -104.7);
    charts::AddTrackPoint(p.Track, 38.9, -104.7);
    ASSERT_EQ(p.Track.Points.size(), 2u);
    int repaints = 0;
    p.Sel.Ties.ReadInputs = [] { return charts::Inputs{}; };
    p.Sel.Ties.Repaint = [&] { ++repaints; };

    charts::ChartUpdateStep(p);  // no request: the track stays
    EXPECT_EQ(p.Track.Points.size(), 2u);
    common::SetCRiLocal(common::VarClearTrackRequest, 1, true);
    charts::ChartUpdateStep(p);
    EXPECT_TRUE(p.Track.Points.empty());
    EXPECT_EQ(common::GetCRi(common::VarClearTrackRequest), 0);
    EXPECT_EQ(repaints, 2);
  });
}

TEST(ChartPaint, SetUpModeShowsTheSetUpScreenTurnedIntoTheWindow) {
  WithProgram([](charts::Program& p) {
    p.SetupMode = 2;
    p.Parms.Rot = charts::RotCw;
    platform::canvas::Canvas frame, out;
    charts::PaintWindow(p, 500, 400, frame, out);
    EXPECT_EQ(frame.Width(), 400);
    EXPECT_EQ(frame.Height(), 500);
    ASSERT_EQ(out.Width(), 500);
    ASSERT_EQ(out.Height(), 400);
    int ink = 0;
    for (int y = 0; y < 400; y += 2)
      for (int x = 0; x < 500; x += 2) {
        const auto px = platform::canvas::PixelAt(out, x, y);
        ink += px.r + px.g + px.b > 300;
      }
    EXPECT_GT(ink, 50) << "the set-up screen's texts";
  });
}

}  // namespace
