// The receivers of the demo database tuned in the simulator, shown on the running displays:
// NAV1 and NAV2 tuned through simhost's control socket, the EFIS selectors set through the
// hub. The bearing pointer lies along the bearing simhost computes (the radial it sends less
// the heading) on the pages that draw the VOR needles; the upper receiver block of each
// pilot's display reads his own receiver first where both are tuned.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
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
  // Pointer 1 on VOR, pointer 2 off; the centred APP page ("7"), which draws the VOR
  // needles over its card.
  Set(common::VarCaptPointer1Adf, 0);
  Set(common::VarCaptPointer1Vor, 1);
  Set(common::VarCaptPointer2Adf, 0);
  Set(common::VarCaptPointer2Vor, 0);
  Control("press 55");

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

  // The centred VOR page ("5") shows the VOR by its course pointer; its needles are the
  // ADFs' alone, and both ADF selectors are off.
  Control("press 53");
  ASSERT_TRUE(WaitUntil([&] { return Geti(navigation::kCaptain.modeVar) == 4; }, kWait));
  const std::optional<gfx::Image> vorPage = Dump("vorpage");
  ASSERT_TRUE(vorPage);
  const std::optional<PointerReading> needle = ReadPointer(*vorPage);
  EXPECT_FALSE(needle) << "a needle along " << needle->axis << " with " << needle->pixels << " pixels";
}

// ---- each pilot's own receiver first

constexpr std::uint32_t kNav2Active = 0x0352, kCourse1 = 0x0C4E, kCourse2 = 0x0C5E;

// A text of the upper receiver block where the display draws it: the label right-aligned
// in green, the rest left-aligned in white; fractions of the window, y up.
struct BlockText {
  std::string text;
  bool label;
  float y;
};
BlockText Label(const std::string& text) { return {text, true, 0.92f}; }
BlockText Station(const std::string& text) { return {text, false, 0.92f}; }
BlockText Course(const std::string& text) { return {text, false, 0.89f}; }

bool Lit(gfx::Rgba8 p) { return std::max({p.r, p.g, p.b}) > 100; }

// The ink of a text as the display's text drawer puts it alone on black, with the painted
// pack's fonts: the pixels lit, within the box around them two pixels wider.
struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1;  // columns and rows, inclusive
  std::vector<bool> lit;                           // row by row over the box
  bool At(int x, int row) const { return lit[std::size_t((row - top) * (right - left + 1) + (x - left))]; }
};

// Drawn once a process: display contexts are handed out once.
const Ink& InkOf(const BlockText& t) {
  static std::map<std::pair<std::string, bool>, Ink> inks;
  static display::WindowRecord w;
  const auto key = std::make_pair(t.text + "@" + std::to_string(t.y), t.label);
  if (const auto found = inks.find(key); found != inks.end()) return found->second;
  if (w.contextIndex < 0) {
    display::InitWindowRecord(w, kSize, kSize);
    EXPECT_EQ(display::InitDirect3D(w), 0);
    EXPECT_TRUE(
        display::ReadResFile(w.contextIndex, w, std::string(ND_PACK_DIR) + "/mapscope.dat", display::kMaxTextures));
    display::InitFonts();
  }
  display::ClearTarget(w.contextIndex);
  display::SelectBlendState(w.contextIndex, 1);
  display::BindTargetNoDepth(w.contextIndex);  // as the pages draw their texts
  if (t.label)
    display::DrawString(w, t.text, 0.022f, 0.756f * kSize, t.y * kSize, display::kGreen);
  else
    display::DrawStringLeft(w, t.text, 0.022f, 0.796f * kSize, t.y * kSize, display::kWhite);
  const gfx::Target& target = display::GetDisplayContext(w.contextIndex).device.target;
  Ink ink{target.width, target.height, -1, -1, {}};
  for (int row = 0; row < target.height; ++row)
    for (int x = 0; x < target.width; ++x)
      if (Lit(gfx::PixelAt(target, x, row))) {
        ink.left = std::min(ink.left, x - 2), ink.right = std::max(ink.right, x + 2);
        ink.top = std::min(ink.top, row - 2), ink.bottom = std::max(ink.bottom, row + 2);
      }
  if (ink.right < ink.left) return inks[key] = Ink{};
  for (int row = ink.top; row <= ink.bottom; ++row)
    for (int x = ink.left; x <= ink.right; ++x) ink.lit.push_back(Lit(gfx::PixelAt(target, x, row)));
  return inks[key] = ink;
}

// The pixels in the text's box that the frame lights where the text alone does not, or the
// other way round, and the box's size.
struct Mismatch {
  int differing = 0, box = 1;
};
Mismatch Compare(const gfx::Image& frame, const BlockText& t) {
  const Ink& ink = InkOf(t);
  if (ink.lit.empty()) return {1, 1};
  Mismatch m{0, int(ink.lit.size())};
  for (int row = ink.top; row <= ink.bottom; ++row)
    for (int x = ink.left; x <= ink.right; ++x) m.differing += Lit(At(frame, x, row)) != ink.At(x, row);
  return m;
}

