// One whole frame of the captain's flight display at 1024 x 768, headless, on one core,
// from the clear to the present into its window: with the painted pack when the packs
// target has made it, else with the stand-in. Every instrument shows as on an ILS
// approach: the speed tape with an aircraft profile (reference speeds, flap bugs, bands),
// localizer and glideslope, radio height and minimums, the flight mode annunciator.
//
// BM_PfdFrame draws frame after frame; BM_PfdFrameAtCockpitPace draws one frame every
// 50 ms as the program does (20 a second), each starting with caches that other work on
// the machine had in between: the figure to hold the running program's cost against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "common/resource.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/program.h"
#include "pfd/tests/test_pack.h"
#include "platform/window/window.h"
#include "testkit/bench.h"
#include "testkit/testkit.h"
#include "testkit/values.h"

namespace {

using testkit::Put;
using testkit::StayOnThisCore;

using pfd::testpack::B738;

// A display in a turn on an ILS approach, with everything the instruments show switched on,
// presenting into a headless window as the program does.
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
    Put(VarIndicatedAirspeed, 150.0);
    Put(VarTrueAirspeed, 168.0);
    Put(VarGroundSpeed, 160.0);
    Put(VarOutsideAirTemp, 4.0);
    Put(VarMcpSpeed, 150.0);
    Put(VarFlapsPosition, 0.375);
    Put(VarFlapsDetent, 5);
    Put(VarAltitude, 7900.0);
    Put(VarMcpAltitude, 7000.0);
    Put(VarVerticalSpeed, -12.5);     // ft/s
    Put(VarAltimeterSetting, 29.92);  // inHg
    Put(VarHeading, 172.0);
    Put(VarMcpHeading, 175.0);
    Put(VarAngleOfAttack, 4.5);
    Put(VarThrustPercent, 55.0);
    Put(VarEngineType, 1);  // jet: bands, reference speeds and flap bugs
    Put(VarNav1LocalizerDeviation, 0.4);
    Put(VarNav1GlideslopeDeviation, -0.6);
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
    for (int flag :
         {VarFlightDirectorOn, VarAutopilotEngaged, VarInterfaceConnected, VarSimConnected, VarNav1LocalizerValid,
          VarNav1GlideslopeValid, VarApproachHold, VarSpeedHold, VarBatteryMaster, VarAvionicsMaster})
      Put(flag, 1);
    Put(VarMinimums, 200);
    ReceivedProfile = B738();
    if (ProfileMutex == nullptr) ProfileMutex = RegisterResource("PROFILEMUTEX");
    if (!d.profile.CopyNow()) std::abort();

    display::InitWindowRecord(d.main.rec, 1024, 768);
    d.reload = true;  // no splash: the instruments from the first frame
    setenv("QEL_HEADLESS", "1", 1);
    if (!platform::window::Init()) std::abort();
    d.main.handle = platform::window::CreateWindow("PFDM", 0, 0, 1024, 768);
    if (!d.main.handle) std::abort();
    d.main.rec.window = d.main.handle.get();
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
    // Ten seconds of frames: the images are decoded at the levels this size draws them, the
    // tapes, bands and needles have settled and the flight phase reads descending.
    for (int k = 0; k < 200; ++k) Frame();
  }
  void Frame() {
    // A gentle roll keeps the horizon turning, the speed and height move.
    Put(common::VarBank, -18.0 + 6.0 * std::sin(0.05 * frame));
    Put(common::VarIndicatedAirspeed, 150.0 + 3.0 * std::sin(0.03 * frame));
    Put(common::VarAltitude, 7900.0 - 0.625 * frame);
    ++frame;
    pfd::RenderMainFrame(d, now);
    now += 0.05;
  }
  double now = 0;
  int frame = 0;
};

Display& TheDisplay() {
  static Display display;
  return display;
}

void BM_PfdFrame(benchmark::State& state) {
  Display& display = TheDisplay();
  state.SetLabel(display.pack == PFD_PACK ? "painted pack" : "stand-in pack");
  for (auto _ : state) {
    display.Frame();
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PfdFrame)->Unit(benchmark::kMillisecond);

void BM_PfdFrameAtCockpitPace(benchmark::State& state) {
  Display& display = TheDisplay();
  state.SetLabel(display.pack == PFD_PACK ? "painted pack" : "stand-in pack");
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.ResumeTiming();
    display.Frame();
    benchmark::DoNotOptimize(display::GetDisplayContext(0).device.target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PfdFrameAtCockpitPace)->Unit(benchmark::kMillisecond)->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
