// The pages drawn headless with the stand-in pack and read back: where each mode puts its
// card, the map symbols at their bearing and distance, the range and direction rules, the
// filters, the labels and the declutter cycle.
#include "navigation/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/angles.h"
#include "navigation/parts.h"
#include "navigation/proximity.h"
#include "navigation/route.h"
#include "navigation/tests/nav_fill.h"
#include "navigation/tests/nd_scene.h"
#include "navigation/tests/test_pack.h"
#include "testkit/testkit.h"
#include "testkit/values.h"
#include "tools/navdbgen/navdb_writer.h"

namespace navigation {
namespace {

using namespace ndscene;
using testkit::Put;
namespace gfx = platform::gfx;
using testfill::LatLon;

// ---------------------------------------------------------------------------------------

TEST(NdModes, EachModeDrawsItsCardWhereThePageHasIt) {
  testkit::RunIsolated([] {
    Scene scene;
    const float w = scene.width, h = scene.height;
    struct Case {
      int mode;
      gfx::Rgba8 north;  // the card's north dot; none for the plan page
      float x, y;        // where it is at heading 0 (fractions)
      const char* note;  // a text the page shows at its place, if any
    };
    // Dot at kNorthDot of the card's size above its centre: the expanded card is 1.3 h
    // tall about (0.515 w, 0.243 h), the centred ones 0.655 h about (0.515 w, 0.45 h).
    const float expandedY = 0.243f + testpack::kNorthDot * testpack::kExpandedSize;
    const float centredY = 0.45f + testpack::kNorthDot * 0.655f;
    const Case cases[] = {
        {0, testpack::kExpandedNorth, 0.515f, expandedY, nullptr},
        {1, testpack::kExpandedNorth, 0.515f, expandedY, nullptr},
        {2, testpack::kExpandedNorth, 0.515f, expandedY, "NO VOR SIGNAL"},
        {3, testpack::kExpandedNorth, 0.515f, expandedY, "NO ILS SIGNAL"},
        {4, testpack::kFullNorth, 0.515f, centredY, "NO VOR SIGNAL"},
        {5, testpack::kFullMapNorth, 0.515f, centredY, nullptr},
        {6, testpack::kFullNorth, 0.515f, centredY, "NO ILS SIGNAL"},
        {7, {}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.mode);
      scene.Frame(c.mode);
      scene.Save("mode" + std::to_string(c.mode));
      if (c.mode == 7) {
        // The plan circles about the window's centre: 0.35 h and 0.175 h across at 600 x 600.
        EXPECT_TRUE(scene.Around(0.85f * w, 0.5f * h, testpack::kRing, 1));
        EXPECT_TRUE(scene.Around(0.675f * w, 0.5f * h, testpack::kRing, 1));
        EXPECT_FALSE(scene.Around(0.76f * w, 0.5f * h, testpack::kRing, 3));
        continue;
      }
      float x = 0, y = 0;
      ASSERT_TRUE(scene.Centroid(c.north, x, y));
      EXPECT_NEAR(x, c.x * w, 2.0);
      EXPECT_NEAR(y, c.y * h, 2.0);
      // The no-signal notes end at 0.66 w: white there, not past it.
      if (c.note) {
        const float noteY = std::string(c.note) == "NO VOR SIGNAL" ? 0.46f : 0.51f;
        EXPECT_TRUE(scene.Around(0.66f * w - 2, noteY * h, testpack::kWhiteText, 1)) << c.note;
        EXPECT_FALSE(scene.Around(0.66f * w + 12, noteY * h, testpack::kWhiteText, 1)) << c.note;
      }
    }
  });
}

TEST(NdModes, NothingWithoutPowerAndNoPageForAnUnknownModeLoggedTenTimes) {
  testkit::RunIsolated([] {
    Scene scene;
    for (int var : {common::VarBatteryMaster, common::VarAvionicsMaster}) {
      SCOPED_TRACE(var);
      Put(var, 0);
      for (int m = 0; m < 8; ++m) {
        scene.Frame(m);
        EXPECT_TRUE(scene.Black()) << "mode " << m;
      }
      Put(var, 1);
    }
    for (int i = 0; i < 12; ++i) {
      scene.Frame(9);
      EXPECT_TRUE(scene.Black());
    }
    const std::string log = testkit::ReadFile(common::LogPath());
    int lines = 0;
    for (auto at = log.find("RenderNavNormal() - Unknown Mode\n"); at != std::string::npos;
         at = log.find("RenderNavNormal() - Unknown Mode\n", at + 1))
      ++lines;
    EXPECT_EQ(lines, 10);
  });
}

TEST(NdModes, LocalModeHoldsUntilItsSecondHasPassed) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.mode = {0, 1001};
    scene.Frame(7);  // second 1000: still the local mode 0, the expanded card
    float x, y;
    EXPECT_TRUE(scene.Centroid(testpack::kExpandedNorth, x, y));
    scene.f.wallSecond = 1002;
    scene.Frame(7);
    EXPECT_EQ(scene.mode.mode, 7);
    EXPECT_FALSE(scene.Centroid(testpack::kExpandedNorth, x, y));
  });
}

// ---------------------------------------------------------------------------------------
// Map symbols.

struct Expected {
  bool drawn;
  float x, y;  // pixels
};

// Where the expanded MAP page puts a navaid: distance / range x 0.62 h from the aircraft
// point, (0.515 w, 0.243 h), along the bearing less heading and variation.
Expected ExpandedSpot(const Scene& s, LatLon at, double heading, double variation, double range) {
  const double d = common::CalcDistance(kAircraft.latitude, kAircraft.longitude, at.latitude, at.longitude);
  double rel =
      common::CalcBearing(kAircraft.latitude, kAircraft.longitude, at.latitude, at.longitude) - heading - variation;
  rel = std::fmod(rel + 720, 360);
  const bool drawn = d < 1.1 * range && (rel < 90 || rel > 270);
  const double r = d / range * 0.62 * s.height;
  return {drawn, float(kExpandedFrame.x * s.width + std::sin(rel * kDegree) * r),
          float(kExpandedFrame.y * s.height + std::cos(rel * kDegree) * r)};
}

TEST(NdSymbols, NavAidAtItsBearingAndDistanceForTheRangeTurnedWithTheHeading) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showStations, 1);
    const LatLon vor = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 45, 18);
    testfill::SetNavAids({vor}, 1);
    struct Case {
      int rangeCode;
      double heading, variation;
    };
    // 18 NM out: inside 1.1 x 20 and 1.1 x 40, not 1.1 x 10; behind at heading 180.
    const Case cases[] = {{3, 0, 0}, {3, 30, 0}, {3, 0, -10}, {2, 0, 0}, {1, 0, 0}, {3, 180, 0}, {3, 300, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "range code " << c.rangeCode << " heading " << c.heading << " variation "
                                      << c.variation);
      Put(scene.side.rangeVar, c.rangeCode);
      Put(common::VarHeading, c.heading);
      Put(common::VarMagneticVariation, c.variation);
      scene.Frame(0);
      const Expected e = ExpandedSpot(scene, vor, c.heading, c.variation, RangeNmOfCode(c.rangeCode));
      float x = 0, y = 0;
      ASSERT_EQ(scene.Centroid(testpack::kStation, x, y), e.drawn);
      if (!e.drawn) continue;
      EXPECT_NEAR(x, e.x, 1.5);
      EXPECT_NEAR(y, e.y, 1.5);
      // The distance and bearing are kept in the record.
      EXPECT_NEAR(common::NavData.NavAids[0].Head.Distance, 18.0, 0.05);
    }
  });
}

