/*
 * Reads track and plan text files into vectors of points, checking every line. ReadWhole loads a
 * file of at most MaxFileBytes, ForEachLine hands out numbered lines with any trailing carriage
 * return dropped, Fields splits each line on spaces and tabs, and Number with the Limit tables
 * converts and range-checks each value. ParseTrack and ParsePlan fill a local vector, stop at the
 * first bad line with a message naming it, and move the result into `out` only when at least one
 * point was read.
 */
#include "tools/trackplot/trackfiles.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

namespace trackplot {

namespace {

// 64u << 20 is 64 MB; the size message shifts it back by 20 to print the MB count.
constexpr std::size_t MaxFileBytes = 64u << 20;

// The whole field must parse: "12.5x" leaves `end` short of the text's end and is refused, and
// infinities or NaN are refused before any range check could let them through.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  // Stops after a 17th field, which is enough for callers to report "more than 16" without
  // splitting the rest of a long line.
  while (fields.size() <= 16) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // For the last field find_first_of gives npos; min clamps it to the line's size so substr
    // takes the rest.
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// For error messages: at most 24 characters, with control and non-ASCII bytes shown as '?', so a
// binary file cannot put raw bytes into a message; "..." marks a cut.
std::string Quoted(std::string_view text) {
  constexpr size_t Shown = 24;
  std::string out = "\"";
  for (const char c : text.substr(0, Shown)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out + (text.size() > Shown ? "...\"" : "\"");
}

struct Limit {
  const char* name;
  double low, high;
};

// Each value's range: what a flight in the atmosphere can show, so that a shifted column
// or a unit mix-up is caught at its line rather than drawn.
constexpr std::array<Limit, 9> TrackColumns = {{
    {"seconds", 0, 10000000},
    {"latitude", -90, 90},
    {"longitude", -180, 180},
    {"altitude", -2000, 100000},
    {"heading", 0, 360},
    {"indicatedAirspeed", 0, 2000},
    {"groundSpeed", 0, 2000},
    {"verticalSpeed", -30000, 30000},
    {"onGround", 0, 1},
}};

constexpr std::array<Limit, 3> PlanColumns = {{
    {"latitude", -90, 90},
    {"longitude", -180, 180},
    {"altitude", 0, 60000},
}};

std::string Range(const Limit& l) {
  return " from " + std::to_string(std::lround(l.low)) + " to " + std::to_string(std::lround(l.high));
}

// Calls `each(lineNumber, line)` for every line without its end; stops at the first false.
template <typename Each>
bool ForEachLine(std::string_view text, Each each) {
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!each(number, line)) return false;
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  // Read in pieces up to the limit and one byte, so a huge file is refused without filling memory.
  text.clear();
  char piece[1 << 16];
  // Stops once the text passes the limit, so at most one piece beyond it is held; a short last
  // read still reports its gcount, so its bytes are appended.
  while (text.size() <= MaxFileBytes && file.read(piece, sizeof piece).gcount() > 0)
    text.append(piece, static_cast<size_t>(file.gcount()));
  // Only bad() is an error, since eof and fail are set by the ordinary end of the file.
  if (file.bad()) {
    error = "cannot read " + path;
    return false;
  }
  if (text.size() > MaxFileBytes) {
    error = path + ": larger than " + std::to_string(MaxFileBytes >> 20) + " MB";
    return false;
  }
  return true;
}

}  // namespace

bool ParseTrack(std::string_view text, const std::string& name, std::vector<TrackPoint>& out, std::string& error) {
  std::vector<TrackPoint> points;
  const bool ok = ForEachLine(text, [&](int number, std::string_view line) {
    const std::string where = name + " line " + std::to_string(number) + ": ";
    const std::vector<std::string_view> fields = Fields(line);
    // Only whole-line comments here; a "#" after values becomes a tenth field and fails the count.
    if (fields.empty() || fields[0].starts_with("#")) return true;
    if (fields.size() != TrackColumns.size()) {
      error = where + "expected 9 values (seconds latitude longitude altitude heading indicatedAirspeed " +
              "groundSpeed verticalSpeed onGround), found " +
              (fields.size() > 16 ? "more than 16" : std::to_string(fields.size()));
      return false;
    }
    std::array<double, TrackColumns.size()> v{};
    for (size_t i = 0; i < v.size(); ++i) {
      const std::optional<double> value = Number(fields[i]);
      const Limit& limit = TrackColumns[i];
      // Seconds and the ground flag are whole numbers.
      const bool whole = i == 0 || i == 8;
      // With the 0 to 1 range, the whole-number test leaves onGround only 0 or 1; seconds of 1.5
      // fail here.
      if (!value || *value < limit.low || *value > limit.high || (whole && *value != std::floor(*value))) {
        error = where + "bad " + limit.name + " " + Quoted(fields[i]) + " (" +
                (i == 8 ? "0 or 1" : (whole ? "a whole number" : "a number") + Range(limit)) + ")";
        return false;
      }
      v[i] = *value;
    }
    // Seconds must rise strictly, so a repeated second is refused; v[0] is whole, so lround is
    // exact.
    if (!points.empty() && std::lround(v[0]) <= points.back().seconds) {
      error = where + "seconds " + Quoted(fields[0]) + " do not follow the line before";
      return false;
    }
    // Checked before the push, so the vector never holds more than MaxTrackPoints.
    if (points.size() >= MaxTrackPoints) {
      error = where + "more than " + std::to_string(MaxTrackPoints) + " track points";
      return false;
    }
    points.push_back({std::lround(v[0]), v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8] != 0});
    return true;
  });
  // The lambda has already set `error` for the failing line.
  if (!ok) return false;
  if (points.empty()) {
    error = name + ": no track points";
    return false;
  }
  // On any failure `out` keeps its old contents.
  out = std::move(points);
  return true;
}

