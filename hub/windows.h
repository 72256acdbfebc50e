// The hub's manager windows: the main menu (dialog 105), the summary and details frames
// (103, 101) that show which programs are connected, and the Flight Manager window (108).
// They are models (platform/dialog); the window thread shows them when there is a display.
// Program threads only change models; buttons run on the window thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dialog/dialog.h"

namespace hub {

// Main menu items.
inline constexpr int ItemComManager = 1099;
inline constexpr int ItemProfileManager = 1102;
inline constexpr int ItemMenuModeSelect = 1088;
inline constexpr int ItemNav = 1089;
inline constexpr int ItemRadios = 1090;
inline constexpr int ItemStatus = 1091;
inline constexpr int ItemAutopilot = 2011;
inline constexpr int ItemStartInstruments = 2012;
inline constexpr int ItemStopInstruments = 2013;
inline constexpr int ItemExit = 1101;

// Summary and details items.
inline constexpr int ItemSummary = 1083;
inline constexpr int ItemDetails = 1086;
inline constexpr int ItemEditStartFile = 1087;
inline constexpr int ItemModeSelect = 1088;
inline constexpr int ItemStart = 1096;
inline constexpr int ItemStop = 1097;
inline constexpr int ItemClose = 1102;
inline constexpr int ItemStatusLine = 1098;  // summary: the newer-version check's line
inline constexpr int ItemColourMark = 1052;  // details: green while ColourOn
// Row r (0..10, in ClientRows order) of each column.
inline constexpr int ItemSummaryCon = 1110;
inline constexpr int ItemCon = 1200;
inline constexpr int ItemIp = 1220;
inline constexpr int ItemPort = 1240;
inline constexpr int ItemReceived = 1260;
inline constexpr int ItemMissed = 1280;
inline constexpr int ItemPercent = 1300;
inline constexpr int ItemVersion = 1320;
inline constexpr int ItemHubIp = 1340;
inline constexpr int ItemHubPort = 1341;
inline constexpr int ItemLogBox = 1350;  // .. 1354, the newest at the top
inline constexpr int ItemLastMessage = 1360;
inline constexpr int LogBoxLines = 5;

// Flight Manager window items.
inline constexpr int ItemFmcClose = 1188;
inline constexpr int ItemFmcSerial = 1189;
inline constexpr int ItemFmcIndex = 1190;

struct ClientRow {
  std::string_view name;
  int node;
};
inline constexpr int ClientRowCount = 11;
extern const ClientRow ClientRows[ClientRowCount];

struct ManagerDialogs {
  platform::dialog::Dialog menu;     // class "hubkeeper"
  platform::dialog::Dialog summary;  // class "HubkeeperSummary"
  platform::dialog::Dialog details;  // class "HubkeeperDetails"
  platform::dialog::Dialog fmc;      // class "FMC", "Flight Manager"
};
// The models, built on first use with every item; all hidden.
ManagerDialogs& Manager();

enum class Frame { Summary, Details };
Frame CurrentFrame();
bool ColourOn();

// Places the menu at 100,100, wires every button and shows it. `endProgram` runs when the
// menu or a frame is closed, or on "Exit".
void CreateMenuWindow(std::function<void()> endProgram);
// Places the frames at xloc, yloc (hidden); the summary is the current frame. The hub's
// log lines, client table and text messages go to them from then on.
void CreateManagerWindows();
// Shows the current frame; creates the frames and starts the hub first when they do not
// exist yet.
void ShowManagerWindows();
// The Flight Manager window, hidden; "Close" and closing hide it.
void CreateFlightManagerWindow();

// A client-row indicator's fill, 0xRRGGBB, or NoColour for the standard colours: with
// ColourOn and the node connected, by its highest reported status (0 green, 8 red, any
// other yellow).
uint32_t IndicatorColour(bool colourOn, bool connected, int32_t maxStatus);

// Ticks the connection boxes of both frames, colours them, and while the details frame is
// shown fills in its columns; also the Flight Manager window's two boxes.
void ShowClientTable();
// Without windows the details table goes to the log instead, once, when the hub stops.
void LogClientTable();

// "%02d:%02d:%02d:%03d " of local time, then the text without its line end.
std::string LogBoxLine(std::string_view text, std::chrono::system_clock::time_point when);
// Scrolls the details frame's log box one line down and puts the line at the top.
void ShowLogBoxLine(std::string_view text, std::chrono::system_clock::time_point when);

// The last text message a node sent (the alarm panel and the details frame show it).
void SetLastMessage(std::string_view text);
std::string LastMessageText();

// With a display: starts the window thread over the manager windows, the alarm panel (and
// its thread) when `alarms`, and the hooks' dialogs. False without a display.
bool StartWindowThread(bool alarms);
// Ends the window thread and the alarm panel's thread.
void StopWindowThread();

}  // namespace hub
