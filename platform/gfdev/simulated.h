// The simulated panels behind the panel library: how many units of each kind exist, what
// each was last shown, and input as a pilot would give it. The counts come from the
// environment variable "QEL_GFDEV_PANELS" ("mcp=1 efis=2 gf166=2 wcp=1"; a value starting
// with '@' names a file holding that text), read by GFDev_Init unless Reset set them;
// without it there are no panels. Tests drive the panels in process; other programs through
// a line-based control socket on the Unix socket named by "QEL_GFDEV_CONTROL" (opened by
// GFDev_Init, which first removes a socket file nobody listens on; closed and removed by
// GFDev_Terminate).
//
// Control socket: one command a line, one answer a line; "ok" for delivered input, errors
// begin "error: ". Numbers are decimal or 0x hex; STEPS are -32768..32767.
//   mcp UNIT turn ENCODER STEPS    ENCODER: course-left speed heading altitude vs
//                                  course-right, or 0..5
//   mcp UNIT switch BITS on|off    held switches (kept for later events)
//   mcp UNIT press BITS            buttons, set in this event only
//   efis UNIT dh STEPS             DH/MDA knob
//   efis UNIT baro STEPS
//   efis UNIT switches BITS        the held switch word (replaces it), 0..0xffff
//   efis UNIT press BITS           buttons, set in this event only
//   efis UNIT selector RANGE MODE  range 0..6, mode 0 APP, 1 VOR, 2 MAP, 3 PLN
//   radio UNIT event E [OUTER INNER]   event byte 0..255 and knob steps (0 when left out)
//   radio UNIT tune OUTER INNER    event 0 with knob steps
//   wcp UNIT press BITS
//   show mcp UNIT    -> A="..." B="..." C="..." D="..." E="..." F="..." indicators=0x0000000c
//   show radio UNIT  -> left="..." right="..." indicators=0x00000001 brightness=10
//   show wcp UNIT    -> colours=0,0,3,3,1,1 brightness=90
//   counts           -> mcp=1 efis=2 gf166=2 wcp=1
// Quoted texts escape '"' and '\' with a backslash and other bytes outside ' '..'~' as \xHH.
//
// Output log lines (OutputLog), one per accepted output call, texts quoted as above:
//   mcp UNIT A..F "TEXT"           mcp UNIT indicators 0x%08x
//   radio UNIT left "TEXT"         radio UNIT right "TEXT"
//   radio UNIT indicators 0x%08x   radio UNIT brightness N
//   wcp UNIT colour INDICATOR N    wcp UNIT brightness N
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
// Parses "mcp=1 efis=2 gf166=2 wcp=1" (any order, any subset, each 0..16, separated by
// blanks or line ends; each kind at most once); nullopt on anything else.
std::optional<Counts> ParseCounts(const std::string& text);

// Replaces the panels (tests): stops the library as GFDev_Terminate does, then every unit
// blank, no callback, not initialised, the log empty; counts above 16 become 16.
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
// Every output call so far (the most recent 65536), one line each ("mcp 0 C \"  3\"",
// "mcp 0 indicators 0x00001000", ...). Texts are kept to their first 16 characters.
std::vector<std::string> OutputLog();
bool Initialised();
bool Terminated();

// Input. Each call delivers one event to the registered callback on the library's thread
// and returns once the callback has returned (called from inside the callback it only
// queues); false when there is no such unit or no callback, or the library is not
// initialised. The held switches change even when nothing is delivered.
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
