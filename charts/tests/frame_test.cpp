/*
 * Tests the chart frame in two stages. LayOutFrame turns a Selection, FrameInputs and a FrameState
 * into a FrameLayout of view and source rectangles, marks, labels and status texts. PaintFrame
 * then draws such a layout onto a canvas with the chart image, symbol images and an optional
 * bezel. Layout tests compare numbers worked out by hand, and paint tests count pixel colours.
 * FrameState carries over from one LayOutFrame call to the next. Further tests cover status texts,
 * the bezel margin, rotation, the flown track, fitting the no-map note, and loading symbol images.
 */
#include "charts/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "charts/config.h"
#include "charts/tests/chart_files.h"
#include "common/log.h"
#include "testkit/testkit.h"

namespace charts {
namespace {

namespace pc = platform::canvas;
using testing::Logged;

// Charts here start at 48N 123W and are 1024 pixels a degree, in 256-pixel tiles of a
// quarter degree, so every whole pixel is an exact latitude and longitude.
constexpr double kPixelsPerDegree = 1024;
// Pixel rows to latitude: py 512 gives 48 - 0.5 = 47.5.
double LatOf(int py) { return 48.0 - py / kPixelsPerDegree; }
// Pixel columns to longitude: px 512 gives -123 + 0.5 = -122.5.
double LonOf(int px) { return -123.0 + px / kPixelsPerDegree; }

// A chart of columns × rows quarter-degree tiles from 48N 123W, marked available and already
// loaded so that layout uses its size; Record(4, 4) is a square of 1024 pixels, one degree a side.
MapRecord Record(int columns, int rows) {
  MapRecord r;
  r.Chart = {48.0, 48.0 - rows * 0.25, -123.0, -123.0 + columns * 0.25};
  r.Tiles = testing::EvenTiles(r.Chart, columns, rows);
  r.Width = columns * TilePixels;
  r.Height = rows * TilePixels;
  r.Rows = rows;
  r.Columns = columns;
  r.Available = r.Loaded = true;
  return r;
}

// A 406 x 306 client: a 400 x 300 view at (3, 3), whose centre is (203, 153).
struct FrameTest : ::testing::Test {
  // A folder of its own: cases run side by side, each with its own log.
  testkit::ScratchDir dir;
  Selection sel;
  // Carries over between Lay calls: the last good aircraft pixel and the count of missing-image
  // log lines depend on it.
  FrameState state;
  FrameInputs in;

  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("Charts.log"));
    in.ClientWidth = 406;
    in.ClientHeight = 306;
    in.ChartImage = true;
    in.Linked = in.InterfaceConnected = in.SimConnected = true;
    // Every fixture case starts on set 2 with a 4 × 4 chart and the aircraft on the image's middle
    // pixel.
    UseChart(2, Record(4, 4));
    At(512, 512);
  }
  // Fonts cached while measuring and painting are released after each case.
  void TearDown() override { pc::ReleaseFontCaches(); }
  // Replaces the whole set with this one record at index 0 and makes it the current chart.
  void UseChart(int set, MapRecord r) {
    r.Set = set;
    r.Index = 0;
    sel.Maps.Sets[static_cast<size_t>(set)] = {r};
    sel.CurrentSet = set;
    sel.CurrentIndex = 0;
  }
  void At(int px, int py) {
    in.Latitude = LatOf(py);
    in.Longitude = LonOf(px);
  }
  FrameLayout Lay() { return LayOutFrame(sel, in, state); }
};

