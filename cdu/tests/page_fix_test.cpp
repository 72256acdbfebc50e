// The FIX page driven by its keys: positions typed in both notations, the waypoint table
// it edits, and the file it rewrites.
#include "cdu/page_fix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cdu/pages.h"
#include "cdu/plan.h"
#include "cdu/private_waypoints.h"
#include "common/log.h"
#include "testkit/logtail.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using cdu::PageState;
using cdu::TheUnit;

constexpr int kIdentKey = 1, kLatitudeKey = 2, kLongitudeKey = 3, kSaveKey = 5;
constexpr double kRefused = cdu::kFixNothing;

class FixPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("fix_test.log"));
    TheUnit() = cdu::Unit{};
    cdu::ThePrivateWayPoints() = cdu::PrivateWayPoints{};
    s.PageId = cdu::kPageFix;
  }

  // Types `text` into the Scratchpad (unless empty) and presses line key `key`.
  void Key(const std::string& text, int key) {
    if (!text.empty()) TheUnit().Scratchpad = text;
    cdu::PageKey(s, key);
  }

  // Names a waypoint, gives its position and saves it.
  void Save(const std::string& ident, const std::string& latitude, const std::string& longitude) {
    Key(ident, kIdentKey);
    Key(latitude, kLatitudeKey);
    Key(longitude, kLongitudeKey);
    Key("", kSaveKey);
  }

  static std::vector<std::string> Idents() {
    std::vector<std::string> out;
    const cdu::PrivateWayPoints& t = cdu::ThePrivateWayPoints();
    for (int i = 0; i < t.count; ++i) out.emplace_back(t.points[static_cast<std::size_t>(i)].Ident);
    return out;
  }

  testkit::ScratchDir dir;
  PageState s;
};

struct EntryCase {
  const char* text;
  int key;
  double value;  // kRefused: the entry is refused
  const char* message;
};

