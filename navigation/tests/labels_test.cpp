// The texts of a page kept apart: the route picture's scene (the demo database, a plan,
// tuned stations and traffic close about the aircraft) drawn headless with the stand-in
// pack, every text's box read from what the page noted and checked against the others,
// the aircraft and the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/navmath.h"
#include "navigation/page_parts.h"
#include "navigation/parts.h"
#include "navigation/route.h"
#include "navigation/tests/nd_scene.h"
#include "navigation/traffic.h"
#include "tools/navdbgen/navdb_writer.h"

namespace navigation {
namespace {

using namespace ndscene;
using testkit::Put;
namespace gfx = platform::gfx;
using testfill::LatLon;

inline constexpr LatLon kPictureAt{38.90, -104.695};
struct PictureTraffic {
  std::uint32_t id;
  double bearing, distanceNm, relativeFt;
  LatLon from = kPictureAt;  // the target lies `bearing` and `distanceNm` from here
};

// The route picture's scene: climbing north out of Colorado Springs among the demo
// database's stations, airports and waypoints (every list shown), the five-leg plan to
// Pueblo with ADANE active, NAV1 on COS with its course line, NAV2 on PUB, and traffic
// close about the aircraft: above, below and level.
struct RoutePictureScene : Scene {
  static constexpr LatLon kAt = kPictureAt;
  struct Leg {
    const char* ident;
    LatLon at;
  };
  static constexpr Leg kLegs[] = {{"KCOS", {38.8058, -104.7008}},
                                  {"ADANE", {39.1250, -104.6920}},
                                  {"RAMAH", {39.1200, -104.1600}},
                                  {"YODER", {38.8500, -104.2200}},
                                  {"KPUB", {38.2891, -104.4966}}};
  using Traffic = PictureTraffic;
  // Behind and beside the aircraft, where the tags used to land on it, and ahead.
  static constexpr Traffic kTraffic[] = {
      {21, 200, 1.2, -500}, {22, 100, 2.5, 1600}, {23, 330, 3.5, 300}, {24, 20, 5.0, -800}, {25, 160, 1.8, 30}};
  // The picture's traffic with more crowding it: advisories on NAV1's course line either
  // side of COS (its name, the course label and the station's mark about them), and more
  // targets within 2 NM, one on the aircraft itself.
  static constexpr LatLon kCos{38.9437, -104.6339};
  static constexpr Traffic kCrowdedTraffic[] = {
      {21, 200, 1.2, -500}, {22, 100, 2.5, 1600},      {23, 330, 3.5, 300},
      {24, 20, 5.0, -800},  {25, 160, 1.8, 30},        {26, 30, 0.3, -300},
      {27, 290, 1.5, 1200}, {31, 18, 0.6, -500, kCos}, {32, 198, 1.5, 400, kCos}};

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

    common::TrafficMutex = common::RegisterResource("Traffic");
    SetTraffic(kTraffic);
  }

