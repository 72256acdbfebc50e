// The FIX page.
//
// The entry parser works on a string_view and asks for every character by index with a
// bound check: an entry that ends early ("N47", "N47 ") is refused, never read past.
// A table change that cannot be written to the file is undone, so the message the page
// gives and the waypoints the other pages find agree.
#include "cdu/page_fix.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

#include "cdu/plan.h"
#include "cdu/private_waypoints.h"

namespace cdu {

namespace {

constexpr std::size_t kIdentChars = 6;  // what the table and its file keep

bool DigitAt(std::string_view p, std::size_t i) { return i < p.size() && p[i] >= '0' && p[i] <= '9'; }
bool CharAt(std::string_view p, std::size_t i, char c) { return i < p.size() && p[i] == c; }

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

bool Refuse(const char* message) {
  TheUnit().MessageLine = message;
  return false;
}

bool HasBlank(std::string_view text) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  }
  return false;
}

// Key 1: a new identifier shows its stored position, if any; DELETE removes the one shown.
void IdentKey(PageState& s, Unit& u) {
  if (u.Scratchpad == "DELETE") {
    if (s.FixIdent[0] == '\0') return;
    const int i = FindPrivateWayPointIndex(s.FixIdent);
    if (i < 0) {
      u.MessageLine = "NOT FOUND";
      return;
    }
    const PrivateWayPoints before = ThePrivateWayPoints();
    RemovePrivateWayPoint(i);
    if (!SavePrivateWayPoints(1)) {
      ThePrivateWayPoints() = before;
      u.MessageLine = "UNABLE TO DELETE";
      return;
    }
    u.Scratchpad.clear();
    u.MessageLine = "WPT DELETED";
    return;
  }
  // The table and its file keep 6 characters and separate fields by blanks: a longer
  // identifier would be saved as another one, and a blank would break the file's line.
  if (u.Scratchpad.size() > kIdentChars || HasBlank(u.Scratchpad)) {
    u.MessageLine = "INVALID ENTRY";
    return;
  }
  CopyBounded(s.FixIdent, u.Scratchpad);
  if (const auto point = FindPrivateWayPoint(u.Scratchpad)) {
    s.FixLatitude = point->latitude;
    s.FixLongitude = point->longitude;
  } else {
    s.FixLatitude = kFixNothing;
    s.FixLongitude = kFixNothing;
  }
  u.Scratchpad.clear();
}

// Keys 2 and 3: the hemisphere letter gives the sign.
void PositionKey(Unit& u, char positive, char negative, double maxDegrees, double& target) {
  const std::string& text = u.Scratchpad;
  double sign = 0;
  if (text.front() == positive) {
    sign = 1;
  } else if (text.front() == negative) {
    sign = -1;
  } else {
    u.MessageLine = "INVALID ENTRY";
    return;
  }
  double value = 0;
  if (!ParseLatLongEntry(std::string_view(text).substr(1), value, maxDegrees)) return;
  target = sign * value;
  u.Scratchpad.clear();
}

// Key 5.
void SaveKey(const PageState& s, Unit& u) {
  if (s.FixLatitude == kFixNothing) {
    u.MessageLine = "MISSING LAT";
    return;
  }
  if (s.FixLongitude == kFixNothing) {
    u.MessageLine = "MISSING LONG";
    return;
  }
  // Without an identifier the file's line would lose its first field and the reader would
  // stop there, dropping every waypoint after it.
  const PrivateWayPoints before = ThePrivateWayPoints();
  if (s.FixIdent[0] == '\0' || !AddPrivateWayPoint(s.FixIdent, s.FixLatitude, s.FixLongitude)) {
    u.MessageLine = "WPT NOT SAVED";
    return;
  }
  if (!SavePrivateWayPoints()) {
    ThePrivateWayPoints() = before;
    u.MessageLine = "WPT NOT SAVED";
    return;
  }
  u.MessageLine = "WPT SAVED";
}

}  // namespace

