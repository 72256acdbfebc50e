/*
 * Tests loading the binary navigation database. A demo database is written by the generator tool
 * and loaded through LoadNavData into the global NavData. Hand-built byte images are read through
 * ReadNavData from an in-memory FILE. The file holds three sections, navaids, waypoints and
 * airports, each an int32 count followed by fixed-size records. Counts out of range fail with an
 * exit code per section, while a file that ends early loads its whole records and logs what was
 * missing. Each loaded array keeps one spare element beyond its count, and LoadNavData ends the
 * program when loading fails.
 */
#include "common/navdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/log.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

using namespace common;

namespace {

class NavDataTest : public ::testing::Test {
 protected:
  // Each test logs into its own fresh scratch directory, so Log() reads only this test's lines.
  void SetUp() override { ASSERT_TRUE(OpenLog("Nav.log")); }
  std::string Log() const { return testkit::ReadFile(dir / "Nav.log"); }
  testkit::ScratchDir dir;
};

// Raw file bytes: little-endian counts and record bodies.
struct Bytes {
  std::string data;
  // Appends n's four bytes in memory order, which builds the little-endian counts the loader
  // reads.
  Bytes& Count(int32_t n) {
    data.append(reinterpret_cast<const char*>(&n), 4);
    return *this;
  }
  // Appends n records of `size` bytes, all one fill byte. A size smaller than a record models a
  // file cut mid-record.
  Bytes& Records(size_t n, size_t size, char fill = 'A') {
    data.append(n * size, fill);
    return *this;
  }
};

NavLoadResult ReadBytes(const std::string& data, NavDatabase& db) {
  // fmemopen serves the string's bytes as a read-only FILE, and the unique_ptr closes it when
  // ReadBytes returns.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(fmemopen(const_cast<char*>(data.data()), data.size(), "rb"),
                                                    std::fclose);
  return ReadNavData(f.get(), db);
}

TEST_F(NavDataTest, LoadsTheDemoDatabase) {
  NavDatabase demo = tools::navdb::DemoDatabase();
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "QelData.dat", demo));
  ASSERT_TRUE(LoadNavData());
  EXPECT_EQ(NavData.NavAidCount, demo.NavAidCount);
  EXPECT_EQ(NavData.WaypointCount, demo.WaypointCount);
  EXPECT_EQ(NavData.AirportCount, demo.AirportCount);
  // The loader allocates one element more than the count.
  EXPECT_EQ(NavData.NavAids.size(), static_cast<size_t>(demo.NavAidCount) + 1);  // one spare
  EXPECT_STREQ(NavData.NavAids[0].Head.Ident, "COS");
  EXPECT_EQ(NavData.NavAids[0].Frequency, 11250u);
  EXPECT_STREQ(NavData.Airports[0].Head.Ident, "KCOS");
  EXPECT_EQ(NavData.Airports[0].RunwayCount, 3);
  EXPECT_DOUBLE_EQ(NavData.Airports[0].Head.Latitude, 38.8058);
  const std::string log = Log();
  EXPECT_NE(log.find(std::to_string(demo.NavAidCount) + " NavAids loaded (b).\n"), std::string::npos);
  EXPECT_NE(log.find(std::to_string(demo.WaypointCount) + " Waypoints loaded\n"), std::string::npos);
  EXPECT_NE(log.find(std::to_string(demo.AirportCount) + " Airports loaded\n"), std::string::npos);
}

TEST_F(NavDataTest, LoaderClearsMarksAndBoundsIdentifiers) {
  // Every byte set: in-list marks and identifiers without a terminator.
  const std::string file = Bytes{}
                               .Count(2)
                               .Records(2, sizeof(NavAidRecord), '\xff')
                               .Count(1)
                               .Records(1, sizeof(WaypointRecord), 'W')
                               .Count(1)
                               .Records(1, sizeof(AirportRecord), 'P')
                               .data;
  NavDatabase db;
  // Every navaid byte is 0xff, so InList starts set and no identifier has a terminator. The loader
  // must clear InList and end each Ident after 12 characters.
  ASSERT_EQ(ReadBytes(file, db).exitCode, 0);
  for (int i = 0; i < db.NavAidCount; ++i) {
    EXPECT_EQ(db.NavAids[i].Head.InList, 0);
    EXPECT_EQ(std::strlen(db.NavAids[i].Head.Ident), 12u);
  }
  EXPECT_EQ(std::string(db.Waypoints[0].Head.Ident), std::string(12, 'W'));
  EXPECT_EQ(std::string(db.Airports[0].Head.Ident), std::string(12, 'P'));
}