TEST_F(FixPageTest, PositionEntries) {
  const EntryCase cases[] = {
      // degrees, minutes and seconds
      {"N47 30 15", kLatitudeKey, 47 + 30 / 60.0 + 15 / 3600.0, ""},
      {"N047 30 15.5", kLatitudeKey, 47 + 30 / 60.0 + 15.5 / 3600.0, ""},
      {"N 47 30 15", kLatitudeKey, 47 + 30 / 60.0 + 15 / 3600.0, ""},
      {"S0 30 00", kLatitudeKey, -0.5, ""},
      {"N9 5 ", kLatitudeKey, 9 + 5 / 60.0, ""},
      {"N90 00 00", kLatitudeKey, 90, ""},
      {"W122 15 30", kLongitudeKey, -(122 + 15 / 60.0 + 30 / 3600.0), ""},
      {"E180 00 00", kLongitudeKey, 180, ""},
      {"N47 30 59.999", kLatitudeKey, 47 + 30 / 60.0 + 59.999 / 3600.0, ""},
      // decimal degrees
      {"N47.5", kLatitudeKey, 47.5, ""},
      {"S 1.25", kLatitudeKey, -1.25, ""},
      {"E179.75", kLongitudeKey, 179.75, ""},
      // out of range
      {"N47 60 00", kLatitudeKey, kRefused, "INVALID MINUTES"},
      {"N47 30 60", kLatitudeKey, kRefused, "INVALID SECONDS"},
      {"N47 30 59.9995", kLatitudeKey, kRefused, "INVALID SECONDS"},
      {"N190 00 00", kLatitudeKey, kRefused, "INVALID DEGS"},
      {"E190 00 00", kLongitudeKey, kRefused, "INVALID DEGS"},
      {"N91", kLatitudeKey, kRefused, "INVALID DEGS"},
      {"N91 00 00", kLatitudeKey, kRefused, "INVALID DEGS"},
      {"N90 00 01", kLatitudeKey, kRefused, "INVALID DEGS"},
      {"N90.5", kLatitudeKey, kRefused, "INVALID DEGS"},
      {"E180 00 01", kLongitudeKey, kRefused, "INVALID DEGS"},
      {"W180.5", kLongitudeKey, kRefused, "INVALID DEGS"},
      // malformed
      {"X47", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"E47 30 15", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 30 15", kLongitudeKey, kRefused, "INVALID ENTRY"},
      {"N", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 ", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 30", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N4730 15", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 3X 15", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 300 15", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 30 1X", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47 30 -1", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N47.5.1", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N4.7E", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N..", kLatitudeKey, kRefused, "INVALID ENTRY"},
      {"N  47 30 15", kLatitudeKey, kRefused, "INVALID ENTRY"},
  };
  for (const EntryCase& c : cases) {
    SetUp();
    s = PageState{};
    s.PageId = cdu::kPageFix;
    Key(c.text, c.key);
    const double got = c.key == kLatitudeKey ? s.FixLatitude : s.FixLongitude;
    const double other = c.key == kLatitudeKey ? s.FixLongitude : s.FixLatitude;
    EXPECT_NEAR(got, c.value, 1e-9) << c.text;
    EXPECT_EQ(other, cdu::kFixNothing) << c.text;
    EXPECT_EQ(TheUnit().MessageLine, c.message) << c.text;
    // A refused entry stays in the Scratchpad to be corrected.
    EXPECT_EQ(TheUnit().Scratchpad, c.value == kRefused ? c.text : "") << c.text;
  }
}

TEST_F(FixPageTest, ParserOnItsOwn) {
  double value = -1;
  EXPECT_TRUE(cdu::ParseLatLongEntry("91 00 00", value));  // a longitude's range by default
  EXPECT_DOUBLE_EQ(value, 91);
  EXPECT_FALSE(cdu::ParseLatLongEntry("", value));
  EXPECT_EQ(TheUnit().MessageLine, "INVALID ENTRY");
  const struct {
    const char* text;
    bool ok;
    double value;
  } fields[] = {{"15", true, 15}, {"15.5", true, 15.5}, {".5", true, 0.5}, {"5.", true, 5},  {"", false, 0},
                {".", false, 0},  {"1.2.3", false, 0},  {"1e3", false, 0}, {"-1", false, 0}, {" 1", false, 0}};
  for (const auto& f : fields) {
    double v = -1;
    EXPECT_EQ(cdu::ParseDecimalField(f.text, v), f.ok) << f.text;
    if (f.ok) {
      EXPECT_DOUBLE_EQ(v, f.value) << f.text;
    }
  }
}

TEST_F(FixPageTest, PageShowsWhatWasEntered) {
  cdu::PageGrid g = cdu::DrawPage(s);
  EXPECT_EQ(cdu::Describe(g),
            "FIX|\n1L WAYPOINT ID|eeeee\n1R |\n2L LATITUDE|eeeeeee\n2R |\n3L LONGITUDE|eeeeeee\n3R |\n"
            "4L |\n4R |\n5L |<SAVE\n5R |\n6L |\n6R |\n");
  EXPECT_FLOAT_EQ(g.titleX, 0.473f);
  Key("MYFIX", kIdentKey);
  Key("N47 30 15", kLatitudeKey);
  Key("W0 30 00", kLongitudeKey);
  g = cdu::DrawPage(s);
  EXPECT_EQ(g.leftData[0].text, "MYFIX");
  EXPECT_EQ(g.leftData[1].text, "N47f30.25");
  EXPECT_EQ(g.leftData[2].text, "W0f30.00");
  // Keys 1 to 3 with nothing typed, and the keys without a use, change nothing.
  for (int key : {1, 2, 3, 4, 6, 7, 12}) cdu::PageKey(s, key);
  EXPECT_EQ(cdu::Describe(cdu::DrawPage(s)), cdu::Describe(g));
  EXPECT_EQ(TheUnit().MessageLine, "");
}

TEST_F(FixPageTest, Identifiers) {
  Save("KEPT", "N10.5", "E20.25");
  const struct {
    const char* text;
    const char* shown;  // what the page shows after the key
    double latitude;
    const char* message;
  } cases[] = {
      {"KEPT", "KEPT", 10.5, ""},          // a stored waypoint shows its position
      {"NEWONE", "NEWONE", kRefused, ""},  // six characters, none stored
      {"SEVENCH", "eeeee", kRefused, "INVALID ENTRY"},
      {"AB CD", "eeeee", kRefused, "INVALID ENTRY"},
      {"KEP", "KEP", kRefused, ""},  // not a prefix match
  };
  for (const auto& c : cases) {
    s = PageState{};
    s.PageId = cdu::kPageFix;
    TheUnit().MessageLine.clear();
    Key(c.text, kIdentKey);
    EXPECT_EQ(cdu::DrawPage(s).leftData[0].text, c.shown) << c.text;
    EXPECT_EQ(s.FixLatitude, c.latitude) << c.text;
    EXPECT_EQ(TheUnit().MessageLine, c.message) << c.text;
    EXPECT_EQ(TheUnit().Scratchpad, *c.message ? c.text : "") << c.text;
  }
}

TEST_F(FixPageTest, SaveAsksForWhatIsMissing) {
  Key("NEWFIX", kIdentKey);
  Key("", kSaveKey);
  EXPECT_EQ(TheUnit().MessageLine, "MISSING LAT");
  Key("N47.5", kLatitudeKey);
  Key("", kSaveKey);
  EXPECT_EQ(TheUnit().MessageLine, "MISSING LONG");
  EXPECT_EQ(cdu::ThePrivateWayPoints().count, 0);
  EXPECT_FALSE(fs::exists(cdu::kPrivateWayPointsFile));

  // A position with no identifier would write a line the reader cannot take.
  s = PageState{};
  s.PageId = cdu::kPageFix;
  Key("N47.5", kLatitudeKey);
  Key("E8.5", kLongitudeKey);
  Key("", kSaveKey);
  EXPECT_EQ(TheUnit().MessageLine, "WPT NOT SAVED");
  EXPECT_EQ(cdu::ThePrivateWayPoints().count, 0);
  EXPECT_FALSE(fs::exists(cdu::kPrivateWayPointsFile));
}

TEST_F(FixPageTest, SavedWaypointsAreWrittenAndReadBack) {
  Save("ALPHA", "N47 30 15", "W122 15 30");
  EXPECT_EQ(TheUnit().MessageLine, "WPT SAVED");
  EXPECT_EQ(cdu::DrawPage(s).leftData[0].text, "ALPHA");  // the page keeps its values
  Save("BRAVO", "S1.25", "E2.5");
  EXPECT_EQ(TheUnit().MessageLine, "WPT SAVED");
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile), "ALPHA 47.504167 -122.258333\nBRAVO -1.250000 2.500000\n");
  // The file as the second save found it is kept as the backup.
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsBackup), "ALPHA 47.504167 -122.258333\n");
  // Only the table's file, its backup, the log and the scratch folder's own: no temporary
  // left beside them.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"PrivateWayPoints-backup.txt", "PrivateWayPoints.txt", "fix_test.log", "root"}));

  cdu::ThePrivateWayPoints() = cdu::PrivateWayPoints{};
  ASSERT_TRUE(cdu::LoadPrivateWayPoints());
  EXPECT_EQ(Idents(), (std::vector<std::string>{"ALPHA", "BRAVO"}));
  s = PageState{};
  s.PageId = cdu::kPageFix;
  Key("BRAVO", kIdentKey);
  EXPECT_DOUBLE_EQ(s.FixLatitude, -1.25);
  EXPECT_DOUBLE_EQ(s.FixLongitude, 2.5);
}

