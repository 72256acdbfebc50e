// The simulator interface's import of whole plan files written here, and the watcher that
// re-imports the file when its last-write time changes.
#include "siminterface/simplan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/tests/simplan_fixtures.h"
#include "testkit/logtail.h"
#include "testkit/testkit.h"

using namespace siminterface;
using namespace common;
using namespace simplan_fixtures;

namespace {

// One waypoint element; `typeAfter` puts its ATCWaypointType behind the position.
std::string WaypointXml(const std::string& id, const std::string& type, const std::string& position,
                        bool typeAfter = false) {
  // An empty type emits no ATCWaypointType element at all, giving a waypoint with no type of its
  // own.
  const std::string typeLine = type.empty() ? "" : "      <ATCWaypointType>" + type + "</ATCWaypointType>\n";
  std::string t = "    <ATCWaypoint id=\"" + id + "\">\n";
  // Without typeAfter the type precedes WorldPosition; with it the type follows, so the parser
  // must attach a late type to the waypoint it sits in.
  if (!typeAfter) t += typeLine;
  t += "      <WorldPosition>" + position + "</WorldPosition>\n";
  if (typeAfter) t += typeLine;
  t += "      <ICAO>\n        <ICAOIdent>" + id + "</ICAOIdent>\n      </ICAO>\n";
  return t + "    </ATCWaypoint>\n";
}

// Waypoint n of a long plan: "WP01", "WP02", ... each at a position of its own.
std::string NumberedWaypoint(int n) {
  char id[16], position[64];
  std::snprintf(id, sizeof id, "WP%02d", n);
  // Latitude is 10 degrees plus n minutes and longitude 20 degrees plus n seconds; n = 5 gives
  // WP05 at 10 degrees 5 minutes north, checked in KeepsTheFirstThirtyWaypoints as 10 + 5/60,
  // about 10.0833.
  std::snprintf(position, sizeof position, "N10%s %d' 0.00\",E20%s 0' %d.00\",+000000.00", Deg.c_str(), n, Deg.c_str(),
                n);
  return WaypointXml(id, "Intersection", position);
}

std::string PlanXml(const std::string& waypoints, const std::string& title = "Test plan",
                    const std::string& altitude = "35000.000") {
  // Adjacent literals join at compile time; the + chain compiles because title is a std::string.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlanFile>\n  <FlightPlan>\n"
         "    <Title>" +
         title +
         "</Title>\n"
         "    <CruisingAlt>" +
         altitude + "</CruisingAlt>\n" + waypoints + "  </FlightPlan>\n</PlanFile>\n";
}

std::string TwoWaypointPlan(const std::string& first = "KSEA") {
  return PlanXml(WaypointXml(first, "Airport", SeattleText) + WaypointXml("YSSY", "Airport", SydneyText));
}

// Seconds handed to the watcher through SetFlightPlanClock(FakeNow); atomic so loads and stores
// need no lock.
std::atomic<int64_t> g_FakeNow{0};
int64_t FakeNow() { return g_FakeNow.load(); }

class SimPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("Orvane.log");
    // Reset in both SetUp and TearDown, so every test starts with no plan and a version that
    // reaches 1 on its first import.
    ResetFlightPlanWatch();
    log_.Mark();
  }
  void TearDown() override { ResetFlightPlanWatch(); }

  File Open(std::string_view text) { return OpenText(dir_, text); }

  int Import(std::string_view text, SimFlightPlan& plan) {
    const File file = Open(text);
    EXPECT_TRUE(file);
    // -1 marks a file that could not be opened, kept apart from 0, which a damaged file yields.
    return file ? ImportFlightPlan(file.get(), plan) : -1;
  }

  // Writes a plan file with a last-write time of its own choosing, so the watcher's view of
  // "changed" is set by the test and not by the clock.
  void WriteAt(const std::string& path, std::string_view text, time_t seconds) {
    testkit::WriteFile(path, text);
    // Access and modification times both get the chosen seconds; AT_FDCWD with flags 0 resolves a
    // relative path from the working directory and follows symlinks.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  testkit::ScratchDir dir_;
  testkit::LogTail log_;
};

