/*
 * Tests the traffic code: alert bands, merging the shared traffic table into the tracked objects,
 * climb and descent trends, the locked update, placement on the page, symbol and trend cells,
 * altitude tags, the TRAFFIC annunciation, the aural alert counter and failure restarts. Several
 * tests open the log in a scratch directory and search its text, so these log lines are part of
 * the expected behaviour. The tests that touch shared state (AirborneTraffic, AirborneTrafficNew,
 * TrafficMutex) set it at their start, so they do not depend on the order in which tests run.
 */
#include "navigation/traffic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "common/log.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/text.h"
#include "testkit/testkit.h"

namespace navigation {
namespace {

// Fields not set here stay zero. An ObjectId of 0 marks an empty record, which MergeTraffic skips.
common::TrafficSlot Slot(std::uint32_t id, double lat, double lon, double alt) {
  common::TrafficSlot s{};
  s.Latitude = lat;
  s.Longitude = lon;
  s.Altitude = alt;
  s.ObjectId = id;
  return s;
}

// A tracked object is one whose objectId is nonzero; InitTrafficTable and a merge that frees an
// object both leave 0.
int CountShown(const TrafficObjects& objects) {
  int n = 0;
  for (const TrafficObject& o : objects) n += o.objectId != 0;
  return n;
}

// Returns a pointer into `objects`, or null when the id is not tracked.
const TrafficObject* Find(const TrafficObjects& objects, std::uint32_t id) {
  for (const TrafficObject& o : objects)
    if (o.objectId == id) return &o;
  return nullptr;
}

// The bands compare with strict >, so each distance bound belongs to the nearer band. For example,
// (10, 999) falls in 6 < d <= 10 with a < 1000, giving 2, while (10.01, 0) lies beyond 10 and
// gives 1. A non-finite input gives 1.
TEST(SelectTCASAlarm, BandsIncludeTheirUpperBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double d, a;
    int level;
  } cases[] = {
      {2, 1500, 4},   {2.5, 1500, 3}, {7, 900, 2},     {7, 1000, 1},   {10, 999, 2},   {10.01, 0, 1},
      {6, 3000, 2},   {6, 3000.1, 1}, {6, 1000, 3},    {6, 1000.1, 2}, {6.01, 0, 2},   {4, 2000, 3},
      {4, 2000.1, 2}, {4, 9000, 2},   {4.01, 1000, 3}, {2, 2000, 4},   {2, 2000.1, 3}, {2, 3000, 3},
      {2, 3000.1, 2}, {0, 0, 4},      {2.01, 0, 3},    {nan, 0, 1},    {1, nan, 1},    {1, INFINITY, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectTCASAlarm(c.d, c.a), c.level) << c.d << " NM, " << c.a << " ft";
}

TEST(TrafficMerge, NewMovedVanishedAndNoRoomForTheTwentyFirst) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Traffic.log"));
  TrafficObjects objects;
  InitTrafficTable(objects);
  EXPECT_EQ(CountShown(objects), 0);

  common::TrafficTable table{};
  // Ids 100 to 119, each 0.01 degree further north, all at 5000 ft. The test expects all 20 to be
  // shown, which fills every object.
  for (int i = 0; i < common::MAX_TRAFFIC; ++i)
    table.Slots[i] = Slot(static_cast<std::uint32_t>(100 + i), 39 + i * 0.01, -104, 5000);
  MergeTraffic(objects, table, true);
  EXPECT_EQ(CountShown(objects), 20);
  const TrafficObject* first = Find(objects, 100);
  ASSERT_NE(first, nullptr);
  // A newly placed object starts with a valid level trend, and its previous altitude equals its
  // altitude.
  EXPECT_TRUE(first->trendValid);
  EXPECT_EQ(first->trend, kTrendLevel);
  EXPECT_EQ(first->previousAltitude, 5000);

