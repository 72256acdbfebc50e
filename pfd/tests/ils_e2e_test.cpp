// The ILS deviation scales end to end: simhost, hubkeeper and orvane in a network namespace
// of the test's own, the captain's display headless beside them. The stand-in's model is
// held, so the test sets the receivers' beams and needles itself, as an approach would,
// and reads the pointers off the frames the display dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "pfd/tests/test_pack.h"
#include "platform/gfx/renderer.h"
#include "testkit/cast.h"
#include "testkit/dumps.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;
using testkit::Process;
using testkit::WaitUntil;
namespace gfx = platform::gfx;

namespace {

constexpr int kSize = 600;
constexpr const char* kConnected = "GetUdpMsg() - Connected to Hubkeeper";
constexpr const char* kPackLoaded = "Textures ver. 0.023";
// A sanitised display on a loaded machine takes a while to decode its pack.
constexpr auto kDumpTimeout = 45s;

// What each NAV receiver reports in the simulator's offsets.
struct Receiver {
  std::uint32_t glideslopeValid, codeFlags, signalStrength, localizerDeviation, glideslopeDeviation;
};
constexpr Receiver kNav1{0x0C4C, 0x0C4D, 0x0C52, 0x2AAC, 0x2AB0};
constexpr Receiver kNav2{0x0C6F, 0x0C70, 0x0C62, 0x2AB4, 0x2AB8};
constexpr std::uint32_t kRadioAltitude = 0x31E4;  // metres x 65536

gfx::Rgba8 At(const gfx::Image& image, int x, int row) {
  const std::uint8_t* p = &image.rgba[(std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}
bool IsMagenta(gfx::Rgba8 p) { return p.r > 180 && p.b > 180 && p.g < 120; }
bool IsWhite(gfx::Rgba8 p) { return p.r > 170 && p.g > 170 && p.b > 170; }
int RowOf(double y) { return kSize - int(std::lround(y * kSize)); }
int ColumnOf(double x) { return int(std::lround(x * kSize)); }

// The centre of the magenta in a window of the frame (fractions, y up), as fractions.
struct Point {
  double x, y;
};
std::optional<Point> MagentaIn(const gfx::Image& frame, double x0, double x1, double y0, double y1) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int row = RowOf(y1); row <= RowOf(y0); ++row)
    for (int x = ColumnOf(x0); x <= ColumnOf(x1); ++x)
      if (IsMagenta(At(frame, x, row))) sx += x, sy += row, ++n;
  if (n < 8) return std::nullopt;
  return Point{sx / n / kSize, 1.0 - sy / n / kSize};
}

// The pointers as the frame shows them: the localizer's across its row below the attitude,
// the glideslope's in its column right of it (left of the altitude bug's column).
std::optional<Point> LocalizerPointer(const gfx::Image& f) { return MagentaIn(f, 0.24, 0.69, 0.25, 0.28); }
std::optional<Point> GlideslopePointer(const gfx::Image& f) { return MagentaIn(f, 0.686, 0.7, 0.29, 0.75); }
// White at the normal scale's first dot (x0 + 0.042 w on the localizer's row).
int FirstDotWhite(const gfx::Image& f) {
  int n = 0;
  for (int row = RowOf(0.265) - 5; row <= RowOf(0.265) + 5; ++row)
    for (int x = ColumnOf(0.297) - 6; x <= ColumnOf(0.297) + 6; ++x) n += IsWhite(At(f, x, row));
  return n;
}

std::string FloatHex(float value) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  std::ostringstream out;
  for (const std::uint8_t b : bytes) out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
  return out.str();
}

class AttiscopeIlsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    cast = std::make_unique<testkit::CommonCast>(dir, testkit::CastPrograms{SIMHOST_PATH, HUBKEEPER_PATH, ORVANE_PATH});
    ASSERT_TRUE(cast->StartAll());
    testkit::MakeDirectory(dir / "cpt");
    testkit::WriteFile(dir / "cpt/Attiscope.cfg",
                       "// loopback only\nip 127.0.0.1\nmask 255.0.0.0\nwinx 0\nwiny 0\nwidth 600\nheight 600\n");
    if (!testkit::FileExists((std::filesystem::path(ATTISCOPE_PATH).parent_path() / "attiscope.dat").string())) {
      ASSERT_TRUE(pfd::testpack::WritePack(dir / "cpt/attiscope.dat"));
    }
    setenv("QEL_HEADLESS", "1", 1);
    setenv("QEL_CONTROL", (dir / "cpt/control").c_str(), 1);
    captain = std::make_unique<Process>(ATTISCOPE_PATH, std::vector<std::string>{"-rx"}, dir / "cpt");
    ASSERT_TRUE(WaitUntil([&] { return Log().find(kConnected) != std::string::npos; }, 20s)) << Log();
    ASSERT_TRUE(WaitUntil([&] { return Log().find(kPackLoaded) != std::string::npos; }, kDumpTimeout)) << Log();
    control = std::make_unique<testkit::SimControl>(9190);
    ASSERT_EQ(control->Ask("hold on"), "ok");  // the model leaves the offsets to the test
  }
  void TearDown() override {
    unsetenv("QEL_CONTROL");
    control.reset();
    captain.reset();
    cast.reset();
  }
  std::string Log() const { return testkit::ReadFile(dir / "cpt/Attiscope.log"); }

  // A receiver with or without the localizer and glideslope beams, its needles in their
  // own units (50 a dot across, 55 a dot up and down).
  void Tune(const Receiver& r, bool localizer, bool glideslope, float across, float upDown) {
    const int flags = 0x01 | 0x02 | (glideslope ? 0x40 : 0) | (localizer ? 0x80 : 0);
    ASSERT_EQ(control->Ask("seti " + std::to_string(r.codeFlags) + " 1 " + std::to_string(flags)), "ok");
    ASSERT_EQ(control->Ask("seti " + std::to_string(r.glideslopeValid) + " 1 " + (glideslope ? "1" : "0")), "ok");
    ASSERT_EQ(control->Ask("seti " + std::to_string(r.signalStrength) + " 4 255"), "ok");
    ASSERT_EQ(control->Ask("set " + std::to_string(r.localizerDeviation) + " " + FloatHex(across)), "ok");
    ASSERT_EQ(control->Ask("set " + std::to_string(r.glideslopeDeviation) + " " + FloatHex(upDown)), "ok");
  }
  void RadioAltitude(double feet) {
    const long raw = std::lround(feet * 0.3048 * 65536);
    ASSERT_EQ(control->Ask("seti " + std::to_string(kRadioAltitude) + " 4 " + std::to_string(raw)), "ok");
  }

  // Frames one after another until `settled` holds for one or 40 s have passed; the last.
  std::optional<gfx::Image> WatchUntil(const std::function<bool(const gfx::Image&)>& settled, const std::string& tag) {
    std::optional<gfx::Image> frame;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
      const std::string path = dir / ("cpt/" + tag + std::to_string(i) + ".png");
      {
        std::ofstream fifo(dir / "cpt/control");
        fifo << "dump " << path << '\n';
      }
      if (!WaitUntil([&] { return testkit::DumpWritten(Log(), path); }, kDumpTimeout)) return std::nullopt;
      frame = gfx::ReadPng(path);
      if (frame && settled(*frame)) break;
    }
    return frame;
  }

  testkit::ScratchDir dir;
  std::unique_ptr<testkit::CommonCast> cast;
  std::unique_ptr<Process> captain;
  std::unique_ptr<testkit::SimControl> control;
};

bool Near(const std::optional<Point>& p, double x, double y, double tolerance) {
  return p && std::abs(p->x - x) * kSize <= tolerance && std::abs(p->y - y) * kSize <= tolerance;
}