// Each navaid kind of the database its own symbol, as the control display unit's NAV DATA
// page names the kinds: 4 NDB, 6 TACAN, 7 VORTAC (at 1.2 times the size); a VOR (3) and any
// other kind the plain station circle; 13 not at all.
TEST(NdSymbols, EachNavaidKindHasItsSymbol) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showStations, 1);
    Put(scene.side.rangeVar, 3);
    // Off the selected-heading line, which the stand-in pack paints solid.
    const LatLon at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 30, 18);
    struct Case {
      std::uint32_t kind;
      const gfx::Rgba8* symbol;  // none: not drawn
    };
    const gfx::Rgba8* const all[] = {&testpack::kStation, &testpack::kVortac, &testpack::kNdb, &testpack::kDme};
    const Case cases[] = {
        {3, &testpack::kStation}, {4, &testpack::kNdb},     {6, &testpack::kDme}, {7, &testpack::kVortac},
        {9, &testpack::kStation}, {1, &testpack::kStation}, {13, nullptr}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      testfill::SetNavAids({at}, c.kind);
      scene.Frame(0);
      for (const gfx::Rgba8* symbol : all) {
        float x = 0, y = 0;
        EXPECT_EQ(scene.Centroid(*symbol, x, y), symbol == c.symbol)
            << int(symbol->r) << "," << int(symbol->g) << "," << int(symbol->b);
      }
    }
  });
}

TEST(NdSymbols, CentredMapDrawsAllRoundToOneAndAHalfTimesTheRange) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showStations, 1);
    Put(scene.side.rangeVar, 1);  // 10 NM: 14 NM is in, 16 NM out
    struct Case {
      double bearing, distance;
      bool drawn;
    };
    const Case cases[] = {{135, 14, true}, {225, 14, true}, {135, 16, false}, {250, 8, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.bearing << " " << c.distance);
      const LatLon at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, c.bearing, c.distance);
      testfill::SetNavAids({at}, 1);
      scene.Frame(5);
      float x = 0, y = 0;
      ASSERT_EQ(scene.Centroid(testpack::kStation, x, y), c.drawn);
      if (!c.drawn) continue;
      const double d = common::CalcDistance(kAircraft.latitude, kAircraft.longitude, at.latitude, at.longitude);
      const double rel = common::CalcBearing(kAircraft.latitude, kAircraft.longitude, at.latitude, at.longitude);
      const double r = d / 10 * 0.29 * scene.height;  // the card's scale, as the waypoints
      EXPECT_NEAR(x, kCentredFrame.x * scene.width + std::sin(rel * kDegree) * r, 1.5);
      EXPECT_NEAR(y, kCentredFrame.y * scene.height + std::cos(rel * kDegree) * r, 1.5);
      // Behind the aircraft the expanded page shows nothing.
      scene.Frame(0);
      EXPECT_EQ(scene.Centroid(testpack::kStation, x, y), c.bearing < 90);
    }
  });
}

// White beside a navaid symbol: its label.
bool Labelled(const Scene& s, const Expected& e, float symbolW, float symbolH) {
  return s.Around(e.x + symbolW * s.width + 4, e.y - symbolH * s.height, testpack::kWhiteText, 2);
}

TEST(NdSymbols, NavAidLabelsBy40And80NmAndTheFarLabelBit) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showStations, 1);
    const LatLon vor = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 40, 30);
    testfill::SetNavAids({vor}, 1);
    struct Case {
      int rangeCode;
      bool farBit, labelled;
    };
    const Case cases[] = {{3, false, true}, {4, false, false}, {4, true, true}, {5, false, false}, {5, true, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "range code " << c.rangeCode << " far " << c.farBit);
      Put(scene.side.rangeVar, c.rangeCode);
      Put(common::VarNdOptionBits, c.farBit ? BitMask(scene.side.farLabelBit) : 0);
      scene.Frame(0);
      scene.Save("label" + std::to_string(c.rangeCode) + (c.farBit ? "far" : ""));
      const Expected e = ExpandedSpot(scene, vor, 0, 0, RangeNmOfCode(c.rangeCode));
      ASSERT_TRUE(scene.Around(e.x, e.y, testpack::kStation));
      const float size = RangeNmOfCode(c.rangeCode) < 80.1 ? 0.035f : 0.025f;
      EXPECT_EQ(Labelled(scene, e, size, size == 0.035f ? 0.03f : 0.02f), c.labelled);
    }
  });
}

TEST(NdSymbols, DeclutterShowsEachLabelOneSecondInItsPeriodAndAPeriodOfNoneAlways) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showStations, 1);
    Put(scene.side.rangeVar, 2);  // 20 NM
    const LatLon near = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 330, 10);
    const LatLon far = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 30, 10);
    testfill::SetNavAids({near, far}, 1);
    auto& cycled = common::NavData.NavAids[0].Head;
    cycled.DeclutterPeriod = 3;
    cycled.DeclutterPhase = 1;
    common::NavData.NavAids[1].Head.DeclutterPeriod = 0;  // no cycle: always
    const Expected a = ExpandedSpot(scene, near, 0, 0, 20), b = ExpandedSpot(scene, far, 0, 0, 20);
    for (bool thinning : {false, true}) {
      Put(common::VarNdOptionBits, BitMask(scene.side.declutterBit) | (thinning ? BitMask(scene.side.thinningBit) : 0));
      for (int second = 0; second < 7; ++second) {
        scene.f.wallSecond = 2000 + (thinning ? 100 : 0) + second;
        scene.Frame(0);
        scene.Frame(0);  // a second frame in the same second keeps the counter
        const int counter = scene.s.declutter[kNavAidList];
        SCOPED_TRACE(testing::Message() << "thinning " << thinning << " counter " << counter);
        const bool turn = counter % 3 == 1;
        EXPECT_EQ(Labelled(scene, a, 0.035f, 0.03f), turn);
        EXPECT_EQ(scene.Around(a.x, a.y, testpack::kStation), turn || !thinning);
        EXPECT_TRUE(Labelled(scene, b, 0.035f, 0.03f));
        EXPECT_TRUE(scene.Around(b.x, b.y, testpack::kStation));
      }
    }
    // The counter runs 0..100 and round again.
    scene.s.declutter[kNavAidList] = 100;
    scene.f.wallSecond += 1;
    scene.Frame(0);
    EXPECT_EQ(scene.s.declutter[kNavAidList], 0);
  });
}

TEST(NdSymbols, RunwayCountAndIdentifiersFromTheDatabaseAreReadBounded) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showAirports, 1);
    Put(scene.side.rangeVar, 2);
    const LatLon at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 0, 10);
    testfill::SetAirports({at}, 3);
    auto& r = common::NavData.Airports[0];
    std::memset(r.Head.Ident, 'K', sizeof r.Head.Ident);  // no NUL in the field
    for (int count : {-7, 0, 3, 1000000}) {
      r.RunwayCount = count;
      scene.Frame(0);
      float x, y;
      EXPECT_EQ(scene.Centroid(testpack::kRunway, x, y), count > 0) << count;
    }
    // Values that are no numbers draw nothing odd and do not stop the page.
    Put(common::VarHeading, std::numeric_limits<double>::quiet_NaN());
    Put(common::VarMagneticVariation, std::numeric_limits<double>::infinity());
    Put(common::VarVerticalSpeed, std::numeric_limits<double>::quiet_NaN());
    Put(common::VarGroundSpeed, 1e308);
    for (int m = 0; m < 8; ++m) scene.Frame(m);
    EXPECT_TRUE(std::isfinite(scene.s.heading));
    EXPECT_TRUE(std::isfinite(scene.s.verticalSpeed));
  });
}

// A symbol whose middle would land on one drawn before it is left out, so a crowded map
// stays readable and its drawing bounded; an airport is still drawn over a station on
// its field, and a waypoint beside the field (within its runways' reach) still shows.
TEST(NdSymbols, ASymbolOnTopOfAnEarlierOneIsLeftOutButAnAirportShowsOverAStation) {
  testkit::RunIsolated([] {
    Scene scene;
    for (int var : {scene.side.showStations, scene.side.showWaypoints, scene.side.showAirports}) Put(var, 1);
    Put(scene.side.rangeVar, 2);  // 20 NM: about 19 pixels a mile, runways drawn
    // Off the nose, where the heading line drawn over the map does not hide the station.
    const LatLon at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 330, 10);
    struct Case {
      const char* name;
      double waypointMiles;  // from the station, eastward; negative: no waypoint
      bool airport;          // an airport on the station
      bool waypointShows;
    };
    const Case cases[] = {
        {"waypoint on the station", 0.0, false, false},           {"waypoint a tenth of a mile off", 0.1, false, false},
        {"waypoint three miles off", 3.0, false, true},           {"airport on the station", -1, true, false},
        {"waypoint beside the airport's field", 1.5, true, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      testfill::Clear();
      testfill::SetNavAids({at}, 1);
      if (c.waypointMiles >= 0)
        testfill::SetWaypoints({testfill::Destination(at.latitude, at.longitude, 90, c.waypointMiles)});
      if (c.airport) testfill::SetAirports({at}, 2);
      scene.Frame(0);
      float x, y;
      EXPECT_TRUE(scene.Centroid(testpack::kStation, x, y));
      EXPECT_EQ(scene.Centroid(testpack::kWaypoint, x, y), c.waypointShows);
      EXPECT_EQ(scene.Centroid(testpack::kRunway, x, y), c.airport);
    }
  });
}

