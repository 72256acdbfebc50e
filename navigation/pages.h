// The pages of the navigation display: the mode dispatcher, the eight modes' renderers
// and the blocks they share (compass card, range rings and marks, the range-to-altitude
// arc, the map symbols from the proximity lists, legend, heading box, speed and wind,
// status banner). Everything is drawn on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/resource.h"
#include "display/context.h"
#include "navigation/radios.h"
#include "navigation/settings.h"
#include "navigation/side.h"
#include "navigation/texture_set.h"
#include "navigation/traffic.h"

namespace navigation {

// What a frame's drawing reads besides the variables.
struct PageFrame {
  double framesPerSecond = 0;   // of the last whole second
  double delayMs = 0;           // the pacing pause, for the frame statistics
  std::int64_t wallSecond = 0;  // wall-clock second: mode override, declutter cycles
  bool linkConnected = false;   // the node is connected to the hub
  bool focused = false;         // the main window has the keyboard
};

struct ArcVertex {
  float x, y;
  float r, g, b;
};

// A box on the page, pixels, y up: what a text or a symbol covers.
struct LabelBox {
  float x0, y0, x1, y1;
  bool symbol = false;  // a symbol's place (or a place kept for a later text), not a text's
  bool label = false;   // a text laid beside its symbol (PlaceLabel, ReserveLabel), not a fixed one
  bool Overlaps(const LabelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// What the frame's texts and the aircraft symbol cover, in drawing order: every text the
// page draws is noted, and a label beside a symbol goes only where it lands on none of
// them. Fixed in size, so that a crowded frame costs no allocation.
struct TakenBoxes {
  static constexpr int kCapacity = 512;
  std::array<LabelBox, kCapacity> boxes{};
  int count = 0;
  bool full = false;  // some text was drawn without being noted: no more labels this frame
  // The long lines drawn over the map (the selected-heading line, the course lines, the
  // route's legs and the range-to-altitude arc in pieces), pixels: no label is laid across
  // one. Noted at the page's start, before any label.
  struct Line {
    float x0, y0, x1, y1, halfWidth;
    bool under = false;  // drawn before the traffic's tags (the route, the arc): a tag shows over it
  };
  static constexpr int kLineCapacity = 128;
  std::array<Line, kLineCapacity> lines{};
  int lineCount = 0;
  // The page's fixed blocks over its map this frame (see OverFixedBlock).
  static constexpr int kBlockCapacity = 8;
  std::array<LabelBox, kBlockCapacity> blocks{};
  int blockCount = 0;
};

// The map symbols' labels, held until the route, the traffic and the tuned stations have
// placed theirs, then laid beside their symbols where room is left.
struct QueuedLabel {
  std::array<char, 15> text{};
  std::uint8_t length = 0;
  int colour = 0;
  float size = 0;
  float x = 0, y = 0, halfW = 0, halfH = 0;  // the symbol's centre and half size, pixels
};
struct QueuedLabels {
  static constexpr int kCapacity = 256;
  std::array<QueuedLabel, kCapacity> labels{};
  int count = 0;
};

// The symbol lists, in the order of PageState::declutter.
enum SymbolList { kNavAidList = 0, kWaypointList = 1, kAirportList = 2 };

// How often each traffic drawing failure has happened; never reset.
struct TrafficFailureCounts {
  int resetHandles = 0, noHandle = 0, storeHandle = 0, useHandle = 0, releaseHandle = 0;
};

// What the pages keep from frame to frame.
struct PageState {
  double heading = 0;      // the compass card's filtered heading
  double markerAngle = 0;  // selected-heading marker, relative to the heading
  double verticalSpeed = 0;
  // The range-to-altitude arc's radius this frame, in ranges; negative when none is drawn.
  double altitudeArcRadius = -1;
  // Declutter cycle per list (navaids, waypoints, airports): 0..100, a step a second.
  std::array<int, 3> declutter{};
  std::array<std::int64_t, 3> declutterSecond{};
  int unknownModeLogs = 0;
  // Computed once by InitArcTables: the three ring pairs (half circles about the expanded
  // pages' aircraft, 45 segments each, as line-list vertex pairs) and the plan page's four
  // full circles.
  std::vector<ArcVertex> rings, circles;
  // Sprite instances made on first use (-1 until then).
  int aircraftInstance = -1, centredAircraftInstance = -1;
  // The navaids the two receivers are tuned to (navaid table indexes, -1 none): the radio
  // drawing finds them, the symbol drawers leave them out.
  std::array<int, 2> tunedStations{-1, -1};
  // The bearing pointers' and deviations' filters, and "DBMutex" that guards the ADF
  // stations (no ADF station is read while it is null).
  RadioFilters radio;
  common::ResourceHandle databaseLock = nullptr;
  bool centredVorPage = false;  // the VOR page drawn is the centred one
  // What the map symbols have covered this frame, in 4-pixel cells, one bit per list: a
  // symbol wholly under earlier ones of its list is not drawn, so a crowded map costs a
  // bounded amount of drawing.
  std::vector<std::uint8_t> covered;
  int coveredColumns = 0, coveredRows = 0;
  // The frame's texts and labels (see TakenBoxes and QueuedLabels).
  TakenBoxes taken;
  QueuedLabels queuedLabels;
  // The mode of the page being drawn (0..7).
  int pageMode = 0;
  // The other aircraft, the frame's alert state and one aural mark for the expanded and
  // centred pages alike, so a page switch during an alert does not count it again.
  TrafficObjects traffic{};
  int trafficAlert = kNoTrafficAlert;
  TrafficAuralMark trafficAural;
  TrafficFailureCounts expandedTrafficFailures, centredTrafficFailures;
};

// The circles and half circles of 4-degree segments, once at start.
void InitArcTables(PageState& s);

// The mode dispatcher: nothing unless battery and avionics are on; the local mode while
// its override lasts, else the side's mode variable (stored as the local mode).
void RenderNavNormal(display::WindowRecord& w, PageState& s, LocalMode& mode, const Side& side,
                     const NdSettings& settings, const NavTextures& t, const PageFrame& f);

}  // namespace navigation
