// atlasview, the moving-map charts program: node 18 of the suite (tag MAPS, monitor port
// 9101). One window shows the aircraft on the most detailed chart that holds it; keys 1-4
// pick the scale. The update thread chooses the chart every 900 ms; the window thread
// paints. One lock (ChartLock) keeps the two apart: the update thread holds it while it
// chooses and decodes a chart, the window thread while it lays out and paints a frame.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "charts/catalog.h"
#include "charts/config.h"
#include "charts/frame.h"
#include "common/records.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/image.h"
#include "platform/dialog/dialog.h"

namespace charts {

inline constexpr int16_t NodeId = 18;
inline constexpr uint16_t MonitorPort = 9101;
inline constexpr std::string_view LogFileName = "Maps.log";
inline constexpr std::string_view WindowClass = "CHARTS1";
inline constexpr std::string_view BezelFileName = "bcmtz.rls";
inline constexpr std::chrono::milliseconds UpdatePeriod{900};
inline constexpr std::chrono::seconds SplashHold{4};

inline constexpr int ExitAlreadyRunning = 777;
inline constexpr int ExitWindowClass = 112;
inline constexpr int ExitBezelLoad = 193;
inline constexpr int ExitNoMaps = 194;
inline constexpr int ExitNavaidLock = 10;
inline constexpr int ExitWaypointLock = 11;

// The attribution dialog and where a click opens it.
inline constexpr int AttributionDialogId = 102;
inline constexpr int AttributionOkButton = 1;
bool InAttributionSpot(int clientWidth, int x, int y);

// The chart data: $QEL_ROOT/Charts (the M00..M10 folders, Catalog.txt, the symbol
// images and the bezel).
std::string ChartDataDirectory();

// What the window thread shows besides the chart, copied from the link by the update
// thread.
struct Flight {
  bool Live = false;  // the position is the simulator's, not the default
  double Heading = 0, TrueHeading = 0, Altitude = 0, AirSpeed = 0;
  common::FlightPlanRecord Plan{};
  bool PlanCopied = false;
};

struct Program {
  Parameters Parms;
  SetupState Setup;
  int SetupMode = 1;  // 1 normal, 2 set-up
  bool FirstPaintDone = false;
  std::string DataDir;

  std::mutex ChartLock;  // everything below, between the two threads
  Selection Sel;
  platform::canvas::Image Chart;  // the current chart's decoded image
  std::string ChartName;
  std::chrono::steady_clock::time_point ChartChanged{};
  FlownTrack Track;
  FrameState Frame;
  Flight Flown;

  SymbolImages Symbols;
  platform::canvas::Image Bezel;
  std::atomic<bool> RepaintWanted{true};
  std::atomic<bool> Quit{false};
};

// InitMaps: the bezel image, then the catalogue. 0, or the exit code (193, 194, 195).
int InitMaps(Program& p);

// The selection's ties to the node link and to the chart image (the program's defaults).
Seams LinkSeams(Program& p);

// The update thread's step: the track's clear request, the selection, the flown track.
// Takes ChartLock.
void ChartUpdateStep(Program& p);
// The update thread: ChartUpdateStep every UpdatePeriod until stopped. `wait` waits the
// period or until a stop is asked (false then); tests give their own.
using PeriodWait = std::function<bool(std::stop_token, std::chrono::milliseconds)>;
void ChartUpdateThread(std::stop_token stop, Program& p, const PeriodWait& wait);

// What a window event asks of the program.
enum class WindowAction { None, Quit, Repaint, MoveWindow, ShowAttribution };
// ChartWndProc for a key (down or up) or a click. Keys 1-4 set VarMapScale 0-3 locally
// (seen here at once, sent to the hub); F2 released toggles set-up mode, where other keys
// go to SetupKey.
WindowAction ChartKeyDown(Program& p, int key);
WindowAction ChartKeyUp(Program& p, int key);
WindowAction ChartClick(int clientWidth, int x, int y);

// The size a frame is laid out at (turned for ccw and cw) for the client size.
std::pair<int, int> LayoutSize(const Parameters& parms, int clientWidth, int clientHeight);

// OnPaint after the splash: the set-up screen, or the chart frame (or the message frame),
// laid out and painted at the layout size, then turned into `out`. Takes ChartLock.
void PaintWindow(Program& p, int clientWidth, int clientHeight, platform::canvas::Canvas& frame,
                 platform::canvas::Canvas& out);

// The attribution dialog's model.
platform::dialog::DialogSpec AttributionDialogSpec();

// The whole program; its exit code.
int RunAtlasview(int argc, char** argv);

}  // namespace charts
