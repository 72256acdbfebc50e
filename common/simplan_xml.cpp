/*
 * Reads a flight plan XML file by hand, one character at a time, and turns its waypoint elements
 * into SimFlightPlanWaypoint slots. ReadXMLId skips to the next '<' and returns the tag text up to
 * '>'. GetXMLValue then reads the element text up to the next '<', so the two must alternate in
 * step with the file position. ParseWaypoint takes the id from a waypoint tag, fills the next
 * slot, and reads child elements until a WorldPosition gives a latitude and longitude in degrees,
 * minutes and seconds.
 */
#include "common/simplan_xml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>

#include "common/log.h"

namespace common {

namespace {

constexpr std::size_t WaypointBufferSize = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A view of a buffer the reader filled: up to its terminator, never past its end.
template <std::size_t N>
std::string_view Text(const std::array<char, N>& buffer) {
  return {buffer.data(), strnlen(buffer.data(), N)};
}

// One whole run as a number; a lone "." or "1.2.3" is not one.
bool ToNumber(std::string_view run, double& out) {
  if (run.empty()) return false;
  // from_chars must consume the whole run, so a partial parse such as "1.2" taken out of "1.2.3"
  // is rejected by the end check.
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), out);
  return ec == std::errc() && end == run.data() + run.size();
}

}  // namespace

