// Where each of the hub's windows opens. On a 1920x1080 screen every one is whole and none
// opens over another: the summary and details frames at the parameter file's "xloc"/"yloc"
// (20, 20 by default), the menu beside them, and the windows the menu and the summary open
// beside the menu. The menu also stands clear of the sound program's window (130,130 and
// 624 wide with five sounds), so a cockpit on one screen can show both.
#pragma once

namespace hub {

struct WindowPlace {
  int x, y;
};

inline constexpr WindowPlace MenuPlace{765, 20};
inline constexpr WindowPlace FlightManagerPlace{765, 385};
inline constexpr WindowPlace ProfileManagerPlace{1005, 20};
inline constexpr WindowPlace StatusPlace{1625, 20};
inline constexpr WindowPlace AutopilotPlace{1025, 480};
inline constexpr WindowPlace RadiosPlace{1365, 480};
inline constexpr WindowPlace NavDisplayPlace{1365, 728};
inline constexpr WindowPlace AutoStartPlace{20, 570};
inline constexpr WindowPlace AlarmPanelPlace{765, 500};

}  // namespace hub
