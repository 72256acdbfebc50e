// The simulated panels behind the panel library: how many units of each kind exist, what
// each was last shown, and input as a pilot would give it. The counts come from the
// environment variable "QEL_GFDEV_PANELS" ("mcp=1 efis=2 gf166=2 wcp=1"; a value starting
// with '@' names a file holding that text); without it there are no panels. Tests drive
// the panels in process; other programs through a line-based control socket on the Unix
// socket named by "QEL_GFDEV_CONTROL" (opened by GFDev_Init, closed by GFDev_Terminate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfdev/gfdev.h"

namespace platform::gfdev::sim {

inline constexpr const char* PanelsVariable = "QEL_GFDEV_PANELS";
inline constexpr const char* ControlVariable = "QEL_GFDEV_CONTROL";

struct Counts {
  uint16_t mcp = 0, efis = 0, gf166 = 0, wcp = 0;
};
// Parses "mcp=1 efis=2 gf166=2 wcp=1" (any order, any subset, each 0..16); nullopt on
// anything else.
std::optional<Counts> ParseCounts(const std::string& text);

// Replaces the panels (tests): every unit blank, no callback, not initialised.
void Reset(const Counts& counts);

// What a unit shows now.
struct McpShown {
  std::array<std::string, 6> displays;  // A..F
  uint32_t indicators = 0;
};
struct Gf166Shown {
  std::string left, right;
  uint32_t indicators = 0;
  int brightness = 0;
};
struct WcpShown {
  std::array<int, 7> colours{};  // by indicator 1..6; [0] unused
  int brightness = 0;
};
McpShown Mcp(int unit);
Gf166Shown Gf166(int unit);
WcpShown Wcp(int unit);
// Every output call so far, one line each ("mcp 0 C \"  3\"", "mcp 0 indicators 0x00001000", ...).
std::vector<std::string> OutputLog();
bool Initialised();
bool Terminated();

// Input. Each call delivers one event to the registered callback on the library's thread
// and returns once the callback has returned; false when there is no such unit or no
// callback.
bool TurnMcp(int unit, int encoder, int steps);       // encoder 0..5 as in MCPProControls
bool SetMcpSwitch(int unit, uint32_t bits, bool on);  // held switches (FD, A/T, bar)
bool PressMcp(int unit, uint32_t bits);               // buttons: set for one event
bool TurnEfis(int unit, bool baroKnob, int steps);    // DH/MDA or baro knob
bool SetEfisSwitches(int unit, uint16_t held);        // held switch positions
bool PressEfis(int unit, uint16_t bits);              // buttons: set for one event
bool SetEfisSelector(int unit, int range, int mode);  // range 0..6, mode 0..3
bool Gf166Event(int unit, int event, int outer, int inner);
bool PressWcp(int unit, uint32_t buttons);

// One control-socket command line and its answer (the socket serves exactly this).
std::string HandleControl(const std::string& line);

}  // namespace platform::gfdev::sim
