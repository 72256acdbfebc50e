// hubkeeper: the hub, with its launcher and its other windows (Auto Start, Profile Manager,
// the utility windows and the keyboard window) reachable from the manager windows' buttons.
#include <atomic>
#include <thread>

#include "hub/hub.h"
#include "hub/keyswindow.h"
#include "hub/launcher.h"
#include "hub/profilemanager.h"
#include "hub/utilwindows.h"
#include "hub/window_hooks.h"

int main(int argc, char** argv) {
  using namespace hub;
  // The launches pause between programs: they run beside the window thread, one round at
  // a time, so the windows stay live and a second press during a round does nothing.
  static std::atomic<bool> launching{false};
  Hooks.startInstruments = [] {
    if (launching.exchange(true)) return;
    std::thread([] {
      StartInstruments();
      launching = false;
    }).detach();
  };
  Hooks.showAutoStart = [] { AutoStartDialog().Show(true); };
  Hooks.openAutopilotWindow = OpenAutopilotWindow;
  Hooks.openNavWindow = OpenNavDisplayWindow;
  Hooks.openRadiosWindow = OpenRadiosWindow;
  Hooks.openStatusWindow = OpenStatusWindow;
  Hooks.dialogs.push_back(&AutoStartDialog());
  Hooks.openProfileManager = OpenProfileManager;
  Hooks.dialogs.push_back(&ProfileManagerDialog());
  for (platform::dialog::Dialog* d : UtilityDialogList()) Hooks.dialogs.push_back(d);
  Hooks.showKeysWindow = ShowKeysWindow;
  Hooks.dialogs.push_back(&CreateKeysWindow());
  const int code = HubMain(argc, argv);
  StopUtilityWindows();
  StopKeysWindow();
  return code;
}
