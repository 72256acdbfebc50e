/*
 * Drives the hub's autopilot, nav display, radios and status windows by pressing their items and
 * calling their refresh functions, then checks the store, the shown texts and ticks, and the
 * commands that reach node 14. A press either writes store variables or sends a SimUpdate, which
 * SimCommands catches on its loopback peer and TakeSent returns in serial order; a refresh reads
 * the store back into the window. The dialogs come from hub::UtilityWindows and are the same in
 * every test, so SetUp lets earlier arrow edits lapse first. The last test builds every hub window
 * and checks where each opens.
 */
#include "hub/utilwindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "hub/alarmpanel.h"
#include "hub/hub.h"
#include "hub/launcher.h"
#include "hub/placement.h"
#include "hub/profilemanager.h"
#include "hub/profiles.h"
#include "hub/store.h"
#include "hub/tests/simcommands.h"
#include "hub/tests/stepped_wait.h"
#include "hub/windows.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

// FLTK keeps a font pattern of fontconfig's to the end of the process (LeakSanitizer).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace common;
using namespace std::chrono_literals;
using hubtest::Cmd;
using hubtest::SteppedWait;
using platform::dialog::Dialog;

// The store fresh for every test and a UDP peer on loopback standing in for the simulator
// interface (node 14), so a click's SimUpdate is seen as the simulator would get it.
class UtilWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The namespace comes first because SimCommands binds the simulator interface's fixed port;
    // where none can be entered the test is skipped before anything is built.
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    ASSERT_TRUE(OpenLog("Hub.log"));
    hub::InitStore();
    // Wires node 14 to the peer; TearDown destroys it, which clears node 14's client record and
    // closes the sending socket before the next test.
    sim_ = std::make_unique<hubtest::SimCommands>();
    Settle();
  }
  void TearDown() override { sim_.reset(); }

  // An ASSERT inside these helpers only returns from the helper, so a refused write is reported
  // while the test goes on.
  static void SetInt(int index, int32_t v) { ASSERT_TRUE(hub::SetHubIntDirect(index, v)); }
  static void SetDouble(int index, double v) { ASSERT_TRUE(hub::SetHubDoubleDirect(index, v)); }
  static int32_t Int(int index) { return hub::GetHubInt(index); }

  // Each returns the one shared dialog, so a pending arrow edit can carry over from an earlier
  // test.
  static Dialog& Ap() { return hub::UtilityWindows().autopilot; }
  static Dialog& Nd() { return hub::UtilityWindows().navDisplay; }
  static Dialog& Radios() { return hub::UtilityWindows().radios; }

  // Enough refreshes for any arrow edit of an earlier case to lapse.
  static void Settle() {
    // Ten is the number of refreshes after which an unreported edit lapses, as
    // AnEditedValueShowsUntilReportedOrTenRefreshes shows.
    for (int i = 0; i < 10; ++i) hub::RefreshAutopilot();
  }

  // Also restarts the count of sent datagrams, so a call before a press discards whatever went out
  // earlier.
  std::vector<Cmd> TakeSent() { return sim_->TakeSent(); }

  testkit::ScratchDir dir_;
  std::unique_ptr<hubtest::SimCommands> sim_;
};

// ---- Autopilot ----------------------------------------------------------------------------