TEST_F(AttiscopeIlsE2E, PointersFollowTheReceiverWithTheBeamOnTheScaleItsDeviationCallsFor) {
  struct Case {
    const char* name;
    bool nav1Localizer, nav1Glideslope, nav2Localizer, nav2Glideslope;
    float nav1Across, nav1UpDown, nav2Across, nav2UpDown;
    double radioAltitude;
    // From the needles: L = across / -50 and G = upDown / 55 dots. Localizer: expanded
    // (within 0.625 dot or below 200 ft) at 0.255 w + (1 - L, within -1..1) x 0.21 w,
    // normal at 0.255 w + (2.5 - L) / 5 x 0.42 w, on 0.265 h. Glideslope at 0.697 w,
    // 0.305 h + (2.5 - G) / 5 x 0.43 h.
    double locX, gsY;
    bool normalScale;
  };
  const Case cases[] = {
      {"half a dot right, half a dot up, expanded", true, true, false, false, 25, -27.5, 0, 0, 1000, 0.255 + 1.5 * 0.21,
       0.305 + 3.0 / 5 * 0.43, false},
      {"a dot and a half right, a dot low, normal", true, true, false, false, 75, 55, 0, 0, 1000,
       0.255 + 4.0 / 5 * 0.42, 0.305 + 1.5 / 5 * 0.43, true},
      {"NAV1 off the beams: NAV2 a dot and a half left, a dot up", false, false, true, true, 75, 55, -75, -55, 1000,
       0.255 + 1.0 / 5 * 0.42, 0.305 + 3.5 / 5 * 0.43, true},
      {"below 200 ft the expanded scale, pinned at its end", true, true, true, true, 75, 0, -75, 55, 150, 0.255 + 0.42,
       0.305 + 0.215, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tune(kNav1, c.nav1Localizer, c.nav1Glideslope, c.nav1Across, c.nav1UpDown);
    Tune(kNav2, c.nav2Localizer, c.nav2Glideslope, c.nav2Across, c.nav2UpDown);
    RadioAltitude(c.radioAltitude);
    // The frame where both pointers and the scale show this case: under load a frame can
    // still carry the last case's scale while the pointers have already arrived.
    const auto frame = WatchUntil(
        [&](const gfx::Image& f) {
          return Near(LocalizerPointer(f), c.locX, 0.265, 3) && Near(GlideslopePointer(f), 0.697, c.gsY, 3) &&
                 (FirstDotWhite(f) > 10) == c.normalScale;
        },
        c.name);
    ASSERT_TRUE(frame) << Log();
    const auto loc = LocalizerPointer(*frame), gs = GlideslopePointer(*frame);
    ASSERT_TRUE(loc) << "no localizer pointer";
    ASSERT_TRUE(gs) << "no glideslope pointer";
    EXPECT_NEAR(loc->x * kSize, c.locX * kSize, 3);
    EXPECT_NEAR(loc->y * kSize, 0.265 * kSize, 3);
    EXPECT_NEAR(gs->x * kSize, 0.697 * kSize, 3);
    EXPECT_NEAR(gs->y * kSize, c.gsY * kSize, 3);
    // The normal scale's dots, or the expanded scale's marks without them.
    if (c.normalScale) {
      EXPECT_GT(FirstDotWhite(*frame), 10);
    } else {
      EXPECT_EQ(FirstDotWhite(*frame), 0);
    }
  }

  // Neither receiver on a beam: no pointers, no scales.
  Tune(kNav1, false, false, 75, 55);
  Tune(kNav2, false, false, 75, 55);
  const auto none =
      WatchUntil([](const gfx::Image& f) { return !LocalizerPointer(f) && !GlideslopePointer(f); }, "none");
  ASSERT_TRUE(none) << Log();
  EXPECT_FALSE(LocalizerPointer(*none));
  EXPECT_FALSE(GlideslopePointer(*none));
  EXPECT_EQ(FirstDotWhite(*none), 0);

  std::ofstream(dir / "cpt/control") << "press 27\n";  // Esc
  EXPECT_EQ(captain->Wait(10s), 0);
}

}  // namespace
