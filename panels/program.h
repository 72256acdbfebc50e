// The panel bridge program: its parameter file, start-up, display thread and ways out.
#pragma once

#include <string>
#include <string_view>

#include "panels/bridge.h"

namespace panels {

// Reads "Panelbridge.cfg" text into the settings and the radio table (a unit not below
// `gf166Count` is ignored). False after an unknown word (shown as a message box).
bool ReadParmText(std::string_view text, uint16_t gf166Count, Settings& settings,
                  std::array<RadioRow, MaxRadioUnits>& radios);
// The file by the usual rule ($QEL_ROOT/OrvaneConfigs, else the working directory); no
// file keeps the defaults.
bool ReadParameters(uint16_t gf166Count, Settings& settings, std::array<RadioRow, MaxRadioUnits>& radios);

// One 250 ms step of the start-up sequence (the display thread's, until ready). `pause`
// waits (interruptibly) the given milliseconds.
void StartupStep(int& countdownMs, void (*pause)(int ms));
// Ticks or unticks the two status boxes from the link and the simulator.
void RefreshStatus();

// The whole program; its exit code.
int RunPanelbridge(int argc, char** argv);

}  // namespace panels
