#include "charts/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
double LatOf(int py) { return 48.0 - py / kPixelsPerDegree; }
double LonOf(int px) { return -123.0 + px / kPixelsPerDegree; }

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
  FrameState state;
  FrameInputs in;

  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("Charts.log"));
    in.ClientWidth = 406;
    in.ClientHeight = 306;
    in.ChartImage = true;
    in.Linked = in.InterfaceConnected = in.SimConnected = true;
    UseChart(2, Record(4, 4));
    At(512, 512);
  }
  void TearDown() override { pc::ReleaseFontCaches(); }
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
  in.Latitude = 49.5;  // north of the chart
  const FrameLayout second = Lay();
  EXPECT_EQ((PixelMark{second.AircraftX, second.AircraftY}), (PixelMark{first.AircraftX, first.AircraftY}));
  EXPECT_TRUE(Logged("GetMapPoints fail\n"));
}

TEST_F(FrameTest, MissingChartImageSkipsTheFrameAndLogsAtMostTenTimes) {
  in.ChartImage = false;
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Lay().Kind, FrameKind::Skip);
  EXPECT_EQ(state.NullChartLogs, NullChartLogLimit);
  EXPECT_TRUE(Logged("PaintChart() - MapBitMap is NULL\n"));
}

TEST_F(FrameTest, OverlaySymbolsSitAtTheirChartPixelsWithLabelsClippedAndOnePerCell) {
  in.Captain.Airports = true;
  // The view's top-left shows image pixel (312, 362); frame pixel = image pixel - (309, 359).
  const std::vector<Place> airports{
      {"KAAA", LatOf(412), LonOf(612)},  // frame (303, 53)
      {"KBBB", LatOf(414), LonOf(614)},  // same grid cell as KAAA: symbol, no label
      {"KCCC", LatOf(512), LonOf(700)},  // frame (391, 153): label runs off the right edge
      {"KDDD", LatOf(100), LonOf(100)},  // on the chart, outside the view
      {"KEEE", 49.5, -122.5},            // off the chart
  };
  in.Airports = airports;
  const FrameLayout f = Lay();
  const std::vector<SymbolMark> symbols{
      {SymbolKind::Airport, 303, 53}, {SymbolKind::Airport, 305, 55}, {SymbolKind::Airport, 391, 153}};
  EXPECT_EQ(f.Symbols, symbols);
  const std::vector<LabelMark> labels{{LabelKind::Symbol, "KAAA", {309, 46, 28, 14}},
                                      {LabelKind::Symbol, "KCCC", {397, 146, 6, 14}}};
  EXPECT_EQ(f.Labels, labels);
}

TEST_F(FrameTest, ScaleSetAndPilotOptionsChooseTheLists) {
  const std::vector<Place> airports{{"APT", LatOf(412), LonOf(412)}};
  const std::vector<Place> navaids{{"NAV", LatOf(512), LonOf(412)}};
  const std::vector<Place> waypoints{{"WPT", LatOf(612), LonOf(412)}};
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
  for (int i = 0; i < 60; ++i) track.push_back({LatOf(512), LonOf(400 + i)});
  in.Track = track;
  const FrameLayout f = Lay();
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
  EXPECT_EQ(f.Traffic, (std::vector<PixelMark>{{203, 53}}));
  ASSERT_EQ(f.Labels.size(), 1u);
  EXPECT_EQ(f.Labels[0].Text, "GND1");

  UseChart(1, Record(4, 4));
  f = Lay();
  EXPECT_EQ(f.Traffic, (std::vector<PixelMark>{{103, 153}, {153, 153}}));
  ASSERT_EQ(f.Labels.size(), 1u);
  EXPECT_EQ(f.Labels[0], (LabelMark{LabelKind::Traffic, "AIR1", {113, 146, 28, 14}}));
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
  in.PlanVersion = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlanLeg> plan;
    for (int i = 0; i < c.legs; ++i) plan.push_back({"L" + std::to_string(i), LatOf(512), LonOf(412 + 5 * i), 4});
    if (c.staleStamp) plan.back().VersionStamp = 3;
    in.Plan = plan;
    const FrameLayout f = Lay();
    EXPECT_EQ(f.Plan.size(), c.drawn);
    if (c.drawn > 0) {
      EXPECT_EQ(f.Labels.front(), (LabelMark{LabelKind::Plan, "L0", {88, 141, 14, 14}}));
    }
  }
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
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(FrameTest, StatusBarsMoveWithTheBezel) {
  in.Latitude = LatOf(512);
  FrameLayout f = Lay();
  EXPECT_EQ(f.TopBar, (Rect{58, 23, 290, 22}));
  EXPECT_EQ(f.BottomBar, (Rect{58, 256, 290, 22}));
  EXPECT_EQ(f.TopTexts[0].Text, "Lat:  47.50");
  in.Bezel = true;
  f = Lay();
  EXPECT_EQ(f.TopBar.y, 3 + 20 + 25);  // a 400-pixel view
  EXPECT_EQ(f.BottomBar.y, 306 - 67);
}

