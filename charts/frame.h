// One repaint of the charts window, in two steps: LayOutFrame works out where everything
// goes (the part of the chart shown, the aircraft, the overlay symbols and labels, the
// status bars, or the message frame when there is no chart) without touching a pixel, and
// PaintFrame draws such a layout onto a canvas. Only the painter needs images and fonts,
// so the placement rules are checked with plain tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charts/catalog.h"
#include "platform/canvas/canvas.h"

namespace charts {

// The frame's margin on each side of the client area.
inline constexpr int FrameMargin = 3;
inline constexpr int MaxTrackPoints = 50;
inline constexpr int MaxTrafficLabels = 20;
inline constexpr int TrafficLabelSpacing = 75;
inline constexpr int LabelGrid = 25;
inline constexpr int MaxPlanLegs = 30;  // a plan must have fewer legs than this
inline constexpr double BannerSeconds = 4.0;
inline constexpr int BannerGap = 6;  // pixels between the top status bar and the banner
inline constexpr int NullChartLogLimit = 10;
// Label boxes are sized without a font: this many pixels a character (the widest capitals
// of the 12-pixel label font, so an identifier is never cut short), and this high.
inline constexpr int LabelCharWidth = 9;
inline constexpr int LabelHeight = 15;

// Exit codes for a symbol image that cannot be loaded.
inline constexpr int ExitAircraftImage = 111;
inline constexpr int ExitAirportImage = 111;
inline constexpr int ExitWaypointImage = 112;
inline constexpr int ExitNavaidImage = 113;

// An airport, navaid or waypoint from the proximity lists.
struct Place {
  std::string Ident;
  double Latitude = 0, Longitude = 0;
};
struct TrackPoint {
  double Latitude = 0, Longitude = 0;
};
struct TrafficTarget {
  uint32_t ObjectId = 0;  // 0: an empty slot
  std::string Callsign;
  double Latitude = 0, Longitude = 0;
};
struct PlanLeg {
  std::string Ident;
  double Latitude = 0, Longitude = 0;
  int32_t VersionStamp = 0;
};
// One pilot's map options.
struct MapOptions {
  bool Airports = false, Stations = false, Waypoints = false;
};

struct FrameInputs {
  int ClientWidth = 0, ClientHeight = 0;
  bool ChartImage = false;  // the current chart's decoded image is there
  bool Bezel = false;
  // The link, for the message frame.
  bool Linked = false, InterfaceConnected = false, SimConnected = false;
  double Latitude = 0, Longitude = 0, Altitude = 0, AirSpeed = 0;
  double Heading = 0;      // the status bar's
  double TrueHeading = 0;  // the aircraft symbol's turn
  int SimTimeMinutes = 0;  // minutes of the day
  MapOptions Captain, FirstOfficer;
  std::span<const Place> Airports, Navaids, Waypoints;
  std::span<const TrackPoint> Track;  // oldest first; only the last MaxTrackPoints count
  std::span<const TrafficTarget> Airborne, Ground;
  std::span<const PlanLeg> Plan;
  int32_t PlanVersion = 0;
  std::string_view ChartFolder;          // where chart packages go, for the no-map note
  std::string_view ChartName;            // the chart loaded last
  double SecondsSinceChartChange = 1e9;  // by the caller's clock
};

// What survives from one frame to the next.
struct FrameState {
  int LastX = 0, LastY = 0;  // the last good aircraft pixel
  int NullChartLogs = 0;
};

using platform::canvas::Rect;

enum class SymbolKind : uint8_t { Airport, Navaid, Waypoint };
enum class LabelKind : uint8_t { Symbol, Traffic, Plan };

struct SymbolMark {
  SymbolKind Kind = SymbolKind::Airport;
  int X = 0, Y = 0;  // the symbol's centre
  friend bool operator==(const SymbolMark&, const SymbolMark&) = default;
};
// A text and the box it may use, already clipped to the view.
struct LabelMark {
  LabelKind Kind = LabelKind::Symbol;
  std::string Text;
  Rect Box;
  friend bool operator==(const LabelMark&, const LabelMark&) = default;
};
struct PixelMark {
  int X = 0, Y = 0;
  friend bool operator==(const PixelMark&, const PixelMark&) = default;
};
struct TextMark {
  std::string Text;
  int X = 0, Y = 0;  // top-left
};

enum class FrameKind : uint8_t { Skip, Chart, Message };

struct FrameLayout {
  FrameKind Kind = FrameKind::Skip;
  Rect Client, View;
  // The chart: the part of the image shown (within the image) and where its top-left goes.
  Rect ChartSource;
  int ChartDestX = 0, ChartDestY = 0;
  int DeltaX = 0, DeltaY = 0;  // the aircraft's offset from the view's centre
  bool MapHit = false;         // the aircraft is outside the bezel's opening: CountMapHits
  bool Aircraft = false;
  int AircraftX = 0, AircraftY = 0;
  double AircraftDegrees = 0;  // clockwise turn of the aircraft image
  std::vector<SymbolMark> Symbols;
  std::vector<LabelMark> Labels;
  std::vector<PixelMark> Track;
  std::vector<PixelMark> Traffic, Plan;
  Rect TopBar, BottomBar;
  std::array<TextMark, 3> TopTexts, BottomTexts;
  TextMark Attribution;
  bool Banner = false;
  TextMark BannerText;
  bool Bezel = false;  // drawn over the whole chart frame, last
  std::vector<std::string> MessageLines;
};

// Which lists a scale set shows: symbols, and labels with them.
struct ListShow {
  bool Symbols = false, Labels = false;
};
ListShow ShowFor(SymbolKind kind, int set);

// The status-bar texts.
std::string LatitudeText(double lat);
std::string LongitudeText(double lon);
std::string TimeText(int minutesOfDay);
std::string HeadingText(double heading);
std::string AltitudeText(double feet);
std::string AirSpeedText(double knots);
inline constexpr std::string_view Attribution = "\xC2\xA9 OpenStreetMap contributors";  // UTF-8

// The message frame's lines for the link state and position: up to three title lines,
// then the note on where more charts go.
inline constexpr size_t MessageTitleLines = 3;
std::vector<std::string> MessageLinesFor(const FrameInputs& in);

// One message line as painted: its text (shortened at the front only when even the
// smallest size is too wide), style and box.
struct PlacedText {
  std::string Text;
  platform::canvas::TextStyle Style;
  platform::canvas::TextBox Box;
};
// The message lines centred in the client area, each at the largest size up to its own
// (titles 22, notes 15) that fits the width less a margin on each side.
inline constexpr int MessageSideMargin = 10;
std::vector<PlacedText> FitMessage(platform::canvas::Canvas& c, const FrameLayout& f);

// Lays out the frame for the selection's current chart (or the message frame while
// NoChart is set). Writes the view size into the selection, which places the view with it.
FrameLayout LayOutFrame(Selection& sel, const FrameInputs& in, FrameState& state);

struct SymbolImages {
  platform::canvas::Image Aircraft, Airport, Waypoint, Navaid;
};
// Loads "Airplane.png", "AirportDot.png", "WaypointDot.png" and "NavAidDot.png" from the
// data directory. 0, or the exit code of the first that fails.
int LoadSymbolImages(const std::string& dataDir, SymbolImages& images);

// Draws a laid-out frame; a Skip layout leaves the canvas as it was. A chart frame laid out
// with the bezel on ends with DrawBezel (which sets the selection's BezelMargin) when
// `bezel` is given; null draws none.
void PaintFrame(platform::canvas::Canvas& c, const FrameLayout& frame, const platform::canvas::Image& chart,
                const SymbolImages& symbols, const platform::canvas::Image* bezel, Selection& sel);

// The bezel's outer border, cut off before it is stretched over the client area.
inline constexpr int BezelCutSide = 26, BezelCutTop = 6, BezelCutBottom = 12;
// Stretches the bezel image less its border over the whole canvas, black being
// transparent, and sets the selection's BezelMargin from the canvas width.
void DrawBezel(platform::canvas::Canvas& c, const platform::canvas::Image& bezel, Selection& sel);

// The flown track: the last MaxTrackPoints positions, a new one kept once the aircraft
// is TrackSpacingNm from the last.
inline constexpr double TrackSpacingNm = 1.0;
struct FlownTrack {
  std::vector<TrackPoint> Points;  // oldest first
};
void AddTrackPoint(FlownTrack& track, double lat, double lon);
void ClearTrack(FlownTrack& track);

// The frame as shown: `frame` (laid out at the turned size for ccw and cw) turned by the
// parameter file's "rot" (RotNone, RotCcw, RotCw, RotInvert) into `out`, which is made
// the right size.
void RotateFrame(const platform::canvas::Canvas& frame, int rot, platform::canvas::Canvas& out);

}  // namespace charts