// ---------------------------------------------------------------------------------------
// Filters and the altitude arc.

TEST(NdCompass, NinetyDegreeTurnAt20FpsTurnsTheCardBy90Over21InTheFirstFrame) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.Frame(0);
    scene.f.framesPerSecond = 20;
    Put(common::VarHeading, 90.0);
    scene.Frame(0);
    EXPECT_NEAR(scene.s.heading, 90.0 / 21, 1e-9);
    // The north dot has turned that far to the left about the card's centre.
    float x = 0, y = 0;
    ASSERT_TRUE(scene.Centroid(testpack::kExpandedNorth, x, y));
    const double turned = std::atan2(0.515 * scene.width - x, y - 0.243 * scene.height) / kDegree;
    EXPECT_NEAR(turned, 90.0 / 21, 0.3);
    // A turn through north takes the short way.
    scene.s.heading = 350;
    Put(common::VarHeading, 10.0);
    scene.Frame(0);
    EXPECT_NEAR(scene.s.heading, 350 + 20.0 / 21, 1e-9);
  });
}

TEST(NdCompass, SelectedHeadingMarkerPinnedAtTheEdgesOfTheArc) {
  testkit::RunIsolated([] {
    Scene scene;
    struct Case {
      double heading, selected;
      double shown;  // degrees right of the top where the marker stands
    };
    const Case cases[] = {{0, 100, 42}, {0, 260, -42}, {50, 70, 20}, {350, 10, 20}, {0, 180, 42}, {0, 181, -42}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.heading << " selected " << c.selected);
      Put(common::VarHeading, c.heading);
      Put(common::VarMcpHeading, c.selected);
      scene.s.markerAngle = std::fmod(c.heading - c.selected + 720, 360);
      scene.Frame(0);
      const float x = float(0.515 * scene.width + std::sin(c.shown * kDegree) * 0.64 * scene.height);
      const float y = float(0.243 * scene.height + std::cos(c.shown * kDegree) * 0.64 * scene.height);
      float cx = 0, cy = 0;
      ASSERT_TRUE(scene.Centroid(testpack::kMarker, cx, cy));
      EXPECT_NEAR(cx, x, 1.5);
      EXPECT_NEAR(cy, y, 1.5);
    }
  });
}

TEST(NdCompass, AltitudeArcWhereTheClimbLevelsOff) {
  testkit::RunIsolated([] {
    Scene scene;
    const gfx::Rgba8 green{0, 255, 0, 255};
    struct Case {
      double feetPerMinute, below;  // below the selected altitude
      int rangeCode;
      double arcNm;  // 0: none
    };
    const Case cases[] = {
        {1000, 2000, 3, 10.4},                      // 240 / 60 x 2 min x 1.3
        {1000, 2000, 1, 10.4},                      // 10.4 > 10 NM: none
        {-1000, 2000, 3, 0},                        // descending away from it
        {1000, -2000, 3, 0},                        // climbing away from it
        {-1500, -3000, 3, 10.4}, {1000, 40, 3, 0},  // within 50 ft
        {5, 2000, 3, 0},                            // 5 ft/min is level
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.feetPerMinute << " ft/min " << c.below << " below");
      Put(scene.side.rangeVar, c.rangeCode);
      Put(common::VarVerticalSpeed, c.feetPerMinute / 60);
      Put(common::VarAltitude, 5000.0);
      Put(common::VarMcpAltitude, 5000.0 + c.below);
      Put(common::VarGroundSpeed, 240.0);
      scene.s.verticalSpeed = 0;
      for (int frame = 0; frame < 25; ++frame) scene.Frame(0);
      const double range = RangeNmOfCode(c.rangeCode);
      if (c.arcNm == 0 || c.arcNm > range) {
        float x, y;
        EXPECT_FALSE(scene.Centroid(green, x, y));
        continue;
      }
      // Half circles about the aircraft point where the map puts that distance, nm / range
      // x 0.62 h; looked at 60 degrees off the top, clear of the range marks.
      const double r = c.arcNm / range * kExpandedFrame.perRange * scene.height;
      const float cx = kExpandedFrame.x * scene.width, cy = kExpandedFrame.y * scene.height;
      const float x = cx + float(r * std::sin(60 * kDegree)), y = cy + float(r * std::cos(60 * kDegree));
      EXPECT_TRUE(scene.Around(x, y, green, 2));
      EXPECT_FALSE(scene.Around(cx + float(0.9 * r * std::sin(60 * kDegree)),
                                cy + float(0.9 * r * std::cos(60 * kDegree)), green, 1));
    }
  });
}

// ---------------------------------------------------------------------------------------
// Blocks.

TEST(NdBlocks, BannerByConnectionAndTheLegendOfTheSetOptions) {
  testkit::RunIsolated([] {
    Scene scene;
    const float w = scene.width, h = scene.height;
    const float bannerX = 0.9f * w - 0.014f * h - 2, bannerY = 0.92f * h;
    struct Case {
      bool link;
      int interface, sim;
      bool banner;
    };
    const Case cases[] = {{false, 1, 1, true}, {true, 0, 1, true}, {true, 1, 0, true}, {true, 1, 1, false}};
    for (const Case& c : cases) {
      scene.f.linkConnected = c.link;
      Put(common::VarInterfaceConnected, c.interface);
      Put(common::VarSimConnected, c.sim);
      for (int m = 0; m < 8; ++m) {
        scene.Frame(m);
        EXPECT_EQ(scene.Around(bannerX, bannerY, testpack::kYellowText, 1), c.banner) << m;
      }
    }
    // ARPT, WPT, STA from 0.52 h down by 0.025 h, only the set ones.
    Put(scene.side.showAirports, 0);
    Put(scene.side.showWaypoints, 1);
    Put(scene.side.showStations, 1);
    scene.Frame(0);
    scene.Save("legend");
    EXPECT_TRUE(scene.Around(0.1f * w, 0.52f * h, testpack::kGreenText, 1));
    EXPECT_TRUE(scene.Around(0.1f * w, 0.495f * h, testpack::kGreenText, 1));
    EXPECT_FALSE(scene.Around(0.1f * w, 0.47f * h, testpack::kGreenText, 1));
  });
}

TEST(NdBlocks, LockNotHadLogsAndRestarts) {
  testkit::RunIsolated([] {
    Scene scene;
    Put(scene.side.showStations, 1);
    testfill::SetNavAids({testfill::Destination(kAircraft.latitude, kAircraft.longitude, 0, 10)}, 1);
    int restarts = 0;
    ListRestartHook() = [&] { ++restarts; };
    // Another thread holds the list for longer than the wait.
    std::atomic<bool> taken{false}, done{false};
    std::thread holder([&] {
      common::ResourceLock lock(NavAidLock(), "test");
      taken = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    scene.Frame(0);
    done = true;
    holder.join();
    EXPECT_EQ(restarts, 1);
    EXPECT_NE(testkit::ReadFile(common::LogPath()).find("DisplayNavAids() - GetResource() - failed. Restarting\n"),
              std::string::npos);
  });
}

// ---------------------------------------------------------------- traffic

// Traffic about the aircraft at 10 NM range, 10000 ft, heading north: one target of each
// alert level, each where the expanded page puts it.
struct Target {
  std::uint32_t id;
  double bearing, distanceNm, relativeFt;
  gfx::Rgba8 colour;
};
constexpr double kOwnAltitude = 10000;
constexpr Target kTargets[] = {
    {11, 20, 8, 1500, testpack::kOtherSymbol},        // 6 < d <= 10, 1000 ft or more apart
    {12, 330, 5, 2500, testpack::kProximateSymbol},   // 4 < d <= 6, 2000 < a <= 3000
    {13, 45, 3, 1500, testpack::kAdvisorySymbol},     // 2 < d <= 4, 1000 < a <= 2000
    {14, 300, 2, -1500, testpack::kResolutionSymbol}  // d <= 2, 1000 < a <= 2000
};

void PutTraffic(const std::vector<Target>& targets, double climbFt = 0, double moveNm = 0) {
  ASSERT_TRUE(common::GetTrafficResource("test"));
  common::AirborneTraffic = {};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    const LatLon at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, t.bearing, t.distanceNm + moveNm);
    common::TrafficSlot& slot = common::AirborneTraffic.Slots[i];
    slot.Latitude = at.latitude;
    slot.Longitude = at.longitude;
    slot.Altitude = kOwnAltitude + t.relativeFt + climbFt;
    slot.ObjectId = t.id;
  }
  common::AirborneTrafficNew = true;
  common::ReleaseTrafficResource("test");
}

