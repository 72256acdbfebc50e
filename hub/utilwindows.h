// The hub's four utility windows, for a user without cockpit hardware: the autopilot panel
// (dialog 115), the navigation display selectors of both pilots (113), the radios (114) and
// a status readout (107). Each shows hub variables and turns clicks into the same command
// variables the hardware panels send: stored in the hub variable and sent to the simulator
// interface (SetHubIntAndSend). Headless models; the hub's window thread shows them.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/dialog/dialog.h"

namespace hub {

// An up-down arrow pair sits beside its value: the value's item id plus these offsets.
// "Up" raises the value.
inline constexpr int LeftUp = 1, LeftDown = 2, RightUp = 3, RightDown = 4;

// Dialog 115, "Autopilot". Each value is followed by its arrows and, at +5, its "Hold" box.
inline constexpr int ItemApHeading = 2101;
inline constexpr int ItemApAltitude = 2111;
inline constexpr int ItemApSpeed = 2121;
inline constexpr int HoldOffset = 5;
inline constexpr int ItemApMinimums = 2131;
inline constexpr int ItemApFlightDir = 2141;
inline constexpr int ItemApAutopilot = 2142;
inline constexpr int ItemApThrustArm = 2143;
inline constexpr int ItemApApp = 2144;
inline constexpr int ItemApLoc = 2145;
inline constexpr int ItemApToga = 2146;
inline constexpr int ItemApVnav = 2147;
inline constexpr int ItemApLnav = 2148;
inline constexpr int ItemApClose = 2199;

// Dialog 113, "Nav Display": the captain's column from 2200, the first officer's from 2250;
// an item is the column's base plus one of these.
inline constexpr int ItemNdCaptain = 2200;
inline constexpr int ItemNdFirstOfficer = 2250;
inline constexpr int NdMode = 1;        // the mode text
inline constexpr int NdModeNext = 2;    // "+"
inline constexpr int NdRange = 3;       // the range text; one arrow pair: +LeftUp, +LeftDown
inline constexpr int NdObs = 6;         // the course text; both arrow pairs
inline constexpr int NdAirports = 11;   // "Airports"
inline constexpr int NdStations = 12;   // "Nav Aids"
inline constexpr int NdWaypoints = 13;  // "Waypoints"
inline constexpr int NdPointer1Adf = 14;
inline constexpr int NdPointer1Vor = 15;
inline constexpr int NdPointer2Adf = 16;  // unlabelled
inline constexpr int NdPointer2Vor = 17;  // unlabelled
inline constexpr int ItemNdClose = 2299;

// Dialog 114, "Radios": one row per radio from its base: the active frequency at +0, the
// arrows at +LeftUp .. +RightDown, the standby frequency at +5. A click on either COM or
// NAV frequency swaps them.
inline constexpr int ItemCom1 = 2300;
inline constexpr int ItemCom2 = 2310;
inline constexpr int ItemNav1 = 2320;
inline constexpr int ItemNav2 = 2330;
inline constexpr int ItemAdf1 = 2340;
inline constexpr int ItemAdf2 = 2350;
inline constexpr int RadioStandby = 5;
inline constexpr int ItemRadiosClose = 2399;

// Dialog 107, "Status", display only.
inline constexpr int ItemStHeading = 2401;
inline constexpr int ItemStAltitude = 2402;
inline constexpr int ItemStSpeed = 2403;
inline constexpr int ItemStFlaps = 2404;
inline constexpr int ItemStGear = 2405;
inline constexpr int ItemStBarometer = 2406;
inline constexpr int ItemStPause = 2407;
inline constexpr int ItemStFrameRates = 2408;
inline constexpr int ItemStNetStats = 2409;
inline constexpr int ItemStTotalMsgs = 2410;
inline constexpr int ItemStMissedMsgs = 2411;
inline constexpr int ItemStatusClose = 2499;

struct UtilityDialogs {
  platform::dialog::Dialog autopilot;   // 115, class "autopilot"
  platform::dialog::Dialog navDisplay;  // 113, class "navdisp"
  platform::dialog::Dialog radios;      // 114, class "radios"
  platform::dialog::Dialog status;      // 107, class "status"
};

// The four models, built hidden at 100,100 on first use with every item and handler wired.
// The window thread hands them to the view with its own.
UtilityDialogs& UtilityWindows();
std::vector<platform::dialog::Dialog*> UtilityDialogList();

// The menu's buttons. The first opening of a window starts its refresh thread; every
// opening shows it. "Close" and the window manager's close hide it.
void OpenAutopilotWindow();
void OpenNavDisplayWindow();
void OpenRadiosWindow();
void OpenStatusWindow();

// One refresh of a window's fields from the hub variables; the refresh threads call these
// every 333 ms while the window is shown.
void RefreshAutopilot();
void RefreshNavDisplay();
void RefreshRadios();
void RefreshStatus();

// How a refresh thread waits: false once the windows are being shut down. Tests step the
// threads with their own instead of sleeping; {} puts the real one back.
using RefreshWait = std::function<bool(std::chrono::milliseconds)>;
void SetRefreshWait(RefreshWait wait);
// Ends the refresh threads (at hub exit).
void StopUtilityWindows();

}  // namespace hub