bool ParsePlan(std::string_view text, const std::string& name, std::vector<PlanPoint>& out, std::string& error) {
  std::vector<PlanPoint> points;
  const bool ok = ForEachLine(text, [&](int number, std::string_view line) {
    const std::string where = name + " line " + std::to_string(number) + ": ";
    // Text from the first '#' is cut before splitting, so "ABC 10 20 0 # note" still has four
    // fields.
    const std::vector<std::string_view> fields = Fields(line.substr(0, line.find('#')));
    if (fields.empty()) return true;
    if (fields.size() != 4) {
      error = where + "expected 4 values (ident latitude longitude altitudeConstraint), found " +
              (fields.size() > 16 ? "more than 16" : std::to_string(fields.size()));
      return false;
    }
    const std::string_view ident = fields[0];
    // Fields never gives an empty ident, so only length and characters 0x21 to 0x7E need checking.
    bool printable = ident.size() <= MaxIdentLength;
    for (const char c : ident) printable = printable && c > 0x20 && c < 0x7F;
    if (!printable) {
      error =
          where + "bad ident " + Quoted(ident) + " (1 to " + std::to_string(MaxIdentLength) + " printable characters)";
      return false;
    }
    std::array<double, PlanColumns.size()> v{};
    for (size_t i = 0; i < v.size(); ++i) {
      // Plan values start one field after the ident.
      const std::optional<double> value = Number(fields[i + 1]);
      const Limit& limit = PlanColumns[i];
      if (!value || *value < limit.low || *value > limit.high) {
        error = where + "bad " + limit.name + " " + Quoted(fields[i + 1]) + " (a number" + Range(limit) + ")";
        return false;
      }
      v[i] = *value;
    }
    if (points.size() >= MaxPlanPoints) {
      error = where + "more than " + std::to_string(MaxPlanPoints) + " plan points";
      return false;
    }
    points.push_back({std::string(ident), v[0], v[1], v[2]});
    return true;
  });
  if (!ok) return false;
  if (points.empty()) {
    error = name + ": no plan points";
    return false;
  }
  out = std::move(points);
  return true;
}

bool ReadTrackFile(const std::string& path, std::vector<TrackPoint>& out, std::string& error) {
  std::string text;
  // The path names the file in parse errors; parsing runs only after a full read.
  return ReadWhole(path, text, error) && ParseTrack(text, path, out, error);
}

bool ReadPlanFile(const std::string& path, std::vector<PlanPoint>& out, std::string& error) {
  std::string text;
  return ReadWhole(path, text, error) && ParsePlan(text, path, out, error);
}

}  // namespace trackplot
