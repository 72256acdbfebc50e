// One whole frame of the captain's navigation display at 1024 x 768, headless, on one
// core, as the program's frame draws it (clear, blend state, the page, the bezel, present
// into the headless window's memory), with the lists full: 1000 navaids, 1000 waypoints
// and 1000 airports of three runways within the range, every option and label on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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
#include "navigation/tests/nav_fill.h"
#include "navigation/tests/test_pack.h"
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

  void Fill(int n, double range, bool aheadOnly) {
    testfill::Clear();
    testfill::SetNavAids(Spread(n, range, aheadOnly, 1), 1, "ABC");
    testfill::SetWaypoints(Spread(n, range, aheadOnly, 2), "WXYZA");
    testfill::SetAirports(Spread(n, range, aheadOnly, 3), 3, "KXYZ");
  }

  // The lists as the managers fill them over a full-size database (20 MB, a dense grid:
  // the waypoint list reaches its cap, navaids and airports hold about 150 and 200).
  void FillFromDatabase() {
    static const common::NavDatabase full = tools::navdb::SyntheticDatabase(20199, 180000, 27000);
    testfill::Clear();
    common::NavData = full;
    ResetProximityLists();
    const Position at{kAircraft.latitude, kAircraft.longitude};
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
  std::int64_t second = 0;
  int frame = 0;
  for (auto _ : state) {
    // A slow turn, and a new second every 20 frames for the declutter cycles.
    Put(common::VarHeading, 0.5 * (frame % 40));
    d.f.wallSecond = second + frame++ / 20;
    d.Frame();
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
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

BENCHMARK_MAIN();
