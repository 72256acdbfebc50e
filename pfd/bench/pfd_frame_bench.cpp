// One whole frame of the captain's flight display at 1024 x 768, headless, on one core:
// with the painted pack when the packs target has made it, else with the stand-in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "pfd/tests/test_pack.h"
#include "testkit/bench.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace {

using testkit::Put;
using testkit::StayOnThisCore;

// A display in a turn on an ILS approach, with everything the attitude shows switched on.
struct Display {
  testkit::ScratchDir dir;
  pfd::PfdDisplay d;
  std::string pack;
  Display() {
    StayOnThisCore();
    common::OpenLog("Attiscope.log");
    common::InitDB();
    common::ConnectedFlag = true;
    using namespace common;
    Put(VarBank, -18.0);
    Put(VarPitch, -2.5);
    Put(VarFlightDirectorPitch, -3.0);
    Put(VarFlightDirectorBank, -10.0);
    Put(VarSideslip, 0.4);
    Put(VarRadioAltitude, 1800.0);
    Put(VarHeightAboveGround, 1800.0);
    Put(VarNav1Frequency, 110.9);
    Put(VarNav1IlsHeading, 170.0);
    Put(VarMagneticVariation, -8.0);
    Put(VarNav1DmeDistance, 12.3);
    for (int flag : {VarFlightDirectorOn, VarAutopilotEngaged, VarInterfaceConnected, VarSimConnected,
                     VarNav1LocalizerValid, VarShowFrameStats})
      Put(flag, 1);
    Put(VarMinimums, 200);

    display::InitWindowRecord(d.main.rec, 1024, 768);
    d.reload = true;  // no splash: the instruments from the first frame
    if (display::InitDirect3D(d.main.rec) < 0) std::abort();
    pack = PFD_PACK;
    if (std::FILE* f = std::fopen(pack.c_str(), "rb")) {
      std::fclose(f);
    } else {
      pack = dir / "attiscope.dat";
      if (!pfd::testpack::WritePack(pack)) std::abort();
    }
    display::DecodeTexturesOnUse() = true;  // as the program reads its pack
    if (!display::ReadResFile(d.main.rec.contextIndex, d.main.rec, pack, display::kMaxTextures)) std::abort();
    if (pfd::InitTextureIndexes(d.textures) != 0) std::abort();
    display::InitFonts();
    d.pacing.framesPerSecond = 20;
  }
};

void BM_PfdFrame(benchmark::State& state) {
  static Display display;
  state.SetLabel(display.pack == PFD_PACK ? "painted pack" : "stand-in pack");
  double now = 0;
  int frame = 0;
  for (auto _ : state) {
    // A gentle roll keeps the horizon turning from frame to frame.
    Put(common::VarBank, -18.0 + 6.0 * std::sin(0.05 * frame++));
    pfd::RenderMainFrame(display.d, now);
    now += 0.05;
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PfdFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
