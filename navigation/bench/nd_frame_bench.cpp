// One whole frame of the captain's navigation display at 1024 x 768, headless, on one
// core, as the program's frame draws it (clear, blend state, the page, the bezel, present
// into the headless window's memory): with the lists full (1000 navaids, 1000 waypoints
// and 1000 airports of three runways within the range), as a full-size database fills
// them, with a route, radios and traffic besides, at the most the pages can be given
// (BM_NdFrameWorst), and paced as the running program draws (BM_NdFramePaced, the figure
// its "debug frames" log line is read against).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "navigation/pages.h"
#include "navigation/proximity.h"
#include "navigation/route.h"
#include "navigation/tests/nav_fill.h"
#include "navigation/tests/test_pack.h"
#include "platform/gfx/renderer.h"
#include "platform/window/window.h"
#include "testkit/bench.h"
#include "testkit/testkit.h"
#include "testkit/values.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

using testkit::Put;
using testkit::StayOnThisCore;

using namespace navigation;

constexpr testfill::LatLon kAircraft{39.0, -104.7};
// Where the simulator stand-in flies over the demonstration database.
constexpr testfill::LatLon kDemoAircraft{38.93, -104.72};

// `n` points spread evenly over the area within `range` NM, all round or only ahead.
std::vector<testfill::LatLon> Spread(int n, double range, bool aheadOnly, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<testfill::LatLon> out;
  for (int i = 0; i < n; ++i) {
    const double bearing = aheadOnly ? -85 + 170 * unit(random) : 360 * unit(random);
    const double distance = range * std::sqrt(unit(random));
    out.push_back(testfill::Destination(kAircraft.latitude, kAircraft.longitude, bearing, distance));
  }
  return out;
}

struct Display {
  testkit::ScratchDir dir;
  platform::window::WindowPtr window;
  display::WindowRecord w;
  NavTextures t;
  PageState s;
  LocalMode mode;
  NdSettings settings;
  PageFrame f;
  bool stencilDone = false;
  std::string pack;

  Display() {
    StayOnThisCore();
    setenv("QEL_HEADLESS", "1", 1);
    common::OpenLog("Mapscope.log");
    common::InitDB();
    common::ConnectedFlag = true;
    RegisterListLocks();
    if (!platform::window::Init()) std::abort();
    display::InitWindowRecord(w, 1024, 768);
    window = platform::window::CreateWindow("Nav Display", 0, 0, 1024, 768);
    w.window = window.get();
    if (display::InitDirect3D(w) < 0) std::abort();
    // The painted pack when the packs target has made it, else the stand-in.
    pack = ND_PACK;
    if (std::FILE* f = std::fopen(pack.c_str(), "rb")) {
      std::fclose(f);
    } else {
      pack = dir / "mapscope.dat";
      if (!testpack::WritePack(pack)) std::abort();
    }
    display::DecodeTexturesOnUse() = true;  // as the program reads its pack
    if (!display::ReadResFile(w.contextIndex, w, pack, display::kMaxTextures)) std::abort();
    if (InitTextureIndexes(t) != 0) std::abort();
    display::InitFonts();
    display::SelectFontSizeByHeight(w.drawHeight);
    InitArcTables(s);

    using namespace common;
    const Side& side = kCaptain;
    for (int var : {VarBatteryMaster, VarAvionicsMaster, VarInterfaceConnected, VarSimConnected, VarShowFrameStats,
                    side.showAirports, side.showStations, side.showWaypoints})
      Put(var, 1);
    Put(VarNdOptionBits, BitMask(side.farLabelBit));
    Put(VarLatitude, kAircraft.latitude);
    Put(VarLongitude, kAircraft.longitude);
    Put(VarGroundSpeed, 240.0);
    Put(VarVerticalSpeed, 1000.0 / 60);
    Put(VarAltitude, 5000.0);
    Put(VarMcpAltitude, 7000.0);
    Put(VarMcpHeading, 20.0);
    f.linkConnected = true;
    f.framesPerSecond = 20;
  }

  void Fill(int n, double range, bool aheadOnly, int runways = 3) {
    testfill::Clear();
    testfill::SetNavAids(Spread(n, range, aheadOnly, 1), 1, "ABC");
    testfill::SetWaypoints(Spread(n, range, aheadOnly, 2), "WXYZA");
    testfill::SetAirports(Spread(n, range, aheadOnly, 3), runways, "KXYZ");
  }

