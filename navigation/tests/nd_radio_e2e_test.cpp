// A VOR of the demo database tuned in the simulator shows on the captain's centred VOR page:
// NAV1 tuned through simhost's control socket, bearing pointer 1 on VOR through the hub, and
// the pointer lies along the bearing simhost computes, the radial it sends less the heading.
#include <array>
#include <cmath>
#include <deque>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "navigation/tests/nd_in_flight.h"
#include "testkit/simcontrol.h"

namespace {

using namespace ndtest;
using testkit::WaitUntil;

constexpr std::uint32_t kNav1Active = 0x0350, kNav1Radial = 0x0C50, kHeading = 0x2B00;
// NAV1 to Pueblo (116.70), some 30 NM south-east of the start: its radial is nothing like
// the one of Colorado Springs, which NAV1 starts on.
constexpr const char* kTunePueblo = "seti 0x0350 2 0x1670";

// The centred pages' pointers turn about the compass centre, (0.515 w, 0.45 h).
constexpr double kCentreX = 0.515 * kSize, kCentreY = 0.45 * kSize;

struct PointerReading {
  double axis = 0;  // degrees clockwise from the nose, 0..180: the pointer's line, head or tail
  int pixels = 0;   // cyan pixels on that line
};

// Angle between two lines through the centre, 0..90.
double LineGap(double a, double b) { return std::fabs(std::remainder(a - b, 180.0)); }

// The bearing pointer's line: cyan pixels in the ring between 0.14 h and 0.27 h from the
// centre (clear of the aircraft symbol and of the card's edge), binned by angle; the line
// through the centre that gathers most of them on its two sides, then the mean direction
// of the pixels near that line.
std::optional<PointerReading> ReadPointer(const gfx::Image& frame) {
  std::vector<double> angles;
  std::array<int, 360> bins{};
  for (int row = 0; row < frame.height; ++row)
    for (int x = 0; x < frame.width; ++x) {
      const double dx = x + 0.5 - kCentreX, dy = (frame.height - row - 0.5) - kCentreY;
      const double r = std::hypot(dx, dy) / frame.height;
      if (r < 0.14 || r > 0.27 || !IsCyan(At(frame, x, row))) continue;
      const double degrees = std::fmod(std::atan2(dx, dy) * 180.0 / std::numbers::pi + 360.0, 360.0);
      angles.push_back(degrees);
      ++bins[std::size_t(degrees) % 360];
    }
  int coarse = 0, most = 0;
  for (int a = 0; a < 180; ++a) {
    int sum = 0;
    for (int k = -2; k <= 2; ++k)
      sum += bins[std::size_t((a + k + 360) % 360)] + bins[std::size_t((a + 180 + k + 360) % 360)];
    if (sum > most) coarse = a, most = sum;
  }
  // Doubled angles: a pixel of the tail counts the same as one of the head.
  double c = 0, s = 0;
  int pixels = 0;
  for (double a : angles) {
    if (LineGap(a, coarse) > 6) continue;
    c += std::cos(2 * a * std::numbers::pi / 180);
    s += std::sin(2 * a * std::numbers::pi / 180);
    ++pixels;
  }
  if (pixels < 20) return std::nullopt;
  return PointerReading{std::fmod(std::atan2(s, c) * 90.0 / std::numbers::pi + 180.0, 180.0), pixels};
}

class NdRadioE2E : public NdInFlight {};

TEST_F(NdRadioE2E, TunedVorOfTheDatabaseTurnsBearingPointerOneToTheBearingSimhostComputes) {
  StartCaptain();
  StartPanel();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask(kTunePueblo), "ok");
  ASSERT_EQ(sim.Get<std::uint16_t>(kNav1Active), 0x1670);
  // Pointer 1 on VOR, pointer 2 off; the centred VOR page ("5").
  Set(common::VarCaptPointer1Adf, 0);
  Set(common::VarCaptPointer1Vor, 1);
  Set(common::VarCaptPointer2Adf, 0);
  Set(common::VarCaptPointer2Vor, 0);
  Control("press 53");

  // The pointer follows its target through a filter: wait for two frames in a row that lie
  // on the same line, and on the line of the bearing simhost sends.
  std::optional<PointerReading> last;
  double expected = 0;
  std::deque<std::string> seen;  // the last readings, for a failure's message
  const bool settled = WaitUntil(
      [&] {
        const std::optional<gfx::Image> frame = Dump("vor");
        if (!frame) return false;
        const double radial = sim.Get<std::uint16_t>(kNav1Radial) * 360.0 / 65536.0;
        expected = std::fmod(radial - sim.Get<double>(kHeading) + 720.0, 360.0);
        const std::optional<PointerReading> now = ReadPointer(*frame);
        std::ostringstream reading;
        reading << (now ? std::to_string(now->axis) : std::string("none")) << " (" << expected << ") ";
        seen.push_back(reading.str());
        if (seen.size() > 20) seen.pop_front();
        const bool steady = now && last && LineGap(now->axis, last->axis) <= 0.5;
        last = now;
        return steady && LineGap(now->axis, expected) <= 1.5;
      },
      kWait);
  std::string readings;
  for (const std::string& r : seen) readings += r;
  EXPECT_TRUE(settled) << "pointer lines seen (and the bearing simhost computed): " << readings;
}

}  // namespace