  // The shared table holds these targets (the display merges it at its next frame).
  static void SetTraffic(std::span<const Traffic> traffic) {
    using namespace common;
    EXPECT_TRUE(GetTrafficResource("test"));
    AirborneTraffic = {};
    for (std::size_t i = 0; i < traffic.size(); ++i) {
      const Traffic& t = traffic[i];
      const LatLon at = testfill::Destination(t.from.latitude, t.from.longitude, t.bearing, t.distanceNm);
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
  // The white text pixels in the box (y up).
  int WhitePixels(const LabelBox& b) const {
    int n = 0;
    for (int y = int(std::ceil(b.y0)); y < int(b.y1); ++y)
      for (int x = int(std::ceil(b.x0)); x < int(b.x1); ++x) n += Near(At(float(x), float(y)), testpack::kWhiteText);
    return n;
  }

  int GreenPixels(const LabelBox& b) const {
    int n = 0;
    for (int y = int(std::ceil(b.y0)); y < int(b.y1); ++y)
      for (int x = int(std::ceil(b.x0)); x < int(b.x1); ++x) n += Near(At(float(x), float(y)), testpack::kGreenText);
    return n;
  }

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

// The traffic object of an id, or null.
const TrafficObject* Object(const RoutePictureScene& scene, std::uint32_t id) {
  for (const TrafficObject& o : scene.s.traffic)
    if (o.objectId == id) return &o;
  return nullptr;
}

// Whether the box is the tag of a target whose symbol lies on the aircraft's.
bool TagOfTargetOnAircraft(const RoutePictureScene& scene, const LabelBox& b, const LabelBox& aircraft) {
  const float half = TrafficSymbolSize(scene.width) / 2;
  for (const TrafficObject& o : scene.s.traffic) {
    if (o.objectId == 0 || !o.tagShown) continue;
    if (o.tagBox != std::array<float, 4>{b.x0, b.y0, b.x1, b.y1}) continue;
    const LabelBox symbol{o.symbolX - half, o.symbolY - half, o.symbolX + half, o.symbolY + half};
    return symbol.Overlaps(aircraft);
  }
  return false;
}

// Whether a point is on the page's map: within the page, and on the expanded pages within
// the compass's circle and above the mask's floor.
bool OnMap(const RoutePictureScene& scene, const MapFrame& frame, int mode, Pixel at) {
  if (at.x < 0 || at.y < 0 || at.x > scene.width || at.y > scene.height) return false;
  if (mode > 3) return true;
  const float dx = at.x - frame.x * scene.width, dy = at.y - frame.y * scene.height;
  return std::hypot(dx, dy) < frame.perRange * scene.height && at.y > 0.2f * scene.height;
}

bool Contains(const LabelBox& b, float x, float y, float margin) {
  return x >= b.x0 - margin && x <= b.x1 + margin && y >= b.y0 - margin && y <= b.y1 + margin;
}

// Every text of the frame, with the aircraft symbol, as the page noted them: none lies on
// another, each shows in the frame, every green text pixel is inside one of them, and the
// route's idents are beside their own symbols. Every target within the map shows its
// altitude tag beside it, off the aircraft unless the target itself is on it, however
// crowded: the tags go first, and the other labels give way to them.
TEST(NdLabels, NoTextOverlapsAnotherOrTheAircraftOnTheRoutePicture) {
  testkit::RunIsolated([] {
    RoutePictureScene scene;
    struct Case {
      const char* name;
      int mode;
      const MapFrame* frame;
      int rangeCode;  // 1: 10 NM, where the picture's traffic is apart; 3: 40 NM
      std::span<const RoutePictureScene::Traffic> traffic;
    };
    const Case cases[] = {
        {"expanded-40", 0, &kExpandedFrame, 3, RoutePictureScene::kTraffic},
        {"centred-10", 5, &kCentredFrame, 1, RoutePictureScene::kTraffic},
        {"centred-40-crowded", 5, &kCentredFrame, 3, RoutePictureScene::kCrowdedTraffic},
        {"expanded-40-crowded", 0, &kExpandedFrame, 3, RoutePictureScene::kCrowdedTraffic},
        {"expanded-10-crowded", 0, &kExpandedFrame, 1, RoutePictureScene::kCrowdedTraffic},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Put(scene.side.rangeVar, c.rangeCode);
      RoutePictureScene::SetTraffic(c.traffic);
      const double range = RangeNmOfCode(c.rangeCode);
      for (int frame = 0; frame < 3; ++frame) scene.Frame(c.mode);
      scene.Save(std::string("labels-") + c.name);
      const TakenBoxes& taken = scene.s.taken;
      ASSERT_FALSE(taken.full);
      ASSERT_GT(taken.count, 20);
      // The first box is the aircraft symbol's.
      const cells::Extent& e = cells::kAircraftExtent;
      const float ax = c.frame->x * scene.width, ay = c.frame->y * scene.height;
      const LabelBox& aircraft = taken.boxes[0];
      EXPECT_NEAR(aircraft.x0, ax + e.left * scene.width, 0.01);
      EXPECT_NEAR(aircraft.y1, ay + e.top * scene.height, 0.01);
      EXPECT_TRUE(aircraft.symbol);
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
          // A tag whose target is on the aircraft may lie on it too.
          if (j == 0 && TagOfTargetOnAircraft(scene, a, aircraft)) continue;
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
      // Each route ident beside its point.
      const auto near = [&](Pixel at, const LabelBox& b, float reach) {
        const float x = std::clamp(at.x, b.x0, b.x1), y = std::clamp(at.y, b.y0, b.y1);
        return std::hypot(x - at.x, y - at.y) <= reach;
      };
      for (const auto& leg : RoutePictureScene::kLegs) {
        const Pixel at = scene.Place(*c.frame, range, leg.at);
        if (at.x < 0 || at.y < 0 || at.x > scene.width || at.y > scene.height) continue;
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const LabelBox& b) {
          return near(at, b, 0.045f * scene.height);
        })) << leg.ident;
      }
      // Each tuned station's name touches its mark (the hexagon's ink, half the mark's quad):
      // within a label height of it, however crowded, so it reads as no other symbol's.
      const float labelHeight = 0.018f * 0.9f * scene.height;
      std::vector<LabelBox> names;
      for (const LatLon station : {RoutePictureScene::kCos, LatLon{38.2943, -104.4296}}) {
        const Pixel at = scene.Place(*c.frame, range, station);
        if (!OnMap(scene, *c.frame, c.mode, at)) continue;
        const float hw = 0.036f * 0.5f / 2 * scene.width, hh = 0.036f * 0.5f / 2 * scene.height;
        const LabelBox mark{at.x - hw, at.y - hh, at.x + hw, at.y + hh};
        const auto name = std::find_if(texts.begin(), texts.end(), [&](const LabelBox& b) {
          const float dx = std::max({0.0f, b.x0 - mark.x1, mark.x0 - b.x1});
          const float dy = std::max({0.0f, b.y0 - mark.y1, mark.y0 - b.y1});
          return b.label && std::hypot(dx, dy) <= labelHeight && scene.GreenPixels(b) > 0;
        });
        if (name != texts.end()) names.push_back(*name);
        // Where the traffic leaves no place beside the mark the name is left out, never
        // laid further off (a green label there would read as another symbol's).
        const bool boxedIn = c.traffic.data() == RoutePictureScene::kCrowdedTraffic && c.rangeCode == 3 &&
                             station.latitude == RoutePictureScene::kCos.latitude;
        if (!boxedIn) {
          EXPECT_NE(name, texts.end()) << "the name of the station at " << at.x << ", " << at.y;
          continue;
        }
        for (const LabelBox& b : texts) {
          const float dx = std::max({0.0f, b.x0 - mark.x1, mark.x0 - b.x1});
          const float dy = std::max({0.0f, b.y0 - mark.y1, mark.y0 - b.y1});
          const float gap = std::hypot(dx, dy);
          EXPECT_FALSE(b.label && gap > labelHeight && gap < 3 * labelHeight && scene.GreenPixels(b) > 0)
              << Describe(b) << " off the station at " << at.x << ", " << at.y;
        }
      }
      // On the centred page no label but a traffic tag lies on the card's ring or its ticks,
      // drawn over the map.
      if (c.mode == 5) {
        const float r = c.frame->perRange * scene.height, cx = c.frame->x * scene.width;
        const float cy = c.frame->y * scene.height;
        for (const LabelBox& b : texts) {
          // A tuned station's name at the ring lies over it rather than away from its mark.
          const auto same = [&](const LabelBox& o) { return o.x0 == b.x0 && o.y0 == b.y0; };
          if (!b.label || std::any_of(names.begin(), names.end(), same) ||
              std::any_of(scene.s.traffic.begin(), scene.s.traffic.end(), [&](const TrafficObject& o) {
                return o.tagShown && o.tagBox == std::array<float, 4>{b.x0, b.y0, b.x1, b.y1};
              }))
            continue;
          const float nx = std::max({b.x0 - cx, 0.0f, cx - b.x1}), ny = std::max({b.y0 - cy, 0.0f, cy - b.y1});
          const float fx = std::max(std::fabs(b.x0 - cx), std::fabs(b.x1 - cx));
          const float fy = std::max(std::fabs(b.y0 - cy), std::fabs(b.y1 - cy));
          EXPECT_FALSE(std::hypot(nx, ny) <= r + 0.02f * scene.height &&
                       std::hypot(fx, fy) >= r - 0.005f * scene.height)
              << Describe(b) << " on the card's ring";
        }
      }
      // Every target on the map has its tag, drawn, beside it.
      int tags = 0;
      for (const RoutePictureScene::Traffic& t : c.traffic) {
        SCOPED_TRACE("traffic " + std::to_string(t.id));
        const TrafficObject* o = Object(scene, t.id);
        ASSERT_NE(o, nullptr);
        const Pixel at = scene.Place(*c.frame, range,
                                     testfill::Destination(t.from.latitude, t.from.longitude, t.bearing, t.distanceNm));
        EXPECT_NEAR(o->symbolX, at.x, 1.5);
        EXPECT_NEAR(o->symbolY, at.y, 1.5);
        if (!OnMap(scene, *c.frame, c.mode, at)) continue;
        const double relative = o->altitude - 9500;
        const TrafficLabel label =
            TrafficAltitudeLabel(*o, SelectTCASAlarm(o->distanceNm, std::fabs(relative)), relative);
        ASSERT_TRUE(label.shown);  // every target of these scenes is near enough to be tagged
        ASSERT_TRUE(o->tagShown);
        EXPECT_EQ(std::string_view(o->tagText.data(), o->tagLength), label.text);
        const LabelBox tag{o->tagBox[0], o->tagBox[1], o->tagBox[2], o->tagBox[3]};
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const LabelBox& b) {
          return b.x0 == tag.x0 && b.y0 == tag.y0 && b.x1 == tag.x1 && b.y1 == tag.y1;
        })) << Describe(tag);
        // Beside it: in a crowd a tag may stand a tag's height further out.
        EXPECT_TRUE(near(at, tag, 0.055f * scene.height)) << Describe(tag);
        EXPECT_GT(scene.WhitePixels(tag), int((tag.x1 - tag.x0) * (tag.y1 - tag.y0) / 5)) << Describe(tag);
        ++tags;
      }
      EXPECT_GE(tags, c.rangeCode == 3 ? 5 : 4);
    }
  });
}

