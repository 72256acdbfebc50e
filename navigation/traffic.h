// Other aircraft on the navigation display: the display's own 20 traffic objects kept
// matched to the shared airborne table, their trends and alert levels, where and how each
// is drawn, the "TRAFFIC" annunciation and the aural counter for the sound program. Plain
// functions over plain data; the pages draw with what these return.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/records.h"
#include "navigation/parts.h"
#include "navigation/side.h"

namespace navigation {

// Alert levels, lowest first.
inline constexpr int kOtherTraffic = 1;
inline constexpr int kProximateTraffic = 2;
inline constexpr int kTrafficAdvisory = 3;
inline constexpr int kResolutionAdvisory = 4;
// The page's alert state before any symbol of the frame is drawn: no alert.
inline constexpr int kNoTrafficAlert = 5;

inline constexpr int kTrendClimbing = 2;
inline constexpr int kTrendDescending = 3;
inline constexpr int kTrendLevel = 4;

// Where the aircraft is taken to be while no simulator sends a position.
inline constexpr double kNoSimLatitude = 38.78025;
inline constexpr double kNoSimLongitude = -104.685731;

struct TrafficObject {
  double latitude = 0, longitude = 0;
  double labelSize = 0;                       // written by pass 1 each frame
  double distanceNm = 0;                      // written by pass 1 each frame
  double altitude = 0, previousAltitude = 0;  // feet, as the table gives them
  float labelX = 0, labelY = 0;               // altitude label, pixels
  float symbolX = 0, symbolY = 0;             // the symbol's place, pixels
  std::uint32_t objectId = 0;                 // 0: free
  // This frame's place and tag, laid at the page's start before any other label: placed
  // false when the table could not be read (nothing drawn); the tag's anchor as the text
  // drawer takes it (left: its first glyph at tagX) and the box its ink covers, pixels.
  bool placed = false;
  bool tagShown = false, tagLeft = false;
  std::array<char, 7> tagText{};
  std::uint8_t tagLength = 0;
  float tagX = 0, tagY = 0;
  std::array<float, 4> tagBox{};  // x0, y0, x1, y1
  int matrixHandle = -1;
  bool trendValid = false;
  int trend = kTrendLevel;
};
using TrafficObjects = std::array<TrafficObject, common::MAX_TRAFFIC>;

// ---------------------------------------------------------------- the objects
// All objects free.
void InitTrafficTable(TrafficObjects& objects);
// The slot holding the id, else the first free slot, else -1 (logged with debugTraffic).
int GetObjectIDIndex(const TrafficObjects& objects, std::uint32_t objectId, bool debugTraffic);
// Frees objects whose id left the table, moves the ones still there and gives new ids the
// free slots; ids beyond the free slots are not shown.
void MergeTraffic(TrafficObjects& objects, const common::TrafficTable& table, bool debugTraffic);
// Merges the shared airborne table, read under the "Traffic" lock. Without the lock: the
// log line, the alarm, `restart`, and false.
bool UpdateTraffic(TrafficObjects& objects, bool debugTraffic, const std::function<void()>& restart);
// As UpdateTraffic, but only when the node link has raised the traffic-changed flag (cleared
// here, before the table is read, so a table arriving meanwhile is merged next time).
bool UpdateTrafficWhenNew(TrafficObjects& objects, bool debugTraffic, const std::function<void()>& restart);
// Climbing, descending or level; changes only after the object has moved.
int GetTrafficTrend(TrafficObject& object);
// Alert level 1..4 from the distance in NM and the absolute altitude difference in feet.
int SelectTCASAlarm(double distanceNm, double altitudeDifferenceFt);

// ---------------------------------------------------------------- pass 1: places
struct OwnAircraft {
  double latitude = kNoSimLatitude, longitude = kNoSimLongitude;
  double headingDeg = 0;            // VarHeading
  double magneticVariationDeg = 0;  // VarMagneticVariation
  double altitudeFt = 0;            // VarAltitude
};

// Where a page draws traffic: the aircraft's place and the pixels of the full range.
struct TrafficGeometry {
  float centreX, centreY, radius;
};
TrafficGeometry ExpandedTrafficGeometry(float width, float height);
TrafficGeometry CentredTrafficGeometry(float width, float height);

struct TrafficPlace {
  double distanceNm;
  double relativeBearingDeg;  // from the nose, clockwise
  float x, y;                 // pixels, y up
};
TrafficPlace PlaceTraffic(const OwnAircraft& own, double latitude, double longitude, double rangeNm,
                          const TrafficGeometry& g);
// The altitude label's text size for the range.
double TrafficLabelSize(double rangeNm);
// Places every object with an id: symbol, label, distance and label size.
void PlaceTrafficObjects(TrafficObjects& objects, const OwnAircraft& own, double rangeNm, bool centred, float width,
                         float height);
inline float TrafficSymbolSize(float width) { return 0.025f * width; }

// ---------------------------------------------------------------- pass 2: symbols
// The "Parts" cell of the symbol of a level (1..4; others drawn as level 1).
cells::Cell TrafficSymbolCell(int level);
// The trend arrow's "Parts" cell; false when none is drawn (level traffic, or level 1
// without showAltDelta).
bool TrafficTrendCell(int level, int trend, bool showAltDelta, cells::Cell& cell);
// The arrow's distance right of the symbol.
inline float TrafficTrendOffset(bool centred, float width) { return (centred ? 0.02f : 0.027f) * width; }
// The page's alert state after drawing a symbol of this level.
int StepTrafficAlertState(int state, int level);

struct TrafficLabel {
  bool shown = false;
  std::string text;
  float x = 0, y = 0;  // the object's label place: right-aligned, left of the symbol
  float size = 0;
  int colour = 0;
  // Where the tag belongs first: above the symbol for traffic above (1), below it for
  // traffic below (-1), beside it at the label place for traffic level with us (0).
  int side = 0;
};
// The relative-altitude label of an object of this level, relativeFt = its altitude less
// the aircraft's.
TrafficLabel TrafficAltitudeLabel(const TrafficObject& object, int level, double relativeFt);

// ---------------------------------------------------------------- the annunciation
struct TrafficText {
  bool shown = false;
  const char* text = "";
  float size = 0, x = 0, y = 0;  // x, y fractions of the width and height
  int colour = 0;
};
// "TFC", always shown.
TrafficText TrafficTfcText();
// "TRAFFIC" for the page mode (0..5) and the frame's alert state.
TrafficText TrafficAlertText(int pageMode, int alertState);

// One continuous alert (TA or RA) counts once; the mark clears on the first frame
// without one.
struct TrafficAuralMark {
  bool counted = false;
};
// True when this frame's alert is to be counted now; only the captain's build counts.
bool TrafficAlertToCount(TrafficAuralMark& mark, int alertState, bool sound, const Side& side);
// As TrafficAlertToCount, and when true raises VarTrafficAlertCounter by one.
void CountTrafficAlert(TrafficAuralMark& mark, int alertState, bool sound, const Side& side);

// ---------------------------------------------------------------- drawing failures
// A drawing failure: the first five times `text` in the log and as alarm, the sixth time
// `restartText` and `restart`. The counts are never reset.
struct TrafficFailure {
  const char* text;
  const char* restartText;
};
void ReportTrafficFailure(int& count, const TrafficFailure& failure, const std::function<void()>& restart);

struct TrafficFailureTexts {
  TrafficFailure resetHandles, noHandle, storeHandle, useHandle, releaseHandle;
};
inline constexpr TrafficFailureTexts kExpandedTrafficFailures{
    {"DisplayTrafficPass1() - ResetTrafficMatrixHandles() failed\n",
     "DisplayTrafficPass1() - ResetTrafficMatrixHandles() failed. Restarting\n"},
    {"DisplayTrafficPass1() - GetTrafficMatrix() failed.\n",
     "DisplayTrafficPass1() - GetTrafficMatrix() failed. Restarting\n"},
    {"DisplayTrafficPass1() - GetTrafficMatrixCOpy() - failed\n",
     "DisplayTrafficPass1() - GetTrafficMatrixCopy() - failed. Restarting\n"},
    {"DisplayPass2() - UseThisTrafficMatrix() failed", "DisplayPass2() - UseThisTrafficMatrix() failed. Restarting"},
    {"DisplayPass2() - ReleaseTrafficMatrix() failed", "DisplayPass2() - ReleaseTrafficMatrix() failed. Restarting"}};
inline constexpr TrafficFailureTexts kCentredTrafficFailures{
    {"DisplayFullTrafficPass1() - ResetTrafficMtrixHandles() failed\n",
     "DisplayFullTrafficPass1() - ResetTrafficMtrixHandles() failed. Restarting\n"},
    {"DisplayFullTrafficPass1() - GetTrafficMatrix() failed.\n",
     "DisplayFullTrafficPass1() - GetTrafficMatrix() failed. Restarting\n"},
    {"DisplayFullTrafficPass1() - GetTrafficMatrixCOpy() - failed\n",
     "DisplayFullTrafficPass1() - GetTrafficMatrixCopy() - failed. Restarting\n"},
    {"DisplayFullPass2() - UseThisTrafficMatrix() failed",
     "DisplayFullPass2() - UseThisTrafficMatrix() failed. Restarting"},
    {"DisplayFullPass2() - ReleaseTrafficMatrix() failed",
     "DisplayFullPass2() - ReleaseTrafficMatrix() failed. Restarting"}};

}  // namespace navigation