struct Spot {
  float x, y;
};
Spot ExpandedTrafficSpot(const Scene& s, const Target& t) {
  const double r = t.distanceNm / 10 * 0.62 * s.height;
  return {float(0.5 * s.width + std::sin(t.bearing * kDegree) * r),
          float(0.241 * s.height + std::cos(t.bearing * kDegree) * r)};
}

struct TrafficScene : Scene {
  TrafficScene() {
    common::TrafficMutex = common::RegisterResource("Traffic");
    Put(side.rangeVar, 1);  // 10 NM
    Put(common::VarAltitude, kOwnAltitude);
    Put(common::VarTrafficAlertCounter, 0);
    settings.sound = true;
  }
};

TEST(NdTraffic, EachAlertLevelDrawsItsSymbolAtItsPlaceAndTheAdvisoryShowsTraffic) {
  testkit::RunIsolated([] {
    TrafficScene scene;
    const float w = scene.width, h = scene.height;
    PutTraffic({std::begin(kTargets), std::end(kTargets)});
    scene.Frame(0);
    scene.Save("traffic0");
    for (const Target& t : kTargets) {
      SCOPED_TRACE(testing::Message() << "target " << t.id);
      const Spot at = ExpandedTrafficSpot(scene, t);
      // Off the centre a little: the altitude label lies left of and below it.
      EXPECT_TRUE(scene.Around(at.x + 3, at.y + 3, t.colour));
    }
    // Nobody has climbed or descended yet.
    for (const gfx::Rgba8 colour : {testpack::kTrendUp, testpack::kTrendDown}) {
      float x, y;
      EXPECT_FALSE(scene.Centroid(colour, x, y));
    }
    EXPECT_TRUE(scene.Around(0.921f * w, 0.83f * h, testpack::kRedText, 3)) << "TRAFFIC in red for the RA";
    EXPECT_TRUE(scene.Around(0.146f * w, 0.22f * h, testpack::kWhiteText, 3)) << "TFC";

    // Without the RA the advisory's "TRAFFIC" is yellow.
    PutTraffic({kTargets[0], kTargets[1], kTargets[2]});
    scene.Frame(0);
    EXPECT_FALSE(scene.Around(0.921f * w, 0.83f * h, testpack::kRedText, 3));
    EXPECT_TRUE(scene.Around(0.921f * w, 0.83f * h, testpack::kYellowText, 3));
    const Spot gone = ExpandedTrafficSpot(scene, kTargets[3]);
    EXPECT_FALSE(scene.Around(gone.x + 3, gone.y + 3, testpack::kResolutionSymbol)) << "the object left the table";

    // The advisory moves and climbs: its arrow points up, 0.027 w right of it.
    PutTraffic({kTargets[2]}, 400, 0.1);
    scene.Frame(0);
    const Spot moved = ExpandedTrafficSpot(scene, {13, 45, 3.1, 1900, {}});
    EXPECT_TRUE(scene.Around(moved.x + 0.027f * w, moved.y, testpack::kTrendUp, 3));
    EXPECT_TRUE(scene.Around(moved.x + 3, moved.y + 3, testpack::kAdvisorySymbol));
    EXPECT_TRUE(testkit::ReadFile(common::LogPath()).find("MatrixHandle flagged as used") == std::string::npos)
        << "every frame gives back the handles it took";
  });
}

// A pass 2 that stops before giving its handles back (here: no symbol sheet) does not make
// the next frames' pass 1 fail on them.
TEST(NdTraffic, HandlesLeftByAStoppedPassAreGivenBackByTheNext) {
  testkit::RunIsolated([] {
    TrafficScene scene;
    PutTraffic({std::begin(kTargets), std::end(kTargets)});
    const int parts = scene.t.parts;
    scene.t.parts = -1;
    for (int frame = 0; frame < 8; ++frame) scene.Frame(frame % 2 == 0 ? 0 : 5);
    scene.t.parts = parts;
    scene.Frame(0);
    const std::string log = testkit::ReadFile(common::LogPath());
    EXPECT_EQ(log.find("ResetTrafficMatrixHandles() - MatrixHandle flagged as used"), std::string::npos);
    EXPECT_EQ(log.find("ResetTrafficMatrixHandles() failed"), std::string::npos);
    EXPECT_EQ(log.find("ResetTrafficMtrixHandles() failed"), std::string::npos);
    const Spot at = ExpandedTrafficSpot(scene, kTargets[2]);
    EXPECT_TRUE(scene.Around(at.x + 3, at.y + 3, testpack::kAdvisorySymbol));
  });
}

TEST(NdTraffic, ACaptainsContinuousAlertIsCountedOnceAcrossFramesAndPages) {
  testkit::RunIsolated([] {
    TrafficScene scene;
    PutTraffic({std::begin(kTargets), std::end(kTargets)});
    for (int frame = 0; frame < 5; ++frame) scene.Frame(0);
    EXPECT_EQ(common::GetCRi(common::VarTrafficAlertCounter), 1);
    // The same alert seen on the centred map next is not a new one.
    for (int frame = 0; frame < 3; ++frame) scene.Frame(5);
    scene.Save("traffic5");
    EXPECT_EQ(common::GetCRi(common::VarTrafficAlertCounter), 1);
    const Target& ra = kTargets[3];
    const double r = ra.distanceNm / 10 * 0.28 * scene.height;
    EXPECT_TRUE(scene.Around(float(0.514 * scene.width + std::sin(ra.bearing * kDegree) * r) + 3,
                             float(0.45 * scene.height + std::cos(ra.bearing * kDegree) * r) + 3,
                             testpack::kResolutionSymbol))
        << "the centred map draws it about its own centre";
    // The alert ends and begins again.
    PutTraffic({kTargets[0]});
    scene.Frame(5);
    EXPECT_EQ(common::GetCRi(common::VarTrafficAlertCounter), 1);
    PutTraffic({std::begin(kTargets), std::end(kTargets)});
    for (int frame = 0; frame < 3; ++frame) scene.Frame(0);
    EXPECT_EQ(common::GetCRi(common::VarTrafficAlertCounter), 2);
    // Without the sound setting nothing is counted.
    PutTraffic({kTargets[0]});
    scene.Frame(0);
    scene.settings.sound = false;
    PutTraffic({std::begin(kTargets), std::end(kTargets)});
    for (int frame = 0; frame < 3; ++frame) scene.Frame(0);
    EXPECT_EQ(common::GetCRi(common::VarTrafficAlertCounter), 2);
  });
}

}  // namespace
}  // namespace navigation

