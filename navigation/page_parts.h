// What the page renderers share among themselves: the frame's context and the pieces each
// page is composed of, in the files that draw them (compass.cpp, symbols.cpp, blocks.cpp,
// route_draw.cpp, radio_draw.cpp, traffic_draw.cpp). Not for use outside the pages.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "display/values.h"
#include "navigation/angles.h"
#include "navigation/pages.h"
#include "navigation/parts.h"

namespace navigation::page {

// One frame of one page: where it draws and what it reads besides the variables.
struct Page {
  display::WindowRecord& w;
  PageState& s;
  const Side& side;
  const NdSettings& settings;
  const NavTextures& t;
  const PageFrame& f;
  float width, height;  // drawing size, pixels
  int ctx;
  double rangeNm;     // 5 .. 640
  double filterRate;  // FramesPerSecond + 1, at least 1
  int optionBits;     // VarNdOptionBits
  bool Bit(int bit) const { return (optionBits & BitMask(bit)) != 0; }
};

// A finite value within +-limit; 0 for a value that is no number.
using display::Sane;
using navigation::Wrap360;

// A texture's cell stretched over size (pixels), turned `degrees` counter-clockwise about
// its centre and put at (x, y) pixels, y up.
void DrawCell(const Page& p, int texture, const cells::Cell& c, float sizeX, float sizeY, float x, float y,
              float degrees = 0);
// Text right-aligned (its last glyph centred at x) or left-aligned (its first glyph centred
// at x), y its middle; each notes the box it covers (labels.cpp).
void Text(const Page& p, std::string_view text, float size, float x, float y, int colour);
void TextLeft(const Page& p, std::string_view text, float size, float x, float y, int colour);

// ---------------------------------------------------------------- labels.cpp
// The box a text drawn by Text (left false) or TextLeft (left true) covers, pixels.
LabelBox TextBox(const Page& p, std::string_view text, float size, float x, float y, bool left);
// Notes a box (or a line) as covered; whether nothing noted this frame (nor a map symbol)
// overlaps a box.
void TakeBox(const Page& p, const LabelBox& b);
// `under`: a line drawn before the traffic's tags (see ReserveLabel).
void TakeLine(const Page& p, float x0, float y0, float x1, float y1, float halfWidth, bool under = false);
// `acrossLines` false: the lines noted do not count (a course label lies along its own);
// `offMapSymbols`: nor may it lie on a navaid, waypoint or airport symbol (the map's own
// labels, the least needed, give way to its symbols; the others may cover them).
bool BoxFree(const Page& p, const LabelBox& b, bool acrossLines = true, bool offMapSymbols = false);
// Once a page, before anything is drawn: nothing noted but the aircraft symbol, the places
// kept for lines and marks drawn later, and the traffic with its tags (ReserveTraffic).
void StartLabels(Page& p);
// A place for a label: the anchor as Text (left false) or TextLeft (left true) take it.
struct LabelSpot {
  float x, y;
  bool left;
};
// The label at the first of the spots where it covers nothing noted (and, when given,
// `inside` holds it): clear of the map's symbols where one is, on them only when none is
// and `offMapSymbols` is false; false, and nothing drawn, when none is free. With `own`
// (about its own symbol), when no spot is clear of the lines it then takes the first spot
// clear of all but the lines that reach `own` (the route legs that end at its symbol).
bool PlaceLabel(const Page& p, std::string_view text, float size, std::span<const LabelSpot> spots, int colour,
                bool (*inside)(const Page&, const LabelBox&) = nullptr, bool offMapSymbols = false,
                const LabelBox* own = nullptr);
// A label that must always show (a traffic tag), laid before the labels that may be left
// out. The spots come in groups of `group`, nearest first (0: one group); in each, the
// first that lands on nothing noted, else the one clear of every text and the aircraft
// symbol that covers least (the boxes noted from `coverableFrom` on, the lines, the map's
// symbols; a line drawn under the label weighs half); with no such spot in any group, the first spot. Spots
// where `inside` holds come first. Its box is noted as a text and returned with the spot's
// index; nothing is drawn, the caller draws it in its own turn without noting it again.
int ReserveLabel(const Page& p, std::string_view text, float size, std::span<const LabelSpot> spots, std::size_t group,
                 bool (*inside)(const Page&, const LabelBox&), int coverableFrom, LabelBox& box);
// Whether a box lies where the expanded pages' map shows through the compass mask.
bool InExpandedMap(const Page& p, const LabelBox& b);
// Whether a box lies on one of the page's fixed blocks (heading box, speed and wind, the
// receiver and active-waypoint blocks, legend, "TFC", "TRAFFIC") where its map may show:
// no map symbol is drawn there; the blocks are noted at the page's start, so no label is.
bool OverFixedBlock(const Page& p, const LabelBox& b);
// How high the page shows its map (pixels, y up): the route's line stops there.
float MapTop(const Page& p);
// The four places beside a symbol of half size (hw, hh) at (x, y) that the map labels take:
// right below (the usual place), right above, left below, left above.
std::array<LabelSpot, 4> BesideSymbol(float x, float y, float hw, float hh);
// A map symbol's label, laid by PlaceMapLabels once every other label of the page is.
void QueueMapLabel(const Page& p, std::string_view text, float size, float x, float y, float hw, float hh, int colour);
void PlaceMapLabels(Page& p);

// ---------------------------------------------------------------- compass.cpp
void StepHeading(Page& p);  // the card's filter, once a frame of any page
void DrawCompassMask(Page& p);
void DrawExpandedCompass(Page& p);
void DrawFullCompass(Page& p, int texture);
void DrawSelectedHeadingMarker(Page& p);
void ReserveSelectedHeadingLine(Page& p);  // at the page's start: where the marker's line will be
void DrawLubber(Page& p);
void DrawAircraft(Page& p);
void DrawCentredAircraft(Page& p);
void DrawRangeRings(Page& p);
void DrawRangeMarks(Page& p, bool dashes);
void DrawCentredRangeMarks(Page& p);
void ReserveCentredRangeMarks(Page& p);  // at the page's start: where the marks will be (every page's)
void ReserveAltitudeArc(Page& p);        // at the page's start: the filter stepped, the arc noted
void DisplayAltitudeArc(Page& p);
void DrawPlanCompass(Page& p);

// ---------------------------------------------------------------- symbols.cpp
void ResetCovered(Page& p);  // once a page, before the symbols (and StartLabels)
// Whether a navaid, waypoint or airport symbol drawn this frame lies in the box.
bool SymbolsCover(const Page& p, const LabelBox& b);
void DisplayNavAids(Page& p);
void DisplayAirports(Page& p);
void DisplayWayPoints(Page& p);
void DisplayFullNavAids(Page& p);
void DisplayFullAirports(Page& p);
void DisplayFullWayPoints(Page& p);

// ---------------------------------------------------------------- blocks.cpp
void DisplayMapLegend(Page& p);
// Expanded or centred; `diagnostics` adds the frame or network statistics.
void DisplayHeadingBox(Page& p, bool diagnostics);
void DisplayCentredHeadingBox(Page& p, bool diagnostics);
void DisplayFrameRate(Page& p);
void DisplayNetStats(Page& p);
void DisplaySpeedWind(Page& p);
void DisplayNoVorSignal(Page& p);
void DisplayNoIlsSignal(Page& p);
// The connection test that ends every page: true (and nothing drawn) when the hub, the
// simulator interface and the simulator are all there, else the banner and false.
bool DisplayStatusBanner(Page& p);

// ---------------------------------------------------------------- route_draw.cpp
void DrawRoutePasses(Page& p);         // expanded MAP: passes 1..3 and the approach point
void DrawCentredRoutePasses(Page& p);  // centred MAP, when the plan copy is valid
void DrawPlanRoute(Page& p);           // PLAN: the route, else "NO ACTIVE" / "FLIGHT PLAN"
void DisplayActiveWaypoint(Page& p);   // the active-waypoint block
void DrawPlanAircraft(Page& p);        // PLAN: the aircraft mark, while 270 is set
void ReserveRoute(Page& p);            // at the page's start: the route's legs noted
// ---------------------------------------------------------------- radio_draw.cpp
bool VorSignal(Page& p, bool centred);  // false: "NO VOR SIGNAL" shows
bool IlsSignal(Page& p);                // expanded APP; false: "NO ILS SIGNAL"
void DrawCourseAndBearingLines(Page& p);
void DrawExpandedAdfPointers(Page& p);
void DrawCentredBearingPointers(Page& p);  // the centred MAP and APP pages' VOR/ADF pointers
void DrawCentredAdfPointers(Page& p);      // the centred VOR page's, and the APP page's over the aircraft
void DrawVorDeviation(Page& p, bool centred);
void DrawIlsDeviation(Page& p, bool centred);
void DisplayAdfLabels(Page& p);
void DisplayLowerRadioInfo(Page& p);
void DisplayUpperVorInfo(Page& p);
void DisplayUpperIlsInfo(Page& p);
void DisplayCourseLines(Page& p, int pageKind);  // 1 PLAN, 2 centred MAP, 3 expanded MAP
void ReserveCourseLineMarks(Page& p);            // at the page's start: where the marks will be
// ---------------------------------------------------------------- traffic_draw.cpp
// At the page's start, right after the aircraft symbol: the traffic read and placed, its
// symbols noted and its altitude tags laid, so that every other label gives way to them.
void ReserveTraffic(Page& p);
void DrawTraffic(Page& p);         // expanded: passes 1 and 2
void DrawCentredTraffic(Page& p);  // centred: passes 1 and 2
void DrawTrafficAlert(Page& p);    // expanded annunciation
void DrawCentredTrafficAlert(Page& p);

}  // namespace navigation::page