// Whether the segment passes through the box grown by `grow`, sampled a pixel at a time.
bool Through(const TakenBoxes::Line& l, const LabelBox& b, float grow) {
  const float length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
  const int steps = std::max(1, int(std::ceil(length)));
  for (int k = 0; k <= steps; ++k) {
    const float t = float(k) / float(steps);
    if (Contains(b, l.x0 + (l.x1 - l.x0) * t, l.y0 + (l.y1 - l.y0) * t, grow)) return true;
  }
  return false;
}

// The route's legs and the range-to-altitude arc are noted before any label: no label lies
// across them, but a route ident may lie across a leg that ends at its own point when its
// point leaves it no other place; the traffic's tags of the picture find places clear of
// them. Each page draws them where it noted them: magenta and green ink along each.
TEST(NdLabels, LabelsKeepOffTheRouteLegsAndTheAltitudeArc) {
  testkit::RunIsolated([] {
    RoutePictureScene scene;
    // Climbing to 11500 ft at 1500 ft/min: the arc some 8 NM ahead.
    Put(common::VarVerticalSpeed, 25.0);
    Put(common::VarMcpAltitude, 11500.0);
    struct Case {
      const char* name;
      int mode;
      const MapFrame* frame;
      int rangeCode;
      bool arc;
    };
    const Case cases[] = {
        {"expanded-40", 0, &kExpandedFrame, 3, true}, {"expanded-20", 0, &kExpandedFrame, 2, true},
        {"expanded-10", 1, &kExpandedFrame, 1, true}, {"centred-40", 5, &kCentredFrame, 3, false},
        {"centred-10", 5, &kCentredFrame, 1, false},  {"plan-40", 7, &kPlanFrame, 3, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Put(scene.side.rangeVar, c.rangeCode);
      for (int frame = 0; frame < 30; ++frame) scene.Frame(c.mode);
      scene.Save(std::string("legs-") + c.name);
      const TakenBoxes& taken = scene.s.taken;
      ASSERT_FALSE(taken.full);
      std::vector<TakenBoxes::Line> lines;
      for (int i = 0; i < taken.lineCount; ++i)
        if (taken.lines[std::size_t(i)].under) lines.push_back(taken.lines[std::size_t(i)]);
      ASSERT_LT(taken.lineCount, TakenBoxes::kLineCapacity);
      // The route's four legs at least, and on the expanded pages the arc's 15 pieces.
      EXPECT_GE(int(lines.size()), c.arc ? 4 + 15 : 4);
      EXPECT_EQ(scene.s.altitudeArcRadius >= 0, c.arc);
      const double range = RangeNmOfCode(c.rangeCode);
      std::vector<Pixel> points;
      for (const auto& leg : RoutePictureScene::kLegs) points.push_back(scene.Place(*c.frame, range, leg.at));
      const float nearOwn = 0.05f * scene.height;
      const auto nearPoint = [&](float x, float y, Pixel at) { return std::hypot(x - at.x, y - at.y) <= nearOwn; };
      int texts = 0;
      for (int i = 0; i < taken.count; ++i) {
        const LabelBox& b = taken.boxes[std::size_t(i)];
        if (!b.label || b.x1 <= b.x0) continue;  // the labels; the page's fixed texts stand where they must
        ++texts;
        const bool tag = std::any_of(scene.s.traffic.begin(), scene.s.traffic.end(), [&](const TrafficObject& o) {
          return o.objectId != 0 && o.tagShown && o.tagBox == std::array<float, 4>{b.x0, b.y0, b.x1, b.y1};
        });
        for (const TakenBoxes::Line& l : lines) {
          if (!Through(l, b, l.halfWidth)) continue;
          // An arc piece: both ends at the arc's radius about the aircraft point.
          const float ax = c.frame->x * scene.width, ay = c.frame->y * scene.height;
          const float r = float(scene.s.altitudeArcRadius) * c.frame->perRange * scene.height;
          const bool arcPiece = c.arc && std::fabs(std::hypot(l.x0 - ax, l.y0 - ay) - r) < 1 &&
                                std::fabs(std::hypot(l.x1 - ax, l.y1 - ay) - r) < 1;
          // A tag always shows: with no free place it may lie across a leg, but these
          // scenes leave each one a place off the arc.
          if (tag) {
            EXPECT_FALSE(arcPiece) << Describe(b);
            continue;
          }
          // Across a leg of its own point only: the point at the leg's end, the label beside it.
          const bool own = c.mode != 7 && std::any_of(points.begin(), points.end(), [&](Pixel at) {
                             const float x = std::clamp(at.x, b.x0, b.x1), y = std::clamp(at.y, b.y0, b.y1);
                             return std::hypot(x - at.x, y - at.y) <= 0.045f * scene.height &&
                                    (nearPoint(l.x0, l.y0, at) || nearPoint(l.x1, l.y1, at));
                           });
          EXPECT_TRUE(own) << Describe(b) << " across (" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")";
        }
      }
      EXPECT_GT(texts, c.mode == 7 ? 3 : 10);
      // The line is drawn where it was noted: a leg's middle shows magenta, an arc piece's green.
      constexpr gfx::Rgba8 kRouteMagenta{218, 0, 218, 255}, kArcGreen{0, 255, 0, 255};
      for (const TakenBoxes::Line& l : lines) {
        const float mx = (l.x0 + l.x1) / 2, my = (l.y0 + l.y1) / 2;
        if (mx < 0 || my < 0 || mx > scene.width || my > scene.height) continue;
        if (c.mode == 0 && !OnMap(scene, *c.frame, c.mode, {mx, my})) continue;
        if (c.mode == 5 && my > 0.79f * scene.height) continue;
        EXPECT_TRUE(scene.Around(mx, my, kRouteMagenta, 3) || scene.Around(mx, my, kArcGreen, 3))
            << "(" << mx << "," << my << ")";
      }
    }
  });
}

// The page's fixed texts stay readable over a crowded map: no map symbol is drawn on any
// fixed text (heading box, speed and wind, legend, receiver and active-waypoint blocks,
// "TFC", "TRAFFIC"), and no map label either (every label is kept off every text noted).
// On the centred MAP page at 40 NM the demo's Denver airport and stations lie about the
// heading box; the route's line stops below it.
TEST(NdLabels, NoMapInkOnThePagesFixedTexts) {
  testkit::RunIsolated([] {
    RoutePictureScene scene;
    scene.settings.showData = true;  // the expanded VOR page shows the map too
    struct Case {
      const char* name;
      int mode, rangeCode;
    };
    const Case cases[] = {{"centred-40", 5, 3},
                          {"centred-80", 5, 4},
                          {"centred-10", 5, 1},
                          {"expanded-40", 0, 3},
                          {"expanded-vor-40", 2, 3}};
    const gfx::Rgba8 symbols[] = {testpack::kStation, testpack::kVortac,   testpack::kNdb,
                                  testpack::kDme,     testpack::kWaypoint, testpack::kRunway};
    constexpr gfx::Rgba8 kRouteMagenta{218, 0, 218, 255};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Put(scene.side.rangeVar, c.rangeCode);
      for (int frame = 0; frame < 3; ++frame) scene.Frame(c.mode);
      scene.Save(std::string("fixed-") + c.name);
      const TakenBoxes& taken = scene.s.taken;
      std::vector<LabelBox> fixed, labels;
      for (int i = 0; i < taken.count; ++i) {
        const LabelBox& b = taken.boxes[std::size_t(i)];
        if (b.symbol || b.x1 <= b.x0) continue;
        // The fixed texts stand along the page's edges; the range marks and course labels
        // in its middle lie on the map.
        const float w = scene.width, h = scene.height;
        const bool edge = b.y0 > 0.79f * h || b.y1 < 0.25f * h || b.x1 < 0.2f * w || b.x0 > 0.75f * w;
        if (b.label)
          labels.push_back(b);
        else if (edge)
          fixed.push_back(b);
      }
      EXPECT_GE(fixed.size(), 12u);
      EXPECT_GE(labels.size(), 5u);
      for (const LabelBox& b : fixed) {
        int ink = 0;
        // The box and a pixel round it; on the centred page the route's line too.
        for (int y = int(std::floor(b.y0)) - 1; y <= int(std::ceil(b.y1)) + 1; ++y)
          for (int x = int(std::floor(b.x0)) - 1; x <= int(std::ceil(b.x1)) + 1; ++x) {
            if (x < 0 || y < 1 || x >= int(scene.width) || y > int(scene.height)) continue;
            const gfx::Rgba8 at = scene.At(float(x), float(y));
            ink += std::any_of(std::begin(symbols), std::end(symbols), [&](gfx::Rgba8 s) { return Near(at, s); });
            ink += c.mode == 5 && b.y0 > 0.79f * scene.height && Near(at, kRouteMagenta);
          }
        EXPECT_EQ(ink, 0) << Describe(b);
        for (const LabelBox& l : labels) EXPECT_FALSE(l.Overlaps(b)) << Describe(l) << " on " << Describe(b);
      }
      // The map still shows.
      float x = 0, y = 0;
      EXPECT_TRUE(scene.Centroid(testpack::kWaypoint, x, y));
    }
  });
}