TEST_F(UtilWindowsTest, AutopilotArrowsStepWrapAndLimitAndSendTheSetVariable) {
  // The left arrows step heading by 10, altitude by 1000 and speed by 10, the right ones by 1, 100
  // and 1. Heading wraps within 1 to 360 and shows 360 as 0; altitude and speed stop at 0. A
  // report is rounded first, so 359.995 counts as 360 and +1 sends 1, and 249.996 counts as 250.
  struct Case {
    const char* name;
    int reported;  // the variable the window shows
    double value;
    int arrow;  // the value's item plus its arrow
    int command;
    int32_t sent;
    const char* shown;
  };
  const Case cases[] = {
      {"355 + 10 wraps to 5", VarMcpHeading, 355, hub::ItemApHeading + hub::LeftUp, VarMcpHeadingSet, 5, "  5 "},
      {"5 - 10 wraps to 355", VarMcpHeading, 5, hub::ItemApHeading + hub::LeftDown, VarMcpHeadingSet, 355, "355 "},
      {"350 + 10 is 360, shown as 0", VarMcpHeading, 350, hub::ItemApHeading + hub::LeftUp, VarMcpHeadingSet, 360,
       "  0 "},
      {"0 - 1 wraps to 359", VarMcpHeading, 0, hub::ItemApHeading + hub::RightDown, VarMcpHeadingSet, 359, "359 "},
      {"a report just under 360 counts as 360", VarMcpHeading, 359.995, hub::ItemApHeading + hub::RightUp,
       VarMcpHeadingSet, 1, "  1 "},
      {"altitude 500 - 1000 stops at 0", VarMcpAltitude, 500, hub::ItemApAltitude + hub::LeftDown, VarMcpAltitudeSet, 0,
       "    0 "},
      {"altitude + 1000", VarMcpAltitude, 35000, hub::ItemApAltitude + hub::LeftUp, VarMcpAltitudeSet, 36000, "36000 "},
      {"altitude - 100", VarMcpAltitude, 35000, hub::ItemApAltitude + hub::RightDown, VarMcpAltitudeSet, 34900,
       "34900 "},
      {"speed 5 - 10 stops at 0", VarMcpSpeed, 5, hub::ItemApSpeed + hub::LeftDown, VarMcpSpeedSet, 0, "  0 "},
      {"speed + 1", VarMcpSpeed, 249.996, hub::ItemApSpeed + hub::RightUp, VarMcpSpeedSet, 251, "251 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDouble(c.reported, c.value);
    // Lets the previous case's edit lapse, so the arrow steps from the reported value.
    Settle();
    // Drains what the set-up sent, so only the press's command is compared.
    TakeSent();
    Ap().Press(c.arrow);
    EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{c.command, c.sent}}));
    // The Set variable is stored as well as sent.
    EXPECT_EQ(Int(c.command), c.sent);
    // Taking the arrow's offset, modulo ten from ItemApHeading, off its id leaves the value's own
    // item, e.g. ItemApAltitude + LeftDown becomes ItemApAltitude, whose text shows the result.
    EXPECT_EQ(Ap().Text(c.arrow - (c.arrow - hub::ItemApHeading) % 10), c.shown);
  }
}

TEST_F(UtilWindowsTest, AnEditedValueShowsUntilReportedOrTenRefreshes) {
  SetDouble(VarMcpHeading, 100);
  Settle();
  Ap().Press(hub::ItemApHeading + hub::LeftUp);
  Ap().Press(hub::ItemApHeading + hub::RightUp);  // steps from the edited value
  // The second press steps from the edited 110, not the reported 100, so 111 is sent.
  EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{VarMcpHeadingSet, 110}, {VarMcpHeadingSet, 111}}));
  // Nine refreshes keep the edit on show; the tenth drops it and the window returns to the store's
  // 100.
  for (int i = 0; i < 9; ++i) hub::RefreshAutopilot();
  EXPECT_EQ(Ap().Text(hub::ItemApHeading), "111 ");
  hub::RefreshAutopilot();
  EXPECT_EQ(Ap().Text(hub::ItemApHeading), "100 ") << "ten refreshes without the report";

  // The report ends the edit at once; the speed's edit shares the count with the heading's.
  Ap().Press(hub::ItemApHeading + hub::RightUp);
  // Five refreshes into the new heading edit of 101.
  for (int i = 0; i < 5; ++i) hub::RefreshAutopilot();
  // From the fresh store's speed of 0 the small arrow gives 1.
  Ap().Press(hub::ItemApSpeed + hub::RightUp);
  // The report of 101 matches the edit and ends it, so the report of 120 shows at the very next
  // refresh.
  SetDouble(VarMcpHeading, 101);
  hub::RefreshAutopilot();
  SetDouble(VarMcpHeading, 120);
  hub::RefreshAutopilot();
  EXPECT_EQ(Ap().Text(hub::ItemApHeading), "120 ");
  EXPECT_EQ(Ap().Text(hub::ItemApSpeed), "  1 ") << "its own edit still stands";
  // The speed's edit saw two refreshes after its press and needs eight more to reach ten, so its
  // press restarted the count the heading's edit had run five into.
  for (int i = 0; i < 8; ++i) hub::RefreshAutopilot();
  EXPECT_EQ(Ap().Text(hub::ItemApSpeed), "  0 ");
}