TEST_F(FrameTest, PlacesTheViewAndTheAircraftOnTheChart) {
  struct Case {
    const char* what;
    int columns, rows, px, py;
    PixelMark aircraft;
    Rect source;
    int destX, destY;
  };
  // The source is the aircraft pixel less the view's half size, held inside the image. Mid-chart:
  // 512 - 200 = 312 and 512 - 150 = 362. Bottom-right: x is held at 1024 - 400 = 624 and y at 1024
  // - 300 = 724, so the aircraft sits at 3 + 1000 - 624 = 379 and 3 + 1020 - 724 = 299. A
  // 256-pixel image is centred at 3 + 72 = 75 and 3 + 22 = 25, putting its pixel 64 at 139, 89.
  const Case cases[] = {
      {"mid-chart: aircraft at the view's centre", 4, 4, 512, 512, {203, 153}, {312, 362, 400, 300}, 3, 3},
      {"near the top-left corner", 4, 4, 100, 50, {103, 53}, {0, 0, 400, 300}, 3, 3},
      {"near the bottom-right corner", 4, 4, 1000, 1020, {379, 299}, {624, 724, 400, 300}, 3, 3},
      {"at the left edge only", 4, 4, 0, 512, {3, 153}, {0, 362, 400, 300}, 3, 3},
      {"an image smaller than the view is centred", 1, 1, 64, 64, {139, 89}, {0, 0, 256, 256}, 75, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseChart(2, Record(c.columns, c.rows));
    At(c.px, c.py);
    const FrameLayout f = Lay();
    ASSERT_EQ(f.Kind, FrameKind::Chart);
    EXPECT_EQ(f.View, (Rect{3, 3, 400, 300}));
    EXPECT_TRUE(f.Aircraft);
    EXPECT_EQ((PixelMark{f.AircraftX, f.AircraftY}), c.aircraft);
    EXPECT_EQ(f.ChartSource, c.source);
    EXPECT_EQ(f.ChartDestX, c.destX);
    EXPECT_EQ(f.ChartDestY, c.destY);
  }
}

TEST_F(FrameTest, KeepsTheLastGoodAircraftPixelWhenThePositionLeavesTheChart) {
  sel.LogSelection = true;
  At(100, 50);
  const FrameLayout first = Lay();
  // 49.5N lies north of the chart's 48N top edge, so no pixel can be found for it.
  in.Latitude = 49.5;  // north of the chart
  const FrameLayout second = Lay();
  // The aircraft stays at the previous frame's pixel, and with LogSelection set the failure is
  // logged.
  EXPECT_EQ((PixelMark{second.AircraftX, second.AircraftY}), (PixelMark{first.AircraftX, first.AircraftY}));
  EXPECT_TRUE(Logged("GetMapPoints fail\n"));
}

TEST_F(FrameTest, MissingChartImageSkipsTheFrameAndLogsAtMostTenTimes) {
  in.ChartImage = false;
  // Every frame without a chart image is skipped, and the logged count stops at NullChartLogLimit
  // however many frames follow.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Lay().Kind, FrameKind::Skip);
  EXPECT_EQ(state.NullChartLogs, NullChartLogLimit);
  EXPECT_TRUE(Logged("PaintChart() - MapBitMap is NULL\n"));
}

TEST_F(FrameTest, OverlaySymbolsSitAtTheirChartPixelsWithLabelsWholeAndOnePerCell) {
  in.Captain.Airports = true;
  // The view's top-left shows image pixel (312, 362); frame pixel = image pixel - (309, 359).
  const std::vector<Place> airports{
      {"KAAA", LatOf(412), LonOf(612)},  // frame (303, 53)
      {"KBBB", LatOf(414), LonOf(614)},  // same grid cell as KAAA: symbol, no label
      {"KCCC", LatOf(512), LonOf(700)},  // frame (391, 153): no room on the right, so on the left
      {"KDDD", LatOf(100), LonOf(100)},  // on the chart, outside the view
      {"KEEE", 49.5, -122.5},            // off the chart
  };
  in.Airports = airports;
  // Only airports inside the view get a symbol, so KDDD and KEEE have none. Label boxes here are 9
  // pixels a character and 15 high, placed 6 right of the mark and 7 above it: KAAA's is at 303 +
  // 6 = 309, 53 - 7 = 46. KBBB shares KAAA's grid cell and gets no label. KCCC's label would end
  // at 391 + 6 + 36 = 433, past the view's right edge at 403, so it goes left to 391 - 6 - 36 =
  // 349.
  const FrameLayout f = Lay();
  const std::vector<SymbolMark> symbols{
      {SymbolKind::Airport, 303, 53}, {SymbolKind::Airport, 305, 55}, {SymbolKind::Airport, 391, 153}};
  EXPECT_EQ(f.Symbols, symbols);
  const std::vector<LabelMark> labels{{LabelKind::Symbol, "KAAA", {309, 46, 36, 15}},
                                      {LabelKind::Symbol, "KCCC", {349, 146, 36, 15}}};
  EXPECT_EQ(f.Labels, labels);
}

TEST_F(FrameTest, ScaleSetAndPilotOptionsChooseTheLists) {
  const std::vector<Place> airports{{"APT", LatOf(412), LonOf(412)}};
  const std::vector<Place> navaids{{"NAV", LatOf(512), LonOf(412)}};
  const std::vector<Place> waypoints{{"WPT", LatOf(592), LonOf(412)}};  // its name clear of the bottom bar
  in.Airports = airports;
  in.Navaids = navaids;
  in.Waypoints = waypoints;
  struct Case {
    int set;
    MapOptions captain, firstOfficer;
    size_t airports, navaids, waypoints, labels;
  };
  const MapOptions all{true, true, true}, none{};
  const Case cases[] = {
      {0, all, all, 0, 0, 0, 0},   {1, all, none, 0, 1, 1, 2},
      {2, none, all, 1, 1, 1, 3},  {3, all, all, 1, 1, 0, 0},
      {2, none, none, 0, 0, 0, 0}, {2, {false, true, false}, {true, false, false}, 1, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "set " << c.set);
    UseChart(c.set, Record(4, 4));
    in.Captain = c.captain;
    in.FirstOfficer = c.firstOfficer;
    // Set 0 draws none of the three lists, set 1 no airports, set 2 all three, and set 3 no
    // waypoints and no labels at all. Within a set, a kind is drawn when either pilot's options
    // ask for it: in the last case the captain asks for navaids and the first officer for
    // airports, giving one of each.
    const FrameLayout f = Lay();
    auto count = [&](SymbolKind k) {
      return static_cast<size_t>(
          std::count_if(f.Symbols.begin(), f.Symbols.end(), [&](auto& s) { return s.Kind == k; }));
    };
    EXPECT_EQ(count(SymbolKind::Airport), c.airports);
    EXPECT_EQ(count(SymbolKind::Navaid), c.navaids);
    EXPECT_EQ(count(SymbolKind::Waypoint), c.waypoints);
    EXPECT_EQ(f.Labels.size(), c.labels);
  }
}

TEST_F(FrameTest, TrackKeepsTheLastFiftyPoints) {
  std::vector<TrackPoint> track;
  // Sixty points one pixel apart along image row 512, from x 400 to 459.
  for (int i = 0; i < 60; ++i) track.push_back({LatOf(512), LonOf(400 + i)});
  in.Track = track;
  const FrameLayout f = Lay();
  // Only the last fifty, 410 to 459, reach the layout. Each becomes its image pixel less (309,
  // 359), so 410 gives 101 and row 512 gives 153.
  ASSERT_EQ(f.Track.size(), 50u);
  EXPECT_EQ(f.Track.front(), (PixelMark{410 - 309, 153}));
  EXPECT_EQ(f.Track.back(), (PixelMark{459 - 309, 153}));
}

TEST_F(FrameTest, TrafficTableFollowsTheScaleSetAndLabelsKeepTheirDistance) {
  const std::vector<TrafficTarget> airborne{{7, "AIR1", LatOf(512), LonOf(412)},
                                            {8, "AIR2", LatOf(512), LonOf(462)},  // 50 pixels from AIR1
                                            {0, "EMPTY", LatOf(412), LonOf(412)}};
  const std::vector<TrafficTarget> ground{{9, "GND1", LatOf(412), LonOf(512)}};
  in.Airborne = airborne;
  in.Ground = ground;
  UseChart(0, Record(4, 4));
  FrameLayout f = Lay();
  // Set 0 shows only ground traffic: GND1's image pixel (512, 412) gives frame (203, 53), and its
  // label is the only one.
  EXPECT_EQ(f.Traffic, (std::vector<PixelMark>{{203, 53}}));
  ASSERT_EQ(f.Labels.size(), 1u);
  EXPECT_EQ(f.Labels[0].Text, "GND1");

  UseChart(1, Record(4, 4));
  f = Lay();
  // Set 1 shows only airborne traffic, and the target with 0 in its first field is not drawn at
  // all. AIR2, 50 pixels from AIR1, keeps its mark but loses its label. A traffic label sits 10
  // right of its mark and 7 above, so AIR1's starts at 113, 146.
  EXPECT_EQ(f.Traffic, (std::vector<PixelMark>{{103, 153}, {153, 153}}));
  ASSERT_EQ(f.Labels.size(), 1u);
  EXPECT_EQ(f.Labels[0], (LabelMark{LabelKind::Traffic, "AIR1", {113, 146, 36, 15}}));
}

TEST_F(FrameTest, PlanIsDrawnOnlyWhenValid) {
  struct Case {
    const char* what;
    int legs;
    bool staleStamp;
    size_t drawn;
  };
  const Case cases[] = {{"29 legs", 29, false, 29},
                        {"30 legs", 30, false, 0},
                        {"no legs", 0, false, 0},
                        {"a stale leg", 5, true, 0},
                        {"one leg", 1, false, 1}};
  // A plan is drawn only when every leg's stamp equals this version; the legs below carry 4 unless
  // made stale.
  in.PlanVersion = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlanLeg> plan;
    for (int i = 0; i < c.legs; ++i) plan.push_back({"L" + std::to_string(i), LatOf(512), LonOf(412 + 5 * i), 4});
    if (c.staleStamp) plan.back().VersionStamp = 3;
    in.Plan = plan;
    const FrameLayout f = Lay();
    // 29 legs are drawn, while 30 draw nothing at all, and one stale leg hides the whole plan.
    EXPECT_EQ(f.Plan.size(), c.drawn);
    if (c.drawn > 0) {
      // A plan ident sits 15 left of and 12 above its point: the mark (103, 153) gives 88, 141,
      // and "L0" is 18 wide.
      EXPECT_EQ(f.Labels.front(), (LabelMark{LabelKind::Plan, "L0", {88, 141, 18, 15}}));
    }
  }
}