TEST_F(FixPageTest, RepeatedIdentifierTakesTheNewPosition) {
  Save("ALPHA", "N10.0", "E10.0");
  Save("BRAVO", "N20.0", "E20.0");
  Save("ALPHA", "N30.0", "W30.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT SAVED");
  EXPECT_EQ(Idents(), (std::vector<std::string>{"ALPHA", "BRAVO"}));
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile), "ALPHA 30.000000 -30.000000\nBRAVO 20.000000 20.000000\n");
  const auto point = cdu::FindPrivateWayPoint("ALPHA");
  ASSERT_TRUE(point);
  EXPECT_EQ(point->longitude, -30.0);
}

TEST_F(FixPageTest, FullTableRefusesNewIdentifiersOnly) {
  for (int i = 0; i < cdu::kMaxPrivateWayPoints; ++i) {
    ASSERT_TRUE(cdu::AddPrivateWayPoint("W" + std::to_string(i), i * 0.5, -i * 0.5));
  }
  Save("EXTRA", "N1.0", "E1.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT NOT SAVED");
  EXPECT_EQ(cdu::ThePrivateWayPoints().count, cdu::kMaxPrivateWayPoints);
  EXPECT_EQ(cdu::FindPrivateWayPointIndex("EXTRA"), -1);
  EXPECT_FALSE(fs::exists(cdu::kPrivateWayPointsFile));

  Save("W99", "N1.0", "E1.0");  // already held: a new position, no new entry
  EXPECT_EQ(TheUnit().MessageLine, "WPT SAVED");
  EXPECT_EQ(cdu::ThePrivateWayPoints().count, cdu::kMaxPrivateWayPoints);
  EXPECT_EQ(cdu::FindPrivateWayPoint("W99")->latitude, 1.0);
}