// TO/GA, VNAV and LNAV write the store and send nothing; the holds both write and send their own
// variable; thrust arm, approach and localiser send a separate command variable. TO/GA engages
// only with flaps out, and VNAV off clears both armed and engaged.
TEST_F(UtilWindowsTest, AutopilotBoxes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> before;  // the store as the refresh shows it
    int box;
    std::vector<Cmd> sent;                       // what reaches the simulator
    std::vector<std::pair<int, int32_t>> after;  // the store after the click
  };
  const Case cases[] = {
      {"TO/GA with flaps up does nothing",
       {{VarFlapsDetent, 0}, {VarTogaEngaged, 0}},
       hub::ItemApToga,
       {},
       {{VarTogaEngaged, 0}}},
      {"TO/GA with flaps out engages",
       {{VarFlapsDetent, 2}, {VarTogaEngaged, 0}},
       hub::ItemApToga,
       {},
       {{VarTogaEngaged, 1}}},
      {"unticking TO/GA disengages",
       {{VarFlapsDetent, 0}, {VarTogaEngaged, 1}},
       hub::ItemApToga,
       {},
       {{VarTogaEngaged, 0}}},
      {"heading hold on",
       {{VarHeadingHold, 0}},
       hub::ItemApHeading + hub::HoldOffset,
       {{VarHeadingHold, 1}},
       {{VarHeadingHold, 1}}},
      {"altitude hold off",
       {{VarAltitudeHold, 1}},
       hub::ItemApAltitude + hub::HoldOffset,
       {{VarAltitudeHold, 0}},
       {{VarAltitudeHold, 0}}},
      {"thrust arm", {{VarAutothrottleArmed, 0}}, hub::ItemApThrustArm, {{VarAutothrottleArmSet, 1}}, {}},
      {"approach", {{VarApproachHold, 0}}, hub::ItemApApp, {{VarApproachCommand, 1}}, {}},
      {"localiser off", {{VarNavHold, 1}}, hub::ItemApLoc, {{VarNavHoldCommand, 0}}, {}},
      {"VNAV off drops the engaged mode",
       {{VarVnavEngaged, 1}, {VarVnavArmed, 1}},
       hub::ItemApVnav,
       {},
       {{VarVnavArmed, 0}, {VarVnavEngaged, 0}}},
      {"LNAV on",
       {{VarLnavEngaged, 0}, {VarLnavArmed, 0}},
       hub::ItemApLnav,
       {},
       {{VarLnavArmed, 1}, {VarLnavEngaged, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last pair in before is the variable the box shows.
    for (auto [var, v] : c.before) SetInt(var, v);
    hub::RefreshAutopilot();
    TakeSent();
    Ap().Press(c.box);
    EXPECT_EQ(TakeSent(), c.sent);
    for (auto [var, v] : c.after) EXPECT_EQ(Int(var), v) << common::CatalogueRows[static_cast<size_t>(var)].name;
    hub::RefreshAutopilot();
    // The refreshed tick follows the store, not the click: for thrust arm, which only sends
    // VarAutothrottleArmSet, the box shows whatever VarAutothrottleArmed now holds.
    EXPECT_EQ(Ap().Checked(c.box), Int(c.before.back().first) != 0) << "the refresh shows the variable";
  }
}

// The window still shows the hold off while the store already holds 1; the press does not send a
// hold the store already has.
TEST_F(UtilWindowsTest, AHoldAlreadyOnIsNotSentAgain) {
  SetInt(VarHeadingHold, 0);
  hub::RefreshAutopilot();
  SetInt(VarHeadingHold, 1);  // a panel engaged it since the last refresh
  TakeSent();
  Ap().Press(hub::ItemApHeading + hub::HoldOffset);
  EXPECT_EQ(TakeSent(), std::vector<Cmd>{});
}

TEST_F(UtilWindowsTest, FlightDirectorAndAutopilotBoxesFollowOnlyAChange) {
  for (auto [shown, box, command] : {std::tuple{VarFlightDirectorOn, hub::ItemApFlightDir, VarFlightDirectorSet},
                                     std::tuple{VarAutopilotEngaged, hub::ItemApAutopilot, VarAutopilotMasterSet}}) {
    SCOPED_TRACE(common::CatalogueRows[static_cast<size_t>(shown)].name);
    SetInt(shown, 1);
    hub::RefreshAutopilot();
    SetInt(shown, 0);
    hub::RefreshAutopilot();
    // A refresh moves these boxes only when the variable changed since the previous refresh, so
    // the change from 1 to 0 is what unticks the box.
    ASSERT_FALSE(Ap().Checked(box));
    TakeSent();
    Ap().Press(box);
    EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{command, 1}}));
    hub::RefreshAutopilot();
    EXPECT_TRUE(Ap().Checked(box)) << "the variable has not changed: the tick stands";
    // Another change, to 1 and back to 0, is needed before the box unticks.
    SetInt(shown, 1);
    hub::RefreshAutopilot();
    SetInt(shown, 0);
    hub::RefreshAutopilot();
    EXPECT_FALSE(Ap().Checked(box));
  }
}