// ---- Importing a whole file ------------------------------------------------------------

TEST_F(SimPlanTest, ImportsAWholePlan) {
  // Sixty characters, of which only the first 39 must survive in plan.Title.
  const std::string title(60, 'T');
  // The second position is written as SeattleLatin1 yet must read as Seattle, and the altitude's
  // .900 must be dropped to give 35000.0.
  const std::string text =
      PlanXml(WaypointXml("KSEA", "Airport", SeattleText) + WaypointXml("MY POINT", "User", SeattleLatin1) +
                  WaypointXml("LONGIDENTIFIER", "VOR", SydneyText),
              title, "35000.900");
  SimFlightPlan plan{};
  ASSERT_EQ(Import(text, plan), 3);
  EXPECT_EQ(std::string(plan.Title), title.substr(0, 39));
  EXPECT_EQ(plan.CruisingAltitude, 35000.0);
  // The space in MY POINT must become a hyphen, LONGIDENTIFIER must be cut to its first nine
  // characters, and each type string must map to its kind.
  const struct {
    const char* ident;
    uint16_t kind;
    double lat, lon;
  } expected[] = {{"KSEA", SimKindAirport, SeattleLat, SeattleLon},
                  {"MY-POINT", SimKindFix, SeattleLat, SeattleLon},
                  {"LONGIDENT", SimKindNavaid, SydneyLat, SydneyLon}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SimFlightPlanWaypoint& w = plan.Waypoints[i];
    EXPECT_EQ(Ident(w), expected[i].ident);
    EXPECT_EQ(w.Kind, expected[i].kind);
    EXPECT_NEAR(w.Latitude, expected[i].lat, Tolerance);
    EXPECT_NEAR(w.Longitude, expected[i].lon, Tolerance);
  }
  const SimFlightPlanWaypoint empty{};
  // Slots after the last waypoint must stay all zero byte for byte, not merely have empty
  // identifiers.
  for (int i = 3; i < MaxSimWaypoints; ++i) {
    EXPECT_EQ(std::memcmp(&plan.Waypoints[i], &empty, sizeof empty), 0) << "slot " << i;
  }
}

TEST_F(SimPlanTest, ReadsTheKindOfEachWaypointType) {
  // Matching ignores case, so airport and Airport give the same kind, and an unknown type such as
  // runway yields kind 0.
  const struct {
    const char* type;
    uint16_t kind;
  } cases[] = {{"airport", 2}, {"Airport", 2}, {"intersection", 1}, {"user", 1},
               {"vor", 30},    {"NDB", 30},    {"ndb", 30},         {"runway", 0}};
  for (const auto& c : cases) {
    for (const bool typeAfter : {false, true}) {
      SCOPED_TRACE(std::string(c.type) + (typeAfter ? " behind the position" : " before it"));
      const std::string waypoint = WaypointXml("FIX", c.type, SeattleText, typeAfter);
      SimFlightPlan plan{};
      ASSERT_EQ(Import(PlanXml(WaypointXml("KSEA", "Airport", SeattleText) + waypoint), plan), 2);
      EXPECT_EQ(plan.Waypoints[1].Kind, c.kind);
      // Fails if a late type is applied to the waypoint before the one it sits in.
      EXPECT_EQ(plan.Waypoints[0].Kind, SimKindAirport) << "the type reached the wrong slot";
    }
  }
}

