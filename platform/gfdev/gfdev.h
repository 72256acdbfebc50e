// The hardware-panel library as the panel bridge calls it: device counts, an input callback
// with each unit's control values, display texts, indicators, brightness and colours. Here
// it is backed by simulated panels (simulated.h) that record what they were given and take
// input from tests and from a local control socket.
#pragma once

#include <array>
#include <cstdint>

namespace platform::gfdev {

// Device kinds as the input callback names them.
inline constexpr int DeviceGF166 = 5;
inline constexpr int DeviceMCPPro = 12;
inline constexpr int DeviceEFIS = 13;
inline constexpr int DeviceWCP = 18;

// The control values of one unit, as the callback passes them.
struct MCPProControls {
  // Encoder steps since the last event: course left, speed, heading, altitude, vertical
  // speed, course right.
  std::array<int16_t, 6> encoders{};
  uint32_t switches = 0;  // held switches and the buttons pressed in this event
};
struct EFISControls {
  int16_t dhKnob = 0;    // DH/MDA knob steps
  int16_t baroKnob = 0;  // baro knob steps
  uint16_t switches = 0;
  uint8_t selector = 0;  // high nibble: range knob 0..6; low nibble: mode knob 0 APP .. 3 PLN
};
struct GF166Controls {
  uint8_t event = 0;  // 1 swap, 2 test, 4 (ignored), 0 knobs turned
  int16_t outer = 0;  // knob steps
  int16_t inner = 0;
};
struct WCPControls {
  uint32_t buttons = 0;
};

// Called on the library's own thread with (device kind, unit, the unit's controls: a
// pointer to the struct of that kind).
using InputCallback = void (*)(int deviceKind, int unit, const void* controls);

int GFDev_Init(void* instance);
void GFDev_Terminate();
void GFDev_RegisterInputCallback(InputCallback callback);

uint16_t GFEFIS_GetNumDevices();
uint16_t GFMCPPro_GetNumDevices();
uint16_t GF166_GetNumDevices();
uint16_t GFWCP_GetNumDevices();

// 0 on success; a unit out of range answers non-zero and leaves the outputs alone.
int GFMCPPro_GetControlVals(int unit, int16_t* courseLeft, int16_t* speed, int16_t* heading, int16_t* altitude,
                            int16_t* verticalSpeed, int16_t* courseRight, uint32_t* switches);
int GFEFIS_GetControlVals(int unit, int16_t* dhKnob, int16_t* baroKnob, uint16_t* switches, uint8_t* selector);
int GFWCP_GetControlVals(int unit, uint32_t* buttons);

int GFMCPPro_SetADisplayText(int unit, const char* text);
int GFMCPPro_SetBDisplayText(int unit, const char* text);
int GFMCPPro_SetCDisplayText(int unit, const char* text);
int GFMCPPro_SetDDisplayText(int unit, const char* text);
int GFMCPPro_SetEDisplayText(int unit, const char* text);
int GFMCPPro_SetFDisplayText(int unit, const char* text);
int GFMCPPro_SetIndicators(int unit, uint32_t mask);

int GF166_SetLDisplayText(int unit, const char* text);
int GF166_SetRDisplayText(int unit, const char* text);
int GF166_SetIndicators(int unit, uint32_t mask);
int GF166_SetBrightness(int unit, int level);

int GFWCP_SetIndColorValue(int unit, int indicator, int colour);  // indicator 1..6
int GFWCP_SetBrightness(int unit, int level);

}  // namespace platform::gfdev
