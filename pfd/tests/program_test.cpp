// The program around the instruments: the keys (the selected altitude and the baro unit
// go to the hub, a fake one here over loopback in a network namespace of the test's own),
// set-up mode and its restart, the texture lookups it stops on, and the profile copy.
#include "pfd/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/setup.h"
#include "pfd/texture_set.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

namespace pfd {
namespace {

using namespace std::chrono_literals;
constexpr int kUp = 38, kDown = 40, kEscape = 27, kCtrl = 17, kF2 = 113, kPlus = 187;

TEST(PfdKeys, SelectedAltitudeStepsAndStaysInRange) {
  struct Case {
    double current;
    int step, result;
  };
  const Case cases[] = {{5000, 100, 5100},    {5000, -100, 4900},
                        {89950, 100, 90000},  {90000, 100, 90000},
                        {60, -100, 0},        {0, -100, 0},
                        {1234.9, 100, 1334},  {std::numeric_limits<double>::quiet_NaN(), 100, 100},
                        {1e300, -100, 90000}, {-1e300, 100, 0}};
  for (const Case& c : cases) EXPECT_EQ(SteppedMcpAltitude(c.current, c.step), c.result) << c.current << " " << c.step;
}

TEST(PfdKeys, AltitudeAndBaroKeysReachTheHub) {
  testkit::RunIsolated([] {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    common::OpenLog(kCaptain.logFile);
    testkit::FakeHub hub;
    ASSERT_TRUE(testkit::ConnectNode(hub, kCaptain.nodeId, kCaptain.monitorPort));

    PfdWindow window;
    display::InitWindowRecord(window.rec, 600, 600);
    struct Step {
      double mcp;  // VarMcpAltitude the hub sends first
      int key, sent;
    };
    const Step steps[] = {{89950, kUp, 90000}, {60, kDown, 0}, {12000, kUp, 12100}, {12000, kDown, 11900}};
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << s.mcp << " key " << s.key);
      hub.Send(kCaptain.monitorPort, testkit::UpdateBuilder{}.Double(common::VarMcpAltitude, s.mcp).Build());
      ASSERT_TRUE(testkit::WaitUntil([&] { return common::GetCRd(common::VarMcpAltitude) == s.mcp; }, 2s));
      hub.ClearReceived();
      EXPECT_EQ(HandleKey(kCaptain, window, s.key, true), KeyAction::None);
      ASSERT_TRUE(
          testkit::WaitUntil([&] { return testkit::LastIntUpdate(hub, common::VarMcpAltitudeSet).has_value(); }, 2s));
      EXPECT_EQ(testkit::LastIntUpdate(hub, common::VarMcpAltitudeSet), s.sent);
      EXPECT_EQ(HandleKey(kCaptain, window, s.key, false), KeyAction::None);  // releases do nothing
    }

    // "M" flips only this side's bit; both sides' bits live in one variable.
    struct Press {
      const Side* side;
      int bits;  // VarBaroHpaBits after the press
    };
    const Press presses[] = {{&kCaptain, 0x01}, {&kFirstOfficer, 0x03}, {&kCaptain, 0x02}, {&kFirstOfficer, 0x00}};
    for (const Press& p : presses) {
      SCOPED_TRACE(p.side->tag);
      hub.ClearReceived();
      EXPECT_EQ(HandleKey(*p.side, window, 'M', true), KeyAction::None);
      EXPECT_EQ(common::GetCRi(common::VarBaroHpaBits), p.bits);
      ASSERT_TRUE(
          testkit::WaitUntil([&] { return testkit::LastIntUpdate(hub, common::VarBaroHpaBits).has_value(); }, 2s));
      EXPECT_EQ(testkit::LastIntUpdate(hub, common::VarBaroHpaBits), p.bits);
    }
    common::StopUdp();
  });
}