// A plan point's ident is written once: by the plan where the overlays would name it too,
// not at all where the chart names that kind itself; a callsign steps aside for it.
TEST_F(FrameTest, PlanIdentsAreWrittenOnceAndCallsignsGiveWay) {
  const std::vector<Place> waypoints{{"WPT", LatOf(512), LonOf(412)}};  // frame (103, 153)
  const std::vector<PlanLeg> plan{{"WPT", LatOf(512), LonOf(412), 1}, {"USER", LatOf(462), LonOf(512), 1}};
  const std::vector<TrafficTarget> traffic{{9, "TFC9", LatOf(518), LonOf(530)}};  // frame (221, 159)
  in.Waypoints = waypoints;
  in.Plan = plan;
  in.PlanVersion = 1;
  // Waypoints are asked for, so set 1 draws them and names them by overlay.
  in.Captain.Waypoints = true;
  // The same target is both airborne and ground, so it is on whichever list the set shows.
  in.Airborne = in.Ground = traffic;
  struct Case {
    int set;
    std::vector<LabelMark> labels;
  };
  const Case cases[] = {
      // Waypoints named by the overlay: the plan writes WPT, the list does not again.
      {1,
       {{LabelKind::Plan, "WPT", {88, 141, 27, 15}},
        {LabelKind::Plan, "USER", {188, 91, 36, 15}},
        {LabelKind::Traffic, "TFC9", {231, 152, 36, 15}}}},
      // Waypoints left to the chart: its name serves; a point of no list is still named.
      {3, {{LabelKind::Plan, "USER", {188, 91, 36, 15}}, {LabelKind::Traffic, "TFC9", {231, 152, 36, 15}}}},
  };
  // In set 1 the plan labels WPT at 88, 141 and the overlay does not label it again. USER's image
  // pixel (512, 462) gives frame (203, 103), so its label box is at 188, 91.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    UseChart(c.set, Record(4, 4));
    EXPECT_EQ(Lay().Labels, c.labels);
  }
  // USER's ident where the callsign would go: the callsign goes left of its mark.
  const std::vector<PlanLeg> inTheWay{{"USER", LatOf(525), LonOf(550), 1}};  // frame (241, 166)
  in.Plan = inTheWay;
  const FrameLayout f = Lay();
  ASSERT_EQ(f.Labels.size(), 2u);
  // USER at frame (241, 166) takes the box at (226, 154). TFC9's usual box at 231, 152 would
  // overlap it, so the callsign moves left to 221 - 10 - 36 = 175.
  EXPECT_EQ(f.Labels[0], (LabelMark{LabelKind::Plan, "USER", {226, 154, 36, 15}}));
  EXPECT_EQ(f.Labels[1], (LabelMark{LabelKind::Traffic, "TFC9", {175, 152, 36, 15}}));
}

