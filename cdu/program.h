// The routepad program: start-up in its fixed order, the window's events, one frame after
// every key and the 100 ms pace of the message loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cdu/config.h"
#include "cdu/keypad.h"
#include "cdu/pages.h"
#include "common/records.h"
#include "display/context.h"

namespace cdu {

inline constexpr int kNodeId = 24;
inline constexpr int kMonitorPort = 9035;
inline constexpr const char* kWindowClass = "QelRoutepad";
inline constexpr const char* kLogFile = "VirORE.log";
inline constexpr const char* kPackFile = "CDUData.dat";
// What a copy that restarts after set-up leaves its successor: the window's place and size
// and the plan, in the working directory; the copy started with "-rx" takes it up.
inline constexpr const char* kReloadFile = "RoutepadReload.dat";
// A start-up that could not make its window or its graphics ends with these codes, as the
// other display programs do.
inline constexpr int kExitWindow = 112, kExitGraphics = 11;

struct FaceTextures {
  int face = -1, extras = -1, bezel = -1;  // "CDU", "CDUExtras", "CDUBezel"
};

// The unit's plan as a restart carries it to the next copy.
struct KeptPlan {
  common::FlightPlanRecord plan{};
  std::int32_t VersionCounter = -1;
  bool ExecPending = false, ActivationUnsent = false;
  char CoRoute[10] = {};
  char FlightNumber[20] = {};
  char PlanFileName[300] = {};
};

struct Routepad {
  display::WindowRecord w;
  RoutepadConfig config;
  FaceTextures textures;
  PageState pages;
  KeyLayout keys;
  int mode = 1;  // 1 normal, 2 window set-up
  bool reload = false;
  bool ctrl = false;
  bool blendReady = false;           // the first frame selects the blend state, before anything is drawn
  std::optional<KeptPlan> keptPlan;  // a restarted copy's plan, until the unit is ready for it
};

// Looks the face's textures up in context 0: 0, or -1, -2, -3 for the first one missing.
int InitTextureIndexes(FaceTextures& t);

// The screen's text: the page, then the scratchpad or message line (in pixels of the
// window, y up from its bottom edge as the framework draws).
void DisplayPage(Routepad& r);
// The face, the EXEC lamp and the screen while the unit has power, then the status word.
void DrawCdu(Routepad& r);
// One frame from the clear to the present.
void RenderFrame(Routepad& r);

// Writes kReloadFile for the copy a restart starts: the window's place and size, and the
// unit's plan with its file name, company route and flight number. False (logged) when it
// could not be written.
bool SaveReloadState(const Routepad& r);
// A copy started with "-rx" takes up what its predecessor left and removes the file: the
// window's place and height into r.w, the plan into r.keptPlan for RestoreKeptPlan. False
// when there is none, or it is not whole (logged; nothing taken).
bool TakeReloadState(Routepad& r);
// The kept plan becomes the unit's, under "CDU Mutex".
void RestoreKeptPlan(Routepad& r);

// A click in client pixels: pad keys typed, line keys to the page, function keys to the
// page dispatcher. True when it hit the minimise corner.
bool OnClick(Routepad& r, int x, int y);

// The page shown and the scratchpad line as text: Describe's lines, then "SP|text".
std::string PageText(Routepad& r);
// Writes PageText to `path` through a temporary name beside it; logs "Page text written
// to <path>" when it is in place.
bool WritePageText(Routepad& r, const std::string& path);

// The control-channel line that clicks the pictured key `name` at its cell's centre: "L1" to
// "L12" the line keys, "F1" to "F15" or their names (INIT, RTE, MENU, LEGS, PROG, FIX,
// PREV, NEXT, EXEC) the function keys, a letter, digit, ".", "/", "SP", "DEL" or "CLR" the
// pads' keys. None for any other name.
std::optional<std::string> ControlLineForKey(const KeyLayout& layout, std::string_view name);

// The whole program; its exit code.
int Run(int argc, char** argv);

}  // namespace cdu