namespace navigation {
namespace {

// A map as the demo area gives it, every option on: each page shows its symbols and
// blocks together (ND_PNG_DIR keeps the pictures for a look at the layout).
TEST(NdLayout, EveryPageWithAFullMap) {
  testkit::RunIsolated([] {
    Scene scene;
    using namespace common;
    for (int var : {scene.side.showAirports, scene.side.showStations, scene.side.showWaypoints, VarShowFrameStats})
      Put(var, 1);
    Put(VarNdOptionBits, BitMask(scene.side.farLabelBit));
    Put(VarGroundSpeed, 240.0);
    Put(VarTrueAirspeed, 262.0);
    Put(VarWindDirection, 270.0);
    Put(VarWindSpeed, 25.0);
    Put(VarHeading, 20.0);
    Put(VarMcpHeading, 40.0);
    Put(VarVerticalSpeed, 1000.0 / 60);
    Put(VarAltitude, 5000.0);
    Put(VarMcpAltitude, 7000.0);
    scene.f.framesPerSecond = 20;
    scene.f.delayMs = 31;
    std::vector<LatLon> navaids, waypoints, airports;
    for (int i = 0; i < 8; ++i) {
      navaids.push_back(testfill::Destination(kAircraft.latitude, kAircraft.longitude, 20 + 45 * i, 8 + 4 * i));
      waypoints.push_back(testfill::Destination(kAircraft.latitude, kAircraft.longitude, 40 + 45 * i, 6 + 3 * i));
      airports.push_back(testfill::Destination(kAircraft.latitude, kAircraft.longitude, 5 + 45 * i, 12 + 3 * i));
    }
    testfill::SetNavAids(navaids, 1, "DEN");
    testfill::SetWaypoints(waypoints, "TOMSN");
    testfill::SetAirports(airports, 2, "KCOS");
    for (int code : {2, 3}) {
      Put(scene.side.rangeVar, code);
      for (int m = 0; m < 8; ++m) {
        SCOPED_TRACE(testing::Message() << "mode " << m << " range code " << code);
        for (int frame = 0; frame < 3; ++frame) scene.Frame(m);
        scene.Save("layout" + std::to_string(m) + "-" + std::to_string(code));
        float x, y;
        const bool map = m <= 1 || m == 5;
        EXPECT_EQ(scene.Centroid(testpack::kStation, x, y), map);
        EXPECT_EQ(scene.Centroid(testpack::kWaypoint, x, y), map);
        // The heading box everywhere but on the plan page.
        EXPECT_EQ(scene.Centroid(testpack::kGreenText, x, y), m != 7) << "green";
      }
    }
  });
}

// NAV1 tuned to a VOR of the list 18 NM north-east, pointer 1 on VOR, course 045.
void TuneNav1(Scene& scene) {
  using namespace common;
  const LatLon vor = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 45, 18);
  testfill::SetNavAids({vor}, 7, "DEN");  // a VORTAC: its own symbol when not tuned
  Put(VarHeading, 0.0);
  Put(VarMagneticVariation, 0.0);
  Put(VarNav1SignalValid, 1);
  Put(VarNav1CodeFlags, 0);
  Put(VarNav1Frequency, 112.9);
  Put(VarNav1StationLatitude, vor.latitude);
  Put(VarNav1StationLongitude, vor.longitude);
  Put(VarNav1Radial, 225.0);  // from the station
  Put(VarNav1DmeValid, 1);
  Put(VarNav1DmeDistance, 18.0);
  Put(scene.side.pointer1Vor, 1);
  Put(scene.side.pointer1Adf, 0);
  Put(scene.side.courseVar, 45.0);
}

TEST(NdRadios, TunedVorFillsTheUpperAndLowerBlocksInsteadOfNoSignal) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);
    const float w = scene.width, h = scene.height;
    for (int mode : {2, 4}) {
      SCOPED_TRACE(mode);
      scene.Frame(mode);
      EXPECT_FALSE(scene.Around(0.66f * w - 2, 0.46f * h, testpack::kWhiteText, 1)) << "no-signal note";
      EXPECT_TRUE(scene.Around(0.756f * w - 3, 0.92f * h, testpack::kGreenText, 1)) << "VOR L";
      for (float y : {0.92f, 0.89f, 0.86f})
        EXPECT_TRUE(scene.Around(0.796f * w + 3, y * h, testpack::kWhiteText, 1)) << y;
      // The aircraft lies south-west of the station, flying its course 045 toward it. On the
      // expanded page "TO" stands right of the deviation bar's reach.
      const float toX = mode == 4 ? 0.744f * w - 3 : 0.73f * w;
      EXPECT_TRUE(scene.Around(toX, 0.2f * h, testpack::kWhiteText, 1)) << "TO";
      for (float y : {0.16f, 0.13f, 0.1f})
        EXPECT_TRUE(scene.Around(0.106f * w + 3, y * h, testpack::kWhiteText, 1)) << "lower " << y;
    }
    // The frame statistics take the upper block's place.
    Put(common::VarShowFrameStats, 1);
    scene.Frame(2);
    EXPECT_FALSE(scene.Around(0.756f * w - 3, 0.92f * h, testpack::kGreenText, 1)) << "VOR L under the statistics";
    Put(common::VarShowFrameStats, 0);
    scene.Frame(2);
    scene.Save("nd_radio_vor_expanded");
    scene.Frame(4);
    scene.Save("nd_radio_vor_centred");

    // Out of the receiver's reach the note is back and the upper block goes.
    Put(common::VarNav1SignalValid, 0);
    scene.Frame(2);
    EXPECT_TRUE(scene.Around(0.66f * w - 2, 0.46f * h, testpack::kWhiteText, 1));
    EXPECT_FALSE(scene.Around(0.756f * w - 3, 0.92f * h, testpack::kGreenText, 1));
  });
}

// The expanded VOR page's deviation bar, at full deflection either side and turned with
// the course, never crosses the "TO" label, which still shows beside the page's lower right.
TEST(NdRadios, ExpandedToFromLabelClearOfTheDeviationBar) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);
    const float w = scene.width, h = scene.height;
    for (double course : {0.0, 20.0, 45.0, 70.0, 340.0})
      for (double off : {-10.0, 10.0}) {  // full deflection to one side, then the other
        SCOPED_TRACE(testing::Message() << "course " << course << " off " << off);
        Put(scene.side.courseVar, course);
        Put(common::VarNav1Radial, course + 180 + off);
        for (int frame = 0; frame < 40; ++frame) scene.Frame(2);
        // The bar is out at two dots: its ink's middle 0.16 w from the card's centre.
        float bx = 0, by = 0;
        ASSERT_TRUE(scene.Centroid(testpack::kDeviationBar, bx, by));
        EXPECT_NEAR(std::hypot(bx - kExpandedFrame.x * w, by - kExpandedFrame.y * h), 2 * cells::kExpandedDotStep * w,
                    3);
        // "TO": the text noted at 0.2 h right of the card.
        const TakenBoxes& taken = scene.s.taken;
        const LabelBox* to = nullptr;
        for (int i = 0; i < taken.count; ++i) {
          const LabelBox& b = taken.boxes[std::size_t(i)];
          if (!b.symbol && b.x0 > 0.55f * w && std::fabs((b.y0 + b.y1) / 2 - 0.2f * h) < 1) to = &b;
        }
        ASSERT_NE(to, nullptr);
        int bar = 0, white = 0;
        for (int y = int(to->y0) - 1; y <= int(to->y1) + 1; ++y)
          for (int x = int(to->x0) - 1; x <= int(to->x1) + 1; ++x) {
            bar += Near(scene.At(float(x), float(y)), testpack::kDeviationBar);
            white += Near(scene.At(float(x), float(y)), testpack::kWhiteText);
          }
        EXPECT_EQ(bar, 0);
        EXPECT_GT(white, int((to->x1 - to->x0) * (to->y1 - to->y0) / 3));
        EXPECT_LT(to->x1, 0.85f * w);  // beside the block, not off in the corner
      }
  });
}

// A place as fractions of the window.
struct Point {
  float x, y;
};

// A pixel `r` of the height out from (cx w, cy h) at `degrees` clockwise from up.
Pixel Out(const Scene& scene, float cx, float cy, double degrees, float r) {
  const double a = degrees * kDegree;
  return {cx * scene.width + float(std::sin(a)) * r * scene.height,
          cy * scene.height + float(std::cos(a)) * r * scene.height};
}

// Where a bearing pointer's head or tail drawn at radius r has its ink's middle, within
// the stand-in pack's texel.
constexpr float kPointerTolerance = 2.5f;
constexpr float InkRadius(float r) { return r - (cells::kPointerInner - cells::kPointerOuter) / 2; }

bool CentroidNear(const Scene& scene, gfx::Rgba8 colour, Pixel want, float tolerance = 1.5f) {
  float x = 0, y = 0;
  if (!scene.Centroid(colour, x, y)) return false;
  EXPECT_NEAR(x, want.x, tolerance);
  EXPECT_NEAR(y, want.y, tolerance);
  return std::fabs(x - want.x) <= tolerance && std::fabs(y - want.y) <= tolerance;
}

