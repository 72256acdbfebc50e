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

// The place a tag that must show takes, from what is noted: the first free spot of the
// nearest group; else the one of that group clear of every text and the aircraft (the first
// box noted) and of the places kept before `coverableFrom`, covering the fewest symbols and
// lines; else the next group; the first spot when every spot lands on a text. Spots where
// `inside` holds come first, and a spot off the page is never taken while another is.
TEST(NdLabels, AMustShowLabelTakesTheFreeOrLeastCoveredPlace) {
  testkit::RunIsolated([] {
    Scene scene;
    scene.s.pageMode = 7;  // nothing of its own noted at the page's start
    page::Page p{
        scene.w, scene.s, scene.side, scene.settings, scene.t, scene.f, scene.width, scene.height, scene.w.contextIndex,
        40,      1,       0};
    page::ResetCovered(p);
    constexpr float kSize = 0.017f;
    // Three places a hundred pixels apart, and what may lie on each (a tag is ~20 x 9).
    constexpr page::LabelSpot kA{100, 100, true}, kB{200, 100, true}, kC{300, 100, true};
    const auto on = [](float x, bool symbol) { return LabelBox{x - 2, 98, x + 12, 102, symbol}; };
    struct Line {
      float x;  // upright through y 0..600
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
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      page::StartLabels(p);
      ASSERT_EQ(scene.s.taken.count, 0);
      for (const LabelBox& b : c.boxes) page::TakeBox(p, b);
      for (const Line& l : c.lines) page::TakeLine(p, l.x, 0, l.x, 600, 2);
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

}  // namespace
}  // namespace navigation
