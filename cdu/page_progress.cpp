// The PROGRESS pages.
//
// Arrival times are times of day: whatever the minutes add up to (an arrival days later,
// a clock value out of range), the hour shown stays below 24. Whether an arrival time
// was computed is kept as a flag, so an arrival at exactly midnight reads 0000Z.
#include "cdu/page_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cdu/pages.h"
#include "cdu/plan.h"
#include "common/catalogue.h"
#include "common/navmath.h"
#include "common/records.h"
#include "common/registry.h"
#include "common/resource.h"

namespace cdu {

namespace {

constexpr double kSlowestGroundSpeed = 40;  // knots; below it no arrival is timed by it
constexpr double kAssumedSpeed = 200;       // knots, when neither ground nor selected speed will do
constexpr std::int64_t kMinutesPerDay = 24 * 60;
// Far beyond any flight; keeps the sums inside the integer range.
constexpr double kMinutesBound = 1e9;

const char* const kNotComputed = "eeeeZ";

std::int64_t MinutesOf(double minutes) {
  return static_cast<std::int64_t>(std::clamp(std::trunc(minutes), -kMinutesBound, kMinutesBound));
}

// The time of day `minutes` after the simulator's clock.
std::string ArrivalText(std::int64_t minutes) {
  const std::int64_t e = minutes + common::GetCRi(common::VarSimTimeMinutes);
  return TimeOfDayText(static_cast<int>((e % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay));
}

std::string Title() {
  const Unit& u = TheUnit();
  return std::string(u.FlightNumber, strnlen(u.FlightNumber, sizeof u.FlightNumber)) + " PROGRESS";
}

// The title centred; a long flight number would run it into the counter, so such a title
// starts at the left of the screen and is drawn as small as keeps it clear of the counter.
void Head(PageGrid& g, const char* counter) {
  const std::string title = Title();
  const float centred = CentredTitleX(title.size());
  // A blank's width before the counter, so the two never read as one.
  const float counterStart = kCounterX - kDataHeight / 2 - kDataHeight;
  g.counter = counter;
  if (centred + TextReach(title, kDataHeight, true) <= counterStart) {
    g.title = title;
    g.titleX = centred;
    return;
  }
  const float height = HeightWithin(title, kDataHeight, counterStart - kLeftDataX, true);
  g.extra.push_back(DrawCall{title, kLeftDataX, kTitleY, height, true, kTextWhite});
}

std::string Knots(double speed) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3d KTS", WholePart(speed));
  return buf;
}

// The shown altitude: to the hundred feet once clear of the ground.
std::string CurrentAltitude() {
  std::int64_t a = WholePart(common::GetCRd(common::VarAltitude));
  if (common::GetCRd(common::VarHeightAboveGround) > 1000) a = (a + 50) / 100 * 100;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5lld", static_cast<long long>(a));
  return buf;
}

}  // namespace

PageGrid DisplayProgress() {
  const Unit& u = TheUnit();
  PageGrid g;
  Head(g, "1/2");
  // The sending thread reads the legs under the same lock.
  common::ResourceLock lock(CduLock(), "DisplayProgress()");
  const int count = std::clamp(u.plan.Header.LegCount, 0, common::MAX_LEGS);
  // The hub's active leg counts the plan it flies; an insert or a delete waiting for EXEC
  // has moved its point in the working plan.
  const int n = WorkingLegOfActive(common::GetCRi(common::VarActiveLeg));
  const bool valid = n >= 0 && n < count;
  const double groundSpeed = common::GetCRd(common::VarGroundSpeed);
  char buf[64];

  g.leftLabel[1].text = "WPT NEXT";
  g.leftLabel[2].text = "WPT DTG";
  g.leftLabel[3].text = "WPT ETA";
  g.leftLabel[4].text = "CUR TIME";
  g.rightLabel[1].text = "AIR SPEED";
  g.rightLabel[2].text = "GND SPEED";
  g.rightLabel[3].text = "PLAN ALT";
  g.rightLabel[4].text = "CUR ALT";
  g.rightLabel[5].text = "DEST ETA";

  // The next waypoint, and the minutes to it when the aircraft is moving.
  bool wptComputed = false;
  double wptMinutes = 0;
  g.leftData[1].text = g.leftData[2].text = "eeeee";
  g.leftData[3].text = kNotComputed;
  g.rightData[3].text = "eeee ";
  if (valid) {
    const common::FlightPlanLeg& leg = u.plan.Legs[n];
    g.leftData[1].text = std::string(leg.Ident, strnlen(leg.Ident, sizeof leg.Ident));
    const double d = common::CalcDistance(common::GetCRd(common::VarLatitude), common::GetCRd(common::VarLongitude),
                                          leg.Latitude, leg.Longitude);
    std::snprintf(buf, sizeof buf, "%6.1f NM", d);
    const std::string dtg = buf;
    g.leftData[2].text = dtg.substr(std::min(dtg.find_first_not_of(' '), dtg.size()));
    std::snprintf(buf, sizeof buf, "%5d", WholePart(leg.AltitudeConstraint));
    g.rightData[3].text = buf;
    if (groundSpeed > kSlowestGroundSpeed && std::isfinite(d)) {
      wptComputed = true;
      wptMinutes = std::trunc(d / groundSpeed * 60);
      g.leftData[3].text = ArrivalText(MinutesOf(wptMinutes));
    }
  }

  // The destination: from the next waypoint when its time is known, else from the origin,
  // at the ground speed, else the selected speed, else an assumed one, until a leg's speed
  // constraint takes over for the rest of the route.
  double speed = groundSpeed;
  if (!(speed >= kSlowestGroundSpeed)) speed = common::GetCRd(common::VarMcpSpeed);
  if (!(speed >= kSlowestGroundSpeed)) speed = kAssumedSpeed;
  double total = wptComputed ? wptMinutes : 0;
  // The last leg leads nowhere, whatever its distance field holds.
  for (int i = wptComputed ? n : 0; i < count - 1; ++i) {
    const common::FlightPlanLeg& leg = u.plan.Legs[i];
    if (leg.SpeedConstraint > 10) speed = WholePart(leg.SpeedConstraint);
    total += static_cast<double>(leg.DistanceToNext) / speed * 60;
  }
  const bool destComputed = count > 0 && std::isfinite(total);
  g.rightData[5].text = destComputed ? ArrivalText(MinutesOf(total)) : kNotComputed;

  g.rightData[1].text = Knots(common::GetCRd(common::VarIndicatedAirspeed));
  g.rightData[2].text = Knots(groundSpeed);
  g.leftData[4].text = TimeOfDayText(common::GetCRi(common::VarSimTimeMinutes));
  g.rightData[4].text = CurrentAltitude();
  return g;
}

PageGrid DisplayProgressRadios() {
  PageGrid g;
  Head(g, "2/2");
  struct Tuned {
    const char* label;
    int variable;
  };
  constexpr Tuned kTuned[] = {{"COM 1", common::VarCom1Frequency},
                              {"COM 2", common::VarCom2Frequency},
                              {"NAV 1", common::VarNav1Frequency},
                              {"NAV 2", common::VarNav2Frequency}};
  std::size_t line = 1;
  for (const Tuned& t : kTuned) {
    const double v = common::GetCRd(t.variable);
    char buf[32] = "eee.ee";
    if (v > 0) std::snprintf(buf, sizeof buf, "%6.2f", v + 0.001);
    g.leftLabel[line].text = t.label;
    g.leftData[line].text = buf;
    ++line;
  }
  return g;
}

}  // namespace cdu
