// The texts of a page kept apart: the route picture's scene (the demo database, a plan,
// tuned stations and traffic close about the aircraft) drawn headless with the stand-in
// pack, every text's box read from what the page noted and checked against the others,
// the aircraft and the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/navmath.h"
#include "navigation/parts.h"
#include "navigation/route.h"
#include "navigation/tests/nd_scene.h"
#include "tools/navdbgen/navdb_writer.h"

namespace navigation {
namespace {

using namespace ndscene;
using testkit::Put;
namespace gfx = platform::gfx;
using testfill::LatLon;

// The route picture's scene: climbing north out of Colorado Springs among the demo
// database's stations, airports and waypoints (every list shown), the five-leg plan to
// Pueblo with ADANE active, NAV1 on COS with its course line, NAV2 on PUB, and traffic
// close about the aircraft: above, below and level.
struct RoutePictureScene : Scene {
  static constexpr LatLon kAt{38.90, -104.695};
  struct Leg {
    const char* ident;
    LatLon at;
  };
  static constexpr Leg kLegs[] = {{"KCOS", {38.8058, -104.7008}},
                                  {"ADANE", {39.1250, -104.6920}},
                                  {"RAMAH", {39.1200, -104.1600}},
                                  {"YODER", {38.8500, -104.2200}},
                                  {"KPUB", {38.2891, -104.4966}}};
  struct Traffic {
    std::uint32_t id;
    double bearing, distanceNm, relativeFt;
  };
  // Behind and beside the aircraft, where the tags used to land on it, and ahead.
  static constexpr Traffic kTraffic[] = {
      {21, 200, 1.2, -500}, {22, 100, 2.5, 1600}, {23, 330, 3.5, 300}, {24, 20, 5.0, -800}, {25, 160, 1.8, 30}};

  RoutePictureScene() {
    using namespace common;
    NavData = tools::navdb::DemoDatabase();
    ResetProximityLists();
    for (int pass = 0; pass < 4; ++pass) {
      NavAidPass({kAt.latitude, kAt.longitude});
      WayPointPass({kAt.latitude, kAt.longitude});
      AirportPass({kAt.latitude, kAt.longitude});
    }
    for (int var : {side.showAirports, side.showStations, side.showWaypoints}) Put(var, 1);
    Put(VarLatitude, kAt.latitude);
    Put(VarLongitude, kAt.longitude);
    Put(VarHeading, 10.0);
    Put(VarMcpHeading, 10.0);
    Put(VarMagneticVariation, 8.0);
    Put(VarGroundSpeed, 288.0);
    Put(VarAltitude, 9500.0);
    Put(side.rangeVar, 3);  // 40 NM

    RouteCopy& r = TheRouteCopy();
    r.lock = RegisterResource("FltPlnMutex");
    r.plan = {};
    r.plan.Header.LegCount = 5;
    r.plan.Header.PlanVersion = 3;
    for (int i = 0; i < 5; ++i) {
      FlightPlanLeg& leg = r.plan.Legs[i];
      leg.Latitude = kLegs[i].at.latitude;
      leg.Longitude = kLegs[i].at.longitude;
      leg.VersionStamp = 3;
      leg.PointKind = 31;  // always labelled
      std::snprintf(leg.Ident, sizeof leg.Ident, "%s", kLegs[i].ident);
    }
    r.planValid = IsPlanValid(r.plan);
    r.showStations = r.showWaypoints = true;
    Put(VarFlightPlanActivated, 1);
    Put(VarActiveLeg, 1);
    Put(VarCduSelectedLeg, -1);

    // NAV1 on COS, NAV2 on PUB, both pointers on VOR; the course 010.
    Put(VarNav1SignalValid, 1);
    Put(VarNav1CodeFlags, 0);
    Put(VarNav1Frequency, 112.5);
    Put(VarNav1StationLatitude, 38.9437);
    Put(VarNav1StationLongitude, -104.6339);
    Put(VarNav2SignalValid, 1);
    Put(VarNav2CodeFlags, 0);
    Put(VarNav2Frequency, 116.7);
    Put(VarNav2StationLatitude, 38.2943);
    Put(VarNav2StationLongitude, -104.4296);
    Put(side.pointer1Vor, 1);
    Put(side.pointer1Adf, 0);
    Put(side.pointer2Vor, 1);
    Put(side.pointer2Adf, 0);
    Put(side.courseVar, 10.0);
    s.radio.obs[0] = 10;  // settled

    TrafficMutex = RegisterResource("Traffic");
    EXPECT_TRUE(GetTrafficResource("test"));
    AirborneTraffic = {};
    for (std::size_t i = 0; i < std::size(kTraffic); ++i) {
      const Traffic& t = kTraffic[i];
      const LatLon at = testfill::Destination(kAt.latitude, kAt.longitude, t.bearing, t.distanceNm);
      TrafficSlot& slot = AirborneTraffic.Slots[i];
      slot.Latitude = at.latitude;
      slot.Longitude = at.longitude;
      slot.Altitude = 9500.0 + t.relativeFt;
      slot.ObjectId = t.id;
    }
    AirborneTrafficNew = true;
    ReleaseTrafficResource("test");
  }

  // Where a page puts a point: the bearing less heading and variation about its aircraft
  // point, at its scale.
  Pixel Place(const MapFrame& m, double rangeNm, LatLon at) const {
    const double d = common::CalcDistance(kAt.latitude, kAt.longitude, at.latitude, at.longitude);
    const double b = (common::CalcBearing(kAt.latitude, kAt.longitude, at.latitude, at.longitude) - 18) * kDegree;
    const double r = d / rangeNm * m.perRange * height;
    return {float(m.x * width + std::sin(b) * r), float(m.y * height + std::cos(b) * r)};
  }