// Whether the frame reads `shown` (hardly a pixel of its box otherwise) and not `instead`,
// the other receiver's text in the same place (a glyph's worth of pixels otherwise); what
// it read otherwise.
std::string Reads(const gfx::Image& frame, const BlockText& shown, const BlockText& instead) {
  const Mismatch right = Compare(frame, shown), wrong = Compare(frame, instead);
  if (right.differing * 50 <= right.box && wrong.differing >= right.differing + 20) return {};
  return "\"" + shown.text + "\" differs in " + std::to_string(right.differing) + " of " + std::to_string(right.box) +
         " pixels, \"" + instead.text + "\" in " + std::to_string(wrong.differing) + " of " +
         std::to_string(wrong.box) + "; ";
}

class NdReceiverOrderE2E : public NdInFlight {
 protected:
  void StartBoth() {
    StartCaptain();
    firstOfficer = StartDisplay(MAPSCOPEFO_PATH, navigation::kFirstOfficer);
    ASSERT_TRUE(WaitUntil([&] { return Log(navigation::kFirstOfficer).find(kConnected) != std::string::npos; }, kWait))
        << Log(navigation::kFirstOfficer);
    StartPanel();
    // Both bearing pointers on VOR on both sides: both receivers qualify everywhere.
    for (const navigation::Side* side : {&navigation::kCaptain, &navigation::kFirstOfficer}) {
      Set(side->pointer1Adf, 0);
      Set(side->pointer2Adf, 0);
      Set(side->pointer1Vor, 1);
      Set(side->pointer2Vor, 1);
    }
  }
  // Waits until each display's frame reads its expected texts; what was read last on failure.
  void ExpectBlocks(const std::string& stem, const std::vector<std::pair<BlockText, BlockText>>& captain,
                    const std::vector<std::pair<BlockText, BlockText>>& firstOfficer) {
    for (const auto& [side, texts] :
         {std::make_pair(&navigation::kCaptain, captain), std::make_pair(&navigation::kFirstOfficer, firstOfficer)}) {
      std::string wrong;
      const bool read = WaitUntil(
          [&] {
            const std::optional<gfx::Image> frame = Dump(stem, *side);
            if (!frame) return false;
            wrong.clear();
            for (const auto& [shown, instead] : texts) wrong += Reads(*frame, shown, instead);
            return wrong.empty();
          },
          kWait);
      EXPECT_TRUE(read) << side->sideWord << ": " << wrong;
    }
  }
};

// NAV1 on Colorado Springs, NAV2 on Pueblo, each with its own course: the captain's VOR
// page shows "VOR L" COS and his course, the first officer's "VOR R" PUB and his.
TEST_F(NdReceiverOrderE2E, EachPilotsVorPageShowsHisOwnReceiverWhereBothAreOnVors) {
  StartBoth();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask("seti 0x0350 2 0x1250"), "ok");  // COS 112.50
  ASSERT_EQ(sim.Ask("seti 0x0352 2 0x1670"), "ok");  // PUB 116.70
  ASSERT_EQ(sim.Ask("seti 0x0C4E 2 90"), "ok");
  ASSERT_EQ(sim.Ask("seti 0x0C5E 2 200"), "ok");
  ASSERT_EQ(sim.Get<std::uint16_t>(kNav1Active), 0x1250);
  ASSERT_EQ(sim.Get<std::uint16_t>(kNav2Active), 0x1670);
  ASSERT_EQ(sim.Get<std::uint16_t>(kCourse2), 200);
  ASSERT_EQ(sim.Get<std::uint16_t>(kCourse1), 90);
  for (const char* key : {"press 51", "press 53"}) {  // the expanded and the centred VOR page
    SCOPED_TRACE(key);
    Control(key);
    Control(key, navigation::kFirstOfficer);
    ExpectBlocks(
        "vor",
        {{Label("VOR L"), Label("VOR R")}, {Station("COS"), Station("PUB")}, {Course("CRS 90"), Course("CRS 200")}},
        {{Label("VOR R"), Label("VOR L")}, {Station("PUB"), Station("COS")}, {Course("CRS 200"), Course("CRS 90")}});
  }
}

// On the localizer of runway 17L at Colorado Springs, eight miles out.
class NdReceiverOrderOnLocalizerE2E : public NdReceiverOrderE2E {
 protected:
  std::vector<std::string> SimArguments() const override { return {"--scenario", DEMO_DIR "/ils-approach.txt"}; }
};

// Both receivers on that localizer: the captain's APP pages show "ILS L", the first
// officer's "ILS R".
TEST_F(NdReceiverOrderOnLocalizerE2E, EachPilotsAppPageShowsHisOwnReceiverWhereBothAreOnTheLocalizer) {
  StartBoth();
  testkit::SimControl sim(9190);
  ASSERT_EQ(sim.Ask("seti 0x0350 2 0x1070"), "ok");  // ICOS 110.70
  ASSERT_EQ(sim.Ask("seti 0x0352 2 0x1070"), "ok");
  for (const char* key : {"press 52", "press 55"}) {  // the expanded and the centred APP page
    SCOPED_TRACE(key);
    Control(key);
    Control(key, navigation::kFirstOfficer);
    ExpectBlocks("app", {{Label("ILS L"), Label("ILS R")}, {Station("ICOS"), Station("IPUB")}},
                 {{Label("ILS R"), Label("ILS L")}, {Station("ICOS"), Station("IPUB")}});
  }
}

}  // namespace