  // All slots taken: an aircraft not yet tracked finds no room and is not shown.
  EXPECT_EQ(GetObjectIDIndex(objects, 999, true), -1);
  EXPECT_NE(testkit::ReadFile(dir / "Traffic.log").find("GetObjectIDIndex() - No room and not being tracked\n"),
            std::string::npos);
  // Table slot 5 held 105. The merge frees 105's object first, because it is no longer in the
  // table, and 999 then takes that object.
  table.Slots[5] = Slot(999, 40, -105, 7000);  // 105 leaves, 999 comes
  // 39.06 + 0.5 = 39.56. The move clears trendValid, so the 600 ft rise from 5000 reads as
  // climbing when the trend is next asked for.
  table.Slots[6].Latitude += 0.5;              // 106 moves
  table.Slots[6].Altitude = 5600;
  table.Slots[7].Altitude = 5300;  // 107 climbs where it is
  MergeTraffic(objects, table, false);
  EXPECT_EQ(CountShown(objects), 20);
  EXPECT_EQ(Find(objects, 105), nullptr);
  const TrafficObject* newcomer = Find(objects, 999);
  ASSERT_NE(newcomer, nullptr);
  EXPECT_EQ(newcomer->latitude, 40);
  EXPECT_EQ(newcomer->altitude, 7000);

  TrafficObject& moved = objects[static_cast<std::size_t>(GetObjectIDIndex(objects, 106, false))];
  EXPECT_FALSE(moved.trendValid);
  EXPECT_DOUBLE_EQ(moved.latitude, 39.56);
  EXPECT_EQ(GetTrafficTrend(moved), kTrendClimbing);
  TrafficObject& still = objects[static_cast<std::size_t>(GetObjectIDIndex(objects, 107, false))];
  EXPECT_TRUE(still.trendValid);
  EXPECT_EQ(still.altitude, 5300);
  // 107 did not move, so its trend stays valid and cached at level, even though it rose 300 ft.
  EXPECT_EQ(GetTrafficTrend(still), kTrendLevel);  // climbing without moving keeps its trend

  // A twenty-first in the table waits until a slot is free, then is shown.
  common::TrafficTable crowded = table;
  // Emptying record 0 frees id 100, leaving 19 shown.
  crowded.Slots[0] = Slot(0, 0, 0, 0);
  MergeTraffic(objects, crowded, false);
  EXPECT_EQ(CountShown(objects), 19);
  // The new id 500 takes the object that 100 freed.
  crowded.Slots[0] = Slot(500, 41, -104, 3000);
  MergeTraffic(objects, crowded, false);
  EXPECT_NE(Find(objects, 500), nullptr);
  crowded.Slots[1] = Slot(0, 0, 0, 0);
  MergeTraffic(objects, crowded, false);
  EXPECT_EQ(Find(objects, 101), nullptr);
  EXPECT_EQ(CountShown(objects), 19);
}

// Ids 1 to 20 fill every object. Replacing record 19 (id 20) with id 21 shows that the first pass
// of MergeTraffic frees 20 before the second pass looks for room for 21.
TEST(TrafficMerge, ANewcomerTakesTheSlotOfOneThatLeftInTheSameTable) {
  // Leavers are freed before newcomers are placed, so a full table that swaps one
  // aircraft shows the newcomer at once.
  TrafficObjects objects;
  InitTrafficTable(objects);
  common::TrafficTable table{};
  for (int i = 0; i < common::MAX_TRAFFIC; ++i) table.Slots[i] = Slot(static_cast<std::uint32_t>(i + 1), 39, -104, 0);
  MergeTraffic(objects, table, false);
  table.Slots[19] = Slot(21, 39, -104, 0);
  MergeTraffic(objects, table, false);
  EXPECT_EQ(CountShown(objects), 20);
  EXPECT_EQ(Find(objects, 20), nullptr);
  EXPECT_NE(Find(objects, 21), nullptr);
}

// The threshold is 8 ft either way: a difference of 7.9 stays level, -8 descends and +8 climbs.
// The longitude change is what clears the cached trend so that it is worked out again. The
// aircraft sits in record 3 but lands in objects[0], the first free object.
TEST(TrafficTrend, FollowsAltitudeOnlyAfterAMove) {
  struct Case {
    double from, to;
    int trend;
  } cases[] = {{1000, 1007.9, kTrendLevel},
               {1000, 992.1, kTrendLevel},
               {1000, 992, kTrendDescending},
               {1000, 1008, kTrendClimbing},
               {1000, 1000, kTrendLevel}};
  for (const Case& c : cases) {
    TrafficObjects objects;
    InitTrafficTable(objects);
    common::TrafficTable table{};
    table.Slots[3] = Slot(7, 39, -104, c.from);
    MergeTraffic(objects, table, false);
    table.Slots[3].Altitude = c.to;
    table.Slots[3].Longitude = -104.01;
    MergeTraffic(objects, table, false);
    EXPECT_EQ(GetTrafficTrend(objects[0]), c.trend) << c.from << " -> " << c.to;
    // Without a move the cached trend holds, however far the altitude changes.
    table.Slots[3].Altitude = c.to + 500;  // climbs again without moving: trend kept
    MergeTraffic(objects, table, false);
    EXPECT_EQ(GetTrafficTrend(objects[0]), c.trend);
  }
}

// With the flag clear, the call reports success and reads nothing. With it set, the flag is
// cleared and the table is merged.
TEST(TrafficUpdate, ReadsTheSharedTableOnlyWhenNew) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Traffic.log"));
  // Set before UpdateTraffic runs, since the update goes through the traffic resource.
  common::TrafficMutex = common::RegisterResource("Traffic");
  TrafficObjects objects;
  InitTrafficTable(objects);
  common::AirborneTraffic = {};
  common::AirborneTraffic.Slots[2] = Slot(42, 39, -104, 8000);
  common::AirborneTrafficNew = false;
  EXPECT_TRUE(UpdateTrafficWhenNew(objects, false, {}));
  EXPECT_EQ(CountShown(objects), 0);
  common::AirborneTrafficNew = true;
  EXPECT_TRUE(UpdateTrafficWhenNew(objects, false, {}));
  EXPECT_FALSE(common::AirborneTrafficNew);
  EXPECT_NE(Find(objects, 42), nullptr);
}

