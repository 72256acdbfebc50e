// The panel bridge's shared state: the unit counts, the parameter file's settings, the
// radio table, the hold-off counters and the start-up state, and the entry points of the
// panel mappings (MCP Pro and WCP in mcp.cpp, EFIS in efis.cpp, GF-166 in radio.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/registry.h"
#include "platform/gfdev/gfdev.h"

namespace panels {

inline constexpr int16_t NodeId = 21;
inline constexpr uint16_t MonitorPort = 9032;

struct Settings {
  int efisLeft = 0;  // the captain's EFIS unit: without the keys unit 0 serves both sides
  int efisRight = 0;
  int speedRate = 10;
  int xloc = 10, yloc = 15;
  bool console = false;
  bool syslog = false;
  std::string ip, mask;  // the node link's own address ("ip", "mask")
};

inline constexpr int RadioKindNone = 0, RadioKindCom = 1, RadioKindNav = 2;
inline constexpr int RadioNav1 = 1, RadioNav2 = 2, RadioCom1 = 3, RadioCom2 = 4;
inline constexpr int MaxRadioUnits = 16;

struct RadioRow {
  int32_t kind = RadioKindNone;
  int32_t radio = 0;
  int32_t activeKhz = 0;
  int32_t standbyKhz = 0;
};

// The 47 hold-off counters, in 250 ms ticks. Each control that sets one names it here.
enum HoldOff : int {
  HoldCourse1 = 0,
  HoldCourse2,
  HoldSpeed,
  HoldAltitude,
  HoldVerticalSpeed,
  HoldHeading = 5,  // its expiry is not logged: the heading knob is turned all the time
  HoldNavHold,
  HoldAltitudeHold,
  HoldSpeedHold,
  HoldApproachHold,
  HoldHeadingHold,
  HoldVnavArmed,
  HoldLnavArmed,
  HoldFlightDirector,
  HoldAutothrottleArm,
  HoldAutopilotEngaged,
  HoldCaptRange,
  HoldFoRange,
  HoldCaptMode,
  HoldFoMode,
  HoldCaptAirports,
  HoldCaptWaypoints,
  HoldCaptStations,
  HoldFoAirports,
  HoldFoWaypoints,
  HoldFoStations,
  HoldRadio0,  // one per GF-166 unit from here: HoldRadio0 + unit
  HoldOffCount = 47
};
inline constexpr int MaxRadioHoldOffs = HoldOffCount - HoldRadio0;

// Everything the three threads (panel input, received variables, display) share. The
// indicator mask and the hold-offs change together, under `lock`.
struct Bridge {
  Settings settings;
  uint16_t efisCount = 0, mcpCount = 0, gf166Count = 0, wcpCount = 0;
  std::array<RadioRow, MaxRadioUnits> radios{};
  std::recursive_mutex lock;
  std::array<int32_t, HoldOffCount> holdOffs{};
  uint32_t mcpIndicators = 0;
  std::atomic<bool> ready{false};  // start-up done: input and received values are handled
  std::atomic<int> hubState{0};    // 0 at start, 1 not connected, 2 connected
  std::atomic<int> simState{0};
  std::atomic<bool> shuttingDown{false};
};

Bridge& State();

// Sets a hold-off (ticks) / whether it runs / ends it, under the lock.
void SetHoldOff(HoldOff which, int32_t ticks);
bool HoldOffRunning(HoldOff which);
void EndHoldOff(HoldOff which);
// One 250 ms tick: every running counter goes down by one; "Tick expired: %d\n" logged.
void CountHoldOffsDown();

// MCP Pro and WCP (mcp.cpp).
void McpInput(int unit, const platform::gfdev::MCPProControls& controls);
void GfMcp(uint32_t switches, bool forced);
void WcpInput(int unit, const platform::gfdev::WCPControls& controls);
void WriteMcpIndicators();
// Blanks every MCP display (text `blank` on each) and switches its indicators off.
void BlankMcps(const char* blank);
// End of start-up: indicators off, "0" on each display, unit 0's switch word applied twice
// 500 ms apart (the sleep is the caller's `pause`).
void StartMcps(void (*pause)(int ms));
// A received variable the MCP or WCP shows; false when it is none of theirs.
bool McpDelivery(const common::VarRecord& record);

// EFIS (efis.cpp).
void EfisInput(int unit, const platform::gfdev::EFISControls& controls);
// End of start-up: each unit's range, display type and VOR/ADF switches applied.
void StartEfis();
bool EfisDelivery(const common::VarRecord& record);

// GF-166 (radio.cpp).
void Gf166Input(int unit, const platform::gfdev::GF166Controls& controls);
bool RadioDelivery(const common::VarRecord& record);

// Logs through the hub (SysLog) only with the syslog option.
void PanelSysLog(const std::string& text);

}  // namespace panels
