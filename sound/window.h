// The sound program's window contents: the dialog templates (for the master by the number
// of sounds, 102 up to 5, 103 up to 10, 105 up to 15, 104 up to 20) with one row a sound,
// and the status, trend and run-time items below them. A child, started hidden, shows no
// window.
#pragma once

#include <cstdint>

#include "platform/dialog/dialog.h"
#include "sound/config.h"

namespace sound {

inline constexpr int TrendItem = 1130;
inline constexpr int ControlsPerSlot = 6;  // name, file, altitude, height, direction, time
// Slot k's controls: FirstSlotItem + 6k + 0..5.
inline constexpr int FirstSlotItem = 1001;

// The two brushes: the simulator connected or a sound playing, and the warning red.
inline constexpr uint32_t GreenBrush = 0x00FF00;
inline constexpr uint32_t RedBrush = 0xFF3232;  // the colour value 3289855, read as blue-green-red

int TemplateFor(int sounds);     // 102, 103, 105, 104
int StatusItemFor(int sounds);   // 1066 up to 10 sounds, 1095 up to 15, 1125 up to 20
int RunTimeItemFor(int sounds);  // 1034, 1063, 1093, 1123
int ResetButtonFor(int sounds);  // 1126, 1127, 1128, 1129
int SlotItem(int slot, int control);

platform::dialog::DialogSpec MasterDialogSpec(int sounds);

// Every slot's texts ("" for a value not set; "UP" or "Down" for an armed slot's
// direction) and the name items' brushes: green while playing, red when the file is
// missing.
void FillSlots(platform::dialog::Dialog& d, const Config& cfg);

}  // namespace sound
