/*
 * Exercises the chart catalogue from both ends. AuditCharts walks a data folder's scale folders,
 * reads each package's header, and writes Catalog.txt and the binary qelmap.dat; LoadMapData reads
 * Catalog.txt back into per-set lists of MapRecord. The fixture gives each test a scratch folder,
 * a log that the Logged checks search, and a Chart helper that writes one-tile packages. Loading
 * needs a catalogue already on disk, so the first test audits before it loads, and the
 * hostile-line test writes Catalog.txt by hand instead.
 */
#include "charts/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "charts/tests/chart_files.h"
#include "common/log.h"
#include "testkit/testkit.h"

namespace charts {
namespace {

using testing::Logged;

struct CatalogTest : ::testing::Test {
  testkit::ScratchDir dir;
  // Declared after dir, so dir is built first and data can be computed from it; moving this field
  // above dir would read an unconstructed member.
  std::string data = dir / "data";
  void SetUp() override {
    // Every Logged check below searches this log, so it must be open before any audit or load
    // runs.
    ASSERT_TRUE(common::OpenLog("Charts.log"));
    testkit::MakeDirectory(data);
  }
  // The package is named after the chart with its last four characters dropped, so "01Puget.map"
  // in M01 becomes M01/01Puget.mpak, one tile by one.
  void Chart(const std::string& folder, const std::string& name, const Bounds& b) {
    testkit::MakeDirectory(data + "/" + folder);
    ASSERT_TRUE(
        testing::WriteChart(data + "/" + folder + "/" + name.substr(0, name.size() - 4) + ".mpak", name, b, 1, 1));
  }
};

TEST_F(CatalogTest, AuditListsEveryFolderAndLoadingReadsItBack) {
  Chart("M01", "01Puget.map", {48.25, 47.0, -123.5, -121.75});
  Chart("M05", "05Cascades.map", {49.0, 46.5, -124.0, -120.0});
  Chart("M10", "10Northwest.map", {50.0, 45.0, -125.0, -115.0});
  Chart("M00", "00Field.map", {47.5, 47.375, -122.375, -122.25});
  Chart("M00", "00Harbor.map", {47.75, 47.5, -122.5, -122.25});
  Chart("M00", "02Odd.map", {47.75, 47.5, -122.5, -122.25});  // a code without a scale set
  // The explicit length of 13 keeps the embedded NULs, which the const char* constructor alone
  // would stop at. There are too few bytes for a header, so this package is logged as a short
  // header, not as a wrong version.
  testkit::WriteFile(data + "/M00/00Broken.mpak", std::string("\x01\0\0\0cut short", 13));
  // Packages whose first word is not 1, as met in the field: zeros, a web server's error
  // page saved under the name, noise, and a later format. Each is left out by name.
  testkit::WriteFile(data + "/M00/00Zeros.mpak", std::string(4096, '\0'));
  // Padded with blanks; the test expects this page to be refused for its version, not as a short
  // header.
  testkit::WriteFile(data + "/M00/00Page.mpak",
                     "<!DOCTYPE html><html><head><title>404 Not Found</title></head><body>Not Found</body></html>\n" +
                         std::string(200, ' '));
  std::string noise(3000, '\0');
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same bytes on every
  // run; each byte is the state's top eight bits.
  uint32_t seed = 12345;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  testkit::WriteFile(data + "/M00/00Noise.mpak", noise);
  // A well-formed package whose first byte is then set to 2, so only the version tells it from a
  // good one.
  Chart("M00", "00Later.map", {47.5, 47.375, -122.375, -122.25});
  std::string later = testkit::ReadFile(data + "/M00/00Later.mpak");
  later[0] = 2;
  testkit::WriteFile(data + "/M00/00Later.mpak", later);
  // Only packages are audited; folders named like one are not.
  testkit::MakeDirectory(data + "/M00/00Folder.mpak");
  testkit::WriteFile(data + "/M00/readme.txt", "x");

  ASSERT_EQ(AuditCharts(data), 0) << testing::LogText();
  // Lines follow the folder order M01, M05, M10, M00, not name order, and within M00 the packages
  // go by name. Each line gives the scale code, then North, South, West and East to six places,
  // then the name without its extension.
  EXPECT_EQ(testkit::ReadFile(data + "/Catalog.txt"),
            "1 48.250000 47.000000 -123.500000 -121.750000 01Puget\n"
            "5 49.000000 46.500000 -124.000000 -120.000000 05Cascades\n"
            "10 50.000000 45.000000 -125.000000 -115.000000 10Northwest\n"
            "0 47.500000 47.375000 -122.375000 -122.250000 00Field\n"
            "0 47.750000 47.500000 -122.500000 -122.250000 00Harbor\n");
  EXPECT_TRUE(Logged("AuditCharts() - No scale set for code 2, skipped: " + data + "/M00/02Odd.mpak\n"));
  EXPECT_TRUE(Logged("ReadPackage() - Refused " + data + "/M00/00Broken.mpak: short header\n"));
  for (const char* junk : {"00Zeros", "00Page", "00Noise", "00Later"})
    EXPECT_TRUE(Logged("ReadPackage() - Refused " + data + "/M00/" + junk + ".mpak: version not 1\n")) << junk;

  // Scale codes 0, 1, 5 and 10 fill sets 0 to 3: Field and Harbor in set 0, Puget in 1, Cascades
  // in 2, Northwest in 3.
  Catalog catalog;
  const LoadResult r = LoadMapData(data, catalog);
  EXPECT_EQ(r.ExitCode, 0);
  ASSERT_EQ(r.Maps, 5);
  ASSERT_EQ(catalog.Sets[0].size(), 2u);
  ASSERT_EQ(catalog.Sets[1].size(), 1u);
  ASSERT_EQ(catalog.Sets[2].size(), 1u);
  ASSERT_EQ(catalog.Sets[3].size(), 1u);
  const MapRecord& harbor = catalog.Sets[0][1];
  EXPECT_EQ(harbor.Chart.North, 47.75);
  EXPECT_EQ(harbor.Chart.West, -122.5);
  EXPECT_EQ(harbor.Set, 0);
  // Index is the record's line in the catalogue counted from 0: Puget 0, Cascades 1, Northwest 2,
  // Field 3, Harbor 4.
  EXPECT_EQ(harbor.Index, 4);
  EXPECT_EQ(harbor.Directory, "M00");
  EXPECT_EQ(harbor.FileName, "00Harbor.mpak");
  EXPECT_TRUE(harbor.Available);
  EXPECT_FALSE(harbor.Loaded);
  // Width stays -1 while the package is not loaded.
  EXPECT_EQ(harbor.Width, -1);
  EXPECT_EQ(PackagePath(catalog, harbor), data + "/M00/00Harbor.mpak");
  EXPECT_EQ(catalog.Sets[2][0].FileName, "05Cascades.mpak");

  // qelmap.dat: the count, then set by set a 200-byte name and South, North, West, East.
  const std::string dat = testkit::ReadFile(data + "/qelmap.dat");
  // A 4-byte count, then five records of a 200-byte name and four 8-byte doubles, 232 bytes each:
  // 4 + 5 × 232 = 1164.
  ASSERT_EQ(dat.size(), 4u + 5u * (200u + 32u));
  int32_t count = 0;
  std::memcpy(&count, dat.data(), 4);
  EXPECT_EQ(count, 5);
  const char* second = dat.data() + 4 + 232;
  EXPECT_STREQ(second, "00Harbor.mpak");
  double bounds[4];
  std::memcpy(bounds, second + 200, sizeof bounds);
  // Here South comes before North, the reverse of Catalog.txt's order.
  EXPECT_EQ(bounds[0], 47.5);
  EXPECT_EQ(bounds[1], 47.75);
  EXPECT_EQ(bounds[2], -122.5);
  EXPECT_EQ(bounds[3], -122.25);
  // Records go in set order, not catalogue order: Harbor comes second, after Field, and Northwest,
  // in set 3, comes fifth.
  EXPECT_STREQ(dat.data() + 4 + 4 * 232, "10Northwest.mpak");
}

TEST_F(CatalogTest, MissingFoldersAreLoggedAndTheAuditGoesOn) {
  Chart("M05", "05Cascades.map", {49.0, 46.5, -124.0, -120.0});
  // Only M05 exists; each missing folder is logged, and the audit still succeeds with one
  // catalogue line.
  ASSERT_EQ(AuditCharts(data), 0);
  for (const char* folder : {"M01", "M10", "M00"}) {
    EXPECT_TRUE(Logged(std::string("AuditCharts() - No ") + folder + " directory found\n")) << folder;
  }
  EXPECT_EQ(testkit::ReadLines(data + "/Catalog.txt").size(), 1u);
}

TEST_F(CatalogTest, CatalogueFailuresGiveTheProgramsExitCodes) {
  // A catalogue that cannot be written says where and why.
  EXPECT_EQ(AuditCharts(dir / "nowhere"), ExitCatalogCreate);
  EXPECT_TRUE(Logged("AuditCharts() - Unable to create catalog " + (dir / "nowhere") +
                     "/Catalog.txt: No such file or directory\n"))
      << testing::LogText();

  Catalog catalog;
  EXPECT_EQ(LoadMapData(dir / "nowhere", catalog).ExitCode, ExitCatalogOpen);
  EXPECT_TRUE(Logged("Can't open ASCII Catalog: " + (dir / "nowhere") + "/Catalog.txt"));
}

TEST_F(CatalogTest, HostileCatalogueLinesAreSkippedWithALogLine) {
  Chart("M00", "00Good.map", {47.75, 47.5, -122.5, -122.25});
  testkit::WriteFile(data + "/Catalog.txt",
                     "0 47.75 47.5 -122.5 -122.25 00Good\n"
                     "garbage\n"
                     "0 47.75 47.5 -122.5\n"
                     "2 47.75 47.5 -122.5 -122.25 02Odd\n"
                     "0 nan 47.5 -122.5 -122.25 00Nan\n"
                     "0 47.0 47.5 -122.5 -122.25 00Upside\n"
                     "0 47.75 47.5 -122.5 -122.25 00\n"
                     "0 47.75 47.5 -122.5 -122.25 00Two words\n"
                     "0 47.75 47.5 -122.5 -122.25 00../../etc\n"
                     "1 47.75 47.5 -122.5 -122.25 00Mismatch\n"
                     "0 47.75 47.5 -122.5 -122.25 " +
                         std::string(120, '0') +
                         "\n"
                         "0 47.75 47.5 -122.5 -122.25 00Absent\r\n");
  Catalog catalog;
  const LoadResult r = LoadMapData(data, catalog);
  EXPECT_EQ(r.ExitCode, 0);
  ASSERT_EQ(r.Maps, 2);
  ASSERT_EQ(catalog.Sets[0].size(), 2u);
  EXPECT_TRUE(catalog.Sets[0][0].Available);
  EXPECT_EQ(catalog.Sets[0][1].FileName, "00Absent.mpak");
  EXPECT_EQ(catalog.Sets[0][1].Index, 11);
  // The record is kept though its package is absent; it is marked unavailable and logged.
  EXPECT_FALSE(catalog.Sets[0][1].Available);
  EXPECT_TRUE(Logged("LoadMapData() - Map file unavailable: " + data + "/M00/00Absent.mpak\n"));
  const std::pair<int, const char*> skipped[] = {
      {2, "unreadable"},
      {3, "unreadable"},
      {4, "no scale set for the code"},
      {5, "bad bounds"},
      {6, "bad bounds"},
      {7, "name too short"},
      {8, "name with blanks or control characters"},
      {9, "name with a path separator"},
      {10, "scale code differs from the name's"},
      {11, "name too long"},
  };
  for (const auto& [line, why] : skipped) {
    const std::string text = "LoadMapData() - Line " + std::to_string(line) + " skipped: " + why + "\n";
    EXPECT_TRUE(Logged(text)) << text;
  }
  for (const auto& set : catalog.Sets) {
    // Skipped lines never leave behind a record whose set lies outside 0 to MaxSets - 1.
    for (const auto& record : set) EXPECT_TRUE(record.Set >= 0 && record.Set < MaxSets);
  }
}

}  // namespace
}  // namespace charts