TEST_F(SimPlanTest, TypeBeforeAnyWaypointWritesNoSlot) {
  SimFlightPlan plan{};
  plan.CruisingAltitude = 1234;  // the bytes a slot -1 would overwrite
  plan.WaypointCount = 77;
  plan.PlanVersion = 88;
  // The stray type sits outside any waypoint and the waypoint has none of its own, so SimKindOther
  // shows the stray value was neither written anywhere nor carried forward.
  const std::string text =
      "<Plan><ATCWaypointType>VOR</ATCWaypointType>" + WaypointXml("KSEA", "", SeattleText) + "</Plan>";
  ASSERT_EQ(Import(text, plan), 1);
  EXPECT_EQ(plan.CruisingAltitude, 1234);
  EXPECT_EQ(plan.WaypointCount, 77);
  EXPECT_EQ(plan.PlanVersion, 88);
  EXPECT_EQ(plan.Waypoints[0].Kind, SimKindOther);
  EXPECT_EQ(Ident(plan.Waypoints[0]), "KSEA");
}

TEST_F(SimPlanTest, KeepsTheFirstThirtyWaypoints) {
  const std::string maximum = "Maximum of 30 points exceeded. \nCannot import this flight plan.";
  // 29 and 30 import whole with no message; 31 and 35 keep WP01 to WP30 and log the maximum
  // message.
  for (const int written : {29, 30, 31, 35}) {
    SCOPED_TRACE(written);
    std::string waypoints;
    for (int n = 1; n <= written; ++n) waypoints += NumberedWaypoint(n);
    SimFlightPlan plan{};
    ASSERT_EQ(Import(PlanXml(waypoints), plan), std::min(written, 30));
    for (int i = 0; i < std::min(written, 30); ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "WP%02d", i + 1);
      EXPECT_EQ(Ident(plan.Waypoints[i]), id);
      EXPECT_NEAR(plan.Waypoints[i].Latitude, 10 + (i + 1) / 60.0, Tolerance);
    }
    EXPECT_EQ(log_.Take().find(maximum) != std::string::npos, written > 30);
  }
}

