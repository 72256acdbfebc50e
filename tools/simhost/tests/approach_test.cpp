// The autopilot's approach mode on the demo's ILS approach to 17L at Colorado Springs: the
// localizer and the glide slope captured in turn, each letting go of the hold it takes
// over from, then the flare, the touchdown and the rollout along the localizer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "tools/simhost/model.h"
#include "tools/simhost/offsets_used.h"

using namespace simhost;
namespace of = simhost::offset;

namespace {

using Store = platform::fsuipc::OffsetStore;

double Wrap180(double d) {
  d = std::fmod(d, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

struct Flight {
  Store store;
  ModelState state;
  explicit Flight(const Scenario& scenario) { InitModel(state, scenario, store); }
  // Steps of 0.1 s, as the stand-in runs at 20 Hz; `each` after every step, until it says stop.
  void Run(double seconds, const std::function<bool()>& each = {}) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.1)); ++i) {
      StepModel(state, 0.1, store);
      if (each && !each()) return;
    }
  }
  int32_t Get(uint32_t offset) const { return store.Get<int32_t>(offset); }
  double Height() const { return store.Get<int32_t>(of::RadioAltitude) / (65536 * 0.3048); }
  double VerticalSpeed() const { return store.Get<int32_t>(of::VerticalSpeed) / 256.0 / 0.3048 * 60; }
  double Heading() const { return store.Get<double>(of::Heading); }
  double Airspeed() const { return store.Get<int32_t>(of::IndicatedAirspeed) / 128.0; }
  double Lever() const { return store.Get<int16_t>(of::Engine[0].throttle) / 16383.0; }
  double LocalizerNeedle() const { return store.Get<float>(of::NavReceiver[0].localizerDeviation); }
  bool LocalizerReceived() const { return (store.Get<uint8_t>(of::NavReceiver[0].codeFlags) & 0x80) != 0; }
  void TuneIls() { store.Set<uint8_t>(of::RadioSwap, 2); }  // NAV1's standby, 110.70, made active
};

Scenario IlsApproach() {
  Scenario scenario;
  std::string error;
  EXPECT_TRUE(LoadScenario(DEMO_SCENARIOS "/ils-approach.txt", scenario, error)) << error;
  return scenario;
}

// The localizer's inbound course, magnetic, as NAV1 receives it.
double InboundCourse(const Flight& f) { return f.state.nav[0].localizerCourse - f.state.magneticVariation; }

TEST(SimhostApproachTest, FliesTheIlsFromTheCaptureToAStopOnTheRunway) {
  Flight f(IlsApproach());
  // Configured for the landing: gear down, flaps 30 (the twin jet's eighth detent).
  EXPECT_EQ(f.Get(of::GearPosition), 16383);
  EXPECT_EQ(f.Get(of::FlapsDetent), 7);
  EXPECT_EQ(f.Get(of::FlapsPosition), std::lround(0.75 * 16383));
  // Armed, with NAV1 still on the VOR: heading select and altitude hold fly on.
  EXPECT_EQ(f.Get(of::ApproachHold), 1);
  f.Run(5);
  EXPECT_EQ(f.Get(of::HeadingHold), 1);
  EXPECT_EQ(f.Get(of::AltitudeHold), 1);
  EXPECT_NEAR(Wrap180(f.Heading() - 170), 0, 1) << "the selected heading";

  // The ILS tuned: on the beam and above the path, both are captured at once and the holds
  // they take over from are let go.
  f.TuneIls();
  f.Run(0.5);
  ASSERT_TRUE(f.LocalizerReceived());
  EXPECT_EQ(f.Get(of::HeadingHold), 0);
  EXPECT_EQ(f.Get(of::AltitudeHold), 0);
  EXPECT_EQ(f.Get(of::ApproachHold), 1);
  const double course = InboundCourse(f);

  // Down the approach to the touchdown: on the localizer, the holds staying let go; the
  // flare from 50 ft takes several seconds and the levers come back to idle for it.
  double flareStart = -1, lastSink = 0;
  f.Run(400, [&] {
    if (f.Height() <= 0) return false;
    if (f.state.flightTime > 70) {
      EXPECT_LT(std::fabs(f.LocalizerNeedle()), 20) << f.state.flightTime;
    }
    EXPECT_EQ(f.Get(of::HeadingHold), 0);
    EXPECT_EQ(f.Get(of::AltitudeHold), 0);
    if (flareStart < 0 && f.Height() < 50) flareStart = f.state.flightTime;
    lastSink = f.VerticalSpeed();
    return true;
  });
  ASSERT_EQ(f.Height(), 0) << "landed";
  ASSERT_GT(flareStart, 0);
  const double touchdown = f.state.flightTime;
  EXPECT_GT(touchdown - flareStart, 6) << "a flare, not a dive onto the runway";
  EXPECT_GT(lastSink, -250);
  EXPECT_LT(lastSink, -50);
  EXPECT_EQ(f.Lever(), 0) << "idle at the touchdown";
  EXPECT_NEAR(Wrap180(f.Heading() - course), 0, 3) << "the crab taken out";

  // The rollout: along the localizer, braking to a stop, never taking off again.
  f.Run(120, [&] {
    EXPECT_EQ(f.Height(), 0);
    EXPECT_LT(std::fabs(f.LocalizerNeedle()), 20) << "within half a dot" << f.state.flightTime;
    EXPECT_NEAR(Wrap180(f.Heading() - course), 0, 3) << f.state.flightTime;
    return true;
  });
  EXPECT_EQ(f.Airspeed(), 0);
}