TEST_F(NavDataTest, DamagedFilesAreClearErrors) {
  struct Case {
    const char* what;
    std::string file;
    int exitCode;
    const char* message;
  };
  // Each section fails with its own exit code: 3456 for navaids, 8586 for waypoints, 9699 for
  // airports. An empty file fails as a missing navaid count.
  const Case cases[] = {
      {"empty file", "", 3456, "NavAidCount missing"},
      {"too many navaids", Bytes{}.Count(MAX_NAVAIDS + 1).data, 3456, "NavAidCount > MAX_NAVAIDS\n"},
      {"negative navaids", Bytes{}.Count(-5).data, 3456, "NavAidCount < 0"},
      {"too many waypoints", Bytes{}.Count(0).Count(MAX_WAYPOINTS + 1).data, 8586, "Waypoint count > MAX_WAYPOINTS\n"},
      {"negative waypoints", Bytes{}.Count(0).Count(INT32_MIN).data, 8586, "Waypoint count < 0"},
      {"too many airports", Bytes{}.Count(0).Count(0).Count(MAX_AIRPORTS + 1).data, 9699,
       "Airport count > MAX_AIRPORTS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavDatabase db;
    NavLoadResult r = ReadBytes(c.file, db);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  }
}

// Fewer records than a count says is no error: the whole records there are loaded, the
// sections after the end of the file are empty, and the log tells what was missing.
TEST_F(NavDataTest, ShortFilesLoadWhatTheyHold) {
  struct Case {
    const char* what;
    std::string file;
    int navaids, waypoints, airports;
    const char* logLine;
  };
  const Case cases[] = {
      {"navaids cut short", Bytes{}.Count(3).Records(2, sizeof(NavAidRecord)).data, 2, 0, 0,
       "NavAidCount 3 but only 2 records in the file\n"},
      {"half a record", Bytes{}.Count(1).Records(1, 50).data, 0, 0, 0,
       "NavAidCount 1 but only 0 records in the file\n"},
      {"no waypoint count", Bytes{}.Count(1).Records(1, sizeof(NavAidRecord)).data, 1, 0, 0,
       "Waypoint count missing: file ends early\n"},
      {"waypoints cut short", Bytes{}.Count(0).Count(10).Records(9, sizeof(WaypointRecord)).data, 0, 9, 0,
       "Waypoint count 10 but only 9 records in the file\n"},
      {"no airport count", Bytes{}.Count(0).Count(1).Records(1, sizeof(WaypointRecord)).data, 0, 1, 0,
       "Airport count missing: file ends early\n"},
      {"airports cut short", Bytes{}.Count(0).Count(0).Count(2).Records(1, sizeof(AirportRecord), 'P').data, 0, 0, 1,
       "Airport count 2 but only 1 records in the file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log grows across cases, so only the part this case adds is searched.
    const size_t logStart = Log().size();
    NavDatabase db;
    NavLoadResult r = ReadBytes(c.file, db);
    EXPECT_EQ(r.exitCode, 0) << r.message;
    EXPECT_EQ(db.NavAidCount, c.navaids);
    EXPECT_EQ(db.WaypointCount, c.waypoints);
    EXPECT_EQ(db.AirportCount, c.airports);
    // The spare element is there even for a section cut short or never reached.
    EXPECT_EQ(db.NavAids.size(), static_cast<size_t>(c.navaids) + 1);  // one spare, as always
    EXPECT_EQ(db.Waypoints.size(), static_cast<size_t>(c.waypoints) + 1);
    EXPECT_EQ(db.Airports.size(), static_cast<size_t>(c.airports) + 1);
    const std::string log = Log().substr(logStart);
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(c.navaids) + " NavAids loaded (b).\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(c.waypoints) + " Waypoints loaded\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(c.airports) + " Airports loaded\n"), std::string::npos) << log;
  }

  // Through the loader the program goes on with what the file holds.
  testkit::WriteFile(dir / "QelData.dat", Bytes{}.Count(3).Records(2, sizeof(NavAidRecord), 'N').data);
  ASSERT_TRUE(LoadNavData());
  EXPECT_EQ(NavData.NavAidCount, 2);
  EXPECT_EQ(std::string(NavData.NavAids[1].Head.Ident), std::string(12, 'N'));
  EXPECT_EQ(NavData.WaypointCount, 0);
  EXPECT_EQ(NavData.AirportCount, 0);
}

TEST_F(NavDataTest, EmptySectionsAndMaximumCountsLoad) {
  NavDatabase db;
  // All three counts zero: each section is empty, but the navaid array still holds its one spare.
  EXPECT_EQ(ReadBytes(Bytes{}.Count(0).Count(0).Count(0).data, db).exitCode, 0);
  EXPECT_EQ(db.NavAids.size(), 1u);

  // MAX_NAVAIDS itself is accepted. The last synthetic identifier is checked to show every record
  // was read.
  ASSERT_TRUE(tools::navdb::WriteNavDatabase(dir / "QelData.dat", tools::navdb::SyntheticDatabase(MAX_NAVAIDS, 0, 0)));
  ASSERT_TRUE(LoadNavData());
  EXPECT_EQ(NavData.NavAidCount, MAX_NAVAIDS);
  EXPECT_STREQ(NavData.NavAids[MAX_NAVAIDS - 1].Head.Ident, "N20198");
}

TEST_F(NavDataTest, LoadNavDataEndsTheProgramOnFailure) {
  SetOwnNodeId(NodeNavLeft);
  // No QelData.dat exists in the scratch directory. LoadNavData logs ExitCode 123 and exits with
  // that code, showing the message on stderr.
  EXPECT_EXIT(LoadNavData(), ::testing::ExitedWithCode(123), "Unable to open QelData.dat file.");
  EXPECT_NE(Log().find("ExitCode: 123\n"), std::string::npos);

  testkit::WriteFile(dir / "QelData.dat", Bytes{}.Count(MAX_NAVAIDS + 1).data);
  // The status keeps only the low byte of 3456, while the log line below keeps the full code.
  EXPECT_EXIT(LoadNavData(), ::testing::ExitedWithCode(3456 & 0xff), "NavAidCount > MAX_NAVAIDS");
  const std::string log = Log();
  EXPECT_NE(log.find("  NavAidCount > MAX_NAVAIDS\n"), std::string::npos);
  EXPECT_NE(log.find("ExitCode: 3456\n"), std::string::npos);
}

}  // namespace