// An NDB of the list `nm` away on `bearing`, on ADF 2 with pointer 2 on ADF, its station
// chosen as the once-a-second update does.
void TuneAdf2(Scene& scene, double bearing, double nm) {
  using namespace common;
  const LatLon vor = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 45, 18);
  const LatLon ndb = testfill::Destination(kAircraft.latitude, kAircraft.longitude, bearing, nm);
  testfill::SetNavAids({vor, ndb}, 3, "DEN");
  common::NavAidRecord& r = NavData.NavAids[1];
  std::snprintf(r.Head.Ident, sizeof r.Head.Ident, "%s", "CO");
  r.Kind = 4;
  r.Frequency = 350;
  r.Range = 100;
  r.Head.Distance = nm;
  Put(VarAdf2Frequency, 3500);
  Put(scene.side.pointer2Adf, 1);
  Put(scene.side.pointer2Vor, 0);
  if (!scene.s.databaseLock) scene.s.databaseLock = RegisterResource("DBMutex");
  UpdateRadios(ReadRadioInputs(scene.side), scene.s.databaseLock);
}

// The centred MAP and APP pages draw both needles; the centred VOR page, whose course
// pointer shows the VOR, only the ADF's, as the expanded VOR page does.
TEST(NdRadios, CentredPointerHeadAtTheStationTailOppositeTurnedWithTheHeading) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);  // the aircraft on the station's radial 225, the station at 045
    // A course whose line through the station keeps clear of the pointers.
    Put(scene.side.courseVar, 135.0);
    scene.s.radio.obs[0] = 135;
    // Pointer 2 on an NDB to the west, clear of the VOR's needle and of the course pointer.
    TuneAdf2(scene, 270, 12);
    for (const double heading : {0.0, 300.0}) {
      SCOPED_TRACE(heading);
      Put(common::VarHeading, heading);
      scene.s.radio.vorPointer1 = Wrap360(225 - heading);  // settled on the radial
      scene.s.radio.adfPointer2 = Wrap360(270 - heading);  // settled on the station
      for (int mode : {4, 5, 6}) {
        SCOPED_TRACE(mode);
        scene.Frame(mode);
        const double head = Wrap360(45 - heading);
        float x, y;
        if (mode == 4) {
          EXPECT_FALSE(scene.Centroid(testpack::kPointer1Head, x, y)) << "VOR needle on the VOR page";
          EXPECT_FALSE(scene.Centroid(testpack::kPointer1Tail, x, y)) << "VOR needle on the VOR page";
        } else {
          EXPECT_TRUE(CentroidNear(scene, testpack::kPointer1Head, Out(scene, 0.515f, 0.45f, head, InkRadius(0.286f)),
                                   kPointerTolerance));
          EXPECT_TRUE(CentroidNear(scene, testpack::kPointer1Tail,
                                   Out(scene, 0.515f, 0.45f, head + 180, InkRadius(0.305f)), kPointerTolerance));
          EXPECT_NEAR(scene.s.radio.vorPointer1, Wrap360(225 - heading), 1e-6);
        }
        const double adf = Wrap360(270 - heading);
        EXPECT_TRUE(CentroidNear(scene, testpack::kPointer2Head, Out(scene, 0.515f, 0.45f, adf, InkRadius(0.3f)),
                                 kPointerTolerance));
        EXPECT_TRUE(CentroidNear(scene, testpack::kPointer2Tail, Out(scene, 0.515f, 0.45f, adf + 180, InkRadius(0.3f)),
                                 kPointerTolerance));
        scene.Save("nd_centred_pointers_" + std::to_string(mode) + "_" + std::to_string(int(heading)));
      }
    }
    // No signal, no pointer.
    Put(common::VarNav1SignalValid, 0);
    scene.Frame(5);
    float x, y;
    EXPECT_FALSE(scene.Centroid(testpack::kPointer1Head, x, y));
  });
}

// Expanded pages show the head when it points into the arc ahead (within 55 degrees of
// the nose), else the tail when that does, else nothing; the MAP page its VOR pointers
// too, the VOR page only its ADF ones.
TEST(NdRadios, ExpandedPointerShowsOnlyThePartInsideTheArc) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);
    Put(scene.side.courseVar, 135.0);
    scene.s.radio.obs[0] = 135;
    struct Case {
      double bearing;
      bool head, tail;
    };
    for (const Case c : {Case{30, true, false}, Case{320, true, false}, Case{200, false, true}, Case{100, false, false},
                         Case{240, false, false}}) {
      SCOPED_TRACE(c.bearing);
      TuneAdf2(scene, c.bearing, 12);
      scene.s.radio.adfPointer2 = c.bearing;  // settled
      scene.s.radio.vorPointer1 = 225;
      for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        scene.Frame(mode);
        float x, y;
        EXPECT_EQ(scene.Centroid(testpack::kPointer2Head, x, y), c.head);
        EXPECT_EQ(scene.Centroid(testpack::kPointer2Tail, x, y), c.tail);
        if (c.head) {
          EXPECT_TRUE(CentroidNear(scene, testpack::kPointer2Head,
                                   Out(scene, 0.515f, 0.243f, c.bearing, InkRadius(0.625f)), kPointerTolerance));
        }
        if (c.tail) {
          EXPECT_TRUE(CentroidNear(scene, testpack::kPointer2Tail,
                                   Out(scene, 0.515f, 0.243f, c.bearing + 180, InkRadius(0.625f)), kPointerTolerance));
        }
        // The VOR's head, at the station 045, on the MAP page only.
        EXPECT_EQ(scene.Centroid(testpack::kPointer1Head, x, y), mode == 0);
        const Pixel vor = Out(scene, 0.515f, 0.243f, 45, InkRadius(0.625f));
        EXPECT_EQ(scene.Around(vor.x, vor.y, testpack::kPointer1Head, 1), mode == 0);
      }
    }
  });
}

// The bar stands out from the course pointer toward the side the course lies, two dots at
// the page's full deviation and no further: the VOR pages by the radial flown, the APP page
// by the localizer's needle.
TEST(NdRadios, DeviationBarMovesWithTheDeviation) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);
    // Course 135, square to the line from the station: no TO/FROM text near the bar.
    Put(scene.side.courseVar, 135.0);
    struct Case {
      int mode;
      double radial;  // VOR pages
      double needle;  // APP page, 50 a dot, positive with the course to the right
      double dots;    // out from the pointer, right positive
    };
    const double vor = 0.155;
    for (const Case c :
         {Case{2, 315, 0, 0}, Case{2, 311, 0, 2 * -4 * vor}, Case{2, 320, 0, 2 * 5 * vor}, Case{2, 350, 0, 2},
          Case{2, 280, 0, -2}, Case{4, 315, 0, 0}, Case{4, 313, 0, 2 * -2 * vor / 0.7}, Case{4, 320, 0, 2},
          Case{4, 120, 0, 2}, Case{3, 0, 0, 0}, Case{3, 0, 20, 2 * 20 * 0.022}, Case{3, 0, -30, 2 * -30 * 0.022},
          Case{3, 0, 120, 2}, Case{6, 0, -20, 2 * -20 * 0.022}}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " radial " << c.radial << " needle " << c.needle);
      const bool ils = c.mode == 3 || c.mode == 6, centred = c.mode == 4 || c.mode == 6;
      Put(common::VarNav1CodeFlags, ils ? 0x80 : 0);
      Put(common::VarNav1LocalizerValid, ils ? 1 : 0);
      Put(common::VarNav1IlsHeading, 315.0);  // the beam's heading away from the runway
      Put(common::VarNav1Radial, c.radial);
      Put(common::VarNav1LocalizerDeviation, c.needle);
      // Settled filters.
      scene.s.radio.coursePointer = 135;
      const double limit = ils ? 1.0 : centred ? 0.7 : 1.0;
      scene.s.radio.vorDeviation = std::clamp(VorDeviationTarget(135, c.radial), -limit, limit);
      scene.s.radio.localizer = std::clamp(-c.needle * 0.022, -1.0, 1.0);
      scene.Frame(c.mode);
      const Point card = centred ? Point{0.515f, 0.45f} : Point{0.515f, 0.243f};
      const float out = float(c.dots) * (centred ? 0.06f : 0.08f) * scene.width;
      const double a = 135 * kDegree;
      EXPECT_TRUE(CentroidNear(
          scene, testpack::kDeviationBar,
          {card.x * scene.width + float(std::cos(a)) * out, card.y * scene.height - float(std::sin(a)) * out}));
      // The pointer along the course, its head toward 135.
      const Pixel along = Out(scene, card.x, card.y, 135, centred ? 0.15f : 0.3f);
      EXPECT_TRUE(scene.Around(along.x, along.y, testpack::kCoursePointer, 1));
      const Pixel back = Out(scene, card.x, card.y, 315, centred ? 0.15f : 0.3f);
      EXPECT_FALSE(scene.Around(back.x, back.y, testpack::kCoursePointer, 1));
    }
  });
}

