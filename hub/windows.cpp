/*
 * Builds the hub's four dialog models from layout specs, wires their buttons to the window hooks,
 * the shutdown call and the end-of-program callback, and fills them from a locked copy of the
 * client table. Manager() builds the models on its first call; CreateMenuWindow and
 * CreateManagerWindows wire them, and StartWindowThread then hands them, with the alarm panel and
 * the hooks' dialogs, to the view loop on a thread of its own. Once CreateManagerWindows has run,
 * the Ui callbacks send log lines, table refreshes and text messages into the frames. The current
 * frame, the colour switch and the last message are shared between threads through atomics and
 * mutexes.
 */
#include "hub/windows.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "common/log.h"
#include "hub/alarmpanel.h"
#include "hub/flightmanager.h"
#include "hub/hub.h"
#include "hub/placement.h"
#include "hub/server.h"
#include "hub/ui.h"
#include "hub/window_hooks.h"

namespace hub {

WindowHooks Hooks;

// Each row pairs a shown name with the slot it reads in the client table, so row 0 reads slot 14.
// The row index r also picks the item ids, as ItemCon + r.
const ClientRow ClientRows[ClientRowCount] = {
    {"Simulator", 14},
    {"Captain's Nav", 4},
    {"First Officer's nav", 3},
    {"Captain's PFD", 6},
    {"First Officer's PFD", 5},
    {"EICAS", 16},
    {"Charts", 18},
    {"CDU", 24},
    {"Sound Mgr", 20},
    {"GoFlight EFIS/MCP Pro", 21},
    {"Local Variables", 23},
};

namespace {

using platform::dialog::Dialog;
using platform::dialog::DialogSpec;
using platform::dialog::ItemKind;
using platform::dialog::ItemSpec;

// The hub's own row in the details frame, below the client rows.
constexpr int HubRow = ClientRowCount;

// Set only by ShowFrame and CreateManagerWindows; Close hides this frame and ShowManagerWindows
// shows it.
std::atomic<Frame> g_Current{Frame::Summary};
// Flipped by the X key; while it is false, every indicator has NoColour.
std::atomic<bool> g_ColourOn{false};
// Set last in CreateManagerWindows, so ShowManagerWindows creates the frames and calls InitHub
// only while it is still false.
std::atomic<bool> g_FramesCreated{false};
std::mutex g_LogBoxMutex;  // a scroll is five reads and writes that must not interleave
// Guards g_LastMessage, which LastMessageText reads from other threads.
std::mutex g_LastMessageMutex;
std::string g_LastMessage;
// Empty until CreateMenuWindow stores it; EndProgram does nothing before then.
std::function<void()> g_EndProgram;

// Rows are 24 pixels apart: row 2 below a top of 60 is at y 108.
int RowY(int top, int row) { return top + 24 * row; }

DialogSpec MenuSpec() {
  DialogSpec spec{105, "Orvane", 220, 350, {{0, ItemKind::Label, "Orvane Manager", 10, 8, 200, 24}}, "hubkeeper"};
  const std::pair<int, const char*> buttons[] = {
      {ItemComManager, "Com Manager"},
      {ItemProfileManager, "Profile Manager"},
      {ItemMenuModeSelect, "Mode Select"},
      {ItemNav, "Nav"},
      {ItemRadios, "Radios"},
      {ItemStatus, "Status"},
      {ItemAutopilot, "Autopilot"},
      {ItemStartInstruments, "Start Instruments"},
      {ItemStopInstruments, "Stop Instruments"},
      {ItemExit, "Exit"},
  };
  // Buttons are 26 high and 30 apart from y 40, so the tenth, Exit, sits at 310 and ends at 336
  // inside the 350-high window.
  int y = 40;
  for (const auto& [id, text] : buttons) {
    spec.items.push_back({id, ItemKind::Button, text, 10, y, 200, 26});
    y += 30;
  }
  return spec;
}

DialogSpec SummarySpec() {
  DialogSpec spec{103, "Orvane", 300, 440, {}, "HubkeeperSummary"};
  spec.items.push_back({0, ItemKind::Label, "QEL COMMUNICATION MANAGER", 10, 8, 280, 24});
  spec.items.push_back({0, ItemKind::Label, "Con", 228, 36, 40, 20});
  for (int r = 0; r < ClientRowCount; ++r) {
    spec.items.push_back({0, ItemKind::Label, std::string(ClientRows[r].name), 10, RowY(60, r), 210, 20});
    // The check's id is ItemSummaryCon + r, so ShowClientTable and PaintIndicators address it by
    // row.
    spec.items.push_back({ItemSummaryCon + r, ItemKind::Check, "", 230, RowY(60, r), 30, 20});
  }
  const std::pair<int, const char*> buttons[] = {
      {ItemClose, "Close"},
      {ItemDetails, "Details"},
      {ItemStart, "Start"},
      {ItemStop, "Stop"},
      {ItemEditStartFile, "Edit Start File"},
      {ItemModeSelect, "Mode Select"},
  };
  // i % 3 picks the column x (10, 105 or 200) and i / 3 the row y (340 or 372); "Edit Start File"
  // (i = 4) lands at 105, 372.
  for (int i = 0; i < 6; ++i) {
    spec.items.push_back(
        {buttons[i].first, ItemKind::Button, buttons[i].second, 10 + 95 * (i % 3), 340 + 32 * (i / 3), 90, 26});
  }
  // Starts as "-"; the version check's text replaces it.
  spec.items.push_back({ItemStatusLine, ItemKind::Text, "-", 10, 406, 280, 22});
  return spec;
}

DialogSpec DetailsSpec() {
  DialogSpec spec{101, "Orvane", 685, 530, {}, "HubkeeperDetails"};
  struct Column {
    int item, x, w;
    const char *top, *bottom;
    ItemKind kind;
  };
  const Column columns[] = {
      {ItemCon, 175, 30, "", "Con", ItemKind::Check},
      {ItemIp, 210, 110, "", "IP", ItemKind::Text},
      {ItemPort, 325, 55, "", "Port", ItemKind::Text},
      {ItemReceived, 385, 65, "Msgs", "Received", ItemKind::Text},
      {ItemMissed, 455, 65, "Msgs", "Missed", ItemKind::Text},
      {ItemPercent, 525, 65, "Percent", "Received", ItemKind::Text},
      {ItemVersion, 595, 80, "", "Version", ItemKind::Text},  // "1.261213" whole
  };
  for (const Column& c : columns) {
    // An empty top string skips the upper heading, so only the three count columns get two-line
    // headings.
    if (*c.top) spec.items.push_back({0, ItemKind::Label, c.top, c.x, 4, c.w, 18});
    spec.items.push_back({0, ItemKind::Label, c.bottom, c.x, 20, c.w, 18});
  }
  for (int r = 0; r < ClientRowCount; ++r) {
    spec.items.push_back({0, ItemKind::Label, std::string(ClientRows[r].name), 10, RowY(44, r), 160, 20});
    // Row r of each column gets id c.item + r; the bases are 20 apart, which leaves room for all
    // 11 rows.
    for (const Column& c : columns) spec.items.push_back({c.item + r, c.kind, "", c.x, RowY(44, r), c.w, 20});
  }
  // The hub's row has index 11, at y 44 + 24 * 11 = 308; its IP and port boxes reuse the client
  // columns' x positions.
  spec.items.push_back({0, ItemKind::Label, "Hubkeeper", 10, RowY(44, HubRow), 160, 20});
  // Sits in the Con column; PaintIndicators colours it.
  spec.items.push_back({ItemColourMark, ItemKind::Label, "", 175, RowY(44, HubRow), 30, 20});
  spec.items.push_back({ItemHubIp, ItemKind::Text, "", 210, RowY(44, HubRow), 110, 20});
  spec.items.push_back({ItemHubPort, ItemKind::Text, "", 325, RowY(44, HubRow), 55, 20});
  spec.items.push_back({0, ItemKind::Label, "Last Message", 10, 340, 100, 22});
  spec.items.push_back({ItemLastMessage, ItemKind::Text, "", 110, 340, 565, 22});
  const std::pair<int, const char*> buttons[] = {
      {ItemClose, "Close"},
      {ItemSummary, "Summary"},
      {ItemStart, "Start"},
      {ItemStop, "Stop"},
      {ItemEditStartFile, "Edit Start File"},
  };
  for (int i = 0; i < 5; ++i)
    spec.items.push_back({buttons[i].first, ItemKind::Button, buttons[i].second, 10 + 95 * i, 372, 90, 26});
  // Ids ItemLogBox to ItemLogBox + 4, 22 pixels apart from y 406; index 0 is the top line.
  for (int i = 0; i < LogBoxLines; ++i)
    spec.items.push_back({ItemLogBox + i, ItemKind::Text, "", 10, 406 + 22 * i, 665, 22});
  return spec;
}

DialogSpec FlightManagerSpec() {
  return DialogSpec{108,
                    "Flight Manager",
                    200,
                    110,
                    {
                        {0, ItemKind::Label, "Serial", 10, 10, 60, 22},
                        {ItemFmcSerial, ItemKind::Text, "", 80, 10, 100, 22},
                        {0, ItemKind::Label, "Index", 10, 40, 60, 22},
                        {ItemFmcIndex, ItemKind::Text, "", 80, 40, 100, 22},
                        {ItemFmcClose, ItemKind::Button, "Close", 60, 74, 80, 26},
                    },
                    "FMC"};
}

void EndProgram() {
  if (g_EndProgram) g_EndProgram();
}

// Hides the other frame before showing this one and records the choice, so Close and
// ShowManagerWindows act on it.
void ShowFrame(Frame frame) {
  ManagerDialogs& m = Manager();
  if (frame == Frame::Summary) {
    m.details.Show(false);
    m.summary.Show(true);
  } else {
    m.summary.Show(false);
    m.details.Show(true);
  }
  g_Current = frame;
}

Dialog& FrameDialog(Frame frame) { return frame == Frame::Summary ? Manager().summary : Manager().details; }

// Colours every client row's indicators by the current ColourOn and the table.
void PaintIndicators(const std::array<ClientRecord, CLIENT_SLOTS>& clients) {
  // Both frames' boxes for a row get the same colour, taken from the record of that row's slot.
  ManagerDialogs& m = Manager();
  const bool colourOn = g_ColourOn;
  for (int r = 0; r < ClientRowCount; ++r) {
    const ClientRecord& c = clients[static_cast<size_t>(ClientRows[r].node)];
    const uint32_t colour = IndicatorColour(colourOn, c.Connected != 0, c.MaxSenderStatus);
    m.summary.SetColour(ItemSummaryCon + r, colour);
    m.details.SetColour(ItemCon + r, colour);
  }
  m.details.SetColour(ItemColourMark, colourOn ? 0x64FF64 : Dialog::NoColour);
}

// Copies the table under HubStateMutex, so the models are filled from one consistent state without
// holding the lock while they change.
std::array<ClientRecord, CLIENT_SLOTS> TableCopy() {
  std::lock_guard lock(HubStateMutex);
  return ClientTable;
}

// The buttons both frames share.
void WireFrame(Dialog& frame) {
  // Both frames get the same handlers.
  frame.OnButton(ItemSummary, [] { ShowFrame(Frame::Summary); });
  frame.OnButton(ItemDetails, [] { ShowFrame(Frame::Details); });
  frame.OnButton(ItemEditStartFile, [] { CallHook(Hooks.showAutoStart, "Auto Start"); });
  frame.OnButton(ItemModeSelect, [] { CallHook(Hooks.showKeysWindow, "Mode Select"); });
  frame.OnButton(ItemStart, [] { CallHook(Hooks.startInstruments, "Start Instruments"); });
  frame.OnButton(ItemStop, [] { SendShutDown(); });
  // Close hides the current frame and leaves the program running; closing the frame's window
  // (OnClose below) ends the program.
  frame.OnButton(ItemClose, [] { FrameDialog(g_Current).Show(false); });
  // Only X or x flips the colour switch, and the indicators are repainted at once from a fresh
  // copy of the table.
  frame.OnKey([](int key) {
    if (key != 'X' && key != 'x') return;
    g_ColourOn = !g_ColourOn;
    PaintIndicators(TableCopy());
  });
  frame.OnClose(EndProgram);
}

std::thread g_WindowThread;
std::jthread g_InfoPanelThread;
std::atomic<bool> g_QuitView{false};

}  // namespace

// An empty slot only logs, so a button whose window's owner filled no hook does nothing else.
void CallHook(const std::function<void()>& slot, std::string_view window) {
  if (slot) {
    slot();
    return;
  }
  common::WriteLog(std::string(window) + " window is not available\n");
}

// A function-local static, built once on the first call even when threads race to it; later calls
// return the same models.
ManagerDialogs& Manager() {
  static ManagerDialogs dialogs{Dialog(MenuSpec()), Dialog(SummarySpec()), Dialog(DetailsSpec()),
                                Dialog(FlightManagerSpec())};
  return dialogs;
}

Frame CurrentFrame() { return g_Current; }
bool ColourOn() { return g_ColourOn; }

void CreateMenuWindow(std::function<void()> endProgram) {
  // Stored before the buttons are wired, since Exit and closing the menu both call EndProgram.
  g_EndProgram = std::move(endProgram);
  Dialog& menu = Manager().menu;
  menu.OnButton(ItemComManager, [] { ShowManagerWindows(); });
  menu.OnButton(ItemProfileManager, [] { CallHook(Hooks.openProfileManager, "Profile Manager"); });
  menu.OnButton(ItemMenuModeSelect, [] { CallHook(Hooks.showKeysWindow, "Mode Select"); });
  menu.OnButton(ItemNav, [] { CallHook(Hooks.openNavWindow, "Nav Display"); });
  menu.OnButton(ItemRadios, [] { CallHook(Hooks.openRadiosWindow, "Radios"); });
  menu.OnButton(ItemStatus, [] { CallHook(Hooks.openStatusWindow, "Status"); });
  menu.OnButton(ItemAutopilot, [] { CallHook(Hooks.openAutopilotWindow, "Autopilot"); });
  menu.OnButton(ItemStartInstruments, [] { CallHook(Hooks.startInstruments, "Start Instruments"); });
  menu.OnButton(ItemStopInstruments, [] { SendShutDown(); });
  // The menu is hidden before the end-of-program callback runs.
  menu.OnButton(ItemExit, [] {
    Manager().menu.Show(false);
    EndProgram();
  });
  menu.OnClose(EndProgram);
  menu.Move(MenuPlace.x, MenuPlace.y);
  menu.Show(true);
}

void CreateManagerWindows() {
  ManagerDialogs& m = Manager();
  for (Dialog* frame : {&m.summary, &m.details}) {
    WireFrame(*frame);
    // Both frames share one place, Options.xloc, yloc, so switching frames does not move the
    // window.
    frame->Move(Options.xloc, Options.yloc);
    frame->Show(false);
  }
  g_Current = Frame::Summary;
  // From now on the server's log lines, client table and text messages reach the frames.
  Ui.showLogLine = [](const std::string& line) { ShowLogBoxLine(line, std::chrono::system_clock::now()); };
  Ui.showClientTable = [] { ShowClientTable(); };
  Ui.showLastMessage = [](const std::string& text) { SetLastMessage(text); };
  g_FramesCreated = true;
}

void ShowManagerWindows() {
  if (!g_FramesCreated) {
    CreateManagerWindows();
    InitHub();
  }
  FrameDialog(g_Current).Show(true);
}

void CreateFlightManagerWindow() {
  Dialog& fmc = Manager().fmc;
  fmc.OnButton(ItemFmcClose, [] { Manager().fmc.Show(false); });
  fmc.OnClose([] { Manager().fmc.Show(false); });
  fmc.Move(FlightManagerPlace.x, FlightManagerPlace.y);
  fmc.Show(false);
}

uint32_t IndicatorColour(bool colourOn, bool connected, int32_t maxStatus) {
  if (!colourOn || !connected) return Dialog::NoColour;
  if (maxStatus == 0) return 0x64FF64;  // the colour value 6618980, read as blue-green-red
  if (maxStatus == 8) return 0xFF0000;
  return 0xFFFF00;
}

// Connection boxes and colours are refreshed on every call, while the text columns are filled only
// while the details frame is visible.
void ShowClientTable() {
  const std::array<ClientRecord, CLIENT_SLOTS> clients = TableCopy();
  ManagerDialogs& m = Manager();
  const bool details = m.details.Visible();
  for (int r = 0; r < ClientRowCount; ++r) {
    const ClientRecord& c = clients[static_cast<size_t>(ClientRows[r].node)];
    m.summary.SetChecked(ItemSummaryCon + r, c.Connected != 0);
    m.details.SetChecked(ItemCon + r, c.Connected != 0);
    if (!details) continue;
    char text[32];
    m.details.SetText(ItemIp + r, c.IpText);
    m.details.SetText(ItemPort + r, std::to_string(c.MonitorPort));
    m.details.SetText(ItemReceived + r, std::to_string(c.ReceivedCount));
    // With 200 received and 5 lost, "%5.2f" gives 100 - 2.5 = "97.50"; with none received the box
    // keeps its old text, which avoids dividing by zero.
    if (c.ReceivedCount != 0) {
      std::snprintf(text, sizeof text, "%5.2f", 100.0 - 100.0 * c.LostCount / c.ReceivedCount);
      m.details.SetText(ItemPercent + r, text);
    }
    m.details.SetText(ItemMissed + r, std::to_string(c.LostCount));
    // Major 1 and minor 261213 give "1.261213".
    std::snprintf(text, sizeof text, "%0d.%0d", c.VersionMajor, c.VersionMinor);
    m.details.SetText(ItemVersion + r, text);
  }
  if (details) {
    m.details.SetText(ItemHubIp, HubIpText);
    m.details.SetText(ItemHubPort, std::to_string(HubPort));
  }
  PaintIndicators(clients);
  const FlightManagerStatus fmc = FlightManagerShown();
  m.fmc.SetText(ItemFmcSerial, std::to_string(fmc.serial));
  m.fmc.SetText(ItemFmcIndex, std::to_string(fmc.index));
}

void LogClientTable() {
  const std::array<ClientRecord, CLIENT_SLOTS> clients = TableCopy();
  common::WriteLogF("Details: Hubkeeper  IP: %s  Port: %d\n", HubIpText.c_str(), HubPort);
  for (const ClientRow& row : ClientRows) {
    const ClientRecord& c = clients[static_cast<size_t>(row.node)];
    // Only rows whose client ever connected are logged; the percent is 0 when nothing was
    // received.
    if (!c.EverConnected) continue;
    const double percent = c.ReceivedCount != 0 ? 100.0 - 100.0 * c.LostCount / c.ReceivedCount : 0.0;
    // %.*s with the size is needed because a string_view's name is not null-terminated.
    common::WriteLogF("Details: %.*s  IP: %s  Port: %d  Received: %d  Missed: %d  %5.2f %%  %s\n", int(row.name.size()),
                      row.name.data(), c.IpText, c.MonitorPort, c.ReceivedCount, c.LostCount, percent,
                      c.Connected ? "connected" : "disconnected");
  }
}

std::string LogBoxLine(std::string_view text, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The milliseconds come from the epoch count modulo 1000; before the epoch this is negative, so
  // 1000 is added back. At 14:03:07.045 the stamp reads "14:03:07:045 ".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms < 0 ? ms + 1000 : ms));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return stamp + std::string(text);
}

void ShowLogBoxLine(std::string_view text, std::chrono::system_clock::time_point when) {
  Dialog& details = Manager().details;
  std::lock_guard lock(g_LogBoxMutex);
  // Copies from the bottom up, so each line takes the one above it before that one is overwritten;
  // the line at ItemLogBox + 4 is dropped.
  for (int i = LogBoxLines - 1; i > 0; --i) details.SetText(ItemLogBox + i, details.Text(ItemLogBox + i - 1));
  details.SetText(ItemLogBox, LogBoxLine(text, when));
}

void SetLastMessage(std::string_view text) {
  {
    std::lock_guard lock(g_LastMessageMutex);
    // The text is stored under its own lock first; the model update happens outside it.
    g_LastMessage = text;
  }
  Manager().details.SetText(ItemLastMessage, std::string(text));
}

std::string LastMessageText() {
  std::lock_guard lock(g_LastMessageMutex);
  return g_LastMessage;
}

bool StartWindowThread(bool alarms) {
  // Returns false before anything is created or started when there is no display.
  if (!platform::dialog::DisplayAvailable()) return false;
  ManagerDialogs& m = Manager();
  std::vector<Dialog*> dialogs = {&m.menu, &m.summary, &m.details, &m.fmc};
  if (alarms) {
    CreateInfoPanel();
    dialogs.push_back(&InfoPanel());
    // The alarm panel is created and its thread started before the view loop gets the panel's
    // model.
    g_InfoPanelThread = std::jthread(InfoPanelThread);
  }
  dialogs.insert(dialogs.end(), Hooks.dialogs.begin(), Hooks.dialogs.end());
  // Reset so a view loop started after StopWindowThread does not quit at once.
  g_QuitView = false;
  // The lambda captures the dialog list by value; it outlives this call.
  g_WindowThread = std::thread([dialogs] {
    if (!platform::dialog::RunView(dialogs, g_QuitView)) common::WriteLog("The windows could not be shown\n");
  });
  return true;
}

void StopWindowThread() {
  // The alarm panel's thread is stopped and joined before the view loop is told to quit and is
  // joined.
  if (g_InfoPanelThread.joinable()) {
    g_InfoPanelThread.request_stop();
    g_InfoPanelThread.join();
  }
  g_QuitView = true;
  if (g_WindowThread.joinable()) g_WindowThread.join();
}

}  // namespace hub