  // The lists as the managers fill them over a full-size database (20 MB, a dense grid:
  // the waypoint list reaches its cap, navaids and airports hold about 150 and 200).
  void FillFromDatabase(bool demo = false) {
    static const common::NavDatabase full = tools::navdb::SyntheticDatabase(20199, 180000, 27000);
    testfill::Clear();
    common::NavData = demo ? tools::navdb::DemoDatabase() : full;
    ResetProximityLists();
    const testfill::LatLon aircraft = demo ? kDemoAircraft : kAircraft;
    Put(common::VarLatitude, aircraft.latitude);
    Put(common::VarLongitude, aircraft.longitude);
    const Position at{aircraft.latitude, aircraft.longitude};
    for (int pass = 0; pass * kRecordsPerPass < 2 * 180000; ++pass) {
      NavAidPass(at);
      WayPointPass(at);
      AirportPass(at);
    }
  }

  // The program's frame: clear, blend state 1, the mask at the first frame, the page, the
  // bezel, the blend state back, present.
  void Frame() {
    const int ctx = w.contextIndex;
    display::ClearTarget(ctx);
    display::SaveBlendState(ctx);
    display::SelectBlendState(ctx, 1);
    if (!stencilDone) {
      stencilDone = true;
      display::ClearDepthStencil(ctx);
      display::BindTargetWithDepth(ctx);
      display::SelectDepthStencilState(ctx, 1, 1);
      display::DrawTexture(ctx, w, t.stencil);
      display::BindTargetNoDepth(ctx);
    }
    RenderNavNormal(w, s, mode, kCaptain, settings, t, f);
    display::DrawTexture(ctx, w, t.ndBezel);
    display::RestoreBlendState(ctx);
    display::PresentFrame(ctx);
  }
};

Display& TheDisplay() {
  static Display d;
  return d;
}