// A flap detent past the aircraft's last is taken as its last.
TEST(SimhostApproachTest, FlapsBeyondTheAircraftsDetentsAreItsLast) {
  Scenario scenario = IlsApproach();
  scenario.model = "C172";  // four detents
  scenario.flaps = 8;
  Flight f(scenario);
  EXPECT_EQ(f.Get(of::FlapsDetent), 3);
  EXPECT_EQ(f.Get(of::FlapsPosition), 16383);
}

// Where a great circle from a point leads.
void MoveAlong(double& latitude, double& longitude, double bearing, double nm) {
  const double r = std::numbers::pi / 180, d = nm / 3440.065, b = bearing * r;
  const double lat1 = latitude * r, lon1 = longitude * r;
  const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(b));
  latitude = lat2 / r;
  longitude =
      (lon1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2))) /
      r;
}

// An intercept as a controller gives it: 9 NM out, 1.2 NM right of the localizer (well
// outside its two dots), 30 degrees to it in heading select, level at 8000 ft below the
// glide path. The approach captures each part only when the aircraft comes to it.
TEST(SimhostApproachTest, CapturesTheLocalizerAndTheGlideSlopeOnlyOnReachingThem) {
  Scenario start = IlsApproach();
  Flight probe(start);
  probe.TuneIls();
  probe.store.Set<uint16_t>(of::Pause, 1);
  probe.Run(0.1);
  const NavReception beam = probe.state.nav[0];
  ASSERT_TRUE(beam.localizer);
  const double course = beam.localizerCourse - probe.state.magneticVariation;  // magnetic

  double latitude = beam.stationLatitude, longitude = beam.stationLongitude;
  MoveAlong(latitude, longitude, beam.localizerCourse + 180, 11);  // 9 NM from the threshold
  MoveAlong(latitude, longitude, beam.localizerCourse - 90, 1.2);  // east of the beam
  start.latitude = latitude;
  start.longitude = longitude;
  start.altitude = start.mcpAltitude = 8000;
  start.heading = start.mcpHeading = course + 30;
  Flight f(start);
  f.TuneIls();
  f.Run(1);
  ASSERT_TRUE(f.LocalizerReceived());
  EXPECT_GT(std::fabs(f.LocalizerNeedle()), 100) << "beyond two dots";
  EXPECT_EQ(f.Get(of::HeadingHold), 1) << "armed, not captured";
  EXPECT_EQ(f.Get(of::AltitudeHold), 1);

  double localizerAt = -1, glideslopeAt = -1;
  f.Run(200, [&] {
    if (localizerAt < 0) {
      EXPECT_NEAR(Wrap180(f.Heading() - (course + 30)), 0, 1) << "heading select flies on";
      if (f.Get(of::HeadingHold) == 0) {
        localizerAt = f.state.flightTime;
        EXPECT_LT(std::fabs(f.LocalizerNeedle()), 105) << "captured within two dots";
      }
    }
    if (glideslopeAt < 0 && f.Get(of::AltitudeHold) == 0) {
      glideslopeAt = f.state.flightTime;
      EXPECT_GT(localizerAt, 0) << "the localizer first";
      EXPECT_NEAR(f.store.Get<float>(of::NavReceiver[0].glideslopeDeviation), 0, 10) << "on the path";
    }
    if (glideslopeAt < 0) {
      EXPECT_NEAR(f.VerticalSpeed(), 0, 100) << "altitude hold until then";
    }
    return glideslopeAt < 0 || f.state.flightTime < glideslopeAt + 30;
  });
  ASSERT_GT(localizerAt, 0);
  ASSERT_GT(glideslopeAt, localizerAt);
  EXPECT_LT(f.VerticalSpeed(), -500) << "down the path";
  EXPECT_NEAR(Wrap180(f.Heading() - course), 0, 8) << "on the localizer";
}

// Once captured, a hold pressed again is let go at once and the approach flies on; only
// the approach switch ends it, and then the holds are the crew's again.
TEST(SimhostApproachTest, OnlyTheApproachSwitchLeavesACapturedApproach) {
  Flight f(IlsApproach());
  f.TuneIls();
  f.Run(2);
  ASSERT_EQ(f.Get(of::HeadingHold), 0);
  f.store.Set<int32_t>(of::HeadingHold, 1);
  f.store.Set<int32_t>(of::AltitudeHold, 1);
  f.Run(0.1);
  EXPECT_EQ(f.Get(of::HeadingHold), 0);
  EXPECT_EQ(f.Get(of::AltitudeHold), 0);

  f.store.Set<int64_t>(of::ApproachCommand, 0);  // as the interface switches it off
  f.Run(0.1);
  EXPECT_EQ(f.Get(of::ApproachHold), 0);
  f.store.Set<int32_t>(of::HeadingHold, 1);
  f.store.Set<int32_t>(of::AltitudeHold, 1);
  f.store.Set<uint16_t>(of::McpHeading, static_cast<uint16_t>(90 * 65536 / 360));
  f.Run(30);
  EXPECT_EQ(f.Get(of::HeadingHold), 1);
  EXPECT_EQ(f.Get(of::AltitudeHold), 1);
  EXPECT_NEAR(Wrap180(f.Heading() - 90), 0, 2) << "heading select flies the new heading";
}

}  // namespace
