// The panel bridge's start-up sequence, step by step, on simulated panels.
#include "panels/program.h"

#include <gtest/gtest.h>

#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "panels/windows.h"
#include "platform/gfdev/simulated.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace {

namespace sim = platform::gfdev::sim;
using panels::State;

// A fixed tick stamps every variable this program sets with 5000, so Written can tell the
// program's own writes from values held before.
uint32_t FixedTick() { return 5000; }
// The pause StartupStep is given does nothing, so the countdown runs its steps without waiting.
void NoPause(int) {}

// Whether this program wrote the variable (SetCRi stamps the tick it was set at).
bool Written(int index) { return common::LiveTable[static_cast<size_t>(index)].LocalSetTick == FixedTick(); }

// Opens the log, builds the variable table (InitDB must answer 293), sets the fixed tick and "not
// connected", resets the simulated panels to `counts`, starts the device layer and copies the
// counts into State.
void StartBridge(const sim::Counts& counts) {
  common::OpenLog("bridge.log");
  ASSERT_EQ(common::InitDB(), 293);
  ASSERT_TRUE(common::CreateLibraryLocks());
  common::SetTickSource(FixedTick);
  common::ConnectedFlag = false;
  sim::Reset(counts);
  platform::gfdev::GFDev_Init(nullptr);
  State().mcpCount = counts.mcp;
  State().efisCount = counts.efis;
  State().gf166Count = counts.gf166;
  State().wcpCount = counts.wcp;
}

TEST(PanelbridgeStartup, CountsDownOnTheAutopilotPanelAndShowsTheLinks) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    StartBridge({.mcp = 1});
    int countdown = 0;
    panels::StartupStep(countdown, NoPause);
    // The first step moves the countdown from 0 to 250, while the MCP shows 6 on display C.
    EXPECT_EQ(countdown, 250);
    // Not connected: the count shown, then the panel blanked with "-000-" for the hub and
    // the simulator.
    const std::vector<std::string> log = sim::OutputLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "mcp 0 C \"  6\""), log.end());
    // Display 3 is the hub link and display 4 the simulator link: "-000-" while down, "-001-" once
    // up.
    EXPECT_EQ(sim::Mcp(0).displays, (std::array<std::string, 6>{"   ", "     ", "   ", "-000-", "-000-", "   "}));
    EXPECT_EQ(State().hubState, 1);
    EXPECT_EQ(State().simState, 1);

    // Once the hub is connected, the next step sets hubState to 2, ticks the status item and
    // writes both presence flags.
    common::ConnectedFlag = true;
    panels::StartupStep(countdown, NoPause);
    EXPECT_EQ(sim::Mcp(0).displays[3], "-001-");
    EXPECT_EQ(sim::Mcp(0).displays[2], "  6");
    EXPECT_EQ(State().hubState, 2);
    EXPECT_TRUE(panels::Dialogs().status.Checked(panels::ItemComConnected));
    EXPECT_TRUE(Written(common::VarMcpPanelPresent));
    EXPECT_EQ(common::GetCRi(common::VarMcpPanelPresent), 1);
    EXPECT_TRUE(Written(common::VarEfisPanelPresent)) << "written 0 once, whatever the hub held";

    // The simulator link comes up only through this variable, which the next step shows in display
    // 4.
    testkit::Put(common::VarSimConnected, 1);
    panels::StartupStep(countdown, NoPause);
    EXPECT_EQ(sim::Mcp(0).displays[4], "-001-");
    EXPECT_TRUE(panels::Dialogs().status.Checked(panels::ItemSimConnected));

    // The count reaches 0 about seven seconds on; the step after that ends start-up.
    while (countdown <= 7000) {
      // Start-up is not ready at any step while the count runs.
      EXPECT_FALSE(State().ready);
      panels::StartupStep(countdown, NoPause);
    }
    EXPECT_EQ(sim::Mcp(0).displays[2], "  0");
    panels::StartupStep(countdown, NoPause);
    EXPECT_TRUE(State().ready);
    EXPECT_EQ(sim::Mcp(0).displays[2], "  0") << "every display shows 0 at the end";
  });
}

// With no panels, the first connected step writes both presence flags as 0 and sends nothing to
// any panel.
TEST(PanelbridgeStartup, WithoutPanelsBothPresenceFlagsAreWrittenZeroOnceConnected) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    StartBridge({});
    common::ConnectedFlag = true;
    int countdown = 0;
    panels::StartupStep(countdown, NoPause);
    EXPECT_TRUE(Written(common::VarMcpPanelPresent));
    EXPECT_TRUE(Written(common::VarEfisPanelPresent));
    EXPECT_EQ(common::GetCRi(common::VarMcpPanelPresent), 0);
    EXPECT_EQ(common::GetCRi(common::VarEfisPanelPresent), 0);
    EXPECT_TRUE(sim::OutputLog().empty()) << "no panel, no output";
  });
}

}  // namespace
