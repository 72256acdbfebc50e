// Where the manager windows' buttons reach the hub's other windows and the launcher. Each
// slot is filled by the part that owns the window (launcher, utility windows, profile
// manager, keyboard window) before the window thread starts; a button whose slot is empty
// logs that its window is not available.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace platform::dialog {
class Dialog;
}

namespace hub {

struct WindowHooks {
  std::function<void()> startInstruments;     // "Start", "Start Instruments"
  std::function<void()> showAutoStart;        // "Edit Start File": the Auto Start dialog
  std::function<void()> openProfileManager;   // "Profile Manager"
  std::function<void()> showKeysWindow;       // "Mode Select"
  std::function<void()> openNavWindow;        // "Nav"
  std::function<void()> openRadiosWindow;     // "Radios"
  std::function<void()> openStatusWindow;     // "Status"
  std::function<void()> openAutopilotWindow;  // "Autopilot"
  // The models of those windows, shown by the window thread with the manager windows.
  std::vector<platform::dialog::Dialog*> dialogs;
};

extern WindowHooks Hooks;

// Runs the slot, or logs "<window> window is not available\n" when it is empty.
void CallHook(const std::function<void()>& slot, std::string_view window);

}  // namespace hub