TEST(TrafficUpdate, LockNotHadRestarts) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Traffic.log"));
  common::TrafficMutex = common::RegisterResource("Traffic");
  std::promise<void> held, done;
  // The holder takes the resource and keeps it until `done`. The test expects the main thread's
  // attempt to fail rather than wait, which is also why the holder releases only what it actually
  // got.
  std::thread holder([&] {
    const bool had = common::GetTrafficResource("holder");
    held.set_value();
    done.get_future().wait();
    if (had) common::ReleaseTrafficResource("holder");
  });
  held.get_future().wait();
  TrafficObjects objects;
  InitTrafficTable(objects);
  int restarts = 0;
  // On failure the restart callback runs once, and the objects are left untouched.
  EXPECT_FALSE(UpdateTraffic(objects, false, [&] { ++restarts; }));
  done.set_value();
  holder.join();
  EXPECT_EQ(restarts, 1);
  EXPECT_NE(testkit::ReadFile(dir / "Traffic.log").find("UpdateTraffic() - GetTrafficResource() failed. Restart\n"),
            std::string::npos);
}

TEST(TrafficPlace, BearingDistanceAndRelativeAltitude) {
  OwnAircraft own;
  own.latitude = 39;
  own.longitude = -104;
  own.headingDeg = 80;
  own.magneticVariationDeg = 10;  // true 090 is magnetic 080: dead ahead
  // 5 NM due east: one minute of latitude is 1 NM, and minutes of longitude shrink by
  // cos(latitude).
  const double lon = -104 + 5 / (60 * std::cos(common::DegToRad(39)));
  const TrafficGeometry g = ExpandedTrafficGeometry(1000, 800);
  // True bearing 090 minus 10 of variation minus heading 080 gives a relative bearing of 0. The
  // cos term then moves y by 5/10 * 0.62 * 800 = 248, from a centre of 194.4, while x stays at
  // 515.
  const TrafficPlace p = PlaceTraffic(own, 39, lon, 10, g);
  EXPECT_NEAR(p.distanceNm, common::CalcDistance(39, -104, 39, lon), 1e-9);
  EXPECT_NEAR(p.distanceNm, 5, 0.05);
  EXPECT_NEAR(common::CalcAngle(0, p.relativeBearingDeg), 0, 0.1);
  // About the aircraft symbol's point, at the map's scale.
  EXPECT_NEAR(p.x, 515, 1);
  EXPECT_NEAR(p.y, 0.243 * 800 + p.distanceNm / 10 * 0.62 * 800, 0.5);

  // 90 - 10 - 170 = -90, which normalises to 270. The sin term is -1, so the point lies left of x
  // 515 on the centred frame's y of 0.45 * 800 = 360.
  own.headingDeg = 170;  // now it is on the left wing
  const TrafficPlace left = PlaceTraffic(own, 39, lon, 10, CentredTrafficGeometry(1000, 800));
  EXPECT_NEAR(left.relativeBearingDeg, 270, 0.1);
  EXPECT_NEAR(left.x, 515 - left.distanceNm / 10 * 0.29 * 800, 0.5);
  EXPECT_NEAR(left.y, 360, 0.5);

  TrafficObjects objects;
  InitTrafficTable(objects);
  objects[4].objectId = 9;
  objects[4].latitude = 39;
  objects[4].longitude = lon;
  // The label offsets are 0.02 * 1000 = 20 and 0.008 * 800 = 6.4, and range 80 gives size 0.016.
  PlaceTrafficObjects(objects, own, 80, true, 1000, 800);
  EXPECT_FLOAT_EQ(objects[4].labelX, objects[4].symbolX - 20);
  EXPECT_FLOAT_EQ(objects[4].labelY, objects[4].symbolY - 6.4f);
  EXPECT_DOUBLE_EQ(objects[4].labelSize, 0.016);
  EXPECT_EQ(objects[0].labelSize, 0);  // free objects are not placed
}

