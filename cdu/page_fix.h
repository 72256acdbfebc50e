// The FIX page: naming a position and keeping it as a private waypoint, or deleting one.
// Positions are typed as degrees, minutes and seconds ("N47 30 15") or decimal degrees
// ("N47.5") after the hemisphere letter.
#pragma once

#include <string_view>

#include "cdu/grid.h"
#include "cdu/pages.h"
#include "common/planbounds.h"

namespace cdu {

// FixLatitude and FixLongitude hold this until a position is entered.
inline constexpr double kFixNothing = 200;
inline constexpr double kMaxLatitude = common::kMaxLatitude;
inline constexpr double kMaxLongitude = common::kMaxLongitude;

PageGrid DisplayPrivateWayPoint(const PageState& s);
// Line keys 1 (ident, or DELETE), 2 (latitude), 3 (longitude) and 5 (SAVE); the others do
// nothing.
void ProcessPrivateWayPointKey(PageState& s, int key);

// An angle without its hemisphere letter, one leading blank allowed: degrees, minutes and
// seconds separated by single characters, or decimal degrees. True with the value in
// degrees (0 to maxDegrees); false after writing the reason to the MessageLine.
bool ParseLatLongEntry(std::string_view text, double& value, double maxDegrees = kMaxLongitude);
// Digits with a decimal point: true with the value; false for any other character, an
// empty text or one that is not a single number.
bool ParseDecimalField(std::string_view text, double& value);

}  // namespace cdu
