/*
 * Keeps up to MAX_TRAFFIC tracked aircraft from a shared traffic table and derives what the
 * display draws for them. UpdateTraffic copies AirborneTraffic under the traffic resource and
 * merges the copy outside the lock. MergeTraffic first frees objects whose ids have left the
 * table, then updates or places each record by id. A move clears the cached trend, and
 * GetTrafficTrend later works it out again from the altitude change. SelectTCASAlarm turns
 * distance and altitude difference into levels 1 to 4, which in turn pick symbol and trend cells,
 * altitude tags and the TRAFFIC annunciation. Alert counting and failure reporting keep small
 * state that the caller owns.
 */
#include "navigation/traffic.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "display/text.h"

namespace navigation {

namespace {

bool InTable(const common::TrafficTable& table, std::uint32_t id) {
  for (const common::TrafficSlot& slot : table.Slots)
    if (slot.ObjectId == id) return true;
  return false;
}

// The log gets a line ending in a newline, and the alarm gets the same text without it: "x" and
// "x\n" both log "x\n" and alarm "x".
void AlarmAndLog(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  common::WriteLog(line);
  line.pop_back();
  common::SendAlarmText(common::AlarmFault, line);
}

}  // namespace

// An objectId of 0 marks a free object.
void InitTrafficTable(TrafficObjects& objects) { objects.fill(TrafficObject{}); }

// One pass: an object already tracking the id wins, even when a free one comes earlier. If ids are
// {0, 7, ...}, asking for 7 gives 1, and asking for an untracked id gives 0. The result is -1 only
// when the id is not tracked and nothing is free.
int GetObjectIDIndex(const TrafficObjects& objects, std::uint32_t objectId, bool debugTraffic) {
  int firstFree = -1;
  for (int i = 0; i < common::MAX_TRAFFIC; ++i) {
    const std::uint32_t id = objects[static_cast<std::size_t>(i)].objectId;
    if (id == objectId) return i;
    if (id == 0 && firstFree < 0) firstFree = i;
  }
  if (firstFree < 0 && debugTraffic) common::WriteLog("GetObjectIDIndex() - No room and not being tracked\n");
  return firstFree;
}

void MergeTraffic(TrafficObjects& objects, const common::TrafficTable& table, bool debugTraffic) {
  // Leavers must be freed before newcomers are placed, or a full array could never take a
  // replacement in the same merge.
  for (TrafficObject& o : objects)
    if (o.objectId != 0 && !InTable(table, o.objectId)) o = TrafficObject{};

  for (const common::TrafficSlot& r : table.Slots) {
    if (r.ObjectId == 0) continue;
    const int slot = GetObjectIDIndex(objects, r.ObjectId, debugTraffic);
    if (slot < 0) continue;
    TrafficObject& o = objects[static_cast<std::size_t>(slot)];
    // Altitude is always updated, but previousAltitude is left alone so that GetTrafficTrend can
    // measure the change later. Only an exact change of position invalidates the trend.
    if (o.objectId == r.ObjectId) {
      o.altitude = r.Altitude;
      if (o.latitude != r.Latitude || o.longitude != r.Longitude) {
        o.trendValid = false;
        o.latitude = r.Latitude;
        o.longitude = r.Longitude;
      }
    } else {
      // Reset first, so nothing of a previous occupant carries over.
      o = TrafficObject{};
      o.objectId = r.ObjectId;
      o.latitude = r.Latitude;
      o.longitude = r.Longitude;
      o.altitude = o.previousAltitude = r.Altitude;
      o.trend = kTrendLevel;
      o.trendValid = true;
    }
  }
}

bool UpdateTraffic(TrafficObjects& objects, bool debugTraffic, const std::function<void()>& restart) {
  // Copied under the lock and merged outside it: the receiving thread waits no longer
  // than a copy takes.
  common::TrafficTable copy;
  // If the resource cannot be had, the failure is logged and alarmed, the optional restart runs,
  // and false is returned with the objects untouched.
  if (!common::GetTrafficResource("UpdateTraffic()")) {
    common::WriteLog("UpdateTraffic() - GetTrafficResource() failed. Restart\n");
    common::SendAlarmText(common::AlarmFault, "GetTrafficResource() fatal");
    if (restart) restart();
    return false;
  }
  copy = common::AirborneTraffic;
  common::ReleaseTrafficResource("UpdateTraffic()");
  MergeTraffic(objects, copy, debugTraffic);
  return true;
}

bool UpdateTrafficWhenNew(TrafficObjects& objects, bool debugTraffic, const std::function<void()>& restart) {
  // exchange reads and clears the flag in one step. A table that is not new counts as success.
  if (!common::AirborneTrafficNew.exchange(false)) return true;
  return UpdateTraffic(objects, debugTraffic, restart);
}

// A valid trend is returned as cached. Otherwise the trend is worked out from the change since
// previousAltitude, which then moves up to the current altitude. For example, 1000 to 992 is -8,
// which is not under 8 in size, so the aircraft is descending.
int GetTrafficTrend(TrafficObject& o) {
  if (o.trendValid) return o.trend;
  o.trendValid = true;
  const double difference = o.altitude - o.previousAltitude;
  o.previousAltitude = o.altitude;
  if (std::fabs(difference) < 8)
    o.trend = kTrendLevel;
  else if (difference <= -8)
    o.trend = kTrendDescending;
  else
    o.trend = kTrendClimbing;
  return o.trend;
}

// Strict > puts each bound in the nearer band. For example, d 5 and a 1500 lies inside 6, under
// 3000 and over 1000, so it is proximate; d 2 and a 2000 gives a resolution advisory.
int SelectTCASAlarm(double d, double a) {
  // A distance or difference that is no number (a broken table record) is no alert: it
  // would otherwise fall through every band to a resolution advisory.
  if (!std::isfinite(d) || !std::isfinite(a)) return kOtherTraffic;
  if (d > 10) return kOtherTraffic;
  if (d > 6) return a < 1000 ? kProximateTraffic : kOtherTraffic;
  if (d > 4) {
    if (a > 3000) return kOtherTraffic;
    return a > 1000 ? kProximateTraffic : kTrafficAdvisory;
  }
  if (d > 2) return a > 2000 ? kProximateTraffic : kTrafficAdvisory;
  if (a > 3000) return kProximateTraffic;
  return a > 2000 ? kTrafficAdvisory : kResolutionAdvisory;
}

TrafficGeometry ExpandedTrafficGeometry(float width, float height) {
  // x scales with width, while y and the radius per range scale with height.
  return {kExpandedFrame.x * width, kExpandedFrame.y * height, kExpandedFrame.perRange * height};
}

TrafficGeometry CentredTrafficGeometry(float width, float height) {
  return {kCentredFrame.x * width, kCentredFrame.y * height, kCentredFrame.perRange * height};
}

TrafficPlace PlaceTraffic(const OwnAircraft& own, double latitude, double longitude, double rangeNm,
                          const TrafficGeometry& g) {
  TrafficPlace p{};
  p.distanceNm = common::CalcDistance(own.latitude, own.longitude, latitude, longitude);
  const double bearing = common::CalcBearing(own.latitude, own.longitude, latitude, longitude);
  p.relativeBearingDeg = common::NormalizeAngle(bearing - own.magneticVariationDeg - own.headingDeg);
  // A range of 0 or less draws the traffic on the centre.
  const double along = rangeNm > 0 ? p.distanceNm / rangeNm * g.radius : 0;
  const double angle = common::DegToRad(p.relativeBearingDeg);
  // Bearing 0 runs along +y and bearing 90 along +x, so sin gives x and cos gives y.
  p.x = static_cast<float>(g.centreX + along * std::sin(angle));
  p.y = static_cast<float>(g.centreY + along * std::cos(angle));
  return p;
}

// Ranges are matched by exact equality. Any range not listed and at least 10.01 gets 0.02.
double TrafficLabelSize(double rangeNm) {
  if (rangeNm < 10.01) return 0.018;
  if (rangeNm == 20 || rangeNm == 40) return 0.017;
  if (rangeNm == 80) return 0.016;
  if (rangeNm == 160) return 0.014;
  if (rangeNm == 320 || rangeNm == 640) return 0.013;
  return 0.02;
}

void PlaceTrafficObjects(TrafficObjects& objects, const OwnAircraft& own, double rangeNm, bool centred, float width,
                         float height) {
  const TrafficGeometry g = centred ? CentredTrafficGeometry(width, height) : ExpandedTrafficGeometry(width, height);
  const double labelSize = TrafficLabelSize(rangeNm);
  for (TrafficObject& o : objects) {
    // Free objects keep their old placement and label size.
    if (o.objectId == 0) continue;
    const TrafficPlace p = PlaceTraffic(own, o.latitude, o.longitude, rangeNm, g);
    o.distanceNm = p.distanceNm;
    o.labelSize = labelSize;
    o.symbolX = p.x;
    o.symbolY = p.y;
    o.labelX = p.x - 0.02f * width;
    o.labelY = p.y - 0.008f * height;
  }
}

// Level 1 and any unknown level use the default row at 0.18. Only the row changes, and u and the
// size are shared.
cells::Cell TrafficSymbolCell(int level) {
  float v = 0.18f;
  if (level == kProximateTraffic) v = 0.056f;
  if (level == kTrafficAdvisory) v = 0.305f;
  if (level == kResolutionAdvisory) v = 0.43f;
  return {0.453f, v, 0.07f, 0.086f};
}

bool TrafficTrendCell(int level, int trend, bool showAltDelta, cells::Cell& cell) {
  // Other traffic (level 1) needs showAltDelta. A level trend returns false and leaves `cell`
  // unchanged.
  if (level < kProximateTraffic && !showAltDelta) return false;
  if (trend == kTrendClimbing) {
    cell = {0.453f, 0.545f, 0.07f, 0.086f};
    return true;
  }
  if (trend == kTrendDescending) {
    cell = {0.453f, 0.747f, 0.07f, 0.086f};
    return true;
  }
  return false;
}

// The state never steps down here: a resolution advisory latches, and a traffic advisory is taken
// only from no alert.
int StepTrafficAlertState(int state, int level) {
  if (level == kResolutionAdvisory) return kResolutionAdvisory;
  if (level == kTrafficAdvisory && state == kNoTrafficAlert) return kTrafficAdvisory;
  return state;
}

TrafficLabel TrafficAltitudeLabel(const TrafficObject& o, int level, double relativeFt) {
  TrafficLabel label;
  if (level < kProximateTraffic || level > kResolutionAdvisory) return label;
  // Written as !(<=) so that a NaN also hides the tag. 5000 is shown, but 5000.5 is not.
  if (!(std::fabs(relativeFt) <= 5000)) return label;
  const long n = std::lround(relativeFt / 100);  // halves away from zero
  char text[16];
  label.x = o.labelX;
  label.y = o.labelY;
  // A tag of traffic below used to hang 0.07 h under its label place, beside the next
  // thing down (often the aircraft symbol): the drawing lays it next to its own symbol.
  if (n >= 1) {
    // %02d pads to two digits: 3 becomes "+03" and 50 becomes "+50".
    std::snprintf(text, sizeof text, "+%02d", static_cast<int>(n));
    label.side = 1;
  } else if (n <= -1) {
    std::snprintf(text, sizeof text, "-%02d", static_cast<int>(-n));
    label.side = -1;
  } else {
    std::snprintf(text, sizeof text, " 00");
  }
  label.shown = true;
  label.text = text;
  label.size = static_cast<float>(o.labelSize);
  label.colour = display::kWhite;
  return label;
}

TrafficText TrafficTfcText() { return {true, "TFC", 0.022f, 0.146f, 0.22f, display::kWhite}; }

TrafficText TrafficAlertText(int pageMode, int alertState) {
  TrafficText t;
  // Only the two alert states show text, and only on page modes 0 to 5.
  if (alertState != kTrafficAdvisory && alertState != kResolutionAdvisory) return t;
  t.text = "TRAFFIC";
  t.colour = alertState == kResolutionAdvisory ? display::kRed : display::kYellow;
  if (pageMode == 0 || pageMode == 1) {
    t.size = 0.023f, t.x = 0.921f, t.y = 0.83f;
  } else if (pageMode == 2 || pageMode == 3) {
    t.size = 0.024f, t.x = 0.9f, t.y = 0.63f;
  } else if (pageMode == 4 || pageMode == 5) {
    // Modes 4 and 5 draw a traffic advisory smaller than a resolution advisory.
    t.size = alertState == kTrafficAdvisory ? 0.022f : 0.024f, t.x = 0.9f, t.y = 0.66f;
  } else {
    return t;
  }
  t.shown = true;
  return t;
}

bool TrafficAlertToCount(TrafficAuralMark& mark, int alertState, bool sound, const Side& side) {
  // Any non-alert state clears the mark, so the next alert counts once.
  if (alertState != kTrafficAdvisory && alertState != kResolutionAdvisory) {
    mark.counted = false;
    return false;
  }
  // While sound is off or the side does not count, the mark stays clear, so an alert already under
  // way counts once these allow it.
  if (!sound || mark.counted || !side.countsTrafficAlerts) return false;
  mark.counted = true;
  return true;
}

void CountTrafficAlert(TrafficAuralMark& mark, int alertState, bool sound, const Side& side) {
  // Counts through a read followed by a set of the shared counter variable.
  if (TrafficAlertToCount(mark, alertState, sound, side))
    common::SetCRi(common::VarTrafficAlertCounter, common::GetCRi(common::VarTrafficAlertCounter) + 1);
}

void ReportTrafficFailure(int& count, const TrafficFailure& failure, const std::function<void()>& restart) {
  ++count;
  // `count` is never reset here: calls 1 to 5 alarm and log the plain text, and every call from
  // the sixth on logs the restart text and restarts.
  if (count < 6) {
    AlarmAndLog(failure.text);
    return;
  }
  AlarmAndLog(failure.restartText);
  if (restart) restart();
}

}  // namespace navigation
