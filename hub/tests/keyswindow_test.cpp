/*
 * Tests the hub's keys window, where typed keys or clicked buttons pick an instrument screen and
 * then change that instrument's settings straight in the hub store. Tests drive the window through
 * hub::KeysKeyDown, hub::KeysClick and the Dialog's Press and Key. They then check the selected
 * instrument, the whole store, and the buttons' visibility, colour and text. The window and its
 * selection live for the whole process, so the fixture returns to the selection screen before each
 * test. The repaint thread's wait is swapped for a stepped one, so repaints happen only when a
 * test allows them.
 */
#include "hub/keyswindow.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "hub/store.h"
#include "hub/tests/simcommands.h"
#include "hub/tests/stepped_wait.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

namespace {

using namespace common;
using platform::dialog::Dialog;

// A catalogue variable index with the int either seeded into the store before a case or expected
// in it afterwards.
struct VarValue {
  int var;
  int32_t value;
};

// Scans the button table for the entry with this group and key; a button's dialog item id is
// hub::ItemKeysButton plus its index in the table, so the table's order fixes the ids. On no match
// it records a failure and returns 0, so the test goes on with a wrong item rather than stopping.
int ItemOf(int group, int key) {
  int count = 0;
  const hub::KeysButton* buttons = hub::KeysButtons(count);
  for (int i = 0; i < count; ++i) {
    if (static_cast<int>(buttons[i].group) == group && buttons[i].key == key) return hub::ItemKeysButton + i;
  }
  ADD_FAILURE() << "no button for key " << key;
  return 0;
}
// Lets callers pass the enum, compared as an int just like the table's group.
int ItemOf(hub::KeysGroup group, int key) { return ItemOf(static_cast<int>(group), key); }

// Checks the window's spec and place, which later calls do not change.
TEST(KeysWindowCreation, HiddenAtItsPlaceWithItsClassAndTitle) {
  Dialog& d = hub::CreateKeysWindow();
  EXPECT_EQ(d.Spec().windowClass, "QelKeys");
  EXPECT_EQ(d.Spec().title, "Orvane");
  EXPECT_EQ(d.Spec().width, 460);
  EXPECT_EQ(d.Spec().height, 700);
  EXPECT_EQ(d.Position(), std::make_pair(354, 100));
  EXPECT_TRUE(d.Spec().navigationKeys);
  // The window is built once per process: its first sight is seen in a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The "threadsafe" death-test style runs the child in a freshly started process, so
  // CreateKeysWindow builds the window there for the first time. std::_Exit ends it with no
  // destructors or exit handlers that could alter the exit code.
  EXPECT_EXIT(
      {
        Dialog& fresh = hub::CreateKeysWindow();
        const bool asMade = !fresh.Visible() && hub::SelectedInstrument() == hub::InstrumentNone &&
                            fresh.Text(hub::ItemKeysHeading) == "Enter Key Or Use Mouse To Select Instrument";
        std::_Exit(asMade ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A fresh store for every case, the window back on the selection screen, and node 14
// connected to a loopback peer so that anything sent to the simulator would be counted.
class KeysWindowTest : public ::testing::Test {
 protected:
  // Skips where no private network namespace can be made, since the simulator peer needs its own
  // loopback. KeyTab leaves whatever screen an earlier test left open; the assertion proves each
  // test starts on the selection screen.
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    ASSERT_TRUE(OpenLog("Hub.log"));
    hub::InitStore();
    sim_ = std::make_unique<hubtest::SimCommands>();
    hub::KeysKeyDown(hub::KeyTab);
    ASSERT_EQ(hub::SelectedInstrument(), hub::InstrumentNone);
  }
  // Drops the simulator peer at the end of each test, so the next SetUp builds its own.
  void TearDown() override { sim_.reset(); }

  // Feeds the codes through KeysKeyDown in order, just as if they were typed one after another.
  static void Keys(std::initializer_list<int> keys) {
    for (int k : keys) hub::KeysKeyDown(k);
  }

  testkit::ScratchDir dir_;
  std::unique_ptr<hubtest::SimCommands> sim_;
};

// Each case seeds some variables, types its keys, and then compares every store entry with the
// expected one. A stray write to any other variable therefore fails the case.
TEST_F(KeysWindowTest, KeySequencesSetTheirVariablesAndNothingElse) {
  using hub::KeyDown, hub::KeyLeft, hub::KeyRight, hub::KeyTab, hub::KeyUp;
  struct Case {
    const char* name;
    std::vector<VarValue> before;
    std::vector<int> keys;
    std::vector<VarValue> after;  // every other variable keeps its value
    int instrument;
  };
  // Worked examples from these cases: a mode stays in 0..7, Left adds one and Right takes one,
  // both with wrap. Eight Lefts bring 3 back to 3, so nothing changes. Range is clamped to 0..7. A
  // stored mode out of range is first brought into 0..7: 42 becomes 2 and then Left gives 3; -5
  // becomes 3 and Right gives 2. INT_MAX becomes 7 and Left gives 0; INT_MIN becomes 0 and Right
  // gives 7. F, E, D and Z toggle bits 0, 2, 4 and 6 for the captain, giving 0x55, and bits 1, 3,
  // 5 and 7 for the first officer, giving 0xAA.
  const std::vector<Case> cases = {
      {"N, Left eight times: the mode comes round",
       {{VarCaptNdMode, 3}},
       {'N', KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyLeft},
       {},
       hub::InstrumentNavLeft},
      {"Left from 7 wraps to 0", {{VarCaptNdMode, 7}}, {'N', KeyLeft}, {{VarCaptNdMode, 0}}, hub::InstrumentNavLeft},
      {"Right from 0 wraps to 7", {}, {'N', KeyRight}, {{VarCaptNdMode, 7}}, hub::InstrumentNavLeft},
      {"O: the first officer's mode", {{VarFoNdMode, 2}}, {'O', KeyLeft}, {{VarFoNdMode, 3}}, hub::InstrumentNavRight},
      {"O, Up at range 7 stays 7", {{VarFoNdRange, 7}}, {'O', KeyUp}, {}, hub::InstrumentNavRight},
      {"Down at range 0 stays 0", {}, {'O', KeyDown}, {}, hub::InstrumentNavRight},
      {"N, Up and Up", {{VarCaptNdRange, 3}}, {'N', KeyUp, KeyUp}, {{VarCaptNdRange, 5}}, hub::InstrumentNavLeft},
      {"a stored mode out of 0..7 wraps into it",
       {{VarCaptNdMode, 42}},
       {'N', KeyLeft},
       {{VarCaptNdMode, 3}},
       hub::InstrumentNavLeft},
      {"a negative stored mode wraps into 0..7",
       {{VarCaptNdMode, -5}},
       {'N', KeyRight},
       {{VarCaptNdMode, 2}},
       hub::InstrumentNavLeft},
      {"a stored range above 7 comes down to 7",
       {{VarFoNdRange, 100}},
       {'O', KeyDown},
       {{VarFoNdRange, 7}},
       hub::InstrumentNavRight},
      {"a negative stored range comes up to 0",
       {{VarFoNdRange, -3}},
       {'O', KeyUp},
       {{VarFoNdRange, 0}},
       hub::InstrumentNavRight},
      {"the largest stored mode steps without overflow",
       {{VarCaptNdMode, INT_MAX}},
       {'N', KeyLeft},
       {{VarCaptNdMode, 0}},
       hub::InstrumentNavLeft},
      {"the smallest stored mode steps without overflow",
       {{VarFoNdMode, INT_MIN}},
       {'O', KeyRight},
       {{VarFoNdMode, 7}},
       hub::InstrumentNavRight},
      {"the extreme ranges step without overflow",
       {{VarCaptNdRange, INT_MAX}, {VarFoNdRange, INT_MIN}},
       {'N', KeyUp, KeyTab, 'O', KeyDown},
       {{VarCaptNdRange, 7}, {VarFoNdRange, 0}},
       hub::InstrumentNavRight},
      {"A, S, W toggle the captain's",
       {{VarCaptShowAirports, 0}, {VarCaptShowStations, 0}},
       {'N', 'A', 'S', 'W', 'W'},
       {{VarCaptShowAirports, 1}, {VarCaptShowStations, 1}},
       hub::InstrumentNavLeft},
      {"A, S, W toggle the first officer's",
       {{VarFoShowAirports, 1}, {VarFoShowStations, 0}, {VarFoShowWaypoints, 0}},
       {'O', 'A', 'S', 'W'},
       {{VarFoShowAirports, 0}, {VarFoShowStations, 1}, {VarFoShowWaypoints, 1}},
       hub::InstrumentNavRight},
      {"lower case works as upper",
       {{VarCaptShowAirports, 0}},
       {'n', 'a'},
       {{VarCaptShowAirports, 1}},
       hub::InstrumentNavLeft},
      {"F E D Z: the captain's even bits",
       {},
       {'N', 'F', 'E', 'D', 'Z'},
       {{VarNdOptionBits, 0x55}},
       hub::InstrumentNavLeft},
      {"F E D Z: the first officer's odd bits",
       {},
       {'O', 'F', 'E', 'D', 'Z'},
       {{VarNdOptionBits, 0xAA}},
       hub::InstrumentNavRight},
      {"a set bit is cleared",
       {{VarNdOptionBits, 0x30}},
       {'N', 'D'},
       {{VarNdOptionBits, 0x20}},
       hub::InstrumentNavLeft},
      {"bit 15 stays and stays positive",
       {{VarNdOptionBits, 0x8000}},
       {'N', 'F'},
       {{VarNdOptionBits, 0x8001}},
       hub::InstrumentNavLeft},
      {"bits above 15 are dropped on a set",
       {{VarNdOptionBits, 0x18000}},
       {'N', 'F'},
       {{VarNdOptionBits, 0x8001}},
       hub::InstrumentNavLeft},
      {"bits above 15 are dropped on a clear",
       {{VarNdOptionBits, int32_t(0xFFFF0003u)}},
       {'N', 'F'},
       {{VarNdOptionBits, 0x0002}},
       hub::InstrumentNavLeft},
      {"C, U sets the UTC bit and keeps the rest",
       {{VarClockModeBits, 0x10000}},
       {'C', 'U'},
       {{VarClockModeBits, 0x10001}},
       hub::InstrumentClock},
      {"C, L clears it",
       {{VarClockModeBits, 0x10003}},
       {'C', 'L', 'L'},
       {{VarClockModeBits, 0x10002}},
       hub::InstrumentClock},
      {"P: M and F the captain's bits", {}, {'P', 'M', 'F'}, {{VarBaroHpaBits, 0x5}}, hub::InstrumentPfdLeft},
      {"R: M and F the first officer's bits",
       {{VarBaroHpaBits, 0x8}},
       {'R', 'M', 'F'},
       {{VarBaroHpaBits, 0x2}},
       hub::InstrumentPfdRight},
      {"M, 3 sets map scale 2", {}, {'M', '3'}, {{VarMapScale, 2}}, hub::InstrumentMaps},
      {"M, 1 and 4", {{VarMapScale, 2}}, {'M', '4', '1'}, {{VarMapScale, 0}}, hub::InstrumentMaps},
      {"M, 5 and 0 are no keys", {{VarMapScale, 2}}, {'M', '5', '0'}, {}, hub::InstrumentMaps},
      {"E: EICAS keys do nothing", {}, {'E', 'A', 'F', 'M', '1', KeyLeft, KeyUp}, {}, hub::InstrumentEicas},
      {"Tab returns to the selection", {}, {'E', KeyTab}, {}, hub::InstrumentNone},
      {"after Tab the selection keys act again",
       {{VarCaptShowAirports, 0}},
       {'E', KeyTab, 'N', 'A'},
       {{VarCaptShowAirports, 1}},
       hub::InstrumentNavLeft},
      {"option keys do nothing before a selection",
       {},
       {'A', 'F', '1', KeyLeft, KeyUp, KeyTab, 'X'},
       {},
       hub::InstrumentNone},
      {"another screen's keys do nothing", {}, {'C', 'A', 'M', '1', KeyUp}, {}, hub::InstrumentClock},
      {"selection keys do nothing on a screen", {}, {'M', 'N', 'C', 'Q'}, {}, hub::InstrumentMaps},
      {"codes of no key do nothing",
       {},
       {-1, 0, 0x7FFFFFFF, INT_MIN, 1000, 0x100, 0x105, 'N', -1, 0x7FFFFFFF},
       {},
       hub::InstrumentNavLeft},
  };
  // Every case starts again from a fresh store on the selection screen. This way, no case's keys
  // or seeded values can leak into the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hub::InitStore();
    hub::KeysKeyDown(hub::KeyTab);
    // Seeding uses the direct setter, so the snapshot taken next already holds the seeded values
    // as its baseline.
    for (const VarValue& v : c.before) ASSERT_TRUE(hub::SetHubIntDirect(v.var, v.value));
    // Copies the whole store after seeding. The expected changes are then written over this copy,
    // so every variable not named keeps its seeded or initial record.
    std::array<VarRecord, hub::HUB_STORE_SIZE> expected = hub::Store;
    for (const VarValue& v : c.after) expected[static_cast<size_t>(v.var)].IntValue = v.value;
    for (int k : c.keys) hub::KeysKeyDown(k);
    EXPECT_EQ(hub::SelectedInstrument(), c.instrument);
    for (int i = 0; i < hub::HUB_STORE_SIZE; ++i) {
      const VarRecord& want = expected[static_cast<size_t>(i)];
      const VarRecord& got = hub::Store[static_cast<size_t>(i)];
      EXPECT_EQ(got.IntValue, want.IntValue) << CatalogueRows[static_cast<size_t>(i)].name;
      // Written straight into the store: the writer priority and the hold stay as they were.
      EXPECT_EQ(got.WriterPriority, want.WriterPriority) << CatalogueRows[static_cast<size_t>(i)].name;
      EXPECT_EQ(got.HoldUntil, want.HoldUntil) << CatalogueRows[static_cast<size_t>(i)].name;
    }
  }
  // Counted over all cases together: none of the keys may cause a message to the simulator.
  EXPECT_EQ(hubtest::SimCommands::SentCount(), 0) << "a key was sent to the simulator";
}

// Worked example: 74565 is 0x12345, and only its low 16 bits 0x2345 are kept. Setting bit 3 gives
// 0x234D, which is 9037. Setting or clearing a bit at 16 or above changes nothing but still drops
// the upper half; for example 0x30005 becomes 0x0005.
TEST_F(KeysWindowTest, SixteenBitSetAndClear) {
  struct Case {
    const char* name;
    int32_t value;
    bool set;
    int bit;
    int32_t stored;
  };
  const Case cases[] = {
      {"set bit 15 of 0: positive, not sign-extended", 0, true, 15, 0x8000},
      {"clear bit 15", 0xFFFF, false, 15, 0x7FFF},
      {"set bit 3 of 74565", 74565, true, 3, 9037},
      {"set bit 16: the low half unchanged, the upper gone", 0x30005, true, 16, 0x0005},
      {"set bit 31 of -1: the upper half gone", -1, true, 31, 0xFFFF},
      {"clear bit 20 of -1", -1, false, 20, 0xFFFF},
      {"clear bit 0", 0x18001, false, 0, 0x8000},
  };
  // The cases share the store from SetUp, but each writes its own start value first, so the order
  // of the cases does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(hub::SetHubIntDirect(VarNdOptionBits, c.value));
    if (c.set) {
      hub::SetBit(VarNdOptionBits, c.bit);
    } else {
      hub::ClearBit(VarNdOptionBits, c.bit);
    }
    EXPECT_EQ(hub::GetHubInt(VarNdOptionBits), c.stored);
  }
}

TEST_F(KeysWindowTest, ClickHitTestCoversEveryButtonAndNoGap) {
  int count = 0;
  const hub::KeysButton* buttons = hub::KeysButtons(count);
  // Pins the size of the button table, so adding or removing a button fails here first.
  ASSERT_EQ(count, 28);
  // Maps each button group to the screens it shows on: Selected buttons such as Tab show on every
  // instrument 1..7. The return after the switch covers values outside the enum.
  auto screens = [](hub::KeysGroup g) -> std::vector<int> {
    switch (g) {
      case hub::KeysGroup::Selection:
        return {hub::InstrumentNone};
      case hub::KeysGroup::Selected:
        return {1, 2, 3, 4, 5, 6, 7};
      case hub::KeysGroup::Nav:
        return {hub::InstrumentNavLeft, hub::InstrumentNavRight};
      case hub::KeysGroup::Clock:
        return {hub::InstrumentClock};
      case hub::KeysGroup::Pfd:
        return {hub::InstrumentPfdLeft, hub::InstrumentPfdRight};
      case hub::KeysGroup::Maps:
        return {hub::InstrumentMaps};
    }
    return {};
  };
  for (int i = 0; i < count; ++i) {
    const hub::KeysButton& b = buttons[i];
    SCOPED_TRACE(b.text);
    for (int screen : screens(b.group)) {
      // The centre of each button and both of its opposite corners must hit that button. So a
      // button's edges count as inside it on every side, and neighbouring buttons must not share
      // an edge point.
      EXPECT_EQ(hub::KeyAtPoint(screen, (b.left + b.right) / 2, (b.top + b.bottom) / 2), b.key) << screen;
      EXPECT_EQ(hub::KeyAtPoint(screen, b.left, b.top), b.key) << "top left corner";
      EXPECT_EQ(hub::KeyAtPoint(screen, b.right, b.bottom), b.key) << "bottom right corner";
    }
  }

  struct Case {
    const char* name;
    int instrument, x, y;
    int key;
  };
  // Points in the gaps, points outside the window, and instruments outside 0..7 must all give key
  // 0. For example, Tab at (90,220) hits on screen 6 but gives 0 on the selection screen.
  const Case cases[] = {
      {"the selection's boxes as laid out: N", 0, 162, 49, 'N'},
      {"P", 0, 427, 89, 'P'},
      {"E", 0, 24, 96, 'E'},
      {"R", 0, 297, 134, 'R'},
      {"M", 0, 155, 180, 'M'},
      {"Q", 0, 290, 143, 'Q'},
      {"left of C", 0, 23, 69, 0},
      {"between the columns", 0, 156, 69, 0},
      {"between the columns, second gap", 0, 291, 115, 0},
      {"between the rows", 0, 90, 92, 0},
      {"between the second and third rows", 0, 90, 138, 0},
      {"beside Q, where no third button is", 0, 350, 160, 0},
      {"below the selection", 0, 90, 181, 0},
      {"right of the last column", 0, 428, 69, 0},
      {"Tab is not on the selection screen", 0, 90, 220, 0},
      {"no selection button on a screen", 1, 90, 69, 0},
      {"between the Nav columns", 1, 228, 327, 0},
      {"between the first Nav rows", 1, 100, 350, 0},
      {"beside Z", 1, 330, 460, 0},
      {"above the arrows", 1, 100, 510, 0},
      {"between the arrow rows", 2, 100, 579, 0},
      {"below Left", 2, 100, 623, 0},
      {"Clock's L", 3, 124, 327, 'L'},
      {"Clock has no second row", 3, 124, 373, 0},
      {"PFD's F", 5, 330, 327, 'F'},
      {"EICAS has Tab alone", 6, 124, 327, 0},
      {"EICAS's Tab", 6, 90, 220, hub::KeyTab},
      {"Maps' 3", 7, 124, 373, '3'},
      {"outside the window", 0, -5, -5, 0},
      {"far outside", 1, INT_MAX, INT_MIN, 0},
      {"an instrument that is none", 8, 90, 69, 0},
      {"a negative instrument", -1, 90, 69, 0},
      {"a huge instrument", INT_MAX, 90, 220, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hub::KeyAtPoint(c.instrument, c.x, c.y), c.key);
  }
}

// A click is turned into the key under it on the current screen. So a gap, or the old place of C
// once on the clock screen, does nothing. U then sets bit 0 of the clock mode of a fresh store,
// giving 1.
TEST_F(KeysWindowTest, ClicksAndButtonsActAsTheirKeys) {
  hub::KeysClick(90, 69);  // C - Clock
  EXPECT_EQ(hub::SelectedInstrument(), hub::InstrumentClock);
  hub::KeysClick(330, 327);  // U - UTC Time
  EXPECT_EQ(hub::GetHubInt(VarClockModeBits), 1);
  hub::KeysClick(228, 327);  // a gap
  hub::KeysClick(90, 69);    // where C was: nothing on this screen
  EXPECT_EQ(hub::SelectedInstrument(), hub::InstrumentClock);
  hub::KeysClick(90, 220);  // TAB - Done
  EXPECT_EQ(hub::SelectedInstrument(), hub::InstrumentNone);

  Dialog& d = hub::CreateKeysWindow();
  // Pressing a dialog item and typing a key take the same path: from a fresh store, range 0
  // becomes 1 and then 2.
  d.Press(ItemOf(hub::KeysGroup::Selection, 'O'));
  EXPECT_EQ(hub::SelectedInstrument(), hub::InstrumentNavRight);
  d.Press(ItemOf(hub::KeysGroup::Nav, hub::KeyUp));
  EXPECT_EQ(hub::GetHubInt(VarFoNdRange), 1);
  d.Key(hub::KeyUp);  // the typed key does the same
  EXPECT_EQ(hub::GetHubInt(VarFoNdRange), 2);
}

TEST_F(KeysWindowTest, ScreensShowTheirButtonsAndTheLastKeyIsHighlighted) {
  Dialog& d = hub::CreateKeysWindow();
  const int n = ItemOf(hub::KeysGroup::Selection, 'N');
  const int a = ItemOf(hub::KeysGroup::Nav, 'A');
  const int s = ItemOf(hub::KeysGroup::Nav, 'S');
  const int tab = ItemOf(hub::KeysGroup::Selected, hub::KeyTab);
  const int baro = ItemOf(hub::KeysGroup::Pfd, 'M');
  // On the selection screen only the selection buttons show. The option buttons, the Tab button
  // and the arrow label stay hidden until an instrument is picked.
  EXPECT_FALSE(d.Hidden(n));
  EXPECT_TRUE(d.Hidden(a));
  EXPECT_TRUE(d.Hidden(tab));
  EXPECT_TRUE(d.Hidden(hub::ItemKeysArrowLabel));

  Keys({'N', 'A'});
  EXPECT_EQ(d.Text(hub::ItemKeysHeading), "Selected Instrument - Nav Left");
  EXPECT_TRUE(d.Hidden(n));
  EXPECT_FALSE(d.Hidden(a));
  EXPECT_FALSE(d.Hidden(tab));
  EXPECT_FALSE(d.Hidden(hub::ItemKeysArrowLabel));
  EXPECT_TRUE(d.Hidden(hub::ItemKeysNoOptions));
  EXPECT_TRUE(d.Hidden(baro));
  EXPECT_EQ(hub::LastKey(), 'A');
  // The button of the last key is shown yellow and the other shown buttons green, so the highlight
  // moves with each key.
  EXPECT_EQ(d.Colour(a), 0xFFFF00u);
  EXPECT_EQ(d.Colour(s), 0x00FF00u);
  Keys({'S'});
  EXPECT_EQ(d.Colour(a), 0x00FF00u);
  EXPECT_EQ(d.Colour(s), 0xFFFF00u);

  Keys({hub::KeyTab, 'E'});
  EXPECT_EQ(d.Text(hub::ItemKeysHeading), "Selected Instrument - EICAS");
  // EICAS has no option keys, so its screen shows the "no options" item instead of option buttons.
  EXPECT_FALSE(d.Hidden(hub::ItemKeysNoOptions));
  EXPECT_TRUE(d.Hidden(a));

  // The barometer button names the unit in use, for the side shown.
  Keys({hub::KeyTab, 'R'});
  // The PFD Right screen shows the first officer's barometer bit. M toggles it to millibars, and
  // going back to PFD Left shows the captain's bit, which is still unset.
  EXPECT_EQ(d.Text(hub::ItemKeysHeading), "Selected Instrument - PFD Right");
  EXPECT_EQ(d.Text(baro), "M - Barometer \"In Hg\"");
  Keys({'M'});
  EXPECT_EQ(d.Text(baro), "M - Barometer \"Millibars\"");
  Keys({hub::KeyTab, 'P'});
  EXPECT_EQ(d.Text(baro), "M - Barometer \"In Hg\"");
}

TEST_F(KeysWindowTest, QHidesAndModeSelectShowsTheSelectionAgain) {
  // Hiding the window with Q must not depend on a repaint happening here.
  hub::SetKeysRepaintWait([](std::chrono::milliseconds) { return false; });  // no repaints here
  hub::ShowKeysWindow();
  Dialog& d = hub::CreateKeysWindow();
  EXPECT_TRUE(d.Visible());
  Keys({'Q'});
  EXPECT_FALSE(d.Visible());
  hub::ShowKeysWindow();
  EXPECT_TRUE(d.Visible());
  EXPECT_EQ(hub::SelectedInstrument(), hub::InstrumentNone);
  EXPECT_EQ(d.Text(hub::ItemKeysHeading), "Enter Key Or Use Mouse To Select Instrument");
  // Q on a screen is no key there.
  Keys({'C', 'Q'});
  EXPECT_TRUE(d.Visible());
  // Hides the window again so that later tests in this process start with it hidden.
  d.Show(false);
}

TEST_F(KeysWindowTest, TheRepaintThreadFollowsTheStoreWhileTheWindowIsShown) {
  // The repaint thread asks the stepped wait for each pause. The test records each ask and lets
  // the thread go on only when Step is called.
  auto stepped = std::make_shared<hubtest::SteppedWait>();
  hub::SetKeysRepaintWait([stepped](std::chrono::milliseconds ms) { return (*stepped)(ms); });
  Dialog& d = hub::CreateKeysWindow();
  const int baro = ItemOf(hub::KeysGroup::Pfd, 'M');
  Keys({'P'});
  hub::ShowKeysWindow();
  // Waits until the thread has made its first ask, so the window is known to be shown before the
  // values are checked.
  ASSERT_TRUE(stepped->WaitForAsked(1));
  EXPECT_EQ(d.Text(baro), "M - Barometer \"In Hg\"");

  // Another panel switches the captain's barometer: the next repaint shows it.
  ASSERT_TRUE(hub::SetHubIntDirect(VarBaroHpaBits, 1));
  // One step must repaint from the store: the captain's bit set from outside the window now reads
  // "Millibars".
  stepped->Step();
  EXPECT_EQ(d.Text(baro), "M - Barometer \"Millibars\"");

  // Hidden, the window is left alone; shown again, it is brought up to date at once.
  d.Show(false);
  ASSERT_TRUE(hub::SetHubIntDirect(VarBaroHpaBits, 0));
  stepped->Step();
  EXPECT_EQ(d.Text(baro), "M - Barometer \"Millibars\"");
  hub::ShowKeysWindow();
  EXPECT_EQ(d.Text(baro), "M - Barometer \"In Hg\"");

  // The thread's first pause asked for 3000 ms and each later one for 505 ms. A hidden step still
  // counts as an ask, even though nothing is repainted.
  EXPECT_EQ(stepped->Asked(), (std::vector<int>{3000, 505, 505}));
  // Releases the thread before stopping the window, then clears the wait hook so later tests do
  // not use this stepped wait.
  stepped->Stop();
  hub::StopKeysWindow();
  hub::SetKeysRepaintWait({});
  d.Show(false);
}

}  // namespace
