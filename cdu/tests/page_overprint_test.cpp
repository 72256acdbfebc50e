// Each line's fields stay in their columns, whatever they hold: every text of a page is drawn
// alone with the unit's own pack and fonts, and no two texts' ink may share a pixel column
// where they share a row. The cases are the longest values each field can be given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cdu/face.h"
#include "cdu/pages.h"
#include "cdu/plan.h"
#include "cdu/tests/navdb_testing.h"
#include "cdu/tests/page_scripts.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace cdu {
namespace {

namespace gfx = platform::gfx;

// The ink of one text: the pixels it lights, as a box.
struct Ink {
  std::string text;
  int left = std::numeric_limits<int>::max(), right = -1, top = std::numeric_limits<int>::max(), bottom = -1;
  bool Empty() const { return right < 0; }
  bool Meets(const Ink& o) const {
    return !Empty() && !o.Empty() && left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
};

// A window of the unit at one size with its pack read; each text drawn on a cleared frame.
class Screen {
 public:
  Screen(int width, int height) {
    display::InitWindowRecord(w_, width, height);
    EXPECT_EQ(display::InitDirect3D(w_), 0);
    EXPECT_TRUE(display::ReadResFile(0, w_, CDU_PACK, display::kMaxTextures));
    display::InitFonts();
  }

  Ink Draw(const DrawCall& c) {
    const int ctx = w_.contextIndex;
    display::ClearTarget(ctx);
    display::BindTargetNoDepth(ctx);
    display::SelectBlendState(ctx, 1);
    display::BeginSprites(ctx);
    const float fw = float(w_.drawWidth), fh = float(w_.drawHeight);
    if (c.left) {
      display::DrawStringLeft(w_, c.text, c.height, c.x * fw, c.y * fh, c.colour);
    } else {
      display::DrawString(w_, c.text, c.height, c.x * fw, c.y * fh, c.colour);
    }
    display::EndSprites(ctx);
    const gfx::Target& t = display::GetDisplayContext(ctx).device.target;
    Ink ink{c.text};
    for (int row = 0; row < w_.drawHeight; ++row)
      for (int x = 0; x < w_.drawWidth; ++x) {
        const gfx::Rgba8 p = gfx::PixelAt(t, x, row);
        // Faint edges of a glyph's cell are no ink a reader sees.
        if (std::max({p.r, p.g, p.b}) < 60) continue;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, row), ink.bottom = std::max(ink.bottom, row);
      }
    return ink;
  }

