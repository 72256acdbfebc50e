// NAV DATA and the FLIGHT PLANS list driven as the window drives them: key scripts in, the
// page's text out. The database is the demo one with a few points added (a waypoint sharing
// a VOR's identifier, navaids of every type code); the runway file gives KCOS twelve
// runways and nine communication records, KPUB none, the other airports their demo runways.
#include "cdu/page_navdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "cdu/runways.h"
#include "cdu/tests/navdb_testing.h"
#include "cdu/tests/page_scripts.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"
#include "tools/runwaysgen/runways_writer.h"

namespace {

using cdu::PageGrid;
using cdu::PageState;
using cdu::TheUnit;
using namespace cdu::testing;

struct ExtraNavAid {
  const char* ident;
  double lat, lon;
  uint32_t frequency, kind;
};
// Beside KCOS unless told otherwise; TFAR lies far from every airport.
constexpr ExtraNavAid kExtraNavAids[] = {
    {"TTCN", 38.90, -104.60, 11720, 6},  {"TVTC", 38.91, -104.61, 11730, 7}, {"TLDA", 38.80, -104.70, 10950, 11},
    {"TLOC", 38.81, -104.71, 10990, 10}, {"TFAR", 0.0, 0.0, 11100, 10},      {"TDME", 38.92, -104.62, 11740, 13},
};

common::NavDatabase Database() {
  common::NavDatabase db = tools::navdb::DemoDatabase();
  Add(db.Waypoints, db.WaypointCount, "COS", 38.5, -104.25);
  for (const ExtraNavAid& n : kExtraNavAids) {
    common::NavAidRecord& r = Add(db.NavAids, db.NavAidCount, n.ident, n.lat, n.lon);
    r.Frequency = n.frequency;
    r.Kind = n.kind;
  }
  return db;
}

// KPUB has no block. KCOS: twelve runways, "01" to "12", 1000 ft longer each; 01 has the ILS of TLDA, 02 one
// at exactly 100 MHz, 03 one below it. Nine communication records: kinds 1 to 7, then 0
// and 8, frequencies 118.000 up by 0.250.
std::vector<uint8_t> RunwayFile() {
  std::vector<tools::runways::AirportRunways> airports = tools::runways::DemoRunways();
  tools::runways::AirportRunways kcos{"KCOS", {}, 9};
  for (int i = 1; i <= 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", i);
    const int32_t ils = i == 1 ? 10950 : i == 2 ? 10000 : i == 3 ? 9990 : 0;
    kcos.runways.push_back({1000 * i + 500, ils, name});
  }
  std::erase_if(airports, [](const auto& a) { return a.ident == "KCOS" || a.ident == "KPUB"; });
  airports.insert(airports.begin(), kcos);
  std::vector<uint8_t> bytes = tools::runways::EncodeRunways(airports);
  const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 0, 8};
  for (size_t k = 0; k < 9; ++k) {
    const size_t at = cdu::kRunwayBlockHead + 12 * cdu::kRunwayRecordSize + k * cdu::kRunwayOtherRecordSize;
    const uint32_t values[] = {static_cast<uint32_t>(kinds[k]), static_cast<uint32_t>(11800 + 25 * k)};
    for (size_t v = 0; v < 2; ++v) {
      for (size_t b = 0; b < 4; ++b) bytes[at + 4 * v + b] = static_cast<uint8_t>(values[v] >> (8 * b));
    }
  }
  return bytes;
}

const std::vector<std::string> kToNavData = {"INIT", "R1"};

std::string Lat(double v) { return cdu::LatitudeText(v); }
std::string Lon(double v) { return cdu::LongitudeText(v); }