// The glide-slope scale's five places at 0.06 h apart from its foot, the bar in the middle,
// and the pointer where the path lies: below the middle with the aircraft above the path.
TEST(NdRadios, GlideslopePointerWhereThePathLies) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);
    using namespace common;
    Put(VarNav1CodeFlags, 0x80);
    Put(VarNav1LocalizerValid, 1);
    Put(VarNav1GlideslopeValid, 1);
    Put(VarNav1IlsHeading, 225.0);
    struct Case {
      int mode;
      double needle;  // 55 a dot, positive with the path below
      float y;        // of the height
    };
    for (const Case c : {Case{3, 0, 0.356f}, Case{3, 55, 0.296f}, Case{3, -110, 0.476f}, Case{3, 127, 0.2175f},
                         Case{6, 0, 0.456f}, Case{6, 55, 0.396f}}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " needle " << c.needle);
      Put(VarNav1GlideslopeDeviation, c.needle);
      scene.s.radio.glideslope1 = c.needle / 55;  // settled
      scene.Frame(c.mode);
      EXPECT_TRUE(CentroidNear(scene, testpack::kGlideslopePointer, {0.901f * scene.width, c.y * scene.height}));
      const float foot = c.mode == 3 ? 0.206f : 0.306f;
      for (int k = 0; k < 5; ++k) {
        const float y = (foot + 0.03f + 0.06f * float(k)) * scene.height;
        if (std::fabs(y - c.y * scene.height) < 0.03f * scene.height) continue;  // under the pointer
        EXPECT_TRUE(
            scene.Around(0.901f * scene.width, y, k == 2 ? testpack::kGlideslopeBar : testpack::kGlideslopeDot, 1))
            << k;
      }
    }
    // Without a glide slope neither scale nor pointer.
    Put(VarNav1GlideslopeValid, 0);
    scene.Frame(3);
    float x, y;
    EXPECT_FALSE(scene.Centroid(testpack::kGlideslopePointer, x, y));
    EXPECT_FALSE(scene.Centroid(testpack::kGlideslopeDot, x, y));
  });
}

// On the MAP pages the tuned station is drawn once, by its course line's mark, the line
// through it along the course; detuned, the map symbol is back.
TEST(NdRadios, CourseLineThroughTheTunedStationDrawnOnce) {
  testkit::RunIsolated([] {
    Scene scene;
    TuneNav1(scene);
    Put(scene.side.showStations, 1);
    struct Case {
      int mode;
      Point origin;
      float perRange;
    };
    // About the aircraft point of each page, at the map's scale.
    for (const Case c : {Case{0, {kExpandedFrame.x, kExpandedFrame.y}, kExpandedFrame.perRange},
                         Case{5, {kCentredFrame.x, kCentredFrame.y}, kCentredFrame.perRange}}) {
      SCOPED_TRACE(c.mode);
      for (const double heading : {0.0, 60.0}) {
        SCOPED_TRACE(heading);
        Put(common::VarHeading, heading);
        Put(common::VarNav1SignalValid, 1);
        scene.s.radio.obs[0] = 45;  // settled
        for (int frame = 0; frame < 2; ++frame) scene.Frame(c.mode);
        const Pixel station = Out(scene, c.origin.x, c.origin.y, 45 - heading, 18.0f / 40 * c.perRange);
        EXPECT_TRUE(CentroidNear(scene, testpack::kTunedStation, station));
        float x, y;
        EXPECT_FALSE(scene.Centroid(testpack::kVortac, x, y)) << "drawn twice";
        EXPECT_EQ(scene.s.tunedStations[0], 0);
        for (const float along : {-0.06f, 0.06f}) {
          const Pixel on = Out(scene, station.x / scene.width, station.y / scene.height, 45 - heading, along);
          EXPECT_TRUE(scene.Around(on.x, on.y, testpack::kCourseLine, 1)) << along;
          const Pixel off = Out(scene, station.x / scene.width, station.y / scene.height, 135 - heading, along);
          EXPECT_FALSE(scene.Around(off.x, off.y, testpack::kCourseLine, 1)) << along;
        }
        // The identifier beside the mark: its ink within a label's height above or below the
        // mark's middle, a little further to the side.
        bool beside = false;
        for (float dy = -0.025f; dy <= 0.025f && !beside; dy += 0.005f)
          for (float dx = -0.07f; dx <= 0.07f && !beside; dx += 0.005f)
            beside = scene.Around(station.x + dx * scene.width, station.y + dy * scene.height, testpack::kGreenText, 1);
        EXPECT_TRUE(beside);
        scene.Save("nd_course_line_" + std::to_string(c.mode) + "_" + std::to_string(int(heading)));

        Put(common::VarNav1SignalValid, 0);
        for (int frame = 0; frame < 2; ++frame) scene.Frame(c.mode);
        EXPECT_FALSE(scene.Centroid(testpack::kTunedStation, x, y));
        EXPECT_FALSE(scene.Centroid(testpack::kCourseLine, x, y));
        EXPECT_TRUE(scene.Centroid(testpack::kVortac, x, y));
        EXPECT_EQ(scene.s.tunedStations[0], -1);
      }
    }
  });
}

}  // namespace
}  // namespace navigation