TEST_F(FixPageTest, DeleteRemovesExactlyTheNamedEntry) {
  for (const char* ident : {"ALPHA", "BRAVO", "CHARLI", "DELTA"}) Save(ident, "N1.0", "E2.0");
  Key("BRAVO", kIdentKey);
  Key("DELETE", kIdentKey);
  EXPECT_EQ(TheUnit().MessageLine, "WPT DELETED");
  EXPECT_EQ(TheUnit().Scratchpad, "");
  EXPECT_EQ(Idents(), (std::vector<std::string>{"ALPHA", "CHARLI", "DELTA"}));
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile),
            "ALPHA 1.000000 2.000000\nCHARLI 1.000000 2.000000\nDELTA 1.000000 2.000000\n");

  // The same name again: nothing left to remove, and the page says so.
  Key("DELETE", kIdentKey);
  EXPECT_EQ(TheUnit().MessageLine, "NOT FOUND");
  EXPECT_EQ(TheUnit().Scratchpad, "DELETE");
  EXPECT_EQ(Idents().size(), 3u);

  // No name on the page: nothing at all.
  s = PageState{};
  s.PageId = cdu::kPageFix;
  TheUnit().MessageLine.clear();
  Key("DELETE", kIdentKey);
  EXPECT_EQ(TheUnit().MessageLine, "");
  EXPECT_EQ(Idents().size(), 3u);

  // The last entry, then the first.
  for (const char* ident : {"DELTA", "ALPHA"}) {
    Key(ident, kIdentKey);
    Key("DELETE", kIdentKey);
  }
  EXPECT_EQ(Idents(), (std::vector<std::string>{"CHARLI"}));
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile), "CHARLI 1.000000 2.000000\n");
}

TEST_F(FixPageTest, UnwritableFileLeavesTheTableAsItWas) {
  Save("ALPHA", "N1.0", "E2.0");
  Save("BRAVO", "N3.0", "E4.0");
  // A folder in the file's place: the rename onto it fails.
  fs::remove(cdu::kPrivateWayPointsFile);
  fs::create_directory(cdu::kPrivateWayPointsFile);
  testkit::WriteFile(std::string(cdu::kPrivateWayPointsFile) + "/keep", "x");

  Save("CHARLI", "N5.0", "E6.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT NOT SAVED");
  Save("ALPHA", "N7.0", "E8.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT NOT SAVED");
  Key("BRAVO", kIdentKey);
  Key("DELETE", kIdentKey);
  EXPECT_EQ(TheUnit().MessageLine, "UNABLE TO DELETE");
  EXPECT_EQ(TheUnit().Scratchpad, "DELETE");

  EXPECT_EQ(Idents(), (std::vector<std::string>{"ALPHA", "BRAVO"}));
  EXPECT_EQ(cdu::FindPrivateWayPoint("ALPHA")->latitude, 1.0);
}

