// Where each of the hub's windows opens. On a 1920x1080 screen every one is whole and none
// opens over another: the summary and details frames at the parameter file's "xloc"/"yloc"
// (20, 20 by default), the menu beside them, and the windows the menu and the summary open
// beside the menu.
#pragma once

namespace hub {

struct WindowPlace {
  int x, y;
};

inline constexpr WindowPlace MenuPlace{725, 20};
inline constexpr WindowPlace FlightManagerPlace{725, 385};
inline constexpr WindowPlace ProfileManagerPlace{965, 20};
inline constexpr WindowPlace StatusPlace{1585, 20};
inline constexpr WindowPlace AutopilotPlace{985, 480};
inline constexpr WindowPlace RadiosPlace{1325, 480};
inline constexpr WindowPlace NavDisplayPlace{1325, 728};
inline constexpr WindowPlace AutoStartPlace{20, 570};
inline constexpr WindowPlace AlarmPanelPlace{725, 500};

}  // namespace hub
