// The hub's manager windows as models: which frame shows, the indicator colours, the alarm
// panel, the log box, Stop, and the buttons that open other windows. On a display (the
// Xvfb run below) the window thread shows them.
#include "hub/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/records.h"
#include "hub/alarmpanel.h"
#include "hub/placement.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/tests/hubpeers.h"
#include "hub/ui.h"
#include "hub/window_hooks.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "testkit/xclick.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// FLTK keeps a font pattern of fontconfig's to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace hub {
namespace {

using namespace std::chrono_literals;
using platform::dialog::Dialog;

// Fresh frames and menu for each case; `ends` counts what would end the program.
struct Windows {
  // Counts calls of the end callback handed to CreateMenuWindow below; each test reads it to tell
  // whether an action would have ended the program.
  int ends = 0;
  // Each case gets a zeroed ClientTable, so no node shows as connected. The menu, the two manager
  // frames and the Flight Manager are then built in that order, and the Flight Manager is hidden
  // last so every case starts with it off screen.
  Windows() {
    ClientTable = {};
    CreateMenuWindow([this] { ++ends; });
    CreateManagerWindows();
    CreateFlightManagerWindow();
    Manager().fmc.Show(false);
  }
  // Assigning a default HubUi leaves every std::function in Ui empty, so nothing this case
  // installed there carries over to the next case.
  ~Windows() { Ui = HubUi{}; }
  // Members are initialised before the constructor body runs, so this reference is bound to what
  // Manager() returns before the Create calls. The body's own Manager().fmc call reaches the same
  // object.
  ManagerDialogs& m = Manager();
};

// Each case is a script of presses. After every press the current frame and both frames'
// visibility are checked, so a step's expectations describe the state the press leaves behind.
TEST(ManagerWindows, TheCurrentFrameFollowsTheButtons) {
  struct Step {
    // A pointer to member naming which of the ManagerDialogs takes the press; (w.m.*dialog) below
    // turns it into that dialog of this case's windows.
    Dialog ManagerDialogs::*dialog;
    int item;
    Frame current;
    bool summaryShown, detailsShown;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  using M = ManagerDialogs;
  // Traced for the third case: Com Manager shows the summary, and Details makes details current
  // and shown. Close then hides details but leaves it current, so the next Com Manager shows
  // details and not the summary.
  const std::vector<Case> cases = {
      {"Com Manager shows the summary first", {{&M::menu, ItemComManager, Frame::Summary, true, false}}},
      {"Details swaps the frames",
       {{&M::menu, ItemComManager, Frame::Summary, true, false},
        {&M::summary, ItemDetails, Frame::Details, false, true},
        {&M::details, ItemSummary, Frame::Summary, true, false}}},
      {"Close hides details, Com Manager brings details back",
       {{&M::menu, ItemComManager, Frame::Summary, true, false},
        {&M::summary, ItemDetails, Frame::Details, false, true},
        {&M::details, ItemClose, Frame::Details, false, false},
        {&M::menu, ItemComManager, Frame::Details, false, true}}},
      {"Close in the summary hides it and leaves it current",
       {{&M::menu, ItemComManager, Frame::Summary, true, false},
        {&M::summary, ItemClose, Frame::Summary, false, false},
        {&M::menu, ItemComManager, Frame::Summary, true, false}}},
      {"Details from a hidden summary still shows details", {{&M::summary, ItemDetails, Frame::Details, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Windows per case. The three checks that follow require that building it leaves the
    // summary current yet hidden, with only the menu on screen.
    Windows w;
    EXPECT_EQ(CurrentFrame(), Frame::Summary);
    EXPECT_FALSE(w.m.summary.Visible());
    EXPECT_TRUE(w.m.menu.Visible());
    for (const Step& s : c.steps) {
      (w.m.*s.dialog).Press(s.item);
      EXPECT_EQ(CurrentFrame(), s.current) << "item " << s.item;
      EXPECT_EQ(w.m.summary.Visible(), s.summaryShown) << "item " << s.item;
      EXPECT_EQ(w.m.details.Visible(), s.detailsShown) << "item " << s.item;
    }
    // Checked once per case, after all its steps: hiding frames with Close never counts as an end.
    EXPECT_EQ(w.ends, 0) << "hiding every window leaves the hub running";
  }
}

// Exit, or closing the menu or either frame, calls the end callback once. The Flight Manager,
// whether closed by its Close button or by its window, only hides.
TEST(ManagerWindows, ClosingTheMenuOrAFrameEndsTheProgramAndTheFlightManagerOnlyHides) {
  struct Case {
    const char* what;
    std::function<void(ManagerDialogs&)> act;
    int ends;
  };
  const std::vector<Case> cases = {
      {"Exit", [](ManagerDialogs& m) { m.menu.Press(ItemExit); }, 1},
      {"menu closed", [](ManagerDialogs& m) { m.menu.Close(); }, 1},
      {"summary closed", [](ManagerDialogs& m) { m.summary.Close(); }, 1},
      {"details closed", [](ManagerDialogs& m) { m.details.Close(); }, 1},
      {"Flight Manager closed", [](ManagerDialogs& m) { m.fmc.Close(); }, 0},
      {"Flight Manager's Close", [](ManagerDialogs& m) { m.fmc.Press(ItemFmcClose); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Windows w;
    // The Flight Manager is shown first, so its two cases prove that closing hides it rather than
    // finding it already hidden.
    w.m.fmc.Show(true);
    c.act(w.m);
    EXPECT_EQ(w.ends, c.ends);
    // Only the cases that leave the hub running check the Flight Manager; in the ending cases the
    // end count is what is checked.
    if (c.ends == 0) {
      EXPECT_FALSE(w.m.fmc.Visible());
    }
  }
}

// With colour off or no connection the result is NoColour whatever the status. With both on,
// status 0 gives 0x64FF64 and 8 gives red, while 1, 9 and -1 all give yellow, so red comes from 8
// itself and not from every status of 8 or more.
TEST(ManagerWindows, IndicatorColourFollowsColourOnConnectionAndStatus) {
  struct Case {
    bool colourOn, connected;
    int32_t status;
    uint32_t rgb;
  };
  const Case cases[] = {
      {false, true, 8, Dialog::NoColour}, {true, false, 8, Dialog::NoColour}, {true, true, 0, 0x64FF64},
      {true, true, 8, 0xFF0000},          {true, true, 1, 0xFFFF00},          {true, true, 9, 0xFFFF00},
      {true, true, -1, 0xFFFF00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndicatorColour(c.colourOn, c.connected, c.status), c.rgb)
        << c.colourOn << " " << c.connected << " " << c.status;
  }
}

TEST(ManagerWindows, KeyXTogglesColourOnAndRepaintsTheRows) {
  Windows w;
  ClientRecord& pfd = ClientTable[6];  // "Captain's PFD", row 3
  // Row 3's node is connected with status 8. Until colours are on, its box is ticked but keeps the
  // standard colour.
  pfd.Connected = 1;
  pfd.MaxSenderStatus = 8;
  ShowClientTable();
  EXPECT_TRUE(w.m.summary.Checked(ItemSummaryCon + 3));
  EXPECT_FALSE(w.m.summary.Checked(ItemSummaryCon + 0));
  EXPECT_EQ(w.m.summary.Colour(ItemSummaryCon + 3), Dialog::NoColour);

  // The starting colour state is read, not assumed: lower-case x in details must flip it. If that
  // flip turned colours off, X in the summary turns them back on, so both letter cases and both
  // frames are tried.
  const bool before = ColourOn();
  w.m.details.Key('x');
  EXPECT_NE(ColourOn(), before);
  if (!ColourOn()) w.m.summary.Key('X');
  ASSERT_TRUE(ColourOn());
  // With colours on, both frames paint row 3 red from status 8, and the colour mark shows
  // 0x64FF64.
  EXPECT_EQ(w.m.summary.Colour(ItemSummaryCon + 3), 0xFF0000u);
  EXPECT_EQ(w.m.details.Colour(ItemCon + 3), 0xFF0000u);
  EXPECT_EQ(w.m.details.Colour(ItemCon + 0), Dialog::NoColour) << "a node not connected keeps the standard colours";
  EXPECT_EQ(w.m.details.Colour(ItemColourMark), 0x64FF64u);
  // A key other than x or X leaves the state alone. The next X turns colours off, and the painted
  // items return to NoColour.
  w.m.summary.Key('q');
  EXPECT_TRUE(ColourOn()) << "only X toggles";
  w.m.summary.Key('X');
  EXPECT_FALSE(ColourOn());
  EXPECT_EQ(w.m.summary.Colour(ItemSummaryCon + 3), Dialog::NoColour);
  EXPECT_EQ(w.m.details.Colour(ItemColourMark), Dialog::NoColour);
}

TEST(ManagerWindows, TheDetailsColumnsAreFilledOnlyWhileDetailsIsShown) {
  Windows w;
  // Row 2's node is filled in completely. Yet while the summary is current, the details IP column
  // stays empty even though the connected box is already ticked.
  ClientRecord& nav = ClientTable[3];  // "First Officer's nav", row 2
  nav.Connected = 1;
  nav.MonitorPort = 9020;
  nav.ReceivedCount = 200;
  nav.LostCount = 3;
  nav.VersionMajor = 1;
  nav.VersionMinor = 7;
  std::snprintf(nav.IpText, sizeof nav.IpText, "127.0.0.1");
  HubIpText = "127.0.0.1";
  ShowClientTable();
  EXPECT_TRUE(w.m.details.Checked(ItemCon + 2));
  EXPECT_EQ(w.m.details.Text(ItemIp + 2), "");
  // Switching to details and refreshing again fills the columns.
  w.m.summary.Press(ItemDetails);
  ShowClientTable();
  EXPECT_EQ(w.m.details.Text(ItemIp + 2), "127.0.0.1");
  EXPECT_EQ(w.m.details.Text(ItemPort + 2), "9020");
  EXPECT_EQ(w.m.details.Text(ItemReceived + 2), "200");
  EXPECT_EQ(w.m.details.Text(ItemMissed + 2), "3");
  // 200 received with 3 lost gives (200 - 3) / 200 = 98.5 percent, shown with two decimals; 200 /
  // 203 would have shown 98.52 instead.
  EXPECT_EQ(w.m.details.Text(ItemPercent + 2), "98.50");
  EXPECT_EQ(w.m.details.Text(ItemVersion + 2), "1.7");
  EXPECT_EQ(w.m.details.Text(ItemPercent + 0), "") << "no percentage before anything was received";
  EXPECT_EQ(w.m.details.Text(ItemHubIp), "127.0.0.1");
  // The hub's own fields show HubIpText and port 9019.
  EXPECT_EQ(w.m.details.Text(ItemHubPort), "9019");
}

TEST(ManagerWindows, TheLogBoxKeepsTheFiveNewestLinesNewestOnTop) {
  // With TZ set to UTC0, the hour below reads the same in local time as in UTC, whatever the
  // machine's zone.
  setenv("TZ", "UTC0", 1);
  tzset();
  Windows w;
  // 13 * 3600 + 4 * 60 + 5 is 47045 seconds after the epoch, which is 13:04:05 in UTC. The extra 7
  // ms shows as the fourth field padded to three digits, and the line's trailing newline is
  // dropped.
  const auto at = std::chrono::system_clock::from_time_t(13 * 3600 + 4 * 60 + 5) + 7ms;
  EXPECT_EQ(LogBoxLine("New Client: FSX\n", at), "13:04:05:007 New Client: FSX");
  // Seven lines go in, more than the box's LogBoxLines rows.
  for (int i = 1; i <= 7; ++i) ShowLogLine("line " + std::to_string(i) + "\n");  // the server's way in
  for (int i = 0; i < LogBoxLines; ++i) {
    const std::string shown = w.m.details.Text(ItemLogBox + i);
    EXPECT_EQ(shown.substr(13), "line " + std::to_string(7 - i)) << shown;
  }
}

TEST(ManagerWindows, ButtonsOfOtherWindowsCallTheirSlotsOrSayTheyAreMissing) {
  // The log is opened in a scratch directory so the missing-window messages can be read back from
  // the file.
  testkit::ScratchDir dir;
  common::OpenLog("QelMgr.log");
  Windows w;
  struct Case {
    Dialog ManagerDialogs::*dialog;
    int item;
    std::function<void()> WindowHooks::*slot;
    const char* missing;
  };
  using M = ManagerDialogs;
  using H = WindowHooks;
  const Case cases[] = {
      {&M::menu, ItemProfileManager, &H::openProfileManager, "Profile Manager window is not available"},
      {&M::menu, ItemMenuModeSelect, &H::showKeysWindow, "Mode Select window is not available"},
      {&M::menu, ItemNav, &H::openNavWindow, "Nav Display window is not available"},
      {&M::menu, ItemRadios, &H::openRadiosWindow, "Radios window is not available"},
      {&M::menu, ItemStatus, &H::openStatusWindow, "Status window is not available"},
      {&M::menu, ItemAutopilot, &H::openAutopilotWindow, "Autopilot window is not available"},
      {&M::menu, ItemStartInstruments, &H::startInstruments, "Start Instruments window is not available"},
      {&M::summary, ItemStart, &H::startInstruments, nullptr},
      {&M::details, ItemStart, &H::startInstruments, nullptr},
      {&M::summary, ItemEditStartFile, &H::showAutoStart, "Auto Start window is not available"},
      {&M::details, ItemEditStartFile, &H::showAutoStart, nullptr},
      {&M::summary, ItemModeSelect, &H::showKeysWindow, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // With every slot emptied, the first press finds nothing to call, and for cases with a message
    // the log must then hold that message. Cases with nullptr are pressed the same way but check
    // no text.
    Hooks = WindowHooks{};
    (w.m.*c.dialog).Press(c.item);
    if (c.missing) {
      EXPECT_NE(testkit::ReadFile(common::LogPath()).find(c.missing), std::string::npos);
    }
    int calls = 0;
    // The chosen slot gets a counting lambda through the pointer to member. One more press must
    // call it exactly once, showing that the item reaches that slot.
    Hooks.*c.slot = [&] { ++calls; };
    (w.m.*c.dialog).Press(c.item);
    EXPECT_EQ(calls, 1);
  }
  // Leaves every slot empty for the tests that follow.
  Hooks = WindowHooks{};
}

TEST(ManagerWindows, StopTellsEveryConnectedNodeThreeTimes) {
  // The test's sockets live in a network namespace of its own; where none can be entered, the test
  // is skipped.
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  Windows w;
  // A UDP peer on port 9041 plays the node. The register request below names the same port, so
  // whatever the hub sends that node arrives here.
  testkit::UdpPeer node(9041);
  node.AnswerRegistrations(false);
  const std::vector<uint8_t> request = hubtest::RegisterRequest(9, 9041);
  // The request is handed straight to HandleDatagram as if it came from loopback, without going
  // through a socket.
  HandleDatagram(request.data(), request.size(), hubtest::Loopback());
  ASSERT_TRUE(node.WaitFor([](const testkit::Datagram& d) { return d.Is(2, 5); }, 10s)) << "registered";
  struct Case {
    Dialog ManagerDialogs::*dialog;
    int item;
  };
  const Case cases[] = {{&ManagerDialogs::summary, ItemStop},
                        {&ManagerDialogs::details, ItemStop},
                        {&ManagerDialogs::menu, ItemStopInstruments}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Cleared before each press, so the count below is for this press alone.
    node.ClearReceived();
    (w.m.*c.dialog).Press(c.item);
    const auto shutdowns = [&] {
      int n = 0;
      // Only 36-byte datagrams matching Is(2, 12) are counted.
      for (const testkit::Datagram& d : node.Received()) n += d.Is(2, 12) && d.bytes.size() == 36;
      return n;
    };
    // Each of the three Stop items must bring exactly three of them to the one registered node.
    EXPECT_TRUE(testkit::WaitUntil([&] { return shutdowns() == 3; }, 10s)) << shutdowns();
  }
  EXPECT_EQ(w.ends, 0) << "Stop leaves the hub running";
}

// --- The alarm panel ---

TEST(AlarmPanel, BoxesStartGreyAndFollowTheirNodes) {
  // The field order differs between inputs and results: the inputs give errorBefore before
  // stateBefore, while the results give state then error. The initialisers below follow that
  // order.
  struct Case {
    const char* what;
    uint8_t ever, connected;
    int32_t status;
    int errorBefore, stateBefore;
    int state, error;
  };
  // Traced for "negative status keeps the error": the node is connected with status -2, and the
  // box held error 4 and state Good beforehand. The box turns Attention and keeps 4 rather than
  // taking the status as its error. In these cases Good comes only from a connected node with
  // status 0 and no kept error.
  const Case cases[] = {
      {"never connected: unchanged", 0, 0, 8, 0, InfoUnknown, InfoUnknown, 0},
      {"alarm", 1, 1, 8, 0, InfoUnknown, InfoAlarm, 8},
      {"alarm while disconnected", 1, 0, 8, 0, InfoGood, InfoAlarm, 8},
      {"good", 1, 1, 0, 0, InfoUnknown, InfoGood, 0},
      {"disconnected status 0 is yellow", 1, 0, 0, 0, InfoGood, InfoAttention, 0},
      {"a kept error stays", 1, 1, 0, 5, InfoAttention, InfoAttention, 5},
      {"status 3", 1, 1, 3, 0, InfoGood, InfoAttention, 3},
      {"negative status keeps the error", 1, 1, -2, 4, InfoGood, InfoAttention, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A zeroed client table in which only slot 16, the node feeding box 12, is set.
    std::array<ClientRecord, CLIENT_SLOTS> clients{};
    clients[16].EverConnected = c.ever;
    clients[16].Connected = c.connected;
    clients[16].MaxSenderStatus = c.status;
    InfoBoxes boxes = InitialInfoBoxes();
    InfoBox& eicas = boxes[12];
    // Box 12 is confirmed to be EICAS before the case relies on it.
    ASSERT_EQ(eicas.label, "EICAS");
    eicas.state = c.stateBefore;
    eicas.errorCode = c.errorBefore;
    InfoPanelStep(boxes, clients);
    EXPECT_EQ(eicas.state, c.state);
    EXPECT_EQ(eicas.errorCode, c.error);
    EXPECT_EQ(boxes[InfoSysErr].state, InfoGood);
    EXPECT_EQ(boxes[15].state, InfoUnknown) << "Utilities has no node";
  }
}

TEST(AlarmPanel, ColoursAndTexts) {
  // The four states have fixed colours: red, green, a dark yellow and grey.
  EXPECT_EQ(InfoStateColour(InfoAlarm), 0xFF0000u);
  EXPECT_EQ(InfoStateColour(InfoGood), 0x00FF00u);
  EXPECT_EQ(InfoStateColour(InfoAttention), 0xC8C800u);
  EXPECT_EQ(InfoStateColour(InfoUnknown), 0xC0C0C0u);

  struct Case {
    std::string in, out;
  };
  // Despite its name, this string holds 70 characters; the expected text is cut to 60.
  const std::string sixty(70, 'a');
  // An empty message reads "No Reports." and texts of up to 32 characters stay on one line. The
  // 40-character text is broken at a space into two lines. A first word of 36 characters leaves
  // the whole text unbroken even though spaces follow it.
  const Case messages[] = {
      {"", "No Reports."},
      {"Short message", "Short message"},
      {"exactly thirty-two characters ok", "exactly thirty-two characters ok"},
      {"The engine display lost its link to hub", "The engine display lost its\nlink to hub"},
      {"Averyveryverylongwordthatneverbreaks at all", "Averyveryverylongwordthatneverbreaks at all"},
      {sixty, std::string(60, 'a')},
  };
  for (const Case& c : messages) EXPECT_EQ(MessageBoxText(c.in), c.out) << c.in;

  // The fields are, in order: last message (empty), aircraft, system profile and user profile.
  InfoTexts texts{"", "B738", "B738 (101)", "--- (-1)"};
  InfoBoxes boxes = InitialInfoBoxes();
  // A box's text is its label, a line break, then its value.
  EXPECT_EQ(InfoBoxText(boxes[InfoMessages], InfoMessages, texts), "Messages\nNo Reports.");
  EXPECT_EQ(InfoBoxText(boxes[InfoAircraft], InfoAircraft, texts), "Aircraft\nB738");
  EXPECT_EQ(InfoBoxText(boxes[InfoSysProfile], InfoSysProfile, texts), "Sys Profile\nB738 (101)");
  boxes[5].errorCode = 8;
  // A box with an error code shows "ERR:" and the code in place of its value.
  EXPECT_EQ(InfoBoxText(boxes[5], 5, texts), "Simulator\nERR: 8");
  PaintInfoPanel(InfoPanel(), boxes, texts);
  // Item 10 + i is box i. Box 5 is still grey after painting, since only its error code was set
  // and its state stayed Unknown.
  EXPECT_EQ(InfoPanel().Colour(10 + 5), 0xC0C0C0u);
  EXPECT_NE(InfoPanel().Describe().find("Simulator\nERR: 8"), std::string::npos);
}

// Each box stands in a black rectangle 2 pixels wider all round, its lines centred; the user
// profile box reads "---" until a profile is loaded.
TEST(AlarmPanel, BoxesAreFramedInBlackAndNoUserProfileReadsDashes) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Hub.log"));
  // Store and profiles are initialised before the panel is built; with no profile loaded, the user
  // profile reads as dashes.
  InitStore();
  InitProfiles();
  CreateInfoPanel();
  const auto& items = InfoPanel().Spec().items;
  // Looks up an item spec by id; every id asked for here is expected to exist.
  const auto item = [&](int id) {
    return *std::find_if(items.begin(), items.end(), [id](const platform::dialog::ItemSpec& i) { return i.id == id; });
  };
  for (int i = 0; i < InfoBoxCount; ++i) {
    // Frame i is item 40 + i and box i is item 10 + i.
    const platform::dialog::ItemSpec frame = item(40 + i), box = item(10 + i);
    EXPECT_EQ(InfoPanel().Colour(40 + i), 0x000000u) << i;
    EXPECT_EQ(std::tuple(box.x - 2, box.y - 2, box.w + 4, box.h + 4), std::tuple(frame.x, frame.y, frame.w, frame.h));
    EXPECT_TRUE(box.centred);
  }
  EXPECT_EQ(CurrentInfoTexts().userProfile, "---");
  EXPECT_NE(InfoPanel().Describe().find("User Profile\n---"), std::string::npos);
}

// --- On a display ---

using testkit::ShownWindow;

class ManagerWindowsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every on-screen test is skipped where no display can be opened.
    if (!platform::dialog::DisplayAvailable()) GTEST_SKIP() << "no display";
    // A window may go between listing it and asking its class.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The test's own X connection, used to list windows, click and read pixels; TearDown closes
    // it.
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
  }
  // True while a window of this X class is shown.
  bool Shown(const std::string& cls) { return ShownWindow(x_, cls) != 0; }
  void Click(Window w, int x, int y) { testkit::SendLeftClick(x_, w, x, y); }
  Display* x_ = nullptr;
};

// Once started, the window thread must put the menu up by itself. Presses made on the models from
// this thread then change which frame it shows; the details check also waits for the summary to
// go.
TEST_F(ManagerWindowsOnScreen, TheWindowThreadShowsTheMenuAndTheCurrentFrame) {
  Windows w;
  ASSERT_TRUE(StartWindowThread(false));
  EXPECT_TRUE(testkit::WaitUntil([&] { return Shown("hubkeeper"); }, 30s));
  w.m.menu.Press(ItemComManager);
  EXPECT_TRUE(testkit::WaitUntil([&] { return Shown("HubkeeperSummary"); }, 30s));
  w.m.summary.Press(ItemDetails);
  EXPECT_TRUE(testkit::WaitUntil([&] { return Shown("HubkeeperDetails") && !Shown("HubkeeperSummary"); }, 30s));
  // The thread is stopped before w goes out of scope.
  StopWindowThread();
}

// Auto Start as a user sets it: the menu's Com Manager, the summary's "Edit Start File", a
// click on each box, OK. The file holds what was ticked, and the hub started again shows it.
TEST_F(ManagerWindowsOnScreen, AutoStartBoxesAreTickedByClicksAndOkWritesThem) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  // The config file points the hub at loopback.
  testkit::WriteFile(dir / "QelCom.cfg", "ipaddress 127.0.0.1\n");
  // This process's __lsan_default_suppressions does not reach the hub it starts, so the same
  // suppression reaches the child through LSAN_OPTIONS.
  testkit::WriteFile(dir / "lsan.supp", "leak:libfontconfig.so\n");
  setenv("LSAN_OPTIONS", ("suppressions=" + (dir / "lsan.supp")).c_str(), 1);
  const auto log = [&] { return testkit::ReadFile(dir / "QelMgr.log"); };
  const auto startHub = [&] {
    // The hub runs with the scratch directory as its working directory; its config is there, and
    // its log and AutoStart.txt are read back from it.
    auto hub = std::make_unique<testkit::Process>(HUBKEEPER_PATH, std::vector<std::string>{"-nochk"}, dir.path());
    // The port line in the log is taken as the sign that the hub is up.
    EXPECT_TRUE(testkit::WaitUntil([&] { return log().find("Port Number: 9019") != std::string::npos; }, 10s));
    return hub;
  };
  const auto openAutoStart = [&] {
    Window menu = 0, summary = 0, autoStart = 0;
    EXPECT_TRUE(testkit::WaitUntil([&] { return (menu = ShownWindow(x_, "hubkeeper")) != 0; }, 30s));
    // Clicks go to fixed points of each window's layout; moving a control means changing these
    // numbers.
    Click(menu, 110, 53);  // "Com Manager"
    EXPECT_TRUE(testkit::WaitUntil([&] { return (summary = ShownWindow(x_, "HubkeeperSummary")) != 0; }, 30s));
    Click(summary, 150, 385);  // "Edit Start File"
    EXPECT_TRUE(testkit::WaitUntil([&] { return (autoStart = ShownWindow(x_, "HubkeeperAutoStart")) != 0; }, 30s));
    return autoStart;
  };
  // Row 0's middle is at y 55 and row 2's at 103.
  const auto rowY = [](int row) { return 44 + 24 * row + 11; };  // the middle of a row's box
  // The pixels of a row's box, as the user sees it.
  const auto box = [&](Window w, int row) {
    std::string pixels;
    // Grabs a 24 by 22 pixel area from x 20, starting at the row's top (44 + 24 * row). The raw
    // bytes are kept, so two grabs compare equal only when every pixel matches; a failed grab
    // gives an empty string.
    if (XImage* image = XGetImage(x_, w, 20, rowY(row) - 11, 24, 22, AllPlanes, ZPixmap)) {
      pixels.assign(image->data, static_cast<size_t>(image->bytes_per_line) * 22);
      XDestroyImage(image);
    }
    return pixels;
  };

  auto hub = startHub();
  Window autoStart = openAutoStart();
  ASSERT_NE(autoStart, 0u);
  // Where the user finds them on the screen: the menu beside the frames, Auto Start below
  // them, neither over the other.
  const auto onScreen = [&](Window w) {
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's origin to the root window gives its position on screen, which is
    // compared with the placement constants.
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return std::pair{x, y};
  };
  EXPECT_EQ(onScreen(ShownWindow(x_, "hubkeeper")), (std::pair{MenuPlace.x, MenuPlace.y}));
  EXPECT_EQ(onScreen(autoStart), (std::pair{AutoStartPlace.x, AutoStartPlace.y}));
  // Every text shows whole: each line ends well inside its label, whose last 30 pixels are
  // bare background (a cut text runs to the label's edge).
  const auto bare = [&](Window w, int x, int y, int width, int height) {
    // True when every pixel of the area equals the top-left one. False when the image cannot be
    // fetched, so a failed grab never passes as bare.
    XImage* image =
        XGetImage(x_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long background = XGetPixel(image, 0, 0);
    bool same = true;
    for (int j = 0; j < height && same; ++j)
      for (int i = 0; i < width && same; ++i) same = XGetPixel(image, i, j) == background;
    XDestroyImage(image);
    return same;
  };
  // The notes start below eleven rows: 44 + 11 * 24 + 8 = 316.
  const int notesY = 44 + 11 * 24 + 8;
  // First waits until a heading is drawn at all, so the bare checks below cannot pass on a window
  // not yet painted.
  EXPECT_TRUE(testkit::WaitUntil([&] { return !bare(autoStart, 10, 8, 400, 30); }, 10s)) << "no heading drawn";
  EXPECT_TRUE(bare(autoStart, 500, 8, 30, 30));
  for (int line = 0; line < 3; ++line) EXPECT_TRUE(bare(autoStart, 500, notesY + 20 * line, 30, 20)) << line;

  // Nothing ticked yet: each row's box as it looks empty.
  const std::string unticked[3] = {box(autoStart, 0), box(autoStart, 1), box(autoStart, 2)};
  Click(autoStart, 30, rowY(0));  // "Clock"
  Click(autoStart, 30, rowY(2));  // "EICAS"
  EXPECT_TRUE(
      testkit::WaitUntil([&] { return box(autoStart, 0) != unticked[0] && box(autoStart, 2) != unticked[2]; }, 10s));
  // Row 1 was not clicked and must look as it did.
  EXPECT_EQ(box(autoStart, 1), unticked[1]);
  // 316 + 60 + 10 + 13 = 399, the middle of the OK button below the notes.
  Click(autoStart, 215, 44 + 11 * 24 + 8 + 60 + 10 + 13);  // "OK"
  // The file lists "eicas" before "clock", the reverse of the click order.
  EXPECT_TRUE(testkit::WaitUntil([&] { return testkit::ReadFile(dir / "AutoStart.txt") == "eicas\nclock\n"; }, 10s))
      << testkit::ReadFile(dir / "AutoStart.txt");
  EXPECT_TRUE(
      testkit::WaitUntil([&] { return log().find("Auto Start File Created/Updated") != std::string::npos; }, 10s));
  // The same message on screen, in a box of its own, which OK closes.
  Window message = 0;
  ASSERT_TRUE(testkit::WaitUntil([&] { return (message = ShownWindow(x_, "MessageBox")) != 0; }, 10s));
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(x_, message, &title) && title);
  EXPECT_STREQ(title, "Note");
  XFree(title);
  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(x_, message, &attrs));
  // OK sits centred, 25 pixels above the box's bottom edge.
  Click(message, attrs.width / 2, attrs.height - 25);  // "OK"
  EXPECT_TRUE(testkit::WaitUntil([&] { return ShownWindow(x_, "MessageBox") == 0; }, 10s));
  // SIGTERM must end the hub with status 0.
  hub->Signal(SIGTERM);
  EXPECT_EQ(hub->Wait(10s), 0);

  // A second hub in the same directory must read the file back. Clock and EICAS show ticked and
  // row 1 does not, judged against the first run's pixels.
  hub = startHub();
  autoStart = openAutoStart();
  ASSERT_NE(autoStart, 0u);
  EXPECT_TRUE(testkit::WaitUntil(
      [&] {
        return box(autoStart, 0) != unticked[0] && box(autoStart, 2) != unticked[2] && box(autoStart, 1) == unticked[1];
      },
      10s));
  hub->Signal(SIGTERM);
  EXPECT_EQ(hub->Wait(10s), 0);
}

// The Profile Manager as a user works it: Load opens a file chooser, a file typed there is
// loaded and a second one after it; View Profile shows the profile; a bad file shows its
// error and the flight display goes on getting the last good profile.
TEST_F(ManagerWindowsOnScreen, ProfilesAreChosenInAFileDialogAndBadOnesAreShownAndRefused) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::ScratchDir dir;
  testkit::WriteFile(dir / "QelCom.cfg", "ipaddress 127.0.0.1\n");
  // Two good profiles that differ only in Vref, and one whose vr value the log must call out of
  // range.
  testkit::WriteFile(dir / "first.qelpro", "modelname C172\nvref 150\n");
  testkit::WriteFile(dir / "second.qelpro", "modelname C172\nvref 160\n");
  testkit::WriteFile(dir / "bad.qelpro", "modelname C172\nvr 99999999999999\n");
  testkit::WriteFile(dir / "lsan.supp", "leak:libfontconfig.so\n");
  setenv("LSAN_OPTIONS", ("suppressions=" + (dir / "lsan.supp")).c_str(), 1);
  const auto log = [&] { return testkit::ReadFile(dir / "QelMgr.log"); };
  testkit::Process hub(HUBKEEPER_PATH, {"-nochk"}, dir.path());
  ASSERT_TRUE(testkit::WaitUntil([&] { return log().find("Port Number: 9019") != std::string::npos; }, 10s));
  // A flight-display peer on 9022 and a simulator peer on 9030 register with the hub.
  auto pfd = hubtest::RegisteredPeer(common::NodePfdRight, 9022);
  auto sim = hubtest::RegisteredPeer(common::NodeSimInterface, 9030);
  // The Vref in the next profile the flight display is sent for the C172 (the hub sends it
  // at most every few seconds, paced by the simulator's blocks).
  const auto sentVref = [&] {
    // Heard again, as a live node is, or the hub's watchdog drops these silent peers.
    pfd->Send(9019, hubtest::RegisterRequest(common::NodePfdRight, 9022));
    sim->Send(9019, hubtest::RegisterRequest(common::NodeSimInterface, 9030));
    // Cleared so that only a profile sent after these registrations counts.
    pfd->ClearReceived();
    std::optional<testkit::Datagram> sent;
    // Up to 30 rounds of model blocks, each waiting 500 ms for a 348-byte datagram matching Is(1,
    // 11): about 15 s in all.
    for (int tries = 0; tries < 30 && !sent; ++tries) {
      hubtest::SendModelBlocks(*sim, "C172");
      sent = pfd->WaitFor([](const testkit::Datagram& m) { return m.Is(1, 11) && m.bytes.size() == 348; }, 500ms);
    }
    common::AircraftProfile got{};
    // The profile is copied from byte 36 of the datagram on. -100, which none of these profiles
    // holds, marks that nothing came.
    if (sent) std::memcpy(&got, sent->bytes.data() + 36, sizeof got);
    return sent ? got.Vref : -100;
  };
  // The message box that comes up: its title; OK closes it.
  const auto answerBox = [&] {
    Window box = 0;
    // Returns an empty caption when no message box appears within 10 s.
    if (!testkit::WaitUntil([&] { return (box = ShownWindow(x_, "MessageBox")) != 0; }, 10s)) return std::string();
    char* title = nullptr;
    std::string caption = XFetchName(x_, box, &title) && title ? title : "";
    if (title) XFree(title);
    XWindowAttributes attrs{};
    XGetWindowAttributes(x_, box, &attrs);
    Click(box, attrs.width / 2, attrs.height - 25);  // "OK"
    testkit::WaitUntil([&] { return ShownWindow(x_, "MessageBox") == 0; }, 10s);
    return caption;
  };
  Window menu = 0, manager = 0;
  ASSERT_TRUE(testkit::WaitUntil([&] { return (menu = ShownWindow(x_, "hubkeeper")) != 0; }, 30s));
  Click(menu, 110, 83);  // "Profile Manager"
  ASSERT_TRUE(testkit::WaitUntil([&] { return (manager = ShownWindow(x_, "Profilex")) != 0; }, 30s));
  const auto load = [&](const char* file) {
    // Presses Load, types the file name and Enter into the chooser, and counts the chooser closing
    // as success.
    Click(manager, 82, 396);  // "Load Profile"
    Window chooser = 0;
    if (!testkit::WaitUntil([&] { return (chooser = ShownWindow(x_, "FileChooser")) != 0; }, 10s)) return false;
    testkit::SendKeys(x_, chooser, (std::string(file) + "\n").c_str());
    return testkit::WaitUntil([&] { return ShownWindow(x_, "FileChooser") == 0; }, 10s);
  };

  ASSERT_TRUE(load("first.qelpro"));
  EXPECT_EQ(answerBox(), "Info");
  EXPECT_EQ(sentVref(), 150);
  ASSERT_TRUE(load("second.qelpro"));
  EXPECT_EQ(answerBox(), "Info");
  // Polled for up to 30 s, ending as soon as 160 arrives.
  EXPECT_TRUE(testkit::WaitUntil([&] { return sentVref() == 160; }, 30s));
  Click(manager, 372, 396);  // "View Profile"
  EXPECT_EQ(answerBox(), "Current Profile");
  ASSERT_TRUE(load("bad.qelpro"));
  EXPECT_EQ(answerBox(), "Error");
  // The log names the refused value and its line.
  EXPECT_NE(log().find("vr 99999999999999 on line 2 is out of range"), std::string::npos) << log();
  // After the refused file, the display is still sent 160.
  EXPECT_EQ(sentVref(), 160);
  // A chooser left open does not hold up the hub's end.
  Click(manager, 82, 396);  // "Load Profile"
  ASSERT_TRUE(testkit::WaitUntil([&] { return ShownWindow(x_, "FileChooser") != 0; }, 10s));
  hub.Signal(SIGTERM);
  EXPECT_EQ(hub.Wait(10s), 0);
}

// The hub program on a display: its menu's Exit ends it and leaves the nodes running; a
// signal still tells them to shut down, as without windows.
TEST_F(ManagerWindowsOnScreen, ExitEndsTheHubQuietlyAndASignalStillStopsTheNodes) {
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  struct Case {
    const char* what;
    bool byExit;
    int shutdowns;
  };
  // Exit must bring the node no Is(2, 12) datagram, while SIGTERM must bring three.
  const Case cases[] = {{"Exit", true, 0}, {"SIGTERM", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory and its own hub.
    testkit::ScratchDir dir;
    testkit::WriteFile(dir / "QelCom.cfg", "ipaddress 127.0.0.1\n");
    // The hub, too, keeps the toolkit's font pattern to its end (the sanitizer build).
    testkit::WriteFile(dir / "lsan.supp", "leak:libfontconfig.so\n");
    setenv("LSAN_OPTIONS", ("suppressions=" + (dir / "lsan.supp")).c_str(), 1);
    testkit::Process hub(HUBKEEPER_PATH, {"-nochk"}, dir.path());
    const auto log = [&] { return testkit::ReadFile(dir / "QelMgr.log"); };
    ASSERT_TRUE(testkit::WaitUntil([&] { return log().find("Port Number: 9019") != std::string::npos; }, 10s));
    auto node = hubtest::RegisteredPeer(9, 9041);
    Window menu = 0;
    ASSERT_TRUE(testkit::WaitUntil([&] { return (menu = ShownWindow(x_, "hubkeeper")) != 0; }, 30s));
    if (c.byExit) {
      Click(menu, 110, 323);  // "Exit"
    } else {
      hub.Signal(SIGTERM);
    }
    // The hub's stderr.txt is printed if it exits with another status.
    EXPECT_EQ(hub.Wait(10s), 0) << testkit::ReadFile(dir / "stderr.txt");
    int shutdowns = 0;
    // Every Is(2, 12) datagram counts here, whatever its size.
    for (const testkit::Datagram& d : node->Received()) shutdowns += d.Is(2, 12);
    EXPECT_EQ(shutdowns, c.shutdowns);
    // Both ways out write the terminating line to the log.
    EXPECT_NE(log().find("Hubkeeper terminating\n"), std::string::npos) << log();
  }
}

}  // namespace
}  // namespace hub