TEST(PfdKeys, CtrlEscapeAndSetUpMode) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    common::OpenLog(kCaptain.logFile);
    PfdWindow window;
    display::InitWindowRecord(window.rec, 600, 600);
    window.stencilDone = true;

    EXPECT_EQ(HandleKey(kCaptain, window, kCtrl, true), KeyAction::None);
    EXPECT_TRUE(window.ctrl);
    EXPECT_EQ(HandleKey(kCaptain, window, kCtrl, false), KeyAction::None);
    EXPECT_FALSE(window.ctrl);
    EXPECT_EQ(HandleKey(kCaptain, window, kEscape, true), KeyAction::Quit);

    // Set-up: the arrows move the window instead of the altitude; F2 back redraws the masks.
    EXPECT_EQ(HandleKey(kCaptain, window, kF2, true), KeyAction::None);
    EXPECT_EQ(window.rec.normalMode, 2);
    EXPECT_EQ(HandleKey(kCaptain, window, kUp, true), KeyAction::None);
    EXPECT_EQ(window.rec.y, 95);
    EXPECT_EQ(HandleKey(kCaptain, window, kEscape, true), KeyAction::None);  // no quitting from set-up
    EXPECT_EQ(HandleKey(kCaptain, window, kF2, true), KeyAction::None);      // moved only: no restart
    EXPECT_EQ(window.rec.normalMode, 1);
    EXPECT_FALSE(window.stencilDone);

    // A new size needs a new device: leaving set-up restarts the program.
    EXPECT_EQ(HandleKey(kCaptain, window, kF2, true), KeyAction::None);
    EXPECT_EQ(HandleKey(kCaptain, window, kPlus, true), KeyAction::None);
    EXPECT_EQ(window.rec.windowWidth, 605);
    EXPECT_EQ(HandleKey(kCaptain, window, kF2, true), KeyAction::Restart);
  });
}

TEST(PfdTextures, EachMissingNameStopsWithItsCode) {
  // The names in the order they are looked up, each with the code its absence gives.
  const std::vector<std::pair<std::string, int>> table = {
      {"Horizon", -4},
      {"HorizonText", -5},
      {"HorizonStencil", -6},
      {"EFISBezel", -7},
      {"HorizonCorners", -8},
      {"PFDCompass", -9},
      {"PFDCompassA", -3},
      {"PFDCompassB", -2},
      {"HorizRef", -10},
      {"SpeedTape", -12},
      {"SpeedStencil", -13},
      {"SpeedBox", -16},
      {"SpeedNumbers", -17},
      {"AltitudeTape", -18},
      {"AltitudeBox", -19},
      {"SpeedBoxStencil", -20},
      {"AltitudeTapeStencil", -21},
      {"AltBoxNumbers", -22},
      {"AltitudeBoxStencil", -23},
      {"CompassStencil", -26},
      {"PFDParts", -27},
      {"VSIStencil", -28},
      {"BankScale", -29},
      {"BankBack", -30},
      {"BlackBox3", -31},
      {"BlackBox4", -32},
      {"VsiAndAnnun", -36},
      {"BlackSpeedTop", -37},
      {"BlackSpeedBottom", -38},
      {"PFDPartsHalf", -45},
      {"VsiAndAnnunHalf", -45},
  };
  // With every name there: all are asked for, in that order, and each lands in its slot.
  PfdTextures t;
  std::vector<std::string> asked;
  EXPECT_EQ(InitTextureIndexes(t,
                               [&](const char* name) {
                                 asked.emplace_back(name);
                                 return int(asked.size()) - 1;
                               }),
            0);
  std::vector<std::string> names;
  for (const auto& [name, code] : table) names.push_back(name);
  EXPECT_EQ(asked, names);
  EXPECT_EQ(t.horizon, 0);
  EXPECT_EQ(t.bezel, 3);
  EXPECT_EQ(t.compassB, 7);
  EXPECT_EQ(t.blackBox4, 25);
  EXPECT_EQ(t.vsiAndAnnunHalf, 30);

  const auto codeWithout = [](const std::vector<std::string>& missing) {
    PfdTextures u;
    return InitTextureIndexes(
        u, [&](const char* n) { return std::find(missing.begin(), missing.end(), n) != missing.end() ? -1 : 1; });
  };
  for (const auto& [name, code] : table) EXPECT_EQ(codeWithout({name}), code) << name;
  // Two missing: the one looked up first decides.
  EXPECT_EQ(codeWithout({"BlackBox4", "SpeedBox"}), -16);
  EXPECT_EQ(codeWithout({"VsiAndAnnunHalf", "PFDCompassA"}), -3);
}

}  // namespace
}  // namespace pfd
