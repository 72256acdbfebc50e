// A demo database around Colorado Springs, where every program starts (the catalogue's
// default position 38.8339 N, 104.8214 W, and the navigation display's 38.78025 N,
// 104.685731 W without a simulator), reaching a few hundred miles out: Denver, Cheyenne,
// Grand Junction, Albuquerque, western Kansas. Positions and frequencies are close to
// real ones, good enough for a demo flight and for every range of the map to show
// something; not for navigation.
//
// The first rows of each table are the ones the tests and the simulator stand-in know
// (COS first, the ICOS localizer, KCOS first); new rows go after them.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "common/navmath.h"
#include "tools/navdbgen/navdb_writer.h"

namespace tools::navdb {

namespace {

// One row per navaid table entry; Fill reads only its ident, lat and lon, and DemoDatabase copies
// the other four members into the record by the same table index. The course is 0 in every row
// except the localizer-type rows, where it is the runway course in degrees.
struct NavAidRow {
  const char* ident;
  double lat, lon;
  uint32_t frequency;  // MHz x 100, kHz for NDBs
  uint32_t kind;       // NavAidKind
  int32_t range;
  int32_t course;
};

// Only rows whose kind is kVortac seed the generated airway fixes. Adding, removing or reordering
// a kVortac row changes which pairs are taken and, because names are drawn in sequence, renames
// every generated fix after it.
constexpr NavAidRow kNavAids[] = {
    {"COS", 38.9437, -104.6339, 11250, kVortac, 130, 0},
    {"PUB", 38.2943, -104.4296, 11670, kVortac, 130, 0},
    {"FQF", 39.6880, -104.6214, 11700, kVortac, 130, 0},
    {"DEN", 39.8123, -104.6607, 11790, kVor, 130, 0},
    {"HGO", 38.8201, -103.6235, 11210, kVortac, 130, 0},
    {"BRK", 39.7460, -105.0080, 11260, kVor, 40, 0},
    {"ALS", 37.3491, -105.8155, 11350, kVortac, 130, 0},
    {"TBE", 37.2637, -103.6004, 11380, kVortac, 130, 0},
    {"LAA", 38.1970, -102.6870, 11660, kVortac, 130, 0},
    {"BJC", 39.9133, -105.1353, 11595, kVor, 40, 0},
    {"GLN", 38.7600, -104.6600, 338, kNdb, 50, 0},
    {"PUE", 38.2200, -104.4700, 269, kNdb, 50, 0},
    {"ICOS", 38.7937, -104.6997, 11070, kIls, 25, 175},
    {"IPUB", 38.2800, -104.4900, 10930, kIls, 25, 260},
    {"IDZG", 39.8480, -104.6730, 11155, kIls, 25, 355},
    // The high-altitude network around the state.
    {"AKO", 40.1557, -103.1797, 11440, kVortac, 130, 0},
    {"GLL", 40.5030, -104.5530, 11420, kVortac, 130, 0},
    {"CYS", 41.2110, -104.7720, 11310, kVortac, 130, 0},
    {"LAR", 41.3380, -105.7210, 11760, kVortac, 130, 0},
    {"SNY", 41.0960, -102.9830, 11590, kVortac, 130, 0},
    {"BFF", 41.8940, -103.4820, 11260, kVortac, 130, 0},
    {"RLG", 40.0010, -106.4390, 11380, kVortac, 130, 0},
    {"DBL", 39.4390, -106.8950, 11300, kVortac, 130, 0},
    {"EKR", 40.0680, -107.9250, 11520, kVortac, 130, 0},
    {"CHE", 40.5210, -107.3060, 11565, kVortac, 130, 0},
    {"JNC", 39.0600, -108.7930, 11240, kVortac, 130, 0},
    {"MTJ", 38.5070, -107.8990, 11710, kVortac, 130, 0},
    {"HBU", 38.4520, -107.0400, 11490, kVortac, 130, 0},
    {"DVC", 37.8080, -108.9310, 11480, kVortac, 130, 0},
    {"FMN", 36.7480, -108.0990, 11530, kVortac, 130, 0},
    {"RSK", 36.7480, -106.7680, 10880, kVortac, 130, 0},
    {"TAS", 36.6100, -105.9050, 11760, kVor, 40, 0},
    {"CIM", 36.4910, -104.8720, 11640, kVortac, 130, 0},
    {"FTI", 35.6590, -105.1420, 11330, kVortac, 130, 0},
    {"SAF", 35.5410, -106.0650, 11060, kVortac, 130, 0},
    {"ABQ", 35.0440, -106.8160, 11320, kVortac, 130, 0},
    {"ONM", 34.3390, -106.8200, 11680, kVortac, 130, 0},
    {"TCC", 35.1820, -103.5990, 11360, kVortac, 130, 0},
    {"PNH", 35.2350, -101.6990, 11660, kVortac, 130, 0},
    {"DHT", 36.0860, -102.5460, 11720, kVortac, 130, 0},
    {"GCK", 37.9190, -100.7250, 11330, kVortac, 130, 0},
    {"LBL", 37.0440, -100.9710, 11200, kVortac, 130, 0},
    {"GLD", 39.3890, -101.6930, 11510, kVortac, 130, 0},
    {"HLC", 39.2590, -99.8310, 11370, kVortac, 130, 0},
    {"MCK", 40.2040, -100.5940, 11040, kVortac, 130, 0},
    {"SPD", 37.2830, -102.6130, 11640, kVor, 40, 0},
    {"BCE", 39.5200, -102.2900, 11240, kVor, 40, 0},
    {"LXV", 39.2200, -106.3170, 11255, kVor, 40, 0},
    // Terminal VORs and distance stations near the start.
    {"BLD", 40.0380, -105.2300, 10850, kVor, 40, 0},
    {"FLC", 38.9480, -104.5620, 10920, kTacan, 40, 0},
    {"AFF", 38.9700, -104.8130, 10860, kTacan, 40, 0},
    {"FCS", 38.6800, -104.7600, 10880, kTacan, 40, 0},
    {"CSD", 38.8400, -104.7950, 10960, kTacan, 40, 0},
    {"APA", 39.5680, -104.8470, 10940, kTacan, 40, 0},
    {"EIK", 40.0100, -105.0500, 10990, kTacan, 40, 0},
    {"CPW", 38.6100, -105.2200, 11090, kTacan, 40, 0},
    // NDBs (kHz).
    {"LIC", 39.2700, -103.6700, 375, kNdb, 50, 0},
    {"TAD", 37.2600, -104.3400, 329, kNdb, 50, 0},
    {"GXY", 40.4300, -104.6300, 404, kNdb, 50, 0},
    {"FMM", 40.3300, -103.8000, 396, kNdb, 50, 0},
    {"CAO", 36.4500, -103.1500, 317, kNdb, 50, 0},
    {"LVS", 35.6500, -105.1400, 359, kNdb, 50, 0},
    {"MVI", 37.5300, -106.0500, 347, kNdb, 50, 0},
    {"DRL", 38.7400, -104.5500, 410, kNdb, 25, 0},
    {"MNU", 39.0900, -104.8600, 236, kNdb, 25, 0},
    {"CNY", 38.4500, -105.2300, 263, kNdb, 25, 0},
    {"SEY", 38.9300, -104.9100, 299, kNdb, 25, 0},
    // Localizers along their runways' courses (degrees true).
    {"IAPA", 39.5610, -104.8480, 10890, kIls, 25, 355},
    {"IDEN", 39.8940, -104.6960, 10875, kIls, 25, 175},
    {"IBJC", 39.9030, -105.1040, 11130, kIls, 25, 298},
    {"IGXY", 40.4370, -104.6050, 10830, kLocalizer, 25, 265},
    {"ICYS", 41.1560, -104.7950, 11150, kIls, 25, 275},
    {"IGJT", 39.1200, -108.5110, 11030, kIls, 25, 120},
    {"IABQ", 35.0420, -106.5890, 11050, kIls, 25, 85},
    {"IALS", 37.4520, -105.8640, 10970, kLocalizer, 25, 200},
    {"IEGE", 39.6400, -106.9000, 10975, kDirectional, 25, 255},
    {"IFLY", 38.9430, -104.5680, 10810, kLocalizer, 25, 160},
};

// Waypoint rows carry just the three members Fill needs, so the same template fills navaids,
// waypoints and airports.
struct PointRow {
  const char* ident;
  double lat, lon;
};

// Every ident here is put into AirwayFixes' taken set before any name is drawn, so a generated fix
// never shares an ident with one of these rows.
constexpr PointRow kWaypoints[] = {
    {"ADANE", 39.1250, -104.6920},
    {"BRNTT", 38.6700, -104.8600},
    {"CESIR", 38.9700, -104.3100},
    {"DIANE", 38.5250, -104.5400},
    {"EXTON", 39.3100, -104.7600},
    {"FALCN", 38.9400, -104.6100},
    {"GARDD", 38.4100, -104.9800},
    {"HABUT", 39.0300, -105.0500},
    {"ICRAY", 38.6200, -104.4000},
    {"JASPR", 39.4500, -104.5400},
    {"KIOWA", 39.3450, -104.4650},
    {"LARKS", 38.2100, -104.7200},
    {"MONUM", 39.0900, -104.8700},
    {"NIWOT", 39.5800, -104.9600},
    {"OXIDE", 38.1000, -104.2000},
    {"PEYTN", 39.0300, -104.4800},
    {"QUAIL", 38.7600, -105.1300},
    {"RAMAH", 39.1200, -104.1600},
    {"SKIPY", 38.8300, -104.4300},
    {"TOMSN", 38.6800, -104.6800},
    {"USAFA", 39.0000, -104.8600},
    {"VICKS", 38.5500, -104.2900},
    {"WIGWM", 38.9100, -104.9200},
    {"XAVER", 39.2000, -104.3300},
    {"YODER", 38.8500, -104.2200},
    {"ZIMMR", 38.4600, -104.6000},
    {"BLOKE", 38.9800, -104.7600},
    {"CRAGS", 38.8700, -105.0100},
    {"DRAKE", 39.2500, -104.9800},
    {"ELBRT", 39.2200, -104.5300},
    // Close in, for the shortest ranges at either start.
    {"GOLDN", 38.8250, -104.8000},
    {"BROAD", 38.8000, -104.8500},
    {"CHEYN", 38.7900, -104.8700},
    {"PALMR", 38.8800, -104.7400},
    {"STRAT", 38.7500, -104.7800},
    {"AIRPK", 38.7700, -104.6500},
    {"SECUR", 38.7300, -104.7000},
    {"POWRS", 38.8600, -104.6800},
    {"MANTN", 38.8600, -104.9200},
    {"FOUNT", 38.6800, -104.7000},
    {"GLENN", 38.8700, -104.8300},
    {"MESAS", 38.8100, -104.6200},
    {"ELLIC", 38.8200, -104.5700},
    {"CIMRN", 38.7400, -104.6300},
    {"HANCK", 38.8000, -104.7400},
    // Denver, Pueblo and the plains.
    {"LANDR", 39.6500, -104.4300},
    {"KIPPR", 39.7600, -104.2000},
    {"BYERS", 39.7100, -104.2300},
    {"ERIEE", 40.0600, -105.0200},
    {"PLTTE", 40.2000, -104.8200},
    {"BRGTN", 39.9900, -104.8000},
    {"EVRGN", 39.6300, -105.3200},
    {"IDAHO", 39.7400, -105.5100},
    {"CONIF", 39.5200, -105.3000},
    {"AVNDL", 38.2300, -104.3500},
    {"BOONE", 38.2500, -104.2500},
    {"RYERE", 38.0600, -104.7400},
    {"WLSBG", 38.0500, -105.0900},
    {"CANON", 38.4400, -105.2400},
    {"FLRNC", 38.3900, -105.1200},
    {"SIMLA", 39.1400, -104.0900},
    {"CALHN", 39.0200, -103.7000},
    {"KITCR", 38.7800, -102.8000},
    {"RUSHH", 38.8500, -104.0500},
    {"MATHE", 38.6400, -104.0100},
    {"TRUCK", 38.3000, -103.8000},
};

// Each runway is placed by one end and runs `length` feet from there along `heading`.
struct RunwayRow {
  double lat, lon, heading, length;  // position, degrees true, feet
};

// Only the first runwayCount entries of runways are copied into the record; the rest stay
// value-initialised in the table. runwayCount must not exceed common::MAX_RUNWAYS, the array's
// size.
struct AirportRow {
  const char* ident;
  double lat, lon;
  int runwayCount;
  RunwayRow runways[common::MAX_RUNWAYS];
};

// lat and lon are the airport's reference point, kept in RefLatitude and RefLongitude as well as
// in the record head; runway positions are separate and may differ from it.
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
    // Close to the start, for the shortest ranges.
    {"CO15", 38.8500, -104.7700, 1, {{38.8500, -104.7700, 166, 2600}}},
    {"CO90", 38.7400, -104.6600, 1, {{38.7400, -104.6600, 90, 3200}}},
    {"KMNH", 39.2230, -104.6430, 1, {{39.2230, -104.6430, 150, 6500}}},
    {"1V6", 38.4281, -105.1054, 1, {{38.4281, -105.1054, 110, 7200}}},
    {"CO52", 38.9900, -105.0300, 1, {{38.9900, -105.0300, 160, 3100}}},
    // The Front Range and the plains.
    {"KBJC",
     39.9088,
     -105.1172,
     3,
     {{39.9060, -105.1120, 299, 9000}, {39.9110, -105.1190, 299, 7002}, {39.9130, -105.1260, 29, 3600}}},
    {"KBDU", 40.0394, -105.2258, 1, {{40.0394, -105.2258, 87, 4100}}},
    {"KLMO", 40.1642, -105.1633, 1, {{40.1642, -105.1633, 117, 4799}}},
    {"KEIK", 40.0103, -105.0481, 1, {{40.0103, -105.0481, 158, 4700}}},
    {"KFTG", 39.7853, -104.5431, 2, {{39.7850, -104.5431, 87, 8000}, {39.7853, -104.5480, 177, 8000}}},
    {"KFNL", 40.4518, -105.0113, 1, {{40.4518, -105.0113, 157, 8500}}},
    {"KGXY", 40.4374, -104.6332, 2, {{40.4374, -104.6332, 96, 10000}, {40.4400, -104.6300, 167, 5801}}},
    {"KFMM", 40.3336, -103.8040, 1, {{40.3336, -103.8040, 142, 5900}}},
    {"KAKO", 40.1756, -103.2222, 1, {{40.1756, -103.2222, 118, 7000}}},
    {"KSTK", 40.6153, -103.2648, 2, {{40.6153, -103.2648, 158, 5201}, {40.6170, -103.2620, 68, 4300}}},
    {"KLIC", 39.2748, -103.6657, 1, {{39.2748, -103.6657, 165, 4700}}},
    {"KITR", 39.2425, -102.2854, 1, {{39.2425, -102.2854, 156, 7202}}},
    {"KLAA", 38.0697, -102.6885, 2, {{38.0697, -102.6885, 185, 6304}, {38.0710, -102.6900, 95, 3707}}},
    {"KSPD", 37.2832, -102.6132, 1, {{37.2832, -102.6132, 185, 5000}}},
    {"KTAD", 37.2594, -104.3407, 1, {{37.2594, -104.3407, 39, 5500}}},
    {"KRTN", 36.7415, -104.5022, 2, {{36.7415, -104.5022, 29, 6328}, {36.7430, -104.5000, 129, 4700}}},
    // The mountains and the west slope.
    {"KAEJ", 38.8142, -106.1207, 1, {{38.8142, -106.1207, 158, 8300}}},
    {"KANK", 38.5383, -106.0488, 1, {{38.5383, -106.0488, 70, 7350}}},
    {"KLXV", 39.2203, -106.3167, 1, {{39.2203, -106.3167, 168, 6400}}},
    {"KALS", 37.4349, -105.8667, 1, {{37.4349, -105.8667, 29, 8521}}},
    {"KGUC", 38.5339, -106.9332, 1, {{38.5339, -106.9332, 69, 9400}}},
    {"KEGE", 39.6426, -106.9177, 1, {{39.6426, -106.9177, 257, 9000}}},
    {"KASE", 39.2232, -106.8688, 1, {{39.2232, -106.8688, 160, 8006}}},
    {"KRIL", 39.5263, -107.7269, 1, {{39.5263, -107.7269, 268, 7000}}},
    {"KHDN", 40.4812, -107.2177, 1, {{40.4812, -107.2177, 110, 10000}}},
    {"KGJT", 39.1224, -108.5267, 2, {{39.1224, -108.5267, 120, 10501}, {39.1260, -108.5230, 40, 5501}}},
    {"KMTJ", 38.5098, -107.8938, 1, {{38.5098, -107.8938, 180, 10000}}},
    {"KTEX", 37.9538, -107.9085, 1, {{37.9538, -107.9085, 100, 7111}}},
    {"KDRO", 37.1515, -107.7538, 1, {{37.1515, -107.7538, 30, 9201}}},
    {"KCEZ", 37.3030, -108.6281, 1, {{37.3030, -108.6281, 30, 7205}}},
    {"KPSO", 37.2863, -107.0560, 1, {{37.2863, -107.0560, 10, 8100}}},
    // Wyoming and Nebraska.
    {"KCYS", 41.1557, -104.8118, 2, {{41.1557, -104.8118, 275, 9270}, {41.1580, -104.8100, 135, 6691}}},
    {"KLAR", 41.3121, -105.6750, 1, {{41.3121, -105.6750, 218, 8500}}},
    {"KBFF", 41.8740, -103.5956, 1, {{41.8740, -103.5956, 130, 8280}}},
    {"KSNY", 41.1013, -102.9853, 1, {{41.1013, -102.9853, 130, 6600}}},
    {"KMCK", 40.2063, -100.5921, 1, {{40.2063, -100.5921, 130, 6450}}},
    // Kansas and the Texas panhandle.
    {"KGLD", 39.3707, -101.6990, 1, {{39.3707, -101.6990, 130, 5499}}},
    {"KHYS", 38.8422, -99.2732, 1, {{38.8422, -99.2732, 165, 6501}}},
    {"KGCK", 37.9275, -100.7244, 2, {{37.9275, -100.7244, 178, 7300}, {37.9290, -100.7260, 130, 5700}}},
    {"KDDC", 37.7634, -99.9656, 1, {{37.7634, -99.9656, 148, 6899}}},
    {"KLBL", 37.0442, -100.9599, 1, {{37.0442, -100.9599, 183, 7105}}},
    {"KAMA", 35.2194, -101.7059, 2, {{35.2194, -101.7059, 45, 13502}, {35.2210, -101.7040, 139, 7901}}},
    // New Mexico.
    {"KCAO", 36.4462, -103.1667, 1, {{36.4462, -103.1667, 10, 6307}}},
    {"KTCC", 35.1828, -103.6032, 1, {{35.1828, -103.6032, 30, 7101}}},
    {"KLVS", 35.6542, -105.1424, 1, {{35.6542, -105.1424, 30, 8198}}},
    {"KSAF",
     35.6171,
     -106.0894,
     3,
     {{35.6171, -106.0894, 30, 8366}, {35.6190, -106.0860, 108, 6316}, {35.6150, -106.0900, 160, 6301}}},
    {"KFMN", 36.7412, -108.2299, 1, {{36.7412, -108.2299, 57, 6702}}},
    {"KABQ",
     35.0402,
     -106.6092,
     3,
     {{35.0402, -106.6092, 87, 13793}, {35.0430, -106.6130, 40, 10000}, {35.0380, -106.6060, 177, 6000}}},
};

// Declutter: a record's label shows one second in `period`, in the second `phase` of it.
// Spread over the tables so that a crowded map thins out visibly; the first record of each
// table is always shown.
void SetDeclutter(common::NavRecordHead& head, size_t i) {
  // (i * 7) % 4 lies in 0..3, so the period is 1 to 4 and never zero, which keeps the modulo below
  // defined. Tracing i = 0..4 gives periods 1, 4, 3, 2, 1.
  const auto period = static_cast<int16_t>(1 + (i * 7) % 4);
  head.DeclutterPeriod = period;
  // Taking the remainder by the period keeps the phase inside it. For i = 1: period 4, phase (5 +
  // 0) % 4 = 1; for i = 2: period 3, phase 10 % 3 = 1; for a generated fix at i = 66: period 1 +
  // 462 % 4 = 3, phase (330 + 16) % 3 = 1.
  head.DeclutterPhase = static_cast<int16_t>((i * 5 + i / 4) % static_cast<size_t>(period));
}

// Builds N + 1 default-constructed records, fills the heads of the first N from the table in order
// and reports N through count, so one record past the count is left untouched. Row must have
// ident, lat and lon members.
template <typename Record, typename Row, size_t N>
std::vector<Record> Fill(const Row (&rows)[N], int& count) {
  std::vector<Record> out(N + 1);
  for (size_t i = 0; i < N; ++i) {
    auto& head = out[i].Head;
    // snprintf cuts an ident longer than Head.Ident can hold and always writes a terminating null,
    // so an oversized ident is truncated rather than overrunning.
    std::snprintf(head.Ident, sizeof head.Ident, "%s", rows[i].ident);
    head.Latitude = rows[i].lat;
    head.Longitude = rows[i].lon;
    // Index is the record's position in its table, which is why later code may index kNavAids and
    // kAirports with the same i.
    head.Index = static_cast<uint32_t>(i);
    SetDeclutter(head, i);
  }
  count = static_cast<int>(N);
  return out;
}

// Fixes along the routes between high-altitude stations 60 to 180 NM apart, at a third
// and two thirds of the way, with made-up five-letter names; they fill the map out to a
// few hundred miles the way airway intersections do.
struct Fix {
  // The ident is held as a std::string because it is generated at run time, unlike the string
  // literals in the tables.
  std::string ident;
  double lat, lon;
};

// Walks every unordered pair of kVortac rows, keeps pairs within the distance band and drops two
// fixes on the straight line between them in latitude and longitude. Names come from a fixed seed,
// so the same tables give the same fixes and names on every run.
std::vector<Fix> AirwayFixes() {
  std::set<std::string> taken;
  for (const PointRow& row : kWaypoints) taken.insert(row.ident);
  static constexpr char kConsonants[] = "BCDFGHKLMNPRSTVWZ";
  static constexpr char kVowels[] = "AEIOU";
  // The seed is fixed and advanced only by nextName, so the n-th name drawn depends only on the
  // names drawn before it and on the collisions with taken.
  unsigned seed = 12345;
  auto nextName = [&] {
    for (;;) {
      std::string name;
      // Names alternate consonant, vowel, consonant, vowel, consonant. That allows 17 × 5 × 17 × 5
      // × 17 = 122825 distinct names, far more than the pairs can ask for, so the retry loop ends.
      for (int k = 0; k < 5; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Uses only 15 bits from the upper half of the state. `sizeof kConsonants - 1` is 17 and
        // `sizeof kVowels - 1` is 5, leaving out each array's terminating null character.
        const unsigned pick = (seed >> 16) & 0x7fff;
        name += (k % 2 == 0) ? kConsonants[pick % (sizeof kConsonants - 1)] : kVowels[pick % (sizeof kVowels - 1)];
      }
      // insert reports false for a name already taken, by a table waypoint or an earlier fix, and
      // the loop then draws a new name. A clash still advances the seed, so it shifts every later
      // name.
      if (taken.insert(name).second) return name;
    }
  };
  std::vector<Fix> fixes;
  for (const NavAidRow& p : kNavAids) {
    for (const NavAidRow& q : kNavAids) {
      // Both loops run over the same array, so comparing addresses visits each unordered pair once
      // and skips pairing a station with itself.
      if (&q <= &p || p.kind != kVortac || q.kind != kVortac) continue;
      // A pair outside the 60 to 180 band is skipped. The check uses whatever distance
      // CalcDistance returns, while the fixes themselves are placed by plain linear interpolation
      // of the coordinates.
      const double d = common::CalcDistance(p.lat, p.lon, q.lat, q.lon);
      if (d < 60.0 || d > 180.0) continue;
      for (double f : {1.0 / 3.0, 2.0 / 3.0}) {
        // With f = 1/3, a pair at 38.0 and 39.5 degrees latitude gives a fix at 38.5; with f = 2/3
        // it gives 39.0. The fix nearer p is always pushed first.
        fixes.push_back({nextName(), p.lat + (q.lat - p.lat) * f, p.lon + (q.lon - p.lon) * f});
      }
    }
  }
  return fixes;
}

}  // namespace