XmlRead ReadXMLId(std::FILE* file, char* buffer, std::size_t limit) {
  if (limit == 0) {
    WriteLogF("GetXMLId() - Buffer limit exceeded: %d\n", 0);
    return XmlRead::Failed;
  }
  buffer[0] = '\0';
  for (int c = std::getc(file); c != '<'; c = std::getc(file)) {
    if (c == EOF) return XmlRead::EndOfFile;
  }
  std::size_t n = 0;
  for (;;) {
    const int c = std::getc(file);
    if (c == EOF) {
      buffer[n] = '\0';
      WriteLog("GetXMLId(2) - Input EOF encountered\n");
      return XmlRead::Failed;
    }
    if (c == '>') break;
    if (c == '\0') continue;
    // One byte is kept for the terminator, so at most limit - 1 characters fit; a longer tag fails
    // instead of being cut short.
    if (n + 1 >= limit) {
      buffer[n] = '\0';
      WriteLogF("GetXMLId() - Buffer limit exceeded: %d\n", static_cast<int>(limit));
      return XmlRead::Failed;
    }
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return XmlRead::Ok;
}

bool GetXMLId(std::FILE* file, char* buffer, std::size_t limit) {
  return ReadXMLId(file, buffer, limit) == XmlRead::Ok;
}

bool GetXMLValue(std::FILE* file, char* buffer, std::size_t limit) {
  std::size_t n = 0;
  for (;;) {
    const int c = std::getc(file);
    if (c == EOF) {
      if (limit > 0) buffer[n] = '\0';
      return false;
    }
    // The '<' is consumed here, so the closing tag that follows a value is left as plain text,
    // which the next ReadXMLId skips past.
    if (c == '<') break;
    if (c == '\0') continue;
    // Characters beyond limit - 1 are dropped without a log, and the read still runs on to the
    // '<'.
    if (n + 1 < limit) buffer[n++] = static_cast<char>(c);
  }
  if (limit == 0) return false;
  buffer[n] = '\0';
  return true;
}

std::string_view ElementName(std::string_view tag) {
  // The name ends at the first blank, so attributes are cut off: 'ATCWaypoint id="KSEA"' gives
  // 'ATCWaypoint'.
  const auto blank = std::find_if(tag.begin(), tag.end(), IsBlank);
  return tag.substr(0, static_cast<std::size_t>(blank - tag.begin()));
}

std::optional<std::size_t> ParseDms(std::string_view text, double& degrees) {
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  double whole = 0;
  // Without a degree digit up front a blank or mark would shift minutes into degrees.
  if (i == text.size() || !ToNumber(text.substr(0, i), whole)) return std::nullopt;
  double parts[2] = {};  // minutes, seconds
  for (double& part : parts) {
    while (i < text.size() && !IsDigit(text[i])) ++i;
    if (i == text.size()) return std::nullopt;
    const std::size_t start = i;
    while (i < text.size() && (IsDigit(text[i]) || text[i] == '.')) ++i;
    if (!ToNumber(text.substr(start, i - start), part)) return std::nullopt;
  }
  // For 47° 25' 54.31" the runs 47, 25 and 54.31 give 47 + 0.416667 + 0.015086 = 47.431753, and i
  // is left just past the seconds digits.
  degrees = whole + parts[0] / 60.0 + parts[1] / 3600.0;
  return i;
}

bool ParseWorldPosition(std::string_view text, double& latitude, double& longitude) {
  text = text.substr(0, text.find('\0'));
  if (text.empty() || (text[0] != 'N' && text[0] != 'S')) return false;
  double lat = 0;
  const auto latitudeEnd = ParseDms(text.substr(1), lat);
  if (!latitudeEnd) return false;
  // The seconds mark and a comma stand between the latitude and the E or W.
  const std::size_t hemisphere = 1 + *latitudeEnd + 2;
  if (hemisphere >= text.size() || (text[hemisphere] != 'E' && text[hemisphere] != 'W')) {
    return false;
  }
  double lon = 0;
  if (!ParseDms(text.substr(hemisphere + 1), lon)) return false;
  // South and west become negative, so N47° 25' 54.31",W122° 18' 32.36" gives 47.431753 and
  // -122.308989.
  latitude = text[0] == 'S' ? -lat : lat;
  longitude = text[hemisphere] == 'W' ? -lon : lon;
  return true;
}

bool ParseWorldPosition(SimFlightPlanWaypoint& slot, std::string_view text) {
  return ParseWorldPosition(text, slot.Latitude, slot.Longitude);
}

void SpacesToDashes(std::span<char> text) {
  for (char& c : text) {
    if (c == '\0') break;
    if (c == ' ') c = '-';
  }
}

uint16_t WaypointKind(std::string_view type) {
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Matching ignores case, and any type other than these five maps to SimKindOther.
  if (lower == "airport") return SimKindAirport;
  if (lower == "intersection" || lower == "user") return SimKindFix;
  if (lower == "vor" || lower == "ndb") return SimKindNavaid;
  return SimKindOther;
}

std::optional<std::string> ParseWaypointId(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  // Leading blanks are skipped, but after them the tag text must begin exactly with id=.
  if (!text.starts_with("id=")) {
    WriteLog("ParseWaypoint() - Failed to find ID\n");
    return std::nullopt;
  }
  std::array<char, WaypointBufferSize> id{};
  std::size_t n = 0;
  // Copying starts one past the quote taken to follow id= and stops at the next quote; at most 199
  // characters fit the local buffer.
  for (std::size_t i = 4;; ++i) {  // behind 'id="'
    if (i >= text.size()) {
      WriteLog("ParseWaypoint() - Unexpected end of string encountered\n");
      return std::nullopt;
    }
    if (text[i] == '"') break;
    if (n == id.size() - 1) {
      WriteLogF("ParseWaypoint() - Local buffer size exceeded: %d\n", static_cast<int>(id.size()));
      return std::nullopt;
    }
    id[n++] = text[i];
  }
  SpacesToDashes(id);
  return std::string(Text(id));
}

bool ReadWaypointPosition(std::FILE* file, std::string& type, double& latitude, double& longitude) {
  type.clear();
  std::array<char, WaypointBufferSize> tag{};
  std::array<char, WaypointBufferSize> value{};
  for (;;) {
    if (ReadXMLId(file, tag.data(), tag.size()) != XmlRead::Ok) return false;
    const std::string_view name = ElementName(Text(tag));
    if (name == "ATCWaypointType") {
      if (!GetXMLValue(file, value.data(), value.size())) {
        WriteLog("Attempt to get ATCWayPointType value failed\n");
        return false;
      }
      type = Text(value);
    } else if (name == "WorldPosition") {
      return GetXMLValue(file, value.data(), value.size()) && ParseWorldPosition(Text(value), latitude, longitude);
    } else if (name == "/ATCWaypoint" || name == WaypointTag) {
      return false;
    }
  }
}

bool ParseWaypoint(std::FILE* file, int lastIndex, std::string_view text, std::span<SimFlightPlanWaypoint> slots) {
  const std::optional<std::string> id = ParseWaypointId(text);
  if (!id) return false;
  if (lastIndex < -1) return false;
  const std::size_t index = static_cast<std::size_t>(lastIndex + 1);
  if (index >= slots.size()) {
    WriteLogF("Maximum of %d points exceeded. \nCannot import this flight plan.", static_cast<int>(slots.size()));
    return false;
  }
  SimFlightPlanWaypoint& slot = slots[index];
  slot = {};
  // The slot was zeroed just above, so an ident cut to sizeof Ident - 1 characters stays
  // terminated.
  const std::size_t n = std::min(id->size(), sizeof slot.Ident - 1);
  std::memcpy(slot.Ident, id->data(), n);
  std::string type;
  const bool ok = ReadWaypointPosition(file, type, slot.Latitude, slot.Longitude);
  // The kind is stored whenever a type element was read, even when no position followed and the
  // call returns false.
  if (!type.empty()) slot.Kind = WaypointKind(type);
  return ok;
}

}  // namespace common