TEST_F(FrameTest, ChartNameBannerShowsForFourSeconds) {
  in.ChartName = "02Seattle";
  in.SecondsSinceChartChange = 3.9;
  FrameLayout f = Lay();
  EXPECT_TRUE(f.Banner);
  EXPECT_EQ(f.BannerText.X, 3 + 50);
  EXPECT_EQ(f.BannerText.Y, 3 + 37);
  in.SecondsSinceChartChange = 4.0;
  EXPECT_FALSE(Lay().Banner);
}

TEST_F(FrameTest, NoChartGivesTheMessageForTheLinkState) {
  sel.NoChart = true;
  in.Latitude = 47.4489;
  in.Longitude = -122.3094;
  EXPECT_EQ(Lay().MessageLines, (std::vector<std::string>{"No Map Available", "For Current Area", "  47.45  -122.31",
                                                          "More charts can be had from the chart download page"}));
  in.SimConnected = false;
  EXPECT_EQ(Lay().MessageLines, (std::vector<std::string>{"No Connection", "To Simulator"}));
  in.InterfaceConnected = false;
  EXPECT_EQ(Lay().MessageLines, (std::vector<std::string>{"No Connection", "To Interface"}));
  in.Linked = false;
  const FrameLayout f = Lay();
  EXPECT_EQ(f.Kind, FrameKind::Message);
  EXPECT_EQ(f.MessageLines, (std::vector<std::string>{"No Connection", "To Hubkeeper"}));
}

pc::Image Solid(int w, int h, pc::Rgb colour) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, 255});
  std::string why;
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
  PaintFrame(c, f, chart, symbols);
  EXPECT_EQ(pc::PixelAt(c, 10, 200), (pc::Rgba{100, 150, 100, 255}));  // the chart
  EXPECT_EQ(pc::PixelAt(c, 1, 1), (pc::Rgba{0, 0, 0, 255}));           // the margin
  const pc::Rgba plane = pc::PixelAt(c, f.AircraftX, f.AircraftY);     // blended at 200/255
  EXPECT_GT(plane.r, 220);
  EXPECT_GT(plane.g, 220);
  EXPECT_LT(plane.b, 40);
  EXPECT_EQ(pc::PixelAt(c, f.AircraftX + 12, f.AircraftY), (pc::Rgba{100, 150, 100, 255}));  // a fifth: 20 pixels
  EXPECT_EQ(pc::PixelAt(c, 103, 53), (pc::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pc::PixelAt(c, f.TopBar.x + 1, f.TopBar.y + 1), (pc::Rgba{230, 230, 230, 255}));
}

TEST_F(FrameTest, PaintedMessageFrameCarriesItsText) {
  sel.NoChart = true;
  in.Linked = false;
  const FrameLayout f = Lay();
  pc::Canvas c = pc::MakeCanvas(406, 306);
  PaintFrame(c, f, {}, {});
  const pc::Rgba fill = pc::PixelAt(c, 2, 2);
  EXPECT_EQ(fill, (pc::Rgba{40, 40, 60, 255}));
  // "No Connection" sits on the line above the middle, "To Hubkeeper" on the middle.
  auto inked = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 406; ++x) n += pc::PixelAt(c, x, y) != fill;
    return n;
  };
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
    SymbolImages images;
    EXPECT_EQ(LoadSymbolImages(data, images), s.want) << (s.add ? s.add : "none");
  }
}

}  // namespace
}  // namespace charts