 private:
  display::WindowRecord w_;
};

using testing::Add;

void AddPrivate(const char* ident, double lat, double lon) {
  PrivateWayPoints& t = ThePrivateWayPoints();
  PrivateWayPoint& p = t.points[static_cast<size_t>(t.count++)];
  p.Latitude = lat;
  p.Longitude = lon;
  std::strncpy(p.Ident, ident, sizeof p.Ident - 1);
}

// The demo database, with the widest idents a list can show sharing their names: six
// characters (as a private waypoint keeps) and twelve (as the database keeps), at the
// positions with the longest texts.
void Prepare() {
  common::InitDB();
  RegisterCduLock();
  common::NavData = tools::navdb::DemoDatabase();
  common::NavDatabase& db = common::NavData;
  for (const char* ident : {"WWWWWW", "MMMMMM", "WWWWWWWWWWWW"}) {
    Add(db.Waypoints, db.WaypointCount, ident, -89.99, -179.99);
    Add(db.NavAids, db.NavAidCount, ident, -10.5, -100.5);
    Add(db.Airports, db.AirportCount, ident, 89.99, 179.99);
  }
  TheUnit() = Unit{};
  ThePrivateWayPoints() = PrivateWayPoints{};
  AddPrivate("WWWWWW", -89.99, -179.99);
  AddPrivate("MMMMMM", 0, 0);
  ResetFlightPlan(true);
}

// Seven legs (KCOS PUB FQF HGO BRK ALS KDEN) with what a leg can hold set on them.
const std::vector<std::string> kSevenLegs = {"RTE", "KCOS", "L1",  "KDEN", "R1",  "LEGS", "PUB", "L2",
                                             "FQF", "L3",   "HGO", "L4",   "BRK", "L5",   "ALS"};
void Legs(float speed, float altitude, float distance, const char* ident) {
  Unit& u = TheUnit();
  for (int i = 0; i < u.plan.Header.LegCount; ++i) {
    common::FlightPlanLeg& leg = u.plan.Legs[i];
    leg.SpeedConstraint = speed;
    leg.AltitudeConstraint = altitude;
    leg.DistanceToNext = distance;
    if (ident) CopyBounded(leg.Ident, ident);
  }
}

struct Case {
  const char* name;
  std::vector<std::string> keys;
  std::function<void()> set;  // after the keys
  std::vector<std::string> more;
};

const std::vector<Case>& Cases() {
  constexpr float kHuge = 1e30f, kTop = 2147483647.0f;
  static const std::vector<Case> cases = {
      {"SELECT WAYPOINT, private", kSevenLegs, nullptr, {"LEGS", "WWWWWW", "L3"}},
      {"SELECT WAYPOINT, narrow letters", kSevenLegs, nullptr, {"LEGS", "MMMMMM", "L3"}},
      {"SELECT WAYPOINT, twelve characters", kSevenLegs, nullptr, {"LEGS", "WWWWWWWWWWWW", "L3"}},
      {"NAV POINTS, private", {"INIT", "R1", "WWWWWW", "R2"}, nullptr, {}},
      {"NAV POINTS, twelve characters", {"INIT", "R1", "WWWWWWWWWWWW", "R2"}, nullptr, {}},
      {"IDENT", {"INIT", "L1"}, nullptr, {}},
      {"PROGRESS 1, 19-character flight number", {"RTE", "WWWWWWWWWWWWWWWWWWW", "R2", "PROG"}, nullptr, {}},
      {"PROGRESS 2, 19-character flight number", {"RTE", "MMMMMMMMMMMMMMMMMMM", "R2", "PROG", "NEXT"}, nullptr, {}},
      {"LEGS, everyday values", kSevenLegs, [] { Legs(250, 11000, 19.5f, nullptr); }, {"LEGS"}},
      {"LEGS, the largest numbers", kSevenLegs, [] { Legs(kTop, kTop, kHuge, "WWWWWWWWW"); }, {"LEGS"}},
      {"LEGS, the most negative numbers", kSevenLegs, [] { Legs(-kTop, -kTop, -kHuge, "MMMMMMMMM"); }, {"LEGS"}},
      {"LEGS, beyond any number",
       kSevenLegs,
       [] {
         const float inf = std::numeric_limits<float>::infinity();
         Legs(inf, -inf, std::numeric_limits<float>::quiet_NaN(), nullptr);
       },
       {"LEGS", "NEXT"}},
  };
  return cases;
}

TEST(PageOverprint, EachFieldStaysInItsColumn) {
  for (const auto& [width, height] : {std::pair{275, 400}, std::pair{790, 1150}}) {
    testkit::RunIsolated([&] {
      testkit::ScratchDir dir;
      common::OpenLog("overprint_test.log");
      Screen screen(width, height);
      for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width) + " x " + std::to_string(height));
        Prepare();
        PageState s;
        testing::RunKeys(s, c.keys);
        if (c.set) c.set();
        const PageGrid g = testing::RunKeys(s, c.more);
        const std::vector<DrawCall> calls = Layout(g);
        ASSERT_GE(calls.size(), 4u) << Describe(g);
        std::vector<Ink> inks;
        for (const DrawCall& call : calls) {
          inks.push_back(screen.Draw(call));
          EXPECT_FALSE(inks.back().Empty()) << "\"" << call.text << "\" draws nothing";
          // On the glass, not the bezel around it.
          EXPECT_GE(inks.back().left, face::kScreenLeft * width) << "\"" << call.text << "\"";
          EXPECT_LE(inks.back().right, face::kScreenRight * width) << "\"" << call.text << "\"";
        }
        for (std::size_t i = 0; i < inks.size(); ++i)
          for (std::size_t j = i + 1; j < inks.size(); ++j)
            EXPECT_FALSE(inks[i].Meets(inks[j])) << "\"" << inks[i].text << "\" runs into \"" << inks[j].text << "\"\n"
                                                 << Describe(g);
      }
    });
  }
}

}  // namespace
}  // namespace cdu