namespace navigation {
namespace {

constexpr gfx::Rgba8 kRouteMagenta{218, 0, 218, 255};

// Five legs ahead of the aircraft, made valid and put in the program's copy; the route
// drawn, leg 2 active.
struct RouteScene : Scene {
  std::array<LatLon, 5> legs{testfill::Destination(kAircraft.latitude, kAircraft.longitude, 0, 4),
                             testfill::Destination(kAircraft.latitude, kAircraft.longitude, 0, 14),
                             testfill::Destination(kAircraft.latitude, kAircraft.longitude, 40, 24),
                             testfill::Destination(kAircraft.latitude, kAircraft.longitude, 20, 32),
                             testfill::Destination(kAircraft.latitude, kAircraft.longitude, 340, 34)};
  RouteScene() {
    RouteCopy& r = TheRouteCopy();
    r.lock = common::RegisterResource("FltPlnMutex");
    r.plan = {};
    r.plan.Header.LegCount = 5;
    r.plan.Header.PlanVersion = 7;
    const char* idents[] = {"ALPHA", "BRAVO", "CHRLY", "DELTA", "ECHO"};
    for (int i = 0; i < 5; ++i) {
      common::FlightPlanLeg& leg = r.plan.Legs[i];
      leg.Latitude = legs[std::size_t(i)].latitude;
      leg.Longitude = legs[std::size_t(i)].longitude;
      leg.VersionStamp = 7;
      leg.PointKind = 31;
      std::strncpy(leg.Ident, idents[i], sizeof leg.Ident);
    }
    r.planValid = IsPlanValid(r.plan);
    Put(common::VarFlightPlanActivated, 1);
    Put(common::VarActiveLeg, 2);
    Put(common::VarCduSelectedLeg, -1);
    Put(common::VarHeading, 0.0);
    Put(common::VarMagneticVariation, 0.0);
    Put(common::VarGroundSpeed, 240.0);
  }
  // A leg's point on a page: distance / range x perRange h from (x w, y h), north up here.
  Pixel Spot(LatLon from, LatLon at, float cx, float cy, float perRange) const {
    const double d = common::CalcDistance(from.latitude, from.longitude, at.latitude, at.longitude);
    const double b = common::CalcBearing(from.latitude, from.longitude, at.latitude, at.longitude) * kDegree;
    const double r = d / 40.0 * perRange * height;
    return {float(cx * width + std::sin(b) * r), float(cy * height + std::cos(b) * r)};
  }
  // The points along a leg, a quarter to three quarters of the way.
  bool Along(Pixel a, Pixel b, gfx::Rgba8 colour) const {
    for (float t : {0.3f, 0.5f, 0.7f})
      if (!Around(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, colour, 1)) return false;
    return true;
  }
};

// The active route is magenta end to end; the active waypoint is told by its symbol.
TEST(NdRoute, ExpandedMapDrawsTheRouteMagentaAboutTheAircraftAndTheActiveWaypoint) {
  testkit::RunIsolated([] {
    RouteScene scene;
    for (int frame = 0; frame < 3; ++frame) scene.Frame(0);
    scene.Save("route-map");
    std::array<Pixel, 5> at{};
    const MapFrame& m = kExpandedFrame;
    for (std::size_t i = 0; i < 5; ++i) at[i] = scene.Spot(kAircraft, scene.legs[i], m.x, m.y, m.perRange);
    for (std::size_t k = 0; k + 1 < 5; ++k) {
      EXPECT_TRUE(scene.Along(at[k], at[k + 1], kRouteMagenta)) << "leg " << k;
      EXPECT_FALSE(scene.Along(at[k], at[k + 1], testpack::kWhiteText)) << "leg " << k;
    }
    // The active waypoint's ident, left-aligned at the top right; none without a valid copy.
    const double d =
        common::CalcDistance(kAircraft.latitude, kAircraft.longitude, scene.legs[2].latitude, scene.legs[2].longitude);
    const float identX = ActiveIdentX(d) * scene.width + 4, identY = 0.92f * scene.height;
    EXPECT_TRUE(scene.Around(identX, identY, testpack::kWhiteText, 2));
    // Every matrix handle the passes took is given back each frame, and one left taken
    // elsewhere (a pass that stopped) is freed by the next.
    EXPECT_EQ(display::MatrixHandlesInUse(), 0);
    const int stray = display::GetMatrixHandle();
    ASSERT_GE(stray, 0);
    scene.Frame(0);
    EXPECT_NE(display::UseThisMatrix(stray), 0);
    EXPECT_TRUE(scene.Along(at[1], at[2], kRouteMagenta));
    TheRouteCopy().planValid = false;
    scene.Frame(0);
    EXPECT_FALSE(scene.Around(identX, identY, testpack::kWhiteText, 2));
    EXPECT_FALSE(scene.Along(at[1], at[2], kRouteMagenta));
  });
}

TEST(NdRoute, CentredMapDrawsTheRouteAboutTheAircraftTurnedWithTheHeading) {
  testkit::RunIsolated([] {
    RouteScene scene;
    Put(common::VarHeading, 20.0);
    scene.Frame(5);
    scene.Save("route-centred");
    // North up less the heading: each point turned 20 degrees to the left about the aircraft.
    std::array<Pixel, 5> at{};
    const MapFrame& m = kCentredFrame;
    const float cx = m.x * scene.width, cy = m.y * scene.height, turn = float(20 * kDegree);
    for (std::size_t i = 0; i < 5; ++i) {
      const Pixel n = scene.Spot(kAircraft, scene.legs[i], m.x, m.y, m.perRange);
      const float dx = n.x - cx, dy = n.y - cy;
      at[i] = {cx + dx * std::cos(turn) - dy * std::sin(turn), cy + dx * std::sin(turn) + dy * std::cos(turn)};
    }
    for (std::size_t k = 0; k + 1 < 5; ++k) EXPECT_TRUE(scene.Along(at[k], at[k + 1], kRouteMagenta)) << "leg " << k;
    EXPECT_EQ(display::MatrixHandlesInUse(), 0);
  });
}

TEST(NdRoute, PlanPageCentresOnTheActiveLegNorthUpAndSaysWhenThereIsNoPlan) {
  testkit::RunIsolated([] {
    RouteScene scene;
    Put(common::VarHeading, 90.0);  // north up whatever the heading
    scene.Frame(7);
    scene.Save("route-plan");
    std::array<Pixel, 5> at{};
    // About the centre of the plan circles.
    const MapFrame& m = kPlanFrame;
    for (std::size_t i = 0; i < 5; ++i) at[i] = scene.Spot(scene.legs[2], scene.legs[i], m.x, m.y, m.perRange);
    EXPECT_NEAR(at[2].x, 0.5f * scene.width, 0.5);
    EXPECT_NEAR(at[2].y, 0.5f * scene.height, 0.5);
    EXPECT_TRUE(scene.Along(at[1], at[2], kRouteMagenta));
    EXPECT_TRUE(scene.Along(at[3], at[4], kRouteMagenta));
    EXPECT_EQ(display::MatrixHandlesInUse(), 0);
    const float noPlanX = 0.58f * scene.width, noPlanY = 0.53f * scene.height;
    EXPECT_FALSE(scene.Around(noPlanX, noPlanY, testpack::kWhiteText, 2));
    Put(common::VarFlightPlanActivated, 0);
    scene.Frame(7);
    EXPECT_TRUE(scene.Around(noPlanX, noPlanY, testpack::kWhiteText, 2));
    EXPECT_FALSE(scene.Along(at[1], at[2], kRouteMagenta));
  });
}

// The PLAN page places the tuned station about the leg the route is centred on, north up,
// and lays its course line to true north: the selected course plus the variation.
TEST(NdRadios, PlanCourseLineAboutTheRoutesCentreNorthUp) {
  testkit::RunIsolated([] {
    RouteScene scene;
    TuneNav1(scene);  // course 045
    Put(common::VarHeading, 90.0);
    Put(common::VarMagneticVariation, 10.0);
    scene.s.radio.obs[0] = 45;  // settled
    const LatLon vor = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 45, 18);
    for (const int selected : {-1, 3}) {
      SCOPED_TRACE(selected);
      Put(common::VarCduSelectedLeg, selected);
      scene.Frame(7);
      const Pixel station =
          scene.Spot(scene.legs[selected < 0 ? 2 : 3], vor, kPlanFrame.x, kPlanFrame.y, kPlanFrame.perRange);
      EXPECT_TRUE(CentroidNear(scene, testpack::kTunedStation, station));
      const Point at{station.x / scene.width, station.y / scene.height};
      for (const float along : {-0.15f, 0.15f}) {
        const Pixel on = Out(scene, at.x, at.y, 55, along), off = Out(scene, at.x, at.y, 45, along);
        EXPECT_TRUE(scene.Around(on.x, on.y, testpack::kCourseLine, 1)) << along;
        EXPECT_FALSE(scene.Around(off.x, off.y, testpack::kCourseLine, 1)) << along;
      }
    }
    // Without a route there is nothing to place the station about.
    Put(common::VarFlightPlanActivated, 0);
    scene.Frame(7);
    float x, y;
    EXPECT_FALSE(scene.Centroid(testpack::kTunedStation, x, y));
    EXPECT_FALSE(scene.Centroid(testpack::kCourseLine, x, y));
  });
}

// The lower receiver block names the active leg's first station while there is one: six
// letters reach further than the three of the tuned station's identifier.
TEST(NdRadios, LowerBlockNamesTheActiveLegsStation) {
  testkit::RunIsolated([] {
    RouteScene scene;
    TuneNav1(scene);  // "DEN"
    std::snprintf(TheRouteCopy().plan.Legs[2].Name1, sizeof TheRouteCopy().plan.Legs[2].Name1, "%s", "PUEBLO");
    const float sixth = 0.106f * scene.width + 5 * 0.022f * scene.width, y = 0.13f * scene.height;
    scene.Frame(0);
    EXPECT_TRUE(scene.Around(sixth, y, testpack::kWhiteText, 1));
    Put(common::VarActiveLeg, 1);  // its name empty: the identifier
    scene.Frame(0);
    EXPECT_FALSE(scene.Around(sixth, y, testpack::kWhiteText, 1));
    EXPECT_TRUE(scene.Around(0.106f * scene.width, y, testpack::kWhiteText, 1));
  });
}

}  // namespace
}  // namespace navigation