// The timed frames: a slow turn, and a new second every 20 frames for the declutter cycles.
void RunFrames(benchmark::State& state, Display& d, const char* kind, int arguments) {
  int frame = 0;
  d.mode = {int(state.range(0)), 0};
  for (auto _ : state) {
    Put(common::VarHeading, 0.5 * (frame % 40));
    d.f.wallSecond = 1 + frame++ / 20;
    d.Frame();
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  // QEL_BENCH_PNG=<folder>: the last frame of each case as a picture, to look at.
  if (const char* dir = std::getenv("QEL_BENCH_PNG")) {
    std::string name = kind;
    for (int k = 0; k < arguments; ++k) {
      name += '_';
      name += std::to_string(state.range(k));
    }
    platform::gfx::Target shown = display::GetDisplayContext(d.w.contextIndex).device.target;
    for (std::uint32_t& px : shown.pixels) px |= 0xFF000000u;  // the window shows no alpha
    platform::gfx::WritePng(shown, std::string(dir) + "/" + name + ".png");
  }
}

constexpr int kFromDatabase = 1;

// Arguments: mode, range code, records in each list (negative: spread over 100 NM; 1: as
// the managers find them in a full-size database).
void BM_NdFrame(benchmark::State& state) {
  Display& d = TheDisplay();
  state.SetLabel(d.pack == ND_PACK ? "painted pack" : "stand-in pack");
  const int pageMode = int(state.range(0)), code = int(state.range(1));
  Put(kCaptain.modeVar, pageMode);
  Put(kCaptain.rangeVar, code);
  // A negative count: that many records spread over the lists' whole 100 NM, as the
  // managers fill them; else all of them within the display's range.
  const int n = int(state.range(2));
  if (n == kFromDatabase)
    d.FillFromDatabase();
  else if (n < 0)
    d.Fill(-n, kProximityNm, false);
  else
    d.Fill(n, RangeNmOfCode(code), pageMode <= 1);
  RunFrames(state, d, "lists", 3);
}
BENCHMARK(BM_NdFrame)
    ->ArgNames({"mode", "range", "records"})
    ->Args({0, 1, 0})
    ->Args({0, 1, kMaxLinked})
    ->Args({0, 2, kMaxLinked})
    ->Args({0, 3, kMaxLinked})
    ->Args({5, 1, 0})
    ->Args({5, 1, kMaxLinked})
    ->Args({5, 2, kMaxLinked})
    ->Args({5, 3, kMaxLinked})
    ->Args({0, 2, -kMaxLinked})
    ->Args({0, 3, -kMaxLinked})
    ->Args({0, 4, -kMaxLinked})
    ->Args({5, 2, -kMaxLinked})
    ->Args({5, 3, -kMaxLinked})
    ->Args({5, 4, -kMaxLinked})
    ->ArgsProduct({{0, 5}, {0, 1, 2, 3, 4, 5, 6, 7}, {kFromDatabase}})
    ->Args({5, 4, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A plan of `legs` legs through the range, active leg 3, as the copy thread leaves it.
void PutRoute(double range, int legs = 10) {
  RouteCopy& r = TheRouteCopy();
  if (!r.lock) r.lock = common::RegisterResource("FltPlnMutex");
  r.plan = {};
  r.plan.Header.LegCount = legs;
  r.plan.Header.PlanVersion = 3;
  for (int i = 0; i < legs; ++i) {
    const auto at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, -60.0 + 25.0 * (i % 5),
                                          range * (0.1 + 0.9 * i / legs));
    common::FlightPlanLeg& leg = r.plan.Legs[i];
    leg.Latitude = at.latitude;
    leg.Longitude = at.longitude;
    leg.VersionStamp = 3;
    leg.PointKind = i % 2 == 0 ? 31 : 1;
    std::snprintf(leg.Ident, sizeof leg.Ident, "WPT%02d", i);
  }
  r.planValid = IsPlanValid(r.plan);
  Put(common::VarFlightPlanActivated, 1);
  Put(common::VarActiveLeg, 3);
  Put(common::VarCduSelectedLeg, -1);
}

// NAV1 on the first navaid of the list (a VOR), NAV2 on a localizer with its glide slope,
// both pointers on VOR, the ADFs tuned: every radio drawer has work.
void TuneRadios() {
  using namespace common;
  const Side& side = kCaptain;
  const NavAidRecord* vor = nullptr;
  {
    ResourceLock held(NavAidLock(), "bench");
    if (held.held() && !NavData.NavAids.empty()) vor = &NavData.NavAids.front();
  }
  const double lat = vor ? vor->Head.Latitude : kAircraft.latitude + 0.2;
  const double lon = vor ? vor->Head.Longitude : kAircraft.longitude + 0.2;
  Put(VarNav1SignalValid, 1);
  Put(VarNav1CodeFlags, 0);
  Put(VarNav1Frequency, vor ? vor->Frequency / 100.0 : 112.9);
  Put(VarNav1StationLatitude, lat);
  Put(VarNav1StationLongitude, lon);
  Put(VarNav1Radial, 45.0);
  Put(VarNav1DmeValid, 1);
  Put(VarNav1DmeDistance, 18.0);
  Put(VarNav2SignalValid, 1);
  Put(VarNav2CodeFlags, 0x80);
  Put(VarNav2Frequency, 110.3);
  Put(VarNav2LocalizerValid, 1);
  Put(VarNav2GlideslopeValid, 1);
  Put(VarNav2LocalizerDeviation, 20.0);
  Put(VarNav2GlideslopeDeviation, -30.0);
  Put(VarNav2IlsHeading, 350.0);
  Put(VarAdf1Frequency, 3500);
  Put(VarAdf2Frequency, 4100);
  Put(side.pointer1Vor, 1);
  Put(side.pointer2Vor, 1);
  Put(side.courseVar, 45.0);
}

// Twenty targets about the aircraft, a few of each alert level.
void PutTraffic(double range) {
  if (!common::TrafficMutex) common::TrafficMutex = common::RegisterResource("Traffic");
  if (!common::GetTrafficResource("bench")) std::abort();
  common::AirborneTraffic = {};
  for (int i = 0; i < 20; ++i) {
    const auto at = testfill::Destination(kAircraft.latitude, kAircraft.longitude, 18.0 * i,
                                          std::min(range, 12.0) * (0.1 + 0.045 * i));
    common::TrafficSlot& slot = common::AirborneTraffic.Slots[std::size_t(i)];
    slot.Latitude = at.latitude;
    slot.Longitude = at.longitude;
    slot.Altitude = 5000.0 + (i % 2 == 0 ? 1 : -1) * 300.0 * (i % 7);
    slot.ObjectId = 100 + i;
  }
  common::AirborneTrafficNew = true;
  common::ReleaseTrafficResource("bench");
}

// The whole frame with a full-size database's lists, a route, both receivers tuned and
// twenty traffic targets. Arguments: mode, range code.
void BM_NdFrameFull(benchmark::State& state) {
  Display& d = TheDisplay();
  state.SetLabel(d.pack == ND_PACK ? "painted pack" : "stand-in pack");
  const int pageMode = int(state.range(0)), code = int(state.range(1));
  Put(kCaptain.modeVar, pageMode);
  Put(kCaptain.rangeVar, code);
  d.FillFromDatabase();
  const double range = RangeNmOfCode(code);
  PutRoute(range);
  TuneRadios();
  PutTraffic(range);
  RunFrames(state, d, "full", 2);
}
BENCHMARK(BM_NdFrameFull)
    ->ArgNames({"mode", "range"})
    ->ArgsProduct({{0, 2, 3, 4, 5, 6, 7}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// A page as the running program draws it: a pause of about 45 ms before each frame (not
// timed), so every frame starts with caches others have used; this costs about twice what
// the same frame drawn back to back does. Arguments: mode, range code, database (0 the
// full-size one, 1 the demonstration one the suite's scripts fly over, as the program's
// "debug frames" log is read against).
void BM_NdFramePaced(benchmark::State& state) {
  Display& d = TheDisplay();
  state.SetLabel(d.pack == ND_PACK ? "painted pack" : "stand-in pack");
  const int pageMode = int(state.range(0)), code = int(state.range(1));
  Put(kCaptain.modeVar, pageMode);
  Put(kCaptain.rangeVar, code);
  const bool demo = state.range(2) == 1;
  d.FillFromDatabase(demo);
  const double range = RangeNmOfCode(code);
  PutRoute(range);
  if (demo) Put(common::VarFlightPlanActivated, 0);  // the scripts fly no plan
  TuneRadios();
  PutTraffic(range);
  int frame = 0;
  d.mode = {pageMode, 0};
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    state.ResumeTiming();
    Put(common::VarHeading, 0.5 * (frame % 40));
    d.f.wallSecond = 1 + frame++ / 20;
    d.Frame();
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  Put(common::VarLatitude, kAircraft.latitude);
  Put(common::VarLongitude, kAircraft.longitude);
}
BENCHMARK(BM_NdFramePaced)
    ->ArgNames({"mode", "range", "database"})
    ->ArgsProduct({{0, 5}, {3}, {0, 1}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The most the pages can be given: every list at its limit and all of it in view (ahead on
// the expanded pages), airports of five runways, every label on (frequencies, far labels,
// no declutter), the longest plan, both receivers tuned and twenty targets close by.
// Arguments: mode, range code.
void BM_NdFrameWorst(benchmark::State& state) {
  Display& d = TheDisplay();
  state.SetLabel(d.pack == ND_PACK ? "painted pack" : "stand-in pack");
  const int pageMode = int(state.range(0)), code = int(state.range(1));
  Put(kCaptain.modeVar, pageMode);
  Put(kCaptain.rangeVar, code);
  const double range = RangeNmOfCode(code);
  d.Fill(kMaxLinked, range, pageMode <= 3, common::MAX_RUNWAYS);
  PutRoute(range, common::MAX_LEGS - 1);
  TuneRadios();
  PutTraffic(range);
  Put(common::VarNdOptionBits, BitMask(kCaptain.farLabelBit) | BitMask(kCaptain.frequencyBit));
  d.settings.showData = true;
  RunFrames(state, d, "worst", 2);
  d.settings.showData = false;
  Put(common::VarNdOptionBits, BitMask(kCaptain.farLabelBit));
}
BENCHMARK(BM_NdFrameWorst)
    ->ArgNames({"mode", "range"})
    ->ArgsProduct({{0, 1, 2, 3, 5, 7}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