TEST(FrameTexts, StatusBarTextsAreByteExact) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {LatitudeText(47.4489), "Lat:  47.45"},
      {LatitudeText(-5.5), "Lat:  -5.50"},
      {LongitudeText(-122.3094), "Long: -122.309"},
      {LongitudeText(12.345), "Long:  12.35"},
      {LongitudeText(3.5), "Long:  3.50"},
      {TimeText(0), "GMT: 00:00"},
      {TimeText(13 * 60 + 7), "GMT: 13:07"},
      {TimeText(1440 + 61), "GMT: 01:01"},
      {TimeText(-1), "GMT: 23:59"},
      {HeadingText(5.9), "Hdg:  5"},
      {HeadingText(271.4), "Hdg: 271"},
      {HeadingText(360), "Hdg:  0"},
      {AltitudeText(3), "Alt: 00"},
      {AltitudeText(12345), "Alt: 12340"},
      {AltitudeText(250000), "Alt: 99990"},
      {AirSpeedText(7.9), "Air Speed: 7"},
      {AirSpeedText(250), "Air Speed: 250"},
      {std::string(Attribution), "\xC2\xA9 OpenStreetMap contributors"},
  };
  // Minutes wrap around the day both ways: 1501 gives 01:01 and -1 gives 23:59. Headings and air
  // speeds are cut, not rounded, so 5.9 gives 5 and 360 gives 0. Altitude is cut to tens, so 12345
  // gives 12340, and it is held at 99990.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(FrameTest, StatusBarsMoveWithTheBezel) {
  in.Latitude = LatOf(512);
  FrameLayout f = Lay();
  // Without the bezel, the bars are 290 wide and 22 high, 58 in from the left.
  EXPECT_EQ(f.TopBar, (Rect{58, 23, 290, 22}));
  EXPECT_EQ(f.BottomBar, (Rect{58, 256, 290, 22}));
  EXPECT_EQ(f.TopTexts[0].Text, "Lat:  47.50");
  in.Bezel = true;
  f = Lay();
  EXPECT_EQ(f.TopBar.y, 3 + 20 + 25);  // a 400-pixel view
  // With the bezel, the bottom bar sits 67 above the client's bottom edge.
  EXPECT_EQ(f.BottomBar.y, 306 - 67);
}

TEST_F(FrameTest, ChartNameBannerShowsForFourSeconds) {
  in.ChartName = "02Seattle";
  in.SecondsSinceChartChange = 3.9;
  FrameLayout f = Lay();
  EXPECT_TRUE(f.Banner);
  EXPECT_EQ(f.BannerText.X, 3 + 50);
  // The banner starts 50 right of the view's left edge and BannerGap below the top bar.
  EXPECT_EQ(f.BannerText.Y, f.TopBar.y + f.TopBar.h + BannerGap) << "below the bar, not over it at an eighth";
  in.SecondsSinceChartChange = 4.0;
  // At exactly 4.0 seconds the banner is gone; it shows only for times below four.
  EXPECT_FALSE(Lay().Banner);

  // Drawn with the real font, the name stays clear of the top bar in every window size,
  // with the bezel and without.
  in.SecondsSinceChartChange = 0;
  for (const bool bezel : {false, true}) {
    for (const int size : {300, 400, 500, 600, 800, 1000}) {
      in.Bezel = bezel;
      in.ClientWidth = in.ClientHeight = size;
      f = Lay();
      ASSERT_TRUE(f.Banner);
      pc::Canvas c = pc::MakeCanvas(size, size);
      // The layout's position is checked against the text as the real bold font of size 20 draws
      // it, which the layout's numbers alone cannot show.
      const pc::TextBox box =
          pc::MeasureText(c, f.BannerText.Text, f.BannerText.X, f.BannerText.Y, {.size = 20, .bold = true});
      EXPECT_GE(box.y, f.TopBar.y + f.TopBar.h) << size << (bezel ? " with the bezel" : "");
      EXPECT_LE(box.y + box.height, f.BottomBar.y) << size;
    }
  }
}

TEST_F(FrameTest, TheNoMapNoteIsWholeInSmallWindows) {
  sel.NoChart = true;
  const std::string folder = "/home/pilot/Orvane/Charts";
  in.ChartFolder = folder;
  for (const int size : {300, 400, 600, 800}) {
    in.ClientWidth = in.ClientHeight = size;
    const FrameLayout f = Lay();
    ASSERT_EQ(f.Kind, FrameKind::Message);
    pc::Canvas c = pc::MakeCanvas(size, size);
    // FitMessage places each line of the note for this canvas. Every line must come back whole,
    // within MessageSideMargin of both sides to half a pixel, and below the previous line to
    // within one pixel.
    const std::vector<PlacedText> lines = FitMessage(c, f);
    ASSERT_EQ(lines.size(), f.MessageLines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Text, f.MessageLines[i]) << size << ": whole";
      EXPECT_GE(lines[i].Box.x, MessageSideMargin - 0.5) << lines[i].Text << " at " << size;
      EXPECT_LE(lines[i].Box.x + lines[i].Box.width, size - MessageSideMargin + 0.5) << lines[i].Text << " at " << size;
      if (i > 0) {
        EXPECT_GE(lines[i].Box.y, lines[i - 1].Box.y + lines[i - 1].Box.height - 1) << "no overlap";
      }
    }
    EXPECT_EQ(f.MessageLines.back(), folder) << "the note names the place";
    // Painted: nothing white touches the sides.
    PaintFrame(c, f, {}, {}, nullptr, sel);
    for (int y = 0; y < size; ++y)
      for (const int x : {0, 1, size - 2, size - 1}) ASSERT_LT(pc::PixelAt(c, x, y).r, 150) << x << "," << y;
  }
  // A folder too long for any size keeps its end.
  in.ClientWidth = in.ClientHeight = 300;
  // A folder of over 200 characters cannot fit in 300 pixels. Its line is cut at the front with
  // "...", so the end stays, within the margin.
  const std::string deep = "/" + std::string(200, 'd') + "/Charts";
  in.ChartFolder = deep;
  pc::Canvas c = pc::MakeCanvas(300, 300);
  const std::vector<PlacedText> lines = FitMessage(c, Lay());
  EXPECT_EQ(lines.back().Text.substr(0, 3), "...");
  EXPECT_EQ(lines.back().Text.substr(lines.back().Text.size() - 7), "/Charts");
  EXPECT_LE(lines.back().Box.x + lines.back().Box.width, 300 - MessageSideMargin + 0.5);
}