// ---- Nav Display --------------------------------------------------------------------------

TEST_F(UtilWindowsTest, ModePlusAndRangeArrows) {
  // The mode steps from 7 back to 0 and a value outside the table restarts at 0, while the range
  // stays between 0 (5 NM) and 7 (640 NM) without wrapping. A press writes the store at once; the
  // text follows at the next refresh.
  struct Case {
    int column;
    int var;
    int32_t before;
    int button;
    int32_t after;
    const char* shown;
  };
  const Case cases[] = {
      {hub::ItemNdCaptain, VarCaptNdMode, 0, hub::NdModeNext, 1, "Exp Map Arc"},
      {hub::ItemNdCaptain, VarCaptNdMode, 6, hub::NdModeNext, 7, "Plan Mode"},
      {hub::ItemNdCaptain, VarCaptNdMode, 7, hub::NdModeNext, 0, "Exp Map"},
      {hub::ItemNdFirstOfficer, VarFoNdMode, 3, hub::NdModeNext, 4, "Centered VOR"},
      {hub::ItemNdFirstOfficer, VarFoNdMode, 42, hub::NdModeNext, 0, "Exp Map"},  // out of the table
      {hub::ItemNdCaptain, VarCaptNdRange, 3, hub::NdRange + hub::LeftUp, 4, "80 NM"},
      {hub::ItemNdCaptain, VarCaptNdRange, 7, hub::NdRange + hub::LeftUp, 7, "640 NM"},
      {hub::ItemNdFirstOfficer, VarFoNdRange, 0, hub::NdRange + hub::LeftDown, 0, "5 NM"},
      {hub::ItemNdFirstOfficer, VarFoNdRange, 1, hub::NdRange + hub::LeftDown, 0, "5 NM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(common::CatalogueRows[static_cast<size_t>(c.var)].name) + " " + std::to_string(c.before));
    SetInt(c.var, c.before);
    Nd().Press(c.column + c.button);
    EXPECT_EQ(Int(c.var), c.after);
    hub::RefreshNavDisplay();
    // Mode variables show in the mode text, range variables in the range text.
    const int text = c.var == VarCaptNdMode || c.var == VarFoNdMode ? hub::NdMode : hub::NdRange;
    EXPECT_EQ(Nd().Text(c.column + text), c.shown);
  }
  // Values outside the tables, mode 8 and range -1, leave both texts empty.
  SetInt(VarCaptNdMode, 8);
  SetInt(VarCaptNdRange, -1);
  hub::RefreshNavDisplay();
  EXPECT_EQ(Nd().Text(hub::ItemNdCaptain + hub::NdMode), "");
  EXPECT_EQ(Nd().Text(hub::ItemNdCaptain + hub::NdRange), "");
}

// One press ticks the pressed source and clears its partner's variable and tick, with no refresh
// between; a second press turns the pointer off with both at 0.
TEST_F(UtilWindowsTest, AdfAndVorOfAPointerExcludeEachOther) {
  struct Case {
    const char* name;
    int column;
    int adfVar, vorVar;
    int adfBox, vorBox;
    bool pressAdf;
  };
  const int cap = hub::ItemNdCaptain, fo = hub::ItemNdFirstOfficer;
  const Case cases[] = {
      {"captain pointer 1 ADF", cap, VarCaptPointer1Adf, VarCaptPointer1Vor, hub::NdPointer1Adf, hub::NdPointer1Vor,
       true},
      {"captain pointer 2 VOR", cap, VarCaptPointer2Adf, VarCaptPointer2Vor, hub::NdPointer2Adf, hub::NdPointer2Vor,
       false},
      {"first officer pointer 1 VOR", fo, VarFoPointer1Adf, VarFoPointer1Vor, hub::NdPointer1Adf, hub::NdPointer1Vor,
       false},
      {"first officer pointer 2 ADF", fo, VarFoPointer2Adf, VarFoPointer2Vor, hub::NdPointer2Adf, hub::NdPointer2Vor,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int pressed = c.pressAdf ? c.adfVar : c.vorVar, other = c.pressAdf ? c.vorVar : c.adfVar;
    const int pressedBox = c.column + (c.pressAdf ? c.adfBox : c.vorBox);
    const int otherBox = c.column + (c.pressAdf ? c.vorBox : c.adfBox);
    // The other source starts on and shown ticked, so the press must take it off.
    SetInt(pressed, 0);
    SetInt(other, 1);
    hub::RefreshNavDisplay();
    ASSERT_TRUE(Nd().Checked(otherBox));
    Nd().Press(pressedBox);
    EXPECT_EQ(Int(pressed), 1);
    EXPECT_EQ(Int(other), 0);
    EXPECT_TRUE(Nd().Checked(pressedBox));
    EXPECT_FALSE(Nd().Checked(otherBox));
    Nd().Press(pressedBox);  // unticked: the pointer is off
    EXPECT_EQ(Int(pressed), 0);
    EXPECT_EQ(Int(other), 0);
  }
}

// Each option's press flips its variable from 0 to 1 and back, with no refresh between the
// presses.
TEST_F(UtilWindowsTest, MapOptionsTakeTheTick) {
  const std::pair<int, int> options[] = {
      {hub::ItemNdCaptain + hub::NdAirports, VarCaptShowAirports},
      {hub::ItemNdCaptain + hub::NdStations, VarCaptShowStations},
      {hub::ItemNdCaptain + hub::NdWaypoints, VarCaptShowWaypoints},
      {hub::ItemNdFirstOfficer + hub::NdAirports, VarFoShowAirports},
      {hub::ItemNdFirstOfficer + hub::NdStations, VarFoShowStations},
      {hub::ItemNdFirstOfficer + hub::NdWaypoints, VarFoShowWaypoints},
  };
  for (auto [box, var] : options) {
    SCOPED_TRACE(common::CatalogueRows[static_cast<size_t>(var)].name);
    SetInt(var, 0);
    hub::RefreshNavDisplay();
    Nd().Press(box);
    EXPECT_EQ(Int(var), 1);
    Nd().Press(box);
    EXPECT_EQ(Int(var), 0);
  }
}

// The arrows only mark a course in the window; while the reported course differs, every refresh
// sends CourseSet with the mark, and a matching report clears the mark so nothing more is sent.
TEST_F(UtilWindowsTest, ObsIsSentByTheRefreshUntilTheSimulatorReportsIt) {
  for (auto [column, course, courseSet] : {std::tuple{hub::ItemNdCaptain, VarCourse1, VarCourse1Set},
                                           std::tuple{hub::ItemNdFirstOfficer, VarCourse2, VarCourse2Set}}) {
    SCOPED_TRACE(column);
    // 354.996 rounds to 355 for the text.
    SetDouble(course, 354.996);
    hub::RefreshNavDisplay();
    TakeSent();
    EXPECT_EQ(Nd().Text(column + hub::NdObs), "  355 ");
    // The left arrow adds 10 to 355 and wraps to 5, the right one takes 1, giving 4.
    Nd().Press(column + hub::NdObs + hub::LeftUp);
    Nd().Press(column + hub::NdObs + hub::RightDown);
    EXPECT_EQ(Nd().Text(column + hub::NdObs), "    4 ");
    EXPECT_EQ(TakeSent(), std::vector<Cmd>{}) << "the arrows only mark the course";
    hub::RefreshNavDisplay();
    hub::RefreshNavDisplay();
    // Two refreshes send two identical commands: the command repeats until the report arrives.
    EXPECT_EQ(TakeSent(), (std::vector<Cmd>{{courseSet, 4}, {courseSet, 4}}));
    SetDouble(course, 4);
    hub::RefreshNavDisplay();
    EXPECT_EQ(TakeSent(), std::vector<Cmd>{});
    SetDouble(course, 20);
    hub::RefreshNavDisplay();
    EXPECT_EQ(Nd().Text(column + hub::NdObs), "   20 ");
    // After the report of 4 cleared the mark, a report of 20 is simply shown.
    EXPECT_EQ(TakeSent(), std::vector<Cmd>{}) << "the mark went with the report";
  }
}

// ---- Radios -------------------------------------------------------------------------------

TEST_F(UtilWindowsTest, RadioClicksSendTheirCommands) {
  // COM and NAV items, main or standby, send a swap with value 0, and their left or right arrows
  // send coarse or fine steps with value 0 whatever the shift. ADF arrows put the step in the
  // value: left 100, or 1000 with shift; right 1, or 10 with shift.
  struct Case {
    int item;
    bool shift;
    Cmd sent;
  };
  const Case cases[] = {
      {hub::ItemCom1, false, {VarCom1Swap, 0}},
      {hub::ItemCom2 + hub::RadioStandby, false, {VarCom2Swap, 0}},
      {hub::ItemNav1 + hub::RadioStandby, false, {VarNav1Swap, 0}},
      {hub::ItemNav2, false, {VarNav2Swap, 0}},
      {hub::ItemCom1 + hub::LeftUp, false, {VarCom1CoarseUp, 0}},
      {hub::ItemCom1 + hub::RightDown, false, {VarCom1FineDown, 0}},
      {hub::ItemCom2 + hub::LeftDown, true, {VarCom2CoarseDown, 0}},
      {hub::ItemNav1 + hub::RightUp, false, {VarNav1FineUp, 0}},
      {hub::ItemNav2 + hub::LeftUp, false, {VarNav2CoarseUp, 0}},
      {hub::ItemAdf1 + hub::LeftUp, false, {VarAdf1Up, 100}},
      {hub::ItemAdf1 + hub::LeftUp, true, {VarAdf1Up, 1000}},
      {hub::ItemAdf1 + hub::RightDown, false, {VarAdf1Down, 1}},
      {hub::ItemAdf1 + hub::RightDown, true, {VarAdf1Down, 10}},
      {hub::ItemAdf2 + hub::LeftDown, true, {VarAdf2Down, 1000}},
      {hub::ItemAdf2 + hub::RightUp, false, {VarAdf2Up, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Radios().Press(c.item, c.shift);
    EXPECT_EQ(TakeSent(), std::vector<Cmd>{c.sent});
  }
  Radios().Press(hub::ItemAdf1);  // ADF frequencies do not swap
  EXPECT_EQ(TakeSent(), std::vector<Cmd>{});
}

// COM and NAV doubles show three decimals; an ADF integer is in tenths, so 3795 shows 379.5 and
// 17000 shows 1700.0.
TEST_F(UtilWindowsTest, RadioFrequencies) {
  SetDouble(VarCom1Frequency, 118.3);
  SetDouble(VarNav2StandbyFrequency, 110.55);
  SetInt(VarAdf1Frequency, 3795);
  SetInt(VarAdf2StandbyFrequency, 17000);
  hub::RefreshRadios();
  EXPECT_EQ(Radios().Text(hub::ItemCom1), "118.300 ");
  EXPECT_EQ(Radios().Text(hub::ItemNav2 + hub::RadioStandby), "110.550 ");
  EXPECT_EQ(Radios().Text(hub::ItemAdf1), "  379.5 ");
  EXPECT_EQ(Radios().Text(hub::ItemAdf2 + hub::RadioStandby), " 1700.0 ");
}

// ---- Status -------------------------------------------------------------------------------

TEST_F(UtilWindowsTest, StatusFields) {
  // Heading, altitude and airspeed drop their fractions without rounding (87.9 shows 87), gear 0
  // shows UP, pause 0 shows ON, and the message counters are padded to five characters.
  SetDouble(VarHeading, 87.9);
  SetDouble(VarAltitude, 12345.6);
  SetDouble(VarIndicatedAirspeed, 250.2);
  SetInt(VarFlapsDetent, 3);
  SetInt(VarGearLever, 0);
  SetDouble(VarAltimeterSetting, 29.92);
  SetInt(VarPauseDisplay, 0);
  SetInt(VarShowFrameStats, 1);
  SetInt(VarShowNetStats, 0);
  SetInt(VarTotalMessages, 4711);
  SetInt(VarMissedMessages, 2);
  hub::RefreshStatus();
  const Dialog& d = hub::UtilityWindows().status;
  EXPECT_EQ(d.Describe(),
            "Status | 2401= 87  2402=12345  2403=250  2404=detent 3  2405=UP 2406=29.92  2407=ON  2408=    1  "
            "2409=    0  2410= 4711  2411=    2 ");
  // The second refresh checks the other side of the gear and pause texts: 1 shows DOWN and OFF.
  SetInt(VarGearLever, 1);
  SetInt(VarPauseDisplay, 1);
  hub::RefreshStatus();
  EXPECT_EQ(d.Text(hub::ItemStGear), "DOWN");
  EXPECT_EQ(d.Text(hub::ItemStPause), "OFF ");
}

// ---- Windows ------------------------------------------------------------------------------

TEST_F(UtilWindowsTest, CloseButtonsAndTheWindowManagerHide) {
  hub::UtilityDialogs& w = hub::UtilityWindows();
  const std::pair<Dialog*, int> closes[] = {{&w.autopilot, hub::ItemApClose},
                                            {&w.navDisplay, hub::ItemNdClose},
                                            {&w.radios, hub::ItemRadiosClose},
                                            {&w.status, hub::ItemStatusClose}};
  const char* classes[] = {"autopilot", "navdisp", "radios", "status"};
  const int ids[] = {115, 113, 114, 107};
  const hub::WindowPlace places[] = {hub::AutopilotPlace, hub::NavDisplayPlace, hub::RadiosPlace, hub::StatusPlace};
  // Each window must carry its class, id and the position of its WindowPlace, and both its close
  // button and a close from the window manager must hide it.
  for (size_t i = 0; i < 4; ++i) {
    Dialog& d = *closes[i].first;
    EXPECT_EQ(d.Spec().windowClass, classes[i]);
    EXPECT_EQ(d.Spec().id, ids[i]);
    EXPECT_EQ(d.Position(), (std::pair{places[i].x, places[i].y}));
    // Shown before each close, so the hide is the close's doing.
    d.Show(true);
    d.Press(closes[i].second);
    EXPECT_FALSE(d.Visible());
    d.Show(true);
    d.Close();
    EXPECT_FALSE(d.Visible());
  }
}

// The only test that opens a window: the refresh thread it starts lives to the end.
TEST_F(UtilWindowsTest, OpeningStartsOneRefreshThreadThatRefreshesOnlyAShownWindow) {
  // Static, so the object the hook calls outlives this test along with the thread.
  static SteppedWait stepped;
  // The hook replaces the thread's timed wait, so the thread moves on only when the test steps it.
  hub::SetRefreshWait([](std::chrono::milliseconds ms) { return stepped(ms); });
  Dialog& status = hub::UtilityWindows().status;
  SetInt(VarFlapsDetent, 1);
  hub::OpenStatusWindow();
  // The thread has reached its first wait, so the window is shown before any refresh has run.
  ASSERT_TRUE(stepped.WaitForAsked(1));
  EXPECT_TRUE(status.Visible());
  EXPECT_EQ(stepped.Asked(), std::vector<int>{3000}) << "the first refresh waits 3 s";
  // Ends the 3000 ms wait, lets one refresh run and returns once the thread waits again, here for
  // 333 ms.
  stepped.Step();
  EXPECT_EQ(status.Text(hub::ItemStFlaps), "detent 1 ");

  status.Press(hub::ItemStatusClose);
  SetInt(VarFlapsDetent, 2);
  // The refresh this step allows skips the hidden window, so the text keeps detent 1.
  stepped.Step();
  EXPECT_EQ(status.Text(hub::ItemStFlaps), "detent 1 ") << "hidden: not refreshed";

  hub::OpenStatusWindow();  // shown again, by the same thread
  stepped.Step();
  EXPECT_TRUE(status.Visible());
  EXPECT_EQ(status.Text(hub::ItemStFlaps), "detent 2 ");
  // One 3000 ms wait, then one 333 ms wait after each of the three steps: no second thread added
  // waits of its own.
  EXPECT_EQ(stepped.Asked(), (std::vector<int>{3000, 333, 333, 333}));

  // Releases the thread from the stepped wait with false; with no further Step it would stay held
  // there.
  stepped.Stop();
  hub::StopUtilityWindows();
  // Clears the hook so nothing later goes through the stepped wait.
  hub::SetRefreshWait({});
}

}  // namespace

namespace {

// Every window the hub opens, where it opens: on a 1920x1080 screen each is whole and none
// is over another (the summary and details frames take turns in one place).
TEST(HubWindowPlaces, EveryWindowOpensWholeOnAFullHdScreenAndNoneOverAnother) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(OpenLog("Hub.log"));
  hub::InitStore();
  hub::InitProfiles();
  // Set before any window is created, so every place is checked with these options in effect.
  hub::Options.xloc = 20;
  hub::Options.yloc = 20;
  // The menu's callback does nothing here.
  hub::CreateMenuWindow([] {});
  hub::CreateManagerWindows();
  hub::CreateFlightManagerWindow();
  hub::CreateProfileManager();
  hub::CreateInfoPanel();
  struct Shown {
    const char* name;
    const Dialog& dialog;
  };
  hub::UtilityDialogs& utility = hub::UtilityWindows();
  const Shown windows[] = {
      {"details", hub::Manager().details},  // the larger of the two frames
      {"menu", hub::Manager().menu},
      {"flight manager", hub::Manager().fmc},
      {"profile manager", hub::ProfileManagerDialog()},
      {"auto start", hub::AutoStartDialog()},
      {"alarm panel", hub::InfoPanel()},
      {"autopilot", utility.autopilot},
      {"nav display", utility.navDisplay},
      {"radios", utility.radios},
      {"status", utility.status},
  };
  struct Box {
    int left, top, right, bottom;
  };
  const auto box = [](const Dialog& d) {
    const auto [x, y] = d.Position();
    return Box{x, y, x + d.Spec().width, y + d.Spec().height};
  };
  // The summary opens exactly where the details frame does, so only details is checked below.
  EXPECT_EQ(hub::Manager().summary.Position(), hub::Manager().details.Position());
  for (const Shown& w : windows) {
    const Box b = box(w.dialog);
    EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= 1920 && b.bottom <= 1080)
        << w.name << " at " << b.left << "," << b.top << " to " << b.right << "," << b.bottom;
  }
  // Each pair is checked once, j starting past i.
  for (size_t i = 0; i < std::size(windows); ++i) {
    for (size_t j = i + 1; j < std::size(windows); ++j) {
      const Box a = box(windows[i].dialog), b = box(windows[j].dialog);
      // Edges are compared with <=, so windows that only touch, as when a.right equals b.left,
      // count as apart.
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << windows[i].name << " and " << windows[j].name << " overlap";
    }
  }
}

}  // namespace