TEST_F(SimPlanTest, DamagedFilesYieldNothing) {
  const std::string good = TwoWaypointPlan();
  const std::string seattleLat = "N47" + Deg + " 26' 56.00\"";
  const std::string afterOne = WaypointXml("KSEA", "Airport", SeattleText);
  struct Case {
    const char* name;
    std::string text;
    std::string log;
  };
  // Several cases put a good waypoint first, so a failure later in the file must still discard it.
  // The first cut keeps the text up to the rfind of </PlanFile> plus 4, ending inside the closing
  // tag; the long tag's 100 letters pass the 80 named in its log line.
  const std::vector<Case> cases = {
      {"cut inside the last tag", good.substr(0, good.rfind("</PlanFile>") + 4),
       "GetXMLId(2) - Input EOF encountered\n"},
      {"tag longer than the buffer", afterOne + "<" + std::string(100, 'L') + ">",
       "GetXMLId() - Buffer limit exceeded: 80\n"},
      {"title cut", "<Plan><Title>My plan", "GetXMLValue() returned error trying to get Title\n"},
      {"altitude cut", "<Plan><CruisingAlt>35000", "GetXMLValue() returned error trying to get Altitude\n"},
      {"type behind a waypoint cut", afterOne + "<ATCWaypointType>VOR",
       "GetXMLValue() returned error trying to get ATCWaypointType\n"},
      {"type inside a waypoint cut", afterOne + "<ATCWaypoint id=\"X\"><ATCWaypointType>VOR",
       "Attempt to get ATCWayPointType value failed\n"},
      {"waypoint without id", afterOne + "<ATCWaypoint name=\"X\">", "ParseWaypoint() - Failed to find ID\n"},
      {"id without its closing quote", afterOne + "<ATCWaypoint id=\"X>",
       "ParseWaypoint() - Unexpected end of string encountered\n"},
      {"garbage position", afterOne + WaypointXml("X", "User", "somewhere"),
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
      {"position without E or W", afterOne + WaypointXml("X", "User", seattleLat),
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
      {"position cut", afterOne + "<ATCWaypoint id=\"X\"><WorldPosition>" + seattleLat,
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
      {"cut before the position", afterOne + "<ATCWaypoint id=\"X\"><ICAO>",
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
      {"waypoint without a position before the next", "<ATCWaypoint id=\"X\"></ATCWaypoint>" + afterOne,
       "ImportFlightPlan() - ParseWaypoint() - returned error: ATCWaypoint id=\"X\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimFlightPlan plan{};
    // Zero, not -1: the file opened, but nothing read from it is kept.
    EXPECT_EQ(Import(c.text, plan), 0);
    const std::string log = log_.Take();
    // The expected text need only appear somewhere in what was logged since the last Take.
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// ---- The watcher -----------------------------------------------------------------------

TEST_F(SimPlanTest, ImportsOnlyWhenTheLastWriteTimeChanges) {
  const std::string path = dir_ / "route.pln";
  WriteAt(path, TwoWaypointPlan("KSEA"), 1'000'000);
  // The file is read only when its path or last-write time differs from the last pair the watcher
  // saw.
  CheckFlightPlanFile(path);
  ASSERT_TRUE(SimPlanPresent());
  SimFlightPlan plan = CurrentSimFlightPlan();
  EXPECT_EQ(plan.PlanVersion, 1);
  EXPECT_EQ(plan.WaypointCount, 2);
  EXPECT_EQ(plan.CruisingAltitude, 35000.0);
  EXPECT_EQ(std::string(plan.Title), "Test plan");
  EXPECT_EQ(Ident(plan.Waypoints[0]), "KSEA");
  EXPECT_EQ(CurrentFlightPlanWatch().ImportedPath, path);

  // Touched (rewritten) but with the old time: not read again.
  WriteAt(path, TwoWaypointPlan("KBFI"), 1'000'000);
  CheckFlightPlanFile(path);
  plan = CurrentSimFlightPlan();
  EXPECT_EQ(plan.PlanVersion, 1);
  EXPECT_EQ(Ident(plan.Waypoints[0]), "KSEA");

  // Saved: a new time, the new content and a new version.
  WriteAt(path, TwoWaypointPlan("KBFI"), 1'000'060);
  CheckFlightPlanFile(path);
  // A second check with nothing changed must not bump the version again, so it ends at 2.
  CheckFlightPlanFile(path);
  plan = CurrentSimFlightPlan();
  EXPECT_EQ(plan.PlanVersion, 2);
  EXPECT_EQ(Ident(plan.Waypoints[0]), "KBFI");

  // Another file of the same time is another plan.
  const std::string other = dir_ / "other.pln";
  WriteAt(other, TwoWaypointPlan("KPAE"), 1'000'060);
  // Same time as the previous save but a new path, which counts as a change.
  CheckFlightPlanFile(other);
  plan = CurrentSimFlightPlan();
  EXPECT_EQ(plan.PlanVersion, 3);
  EXPECT_EQ(Ident(plan.Waypoints[0]), "KPAE");
}

TEST_F(SimPlanTest, DamagedFileKeepsTheCurrentPlan) {
  const std::string path = dir_ / "route.pln";
  WriteAt(path, TwoWaypointPlan(), 2'000'000);
  CheckFlightPlanFile(path);
  const SimFlightPlan before = CurrentSimFlightPlan();
  ASSERT_EQ(before.PlanVersion, 1);

  // The first waypoint reads, the second does not: nothing of it reaches the plan.
  const std::string damaged =
      PlanXml(WaypointXml("KBFI", "Airport", SydneyText) + WaypointXml("X", "User", "nowhere"), "Damaged");
  WriteAt(path, damaged, 2'000'010);
  // The import fails partway through, and the KBFI waypoint read before the failure must not
  // replace the plan.
  CheckFlightPlanFile(path);
  EXPECT_TRUE(SamePlan(CurrentSimFlightPlan(), before));
  EXPECT_TRUE(SimPlanPresent());

  // Mended under the same time: not tried again until it is saved anew.
  WriteAt(path, TwoWaypointPlan("KBFI"), 2'000'010);
  // The failed attempt's time was recorded, so the mended file under that same time is skipped.
  CheckFlightPlanFile(path);
  EXPECT_TRUE(SamePlan(CurrentSimFlightPlan(), before));
  WriteAt(path, TwoWaypointPlan("KBFI"), 2'000'020);
  CheckFlightPlanFile(path);
  const SimFlightPlan after = CurrentSimFlightPlan();
  EXPECT_EQ(after.PlanVersion, 2) << "a failed import raised the version";
  EXPECT_EQ(Ident(after.Waypoints[0]), "KBFI");
}

TEST_F(SimPlanTest, PlanWithoutWaypointsIsNoPlan) {
  const std::string path = dir_ / "route.pln";
  WriteAt(path, PlanXml(""), 3'000'000);
  CheckFlightPlanFile(path);
  // An import yielding zero waypoints counts as no plan: no flag, no version and no import
  // counted.
  EXPECT_FALSE(SimPlanPresent());
  EXPECT_EQ(CurrentSimFlightPlan().PlanVersion, 0);
  EXPECT_EQ(CurrentFlightPlanWatch().ImportCount, 0);
}

TEST_F(SimPlanTest, EmptyPathClearsThePlanFlag) {
  const std::string path = dir_ / "route.pln";
  WriteAt(path, TwoWaypointPlan(), 4'000'000);
  CheckFlightPlanFile(path);
  ASSERT_TRUE(SimPlanPresent());

  // A file that cannot be opened, or a directory, changes nothing.
  CheckFlightPlanFile(dir_ / "missing.pln");
  CheckFlightPlanFile(dir_.path());
  EXPECT_TRUE(SimPlanPresent());
  EXPECT_EQ(CurrentSimFlightPlan().PlanVersion, 1);

  // The empty path also forgets the path and time last seen, which is why the next check of the
  // unchanged file imports it as version 2.
  CheckFlightPlanFile("");
  EXPECT_FALSE(SimPlanPresent());
  // The same file loaded again is imported again, unchanged as it is.
  CheckFlightPlanFile(path);
  EXPECT_TRUE(SimPlanPresent());
  EXPECT_EQ(CurrentSimFlightPlan().PlanVersion, 2);
}

TEST_F(SimPlanTest, RestampsTheVersionAfterTenSeconds) {
  // Replaces the watcher's clock, so the ten-second rule below is driven step by step.
  SetFlightPlanClock(FakeNow);
  const std::string path = dir_ / "route.pln";
  WriteAt(path, TwoWaypointPlan(), 5'000'000);
  g_FakeNow = 1000;
  CheckFlightPlanFile(path);
  ASSERT_EQ(CurrentFlightPlanWatch().LastStamp, 1000);

  // The stamp moves only when more than ten seconds have passed: 1010 is exactly ten after 1000
  // and keeps it, 1011 re-stamps, 1015 is four after 1011 and keeps it, 1022 is eleven after and
  // re-stamps.
  const struct {
    int64_t now;
    int64_t stamp;
  } steps[] = {{1005, 1000}, {1010, 1000}, {1011, 1011}, {1015, 1011}, {1022, 1022}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    g_FakeNow = step.now;
    CheckFlightPlanFile(path);
    const FlightPlanWatchInfo watch = CurrentFlightPlanWatch();
    EXPECT_EQ(watch.LastStamp, step.stamp);
    // Re-stamping never re-reads the file, so the import count stays at the first import.
    EXPECT_EQ(watch.ImportCount, 1);
    EXPECT_EQ(CurrentSimFlightPlan().PlanVersion, 1) << "a re-stamp is not a new version";
  }
}

}  // namespace