  // Pixels in the box (y up) that are one of the text colours, or of what is drawn over
  // the map's texts and the stand-in pack paints solid: the selected-heading and course
  // lines, and the aircraft's quad (the real symbol takes only its lower half).
  int TextPixels(const LabelBox& b) const {
    int n = 0;
    for (int y = int(std::ceil(b.y0)); y < int(b.y1); ++y)
      for (int x = int(std::ceil(b.x0)); x < int(b.x1); ++x)
        for (const gfx::Rgba8 c :
             {testpack::kWhiteText, testpack::kGreenText, testpack::kMagentaText, testpack::kYellowText,
              testpack::kRedText, testpack::kMarkerLine, testpack::kCourseLine, testpack::kAircraft})
          if (Near(At(float(x), float(y)), c)) {
            ++n;
            break;
          }
    return n;
  }
};

std::string Describe(const LabelBox& b) {
  char text[96];
  std::snprintf(text, sizeof text, "[%.0f..%.0f x %.0f..%.0f]", b.x0, b.x1, b.y0, b.y1);
  return text;
}

bool Contains(const LabelBox& b, float x, float y, float margin) {
  return x >= b.x0 - margin && x <= b.x1 + margin && y >= b.y0 - margin && y <= b.y1 + margin;
}

// Every text of the frame, with the aircraft symbol, as the page noted them: none lies on
// another, each shows in the frame, every green text pixel is inside one of them, and the
// route's idents and the traffic's tags are beside their own symbols.
TEST(NdLabels, NoTextOverlapsAnotherOrTheAircraftOnTheRoutePicture) {
  testkit::RunIsolated([] {
    RoutePictureScene scene;
    struct Case {
      int mode;
      const MapFrame* frame;
      int rangeCode;  // the picture's 40 NM; the centred map at 10 NM, where the traffic is apart
    };
    for (const Case c : {Case{0, &kExpandedFrame, 3}, Case{5, &kCentredFrame, 1}}) {
      SCOPED_TRACE(c.mode);
      Put(scene.side.rangeVar, c.rangeCode);
      const double range = RangeNmOfCode(c.rangeCode);
      for (int frame = 0; frame < 3; ++frame) scene.Frame(c.mode);
      scene.Save("labels-" + std::to_string(c.mode));
      const TakenBoxes& taken = scene.s.taken;
      ASSERT_FALSE(taken.full);
      ASSERT_GT(taken.count, 20);
      // The first box is the aircraft symbol's.
      const cells::Extent& e = cells::kAircraftExtent;
      const float ax = c.frame->x * scene.width, ay = c.frame->y * scene.height;
      EXPECT_NEAR(taken.boxes[0].x0, ax + e.left * scene.width, 0.01);
      EXPECT_NEAR(taken.boxes[0].y1, ay + e.top * scene.height, 0.01);
      EXPECT_TRUE(taken.boxes[0].symbol);
      // A text touches no other text and not the aircraft. (The other symbols noted, traffic,
      // route points and tuned stations, are kept clear by the labels but may lie under the
      // page's fixed texts.)
      std::vector<LabelBox> texts;
      for (int i = 0; i < taken.count; ++i) {
        const LabelBox& a = taken.boxes[std::size_t(i)];
        if (!a.symbol && a.x1 > a.x0) texts.push_back(a);
        for (int j = 0; j < i; ++j) {
          const LabelBox& b = taken.boxes[std::size_t(j)];
          if (a.symbol || (b.symbol && j != 0)) continue;
          EXPECT_FALSE(a.Overlaps(b)) << Describe(a) << " on " << Describe(b) << (j == 0 ? " (the aircraft)" : "");
        }
      }
      // Each shows: text colour over much of its box (turned course labels less).
      for (const LabelBox& b : texts)
        EXPECT_GT(scene.TextPixels(b), int((b.x1 - b.x0) * (b.y1 - b.y0) / 5)) << Describe(b);
      // No green text drawn outside the boxes noted (the stand-in font fills each glyph's
      // whole quad, a little wider than a narrow glyph's ink).
      const gfx::Target& target = display::GetDisplayContext(0).device.target;
      int stray = 0;
      for (int row = 0; row < target.height; ++row)
        for (int x = 0; x < target.width; ++x) {
          if (!Near(gfx::PixelAt(target, x, row), testpack::kGreenText)) continue;
          const float px = float(x) + 0.5f, py = scene.height - float(row) - 0.5f;
          stray +=
              std::none_of(texts.begin(), texts.end(), [&](const LabelBox& b) { return Contains(b, px, py, 3.0f); });
        }
      EXPECT_EQ(stray, 0);
      // Each route ident beside its point; each tag beside its target.
      const auto near = [&](Pixel at, float reach) {
        return std::any_of(texts.begin(), texts.end(), [&](const LabelBox& b) {
          const float x = std::clamp(at.x, b.x0, b.x1), y = std::clamp(at.y, b.y0, b.y1);
          return std::hypot(x - at.x, y - at.y) <= reach;
        });
      };
      for (const auto& leg : RoutePictureScene::kLegs) {
        const Pixel at = scene.Place(*c.frame, range, leg.at);
        if (at.x < 0 || at.y < 0 || at.x > scene.width || at.y > scene.height) continue;
        EXPECT_TRUE(near(at, 0.045f * scene.height)) << leg.ident;
      }
      for (const auto& t : RoutePictureScene::kTraffic) {
        const LatLon at = testfill::Destination(RoutePictureScene::kAt.latitude, RoutePictureScene::kAt.longitude,
                                                t.bearing, t.distanceNm);
        EXPECT_TRUE(near(scene.Place(*c.frame, range, at), 0.045f * scene.height)) << "traffic " << t.id;
      }
    }
  });
}

}  // namespace
}  // namespace navigation