TEST(TrafficPlace, LabelSizeByRange) {
  // Sizes are matched only at exact ranges. Anything under 10.01 gives 0.018, and an unlisted
  // range such as 30 falls through to 0.02.
  const std::pair<double, double> cases[] = {{5, 0.018},   {10, 0.018},  {20, 0.017},  {40, 0.017}, {80, 0.016},
                                             {160, 0.014}, {320, 0.013}, {640, 0.013}, {30, 0.02}};
  for (auto [range, size] : cases) EXPECT_DOUBLE_EQ(TrafficLabelSize(range), size) << range;
}

TEST(TrafficSymbols, CellsArrowsAndAlertState) {
  EXPECT_FLOAT_EQ(TrafficSymbolCell(1).v, 0.18f);
  EXPECT_FLOAT_EQ(TrafficSymbolCell(2).v, 0.056f);
  EXPECT_FLOAT_EQ(TrafficSymbolCell(3).v, 0.305f);
  EXPECT_FLOAT_EQ(TrafficSymbolCell(4).v, 0.43f);
  cells::Cell c{};
  // Level 1 (other traffic) gets a trend arrow only when showAltDelta is set. A level trend never
  // gets an arrow.
  EXPECT_FALSE(TrafficTrendCell(1, kTrendClimbing, false, c));
  EXPECT_TRUE(TrafficTrendCell(1, kTrendClimbing, true, c));
  EXPECT_FLOAT_EQ(c.v, 0.545f);
  EXPECT_TRUE(TrafficTrendCell(3, kTrendDescending, false, c));
  EXPECT_FLOAT_EQ(c.v, 0.747f);
  EXPECT_FALSE(TrafficTrendCell(4, kTrendLevel, true, c));

  int state = kNoTrafficAlert;
  // A resolution advisory latches. A traffic advisory is taken only from the no-alert state, and
  // lower levels never lower the state.
  for (int level : {1, 2, 3, 4, 3, 1}) state = StepTrafficAlertState(state, level);
  EXPECT_EQ(state, kResolutionAdvisory);
  state = kNoTrafficAlert;
  for (int level : {2, 3, 1}) state = StepTrafficAlertState(state, level);
  EXPECT_EQ(state, kTrafficAdvisory);
}

TEST(TrafficSymbols, AltitudeLabels) {
  TrafficObject o;
  o.labelX = 100;
  o.labelY = 200;
  o.labelSize = 0.017;
  struct Case {
    int level;
    double relative;
    bool shown;
    const char* text;
    int side;  // above, below or beside its symbol
  } cases[] = {{2, 40, true, " 00", 0},   {3, -260, true, "-03", -1}, {4, 150, true, "+02", 1},
               {4, -50, true, "-01", -1}, {2, 49.9, true, " 00", 0},  {2, 5000, true, "+50", 1},
               {2, 5000.5, false, "", 0}, {1, 300, false, "", 0},     {3, -5000, true, "-50", -1}};
  // The tag is the relative altitude in hundreds of feet, rounded half away from zero: -50 gives
  // -0.5, which becomes "-01", and 150 gives "+02". Anything beyond 5000 ft either way, or at
  // level 1, is hidden.
  for (const Case& c : cases) {
    const TrafficLabel l = TrafficAltitudeLabel(o, c.level, c.relative);
    EXPECT_EQ(l.shown, c.shown) << c.relative;
    if (!c.shown) continue;
    EXPECT_EQ(l.text, c.text) << c.relative;
    EXPECT_EQ(l.side, c.side) << c.relative;
    EXPECT_FLOAT_EQ(l.y, 200);
    EXPECT_FLOAT_EQ(l.x, 100);
    EXPECT_FLOAT_EQ(l.size, 0.017f);
    EXPECT_EQ(l.colour, display::kWhite);
  }
}