const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"Index",
       {{kToNavData,
         {{"P", "5"},
          {"N", "1"},
          {"T", "NAV DATA"},
          {"C", "1/1"},
          {"1L", "<WPT ID"},
          {"2L", "<NAVAID ID"},
          {"3L", "<AIRPORT ID"},
          {"6L", "<INDEX"},
          {"2R", "NAV POINT>"},
          {"3R", "FLT PLANS>"}}},
        {{"L1", "L2", "L3", "R2"}, {{"N", "1"}, {"M", ""}}},  // an empty scratchpad does nothing
        {{"L6"}, {{"P", "1"}}}}},
      {"FailedLookupsKeepTheScratchpad",
       {{kToNavData, {}},
        {{"ZZZZ", "L1"}, {{"N", "1"}, {"M", "NOT FOUND"}, {"S", "ZZZZ"}}},
        {{"L2"}, {{"N", "1"}, {"M", "NOT FOUND"}, {"S", "ZZZZ"}}},
        {{"L3"}, {{"N", "1"}, {"M", "NOT FOUND"}, {"S", "ZZZZ"}}},
        {{"R2"}, {{"N", "1"}, {"M", "NOT FOUND"}, {"S", "ZZZZ"}}},
        // Found in another table only: still not found.
        {{"COS", "L3"}, {{"N", "1"}, {"M", "NOT FOUND"}, {"S", "COS"}}}}},
      {"AirportAndItsLists",
       {{kToNavData, {}},
        {{"KCOS", "L3"},
         {{"N", "2"},
          {"S", ""},
          {"T", "AIRPORT DATA"},
          {"C", "1/1"},
          {"1l", "ICAO"},
          {"1L", "KCOS"},
          {"2l", "LAT"},
          {"2L", Lat(38.8058)},
          {"3l", "LONG"},
          {"3L", Lon(-104.7008)},
          {"4L", "<RWYS"},
          {"5L", "<COMS"},
          {"6L", "<RETURN"}}},
        {{"L4"},
         {{"N", "3"},
          {"T", "KCOS RUNWAYS"},
          {"C", "1/3"},
          {"1l", "RWY 01"},
          {"1L", "1500 FT  457 M"},
          {"1R", "ILS 109.500"},
          {"2l", "RWY 02"},
          {"2R", "ILS 100.000"},
          {"3R", ""},
          {"4R", ""},
          {"5l", "RWY 05"},
          {"5L", "5500 FT  1676 M"},
          {"6L", "<RETURN"}}},
        {{"NEXT"}, {{"C", "2/3"}, {"1l", "RWY 06"}, {"5l", "RWY 10"}}},
        {{"NEXT"},
         {{"C", "3/3"}, {"1l", "RWY 11"}, {"2l", "RWY 12"}, {"2L", "12500 FT  3810 M"}, {"3l", ""}, {"3L", ""}}},
        {{"NEXT"}, {{"C", "1/3"}, {"1l", "RWY 01"}}},
        {{"PREV"}, {{"C", "3/3"}}},
        {{"L6"}, {{"N", "2"}}},
        {{"L4"}, {{"C", "1/3"}}},  // the list opens on its first page
        {{"L6", "L5"},
         {{"N", "4"},
          {"T", "KCOS COMS"},
          {"C", "1/2"},
          {"1l", ""},
          {"1L", "ATC"},
          {"1R", "118.000"},
          {"2L", "UNICOM"},
          {"3L", "CLEARANCE"},
          {"4L", "GROUND"},
          {"5L", "TOWER"},
          {"5R", "119.000"},
          {"6L", "<RETURN"}}},
        {{"NEXT"},
         {{"C", "2/2"},
          {"1L", "APPROACH"},
          {"2L", "DEPARTURE"},
          {"3L", "UNDEF"},
          {"4L", "UNDEF"},
          {"4R", "120.000"},
          {"5L", ""}}},
        {{"NEXT"}, {{"C", "1/2"}}},
        {{"L6", "L6"}, {{"N", "1"}}}}},
      {"AirportWithoutRunwayRecord",
       {{kToNavData, {}},
        {{"KPUB", "L3", "L4"}, {{"T", "KPUB RUNWAYS"}, {"C", "1/1"}, {"1l", ""}, {"1L", ""}, {"6L", "<RETURN"}}},
        {{"NEXT"}, {{"C", "1/1"}}},
        {{"L6", "L5"}, {{"T", "KPUB COMS"}, {"C", "1/1"}, {"1L", ""}}}}},
      {"TwiceFoundIdentFromNavPoints",
       {{kToNavData, {}},
        {{"COS", "R2"},
         {{"N", "7"},
          {"S", "COS"},
          {"M", ""},
          {"T", "NAV POINTS"},
          {"C", "1/1"},
          {"1L", "COS  NAVAID"},
          {"2L", "COS  WAYPT"},
          {"3L", ""},
          {"6L", "<RETURN"}}},
        {{"L1"},
         {{"N", "5"},
          {"T", "NAVAID COS"},
          {"2L", Lat(38.9437)},
          {"2R", "VORTAC"},
          {"3R", "112.50"},
          {"6L", "<RETURN"}}},
        {{"L6"}, {{"N", "7"}, {"T", "NAV POINTS"}}},
        {{"L2"}, {{"N", "6"}, {"T", "WAYPOINT COS"}, {"2r", "LAT"}, {"2R", Lat(38.5)}, {"3R", Lon(-104.25)}}},
        {{"L6"}, {{"N", "7"}}},
        {{"L3", "L4", "L5"}, {{"N", "7"}}},  // rows without an entry
        {{"L6"}, {{"N", "1"}, {"T", "NAV DATA"}}}}},
      {"LookedUpFromTheIndexReturnsThere",
       {{kToNavData, {}},
        {{"COS", "L2"}, {{"N", "5"}, {"S", ""}, {"2R", "VORTAC"}}},
        {{"L6"}, {{"N", "1"}}},
        {{"PUB", "R2", "L1", "L6", "L6", "ALS", "L2", "L6"}, {{"N", "1"}}}}},
      {"PrivateWaypointFromNavPoints",
       {{kToNavData, {}},
        {{"MYPT", "L1"}, {{"M", "NOT FOUND"}}},  // the index looks in the database only
        {{"R2"}, {{"N", "7"}, {"1L", "MYPT  PRIVATE"}}},
        {{"L1"},
         {{"N", "6"}, {"T", "WAYPOINT MYPT"}, {"2r", "LAT"}, {"2R", Lat(39.25)}, {"3r", "LONG"}, {"3R", Lon(-105.5)}}},
        {{"L6"}, {{"N", "7"}}}}},
      {"NoPlanFiles",
       {{kToNavData, {}},
        {{"R3"}, {{"P", "8"}, {"T", "FLIGHT PLANS"}, {"C", "1/1"}, {"1L", ""}, {"6L", "<INDEX"}}},
        {{"NEXT"}, {{"C", "1/1"}}},
        {{"L1"}, {{"P", "8"}, {"S", ""}}},
        {{"L6"}, {{"P", "1"}}}}},
  };
  return scripts;
}

class NavDataPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("page_navdata_test.log");
    common::InitDB();
    cdu::RegisterCduLock();
    common::NavData = Database();
    cdu::SetRunwayData(RunwayFile());
    TheUnit() = cdu::Unit{};
    cdu::ThePlanFileList() = cdu::PlanFileList{};
    cdu::PrivateWayPoints& pw = cdu::ThePrivateWayPoints();
    pw = cdu::PrivateWayPoints{};
    pw.points[0] = {39.25, -105.5, "MYPT"};
    pw.count = 1;
    cdu::ResetFlightPlan(true);
  }

  static PageGrid Run(PageState& s, const std::vector<std::string>& keys) { return RunKeys(s, keys); }

  testkit::ScratchDir dir;
};

TEST_F(NavDataPageTest, Scripts) {
  RunScripts(Scripts(), [this] { SetUp(); });
}

// The TYPE and FREQ lines by the navaid's type code; localizers name their airport (the
// nearest one) and the runway whose ILS they are.
TEST_F(NavDataPageTest, NavAidTypes) {
  struct Case {
    const char* ident;
    const char *type, *frequency, *airport, *runway;
  };
  const Case cases[] = {
      // The demo database's stations as they are: the page and the database read one table.
      {"GLN", "NDB", "", nullptr, nullptr},
      {"COS", "VORTAC", "112.50", nullptr, nullptr},
      {"DEN", "VOR", "117.90", nullptr, nullptr},
      {"FLC", "TACAN", "109.20", nullptr, nullptr},
      {"TTCN", "TACAN", "117.20", nullptr, nullptr},
      {"TVTC", "VORTAC", "117.30", nullptr, nullptr},
      {"ICOS", "ILS", "110.70", "KCOS", ""},
      {"TLOC", "ILS", "109.90", "KCOS", ""},
      {"TLDA", "ILS", "109.50", "KCOS", "01"},
      {"IAPA", "ILS", "108.90", "KAPA", "35"},
      {"TFAR", "ILS", "111.00", "", ""},
      {"TDME", "UNDEF", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    PageState s;
    const PageGrid g = Run(s, {"INIT", "R1", c.ident, "L2"});
    const std::string d = cdu::Describe(g);
    EXPECT_EQ(g.title, std::string("NAVAID ") + c.ident) << d;
    EXPECT_EQ(g.titleX, cdu::CentredTitleX(g.title.size())) << d;
    EXPECT_EQ(g.leftLabel[1].text, "LAT") << d;
    EXPECT_EQ(g.rightLabel[1].text, "TYPE") << d;
    EXPECT_EQ(g.rightData[1].text, c.type) << d;
    EXPECT_EQ(g.rightLabel[2].text, "FREQ") << d;
    EXPECT_EQ(g.rightData[2].text, c.frequency) << d;
    EXPECT_EQ(g.rightLabel[3].text, c.airport ? "AIRPORT" : "") << d;
    EXPECT_EQ(g.rightData[3].text, c.airport ? c.airport : "") << d;
    EXPECT_EQ(g.rightLabel[4].text, c.runway ? "RUNWAY" : "") << d;
    EXPECT_EQ(g.rightData[4].text, c.runway ? c.runway : "") << d;
  }
}

// The NAV POINTS rows put the position right-aligned in columns of their own, clear of
// the ident and its kind (whether the texts meet is the overprint test's to read).
TEST_F(NavDataPageTest, NavPointsPositions) {
  PageState s;
  const PageGrid g = Run(s, {"INIT", "R1", "COS", "R2"});
  ASSERT_EQ(g.extra.size(), 4u) << cdu::Describe(g);
  const cdu::DrawCall lat{Lat(38.5), cdu::kPointLatitudeX, cdu::DataY(2), cdu::kDataHeight, false, cdu::kTextWhite};
  const cdu::DrawCall lon{Lon(-104.25), cdu::kPointLongitudeX, cdu::DataY(2), cdu::kDataHeight, false, cdu::kTextWhite};
  EXPECT_EQ(g.extra[2], lat);
  EXPECT_EQ(g.extra[3], lon);
  EXPECT_EQ(g.titleX, 0.41f);
}

// An ident is held to 9 characters, and a RUNWAYS or COMS page for an ident the database
// does not know shows only its title.
TEST_F(NavDataPageTest, LongIdentsAndUnknownAirports) {
  PageState s;
  Run(s, {"INIT", "R1", "ABCDEFGHIJKLMNOP", "L1", "L2", "L3"});
  for (const char* ident : {s.WayPointDataIdent, s.NavAidDataIdent, s.AirportDataIdent}) {
    EXPECT_STREQ(ident, "ABCDEFGHI");
  }
  for (int sub : {cdu::kNavDataRunways, cdu::kNavDataComs}) {
    s.NavDataSubPage = sub;
    const PageGrid g = Run(s, {"NEXT"});
    EXPECT_EQ(g.title, sub == cdu::kNavDataRunways ? "ABCDEFGHI RUNWAYS" : "ABCDEFGHI COMS");
    EXPECT_EQ(g.counter, "");
    EXPECT_EQ(g.leftData[5].text, "");
    EXPECT_EQ(Run(s, {"L6"}).title, "AIRPORT DATA");
  }
}

// Counters and sub-pages left outside their lists are brought back inside them: no row
// reads past a list, and an unknown sub-page or return target means the index.
TEST_F(NavDataPageTest, OutOfRangeCountersAndSubPages) {
  struct Case {
    int sub, page;
    const char* counter;
  };
  const Case cases[] = {{cdu::kNavDataRunways, 1000000, "3/3"},
                        {cdu::kNavDataRunways, -7, "1/3"},
                        {cdu::kNavDataComs, 2147483647, "2/2"},
                        {cdu::kNavDataComs, -2147483647 - 1, "1/2"}};
  for (const Case& c : cases) {
    PageState s;
    Run(s, {"INIT", "R1", "KCOS", "L3"});
    s.NavDataSubPage = c.sub;
    s.RunwayPage = s.ComsPage = c.page;
    EXPECT_EQ(Run(s, {}).counter, c.counter) << c.page;
    s.RunwayPage = s.ComsPage = c.page;
    Run(s, {"NEXT"});
  }
  PageState s;
  Run(s, {"INIT", "R1"});
  s.NavDataSubPage = 99;
  EXPECT_EQ(Run(s, {}).title, "NAV DATA");
  s.NavDataSubPage = cdu::kNavDataNavAid;
  s.NavDataReturnSubPage = 42;
  EXPECT_EQ(Run(s, {"L6"}).title, "NAV DATA");
  // A match count beyond the list: the list's page count, and a row key reads inside it.
  Run(s, {"COS", "R2"});
  TheUnit().matchCount = 1000;
  const PageGrid g = Run(s, {"L5"});
  EXPECT_EQ(g.counter, "1/4");
  EXPECT_EQ(s.NavDataSubPage, cdu::kNavDataNavPoints);
  TheUnit().matchCount = -3;
  EXPECT_EQ(Run(s, {"L1"}).counter, "1/1");
  EXPECT_EQ(TheUnit().MessageLine, "NOT FOUND");
}

class FlightPlansPageTest : public NavDataPageTest {
 protected:
  void WriteFiles(int count) {
    std::filesystem::create_directory(cdu::kPlanFolder);
    for (int i = 0; i < count; ++i) {
      std::ofstream(std::string(cdu::kPlanFolder) + "/KCOS KDEN R" + std::to_string(i) + ".fpf") << "id KCOS\n";
    }
    std::ofstream(std::string(cdu::kPlanFolder) + "/KCOS KDEN.pln") << "not listed\n";
  }
};

TEST_F(FlightPlansPageTest, ListsPagesAndDeletes) {
  WriteFiles(6);
  PageState s;
  PageGrid g = Run(s, {"INIT", "R1", "R3"});
  EXPECT_EQ(s.PageId, cdu::kPageFlightPlans);
  EXPECT_EQ(g.title, "FLIGHT PLANS");
  EXPECT_EQ(g.titleX, 0.392f);
  EXPECT_EQ(g.counter, "1/2");
  for (int row = 0; row < 5; ++row) EXPECT_EQ(g.leftData[row].text.rfind("KCOS KDEN R", 0), 0u) << row;
  g = Run(s, {"NEXT"});
  EXPECT_EQ(g.counter, "2/2");
  const std::string last = g.leftData[0].text;
  EXPECT_EQ(last.rfind("KCOS KDEN R", 0), 0u);
  EXPECT_EQ(g.leftData[1].text, "");
  EXPECT_EQ(Run(s, {"NEXT"}).counter, "1/2");
  EXPECT_EQ(Run(s, {"PREV"}).counter, "2/2");
  // A row picks its name; an empty row picks nothing.
  Run(s, {"L2"});
  EXPECT_EQ(TheUnit().Scratchpad, "");
  Run(s, {"L1"});
  EXPECT_EQ(TheUnit().Scratchpad, last);
  // Deleting the only file of the last page brings the list back to its first page.
  g = Run(s, {"DELETE", "L1"});
  EXPECT_EQ(TheUnit().Scratchpad, "");
  EXPECT_EQ(g.counter, "1/1");
  EXPECT_FALSE(std::filesystem::exists(std::string(cdu::kPlanFolder) + "/" + last + ".fpf"));
  EXPECT_EQ(cdu::ThePlanFileList().count, 5);
  EXPECT_EQ(Run(s, {"R1"}).counter, "1/1");  // keys 7 to 12 do nothing
  EXPECT_EQ(cdu::ThePlanFileList().count, 5);
  EXPECT_EQ(Run(s, {"L6"}).title, "INIT/REF INDEX");
}

TEST_F(FlightPlansPageTest, CounterBeyondTheListIsBroughtBack) {
  WriteFiles(11);
  PageState s;
  Run(s, {"INIT", "R1", "R3"});
  s.FlightPlansPage = 50;
  EXPECT_EQ(Run(s, {}).counter, "3/3");
  s.FlightPlansPage = -50;
  EXPECT_EQ(Run(s, {}).counter, "1/3");
  s.FlightPlansPage = 50;
  Run(s, {"L1"});  // the key reads the row of the page shown
  EXPECT_EQ(TheUnit().Scratchpad, Run(s, {}).leftData[0].text);
}

}  // namespace