// A damaged line in the file costs that line only: every good one is loaded, and after a
// FIX SAVE the file still holds them; the file as it was is the backup.
TEST_F(FixPageTest, DamagedFileKeepsEveryGoodLineThroughASave) {
  const struct {
    const char* name;
    std::string bad;
  } cases[] = {
      {"not a number", "BRAVO x 3"},
      {"latitude 95", "BRAVO 95 3"},
      {"latitude -90.5", "BRAVO -90.5 3"},
      {"longitude 181", "BRAVO 1 181"},
      {"nan", "BRAVO nan 3"},
      {"inf", "BRAVO 1 -inf"},
      {"number and junk", "BRAVO 1.5x 3"},
      {"a field missing", "BRAVO 1"},
      {"a field more", "BRAVO 1 2 3"},
      {"an empty identifier", std::string("\0 1 2", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    s = PageState{};
    s.PageId = cdu::kPageFix;
    const std::string original = "ALPHA 1.5 2.5\n" + c.bad + "\n\nCHARLI -4.25 -179.5\r\nDELTA 90 180\n";
    testkit::WriteFile(cdu::kPrivateWayPointsFile, original);
    testkit::LogTail log;
    log.Mark();
    ASSERT_TRUE(cdu::LoadPrivateWayPoints());
    EXPECT_EQ(Idents(), (std::vector<std::string>{"ALPHA", "CHARLI", "DELTA"}));
    const std::string lines = log.Since();
    EXPECT_NE(lines.find("PrivateWayPoints.txt: line 2 ignored\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("line 3"), std::string::npos) << "a blank line is no damage";

    Save("ECHO", "N10.0", "E20.0");
    EXPECT_EQ(TheUnit().MessageLine, "WPT SAVED");
    EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile),
              "ALPHA 1.500000 2.500000\nCHARLI -4.250000 -179.500000\nDELTA 90.000000 180.000000\n"
              "ECHO 10.000000 20.000000\n");
    EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsBackup), original);
  }
}

// The file never loses a point the pilot did not delete: a table that holds fewer points
// than the file (written meanwhile, or read short) does not overwrite it.
TEST_F(FixPageTest, SaveNeverWritesFewerPointsThanTheFileHolds) {
  ASSERT_TRUE(cdu::LoadPrivateWayPoints());  // no file yet
  const std::string meanwhile = "ALPHA 1 2\nBRAVO 3 4\nCHARLI 5 6\n";
  testkit::WriteFile(cdu::kPrivateWayPointsFile, meanwhile);
  testkit::LogTail log;
  log.Mark();
  Save("DELTA", "N7.0", "E8.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT NOT SAVED");
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile), meanwhile);
  EXPECT_FALSE(fs::exists(cdu::kPrivateWayPointsBackup));
  EXPECT_NE(log.Since().find("SavePrivateWayPoints() - PrivateWayPoints.txt holds 3 waypoints, the new one would "
                             "hold 1; not rewritten\n"),
            std::string::npos)
      << log.Since();
  EXPECT_EQ(Idents(), (std::vector<std::string>{}));

  // Read in, the points are kept by every save, and only the pilot's DELETE removes one.
  ASSERT_TRUE(cdu::LoadPrivateWayPoints());
  Save("DELTA", "N7.0", "E8.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT SAVED");
  Key("BRAVO", kIdentKey);
  Key("DELETE", kIdentKey);
  EXPECT_EQ(TheUnit().MessageLine, "WPT DELETED");
  EXPECT_EQ(testkit::ReadFile(cdu::kPrivateWayPointsFile),
            "ALPHA 1.000000 2.000000\nCHARLI 5.000000 6.000000\nDELTA 7.000000 8.000000\n");

  // A file that cannot be read is not overwritten either.
  testkit::WriteFile(cdu::kPrivateWayPointsFile, std::string(2 << 20, 'x'));
  Save("ECHO", "N9.0", "E9.0");
  EXPECT_EQ(TheUnit().MessageLine, "WPT NOT SAVED");
  EXPECT_EQ(fs::file_size(cdu::kPrivateWayPointsFile), 2u << 20);
}

TEST_F(FixPageTest, TableOperationsStayInsideTheTable) {
  EXPECT_FALSE(cdu::RemovePrivateWayPoint(0));
  ASSERT_TRUE(cdu::AddPrivateWayPoint("LONGNAME", 1, 2));  // kept to six characters
  EXPECT_EQ(Idents(), (std::vector<std::string>{"LONGNA"}));
  EXPECT_FALSE(cdu::RemovePrivateWayPoint(1));
  EXPECT_FALSE(cdu::RemovePrivateWayPoint(-1));
  EXPECT_TRUE(cdu::RemovePrivateWayPoint(0));
  EXPECT_EQ(cdu::ThePrivateWayPoints().count, 0);
}

}  // namespace
