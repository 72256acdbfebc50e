// A small database around Colorado Springs, where every program starts (the catalogue's
// default position 38.8339 N, 104.8214 W). Positions and frequencies are close to the real
// ones, good enough for a demo flight; not for navigation.
#include <cstdio>

#include "tools/navdbgen/navdb_writer.h"

namespace tools::navdb {

namespace {

struct NavAidRow {
  const char* ident;
  double lat, lon;
  uint32_t frequency;  // MHz x 100, kHz for NDBs
  uint32_t kind;       // 3 VORTAC, 1 VOR, 4 NDB, 9 localizer
  int32_t range;
  int32_t course;
};

constexpr NavAidRow kNavAids[] = {
    {"COS", 38.9437, -104.6339, 11250, 3, 130, 0},   {"PUB", 38.2943, -104.4296, 11670, 3, 130, 0},
    {"FQF", 39.6880, -104.6214, 11700, 3, 130, 0},   {"DEN", 39.8123, -104.6607, 11790, 1, 130, 0},
    {"HGO", 38.8201, -103.6235, 11210, 3, 130, 0},   {"BRK", 39.7460, -105.0080, 11260, 1, 40, 0},
    {"ALS", 37.3491, -105.8155, 11350, 3, 130, 0},   {"TBE", 37.2637, -103.6004, 11380, 3, 130, 0},
    {"LAA", 38.1970, -102.6870, 11660, 3, 130, 0},   {"BJC", 39.9133, -105.1353, 11595, 1, 40, 0},
    {"GLN", 38.7600, -104.6600, 338, 4, 50, 0},      {"PUE", 38.2200, -104.4700, 269, 4, 50, 0},
    {"ICOS", 38.7937, -104.6997, 11070, 9, 25, 175}, {"IPUB", 38.2800, -104.4900, 10930, 9, 25, 260},
    {"IDZG", 39.8480, -104.6730, 11155, 9, 25, 355},
};

struct PointRow {
  const char* ident;
  double lat, lon;
};

constexpr PointRow kWaypoints[] = {
    {"ADANE", 39.1250, -104.6920}, {"BRNTT", 38.6700, -104.8600}, {"CESIR", 38.9700, -104.3100},
    {"DIANE", 38.5250, -104.5400}, {"EXTON", 39.3100, -104.7600}, {"FALCN", 38.9400, -104.6100},
    {"GARDD", 38.4100, -104.9800}, {"HABUT", 39.0300, -105.0500}, {"ICRAY", 38.6200, -104.4000},
    {"JASPR", 39.4500, -104.5400}, {"KIOWA", 39.3450, -104.4650}, {"LARKS", 38.2100, -104.7200},
    {"MONUM", 39.0900, -104.8700}, {"NIWOT", 39.5800, -104.9600}, {"OXIDE", 38.1000, -104.2000},
    {"PEYTN", 39.0300, -104.4800}, {"QUAIL", 38.7600, -105.1300}, {"RAMAH", 39.1200, -104.1600},
    {"SKIPY", 38.8300, -104.4300}, {"TOMSN", 38.6800, -104.6800}, {"USAFA", 39.0000, -104.8600},
    {"VICKS", 38.5500, -104.2900}, {"WIGWM", 38.9100, -104.9200}, {"XAVER", 39.2000, -104.3300},
    {"YODER", 38.8500, -104.2200}, {"ZIMMR", 38.4600, -104.6000}, {"BLOKE", 38.9800, -104.7600},
    {"CRAGS", 38.8700, -105.0100}, {"DRAKE", 39.2500, -104.9800}, {"ELBRT", 39.2200, -104.5300},
};

struct RunwayRow {
  double lat, lon, heading, length;  // threshold, degrees true, feet
};

struct AirportRow {
  const char* ident;
  double lat, lon;
  int runwayCount;
  RunwayRow runways[common::MAX_RUNWAYS];
};

constexpr AirportRow kAirports[] = {
    {"KCOS",
     38.8058,
     -104.7008,
     3,
     {{38.8240, -104.7000, 174, 13501}, {38.8180, -104.7160, 174, 11022}, {38.8080, -104.6880, 124, 8269}}},
    {"KDEN",
     39.8617,
     -104.6731,
     4,
     {{39.8780, -104.6620, 174, 12000},
      {39.8950, -104.6960, 174, 12000},
      {39.8770, -104.6080, 84, 12000},
      {39.8400, -104.7200, 84, 16000}}},
    {"KAPA", 39.5701, -104.8493, 2, {{39.5800, -104.8550, 174, 10002}, {39.5640, -104.8580, 104, 7001}}},
    {"KPUB", 38.2891, -104.4966, 2, {{38.3000, -104.5070, 261, 10498}, {38.2940, -104.4810, 168, 8310}}},
    {"KFLY", 38.9458, -104.5699, 1, {{38.9540, -104.5680, 158, 6000}}},
    {"KAFF", 38.9697, -104.8128, 1, {{38.9830, -104.8130, 164, 4500}}},
    {"KBKF", 39.7017, -104.7517, 1, {{39.7220, -104.7530, 145, 11000}}},
    {"KFCS", 38.6784, -104.7568, 1, {{38.6900, -104.7580, 174, 4700}}},
    {"KLHX", 38.0497, -103.5094, 2, {{38.0580, -103.5100, 84, 6853}, {38.0560, -103.5200, 144, 5050}}},
    {"KCFO", 39.7847, -104.5376, 1, {{39.8000, -104.5380, 174, 8000}}},
};

template <typename Record, typename Row, size_t N>
std::vector<Record> Fill(const Row (&rows)[N], int& count) {
  std::vector<Record> out(N + 1);
  for (size_t i = 0; i < N; ++i) {
    auto& head = out[i].Head;
    std::snprintf(head.Ident, sizeof head.Ident, "%s", rows[i].ident);
    head.Latitude = rows[i].lat;
    head.Longitude = rows[i].lon;
    head.Index = static_cast<uint32_t>(i);
    head.DeclutterPeriod = 1;
  }
  count = static_cast<int>(N);
  return out;
}

}  // namespace

common::NavDatabase DemoDatabase() {
  common::NavDatabase db;
  db.NavAids = Fill<common::NavAidRecord>(kNavAids, db.NavAidCount);
  for (int i = 0; i < db.NavAidCount; ++i) {
    auto& r = db.NavAids[static_cast<size_t>(i)];
    r.Frequency = kNavAids[i].frequency;
    r.Kind = kNavAids[i].kind;
    r.Range = kNavAids[i].range;
    r.Course = kNavAids[i].course;
  }
  db.Waypoints = Fill<common::WaypointRecord>(kWaypoints, db.WaypointCount);
  db.Airports = Fill<common::AirportRecord>(kAirports, db.AirportCount);
  for (int i = 0; i < db.AirportCount; ++i) {
    auto& r = db.Airports[static_cast<size_t>(i)];
    const AirportRow& row = kAirports[i];
    r.RefLatitude = row.lat;
    r.RefLongitude = row.lon;
    r.RunwayCount = row.runwayCount;
    for (int k = 0; k < row.runwayCount; ++k) {
      r.Runways[k] = {row.runways[k].lon, row.runways[k].lat, row.runways[k].heading, row.runways[k].length};
    }
  }
  return db;
}

}  // namespace tools::navdb