TEST_F(FrameTest, NoChartGivesTheMessageForTheLinkState) {
  sel.NoChart = true;
  in.Latitude = 47.4489;
  in.Longitude = -122.3094;
  in.ChartFolder = "/data/Charts";
  // With every link up, the note gives the position to two places and says where more charts go.
  EXPECT_EQ(Lay().MessageLines,
            (std::vector<std::string>{"No Map Available", "For Current Area", "  47.45  -122.31",
                                      "More charts (.mpak) go in M00, M01, M05 or M10 of", "/data/Charts"}));
  in.SimConnected = false;
  EXPECT_EQ(Lay().MessageLines, (std::vector<std::string>{"No Connection", "To Simulator"}));
  in.InterfaceConnected = false;
  EXPECT_EQ(Lay().MessageLines, (std::vector<std::string>{"No Connection", "To Interface"}));
  in.Linked = false;
  const FrameLayout f = Lay();
  EXPECT_EQ(f.Kind, FrameKind::Message);
  // Links are switched off in turn while the earlier ones stay off. This shows the Hubkeeper link
  // outranks the interface, and the interface outranks the simulator.
  EXPECT_EQ(f.MessageLines, (std::vector<std::string>{"No Connection", "To Hubkeeper"}));
}

pc::Image Solid(int w, int h, pc::Rgb colour) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, 255});
  std::string why;
  // The reason string is discarded; the pixel count always matches w × h × 4 here.
  return pc::FromPixels(w, h, rgba, why);
}

