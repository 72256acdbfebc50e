// The demo runways come from the demo navigation database, so the two files agree: each
// database runway (one heading, one length) gives its two ends.
#include "tools/runwaysgen/runways_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/navmath.h"
#include "tools/navdbgen/navdb_writer.h"

namespace tools::runways {

namespace {

// Appends v as four bytes, least significant first, whatever the host's byte order.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes exactly width bytes: at most width-1 characters of text, then zeros, so the last byte is
// always zero; "17L" in 7 bytes gives '1', '7', 'L' and four zeros.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i)
    out.push_back(i + 1 < width && i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// fmod keeps the sign of deg, so a negative remainder is shifted up; -90 becomes 270 and 720
// becomes 0.
double Normalize(double deg) {
  deg = std::fmod(deg, 360.0);
  return deg < 0 ? deg + 360.0 : deg;
}

// Rounds to the nearest ten degrees and turns 0 into 36; for example 174 gives 17, 355 rounds to
// 36 then %36 gives 0, which becomes 36, and 4 also becomes 36.
int RunwayNumber(double heading) {
  const int n = static_cast<int>(std::lround(Normalize(heading) / 10.0)) % 36;
  return n == 0 ? 36 : n;
}

// Gives the smaller angle between two headings, from 0 to 180; for example 350 and 10 differ by
// 340, which becomes 20.
double AngleBetween(double a, double b) {
  const double d = std::fabs(Normalize(a) - Normalize(b));
  return d > 180 ? 360 - d : d;
}

// One landing direction of a database runway, gathered for each airport before naming and
// localizer assignment.
struct End {
  double lat, lon, heading;
  int32_t length;
  int number;
  double lateral = 0;  // to the right of the direction of landing, NM
  std::string name;
  int32_t ils = 0;
};

}  // namespace

// Each airport block holds an 8-byte ident, the runway count and otherCount, then per runway its
// length, ILS frequency and a 7-byte name, then otherCount records of 8 zero bytes. The closing
// block is the ident "ENDXX" with both counts zero.
std::vector<uint8_t> EncodeRunways(const std::vector<AirportRunways>& airports, bool withEnd) {
  std::vector<uint8_t> out;
  for (const AirportRunways& a : airports) {
    PutText(out, a.ident, 8);
    PutU32(out, static_cast<uint32_t>(a.runways.size()));
    PutU32(out, a.otherCount);
    for (const Runway& r : a.runways) {
      PutU32(out, static_cast<uint32_t>(r.length));
      PutU32(out, static_cast<uint32_t>(r.ilsFrequency));
      PutText(out, r.name, 7);
    }
    out.insert(out.end(), static_cast<size_t>(a.otherCount) * 8, 0);
  }
  if (withEnd) {
    PutText(out, "ENDXX", 8);
    PutU32(out, 0);
    PutU32(out, 0);
  }
  return out;
}

// The temporary file sits in the same directory, named after the leaf with a leading dot and the
// process id, so separate processes never share it and rename swaps it in for path; on any failure
// it is removed and path is not replaced.
bool WriteRunwaysFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temp = dir + "." + leaf + "." + std::to_string(getpid()) + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

std::vector<AirportRunways> DemoRunways() {
  const common::NavDatabase db = navdb::DemoDatabase();
  std::vector<AirportRunways> out;
  for (int i = 0; i < db.AirportCount; ++i) {
    const common::AirportRecord& ap = db.Airports[static_cast<size_t>(i)];
    std::vector<End> ends;
    // The count is capped at MAX_RUNWAYS so a larger RunwayCount cannot read past Runways.
    for (int k = 0; k < ap.RunwayCount && k < common::MAX_RUNWAYS; ++k) {
      const common::RunwayEntry& r = ap.Runways[k];
      // Both ends share the runway's one stored position; heading 170 gives ends 170 (number 17)
      // and 350 (number 35), in that order.
      for (double heading : {r.Heading, r.Heading + 180.0}) {
        const double h = Normalize(heading);
        ends.push_back({r.Latitude, r.Longitude, h, static_cast<int32_t>(r.Length), RunwayNumber(h), 0, "", 0});
      }
    }
    // Parallel ends share a number: left, centre, right as seen on landing.
    std::map<int, std::vector<End*>> byNumber;
    // Offset to the right of a direction, NM, on a flat map around the airport.
    const auto lateral = [&ap](double lat, double lon, double heading) {
      // east*cos h - north*sin h is the offset along the direction 90 degrees right of heading;
      // for heading 0, a point 1 NM east gives +1, and for heading 90, a point 1 NM north gives
      // -1, which is on the left.
      const double rad = heading * M_PI / 180.0;
      const double north = (lat - ap.RefLatitude) * 60.0;
      // With 60 NM per degree, the east offset is scaled by the cosine of the reference latitude
      // because meridians converge.
      const double east = (lon - ap.RefLongitude) * 60.0 * std::cos(ap.RefLatitude * M_PI / 180.0);
      return east * std::cos(rad) - north * std::sin(rad);
    };
    for (End& e : ends) {
      e.lateral = lateral(e.lat, e.lon, e.heading);
      // These pointers into ends stay valid because ends is not resized after this loop.
      byNumber[e.number].push_back(&e);
    }
    for (auto& [number, group] : byNumber) {
      // Sorted from most negative lateral (leftmost) to largest, so two ends numbered 17 become
      // 17L and 17R, three become 17L, 17C, 17R, and four get C on both middle ones; a lone end
      // gets no letter.
      std::sort(group.begin(), group.end(), [](const End* a, const End* b) { return a->lateral < b->lateral; });
      for (size_t g = 0; g < group.size(); ++g) {
        char name[8];
        const char* side = group.size() == 1 ? "" : g == 0 ? "L" : g + 1 == group.size() ? "R" : "C";
        std::snprintf(name, sizeof name, "%02d%s", number, side);
        group[g]->name = name;
      }
    }
    // A localizer near the airport serves the end whose heading its course follows and on
    // whose centre line it stands.
    for (int n = 0; n < db.NavAidCount; ++n) {
      const common::NavAidRecord& loc = db.NavAids[static_cast<size_t>(n)];
      // Kinds 9 to 11 are kIls, kLocalizer and kDirectional.
      if (loc.Kind < 9 || loc.Kind > 11) continue;
      // Only localizers within 10 of the airport's reference point, in CalcDistance's units, are
      // matched.
      if (common::CalcDistance(loc.Head.Latitude, loc.Head.Longitude, ap.RefLatitude, ap.RefLongitude) > 10.0) continue;
      End* best = nullptr;
      double bestDistance = 0;
      for (End& e : ends) {
        // Ends more than 20 degrees off the course, or already given a frequency, are skipped, so
        // each end gets at most one localizer and the first qualifying localizer in database order
        // claims it.
        if (AngleBetween(e.heading, loc.Course) > 20.0 || e.ils != 0) continue;
        // d is how far the localizer stands off this end's centre line; the end with the smallest
        // d wins.
        const double d = std::fabs(lateral(loc.Head.Latitude, loc.Head.Longitude, e.heading) - e.lateral);
        if (!best || d < bestDistance) best = &e, bestDistance = d;
      }
      if (best) best->ils = static_cast<int32_t>(loc.Frequency);
    }
    // otherCount stays 0, so no trailing zero records are encoded for demo airports.
    AirportRunways a{ap.Head.Ident, {}, 0};
    for (const End& e : ends) a.runways.push_back({e.length, e.ils, e.name});
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace tools::runways
