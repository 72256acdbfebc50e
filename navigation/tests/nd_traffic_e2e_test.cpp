// simhost's target on a collision course, on the captain's expanded MAP page: its symbol
// shows plain while it is far, turns amber at the traffic advisory and red at the
// resolution advisory, "TRAFFIC" shows while the alert lasts, and the captain's display
// raises the traffic alert counter (288) once for that one continuous alert.
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "common/catalogue.h"
#include "navigation/tests/nd_in_flight.h"
#include "navigation/traffic.h"
#include "testkit/simcontrol.h"

namespace {

using namespace ndtest;
using testkit::WaitUntil;

constexpr std::uint32_t kLatitude = 0x6010, kLongitude = 0x6018, kHeading = 0x2B00, kVariation = 0x6028;
constexpr std::uint32_t kAirborneTable = 0xF080, kSlotSize = 40, kSlotCallsign = 22;
constexpr const char* kCollisionCallsign = "SWA418";  // simhost's target on a collision course
constexpr int kRangeCode = 2;                         // 20 NM
constexpr double kRangeNm = 20;
// The symbol is looked for this far around where the display must put it: the table the
// display draws from trails simhost's by a second or two.
constexpr double kSearchRadius = 0.04 * kSize;

enum class Symbol { None, Plain, Amber, Red };

const char* Name(Symbol s) {
  switch (s) {
    case Symbol::None:
      return "none";
    case Symbol::Plain:
      return "plain";
    case Symbol::Amber:
      return "amber";
    case Symbol::Red:
      return "red";
  }
  return "?";
}

// Amber, yellow or red: the colours of an advisory.
bool IsWarm(gfx::Rgba8 p) { return p.r > 150 && p.g < 0.9 * p.r && p.b < 0.3 * p.r; }

struct Look {
  Symbol symbol = Symbol::None;
  bool annunciation = false;  // "TRAFFIC" at (0.921 w, 0.83 h)
  double distanceNm = 0;
};

class NdTrafficE2E : public NdInFlight {
 protected:
  // Where the display must draw the target on a collision course now, from simhost's
  // aircraft and traffic table, through the display's own placing.
  std::optional<navigation::TrafficPlace> CollisionTarget(testkit::SimControl& sim) {
    navigation::OwnAircraft own;
    own.latitude = sim.Get<double>(kLatitude);
    own.longitude = sim.Get<double>(kLongitude);
    own.headingDeg = sim.Get<double>(kHeading);
    own.magneticVariationDeg = sim.Get<double>(kVariation) * 180.0 / 3.14159;  // as the hub decodes it
    for (std::uint32_t slot = 0; slot < 20; ++slot) {
      const std::uint32_t at = kAirborneTable + slot * kSlotSize;
      if (sim.Get<std::uint32_t>(at) == 0) break;
      const auto callsign = sim.Get<std::array<char, 18>>(at + kSlotCallsign);
      if (std::strncmp(callsign.data(), kCollisionCallsign, callsign.size()) != 0) continue;
      return navigation::PlaceTraffic(own, sim.Get<float>(at + 4), sim.Get<float>(at + 8), kRangeNm,
                                      navigation::ExpandedTrafficGeometry(kSize, kSize));
    }
    return std::nullopt;
  }

  std::optional<Look> LookAt(testkit::SimControl& sim, const std::string& name) {
    const std::optional<gfx::Image> frame = Dump(name);
    const std::optional<navigation::TrafficPlace> place = CollisionTarget(sim);
    if (!frame || !place) return std::nullopt;
    Look look;
    look.distanceNm = place->distanceNm;
    const auto near = [&](auto isClass) { return CountNear(*frame, place->x, place->y, kSearchRadius, isClass); };
    if (near(IsRed) >= 6)
      look.symbol = Symbol::Red;
    else if (near(IsAmber) >= 6)
      look.symbol = Symbol::Amber;
    else if (near(IsWhite) >= 6)
      look.symbol = Symbol::Plain;
    look.annunciation = CountNear(*frame, 0.921 * kSize, 0.83 * kSize, 0.07 * kSize, IsWarm) >= 10;
    std::ostringstream seen;
    seen << Name(look.symbol) << (look.annunciation ? "+TRAFFIC" : "") << " at " << look.distanceNm << " NM; ";
    looks.push_back(seen.str());
    if (looks.size() > 20) looks.pop_front();
    return look;
  }

  // Frames until one shows what `wanted` asks for.
  bool WaitToSee(testkit::SimControl& sim, const std::function<bool(const Look&)>& wanted,
                 std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
          const std::optional<Look> look = LookAt(sim, "traffic");
          return look && wanted(*look);
        },
        timeout);
  }

  // What the last frames showed, for a failure's message.
  std::string Seen() const {
    std::string out;
    for (const std::string& l : looks) out += l;
    return out;
  }
  std::deque<std::string> looks;
};

TEST_F(NdTrafficE2E, CollisionCourseTurnsAmberThenRedAndCountsOneAlert) {
  StartCaptain("sound yes\n");
  StartPanel();
  testkit::SimControl sim(9190);
  Set(common::VarCaptNdRange, kRangeCode);
  Control("press 49");  // expanded MAP ("1")
  // The run toward the aircraft starts again from 10 NM, clear of any alert.
  ASSERT_EQ(sim.Ask("conflict"), "ok");
  ASSERT_TRUE(WaitToSee(
      sim, [](const Look& l) { return l.symbol == Symbol::Plain && !l.annunciation; }, kWait))
      << Seen();
  CatchUpWithHub();
  const int before = Geti(common::VarTrafficAlertCounter);

  ASSERT_TRUE(WaitToSee(
      sim, [](const Look& l) { return l.symbol == Symbol::Amber && l.annunciation; }, kWait))
      << Seen();
  EXPECT_TRUE(WaitUntil([&] { return Geti(common::VarTrafficAlertCounter) == before + 1; }, kWait))
      << "counter " << Geti(common::VarTrafficAlertCounter) << ", before the alert " << before;
  ASSERT_TRUE(WaitToSee(
      sim, [](const Look& l) { return l.symbol == Symbol::Red && l.annunciation; }, kWait))
      << Seen();
  // The target passes and the alert ends once it is some 6 NM behind; the flight goes on
  // four times as fast to get there.
  ASSERT_EQ(sim.Ask("timefactor 4"), "ok");
  ASSERT_TRUE(WaitToSee(
      sim, [](const Look& l) { return !l.annunciation; }, kWait))
      << Seen();
  CatchUpWithHub();
  EXPECT_EQ(Geti(common::VarTrafficAlertCounter), before + 1) << "one count for one continuous alert";
}

}  // namespace