TEST_F(FrameTest, PaintedFrameShowsChartAircraftAndSymbols) {
  in.Captain.Airports = true;
  const std::vector<Place> airports{{"KAAA", LatOf(412), LonOf(412)}};  // frame (103, 53)
  in.Airports = airports;
  const FrameLayout f = Lay();
  const pc::Image chart = Solid(1024, 1024, {100, 150, 100});
  SymbolImages symbols;
  symbols.Aircraft = Solid(100, 100, {255, 255, 0});
  symbols.Airport = Solid(50, 50, {0, 0, 255});
  pc::Canvas c = pc::MakeCanvas(406, 306);
  // The chart fills the view and the margin outside it stays black. The aircraft is painted opaque
  // on its pixel, 20 across, so 12 to its right is chart again. The airport symbol sits at (103,
  // 53), and the top bar is pale grey.
  PaintFrame(c, f, chart, symbols, nullptr, sel);
  EXPECT_EQ(pc::PixelAt(c, 10, 200), (pc::Rgba{100, 150, 100, 255}));                        // the chart
  EXPECT_EQ(pc::PixelAt(c, 1, 1), (pc::Rgba{0, 0, 0, 255}));                                 // the margin
  EXPECT_EQ(pc::PixelAt(c, f.AircraftX, f.AircraftY), (pc::Rgba{255, 255, 0, 255}));         // opaque
  EXPECT_EQ(pc::PixelAt(c, f.AircraftX + 12, f.AircraftY), (pc::Rgba{100, 150, 100, 255}));  // a fifth: 20 pixels
  EXPECT_EQ(pc::PixelAt(c, 103, 53), (pc::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pc::PixelAt(c, f.TopBar.x + 1, f.TopBar.y + 1), (pc::Rgba{230, 230, 230, 255}));
}

// The program's own aircraft art on the palest terrain tint, at every heading: opaque
// yellow inside a dark rim, so that it stands out wherever it flies.
TEST_F(FrameTest, TheAircraftIsOpaqueAndRimmedOnPaleTerrain) {
  std::string why;
  SymbolImages symbols;
  // The program's real aircraft art, so its own colours and rim are what is checked.
  symbols.Aircraft = pc::LoadPng(std::string(QEL_CHART_ART_DIR) + "/Airplane.png", why);
  ASSERT_FALSE(symbols.Aircraft.Empty()) << why;
  const pc::Image chart = Solid(1024, 1024, {240, 238, 236});
  for (const double heading : {0.0, 30.0, 90.0, 135.0, 200.0, 315.0}) {
    in.TrueHeading = heading;
    const FrameLayout f = Lay();
    pc::Canvas c = pc::MakeCanvas(406, 306);
    PaintFrame(c, f, chart, symbols, nullptr, sel);
    int yellow = 0, rim = 0;
    // A 31 × 31 square around the aircraft's pixel, checked at each heading.
    for (int y = f.AircraftY - 15; y <= f.AircraftY + 15; ++y)
      for (int x = f.AircraftX - 15; x <= f.AircraftX + 15; ++x) {
        const pc::Rgba p = pc::PixelAt(c, x, y);
        yellow += p.r > 240 && p.g > 200 && p.b < 40;  // the art's own yellow, not blended
        rim += p.r < 110 && p.g < 110 && p.b < 110;
      }
    EXPECT_GE(yellow, 20) << heading;
    EXPECT_GE(rim, 40) << heading;
  }
}

// Pixels of the canvas inside r that pass the test.
int Count(const pc::Canvas& c, Rect r, const std::function<bool(pc::Rgba)>& test) {
  // Each pixel that passes adds one; r is counted from its top-left corner, w by h.
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += test(pc::PixelAt(c, x, y));
  return n;
}
// These are bounds rather than exact colours; none of them matches the chart green or the greys
// used here.
bool IsMagenta(pc::Rgba p) { return p.r > 200 && p.b > 200 && p.g < 100; }
bool IsBlue(pc::Rgba p) { return p.b > 150 && p.r < 80 && p.g < 80; }
bool IsRed(pc::Rgba p) { return p.r > 200 && p.g < 40 && p.b < 40; }
bool IsDark(pc::Rgba p) { return p.r < 60 && p.g < 60 && p.b < 60; }
// The colour Solid paints for the charts below, opaque.
constexpr pc::Rgba kChartGreen{100, 150, 100, 255};

TEST_F(FrameTest, PaintedTrafficIsARedCrossAndSquareWithItsCallsign) {
  UseChart(1, Record(4, 4));
  const std::vector<TrafficTarget> airborne{{7, "AIR1", LatOf(512), LonOf(412)}};  // frame (103, 153)
  in.Airborne = airborne;
  const FrameLayout f = Lay();
  ASSERT_EQ(f.Traffic, (std::vector<PixelMark>{{103, 153}}));
  pc::Canvas c = pc::MakeCanvas(406, 306);
  // A 17 × 17 box from (95, 145) holds the whole mark, whose arms reach 7 either side of (103,
  // 153).
  PaintFrame(c, f, Solid(1024, 1024, {100, 150, 100}), {}, nullptr, sel);
  // Arms of 7 pixels each way, 3 wide; a 7-pixel square on the centre.
  for (const PixelMark p : {PixelMark{97, 153}, {109, 153}, {103, 147}, {103, 159}, {103, 152}, {102, 154}})
    EXPECT_TRUE(IsRed(pc::PixelAt(c, p.X, p.Y))) << p.X << "," << p.Y;
  for (const PixelMark p : {PixelMark{100, 150}, {106, 150}, {100, 156}, {106, 156}})
    EXPECT_TRUE(IsRed(pc::PixelAt(c, p.X, p.Y))) << "square corner " << p.X << "," << p.Y;
  for (const PixelMark p : {PixelMark{95, 153}, {103, 145}, {99, 149}, {108, 158}, {103, 161}})
    EXPECT_EQ(pc::PixelAt(c, p.X, p.Y), kChartGreen) << "beyond the mark " << p.X << "," << p.Y;
  // All red on the canvas must lie inside that box.
  EXPECT_EQ(Count(c, {0, 0, 406, 306}, IsRed), Count(c, {95, 145, 17, 17}, IsRed)) << "red elsewhere";
  // The callsign in the label box right of it.
  EXPECT_GT(Count(c, {113, 146, 36, 15}, IsDark), 20);
}

TEST_F(FrameTest, PaintedPlanPointsAreMagentaWithABlueIdent) {
  const pc::Image chart = Solid(1024, 1024, {100, 150, 100});
  pc::Canvas c = pc::MakeCanvas(406, 306);
  PaintFrame(c, Lay(), chart, {}, nullptr, sel);
  // Counted before any plan exists, so that later blue can be split into attribution and ident.
  const int attributionBlue = Count(c, {0, 0, 406, 306}, IsBlue);       // the only blue without a plan
  // SEA's image pixel (609, 559) less (309, 359) gives frame (300, 200).
  const std::vector<PlanLeg> plan{{"SEA", LatOf(559), LonOf(609), 2}};  // frame (300, 200)
  in.Plan = plan;
  in.PlanVersion = 2;
  const FrameLayout f = Lay();
  ASSERT_EQ(f.Plan, (std::vector<PixelMark>{{300, 200}}));
  PaintFrame(c, f, chart, {}, nullptr, sel);
  // "O" and "+" centred on the point.
  EXPECT_GT(Count(c, {292, 192, 17, 17}, IsMagenta), 30);
  EXPECT_EQ(Count(c, {0, 0, 406, 306}, IsMagenta), Count(c, {285, 185, 32, 32}, IsMagenta)) << "magenta elsewhere";
  // The ident 15 pixels left of and 12 above the point.
  const int identBlue = Count(c, {285, 188, 27, 15}, IsBlue);
  EXPECT_GT(identBlue, 8);
  EXPECT_EQ(Count(c, {0, 0, 406, 306}, IsBlue), attributionBlue + identBlue) << "blue elsewhere";

  // A stale plan leaves no trace.
  in.PlanVersion = 3;
  // The same canvas is painted over, so any magenta left from the last frame would show; stamp 2
  // against version 3 makes the plan stale.
  PaintFrame(c, Lay(), chart, {}, nullptr, sel);
  EXPECT_EQ(Count(c, {0, 0, 406, 306}, IsMagenta), 0);
}

// A small bezel in the art's manner: a red outer border the painter must cut off, a grey
// band with one opaque black patch, and a transparent opening.
pc::Image SmallBezel() {
  // A 100 × 100 inner part, with BezelCutSide on each side and BezelCutTop and BezelCutBottom
  // above and below, all of that border red.
  constexpr int w = 100 + 2 * BezelCutSide, h = 100 + BezelCutTop + BezelCutBottom;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int ix = x - BezelCutSide, iy = y - BezelCutTop;  // inside the cut
      std::array<std::uint8_t, 4> p{90, 90, 90, 255};
      // Red outside the inner part, a transparent opening from 20 to 80, an opaque black patch at
      // x 5 to 15 and y 40 to 60 in the band, and grey elsewhere.
      if (ix < 0 || iy < 0 || ix >= 100 || iy >= 100)
        p = {255, 0, 0, 255};
      else if (ix >= 20 && ix < 80 && iy >= 20 && iy < 80)
        p = {0, 0, 0, 0};
      else if (ix >= 5 && ix < 15 && iy >= 40 && iy < 60)
        p = {0, 0, 0, 255};
      rgba.insert(rgba.end(), p.begin(), p.end());
    }
  std::string why;
  return pc::FromPixels(w, h, rgba, why);
}