TEST(TrafficAnnunciation, PlacesSizesAndColours) {
  EXPECT_STREQ(TrafficTfcText().text, "TFC");
  struct Case {
    int mode, state;
    bool shown;
    float size, x, y;
    int colour;
  } cases[] = {{0, 4, true, 0.023f, 0.921f, 0.83f, display::kRed},
               {1, 3, true, 0.023f, 0.921f, 0.83f, display::kYellow},
               {2, 3, true, 0.024f, 0.9f, 0.63f, display::kYellow},
               {3, 4, true, 0.024f, 0.9f, 0.63f, display::kRed},
               {4, 3, true, 0.022f, 0.9f, 0.66f, display::kYellow},
               {5, 4, true, 0.024f, 0.9f, 0.66f, display::kRed},
               {0, 5, false, 0, 0, 0, 0}};
  // Page modes come in pairs (0/1, 2/3, 4/5) that share a place. Modes 4 and 5 use the smaller
  // 0.022 size for a traffic advisory only, and state 5 shows nothing.
  for (const Case& c : cases) {
    const TrafficText t = TrafficAlertText(c.mode, c.state);
    EXPECT_EQ(t.shown, c.shown) << c.mode;
    if (!c.shown) continue;
    EXPECT_STREQ(t.text, "TRAFFIC");
    EXPECT_FLOAT_EQ(t.size, c.size);
    EXPECT_FLOAT_EQ(t.x, c.x);
    EXPECT_FLOAT_EQ(t.y, c.y);
    EXPECT_EQ(t.colour, c.colour);
  }
}

// A count is made on the first alert frame after a non-alert frame (indexes 1, 8 and 11); the
// 3,4,4,3 run is one alert. The first-officer side and silenced sound never count.
TEST(TrafficAlertCounter, OncePerContinuousAlertCaptainOnly) {
  // Frame by frame alert states; a count is expected where an alert begins.
  const int states[] = {5, 3, 3, 4, 4, 3, 5, 5, 4, 3, 5, 3};
  const bool begins[] = {false, true, false, false, false, false, false, false, true, false, false, true};
  TrafficAuralMark captain, firstOfficer, silent;
  int counted = 0;
  for (std::size_t i = 0; i < std::size(states); ++i) {
    const bool c = TrafficAlertToCount(captain, states[i], true, kCaptain);
    EXPECT_EQ(c, begins[i]) << "frame " << i;
    counted += c;
    EXPECT_FALSE(TrafficAlertToCount(firstOfficer, states[i], true, kFirstOfficer)) << "frame " << i;
    EXPECT_FALSE(TrafficAlertToCount(silent, states[i], false, kCaptain)) << "frame " << i;
  }
  EXPECT_EQ(counted, 3);
}

TEST(TrafficFailures, SixthTimeRestarts) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Traffic.log"));
  int count = 0, restarts = 0;
  // Calls 1 to 5 log the plain text, and the sixth logs the restart text and restarts.
  for (int i = 0; i < 6; ++i) ReportTrafficFailure(count, kCentredTrafficFailures.useHandle, [&] { ++restarts; });
  EXPECT_EQ(restarts, 1);
  const std::string log = testkit::ReadFile(dir / "Traffic.log");
  EXPECT_NE(log.find("DisplayFullPass2() - UseThisTrafficMatrix() failed\n"), std::string::npos);
  EXPECT_NE(log.find("DisplayFullPass2() - UseThisTrafficMatrix() failed. Restarting\n"), std::string::npos);
}

}  // namespace
}  // namespace navigation
