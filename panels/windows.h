// The panel bridge's windows: the main window (class "Panelbridge", title "Orvane") with
// the status dialog 101 in it, and the hidden detail dialogs 102 "EFIS Details" and
// 103 "MCP Details", as headless models the FLTK view shows when there is a display.
#pragma once

#include <functional>

#include "platform/dialog/dialog.h"

namespace panels {

inline constexpr const char* Version = "0.11";

// Dialog 101.
inline constexpr int ItemComConnected = 1001;
inline constexpr int ItemSimConnected = 1002;
inline constexpr int ItemEfisCount = 1003;
inline constexpr int ItemMcpCount = 1004;
inline constexpr int ItemExit = 1005;
inline constexpr int ItemRadioCount = 1006;
inline constexpr int ItemVersion = 1007;
// Dialog 102.
inline constexpr int ItemEfisUnit = 1010;
inline constexpr int ItemEfisPointer1 = 1011;  // "ADF", "VOR" or "OFF"
inline constexpr int ItemEfisPointer2 = 1012;
inline constexpr int ItemEfisButton = 1013;  // the button's name or blanks
inline constexpr int ItemEfisMode = 1015;    // "APP", "VOR", "MAP", "PLN"
inline constexpr int ItemEfisRange = 1016;   // "10" .. "640"
inline constexpr int ItemEfisClose = 1017;
inline constexpr int ItemEfisRaw = 1019;  // the raw values, "%08x"
// Dialog 103.
inline constexpr int ItemMcpSwitches = 1014;  // "%08x"
inline constexpr int ItemMcpClose = 1018;
inline constexpr int ItemMcpRaw0 = 1020;  // .. 1025: the six raw display values, "%04x"

struct Windows {
  platform::dialog::Dialog status;  // 101, shown in the main window
  platform::dialog::Dialog efis;    // 102
  platform::dialog::Dialog mcp;     // 103
};

// The three models, built on first use with every text and item; 102 and 103 hidden.
Windows& Dialogs();
// Wires the buttons and keys: 1005 runs `onExit`; keys E and M (either case) show 102 and
// 103 beside the main window; 1017 and 1018 hide them. The window manager closing the main
// window runs `onClose` (nothing without it); closing 102 or 103 hides it.
void WireWindows(std::function<void()> onExit, std::function<void()> onClose = {});

}  // namespace panels