TEST_F(FrameTest, BezelFramesTheChartAndSetsTheMargin) {
  in.Bezel = true;
  const FrameLayout f = Lay();
  ASSERT_TRUE(f.Bezel);
  const pc::Image bezel = SmallBezel();
  ASSERT_FALSE(bezel.Empty());
  pc::Canvas c = pc::MakeCanvas(406, 306);
  PaintFrame(c, f, Solid(1024, 1024, {100, 150, 100}), {}, &bezel, sel);
  EXPECT_EQ(sel.BezelMargin.load(), 37);  // trunc(25 + 25 x 406 / 825)
  // Stretched 4.06 times across and 3.06 down: the band is 81 pixels wide at the sides and
  // 61 high at top and bottom; the opening from (81, 61) to (325, 245).
  const pc::Rgba grey{90, 90, 90, 255};
  for (const PixelMark p : {PixelMark{0, 0}, {405, 305}, {0, 305}, {405, 0}, {40, 100}, {203, 30}, {380, 280}})
    EXPECT_EQ(pc::PixelAt(c, p.X, p.Y), grey) << "band at " << p.X << "," << p.Y;
  for (const PixelMark p : {PixelMark{120, 200}, {90, 70}, {316, 236}, {300, 100}})
    EXPECT_EQ(pc::PixelAt(c, p.X, p.Y), kChartGreen) << "opening at " << p.X << "," << p.Y;
  // The black patch stretches to about x 20 to 61 and y 122 to 184, so (40, 153) falls inside it
  // and must show chart.
  EXPECT_EQ(pc::PixelAt(c, 40, 153), kChartGreen) << "black is see-through";
  EXPECT_EQ(Count(c, {0, 0, 406, 306}, IsRed), 0) << "the outer border is cut off";

  // Without the bezel nothing of it is drawn, even when the image is at hand.
  in.Bezel = false;
  // The same canvas is painted again without the bezel, so the band pixel (40, 100) must now show
  // chart.
  PaintFrame(c, Lay(), Solid(1024, 1024, {100, 150, 100}), {}, &bezel, sel);
  EXPECT_EQ(pc::PixelAt(c, 40, 100), kChartGreen);
}

TEST_F(FrameTest, BezelMarginFollowsTheClientWidth) {
  const pc::Image bezel = SmallBezel();
  struct Case {
    int width, margin;
  };
  // The margin is trunc(25 + 25 × w / 825), held at 50: 100 gives 28, 824 gives 49.97 cut to 49,
  // and 825 or wider gives 50.
  for (const Case k : {Case{100, 28}, Case{400, 37}, Case{824, 49}, Case{825, 50}, Case{826, 50}, Case{1024, 50}}) {
    pc::Canvas c = pc::MakeCanvas(k.width, 20);
    // DrawBezel alone sets the margin, from the canvas width.
    DrawBezel(c, bezel, sel);
    EXPECT_EQ(sel.BezelMargin.load(), k.margin) << k.width;
  }
}

TEST_F(FrameTest, RotatedFrameCarriesItsCornerAlong) {
  // A 40 x 30 frame with its top-left corner marked.
  pc::Canvas frame = pc::MakeCanvas(40, 30);
  pc::FillRect(frame, {0, 0, 2, 2}, {255, 0, 0});
  struct Case {
    int rot, width, height, cornerX, cornerY;
  };
  const Case cases[] = {{RotNone, 40, 30, 0, 0},
                        {RotCcw, 30, 40, 0, 38},
                        {RotCw, 30, 40, 28, 0},
                        {RotInvert, 40, 30, 38, 28},
                        {7, 40, 30, 0, 0}};
  // Quarter turns swap width and height. The marked corner lands at (0, 38) turning
  // counterclockwise, at (28, 0) clockwise and at (38, 28) inverted; an unknown code such as 7
  // leaves the frame as it is.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rot);
    pc::Canvas out;
    RotateFrame(frame, k.rot, out);
    ASSERT_EQ(out.Width(), k.width);
    ASSERT_EQ(out.Height(), k.height);
    EXPECT_EQ(Count(out, {k.cornerX, k.cornerY, 2, 2}, IsRed), 4);
    // Exactly four red pixels, so the turn neither loses nor doubles the corner.
    EXPECT_EQ(Count(out, {0, 0, k.width, k.height}, IsRed), 4);
  }
}