// A 40 NM page of the scene with nothing noted yet: page mode 7 notes nothing of its own at
// the page's start.
page::Page BarePage(Scene& scene) {
  scene.s.pageMode = 7;
  page::Page p{
      scene.w, scene.s, scene.side, scene.settings, scene.t, scene.f, scene.width, scene.height, scene.w.contextIndex,
      40,      1,       0};
  page::ResetCovered(p);
  return p;
}

// The place a tag that must show takes, from what is noted: the first free spot of the
// nearest group; else the one of that group clear of every text and the aircraft (the first
// box noted) and of the places kept before `coverableFrom`, covering the fewest symbols and
// lines; else the next group; the first spot when every spot lands on a text. Spots where
// `inside` holds come first, and a spot off the page is never taken while another is.
TEST(NdLabels, AMustShowLabelTakesTheFreeOrLeastCoveredPlace) {
  testkit::RunIsolated([] {
    Scene scene;
    page::Page p = BarePage(scene);
    constexpr float kSize = 0.017f;
    // Three places a hundred pixels apart, and what may lie on each (a tag is ~20 x 9).
    constexpr page::LabelSpot kA{100, 100, true}, kB{200, 100, true}, kC{300, 100, true};
    const auto on = [](float x, bool symbol) { return LabelBox{x - 2, 98, x + 12, 102, symbol}; };
    struct Line {
      float x;             // upright through y 0..600
      bool under = false;  // drawn under the tag (a route leg, the altitude arc)
    };
    struct Case {
      const char* name;
      std::vector<LabelBox> boxes;  // the first stands for the aircraft
      int coverableFrom;
      std::vector<Line> lines;
      std::vector<page::LabelSpot> spots;
      std::size_t group;
      bool insideRightHalf;
      int expected;
    };
    const LabelBox aircraft{500, 500, 520, 540, true};
    const Case cases[] = {
        {"free", {aircraft}, 1, {}, {kA, kB, kC}, 0, false, 0},
        {"past a text", {aircraft, on(100, false)}, 1, {}, {kA, kB, kC}, 0, false, 1},
        {"a free place before a covered one",
         {aircraft, on(100, false), on(200, true)},
         1,
         {},
         {kA, kB, kC},
         0,
         false,
         2},
        {"the least covered",
         {aircraft, on(100, false), on(200, true), on(205, true)},
         1,
         {{300}},
         {kA, kB, kC},
         0,
         false,
         2},
        {"a line and a symbol weigh alike", {aircraft, on(100, true)}, 1, {{200}, {300}}, {kB, kA, kC}, 0, false, 0},
        {"off the arc or a leg where a place is free", {aircraft}, 1, {{100, true}}, {kA, kB, kC}, 0, false, 1},
        {"across a line under it before a symbol", {aircraft, on(100, true)}, 1, {{200, true}}, {kA, kB}, 0, false, 1},
        {"across a line under it before one over it", {aircraft}, 1, {{100}, {200, true}}, {kA, kB}, 0, false, 1},
        {"never on the aircraft", {on(100, true), on(200, true), on(300, false)}, 1, {}, {kA, kB, kC}, 0, false, 1},
        {"never on a place kept for a text",
         {aircraft, on(100, true), on(200, true), on(300, false)},
         2,
         {},
         {kA, kB, kC},
         0,
         false,
         1},
        {"on texts everywhere: the first",
         {aircraft, on(100, false), on(200, false), on(300, false)},
         1,
         {},
         {kA, kB, kC},
         0,
         false,
         0},
        {"a covered near place before a free far one",
         {aircraft, on(100, false), on(200, true)},
         1,
         {},
         {kA, kB, kC, {400, 100, true}},
         2,
         false,
         1},
        {"the near group on texts: the far one",
         {aircraft, on(100, false), on(200, false)},
         1,
         {},
         {kA, kB, kC, {400, 100, true}},
         2,
         false,
         2},
        {"inside first, even covered", {aircraft, on(300, true)}, 1, {}, {kA, kC}, 0, true, 1},
        {"outside when nothing inside is clear", {aircraft, on(300, false)}, 1, {}, {kA, kC}, 0, true, 0},
        {"not off the page", {aircraft, on(200, true)}, 1, {}, {{-30, 100, true}, kB}, 0, false, 1},
        // The frame round the page covers its edges and rounds its corners.
        {"not under the frame", {aircraft, on(200, true)}, 1, {}, {{12, 300, true}, kB}, 0, false, 1},
        {"not in a rounded corner", {aircraft, on(200, true)}, 1, {}, {{30, 30, true}, kB}, 0, false, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      page::StartLabels(p);
      ASSERT_EQ(scene.s.taken.count, 0);
      for (const LabelBox& b : c.boxes) page::TakeBox(p, b);
      for (const Line& l : c.lines) page::TakeLine(p, l.x, 0, l.x, 600, 2, l.under);
      LabelBox box{};
      const auto rightHalf = [](const page::Page& q, const LabelBox& b) { return b.x0 > q.width / 4; };
      const int at = page::ReserveLabel(p, "-05", kSize, c.spots, c.group, c.insideRightHalf ? +rightHalf : nullptr,
                                        c.coverableFrom, box);
      EXPECT_EQ(at, c.expected);
      // Noted as a text, where the chosen spot puts it.
      ASSERT_EQ(scene.s.taken.count, int(c.boxes.size()) + 1);
      const LabelBox& noted = scene.s.taken.boxes[c.boxes.size()];
      EXPECT_FALSE(noted.symbol);
      const page::LabelSpot& s = c.spots[std::size_t(std::max(at, 0))];
      const LabelBox expected = page::TextBox(p, "-05", kSize, s.x, s.y, s.left);
      EXPECT_EQ(noted.x0, expected.x0);
      EXPECT_EQ(noted.y1, expected.y1);
      EXPECT_EQ(box.x1, expected.x1);
    }
  });
}

// A label beside its symbol keeps off the lines noted (route legs, the arc) where a place
// beside it is free; a route ident whose own legs leave it none lies across them rather than
// not at all, but never across another line, nor on a text.
TEST(NdLabels, ALabelKeepsOffTheLinesButMayCrossItsOwnLegs) {
  testkit::RunIsolated([] {
    Scene scene;
    page::Page p = BarePage(scene);
    // A symbol at (300, 300), half size 8: its four places 16 out.
    constexpr float kX = 300, kY = 300, kHalf = 8;
    const auto spots = page::BesideSymbol(kX, kY, kHalf, kHalf);
    const LabelBox own{kX - 2 * kHalf, kY - 2 * kHalf, kX + 2 * kHalf, kY + 2 * kHalf, true};
    struct Line {
      float x0, y0, x1, y1;
    };
    // A leg from the symbol out through each of its places, and one passing by through each.
    const auto legThrough = [&](int spot) {
      const float dx = spots[std::size_t(spot)].x - kX, dy = spots[std::size_t(spot)].y - kY;
      return Line{kX, kY, kX + 8 * dx, kY + 8 * dy};
    };
    const auto passingThrough = [&](int spot) {
      const float x = spots[std::size_t(spot)].x + (spots[std::size_t(spot)].left ? 10 : -10);
      return Line{x, kY - 200, x + 1, kY + 200};
    };
    struct Case {
      const char* name;
      std::vector<Line> lines;
      bool withOwn;
      int expected;  // the spot taken, -1 none
    };
    const Case cases[] = {
        {"free: the usual place", {}, true, 0},
        {"a leg through the usual place: the next", {legThrough(0)}, false, 1},
        {"its own legs through two places: a third", {legThrough(0), legThrough(1)}, true, 2},
        {"lines by it through every place: left out",
         {passingThrough(0), passingThrough(1), passingThrough(2), passingThrough(3)},
         true,
         -1},
        {"its own legs through every place: across one",
         {legThrough(0), legThrough(1), legThrough(2), legThrough(3)},
         true,
         0},
        {"its own legs through every place, not told its own: left out",
         {legThrough(0), legThrough(1), legThrough(2), legThrough(3)},
         false,
         -1},
        {"its own legs and a line by it: across its own leg only",
         {legThrough(0), legThrough(1), passingThrough(2), legThrough(3)},
         true,
         0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      page::StartLabels(p);
      for (const Line& l : c.lines) page::TakeLine(p, l.x0, l.y0, l.x1, l.y1, 2, true);
      const bool placed =
          page::PlaceLabel(p, "RAMAH", 0.02f, spots, display::kWhite, nullptr, false, c.withOwn ? &own : nullptr);
      EXPECT_EQ(placed, c.expected >= 0);
      if (!placed) {
        EXPECT_EQ(scene.s.taken.count, 0);
        continue;
      }
      ASSERT_EQ(scene.s.taken.count, 1);
      const LabelBox& b = scene.s.taken.boxes[0];
      EXPECT_TRUE(b.label);
      const page::LabelSpot& s = spots[std::size_t(c.expected)];
      const LabelBox expected = page::TextBox(p, "RAMAH", 0.02f, s.x, s.y, s.left);
      EXPECT_EQ(b.x0, expected.x0);
      EXPECT_EQ(b.y0, expected.y0);
    }
  });
}

}  // namespace
}  // namespace navigation
