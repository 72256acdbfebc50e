/*
 * Builds chart packages in a scratch folder, audits and loads them into a Selection, and then
 * drives UpdateChartPosition to check which set and index it picks. The fixture's Ties return a
 * position held in the test and edited by Step, record every chart handed to ShowChart, and count
 * repaints. A test writes its charts, then calls Load, then calls Step, because selection needs
 * loaded map data. The cases cover fallback to coarser and finer sets, the bezel margin, skipping
 * bad packages, the miss and hit counters, selection logging, and the map-to-pixel and view
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "charts/catalog.h"
#include "charts/tests/chart_files.h"
#include "common/log.h"
#include "testkit/testkit.h"

namespace charts {
namespace {

using testing::Logged;

// A set-1 chart of one degree square over 4 x 4 tiles, and a set-0 chart of a quarter
// degree inside it, also 4 x 4 tiles: both 1024 x 1024 pixels. The bounds are exact in
// binary, so tile corners map to exact pixels.
const Bounds kWide{48.0, 47.0, -123.0, -122.0};
// A quarter degree square whose west edge is at -122.75 and whose south edge is at 47.5; it lies
// wholly inside kWide.
const Bounds kDetail{47.75, 47.5, -122.75, -122.5};
constexpr double kDetailLat = 47.625, kDetailLon = -122.625;  // the detail chart's centre

// dir is declared before data because members are initialised in declaration order, and data's
// initialiser uses dir.
struct SelectionTest : ::testing::Test {
  testkit::ScratchDir dir;
  std::string data = dir / "data";
  Selection sel;
  // Starts with the three true flags at the detail chart's centre with scale 0; Step overwrites
  // the position and scale.
  Inputs in{true, true, true, kDetailLat, kDetailLon, 0};
  std::vector<std::string> shown;  // the charts handed to the drawing side
  int repaints = 0;

  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("Charts.log"));
    testkit::MakeDirectory(data);
    sel.ViewWidth = sel.ViewHeight = 400;
    // The bezel margin is sized for the same 400-pixel view set just above.
    sel.BezelMargin = BezelMarginFor(400);
    sel.Ties.ReadInputs = [this] { return in; };
    sel.Ties.ShowChart = [this](const MapRecord& r, std::string_view) { shown.push_back(r.FileName); };
    sel.Ties.Repaint = [this] { ++repaints; };
  }
  // "01Wide.map" becomes data/M01/01Wide.mpak. The first two characters pick the folder, and the
  // tests below find such a chart in that numbered set (01Wide is Sets[1][0]).
  void Chart(const std::string& name, const Bounds& b, int columns = 4, int rows = 4) {
    const std::string folder = data + "/M" + name.substr(0, 2);
    testkit::MakeDirectory(folder);
    ASSERT_TRUE(testing::WriteChart(folder + "/" + name.substr(0, name.size() - 4) + ".mpak", name, b, columns, rows));
  }
  void Load() {
    // The audit must report 0 and at least one map must load, or the test stops here.
    ASSERT_EQ(AuditCharts(data), 0);
    ASSERT_GT(LoadMapData(data, sel.Maps).Maps, 0);
  }
  // UpdateChartPosition reads this position back through Ties.ReadInputs.
  void Step(double lat, double lon, int scale = 0) {
    in.Latitude = lat, in.Longitude = lon, in.MapScale = scale;
    UpdateChartPosition(sel);
  }
  // CurrentSet and CurrentIndex are read with load(), so they are atomics.
  std::pair<int, int> Current() const { return {sel.CurrentSet.load(), sel.CurrentIndex.load()}; }
};

TEST_F(SelectionTest, ATilesNorthWestCornerIsAtItsColumnAndRowTimes256) {
  // 4 columns over one degree gives 0.25 degrees per tile; 2 rows over one degree gives 0.5
  // degrees per tile.
  Chart("01Wide.map", kWide, 4, 2);  // tiles a quarter degree wide, half a degree high
  Load();
  MapRecord& r = sel.Maps.Sets[1][0];
  ASSERT_TRUE(LoadRecordFromPackage(sel.Maps, r));
  EXPECT_EQ(r.Rows, 2);
  EXPECT_EQ(r.Columns, 4);
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 2; ++row) {
      int x = -1, y = -1;
      // For example, c = 2 and row = 1 give latitude 47.5 and longitude -122.5, which must map to
      // pixel (512, 256).
      ASSERT_TRUE(GetMapPoints(sel.Maps, 1, 0, 48.0 - row * 0.5, -123.0 + c * 0.25, x, y));
      EXPECT_EQ(x, c * 256) << c << "," << row;
      EXPECT_EQ(y, row * 256) << c << "," << row;
      // Half a tile further south-east is the tile's middle, 128 pixels in each direction.
      ASSERT_TRUE(GetMapPoints(sel.Maps, 1, 0, 48.0 - row * 0.5 - 0.25, -123.0 + c * 0.25 + 0.125, x, y));
      EXPECT_EQ(x, c * 256 + 128);
      EXPECT_EQ(y, row * 256 + 128);
    }
  }
  int x = 0, y = 0;
  // Latitude 48.5 lies north of the chart's top edge at 48.0.
  EXPECT_FALSE(GetMapPoints(sel.Maps, 1, 0, 48.5, -122.5, x, y));  // off the chart
  // Set 1 holds only index 0, so index 1 fails and is logged.
  EXPECT_FALSE(GetMapPoints(sel.Maps, 1, 1, 47.5, -122.5, x, y));  // no such record
  EXPECT_TRUE(Logged("DoesMapContain() - NULL MapPtr.\n"));
}

TEST(ViewTest, TheViewStaysOnTheImageAndCentresASmallerOne) {
  Selection sel;
  // Half the view is 200 by 150. For the 1024x512 image the centred point is held between (200,
  // 150) and (824, 362), so the view never shows past the image.
  sel.ViewWidth = 400, sel.ViewHeight = 300;
  MapRecord big;
  big.Width = 1024, big.Height = 512;
  MapRecord small;
  small.Width = 300, small.Height = 256;
  struct Case {
    const MapRecord* record;
    int x, y;            // the aircraft's pixel
    int cx, cy, dx, dy;  // the image point at the view's centre, the aircraft's offset from it
  };
  // For example, the aircraft at (1000, 500) clamps the centre to (824, 362), leaving an offset of
  // (176, 138). For the 300x256 image, smaller than the view, the centre is always (150, 128).
  const Case table[] = {
      {&big, 512, 256, 512, 256, 0, 0},       {&big, 100, 50, 200, 150, -100, -100},
      {&big, 1000, 500, 824, 362, 176, 138},  {&big, 200, 150, 200, 150, 0, 0},
      {&big, 824, 362, 824, 362, 0, 0},       {&big, 0, 512, 200, 362, -200, 150},
      {&small, 100, 10, 150, 128, -50, -118}, {&small, 300, 256, 150, 128, 150, 128},
  };
  for (const Case& c : table) {
    // dx and dy start at 99, so a result of 0 proves they were written.
    int x = c.x, y = c.y, dx = 99, dy = 99;
    ASSERT_TRUE(MapPointsToScreenPixels(sel, *c.record, x, y, dx, dy));
    EXPECT_EQ(x, c.cx) << c.x << "," << c.y;
    EXPECT_EQ(y, c.cy) << c.x << "," << c.y;
    EXPECT_EQ(dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(dy, c.dy) << c.x << "," << c.y;
  }
}

TEST(ViewTest, AnUnsizedRecordChangesNothingAndIsLoggedOnce) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  Selection sel;
  sel.ViewWidth = sel.ViewHeight = 400;
  MapRecord r;
  r.Set = 2, r.Index = 7;
  int x = 5, y = 6, dx = 7, dy = 8;
  EXPECT_FALSE(MapPointsToScreenPixels(sel, r, x, y, dx, dy));
  EXPECT_FALSE(MapPointsToScreenPixels(sel, r, x, y, dx, dy));
  // 5 + 6 + 7 + 8 = 26, so none of the four values was changed.
  EXPECT_EQ(x + y + dx + dy, 26);
  const std::string log = testing::LogText();
  const std::string line = "MapPointsToScreenPixels(fail) SI: 2  MI: 7\n";
  ASSERT_NE(log.find(line), std::string::npos);
  // The first and last positions of the line are equal only if it was logged once over the two
  // calls.
  EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST_F(SelectionTest, TheMostDetailedUsableChartIsTakenWithFallBacks) {
  Chart("01Wide.map", kWide);
  Chart("00Detail.map", kDetail);
  Load();

  // Desired set 0, but the position lies only on the set-1 chart.
  Step(47.25, -122.25, 0);
  EXPECT_EQ(Current(), std::make_pair(1, 0));
  EXPECT_EQ(shown, std::vector<std::string>{"01Wide.mpak"});

  // In the middle of the detail chart: set 0.
  Step(kDetailLat, kDetailLon, 0);
  EXPECT_EQ(Current(), std::make_pair(0, 0));

  // Desired set 1 shows the wide chart even there.
  Step(kDetailLat, kDetailLon, 1);
  EXPECT_EQ(Current(), std::make_pair(1, 0));

  // Inside the detail chart but within the bezel margin of its west edge: the coarser chart.
  sel.CurrentSet = -1;
  // -122.749 is 0.001 degree inside the west edge. At 4096 pixels per degree that is about 4
  // pixels, which is inside the bezel margin.
  Step(kDetailLat, -122.749, 0);
  EXPECT_EQ(Current(), std::make_pair(1, 0));
  // Without a bezel the detail chart is usable there.
  sel.Bezel = false;
  sel.CurrentSet = -1;
  Step(kDetailLat, -122.749, 0);
  EXPECT_EQ(Current(), std::make_pair(0, 0));
  EXPECT_GT(repaints, 0);
}

TEST_F(SelectionTest, FinerScalesAreSearchedBeforeNoChartIsSaid) {
  Chart("00Detail.map", kDetail);
  // The 05Far chart covers latitudes 39 to 40, so it cannot hold the position.
  Chart("05Far.map", {40.0, 39.0, -106.0, -105.0});
  Load();
  // Nothing at the desired scale or coarser holds the position; the detail chart does.
  for (int desired : {3, 1, 2}) {
    Step(kDetailLat, kDetailLon, desired);
    EXPECT_EQ(Current(), std::make_pair(0, 0)) << desired;
    EXPECT_FALSE(sel.NoChart);
  }
  // The detail chart is handed to ShowChart once over the three steps, because a step that keeps
  // the current chart does not show it again.
  EXPECT_EQ(shown, std::vector<std::string>{"00Detail.mpak"}) << "loaded once";
}

TEST_F(SelectionTest, MissingAndDamagedPackagesAreSkippedAndTheSearchGoesOn) {
  Chart("00Absent.map", kDetail);
  Chart("00Damaged.map", kDetail);
  Chart("00Sound.map", kDetail);
  ASSERT_EQ(AuditCharts(data), 0);
  // The absent chart loses its package, and the damaged chart's package is cut to 700 bytes. All
  // three maps still load as records.
  std::filesystem::remove(data + "/M00/00Absent.mpak");
  std::filesystem::resize_file(data + "/M00/00Damaged.mpak", 700);
  ASSERT_EQ(LoadMapData(data, sel.Maps).Maps, 3);
  EXPECT_TRUE(Logged("LoadMapData() - Map file unavailable: " + data + "/M00/00Absent.mpak\n"));

  Step(kDetailLat, kDetailLon, 0);
  // Index 0 is unavailable and index 1 is refused when read and then marked unavailable, so the
  // search goes on to index 2.
  EXPECT_EQ(Current(), std::make_pair(0, 2));
  EXPECT_FALSE(sel.Maps.Sets[0][1].Available);
  EXPECT_TRUE(Logged("ReadPackage() - Refused " + data + "/M00/00Damaged.mpak: ImageLength beyond the file\n"));
}

TEST_F(SelectionTest, ThreeMissesInARowMeanNoChart) {
  Chart("00Detail.map", kDetail);
  Load();
  for (int miss = 1; miss <= 3; ++miss) {
    Step(10.0, 10.0, 0);
    EXPECT_EQ(sel.NoChart, miss == 3) << miss;
    // MissCount stops at 2, while NoChart is set on the third miss and stays set on later misses.
    EXPECT_EQ(sel.MissCount, std::min(miss, 2));
    EXPECT_EQ(Current(), std::make_pair(-1, -1));
  }
  Step(10.0, 10.0, 0);
  EXPECT_TRUE(sel.NoChart);
  EXPECT_EQ(sel.MissCount, 2);

  // One hit clears both NoChart and the miss count.
  Step(kDetailLat, kDetailLon, 0);
  EXPECT_FALSE(sel.NoChart);
  EXPECT_EQ(sel.MissCount, 0);
  EXPECT_EQ(Current(), std::make_pair(0, 0));
}

// Step counts a hit while the current chart is kept, and CountMapHits logs the count. When
// HitCount reaches ReselectAfterHits, CountMapHits invalidates the map and resets the count. The
// next step then searches again, and because the position is inside the bezel margin, it takes the
// wide chart.
TEST_F(SelectionTest, AChartNearTheBezelIsReselectedAfter20Hits) {
  Chart("01Wide.map", kWide);
  Chart("00Detail.map", kDetail);
  Load();
  Step(kDetailLat, kDetailLon, 0);
  ASSERT_EQ(Current(), std::make_pair(0, 0));

  // The aircraft drifts to the detail chart's edge: the chart is kept while it contains
  // the aircraft, and the drawing side counts the hits.
  for (int hit = 1; hit < ReselectAfterHits; ++hit) {
    Step(kDetailLat, -122.749, 0);
    EXPECT_EQ(sel.HitCount, hit);
    CountMapHits(sel);
    EXPECT_EQ(Current(), std::make_pair(0, 0));
  }
  EXPECT_TRUE(Logged("MapHits 19\n"));
  Step(kDetailLat, -122.749, 0);
  EXPECT_EQ(sel.HitCount, ReselectAfterHits);
  CountMapHits(sel);
  EXPECT_TRUE(Logged("Invalidating map\n"));
  EXPECT_EQ(sel.HitCount, 0);

  Step(kDetailLat, -122.749, 0);
  EXPECT_EQ(Current(), std::make_pair(1, 0));
  EXPECT_EQ(shown, (std::vector<std::string>{"00Detail.mpak", "01Wide.mpak"}));
}

TEST_F(SelectionTest, TheChartShownIsTakenBackWithoutLoadingItAgain) {
  Chart("00Detail.map", kDetail);
  Load();
  Step(kDetailLat, kDetailLon, 0);
  // Three misses set NoChart, as the previous test shows.
  for (int miss = 0; miss < 3; ++miss) Step(10.0, 10.0, 0);
  ASSERT_TRUE(sel.NoChart);
  Step(kDetailLat, kDetailLon, 0);
  EXPECT_EQ(Current(), std::make_pair(0, 0));
  EXPECT_FALSE(sel.NoChart);
  // Taking back the chart that was already shown does not hand it to ShowChart again.
  EXPECT_EQ(shown.size(), 1u);
  Step(kDetailLat, kDetailLon, 0);
  // The step that takes the chart back leaves HitCount at 0, so this next step makes it 1.
  EXPECT_EQ(sel.HitCount, 1);
}

TEST_F(SelectionTest, TheDesiredScaleIsCorrectedAndAnUnlinkedStepUsesTheDefaultPosition) {
  Chart("00Detail.map", kDetail);
  Load();
  sel.LogSelection = true;
  // Desired scales below 0 are raised to 0 and those above 3 are lowered to 3. With LogSelection
  // set, each stage of the search is logged.
  Step(kDetailLat, kDetailLon, -1);
  EXPECT_TRUE(Logged("Corrected DSM below 0\n"));
  EXPECT_EQ(sel.DesiredSet, 0);
  EXPECT_TRUE(Logged("Update() - Desired Map Scale: 0  Current Map Scale -1\n"));
  EXPECT_TRUE(Logged("Searching scale: 0\n"));
  EXPECT_TRUE(Logged("Map Candidate: Scale: 0  Index: 0\n"));
  Step(10.0, 10.0, 7);
  EXPECT_TRUE(Logged("Corrected DSM above 3\n"));
  EXPECT_EQ(sel.DesiredSet, 3);
  EXPECT_TRUE(Logged("No map found, DT: 3\n"));

  // Clearing any one of the three link flags alone makes the step use the default position.
  for (auto unlinked : {&Inputs::Linked, &Inputs::SimConnected, &Inputs::InterfaceConnected}) {
    in.*unlinked = false;
    Step(kDetailLat, kDetailLon, 0);
    EXPECT_EQ(sel.Latitude, DefaultLatitude);
    EXPECT_EQ(sel.Longitude, DefaultLongitude);
    in.*unlinked = true;
  }
  // A position this close to zero latitude and longitude is also replaced by the default.
  Step(0.001, -0.001, 0);
  EXPECT_EQ(sel.Latitude, DefaultLatitude);
  Step(kDetailLat, kDetailLon, 0);
  EXPECT_EQ(sel.Latitude, kDetailLat);
  // Sets 0 to 3 are valid, so FindMap rejects scale 4 with -1 and logs the caller's tag.
  EXPECT_EQ(FindMap(sel, 4, kDetailLat, kDetailLon, "test"), -1);
  EXPECT_TRUE(Logged("FindMap() Invalid Scale: 4. Caller: test\n"));
}

}  // namespace
}  // namespace charts