// Builds the navaid, waypoint and airport tables in that order, each followed by one spare default
// record past its count. Generated fixes are appended after the table waypoints, so the table rows
// keep their indices.
common::NavDatabase DemoDatabase() {
  common::NavDatabase db;
  db.NavAids = Fill<common::NavAidRecord>(kNavAids, db.NavAidCount);
  for (int i = 0; i < db.NavAidCount; ++i) {
    auto& r = db.NavAids[static_cast<size_t>(i)];
    // Indexing kNavAids with i relies on Fill having kept table order, so record i and row i
    // describe the same station.
    r.Frequency = kNavAids[i].frequency;
    r.Kind = kNavAids[i].kind;
    r.Range = kNavAids[i].range;
    r.Course = kNavAids[i].course;
  }
  db.Waypoints = Fill<common::WaypointRecord>(kWaypoints, db.WaypointCount);
  // Called after Fill so that WaypointCount already holds the table's row count and the fixes are
  // numbered from there.
  const std::vector<Fix> fixes = AirwayFixes();
  // Grows the vector to hold every fix plus one spare record, keeping the records already filled.
  // Resizing first also means the loop below never writes past the end.
  db.Waypoints.resize(static_cast<size_t>(db.WaypointCount) + fixes.size() + 1);
  for (const Fix& row : fixes) {
    // The post-increment hands out the old count as the slot, so the first fix goes just after the
    // last table waypoint, at index 66, and gets Index 66. Declutter continues the same sequence
    // there.
    const auto i = static_cast<size_t>(db.WaypointCount++);
    auto& head = db.Waypoints[i].Head;
    std::snprintf(head.Ident, sizeof head.Ident, "%s", row.ident.c_str());
    head.Latitude = row.lat;
    head.Longitude = row.lon;
    head.Index = static_cast<uint32_t>(i);
    SetDeclutter(head, i);
  }
  db.Airports = Fill<common::AirportRecord>(kAirports, db.AirportCount);
  for (int i = 0; i < db.AirportCount; ++i) {
    auto& r = db.Airports[static_cast<size_t>(i)];
    const AirportRow& row = kAirports[i];
    r.RefLatitude = row.lat;
    r.RefLongitude = row.lon;
    r.RunwayCount = row.runwayCount;
    for (int k = 0; k < row.runwayCount; ++k) {
      // Only the runways the row declares are copied; any later entries of the record's runway
      // array keep their default values.
      r.Runways[k] = {row.runways[k].lon, row.runways[k].lat, row.runways[k].heading, row.runways[k].length};
    }
  }
  return db;
}

}  // namespace tools::navdb
