// One whole frame of the engine display's B738 page at 1024 x 768, headless, on one core,
// as the program's frame draws it (clear, blend state, the page, the bezel, present into
// the headless window's memory), in a busy climb: both engines near climb thrust, flaps
// running in, gear travelling, one low oil pressure lamp and one indicator lamp lit, the
// frame statistics shown.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/eicas.h"
#include "engine/tests/test_pack.h"
#include "hub/profiles.h"
#include "platform/window/window.h"
#include "testkit/bench.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace {

using testkit::Put;

struct Display {
  testkit::ScratchDir dir;
  platform::window::WindowPtr window;
  display::WindowRecord w;
  engine::EicasState s;
  std::string pack;
  int bezel = -1;

  Display() {
    testkit::StayOnThisCore();
    setenv("QEL_HEADLESS", "1", 1);
    common::OpenLog("Gaugewall.log");
    common::InitDB();
    common::ConnectedFlag = true;
    if (!platform::window::Init()) std::abort();
    display::InitWindowRecord(w, 1024, 768);
    window = platform::window::CreateWindow("EICAS Main", 0, 0, 1024, 768);
    w.window = window.get();
    if (display::InitDirect3D(w) < 0) std::abort();
    display::BindTargetNoDepth(w.contextIndex);  // as the program draws its pages
    // The painted pack when the packs target has made it, else the stand-in.
    pack = EICAS_PACK;
    if (std::FILE* f = std::fopen(pack.c_str(), "rb")) {
      std::fclose(f);
    } else {
      pack = dir / "gaugewall.dat";
      if (!engine::testpack::WritePack(pack)) std::abort();
    }
    display::DecodeTexturesOnUse() = true;  // as the program reads its pack
    if (!display::ReadResFile(w.contextIndex, w, pack, display::kMaxTextures)) std::abort();
    display::InitFonts();
    display::SelectFontSizeByHeight(w.drawHeight);
    bezel = display::FindTextureByName(w.contextIndex, "EICASBezel");

    hub::InitProfiles();  // the built-in B738 profile, with its flap detents
    s.rec = &w;
    s.context = w.contextIndex;
    s.profile = hub::CurrentProfile;
    s.model = "B738";
    s.framesPerSecond = 20;

    using namespace common;
    for (int var : {VarBatteryMaster, VarAvionicsMaster, VarInterfaceConnected, VarSimConnected, VarShowFrameStats,
                    VarEngine1Indicator})
      Put(var, 1);
    Put(VarEngineType, 1);
    Put(VarEngineCount, 2);
    Put(VarFlapsDetent, 1);
    Put(VarDuctPressureLeft, 24);
    Put(VarDuctPressureRight, 25);
    const double n1[] = {92.4, 101.3}, egt[] = {812, 845}, n2[] = {95.1, 96.2}, flow[] = {2850, 2910};
    for (int e = 0; e < 2; ++e) {
      Put(VarEngine1N1 + e, n1[e]);
      Put(VarEngine1Egt + e, egt[e]);
      Put(VarEngine1N2 + e, n2[e]);
      Put(VarEngine1FuelFlow + e, flow[e]);
      Put(VarEngine1OilPressure + e, e == 0 ? 12.0 : 48.0);
      Put(VarEngine1OilTemp + e, 96.0);
      Put(VarEngine1OilQuantity + e, 18.0);
      Put(VarEngine1Vibration + e, 0.8);
    }
    Put(VarFuelLeftMain, 1100.0);
    Put(VarFuelRightMain, 280.0);  // low: the alternate panel, yellow
    Put(VarFuelTotal, 3400.0);
    Put(VarCabinAltitude, 4120.0);
    Put(VarCabinRate, 450.0);
    Put(VarTotalAirTemp, -7.0);
    Put(VarOutsideAirTemp, -12.0);
  }

  void Frame() {
    const int ctx = w.contextIndex;
    display::ClearTarget(ctx);
    display::SaveBlendState(ctx);
    display::SelectBlendState(ctx, 1);
    engine::DrawJetPage(s, 2);
    if (bezel >= 0) display::DrawTexture(ctx, w, bezel);
    display::RestoreBlendState(ctx);
    display::PresentFrame(ctx);
  }
};

Display& TheDisplay() {
  static Display d;
  return d;
}

void BM_B738Page(benchmark::State& state) {
  Display& d = TheDisplay();
  state.SetLabel(d.pack == EICAS_PACK ? "painted pack" : "stand-in pack");
  int frame = 0;
  for (auto _ : state) {
    // Flaps running in and the gear travelling, so every smoothing and timer has work.
    const int step = frame++ % 100;
    d.s.now = frame / 20.0;
    Put(common::VarFlapsPosition, 0.05 * (1 - step / 100.0));
    Put(common::VarFlapsLever, 0.05);
    Put(common::VarGearPosition, double(step));
    d.Frame();
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_B738Page)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