PageGrid DisplayPrivateWayPoint(const PageState& s) {
  PageGrid g;
  g.title = "FIX";
  g.titleX = 0.473f;
  g.leftLabel[0].text = "WAYPOINT ID";
  g.leftData[0].text =
      s.FixIdent[0] == '\0' ? "eeeee" : std::string(s.FixIdent, strnlen(s.FixIdent, sizeof s.FixIdent));
  g.leftLabel[1].text = "LATITUDE";
  g.leftData[1].text = s.FixLatitude == kFixNothing ? "eeeeeee" : LatitudeText(s.FixLatitude);
  g.leftLabel[2].text = "LONGITUDE";
  g.leftData[2].text = s.FixLongitude == kFixNothing ? "eeeeeee" : LongitudeText(s.FixLongitude);
  g.leftData[4].text = "<SAVE";
  return g;
}

void ProcessPrivateWayPointKey(PageState& s, int key) {
  Unit& u = TheUnit();
  if (key >= 1 && key <= 3 && u.Scratchpad.empty()) return;
  switch (key) {
    case 1:
      IdentKey(s, u);
      break;
    case 2:
      PositionKey(u, 'N', 'S', kMaxLatitude, s.FixLatitude);
      break;
    case 3:
      PositionKey(u, 'E', 'W', kMaxLongitude, s.FixLongitude);
      break;
    case 5:
      SaveKey(s, u);
      break;
    default:
      break;
  }
}

bool ParseDecimalField(std::string_view text, double& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, v);
  if (error != std::errc{} || stop != end) return false;
  value = v;
  return true;
}

bool ParseLatLongEntry(std::string_view p, double& value, double maxDegrees) {
  if (CharAt(p, 0, ' ')) p.remove_prefix(1);

  if (CharAt(p, 1, '.') || CharAt(p, 2, '.') || CharAt(p, 3, '.')) {
    double degrees = 0;
    if (!ParseDecimalField(p, degrees)) return Refuse("INVALID ENTRY");
    if (degrees > maxDegrees) return Refuse("INVALID DEGS");
    value = degrees;
    return true;
  }

  // Degrees of one to three digits, then one separating character.
  std::size_t width = 0;
  if (DigitAt(p, 0) && DigitAt(p, 1) && DigitAt(p, 2) && !DigitAt(p, 3)) {
    width = 3;
  } else if (DigitAt(p, 0) && DigitAt(p, 1) && !DigitAt(p, 2)) {
    width = 2;
  } else if (DigitAt(p, 0) && !DigitAt(p, 1)) {
    width = 1;
  } else {
    return Refuse("INVALID ENTRY");
  }
  const int degrees = Number(p.substr(0, width));
  if (degrees > maxDegrees) return Refuse("INVALID DEGS");

  // Minutes of one or two digits, then a blank.
  const std::string_view q = p.substr(std::min(p.size(), width + 1));
  std::size_t minuteWidth = 0;
  if (DigitAt(q, 0) && CharAt(q, 1, ' ')) {
    minuteWidth = 1;
  } else if (DigitAt(q, 0) && DigitAt(q, 1) && CharAt(q, 2, ' ')) {
    minuteWidth = 2;
  } else {
    return Refuse("INVALID ENTRY");
  }
  const int minutes = Number(q.substr(0, minuteWidth));
  if (minutes > 59) return Refuse("INVALID MINUTES");

  // Seconds, possibly with decimals; none at all is 0.
  const std::string_view rest = q.substr(minuteWidth + 1);
  double seconds = 0;
  if (!rest.empty() && !ParseDecimalField(rest, seconds)) return Refuse("INVALID ENTRY");
  if (seconds > 59.999) return Refuse("INVALID SECONDS");

  const double result = degrees + minutes / 60.0 + seconds / 3600.0;
  // Whole degrees at the limit with minutes or seconds beyond it (N90 00 01).
  if (result > maxDegrees) return Refuse("INVALID DEGS");
  value = result;
  return true;
}

}  // namespace cdu