TEST_F(FrameTest, ShippedBezelLeavesTheStatusBarsInSight) {
  std::string why;
  const pc::Image bezel = pc::LoadPng(std::string(QEL_CHART_ART_DIR) + "/bcmtz.rls", why);
  ASSERT_FALSE(bezel.Empty()) << why;
  const pc::Image chart = Solid(2048, 2048, {100, 150, 100});
  UseChart(2, Record(8, 8));
  At(1024, 1024);
  in.Bezel = true;
  in.Altitude = 12340;
  for (const auto& [w, h] : {std::pair{400, 400}, std::pair{1024, 768}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    in.ClientWidth = w;
    in.ClientHeight = h;
    const FrameLayout f = Lay();
    ASSERT_EQ(f.Kind, FrameKind::Chart);
    pc::Canvas plain = pc::MakeCanvas(w, h), framed = pc::MakeCanvas(w, h);
    PaintFrame(plain, f, chart, {}, nullptr, sel);
    PaintFrame(framed, f, chart, {}, &bezel, sel);
    // The bezel must change no pixel inside either status bar.
    for (const Rect r : {f.TopBar, f.BottomBar}) {
      int changed = 0;
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) changed += pc::PixelAt(plain, x, y) != pc::PixelAt(framed, x, y);
      EXPECT_EQ(changed, 0) << "bar at " << r.x << "," << r.y;
    }
    // The attribution's ink, all of it.
    int ink = 0, hidden = 0;
    // Ink is every pixel that is not chart green, from the attribution's top line to the top bar
    // and across the bar's width; none of it may differ once the bezel is drawn.
    for (int y = f.Attribution.Y; y < f.TopBar.y; ++y)
      for (int x = f.TopBar.x; x < f.TopBar.x + f.TopBar.w; ++x) {
        if (pc::PixelAt(plain, x, y) == kChartGreen) continue;
        ++ink;
        hidden += pc::PixelAt(plain, x, y) != pc::PixelAt(framed, x, y);
      }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(hidden, 0);
    // 40 pixels below the centre, the chart shows through the opening.
    EXPECT_EQ(pc::PixelAt(framed, w / 2, h / 2 + 40), kChartGreen);
    // Points on the window's edges must be the bezel's own opaque pixels, never chart.
    for (const PixelMark p :
         {PixelMark{0, 0}, {w - 1, h - 1}, {w / 2, 2}, {2, h / 2}, {w - 3, h / 2}, {w / 2, h - 3}}) {
      const pc::Rgba px = pc::PixelAt(framed, p.X, p.Y);
      EXPECT_NE(px, kChartGreen) << "frame edge at " << p.X << "," << p.Y;
      EXPECT_EQ(px.a, 255);
    }
    EXPECT_EQ(sel.BezelMargin.load(), BezelMarginFor(w));
  }
}

TEST(FlownTrackTest, KeepsAPointEachNauticalMileAndTheLastFifty) {
  // 0.02 degrees of latitude is 1.2 NM, 0.015 is 0.9 NM.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Step {
    const char* what;
    double lat, lon;
    size_t size;
  };
  const Step steps[] = {
      {"the first point", 47.0, -122.0, 1},
      {"0.6 NM on", 47.01, -122.0, 1},
      {"0.9 NM from the last kept", 47.015, -122.0, 1},
      {"1.2 NM from the last kept", 47.02, -122.0, 2},
      {"no latitude", nan, -122.0, 2},
      {"no longitude", 47.5, inf, 2},
      {"1.2 NM east-west at 47N is 0.0293 degrees", 47.02, -121.9707, 3},
  };
  // A point is kept once it lies 1 NM from the last kept point, so 0.6 and 0.9 NM are dropped and
  // 1.2 NM is kept. A NaN or infinite coordinate is ignored and does not become the last kept
  // point.
  FlownTrack track;
  for (const Step& s : steps) {
    AddTrackPoint(track, s.lat, s.lon);
    EXPECT_EQ(track.Points.size(), s.size) << s.what;
  }
  EXPECT_DOUBLE_EQ(track.Points.back().Longitude, -121.9707);

  ClearTrack(track);
  EXPECT_TRUE(track.Points.empty());
  // Sixty points 1.2 NM apart are each kept as they come, and then only the last MaxTrackPoints
  // remain: points 10 to 59.
  for (int i = 0; i < 60; ++i) AddTrackPoint(track, 47.0 + 0.02 * i, -122.0);
  ASSERT_EQ(track.Points.size(), static_cast<size_t>(MaxTrackPoints));
  EXPECT_DOUBLE_EQ(track.Points.front().Latitude, 47.0 + 0.02 * 10);
  EXPECT_DOUBLE_EQ(track.Points.back().Latitude, 47.0 + 0.02 * 59);
}

TEST_F(FrameTest, PaintedMessageFrameCarriesItsText) {
  sel.NoChart = true;
  in.Linked = false;
  const FrameLayout f = Lay();
  pc::Canvas c = pc::MakeCanvas(406, 306);
  PaintFrame(c, f, {}, {}, nullptr, sel);
  // The fill is sampled near the corner, where no text reaches.
  const pc::Rgba fill = pc::PixelAt(c, 2, 2);
  EXPECT_EQ(fill, (pc::Rgba{40, 40, 60, 255}));
  // "No Connection" sits on the line above the middle, "To Hubkeeper" on the middle.
  auto inked = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 406; ++x) n += pc::PixelAt(c, x, y) != fill;
    return n;
  };
  // Rows 121 to 153 hold the first line and rows 153 to 185 the second; nothing is drawn above row
  // 110.
  EXPECT_GT(inked(121, 153), 100);
  EXPECT_GT(inked(153, 185), 100);
  EXPECT_EQ(inked(0, 110), 0);
}

}  // namespace
}  // namespace charts

namespace charts {
namespace {

TEST(SymbolImagesTest, MissingImageGivesItsExitCode) {
  testkit::ScratchDir dir;
  const std::string data = dir / "data";
  testkit::MakeDirectory(data);
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  const platform::canvas::Canvas dot = platform::canvas::MakeCanvas(10, 10);
  struct Step {
    const char* add;  // written before the attempt
    int want;
  };
  // Images load in the order Airplane, AirportDot, WaypointDot, NavAidDot, and the first one
  // missing decides the exit code. Each step adds the file the last step lacked, so the failure
  // moves one along until all four load and the result is 0.
  const Step steps[] = {{nullptr, ExitAircraftImage},
                        {"Airplane.png", ExitAirportImage},
                        {"AirportDot.png", ExitWaypointImage},
                        {"WaypointDot.png", ExitNavaidImage},
                        {"NavAidDot.png", 0}};
  for (const Step& s : steps) {
    std::string why;
    if (s.add) {
      ASSERT_TRUE(platform::canvas::WritePng(dot, data + "/" + s.add, why)) << why;
    }
    // A fresh SymbolImages for each attempt, so nothing loaded earlier carries over.
    SymbolImages images;
    EXPECT_EQ(LoadSymbolImages(data, images), s.want) << (s.add ? s.add : "none");
  }
}

}  // namespace
}  // namespace charts
